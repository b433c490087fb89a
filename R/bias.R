# Bias correction of the empirical integral, after Fougeres, de Haan and
# Mercadier (2015) and Beirlant, Escobar-Bach, Goegebeur and Guillou (2016).
# In the domain of attraction, with second-order index rho < 0 and
# tau = -rho,
#   E stdf(k) = M(a) + beta (k/n)^tau + o((k/n)^tau).
# On max-stable data tau = 1 and beta = D(a) (smith2_bias); slower tails,
# such as the t copula's (tau = 2/nu), have tau < 1.  beta is read off the
# path of the integral over k by generalised least squares, with the path
# taken as a Brownian motion in 1/k (Cov(stdf(k_i), stdf(k_j)) =
# V / max(k_i, k_j), the tail samples being nested), on the window from k
# up to n/4, and then
#   corrected:  stdf(k) - beta_hat (k/n)^tau,
#   aggregated: the fitted intercept, a weighted mean of the path over the
#               window whose weights sum to 1.
# Both are linear in the path, h' stdf, so their variance is V(a) h' Sigma h
# with Sigma_ij = 1 / max(k_i, k_j): the correction's extra variance is
# counted.  With tau estimated (rho = NA), tau is profiled by the same
# least squares on the whole path, and its variance enters by the delta
# method.

# The window's top: beyond n/4 higher-order terms of the tail would take
# over the fit of beta.
bias_top <- function(n) max(11L, floor(n / 4))
# Points of the path the second-order term is fitted on.
bias_points <- 24L
# The smallest sample corrected: the path from k = 10 to n/4 = 20.
bias_min_n <- 80L
# The fewest points a window is fitted on.
bias_min_points <- 4L
# The range tau = -rho is profiled over: from the t copula's 2/nu at nu = 10
# to beyond the max-stable 1.
bias_tau_range <- c(0.2, 2)

# The path the correction is fitted on: the fit's k and points spaced
# evenly in log k from max(10, n/1000) (the low end of k_grid) to n/4.
bias_grid <- function(n, ks) {
  lo <- max(10, ceiling(n / 1000))
  g <- round(exp(seq(log(lo), log(bias_top(n)), length.out = bias_points)))
  sort(unique(c(g, ks)))
}

path_cov <- function(ks) 1 / outer(ks, ks, pmax)

# The generalised least squares fit of stdf = c + beta (k/n)^tau on the
# path at ks: the 2 x m matrix G with (c_hat, beta_hat) = G stdf(ks), and
# with the integrals S given, the residual sum of squares in the metric of
# the path's covariance.
bias_gls <- function(ks, n, tau, S = NULL) {
  X <- cbind(1, (ks / n)^tau)
  Si <- solve(path_cov(ks))
  A <- crossprod(X, Si)
  G <- solve(A %*% X, A)
  rss <- if (!is.null(S)) { r <- S - X %*% (G %*% S); drop(crossprod(r, Si %*% r)) }
  list(G = G, rss = rss)
}

# tau = -rho by profiled least squares on the whole path.
bias_tau <- function(S, grid, n) {
  stats::optimize(function(t) bias_gls(grid, n, t, S)$rss, bias_tau_range, tol = 1e-9)$minimum
}

# The window of a target k: the path points from k up, or the last
# bias_min_points of the path when fewer lie above k.
bias_window <- function(grid, k) {
  w <- which(grid >= k)
  if (length(w) < bias_min_points) w <- utils::tail(seq_along(grid), bias_min_points)
  w
}

# The weights h (one row per target k, one column per point of the grid)
# with corrected or aggregated integral h %*% stdf(grid).
bias_weights <- function(grid, n, ks, tau, type) {
  H <- matrix(0, length(ks), length(grid))
  for (i in seq_along(ks)) {
    w <- bias_window(grid, ks[i])
    G <- bias_gls(grid[w], n, tau)$G
    if (type == "aggregated") {
      H[i, w] <- G[1L, ]
    } else {
      j <- match(ks[i], grid)
      H[i, w] <- -(ks[i] / n)^tau * G[2L, ]
      H[i, j] <- H[i, j] + 1
    }
  }
  H
}

# The corrected path of a fit from the integrals on the grid: tau, the
# weights, the corrected integrals and their variance factors h' Sigma h.
# A bootstrap replicate needs the integrals only (se = FALSE).
bias_path <- function(S, grid, n, ks, rho, type, se = TRUE) {
  tau <- if (is.na(rho)) bias_tau(S, grid, n) else -rho
  H <- bias_weights(grid, n, ks, tau, type)
  out <- list(type = type, rho = -tau, estimated = is.na(rho), grid = grid, weights = H,
              empirical = drop(H %*% S))
  if (!se) return(out)
  # With tau estimated the estimate is h(tau_hat(S))' S, whose gradient in
  # S (the delta method) is h + (dh/dtau S) dtau_hat/dS.
  G <- if (is.na(rho)) H + outer(drop(bias_dweights(grid, n, ks, tau, type) %*% S),
                                 bias_dtau(S, grid, n, tau))
       else H
  out$factor <- rowSums((G %*% path_cov(grid)) * G)
  out
}

# Step of the central differences in tau: the second difference of the
# residual sum of squares loses digits to rounding below it.
bias_dtau_step <- 1e-3

# The generalised residual sum of squares of the fit on the whole path is
# S' P(tau) S, with P = Si - Si X (X' Si X)^-1 X' Si and Si = Sigma^-1.
bias_resid <- function(grid, n, tau) {
  X <- cbind(1, (grid / n)^tau)
  Si <- solve(path_cov(grid))
  A <- crossprod(X, Si)
  Si - t(A) %*% solve(A %*% X, A)
}

# d tau_hat / dS by the implicit function theorem at the minimum of the
# profile, S' P'(tau) S = 0: -2 P'(tau) S / (S' P''(tau) S).  At an end of
# the profiled range tau_hat does not move with S to first order.
bias_dtau <- function(S, grid, n, tau) {
  e <- bias_dtau_step
  if (tau - e <= bias_tau_range[1L] + 1e-3 || tau + e >= bias_tau_range[2L] - 1e-3)
    return(numeric(length(S)))
  Pm <- bias_resid(grid, n, tau - e); P0 <- bias_resid(grid, n, tau)
  Pp <- bias_resid(grid, n, tau + e)
  curv <- drop(crossprod(S, (Pp - 2 * P0 + Pm) %*% S)) / e^2
  if (!(curv > 0)) return(numeric(length(S)))
  -2 * drop((Pp - Pm) %*% S) / (2 * e) / curv
}

bias_dweights <- function(grid, n, ks, tau, type) {
  e <- bias_dtau_step
  (bias_weights(grid, n, ks, tau + e, type) - bias_weights(grid, n, ks, tau - e, type)) / (2 * e)
}

# The bias-corrected moment estimate at each k: a from the corrected
# integral, with the standard error sqrt(V(a) h' Sigma h) / M'(a).
fit_bias <- function(x, y, ks, n, ties, px, py, rho, type) {
  check_bias_n(n)
  grid <- bias_grid(n, ks)
  S <- stdf_ks(x, y, grid, ties, px, py)
  b <- bias_path(S, grid, n, ks, rho, type)
  a <- solve_ends(b$empirical, ks)
  se <- sqrt(smith2_var(a) * b$factor) / smith2_dM(a)
  se[!is.finite(a) | a == 0] <- NA_real_
  c(b, list(a = a, se = se))
}

# A fit whose a, theta, se and integrals at each k are the corrected ones;
# the uncorrected path is kept beside them, and k stays the one chosen on
# the uncorrected path, where the choice's model of the bias holds.
with_bias <- function(fit, b) {
  fit$uncorrected <- list(a = fit$a, theta = fit$theta, se = fit$se, empirical = fit$empirical)
  fit$a <- b$a; fit$theta <- theta_of(b$a); fit$se <- b$se; fit$empirical <- b$empirical
  fit$model <- smith2_integral_exact(b$a)
  b$a <- b$se <- NULL
  fit$bias <- b
  fit
}

# The integrals of a bootstrap replicate at ks (some of the fit's k): the
# plain ones, or corrected as the fit was.
boot_path <- function(object, d, ks, ties) {
  b <- object$bias
  if (is.null(b)) return(stdf_weighted_ks(d, ks, ties))
  S <- stdf_weighted_ks(d, b$grid, ties)
  if (b$estimated) return(bias_path(S, b$grid, object$n, ks, NA, b$type, se = FALSE)$empirical)
  drop(b$weights[match(ks, object$k), , drop = FALSE] %*% S)
}

# The line print() shows for a corrected fit.
bias_line <- function(x) {
  b <- x$bias
  paste0("bias ", b$type, " for the second-order term with rho = ", format(b$rho, digits = 3L),
         if (b$estimated) " (estimated)", ", fitted on k up to ", max(b$grid), "\n")
}
