# The paths of the integrals over k that the second-order correction is
# fitted on, for the designs of bench/families.R at one n (k = n/20), saved
# for bench/tcop-rho.R to try corrections on without recomputing them: per
# data set the square's integral and the asymmetric logistic's rectangles
# on bias_grid(n, k), and on the t copula the plain families' gof p-values
# and distances (ev2choice with the plain run's B = 100), from which the
# family is chosen (the choice does not depend on the correction).
# Seeds as bench/families.R: seed base + 1e5 n + 1000 design + replicate;
# the seed base from TCOP_SEED (default 3e8, a tuning base: not 7e8, the
# validation base of bench/families*.R).  At seed base 7e8 the p-values
# and distances are read back from the plain run (bench/out/families/), not
# recomputed, and the data sets checked to be that run's.
#   R_LIBS=lib:/work/peerlib Rscript --vanilla bench/tcop-rho-paths.R [data sets] [n]
#   (defaults 200 and 5000; BENCH_CORES cores, default 2; designs those of
#   BIAS_DESIGNS=a,b,... or all, the t copula first)
suppressMessages(library(merovane))
suppressMessages(library(evd))
args <- commandArgs(trailingOnly = TRUE)
R <- if (length(args) >= 1) as.integer(args[1]) else 200L
n <- if (length(args) >= 2) as.integer(args[2]) else 5000L
cores <- as.integer(Sys.getenv("BENCH_CORES", "2"))
seed0 <- as.numeric(Sys.getenv("TCOP_SEED", "3e8"))
B <- 100L
ns <- asNamespace("merovane")

# The designs and their helpers, as bench/families.R defines them.
source("bench/families-designs.R")

plain <- list()
if (seed0 == 7e8) {
  parts <- Sys.glob(sprintf("bench/out/families/families-7e8-%d_*.rds", n))
  parts <- parts[order(as.integer(sub(".*_([0-9]+)-.*", "\\1", parts)))]
  for (f in parts) { s <- readRDS(f); for (nm in names(s$out)) plain[[nm]] <- c(plain[[nm]], s$out[[nm]]$res) }
}
fam_alog <- ns$ev2_family("alog")
k <- as.integer(n / 20)
grid <- ns$bias_grid(n, k)

one <- function(d, r) {
  set.seed((seed0 + 1e5 * n + 1000 * match(d, names(designs)) + r) %% .Machine$integer.max)
  x <- designs[[d]]$gen(n)
  top <- ns$rank_tail(x[, 1], x[, 2], max(grid), "expected")
  out <- list(sq = ns$ev2_paths(ns$ev2_family("log"), top, grid, "expected"),
              rect = ns$ev2_paths(fam_alog, top, grid, "expected"))
  if (r == 1L) {             # the saved paths give the package's corrected fits
    for (m in models) {
      f <- fitev2(x, k = k, model = m, bias = "aggregated", rho = -1)
      fam <- ns$ev2_family(m)
      S <- if (m == "alog") out$rect else out$sq
      h <- ns$bias_weights(grid, n, k, 1, "aggregated")[1, ]
      emp <- if (is.matrix(S)) drop(S %*% h) else sum(h * S)
      if (!isTRUE(all.equal(unname(f$par), unname(ns$ev2_estimate(fam, emp)), tolerance = 1e-10)))
        stop("the saved paths do not give fitev2(bias = ) on ", d, " ", m)
    }
  }
  if (d == "tcop") {
    if (length(plain)) {
      s <- plain[[paste(d, n)]][[r]]
      if (!identical(fit_row(fitev2(x, k = k, model = "extt")), s$est[match("extt", models), ]))
        stop("data set ", r, " is not the plain run's")
      out$p <- s$p; out$cvm <- s$cvm
    } else {
      ch <- ev2choice(x, k = k, models = models, R = B)
      out$p <- ch$table$p.value; out$cvm <- ch$table$cvm
    }
  }
  out
}

t0 <- Sys.time()
rds <- sprintf("bench/out/families-bias/tcop-rho-paths-%g-%d.rds", seed0, n)
res <- list()
for (d in order_d) {
  res[[d]] <- parallel::mclapply(seq_len(R), function(r) one(d, r), mc.cores = cores)
  bad <- vapply(res[[d]], inherits, NA, "try-error")
  if (any(bad)) stop(res[[d]][bad][[1]])
  cat(sprintf("  done %s (%d) after %.1f min\n", d, R, as.numeric(difftime(Sys.time(), t0, units = "mins"))))
  saveRDS(list(res = res, R = R, n = n, k = k, grid = grid, seed0 = seed0, B = B), rds)
}
