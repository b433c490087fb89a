# The peer of the spatial benchmarks: a pairwise censored likelihood built
# on mvPot's censoredLikelihoodBR.  Margins are unit Frechet from the
# ranks, the threshold is the 1 - k/n quantile, and the pairs are those
# within maxdist.  pairwise_censored_nll() returns the negative log
# likelihood as a function of the semivariogram vario(h), summed over the
# pairs, each with the observations where either site exceeds.
pairwise_censored_nll <- function(z, coord, k, maxdist) {
  n <- nrow(z)
  fr <- apply(z, 2L, function(v) -1 / log(rank(v) / (n + 1)))
  u <- -1 / log(1 - k / n)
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
      mvPot::censoredLikelihoodBR(obs[[p]], coord[pr[p, ], ], vario, rep(u, 2L), 499L, vec)[1], 0))
  }
}
