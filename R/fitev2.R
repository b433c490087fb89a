# Moment fits of the bivariate dependence families at one k: the
# one-parameter families solve M(p) = stdf, the integral of lhat over the
# unit square, as fitsmith2 does; the asymmetric logistic fits its three
# parameters to the integrals of lhat over the rectangles of ev2_rule() by
# least squares (Einmahl, Kiriliouk, Krajina and Segers, 2016, with the
# identity weight matrix).

# The Smith model as a family: its table, solver and simulator are those
# of fitsmith2 and rsmith2.
fam_smith <- list(
  name = "smith", key = "smith", title = "Smith (Huesler-Reiss)", par = "a",
  lower = 0, upper = Inf, M0 = 2 / 3, M1 = 1, start = 1,
  ell = function(x, y, p) ellsmith2(x, y, p[1L]),
  M = function(p) smith2_integral(p), M_exact = function(p) smith2_integral_exact(p), solve = function(m, exact) smith2_solve(m, exact),
  sim = function(n, p) rsmith2(n, p[1L]),
  lik = function(x, y, cx, cy, p) hr_terms(x, y, log(x), log(y), cx, cy, rep(p[1L], length(x)))$value,
  theta = function(p) theta_of(p[1L]),
  tab = list(s = log, p = exp))

ev2_models <- c("log", "neglog", "extt", "alog", "smith")

ev2_family <- function(model, nu = 4) {
  if (!is.character(model) || length(model) != 1L || !(model %in% ev2_models))
    stop_arg("`model` must be one of ", paste0('"', ev2_models, '"', collapse = ", "),
             ", not ", show_value(model))
  if (model == "extt" && !is.null(nu))
    check_scalar(nu, "nu", 0, .Machine$double.xmax, lo_open = TRUE,
                 rule = "a single positive number, or NULL to estimate it")
  switch(model, log = fam_log, neglog = fam_neglog, extt = fam_extt(nu), alog = fam_alog,
         smith = fam_smith)
}

one_par <- function(fam) length(fam$par) == 1L
fam_M <- function(fam, p) if (!is.null(fam$M)) fam$M(p) else ev2_M(fam, p)
fam_M_exact <- function(fam, p) {
  if (!is.null(fam$M_exact)) fam$M_exact(p) else ev2_M_exact(fam, p)
}
fam_solve <- function(fam, m, exact = TRUE) {
  if (!is.null(fam$solve)) fam$solve(m, exact) else ev2_solve(fam, m, exact)
}

# n pairs with unit Frechet margins from a family at parameter p.
fam_sim <- function(fam, n, p) {
  if (!is.null(fam$sim)) return(fam$sim(n, p))
  r <- function(m) fam$rw(m, p)
  rdeo(n, r, r)                        # the one-parameter kinds are symmetric
}

rev2 <- function(n, model = "log", par, nu = 4) {
  check_scalar(n, "n", 0, whole = TRUE)
  fam <- ev2_family(model, nu)
  par <- check_par(par, fam)
  fam_sim(fam, n, par)
}

# The moments of a tail: the square's integral for one parameter, the
# rectangles' for more; and the parameter they give.
ev2_moments <- function(fam, tail, k) {
  if (one_par(fam)) stdf_tail(tail, k) else rect_empirical(tail, k, ev2_rect_a, ev2_rect_b)
}
ev2_moments_weighted <- function(fam, d, k) {
  if (one_par(fam)) stdf_weighted(d, k) else rect_empirical(d, k, ev2_rect_a, ev2_rect_b)
}

# Least squares over the box of the parameters: the best point of a coarse
# grid, then L-BFGS-B from it.
ev2_estimate <- function(fam, m, exact = TRUE) {
  if (one_par(fam)) return(fam_solve(fam, m, exact))
  # L-BFGS-B's difference quotients step just outside the box.
  obj <- function(p) sum((m - rect_model(fam, pmin(pmax(p, fam$lower), fam$upper)))^2)
  start <- fam$grid[which.min(apply(fam$grid, 1L, obj)), ]
  o <- stats::optim(start, obj, method = "L-BFGS-B", lower = fam$lower, upper = fam$upper,
                    control = list(factr = if (exact) 1e3 else 1e7, maxit = 500L))
  stats::setNames(pmin(pmax(o$par, fam$lower), fam$upper), fam$par)
}

# The asymptotic covariance of the estimate by the delta method:
# sqrt(k) (m_hat - m(p)) -> N(0, S) with S from moment_cov; one parameter,
# Var p_hat = S / (k M'(p)^2); more, the sandwich G S G' / k with
# G = (J'J)^-1 J', J the Jacobian of the model's moments in the parameters
# inside their bounds.  A parameter at a bound is not asymptotically
# normal: it gets NA, and the others are treated as if it were known.
# Central differences (in the table's coordinate for one parameter).  A
# bias-corrected fit gives cov, the corrected moments' covariance as a
# function of S, in place of S / k.
ev2_vcov <- function(fam, p, k, cov = NULL) {
  np <- length(p)
  V <- matrix(NA_real_, np, np, dimnames = list(fam$par, fam$par))
  inner <- is.finite(p) & p > fam$lower & p < fam$upper
  if (!any(inner)) return(V)
  h <- 1e-5
  if (one_par(fam)) {
    S <- moment_cov(fam, p, 1, 1)
    s <- fam$tab$s(p)
    dM <- (fam_M(fam, fam$tab$p(s + h)) - fam_M(fam, fam$tab$p(s - h))) / (2 * h)
    dp <- (fam$tab$p(s + h) - fam$tab$p(s - h)) / (2 * h)
    V[1L, 1L] <- if (is.null(cov)) S * (dp / dM)^2 / k else cov(S) * (dp / dM)^2
    return(V)
  }
  S <- moment_cov(fam, p, ev2_rect_a, ev2_rect_b)
  if (!is.null(cov)) { S <- cov(S); k <- 1 }
  J <- vapply(which(inner), function(j) {
    e <- replace(numeric(np), j, h)
    (rect_model(fam, p + e) - rect_model(fam, p - e)) / (2 * h)
  }, numeric(length(ev2_rect_a)))
  G <- tryCatch(solve(crossprod(J), t(J)), error = function(e) NULL)
  if (!is.null(G)) V[inner, inner] <- G %*% S %*% t(G) / k
  V
}

# The gradient of theta(p), for its delta-method variance.
theta_grad <- function(fam, p) {
  h <- 1e-6
  vapply(seq_along(p), function(j) {
    e <- replace(numeric(length(p)), j, h)
    (fam$theta(pmin(p + e, fam$upper)) - fam$theta(pmax(p - e, fam$lower))) /
      (pmin(p + e, fam$upper)[j] - pmax(p - e, fam$lower)[j])
  }, 0)
}

fitev2 <- function(x, y, k, model = c("log", "neglog", "extt", "alog", "smith"), nu = 4,
                   method = c("moment", "likelihood"), ties.method = "expected", na.rm = FALSE,
                   u = NULL, bias = c("none", "corrected", "aggregated"), rho = -1,
                   rho.se = c("given", "estimated")) {
  p <- sample_pairs(x, if (!missing(y)) y, na.rm)
  n <- length(p$x)
  if (!is.null(u)) k <- check_k_or_u(if (!missing(k)) k, u, n)
  model <- if (missing(model)) "log" else model
  fam <- ev2_family(model, nu)
  method <- check_ev2_method(method)
  bias <- check_bias(bias, rho, method)
  rho.se <- check_rho_se(rho.se, bias, rho)
  ties <- check_ties(ties.method)
  chosen <- missing(k)
  k <- if (chosen) k_path_fit(p$x, p$y, ties)$k.chosen else check_k(k, n)
  fit <- ev2_fit(fam, p$x, p$y, k, ties, call = match.call(), method = method, bias = bias,
                 rho = rho, rho.se = rho.se)
  large_k_warning(k, n)
  small_k_warning(k)
  fit$vars <- p$vars
  # A k taken from fitsmith2's path is said so in print(), as a given one is not.
  if (chosen) fit$k.chosen <- k
  fit
}

# The Smith fit whose path of k gives a family's k.  Its warnings on a at
# the ends of that path concern a parameter the family's fit does not
# have; only the eta test's verdict, which holds for every max-stable
# family, is passed on.
k_path_fit <- function(x, y, ties) {
  f <- suppressWarnings(fitsmith2(x, y, ties.method = ties))
  eta_warning(f$eta)
  f
}

# The estimate of a sample at k by either method; the likelihood starts
# from the moment estimate.
ev2_par <- function(fam, x, y, k, ties, method, exact = TRUE, tail = rank_tail(x, y, k, ties),
                    m = ev2_moments(fam, tail, k)) {
  par <- ev2_estimate(fam, m, exact)
  if (method == "likelihood") {
    tl <- ev2_lik_tail(x, y, k, ties)
    par <- ev2_lik_fit(fam, tl, par)$par
  }
  stats::setNames(par, fam$par)
}

ev2_fit <- function(fam, x, y, k, ties, call = NULL, method = "moment", bias = "none",
                    rho = -1, rho.se = "given") {
  n <- length(x)
  if (bias != "none") return(ev2_fit_bias(fam, x, y, k, ties, call, bias, rho, rho.se))
  tail <- rank_tail(x, y, k, ties)
  m <- ev2_moments(fam, tail, k)
  par <- ev2_par(fam, x, y, k, ties, method, tail = tail, m = m)
  V <- if (method == "moment") ev2_vcov(fam, par, k)
       else ev2_lik_vcov(fam, par, ev2_lik_tail(x, y, k, ties), x, y, k, ties)
  ev2_fit_object(fam, x, y, k, ties, par, V, m, method, call)
}

ev2_fit_object <- function(fam, x, y, k, ties, par, V, m, method, call) {
  n <- length(x)
  g <- theta_grad(fam, par)
  g[!is.finite(diag(V))] <- 0           # a parameter at a bound counts as known
  Vg <- V; Vg[is.na(Vg)] <- 0
  data <- cbind(x = x, y = y)
  structure(list(model = fam$name, title = fam$title, nu = fam$nu, par = par,
                 se = sqrt(diag(V)), vcov = V, theta = fam$theta(unname(par)),
                 theta.se = if (all(g == 0)) NA_real_ else sqrt(sum(g * (Vg %*% g))), k = k, n = n, moments = m,
                 fitted.moments = if (one_par(fam)) fam_M_exact(fam, unname(par)) else rect_model(fam, par),
                 free = theta_free(data, k, ties), data = data, ties.method = ties,
                 method = method, call = call),
            class = "fitev2")
}

# ---- Bias-corrected moments ----

# The moments corrected for their second-order term as fitsmith2(bias = )
# corrects the square's integral (bias.R): the moments at k and on
# bias_grid(n, k), one tail at the grid's top serving every k of it, and
# the corrected or aggregated moments h' m.  The integral of lhat over a
# rectangle has the square's expansion, E m(k) = m + beta_r (k/n)^tau with
# the same tau (that of the second-order condition on l), and its path the
# same covariance up to a factor, Cov(m_r(k_i), m_s(k_j)) = C_rs /
# max(k_i, k_j), C the moments' covariance (moment_cov): the same weights
# h correct every rectangle, and Cov(h' m_r, h' m_s) = C_rs h' Sigma h.
# With tau profiled (rho = NA) it is read off the square's path, which
# holds the most pairs, and serves every rectangle; the delta method then
# adds tau_hat's share through the square's path (ev2_bias_cov).
# With rho.se = "estimated" and rho given, the estimate is the one at the
# given rho and its covariance that of the fit with tau profiled, at the
# same parameter: the spread of the correction over the tau the path
# allows, counted where the given rho may be the wrong one (the t copula's
# tail has tau = 2/nu, not 1; bench/tcop-rho.R).
ev2_fit_bias <- function(fam, x, y, k, ties, call, type, rho, rho.se = "given") {
  n <- length(x)
  check_bias_n(n)
  grid <- bias_grid(n, k)
  tail <- rank_tail(x, y, k, ties)
  plain <- ev2_moments(fam, tail, k)
  S <- ev2_paths(fam, rank_tail(x, y, max(grid), ties), grid, ties)
  b <- ev2_bias_path(fam, S, grid, n, k, rho, type)
  spread <- rho.se == "estimated" && !b$estimated
  bv <- if (spread) ev2_bias_path(fam, S, grid, n, k, NA, type) else b
  par <- stats::setNames(ev2_estimate(fam, b$empirical), fam$par)
  fit <- ev2_fit_object(fam, x, y, k, ties, par,
                        ev2_vcov(fam, par, k, cov = function(C) ev2_bias_cov(bv, C)),
                        b$empirical, "moment", call)
  up <- stats::setNames(ev2_estimate(fam, plain), fam$par)
  unc <- ev2_fit_object(fam, x, y, k, ties, up, ev2_vcov(fam, up, k), plain, "moment", call)
  fit$uncorrected <- unc[c("par", "se", "theta", "theta.se", "moments")]
  b[c("u", "v", "w", "dc", "factor")] <- NULL
  if (spread) b$rho.se <- bv$rho
  fit$bias <- b
  fit
}

# The moments along grid from a tail at its top: a vector for one
# parameter (stdf_tail at each k, as stdf_ks), a row per rectangle for more.
ev2_paths <- function(fam, tail, grid, ties) {
  check_tail(tail, grid, ties)
  if (one_par(fam)) return(vapply(grid, function(g) stdf_tail(tail, g), 0))
  vapply(grid, function(g) rect_empirical(tail, g, ev2_rect_a, ev2_rect_b),
         numeric(length(ev2_rect_a)))
}
ev2_paths_weighted <- function(fam, d, grid, ties) {
  if (one_par(fam)) return(stdf_weighted_ks(d, grid, ties))
  vapply(grid, function(g) rect_empirical(d, g, ev2_rect_a, ev2_rect_b),
         numeric(length(ev2_rect_a)))
}

# The corrected moments at k from their paths S on grid: for one
# parameter bias_path() itself; for more, tau and h from the square's row,
# h' m for every row, and with se the pieces of their covariance
# (ev2_bias_cov).
ev2_bias_path <- function(fam, S, grid, n, k, rho, type, se = TRUE) {
  if (!is.matrix(S)) return(bias_path(S, grid, n, k, rho, type, se))
  b <- bias_path(S[1L, ], grid, n, k, rho, type, se = FALSE)
  h <- b$weights[1L, ]
  b$empirical <- drop(S %*% h)
  if (!se) return(b)
  # The gradient of row r in the paths: h on its own path, and with tau
  # estimated dc_r d on the square's, d = dtau_hat / dS_1 and
  # dc_r = (dh/dtau)' S_r.
  tau <- -b$rho
  d <- if (b$estimated) bias_dtau(S[1L, ], grid, n, tau) else numeric(length(grid))
  b$dc <- if (b$estimated) drop(S %*% bias_dweights(grid, n, k, tau, type)[1L, ])
          else numeric(nrow(S))
  Sig <- path_cov(grid)
  b$u <- sum(h * (Sig %*% h)); b$v <- sum(h * (Sig %*% d)); b$w <- sum(d * (Sig %*% d))
  b
}

# The corrected moments' covariance from C, that of sqrt(k) (m_hat - m):
# Cov(m_r, m_s) = sum_ab C_ab g_ra' Sigma g_sb over the paths a, b with
# the gradients g above, that is
#   C_rs u + v (C_r1 dc_s + dc_r C_1s) + w C_11 dc_r dc_s,
# u = h' Sigma h, v = h' Sigma d, w = d' Sigma d; for one parameter
# C h' Sigma h with bias_path's gradient.
ev2_bias_cov <- function(b, C) {
  if (!is.null(b$factor)) return(C * b$factor)
  C * b$u + b$v * (outer(C[, 1L], b$dc) + outer(b$dc, C[1L, ])) + b$w * C[1L, 1L] * outer(b$dc, b$dc)
}

# A bootstrap replicate's moments at k, from its tail d: the plain ones,
# or corrected as the fit was (tau profiled again when it was estimated).
ev2_rep_moments <- function(fam, d, k, ties, b = NULL) {
  if (is.null(b)) return(ev2_moments_weighted(fam, d, k))
  S <- ev2_paths_weighted(fam, d, b$grid, ties)
  if (b$estimated) return(ev2_bias_path(fam, S, b$grid, d$n, k, NA, b$type, se = FALSE)$empirical)
  if (is.matrix(S)) drop(S %*% b$weights[1L, ]) else drop(b$weights %*% S)
}

fit_family <- function(fit) {
  if (fit$model == "extt" && "nu" %in% names(fit$par)) return(fam_extt_nu)
  ev2_family(fit$model, if (is.null(fit$nu)) 4 else fit$nu)
}
fit_method <- function(fit) if (is.null(fit$method)) "moment" else fit$method

# Largest |A_hat(t) - A(t)| over a grid of t, A_hat(t) = lhat(t, 1 - t).
ev2_pickands_gap <- function(fit) {
  t <- seq(0, 1, length.out = 201L)
  emp <- ellemp(t, 1 - t, fit$data, fit$k, ties.method = fit$ties.method)
  max(abs(emp - fit_family(fit)$ell(t, 1 - t, fit$par)))
}

print.fitev2 <- function(x, digits = 4L, ...) {
  cat("Bivariate ", x$title, " model, ",
      if (fit_method(x) == "moment") "moment" else "censored likelihood", " estimate\nfrom ",
      x$n, " pairs at k = ", x$k, " (ties \"", x$ties.method, "\")\n", sep = "")
  tab <- data.frame(estimate = x$par, se = x$se, row.names = names(x$par))
  print(tab, digits = digits)
  cat(sprintf("theta = l(1, 1) = %.4g (se %.3g)\n", x$theta, x$theta.se))
  # A parameter at an end of its range is not asymptotically normal (its
  # se is NA), and the end is often the search's, not the data's.
  fam <- fit_family(x)
  m <- match(names(x$par), fam$par)
  end <- which(x$par <= fam$lower[m] | x$par >= fam$upper[m])
  for (j in end)
    cat(names(x$par)[j], " = ", format(x$par[[j]], digits = digits), " is at an end of its range [",
        fam$lower[m[j]], ", ", fam$upper[m[j]], "]: on the boundary, not estimated by these data\n",
        sep = "")
  if (!is.null(x$bias))
    cat(if (length(x$moments) > 1L) "each rectangle's integral: ", bias_line(x), sep = "")
  if (!is.null(x$k.chosen))
    cat("k = ", x$k.chosen, " chosen by fitsmith2()'s estimated mean squared error on its path\n",
        sep = "")
  cat(theta_line(x$free, x$theta))
  invisible(x)
}

summary.fitev2 <- function(object, ...) {
  structure(list(fit = object, gap = ev2_pickands_gap(object)), class = "summary.fitev2")
}

print.summary.fitev2 <- function(x, digits = 4L, ...) {
  f <- x$fit
  cat("Call: ", paste(deparse(f$call), collapse = "\n"), "\n\n", sep = "")
  print(f, digits = digits)
  cat("\nMoments (integrals of l over ",
      if (length(f$moments) == 1L) "the unit square" else "[0, a] x [0, b]", "):\n", sep = "")
  mt <- data.frame(empirical = f$moments, model = f$fitted.moments)
  if (length(f$moments) > 1L) {
    mt <- cbind(a = ev2_rect_a, b = ev2_rect_b, mt)
  }
  print(mt, digits = 6L, row.names = FALSE)
  cat(sprintf("Pickands gap: largest |A_hat(t) - A(t)| = %.4g\n", x$gap))
  cat(if (!is.null(f$bias))
        paste0("moments corrected (the empirical column), plain estimate ",
               paste(sprintf("%s = %.4g", names(f$uncorrected$par), f$uncorrected$par),
                     collapse = ", "), ", theta = ", sprintf("%.4g", f$uncorrected$theta),
               ";\nse: delta method from the Brownian-bridge covariance of the moments times ",
               "h' Sigma h\n")
      else if (fit_method(f) == "moment") "se: delta method from the Brownian-bridge covariance of the moments\n"
      else "se: sandwich of the censored likelihood, its score over resampled rows\n")
  invisible(x)
}

coef.fitev2 <- function(object, ...) object$par
vcov.fitev2 <- function(object, ...) object$vcov
nobs.fitev2 <- function(object, ...) object$n

# As the Smith pair's simulate(): the seed for this call only, n rows,
# the data's units through margins, columns named by the fit's variables.
simulate.fitev2 <- function(object, nsim = 1, seed = NULL, n = object$n, margins = NULL, ...) {
  fam <- fit_family(object)
  if (!is.null(margins)) check_margin_order(margins, object$vars)
  simulate_fit(function(m) fam_sim(fam, m, object$par), nsim, seed, n, margins,
               pair_names(object))
}

# Replicates of the estimate (and theta) from the bootstrap over pairs of
# inference.R: each replicate's tail, its moments, the estimate.
ev2_boot <- function(fit, R, cl = NULL) {
  fam <- fit_family(fit)
  if (fit_method(fit) == "likelihood") {
    # Rows resampled and ranked afresh, the likelihood refitted from the
    # moment estimate of each resample.
    n <- fit$n
    reps <- refit_draws(R, function() sample.int(n, n, replace = TRUE), cl, data = fit$data,
                        fam = fam, k = fit$k, ties = fit$ties.method, refit = ev2_rows_par)
    return(matrix(reps, nrow = R, byrow = TRUE))
  }
  # A corrected fit reads each replicate's paths up to its grid's top.
  bs <- boot_setup(fit$data[, 1L], fit$data[, 2L], max(fit$k, fit$bias$grid), fit$ties.method)
  boot_map(bs, R, ev2_replicate, cl, fam = fam, k = fit$k, bias = fit$bias)
}

# The likelihood estimate and theta of the rows i.
ev2_rows_par <- function(i, data, fam, k, ties) {
  p <- ev2_par(fam, data[i, 1L], data[i, 2L], k, ties, "likelihood", exact = FALSE)
  c(p, fam$theta(p))
}

ev2_replicate <- function(d, fam, k, ties, bias = NULL) {
  if (is.null(d)) return(rep(NA_real_, length(fam$par) + 1L))
  p <- ev2_estimate(fam, ev2_rep_moments(fam, d, k, ties, bias), exact = FALSE)
  c(p, fam$theta(p))
}

# Intervals from the bootstrap over pairs (percentile, the default, basic
# or normal) or Wald intervals from the delta method, cut at the
# parameter bounds.
confint.fitev2 <- function(object, parm = c(names(object$par), "theta"), level = 0.95,
                           R = 200L, type = c("perc", "basic", "norm", "wald"), cl = NULL,
                           method, ...) {
  type <- check_ci_type(type, if (!missing(method)) method)
  R <- check_boot(level, R)
  check_cluster(cl)
  fam <- fit_family(object)
  rows <- c(names(object$par), "theta")
  parm <- match_parm(parm, rows)
  est <- c(object$par, theta = object$theta)
  if (type == "wald") {
    z <- stats::qnorm((1 + level) / 2)
    se <- c(object$se, object$theta.se)
    ci <- cbind(pmax(est - z * se, c(fam$lower, 1)), pmin(est + z * se, c(fam$upper, 2)))
    dimnames(ci) <- list(rows, ci_names(level))
    reps <- NULL
  } else {
    reps <- ev2_boot(object, R, cl)
    ci <- replicate_ci(reps, est, level, type, rows)
    ci[, 1L] <- pmax(ci[, 1L], c(fam$lower, 1)); ci[, 2L] <- pmin(ci[, 2L], c(fam$upper, 2))
  }
  ci_result(ci[parm, , drop = FALSE], reps, level, type, k = object$k)
}

# ---- Joint exceedance ----

# P(both above) ~ p1 + p2 - l(p1, p2) for the fitted family, within the
# Frechet bounds, as joint.R does for the Smith model.
ev2_joint <- function(fam, par, p1, p2) {
  pmin(pmax(p1 + p2 - fam$ell(p1, p2, par), p1 + p2 - 1, 0), pmin(p1, p2))
}

# The two levels of a pair recycled to a two-column matrix, `what` 1 and
# `what` 2 named in the refusals (as pjoint.fitsmith2 reads them).
pair_levels <- function(v1, v2, what) {
  nm <- paste0(what, 1:2)
  v <- check_recycle(stats::setNames(list(check_numeric(v1, nm[1L]), check_numeric(v2, nm[2L])), nm))
  if (what == "p" && !length(v[[1L]]))
    stop_arg("`p1` and `p2` must be probabilities strictly between 0 and 1")
  cbind(as.double(v[[1L]]), as.double(v[[2L]]))
}

# Levels as probabilities, in the data's units (through margins) or as a
# return period.  The bootstrap behind both intervals is confint's: over
# pairs for a moment fit (its tail drawn deep enough for the empirical
# probability), over rows ranked afresh for a likelihood fit.  With levels
# in the data's units the margins are taken as known.  With a cluster the
# resamples are drawn here and the workers refit them: the serial answer.
pjoint.fitev2 <- function(fit, p1, p2 = p1, x1 = NULL, x2 = x1, period = NULL, margins = NULL,
                          npy = NULL, level = 0.95, R = 200L, cl = NULL, ...) {
  if (is.null(x1) && !is.null(x2)) stop_arg("`x2` needs `x1`: give both levels in the data's units")
  p <- if (!missing(p1)) pair_levels(p1, p2, "p")
  x <- if (!is.null(x1)) pair_levels(x1, x2, "x")
  if (!is.null(margins)) check_margin_order(margins, fit$vars)
  npy <- joint_npy(npy, margins)
  lv <- joint_levels(p, x, period, margins, npy, 2L)
  p1 <- lv$p[, 1L]; p2 <- lv$p[, 2L]
  R <- check_boot_none(level, R)
  check_cluster(cl)
  n <- fit$n; k <- fit$k
  joint_warnings(c(p1, p2), k / n)
  fam <- fit_family(fit)
  model <- ev2_joint(fam, fit$par, p1, p2)
  depth <- max(k, min(n, ceiling(n * max(p1, p2)) + 1L))
  emp <- ev2_joint_empirical(fit$data[, 1L], fit$data[, 2L], depth, fit$ties.method, p1, p2)
  m <- length(p1)
  reps <- if (R == 0L) rep(NA_real_, 2L * m)
  else if (fit_method(fit) == "likelihood") {
    refit_draws(R, function() sample.int(n, n, replace = TRUE), cl, data = fit$data, fam = fam,
             k = k, depth = depth, ties = fit$ties.method, p1 = p1, p2 = p2,
             refit = ev2_joint_rows)
  } else {
    bs <- boot_setup(fit$data[, 1L], fit$data[, 2L], max(depth, fit$bias$grid), fit$ties.method)
    t(boot_map(bs, R, ev2_joint_replicate, cl, fam = fam, k = k, p1 = p1, p2 = p2,
               bias = fit$bias))
  }
  reps <- matrix(reps, nrow = 2L * m)
  probs <- c((1 - level) / 2, (1 + level) / 2)
  q <- apply(reps, 1L, stats::quantile, probs, names = FALSE, na.rm = TRUE)
  out <- data.frame(p1 = unname(p1), p2 = unname(p2))
  if (!is.null(lv$x)) { out$x1 <- lv$x[, 1L]; out$x2 <- lv$x[, 2L] }
  out$k <- k
  out$model <- model
  out$model.lower <- q[1L, seq_len(m)]; out$model.upper <- q[2L, seq_len(m)]
  out$empirical <- emp
  out$empirical.lower <- q[1L, m + seq_len(m)]; out$empirical.upper <- q[2L, m + seq_len(m)]
  out$conditional <- model / p1
  per <- if (is.null(npy)) 1 else npy
  out$return.period <- 1 / (per * model)
  if (!is.null(npy)) {
    out$return.period.lower <- 1 / (per * out$model.upper)
    out$return.period.upper <- 1 / (per * out$model.lower)
  }
  attr(out, "level") <- level
  attr(out, "period.unit") <- if (is.null(npy)) "observations" else "years"
  out
}

# The empirical joint exceedance from the top `depth` ranks of a sample.
ev2_joint_empirical <- function(x, y, depth, ties, p1, p2) {
  tail <- rank_tail(x, y, depth, ties)
  joint_empirical(c(tail, list(w = rep(1, length(tail$r1)))), p1, p2)
}

# A replicate of pjoint's bootstrap over rows (likelihood fits): the rows
# i refitted, the model's and the empirical probabilities.
ev2_joint_rows <- function(i, data, fam, k, depth, ties, p1, p2) {
  x <- data[i, 1L]; y <- data[i, 2L]
  c(ev2_joint(fam, ev2_par(fam, x, y, k, ties, "likelihood", exact = FALSE), p1, p2),
    ev2_joint_empirical(x, y, depth, ties, p1, p2))
}

# A replicate of pjoint's bootstrap over pairs (moment fits) from its
# weighted tail d.
ev2_joint_replicate <- function(d, ties, fam, k, p1, p2, bias = NULL) {
  if (is.null(d)) return(rep(NA_real_, 2L * length(p1)))
  par <- ev2_estimate(fam, ev2_rep_moments(fam, d, k, ties, bias), exact = FALSE)
  c(ev2_joint(fam, par, p1, p2), joint_empirical(d, p1, p2))
}

plot.fitev2 <- function(x, ...) {
  ev2_pickands_plot(x$data, x$k, x$ties.method, list(x), ...)
  invisible(x)
}

# The empirical Pickands function at k with the fits' overlaid.
ev2_pickands_plot <- function(data, k, ties, fits, ...) {
  t <- seq(0, 1, length.out = 201L)
  emp <- ellemp(t, 1 - t, data, k, ties.method = ties)
  graphics::plot(t, emp, type = "s", ylim = c(0.5, 1.12), xlab = "t", ylab = "A(t)",
                 main = sprintf("Pickands function, k = %d", k), ...)
  cols <- grDevices::hcl.colors(max(length(fits), 2L), "Dark 3")[seq_along(fits)]
  for (j in seq_along(fits))
    graphics::lines(t, fit_family(fits[[j]])$ell(t, 1 - t, fits[[j]]$par), col = cols[j], lwd = 2)
  graphics::lines(t, pmax(t, 1 - t), lty = 3)
  graphics::abline(h = 1, lty = 3)
  graphics::legend("top", bty = "n", cex = 0.8, ncol = 3L,
                   legend = c("empirical", vapply(fits, `[[`, "", "model")),
                   col = c("black", cols), lty = 1, lwd = c(1, rep(2, length(fits))))
}

# ---- Goodness of fit of every family ----

# lhat on the grid of gof_grid^2 cell centres from a tail with plain ranks,
# in O(tail + grid): a pair counts at (t_j, t_l) when j > #{t <= u} or
# l > #{t <= v}, so the counts are a cumulative table of those indices.
cvm_lhat <- function(tail, k) {
  m <- gof_grid
  t <- (seq_len(m) - 0.5) / m
  iu <- findInterval((tail$n + 0.5 - tail$r1) / k, t)
  iv <- findInterval((tail$n + 0.5 - tail$r2) / k, t)
  T <- matrix(tabulate(pmin(iu, m) + (m + 1L) * pmin(iv, m) + 1L, (m + 1L)^2), m + 1L)
  both <- apply(apply(T, 2L, cumsum), 1L, cumsum)    # both[l, j]: iu < j, iv < l
  cu <- cumsum(rowSums(T))[seq_len(m)]; cv <- cumsum(colSums(T))[seq_len(m)]
  cnt <- outer(cu, cv, "+") - t(both[seq_len(m), seq_len(m)])
  as.vector(cnt) / k                      # x varies fastest, as in expand.grid
}

ev2_cvm_model <- function(fam, p) {
  t <- (seq_len(gof_grid) - 0.5) / gof_grid
  g <- expand.grid(x = t, y = t)
  fam$ell(g$x, g$y, p)
}

# The Cramer-von Mises test of gof.R for any family: the same statistic at
# the fit's k, the null law from samples of the fitted model refitted at
# that k.
gof_ev2 <- function(fit, R = 200L, cl = NULL) {
  R <- check_boot(0.95, R)
  fam <- fit_family(fit)
  k <- fit$k
  # The null distribution refits the plain estimator, so a corrected fit
  # is tested at its plain estimate, as gof() tests fitsmith2's.
  fit$par <- ev2_tested_par(fit)
  t <- (seq_len(gof_grid) - 0.5) / gof_grid
  g <- expand.grid(x = t, y = t)
  stat <- k * mean((ellemp(g$x, g$y, fit$data, k, ties.method = fit$ties.method) -
                      ev2_cvm_model(fam, fit$par))^2)
  null <- refit_draws(R, function() fam_sim(fam, fit$n, fit$par), cl, fam = fam, k = k,
                   method = fit_method(fit), refit = ev2_gof_refit)
  structure(list(statistic = c(CvM = stat), parameter = c(k = k, fit$par),
                 p.value = (1 + sum(null >= stat)) / (R + 1),
                 method = sprintf("Cramer-von Mises test of the %s model, parametric bootstrap (R = %d)",
                                  fam$title, R),
                 data.name = deparse(fit$call$x), null = null),
            class = "htest")
}

ev2_tested_par <- function(fit) if (is.null(fit$uncorrected)) fit$par else fit$uncorrected$par

# The statistic of a sample z simulated from the fitted family, the
# family fitted again at k.
ev2_gof_refit <- function(z, fam, k, method) {
  tail <- rank_tail(z[, 1L], z[, 2L], k, "first")
  p <- ev2_par(fam, z[, 1L], z[, 2L], k, "first", method, exact = FALSE, tail = tail)
  k * mean((cvm_lhat(tail, k) - ev2_cvm_model(fam, p))^2)
}

# ---- Choosing a family ----

# The families fitted at one k, each with its theta, Cramer-von Mises
# distance and p-value and Pickands gap.  The rule prefers fewer
# parameters: the smallest distance among the one-parameter families the
# test does not reject at `alpha`; when it rejects them all, the smallest
# among the others not rejected; when it rejects every family, the
# smallest distance.  The asymmetric logistic holds the logistic, and its
# distance is the smallest on many symmetric samples, where choosing by
# distance alone would take it with a worse theta than the family it
# displaced (bench/families.R).
# Without k, the k that gof() tests a Smith fit at: the fitted k nearest
# half the k fitsmith2 chooses.
ev2choice <- function(x, y, k, models = c("log", "neglog", "extt", "alog", "smith"), nu = 4,
                      R = 200L, alpha = 0.05, method = c("moment", "likelihood"),
                      ties.method = "expected", na.rm = FALSE, u = NULL, cl = NULL,
                      bias = c("none", "corrected", "aggregated"), rho = -1,
                      rho.se = c("given", "estimated")) {
  p <- sample_pairs(x, if (!missing(y)) y, na.rm)
  n <- length(p$x)
  if (!is.null(u)) k <- check_k_or_u(if (!missing(k)) k, u, n)
  ties <- check_ties(ties.method)
  method <- check_ev2_method(method)
  bias <- check_bias(bias, rho, method)
  rho.se <- check_rho_se(rho.se, bias, rho)
  if (!is.character(models) || !length(models) || !all(models %in% ev2_models))
    stop_arg("`models` must hold some of ", paste0('"', ev2_models, '"', collapse = ", "),
             ", not ", show_value(models))
  models <- unique(models)
  alpha <- check_scalar(alpha, "alpha", 0, 1, rule = "a single number in 0..1")
  R <- check_boot(0.95, R)
  chosen <- missing(k)
  k <- if (chosen) gof_k(k_path_fit(p$x, p$y, ties), NULL) else check_k(k, n)
  fits <- lapply(models, function(m) ev2_fit(ev2_family(m, nu), p$x, p$y, k, ties, method = method,
                                             bias = bias, rho = rho, rho.se = rho.se))
  large_k_warning(k, n)
  small_k_warning(k)
  names(fits) <- models
  check_cluster(cl)
  tests <- lapply(fits, gof_ev2, R = R, cl = cl)
  tab <- data.frame(model = models,
                    par = vapply(fits, function(f) paste(sprintf("%s = %.4g", names(f$par), f$par),
                                                         collapse = ", "), ""),
                    theta = vapply(fits, `[[`, 0, "theta"),
                    theta.se = vapply(fits, `[[`, 0, "theta.se"),
                    cvm = vapply(tests, function(g) unname(g$statistic), 0),
                    p.value = vapply(tests, `[[`, 0, "p.value"),
                    pickands.gap = vapply(fits, ev2_pickands_gap, 0),
                    stringsAsFactors = FALSE, row.names = NULL)
  tab$chosen <- ""
  tab$chosen[choose_family(tab$p.value, tab$cvm, lengths(lapply(fits, `[[`, "par")), alpha)] <- "*"
  structure(list(table = tab, fits = fits, k = k, n = n, R = R, alpha = alpha,
                 free = fits[[1L]]$free, data = cbind(x = p$x, y = p$y), ties.method = ties,
                 bias = fits[[1L]]$bias, k.chosen = if (chosen) k),
            class = "ev2choice")
}

choose_family <- function(p, cvm, npar, alpha) {
  ok <- p > alpha
  for (keep in list(ok & npar == 1L, ok, rep(TRUE, length(p))))
    if (any(keep)) return(which(keep)[which.min(cvm[keep])])
}

print.ev2choice <- function(x, digits = 4L, ...) {
  cat("Dependence families fitted at k = ", x$k, " to ", x$n, " pairs\n", sep = "")
  print(x$table[names(x$table) != "par"], digits = digits, row.names = FALSE)
  cat(sprintf("%-7s %s\n", x$table$model, x$table$par), sep = "")
  cat("cvm: Cramer-von Mises distance, p.value by parametric bootstrap (R = ", x$R, ");\n",
      "*: smallest distance among the one-parameter families not rejected at ", x$alpha,
      " (then among the others)\n", sep = "")
  if (!is.null(x$k.chosen))
    cat("k = ", x$k.chosen, ": the k of fitsmith2()'s path nearest half the one it chooses, ",
        "as gof() takes it\n", sep = "")
  if (!is.null(x$bias))
    cat("par, theta and pickands.gap from the moments corrected: ", bias_line(x),
        "cvm and p.value those of the plain fits\n", sep = "")
  f <- x$free
  cat(sprintf("model-free theta = lhat(1, 1) = %.4g (se %.3g, %g%% interval %.4g to %.4g)\n",
              f$theta, f$se, 100 * f$level, f$lower, f$upper))
  invisible(x)
}

plot.ev2choice <- function(x, ...) {
  ev2_pickands_plot(x$data, x$k, x$ties.method, x$fits, ...)
  invisible(x)
}

# ---- Parameters in the peers' conventions ----

# A one-parameter family's parameter in the conventions of evd (dep),
# copula (the Gumbel and Galambos copulas' param; tevCopula's rho, with
# df = nu) and the extremal coefficient theta and chi = 2 - theta, from any
# one of them; for the asymmetric logistic, theta and chi from evd's asy
# and dep; for the Smith model smithpar()'s table, from evd's dep, copula's
# param, theta or chi.
ev2par <- function(model, dep, param, theta, chi, rho, asy, nu = 4) {
  if (is.null(nu)) stop_arg("`nu` of ev2par() must be a single positive number, not NULL")
  fam <- ev2_family(model, nu)
  if (model == "smith") {
    # evd's hr dep and copula's huslerReissCopula param are both 2/a.
    given <- c(dep = !missing(dep), param = !missing(param), theta = !missing(theta),
               chi = !missing(chi))
    if (sum(given) != 1L || !missing(rho) || !missing(asy))
      stop_arg("give exactly one of `dep`, `param`, `theta`, `chi` for `model = \"smith\"`",
               " (smithpar() takes the others)")
    return(switch(names(given)[given], dep = smithpar(dep = dep), param = smithpar(alpha = param),
                  theta = smithpar(theta = theta), chi = smithpar(chi = chi)))
  }
  if (model == "alog") {
    if (missing(asy) || missing(dep)) stop_arg("`model = \"alog\"` needs `asy` and `dep`")
    p <- check_par(c(asy, dep), fam)
    th <- fam$theta(p)
    return(data.frame(asy1 = p[1L], asy2 = p[2L], dep = p[3L], theta = th, chi = 2 - th))
  }
  nm <- switch(model, log = c("dep", "param", "theta", "chi"),
               neglog = c("dep", "param", "theta", "chi"), extt = c("rho", "theta", "chi"))
  given <- c(dep = !missing(dep), param = !missing(param), theta = !missing(theta),
             chi = !missing(chi), rho = !missing(rho))
  if (sum(given) != 1L || !all(names(given)[given] %in% nm))
    stop_arg("give exactly one of ", paste0("`", nm, "`", collapse = ", "), " for `model = \"",
             model, "\"`")
  what <- names(given)[given]
  v <- as.double(check_numeric(get(what), what))
  # Each argument's range on its own scale, as smithpar() checks it.
  rng <- switch(what, theta = c(1, 2), chi = c(0, 1), rho = c(-1, 1),
                dep = c(fam$lower, fam$upper),
                param = if (model == "log") 1 / c(fam$upper, fam$lower) else c(fam$lower, fam$upper))
  out_of <- which(!is.na(v) & (v < rng[1L] | v > rng[2L]))
  if (length(out_of))
    stop_arg("`", what, "` must lie in [", format(rng[1L]), ", ", format(rng[2L]), "]; found ",
             format(v[out_of[1L]]))
  # The parameter from chi = 2 - theta (exact for theta in [1, 2]): the
  # negative logistic's and the extremal-t's chi, 2^(-1/dep) and
  # 2 T(-sqrt((nu + 1)(1 - rho)/(1 + rho))), are inverted in the upper
  # tail, which keeps a chi below 1e-16 that 2 - chi would round away.
  chi_to_p <- function(ch) vapply(ch, function(c) {
    if (is.na(c)) return(NA_real_)
    switch(model, log = log2(2 - c), neglog = if (c <= 0) 0 else if (c >= 1) Inf else -1 / log2(c),
           extt = { q <- stats::qt(c / 2, nu + 1)^2 / (nu + 1); 2 / (1 + q) - 1 })
  }, 0)
  p <- switch(what, dep = v, rho = v, param = if (model == "log") 1 / v else v,
              theta = chi_to_p(2 - v), chi = chi_to_p(v))
  th <- vapply(p, function(pi) if (is.na(pi)) NA_real_ else fam$theta(pi), 0)
  out <- switch(model, log = data.frame(dep = p, param = 1 / p),
                neglog = data.frame(dep = p, param = p),
                extt = data.frame(rho = p, nu = nu))
  out$theta <- th
  out$chi <- switch(model, log = 2 - th, neglog = 2^(-1 / p),
                    extt = 2 * stats::pt(-sqrt((nu + 1) * (1 - p) / (1 + p)), nu + 1))
  out
}

# A family's parameter vector: the right length, numeric, inside its bounds.
check_par <- function(par, fam) {
  np <- length(fam$par)
  if (!is.numeric(par) || length(par) != np || anyNA(par) ||
      any(par < fam$lower | par > fam$upper))
    stop_arg("`par` of the ", fam$title, " model must be ", np, " number", if (np > 1L) "s",
             " (", paste(sprintf("%s in [%g, %g]", fam$par, fam$lower, fam$upper), collapse = ", "),
             "), not ", show_value(par))
  as.double(par)
}
