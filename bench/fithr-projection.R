# The projection of fithr()'s pairwise Gamma onto the valid variograms:
# the nearest one in the norm weighted by each entry's precision (as
# fithr() does), the nearest in the plain Frobenius norm (the rule
# released before), and clipping the negative eigenvalues of
# Sigma = -P Gamma P / 2 (the first version).
#   1. One rhr() sample on the 7 x 7 grid, Gamma = 2 (|h|/3)^1.2 (exact,
#      so the truth is Gamma), n = 1000, k = 20: RMSE of the entries for
#      each projection.
#   2. A Huesler-Reiss block of 4 (Gamma = [0 .5 1 1.5; .5 0 .6 1; 1 .6 0
#      .5; 1.5 1 .5 0]) plus a fifth variable unrelated to it, or related
#      negatively to the first (its reflection); n = 1000, k = 50, over
#      data sets: how far the block's entries move from the fit without
#      the fifth, in standard errors of each entry (the largest of the 6
#      per data set; its mean and maximum over the data sets).
#   3. Time at d = 100 and 400: the projection of a noisy variogram (each
#      entry times exp(N(0, 0.3^2)), symmetrised, weights of k = 100), and
#      fithr() on a sample of the Smith field on the same grid (n = 5000,
#      k = 100), with each projection.  Goal for fithr at d = 400: <= 10 s.
#   4. The Frobenius projection against Dykstra's alternating projections.
#   5. The start from the minimiser over embeddings against the start at
#      the pairwise matrix (embed = FALSE, the method before), on the
#      matrices of 1 and 3 in both norms: time, largest difference, and
#      how far each result is from the optimality conditions.
#   Rscript bench/fithr-projection.R [data sets]   (after make install)
suppressMessages(library(merovane, lib.loc = c("lib", .libPaths())))
ns <- asNamespace("merovane")
args <- commandArgs(trailingOnly = TRUE)
R <- if (length(args)) as.integer(args[1]) else 100L
el <- function(e) system.time(e)[["elapsed"]]

coord <- as.matrix(expand.grid(1:7, 1:7)); G <- 2 * (as.matrix(dist(coord)) / 3)^1.2
set.seed(3); z <- rhr(1000, G)
f <- suppressMessages(fithr(z, k = 20))
up <- upper.tri(G); raw <- f$Gamma.pairwise
rmse <- function(M) sqrt(mean((M[up] - G[up])^2))
cat(sprintf(paste("1. d = 49, n = 1000, k = 20: RMSE pairwise %.3f, weighted %.3f,",
                  "Frobenius %.3f, clipped %.3f\n"),
            rmse(raw), rmse(f$Gamma), rmse(ns$project_gamma(raw)), rmse(ns$clip_gamma(raw))))

Gb <- matrix(c(0, .5, 1, 1.5, .5, 0, .6, 1, 1, .6, 0, .5, 1.5, 1, .5, 0), 4)
ap <- ns$all_pairs(4L); ij <- cbind(ap$i, ap$j)
shift <- function(r, fifth) {
  set.seed(5000 + r)
  z <- rhr(1000, Gb)
  f4 <- suppressWarnings(suppressMessages(fithr(z, k = 50)))
  x5 <- if (fifth == "unrelated") 1 / rexp(1000) else 1 / rank(z[, 1])
  f5 <- suppressWarnings(suppressMessages(fithr(cbind(z, x5), k = 50)))
  sp5 <- ns$all_pairs(5L)
  plain <- ns$project_gamma(f5$Gamma.pairwise)
  c(weighted = max(abs(f5$Gamma[ij] - f4$Gamma[ij]) / f4$pairs$se),
    Frobenius = max(abs(plain[ij] - f4$Gamma[ij]) / f4$pairs$se))
}
cat(sprintf("\n2. block of 4 plus a fifth variable, %d data sets: largest move of the block, in se\n", R))
cat(sprintf("%-10s %-10s %8s %8s %14s\n", "fifth", "norm", "mean", "max", "share > 1 se"))
for (fifth in c("unrelated", "negative")) {
  s <- t(vapply(seq_len(R), shift, numeric(2), fifth = fifth))
  for (m in colnames(s))
    cat(sprintf("%-10s %-10s %8.3f %8.3f %13.0f%%\n", fifth, m, mean(s[, m]), max(s[, m]),
                100 * mean(s[, m] > 1)))
}

# The variogram G with each entry times exp(N(0, 0.3^2)), symmetrised.
noisy <- function(G) {
  set.seed(1); N <- matrix(rnorm(length(G), sd = 0.3), nrow(G)); N <- (N + t(N)) / 2; diag(N) <- 0
  G * exp(N)
}
cat("\n3. time\n")
cases <- list(`49 fithr` = list(G = raw, w = ns$hr_weights(ns$hr_se(raw, ns$all_pairs(49L), f$pairs$k),
                                                            "weighted")))
for (side in c(10L, 20L)) {
  coord <- as.matrix(expand.grid(seq_len(side), seq_len(side)))
  G <- 2 * (as.matrix(dist(coord)) / 3)^1.2
  B <- noisy(G)
  w <- 1 / ns$hr_var(sqrt(B), 100)
  tw <- el(ns$project_gamma(B, w))
  tf <- el(ns$project_gamma(B))
  # rsmith() simulates d = 400 in seconds (rhr() takes minutes there); its
  # pairs are Huesler-Reiss with the valid Gamma = h' Sigma^-1 h.
  set.seed(side); z <- rsmith(5000, coord, matrix(c(1.5, 0.4, 0.4, 0.8), 2))
  th <- el(fz <- suppressMessages(fithr(z, k = 100)))
  thf <- el(suppressMessages(fithr(z, k = 100, projection = "frobenius")))
  rz <- unname(fz$Gamma.pairwise)
  cases[[paste(side^2, "noisy")]] <- list(G = B, w = w)
  cases[[paste(side^2, "fithr")]] <- list(G = rz, w = ns$hr_weights(ns$hr_se(rz, ns$all_pairs(side^2),
                                                                           fz$pairs$k), "weighted"))
  goal <- function(t) if (side == 20L) sprintf(" (goal <= 10 s: ratio %.2f, %s)", t / 10,
                                               if (t <= 10) "met" else "NOT met") else ""
  cat(sprintf("d = %3d: projection of the noisy matrix weighted %.1f s, Frobenius %.1f s\n", side^2,
              tw, tf))
  cat(sprintf("         fithr weighted %.1f s%s, Frobenius %.1f s%s\n", th, goal(th), thf, goal(thf)))
}

# 4. The Frobenius projection against Dykstra's alternating projections,
#    the algorithm released before (reproduced here: a sweep projects onto
#    {P X P <= 0} and onto the zero diagonal, until it moves no entry by
#    more than 1e-9 of the largest), on the noisy variograms of 3.
dykstra <- function(G) {
  d <- nrow(G); X <- G; incr <- matrix(0, d, d)
  for (it in seq_len(2000L)) {
    Y <- X + incr
    Yk <- Y - ns$psd_part(-2 * ns$gamma_to_sigma(Y))
    incr <- Y - Yk
    Xn <- Yk; diag(Xn) <- 0
    done <- max(abs(Xn - X)) <= 1e-9 * max(abs(G))
    X <- Xn
    if (done) break
  }
  ns$clip_gamma(X)
}
cat("\n4. Frobenius projection against Dykstra's\n")
for (side in c(10L, 20L)) {
  coord <- as.matrix(expand.grid(seq_len(side), seq_len(side)))
  G <- 2 * (as.matrix(dist(coord)) / 3)^1.2
  B <- noisy(G)
  td <- el(D <- dykstra(B)); ta <- el(A <- ns$project_gamma(B))
  cat(sprintf("d = %3d: Dykstra %.1f s, now %.1f s; largest difference %.2g (largest entry %.1f)\n",
              side^2, td, ta, max(abs(D - A)), max(B)))
}

# 5. The start from the embedding against the start at G.  The optimality
#    conditions of the minimiser X (see tests/testthat/test-fithr.R): with
#    A = w (G - X) off the diagonal (w as project_gamma normalises it),
#    the largest eigenvalue of diag(A 1) - A and |sum A_ij X_ij| are 0;
#    both are shown relative to max(G)^2.
kkt <- function(G, X, w) {
  w <- if (is.null(w)) 1 else pmax(w / max(w), ns$hr_weight_min)
  A <- w * (G - X); diag(A) <- 0
  c(max(eigen(diag(rowSums(A)) - A, symmetric = TRUE, only.values = TRUE)$values),
    abs(sum(A * X))) / max(G)^2
}
cat("\n5. start from the embedding (now) against the start at G (before)\n")
cat(sprintf("%-10s %-9s %8s %8s %10s %21s %21s\n", "matrix", "norm", "now s", "before s", "largest",
            "optimality now", "optimality before"))
for (nm in names(cases)) for (norm in c("weighted", "frobenius")) {
  G <- cases[[nm]]$G; w <- if (norm == "weighted") cases[[nm]]$w
  tn <- el(Xn <- ns$project_gamma(G, w)); tb <- el(Xb <- ns$project_gamma(G, w, embed = FALSE))
  cat(sprintf("%-10s %-9s %8.2f %8.2f %10.2g %10.1e %10.1e %10.1e %10.1e\n", nm, norm, tn, tb,
              max(abs(Xn - Xb)) / max(G), kkt(G, Xn, w)[1], kkt(G, Xn, w)[2], kkt(G, Xb, w)[1],
              kkt(G, Xb, w)[2]))
}
cat("(largest: the largest difference relative to the largest entry of G)\n")
