# The automatic choice of k in fitsmith2(), validated on data that are only
# in the domain of attraction of a Smith pair, so that the estimate is
# biased at large k.  Four designs, each with the Smith model's a as the
# truth (light-tailed perturbations leave the tail dependence function
# unchanged):
#   noise a:   rsmith2(n, a) plus independent Exp(mean 2) noise on each margin
#   mixture:   rsmith2(n, 1) with probability 1/2, else an independent pair of
#              Exp(mean 3) variables (the heavy Smith tail dominates)
# For each design and n in {2000, 20000}, 100 data sets: the RMSE of a at
# the chosen k, and at each fixed k of the same grid; the goal is a ratio
# chosen / best fixed k of at most 1.25.  Also the ratio for other values
# of the balancing constant, from the same paths.
#   Rscript bench/choose-k.R [data sets]   (after make install)
suppressMessages(library(merovane, lib.loc = c("lib", .libPaths())))
ns <- asNamespace("merovane")
args <- commandArgs(trailingOnly = TRUE)
R <- if (length(args)) as.integer(args[1]) else 100L
cores <- max(1L, parallel::detectCores() - 1L)
designs <- list(
  "noise a = 0.5" = list(a = 0.5, gen = function(n) rsmith2(n, 0.5) + matrix(rexp(2 * n, 1 / 2), n)),
  "noise a = 1"   = list(a = 1, gen = function(n) rsmith2(n, 1) + matrix(rexp(2 * n, 1 / 2), n)),
  "noise a = 2"   = list(a = 2, gen = function(n) rsmith2(n, 2) + matrix(rexp(2 * n, 1 / 2), n)),
  "mixture a = 1" = list(a = 1, gen = function(n) {
    z <- rsmith2(n, 1)
    ind <- runif(n) < 0.5
    z[ind, ] <- matrix(rexp(2 * sum(ind), 1 / 3), sum(ind))
    z
  })
)
# The balancing principle: the largest k whose estimate stays within c
# standard errors of the estimate at every smaller k.
lepski <- function(ks, a, se, c = 2) {
  ok <- is.finite(a) & a > 0 & is.finite(se)
  chosen <- ks[which(ok)[1L]]
  for (m in seq_along(ks)[-1L]) {
    if (!ok[m]) next
    j <- which(ok[seq_len(m - 1L)])
    if (any(abs(a[m] - a[j]) > c * se[j])) break
    chosen <- ks[m]
  }
  chosen
}
cat(sprintf("%d data sets per row; RMSE of a\n", R))
cat(sprintf("%-14s %6s %9s %8s %9s %7s %8s   %s\n", "design", "n", "chosen", "mean k",
            "best k", "RMSE", "ratio", "ratio: variance once / Lepski c = 2"))
for (name in names(designs)) for (n in c(2000L, 20000L)) {
  d <- designs[[name]]
  RNGkind("L'Ecuyer-CMRG"); set.seed(20270101 + n)
  fits <- parallel::mclapply(seq_len(R), function(i) {
    f <- suppressWarnings(fitsmith2(d$gen(n)))
    list(a = f$a, se = f$se, k = f$k, chosen = f$k.chosen)
  }, mc.cores = cores, mc.set.seed = TRUE)
  ks <- fits[[1]]$k
  A <- t(vapply(fits, `[[`, numeric(length(ks)), "a"))
  rmse_k <- sqrt(colMeans((A - d$a)^2))
  best <- which.min(rmse_k)
  once <- vapply(fits, function(f) f$a[f$k == ns$choose_k(f$k, f$a, f$se, n, 1)], 0)
  lep <- vapply(fits, function(f) f$a[f$k == lepski(f$k, f$a, f$se)], 0)
  at_c <- c(sqrt(mean((once - d$a)^2)), sqrt(mean((lep - d$a)^2))) / rmse_k[best]
  ach <- vapply(fits, function(f) f$a[f$k == f$chosen], 0)
  kch <- vapply(fits, `[[`, 0, "chosen")
  cat(sprintf("%-14s %6d %9.4f %8.0f %9d %7.4f %8.2f   %s\n", name, n, sqrt(mean((ach - d$a)^2)),
              mean(kch), ks[best], rmse_k[best], sqrt(mean((ach - d$a)^2)) / rmse_k[best],
              paste(sprintf("%.2f", at_c), collapse = "/")))
}
