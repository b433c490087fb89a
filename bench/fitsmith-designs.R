# The designs on which the spatial fit used to fail, each over replicates:
# bias, sd and RMSE of Sigma's entries, and how often fitsmith() warns.
# Smith fields from rsmith() (exact; the truth is the simulator's Sigma).
# These figures are what tests/testthat/test-fitsmith.R checks one sample
# of each design against.
#   Rscript bench/fitsmith-designs.R [replicates]   (after make install)
suppressMessages(library(merovane, lib.loc = c("lib", .libPaths())))
args <- commandArgs(trailingOnly = TRUE)
R <- if (length(args)) as.integer(args[1]) else 50L
S0 <- matrix(c(1.5, 0.4, 0.4, 0.8), 2L)
truth <- c(s11 = 1.5, s12 = 0.4, s22 = 0.8)
designs <- list(
  "5x5 grid, spacing 3, n = 2000, k = 100" =
    list(coord = 3 * as.matrix(expand.grid(1:5, 1:5)), n = 2000, k = 100, maxdist = Inf),
  "16x16 grid, n = 1000, k = 50, maxdist 1.5" =
    list(coord = as.matrix(expand.grid(1:16, 1:16)), n = 1000, k = 50, maxdist = 1.5)
)
cat(sprintf("%d replicates per design\n", R))
cat(sprintf("%-44s %5s %9s %9s %9s %8s\n", "design", "", "bias", "sd", "RMSE", "warned"))
for (name in names(designs)) {
  d <- designs[[name]]
  set.seed(20261222)
  warned <- 0L
  est <- t(vapply(seq_len(R), function(i) {
    z <- rsmith(d$n, d$coord, S0)
    f <- withCallingHandlers(fitsmith(z, d$coord, k = d$k, maxdist = d$maxdist),
                             warning = function(w) { warned <<- warned + 1L
                               invokeRestart("muffleWarning") })
    coef(f)
  }, numeric(3)))
  for (p in names(truth)) {
    e <- est[, p]
    cat(sprintf("%-44s %5s %9.4f %9.4f %9.4f %8d\n", if (p == "s11") name else "", p,
                mean(e) - truth[[p]], sd(e), sqrt(mean((e - truth[[p]])^2)),
                if (p == "s11") warned else NA_integer_))
  }
}
