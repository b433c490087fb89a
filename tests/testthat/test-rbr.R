# Exact simulation of Brown-Resnick fields and Huesler-Reiss vectors.

# The extremal coefficient of a set of sites from the Huesler-Reiss
# exponent measure at (1, ..., 1) (Huser and Davison, 2013):
#   theta = sum_j Phi_{D-1}(Gamma_{.j}/2; Sigma^(j)),
#   Sigma^(j)_il = (Gamma_ij + Gamma_lj - Gamma_il)/2,
# with the bivariate normal distribution function by one quadrature.
pnorm2 <- function(b, S) {
  s <- sqrt(diag(S)); r <- S[1, 2] / prod(s); z <- b / s
  integrate(function(x) dnorm(x) * pnorm((z[2] - r * x) / sqrt(1 - r^2)), -Inf, z[1],
            rel.tol = 1e-12)$value
}
theta_hr <- function(G) {
  D <- nrow(G)
  sum(vapply(seq_len(D), function(j) {
    o <- setdiff(seq_len(D), j)
    S <- (outer(G[o, j], G[j, o], "+") - G[o, o]) / 2
    if (D == 2L) pnorm(G[o, j] / 2 / sqrt(S)) else pnorm2(G[o, j] / 2, S)
  }, 0))
}
# The empirical extremal coefficient of unit Frechet columns: 1/max is
# exponential with rate theta.
theta_hat <- function(z) nrow(z) / sum(1 / apply(z, 1, max))

test_that("pairs and a triple of a simulated field have their exact extremal coefficients", {
  skip_in_reruns()
  # The exact value for two sites is 2 Phi(a/2) with a^2 = Gamma.
  expect_equal(theta_hr(matrix(c(0, 1.7, 1.7, 0), 2)), 2 * pnorm(sqrt(1.7) / 2))
  set.seed(101)
  co <- cbind(c(0, 1, 0, 2.5), c(0, 0, 1.5, 1))
  z <- rbr(20000, co, range = 1.5, smooth = 1.2)
  G <- 2 * (as.matrix(dist(co)) / 1.5)^1.2
  # Each estimate has sd about theta / sqrt(n): within 4 of them.
  for (s in list(c(1, 2), c(2, 4), c(1, 3, 4), c(1, 2, 3))) {
    expect_lt(abs(theta_hat(z[, s]) - theta_hr(G[s, s])) / (theta_hr(G[s, s]) / sqrt(20000)), 4,
              label = paste(s, collapse = ","))
  }
  Gm <- matrix(c(0, 1, 4, 1, 0, 2, 4, 2, 0), 3)
  zh <- rhr(20000, Gm)
  expect_lt(abs(theta_hat(zh) - theta_hr(Gm)) / (theta_hr(Gm) / sqrt(20000)), 4)
  # Unit Frechet margins: 1/Z is standard exponential.
  expect_true(all(abs(colMeans(1 / zh) - 1) < 4 / sqrt(20000)))
})

test_that("with smooth = 2 the Brown-Resnick field is the isotropic Smith field", {
  skip_in_reruns()
  # The variograms agree exactly: 2 (|h|/r)^2 = h' Sigma^-1 h, Sigma = r^2/2 I.
  co <- as.matrix(expand.grid(1:3, 1:3))
  r <- 1.7
  h <- outer(seq_len(9), seq_len(9), Vectorize(function(i, j) sum((co[i, ] - co[j, ])^2)))
  expect_equal(2 * (sqrt(h) / r)^2, h / (r^2 / 2))
  # And the two simulators draw the same law: pairwise extremal
  # coefficients within sampling error of each other.
  set.seed(102)
  a <- rbr(20000, co, range = r, smooth = 2)
  b <- rsmith(20000, co, diag(r^2 / 2, 2))
  for (s in list(c(1, 2), c(1, 5), c(1, 9))) {
    expect_lt(abs(theta_hat(a[, s]) - theta_hat(b[, s])) / (sqrt(2) * 2 / sqrt(20000)), 4)
  }
})

test_that("sites too far apart to interact are simulated as independent groups", {
  skip_in_reruns()
  # An infinite variogram (range 1e-300) and one near the largest double
  # used to overflow to "infinite or missing values".  The limit is
  # independence: unit Frechet columns with pairwise theta = 2.
  n <- 20000
  co <- cbind(c(0, 1, 0), c(0, 0, 2))
  set.seed(103)
  G3 <- matrix(c(0, 1, 2, 1, 0, 1, 2, 1, 0), 3)
  for (z in list(rbr(n, co, 1e-300, 1.2), rhr(n, G3 * 5e307))) {
    expect_true(all(abs(colMeans(1 / z) - 1) < 4 / sqrt(n)))
    for (s in list(1:2, c(1, 3), 2:3)) expect_lt(abs(theta_hat(z[, s]) - 2) / (2 / sqrt(n)), 4)
  }
  # Two groups with Gamma = 1 inside and 1e300 across (the squared
  # distances of points (+-1/2, 0, 0) and (0, L, +-1/2), L^2 = 1e300 - 1/2):
  # each group keeps theta = 2 Phi(1/2), the groups are independent.
  c0 <- 1e300
  G <- matrix(c(0, 1, c0, c0, 1, 0, c0, c0, c0, c0, 0, 1, c0, c0, 1, 0), 4)
  z <- rhr(n, G)
  for (s in list(1:2, 3:4, c(1, 3), c(2, 4)))
    expect_lt(abs(theta_hat(z[, s]) - theta_hr(G[s, s])) / (theta_hr(G[s, s]) / sqrt(n)), 4,
              label = paste(s, collapse = ","))
})

test_that("sites split into independent groups only where chi underflows to 0", {
  # A pair's chi = 2 Phi(-sqrt(Gamma)/2) is a positive double up to Gamma
  # about 5929 and 0 beyond: only there may its sites be drawn apart.
  ns <- asNamespace("merovane")
  chi <- function(g) 2 * pnorm(-sqrt(g) / 2)
  for (g in c(50, 500, 5000, 6000, 1e6)) {
    G <- matrix(c(0, g, g, 0), 2)
    want <- if (chi(g) > 0) c(1L, 1L) else c(1L, 2L)
    expect_identical(ns$vario_groups(G), want, info = g)
  }
  # A chain joins what its links join: 1-2 and 2-3 near, 1-3 far.
  G3 <- matrix(c(0, 4, 6000, 4, 0, 4, 6000, 4, 0), 3)
  expect_identical(ns$vario_groups(G3), c(1L, 1L, 1L))
})

test_that("bad parameters are refused by name", {
  co <- cbind(1:3, 0)
  cases <- list(
    list(quote(rbr(10, co, 1, 0)), "`smooth` must be a single number in (0, 2], not 0"),
    list(quote(rbr(10, co, 1, 2.5)), "`smooth` must be a single number in (0, 2], not 2.5"),
    list(quote(rbr(10, co, -1, 1)), "`range` must be a single positive number, not -1"),
    list(quote(rhr(10, matrix(0, 2, 3))), "`Gamma` must be a square numeric matrix with at least 2 rows"),
    list(quote(rhr(10, matrix(c(0, 1, 2, 0), 2))), "`Gamma` must be symmetric"),
    list(quote(rhr(10, matrix(c(1, 1, 1, 0), 2))), "`Gamma` must have a zero diagonal"),
    list(quote(rhr(10, matrix(c(0, 1, 9, 1, 0, 1, 9, 1, 0), 3))),
         paste0("`Gamma` must be conditionally negative definite (a variogram): ",
                "-P Gamma P / 2 with P = I - 11'/d has a negative eigenvalue")),
    list(quote(fitbr(matrix(rexp(300), 100), co, 10, smooth = 3)),
         "`smooth` must be NULL or a single number in (0, 2], not 3")
  )
  for (c in cases) {
    got <- tryCatch({ eval(c[[1]]); "no error" }, error = conditionMessage)
    expect_identical(got, c[[2]], label = deparse(c[[1]]))
  }
})
