# Pairwise M-estimation of the Smith field's covariance Sigma from d sites.
# For the pair of sites s, t at offset h = t - s, the model's integral of
# l over the unit square is M(a) with a = sqrt(h' Sigma^-1 h); Sigma
# minimises the sum over pairs of (stdf of the pair - M(a))^2 (Einmahl,
# Kiriliouk, Krajina and Segers, 2016).  Sigma^-1 is parametrised by its
# Cholesky factor, so that every candidate is positive definite, and
# a^2 = |L'h|^2 is then a plain sum of squares.
#
# Far pairs have M(a) near 1 for every Sigma, so the objective is flat
# where Sigma is small ("all independent"), and a start pulled there by
# distant, noisy pairs stays there.  The fit therefore starts from the
# informative pairs and from restarts around them, in a bounded region,
# and keeps the best.  Weighting the pairs by the inverse of their
# asymptotic variances (continuously updated, the diagonal form of
# Einmahl, Kiriliouk and Segers, 2018) was tried and measured: on a 5 x 5
# grid at spacing 3 (n = 2000, k = 100, 12 samples) it raised the RMSE of
# every entry, as it gives most weight to the far pairs, whose O(k/n) bias
# is largest; the plain sum is kept.

# Q = L L' from theta = (log L11, L21, log L22), and back.
theta_to_Q <- function(theta) {
  L <- matrix(c(exp(theta[1]), theta[2], 0, exp(theta[3])), 2L)
  L %*% t(L)
}

Q_to_theta <- function(Q) {
  L <- t(chol(Q))
  c(log(L[1, 1]), L[2, 1], log(L[2, 2]))
}

# Sigma = Q^-1 by the 2 x 2 formula: det Q = (L11 L22)^2 > 0 on the whole
# parameter region, so it never fails.
Q_inverse <- function(Q) {
  matrix(c(Q[2, 2], -Q[1, 2], -Q[1, 2], Q[1, 1]), 2L) / (Q[1, 1] * Q[2, 2] - Q[1, 2]^2)
}

# The pairwise objective of Sigma^-1 = theta_to_Q(theta).
pair_objective <- function(emp, X) {
  function(theta) {
    a <- sqrt(pmax(drop(X %*% theta_to_Q(theta)[c(1L, 2L, 4L)]), 0))
    sum((emp - smith2_integral(a))^2)
  }
}

# Starting values.  The pairwise estimates a_p solve a_p^2 = X_p (Q11, Q12,
# Q22); a least-squares fit on relative errors of a_p^2, over the
# informative pairs only, is not dominated by distant, noisy pairs.  When
# those do not identify Q, the nearest pairs that do are used.  Beside it:
# the same scaled by 4 and by 1/4, and the isotropic Q = q I with q the
# median of a_p^2 / |h|^2.
start_Qs <- function(emp, X, dist, use) {
  a <- smith2_solve(emp, exact = FALSE)
  ok <- is.finite(a) & a > 0
  use <- use & ok
  if (sum(use) < 3L || qr(X[use, , drop = FALSE] / max(abs(X)))$rank < 3L) {
    o <- order(dist)
    o <- o[ok[o]]
    m <- 3L
    while (m < length(o) && qr(X[o[seq_len(m)], , drop = FALSE] / max(abs(X)))$rank < 3L)
      m <- m + 1L
    use <- seq_along(emp) %in% o[seq_len(min(m, length(o)))]
  }
  q_iso <- if (any(use)) stats::median(a[use]^2 / dist[use]^2) else 1 / stats::median(dist)^2
  Q <- if (sum(use) >= 3L) {
    w <- 1 / a[use]^4
    beta <- tryCatch(stats::lm.wfit(X[use, , drop = FALSE], a[use]^2, w)$coefficients,
                     error = function(e) NULL)
    if (is.null(beta) || anyNA(beta)) NULL else matrix(beta[c(1, 2, 2, 3)], 2L)
  }
  Q <- if (is.null(Q)) diag(q_iso, 2L) else {
    e <- eigen(Q, symmetric = TRUE)
    floor <- max(abs(e$values), q_iso) * 1e-3
    e$vectors %*% diag(pmax(e$values, floor)) %*% t(e$vectors)
  }
  list(ls = Q, larger = 4 * Q, smaller = Q / 4, isotropic = diag(q_iso, 2L))
}

# The bounded parameter region: a between 1e-3 and 1e3 at the pairs'
# distances, which spans complete dependence to independence.
theta_bounds <- function(dist) {
  lo <- log(1e-3 / max(dist)); hi <- log(1e3 / min(dist))
  list(lower = c(lo, -1e3 / min(dist), lo), upper = c(hi, 1e3 / min(dist), hi))
}

# Minimise from each start (parameter vectors) within the box; the best
# is kept, and it is never worse than any start.
fit_params <- function(objective, starts, bounds) {
  clamp <- function(th) pmin(pmax(th, bounds$lower), bounds$upper)
  runs <- lapply(starts, function(th0) {
    th0 <- clamp(th0)
    o <- stats::optim(th0, objective, method = "L-BFGS-B", lower = bounds$lower,
                      upper = bounds$upper, control = list(factr = 1e5, maxit = 500L))
    list(par = o$par, value = o$value, start = objective(th0), convergence = o$convergence)
  })
  values <- vapply(runs, `[[`, 0, "value")
  best <- runs[[which.min(values)]]
  width <- bounds$upper - bounds$lower
  list(par = best$par, value = best$value, convergence = best$convergence, values = values,
       starts = vapply(runs, `[[`, 0, "start"),
       boundary = any(best$par - bounds$lower < 1e-6 * width |
                        bounds$upper - best$par < 1e-6 * width))
}

fit_Q <- function(objective, starts, bounds) {
  f <- fit_params(objective, lapply(starts, Q_to_theta), bounds)
  c(list(Q = theta_to_Q(f$par), theta = f$par), f)
}

fitsmith <- function(data, coord, k = NULL, pairs = NULL, maxdist = Inf,
                     ties.method = "expected", cores = 1L, cl = NULL,
                     method = c("moment", "likelihood"), u = NULL,
                     bias = c("none", "corrected", "aggregated"), rho = -1) {
  bias <- check_bias(bias, rho, method)
  if (check_method(method) == "likelihood")
    return(lik_refit(lik_start(fitsmith(data, coord, k, pairs, maxdist, ties.method, cores, cl,
                                        u = u)), match.call()))
  k <- check_k_u(k, u, nrow(check_field_data(data)))
  if (bias != "none") check_bias_n(nrow(check_field_data(data)))
  if (is.null(k)) {
    fd <- field_data(data, coord, 1L, ties.method, cores, cl)
    sp <- site_pairs(pairs, fd$coord, maxdist)
    path <- field_path(fd$data, sp, field_k_grid(fd$n), fd$ties, fd$cores, cl,
                       smith_path_fit(sp), bound = c(0, -Inf, 0))
    # An ignored rho was warned of above: the refit at the chosen k is quiet.
    fit <- fitsmith(data, coord, path$k.chosen, pairs, maxdist, ties.method, cores, cl,
                    bias = bias, rho = if (bias == "none") rho_default else rho)
    return(with_path(fit, path, match.call()))
  }
  fd <- field_data(data, coord, k, ties.method, cores, cl)
  k <- fd$k
  sp <- site_pairs(pairs, fd$coord, maxdist)
  pp <- pairs_with_data(fd$data, sp, k, fd$ties, fd$cores, cl)
  sp <- pp$sp; pw <- pp$pw
  gaps <- bias != "none" && anyNA(fd$data)
  if (gaps) {
    pb <- pairs_with_bias(fd$data, sp, pw, k, fd$ties, rho, bias, fd$cores, cl)
    sp <- pb$sp; pw <- pb$pw
  }
  if (qr(sp$X / max(abs(sp$X)))$rank < 3L)
    stop_arg("the pairs with enough joint observations cannot identify `Sigma`")
  if (bias != "none") {
    S0 <- Q_inverse(fit_smith_pairs(pw$emp, pw$nobs, sp, pw$k)$Q)
    plain <- list(Sigma = S0, coefficients = c(s11 = S0[1, 1], s12 = S0[1, 2], s22 = S0[2, 2]),
                  empirical = pw$emp)
    fb <- if (gaps) pb$fb else field_bias(fd$data, sp, k, fd$ties, rho, bias, fd$cores, cl)
    pw$emp <- fb$empirical
    fb$empirical <- NULL
  }
  f <- fit_smith_pairs(pw$emp, pw$nobs, sp, pw$k)
  a <- sqrt(pmax(drop(sp$X %*% f$Q[c(1, 2, 4)]), 0))
  model <- smith2_integral(a)
  tab <- data.frame(i = sp$i, j = sp$j, h1 = sp$H[, 1L], h2 = sp$H[, 2L], dist = sp$dist,
                    nobs = pw$nobs, k = pw$k, a = a, empirical = pw$emp, model = model,
                    residual = pw$emp - model, theta = pw$theta)
  informative <- informative_pairs(pw$emp, pw$k, pw$nobs)
  diagnose_fit(k, fd$n, pw$k, pw$nobs, informative, f$boundary, "Sigma")
  fit <- structure(list(Sigma = Q_inverse(f$Q), pairs = tab, k = k, n = fd$n, coord = fd$coord,
                 data = fd$data, value = f$value, convergence = f$convergence,
                 restarts = f$values, informative = sum(informative), boundary = f$boundary,
                 ties.method = fd$ties, call = match.call()),
            class = "fitsmith")
  if (bias != "none") { fit$uncorrected <- plain; fit$bias <- fb }
  fit
}

# The fit of Sigma to the pairs kept at one k of the path, and the model's
# integrals as a function of (s11, s12, s22).
smith_path_fit <- function(sp) {
  function(pw, keep) {
    s <- subset_pairs(sp, keep)
    if (qr(s$X / max(abs(s$X)))$rank < 3L) return(NULL)
    S <- Q_inverse(fit_smith_pairs(pw$emp, pw$nobs, s, pw$k)$Q)
    model <- function(psi) {
      Q <- Q_inverse(matrix(psi[c(1L, 2L, 2L, 3L)], 2L))
      smith2_integral(sqrt(pmax(drop(s$X %*% Q[c(1, 2, 4)]), 0)))
    }
    list(psi = c(s11 = S[1, 1], s12 = S[1, 2], s22 = S[2, 2]), model = model)
  }
}

fit_smith_pairs <- function(emp, nobs, sp, k, starts = NULL) {
  if (is.null(starts))
    starts <- start_Qs(emp, sp$X, sp$dist, informative_pairs(emp, k, nobs))
  fit_Q(pair_objective(emp, sp$X), starts, theta_bounds(sp$dist))
}

print.fitsmith <- function(x, digits = 4L, ...) {
  cat("Smith field, pairwise moment estimate of Sigma from ", x$n, " observations at ",
      nrow(x$coord), " sites (", counted(nrow(x$pairs), "pair"), ", k = ", x$k, ")\n", sep = "")
  print(x$Sigma, digits = digits)
  cat("residual sum of squares ", format(x$value, digits = digits), " over ", nrow(x$pairs),
      " pairs, ", x$informative, " of them clearly dependent\n", sep = "")
  pair_k_line(x)
  chosen_k_line(x)
  field_bias_line(x)
  invisible(x)
}

coef.fitsmith <- function(object, ...) {
  c(s11 = object$Sigma[1, 1], s12 = object$Sigma[1, 2], s22 = object$Sigma[2, 2])
}

boot_fitsmith <- function(object, R, cl = NULL) {
  p <- object$pairs
  sp <- list(i = p$i, j = p$j, X = cbind(p$h1^2, 2 * p$h1 * p$h2, p$h2^2), dist = p$dist)
  args <- list(sp = sp, k = object$k, ties = object$ties.method, Q0 = Q_inverse(object$Sigma),
               bias = object$bias)
  run_boot(object$data, boot_stat_smith, R, cl, args)
}

boot_stat_smith <- function(d, rows, sp, k, ties, Q0, bias = NULL) {
  pw <- boot_pairs(d[rows, , drop = FALSE], sp, k, ties, bias)
  ok <- !is.na(pw$emp)
  f <- fit_smith_pairs(pw$emp[ok], pw$nobs[ok], subset_pairs(sp, ok), pw$k[ok],
                       starts = list(Q0))
  S <- Q_inverse(f$Q)
  c(s11 = S[1, 1], s12 = S[1, 2], s22 = S[2, 2])
}

confint.fitsmith <- function(object, parm = c("s11", "s12", "s22"), level = 0.95, R = 200L,
                             type = c("perc", "basic", "norm"), cl = NULL, boot = NULL,
                             ...) {
  parm <- match_parm(parm, c("s11", "s12", "s22"))
  type <- check_ci_type(type, choices = boot_types)
  field_confint(object, boot, level, R, cl, boot_fitsmith, parm, type)
}

vcov.fitsmith <- function(object, R = 200L, cl = NULL, boot = NULL, ...)
  field_vcov(object, R, cl, boot, boot_fitsmith)

summary.fitsmith <- function(object, R = 200L, cl = NULL, boot = NULL, ...)
  field_summary(object, R, cl, boot, boot_fitsmith,
                paste0("Smith field", if (!is.null(object$bias)) " on bias-corrected integrals"))

nobs.fitsmith <- function(object, ...) object$n

# The model's integral M(a) of each pair, and the empirical one minus it.
fitted.fitsmith <- function(object, ...) object$pairs$model
residuals.fitsmith <- function(object, ...) object$pairs$residual
