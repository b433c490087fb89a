# How each ties method biases a on rounded data.  Samples from the Smith
# model (rsmith2, exact; the truth a is the simulator's), put on the
# Gumbel scale log(z) and rounded as measurements are, to 0.1 and to 0.5:
# the tail then holds many ties.  For each ties method: bias, sd and RMSE
# of a over replicates at n = 5000, k = 250, beside the unrounded data.
# The peer is evd's nonparametric Pickands estimator (abvnonpar, method
# "cfg", empirical margins) on the same rounded data, with
# a = 2 qnorm(A(1/2)), since theta = 2 A(1/2) = 2 Phi(a/2).
#   Rscript bench/ties.R [replicates]   (after make install; uses ./lib)
suppressMessages(library(merovane, lib.loc = c("lib", .libPaths())))
has_evd <- requireNamespace("evd", quietly = TRUE)
args <- commandArgs(trailingOnly = TRUE)
R <- if (length(args)) as.integer(args[1]) else 200L
n <- 5000L; k <- 250L
methods <- c("expected", "average", "first", "min", "max", "random")

set.seed(20261222)
cat(sprintf("n = %d, k = %d, %d replicates; data log(z) rounded to the given step\n", n, k, R))
cat(sprintf("%4s %6s %-14s %9s %9s %9s %8s\n", "a", "step", "method", "bias", "sd", "RMSE",
            "ties/k"))
for (a in c(1, 2)) {
  samples <- lapply(seq_len(R), function(i) log(rsmith2(n, a)))
  for (step in c(0, 0.1, 0.5)) {
    zs <- if (step == 0) samples else lapply(samples, function(z) round(z / step) * step)
    ms <- if (step == 0) "expected" else methods
    for (m in ms) {
      fits <- lapply(zs, function(z) suppressWarnings(fitsmith2(z, k = k, ties.method = m)))
      est <- vapply(fits, `[[`, 0, "a")
      ties <- mean(vapply(fits, function(f) mean(f$ties) / k, 0))
      cat(sprintf("%4g %6s %-14s %9.4f %9.4f %9.4f %8.2f\n", a, if (step) step else "none", m,
                  mean(est) - a, sd(est), sqrt(mean((est - a)^2)), ties))
    }
    if (has_evd && step > 0) {
      est <- vapply(zs, function(z) {
        A <- evd::abvnonpar(0.5, data = z, epmar = TRUE, method = "cfg")
        2 * qnorm(min(max(A, 0.5 + 1e-9), 1 - 1e-9))
      }, 0)
      cat(sprintf("%4g %6s %-14s %9.4f %9.4f %9.4f\n", a, step, "evd abvnonpar", mean(est) - a,
                  sd(est), sqrt(mean((est - a)^2))))
    }
  }
}
