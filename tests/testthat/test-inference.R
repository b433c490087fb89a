# The bootstrap over pairs, its intervals, and joint exceedance.

test_that("a replicate drawn from the tail is the resample it stands for", {
  # The replicate's multiplicities on the candidate pairs, spread the rest
  # of the n draws over the other pairs, written out as an explicit
  # resample: its stdf() is the replicate's integral.
  ns <- asNamespace("merovane")
  set.seed(81)
  n <- 4000L
  z <- round(rsmith2(n, 1), 1)          # ties in the tail
  for (ties in c("expected", "average", "min", "max")) {
    bs <- ns$boot_setup(z[, 1], z[, 2], 300, ties)
    expect_true(bs$fast)
    set.seed(82); d <- ns$boot_draw(bs)
    set.seed(82)
    s <- length(bs$cand)
    T <- rbinom(1L, n, s / n)
    w <- tabulate(sample.int(s, T, replace = TRUE), s)
    others <- setdiff(seq_len(n), bs$cand)
    idx <- c(rep(bs$cand, w), others[sample.int(length(others), n - T, replace = TRUE)])
    for (k in c(1L, 40L, 300L)) {
      expect_equal(ns$stdf_weighted(d, k), stdf(z[idx, ], k = k, ties.method = ties),
                   tolerance = 1e-13, label = paste(ties, k))
    }
  }
  # Every k at once, from the pairs in both tails (ties "expected") or from
  # each k's tail: the same integrals as one k at a time.
  for (ties in c("expected", "average", "min", "max")) {
    bs <- ns$boot_setup(z[, 1], z[, 2], 300, ties)
    for (b in 1:3) {
      d <- ns$boot_draw(bs)
      ks <- c(1L, 7L, 40L, 151L, 300L)
      expect_equal(ns$stdf_weighted_ks(d, ks, ties),
                   vapply(ks, function(k) ns$stdf_weighted(d, k), 0), tolerance = 1e-14,
                   label = ties)
    }
  }
  # Ties broken by position take the full resample.
  expect_false(ns$boot_setup(z[, 1], z[, 2], 300, "first")$fast)
})

test_that("confint of fitsmith2 prints the intervals, not the replicates", {
  set.seed(83)
  f <- fitsmith2(rsmith2(2000, 1), k = c(100, 200))
  ci <- confint(f, R = 30)
  out <- capture.output(print(ci))
  expect_length(out, 6L)    # header, 4 rows, the line naming the method
  expect_match(out[6], "percentile intervals from 30 bootstrap replicates")
  expect_identical(dim(attr(ci, "replicates")), c(30L, 2L))
  expect_identical(ci[, 1], unclass(ci)[, 1])
})

test_that("pjoint gives p1 + p2 - l(p1, p2), the empirical count and their intervals", {
  skip_in_reruns()
  set.seed(84)
  z <- rsmith2(5000, 1)
  f <- fitsmith2(z, k = c(100, 250))
  p <- c(0.01, 0.02, 0.05)
  j <- pjoint(f, p, R = 40, which.k = 250)
  a <- f$a[2]
  # The model: by homogeneity P(both above) = p (2 - l(1, 1)) on the
  # diagonal, here with l(1, 1) = theta.
  expect_equal(j$model, p * (2 - f$theta[2]), tolerance = 1e-14)
  expect_equal(j$model, p + p - ellsmith2(p, p, a), tolerance = 1e-14)
  # The empirical share: pairs with both ranks above n (1 - p).
  r1 <- rank(z[, 1]); r2 <- rank(z[, 2])
  expect_identical(j$empirical, vapply(p, function(q) mean(r1 > 5000 * (1 - q) & r2 > 5000 * (1 - q)), 0))
  expect_identical(j$conditional, j$model / p)
  expect_identical(j$return.period, 1 / j$model)
  expect_true(all(j$model.lower <= j$model & j$model <= j$model.upper))
  expect_true(all(j$empirical.lower <= j$empirical.upper))
  expect_identical(j$k, rep(250L, 3))
  # Unequal levels, recycled.
  j2 <- pjoint(f, 0.01, c(0.01, 0.1), R = 5)
  expect_equal(j2$model, 0.01 + c(0.01, 0.1) - ellsmith2(0.01, c(0.01, 0.1), f$a[1]))
})
