# Pairwise M-estimation of the Brown-Resnick field with the power variogram
# gamma(h) = (|h| / range)^smooth (SpatialExtremes' parametrisation): the
# pair at distance h is bivariate Smith with a(h) = sqrt(2 gamma(h)), and
# (range, smooth) minimise sum_p (stdf_p - M(a(h_p)))^2 over the pairs,
# with the machinery of fitsmith(): tail-only integrals, gaps, cl, the
# start from the informative pairs with restarts, the bounded region and
# the warnings.  With smooth = 2 it is the isotropic Smith field with
# Sigma = (range^2 / 2) I.

# Starts: on the informative pairs, log(a_p^2 / 2) = smooth (log h_p -
# log range) is linear in log h_p; its least-squares line, and restarts
# at smooth = 1 and 2 through the median pair.
br_starts <- function(emp, dist, use, smooth) {
  a <- smith2_solve(emp, exact = FALSE)
  ok <- use & is.finite(a) & a > 0
  if (sum(ok) < 2L) {
    o <- order(dist)
    o <- o[is.finite(a[o]) & a[o] > 0]
    ok <- seq_along(a) %in% utils::head(o, 3L)
  }
  lh <- log(dist[ok]); ly <- log(a[ok]^2 / 2)
  mid <- function(s) stats::median(lh - ly / s)     # log range through the pairs
  fixed <- !is.null(smooth)
  s0 <- if (fixed) smooth else if (sum(ok) >= 2L && stats::var(lh) > 0)
    min(max(unname(stats::coef(stats::lm(ly ~ lh))[2L]), 0.05), 2) else 1
  ss <- if (fixed) smooth else unique(c(s0, 1, 2))
  lapply(ss, function(s) c(mid(s), if (!fixed) s))
}

br_bounds <- function(dist, fixed) {
  lo <- log(min(dist) / 1e3); hi <- log(max(dist) * 1e3)
  list(lower = c(lo, if (!fixed) 0.02), upper = c(hi, if (!fixed) 2))
}

# The ends of br_bounds that an estimate sits at, in words, for the
# boundary warning: the region is that of range and smooth, not of a.
br_ends <- function(par, dist, fixed) {
  b <- br_bounds(dist, fixed)
  w <- b$upper - b$lower
  lo <- par - b$lower < 1e-6 * w; hi <- b$upper - par < 1e-6 * w
  c(range_lo = lo[1L], range_hi = hi[1L], smooth_lo = !fixed && lo[2L], smooth_hi = !fixed && hi[2L])
}
br_boundary <- function(par, dist, fixed) {
  e <- br_ends(par, dist, fixed)
  ends <- c(if (e[["range_lo"]]) "range at 1/1000 of the shortest distance",
            if (e[["range_hi"]]) "range at 1000 times the longest distance",
            if (e[["smooth_lo"]]) "smooth = 0.02, the lower end of its range 0.02..2",
            if (e[["smooth_hi"]]) "smooth = 2, the upper end of its range 0.02..2: the Smith field's variogram")
  paste(ends, collapse = "; ")
}
# What the end says.  At smooth = 2 alone the variogram is h'h / range^2,
# the isotropic Smith field with Sigma = (range^2 / 2) I, in which range
# is identified; only smooth, held at its bound, is not estimated inside
# its range.  At an end of range, or at smooth -> 0 (a variogram constant
# in h), range and smooth are not told apart.
br_verdict <- function(par, dist, fixed) {
  e <- br_ends(par, dist, fixed)
  if (!e[["smooth_hi"]] || any(e[c("range_lo", "range_hi")])) return(not_identified("(range, smooth)"))
  paste0("the closest power variogram is the isotropic Smith field's, Sigma = (range^2/2) I, ",
         "in which range is identified, as in a fit with smooth = 2; smooth is held at its ",
         "bound, where its bootstrap replicates pile up; fitsmith() fits a full Sigma")
}

br_a <- function(par, dist, smooth) {
  sqrt(br_gamma(dist, exp(par[1L]), if (is.null(smooth)) par[2L] else smooth))
}

fit_br_pairs <- function(emp, sp, k, nobs, smooth, starts = NULL) {
  if (is.null(starts)) starts <- br_starts(emp, sp$dist, informative_pairs(emp, k, nobs), smooth)
  objective <- function(par) sum((emp - smith2_integral(br_a(par, sp$dist, smooth)))^2)
  fit_params(objective, starts, br_bounds(sp$dist, !is.null(smooth)))
}

# The fit of (range, smooth) to the pairs kept at one k of the path, and
# the model's integrals as a function of them.
br_path_fit <- function(sp, smooth) {
  function(pw, keep) {
    s <- subset_pairs(sp, keep)
    if (is.null(smooth) && length(unique(signif(s$dist, 10))) < 2L) return(NULL)
    f <- fit_br_pairs(pw$emp, s, pw$k, pw$nobs, smooth)
    model <- function(psi) smith2_integral(br_a(c(log(psi[1L]), psi[-1L]), s$dist, smooth))
    list(psi = c(range = exp(f$par[1L]), if (is.null(smooth)) c(smooth = f$par[2L])),
         model = model)
  }
}

fitbr <- function(data, coord, k = NULL, pairs = NULL, maxdist = Inf, smooth = NULL,
                  ties.method = "expected", cores = 1L, cl = NULL,
                  method = c("moment", "likelihood"), u = NULL,
                  bias = c("none", "corrected", "aggregated"), rho = -1) {
  bias <- check_bias(bias, rho, method)
  if (check_method(method) == "likelihood")
    return(lik_refit(lik_start(fitbr(data, coord, k, pairs, maxdist, smooth, ties.method, cores,
                                     cl, u = u)), match.call()))
  if (!is.null(smooth))
    check_scalar(smooth, "smooth", 0, 2, lo_open = TRUE, rule = "NULL or a single number in (0, 2]")
  k <- check_k_u(k, u, nrow(check_field_data(data)))
  if (bias != "none") check_bias_n(nrow(check_field_data(data)))
  if (is.null(k)) {
    fd <- field_data(data, coord, 1L, ties.method, cores, cl)
    sp <- site_pairs(pairs, fd$coord, maxdist, identify_sigma = FALSE)
    path <- field_path(fd$data, sp, field_k_grid(fd$n), fd$ties, fd$cores, cl,
                       br_path_fit(sp, smooth), cap = c(Inf, 2))
    # An ignored rho was warned of above: the refit at the chosen k is quiet.
    fit <- fitbr(data, coord, path$k.chosen, pairs, maxdist, smooth, ties.method, cores, cl,
                 bias = bias, rho = if (bias == "none") rho_default else rho)
    return(with_path(fit, path, match.call()))
  }
  fd <- field_data(data, coord, k, ties.method, cores, cl)
  k <- fd$k
  sp <- site_pairs(pairs, fd$coord, maxdist, identify_sigma = FALSE)
  pp <- pairs_with_data(fd$data, sp, k, fd$ties, fd$cores, cl)
  sp <- pp$sp; pw <- pp$pw
  gaps <- bias != "none" && anyNA(fd$data)
  if (gaps) {
    pb <- pairs_with_bias(fd$data, sp, pw, k, fd$ties, rho, bias, fd$cores, cl)
    sp <- pb$sp; pw <- pb$pw
  }
  if (is.null(smooth) && length(unique(signif(sp$dist, 10))) < 2L)
    stop_arg("the pairs must span at least two distances to estimate `smooth`; ",
             "fix it with `smooth`, a number in (0, 2] (smooth = 1: the exponential variogram)")
  if (bias != "none") {
    f0 <- fit_br_pairs(pw$emp, sp, pw$k, pw$nobs, smooth)
    plain <- list(coefficients = c(range = exp(f0$par[1L]),
                                   smooth = if (is.null(smooth)) f0$par[2L] else smooth),
                  empirical = pw$emp)
    fb <- if (gaps) pb$fb else field_bias(fd$data, sp, k, fd$ties, rho, bias, fd$cores, cl)
    pw$emp <- fb$empirical
    fb$empirical <- NULL
  }
  f <- fit_br_pairs(pw$emp, sp, pw$k, pw$nobs, smooth)
  a <- br_a(f$par, sp$dist, smooth)
  model <- smith2_integral(a)
  informative <- informative_pairs(pw$emp, pw$k, pw$nobs)
  diagnose_fit(k, fd$n, pw$k, pw$nobs, informative, f$boundary, "(range, smooth)",
               br_boundary(f$par, sp$dist, !is.null(smooth)),
               br_verdict(f$par, sp$dist, !is.null(smooth)))
  est <- c(range = exp(f$par[1L]), smooth = if (is.null(smooth)) f$par[2L] else smooth)
  tab <- data.frame(i = sp$i, j = sp$j, dist = sp$dist, nobs = pw$nobs, k = pw$k, a = a,
                    empirical = pw$emp, model = model, residual = pw$emp - model,
                    theta = pw$theta)
  fit <- structure(list(coefficients = est, smooth.fixed = !is.null(smooth), pairs = tab, k = k,
                 n = fd$n, coord = fd$coord, data = fd$data, value = f$value,
                 convergence = f$convergence, restarts = f$values,
                 informative = sum(informative), boundary = f$boundary, ties.method = fd$ties,
                 call = match.call()),
            class = "fitbr")
  if (bias != "none") { fit$uncorrected <- plain; fit$bias <- fb }
  fit
}

print.fitbr <- function(x, digits = 4L, ...) {
  cat("Brown-Resnick field, power variogram (|h|/range)^smooth, pairwise moment fit\n",
      "from ", x$n, " observations at ", nrow(x$coord), " sites (", counted(nrow(x$pairs), "pair"),
      ", k = ", x$k, ")\n", sep = "")
  print(x$coefficients, digits = digits)
  if (x$smooth.fixed) cat("(smooth fixed)\n")
  cat("residual sum of squares ", format(x$value, digits = digits), "; ", x$informative,
      " of ", nrow(x$pairs), " pairs clearly dependent\n", sep = "")
  pair_k_line(x)
  chosen_k_line(x)
  field_bias_line(x)
  invisible(x)
}

coef.fitbr <- function(object, ...) object$coefficients
nobs.fitbr <- function(object, ...) object$n
fitted.fitbr <- function(object, ...) object$pairs$model
residuals.fitbr <- function(object, ...) object$pairs$residual

boot_stat_br <- function(d, rows, sp, k, ties, start, smooth, bias = NULL) {
  pw <- boot_pairs(d[rows, , drop = FALSE], sp, k, ties, bias)
  ok <- !is.na(pw$emp)
  f <- fit_br_pairs(pw$emp[ok], subset_pairs(sp, ok), pw$k[ok], pw$nobs[ok], smooth,
                    starts = list(start))
  c(range = exp(f$par[1L]), smooth = if (is.null(smooth)) f$par[2L] else smooth)
}

boot_fitbr <- function(object, R, cl = NULL) {
  p <- object$pairs
  sp <- list(i = p$i, j = p$j, dist = p$dist)
  smooth <- if (object$smooth.fixed) object$coefficients[["smooth"]]
  start <- c(log(object$coefficients[["range"]]), if (is.null(smooth)) object$coefficients[["smooth"]])
  args <- list(sp = sp, k = object$k, ties = object$ties.method, start = start, smooth = smooth,
               bias = object$bias)
  run_boot(object$data, boot_stat_br, R, cl, args)
}

confint.fitbr <- function(object, parm = c("range", "smooth"), level = 0.95, R = 200L,
                          type = c("perc", "basic", "norm"), cl = NULL, boot = NULL, ...) {
  given <- !missing(parm)
  parm <- match_parm(parm, c("range", "smooth"))
  type <- check_ci_type(type, choices = boot_types)
  if (object$smooth.fixed) {
    if (given && !("range" %in% parm))
      stop_arg("`parm` must name an estimated parameter: smooth is fixed at ",
               format(object$coefficients[["smooth"]]), " in this fit, not estimated")
    parm <- setdiff(parm, "smooth")
  }
  field_confint(object, boot, level, R, cl, boot_fitbr, parm, type)
}

vcov.fitbr <- function(object, R = 200L, cl = NULL, boot = NULL, ...)
  field_vcov(object, R, cl, boot, boot_fitbr)

summary.fitbr <- function(object, R = 200L, cl = NULL, boot = NULL, ...)
  field_summary(object, R, cl, boot, boot_fitbr,
                paste0("Brown-Resnick field", if (!is.null(object$bias)) " on bias-corrected integrals"))
