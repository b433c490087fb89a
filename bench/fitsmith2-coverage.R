# Coverage of the 95% intervals of fitsmith2(): the bootstrap percentile
# interval (confint's default, R = 200) and the Wald interval from the
# asymptotic standard error, at a = 0.5, 1, 2, 4, n = 2000 and k = 40, 100,
# 200 (the design in which the percentile interval was first measured),
# 200 data sets each.  Smith samples (rsmith2, exact, so the truth is the
# simulator's a), and the same plus Exp(mean 2) noise (domain of
# attraction).  The peer: evd's fbvpot (censored likelihood of the
# Huesler-Reiss model at the 1 - k/n quantiles, with its Hessian-based
# standard errors) on the first 50 data sets at k = 100; its dep is 2/a.
#   Rscript bench/fitsmith2-coverage.R [data sets]   (after make bench-deps)
suppressMessages(library(merovane, lib.loc = c("lib", .libPaths())))
has_evd <- requireNamespace("evd", quietly = TRUE)
args <- commandArgs(trailingOnly = TRUE)
R <- if (length(args)) as.integer(args[1]) else 200L
Rp <- min(R, 50L)
# mclapply draws the data sets in this many chunks, one L'Ecuyer stream
# and one process each, so the figures depend on the number of chunks: it
# is fixed at the 14 the README's figures were run with, not taken from
# the machine's cores.
cores <- 14L
n <- 2000L; ks <- c(40L, 100L, 200L)
cat(sprintf("n = %d, %d data sets, 95%% intervals: coverage boot / wald (mean width boot / wald)\n", n, R))
cat(sprintf("%-8s %4s  %s   %s\n", "data", "a", paste(sprintf("%24s", paste("k =", ks)), collapse = ""),
            "evd fbvpot k = 100"))
for (noise in c(FALSE, TRUE)) for (a in c(0.5, 1, 2, 4)) {
  RNGkind("L'Ecuyer-CMRG"); set.seed(20261222)
  res <- parallel::mclapply(seq_len(R), function(i) {
    z <- rsmith2(n, a)
    if (noise) z <- z + matrix(rexp(2 * n, 1 / 2), n)
    f <- suppressWarnings(fitsmith2(z, k = ks))
    b <- confint(f, "a", R = 200)
    w <- confint(f, "a", type = "wald")
    peer <- if (has_evd && i <= Rp) tryCatch({
      th <- apply(z, 2, quantile, 1 - 100 / n)
      p <- evd::fbvpot(z, th, model = "hr", std.err = TRUE)
      est <- p$estimate[["dep"]]; se <- p$std.err[["dep"]]
      # a = 2/dep: the interval of dep mapped (decreasing).
      c(2 / (est + 1.96 * se) <= a && a <= 2 / max(est - 1.96 * se, 1e-12))
    }, error = function(e) NA) else NA
    c(b[, 1] <= a & a <= b[, 2], w[, 1] <= a & a <= w[, 2], b[, 2] - b[, 1], w[, 2] - w[, 1], peer)
  }, mc.cores = cores, mc.set.seed = TRUE)
  M <- do.call(rbind, res)
  m <- length(ks)
  cells <- vapply(seq_len(m), function(j) sprintf("%5.1f/%5.1f (%4.2f/%4.2f)",
                                                 100 * mean(M[, j]), 100 * mean(M[, m + j]),
                                                 mean(M[, 2 * m + j]), mean(M[, 3 * m + j])), "")
  cat(sprintf("%-8s %4g  %s   %5.1f%%\n", if (noise) "DoA" else "exact", a,
              paste(sprintf("%24s", cells), collapse = ""), 100 * mean(M[, 4 * m + 1], na.rm = TRUE)))
}
