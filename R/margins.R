# Marginal tails: each margin is the empirical distribution up to a high
# threshold t and a generalised Pareto tail above it (Davison and Smith,
# 1990; Coles, 2001, ch. 4),
#   F(x) = 1 - zeta (1 + xi (x - t) / sigma)_+^(-1/xi),   x > t,
# with zeta = m / n the share of the m observations above t.  Below t,
# F(x) = #{x_i <= x} / n, which meets the tail continuously at F(t) = 1 - zeta.
# The GPD is fitted by evd's fpot (maximum likelihood, with its observed
# information for the standard errors).  The unit Frechet scale is
# z = -1 / log F(x), so that joint answers from the dependence fits, made
# on ranks, come back in the data's units.

fitmargins <- function(x, u = 0.9, npy = NULL) {
  x <- margin_data(x)
  d <- ncol(x)
  u <- check_margin_u(u, d)
  if (!is.null(npy)) npy <- check_npy(npy)
  fits <- lapply(seq_len(d), function(j) fit_margin(x[, j], u[j], colnames(x)[j]))
  structure(list(margins = fits, names = colnames(x), u = u, npy = npy, call = match.call()),
            class = "margins")
}

# A numeric matrix with a column per margin; a vector is one margin.
margin_data <- function(x) {
  x <- frame_numeric(x, "x")
  if (!is.numeric(x))
    stop_arg("`x` must be a numeric vector, matrix or data frame, not ", show_value(x))
  if (is.null(dim(x))) x <- matrix(x, ncol = 1L)
  if (is.null(colnames(x))) colnames(x) <- paste0("x", seq_len(ncol(x)))
  x
}

# The GPD needs enough exceedances for its two parameters; fewer than this
# and the maximum likelihood estimate is mostly noise.
gpd_min_exceed <- 10L
# The typical size of a shape estimate, for the optimiser's scaling.
gpd_shape_scale <- 0.1

fit_margin <- function(v, u, name) {
  v <- as.double(v[!is.na(v)])
  n <- length(v)
  if (any(v == Inf))
    stop_arg("margin \"", name, "\" has ", sum(v == Inf), " infinite value",
             if (sum(v == Inf) > 1L) "s", ": a generalised Pareto tail needs finite exceedances")
  s <- sort(v, method = "radix")
  # The threshold is an order statistic, so that zeta = m / n is exact.
  t <- s[max(1L, below_u(n, u))]
  m <- sum(v > t)
  if (m < gpd_min_exceed)
    stop_arg("margin \"", name, "\" has ", counted(m, "observation"), " above its threshold (u = ",
             format(u), "): the GPD needs at least ", gpd_min_exceed, "; lower `u`")
  # The scale is in the data's units and the shape of order 0.1: BFGS from
  # fpot's defaults can stop well short of the maximum on a flat
  # likelihood, and so can a run scaled by the median excess when the tail
  # is very heavy (bench/margins.R).  Both are run; the higher likelihood
  # is kept.  fpot's standard errors need an invertible Hessian; where it
  # is not (shape near -1), the fit stands without them.
  scaled <- list(parscale = c(stats::median(v[v > t] - t), gpd_shape_scale))
  runs <- lapply(list(list(), scaled), function(ctl) {
    g <- tryCatch(suppressWarnings(evd::fpot(v, t, model = "gpd", control = ctl)),
                  error = function(e) NULL)
    if (is.null(g)) g <- tryCatch(suppressWarnings(evd::fpot(v, t, model = "gpd", std.err = FALSE,
                                                             control = ctl)),
                                  error = function(e) NULL)
    g
  })
  runs <- Filter(Negate(is.null), runs)
  # optim's steps and tolerances are absolute: with excesses far from unit
  # size (data in units of 1e-5 or 1e10) its Hessian is not invertible and
  # the search can stop short.  Then the excesses scaled by a power of two
  # near their median, which is exact, are fitted too, and the estimate,
  # deviance and covariance taken back to the data's units.
  usable <- function(vc) !is.null(vc) && all(is.finite(vc)) && all(diag(vc) > 0)
  best <- if (length(runs)) runs[[which.min(vapply(runs, `[[`, 0, "deviance"))]]
  if (is.null(best) || !usable(best$var.cov)) {
    s0 <- 2^round(log2(stats::median(v[v > t] - t)))
    g <- tryCatch(suppressWarnings(evd::fpot((v[v > t] - t) / s0, 0, model = "gpd")),
                  error = function(e) NULL)
    if (!is.null(g) && is.finite(s0) && s0 > 0) {
      g$estimate[["scale"]] <- g$estimate[["scale"]] * s0
      g$deviance <- g$deviance + 2 * m * log(s0)
      # Beyond about 1e154 or below 1e-154 the scale's variance is not a
      # double: no standard errors, as from a singular Hessian.
      if (!is.null(g$var.cov)) g$var.cov <- g$var.cov * outer(c(s0, 1), c(s0, 1))
      if (!usable(g$var.cov)) g$var.cov <- NULL
      # At the same maximum to rounding, the run with standard errors.
      if (is.null(best) || g$deviance < best$deviance ||
          !is.null(g$var.cov) && g$deviance <= best$deviance + 1e-6 * abs(best$deviance))
        best <- g
    }
  }
  if (is.null(best)) stop_arg("the GPD fit of margin \"", name, "\" failed")
  g <- best
  est <- g$estimate
  vc <- if (is.null(g$var.cov)) matrix(NA_real_, 2L, 2L) else g$var.cov
  dimnames(vc) <- list(c("scale", "shape"), c("scale", "shape"))
  list(name = name, n = n, threshold = t, exceed = m, zeta = m / n,
       scale = est[["scale"]], shape = est[["shape"]], vcov = vc, sorted = s,
       deviance = g$deviance, convergence = g$convergence)
}

# Upper-tail probability of one margin, 1 - F(x), and its inverse, for
# any GPD parameters (so that the bootstrap can redraw them).
margin_sf <- function(mg, x, scale = mg$scale, shape = mg$shape, zeta = mg$zeta,
                      lower = FALSE) {
  out <- rep(NA_real_, length(x))
  ok <- !is.na(x)
  hi <- ok & x > mg$threshold
  lo <- ok & !hi
  # Below the threshold: the empirical distribution, #{x_i <= x} / n.
  Fe <- findInterval(x[lo], mg$sorted) / mg$n
  out[lo] <- if (lower) Fe else 1 - Fe
  y <- (x[hi] - mg$threshold) / scale
  sf <- zeta * if (abs(shape) < 1e-12) exp(-y) else pmax(1 + shape * y, 0)^(-1 / shape)
  out[hi] <- if (lower) 1 - sf else sf
  out
}

margin_quantile <- function(mg, p, scale = mg$scale, shape = mg$shape, zeta = mg$zeta) {
  # p: upper-tail probabilities.
  out <- rep(NA_real_, length(p))
  ok <- !is.na(p)
  hi <- ok & p < zeta
  lo <- ok & !hi
  out[lo] <- mg$sorted[pmin(pmax(ceiling(mg$n * (1 - p[lo])), 1L), mg$n)]
  r <- zeta / p[hi]
  out[hi] <- mg$threshold + scale * if (abs(shape) < 1e-12) log(r) else (r^shape - 1) / shape
  out
}

# Points as a matrix with a column per margin: a matrix or data frame as
# given; with several margins a vector is one point (a value per margin, or
# one value for all), with one margin a column.
margin_points <- function(x, d, name) {
  if (is.data.frame(x)) x <- as.matrix(x)
  x <- check_numeric(x, name)
  if (is.null(dim(x)))
    x <- if (d == 1L) matrix(x, ncol = 1L)
         else if (length(x) == 1L) matrix(x, 1L, d)
         else if (length(x) == d) matrix(x, 1L)
         else stop_arg("`", name, "` must be a matrix with a column per margin (", d,
                       "), one value per margin or one value for all, not ", show_value(x))
  if (ncol(x) != d)
    stop_arg("`", name, "` must have a column per margin (", d, "), not ", ncol(x))
  x
}

check_margins <- function(margins) {
  if (!inherits(margins, "margins"))
    stop_arg("`margins` must be a fit of fitmargins(), not ", show_value(margins))
  margins
}

# Margins are applied by position.  Fitted to the fit's own variables in
# another order they would put each variable's tail on the other's levels,
# so that order is refused; other names (margins of other data) are the
# caller's to judge.
check_margin_order <- function(margins, vars) {
  check_margins(margins)
  if (is.null(vars) || anyDuplicated(vars)) return(invisible(margins))
  m <- margins$names
  if (length(m) == length(vars) && !identical(m, vars) && setequal(m, vars))
    stop_arg("`margins` were fitted to the variables in the order ", paste(m, collapse = ", "),
             ", and the fit's are ", paste(vars, collapse = ", "), ": fit the margins in the ",
             "fit's order, as fitmargins(data[, c(", paste0("\"", vars, "\"", collapse = ", "),
             ")])")
  invisible(margins)
}

pmargins <- function(q, margins, scale = c("probability", "frechet"), lower.tail = TRUE) {
  check_margins(margins)
  scale <- match.arg(scale)
  x <- margin_points(q, length(margins$margins), "q")
  lower <- lower.tail && scale == "probability"
  pr <- vapply(seq_len(ncol(x)), function(j)
    margin_sf(margins$margins[[j]], x[, j], lower = lower), numeric(nrow(x)))
  pr <- matrix(pr, nrow(x), dimnames = list(NULL, margins$names))
  # -1/log F = -1/log1p(-sf) keeps its accuracy far in the tail.
  if (scale == "frechet") -1 / log1p(-pr) else pr
}

qmargins <- function(p, margins, scale = c("probability", "frechet"), lower.tail = TRUE) {
  check_margins(margins)
  scale <- match.arg(scale)
  p <- margin_points(p, length(margins$margins), "p")
  sf <- if (scale == "frechet") {
    if (any(p <= 0, na.rm = TRUE)) stop_arg("`p` on the Frechet scale must be positive")
    -expm1(-1 / p)
  } else {
    if (any(p < 0 | p > 1, na.rm = TRUE))
      stop_arg("`p` must hold probabilities in [0, 1]; found ", show_value(p[p < 0 | p > 1]))
    if (lower.tail) 1 - p else p
  }
  out <- vapply(seq_len(ncol(p)), function(j) margin_quantile(margins$margins[[j]], sf[, j]),
                numeric(nrow(p)))
  matrix(out, nrow(p), dimnames = list(NULL, margins$names))
}

# The level exceeded on average once in `period` years, with npy
# observations a year: upper-tail probability 1 / (period npy) per
# observation (Coles, 2001, sec. 4.3.3).
rlevels <- function(margins, period, npy = margins$npy) {
  check_margins(margins)
  if (is.null(npy)) stop_arg("`npy` (observations per year) is needed for return levels")
  npy <- check_npy(npy)
  period <- check_period(period)
  out <- qmargins(matrix(period_prob(period, npy, upto1 = TRUE), length(period),
                         length(margins$margins)),
                  margins, lower.tail = FALSE)
  rownames(out) <- paste0(format(period, trim = TRUE), "-year")
  out
}

print.margins <- function(x, digits = 4L, ...) {
  cat("Marginal tails: empirical below the threshold, generalised Pareto above",
      if (!is.null(x$npy)) paste0(" (", format(x$npy, digits = 4), " observations a year)"),
      "\n", sep = "")
  print(as.data.frame(x), digits = digits, row.names = FALSE)
  invisible(x)
}

as.data.frame.margins <- function(x, row.names = NULL, optional = FALSE, ...) {
  g <- function(f) vapply(x$margins, f, 0)
  data.frame(margin = x$names, n = g(function(m) m$n), threshold = g(function(m) m$threshold),
             exceed = g(function(m) m$exceed), zeta = g(function(m) m$zeta),
             scale = g(function(m) m$scale), se.scale = g(function(m) sqrt(m$vcov[1, 1])),
             shape = g(function(m) m$shape), se.shape = g(function(m) sqrt(m$vcov[2, 2])),
             stringsAsFactors = FALSE)
}

# A margin refitted to a bootstrap resample v at the same u, from the
# original estimate (one quick run): the tail a replicate stands for.
# NULL where the fit fails.
refit_margin <- function(mg, v, u) {
  n <- length(v)
  s <- sort(v, method = "radix")
  t <- s[max(1L, below_u(n, u))]
  if (sum(v > t) < gpd_min_exceed) return(NULL)
  g <- tryCatch(suppressWarnings(evd::fpot(v, t, model = "gpd", std.err = FALSE,
                                           start = list(scale = mg$scale, shape = mg$shape))),
                error = function(e) NULL)
  if (is.null(g)) return(NULL)
  list(n = n, threshold = t, zeta = sum(v > t) / n, scale = g$estimate[["scale"]],
       shape = g$estimate[["shape"]], sorted = s)
}
