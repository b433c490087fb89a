# chi(u), chibar(u) and the test of asymptotic dependence through eta.

test_that("taildep gives chi and chibar from the empirical copula", {
  # Comonotone: U = V = i/11, so C(1/2) = Cbar(1/2) = 1/2 and both
  # coefficients are exactly 1.  Counter-monotone: no pair is jointly
  # below or above 1/2, so chi = -Inf and chibar is undefined.
  x <- 1:10
  co <- taildep(x, x, u = 0.5)
  expect_identical(c(co$chi, co$chibar), c(1, 1))
  expect_identical(co$joint, 5)
  ct <- taildep(x, 10:1, u = 0.5)
  expect_identical(ct$chi, -Inf)
  expect_true(is.na(ct$chibar))
  # The delta-method intervals: chi +- z sqrt(C (1 - C)/n) / (C |log u|).
  set.seed(91)
  z <- rsmith2(2000, 1)
  td <- taildep(z, u = c(0.9, 0.95))
  U <- rank(z[, 1]) / 2001; V <- rank(z[, 2]) / 2001
  C <- mean(U <= 0.9 & V <= 0.9)
  expect_equal(td$chi[1], 2 - log(C) / log(0.9))
  expect_equal(td$chi.upper[1] - td$chi[1], qnorm(0.975) * sqrt(C * (1 - C) / 2000) / (C * -log(0.9)))
  expect_s3_class(td, "taildep")
  png(tmp <- tempfile(fileext = ".png")); plot(taildep(z)); dev.off()
  expect_gt(file.size(tmp), 1000)
  expect_error(taildep(z, u = 1), "`u` must hold thresholds strictly between 0 and 1")
})

test_that("eta is Hill's estimator on the smaller of the two Pareto scores", {
  # Comonotone data: the k + 1 largest T are (n + 1)/j, j = 1..k + 1, so
  # eta = log(k + 1) - log(k!)/k exactly.
  ns <- asNamespace("merovane")
  n <- 500
  for (k in c(10L, 100L)) {
    e <- ns$eta_test(1:n, 1:n, k)
    expect_equal(e$eta, log(k + 1) - lfactorial(k) / k, tolerance = 1e-12)
    expect_equal(e$se, e$eta / sqrt(k))
    # The test standardises by the standard error under H0: eta = 1.
    expect_equal(e$p.value, pnorm((e$eta - 1) * sqrt(k)))
  }
  # fitsmith2 reports the test, at k = n/50.
  set.seed(92)
  x <- rnorm(10000); y <- 0.5 * x + sqrt(0.75) * rnorm(10000)
  f <- fitsmith2(x, y, k = 200)
  expect_identical(f$eta$k, 200)
  expect_output(print(f), "Asymptotic dependence is REJECTED")
  expect_output(print(summary(f)), "Asymptotic dependence is REJECTED")
})
