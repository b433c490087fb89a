# The Huesler-Reiss fit for d variables, fithr(), by moment and by
# likelihood: bias and RMSE of the entries of Gamma, time, and the
# coverage of the bootstrap intervals.
#   Accuracy: the variables are the sites of square grids at spacing 1 (d =
#   9, 25, 49) with Gamma from the power variogram 2 (|h|/3)^1.2, simulated
#   by rhr() (exact, so the truth is Gamma), n = 10^3 and 10^4, k = n/50.
#   Summarised over all entries: mean bias, root mean squared error, and
#   the root mean square of the relative errors (error / Gamma_ij).
#   The peer: for each pair, mvPot's censoredLikelihoodBR (its one faulty
#   line corrected: bench/peer-mvpot.R) for the bivariate model maximised
#   over Gamma_ij (optimize); every data set has its likelihood in closed
#   form (same value to rounding), mvPot itself runs on the first [mvPot
#   sets].  Data set i of design (side, n) is simulated from seed
#   20261222 + n + 100 side + i; BENCH_CORES cores (default 3); times are CPU
#   times.
#   Coverage: d = 5 variables, Gamma_ij = |i - j|, n = 3000, k = 150 (the
#   design of tests/testthat/test-fithr.R), 100 data sets, R = 200, each
#   interval type, over the 10 entries.
#   The ratios peer / ours come from the data sets where mvPot itself ran
#   (its fits are kept in a cache: bench/peer-mvpot.R).  Rows: 1-6 are
#   (d, n) = (9, 10^3), (9, 10^4), (25, 10^3), ..., (49, 10^4).
#   Rscript bench/fithr.R [data sets] [mvPot sets] [coverage sets] [rows]
suppressMessages(library(merovane, lib.loc = c("lib", .libPaths())))
source(file.path("bench", "peer-mvpot.R"))
has_mvpot <- requireNamespace("mvPot", quietly = TRUE)
args <- commandArgs(trailingOnly = TRUE)
R <- if (length(args) > 0) as.integer(args[1]) else 100L
Rp <- if (length(args) > 1) as.integer(args[2]) else 2L
Rc <- if (length(args) > 2) as.integer(args[3]) else 100L
if (!has_mvpot) Rp <- 0L
cores <- as.integer(Sys.getenv("BENCH_CORES", "3"))   # cores for the data sets
rows <- pick_rows(args[4], 6L)

# Gamma_ij of each pair by the peer, given its negative log likelihood of
# one pair p at Gamma_ij.
peer_each <- function(d, nll) {
  G <- matrix(0, d, d)
  for (i in 1:(d - 1)) for (j in (i + 1):d)
    G[i, j] <- G[j, i] <- exp(stats::optimize(function(lg) nll(i, j, exp(lg)),
                                              c(log(1e-3), log(400)))$minimum)
  G
}
peer_mvpot <- function(z, k) {
  m <- peer_margins(z, k)
  vec <- mvPot::genVecQMC(499L, 2L)$genVec
  loc <- cbind(c(0, 1), 0)
  peer_each(ncol(z), function(i, j, g) {
    ex <- which(m$fr[, i] > m$u | m$fr[, j] > m$u)
    obs <- lapply(ex, function(r) m$fr[r, c(i, j)])
    # The semivariogram at offset h: Gamma_ij |h|^2 / 2, so Gamma_ij / 2 at
    # the pair's offset (length 1) and 0 at h = 0, the diagonal.
    censored_br(obs, loc, function(h) g / 2 * sum(h^2), rep(m$u, 2L), 499L, vec)[1]
  })
}
peer_cf <- function(z, k) {
  d <- ncol(z)
  pr <- which(upper.tri(diag(d)), arr.ind = TRUE)
  tl <- peer_tails(z, pr, k)
  idx <- split(seq_along(tl$g), factor(tl$g, levels = seq_len(nrow(pr))))
  at <- matrix(0L, d, d); at[pr] <- seq_len(nrow(pr))
  peer_each(d, function(i, j, g) {
    p <- at[i, j]; r <- idx[[p]]
    peer_cf_nll(list(x = tl$x[r], y = tl$y[r], g = rep(1L, length(r)), count = tl$count[p],
                     u = tl$u), sqrt(g))
  })
}

up_of <- function(G) G[upper.tri(G)]
summ <- function(E, G) {
  err <- vapply(E, function(e) up_of(e) - up_of(G), numeric(sum(upper.tri(G))))
  sprintf("bias %+.3f RMSE %.3f (RMS relative error %.3f)", mean(err), sqrt(mean(err^2)),
          sqrt(mean((err / up_of(G))^2)))
}
# The pooled RMSE ratio over all entries, with its interval over data sets.
pooled_ratio <- function(E1, E2, G) {
  rms <- function(E) matrix(vapply(E, function(e) sqrt(mean((up_of(e) - up_of(G))^2)), 0))
  show_ratio(rmse_ratio(rms(E1), rms(E2), 0))
}

one <- function(n, G, seed, mvpot) {
  set.seed(seed)
  z <- rhr(n, G)
  k <- n / 50
  t1 <- cpu(system.time(f <- suppressMessages(fithr(z, k = k))))
  t2 <- cpu(system.time(g <- suppressMessages(fithr(z, k = k, method = "likelihood"))))
  t3 <- cpu(system.time(p <- peer_cf(z, k)))
  out <- list(moment = unname(f$Gamma), likelihood = unname(g$Gamma), peer = p,
              time = c(t1, t2, t3))
  if (mvpot)
    out <- c(out, peer_cache(sprintf("fithr-%d-%d-%d", ncol(z), n, seed),
                             function() peer_mvpot(z, k)))
  out
}
invisible(one(1000, abs(outer(1:3, 1:3, "-")), 1L, FALSE))   # warm up before the workers fork

cat(sprintf("fithr: %d data sets per row, mvPot itself on the first %d\n", R, Rp))
grid <- expand.grid(n = c(1000L, 10000L), side = c(3L, 5L, 7L))
for (r in if (R > 0L) rows else integer()) {
  side <- grid$side[r]; n <- grid$n[r]
  coord <- as.matrix(expand.grid(seq_len(side), seq_len(side)))
  G <- 2 * (as.matrix(stats::dist(coord)) / 3)^1.2
  res <- parallel::mclapply(seq_len(R), function(i) one(n, G, 20261222 + n + 100 * side + i, i <= Rp),
                            mc.cores = cores, mc.preschedule = FALSE)
  get <- function(f) lapply(res, `[[`, f)
  tm <- t(vapply(res, `[[`, numeric(3), "time"))
  cat(sprintf("d = %d, n = %d, %d data sets\n", side^2, n, R))
  cat(sprintf("  moment      %s, %.3f s\n", summ(get("moment"), G), stats::median(tm[, 1])))
  cat(sprintf("  likelihood  %s, %.3f s (%.1f x the moment fit)\n", summ(get("likelihood"), G),
              stats::median(tm[, 2]), stats::median(tm[, 2]) / stats::median(tm[, 1])))
  cat(sprintf("  peer        %s, %.3f s (closed form)\n", summ(get("peer"), G),
              stats::median(tm[, 3])))
  cat(sprintf("  RMSE ratio moment/likelihood %s; closed-form peer/likelihood %s\n",
              pooled_ratio(get("moment"), get("likelihood"), G),
              pooled_ratio(get("peer"), get("likelihood"), G)))
  mv <- Filter(function(r) !is.null(r$mvpot), res)
  if (length(mv)) {
    # The peer's ratios on the data sets where mvPot itself ran.
    gm <- function(f) lapply(mv, `[[`, f)
    tmv <- stats::median(vapply(mv, `[[`, 0, "time_mvpot"))
    cat(sprintf("  mvPot itself on %d of them: %s, %.1f s per fit, %.0f x the likelihood fit\n",
                length(mv), summ(gm("mvpot"), G), tmv, tmv / stats::median(tm[, 2])))
    cat(sprintf("  RMSE ratio mvPot/likelihood %s; mvPot/moment %s; largest |mvPot - closed form| %.1e\n",
                pooled_ratio(gm("mvpot"), gm("likelihood"), G), pooled_ratio(gm("mvpot"), gm("moment"), G),
                max(vapply(mv, function(r) max(abs(r$mvpot - r$peer)), 0))))
  }
}

if (Rc > 0L) {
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
}
