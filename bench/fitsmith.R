# Accuracy and time of fitsmith() on rsmith() samples: d = 20 sites on a
# 5 x 4 grid, n = 10^4, k = 200, Sigma = [1.5 0.4; 0.4 0.8].  Prints the
# bias and RMSE of Sigma's entries over replicates and the time of one fit.
# The comparison with SpatialExtremes' pairwise-likelihood fit runs only
# where that package is installed.
#   Rscript bench/fitsmith.R [replicates]   (after make install; uses ./lib)
suppressMessages(library(merovane, lib.loc = c("lib", .libPaths())))
args <- commandArgs(trailingOnly = TRUE)
R <- if (length(args)) as.integer(args[1]) else 50L

coord <- as.matrix(expand.grid(x = 1:5, y = 1:4))
Sigma <- matrix(c(1.5, 0.4, 0.4, 0.8), 2L)
truth <- c(s11 = 1.5, s12 = 0.4, s22 = 0.8)
set.seed(20261222)
samples <- lapply(seq_len(R), function(i) rsmith(1e4, coord, Sigma))
times <- numeric(R)
est <- t(vapply(seq_len(R), function(i) {
  times[i] <<- system.time(f <- fitsmith(samples[[i]], coord, k = 200))[["elapsed"]]
  coef(f)
}, numeric(3)))
cat(sprintf("d = 20 sites, n = 10^4, k = 200, %d replicates (190 pairs each)\n", R))
cat(sprintf("%5s %7s %9s %9s %9s\n", "", "truth", "bias", "sd", "RMSE"))
for (p in names(truth)) {
  e <- est[, p]
  cat(sprintf("%5s %7.3f %9.4f %9.4f %9.4f\n", p, truth[[p]], mean(e) - truth[[p]], sd(e),
              sqrt(mean((e - truth[[p]])^2))))
}
cat(sprintf("time of one fit: median %.3f s (the first, which builds the model table, %.3f s)\n",
            median(times[-1]), times[1]))

if (requireNamespace("SpatialExtremes", quietly = TRUE)) {
  m <- min(R, 10L)
  t_se <- numeric(m); est_se <- matrix(NA_real_, m, 3L)
  for (i in seq_len(m)) {
    t_se[i] <- system.time(f <- SpatialExtremes::fitmaxstab(samples[[i]], coord, "gauss",
                                                           fit.marge = FALSE))[["elapsed"]]
    est_se[i, ] <- f$fitted.values[c("cov11", "cov12", "cov22")]
  }
  rmse <- function(e) sqrt(colMeans((e - matrix(truth, nrow(e), 3L, byrow = TRUE))^2))
  cat(sprintf("SpatialExtremes fitmaxstab on %d of the samples: median %.2f s per fit\n", m,
              median(t_se)))
  cat(sprintf("time ratio SpatialExtremes / fitsmith: %.1f\n", median(t_se) / median(times[-1])))
  cat("RMSE ratio SpatialExtremes / fitsmith (s11, s12, s22):",
      format(rmse(est_se) / rmse(est[seq_len(m), , drop = FALSE]), digits = 3), "\n")
} else {
  cat("SpatialExtremes is not installed: its comparison is skipped\n")
}
