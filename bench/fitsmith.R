# Accuracy and time of fitsmith() against a pairwise censored likelihood,
# on Smith fields at d = 9, 25 and 49 sites (square grids at spacing 1),
# n = 10^3 and 10^4, k = n/50, Sigma = [1.5 0.4; 0.4 0.8], the pairs within
# distance 1.5 (neighbours and diagonals) for both methods.
#   "max-stable": rsmith() samples, exact, so the truth is the simulator's
#   Sigma.  "DoA": the same fields plus independent Exp(mean 2) noise at
#   each site, in the domain of attraction of the same field.
# The peer is the censored Brown-Resnick likelihood of mvPot
# (censoredLikelihoodBR) summed over the pairs, with margins made unit
# Frechet from the ranks, threshold the 1 - k/n quantile and semivariogram
# gamma(h) = h' Sigma^-1 h / 2, maximised by optim (L-BFGS-B within 3 of
# the fitsmith estimate on the log-Cholesky scale, from that estimate,
# which favours the peer).  Its fits are slow, so it
# runs on fewer data sets.  Data sets run in parallel over cores.
#   Rscript bench/fitsmith.R [replicates] [peer replicates]   (after make bench-deps)
suppressMessages(library(merovane, lib.loc = c("lib", .libPaths())))
has_mvpot <- requireNamespace("mvPot", quietly = TRUE)
args <- commandArgs(trailingOnly = TRUE)
R <- if (length(args) > 0) as.integer(args[1]) else 50L
Rp <- if (length(args) > 1) as.integer(args[2]) else 5L
cores <- max(1L, parallel::detectCores() - 1L)
S0 <- matrix(c(1.5, 0.4, 0.4, 0.8), 2L)
truth <- c(s11 = 1.5, s12 = 0.4, s22 = 0.8)
maxdist <- 1.5
source(file.path("bench", "peer-mvpot.R"))

peer_fit <- function(z, coord, k, start) {
  peer_nll <- pairwise_censored_nll(z, coord, k, maxdist)
  nll <- function(th) {
    L <- matrix(c(exp(th[1]), th[2], 0, exp(th[3])), 2L)
    Q <- L %*% t(L)
    vario <- function(h) sum(h * (Q %*% h)) / 2
    v <- tryCatch(peer_nll(vario), error = function(e) NA_real_)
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

one <- function(side, n, design, peer) {
  coord <- as.matrix(expand.grid(x = seq_len(side), y = seq_len(side)))
  z <- rsmith(n, coord, S0)
  if (design == "DoA") z <- z + matrix(stats::rexp(length(z), 1 / 2), n)
  k <- n / 50
  t1 <- system.time(f <- suppressWarnings(fitsmith(z, coord, k = k, maxdist = maxdist)))
  out <- c(coef(f), time = t1[["elapsed"]])
  if (peer) {
    # Should the peer still fail (optim itself), the fit is counted as
    # failed rather than ending the run.
    t2 <- system.time(e <- tryCatch(peer_fit(z, coord, k, f$Sigma),
                                    error = function(err) c(s11 = NA, s12 = NA, s22 = NA)))
    out <- c(out, e, time = t2[["elapsed"]])
  }
  out
}

summ <- function(est) {
  est <- est[stats::complete.cases(est), , drop = FALSE]
  b <- colMeans(est) - truth
  r <- sqrt(colMeans((est - matrix(truth, nrow(est), 3L, byrow = TRUE))^2))
  paste(sprintf("%+.3f/%.3f", b, r), collapse = "  ")
}
cat(sprintf("fitsmith: %d data sets per row; peer (mvPot pairwise censored likelihood): %d\n",
            R, if (has_mvpot) Rp else 0L))
cat("each entry bias/RMSE for s11  s12  s22; times median seconds per fit\n")
cat(sprintf("%3s %6s %-10s %-40s %7s | %-40s %8s\n", "d", "n", "data", "fitsmith", "time",
            "peer", "time"))
designs <- expand.grid(side = c(3L, 5L, 7L), n = c(1000L, 10000L), design = c("max-stable", "DoA"),
                       stringsAsFactors = FALSE)
designs <- designs[designs$design == "max-stable" | designs$side == 5L, ]
for (r in seq_len(nrow(designs))) {
  d <- designs[r, ]
  RNGkind("L'Ecuyer-CMRG"); set.seed(20261222 + r)
  res <- parallel::mclapply(seq_len(R), function(i) one(d$side, d$n, d$design,
                                                      has_mvpot && i <= Rp),
                            mc.cores = cores, mc.set.seed = TRUE)
  own <- t(vapply(res, function(v) v[1:4], numeric(4)))
  line <- sprintf("%3d %6d %-10s %-40s %7.3f", d$side^2, d$n, d$design, summ(own[, 1:3]),
                  stats::median(own[, 4]))
  if (has_mvpot) {
    pe <- t(vapply(res[seq_len(Rp)], function(v) v[5:8], numeric(4)))
    ok <- stats::complete.cases(pe)
    line <- paste(line, sprintf("| %-40s %8.1f   (%d of %d peer fits failed; fitsmith on the same %d: %s)",
                                summ(pe[, 1:3]), stats::median(pe[, 4]), sum(!ok), Rp, sum(ok),
                                summ(own[seq_len(Rp)[ok], 1:3, drop = FALSE])))
  }
  cat(line, "\n")
}
