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
