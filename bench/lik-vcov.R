# Time of vcov() of the likelihood field fits (their resampled scores):
# fitsmith on a 5 x 5 grid (300 pairs), n = 10^4, k = 200, R = 200, and
# fithr on its first 9 sites, R = 50.  CPU seconds of one call each.
#   Rscript bench/lik-vcov.R
suppressMessages(library(merovane, lib.loc = c("lib", .libPaths())))
cpu <- function(t) t[["user.self"]] + t[["sys.self"]]
coord <- as.matrix(expand.grid(1:5, 1:5))
set.seed(1)
z <- rsmith(10000, coord, diag(2))
f <- fitsmith(z, coord, k = 200, method = "likelihood")
g <- suppressMessages(fithr(z[, 1:9], k = 200, method = "likelihood"))
set.seed(2); t1 <- cpu(system.time(v1 <- vcov(f)))
set.seed(2); t2 <- cpu(system.time(v2 <- vcov(g, R = 50)))
cat(sprintf("vcov of fitsmith (likelihood, 300 pairs, R = 200): %.2f s; se %s\n", t1,
            paste(format(sqrt(diag(v1)), digits = 4), collapse = " ")))
cat(sprintf("vcov of fithr (likelihood, d = 9, R = 50): %.2f s\n", t2))
