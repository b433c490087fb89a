# The field bootstraps on a cluster: time of confint() serial and on a
# local PSOCK cluster of 4 workers (cl =), the speed-up, and a check that
# the intervals are identical (the resampling indices are drawn in this
# session, whatever cl).  5 x 5 grid at spacing 1, n = 2000, k = 100, all
# 300 pairs; fitsmith (Smith, Sigma = [1.5 0.4; 0.4 0.8]), fitbr (range 3,
# smooth 1.2) and fithr (Huesler-Reiss, d = 5, Gamma_ij = |i - j|).
#   Rscript bench/field-cluster.R [R]   (after make install; 4 workers)
if (dir.exists("lib")) .libPaths(c(normalizePath("lib"), .libPaths()))   # for the workers too
suppressMessages(library(merovane))
args <- commandArgs(trailingOnly = TRUE)
R <- if (length(args)) as.integer(args[1]) else 200L
el <- function(e) system.time(e)[["elapsed"]]
coord <- as.matrix(expand.grid(1:5, 1:5))
set.seed(1)
fits <- list(
  fitsmith = fitsmith(rsmith(2000, coord, matrix(c(1.5, 0.4, 0.4, 0.8), 2)), coord, k = 100),
  fitbr = fitbr(rbr(2000, coord, 3, 1.2), coord, k = 100),
  fithr = suppressMessages(fithr(rhr(2000, abs(outer(1:5, 1:5, "-"))), k = 100))
)
cl <- parallel::makePSOCKcluster(4L)
invisible(parallel::clusterCall(cl, function(p) .libPaths(p), .libPaths()))
cat(sprintf("confint(fit, R = %d): serial and cl = 4 workers\n", R))
cat(sprintf("%-9s %9s %9s %9s %10s\n", "fit", "serial s", "cl=4 s", "speed-up", "identical"))
for (nm in names(fits)) {
  set.seed(2); ts <- el(a <- suppressWarnings(confint(fits[[nm]], R = R)))
  set.seed(2); tc <- el(b <- suppressWarnings(confint(fits[[nm]], R = R, cl = cl)))
  cat(sprintf("%-9s %9.2f %9.2f %9.2f %10s\n", nm, ts, tc, ts / tc, identical(a, b)))
}
parallel::stopCluster(cl)
