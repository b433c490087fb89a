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
    if (n <= k) return(list(n = NA_integer_))
    x <- if (gaps) frechet_ranks(data[rows, i[p]], ties) else fr[, i[p]]
    y <- if (gaps) frechet_ranks(data[rows, j[p]], ties) else fr[, j[p]]
    tl <- tail_of_pair(x, y, n, k)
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

# All pairs' tails in one set of vectors, `pair` naming each row's pair.
stack_tails <- function(tl) {
  cat_of <- function(f) unlist(lapply(tl, `[[`, f), use.names = FALSE)
  m <- vapply(tl, function(t) length(t$x), 0L)
  u <- vapply(tl, `[[`, 0, "u")
  x <- cat_of("x"); y <- cat_of("y")
  list(x = x, y = y, lx = log(x), ly = log(y), cx = cat_of("cx"), cy = cat_of("cy"),
       row = cat_of("row"), pair = rep.int(seq_along(tl), m), u = u,
       below = vapply(tl, `[[`, 0, "n") - m)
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

# The derivatives of the composite log-likelihood in each pair's a, at
# a, on R resamples of the rows (ranked afresh): an R x P matrix whose
# covariance is K in the pairs' a.  A resample that leaves a pair with at
# most k joint rows is dropped.
resampled_grads <- function(data, i, j, k, ties, a, R) {
  n <- nrow(data)
  g <- t(vapply(seq_len(R), function(b) {
    tl <- pair_tails(data[sample.int(n, n, replace = TRUE), , drop = FALSE], i, j, k, ties)
    if (anyNA(vapply(tl, `[[`, 0, "n"))) return(rep(NA_real_, length(a)))
    pair_loglik(stack_tails(tl), a)$grad
  }, numeric(length(a))))
  if (length(a) == 1L) g <- t(g)
  g[stats::complete.cases(g), , drop = FALSE]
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

# Maximise over par from start within bounds, with the analytic gradient;
# optim asks for the value and the gradient at the same points, so the
# last evaluation is kept for both.
lik_optim <- function(st, a_of, J_of, start, bounds) {
  last <- NULL
  eval_at <- function(par) {
    if (is.null(last) || !identical(last$par, par)) {
      ll <- pair_loglik(st, a_of(par))
      last <<- list(par = par, value = -ll$value, grad = -drop(ll$grad %*% J_of(par)))
    }
    last
  }
  start <- pmin(pmax(start, bounds$lower), bounds$upper)
  o <- stats::optim(start, function(p) eval_at(p)$value, function(p) eval_at(p)$grad,
                    method = "L-BFGS-B", lower = bounds$lower, upper = bounds$upper,
                    control = list(factr = 1e5, maxit = 500L))
  width <- bounds$upper - bounds$lower
  list(par = o$par, value = -o$value, convergence = o$convergence,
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
  ll <- pair_loglik(st, a)
  fit$lik <- list(a = a, curv = hr_curvature(st, a),
                  names = paste0("G[", p$i, ",", p$j, "]"))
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

# The sandwich covariance of a likelihood field fit from R resamples:
# theta's H^-1 K H^-1 mapped by the Jacobian D to the reported
# parameters; for fithr each pair's a on its own, mapped to Gamma_ij = a^2.
lik_vcov <- function(fit, R) {
  p <- fit$pairs; L <- fit$lik
  g <- resampled_grads(fit$data, p$i, p$j, fit$k, fit$ties.method, L$a, R)
  V <- if (is.null(L$J_of)) {
    D <- 2 * L$a / L$curv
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
lik_se_R <- 50L
lik_smith2 <- function(fit, se = TRUE) {
  n <- fit$n
  tails <- function(d) {
    fr <- apply(d, 2L, frechet_ranks, ties = fit$ties.method)
    top <- which(pmax(fr[, 1L], fr[, 2L]) > -1 / log(1 - max(fit$k) / n))
    stack_tails(lapply(fit$k, function(k) tail_of_pair(fr[top, 1L], fr[top, 2L], n, k)))
  }
  st <- tails(fit$data)
  a <- lik_a_each(st, fit$a, lik_a_min, hr_a_max)
  fit$a <- a
  if (se) {
    g <- vapply(seq_len(lik_se_R), function(b)
      pair_loglik(tails(fit$data[sample.int(n, n, replace = TRUE), , drop = FALSE]), a)$grad,
      numeric(length(a)))
    fit$se <- apply(matrix(g, length(a)), 1L, stats::sd) / abs(hr_curvature(st, a))
  }
  fit$theta <- theta_of(fit$a)
  fit$model <- smith2_integral_exact(fit$a)
  fit$method <- "likelihood"
  class(fit) <- c("likfit2", class(fit))
  fit
}

# Methods of the likelihood fits: the sandwich covariance, and bootstrap
# intervals of the likelihood estimate itself.
vcov.likfit <- function(object, R = 200L, ...) {
  lik_vcov(object, check_boot(0.95, R))
}

print.likfit <- function(x, digits = 4L, ...) {
  what <- if (inherits(x, "fitsmith")) "Smith field" else if (inherits(x, "fitbr"))
    "Brown-Resnick field, power variogram (|h|/range)^smooth," else "Huesler-Reiss model,"
  cat(what, " pairwise censored likelihood fit from ", x$n, " observations (", nrow(x$pairs),
      " pairs, k = ", x$k, ")\n", sep = "")
  if (inherits(x, "fithr")) print(x$Gamma, digits = digits) else print(coef(x), digits = digits)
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
  if (inherits(object, "fithr")) return(NextMethod())
  what <- if (inherits(object, "fitsmith")) "Smith field" else "Brown-Resnick field"
  summary_boot(object, boot_likfit(object, check_boot(0.95, R), cl),
               paste(what, "(pairwise censored likelihood)"))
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
    lik_smith2(f, se = FALSE)$a
  }, numeric(length(object$k))))
  if (length(object$k) == 1L) reps <- t(reps)
  tag <- function(p) if (length(object$k) == 1L) p else paste0(p, "[k=", object$k, "]")
  ci <- percentile_ci(reps, level, tag("a"))
  th <- theta_of(ci)
  rownames(th) <- tag("theta")
  ci <- rbind(if ("a" %in% parm) ci, if ("theta" %in% parm) th)
  ci_result(ci, reps, level, "percentile intervals", k = object$k)
}
