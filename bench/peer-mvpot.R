# The peer of the spatial benchmarks: a pairwise censored likelihood built
# on mvPot's censoredLikelihoodBR.  Margins are unit Frechet from the
# ranks, the threshold is the 1 - k/n quantile, and the pairs are those
# within maxdist.  pairwise_censored_nll() returns the negative log
# likelihood as a function of the semivariogram vario(h), summed over the
# pairs, each with the observations where either site exceeds.
#
# mvPot 0.1.7 has one faulty line: where all but one site of an
# observation lie below the threshold (for a pair: one site exceeds), it
# takes Phi(muC / sqrt(sigmaC)) as pnorm(muC, sd = sigmaC), but sigmaC is
# the conditional variance (a^2 = 2 gamma(h) for a pair), not the sd.  That
# biased every fit (smoothness, for one, 0.4 too low).  The peer used here
# is censoredLikelihoodBR with that line alone corrected to sd =
# sqrt(sigmaC); peer_check() compares it with the same likelihood in
# closed form.
censored_br <- local({
  f <- mvPot::censoredLikelihoodBR
  src <- deparse(f, width.cutoff = 500L)
  bad <- "stats::pnorm(as.vector(muC), sd = sigmaC)"
  hit <- grep(bad, src, fixed = TRUE)
  if (length(hit) != 1L) stop("mvPot's censoredLikelihoodBR is not the 0.1.7 this patch is for")
  src[hit] <- sub(bad, "stats::pnorm(as.vector(muC), sd = sqrt(sigmaC))", src[hit], fixed = TRUE)
  g <- eval(parse(text = src))
  environment(g) <- environment(f)
  g
})

peer_margins <- function(z, k) {
  n <- nrow(z)
  list(fr = apply(z, 2L, function(v) -1 / log(rank(v) / (n + 1))), u = -1 / log(1 - k / n))
}

pairwise_censored_nll <- function(z, coord, k, maxdist) {
  m <- peer_margins(z, k)
  fr <- m$fr; u <- m$u
  vec <- mvPot::genVecQMC(499L, 2L)$genVec
  D <- as.matrix(stats::dist(coord))
  pr <- which(upper.tri(D) & D <= maxdist, arr.ind = TRUE)
  obs <- lapply(seq_len(nrow(pr)), function(p) {
    s <- pr[p, 1L]; t <- pr[p, 2L]
    ex <- which(fr[, s] > u | fr[, t] > u)
    lapply(ex, function(r) fr[r, c(s, t)])
  })
  function(vario) {
    sum(vapply(seq_len(nrow(pr)), function(p)
      censored_br(obs[[p]], coord[pr[p, ], ], vario, rep(u, 2L), 499L, vec)[1], 0))
  }
}

# The same objective for one pair in closed form: mvPot's "mgp" likelihood
# of the exceedances (x, y) of a Huesler-Reiss pair with parameter a,
# scaled by the threshold, x' = x / u.  With z1 = a/2 + log(y'/x')/a and
# z2 = a/2 - log(y'/x')/a, V(x, y) = Phi(z1)/x + Phi(z2)/y; a row with
# both above has density -V_xy = phi(z1) / (a x^2 y), one with only x
# above -V_x(x, 1) = Phi(a/2 - log(x')/a) / x^2; each is divided by
# V(u, u) = 2 Phi(a/2) / u.
peer_closed_form <- function(x, y, u, a) {
  x <- x / u; y <- y / u
  both <- x > 1 & y > 1
  ox <- x > 1 & !both; oy <- y > 1 & !both
  w <- log(y[both] / x[both])
  -(sum(stats::dnorm(a / 2 + w / a, log = TRUE) - log(a) - 2 * log(x[both]) - log(y[both])) +
      sum(stats::pnorm(a / 2 - log(x[ox]) / a, log.p = TRUE) - 2 * log(x[ox])) +
      sum(stats::pnorm(a / 2 - log(y[oy]) / a, log.p = TRUE) - 2 * log(y[oy]))) +
    length(x) * log(2 * stats::pnorm(a / 2) / u)
}

# The patched peer against the closed form on one pair of sites of z, for
# each a: the largest absolute difference of the two negative log
# likelihoods (mvPot's own up to its quasi-Monte Carlo error for the rows
# with both sites above, which for a pair is a univariate integral).
peer_check <- function(z, k, a) {
  m <- peer_margins(z[, 1:2], k)
  ex <- which(m$fr[, 1] > m$u | m$fr[, 2] > m$u)
  obs <- lapply(ex, function(r) m$fr[r, ])
  vec <- mvPot::genVecQMC(499L, 2L)$genVec
  loc <- cbind(c(0, 1), 0)
  vapply(a, function(ai) {
    p <- censored_br(obs, loc, function(h) ai^2 / 2 * sum(h^2), rep(m$u, 2L), 499L, vec)[1]
    p - peer_closed_form(m$fr[ex, 1], m$fr[ex, 2], m$u, ai)
  }, 0)
}

# The closed form for many pairs at once: the exceedances of the pairs
# pr (two columns of site indices) stacked, and the summed negative log
# likelihood at one a per pair.  It equals pairwise_censored_nll() to
# rounding, at a cost of milliseconds, so it stands in for the peer where
# the peer's own code would take hours: on every data set of the
# accuracy tables, beside mvPot itself on the first few for its time and
# to show that both give the same estimates.
peer_tails <- function(z, pr, k) {
  m <- peer_margins(z, k)
  ex <- lapply(seq_len(nrow(pr)), function(p)
    which(m$fr[, pr[p, 1L]] > m$u | m$fr[, pr[p, 2L]] > m$u))
  g <- rep.int(seq_len(nrow(pr)), lengths(ex))
  r <- unlist(ex)
  list(x = m$fr[cbind(r, pr[g, 1L])] / m$u, y = m$fr[cbind(r, pr[g, 2L])] / m$u,
       g = g, count = lengths(ex), u = m$u)
}

peer_cf_nll <- function(tl, a) {
  ar <- a[tl$g]; x <- tl$x; y <- tl$y
  both <- x > 1 & y > 1
  ox <- x > 1 & !both
  lx <- log(x); ly <- log(y)
  term <- ifelse(both, stats::dnorm(ar / 2 + (ly - lx) / ar, log = TRUE) - log(ar) - 2 * lx - ly,
                 ifelse(ox, stats::pnorm(ar / 2 - lx / ar, log.p = TRUE) - 2 * lx,
                        stats::pnorm(ar / 2 - ly / ar, log.p = TRUE) - 2 * ly))
  -sum(term) + sum(tl$count * log(2 * stats::pnorm(a / 2) / tl$u))
}

# The pairs within maxdist, as pairwise_censored_nll() takes them.
peer_pairs_within <- function(coord, maxdist) {
  D <- as.matrix(stats::dist(coord))
  which(upper.tri(D) & D <= maxdist, arr.ind = TRUE)
}

# RMSE of peer over RMSE of ours for each column, on the same data sets
# (rows), with a 95% percentile interval from resampling the data sets.
rmse_ratio <- function(peer, ours, truth, B = 2000L) {
  ok <- stats::complete.cases(peer) & stats::complete.cases(ours)
  peer <- peer[ok, , drop = FALSE]; ours <- ours[ok, , drop = FALSE]
  tr <- matrix(truth, nrow(peer), length(truth), byrow = TRUE)
  ep <- (peer - tr)^2; eo <- (ours - tr)^2
  ratio <- function(i) sqrt(colMeans(ep[i, , drop = FALSE]) / colMeans(eo[i, , drop = FALSE]))
  bs <- replicate(B, ratio(sample.int(nrow(ep), replace = TRUE)))
  bs <- matrix(bs, nrow = length(truth))
  cbind(ratio = ratio(seq_len(nrow(ep))), lo = apply(bs, 1L, stats::quantile, 0.025),
        hi = apply(bs, 1L, stats::quantile, 0.975))
}

# BENCH_DIGITS (default 2) decimals: more of them tell whether an
# interval printed as starting at 0.95 starts above or below it.
show_ratio <- function(r) {
  f <- sprintf("%%.%1$df [%%.%1$df, %%.%1$df]", as.integer(Sys.getenv("BENCH_DIGITS", "2")))
  paste(sprintf(f, r[, 1], r[, 2], r[, 3]), collapse = " / ")
}

# The CPU time (user + system) of a system.time() result: on a machine
# shared with other jobs it is what a fit costs, where the elapsed time
# also counts the waits for a core.  (mvPot's own times are elapsed.)
cpu <- function(t) t[["user.self"]] + t[["sys.self"]]

# mvPot's fit of one data set, stored under key in the directory
# MEROVANE_PEER_CACHE (default /tmp/merovane-peer-cache): at 5-300 s a fit,
# the peer runs once per data set, and a rerun of a bench after a change
# to our fits reads it back (our fits do not enter the peer's: it starts
# from the moment estimate, which they leave alone).
peer_cache <- function(key, fit) {
  dir <- Sys.getenv("MEROVANE_PEER_CACHE", "/tmp/merovane-peer-cache")
  dir.create(dir, showWarnings = FALSE, recursive = TRUE)
  f <- file.path(dir, paste0(key, ".rds"))
  if (file.exists(f)) return(readRDS(f))
  t <- system.time(e <- fit())[["elapsed"]]
  out <- list(mvpot = e, time_mvpot = t)
  saveRDS(out, f)
  out
}

# The rows of a design table to run: "all", or a comma-separated list.
pick_rows <- function(arg, nrow) {
  if (is.na(arg) || arg == "all") return(seq_len(nrow))
  r <- as.integer(strsplit(arg, ",", fixed = TRUE)[[1L]])
  r[r >= 1L & r <= nrow]
}

# The lines of one design from per-data-set results res[[i]] = list(moment,
# likelihood, peer (the closed form), time = c(moment, likelihood, peer),
# and on the first data sets mvpot, time_mvpot): bias/RMSE of each, the
# RMSE ratios with intervals, and the times.
bs <- function(est, truth) {
  tr <- matrix(truth, nrow(est), length(truth), byrow = TRUE)
  paste(sprintf("%+.3f/%.3f", colMeans(est - tr), sqrt(colMeans((est - tr)^2))), collapse = "  ")
}
compare_lines <- function(res, truth, label) {
  get <- function(f, r = res) t(vapply(r, function(x) x[[f]], numeric(length(truth))))
  m <- get("moment"); l <- get("likelihood"); p <- get("peer")
  tm <- t(vapply(res, `[[`, numeric(3), "time"))
  cat(sprintf("%s, %d data sets; bias/RMSE of %s\n", label, length(res),
              paste(names(truth), collapse = ", ")))
  cat(sprintf("  moment      %s   %.3f s\n", bs(m, truth), stats::median(tm[, 1])))
  cat(sprintf("  likelihood  %s   %.3f s (%.1f x the moment fit)\n", bs(l, truth),
              stats::median(tm[, 2]), stats::median(tm[, 2]) / stats::median(tm[, 1])))
  cat(sprintf("  peer        %s   %.3f s (closed form)\n", bs(p, truth), stats::median(tm[, 3])))
  cat(sprintf("  RMSE ratio moment/likelihood %s\n", show_ratio(rmse_ratio(m, l, truth))))
  mv <- Filter(function(r) !is.null(r$mvpot), res)
  if (length(mv)) {
    # The peer's ratios on the data sets where mvPot itself ran.
    e <- get("mvpot", mv)
    tmv <- stats::median(vapply(mv, `[[`, 0, "time_mvpot"))
    cat(sprintf("  mvPot itself on %d of them: bias/RMSE %s; %.1f s per fit, %.0f x the likelihood fit\n",
                length(mv), bs(e, truth), tmv, tmv / stats::median(tm[, 2])))
    cat(sprintf("  RMSE ratio mvPot/likelihood %s\n", show_ratio(rmse_ratio(e, get("likelihood", mv), truth))))
    cat(sprintf("  RMSE ratio mvPot/moment     %s\n", show_ratio(rmse_ratio(e, get("moment", mv), truth))))
    cat(sprintf("  largest |mvPot - closed form| of the estimates %.1e\n", max(abs(e - get("peer", mv)))))
  } else {
    cat(sprintf("  RMSE ratio peer/likelihood %s (closed form)\n", show_ratio(rmse_ratio(p, l, truth))))
  }
}
