# Time and peak memory of fitsmith() as the number of sites grows: d = 25,
# 100 and 400 sites on a square grid, n = 5000, k = 100, all pairs and
# the pairs within distance 2.5 (about 20 neighbours per site).  Peak
# memory is R's heap high-water mark during the fit (gc() "max used"),
# beside the size of the data.  Also the time with a local cluster of 4
# workers (cl =), whose result is checked to be identical.
#   Rscript bench/fitsmith-scale.R      (after make install; uses ./lib)
suppressMessages(library(merovane, lib.loc = c("lib", .libPaths())))
S0 <- matrix(c(1.5, 0.4, 0.4, 0.8), 2L)
n <- 5000L; k <- 100L
mb <- function(g) sum(g[, 6L])     # "max used" in Mb, Ncells and Vcells
cl <- parallel::makePSOCKcluster(4L)
invisible(parallel::clusterCall(cl, function(p) .libPaths(p), .libPaths()))
cat(sprintf("%5s %-10s %7s %9s %9s %9s %10s\n", "d", "pairs", "n.pairs", "fit s", "cl=4 s",
            "data MB", "peak MB"))
for (side in c(5L, 10L, 20L)) {
  coord <- as.matrix(expand.grid(x = seq_len(side), y = seq_len(side)))
  set.seed(side)
  z <- rsmith(n, coord, S0)
  for (md in c(Inf, 2.5)) {
    invisible(gc(reset = TRUE)); base <- mb(gc())
    t <- system.time(f <- fitsmith(z, coord, k = k, maxdist = md))[["elapsed"]]
    peak <- mb(gc()) 
    tc <- system.time(g <- fitsmith(z, coord, k = k, maxdist = md, cl = cl))[["elapsed"]]
    f$call <- g$call <- NULL
    stopifnot(identical(f, g))
    cat(sprintf("%5d %-10s %7d %9.2f %9.2f %9.1f %10.1f\n", side^2,
                if (is.finite(md)) "within 2.5" else "all", nrow(f$pairs), t, tc,
                object.size(z) / 2^20, peak))
  }
}
parallel::stopCluster(cl)
