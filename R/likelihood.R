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
# with H the Hessian and K the sum over rows (independent) of the outer
# products of their scores summed over the pairs.  The ranks' own noise is
# not in K.

# The tie rule of rank() that stands for each ties.method: "expected"
# (random tie-breaking averaged) by the mean of the tied ranks.
lik_ties <- function(ties) if (ties == "expected") "average" else ties

frechet_ranks <- function(v, ties) {
  -1 / log(rank(v, ties.method = lik_ties(ties)) / (length(v) + 1))
}

# The tail of each pair: its rows where either margin exceeds u (values
# censored at u), their row numbers, u and the pair's number of rows.
# Complete records rank each site once; with gaps a pair is ranked on the
# rows where both sites are present, and one with at most k is left out
# (NA in `n`).
pair_tails <- function(data, i, j, k, ties) {
  gaps <- anyNA(data)
  fr <- if (!gaps) apply(data, 2L, frechet_ranks, ties = ties)
  lapply(seq_along(i), function(p) {
    rows <- if (gaps) which(!is.na(data[, i[p]]) & !is.na(data[, j[p]])) else seq_len(nrow(data))
    n <- length(rows)
    if (n <= k) return(list(n = NA_integer_, rows = rows))
    u <- -1 / log(1 - k / n)
    x <- if (gaps) frechet_ranks(data[rows, i[p]], ties) else fr[, i[p]]
    y <- if (gaps) frechet_ranks(data[rows, j[p]], ties) else fr[, j[p]]
    ex <- which(x > u | y > u)
    list(x = pmax(x[ex], u), y = pmax(y[ex], u), cx = x[ex] > u, cy = y[ex] > u,
         row = rows[ex], rows = if (gaps) rows, u = u, n = n)
  })
}

# All pairs' tails in one set of vectors, `pair` naming each row's pair.
stack_tails <- function(tl) {
  cat_of <- function(f) unlist(lapply(tl, `[[`, f), use.names = FALSE)
  m <- vapply(tl, function(t) length(t$x), 0L)
  u <- vapply(tl, `[[`, 0, "u")
  x <- cat_of("x"); y <- cat_of("y")
  list(x = x, y = y, lx = log(x), ly = log(y), cx = cat_of("cx"), cy = cat_of("cy"),
       row = cat_of("row"), pair = rep.int(seq_along(tl), m), u = u,
       below = vapply(tl, `[[`, 0, "n") - m, rows = lapply(tl, `[[`, "rows"))
}

# Log-likelihood terms of exceedances (x, y), with logs lx, ly, censored
# at u where cx or cy is FALSE, and their derivatives in a.
log_sqrt_2pi <- 0.5 * log(2 * pi)
hr_terms <- function(x, y, lx, ly, cx, cy, a) {
  w <- ly - lx
  z1 <- a / 2 + w / a; z2 <- a / 2 - w / a
  d1 <- 1 / 2 - w / a^2; d2 <- 1 / 2 + w / a^2          # dz1/da, dz2/da
  lP1 <- stats::pnorm(z1, log.p = TRUE); lP2 <- stats::pnorm(z2, log.p = TRUE)
  P1 <- exp(lP1); P2 <- exp(lP2)
  lp1 <- -z1^2 / 2 - log_sqrt_2pi                       # log phi(z1); log phi(z2) = lp1 + w
  val <- -(P1 / x + P2 / y)                              # -V
  der <- -exp(lp1 - lx)                                  # -dV/da
  both <- cx & cy; ox <- cx & !cy; oy <- !cx
  # Both above: log(V_x V_y - V_xy) = log G - 2 log x - log y with
  # G = Phi(z1) Phi(z2) / y + phi(z1) / a, summed in logs.
  i <- which(both)
  l1 <- lP1[i] + lP2[i] - ly[i]; l2 <- lp1[i] - log(a[i])
  lG <- pmax(l1, l2) + log1p(exp(-abs(l1 - l2)))
  val[i] <- val[i] + lG - 2 * lx[i] - ly[i]
  der[i] <- der[i] + exp(lp1[i] - lG) * (d1[i] * P2[i] / y[i] + P1[i] * d2[i] / x[i] -
                                           z1[i] * d1[i] / a[i] - 1 / a[i]^2)
  # Only x above: log Phi(z1) - 2 log x; only y above: log Phi(z2) - 2 log y.
  i <- which(ox)
  val[i] <- val[i] + lP1[i] - 2 * lx[i]
  der[i] <- der[i] + exp(lp1[i] - lP1[i]) * d1[i]
  i <- which(oy)
  val[i] <- val[i] + lP2[i] - 2 * ly[i]
  der[i] <- der[i] + exp(lp1[i] + w[i] - lP2[i]) * d2[i]
  list(value = val, deriv = der)
}

# The composite log-likelihood of the stacked tails st at the pairs'
# parameters a, and its derivatives in each a.
pair_loglik <- function(st, a) {
  tm <- hr_terms(st$x, st$y, st$lx, st$ly, st$cx, st$cy, a[st$pair])
  P <- length(a)
  below_v <- -2 * stats::pnorm(a / 2) / st$u          # -V(u, u)
  below_d <- -stats::dnorm(a / 2) / st$u
  list(value = sum(tm$value) + sum(st$below * below_v),
       grad = tabulate_sum(tm$deriv, st$pair, P) + st$below * below_d,
       rowderiv = tm$deriv, below_d = below_d)
}

tabulate_sum <- function(v, g, P) {
  out <- numeric(P)
  s <- rowsum(v, g, reorder = TRUE)
  out[as.integer(rownames(s))] <- s[, 1L]
  out
}

# The scores of each row of the data in the parameters, given da/dpar of
# each pair (a P x q matrix J): a row below u in a pair takes that pair's
# term of the rows below, a row in its tail its own.
row_scores <- function(st, ll, J, n) {
  base <- ll$below_d * J                                   # P x q
  S <- if (all(vapply(st$rows, is.null, TRUE))) {
    matrix(colSums(base), n, ncol(J), byrow = TRUE)
  } else {
    S <- matrix(0, n, ncol(J))
    for (p in seq_along(st$rows))
      S[st$rows[[p]], ] <- S[st$rows[[p]], ] + rep(base[p, ], each = length(st$rows[[p]]))
    S
  }
  add <- (ll$rowderiv - ll$below_d[st$pair]) * J[st$pair, , drop = FALSE]
  r <- rowsum(add, st$row, reorder = TRUE)
  at <- as.integer(rownames(r))
  S[at, ] <- S[at, ] + r
  S
}

# Sandwich covariance of the parameters: H from differences of the
# analytic gradient, K from the row scores.
godambe <- function(grad_fn, par, scores) {
  q <- length(par)
  step <- 1e-5 * pmax(abs(par), 1)
  H <- vapply(seq_len(q), function(m) {
    e <- replace(numeric(q), m, step[m])
    (grad_fn(par + e) - grad_fn(par - e)) / (2 * step[m])
  }, numeric(q))
  H <- (H + t(H)) / 2
  Hi <- tryCatch(solve(H), error = function(e) matrix(NA_real_, q, q))
  Hi %*% crossprod(scores) %*% Hi
}

# Maximise over par from start within bounds, with the analytic gradient.
lik_optim <- function(st, a_of, J_of, start, bounds) {
  fn <- function(par) -pair_loglik(st, a_of(par))$value
  gr <- function(par) -drop(pair_loglik(st, a_of(par))$grad %*% J_of(par))
  start <- pmin(pmax(start, bounds$lower), bounds$upper)
  o <- stats::optim(start, fn, gr, method = "L-BFGS-B", lower = bounds$lower,
                    upper = bounds$upper, control = list(factr = 1e5, maxit = 500L))
  width <- bounds$upper - bounds$lower
  list(par = o$par, value = -o$value, convergence = o$convergence, gr = gr,
       boundary = any(o$par - bounds$lower < 1e-6 * width | bounds$upper - o$par < 1e-6 * width))
}

# Each pair's own a: a vectorised secant iteration in log a on the pairs'
# scores (Newton's first step from a difference), steps at most 1, within
# [lo, hi]; a pair stops once its step is below 1e-8, before the secant
# would divide rounding noise by a vanishing step.
lik_a_each <- function(st, a0, lo, hi) {
  t <- log(pmin(pmax(a0, lo), hi))
  score <- function(t) pair_loglik(st, exp(t))$grad * exp(t)
  g <- score(t)
  tp <- t + 1e-4; gp <- score(tp)
  active <- rep(TRUE, length(t))
  for (it in seq_len(lik_newton_maxit)) {
    c2 <- (g - gp) / (t - tp)
    c2[!is.finite(c2)] <- 0
    step <- ifelse(c2 < 0, -g / c2, sign(g))              # uphill where not concave
    step <- pmax(pmin(step, 1), -1)
    tn <- ifelse(active, pmin(pmax(t + step, log(lo)), log(hi)), t)
    active <- active & abs(tn - t) >= 1e-8
    if (!any(active)) break
    tp[active] <- t[active]; gp[active] <- g[active]
    t <- tn
    g <- score(t)
  }
  exp(t)
}
lik_newton_maxit <- 100L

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

# A moment fit refitted by the likelihood, with the user's call.
lik_refit <- function(fit, call) {
  out <- switch(class(fit)[1L], fitsmith = lik_smith(fit), fitbr = lik_br(fit),
                fithr = lik_hr(fit), fitsmith2 = lik_smith2(fit))
  out$call <- call
  out
}

lik_field_tails <- function(fit) {
  p <- fit$pairs
  tl <- pair_tails(fit$data, p$i, p$j, fit$k, fit$ties.method)
  stack_tails(tl)
}

lik_smith <- function(fit) {
  p <- fit$pairs
  st <- lik_field_tails(fit)
  X <- cbind(p$h1^2, 2 * p$h1 * p$h2, p$h2^2)
  a_of <- smith_a(X); J_of <- smith_J(X)
  o <- lik_optim(st, a_of, J_of, Q_to_theta(Q_inverse(fit$Sigma)), theta_bounds(p$dist))
  th <- o$par
  Vth <- godambe(o$gr, th, row_scores(st, pair_loglik(st, a_of(th)), J_of(th), fit$n))
  # Sigma's entries from theta, and their Jacobian by differences.
  sig <- function(th) { S <- Q_inverse(theta_to_Q(th)); c(s11 = S[1, 1], s12 = S[1, 2], s22 = S[2, 2]) }
  D <- vapply(1:3, function(m) {
    e <- replace(numeric(3), m, 1e-6)
    (sig(th + e) - sig(th - e)) / 2e-6
  }, numeric(3))
  fit$Sigma <- Q_inverse(theta_to_Q(th))
  lik_finish(fit, st, a_of(th), o, D %*% Vth %*% t(D), names(sig(th)))
}

lik_br <- function(fit) {
  p <- fit$pairs
  st <- lik_field_tails(fit)
  smooth <- if (fit$smooth.fixed) fit$coefficients[["smooth"]]
  a_of <- function(par) br_a(par, p$dist, smooth)
  J_of <- br_J(p$dist, smooth)
  start <- c(log(fit$coefficients[["range"]]), if (is.null(smooth)) fit$coefficients[["smooth"]])
  o <- lik_optim(st, a_of, J_of, start, br_bounds(p$dist, !is.null(smooth)))
  V <- godambe(o$gr, o$par, row_scores(st, pair_loglik(st, a_of(o$par)), J_of(o$par), fit$n))
  # range = exp(par 1)
  D <- diag(c(exp(o$par[1L]), if (is.null(smooth)) 1), length(o$par))
  fit$coefficients <- c(range = exp(o$par[1L]), smooth = if (is.null(smooth)) o$par[2L] else smooth)
  nm <- names(fit$coefficients)[seq_along(o$par)]
  lik_finish(fit, st, a_of(o$par), o, D %*% V %*% t(D), nm)
}

# Each pair's a maximises its own likelihood; Gamma_ij = a^2 is projected
# onto valid variograms as in the moment fit.  An independent pair is held
# at hr_a_max, as there.
lik_hr <- function(fit) {
  p <- fit$pairs
  st <- lik_field_tails(fit)
  a0 <- sqrt(fit$Gamma.pairwise[cbind(p$i, p$j)])
  a <- lik_a_each(st, a0, lik_a_min, hr_a_max)
  d <- ncol(fit$data)
  raw <- matrix(0, d, d)
  raw[cbind(p$i, p$j)] <- raw[cbind(p$j, p$i)] <- a^2
  G <- project_gamma(raw)
  dimnames(G) <- dimnames(raw) <- dimnames(fit$Gamma)
  fit$moved <- max(abs(G - raw)) / max(raw)
  fit$Gamma <- G; fit$Gamma.pairwise <- raw
  # Sandwich standard errors of the pairwise a (each pair its own score),
  # mapped to a^2; the full matrix is left to vcov(), as it costs O(n d^4).
  ll <- pair_loglik(st, a)
  curv <- hr_curvature(st, a)
  k2 <- tabulate_sum(ll$rowderiv^2, st$pair, length(a)) + st$below * ll$below_d^2
  fit$se <- stats::setNames(2 * a * sqrt(k2) / abs(curv), paste0("G[", p$i, ",", p$j, "]"))
  fit$method <- "likelihood"
  fit$loglik <- ll$value
  fit$pairs$a <- sqrt(G[cbind(p$i, p$j)])
  fit$pairs$model <- smith2_integral(fit$pairs$a)
  fit$pairs$residual <- fit$pairs$empirical - fit$pairs$model
  class(fit) <- c("likfit", class(fit))
  fit
}
hr_curvature <- function(st, a) {
  h <- 1e-5 * a
  (pair_loglik(st, a + h)$grad - pair_loglik(st, a - h)$grad) / (2 * h)
}

# The full sandwich matrix of the pairwise Gamma_ij of a likelihood fithr.
lik_hr_vcov <- function(fit) {
  p <- fit$pairs
  st <- lik_field_tails(fit)
  a <- sqrt(fit$Gamma.pairwise[cbind(p$i, p$j)])
  S <- row_scores(st, pair_loglik(st, a), diag(1, length(a)), fit$n)
  D <- 2 * a / hr_curvature(st, a)
  V <- D * t(D * crossprod(S))
  dimnames(V) <- list(names(fit$se), names(fit$se))
  V
}

# The smallest a searched: complete dependence to the ranks' resolution.
lik_a_min <- 1e-3

lik_finish <- function(fit, st, a, o, V, nm) {
  dimnames(V) <- list(nm, nm)
  fit$pairs$a <- a
  fit$pairs$model <- smith2_integral(a)
  fit$pairs$residual <- fit$pairs$empirical - fit$pairs$model
  fit$method <- "likelihood"
  fit$loglik <- o$value
  fit$convergence <- o$convergence
  fit$boundary <- o$boundary
  fit$vcov <- V
  class(fit) <- c("likfit", class(fit))
  fit
}

# The bivariate fit at each k: a maximises the pair's censored likelihood.
lik_smith2 <- function(fit) {
  x <- fit$data[, 1L]; y <- fit$data[, 2L]
  n <- fit$n
  res <- vapply(seq_along(fit$k), function(m) {
    st <- stack_tails(pair_tails(cbind(x, y), 1L, 2L, fit$k[m], fit$ties.method))
    a0 <- fit$a[m]
    a <- lik_a_each(st, if (is.finite(a0) && a0 > 0) a0 else 1, lik_a_min, hr_a_max)
    S <- row_scores(st, pair_loglik(st, a), matrix(1, 1L, 1L), n)
    c(a, sqrt(sum(S^2)) / abs(hr_curvature(st, a)))
  }, numeric(2))
  fit$a <- res[1L, ]
  fit$se <- res[2L, ]
  fit$theta <- theta_of(fit$a)
  fit$model <- smith2_integral_exact(fit$a)
  fit$method <- "likelihood"
  class(fit) <- c("likfit2", class(fit))
  fit
}

# Methods of the likelihood fits: the sandwich covariance, and bootstrap
# intervals of the likelihood estimate itself.
vcov.likfit <- function(object, ...) {
  if (inherits(object, "fithr")) lik_hr_vcov(object) else object$vcov
}

print.likfit <- function(x, digits = 4L, ...) {
  what <- if (inherits(x, "fitsmith")) "Smith field" else if (inherits(x, "fitbr"))
    "Brown-Resnick field, power variogram (|h|/range)^smooth," else "Huesler-Reiss model,"
  cat(what, " pairwise censored likelihood fit from ", x$n, " observations (", nrow(x$pairs),
      " pairs, k = ", x$k, ")\n", sep = "")
  if (inherits(x, "fithr")) {
    print(x$Gamma, digits = digits)
  } else {
    se <- sqrt(diag(x$vcov))
    print(rbind(estimate = coef(x)[names(se)], "sandwich se" = se), digits = digits)
  }
  cat("composite log-likelihood ", format(x$loglik, digits = 8L), "\n", sep = "")
  invisible(x)
}

boot_lik_stat <- function(d, rows, fit) {
  f <- fit
  f$data <- d[rows, , drop = FALSE]
  cls <- setdiff(class(fit), "likfit")[1L]
  coef(switch(cls, fitsmith = lik_smith(f), fitbr = lik_br(f), fithr = lik_hr(f)))
}

boot_likfit <- function(object, R, cl = NULL) {
  run_boot(object$data, boot_lik_stat, R, cl, list(fit = object))
}

confint.likfit <- function(object, parm = NULL, level = 0.95, R = 200L,
                           type = c("perc", "basic", "norm"), cl = NULL, ...) {
  est <- coef(object)
  if (isTRUE(object$smooth.fixed)) est <- est["range"]
  if (is.null(parm)) parm <- names(est)
  if (!all(parm %in% names(est)))
    stop_arg("`parm` must name entries of coef(fit), such as \"", names(est)[1L], "\"")
  boot_confint(boot_likfit(object, check_boot(level, R), cl), est, parm, level, match.arg(type))
}

summary.likfit <- function(object, R = 200L, cl = NULL, ...) {
  summary_boot(object, boot_likfit(object, check_boot(0.95, R), cl),
               "pairwise censored likelihood")
}

# fitsmith2: Wald intervals from the sandwich se, or the bootstrap of rows
# refitting the likelihood at each k.
confint.likfit2 <- function(object, parm = c("a", "theta"), level = 0.95, R = 200L,
                            method = c("boot", "wald"), ...) {
  method <- match.arg(method)
  if (method == "wald") return(NextMethod())
  parm <- match.arg(parm, several.ok = TRUE)
  R <- check_boot(level, R)
  n <- object$n
  reps <- t(vapply(seq_len(R), function(b) {
    f <- object
    f$data <- object$data[sample.int(n, n, replace = TRUE), , drop = FALSE]
    lik_smith2(f)$a
  }, numeric(length(object$k))))
  if (length(object$k) == 1L) reps <- t(reps)
  tag <- function(p) if (length(object$k) == 1L) p else paste0(p, "[k=", object$k, "]")
  ci <- percentile_ci(reps, level, tag("a"))
  th <- theta_of(ci)
  rownames(th) <- tag("theta")
  ci <- rbind(if ("a" %in% parm) ci, if ("theta" %in% parm) th)
  ci_result(ci, reps, level, "percentile intervals", k = object$k)
}
