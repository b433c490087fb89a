# The Huesler-Reiss fit for d variables without coordinates.

# RMSE of each entry of Gamma (in the order of coef(), G[1,2], G[1,3], ...)
# over 100 data sets of this design, from bench/fithr.R (d = 5,
# Gamma_ij = |i - j|, n = 3000, k = 150).
RMSE_hr <- c(0.163, 0.313, 0.478, 0.688, 0.186, 0.347, 0.545, 0.185, 0.357, 0.187)

test_that("fithr recovers Gamma and projects onto valid variograms", {
  skip_in_reruns()
  G <- abs(outer(1:5, 1:5, "-"))
  set.seed(121)
  z <- rhr(3000, G)
  f <- suppressMessages(fithr(z, k = 150))
  ap <- merovane:::all_pairs(5L)
  expect_true(all(abs(coef(f) - G[cbind(ap$i, ap$j)]) < 4 * RMSE_hr))
  # Gamma_ij = a_ij^2 of the pairwise moment fits before projection.
  i <- 2; j <- 4
  expect_equal(f$Gamma.pairwise[i, j],
               merovane:::smith2_solve(stdf(z[, i], z[, j], 150), exact = FALSE)^2)
  # The result is a valid variogram.
  expect_silent(rhr(1, f$Gamma))
  expect_identical(names(coef(f))[1:2], c("G[1,2]", "G[1,3]"))
  ci <- suppressWarnings(confint(f, R = 40))
  expect_true(all(ci[, 1] <= coef(f) & coef(f) <= ci[, 2]))
  png(tmp <- tempfile(fileext = ".png")); plot(f); dev.off()
  expect_gt(file.size(tmp), 1000)
})

test_that("the projection leaves a valid Gamma alone and mends an invalid one", {
  ns <- asNamespace("merovane")
  # Squared distances between points of the plane are a variogram: fixed.
  p <- cbind(c(0, 1, 3, 0.5), c(0, 2, 1, -1))
  G <- as.matrix(dist(p))^2
  expect_equal(ns$project_gamma(G), G, ignore_attr = TRUE, tolerance = 1e-12)
  # The triangle inequality fails for sqrt(Gamma): projected onto the
  # nearest valid variogram.  By symmetry that is three collinear points
  # at 0, t, 2t, Gamma = (s, 4s, s) with s = t^2 minimising
  # 2 (s - 1)^2 + (4s - 9)^2: s = 19/9.  Clipping Sigma's eigenvalues
  # instead gives (2.25, 9, 2.25), farther from B.
  B <- matrix(c(0, 1, 9, 1, 0, 1, 9, 1, 0), 3)
  P <- ns$project_gamma(B)
  expect_error(rhr(1, B), "conditionally negative definite")
  expect_silent(rhr(1, P))
  expect_equal(P, matrix(c(0, 19, 76, 19, 0, 19, 76, 19, 0) / 9, 3), tolerance = 1e-7)
  # fithr says when its estimate was moved.
  # Variables 1 and 3 independent, 2 the larger of them: dependent on
  # both, so sqrt(Gamma_13) far exceeds sqrt(Gamma_12) + sqrt(Gamma_23).
  set.seed(122)
  Z <- 1 / rexp(1000); Z2 <- 1 / rexp(1000)
  expect_message(fithr(cbind(Z, pmax(Z, Z2), Z2), k = 50), "not conditionally negative definite")
})

test_that("strongly dependent pairs, below a = 0.25, share the se of a = 0.25", {
  # Points at 0, 0.08 and -0.1 on a line: a = 0.08, 0.1 and 0.18.
  G <- as.matrix(dist(c(0, 0.08, -0.1)))^2
  set.seed(117)
  f <- suppressMessages(fithr(rhr(3000, G), k = 150))
  expect_true(all(f$pairs$a < 0.25))
  expect_identical(length(unique(f$pairs$se)), 1L)
})

test_that("the projection weights each entry by its precision", {
  ns <- asNamespace("merovane")
  # Three points: sqrt(Gamma_13) = 3 exceeds sqrt(Gamma_12) + sqrt(Gamma_23)
  # = 2, so the nearest variogram is a degenerate triangle, Gamma = (s, t,
  # (sqrt(s) + sqrt(t))^2); with weights (4, 0.25, 1) on (12, 13, 23), s
  # and t minimise 4 (s - 1)^2 + (t - 1)^2 + 0.25 ((sqrt(s) + sqrt(t))^2 - 9)^2,
  # found here by optim on log s, log t.
  B <- matrix(c(0, 1, 9, 1, 0, 1, 9, 1, 0), 3)
  W <- matrix(c(1, 4, 0.25, 4, 1, 1, 0.25, 1, 1), 3)
  obj <- function(p) {
    s <- exp(p[1]); t <- exp(p[2])
    4 * (s - 1)^2 + (t - 1)^2 + 0.25 * ((sqrt(s) + sqrt(t))^2 - 9)^2
  }
  st <- exp(optim(c(0, 0), obj, method = "BFGS", control = list(reltol = 1e-15))$par)
  P <- ns$project_gamma(B, W)
  expect_equal(P[cbind(c(1, 2, 1), c(2, 3, 3))], c(st, (sqrt(st[1]) + sqrt(st[2]))^2),
               tolerance = 1e-6)
})

test_that("the projection of a larger noisy variogram meets the optimality conditions", {
  ns <- asNamespace("merovane")
  # X is the nearest valid variogram to G in the w-weighted norm exactly
  # when, with A = w (G - X) off the diagonal, sum A_ij D_ij <= 0 for
  # every valid D and sum A_ij X_ij = 0 (X + D and 2X are valid).  The
  # valid D are the sums of (z_i - z_j)^2, and sum A_ij (z_i - z_j)^2 =
  # 2 z' (diag(A 1) - A) z: the first condition says that matrix is
  # negative semi-definite.  Clipping Sigma's eigenvalues gives a valid
  # variogram that is not the nearest, and must fail them.
  set.seed(31)
  coord <- as.matrix(expand.grid(1:4, 1:3))
  V <- 2 * (as.matrix(dist(coord)) / 3)^1.2
  N <- matrix(rnorm(length(V), sd = 0.4), nrow(V)); N <- (N + t(N)) / 2; diag(N) <- 0
  G <- V * exp(N)
  W <- matrix(exp(runif(length(V), log(1e-3), 0))); dim(W) <- dim(V); W <- (W + t(W)) / 2
  kkt <- function(X, w) {
    A <- w * (G - X); diag(A) <- 0
    c(cone = max(eigen(diag(rowSums(A)) - A, symmetric = TRUE, only.values = TRUE)$values),
      slack = abs(sum(A * X)), valid = max(eigen(-2 * ns$gamma_to_sigma(X), symmetric = TRUE,
                                                    only.values = TRUE)$values))
  }
  tol <- 1e-6 * max(G)^2
  expect_gt(kkt(G, W)[["valid"]], 1e-3)                   # G itself is not valid
  for (case in list(list(w = W, wn = pmax(W / max(W), ns$hr_weight_min)),
                    list(w = NULL, wn = matrix(1, nrow(G), nrow(G))))) {
    X <- ns$project_gamma(G, case$w)
    k <- kkt(X, case$wn)
    expect_true(isSymmetric(X) && all(diag(X) == 0) && k[["valid"]] <= 1e-9 * max(G))
    expect_true(all(k[c("cone", "slack")] <= tol), label = paste(names(k), signif(k, 3), collapse = " "))
  }
  k <- kkt(ns$clip_gamma(G), matrix(1, nrow(G), nrow(G)))
  expect_true(any(k[c("cone", "slack")] > 1e3 * tol))
})

test_that("the positive semi-definite part keeps the names whichever side it is formed from", {
  ns <- asNamespace("merovane")
  nm <- list(letters[1:4], letters[1:4])
  Q <- qr.Q(qr(matrix(c(2, 1, 0, 1, 1, 3, 1, 0, 0, 1, 2, 1, 1, 0, 1, 4), 4)))
  # One positive eigenvalue (formed from the positive side), three (from
  # the negative side), none; the reference zeroes the negative ones.
  for (ev in list(c(3, -1, -2, -0.5), c(3, 2, 1, -0.5), c(-1, -2, -3, -4))) {
    X <- structure(Q %*% (ev * t(Q)), dimnames = nm)
    P <- ns$psd_part(X)
    expect_identical(dimnames(P), nm)
    expect_equal(unname(P), Q %*% (pmax(ev, 0) * t(Q)), tolerance = 1e-12)
  }
})

test_that("the embedding adds coordinates until it is the minimiser", {
  skip_in_reruns()     # the projection's optimisation, in R alone
  ns <- asNamespace("merovane")
  # Squared distances of 64 points in R^3 with two entries corrupted (one
  # times 6, one divided by 6).  Classical scaling keeps 3 coordinates,
  # and the nearest variogram needs more: the embedding must add them and
  # then meet the optimality conditions (as in the test above: with
  # A = G - X off the diagonal, diag(A 1) - A is negative semi-definite
  # and sum A_ij X_ij = 0) on its own, and the projection started from it
  # must agree with the one started at G.
  set.seed(1)
  d <- 64
  G <- as.matrix(dist(cbind(rnorm(d, sd = 3), rnorm(d, sd = 1), rnorm(d, sd = 0.5))))^2
  G[1, 2] <- G[2, 1] <- 6 * G[1, 2]
  G[3, 5] <- G[5, 3] <- G[3, 5] / 6
  w <- matrix(1, d, d)
  ev <- eigen(ns$gamma_to_sigma(G), symmetric = TRUE, only.values = TRUE)$values
  expect_equal(sum(ev > abs(min(ev))), 3L)
  em <- ns$hr_embed(G, w)
  expect_gt(ncol(em$Z), 3L)
  A <- G - em$X; diag(A) <- 0
  tol <- 1e-6 * max(G)^2
  expect_lte(max(eigen(diag(rowSums(A)) - A, symmetric = TRUE, only.values = TRUE)$values), tol)
  expect_lte(abs(sum(A * em$X)), tol)
  expect_equal(ns$project_gamma(G), ns$project_gamma(G, embed = FALSE), tolerance = 1e-8)
})

test_that("the embedding gives up where the minimiser is far from low-dimensional", {
  skip_in_reruns()
  ns <- asNamespace("merovane")
  # The weighted pairwise matrix of 49 variables at k = 20 (the rhr()
  # sample of bench/fithr-projection.R, section 1): most multiplier
  # eigenvalues are positive, and the projection is the one started at G,
  # bit for bit.
  coord <- as.matrix(expand.grid(1:7, 1:7))
  set.seed(3)
  z <- rhr(1000, 2 * (as.matrix(dist(coord)) / 3)^1.2)
  f <- suppressMessages(fithr(z, k = 20))
  G <- f$Gamma.pairwise
  w <- ns$hr_weights(ns$hr_se(G, ns$all_pairs(49L), f$pairs$k), "weighted")
  expect_null(ns$hr_embed(G, pmax(w / max(w), ns$hr_weight_min)))
  expect_identical(ns$project_gamma(G, w), ns$project_gamma(G, w, embed = FALSE))
})

test_that("a variable unrelated to a block leaves the block within its sampling error", {
  skip_in_reruns()
  ns <- asNamespace("merovane")
  # A Huesler-Reiss block of 4 and a fifth variable independent of it.  On
  # this sample (bench/fithr-projection.R, data set 6) the plain Frobenius
  # projection moves a block entry by 137 of its standard errors; weighted
  # by precision the block stays within 0.6 se of the fit without the fifth
  # (over 100 data sets of the bench: at most 1.4 se, against 262).
  Gb <- matrix(c(0, .5, 1, 1.5, .5, 0, .6, 1, 1, .6, 0, .5, 1.5, 1, .5, 0), 4)
  ij <- cbind(c(1, 1, 1, 2, 2, 3), c(2, 3, 4, 3, 4, 4))
  set.seed(5006)
  z <- rhr(1000, Gb)
  f4 <- suppressMessages(fithr(z, k = 50))
  # The entries that move most, in their own standard errors, are the
  # fifth variable's.
  expect_message(f5 <- fithr(cbind(z, 1 / rexp(1000)), k = 50),
                 "moved 3 of 10 entries by more than their standard error (G[4,5] by 2.1 se",
                 fixed = TRUE)
  expect_lt(max(abs(f5$Gamma[ij] - f4$Gamma[ij]) / f4$pairs$se), 1)
  # The plain Frobenius projection on the same sample.
  set.seed(5006); z <- rhr(1000, Gb)
  f5f <- suppressMessages(fithr(cbind(z, 1 / rexp(1000)), k = 50, projection = "frobenius"))
  expect_identical(f5f$Gamma.pairwise, f5$Gamma.pairwise)
  expect_gt(max(abs(f5f$Gamma[ij] - f4$Gamma[ij]) / f4$pairs$se), 100)
  # The shifts are reported per pair in standard errors of each entry.
  expect_equal(f5$pairs$moved.se,
               (f5$Gamma[cbind(f5$pairs$i, f5$pairs$j)] - f5$Gamma.pairwise[cbind(f5$pairs$i, f5$pairs$j)]) /
                 f5$pairs$se)
  expect_output(print(f5), "3 of 10 entries moved by more than 1 se, the largest by 2.1 se")
})

test_that("fithr warns once where pairs' tails are exactly comonotone, naming the pairs", {
  set.seed(1)
  x <- 1 / -log(runif(400)); y <- 1 / -log(runif(400))
  X <- cbind(A = x, B = x, C = y, D = y^2)        # A = B and C, D increasing in y
  warns <- function(expr) warnings_of(expr, "paired in the same order")
  msg <- function(m, p, lab) paste0("for ", m, " of ", p, " pairs (", lab, ") the k largest values ",
    "of the two variables are paired in the same order: complete dependence in the tail, where ",
    "Gamma_ij = a^2 is only bounded by the ranks' resolution (a about 1/(k sqrt 2))")
  cases <- list(
    list(quote(fithr(X, k = 40)), msg(2, 6, "A-B, C-D")),
    list(quote(fithr(unname(X), k = 40)), msg(2, 6, "1-2, 3-4")),            # no names: numbers
    list(quote(fithr(cbind(x, x, y), k = 40)), msg(1, 3, "1-2")),            # repeated names
    list(quote(fithr(X, k = 40, method = "likelihood")), msg(2, 6, "A-B, C-D")),
    list(quote(fithr(X, k = 40, graph = "tree")), msg(2, 3, "A-B, C-D")),    # the tree's edges
    list(quote(fithr(cbind(x, y, x * y), k = 40)), character(0)))
  for (cs in cases) expect_identical(suppressMessages(warns(eval(cs[[1]]))), cs[[2]],
                                     info = deparse(cs[[1]]))
})

test_that("print shows Gamma whole up to 50 variables and its corner beyond", {
  set.seed(12)
  for (d in c(3, 50, 51, 120)) {
    co <- cbind(seq_len(d) / d, 0)
    G <- as.matrix(dist(co)) * 2
    f <- suppressMessages(fithr(rhr(400, G), k = 40))
    out <- capture.output(print(f))
    body <- capture.output(print(if (d <= 50) f$Gamma else f$Gamma[1:10, 1:10], digits = 4L))
    lab <- paste("d =", d)
    expect_identical(out[3:(2 + length(body))], body, label = lab)
    cut <- grepl("all in \\$Gamma", out)
    expect_identical(any(cut), d > 50, label = lab)
    if (d > 50) expect_match(out[cut], paste0("of the ", d, " x ", d, " Gamma"), label = lab)
  }
  # The likelihood fit's print cuts it alike.
  skip_in_reruns()
  co <- cbind(seq_len(51) / 51, 0)
  f <- suppressMessages(fithr(rhr(400, as.matrix(dist(co)) * 2), k = 40, method = "likelihood"))
  out <- capture.output(print(f))
  body <- capture.output(print(f$Gamma[1:10, 1:10], digits = 4L))
  expect_identical(out[1L + seq_along(body)], body)
  expect_identical(out[2L + length(body)], "... the first 10 rows and columns of the 51 x 51 Gamma; all in $Gamma")
})
