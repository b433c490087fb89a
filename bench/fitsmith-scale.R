# Time and peak memory of the field fits as the number of sites grows.
#   1. The pair engine at d = 400 sites (20 x 20 grid, n = 5000, all 79800
#      pairs) for k = 25, 50, 100, 200: its time per pair, and its fixed
#      cost per pair (the intercept of time per pair against k), beside the
#      per-pair engine released before (each pair's tail by unique/match,
#      then the library), reproduced below on the same data.  Goal: a
#      fixed cost <= 25 us per pair.
#   2. fitsmith() and fitbr() at d = 400, all pairs, k = 100.  Goal: <= 5 s
#      serial.
#   3. fitsmith() at d = 25, 100, 400 with all pairs and the pairs within
#      distance 2.5, serial and on a local cluster of 4 workers (cl =),
#      whose result is checked to be identical; peak memory is R's heap
#      high-water mark during the fit (gc() "max used").
#   Rscript bench/fitsmith-scale.R      (after make install; uses ./lib)
if (dir.exists("lib")) .libPaths(c(normalizePath("lib"), .libPaths()))   # for the workers too
suppressMessages(library(merovane))
ns <- asNamespace("merovane")
S0 <- matrix(c(1.5, 0.4, 0.4, 0.8), 2L)
n <- 5000L
el <- function(e) system.time(e)[["elapsed"]]

# The engine released before: every pair's tail from the two sites' tops
# by unique() and match(), in row order, then stdf_tail().
pairs_before <- function(data, i, j, k, ties = "expected") {
  rs <- lapply(seq_len(ncol(data)), function(s) ns$rank_top(data[, s], k, ties, full = FALSE))
  vapply(seq_along(i), function(p) {
    tail <- ns$tail_of(rs[[i[p]]], rs[[j[p]]], nrow(data), ties)
    ns$stdf_tail(tail, k)
  }, 0)
}

coord <- as.matrix(expand.grid(x = 1:20, y = 1:20))
set.seed(20)
z <- rsmith(n, coord, S0)
sp <- ns$site_pairs(NULL, coord, Inf)
P <- length(sp$i)
cat(sprintf("1. pair engine, d = 400, n = %d, %d pairs\n", n, P))
cat(sprintf("%5s %12s %12s %12s %12s %10s %14s %11s\n", "k", "now s", "us/pair", "before s",
            "us/pair", "ratio", "rel. change", "changed"))
ks <- c(25L, 50L, 100L, 200L)
tn <- tb <- numeric(length(ks))
for (q in seq_along(ks)) {
  tn[q] <- el(pw <- ns$pair_integrals(z, sp$i, sp$j, ks[q], "expected"))
  tb[q] <- el(old <- pairs_before(z, sp$i, sp$j, ks[q]))
  # The same integrals, to rounding: only the order of the sums differs.
  stopifnot(max(abs(pw$emp - old)) < 1e-14)
  cat(sprintf("%5d %12.2f %12.1f %12.2f %12.1f %10.1f %14.2g %10.1f%%\n", ks[q], tn[q],
              1e6 * tn[q] / P, tb[q], 1e6 * tb[q] / P, tb[q] / tn[q],
              max(abs(pw$emp - old) / old), 100 * mean(pw$emp != old)))
}
fixed <- function(t) unname(stats::coef(stats::lm(I(1e6 * t / P) ~ ks))[1L])
cat(sprintf("fixed cost per pair: now %.1f us, before %.1f us (goal <= 25 us: %s)\n",
            fixed(tn), fixed(tb), if (fixed(tn) <= 25) "met" else "NOT met"))

cat("\n2. d = 400, all pairs, k = 100, serial\n")
ts <- el(f <- fitsmith(z, coord, k = 100))
tbr <- el(b <- fitbr(z, coord, k = 100))
cat(sprintf("fitsmith %.2f s, fitbr %.2f s (goal <= 5 s: %s)\n", ts, tbr,
            if (max(ts, tbr) <= 5) "met" else "NOT met"))

cat("\n3. by the number of sites, serial and with cl = 4\n")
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
    invisible(gc(reset = TRUE))
    t <- el(f <- fitsmith(z, coord, k = 100, maxdist = md))
    peak <- mb(gc())
    tc <- el(g <- fitsmith(z, coord, k = 100, maxdist = md, cl = cl))
    f$call <- g$call <- NULL
    stopifnot(identical(f, g))
    cat(sprintf("%5d %-10s %7d %9.2f %9.2f %9.1f %10.1f\n", side^2,
                if (is.finite(md)) "within 2.5" else "all", nrow(f$pairs), t, tc,
                object.size(z) / 2^20, peak))
  }
}
parallel::stopCluster(cl)
