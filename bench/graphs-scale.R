# Scale of fithr(graph = ) on a given tree: only the d - 1 neighbour pairs
# are estimated, and the fit keeps the edges, not Gamma or Theta, which
# are formed when asked for (fit$Gamma).
#   d = 250, 500, 1000, 2000; random trees (each new vertex joined to a
#   uniformly chosen earlier one), edge Gamma uniform on [0.2, 2]; n = 1000
#   exact samples from rhrtree() (the tree drawn along its edges, two
#   halves of the rows on the two cores), k = 100.
#   Time: the median elapsed time of 3 fits.  Memory: the live peak of
#   R's vector heap, found in fresh R processes started with a small heap
#   (R_VSIZE=6M) and capped by mem.maxVSize(L): the smallest L (bisection
#   to 1/4 MB) under which a process that loads the package, reads the
#   data and fits still runs, minus the same for the process without the
#   fit.  R collects its garbage before it refuses to grow the heap, so
#   this is the most the fit holds at once, not when the collector
#   happened to run.  Beside it the same for the fit followed by forming
#   and keeping fit$Gamma and fit$Theta (what the fit held before they
#   were formed on demand), and the size of the fit without its data.
#   "per 1000" divides the fit's peak by d / 1000: constant when memory
#   is linear in d.
#   Rscript bench/graphs-scale.R [largest d]
suppressMessages(library(merovane, lib.loc = c("lib", .libPaths())))
args <- commandArgs(trailingOnly = TRUE)
dmax <- if (length(args) > 0) as.integer(args[1]) else 2000L
cores <- 2L
n <- 1000L
k <- 100L
RNGkind("L'Ecuyer-CMRG")
set.seed(20223)

child <- tempfile(fileext = ".R")
writeLines(c(
  'args <- commandArgs(trailingOnly = TRUE)',
  'mem.maxVSize(as.numeric(args[3]))',
  'suppressMessages(library(merovane, lib.loc = c("lib", .libPaths())))',
  'a <- readRDS(args[1])',
  'invisible(suppressWarnings(fithr(a$x[, 1:3], a$k, graph = rbind(1:2, 2:3))))',
  'r <- switch(args[2], none = NULL, fit = fithr(a$x, a$k, graph = a$e),',
  '            formed = { f <- fithr(a$x, a$k, graph = a$e); list(f, f$Gamma, f$Theta) })',
  'cat("done\n")'), child)
runs_under <- function(file, what, limit) {
  out <- suppressWarnings(system2(file.path(R.home("bin"), "Rscript"),
                                  c("--vanilla", child, file, what, limit), stdout = TRUE,
                                  stderr = FALSE, env = "R_VSIZE=6M"))
  identical(utils::tail(out, 1L), "done")
}
least_heap <- function(file, what) {
  lo <- 8; hi <- 16
  while (!runs_under(file, what, hi)) { lo <- hi; hi <- 2 * hi }
  while (hi - lo > 0.25) {
    mid <- (lo + hi) / 2
    if (runs_under(file, what, mid)) hi <- mid else lo <- mid
  }
  hi
}
mb <- function(x) as.numeric(utils::object.size(x)) / 2^20

cat(sprintf("Given tree, n = %d, k = %d; goal: d = 1000 in under 30 s, memory linear in d\n", n, k))
cat(sprintf("%5s %9s %8s %12s %14s %23s %12s %10s %9s\n", "d", "sim (s)", "fit (s)",
            "time / goal", "peak fit (MB)", "fit, Gamma, Theta (MB)", "fit - data", "per 1000",
            "edge RMSE"))
for (d in c(250L, 500L, 1000L, 2000L)[c(250L, 500L, 1000L, 2000L) <= dmax]) {
  par <- vapply(2:d, function(v) sample.int(v - 1L, 1L), 1L)
  e <- cbind(par, 2:d)
  g <- stats::runif(d - 1L, 0.2, 2)
  sim <- system.time(x <- do.call(rbind, parallel::mclapply(c(n %/% 2L, n - n %/% 2L),
                                                            rhrtree, tree = e, Gamma = g,
                                                            mc.cores = cores)))[["elapsed"]]
  invisible(fithr(x[, 1:3], k, graph = rbind(1:2, 2:3)))
  tm <- stats::median(replicate(3L, system.time(fithr(x, k, graph = e))[["elapsed"]]))
  file <- tempfile(fileext = ".rds")
  saveRDS(list(x = x, e = e, k = k), file)
  h <- unlist(parallel::mclapply(c("none", "fit", "formed"), least_heap, file = file,
                                 mc.cores = cores))
  unlink(file)
  p1 <- h[2L] - h[1L]
  p2 <- h[3L] - h[1L]
  f <- fithr(x, k, graph = e)
  held <- mb(unclass(f)) - mb(x)
  # Edges in the fit's order (i < j, sorted) against the true edge Gamma.
  truth <- g[match(paste(f$edges$i, f$edges$j), paste(pmin(e[, 1], e[, 2]), pmax(e[, 1], e[, 2])))]
  cat(sprintf("%5d %9.1f %8.2f %12.4f %14.1f %23.1f %12.2f %10.1f %9.3f\n", d, sim, tm, tm / 30,
              p1, p2, held, p1 / (d / 1000), sqrt(mean((f$edges$Gamma - truth)^2))))
  rm(f, x)
}
