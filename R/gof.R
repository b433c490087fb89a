# Goodness of fit of the Smith model: the Cramer-von Mises distance
#   T = k int int (lhat(x, y) - l_a(x, y))^2 dx dy   over [0, 1]^2
# between the empirical and the fitted stable tail dependence functions,
# with a parametric bootstrap p-value: samples of the same size from the
# fitted model, each refitted at the same k, give the null law of T with a
# estimated, as for the data.  The integral is the midpoint rule on a grid
# of m x m cells.
gof_grid <- 20L

# The chosen k balances the bias of a-hat against its sd, and the test sees
# that bias in lhat too, which the exactly max-stable bootstrap samples do
# not have.  The test's null law needs sqrt(k) times the bias to vanish,
# that is k of smaller order than the k of least mean squared error, so by
# default it works at the fitted k nearest this share of the chosen one: a
# bias linear in k/n is then 2^(3/2) times smaller against the sd.
gof_k_share <- 1 / 2
gof_k <- function(fit, which.k) {
  if (!is.null(which.k) || is.null(fit$k.chosen)) return(pick_k(fit, which.k))
  fit$k[which.min(abs(log(fit$k / (gof_k_share * fit$k.chosen))))]
}

gof_cells <- function() (seq_len(gof_grid) - 0.5) / gof_grid

gof_statistic <- function(data, k, a, ties) {
  t <- gof_cells()
  g <- expand.grid(x = t, y = t)
  k * mean((ellemp(g$x, g$y, data, k, ties.method = ties) - ellsmith2(g$x, g$y, a))^2)
}

# The same statistic from a tail (a simulated one): pair i counts at cell
# (x, y) unless its ranks are at most c(x) and c(y), c(t) = n + 1/2 - k t,
# so the counts of all cells are m minus one cross product of the
# matrices P(rank <= c): 0/1 without ties, and then exact in floating
# point, as ellemp() counts.
gof_statistic_tail <- function(tail, k, a) {
  t <- gof_cells()
  c <- tail$n + 0.5 - k * t
  below1 <- vapply(c, function(cj) p_below(tail$r1, tail$h1, cj), numeric(length(tail$r1)))
  below2 <- vapply(c, function(cj) p_below(tail$r2, tail$h2, cj), numeric(length(tail$r2)))
  lhat <- (length(tail$r1) - as.vector(crossprod(below1, below2))) / k
  g <- expand.grid(x = t, y = t)
  k * mean((lhat - ellsmith2(g$x, g$y, a))^2)
}

# The tail of n pairs from the Smith model above a level t on the unit
# Frechet scale, simulated without the rest of the sample.  With the
# representation of rsmith2, Z = max_i zeta_i (1, W_i), W = exp(a N - a^2/2),
# a pair has a coordinate above t exactly when some point has
# zeta max(1, W) > t, which happens with probability 1 - exp(-theta/t),
# theta = E max(1, W) = 2 Phi(a/2); those points are Poisson(theta/t) in
# number, at least one, and above t the pair is their maximum.  A point's
# law is tilted by max(1, W): half the mass has W <= 1 (N normal, below
# a/2), half W > 1 (N normal with mean a, above a/2), and zeta max(1, W) =
# t / U.  Coordinates at most t stay below every coordinate above t, the
# only order the tail needs.  NULL when fewer than K values of a variable
# lie above t.
rsmith2_tail <- function(n, a, t, K) {
  theta <- 2 * stats::pnorm(a / 2)
  lam <- theta / t
  N <- stats::rbinom(1L, n, -expm1(-lam))
  M <- stats::qpois(stats::runif(N, stats::dpois(0, lam), 1), lam)  # zero-truncated
  owner <- rep.int(seq_len(N), M)
  P <- length(owner)
  low <- stats::runif(P) < 0.5
  q <- stats::runif(P)
  half <- stats::pnorm(a / 2)
  # Inverse normal distribution functions of the two truncated halves.
  z <- ifelse(low, stats::qnorm(q * half), a - stats::qnorm(q * half))
  lw <- a * z - a^2 / 2                        # log W
  top <- t / stats::runif(P)                   # zeta max(1, W)
  z1 <- top * exp(-pmax(lw, 0))
  z2 <- top * exp(pmin(lw, 0))
  # Each pair's maximum over its points: assigned in increasing order, the
  # largest is written last.
  x <- y <- numeric(N)
  o <- order(z1, method = "radix"); x[owner[o]] <- z1[o]
  o <- order(z2, method = "radix"); y[owner[o]] <- z2[o]
  if (sum(x > t) < K || sum(y > t) < K) return(NULL)
  list(x = x, y = y, N = N)
}

# The tail of one bootstrap sample, ranked as a sample of n: ranks within
# the simulated pairs plus n - N, the pairs below t lying lower.
gof_tail <- function(n, a, k, ties) {
  depth <- min(n, ceiling(k + 8 * sqrt(k) + 32))
  if (2 * depth < n && a > 0 && is.finite(a)) {
    s <- rsmith2_tail(n, a, -1 / log1p(-depth / n), k)
    if (!is.null(s)) {
      tail <- rank_tail(s$x, s$y, k, ties)
      shift <- n - s$N
      tail$r1 <- tail$r1 + shift; tail$r2 <- tail$r2 + shift
      tail$n <- n
      return(tail)
    }
  }
  z <- rsmith2(n, a)
  rank_tail(z[, 1L], z[, 2L], k, ties)
}

gof <- function(fit, which.k = NULL, R = 200L, B, cl = NULL) {
  name <- "R"
  if (!missing(B)) {
    warning("`B` is deprecated: the bootstrap size is `R`, as in every bootstrap of the ",
            "package", call. = FALSE)
    R <- B
    name <- "B"
  }
  R <- check_reps(R, name)
  check_cluster(cl)
  if (inherits(fit, "fitev2")) return(gof_family(fit, R, cl))
  if (!inherits(fit, "fitsmith2")) stop_arg("`fit` must be a fit of fitsmith2() or fitev2()")
  k <- gof_k(fit, which.k)
  # The null distribution refits the plain moment estimator, so a
  # corrected fit is tested at its plain estimate and a likelihood fit at
  # the moment estimate of its integral.
  j <- fit$k == k
  a <- if (!is.null(fit$uncorrected)) fit$uncorrected$a[j]
       else if (inherits(fit, "likfit2")) solve_ends(fit$empirical[j], k, roots = TRUE)[1L, ]
       else fit$a[j]
  stat <- gof_statistic(fit$data, k, a, fit$ties.method)
  null <- refit_draws(R, function() gof_tail(fit$n, a, k, fit$ties.method), cl, k = k,
                      refit = gof_refit)
  # k and R are whole numbers, a is not: print.htest formats the
  # parameters together, so a goes with the estimate.
  structure(list(statistic = c(CvM = stat), parameter = c(k = k, R = R), estimate = c(a = a),
                 p.value = (1 + sum(null >= stat)) / (R + 1),
                 method = "Cramer-von Mises test of the Smith model, parametric bootstrap",
                 data.name = gof_data_name(fit$call), null = null),
            class = "htest")
}

# The test of a family of fitev2(), laid out as the Smith model's: k and R
# as the parameters, the fitted parameters as the estimate and the data as
# the fit was given.  The method names the family alone, so that
# print.htest keeps it on one line (it wraps at 90% of the width) for the
# longest title.
gof_family <- function(fit, R, cl = NULL) {
  g <- gof_ev2(fit, R, cl)
  g$parameter <- c(k = fit$k, R = R)
  g$estimate <- ev2_tested_par(fit)
  g$method <- paste0("Cramer-von Mises test of the ", fit_family(fit)$title, " model")
  g$data.name <- gof_data_name(fit$call)
  g
}

# The statistic of a simulated tail, a fitted again at k.
gof_refit <- function(tail, k) {
  ab <- solve_ends(stdf_tail(tail, k), k, exact = FALSE, warn = FALSE)
  gof_statistic_tail(tail, k, ab)
}

# What the fit was given: "x" for a two-column x, "x and y" for two vectors.
gof_data_name <- function(call) {
  nm <- paste(deparse(call$x), collapse = "")
  if (!is.null(call$y)) nm <- paste(nm, "and", paste(deparse(call$y), collapse = ""))
  nm
}
