# Coverage of confint() at the chosen k, its default for a fit that chose
# k: the bootstrap percentile interval (R = 200) and the Wald interval,
# 95%, at a = 0.5, 1, 2, n = 2000, k chosen by fitsmith2(); Smith samples
# (rsmith2, the truth is the simulator's a) and the same plus Exp(mean 2)
# noise (domain of attraction, where the truth is the limit's a).  The
# bootstrap holds k at the chosen value: the choice's own variability is
# not in the interval.  The peer: evd's fbvpot (censored likelihood of
# the Huesler-Reiss model, threshold at the 1 - k/n quantiles of the
# chosen k, Hessian-based standard error; dep = 2/a) on the same data.
#   Rscript bench/confint-chosen.R [data sets] [cores]
suppressMessages(library(merovane, lib.loc = c("lib", .libPaths())))
has_evd <- requireNamespace("evd", quietly = TRUE)
args <- commandArgs(trailingOnly = TRUE)
N <- if (length(args) >= 1L) as.integer(args[1]) else 200L
cores <- if (length(args) >= 2L) as.integer(args[2]) else 1L
n <- 2000L
cat(sprintf(paste0("n = %d, %d data sets, 95%% intervals at the chosen k: coverage %% ",
                   "(mean width); evd fbvpot at the same k\n"), n, N))
cat(sprintf("%-8s %4s %8s %18s %18s %18s\n", "data", "a", "mean k", "bootstrap", "Wald",
            "evd fbvpot"))
for (noise in c(FALSE, TRUE)) for (a in c(0.5, 1, 2)) {
  RNGkind("L'Ecuyer-CMRG"); set.seed(20261224)
  res <- parallel::mclapply(seq_len(N), function(i) {
    z <- rsmith2(n, a)
    if (noise) z <- z + matrix(rexp(2 * n, 1 / 2), n)
    f <- suppressWarnings(fitsmith2(z))
    b <- confint(f, "a", R = 200)
    w <- confint(f, "a", type = "wald")
    peer <- if (has_evd) tryCatch({
      th <- apply(z, 2, quantile, 1 - f$k.chosen / n)
      p <- suppressWarnings(evd::fbvpot(z, th, model = "hr", std.err = TRUE))
      est <- p$estimate[["dep"]]; se <- p$std.err[["dep"]]
      lo <- 2 / (est + 1.96 * se); hi <- 2 / max(est - 1.96 * se, 1e-12)
      c(lo <= a && a <= hi, hi - lo)
    }, error = function(e) c(NA, NA)) else c(NA, NA)
    c(f$k.chosen, b[1] <= a && a <= b[2], b[2] - b[1], w[1] <= a && a <= w[2], w[2] - w[1], peer)
  }, mc.cores = cores, mc.set.seed = TRUE)
  M <- do.call(rbind, res)
  cell <- function(c, wd) {
    ok <- !is.na(M[, c])
    sprintf("%5.1f (%5.3f)", 100 * mean(M[ok, c]), mean(M[ok, wd][is.finite(M[ok, wd])]))
  }
  cat(sprintf("%-8s %4.1f %8.0f %18s %18s %18s\n", if (noise) "+noise" else "Smith", a,
              mean(M[, 1]), cell(2, 3), cell(4, 5), cell(6, 7)))
}
