# The test of asymptotic dependence that fitsmith2() reports (eta = 1,
# Hill's estimator on the n/50 largest of T = min(1/(1 - F1), 1/(1 - F2)),
# one-sided 5% with the standard error under eta = 1, 1/sqrt(k)), over
# 400 data sets (by default) at n = 10^4: the share of samples
# flagged as asymptotically independent.  Bivariate normal samples with
# rho = 0.5 and 0.8 are asymptotically independent (the truth: eta =
# (1 + rho)/2 < 1); Smith samples (rsmith2, exact) with a = 0.5, 1, 2 are
# asymptotically dependent.  Goals: at least 90% and 75% for the normals,
# at most 5% for a = 0.5 and 1, at most 15% for a = 2.  Also, Smith samples
# plus Exp(mean 2) noise (domain of attraction).  The peer: evd's chiplot
# on the same data, flagging when the upper end of its interval for
# chibar(0.98) lies below 1.
#   Rscript bench/taildep.R [data sets]   (after make bench-deps)
suppressMessages(library(merovane, lib.loc = c("lib", .libPaths())))
has_evd <- requireNamespace("evd", quietly = TRUE)
args <- commandArgs(trailingOnly = TRUE)
R <- if (length(args)) as.integer(args[1]) else 400L
n <- 10000L
normal <- function(rho) function() { x <- rnorm(n); cbind(x, rho * x + sqrt(1 - rho^2) * rnorm(n)) }
designs <- list("normal rho = 0.5" = normal(0.5), "normal rho = 0.8" = normal(0.8),
                "Smith a = 0.5" = function() rsmith2(n, 0.5), "Smith a = 1" = function() rsmith2(n, 1),
                "Smith a = 2" = function() rsmith2(n, 2),
                "Smith a = 1 + noise" = function() rsmith2(n, 1) + matrix(rexp(2 * n, 1 / 2), n),
                "Smith a = 2 + noise" = function() rsmith2(n, 2) + matrix(rexp(2 * n, 1 / 2), n))
set.seed(20261222)
cat(sprintf("n = %d, %d data sets; share flagged as asymptotically independent\n", n, R))
cat(sprintf("%-22s %10s %10s %16s\n", "design", "eta test", "mean eta", "evd chibar(0.98)"))
for (name in names(designs)) {
  res <- t(vapply(seq_len(R), function(i) {
    z <- designs[[name]]()
    e <- merovane:::eta_test(z[, 1], z[, 2], merovane:::eta_k(n))
    peer <- if (has_evd) {
      # chiplot always draws: to a null device.  Its middle threshold is 0.98.
      grDevices::pdf(NULL)
      cp <- evd::chiplot(z, which = 2, qlim = c(0.975, 0.985), nq = 3)
      grDevices::dev.off()
      cp$chibar[2, "chibupp"] < 1
    } else NA
    c(e$p.value < 0.05, e$eta, peer)
  }, numeric(3)))
  cat(sprintf("%-22s %9.0f%% %10.3f %15.0f%%\n", name, 100 * mean(res[, 1]), mean(res[, 2]),
              100 * mean(res[, 3])))
}
