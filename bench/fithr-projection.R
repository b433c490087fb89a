# The projection of fithr()'s pairwise Gamma onto the valid variograms:
# the nearest one (Dykstra's alternating projections, as fithr() does)
# against clipping the negative eigenvalues of Sigma = -P Gamma P / 2 (the
# first version), and the cost and stopping rule of the alternating
# projections.
#   1. One rhr() sample on the 7 x 7 grid, Gamma = 2 (|h|/3)^1.2 (exact,
#      so the truth is Gamma), n = 1000, k = 20: RMSE of the entries and
#      Frobenius distance to the pairwise matrix, for each projection.
#   2. A noisy variogram at d = 100 and 400 (20 x 20 grid, each entry times
#      exp(N(0, 0.3^2)), symmetrised): time, and how far the result moves
#      when the sweeps stop at 1e-12 instead of the default tolerance.
#   Rscript bench/fithr-projection.R   (after make install)
suppressMessages(library(merovane, lib.loc = c("lib", .libPaths())))
ns <- asNamespace("merovane")
clip <- ns$clip_gamma
coord <- as.matrix(expand.grid(1:7, 1:7)); G <- 2 * (as.matrix(dist(coord)) / 3)^1.2
set.seed(3); z <- rhr(1000, G)
f <- suppressMessages(fithr(z, k = 20))
up <- upper.tri(G); raw <- f$Gamma.pairwise
rmse <- function(M) sqrt(mean((M[up] - G[up])^2))
cat(sprintf("d = 49, n = 1000, k = 20: RMSE pairwise %.3f, nearest %.3f, clipped %.3f\n",
            rmse(raw), rmse(f$Gamma), rmse(clip(raw))))
cat(sprintf("distance to the pairwise matrix: nearest %.1f, clipped %.1f\n",
            sqrt(sum((f$Gamma - raw)^2)), sqrt(sum((clip(raw) - raw)^2))))
for (side in c(10L, 20L)) {
  coord <- as.matrix(expand.grid(seq_len(side), seq_len(side)))
  G <- 2 * (as.matrix(dist(coord)) / 3)^1.2
  set.seed(1); N <- matrix(rnorm(length(G), sd = 0.3), nrow(G)); N <- (N + t(N)) / 2; diag(N) <- 0
  B <- G * exp(N)
  t1 <- system.time(P1 <- ns$project_gamma(B))[["elapsed"]]
  tol <- ns$hr_project_tol
  assignInNamespace("hr_project_tol", 1e-12, "merovane")
  t2 <- system.time(P2 <- ns$project_gamma(B))[["elapsed"]]
  assignInNamespace("hr_project_tol", tol, "merovane")
  cat(sprintf("d = %3d: %.2f s (at 1e-12: %.2f s, largest change %.2g, largest entry %.1f)\n",
              side^2, t1, t2, max(abs(P1 - P2)), max(B)))
}
