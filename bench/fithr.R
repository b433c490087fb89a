# The Huesler-Reiss fit for d variables, fithr(): bias and RMSE of the
# entries of Gamma, time, and the coverage of the bootstrap intervals.
#   Accuracy: the variables are the sites of square grids at spacing 1 (d =
#   9, 25, 49) with Gamma from the power variogram 2 (|h|/3)^1.2, simulated
#   by rhr() (exact, so the truth is Gamma), n = 10^3 and 10^4, k = n/50.
#   Summarised over all entries: mean bias and root mean squared error.
#   The peer: for each pair, mvPot's censoredLikelihoodBR for the bivariate
#   model maximised over Gamma_ij (optimize), on fewer data sets.
#   Coverage: d = 5 variables, Gamma_ij = |i - j|, n = 3000, k = 150 (the
#   design of tests/testthat/test-fithr.R), 100 data sets, R = 200, each
#   interval type, over the 10 entries.
#   Rscript bench/fithr.R [replicates] [peer replicates] [coverage sets]
suppressMessages(library(merovane, lib.loc = c("lib", .libPaths())))
has_mvpot <- requireNamespace("mvPot", quietly = TRUE)
args <- commandArgs(trailingOnly = TRUE)
R <- if (length(args) > 0) as.integer(args[1]) else 50L
Rp <- if (length(args) > 1) as.integer(args[2]) else 5L
Rc <- if (length(args) > 2) as.integer(args[3]) else 100L
cores <- max(1L, parallel::detectCores() - 1L)

peer_pairs <- function(z, k) {
  n <- nrow(z); d <- ncol(z)
  fr <- apply(z, 2L, function(v) -1 / log(rank(v) / (n + 1)))
  u <- -1 / log(1 - k / n)
  vec <- mvPot::genVecQMC(499L, 2L)$genVec
  loc <- cbind(c(0, 1), 0)
  G <- matrix(0, d, d)
  for (i in 1:(d - 1)) for (j in (i + 1):d) {
    ex <- which(fr[, i] > u | fr[, j] > u)
    obs <- lapply(ex, function(r) fr[r, c(i, j)])
    # The semivariogram at offset h: Gamma_ij |h|^2 / 2, so Gamma_ij / 2 at
    # the pair's offset (length 1) and 0 at h = 0, the diagonal.
    nll <- function(lg) censored_br(obs, loc, function(h) exp(lg) / 2 * sum(h^2),
                                    rep(u, 2L), 499L, vec)[1]
    G[i, j] <- G[j, i] <- exp(stats::optimize(nll, c(log(1e-3), log(400)))$minimum)
  }
  G
}
summ <- function(E, G) {
  up <- upper.tri(G)
  err <- vapply(E, function(e) e[up] - G[up], numeric(sum(up)))
  sprintf("bias %+.3f RMSE %.3f (relative %.3f)", mean(err), sqrt(mean(err^2)),
          sqrt(mean((err / G[up])^2)))
}
cat(sprintf("fithr: %d data sets per row; peer: %d\n", R, if (has_mvpot) Rp else 0L))
for (side in c(3L, 5L, 7L)) for (n in c(1000L, 10000L)) {
  coord <- as.matrix(expand.grid(seq_len(side), seq_len(side)))
  G <- 2 * (as.matrix(stats::dist(coord)) / 3)^1.2
  RNGkind("L'Ecuyer-CMRG"); set.seed(20261222 + n + side)
  res <- parallel::mclapply(seq_len(R), function(i) {
    z <- rhr(n, G)
    t1 <- system.time(f <- suppressMessages(fithr(z, k = n / 50)))[["elapsed"]]
    peer <- if (has_mvpot && i <= Rp) {
      t2 <- system.time(Gp <- peer_pairs(z, n / 50))[["elapsed"]]
      list(G = Gp, t = t2)
    }
    list(G = unname(f$Gamma), t = t1, peer = peer, own_raw = unname(f$Gamma.pairwise))
  }, mc.cores = cores, mc.set.seed = TRUE)
  line <- sprintf("d = %2d n = %5d fithr %s, %.3f s", side^2, n,
                  summ(lapply(res, `[[`, "G"), G), stats::median(vapply(res, `[[`, 0, "t")))
  if (has_mvpot) {
    pr <- Filter(Negate(is.null), lapply(res, `[[`, "peer"))
    line <- paste0(line, sprintf("\n                 peer  %s, %.1f s; fithr on the same %d: %s",
                                 summ(lapply(pr, `[[`, "G"), G),
                                 stats::median(vapply(pr, `[[`, 0, "t")), length(pr),
                                 summ(lapply(res[seq_along(pr)], `[[`, "G"), G)))
  }
  cat(line, "\n")
}

G5 <- abs(outer(1:5, 1:5, "-"))
RNGkind("L'Ecuyer-CMRG"); set.seed(20261222)
res <- parallel::mclapply(seq_len(Rc), function(i) {
  f <- suppressMessages(fithr(rhr(3000, G5), k = 150))
  # One bootstrap, each interval type of boot.ci() from it (as confint(type =) gives).
  b <- merovane:::boot_fithr(f, 200L)
  ci <- lapply(c("perc", "basic", "norm"), function(ty)
    suppressWarnings(merovane:::boot_confint(b, coef(f), names(coef(f)), 0.95, ty)))
  list(G = f$Gamma, ci = ci)
}, mc.cores = cores, mc.set.seed = TRUE)
ap <- merovane:::all_pairs(5L)                 # the order of coef(fit)
up <- G5[cbind(ap$i, ap$j)]
err <- vapply(res, function(r) r$G[cbind(ap$i, ap$j)] - up, numeric(10))
cat(sprintf("\nd = 5, Gamma_ij = |i - j|, n = 3000, k = 150, %d data sets: RMSE per entry %s\n", Rc,
            paste(sprintf("%.3f", sqrt(rowMeans(err^2))), collapse = " ")))
for (t in 1:3) {
  cover <- mean(vapply(res, function(r) r$ci[[t]][, 1] <= up & up <= r$ci[[t]][, 2], logical(10)))
  cat(sprintf("coverage of 95%% %-5s intervals over the 10 entries: %.3f\n",
              c("perc", "basic", "norm")[t], cover))
}
