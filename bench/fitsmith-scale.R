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
#   4. d = 1000 sites (25 x 40 grid, n = 2000, the pairs within distance 3),
#      fitsmith() and fitbr() at k = 100 and fitsmith() choosing k, serial
#      and on local PSOCK clusters of 4 and 8 workers (results checked
#      identical): time, the CPU time of the calling session and of the
#      busiest worker, the peak memory of the calling session and of the
#      busiest worker (VmHWM of /proc/self/status, reset before each fit
#      by writing 5 to /proc/self/clear_refs, and R's heap "max used"),
#      and the bytes sent to the workers: at a given k by the one pass of
#      the pair engine, each worker's sites' tails, against the whole
#      ranked data sent to every worker as before; choosing k, each
#      worker's sites' columns, once for the whole path, against the
#      whole ranked data at each of the path's 132 passes (12 k, each with
#      10 jackknife groups; about, as a group's ranked data are a little
#      smaller) before.
#   Rscript bench/fitsmith-scale.R [parts, e.g. 4 or 1,2,3]   (after make install; uses ./lib)
if (dir.exists("lib")) .libPaths(c(normalizePath("lib"), .libPaths()))   # for the workers too
suppressMessages(library(merovane))
ns <- asNamespace("merovane")
S0 <- matrix(c(1.5, 0.4, 0.4, 0.8), 2L)
n <- 5000L
el <- function(e) system.time(e)[["elapsed"]]
args <- commandArgs(TRUE)
parts <- if (length(args)) as.integer(strsplit(args[1L], ",")[[1L]]) else 1:4

# The engine released before: every pair's tail from the two sites' tops
# by unique() and match(), in row order, then stdf_tail().
pairs_before <- function(data, i, j, k, ties = "expected") {
  rs <- lapply(seq_len(ncol(data)), function(s) ns$rank_top(data[, s], k, ties, full = FALSE))
  vapply(seq_along(i), function(p) {
    tail <- ns$tail_of(rs[[i[p]]], rs[[j[p]]], nrow(data), ties)
    ns$stdf_tail(tail, k)
  }, 0)
}

if (any(1:3 %in% parts)) {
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
}

if (4 %in% parts) {
  cat("\n4. d = 1000 (25 x 40 grid), n = 2000, pairs within distance 3\n")
  coord <- as.matrix(expand.grid(x = 1:25, y = 1:40))
  set.seed(1000)
  z <- rsmith(2000L, coord, S0)
  md <- 3
  # Peak memory: VmHWM (resident high-water mark, MB) after a reset, and
  # R's heap "max used" (MB).
  # CPU seconds since the reset: on a shared machine the busiest worker's
  # CPU time shows how the work was split, whatever the wall clock.
  reset_peak <- function() {
    try(writeLines("5", "/proc/self/clear_refs"), silent = TRUE)
    invisible(gc(reset = TRUE))
    assign(".cpu0", proc.time(), envir = globalenv())
  }
  read_peak <- function() {
    st <- readLines("/proc/self/status")
    hwm <- as.numeric(gsub("[^0-9]", "", grep("^VmHWM", st, value = TRUE))) / 1024
    cpu <- sum((proc.time() - get(".cpu0", envir = globalenv()))[1:2])
    c(hwm = hwm, heap = sum(gc()[, 6L]), cpu = cpu)
  }
  fits <- list(
    "fitsmith, k = 100" = function(cl) fitsmith(z, coord, k = 100, maxdist = md, cl = cl),
    "fitbr, k = 100" = function(cl) fitbr(z, coord, k = 100, maxdist = md, cl = cl),
    "fitsmith, k chosen" = function(cl) fitsmith(z, coord, maxdist = md, cl = cl))
  sp <- ns$site_pairs(NULL, coord, md)
  rs <- ns$rank_sites(z, 100L, "expected")
  cat(sprintf("%d pairs; data %.1f MB\n", length(sp$i), object.size(z) / 2^20))
  cat(sprintf("%-19s %7s %8s %8s %9s %9s %9s %9s %9s %12s %12s\n", "fit", "workers", "time s",
              "cpu s", "main MB", "heap MB", "worker s", "worker MB", "heap MB", "sent MB",
              "before MB"))
  # The passes of a path: each k, and each k with every jackknife group
  # left out (the ranked data of those are about as large).
  passes <- length(ns$field_k_grid(nrow(z))) * (1L + ns$field_jack_groups)
  ref <- list()
  for (w in c(1L, 4L, 8L)) {
    cl <- if (w > 1L) parallel::makePSOCKcluster(w)
    if (!is.null(cl))
      invisible(parallel::clusterCall(cl, function(p) .libPaths(p), .libPaths()))
    # One pass of the pair engine sends these jobs (pair_integrals cuts
    # the pairs so); before, every chunk carried the whole of rs.
    sent <- before <- cols <- NA
    if (w > 1L) {
      idx <- seq_along(sp$i)
      chunks <- split(idx, sort(rep_len(seq_len(w), length(idx))))
      sent <- sum(vapply(ns$pair_jobs(chunks, z, rs, sp$i, sp$j),
                         function(j) length(serialize(j, NULL)), 0)) / 2^20
      before <- w * length(serialize(list(rs = rs, i = sp$i, j = sp$j), NULL)) / 2^20
      # Choosing k, each worker gets its sites' columns once for the path.
      cols <- sum(vapply(chunks, function(ch) {
        sites <- unique(c(sp$i[ch], sp$j[ch]))
        length(serialize(list(i = sp$i[ch], j = sp$j[ch], data = z[, sites]), NULL))
      }, 0)) / 2^20
    }
    for (nm in names(fits)) {
      reset_peak()
      if (!is.null(cl)) parallel::clusterCall(cl, reset_peak)
      t <- el(f <- suppressWarnings(fits[[nm]](cl)))
      pm <- read_peak()
      pw <- if (!is.null(cl)) do.call(rbind, parallel::clusterCall(cl, read_peak))
      f$call <- NULL
      if (w == 1L) ref[[nm]] <- f else stopifnot(identical(f, ref[[nm]]))
      cat(sprintf("%-19s %7d %8.2f %8.2f %9.1f %9.1f %9s %9s %9s %12s %12s\n", nm, w, t,
                  pm[["cpu"]], pm[["hwm"]], pm[["heap"]],
                  if (is.null(pw)) "-" else sprintf("%.2f", max(pw[, "cpu"])),
                  if (is.null(pw)) "-" else sprintf("%.1f", max(pw[, "hwm"])),
                  if (is.null(pw)) "-" else sprintf("%.1f", max(pw[, "heap"])),
                  if (is.na(sent)) "-" else sprintf("%.2f", if (grepl("chosen", nm)) cols else sent),
                  if (is.na(before)) "-" else sprintf("%.2f", if (grepl("chosen", nm))
                    passes * before else before)))
    }
    if (!is.null(cl)) parallel::stopCluster(cl)
  }
}
