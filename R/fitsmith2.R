# Moment (M-)estimation of the Smith model's parameter a: the a > 0 at
# which the model's integral of l over the unit square,
#   M(a) = 1/2 + int_0^1 (1 - t) I3(t, a) dt,
# equals the empirical one, stdf(x, y, k).

# a from empirical integrals; a warning names the k that hit an end, and
# which integral (what: the plain one, or a corrected fit's).
solve_ends <- function(emp, ks, exact = TRUE, warn = TRUE, roots = FALSE,
                       what = "empirical integral") {
  if (warn) {
    low <- emp <= 2 / 3; high <- at_one(emp)
    if (any(low))
      warning("for k = ", paste(ks[low], collapse = ", "), " the ", what, " is at or ",
              "below 2/3, its value under complete dependence: a is set to 0", call. = FALSE)
    if (any(high))
      warning("for k = ", paste(ks[high], collapse = ", "), " the ", what, " is at or ",
              "above 1, its value under independence: a is set to Inf", call. = FALSE)
  }
  # roots: a and M(a) as the rows of smith2_roots.
  if (roots) smith2_roots(emp, exact = exact) else smith2_solve(emp, exact = exact)
}

theta_of <- function(a) 2 * stats::pnorm(a / 2)

fitsmith2 <- function(x, y, k, ties.method = "expected", na.rm = FALSE,
                      method = c("moment", "likelihood"),
                      bias = c("none", "corrected", "aggregated"), rho = -1, u = NULL) {
  bias <- check_bias(bias, rho, method)
  if (check_method(method) == "likelihood") {
    # The refits read the matrix of the pairs many times: formed once here.
    fit <- fitsmith2(x, y, k, ties.method, na.rm, u = u)
    fit$data <- fit$data
    return(lik_refit(fit, match.call()))
  }
  p <- sample_pairs(x, if (!missing(y)) y, na.rm)
  n <- length(p$x)
  if (!is.null(u)) k <- check_k_or_u(if (!missing(k)) k, u, n)
  choose <- missing(k)
  ks <- if (choose) k_grid(n) else check_ks(k, n)
  ties <- check_ties(ties.method)
  large_k_warning(ks, n)
  small_k_warning(ks)
  # One candidate set and ordering of each variable serves the integral,
  # the ties in the tail and the eta test; the first two read it cut down
  # to the top max(k) + 1.
  ke <- min(eta_k(n), n - 1L)
  K <- min(n, max(ks) + 1L)
  depth <- min(n, max(K, eta_depth(ke), if (bias != "none") bias_top(n) + 1L))
  px <- sorted_top(p$x, depth); py <- sorted_top(p$y, depth)
  kx <- trim_top(p$x, px, K); ky <- trim_top(p$y, py, K)
  emp <- stdf_ks(p$x, p$y, ks, ties, kx, ky)
  root <- solve_ends(emp, ks, roots = TRUE)
  a <- root[1L, ]
  # Exactly comonotone tails: the k largest of x and y are the same pairs
  # in the same order, and the integral is 2/3 + 1/(12 k^2).
  como <- emp <= 2 / 3 + (1 + 1e-9) / (12 * ks^2) & emp > 2 / 3
  if (any(como))
    warning("for k = ", paste(ks[como], collapse = ", "), " the k largest values of the two ",
            "variables are paired in the same order: complete dependence in the tail, where ",
            "a is only bounded by the ranks' resolution (about 1/(k sqrt 2))", call. = FALSE)
  se <- smith2_sd(a) / sqrt(ks)
  se[!is.finite(a) | a == 0] <- NA_real_
  fit <- structure(list(a = a, theta = theta_of(a), se = se, k = ks, n = n, empirical = emp,
                 model = root[2L, ],
                 k.chosen = if (choose) choose_k(ks, a, se, n),
                 ties = rbind(x = tail_ties(p$x, ks, kx), y = tail_ties(p$y, ks, ky)),
                 eta = eta_warning(eta_test(p$x, p$y, ke, px, py)),
                 xy = list(x = p$x, y = p$y), vars = p$vars, ties.method = ties,
                 call = match.call()),
            class = "fitsmith2")
  if (bias == "none") fit else with_bias(fit, fit_bias(p$x, p$y, ks, n, ties, px, py, rho, bias))
}

# The sample is kept as the two columns given, and $data, the matrix of
# the pairs with columns x and y, is formed when it is read: the fit does
# not copy the sample.  $ matches "data" partially, as on a list.  Data
# assigned to the fit (a refit on resampled rows) take the columns'
# place, and NULL removes both.
`[[.fitsmith2` <- function(x, i, exact = TRUE) {
  v <- .subset2(x, i)
  if (!is.null(v) || !is.character(i) || is.null(xy <- .subset2(x, "xy")))
    return(if (is.null(v)) .subset2(x, i, exact = exact) else v)
  if (length(i) == 1L && !is.na(i) &&
      (i == "data" || !isTRUE(exact) && nzchar(i) &&
       identical(pmatch(i, c(names(x), "data")), length(x) + 1L)))
    return(cbind(x = xy$x, y = xy$y))
  .subset2(x, i, exact = exact)
}

`$.fitsmith2` <- function(x, name) `[[.fitsmith2`(x, name, exact = FALSE)

`[[<-.fitsmith2` <- function(x, i, value) {
  cl <- oldClass(x)
  x <- unclass(x)
  if (identical(i, "data")) names(x)[names(x) == "xy"] <- "data"
  x[[i]] <- value
  structure(x, class = cl)
}

`$<-.fitsmith2` <- function(x, name, value) {
  x[[name]] <- value
  x
}

# The path of k searched when k is not given: 40 values spaced evenly in
# log k from max(10, n/1000) to n/5.
k_grid <- function(n) {
  lo <- max(10, ceiling(n / 1000)); hi <- max(lo + 1, floor(n / 5))
  if (n < 50) stop_arg("choosing k needs at least 50 pairs, not ", n, "; give `k` or `u`")
  unique(round(exp(seq(log(lo), log(hi), length.out = 40L))))
}

# k by a plug-in estimate of the asymptotic mean squared error (Hall and
# Welsh, 1985),
#   MSE(k) ~ bias(k)^2 + sigma^2(a) / k.
# The bias is read from the path of estimates in two parts.
#  - The part every max-stable pair has: the empirical integral is off by
#    (k/n) D(a) (smith2_bias), so the path follows smith2_path(a0, k/n),
#    which bends down fast near independence, where M' is small.
#  - A departure from max-stability, taken as zero up to a knee x0 and
#    linear in k/n beyond it: in the domain of attraction it is often
#    negligible up to some level and then grows fast (light-tailed noise,
#    a mixture with an independent part).
# So a(k) ~ smith2_path(a0, k/n) + b max(k/n - x0, 0), a two-phase
# regression with an unknown change point (Hinkley, 1969), fitted by
# weighted least squares (weights 1/se^2), with x0 profiled over 0 and the
# fitted k/n, a0 by a line search in log a and b in closed form.  With
# both parts the fitted bias can change sign along the path: light-tailed
# noise pushes the estimate up while the max-stable part pulls it down,
# and the best k is often near where the two cancel.  sigma^2 is
# sigma^2(a0), the variance of the estimate the bias is measured from.
#
# The slope is read off one path, and a slope near zero by chance would
# let k run to the end of the path.  The squared departure is therefore
# taken as b^2 + c Var(b) (with c = 1, the mean of the squared slope given
# the path under a flat prior), with Var(b) that of the weighted linear fit
# when the estimates along the path follow Cov(a_i, a_j) = sigma^2 /
# max(k_i, k_j): the tail samples are nested, so the path is roughly a
# Brownian motion in 1/k.  That covariance is only roughly the
# estimator's, and the variance of the estimate at k is counted more than
# once; the two factors (mse_var_factor, slope_var_factor) were chosen,
# for the trend alone, on 2300 data sets per design of the eight designs
# with a <= 2 in bench/choose-k.R, simulated with seeds other than the
# bench's, and kept for this form of the bias after a check on 2000 of
# those per design, 500 near independence and 1000 fresh ones per design.
# Estimates at an end of the model (a = 0 or Inf) carry no
# standard error: they are left out of the fit and are never chosen.
mse_var_factor <- 4
slope_var_factor <- 8
# The trend beyond a knee is fitted on at least this many points.
knee_min_points <- 4L
choose_k <- function(ks, a, se, n, var_factor = mse_var_factor,
                     slope_factor = slope_var_factor) {
  ok <- is.finite(a) & a > 0 & is.finite(se) & se > 0
  # Too few finite points to see a trend: the middle of the path.
  if (sum(ok) < 3L) return(ks[length(ks) %/% 2L + 1L])
  x <- ks / n; xo <- x[ok]; ko <- ks[ok]; y <- a[ok]; w <- 1 / se[ok]^2
  knees <- c(0, utils::head(xo, -knee_min_points))
  fit_knee <- function(x0) {
    hx <- pmax(xo - x0, 0)
    slope <- function(r) sum(w * hx * r) / sum(w * hx^2)
    rss <- function(s) {
      r <- y - smith2_path(exp(s), xo)
      sum(w * (r - slope(r) * hx)^2)
    }
    o <- stats::optimize(rss, smith2_grid, tol = 1e-4)
    a0 <- exp(o$minimum)
    list(x0 = x0, a0 = a0, b = slope(y - smith2_path(a0, xo)), rss = o$objective)
  }
  fits <- lapply(knees, fit_knee)
  best <- fits[[which.min(vapply(fits, `[[`, 0, "rss"))]]
  sigma2 <- smith2_sd(best$a0)^2
  # The slope as a linear combination of the path, h' a, and its variance.
  X <- cbind(1, pmax(xo - best$x0, 0))
  h <- solve(crossprod(X * w, X), t(X * w))[2L, ]
  var_b <- sum(h * ((sigma2 / outer(ko, ko, pmax)) %*% h))
  beyond <- pmax(x - best$x0, 0)
  bias <- smith2_path(best$a0, x) - best$a0 + best$b * beyond
  mse <- bias^2 + slope_factor * var_b * beyond^2 + var_factor * sigma2 / ks
  mse[!ok] <- Inf
  ks[which.min(mse)]
}

# The k of a fit that a method works at: `which.k`, or by default the
# middle of the fitted k.
pick_k <- function(object, which.k = NULL) {
  if (is.null(which.k))
    return(if (!is.null(object$k.chosen)) object$k.chosen
           else object$k[(length(object$k) + 1L) %/% 2L])
  if (!is.numeric(which.k) || length(which.k) != 1L || is.na(which.k) ||
      !(which.k %in% object$k))
    stop_arg("`which.k` must be one of the fitted k = ", show_value(object$k), ", not ",
             show_value(which.k))
  as.integer(which.k)
}

# The k a method reports on: which.k, one of the fitted k or "all"; by
# default the chosen k, or every fitted k when k was given (the rows of
# coef()).
fit_ks <- function(object, which.k = NULL) {
  if (identical(which.k, "all") || is.null(which.k) && is.null(object$k.chosen)) return(object$k)
  if (!is.null(which.k) && !(is.numeric(which.k) && length(which.k) == 1L && !is.na(which.k) &&
                             which.k %in% object$k))
    stop_arg("`which.k` must be one of the fitted k = ", show_value(object$k), ", or \"all\", ",
             "not ", show_value(which.k))
  pick_k(object, which.k)
}

# Largest distance between the empirical Pickands function
# A(t) = lhat(t, 1 - t) and the fitted model's, over a grid of t.
pickands_gap <- function(object, k, a) {
  t <- seq(0, 1, length.out = 201L)
  emp <- ellemp(t, 1 - t, object$data, k, ties.method = object$ties.method)
  max(abs(emp - ellsmith2(t, 1 - t, a)))
}

fit_table <- function(object, detail = FALSE) {
  tab <- data.frame(k = object$k, a = object$a, se = object$se, theta = object$theta)
  if (!is.null(object$k.chosen)) tab$chosen <- ifelse(object$k == object$k.chosen, "*", "")
  if (detail) {
    tab$stdf <- object$empirical
    tab$pickands.gap <- mapply(pickands_gap, k = object$k, a = object$a,
                               MoreArgs = list(object = object))
  }
  tab$ties.x <- object$ties["x", ]
  tab$ties.y <- object$ties["y", ]
  tab
}

# The estimate with its asymptotic se and Wald interval at the chosen k
# (at each fitted k when k was given), theta beside it.
estimate_table <- function(object, level = 0.95) {
  ks <- fit_ks(object)
  j <- match(ks, object$k)
  z <- stats::qnorm((1 + level) / 2)
  tab <- data.frame(k = ks, a = object$a[j], se = object$se[j],
                    lower = pmax(object$a[j] - z * object$se[j], 0),
                    upper = object$a[j] + z * object$se[j], theta = object$theta[j])
  names(tab)[4:5] <- ci_names(level)
  tab
}

# A table of at most print_rows_max rows in full; a longer one (a given
# grid of k) by its first print_rows_head rows and a count of the rest.
print_rows_max <- 20L
print_rows_head <- 10L
print_rows <- function(tab, digits, what) {
  if (nrow(tab) <= print_rows_max) return(print(tab, digits = digits, row.names = FALSE))
  print(tab[seq_len(print_rows_head), , drop = FALSE], digits = digits, row.names = FALSE)
  cat("... and ", nrow(tab) - print_rows_head, " more ", what, "; as.data.frame() for all\n", sep = "")
}

print_call <- function(call) cat("Call: ", paste(deparse(call), collapse = "\n"), "\n", sep = "")

print.fitsmith2 <- function(x, digits = 4L, ...) {
  print_call(x$call)
  lik <- inherits(x, "likfit2")
  cat("Smith model, ", if (lik) "censored likelihood" else "moment", " estimate of a from ",
      x$n, " pairs (ties \"", x$ties.method, "\")\n",
      if (!is.null(x$k.chosen))
        paste0("k chosen by estimated mean squared error among ", length(x$k), " on a path\n"),
      sep = "")
  tab <- estimate_table(x)
  print_rows(tab, digits, "k")
  cat("se ", if (lik) "sandwich" else "asymptotic", ", interval Wald (a +- 1.96 se, cut at 0)",
      if (length(x$k) > 1L) "; the path: summary()", "\n", sep = "")
  if (!is.null(x$bias)) cat(bias_line(x))
  j <- match(pick_k(x), x$k)
  if (any(x$ties[, j] > 0)) {
    nm <- pair_names(x)
    cat("ties at k = ", x$k[j], ": ", x$ties["x", j], " and ", x$ties["y", j],
        " tied values among the k largest of ", nm[1L], " and ", nm[2L], "\n", sep = "")
  }
  cat(theta_line(theta_free(x$data, x$k[j], x$ties.method), x$theta[j]))
  cat(eta_message(x$eta), "\n", sep = "")
  invisible(x)
}

# The fit's estimate with bootstrap intervals (R replicates, percentile;
# R = 0 gives the Wald intervals of print) and the path over k with the
# Pickands gap at each k.
summary.fitsmith2 <- function(object, R = 200L, level = 0.95, cl = NULL, ...) {
  est <- estimate_table(object, level)
  R <- if (identical(R, 0) || identical(R, 0L)) 0L else check_boot(level, R)
  if (R > 0L) {
    ci <- confint(object, "a", level = level, R = R, cl = cl)
    reps <- attr(ci, "replicates")
    est$boot.se <- apply(reps, 2L, function(v) stats::sd(v[is.finite(v)]))
    est[4:5] <- unclass(ci)[, 1:2]
  }
  structure(list(call = object$call, n = object$n, ties.method = object$ties.method,
                 estimate = est, R = R, level = level,
                 table = fit_table(object, detail = TRUE), eta = object$eta,
                 k.chosen = object$k.chosen, bias = object$bias,
                 likelihood = inherits(object, "likfit2")),
            class = "summary.fitsmith2")
}

print.summary.fitsmith2 <- function(x, digits = 6L, ...) {
  print_call(x$call)
  lik <- isTRUE(x$likelihood)
  if (lik)
    cat("\nPairwise censored likelihood of the Smith (Huesler-Reiss) model, started from\n",
        "the moment estimate; its se from the sandwich of the composite likelihood.\n", sep = "")
  else
    cat("\nMoment estimator of the Smith model: M(a) = 1/2 + int_0^1 (1 - t) I3(t, a) dt\n",
        "set equal to stdf, the integral of the empirical stable tail dependence function.\n",
        sep = "")
  cat("n = ", x$n, " pairs, ties \"", x$ties.method, "\"; theta = 2 pnorm(a/2).\n\n", sep = "")
  cat(if (!is.null(x$k.chosen)) "Estimate at the k chosen by estimated mean squared error"
      else "Estimate at each k",
      "\nwith its ", if (lik) "sandwich" else "asymptotic", " se and ",
      if (x$R > 0L) paste0(100 * x$level, "% percentile intervals from ", x$R,
                           if (lik) " bootstrap replicates\nover rows, each refitted"
                           else " bootstrap replicates\nover pairs",
                           " (boot.se: their sd):")
      else paste0(100 * x$level, "% Wald intervals:"), "\n", sep = "")
  print(x$estimate, digits = 4L, row.names = FALSE)
  cat("\nPath over k. se: ", if (lik && !is.null(x$k.chosen)) lik_path_se_note
      else if (lik) "sandwich standard error;\n"
      else "asymptotic standard error sigma(a)/sqrt(k)\n(Einmahl, Krajina and Segers, 2008);\n",
      "pickands.gap: largest |A_hat(t) - A(t)| between the empirical and the fitted\n",
      "Pickands function; ties.x, ties.y: tied values among the k largest.\n", sep = "")
  if (!is.null(x$bias))
    cat(bias_line(x), "a, se and stdf are the corrected ones; se sqrt(V(a) h' Sigma h) / M'(a)\n",
        sep = "")
  if (!is.null(x$k.chosen))
    cat("*: k chosen by estimated mean squared error (k = ", x$k.chosen, ")\n", sep = "")
  cat("\n")
  print(x$table, digits = digits, row.names = FALSE)
  cat("\n", eta_message(x$eta), "\n", sep = "")
  invisible(x)
}

# The estimate: at the chosen k when k was chosen, else at each k.
coef.fitsmith2 <- function(object, ...) {
  if (!is.null(object$k.chosen)) return(c(a = object$a[object$k == object$k.chosen]))
  stats::setNames(object$a, if (length(object$k) == 1L) "a" else paste0("a[k=", object$k, "]"))
}

# The asymptotic variance sigma(a)^2 / k at one k (Einmahl, Krajina and
# Segers, 2008), from the table of V(a) = Var(int int B).
vcov.fitsmith2 <- function(object, which.k = NULL, ...) {
  k <- pick_k(object, which.k)
  matrix(object$se[object$k == k]^2, 1L, 1L, dimnames = list("a", "a"))
}

nobs.fitsmith2 <- function(object, ...) object$n

# The moment equation is solved exactly, so the fitted integral equals the
# empirical one and its residual is zero by construction: neither tells
# anything, and NULL would hide that.
fitted.fitsmith2 <- function(object, ...) {
  stop_arg("a moment fit has no fitted values: M(a) equals the empirical integral by ",
           "construction; see summary() for the Pickands gap, or pjoint()")
}

residuals.fitsmith2 <- function(object, ...) {
  stop_arg("a moment fit has no residuals: M(a) equals the empirical integral by ",
           "construction; see summary() for the Pickands gap")
}
