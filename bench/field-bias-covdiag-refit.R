# Is a bootstrap replicate of fitsmith(bias = "aggregated") the aggregated
# fit of its resampled rows?  On data sets of bench/field-bias.R's smith
# exact cell (5 x 5 grid, Sigma = [1.5 0.4; 0.4 0.8], the same seeds), a
# few rows drawn with replacement after seed + 0.5e6: the replicate's
# statistic (the one confint() runs, started at the fit's Sigma) against a
# full fitsmith() of those rows (from its own starts), entry by entry.
#   Rscript --vanilla bench/field-bias-covdiag-refit.R [n] [k] [replicates] [data set ...]
#   (after R CMD INSTALL -l lib .; defaults 5000 100 2 31:35)
suppressMessages(library(merovane, lib.loc = c("lib", .libPaths())))
args <- commandArgs(trailingOnly = TRUE)
n <- if (length(args) > 0) as.integer(args[1]) else 5000L
k <- if (length(args) > 1) as.integer(args[2]) else 100L
R <- if (length(args) > 2) as.integer(args[3]) else 2L
sets <- if (length(args) > 3) as.integer(args[-(1:3)]) else 31:35
stat <- get("boot_stat_smith", asNamespace("merovane"))
coord <- as.matrix(expand.grid(1:5, 1:5))
Sig <- matrix(c(1.5, 0.4, 0.4, 0.8), 2)
cat(sprintf("covdiag-refit: n = %d, k = %d, %d replicates of data sets %s\n", n, k, R,
            paste(range(sets), collapse = "-")))
cat("| data set | replicate | s11 replicate - refit | s12 | s22 |\n|---|---|---|---|---|\n")
worst <- 0
for (i in sets) {
  seed <- 20270102 + 2e6 + 10 * n + i
  set.seed(seed)
  z <- rsmith(n, coord, Sig)
  a <- suppressWarnings(fitsmith(z, coord, k = k, bias = "aggregated"))
  p <- a$pairs
  sp <- list(i = p$i, j = p$j, X = cbind(p$h1^2, 2 * p$h1 * p$h2, p$h2^2), dist = p$dist)
  set.seed(seed + 0.5e6)
  for (r in seq_len(R)) {
    rows <- sample(n, replace = TRUE)
    d <- stat(z, rows, sp, a$k, a$ties.method, solve(a$Sigma), a$bias) -
      coef(suppressWarnings(fitsmith(z[rows, ], coord, k = k, bias = "aggregated")))
    worst <- max(worst, abs(d))
    cat(sprintf("| %d | %d | %+.2e | %+.2e | %+.2e |\n", i, r, d[1], d[2], d[3]))
  }
}
cat(sprintf("largest |replicate - refit|: %.2e\n", worst))
