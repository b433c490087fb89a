# Brown-Resnick fits with the power variogram (|h|/range)^smooth: accuracy
# and time of fitbr() against a pairwise censored likelihood, and the
# coverage of its bootstrap intervals.
#   Accuracy: square grids at spacing 1 with d = 9, 25, 49 sites, n = 10^3
#   and 10^4, k = n/50, range = 3, smooth = 1.2, pairs within distance 1.5
#   for both methods.  Data: rbr() samples (exact, so the truth is the
#   simulator's), and at d = 25 the same plus Exp(mean 2) noise (domain of
#   attraction).  The peer: mvPot's censoredLikelihoodBR summed over the
#   pairs (margins unit Frechet from the ranks, threshold the 1 - k/n
#   quantile, semivariogram (|h|/range)^smooth), maximised by optim
#   (L-BFGS-B from the fitbr estimate); it is slow, so it runs on fewer
#   data sets.
#   Coverage: the 5 x 5 grid, all pairs, R = 200, for each interval type,
#   in fitsmith's coverage design (n = 5000, k = 100; rbr() samples, and
#   the same plus Exp(mean 2) noise), and in the design of the test
#   (tests/testthat/test-fitbr.R: n = 2000, k = 100) with its RMSE.
#   Rscript bench/fitbr.R [replicates] [peer replicates] [coverage sets]
#   (0 replicates skips the accuracy table)
suppressMessages(library(merovane, lib.loc = c("lib", .libPaths())))
has_mvpot <- requireNamespace("mvPot", quietly = TRUE)
args <- commandArgs(trailingOnly = TRUE)
R <- if (length(args) > 0) as.integer(args[1]) else 50L
Rp <- if (length(args) > 1) as.integer(args[2]) else 5L
Rc <- if (length(args) > 2) as.integer(args[3]) else 200L
cores <- max(1L, parallel::detectCores() - 1L)
truth <- c(range = 3, smooth = 1.2)
maxdist <- 1.5
source(file.path("bench", "peer-mvpot.R"))

peer_fit <- function(z, coord, k, start) {
  peer_nll <- pairwise_censored_nll(z, coord, k, maxdist)
  nll <- function(th) {
    vario <- function(h) (sqrt(sum(h^2)) / exp(th[1])) ^ th[2]
    peer_nll(vario)
  }
  o <- stats::optim(c(log(start[1]), start[2]), nll, method = "L-BFGS-B",
                    lower = c(log(0.01), 0.05), upper = c(log(1000), 2))
  c(range = exp(o$par[1]), smooth = o$par[2])
}

one <- function(side, n, design, peer) {
  coord <- as.matrix(expand.grid(x = seq_len(side), y = seq_len(side)))
  z <- rbr(n, coord, truth[["range"]], truth[["smooth"]])
  if (design == "DoA") z <- z + matrix(stats::rexp(length(z), 1 / 2), n)
  k <- n / 50
  t1 <- system.time(f <- suppressWarnings(fitbr(z, coord, k = k, maxdist = maxdist)))
  out <- c(coef(f), time = t1[["elapsed"]])
  if (peer) {
    t2 <- system.time(e <- peer_fit(z, coord, k, coef(f)))
    out <- c(out, e, time = t2[["elapsed"]])
  }
  out
}
summ <- function(est) {
  b <- colMeans(est) - truth
  r <- sqrt(colMeans((est - matrix(truth, nrow(est), 2L, byrow = TRUE))^2))
  paste(sprintf("%+.3f/%.3f", b, r), collapse = "  ")
}
cat(sprintf("fitbr: %d data sets per row; peer (mvPot pairwise censored likelihood): %d\n",
            R, if (has_mvpot) Rp else 0L))
cat("bias/RMSE of range and smooth; median seconds per fit\n")
designs <- expand.grid(side = c(3L, 5L, 7L), n = c(1000L, 10000L), design = c("exact", "DoA"),
                       stringsAsFactors = FALSE)
designs <- designs[designs$design == "exact" | designs$side == 5L, ]
for (r in if (R > 0L) seq_len(nrow(designs)) else integer()) {
  d <- designs[r, ]
  RNGkind("L'Ecuyer-CMRG"); set.seed(20261222 + r)
  res <- parallel::mclapply(seq_len(R), function(i) one(d$side, d$n, d$design, has_mvpot && i <= Rp),
                            mc.cores = cores, mc.set.seed = TRUE)
  own <- t(vapply(res, function(v) v[1:3], numeric(3)))
  line <- sprintf("d = %2d n = %5d %-5s fitbr %-28s %6.3f s", d$side^2, d$n, d$design,
                  summ(own[, 1:2]), stats::median(own[, 3]))
  if (has_mvpot) {
    pe <- t(vapply(res[seq_len(Rp)], function(v) v[4:6], numeric(3)))
    line <- paste(line, sprintf("| peer %-28s %7.1f s (fitbr on the same %d: %s)", summ(pe[, 1:2]),
                                stats::median(pe[, 3]), Rp, summ(own[seq_len(Rp), 1:2])))
  }
  cat(line, "\n")
}

# Coverage.  The bias of smooth has a part that grows with k/n and one
# that shrinks with k; the bootstrap reproduces neither, so the intervals
# cover at their level only where the bias is small beside the sd.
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
coverage(5000, 100, "exact", 20261223)
coverage(5000, 100, "DoA", 20261224)
coverage(2000, 100, "exact", 20261222)   # the design of the test
