# The width that rho.se = "estimated" gives the Wald interval of theta:
# theta.se of the true family's aggregated fit with rho = -1, with the
# standard error at rho = -1 ("given") and with that of the fit with rho
# profiled ("estimated", the estimate the same), on the paths that
# bench/tcop-rho-paths.R saved; per design the quartiles of the ratio
# estimated / given over the data sets.
#   R_LIBS=lib Rscript --vanilla bench/tcop-rho-width.R bench/out/families-bias/tcop-rho-paths-7e+08-5000.rds
suppressMessages(library(merovane))
P <- readRDS(commandArgs(trailingOnly = TRUE)[1])
ns <- asNamespace("merovane")
source("bench/families-designs.R")
n <- P$n; k <- P$k; grid <- P$grid
se_of <- function(fam, S, rho_cov) {
  b <- ns$ev2_bias_path(fam, S, grid, n, k, -1, "aggregated")
  bv <- ns$ev2_bias_path(fam, S, grid, n, k, rho_cov, "aggregated")
  par <- ns$ev2_estimate(fam, b$empirical)
  V <- ns$ev2_vcov(fam, par, k, cov = function(C) ns$ev2_bias_cov(bv, C))
  g <- ns$theta_grad(fam, par); g[!is.finite(diag(V))] <- 0; V[is.na(V)] <- 0
  sqrt(sum(g * (V %*% g)))
}
cat(sprintf("theta.se estimated / given, true family, n = %d, k = %d, seed base %g, %d data sets per design\n",
            n, k, P$seed0, P$R))
cat(sprintf("%-9s %6s %6s %6s %6s   %s\n", "design", "q25", "median", "q75", "max", "share below 1"))
for (d in names(P$res)) {
  fam <- ns$ev2_family(designs[[d]]$truth)
  r <- unlist(parallel::mclapply(P$res[[d]], function(x) {
    S <- if (designs[[d]]$truth == "alog") x$rect else x$sq
    se_of(fam, S, NA) / se_of(fam, S, -1)
  }, mc.cores = as.integer(Sys.getenv("BENCH_CORES", "2"))))
  q <- quantile(r, c(0.25, 0.5, 0.75))
  cat(sprintf("%-9s %6.2f %6.2f %6.2f %6.2f   %4.1f%%\n", d, q[1], q[2], q[3], max(r), 100 * mean(r < 1)))
}
