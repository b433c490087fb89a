# Simulation from the bivariate Smith model.

test_that("rsmith2 has unit Frechet margins", {
  set.seed(31)
  for (a in c(0.3, 1, 3)) {
    z <- rsmith2(5000, a)
    expect_identical(dim(z), c(5000L, 2L))
    # exp(-1/Z) is uniform when Z is unit Frechet.
    for (j in 1:2)
      expect_gt(suppressWarnings(ks.test(exp(-1 / z[, j]), "punif"))$p.value, 1e-3)
  }
})

test_that("rsmith2 has the Smith model's tail dependence", {
  # With unit Frechet margins, P(Z1 <= 1/x, Z2 <= 1/y) = exp(-l(x, y)), so
  # -log of the empirical frequency estimates l; its standard error by the
  # delta method is sqrt((1 - p) / (n p)).
  set.seed(32)
  n <- 20000L
  pts <- rbind(c(1, 1), c(0.5, 2), c(2, 0.3), c(1, 3))
  for (a in c(0, 0.3, 1, 3, Inf)) {
    z <- rsmith2(n, a)
    for (i in seq_len(nrow(pts))) {
      x <- pts[i, 1]; y <- pts[i, 2]
      p <- mean(z[, 1] <= 1 / x & z[, 2] <= 1 / y)
      l <- ellsmith2(x, y, a)
      se <- sqrt((1 - exp(-l)) / (n * exp(-l)))
      expect_lt(abs(-log(p) - l), 4 * se, label = sprintf("a = %g at (%g, %g)", a, x, y))
    }
  }
})

test_that("rsmith2 is reproducible and checks its arguments", {
  set.seed(33); z1 <- rsmith2(100, 1.5)
  set.seed(33); z2 <- rsmith2(100, 1.5)
  expect_identical(z1, z2)
  expect_identical(dim(rsmith2(0, 1)), c(0L, 2L))
  z <- rsmith2(50, 0)
  expect_identical(z[, 1], z[, 2])
  expect_error(rsmith2(-1, 1), "`n` must be a single whole number")
  expect_error(rsmith2(2.5, 1), "`n` must be a single whole number")
  expect_error(rsmith2(10, -1), "`a` must be a single non-negative number")
  expect_error(rsmith2(10, c(1, 2)), "`a` must be a single non-negative number")
})
