# Asymptotic dependence: the coefficients chi(u) and chibar(u) over a grid
# of thresholds (Coles, Heffernan and Tawn, 1999), and the test of
# asymptotic dependence through Ledford and Tawn's (1996) coefficient of
# tail dependence eta.

# The margins as uniform scores: ranks / (n + 1), mid-ranks for ties so
# that the order of the rows does not matter.
uniform_scores <- function(v) rank(v, ties.method = "average") / (length(v) + 1)

# With C(u) = P(U <= u, V <= u) and Cbar(u) = P(U > u, V > u),
#   chi(u) = 2 - log C(u) / log u,   chibar(u) = 2 log(1 - u) / log Cbar(u) - 1.
# chi(u) -> chi, the tail dependence coefficient, and chibar(u) -> 1 under
# asymptotic dependence; under asymptotic independence chi = 0 and
# chibar < 1.  The intervals are the delta method on the binomial
# variances of the empirical C and Cbar (as in evd's chiplot).
taildep <- function(x, y, u = seq(0.5, 0.995, by = 0.005), level = 0.95, na.rm = FALSE) {
  p <- sample_pairs(x, if (!missing(y)) y, na.rm)
  u <- check_numeric(u, "u")
  if (!length(u) || anyNA(u) || any(u <= 0 | u >= 1))
    stop_arg("`u` must hold thresholds strictly between 0 and 1")
  check_boot(level, 2L)
  n <- length(p$x)
  U <- uniform_scores(p$x); V <- uniform_scores(p$y)
  z <- stats::qnorm((1 + level) / 2)
  C <- vapply(u, function(t) mean(U <= t & V <= t), 0)
  Cb <- vapply(u, function(t) mean(U > t & V > t), 0)
  chi <- 2 - log(C) / log(u)
  sd_chi <- sqrt(C * (1 - C) / n) / (C * abs(log(u)))
  chibar <- 2 * log(1 - u) / log(Cb) - 1
  sd_chibar <- abs(2 * log(1 - u) / (Cb * log(Cb)^2)) * sqrt(Cb * (1 - Cb) / n)
  # chibar is undefined where no pair exceeds u in both variables.
  chibar[Cb == 0] <- NA_real_; sd_chibar[Cb == 0] <- NA_real_
  out <- data.frame(u = u, chi = chi, chi.lower = chi - z * sd_chi, chi.upper = chi + z * sd_chi,
                    chibar = chibar, chibar.lower = chibar - z * sd_chibar,
                    chibar.upper = chibar + z * sd_chibar, joint = round(Cb * n))
  structure(out, level = level, n = n, class = c("taildep", "data.frame"))
}

plot.taildep <- function(x, ...) {
  op <- graphics::par(mfrow = c(1, 2))
  on.exit(graphics::par(op))
  d <- as.data.frame(unclass(x))
  band <- function(lo, hi) graphics::polygon(c(d$u, rev(d$u)), c(lo, rev(hi)),
                                           col = "grey85", border = NA)
  graphics::plot(d$u, d$chi, type = "n", ylim = c(-0.1, 1), xlab = "u", ylab = expression(chi(u)),
                 main = expression("Tail dependence " * chi(u)), ...)
  band(pmax(d$chi.lower, -0.1), pmin(d$chi.upper, 1))
  graphics::lines(d$u, d$chi)
  graphics::abline(h = 0, lty = 3)
  ok <- is.finite(d$chibar)
  graphics::plot(d$u[ok], d$chibar[ok], type = "n", ylim = c(-1, 1), xlab = "u",
                 ylab = expression(bar(chi)(u)), main = expression(bar(chi)(u) * ": 1 if dependent"),
                 ...)
  band(pmax(d$chibar.lower[ok], -1), pmin(d$chibar.upper[ok], 1))
  graphics::lines(d$u[ok], d$chibar[ok])
  graphics::abline(h = 1, lty = 3)
  invisible(x)
}

# The coefficient of tail dependence eta: with T = min(1/(1 - F1), 1/(1 - F2))
# on the empirical margins, P(T > t) is regularly varying with index
# -1/eta, and eta = 1 under asymptotic dependence.  Hill's estimator on the
# k largest T, eta = (1/k) sum_i log(T_(n-i+1) / T_(n-k)), has standard
# error eta/sqrt(k) (Ledford and Tawn, 1996).  The one-sided test of
# H0: eta = 1 rejects for small eta, standardised by the standard error
# under H0, 1/sqrt(k): under the alternative eta < 1 the estimated one is
# smaller and would reject the null's finite-sample bias (eta below 1 at
# any finite level for strong dependence) too often.  At n = 10^4 and
# k = 200 this took the Smith a = 2 rejection rate from 17% to 13%
# (bench/taildep.R).
eta_k <- function(n) max(10L, ceiling(n / 50))

eta_test <- function(x, y, k) {
  n <- length(x)
  k <- min(k, n - 1L)
  T <- pmin(1 / (1 - uniform_scores(x)), 1 / (1 - uniform_scores(y)))
  Ts <- sort(T, decreasing = TRUE, method = "radix")
  eta <- mean(log(Ts[seq_len(k)] / Ts[k + 1L]))
  se <- eta / sqrt(k)
  list(eta = eta, se = se, k = k, p.value = stats::pnorm((eta - 1) * sqrt(k)))
}

eta_message <- function(e) {
  if (e$p.value < 0.05)
    sprintf(paste0("Asymptotic dependence is REJECTED: eta = %.3f (se %.3f, top %d), p = %.2g.\n",
                   "The Smith model is asymptotically dependent and does not describe this tail; ",
                   "see taildep()."), e$eta, e$se, e$k, e$p.value)
  else sprintf("Asymptotic dependence is not rejected: eta = %.3f (se %.3f, top %d), p = %.2g.",
               e$eta, e$se, e$k, e$p.value)
}
