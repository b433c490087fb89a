# Goodness of fit of the Smith model: the Cramer-von Mises distance
#   T = k int int (lhat(x, y) - l_a(x, y))^2 dx dy   over [0, 1]^2
# between the empirical and the fitted stable tail dependence functions,
# with a parametric bootstrap p-value: samples of the same size from the
# fitted model (rsmith2), each refitted at the same k, give the null law
# of T with a estimated, as for the data.  The integral is the midpoint
# rule on a grid of m x m cells.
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

gof_statistic <- function(data, k, a, ties) {
  t <- (seq_len(gof_grid) - 0.5) / gof_grid
  g <- expand.grid(x = t, y = t)
  k * mean((ellemp(g$x, g$y, data, k, ties.method = ties) - ellsmith2(g$x, g$y, a))^2)
}

gof <- function(fit, which.k = NULL, B = 200L) {
  if (inherits(fit, "fitev2")) return(gof_ev2(fit, B))
  if (!inherits(fit, "fitsmith2")) stop_arg("`fit` must be a fit of fitsmith2()")
  k <- gof_k(fit, which.k)
  B <- check_boot(0.95, B)
  a <- fit$a[fit$k == k]
  stat <- gof_statistic(fit$data, k, a, fit$ties.method)
  null <- vapply(seq_len(B), function(b) {
    z <- rsmith2(fit$n, a)
    ab <- solve_ends(stdf_ks(z[, 1L], z[, 2L], k, fit$ties.method), k, exact = FALSE, warn = FALSE)
    gof_statistic(z, k, ab, fit$ties.method)
  }, 0)
  structure(list(statistic = c(CvM = stat), parameter = c(k = k, a = a),
                 p.value = (1 + sum(null >= stat)) / (B + 1),
                 method = sprintf("Cramer-von Mises test of the Smith model, parametric bootstrap (B = %d)", B),
                 data.name = deparse(fit$call$x), null = null),
            class = "htest")
}
