# Size and power of gof(), the Cramer-von Mises test of the Smith model
# with a parametric bootstrap p-value (R = 200), at the 5% level, n = 10^4,
# at gof's default k (the fitted k nearest half the k fitsmith2() chooses),
# and for comparison at the chosen k itself and at k = 500.
#   size: Smith samples (rsmith2, exact), a = 1, and Smith samples plus
#         Exp(mean 2) noise (domain of attraction), each on at least 600
#         data sets, so that a rate near the bounds of the goal, 2-9%, is
#         told from noise (se about 1.1% at 8%, against 1.9% with 200);
#   power: the Marshall-Olkin mixture l(x, y) = lambda max(x, y) +
#         (1 - lambda)(x + y), lambda = 0.5, sampled exactly as
#         X = max(lambda W0, (1 - lambda) W1), Y = max(lambda W0, (1 - lambda) W2)
#         with the W unit Frechet; and the symmetric logistic model with
#         theta = 1.23 (evd::rbvevd, dep = log2(1.23)), which lies very
#         close to the Smith family.
# The peer is copula's gofEVCopula for the Huesler-Reiss copula (its
# parametric bootstrap, N = 100), on the same data, for the first 20 data
# sets of each row.
# The bootstrap simulates only the tail the statistic at k reads
# (rsmith2_tail in R/gof.R), with the law of a full sample's tail.
#   Rscript bench/gof.R [data sets] [size data sets] [cores]   (after make bench-deps)
suppressMessages(library(merovane, lib.loc = c("lib", .libPaths())))
has_evd <- requireNamespace("evd", quietly = TRUE)
has_copula <- requireNamespace("copula", quietly = TRUE)
args <- commandArgs(trailingOnly = TRUE)
R <- if (length(args)) as.integer(args[1]) else 200L
Rsize <- if (length(args) > 1L) as.integer(args[2]) else max(R, 600L)
Rp <- min(R, 20L)
cores <- if (length(args) > 2L) as.integer(args[3]) else min(4L, parallel::detectCores())
n <- 10000L
mo <- function() {
  lam <- 0.5
  W <- matrix(1 / rexp(3 * n), n)
  cbind(pmax(lam * W[, 1], (1 - lam) * W[, 2]), pmax(lam * W[, 1], (1 - lam) * W[, 3]))
}
designs <- list("Smith a = 1 (size)" = function() rsmith2(n, 1),
                "Smith a = 1 + noise (size)" = function() rsmith2(n, 1) + matrix(rexp(2 * n, 1 / 2), n),
                "Marshall-Olkin 0.5 (power)" = mo)
if (has_evd) designs[["logistic theta 1.23 (power)"]] <- function()
  evd::rbvevd(n, dep = log2(1.23), model = "log", mar1 = c(1, 1, 1))
cat(sprintf("n = %d, %d data sets for the size, %d for the power (peer: %d), rejection rate at 5%%\n",
            n, Rsize, R, if (has_copula) Rp else 0L))
cat(sprintf("%-30s %12s %10s %12s %10s %12s %14s\n", "design", "default k", "mean k",
            "k chosen", "mean k", "k = 500", "copula peer"))
for (name in names(designs)) {
  RNGkind("L'Ecuyer-CMRG"); set.seed(20261222)
  Rd <- if (grepl("size", name)) Rsize else R
  res <- parallel::mclapply(seq_len(Rd), function(i) {
    z <- designs[[name]]()
    f <- suppressWarnings(fitsmith2(z))
    g0 <- gof(f, R = 200)
    g1 <- gof(f, which.k = f$k.chosen, R = 200)
    g2 <- gof(suppressWarnings(fitsmith2(z, k = 500)), R = 200)
    peer <- if (has_copula && i <= Rp) {
      u <- copula::pobs(z)
      suppressWarnings(copula::gofEVCopula(copula::huslerReissCopula(), u, N = 100,
                                           verbose = FALSE)$p.value)
    } else NA
    c(g0$p.value < 0.05, g0$parameter[["k"]], g1$p.value < 0.05, f$k.chosen,
      g2$p.value < 0.05, peer < 0.05)
  }, mc.cores = cores, mc.set.seed = TRUE)
  res <- do.call(rbind, res)
  cat(sprintf("%-30s %11.1f%% %10.0f %11.1f%% %10.0f %11.1f%% %13.1f%%\n", name,
              100 * mean(res[, 1]), mean(res[, 2]), 100 * mean(res[, 3]), mean(res[, 4]),
              100 * mean(res[, 5]), 100 * mean(res[, 6], na.rm = TRUE)))
}
