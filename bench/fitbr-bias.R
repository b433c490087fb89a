# Where the bias of fitbr()'s smooth comes from, and how much of it the
# bootstrap sees.  rbr() samples (exact, so the truth is the simulator's:
# range = 3, smooth = 1.2) on the 5 x 5 grid at spacing 1, all pairs.
#   1. Bias and sd at n = 2000 and 20000 with k/n = 5, 2.5 and 1%: a part
#      that grows with k/n and one that shrinks with k separate there.
#   2. At n = 2000, k = 100: the bootstrap's bias, mean(smooth*) - smooth^,
#      and its sd, against the bias and sd of the estimates.
#   Rscript bench/fitbr-bias.R [data sets]   (after make install)
suppressMessages(library(merovane, lib.loc = c("lib", .libPaths())))
args <- commandArgs(trailingOnly = TRUE)
nsets <- if (length(args) > 0) as.integer(args[1]) else 120L
# mclapply draws the data sets in this many chunks, one L'Ecuyer stream
# and one process each, so the figures depend on the number of chunks: it
# is fixed at the 14 the README's figures were run with, not taken from
# the machine's cores.
cores <- 14L
coord <- as.matrix(expand.grid(1:5, 1:5))
RNGkind("L'Ecuyer-CMRG"); set.seed(7)
des <- expand.grid(n = c(2000, 20000), kf = c(0.05, 0.025, 0.01))
cat(sprintf("%d data sets per row\n", nsets))
des$bias <- des$se <- NA_real_
for (r in seq_len(nrow(des))) {
  n <- des$n[r]; k <- n * des$kf[r]
  est <- do.call(rbind, parallel::mclapply(seq_len(nsets), function(i) {
    coef(suppressWarnings(fitbr(rbr(n, coord, 3, 1.2), coord, k = k)))
  }, mc.cores = cores, mc.set.seed = TRUE))
  cat(sprintf("n = %5d k = %4d: smooth bias %+.4f (se %.4f) sd %.4f; range bias %+.3f sd %.3f\n",
              n, k, mean(est[, 2]) - 1.2, stats::sd(est[, 2]) / sqrt(nsets), stats::sd(est[, 2]),
              mean(est[, 1]) - 3, stats::sd(est[, 1])))
  des$bias[r] <- mean(est[, 2]) - 1.2; des$se[r] <- stats::sd(est[, 2]) / sqrt(nsets)
}
bf <- stats::coef(stats::lm(bias ~ 0 + kf + I(1 / (n * kf)), des, weights = 1 / se^2))
cat(sprintf("weighted fit: bias of smooth = %.3f k/n %+.3f / k\n", bf[1], bf[2]))
res <- do.call(rbind, parallel::mclapply(seq_len(nsets), function(i) {
  f <- suppressWarnings(fitbr(rbr(2000, coord, 3, 1.2), coord, k = 100))
  b <- merovane:::boot_fitbr(f, 200L)
  c(est = coef(f)[["smooth"]], bbias = mean(b$t[, 2]) - coef(f)[["smooth"]], bsd = stats::sd(b$t[, 2]))
}, mc.cores = cores, mc.set.seed = TRUE))
cat(sprintf("n = 2000, k = 100, R = 200: bootstrap bias of smooth %+.4f, sd %.4f; estimates: bias %+.4f, sd %.4f\n",
            mean(res[, "bbias"]), mean(res[, "bsd"]), mean(res[, "est"]) - 1.2, stats::sd(res[, "est"])))
