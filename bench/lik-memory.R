# Time and memory of fitsmith2(method = "likelihood") with its se at a
# large n: n = 10^6 (rsmith2, a = 1, seed 1), k = 1000; elapsed seconds
# and gc()'s maximum of vector memory used during the fit, the data and
# the moment fit already in memory.
#   Rscript bench/lik-memory.R [library]   (default: lib, then .libPaths())
args <- commandArgs(trailingOnly = TRUE)
suppressMessages(library(merovane, lib.loc = c(if (length(args)) args[1] else "lib", .libPaths())))
set.seed(1); z <- rsmith2(1e6, 1)
f0 <- fitsmith2(z, k = 1000)
invisible(gc(reset = TRUE))
t <- system.time(f <- suppressWarnings(fitsmith2(z, k = 1000, method = "likelihood")))[["elapsed"]]
g <- gc()
cat(sprintf("n = 10^6, k = 1000: %.2f s, max vector memory used %.0f MB; a = %.4f, se %.4f\n",
            t, g[2, 6], f$a, f$se))
