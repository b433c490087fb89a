# Brown-Resnick fits with the power variogram (|h|/range)^smooth: accuracy
# and time of fitbr(), by moment and by likelihood, against a pairwise
# censored likelihood, and the coverage of its bootstrap intervals.
#   Accuracy: square grids at spacing 1 with d = 9, 25, 49 sites, n = 10^3
#   and 10^4, k = n/50, range = 3, smooth = 1.2, pairs within distance 1.5
#   for all methods.  Data: rbr() samples (exact, so the truth is the
#   simulator's), and at d = 25 the same plus Exp(mean 2) noise (domain of
#   attraction).  The peer: mvPot's censoredLikelihoodBR (its one faulty
#   line corrected: bench/peer-mvpot.R) summed over the pairs (margins unit
#   Frechet from the ranks, threshold the 1 - k/n quantile, semivariogram
#   (|h|/range)^smooth), maximised by optim (L-BFGS-B from the moment
#   estimate).  Every data set has the peer's likelihood in closed form
#   (same value to rounding); mvPot itself runs on the first [mvPot sets]
#   of each row.  Data set i of row r is simulated from seed
#   20261222 + 1000 r + i; BENCH_CORES cores (default 3); times are CPU times.
#   Coverage: the 5 x 5 grid, all pairs, R = 200, for each interval type,
#   in fitsmith's coverage design (n = 5000, k = 100; rbr() samples, and
#   the same plus Exp(mean 2) noise), and in the design of the test
#   (tests/testthat/test-fitbr.R: n = 2000, k = 100) with its RMSE.
# The ratios peer / ours come from the data sets where mvPot itself ran
# (its fits are kept in a cache: bench/peer-mvpot.R).
#   Rscript bench/fitbr.R [data sets] [mvPot sets] [coverage sets] [rows]
#   (0 data sets skips the accuracy table, 0 coverage sets the coverage)
suppressMessages(library(merovane, lib.loc = c("lib", .libPaths())))
source(file.path("bench", "peer-mvpot.R"))
has_mvpot <- requireNamespace("mvPot", quietly = TRUE)
args <- commandArgs(trailingOnly = TRUE)
R <- if (length(args) > 0) as.integer(args[1]) else 200L
Rp <- if (length(args) > 1) as.integer(args[2]) else 2L
Rc <- if (length(args) > 2) as.integer(args[3]) else 200L
if (!has_mvpot) Rp <- 0L
cores <- as.integer(Sys.getenv("BENCH_CORES", "3"))   # cores for the data sets
rows <- pick_rows(args[4], 8L)
truth <- c(range = 3, smooth = 1.2)
maxdist <- 1.5

peer_search <- function(nll_par, start) {
  o <- stats::optim(c(log(start[1]), start[2]), nll_par, method = "L-BFGS-B",
                    lower = c(log(0.01), 0.05), upper = c(log(1000), 2))
  c(range = exp(o$par[1]), smooth = o$par[2])
}
peer_mvpot <- function(z, coord, k, start) {
  f <- pairwise_censored_nll(z, coord, k, maxdist)
  peer_search(function(th) f(function(h) (sqrt(sum(h^2)) / exp(th[1]))^th[2]), start)
}
peer_cf <- function(z, coord, k, start) {
  pr <- peer_pairs_within(coord, maxdist)
  h <- sqrt(rowSums((coord[pr[, 2L], , drop = FALSE] - coord[pr[, 1L], , drop = FALSE])^2))
  tl <- peer_tails(z, pr, k)
  peer_search(function(th) peer_cf_nll(tl, sqrt(2 * (h / exp(th[1]))^th[2])), start)
}

one <- function(side, n, design, seed, mvpot) {
  set.seed(seed)
  coord <- as.matrix(expand.grid(x = seq_len(side), y = seq_len(side)))
  z <- rbr(n, coord, truth[["range"]], truth[["smooth"]])
  if (design == "DoA") z <- z + matrix(stats::rexp(length(z), 1 / 2), n)
  k <- n / 50
  t1 <- system.time(f <- suppressWarnings(fitbr(z, coord, k = k, maxdist = maxdist)))
  t2 <- system.time(g <- suppressWarnings(fitbr(z, coord, k = k, maxdist = maxdist,
                                                method = "likelihood")))
  t3 <- system.time(p <- peer_cf(z, coord, k, coef(f)))
  out <- list(moment = coef(f), likelihood = coef(g), peer = p,
              time = c(cpu(t1), cpu(t2), cpu(t3)))
  if (mvpot)
    out <- c(out, peer_cache(sprintf("fitbr-%d-%d-%s-%d", side, n, design, seed),
                             function() peer_mvpot(z, coord, k, coef(f))))
  out
}
invisible(one(3L, 1000L, "exact", 1L, FALSE))      # warm up before the workers fork

if (R > 0L) cat(sprintf("fitbr: %d data sets per row, mvPot itself on the first %d\n", R, Rp))
designs <- expand.grid(side = c(3L, 5L, 7L), n = c(1000L, 10000L), design = c("exact", "DoA"),
                       stringsAsFactors = FALSE)
designs <- designs[designs$design == "exact" | designs$side == 5L, ]
for (r in if (R > 0L) rows else integer()) {
  d <- designs[r, ]
  res <- parallel::mclapply(seq_len(R), function(i)
    one(d$side, d$n, d$design, 20261222 + 1000 * r + i, i <= Rp),
    mc.cores = cores, mc.preschedule = FALSE)
  compare_lines(res, truth, sprintf("d = %d, n = %d, %s", d$side^2, d$n, d$design))
}

# Coverage.  The bias of smooth has a part that grows with k/n and one
# that shrinks with k; the bootstrap reproduces neither, so the intervals
# cover at their level only where the bias is small beside the sd.
summ <- function(est) bs(est, truth)
coverage <- function(n, k, design, seed) {
  coord <- as.matrix(expand.grid(1:5, 1:5))
  RNGkind("L'Ecuyer-CMRG"); set.seed(seed)
  res <- parallel::mclapply(seq_len(Rc), function(i) {
    z <- rbr(n, coord, truth[["range"]], truth[["smooth"]])
    if (design == "DoA") z <- z + matrix(stats::rexp(length(z), 1 / 2), n)
    f <- suppressWarnings(fitbr(z, coord, k = k))
    # One bootstrap, each interval type of boot.ci() from it (as confint(type =) gives).
    b <- merovane:::boot_fitbr(f, 200L)
    ci <- lapply(c("perc", "basic", "norm"), function(ty)
      suppressWarnings(merovane:::boot_confint(b, coef(f), names(coef(f)), 0.95, ty)))
    list(est = coef(f), ci = ci)
  }, mc.cores = cores, mc.set.seed = TRUE)
  est <- t(vapply(res, `[[`, numeric(2), "est"))
  cat(sprintf("\n5 x 5 grid, n = %d, k = %d, %s, all pairs, %d data sets: bias/RMSE %s\n",
              n, k, design, Rc, summ(est)))
  for (t in 1:3) {
    cover <- rowMeans(vapply(res, function(r) r$ci[[t]][, 1] <= truth & truth <= r$ci[[t]][, 2],
                             logical(2)))
    cat(sprintf("coverage of 95%% %-5s intervals, range/smooth: %s\n", c("perc", "basic", "norm")[t],
                paste(sprintf("%.3f", cover), collapse = "/")))
  }
}
if (Rc > 0L) {
  coverage(5000, 100, "exact", 20261223)
  coverage(5000, 100, "DoA", 20261224)
  coverage(2000, 100, "exact", 20261222)   # the design of the test
}
