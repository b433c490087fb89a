# The machinery the bivariate dependence families share: integrals of l
# over rectangles of the unit square through the Pickands function, the
# table of the integral over the square for one-parameter families, the
# same integrals of the empirical l, their Brownian-bridge covariance, and
# exact simulation.
#
# A family is a list: name, title, par (the parameters' names), lower and
# upper (their bounds), ell(x, y, p), rw(m, p, site) (draws of
# W_other / W_site under the law tilted by W_site, for simulation), and for
# one-parameter families tab (the coordinate s(p) of the table, its
# inverse p(s) and the range of s), M0 and M1 (the integral at the lower
# and upper bounds of p).

# By homogeneity l(x, y) = (x + y) A(y / (x + y)), and in s = x + y,
# w = y / s (Jacobian s) the rectangle [0, a] x [0, b] is
# s <= S(w) = min(a / (1 - w), b / w), so that
#   int_0^a int_0^b l = (1/3) int_0^1 A(w) S(w)^3 dw,
# a kink at w = b / (a + b).  Each piece is integrated by Gauss-Legendre
# after w = w0 + (w1 - w0) phi(u), phi(u) = u^4 (35 - 84u + 70u^2 - 20u^3),
# phi' = 140 u^3 (1 - u)^3, which flattens the ends where A has fractional
# powers of w (w^(1/nu) in the extremal-t, w^(1/alpha) in the logistic).
gl_nodes <- function(m) {
  j <- seq_len(m - 1L)
  e <- eigen(diag(0, m) + {
    J <- matrix(0, m, m); b <- j / sqrt(4 * j^2 - 1)
    J[cbind(j, j + 1L)] <- b; J[cbind(j + 1L, j)] <- b; J
  }, symmetric = TRUE)
  list(x = (e$values + 1) / 2, w = e$vectors[1L, ]^2)
}
ev2_gl_order <- 96L

# Nodes and weights of the rectangles [0, a_r] x [0, b_r] in w, and the
# matrix that maps A at the nodes to the integrals.
rect_rule <- function(a, b) {
  g <- gl_nodes(ev2_gl_order)
  u <- g$x
  sm <- u^4 * (35 - 84 * u + 70 * u^2 - 20 * u^3); dsm <- 140 * u^3 * (1 - u)^3
  q <- length(a); m <- 2L * ev2_gl_order
  nodes <- numeric(q * m); W <- matrix(0, q, q * m)
  for (r in seq_len(q)) {
    ws <- b[r] / (a[r] + b[r])
    wl <- ws * sm; wr <- ws + (1 - ws) * sm
    cols <- (r - 1L) * m + seq_len(m)
    nodes[cols] <- c(wl, wr)
    W[r, cols] <- c(ws * dsm * g$w * (a[r] / (1 - wl))^3,
                    (1 - ws) * dsm * g$w * (b[r] / wr)^3) / 3
  }
  list(w = nodes, W = W)
}

# The rectangles of the moment equations of a family with more than one
# parameter: the square and the strips [0, 1] x [0, c], [0, c] x [0, 1].
# The strips weigh A towards one end or the other, which tells asymmetry.
ev2_rect_a <- c(1, 1, 1/2, 1, 1/4)
ev2_rect_b <- c(1, 1/2, 1, 1/4, 1)
ev2_rule_env <- new.env(parent = emptyenv())
ev2_rule <- function() {
  if (is.null(ev2_rule_env$r)) ev2_rule_env$r <- rect_rule(ev2_rect_a, ev2_rect_b)
  ev2_rule_env$r
}

pickands_of <- function(fam, p) function(w) fam$ell(1 - w, w, p)

# The model's integrals over the rectangles of ev2_rule().
rect_model <- function(fam, p) {
  r <- ev2_rule()
  drop(r$W %*% pickands_of(fam, p)(r$w))
}

# The integrals of lhat over [0, a] x [0, b].  With u = (n + 1/2 - r1)/k,
# lhat(x, y) = (1/k) sum_i 1{u_i < x or v_i < y}, and
#   int_0^a int_0^b 1{u < x or v < y} = ab - min(a, u) min(b, v),
# so each pair adds ab - min(a, u) min(b, v), zero outside the tail.
# With "expected" ties the two minima are averaged over the tied group's
# ranks independently, as in stdf_tail; w weights the pairs (bootstrap).
rect_empirical <- function(tail, k, a, b) {
  n <- tail$n
  w <- if (is.null(tail$w)) 1 else tail$w
  mmin <- function(lo, hi, s) {
    if (is.null(hi)) return(pmin((n + 0.5 - lo) / k, s))
    s * mean_min_real(lo, hi, n, k * s)
  }
  vapply(seq_along(a), function(j) {
    sum(w * (a[j] * b[j] - mmin(tail$r1, tail$h1, a[j]) * mmin(tail$r2, tail$h2, b[j]))) / k
  }, 0)
}

# The mean of min((n + 1/2 - p)/K, 1) over the ranks p = lo..hi, for a real
# K: 1 up to floor(n + 1/2 - K), an arithmetic series above.
mean_min_real <- function(lo, hi, n, K) {
  c0 <- floor(n + 0.5 - K)
  below <- pmax(0, pmin(hi, c0) - lo + 1)
  a <- pmax(lo, c0 + 1)
  c <- pmax(0, hi - a + 1)
  (below + c * (n + 0.5 - (a + hi) / 2) / K) / (hi - lo + 1)
}

# ---- One-parameter families: the integral over the square and its table ----

# M(p) = int int l over the unit square = (2/3) int_0^1 l(1, z) dz for a
# symmetric l (the substitution z = w / (1 - w) in the rule above), taken
# in z = u^4, where the fractional powers of z at 0 are smoother.
ev2_M_exact <- function(fam, p) {
  vapply(p, function(pi) {
    if (is.na(pi)) return(NA_real_)
    if (pi <= fam$lower) return(fam$M0)
    if (pi >= fam$upper) return(fam$M1)
    2 / 3 * stats::integrate(function(u) 4 * u^3 * fam$ell(1, u^4, pi), 0, 1, rel.tol = 1e-13,
                             subdivisions = 1000L)$value
  }, 0)
}

# The table: g = log((M - 2/3) / (1 - M)) as a cubic spline in the family's
# coordinate s, made once per session (per nu for the extremal-t); outside
# its range and when asked for exactness the integral itself is used.
ev2_tables <- new.env(parent = emptyenv())
ev2_table_size <- 801L
ev2_table <- function(fam) {
  key <- fam$key
  if (is.null(ev2_tables[[key]])) {
    s <- seq(fam$tab$range[1L], fam$tab$range[2L], length.out = ev2_table_size)
    g <- M_to_g(ev2_M_exact(fam, fam$tab$p(s)))
    # Near an end M is 2/3 or 1 to the last bit (the extremal-t's
    # independence end from nu of about 7 up), where g is infinite or
    # rounding noise: the table keeps the longest run of points along which
    # g is finite and strictly monotone, and beyond it the integral itself
    # is used.  A table that is monotone throughout is kept whole.
    up <- fam$M1 > fam$M0
    step <- is.finite(g[-1L]) & is.finite(g[-length(g)]) & (if (up) diff(g) > 0 else diff(g) < 0)
    runs <- rle(step)
    ends <- cumsum(runs$lengths)
    best <- which.max(ifelse(runs$values, runs$lengths, -1L))
    keep <- (ends[best] - runs$lengths[best] + 1L):(ends[best] + 1L)
    s <- s[keep]; g <- g[keep]
    ev2_tables[[key]] <- list(forward = stats::splinefun(s, g, method = "fmm"),
                              inverse = stats::splinefun(g, s, method = "fmm"),
                              g = range(g), s = range(s))
  }
  ev2_tables[[key]]
}

ev2_M <- function(fam, p) {
  tab <- ev2_table(fam)
  s <- fam$tab$s(p)
  inside <- !is.na(s) & s >= tab$s[1L] & s <= tab$s[2L]
  out <- ev2_M_exact(fam, p)[seq_along(p)]
  out[inside] <- g_to_M(tab$forward(s[inside]))
  out
}

# The p with M(p) = m: the table alone (exact = FALSE), or the integral
# itself bracketed by it.  m beyond the family's range of M gives the
# nearer end of p.
ev2_solve <- function(fam, m, exact = TRUE) {
  tab <- ev2_table(fam)
  inc <- fam$M1 > fam$M0
  vapply(m, function(mi) {
    if (is.na(mi)) return(NA_real_)
    if (mi <= min(fam$M0, fam$M1)) return(if (inc) fam$lower else fam$upper)
    if (mi >= max(fam$M0, fam$M1)) return(if (inc) fam$upper else fam$lower)
    g <- M_to_g(mi)
    s0 <- tab$inverse(min(max(g, tab$g[1L]), tab$g[2L]))
    if (!exact && g >= tab$g[1L] && g <= tab$g[2L]) return(fam$tab$p(s0))
    f <- function(s) ev2_M_exact(fam, fam$tab$p(s)) - mi
    lo <- s0 - 0.01; hi <- s0 + 0.01
    fam$tab$p(stats::uniroot(f, c(lo, hi), extendInt = if (inc) "upX" else "downX",
                             tol = 1e-13)$root)
  }, 0)
}

# ---- The Brownian-bridge covariance of the moments ----

# sqrt(k) (lhat - l) -> B(x, y) = W(x, y) - d1 l W(x, 0) - d2 l W(0, y), with
# Cov(W(p), W(q)) = l(p) + l(q) - l(p v q) (Einmahl, Krajina and Segers,
# 2008).  The integral of B over a rectangle is the mean of B over the
# midpoints of a grid of cov_grid^2 cells, W being kept at the grid points
# and on the two axes; Var of the moments = L C L' with C the covariance
# of the W and L the map from W to the integrals.  The partial
# derivatives are central differences.
cov_grid <- 24L
moment_cov <- function(fam, p, a, b) {
  m <- cov_grid
  t <- (seq_len(m) - 0.5) / m
  g <- expand.grid(x = t, y = t)
  px <- c(g$x, t, rep(0, m)); py <- c(g$y, rep(0, m), t)
  l <- function(x, y) fam$ell(x, y, p)
  lp <- l(px, py)
  C <- outer(lp, lp, "+") - l(outer(px, px, pmax), outer(py, py, pmax))
  h <- 1e-6
  d1 <- (l(g$x + h, g$y) - l(g$x - h, g$y)) / (2 * h)
  d2 <- (l(g$x, g$y + h) - l(g$x, g$y - h)) / (2 * h)
  N <- m * m
  L <- do.call(rbind, lapply(seq_along(a), function(r) {
    inside <- (g$x < a[r]) * (g$y < b[r]) / N
    c(inside, -vapply(seq_len(m), function(i) sum(inside[g$x == t[i]] * d1[g$x == t[i]]), 0),
      -vapply(seq_len(m), function(j) sum(inside[g$y == t[j]] * d2[g$y == t[j]]), 0))
  }))
  L %*% C %*% t(L)
}

# ---- Exact simulation ----

# n pairs with unit Frechet margins and l(x, y) = E max(x W1, y W2), E W = 1,
# by the extremal functions of Dombry, Engelke and Oesting (2016), as in
# rsmith2: r1(m) draws W2/W1 under the law tilted by W1, r2(m) W1/W2 under
# the law tilted by W2.
rdeo <- function(n, r1, r2) {
  z1 <- 1 / stats::rexp(n)
  z2 <- z1 * r1(n)
  E <- stats::rexp(n)
  active <- which(1 / E > z2)
  while (length(active)) {
    zeta <- 1 / E[active]
    extremal <- zeta * r2(length(active)) < z1[active]
    z2[active[extremal]] <- zeta[extremal]
    E[active] <- E[active] + stats::rexp(length(active))
    active <- active[1 / E[active] > z2[active]]
  }
  cbind(z1, z2, deparse.level = 0)
}

# ---- The model-free extremal coefficient ----

# theta_hat = lhat(1, 1), with its asymptotic variance Var B(1, 1) / k,
#   Var B(1, 1) = theta + l1^2 + l2^2 - 2 l1 - 2 l2 + 2 l1 l2 (2 - theta),
# l1, l2 the partial derivatives at (1, 1): l1 + l2 = theta (Euler), and
# l1 - l2 = A'(1/2), read from lhat by a central difference of width
# theta_step on each side; both are kept in [0, 1].
theta_step <- 0.1
theta_free <- function(data, k, ties, level = 0.95) {
  A <- ellemp(c(1, 0.5 + theta_step, 0.5 - theta_step), c(1, 0.5 - theta_step, 0.5 + theta_step),
              data, k, ties.method = ties)
  th <- A[1L]
  d <- (A[3L] - A[2L]) / (2 * theta_step)
  l1 <- min(max((th + d) / 2, 0), 1); l2 <- min(max(th - l1, 0), 1)
  v <- th + l1^2 + l2^2 - 2 * l1 - 2 * l2 + 2 * l1 * l2 * (2 - th)
  se <- sqrt(max(v, 0) / k)
  z <- stats::qnorm((1 + level) / 2)
  list(theta = th, se = se, lower = max(th - z * se, 1), upper = min(th + z * se, 2),
       level = level, k = k)
}

# The line fits print beside the model's theta, with a warning when the
# model's theta lies outside the interval.  An interval of width 0 (se 0:
# the tail's ranks paired in the same order, complete dependence) checks
# nothing: the model's theta stays above 1 by the ranks' resolution.
theta_line <- function(tf, theta_model) {
  flat <- !(tf$upper > tf$lower)
  out <- !flat && (theta_model < tf$lower || theta_model > tf$upper)
  if (out)
    warning(sprintf("the model's theta %.4g lies outside the %g%% interval (%.4g, %.4g) of the model-free lhat(1, 1) at k = %d",
                    theta_model, 100 * tf$level, tf$lower, tf$upper, tf$k), call. = FALSE)
  sprintf("model-free theta = lhat(1, 1) = %.4g (se %.3g) at k = %d,\n  %g%% interval %.4g to %.4g%s\n",
          tf$theta, tf$se, tf$k, 100 * tf$level, tf$lower, tf$upper,
          if (out) ": the model's theta lies OUTSIDE it"
          else if (flat) " (width 0: no check of the model's theta)" else "")
}

# ---- The censored likelihood of a family ----

# On unit Frechet margins V(x, y) = l(1/x, 1/y).  With a = 1/x, b = 1/y,
# s = a + b, w = b / s and l = s A(w),
#   l_1 = A - w A',  l_2 = A + (1 - w) A',  l_12 = -w (1 - w) A'' / s,
# so that -V_x = l_1 / x^2 and V_x V_y - V_xy = (l_1 l_2 - l_12) / (x y)^2.
# Censored at u on both margins, as in likelihood.R (Ledford and Tawn,
# 1996), an observation contributes the log of
#   both below u:  exp(-V(u, u)) = exp(-theta / u),
#   x above only:  l_1 exp(-V) / x^2,   y above only:  l_2 exp(-V) / y^2,
#   both above:    (l_1 l_2 - l_12) exp(-V) / (x y)^2.
# A' and A'' are five-point central differences of the family's Pickands
# function (error O(h^4)); the step shrinks with the distance to the ends
# of [0, 1], where A has fractional powers of w.  Rounding costs about
# 1e-16 / h^2 = 1e-10 of l_1 l_2, which is all of a term whose density is
# below that (l_2 near 0 far off the diagonal under strong dependence):
# families with closed-form terms (fam$lik: the logistic, Huesler-Reiss)
# use them.
ev2_lik_step <- 1e-3
ev2_loglik_terms <- function(fam, p, tl) {
  A <- pickands_of(fam, p)
  x <- tl$x; y <- tl$y
  w <- x / (x + y)                                   # b / (a + b)
  if (!is.null(fam$lik)) return(fam$lik(x, y, tl$cx, tl$cy, p))
  h <- ev2_lik_step * pmin(1, 10 * pmin(w, 1 - w))
  A0 <- A(w); Ap <- A(w + h); Am <- A(w - h); Ap2 <- A(w + 2 * h); Am2 <- A(w - 2 * h)
  d1 <- (8 * (Ap - Am) - (Ap2 - Am2)) / (12 * h)
  d2 <- (16 * (Ap + Am) - (Ap2 + Am2) - 30 * A0) / (12 * h^2)
  s <- 1 / x + 1 / y
  l1 <- A0 - w * d1; l2 <- A0 + (1 - w) * d1; l12 <- -w * (1 - w) * d2 / s
  lx <- log(x); ly <- log(y)
  out <- -s * A0
  both <- tl$cx & tl$cy
  ox <- tl$cx & !tl$cy; oy <- !tl$cx & tl$cy
  out[both] <- out[both] + log(pmax(l1 * l2 - l12, 0)[both]) - 2 * (lx + ly)[both]
  out[ox] <- out[ox] + log(pmax(l1, 0)[ox]) - 2 * lx[ox]
  out[oy] <- out[oy] + log(pmax(l2, 0)[oy]) - 2 * ly[oy]
  out
}

ev2_loglik <- function(fam, p, tl) {
  sum(ev2_loglik_terms(fam, p, tl)) - (tl$n - length(tl$x)) * fam$ell(1, 1, p) / tl$u
}

# The censored tail of a pair at the threshold of k: unit Frechet margins
# from the ranks (mid-ranks for "expected", as in likelihood.R).
ev2_lik_tail <- function(x, y, k, ties) {
  tail_of_pair(frechet_ranks(x, ties), frechet_ranks(y, ties), length(x), k)
}

# The maximum of the likelihood: one parameter by optimize() in the
# table's coordinate over ev2_lik_range around the moment estimate, more by
# L-BFGS-B inside the bounds from it.
ev2_lik_range <- 3
ev2_lik_fit <- function(fam, tl, start) {
  f <- function(p) {
    v <- ev2_loglik(fam, p, tl)
    if (is.finite(v)) v else -1e300
  }
  if (one_par(fam)) {
    s0 <- fam$tab$s(min(max(start, fam$lower), fam$upper))
    lim <- fam$tab$s(c(fam$lower, fam$upper))
    lo <- max(if (is.finite(s0)) s0 - ev2_lik_range else -Inf, lim[1L], -8)
    hi <- min(if (is.finite(s0)) s0 + ev2_lik_range else Inf, lim[2L], 8)
    o <- stats::optimize(function(s) f(fam$tab$p(s)), c(lo, hi), maximum = TRUE, tol = 1e-9)
    return(list(par = fam$tab$p(o$maximum), value = o$objective))
  }
  width <- fam$upper - fam$lower
  lo <- fam$lower + 1e-6 * width; hi <- fam$upper - 1e-6 * width
  o <- stats::optim(pmin(pmax(start, lo), hi), function(p) -f(p), method = "L-BFGS-B",
                    lower = lo, upper = hi, control = list(factr = 1e5, maxit = 500L))
  list(par = o$par, value = -o$value)
}

# The sandwich (Godambe) covariance H^-1 K H^-1, as in likelihood.R: H
# the Hessian of the log-likelihood by central differences, K the
# variance of its score at the estimate over ev2_lik_se_R resamples of the
# rows, each ranked afresh, so that it carries the ranks' margins (the
# inverse of -H alone treats them as known and is too small; x = NULL
# gives it, for bench/families-lik.R).  A parameter within a step of its
# bounds gets NA.
ev2_lik_se_R <- 100L
ev2_lik_vcov <- function(fam, p, tl, x = NULL, y, k, ties) {
  np <- length(p)
  V <- matrix(NA_real_, np, np, dimnames = list(fam$par, fam$par))
  h <- 1e-3 * pmax(abs(p), 0.1)
  inner <- is.finite(p) & p - h > fam$lower & p + h < fam$upper
  if (!any(inner)) return(V)
  idx <- which(inner)
  step <- function(i, d) replace(numeric(np), i, d)
  f <- function(q) ev2_loglik(fam, q, tl)
  H <- matrix(0, length(idx), length(idx))
  for (a in seq_along(idx)) for (b in seq_len(a)) {
    i <- idx[a]; j <- idx[b]
    ei <- step(i, h[i]); ej <- step(j, h[j])
    H[a, b] <- H[b, a] <- (f(p + ei + ej) - f(p + ei - ej) - f(p - ei + ej) + f(p - ei - ej)) /
      (4 * h[i] * h[j])
  }
  if (is.null(x)) {                      # the observed information alone
    Vi <- tryCatch(solve(-H), error = function(e) NULL)
    if (!is.null(Vi) && all(diag(Vi) > 0)) V[idx, idx] <- Vi
    return(V)
  }
  n <- length(x)
  G <- vapply(seq_len(ev2_lik_se_R), function(r) {
    i <- sample.int(n, n, replace = TRUE)
    tb <- ev2_lik_tail(x[i], y[i], k, ties)
    vapply(idx, function(j) (ev2_loglik(fam, p + step(j, h[j]), tb) -
                               ev2_loglik(fam, p - step(j, h[j]), tb)) / (2 * h[j]), 0)
  }, numeric(length(idx)))
  K <- stats::var(matrix(t(G), ncol = length(idx)))
  Hi <- tryCatch(solve(H), error = function(e) NULL)
  if (is.null(Hi) || any(!is.finite(K))) return(V)
  S <- Hi %*% K %*% Hi
  if (all(diag(S) > 0)) V[idx, idx] <- S
  V
}
