# Pairwise moment estimation of the Smith field's Sigma.

sites20 <- as.matrix(expand.grid(x = 1:5, y = 1:4))
Sigma0 <- matrix(c(1.5, 0.4, 0.4, 0.8), 2L)

test_that("the tabulated model integral is accurate for every a", {
  ns <- asNamespace("merovane")
  a <- c(1e-5, 1e-4, 5e-4, 0.002, 0.7, 3, 11.9, 12.5, 14, 30)
  expect_lt(max(abs(ns$smith2_integral(a) - ns$smith2_integral_exact(a))), 1e-8)
  expect_identical(ns$smith2_integral(c(0, Inf, 100, 1e200)), c(2 / 3, 1, 1, 1))
  # Increasing, strictly while M is below 1 in double precision.
  expect_true(all(diff(ns$smith2_integral(exp(seq(-12, log(12), by = 0.01)))) > 0))
  expect_true(all(diff(ns$smith2_integral(exp(seq(log(12), 4, by = 0.01)))) >= 0))
})

test_that("fitsmith recovers Sigma within sampling error", {
  skip_in_reruns()
  # bench/fitsmith.R, same design (20 sites, n = 10^4, k = 200), measured
  # over 50 replicates the RMSE of s11, s12, s22 as 0.18, 0.067, 0.099.
  set.seed(61)
  z <- rsmith(1e4, sites20, Sigma0)
  f <- fitsmith(z, sites20, k = 200)
  expect_s3_class(f, "fitsmith")
  rmse <- c(0.18, 0.067, 0.099)
  expect_true(all(abs(coef(f) - c(1.5, 0.4, 0.8)) < 4 * rmse))
  expect_identical(nrow(f$pairs), 190L)
  # Each pair's empirical integral is stdf() of its two columns.
  for (p in c(1L, 77L, 190L)) {
    i <- f$pairs$i[p]; j <- f$pairs$j[p]
    expect_identical(f$pairs$empirical[p], stdf(z[, i], z[, j], 200))
  }
  expect_equal(f$pairs$residual, f$pairs$empirical - f$pairs$model)
  expect_equal(f$pairs$a, sqrt(rowSums((as.matrix(f$pairs[, c("h1", "h2")]) %*% solve(f$Sigma)) *
                                         as.matrix(f$pairs[, c("h1", "h2")]))))
  expect_named(coef(f), c("s11", "s12", "s22"))
  expect_output(print(f), "20 sites \\(190 pairs, k = 200\\)")
})

test_that("a parallel fit is identical to a serial one", {
  skip_on_os("windows")
  set.seed(62)
  z <- rsmith(2000, sites20, Sigma0)
  par <- fitsmith(z, sites20, k = 100, cores = 2L)
  ser <- fitsmith(z, sites20, k = 100, cores = 1L)
  par$call <- ser$call <- NULL
  expect_identical(par, ser)
})

test_that("pairs and maxdist choose the pairs", {
  set.seed(63)
  z <- rsmith(2000, sites20, Sigma0)
  f <- fitsmith(z, sites20, k = 100, maxdist = 1.5)
  expect_true(all(f$pairs$dist <= 1.5))
  expect_identical(nrow(f$pairs), 31L + 24L)   # 31 neighbours at distance 1, 24 diagonals
  pr <- cbind(c(1, 1, 1, 2), c(2, 6, 7, 8))
  g <- fitsmith(z, sites20, k = 100, pairs = pr)
  expect_identical(cbind(g$pairs$i, g$pairs$j), matrix(as.integer(pr), ncol = 2))
})

test_that("bad input to fitsmith is refused with a message naming the problem", {
  set.seed(64)
  z <- rsmith(200, sites20, Sigma0)
  line <- cbind(1:4, 0)
  zl <- rsmith(200, line, Sigma0)
  bad <- list(
    list(function() fitsmith(z, sites20[-1, ], 20), "`coord` has 19 sites (rows) but `data` has 20 columns"),
    list(function() fitsmith(z[, 1, drop = FALSE], sites20[1, , drop = FALSE], 20), "at least 2 sites"),
    list(function() fitsmith(z, rbind(sites20[-20, ], sites20[1, ]), 20), "duplicate sites"),
    list(function() fitsmith(z, sites20, 0), "`k` must be a single whole number in 1..n (here n = 200)"),
    list(function() fitsmith(z, sites20, 201), "`k` must be a single whole number"),
    list(function() fitsmith(zl, line, 20), "cannot identify `Sigma`"),
    list(function() fitsmith(z, sites20, 20, pairs = cbind(c(1, 2, 3), c(2, 3, 4))), "cannot identify `Sigma`"),
    list(function() fitsmith(z, sites20, 20, pairs = cbind(1, 21)), "distinct site indices in 1..20"),
    list(function() fitsmith(z, sites20, 20, maxdist = 0.5), "no pair of sites lies within"),
    list(function() fitsmith(letters, sites20, 20), "`data` must be a numeric matrix"),
    list(function() fitsmith(replace(z, 5, NA), sites20, 20), "missing values")
  )
  for (b in bad) expect_error(b[[1]](), b[[2]], fixed = TRUE)
})

test_that("confint bootstraps over observations and plot draws", {
  skip_in_reruns()
  set.seed(65)
  z <- rsmith(3000, sites20, Sigma0)
  f <- fitsmith(z, sites20, k = 150, maxdist = 2)
  ci <- confint(f, R = 10)
  expect_identical(dim(ci), c(3L, 2L))
  expect_identical(rownames(ci), c("s11", "s12", "s22"))
  expect_true(all(ci[, 1] <= ci[, 2]))
  # Each interval holds its own estimate: s11 = 1.5 and s22 = 0.8 are far
  # apart on this design, so swapped rows would not.
  expect_true(all(ci[, 1] <= coef(f) & coef(f) <= ci[, 2]))
  expect_identical(dim(attr(ci, "replicates")), c(10L, 3L))
  expect_identical(nobs(f), 3000L)
  expect_identical(fitted(f), f$pairs$model)
  expect_identical(residuals(f), f$pairs$empirical - f$pairs$model)
  png(tmp <- tempfile(fileext = ".png"))
  plot(f)
  plot(f, distance = "euclidean")
  dev.off()
  expect_gt(file.size(tmp), 1000)
})
