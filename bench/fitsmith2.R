# Accuracy of fitsmith2() on rsmith2() samples, n = 10^4, k = 200, over
# replicates: bias, sd and RMSE of a for each true a, bias / sd, and the
# asymptotic sd sigma(a) / sqrt(k) beside the simulated sd.  Then
# the time of one fit of n = 10^5 pairs with k = 500, against the time of
# stdf() alone on the same data (the floor of any fit).
#   Rscript bench/fitsmith2.R [replicates]   (after make install; uses ./lib)
suppressMessages(library(merovane, lib.loc = c("lib", .libPaths())))
args <- commandArgs(trailingOnly = TRUE)
R <- if (length(args)) as.integer(args[1]) else 200L

set.seed(20261222)
cat(sprintf("n = 10^4, k = 200, %d replicates\n", R))
cat(sprintf("%6s %9s %9s %9s %9s %11s\n", "a", "bias", "sd", "RMSE", "bias/sd", "sigma/sqrt(k)"))
for (a in c(0.5, 1, 2, 4)) {
  est <- vapply(seq_len(R), function(i) fitsmith2(rsmith2(1e4, a), k = 200)$a, 0)
  b <- mean(est) - a; s <- sd(est)
  cat(sprintf("%6.1f %9.4f %9.4f %9.4f %9.2f %11.4f\n", a, b, s, sqrt(mean((est - a)^2)), b / s,
              asNamespace("merovane")$smith2_sd(a) / sqrt(200)))
}

z <- rsmith2(1e5, 1)
invisible(fitsmith2(z, k = 500))   # the model table is built once per session
best <- function(f) min(replicate(5, system.time(f())[["elapsed"]]))
tf <- best(function() fitsmith2(z, k = 500))
ts <- best(function() stdf(z, k = 500))
cat(sprintf("fit of n = 10^5, k = 500: %.3f s; stdf alone %.3f s; ratio %.1f\n", tf, ts, tf / ts))
