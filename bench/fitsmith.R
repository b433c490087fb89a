# Accuracy and time of fitsmith(), by moment and by likelihood, against a
# pairwise censored likelihood, on Smith fields at d = 9, 25 and 49 sites
# (square grids at spacing 1), n = 10^3 and 10^4, k = n/50,
# Sigma = [1.5 0.4; 0.4 0.8], the pairs within distance 1.5 (neighbours and
# diagonals) for all methods.
#   "max-stable": rsmith() samples, exact, so the truth is the simulator's
#   Sigma.  "DoA": the same fields plus independent Exp(mean 2) noise at
#   each site, in the domain of attraction of the same field.
# The peer is mvPot's censored Brown-Resnick likelihood (censoredLikelihoodBR,
# its one faulty line corrected: bench/peer-mvpot.R) summed over the pairs,
# with margins made unit Frechet from the ranks, threshold the 1 - k/n
# quantile and semivariogram gamma(h) = h' Sigma^-1 h / 2, maximised by
# optim (L-BFGS-B within 3 of the moment estimate on the log-Cholesky
# scale, from that estimate).  Every data set has the peer's likelihood in
# closed form (same value to rounding); mvPot itself runs on the first
# [mvPot sets] of each row, for its time and to show the same estimates.
# Data sets run on BENCH_CORES cores (default 3); data set i of row r is
# simulated from seed 20261222 + 1000 r + i; times are CPU times.
# The ratios peer / ours come from the data sets where mvPot itself ran
# (its fits are kept in a cache: bench/peer-mvpot.R), the closed form
# giving the peer on the others.
#   Rscript bench/fitsmith.R [data sets] [mvPot sets] [rows, e.g. 1,2,3 or all]
#   (after make bench-deps)
suppressMessages(library(merovane, lib.loc = c("lib", .libPaths())))
source(file.path("bench", "peer-mvpot.R"))
has_mvpot <- requireNamespace("mvPot", quietly = TRUE)
args <- commandArgs(trailingOnly = TRUE)
R <- if (length(args) > 0) as.integer(args[1]) else 200L
Rp <- if (length(args) > 1) as.integer(args[2]) else 2L
if (!has_mvpot) Rp <- 0L
cores <- as.integer(Sys.getenv("BENCH_CORES", "3"))   # cores for the data sets
rows <- pick_rows(args[3], 8L)
S0 <- matrix(c(1.5, 0.4, 0.4, 0.8), 2L)
truth <- c(s11 = 1.5, s12 = 0.4, s22 = 0.8)
maxdist <- 1.5

# The peer's search, given its negative log likelihood in Q = Sigma^-1.
peer_search <- function(nll_Q, start) {
  nll <- function(th) {
    L <- matrix(c(exp(th[1]), th[2], 0, exp(th[3])), 2L)
    v <- tryCatch(nll_Q(L %*% t(L)), error = function(e) NA_real_)
    # Far from the optimum mvPot's integrals can fail (NA passed to its
    # compiled code); such points are treated as very unlikely.
    if (is.finite(v)) v else 1e10
  }
  L0 <- t(chol(solve(start)))
  th0 <- c(log(L0[1, 1]), L0[2, 1], log(L0[2, 2]))
  o <- stats::optim(th0, nll, method = "L-BFGS-B", lower = th0 - 3, upper = th0 + 3,
                    control = list(maxit = 100L))
  L <- matrix(c(exp(o$par[1]), o$par[2], 0, exp(o$par[3])), 2L)
  S <- solve(L %*% t(L))
  c(s11 = S[1, 1], s12 = S[1, 2], s22 = S[2, 2])
}
peer_mvpot <- function(z, coord, k, start) {
  f <- pairwise_censored_nll(z, coord, k, maxdist)
  peer_search(function(Q) f(function(h) sum(h * (Q %*% h)) / 2), start)
}
peer_cf <- function(z, coord, k, start) {
  pr <- peer_pairs_within(coord, maxdist)
  H <- coord[pr[, 2L], , drop = FALSE] - coord[pr[, 1L], , drop = FALSE]
  tl <- peer_tails(z, pr, k)
  peer_search(function(Q) peer_cf_nll(tl, sqrt(rowSums((H %*% Q) * H))), start)
}

one <- function(side, n, design, seed, mvpot) {
  set.seed(seed)
  coord <- as.matrix(expand.grid(x = seq_len(side), y = seq_len(side)))
  z <- rsmith(n, coord, S0)
  if (design == "DoA") z <- z + matrix(stats::rexp(length(z), 1 / 2), n)
  k <- n / 50
  t1 <- system.time(f <- suppressWarnings(fitsmith(z, coord, k = k, maxdist = maxdist)))
  t2 <- system.time(g <- suppressWarnings(fitsmith(z, coord, k = k, maxdist = maxdist,
                                                   method = "likelihood")))
  t3 <- system.time(p <- peer_cf(z, coord, k, f$Sigma))
  out <- list(moment = coef(f), likelihood = coef(g), peer = p,
              time = c(cpu(t1), cpu(t2), cpu(t3)))
  if (mvpot)
    out <- c(out, peer_cache(sprintf("fitsmith-%d-%d-%s-%d", side, n, design, seed),
                             function() peer_mvpot(z, coord, k, f$Sigma)))
  out
}

# Warm up (byte compilation) before the workers fork, so that no data
# set's times include it.
invisible(one(3L, 1000L, "max-stable", 1L, FALSE))
cat(sprintf("fitsmith: %d data sets per row, mvPot itself on the first %d\n", R, Rp))
designs <- expand.grid(side = c(3L, 5L, 7L), n = c(1000L, 10000L), design = c("max-stable", "DoA"),
                       stringsAsFactors = FALSE)
designs <- designs[designs$design == "max-stable" | designs$side == 5L, ]
for (r in rows) {
  d <- designs[r, ]
  res <- parallel::mclapply(seq_len(R), function(i)
    one(d$side, d$n, d$design, 20261222 + 1000 * r + i, i <= Rp),
    mc.cores = cores, mc.preschedule = FALSE)
  compare_lines(res, truth, sprintf("d = %d, n = %d, %s", d$side^2, d$n, d$design))
}
