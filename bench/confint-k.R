# confint() of a fit that chose k: at the chosen k (the default) against
# every k of the path (which.k = "all", what confint() did before it took
# which.k), R = 200, on rsmith2(n, 1) pairs; and the same replicates from a
# cluster of 2 workers, which must equal the serial ones.  The goal: at
# the chosen k, <= 10 s at n = 10^6.
#   Rscript bench/confint-k.R [n]
suppressMessages(library(merovane, lib.loc = c("lib", .libPaths())))
args <- commandArgs(TRUE)
n <- if (length(args)) as.numeric(args[1]) else 1e6
R <- 200L
set.seed(5)
z <- rsmith2(n, 1)
fit <- fitsmith2(z)
time <- function(...) {
  set.seed(6)
  t <- system.time(ci <- confint(fit, R = R, ...))[["elapsed"]]
  list(t = t, ci = ci)
}
one <- time()
all <- time(which.k = "all")
cat(sprintf("n = %g, k chosen = %d of %d on the path, R = %d\n", n, fit$k.chosen,
            length(fit$k), R))
cat(sprintf("%-40s %8.2f s\n", "confint(fit), the chosen k", one$t))
cat(sprintf("%-40s %8.2f s  (ratio %.1f)\n", "confint(fit, which.k = \"all\")", all$t,
            all$t / one$t))
cat(sprintf("goal: chosen k <= 10 s: %.2f s, %s\n", one$t, if (one$t <= 10) "met" else "not met"))
# The chosen k's row of the path's intervals is drawn from other
# resamples (deeper tails): the two agree to bootstrap noise.
j <- match(fit$k.chosen, fit$k)
cat("a at the chosen k:", format(fit$a[j], digits = 4), "; chosen-k interval",
    format(one$ci[1, ], digits = 4), "; from the path's bootstrap",
    format(all$ci[j, ], digits = 4), "\n")
cl <- parallel::makeCluster(2L)
invisible(parallel::clusterCall(cl, function(p) invisible(.libPaths(p)),
                                c(normalizePath("lib", mustWork = FALSE), .libPaths())))
par <- time(cl = cl)
parallel::stopCluster(cl)
cat(sprintf("%-40s %8.2f s, replicates identical to the serial: %s\n",
            "confint(fit, cl = 2 workers)", par$t,
            identical(attr(par$ci, "replicates"), attr(one$ci, "replicates"))))
