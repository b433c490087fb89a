# Asymptotic dependence: the coefficients chi(u) and chibar(u) over a grid
# of thresholds (Coles, Heffernan and Tawn, 1999), and the test of
# asymptotic dependence through Ledford and Tawn's (1996) coefficient of
# tail dependence eta.

# The margins as mid-ranks, so that the order of the rows does not
# matter; the uniform scores are ranks / (n + 1).  Only the scores' places
# among the thresholds are needed, not the ranks themselves.
#
# The largest j in 0..2n with (j/2)/(n + 1) <= t, for each t: the ranks r
# (multiples of 1/2) whose score r/(n + 1) is at most t, as computed, are
# those with 2r <= j.
score_j <- function(t, n) {
  j <- pmin(pmax(floor(2 * t * (n + 1)), 0), 2 * n)
  repeat {
    up <- j < 2 * n & ((j + 1) / 2) / (n + 1) <= t
    down <- j > 0 & (j / 2) / (n + 1) > t
    if (!any(up | down)) break
    j <- j + up - down
  }
  j
}

# For each observation, the number of thresholds (given by j from
# score_j, in increasing order) that its score exceeds.  In sorted order
# a tied group at places lo..hi has mid-rank (lo + hi)/2, so the
# observations with 2r <= j are the first N, N a group boundary: with p =
# floor(j/2), N = hi if the group at p has lo + hi <= j (a later group
# starts above j/2), else lo - 1 (an earlier one ends below j/2).  A score
# then exceeds the threshold when its value is at least the (N + 1)-th
# smallest: one findInterval() over those values, with no ranks and no
# random access over n.  Only the largest values from place min(p) on are
# ordered, among the candidates of rank_top.
score_levels <- function(v, j) {
  n <- length(v)
  p <- j %/% 2
  D <- if (any(p < 1)) n else n - min(p) + 1
  cand <- if (D < n) top_candidates(v, D)
  vc <- if (is.null(cand)) v else v[cand]
  up <- order(vc, method = "radix")
  base <- n - length(vc)
  at <- function(q) vc[up[q - base]]          # the q-th smallest of v, q > base
  N <- numeric(length(p))
  q <- p >= 1
  if (any(q)) {
    pq <- p[q]; s <- at(pq)
    # lo: the first place with value s (the group lies among the
    # candidates, a set closed upwards), by bisection with
    # at(a) < s <= at(b); hi the last, with at(a) <= s < at(b).
    a <- rep(base, length(pq)); b <- pq
    while (any(d <- b - a > 1)) {
      mid <- (a + b) %/% 2
      lt <- d & at(pmax(mid, base + 1)) < s
      a[lt] <- mid[lt]; b[d & !lt] <- mid[d & !lt]
    }
    lo <- b
    a <- pq; b <- rep(n + 1, length(pq))
    while (any(d <- b - a > 1)) {
      mid <- (a + b) %/% 2
      le <- d & at(pmin(mid, n)) <= s
      a[le] <- mid[le]; b[d & !le] <- mid[d & !le]
    }
    hi <- a
    N[q] <- ifelse(lo + hi <= j[q], hi, lo - 1)
  }
  findInterval(v, at(N[N < n] + 1))
}

# chi(u) at most 1 (C(u) <= u) and at least 2 - log(2u - 1)/log(u)
# (C(u) >= 2u - 1, Frechet).
chi_bounds <- function(u) cbind(ifelse(u > 0.5, 2 - log(pmax(2 * u - 1, 0)) / log(u), -Inf), 1)
# chibar(u) at most 1 (Cbar(u) <= 1 - u) and at least
# 2 log(1 - u)/log(1 - 2u) - 1 below u = 1/2 (Cbar(u) >= 1 - 2u, Frechet),
# -1 from 1/2 on, where Cbar(u) may be 0.
chibar_bounds <- function(u) {
  lo <- rep(-1, length(u))
  b <- u < 0.5
  lo[b] <- pmax(2 * log1p(-u[b]) / log1p(-2 * u[b]) - 1, -1)
  cbind(lo, 1)
}

# With C(u) = P(U <= u, V <= u) and Cbar(u) = P(U > u, V > u),
#   chi(u) = 2 - log C(u) / log u,   chibar(u) = 2 log(1 - u) / log Cbar(u) - 1.
# chi(u) -> chi, the tail dependence coefficient, and chibar(u) -> 1 under
# asymptotic dependence; under asymptotic independence chi = 0 and
# chibar < 1.  The intervals are the delta method on the binomial
# variances of the empirical C and Cbar (as in evd's chiplot), cut at the
# bounds each coefficient has at u.  C counts the pairs whose larger
# score is at most u, Cbar those whose smaller score exceeds u: one
# tabulation of each over the scores' places among the thresholds serves
# every u.
taildep <- function(x, y, u = seq(0.5, 0.995, by = 0.005), level = 0.95, na.rm = FALSE) {
  p <- sample_pairs(x, if (!missing(y)) y, na.rm)
  u <- check_numeric(u, "u")
  if (!length(u) || anyNA(u) || any(u <= 0 | u >= 1))
    stop_arg("`u` must hold thresholds strictly between 0 and 1")
  check_boot(level, 2L)
  n <- length(p$x)
  warn_tied_levels(list(p$x, p$y),
                   if (is.null(p$vars)) c("the first variable", "the second variable") else p$vars, u)
  z <- stats::qnorm((1 + level) / 2)
  # A score is at most the i-th smallest threshold when it exceeds fewer
  # than i of them.
  o <- order(u)
  j <- score_j(u[o], n)
  L1 <- score_levels(p$x, j); L2 <- score_levels(p$y, j)
  m <- length(u)
  below <- function(L) {
    count <- numeric(m)
    count[o] <- cumsum(tabulate(L + 1L, m + 1L))[seq_len(m)]
    count
  }
  C <- below(pmax(L1, L2)) / n
  Cb <- (n - below(pmin(L1, L2))) / n
  # At or above the largest score every pair is below u: C(u) = 1 says
  # nothing of the tail, and chi(u) is undefined there.
  none <- C == 1
  chi <- 2 - log(C) / log(u)
  sd_chi <- sqrt(C * (1 - C) / n) / (C * abs(log(u)))
  chibar <- 2 * log(1 - u) / log(Cb) - 1
  sd_chibar <- abs(2 * log(1 - u) / (Cb * log(Cb)^2)) * sqrt(Cb * (1 - Cb) / n)
  # chibar is undefined where no pair exceeds u in both variables.
  chi[none] <- NA_real_; sd_chi[none] <- NA_real_
  chibar[Cb == 0] <- NA_real_; sd_chibar[Cb == 0] <- NA_real_
  b <- chi_bounds(u); bb <- chibar_bounds(u)
  cut <- function(v, lo, hi) pmin(pmax(v, lo), hi)
  out <- data.frame(u = u, chi = cut(chi, b[, 1], b[, 2]),
                    chi.lower = cut(chi - z * sd_chi, b[, 1], b[, 2]),
                    chi.upper = cut(chi + z * sd_chi, b[, 1], b[, 2]),
                    chibar = cut(chibar, bb[, 1], bb[, 2]),
                    chibar.lower = cut(chibar - z * sd_chibar, bb[, 1], bb[, 2]),
                    chibar.upper = cut(chibar + z * sd_chibar, bb[, 1], bb[, 2]), joint = round(Cb * n))
  structure(out, level = level, n = n, class = c("taildep", "data.frame"))
}

# chi(u) = 2 - log C(u) / log u takes each score to be uniform, P(U <= u) =
# u.  A value shared by many observations puts them all at one score, and
# for u among the places that group takes, P(U <= u) is not u: chi there
# says nothing of the tail (90% zeros of an independent variable give
# chi(0.5) = 0.84).  Groups of at least tied_share of the sample are found
# from a subsample and counted exactly; taildep() warns once, naming the
# levels u they hold.
tied_share <- 0.05
warn_tied_levels <- function(vs, names, u) {
  hit <- lapply(seq_along(vs), function(s) {
    v <- vs[[s]]; n <- length(v)
    sub <- v[seq.int(1L, n, by = max(1L, n %/% 16384L))]
    f <- rle(sort(sub, method = "radix"))                 # the doubles themselves, not their print
    cand <- f$values[f$lengths >= 0.6 * tied_share * length(sub)]
    out <- NULL
    for (c0 in cand) {
      g <- sum(v == c0)
      if (g < tied_share * n) next
      lo <- sum(v < c0)                          # the group's places are lo + 1, ..., lo + g
      on <- u > lo / n & u < (lo + g) / n
      if (any(on)) out <- rbind(out, data.frame(var = names[s], value = c0, share = g / n,
                                                 lo = min(u[on]), hi = max(u[on])))
    }
    out
  })
  hit <- Filter(Negate(is.null), hit)
  if (!length(hit)) return(invisible())
  say <- vapply(hit, function(h) {
    span <- if (min(h$lo) == max(h$hi)) format(h$lo, digits = 3)
            else paste(format(min(h$lo), digits = 3), "to", format(max(h$hi), digits = 3))
    big <- which.max(h$share)
    what <- if (nrow(h) == 1L)
      paste0(format(100 * h$share, digits = 3), "% of its values tied at ", format(h$value, digits = 4))
    else paste0(nrow(h), " values each shared by ", 100 * tied_share, "% or more of its ",
                "observations (the most, ", format(100 * h$share[big], digits = 3), "%, at ",
                format(h$value[big], digits = 4), ")")
    paste0("for u = ", span, " ", h$var[1L], " has ", what)
  }, "")
  warning(paste(say, collapse = "; "), ": its scores are not uniform there, and chi(u) and ",
          "chibar(u) at those u describe the ties, not the tail; read them above those u",
          call. = FALSE)
}

# The chi = 2 - theta that a bivariate fit implies (at its chosen, or
# middle, k for fitsmith2), drawn across the chi(u) panel: the limit the
# empirical chi(u) should approach as u -> 1 if the model holds.
fitted_chi <- function(fit) {
  if (inherits(fit, "fitsmith2")) return(2 - theta_of(fit$a[fit$k == pick_k(fit)]))
  if (inherits(fit, "fitev2")) return(2 - fit$theta)
  stop_arg("`fit` must be NULL or a fit of fitsmith2() or fitev2(), not ", show_value(fit))
}

plot.taildep <- function(x, fit = NULL, ...) {
  chi_fit <- if (!is.null(fit)) fitted_chi(fit)
  d <- as.data.frame(unclass(x))
  # A subset of the columns (x[, 1:4]) draws the panels whose estimates it
  # holds, each with its band where both ends are there.
  has <- c(chi = all(c("u", "chi") %in% names(d)), chibar = all(c("u", "chibar") %in% names(d)))
  if (!any(has))
    stop_arg("`x` must hold the column u and chi or chibar (their lower and upper ends for ",
             "the band), not only ", paste(names(d), collapse = ", "))
  if (!is.null(chi_fit) && !has[["chi"]])
    stop_arg("`fit` is drawn on the chi(u) panel, which needs the columns u and chi of `x`")
  op <- graphics::par(mfrow = c(1, sum(has)))
  on.exit(graphics::par(op))
  # One panel: the finite estimates with their band, or where there are
  # none an empty frame that says why.
  panel <- function(est, lo, hi, ylim, ref, ylab, main, why) {
    ok <- is.finite(est)
    graphics::plot(range(d$u), ylim, type = "n", xlab = "u", ylab = ylab, main = main, ...)
    if (!any(ok)) {
      graphics::text(mean(range(d$u)), mean(ylim), why, cex = 0.8)
      return(invisible())
    }
    if (!is.null(lo) && !is.null(hi))
      graphics::polygon(c(d$u[ok], rev(d$u[ok])), c(pmax(lo[ok], ylim[1]), rev(pmin(hi[ok], ylim[2]))),
                        col = "grey85", border = NA)
    graphics::lines(d$u[ok], est[ok])
    graphics::abline(h = ref, lty = 3)
  }
  if (has[["chi"]]) {
    panel(d$chi, d$chi.lower, d$chi.upper, c(-0.1, 1), 0, expression(chi(u)),
          expression("Tail dependence " * chi(u)),
          "chi(u) undefined at every u:\nno observation lies above u")
    if (!is.null(chi_fit)) {
      graphics::abline(h = chi_fit, col = "firebrick", lwd = 2)
      graphics::legend("bottomleft", sprintf("fitted chi = 2 - theta = %.3f", chi_fit),
                       col = "firebrick", lwd = 2, bty = "n", cex = 0.8)
    }
  }
  if (has[["chibar"]])
    panel(d$chibar, d$chibar.lower, d$chibar.upper, c(-1, 1), 1, expression(bar(chi)(u)),
          expression(bar(chi)(u) * ": 1 if dependent"),
          "chibar(u) undefined at every u:\nno pair exceeds u in both variables")
  invisible(x)
}

# The coefficient of tail dependence eta: with T = min(1/(1 - F1), 1/(1 - F2))
# on the empirical margins, P(T > t) is regularly varying with index
# -1/eta, and eta = 1 under asymptotic dependence (Ledford and Tawn, 1996).
# Hill's estimator on the k largest T is biased at any finite level: for
# a max-stable pair P(T > t) = chi/t + c/t^2 + ..., so it is low by about
# theta (theta - 1) k / (4 chi^2 n), while its standard error shrinks like
# 1/sqrt(k); at a fixed k/n its false alarms grow with n.  The scaled
# log-spacings Z_j = j log(T_(j) / T_(j+1)), T_(1) the largest, are nearly
# exponential with mean eta + b j/k when the second-order term is 1/t
# (second-order index -1, that of every max-stable pair), so the
# intercept of the least-squares line of Z_j on j removes that bias
# (Beirlant, Dierckx, Goegebeur and Matthys, 1999; Feuerverger and Hall,
# 1999).  It is the linear combination with weights
#   w_j = (4k + 2 - 6j) / (k (k - 1)),   sum w_j = 1, sum j w_j = 0,
# and with unit-exponential spacings under H0 its standard error is
# sqrt(sum w_j^2) = sqrt(2 (2k + 1) / (k (k - 1))), about 2/sqrt(k), twice
# Hill's.  The one-sided test of H0: eta = 1 rejects for a small
# intercept, standardised by that null standard error.
eta_level <- 0.05
# k grows as n^(2/3): the bias left after the correction is of order
# (k/n)^2 while the null standard error is of order 1/sqrt(k).  The scale
# is the smallest that gives the power wanted on Gaussian pairs (rho = 0.7
# at n = 5000, rho = 0.9 at n = 5 10^4); below n = 1000 k is held at n/5,
# beyond which the top of T is the body of the sample (bench/taildep.R).
eta_k_scale <- 2
eta_k <- function(n) as.integer(max(10, min(ceiling(eta_k_scale * n^(2 / 3)), n %/% 5)))
# The depth both variables are first ranked to for the top k + 1 of T.
eta_depth <- function(k) 2L * (k + 1L)

# The intercept's weights on Z_1..Z_k, and its null standard error.
eta_weights <- function(k) (4 * k + 2 - 6 * seq_len(k)) / (k * (k - 1))
eta_null_se <- function(k) sqrt(2 * (2 * k + 1) / (k * (k - 1)))

# T is a decreasing function of 1 - U, the same for both variables, so
# the larger T of the two is that of the smaller rank, min(r1, r2).  Only
# the k + 1 largest T are read: they lie among the pairs with both ranks
# above n - D once at least k + 1 pairs do, whatever D.  pre1 and pre2
# (sorted_top of each variable, as a fit has them) give a D without
# another pass over the sample; else, or when they are too shallow, both
# variables are ranked to a depth D, doubled until it holds (all of 1..n
# at the latest).
eta_test <- function(x, y, k, pre1 = NULL, pre2 = NULL) {
  n <- length(x)
  k <- as.integer(min(k, n - 1L))
  # A line through fewer than three spacings has no residual: no test.
  if (k < 3L) return(list(eta = NA_real_, se = NA_real_, k = k, p.value = NA_real_,
                          rejected = NA))
  D <- min(n, eta_depth(k))
  r <- NULL
  if (!is.null(pre1) && !is.null(pre2)) {
    Ds <- min(length(pre1$up), length(pre2$up))
    r <- eta_top_shared(y, pre1, pre2, n, Ds)
    # Too few pairs above the smaller set's depth: twice that depth.
    if (length(r) > k) D <- Ds else { r <- NULL; D <- min(n, max(D, 2L * Ds)) }
  }
  while (is.null(r)) {
    t1 <- rank_top(x, D, "average", full = FALSE)
    t2 <- rank_top(y, D, "average", full = FALSE)
    p <- index_lookup(t2$i, t1$i, n)
    if (sum(p > 0L) >= k + 1L || D == n) {
      hit <- p > 0L
      r <- pmin(t1$r[p[hit]], t2$r[hit])
    } else D <- min(n, 2L * D)
  }
  r <- sort_top_ranks(r, n, D)
  L <- log(1 / (1 - r[seq_len(k + 1L)] / (n + 1)))
  Z <- seq_len(k) * (L[seq_len(k)] - L[-1L])
  eta <- sum(eta_weights(k) * Z)
  s0 <- eta_null_se(k)
  p.value <- stats::pnorm((eta - 1) / s0)
  list(eta = eta, se = abs(eta) * s0, k = k, p.value = p.value, rejected = p.value < eta_level)
}

# Ranks r above n - D, in decreasing order, by counting: mid-ranks are
# multiples of 1/2, so 2r - 2(n - D) are integers in 1..2D (while 2n is
# an integer), and a count per place and one rep() replace a sort (a
# third of the time of a radix sort of the integers 2r).
sort_top_ranks <- function(r, n, D) {
  if (!is.double(r)) return(rep.int(n:(n - D + 1L), tabulate(n + 1L - r, D)))
  if (2 * n > .Machine$integer.max) return(sort.int(r, decreasing = TRUE, method = "radix"))
  h <- 2L * n + 1L
  rep.int((h - 1L):(h - 2L * D), tabulate(h - as.integer(2 * r), 2L * D)) / 2
}

# min(r1, r2) of the pairs with both mid-ranks above n - D, from the
# sorted_top()s of x and y (y, the second variable, is read here), whose
# candidate sets hold at least D values each, all of whose ranks the
# candidates' ordering gives.  (A pair among both sets can still have a
# rank below n - D in the variable of the larger set, under that of a pair
# outside it: such pairs are left out.)
eta_top_shared <- function(y, pre1, pre2, n, D) {
  r1 <- cand_ranks(pre1, n); r2 <- cand_ranks(pre2, n)
  c1 <- pre1$cand; c2 <- pre2$cand
  if (is.null(c1) && !is.null(c2)) {
    r1 <- r1[c2]
  } else if (!is.null(c1) && is.null(c2)) {
    r2 <- r2[c1]
  } else if (!is.null(c1)) {
    if (length(c1) > n / 16) {
      # A large part of 1..n: the first variable's ranks scattered over a
      # table of n, read at the second's candidates (0 outside the first's).
      tab <- if (is.double(r1)) double(n) else integer(n)
      tab[c1] <- r1
      r1 <- tab[c2]
    } else {
      # The second set is {i : y_i >= its least value}: the first's rows
      # in it are found from y, and placed among c2 (both increasing, as
      # which() gives them) by findInterval in one merge-like pass, without
      # a table of n or a hash table.
      w <- which(y[c1] >= pre2$s[1L])
      r1 <- r1[w]; r2 <- r2[findInterval(c1[w], c2)]
    }
  }
  r <- pmin(r1, r2)
  r[r > n - D]
}

# The mid-ranks in the whole sample of a sorted_top()'s candidates, in the
# order of its cand (of 1..n when cand is NULL): the p-th smallest of nc
# has rank n - nc + p, a tied group the middle of its places.
cand_ranks <- function(pre, n) {
  nc <- length(pre$up)
  pos <- seq_len(nc)
  if (pre$tied) {
    g <- tied_groups(pre$s)
    pos <- as.double(pos)
    pos[g$tp] <- (g$start + g$end) / 2
  }
  r <- if (pre$tied) double(nc) else integer(nc)
  r[pre$up] <- if (pre$tied) (n - nc) + pos else (n - nc + 1L):n
  r
}

eta_message <- function(e) {
  if (is.na(e$rejected))
    sprintf("The eta test needs at least 4 pairs: not run on %d.", e$k + 1L)
  else if (e$rejected)
    sprintf(paste0("Asymptotic dependence is REJECTED: eta = %.3f (se %.3f, top %d), p = %.2g.\n",
                   "The Smith model is asymptotically dependent and does not describe this tail; ",
                   "see taildep()."), e$eta, e$se, e$k, e$p.value)
  else sprintf("Asymptotic dependence is not rejected: eta = %.3f (se %.3f, top %d), p = %.2g.",
               e$eta, e$se, e$k, e$p.value)
}

# The verdict, once per fit, as a warning that code can catch.
eta_warning <- function(e) {
  if (isTRUE(e$rejected))
    warning(sprintf(paste0("asymptotic dependence is rejected by the eta test (eta = %.3f, ",
                           "p = %.2g, top %d): the Smith model, like every max-stable ",
                           "model, assumes it; see taildep()"),
                    e$eta, e$p.value, e$k), call. = FALSE)
  e
}
