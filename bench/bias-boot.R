# Coverage of the bootstrap percentile interval (confint's default) of
# fitsmith2(bias = "aggregated", rho = NA), rho estimated again in every
# replicate, beside its Wald interval (the delta method's se) and the plain
# fit's, at the plain fit's chosen k, on the t copula (nu = 4, rho = 0.5;
# theta* = 1.7507 from the moment equation on the extremal-t limit, as in
# bench/bias.R) and on exact Huesler-Reiss data (a = 1); with
# BOOT_DESIGNS=hrnoise,gumbel,hr2 (say) on Huesler-Reiss a = 2 plus Exp(mean
# 2) noise, the Gumbel copula 1.5 (theta* = 1.5932) and Huesler-Reiss a = 2
# too.  The fit works on ranks, so margins are left as simulated.
#   R_LIBS=lib:/work/peerlib Rscript --vanilla bench/bias-boot.R [data sets] [replicates] [cores] [n ...]
suppressMessages(library(merovane, lib.loc = c("lib", .libPaths())))
suppressMessages(library(copula))
args <- commandArgs(trailingOnly = TRUE)
D <- if (length(args) >= 1L) as.integer(args[1]) else 100L
B <- if (length(args) >= 2L) as.integer(args[2]) else 100L
cores <- if (length(args) >= 3L) as.integer(args[3]) else 4L
ns <- if (length(args) >= 4L) as.integer(args[-(1:3)]) else c(5000L, 50000L)
tc <- tCopula(0.5, df = 4)
gum <- gumbelCopula(1.5)
designs <- list(tcop = list(gen = function(n) rCopula(n, tc), theta = 1.7507),
                hr1 = list(gen = function(n) rsmith2(n, 1), theta = 2 * pnorm(1 / 2)),
                hrnoise = list(gen = function(n) rsmith2(n, 2) + matrix(rexp(2 * n, 1 / 2), n),
                               theta = 2 * pnorm(1)),
                gumbel = list(gen = function(n) rCopula(n, gum), theta = 1.5932),
                hr2 = list(gen = function(n) rsmith2(n, 2), theta = 2 * pnorm(1)))
design_no <- stats::setNames(seq_along(designs), names(designs))
designs <- designs[strsplit(Sys.getenv("BOOT_DESIGNS", "tcop,hr1"), ",")[[1]]]
cat(sprintf("bench/bias-boot.R: %d data sets, %d replicates, %d cores\n", D, B, cores))
for (d in names(designs)) for (n in ns) {
  RNGkind("L'Ecuyer-CMRG"); set.seed(20261225 + n + design_no[[d]])
  t0 <- proc.time()[["elapsed"]]
  res <- parallel::mclapply(seq_len(D), function(i) {
    f <- suppressWarnings(fitsmith2(designs[[d]]$gen(n), bias = "aggregated", rho = NA))
    j <- match(f$k.chosen, f$k)
    b <- confint(f, "theta", R = B, which.k = f$k.chosen)[1, ]
    w <- confint(f, "theta", type = "wald", which.k = f$k.chosen)[1, ]
    th <- 2 * pnorm(c(f$a[j], f$uncorrected$a[j]) / 2)
    wp <- 2 * pnorm((f$uncorrected$a[j] + c(-1, 1) * 1.96 * f$uncorrected$se[j]) / 2)
    c(b, w, wp, th)
  }, mc.cores = cores, mc.set.seed = TRUE)
  M <- do.call(rbind, res)
  th <- designs[[d]]$theta
  inside <- function(lo, hi) 100 * mean(lo <= th & th <= hi, na.rm = TRUE)
  cat(sprintf("%-5s n = %5d: coverage boot %.1f%%, Wald %.1f%% (rho estimated), plain Wald %.1f%%; mean width boot %.3f, Wald %.3f; bias %.4f (plain %.4f); %.0f s\n",
              d, n, inside(M[, 1], M[, 2]), inside(M[, 3], M[, 4]), inside(M[, 5], M[, 6]),
              mean(M[, 2] - M[, 1], na.rm = TRUE), mean(M[, 4] - M[, 3], na.rm = TRUE),
              mean(M[, 7] - th, na.rm = TRUE), mean(M[, 8] - th, na.rm = TRUE),
              proc.time()[["elapsed"]] - t0))
}
