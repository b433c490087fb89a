# The censored pairwise likelihood of Huesler-Reiss pairs.  The bivariate
# Smith, Brown-Resnick and Huesler-Reiss pairs are one family in a (a^2 =
# h' Sigma^-1 h, 2 gamma(h) and Gamma_ij): on unit Frechet margins, with
# w = log(y/x), z1 = a/2 + w/a and z2 = a/2 - w/a,
#   V(x, y) = Phi(z1)/x + Phi(z2)/y = l(1/x, 1/y),
#   -V_x = Phi(z1)/x^2,  -V_y = Phi(z2)/y^2,  -V_xy = phi(z1) / (a x^2 y),
# using phi(z1)/x = phi(z2)/y, which also gives dV/da = phi(z1)/x.
# Each margin is made unit Frechet from its ranks and censored at u, its
# 1 - k/n quantile; an observation contributes the log of (Ledford and
# Tawn, 1996)
#   both below u:    F(u, u)      = exp(-V(u, u)),
#   x above only:    F_x(x, u)    = -V_x(x, u) exp(-V(x, u)),
#   both above:      F_xy(x, y)   = (V_x V_y - V_xy) exp(-V(x, y)),
# so the rows below u on both margins enter only through their count, and
# the work is O(1) per exceedance.  The estimate maximises the sum over the
# pairs (a composite likelihood), started from the moment estimate; its
# standard errors come from the sandwich (Godambe) matrix H^-1 K H^-1,
# with H the Hessian and K the variance of the score at the estimate.  K
# is estimated from the scores of resampled rows, each resample ranked
# afresh: the margins are estimated from the same ranks, and the sum of
# outer products of the rows' scores would treat them as known.

# The tie rule of rank() that stands for each ties.method: "expected"
# (random tie-breaking averaged) by the mean of the tied ranks.
lik_ties <- function(ties) if (ties == "expected") "average" else ties

# Unit Frechet scores -1/log(r/(n + 1)) of the ranks r; mid-ranks by a
# radix ordering, the same numbers as rank()'s.
frechet_ranks <- function(v, ties) {
  tm <- lik_ties(ties)
  r <- if (tm == "average" && !anyNA(v)) c(rank_top(v, length(v), "average"))
       else rank(v, ties.method = tm)
  -1 / log(r / (length(v) + 1))
}

# The tail of each pair: its rows where either margin exceeds u (values
# censored at u), their row numbers, u and the pair's number of rows.
# Complete records rank each site once; with gaps a pair is ranked on the
# rows where both sites are present and censored at the same fraction k/n
# as the moment fit (its k from pair_k), and one with at most that k is
# left out (NA in `n`).
pair_tails <- function(data, i, j, k, ties) {
  gaps <- anyNA(data)
  fr <- if (!gaps) apply(data, 2L, frechet_ranks, ties = ties)
  lapply(seq_along(i), function(p) {
    rows <- if (gaps) which(!is.na(data[, i[p]]) & !is.na(data[, j[p]])) else seq_len(nrow(data))
    n <- length(rows)
    kp <- pair_k(k, n, nrow(data))
    if (n <= kp) return(list(n = NA_integer_))
    x <- if (gaps) frechet_ranks(data[rows, i[p]], ties) else fr[, i[p]]
    y <- if (gaps) frechet_ranks(data[rows, j[p]], ties) else fr[, j[p]]
    tl <- tail_of_pair(x, y, n, kp)
    tl$row <- rows[tl$row]
    tl
  })
}

# The tail of one pair from its unit Frechet margins x, y, given as all n
# rows or as a subset holding every row above the threshold of k.
tail_of_pair <- function(x, y, n, k) {
  u <- -1 / log(1 - k / n)
  ex <- which(x > u | y > u)
  list(x = pmax(x[ex], u), y = pmax(y[ex], u), cx = x[ex] > u, cy = y[ex] > u, row = ex,
       u = u, n = n)
}

# The tails of one pair (x, y) at each k of ks, stacked as if they were
# pairs: the tail at k is the rows whose larger value exceeds its u, so
# with the rows sorted by that value each tail is a first stretch of them.
# x, y hold all n rows or a subset with every row above the smallest u.
nested_tails <- function(x, y, n, ks) {
  mx <- pmax(x, y)
  o <- order(mx, decreasing = TRUE, method = "radix")
  x <- x[o]; y <- y[o]; mx <- mx[o]
  u <- -1 / log(1 - ks / n)
  m <- vapply(u, function(v) sum(mx > v), 0L)
  at <- sequence(m); pair <- rep.int(seq_along(ks), m)
  uu <- u[pair]
  x <- x[at]; y <- y[at]
  group_tails(pmax(x, uu), pmax(y, uu), x > uu, y > uu, pair, u, n - m)
}

# All pairs' tails in one structure, split once by which margins exceed:
# `both`, `ox` (x above, y censored at u), `oy` (y above, x censored); in
# each the rows run pair by pair, `pair` naming each row's pair, `m` the
# pairs' numbers of rows and `below` their rows below u on both margins.
stack_tails <- function(tl) {
  cat_of <- function(f) unlist(lapply(tl, `[[`, f), use.names = FALSE)
  n <- vapply(tl, `[[`, 0, "n")
  if (anyNA(n)) return(list(below = n))                  # a pair without a tail
  m <- vapply(tl, function(t) length(t$x), 0L)
  u <- vapply(tl, `[[`, 0, "u")
  x <- cat_of("x"); y <- cat_of("y"); cx <- cat_of("cx"); cy <- cat_of("cy")
  # Tails of a resample weight their rows by the draws (resample_tails).
  w <- if (!is.null(tl[[1L]]$w)) cat_of("w")
  drawn <- if (is.null(w)) m else vapply(tl, function(t) sum(t$w), 0)
  group_tails(x, y, cx, cy, rep.int(seq_along(tl), m), u, n - drawn, w)
}

# With w, row r stands for w[r] equal rows (a row drawn w times).
group_tails <- function(x, y, cx, cy, pair, u, below, w = NULL) {
  P <- length(u)
  piece <- function(i) {
    out <- list(x = x[i], y = y[i], pair = pair[i])
    out$lx <- log(out$x); out$ly <- log(out$y)
    out$end <- cumsum(tabulate(out$pair, P))
    if (!is.null(w)) out$w <- w[i]
    out
  }
  list(both = piece(which(cx & cy)), ox = piece(which(cx & !cy)), oy = piece(which(!cx)),
       u = u, below = below, m = tabulate(pair, P), P = P)
}

# The tails of the pairs (i, j) of complete records, from the ranked sites
# rs (rank_sites) where both sites are plain: x and y are the unit Frechet
# values -1/log(r/(n + 1)) of the top ranks r, the rest censored at u.
# Otherwise each pair from its own ranks (pair_tails).
lik_tails <- function(data, i, j, k, ties, rs = NULL) {
  if (!anyNA(data) && is.null(rs)) rs <- rank_sites(data, k, ties)
  if (is.null(rs) || !all(rs$plain[i] & rs$plain[j]))
    return(stack_tails(pair_tails(data, i, j, k, ties)))
  n <- rs$n; P <- length(i)
  fq <- -1 / log((n - k + seq_len(k)) / (n + 1)); lfq <- log(fq)
  u <- -1 / log(1 - k / n)
  pt <- plain_tops(rs, i, j)
  # Slot q of pair p at position (p - 1) k + q, in pair order: both and
  # ox from s's top (t's rank r2 > 0 or not), oy from t's top outside s's.
  # qx, qy: the slots of x and y in the tops, NULL where censored at u.
  piece <- function(at, qx, qy) {
    val <- function(q, f, c0) if (is.null(q)) rep(c0, length(at)) else f[q]
    pair <- (at - 1L) %/% k + 1L
    list(x = val(qx, fq, u), y = val(qy, fq, u), lx = val(qx, lfq, log(u)),
         ly = val(qy, lfq, log(u)), pair = pair, end = cumsum(tabulate(pair, P)))
  }
  slot <- function(at) (at - 1L) %% k + 1L
  r2 <- pt$r2
  at <- which(r2 > 0L); both <- piece(at, slot(at), r2[at])
  at <- which(r2 == 0L); ox <- piece(at, slot(at), NULL)
  at <- which(pt$only2); oy <- piece(at, NULL, slot(at))
  m <- k + colSums(pt$only2)
  list(both = both, ox = ox, oy = oy, u = rep(u, P), below = n - m, m = m, P = P)
}

# Log-likelihood terms and their derivatives in a.  Both above:
# log(V_x V_y - V_xy) - V = log G - 2 log x - log y - V with
# G = Phi(z1) Phi(z2) / y + phi(z1) / a, summed in logs.
log_sqrt_2pi <- 0.5 * log(2 * pi)
hr_both <- function(x, y, lx, ly, a, hess = FALSE, value = TRUE) {
  w <- ly - lx
  z1 <- a / 2 + w / a; z2 <- a / 2 - w / a
  d1 <- 1 / 2 - w / a^2; d2 <- 1 / 2 + w / a^2          # dz1/da, dz2/da
  lP1 <- stats::pnorm(z1, log.p = TRUE); lP2 <- stats::pnorm(z2, log.p = TRUE)
  P1 <- exp(lP1); P2 <- exp(lP2)
  lp1 <- -z1^2 / 2 - log_sqrt_2pi                       # log phi(z1); log phi(z2) = lp1 + w
  l1 <- lP1 + lP2 - ly; l2 <- lp1 - log(a)
  lG <- pmax(l1, l2) + log1p(exp(-abs(l1 - l2)))
  # dG/da = phi(z1) B, and r = phi(z1) / G.
  B <- d1 * P2 / y + P1 * d2 / x - z1 * d1 / a - 1 / a^2
  r <- exp(lp1 - lG); px <- exp(lp1 - lx)               # phi(z1)/x = phi(z2)/y = dV/da
  out <- list(value = if (value) lG - 2 * lx - ly - (P1 / x + P2 / y), deriv = r * B - px)
  if (hess) {
    dd <- 2 * w / a^3                                    # d2z1/da2 = -d2z2/da2
    dB <- dd * (P2 / y - P1 / x) + 2 * d1 * d2 * px - (d1^2 + z1 * dd) / a + z1 * d1 / a^2 +
      2 / a^3
    out$deriv2 <- r * dB - r * (z1 * d1 + r * B) * B + z1 * d1 * px
  }
  out
}
hr_one <- function(x, lx, u, lu, a, hess = FALSE, value = TRUE) {
  w <- lu - lx
  z1 <- a / 2 + w / a
  d1 <- 1 / 2 - w / a^2
  lP1 <- stats::pnorm(z1, log.p = TRUE)
  lp1 <- -z1^2 / 2 - log_sqrt_2pi
  m1 <- exp(lp1 - lP1); px <- exp(lp1 - lx)              # phi/Phi at z1, and dV/da
  # V(x, u) needs Phi(z2), which the derivatives do not.
  out <- list(value = if (value) lP1 - 2 * lx - (exp(lP1) / x + stats::pnorm(a / 2 - w / a) / u),
              deriv = m1 * d1 - px)
  if (hess) out$deriv2 <- m1 * (2 * w / a^3 - (z1 + m1) * d1^2) + z1 * d1 * px
  out
}

# The terms of rows (x, y), with logs lx, ly, censored at u where cx or
# cy is FALSE, in their order, with their first and second derivatives.
hr_terms <- function(x, y, lx, ly, cx, cy, a) {
  val <- der <- der2 <- numeric(length(x))
  put <- function(i, tm) { val[i] <<- tm$value; der[i] <<- tm$deriv; der2[i] <<- tm$deriv2 }
  i <- which(cx & cy); put(i, hr_both(x[i], y[i], lx[i], ly[i], a[i], TRUE))
  i <- which(cx & !cy); put(i, hr_one(x[i], lx[i], y[i], ly[i], a[i], TRUE))
  i <- which(!cx); put(i, hr_one(y[i], ly[i], x[i], lx[i], a[i], TRUE))
  list(value = val, deriv = der, deriv2 = der2)
}

# The composite log-likelihood of the stacked tails st at the pairs'
# parameters a, and its first (and with hess, second) derivatives in each
# a; the rows below u on both margins add -V(u, u) = -2 Phi(a/2) / u each.
# value = FALSE leaves out the value (NA) where only the score is wanted.
# Rows with a weight w (group_tails) count w times.
pair_loglik <- function(st, a, hess = FALSE, value = TRUE) {
  b <- st$both; ox <- st$ox; oy <- st$oy
  lu <- log(st$u)
  tb <- hr_both(b$x, b$y, b$lx, b$ly, a[b$pair], hess, value)
  tx <- hr_one(ox$x, ox$lx, st$u[ox$pair], lu[ox$pair], a[ox$pair], hess, value)
  ty <- hr_one(oy$y, oy$ly, st$u[oy$pair], lu[oy$pair], a[oy$pair], hess, value)
  wsum <- function(v, g) block_sum(if (is.null(g$w)) v else v * g$w, g$end)
  sums <- function(f) wsum(tb[[f]], b) + wsum(tx[[f]], ox) + wsum(ty[[f]], oy)
  phi <- stats::dnorm(a / 2) / st$u
  each <- if (value) sums("value") - st$below * 2 * stats::pnorm(a / 2) / st$u
          else rep(NA_real_, length(a))
  out <- list(value = sum(each), each = each, grad = sums("deriv") - st$below * phi)
  if (hess) out$hess <- sums("deriv2") + st$below * a / 4 * phi
  out
}

# The tails of the pairs where keep is TRUE, numbered anew.
sub_tails <- function(st, keep) {
  to <- cumsum(keep); P <- to[length(to)]
  piece <- function(g) {
    i <- keep[g$pair]
    out <- lapply(g[c("x", "y", "lx", "ly")], `[`, i)
    out$pair <- to[g$pair[i]]
    out$end <- cumsum(tabulate(out$pair, P))
    out
  }
  list(both = piece(st$both), ox = piece(st$ox), oy = piece(st$oy), u = st$u[keep],
       below = st$below[keep], m = st$m[keep], P = P)
}

# Sums of v over consecutive blocks ending at `end`.
block_sum <- function(v, end) {
  ce <- c(0, cumsum(v))[end + 1L]
  ce - c(0, ce[-length(ce)])
}

# The derivatives of the composite log-likelihood in each pair's a, at
# a, on R resamples of the rows (ranked afresh): an R x P matrix whose
# covariance is K in the pairs' a.  A resample that leaves a pair with at
# most k joint rows is dropped.
# With a cluster the draws are made here and the workers score them
# (refit_draws): the serial result.
resampled_grads <- function(data, i, j, k, ties, a, R, cl = NULL) {
  n <- nrow(data)
  plan <- if (!anyNA(data) && lik_ties(ties) == "average") resample_plan(data)
  g <- refit_draws(R, function() sample.int(n, n, replace = TRUE), cl, data = data, plan = plan,
                   i = i, j = j, k = k, ties = ties, a = a, refit = resampled_grad)
  g <- matrix(g, nrow = R, byrow = TRUE)
  g[stats::complete.cases(g), , drop = FALSE]
}
# The scores of one resample, draw its rows; NA where a pair has no tail.
resampled_grad <- function(draw, data, plan, i, j, k, ties, a) {
  n <- nrow(data)
  # Drawn rows repeat, so the sites are not plain: each pair from its ranks.
  st <- if (is.null(plan)) stack_tails(pair_tails(data[draw, , drop = FALSE], i, j, k, ties))
        else resample_tails(plan, tabulate(draw, n), i, j, k)
  if (anyNA(st$below)) return(rep(NA_real_, length(a)))
  pair_loglik(st, a, value = FALSE)$grad
}

# A resample of complete records without copying them: w counts the draws
# of each row, and with averaged ties a drawn row's rank among the n draws
# is the number of draws below its value plus (those at its value + 1)/2,
# which the columns sorted once give by a cumulative sum.
resample_plan <- function(data) {
  lapply(seq_len(ncol(data)), function(s) {
    o <- order(data[, s], method = "radix")
    v <- data[o, s]
    new <- c(TRUE, v[-1L] != v[-length(v)])
    list(o = o, end = c(which(new)[-1L] - 1L, length(v)), gid = cumsum(new))
  })
}

# The rows of site plan pl drawn in the resample w whose unit Frechet
# value exceeds u = -1/log(1 - k/n), and those values.  A row with at
# least k draws above it has rank at most n - k and stays below u, so
# only a window of the top ranks (whole groups of ties) holding k draws
# is ranked, else all rows.
resample_top <- function(pl, w, k, u) {
  n <- length(w)
  p0 <- max(1L, n - lik_window(k) + 1L)
  g0 <- pl$gid[p0]
  p0 <- if (g0 == 1L) 1L else pl$end[g0 - 1L] + 1L
  ww <- w[pl$o[p0:n]]
  if (p0 > 1L && sum(ww) < k) { p0 <- 1L; g0 <- 1L; ww <- w[pl$o] }
  D <- sum(ww)
  ce <- cumsum(ww)[pl$end[g0:length(pl$end)] - p0 + 1L]
  rk <- (n - D) + ce - (diff(c(0L, ce)) - 1) / 2          # the draws below the window first
  v <- (-1 / log(rk / (n + 1)))[pl$gid[p0:n] - g0 + 1L]
  keep <- ww > 0L & v > u
  list(row = pl$o[p0:n][keep], x = v[keep])
}

# The stacked tails of the pairs (i, j) in the resample w: each drawn row
# of a tail once, weighted by its number of draws.  A pair's rows are
# those above u at site i, then those above u at j alone, in row order.
resample_tails <- function(plan, w, i, j, k) {
  n <- length(w); P <- length(i)
  u <- -1 / log(1 - k / n)
  # Each site's values above u; the rest are censored at u and stay 0.
  fr <- matrix(0, n, length(plan))
  top <- vector("list", length(plan))
  for (s in unique(c(i, j))) {
    t <- resample_top(plan[[s]], w, k, u)
    fr[t$row, s] <- t$x
    top[[s]] <- sort(t$row)
  }
  len <- lengths(top)
  ra <- unlist(top[i], use.names = FALSE); pa <- rep.int(seq_len(P), len[i])
  rb <- unlist(top[j], use.names = FALSE); pb <- rep.int(seq_len(P), len[j])
  alone <- fr[cbind(rb, i[pb])] <= u
  rb <- rb[alone]; pb <- pb[alone]
  pair <- c(pa, pb); o <- order(pair, method = "radix")     # stable: i's rows first
  pair <- pair[o]; row <- c(ra, rb)[o]
  x <- fr[cbind(row, i[pair])]; y <- fr[cbind(row, j[pair])]
  wr <- w[row]
  drawn <- diff(c(0, cumsum(wr))[c(0L, cumsum(tabulate(pair, P))) + 1L])
  group_tails(pmax(x, u), pmax(y, u), x > u, y > u, pair, rep(u, P), n - drawn, wr)
}

# The Hessian of a function with gradient grad_fn, by central differences.
num_hessian <- function(grad_fn, par) {
  q <- length(par)
  step <- 1e-5 * pmax(abs(par), 1)
  H <- vapply(seq_len(q), function(m) {
    e <- replace(numeric(q), m, step[m])
    (grad_fn(par + e) - grad_fn(par - e)) / (2 * step[m])
  }, numeric(q))
  (H + t(H)) / 2
}

# Maximise over par from start within bounds: Newton's method with the
# Hessian J' diag(l_aa) J + sum_p l_a,p d2a_p/dpar2 (the second term by
# differences of the analytic J, no further likelihood), halving a step
# that does not ascend.  It stops once the predicted gain g' (-H)^-1 g / 2
# is below lik_gain_tol.  Where the Hessian is not negative definite it
# hands over to L-BFGS-B from there.
lik_optim <- function(st, a_of, J_of, start, bounds) {
  clip <- function(p) pmin(pmax(p, bounds$lower), bounds$upper)
  q <- length(start)
  eval_at <- function(par) {
    ll <- pair_loglik(st, a_of(par), hess = TRUE)
    J <- J_of(par)
    h <- 1e-6 * pmax(abs(par), 1)
    C <- vapply(seq_len(q), function(m) {
      e <- replace(numeric(q), m, h[m])
      drop(crossprod(J_of(par + e) - J_of(par - e), ll$grad)) / (2 * h[m])
    }, numeric(q))
    list(par = par, value = ll$value, grad = drop(ll$grad %*% J),
         H = crossprod(J, ll$hess * J) + (C + t(C)) / 2)
  }
  cur <- eval_at(clip(start))
  convergence <- 1L
  for (it in seq_len(lik_optim_maxit)) {
    R <- tryCatch(chol(-cur$H), error = function(e) NULL)
    if (is.null(R)) return(lik_bfgs(st, a_of, J_of, cur$par, bounds))
    dir <- backsolve(R, forwardsolve(t(R), cur$grad))
    if (sum(dir * cur$grad) / 2 < lik_gain_tol) { convergence <- 0L; break }
    step <- 1
    repeat {
      nx <- eval_at(clip(cur$par + step * dir))
      if (nx$value >= cur$value || step < 1e-10) break
      step <- step / 2
    }
    if (nx$value < cur$value) { convergence <- 0L; break }   # no ascent left at this scale
    cur <- nx
  }
  lik_result(cur$par, cur$value, convergence, bounds)
}
lik_optim_maxit <- 100L
# Far below the composite log-likelihood's sampling noise (of order the
# number of pairs) and above its rounding (1e-16 of values near 1e6).
lik_gain_tol <- 1e-6

lik_result <- function(par, value, convergence, bounds) {
  width <- bounds$upper - bounds$lower
  list(par = par, value = value, convergence = convergence,
       boundary = any(par - bounds$lower < 1e-6 * width | bounds$upper - par < 1e-6 * width))
}

# L-BFGS-B with the analytic gradient; optim asks for the value and the
# gradient at the same points, so the last evaluation is kept for both.
lik_bfgs <- function(st, a_of, J_of, start, bounds) {
  last <- NULL
  eval_at <- function(par) {
    if (is.null(last) || !identical(last$par, par)) {
      ll <- pair_loglik(st, a_of(par))
      last <<- list(par = par, value = -ll$value, grad = -drop(ll$grad %*% J_of(par)))
    }
    last
  }
  o <- stats::optim(start, function(p) eval_at(p)$value, function(p) eval_at(p)$grad,
                    method = "L-BFGS-B", lower = bounds$lower, upper = bounds$upper,
                    control = list(factr = 1e5, maxit = 500L))
  lik_result(o$par, -o$value, o$convergence, bounds)
}

# Each pair's own a: Newton's method in log a on each pair's likelihood,
# all pairs at once, with steps at most 1 (uphill where not concave),
# within [lo, hi].  A pair stops after a step below lik_a_tol: Newton's
# error is then of order its square, far below the statistical error of
# log a (1% at k = 10^4), and the step is taken without a further
# evaluation.  Returns a and the composite log-likelihood at the last
# evaluation (which that step changes by the order of its square).
lik_a_each <- function(st, a0, lo, hi) {
  t <- log(pmin(pmax(a0, lo), hi))
  each <- numeric(length(t))
  on <- seq_along(t)                                     # the pairs of st, still moving
  for (it in seq_len(lik_newton_maxit)) {
    a <- exp(t[on])
    ll <- pair_loglik(st, a, hess = TRUE)
    each[on] <- ll$each
    g <- ll$grad * a; h <- ll$hess * a^2 + g              # in t = log a
    step <- ifelse(h < 0, -g / h, sign(g))
    tn <- pmin(pmax(t[on] + pmax(pmin(step, 1), -1), log(lo)), log(hi))
    go <- abs(tn - t[on]) >= lik_a_tol
    t[on] <- tn
    if (!any(go)) break
    # The pairs that stopped leave the evaluations once they are many.
    if (sum(go) < lik_a_keep * length(go)) { st <- sub_tails(st, go); on <- on[go] }
  }
  list(a = exp(t), loglik = sum(each))
}
lik_a_keep <- 0.75
lik_newton_maxit <- 100L
lik_a_tol <- 1e-3

# a of each pair from the two families' parameters and da/dpar.
smith_a <- function(X) function(theta) sqrt(pmax(drop(X %*% theta_to_Q(theta)[c(1L, 2L, 4L)]), 0))
smith_J <- function(X) {
  a_of <- smith_a(X)
  function(theta) {
    L11 <- exp(theta[1]); L21 <- theta[2]; L22 <- exp(theta[3])
    # d(Q11, Q12, Q22) / d(theta)
    dq <- rbind(c(2 * L11^2, 0, 0), c(L11 * L21, L11, 0), c(0, 2 * L21, 2 * L22^2))
    (X %*% dq) / (2 * a_of(theta))
  }
}
br_J <- function(dist, smooth) function(par) {
  a <- br_a(par, dist, smooth)
  s <- if (is.null(smooth)) par[2L] else smooth
  cbind(-a * s / 2, if (is.null(smooth)) a * (log(dist) - par[1L]) / 2)
}

# A moment fit refitted by the likelihood, with the user's call.  The
# likelihood estimate of a field is checked against the region, and
# fithr's says how far its projection moved it (lik_start keeps the
# moment fit's own verdicts out).
lik_refit <- function(fit, call) {
  out <- switch(class(fit)[1L], fitsmith = lik_smith(fit), fitbr = lik_br(fit),
                fithr = lik_hr(fit), fithr_graph = lik_hr_graph(fit),
                fitsmith2 = lik_smith2(fit))
  if (identical(class(fit)[1L], "fithr") && out$moved > 1e-8)
    message(moved_message(out$pairs$moved.se, out$pairs, rownames(out$Gamma),
                          if (is.null(out$projection)) "weighted" else out$projection))
  if (isTRUE(out$boundary)) {
    if (inherits(out, "fitbr"))
      boundary_warning(br_boundary(out$lik$par, out$pairs$dist, out$smooth.fixed),
                       br_verdict(out$lik$par, out$pairs$dist, out$smooth.fixed))
    else boundary_warning("a between 1e-3 and 1e3 at the pairs' distances", not_identified("Sigma"))
  }
  out$call <- call
  out
}

# The moment fit that a likelihood fit starts from, without its warning
# that it sits on the boundary (the start may sit there and the maximum
# not, or the other way round) and its message on the projection.
lik_start <- function(expr) {
  withCallingHandlers(expr, warning = function(w) {
    if (startsWith(conditionMessage(w), boundary_warning_start)) invokeRestart("muffleWarning")
  }, message = function(m) {
    if (startsWith(conditionMessage(m), moved_message_start)) invokeRestart("muffleMessage")
  })
}

lik_field_tails <- function(fit) {
  lik_tails(fit$data, fit$pairs$i, fit$pairs$j, fit$k, fit$ties.method)
}

lik_smith <- function(fit) {
  p <- fit$pairs
  st <- lik_field_tails(fit)
  X <- cbind(p$h1^2, 2 * p$h1 * p$h2, p$h2^2)
  a_of <- smith_a(X); J_of <- smith_J(X)
  o <- lik_optim(st, a_of, J_of, Q_to_theta(Q_inverse(fit$Sigma)), theta_bounds(p$dist))
  th <- o$par
  # Sigma's entries from theta, and their Jacobian by differences.
  sig <- function(th) {
    S <- Q_inverse(theta_to_Q(th))
    c(s11 = S[1, 1], s12 = S[1, 2], s22 = S[2, 2])
  }
  D <- vapply(1:3, function(m) {
    e <- replace(numeric(3), m, 1e-6)
    (sig(th + e) - sig(th - e)) / 2e-6
  }, numeric(3))
  fit$Sigma <- Q_inverse(theta_to_Q(th))
  lik_finish(fit, a_of, J_of, o, D, names(sig(th)))
}

lik_br <- function(fit) {
  p <- fit$pairs
  st <- lik_field_tails(fit)
  smooth <- if (fit$smooth.fixed) fit$coefficients[["smooth"]]
  a_of <- function(par) br_a(par, p$dist, smooth)
  J_of <- br_J(p$dist, smooth)
  start <- c(log(fit$coefficients[["range"]]), if (is.null(smooth)) fit$coefficients[["smooth"]])
  o <- lik_optim(st, a_of, J_of, start, br_bounds(p$dist, !is.null(smooth)))
  # range = exp(par 1)
  D <- diag(c(exp(o$par[1L]), if (is.null(smooth)) 1), length(o$par))
  fit$coefficients <- c(range = exp(o$par[1L]), smooth = if (is.null(smooth)) o$par[2L] else smooth)
  lik_finish(fit, a_of, J_of, o, D, names(fit$coefficients)[seq_along(o$par)])
}

# Each pair's a maximises its own likelihood; Gamma_ij = a^2 is projected
# onto valid variograms as in the moment fit, in its norm (by default each
# entry weighted by its precision, from the asymptotic variance of the
# moment fit at the likelihood's Gamma).  An independent pair is held at
# hr_a_max, as there.
lik_hr <- function(fit) {
  p <- fit$pairs
  st <- lik_field_tails(fit)
  o <- lik_a_each(st, sqrt(fit$Gamma.pairwise[cbind(p$i, p$j)]), lik_a_min, hr_a_max)
  a <- o$a
  d <- ncol(fit$data)
  ij <- cbind(p$i, p$j)
  raw <- matrix(0, d, d)
  raw[ij] <- raw[ij[, 2:1, drop = FALSE]] <- a^2
  projection <- if (is.null(fit$projection)) "weighted" else fit$projection
  se <- hr_se(raw, p, p$k)
  G <- project_gamma(raw, hr_weights(se, projection))
  dimnames(G) <- dimnames(raw) <- dimnames(fit$Gamma)
  fit$moved <- max(abs(G - raw)) / max(raw)
  fit$Gamma <- G; fit$Gamma.pairwise <- raw
  fit$lik <- list(a = a, names = paste0("G[", p$i, ",", p$j, "]"))
  fit$method <- "likelihood"
  fit$loglik <- o$loglik
  fit$pairs$a <- sqrt(G[ij])
  fit$pairs$model <- smith2_integral(fit$pairs$a)
  fit$pairs$residual <- fit$pairs$empirical - fit$pairs$model
  fit$pairs$se <- se[ij]
  fit$pairs$moved.se <- (G[ij] - raw[ij]) / se[ij]
  class(fit) <- c("likfit", class(fit))
  fit
}

# A graphical fit: each edge's Gamma_e = a^2 from its likelihood, started
# from the moment fit's, then completed on the same graph (the learned tree
# is the moment fit's, from the pairwise moment Gamma over all pairs).
lik_hr_graph <- function(fit) {
  e <- cbind(fit$edges$i, fit$edges$j)
  st <- lik_tails(fit$data, e[, 1L], e[, 2L], fit$k, fit$ties.method)
  o <- lik_a_each(st, sqrt(fit$edges$Gamma), lik_a_min, hr_a_max)
  d <- ncol(fit$data)
  cm <- complete_edges(d, e, o$a^2)
  dimnames(cm$Gamma) <- dimnames(cm$Theta) <- dimnames(fit$Gamma)
  fit$Gamma <- cm$Gamma; fit$Theta <- cm$Theta; fit$iterations <- cm$iterations
  fit$edges$Gamma <- o$a^2
  fit$graph <- edge_graph(e, d, o$a^2)
  fit$lik <- list(a = o$a, i = e[, 1L], j = e[, 2L], names = names(coef(fit)))
  fit$method <- "likelihood"
  fit$loglik <- o$loglik
  class(fit) <- c("likfit", class(fit))
  fit
}

hr_curvature <- function(st, a) pair_loglik(st, a, hess = TRUE)$hess

# The sandwich covariance of a likelihood field fit from R resamples:
# theta's H^-1 K H^-1 mapped by the Jacobian D to the reported
# parameters; for fithr each pair's a on its own, mapped to Gamma_ij = a^2.
lik_vcov <- function(fit, R, cl = NULL) {
  L <- fit$lik
  i <- if (is.null(L$i)) fit$pairs$i else L$i
  j <- if (is.null(L$j)) fit$pairs$j else L$j
  g <- resampled_grads(fit$data, i, j, fit$k, fit$ties.method, L$a, R, cl)
  V <- if (is.null(L$J_of)) {
    D <- 2 * L$a / hr_curvature(lik_tails(fit$data, i, j, fit$k, fit$ties.method), L$a)
    D * t(D * stats::cov(g))
  } else {
    st <- lik_field_tails(fit)
    grad <- function(par) drop(pair_loglik(st, L$a_of(par))$grad %*% L$J_of(par))
    Hi <- solve(num_hessian(grad, L$par))
    L$D %*% Hi %*% stats::cov(g %*% L$J_of(L$par)) %*% Hi %*% t(L$D)
  }
  dimnames(V) <- list(L$names, L$names)
  V
}

# The smallest a searched: complete dependence to the ranks' resolution.
lik_a_min <- 1e-3

# a_of and J_of give the pairs' a and da/dpar at the parameters par, D
# the Jacobian of the reported parameters.
lik_finish <- function(fit, a_of, J_of, o, D, nm) {
  a <- a_of(o$par)
  fit$pairs$a <- a
  fit$pairs$model <- smith2_integral(a)
  fit$pairs$residual <- fit$pairs$empirical - fit$pairs$model
  fit$method <- "likelihood"
  fit$loglik <- o$value
  fit$convergence <- o$convergence
  fit$boundary <- o$boundary
  fit$lik <- list(a = a, par = o$par, a_of = a_of, J_of = J_of, D = D, names = nm)
  class(fit) <- c("likfit", class(fit))
  fit
}

# The bivariate fit at each k: a maximises the pair's censored likelihood.
# The tails of all k are stacked as if they were pairs, and solved
# together; the se comes from lik_se_R resamples, each ranked once for
# every k, the tails read off the rows above the threshold of the largest k.
# With k chosen the resamples serve every lik_path_step-th k of the path,
# its ends, the chosen k and each k whose a is at an end of its range (the
# draws of a fit at those k, so the se there is that fit's), and the se at
# each other k is the information's, 1/sqrt(-H(k)), times the sandwich's
# ratio to it interpolated linearly in log k (at an end of a, where H
# vanishes, the ratio says nothing and is left out).  That ratio (K also holds the variation of the ranked margins) changes
# smoothly along the path, less between neighbours than its own noise
# from lik_se_R resamples.
lik_path_step <- 3L
lik_path_se_note <- paste0(
  "sandwich standard error at every third k, the ends, the chosen\n",
  "k and where a is at an end of its range; at the others the inverse information's,\n",
  "times the sandwich's ratio to it interpolated in log k;\n")
lik_se_R <- 50L
lik_smith2 <- function(fit, se = TRUE) {
  n <- fit$n
  tails <- function(d, ks) {
    fr <- apply(d, 2L, frechet_ranks, ties = fit$ties.method)
    nested_tails(fr[, 1L], fr[, 2L], n, ks)
  }
  st <- tails(fit$data, fit$k)
  a <- lik_a_each(st, fit$a, lik_a_min, hr_a_max)$a
  fit$a <- a
  if (se) {
    K <- length(a)
    # Newton works in log a: an a clipped to an end is exp(log(end)), which
    # can differ from the end in its last bit.
    end <- a <= lik_a_min * (1 + 1e-12) | a >= hr_a_max * (1 - 1e-12)
    at <- if (is.null(fit$k.chosen)) seq_len(K)
          else sort(unique(c(seq(1L, K, by = lik_path_step), K, match(fit$k.chosen, fit$k),
                             which(end))))
    ks <- fit$k[at]
    g <- if (lik_ties(fit$ties.method) == "average") {
      resampled_grads_pair(fit$data, ks, a[at], lik_se_R)
    } else {
      vapply(seq_len(lik_se_R), function(b) pair_loglik(
        tails(fit$data[sample.int(n, n, replace = TRUE), , drop = FALSE], ks), a[at],
        value = FALSE)$grad, numeric(length(at)))
    }
    H <- abs(hr_curvature(st, a))
    se_at <- apply(matrix(g, length(at)), 1L, stats::sd) / H[at]
    fit$se <- if (length(at) == K) se_at
              else replace(path_ratio(log(fit$k), at, ifelse(end[at], NA, se_at * sqrt(H[at]))) /
                             sqrt(H), at, se_at)
    # At an end of its range a is held there, not estimated, and a maximum
    # on the boundary has no sandwich se: NA, as the moment fit's at a = Inf.
    fit$se[end] <- NA_real_
  }
  fit$theta <- theta_of(fit$a)
  fit$model <- smith2_integral_exact(fit$a)
  fit$method <- "likelihood"
  class(fit) <- c("likfit2", class(fit))
  fit
}

# r given at the points x[at], interpolated linearly at every x (constant
# beyond the ends), from its finite values.
path_ratio <- function(x, at, r) {
  ok <- is.finite(r)
  if (sum(ok) < 2L) return(rep(if (any(ok)) r[ok] else NA_real_, length(x)))
  stats::approx(x[at][ok], r[ok], x, rule = 2L)$y
}

# The scores at a, for each k of ks, of R resamples of the pair's rows
# (averaged ties), all at once: a k x R matrix.  Each resample's ranks
# come from one cumulative sum over the rows sorted once (resample_plan),
# and its tails at every k are stacked as pairs (resample b, k), each a
# first stretch of the resample's rows sorted by their larger value (as
# in nested_tails).
#
# Only the rows near the top of a column can exceed in a resample: a row
# with at least max(ks) draws above it has rank at most n - max(ks).  So
# each column is ranked within a window of its top ranks (whole groups of
# ties), widened until it holds that many draws in every resample, and
# the draws are counted only on the windows' rows (top_draws).
resampled_grads_pair <- function(data, ks, a, R, max_counts = lik_counts_max) {
  pl <- resample_plan(data)
  n <- nrow(data)
  dp <- depth_order(pl)
  L <- lik_window(max(ks))
  # Blocks of resamples of about 2^16 tail rows (1.5 sum(ks) a resample)
  # bound the memory, and keep the vectors near the cache.
  per <- max(1L, as.integer(2^16 %/% (1.5 * sum(ks))))
  blocks <- split(seq_len(R), (seq_len(R) - 1L) %/% per)
  grads <- if (as.double(sum(dp$depth <= L)) * R <= max_counts) {
    wd <- window_draws(pl, dp, L, R, max(ks))
    lapply(blocks, function(bl) counted_grads(pl, wd$W[, bl, drop = FALSE], wd$S, wd$p0, ks, a))
  } else {
    # Windows so wide that the counts of all R resamples would not fit in
    # max_counts: each block of resamples draws its own.
    lapply(blocks, function(bl) {
      wd <- window_draws(pl, dp, L, length(bl), max(ks))
      counted_grads(pl, wd$W, wd$S, wd$p0, ks, a)
    })
  }
  do.call(cbind, grads)
}
# Counts of 2^24 cells, 64 MB.
lik_counts_max <- 2^24

# The counts of R resamples on the rows of the columns' windows of their
# top L ranks (W, on the rows S), and the windows' first positions p0,
# with L doubled until every window holds kmax draws in every resample.
window_draws <- function(plan, dp, L, R, kmax) {
  n <- length(dp$row)
  repeat {
    W <- top_draws(sum(dp$depth <= L), n, R)
    S <- dp$row[seq_len(nrow(W))]
    at_S <- integer(n); at_S[S] <- seq_along(S)
    p0 <- vapply(plan, window_start, integer(1L), L = L)
    short <- vapply(seq_along(plan), function(s) p0[s] > 1L &&
      any(colSums(W[at_S[plan[[s]]$o[p0[s]:n]], , drop = FALSE]) < kmax), logical(1L))
    if (!any(short)) return(list(W = W, S = S, p0 = p0))
    L <- 2 * L
  }
}

# The first position of a column's window of its top L ranks, moved down
# to the start of the group of ties it cuts.
window_start <- function(pl, L) {
  n <- length(pl$o)
  p0 <- max(1L, n - L + 1L)
  g0 <- pl$gid[p0]
  if (g0 == 1L) 1L else pl$end[g0 - 1L] + 1L
}

# The rows by depth, the smaller over the columns of n + 1 minus the last
# position of the row's group of ties (1 for the largest value): a row is
# in a column's window of its top L ranks (window_start) if its depth
# there is at most L, and in some window if its depth is.
depth_order <- function(plan) {
  n <- length(plan[[1L]]$o)
  depth <- rep.int(n, n)
  for (pl in plan) {
    d <- integer(n)
    d[pl$o] <- n + 1L - pl$end[pl$gid]
    depth <- pmin(depth, d)
  }
  o <- order(depth, method = "radix")
  list(row = o, depth = depth[o])
}

# The counts of R resamples of n draws on the first places (in the order
# of depth_order), at least m of the n: a matrix with a row per place and
# a column per resample.  The places are taken in blocks of top_block; of
# the draws not yet placed, Binomial(left, |block| / places left) fall in
# the next block, uniformly there, which is the multinomial.  Block by
# block, so the counts on the first blocks are the same for any larger m:
# a fit at fewer or smaller k has the draws of one at more.
top_draws <- function(m, n, R) {
  nb <- ceiling(m / top_block)
  W <- matrix(0L, min(n, nb * top_block), R)
  left <- rep.int(n, R)
  for (j in seq_len(nb)) {
    lo <- (j - 1L) * top_block
    size <- min(top_block, n - lo)
    N <- if (lo + size == n) left else stats::rbinom(R, left, size / (n - lo))
    W[lo + seq_len(size), ] <- counts_on(size, N)
    left <- left - N
  }
  W
}
# Large enough that a block's two calls cost less than its draws, small
# enough that few places beyond m are counted.
top_block <- 64L

# The counts of N[b] draws, uniform on m places, for each resample b.
counts_on <- function(m, N) {
  R <- length(N)
  matrix(tabulate(sample.int(m, sum(N), replace = TRUE) +
                    rep.int(seq.int(0L, by = m, length.out = R), N), m * R), m)
}

# The scores of the resamples whose counts on the rows S are W, column s
# ranked from position p0[s] of its sorted rows (all of them at 1).
counted_grads <- function(plan, W, S, p0, ks, a) {
  n <- length(plan[[1L]]$o); R <- ncol(W)
  at_S <- integer(n); at_S[S] <- seq_along(S)
  cand <- sort(unique(unlist(Map(function(pl, p) pl$o[p:n], plan, p0))))
  at_cand <- integer(n); at_cand[cand] <- seq_along(cand)
  C <- length(cand)
  fr <- Map(function(pl, p0) {
    ps <- p0:n
    Ww <- W[at_S[pl$o[ps]], , drop = FALSE]
    D <- colSums(Ww); L <- length(ps)
    cs <- matrix(cumsum(as.vector(Ww)), L) - rep(c(0, cumsum(D))[seq_len(R)], each = L)
    g0 <- pl$gid[p0]
    ce <- cs[pl$end[g0:length(pl$end)] - p0 + 1L, , drop = FALSE]
    cnt <- ce - rbind(0, ce[-nrow(ce), , drop = FALSE])
    rk <- rep(n - D, each = nrow(ce)) + ce - (cnt - 1) / 2  # the draws below the window first
    out <- matrix(0, C, R)
    out[at_cand[pl$o[ps]], ] <- -1 / log(rk[pl$gid[ps] - g0 + 1L, ] / (n + 1))
    out
  }, plan, p0)
  W <- W[at_S[cand], , drop = FALSE]
  u <- -1 / log(1 - ks / n)
  mx <- pmax(fr[[1L]], fr[[2L]])
  # Each drawn row once, weighted by its number of draws.
  at <- which(W > 0L & mx > min(u))
  b <- (at - 1L) %/% C + 1L
  o <- order(b, -mx[at], method = "radix")
  at <- at[o]; b <- b[o]; mx <- mx[at]; w <- W[at]
  K <- length(ks)
  m <- vapply(u, function(v) tabulate(b[mx > v], R), numeric(R))   # R x K, distinct rows
  first <- c(0L, cumsum(tabulate(b, R)))[seq_len(R)]             # each resample's offset
  # The draws in each tail: a difference of the cumulative weights.
  cw <- c(0, cumsum(w))
  drawn <- matrix(cw[first + m + 1L] - cw[first + 1L], R)
  pos <- sequence(as.vector(t(m)), from = rep(first + 1L, each = K))
  pair <- rep.int(seq_len(R * K), as.vector(t(m)))
  uu <- rep(u, R)[pair]
  x <- fr[[1L]][at[pos]]; y <- fr[[2L]][at[pos]]
  st <- group_tails(pmax(x, uu), pmax(y, uu), x > uu, y > uu, pair, rep(u, R),
                    n - as.vector(t(drawn)), w[pos])
  matrix(pair_loglik(st, rep(a, R), value = FALSE)$grad, K)
}
# The window's length for a largest k: the draws in it are about Poisson
# with that mean, and below max(ks) in a resample about 8 sds below it.
lik_window <- function(k) as.integer(ceiling(k + 8 * sqrt(k) + 20))

# Methods of the likelihood fits: the sandwich covariance, and bootstrap
# intervals of the likelihood estimate itself.
vcov.likfit <- function(object, R = 200L, cl = NULL, ...) {
  refuse_boot(...names(), paste0("vcov() of a likelihood fit: it is the sandwich, from `R` ",
                                 "resamples of the scores; the covariance of kept replicates ",
                                 "is cov(attr(boot, \"replicates\"))"))
  R <- check_boot(0.95, R)
  check_cluster(cl)
  V <- lik_vcov(object, R, cl)
  # A smoothness held fixed has variance 0: the matrix has coef()'s
  # rows and columns, as the moment fit's bootstrap gives it.
  if (isTRUE(object$smooth.fixed)) {
    nm <- names(coef(object))
    W <- matrix(0, length(nm), length(nm), dimnames = list(nm, nm))
    W[rownames(V), colnames(V)] <- V
    V <- W
  }
  V
}

print.likfit <- function(x, digits = 4L, ...) {
  if (inherits(x, "fithr_graph")) {
    NextMethod()
    cat("refitted: the edges' Gamma by the pairwise censored likelihood, composite log-likelihood ",
        format(x$loglik, digits = 8L), "\n", sep = "")
    return(invisible(x))
  }
  what <- if (inherits(x, "fitsmith")) "Smith field" else if (inherits(x, "fitbr"))
    "Brown-Resnick field, power variogram (|h|/range)^smooth," else "Huesler-Reiss model,"
  cat(what, " pairwise censored likelihood fit from ", x$n, " observations (", counted(nrow(x$pairs), "pair"),
      ", k = ", x$k, ")\n", sep = "")
  if (inherits(x, "fithr")) print_gamma(x$Gamma, digits) else print(coef(x), digits = digits)
  cat("composite log-likelihood ", format(x$loglik, digits = 8L), "\n", sep = "")
  if (inherits(x, "fithr")) projection_line(x)
  # The pairs and k are the moment fit's: its lines on them hold here too.
  pair_k_line(x)
  chosen_k_line(x)
  invisible(x)
}

boot_lik_stat <- function(d, rows, fit) {
  f <- fit
  f$data <- d[rows, , drop = FALSE]
  cls <- setdiff(class(fit), "likfit")[1L]
  coef(switch(cls, fitsmith = lik_smith(f), fitbr = lik_br(f), fithr = lik_hr(f),
              fithr_graph = lik_hr_graph(f)))
}

boot_likfit <- function(object, R, cl = NULL) {
  run_boot(object$data, boot_lik_stat, R, cl, list(fit = object))
}

confint.likfit <- function(object, parm = NULL, level = 0.95, R = 200L,
                           type = NULL, cl = NULL, boot = NULL, ...) {
  est <- coef(object)
  if (isTRUE(object$smooth.fixed)) est <- est["range"]
  parm <- check_parm(parm, est)
  # The replicates of a Smith or Brown-Resnick field's likelihood estimate
  # repeat its bias (the smoothness's, about half its sd), which the
  # percentile interval doubles and the normal one about 2 est - mean(t)
  # removes; those of fithr are centred, and its percentile interval covers
  # the better.
  if (is.null(type)) type <- if (inherits(object, c("fithr", "fithr_graph"))) "perc" else "norm"
  type <- check_ci_type(type, choices = c(boot_types, "wald"))
  if (type == "wald") {
    # estimate +- z se, the se from the sandwich of R resampled scores.
    if (!is.null(boot)) stop_arg("`boot` holds bootstrap replicates, which a Wald interval does not use")
    se <- sqrt(diag(vcov(object, R = check_boot(level, R), cl = cl)))[parm]
    z <- stats::qnorm((1 + level) / 2)
    ci <- cbind(est[parm] - z * se, est[parm] + z * se)
    dimnames(ci) <- list(parm, ci_names(level))
    return(ci_result(ci, NULL, level, "wald"))
  }
  boot_confint(field_boot(object, boot, check_boot(level, R), cl, boot_likfit), est, parm,
               level, type)
}

# The bootstrap refits the likelihood, so that the se and intervals are
# those of the likelihood estimate, not of the moment estimate it starts
# from.
summary.likfit <- function(object, R = 200L, cl = NULL, boot = NULL, ...) {
  if (inherits(object, "fithr_graph"))
    return(summary_graph(object, field_boot(object, boot, check_boot(0.95, R), cl, boot_likfit),
                         "likelihood"))
  what <- if (inherits(object, "fitsmith")) "Smith field"
          else if (inherits(object, "fitbr")) "Brown-Resnick field" else "Huesler-Reiss model"
  field_summary(object, R, cl, boot, boot_likfit, paste(what, "(pairwise censored likelihood)"))
}

# fitsmith2: Wald intervals from the sandwich se, or the bootstrap of rows
# refitting the likelihood at each k; the same arguments as every
# confint() of the package.
confint.likfit2 <- function(object, parm = c("a", "theta"), level = 0.95, R = 200L,
                            type = c("perc", "basic", "norm", "wald"), which.k = NULL,
                            cl = NULL, method, ...) {
  type <- check_ci_type(type, if (!missing(method)) method)
  if (type == "wald")
    return(confint.fitsmith2(object, parm, level, R, type = "wald", which.k = which.k))
  parm <- match_parm(parm, c("a", "theta"))
  R <- check_boot(level, R)
  check_cluster(cl)
  ks <- fit_ks(object, which.k)
  j <- match(ks, object$k)
  n <- object$n
  reps <- refit_draws(R, function() sample.int(n, n, replace = TRUE), cl, object = object,
                      refit = lik2_replicate)
  reps <- matrix(reps, nrow = R, byrow = TRUE)[, j, drop = FALSE]
  tag <- function(p) if (length(ks) == 1L) p else paste0(p, "[k=", ks, "]")
  ci <- replicate_ci(reps, object$a[j], level, type, tag("a"), lower = 0)
  th <- theta_of(ci)
  rownames(th) <- tag("theta")
  ci <- do.call(rbind, list(a = ci, theta = th)[parm])
  ci_result(ci, reps, level, type, k = ks)
}

# The replicates of a likelihood pair fit for pjoint() and jrl(): rows
# resampled and ranked afresh, a refitted by the likelihood at k from the
# fit's a (as confint() of the fit refits it), and with levels p1, p2 the
# resample's empirical joint probabilities beside it; R rows.
lik2_boot <- function(fit, R, k, cl = NULL, p1 = NULL, p2 = NULL, depth = k) {
  n <- fit$n
  reps <- refit_draws(R, function() sample.int(n, n, replace = TRUE), cl, object = lik2_at(fit, k),
                      p1 = p1, p2 = p2, depth = depth, refit = lik2_rows)
  matrix(reps, nrow = R, byrow = TRUE)
}
lik2_rows <- function(i, object, p1 = NULL, p2 = NULL, depth = object$k) {
  a <- lik2_replicate(i, object)
  if (is.null(p1)) a
  else c(a, ev2_joint_empirical(object$data[i, 1L], object$data[i, 2L], depth,
                                object$ties.method, p1, p2))
}

# What lik2_replicate() needs of a fit to refit it at the one k: the data
# (all that travels to a worker), and a at k as the start.
lik2_at <- function(fit, k) {
  list(data = fit$data, n = fit$n, ties.method = fit$ties.method, k = k, a = fit$a[fit$k == k])
}

# The likelihood estimate at every k of the fit on the rows i.
lik2_replicate <- function(i, object) {
  f <- object
  f$data <- object$data[i, , drop = FALSE]
  lik_smith2(f, se = FALSE)$a
}
