# Pairwise moment estimation of the Smith field's Sigma.

sites20 <- as.matrix(expand.grid(x = 1:5, y = 1:4))
# RMSE of s11, s12, s22 over 50 replicates, from bench/fitsmith-designs.R.
RMSE_5x5 <- c(0.2356, 0.0960, 0.1896)
RMSE_16x16 <- c(0.0411, 0.0134, 0.0286)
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
  # Each pair's empirical integral is stdf() of its two columns, and bit
  # for bit the library's on the pair's tail sorted by its ranks.
  for (p in c(1L, 77L, 190L)) {
    i <- f$pairs$i[p]; j <- f$pairs$j[p]
    expect_equal(f$pairs$empirical[p], stdf(z[, i], z[, j], 200), tolerance = 1e-14)
    r1 <- rank(z[, i]); r2 <- rank(z[, j])
    o <- order(ifelse(r1 > 1e4 - 200, r1, 1), ifelse(r2 > 1e4 - 200, r2, 1))
    expect_bits(f$pairs$empirical[p], call_stdf(r1[o], r2[o], 1e4, 200))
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
    list(function() fitsmith(replace(z, 1:199, NA), sites20, 20), "column 1 of `data` has fewer than 2"),
    list(function() fitsmith(z, sites20, 20, cl = 2), "`cl` must be a cluster"),
    # Each site observed on its own 10 rows: no pair has a joint row.
    list(function() suppressMessages(fitsmith(replace(z, row(z) <= 10 * (col(z) - 1) |
                                                         row(z) > 10 * col(z), NA), sites20, 20)),
         "no pair of sites has more joint observations than its k")
  )
  for (b in bad) expect_error(b[[1]](), b[[2]], fixed = TRUE)
})

test_that("confint bootstraps over observations and plot draws", {
  skip_in_reruns()
  set.seed(65)
  z <- rsmith(3000, sites20, Sigma0)
  f <- fitsmith(z, sites20, k = 150, maxdist = 2)
  ci <- confint(f, R = 40)
  expect_identical(dim(ci), c(3L, 2L))
  expect_identical(rownames(ci), c("s11", "s12", "s22"))
  expect_true(all(ci[, 1] <= ci[, 2]))
  # Each interval holds its own estimate: s11 = 1.5 and s22 = 0.8 are far
  # apart on this design, so swapped rows would not.
  expect_true(all(ci[, 1] <= coef(f) & coef(f) <= ci[, 2]))
  expect_identical(dim(attr(ci, "replicates")), c(40L, 3L))
  expect_identical(nobs(f), 3000L)
  expect_identical(fitted(f), f$pairs$model)
  expect_identical(residuals(f), f$pairs$empirical - f$pairs$model)
  png(tmp <- tempfile(fileext = ".png"))
  plot(f)
  plot(f, distance = "euclidean")
  dev.off()
  expect_gt(file.size(tmp), 1000)
})

test_that("the fit is right or says why not, on the designs that used to fail", {
  skip_in_reruns()
  # Each row: a design, and what the fit must give.  RMSE from
  # bench/fitsmith-designs.R (50 replicates of the same design); a row
  # passes when every entry is within 4 RMSE of the truth, or when the
  # named warning is given.
  truth <- c(1.5, 0.4, 0.8)
  g5 <- 3 * as.matrix(expand.grid(1:5, 1:5))
  g16 <- as.matrix(expand.grid(1:16, 1:16))
  designs <- list(
    list("5x5 grid at spacing 3", g5, 2000, 100, Inf, Sigma0, rmse = RMSE_5x5),
    list("16x16 grid, maxdist 1.5", g16, 1000, 50, 1.5, Sigma0, rmse = RMSE_16x16),
    list("nearly independent pairs", g5, 2000, 100, Inf, Sigma0 * 0.01,
         warning = "nearly every pair looks independent"),
    list("k = 1", g5, 2000, 1, Inf, Sigma0, warning = "k = 1 is too small")
  )
  set.seed(66)
  for (d in designs) {
    z <- rsmith(d[[3]], d[[2]], d[[6]])
    if (!is.null(d$warning)) {
      expect_warning(fitsmith(z, d[[2]], k = d[[4]], maxdist = d[[5]]), d$warning, label = d[[1]])
    } else {
      f <- expect_silent(fitsmith(z, d[[2]], k = d[[4]], maxdist = d[[5]]))
      expect_true(all(abs(coef(f) - truth) < 4 * d$rmse), label = d[[1]])
      # The best of the restarts is no worse than any start.
      expect_lte(f$value, min(f$restarts) + 1e-15)
    }
  }
})

test_that("the fit is equivariant under scaling and rotation of the sites", {
  set.seed(67)
  z <- rsmith(2000, sites20, Sigma0)
  f <- fitsmith(z, sites20, k = 100)
  # Scaling coord by c scales Sigma by c^2; a rotation R turns it into
  # R Sigma R'.  The pairs' a, hence the objective, are unchanged.
  g <- fitsmith(z, 10 * sites20, k = 100)
  expect_equal(g$Sigma, 100 * f$Sigma, tolerance = 1e-4)
  th <- 0.7
  Rot <- matrix(c(cos(th), sin(th), -sin(th), cos(th)), 2L)
  r <- fitsmith(z, sites20 %*% t(Rot), k = 100)
  expect_equal(r$Sigma, Rot %*% f$Sigma %*% t(Rot), tolerance = 1e-4)
  expect_equal(r$value, f$value, tolerance = 1e-6)
})

test_that("a cluster gives the same fit and bootstrap as one process", {
  skip_in_reruns()
  set.seed(68)
  z <- rsmith(1000, sites20, Sigma0)
  cl <- parallel::makePSOCKcluster(2L)
  on.exit(parallel::stopCluster(cl))
  parallel::clusterCall(cl, function(p) invisible(.libPaths(p)), .libPaths())
  f <- fitsmith(z, sites20, k = 50, maxdist = 2)
  g <- fitsmith(z, sites20, k = 50, maxdist = 2, cl = cl)
  f$call <- g$call <- NULL
  expect_identical(g, f)
  # The replicates run on the workers: each counts its calls of the pair
  # engine, one per replicate.
  parallel::clusterEvalQ(cl, {
    n_stat <- 0
    trace("pair_integrals", quote(n_stat <<- n_stat + 1), print = FALSE,
          where = asNamespace("merovane"))
  })
  set.seed(69); a <- suppressWarnings(confint(f, R = 8))
  set.seed(69); b <- suppressWarnings(confint(f, R = 8, cl = cl))
  expect_identical(b, a)
  expect_identical(sum(unlist(parallel::clusterEvalQ(cl, n_stat))), 8)
})

test_that("gaps in the records: each pair uses its joint observations", {
  skip_in_reruns()
  set.seed(70)
  z <- rsmith(5000, sites20, Sigma0)
  f <- fitsmith(z, sites20, k = 200)
  zm <- z
  zm[runif(length(z)) < 0.2] <- NA
  g <- fitsmith(zm, sites20, k = 200)
  # About 0.8^2 of the rows are complete for a pair, and its k is k/n of
  # them, about 128: the sampling error rises by 1.25, the bias does not.
  # The estimates stay within 2 RMSE of the complete-data fit (RMSE of the
  # complete data from bench/fitsmith.R).
  expect_true(all(abs(coef(g) - coef(f)) < 2 * c(0.18, 0.067, 0.099) * 1.25 * sqrt(2)))
  expect_true(all(g$pairs$nobs > 2900 & g$pairs$nobs < 3500))
  expect_identical(g$pairs$k, as.integer(floor(200 * g$pairs$nobs / 5000 + 0.5)))
  expect_output(print(g), "each pair's k is k/n = 0.04 of its joint rows")
  # A pair's integral is stdf() of its two columns on the rows both have,
  # at the pair's k.
  p <- 17L
  i <- g$pairs$i[p]; j <- g$pairs$j[p]
  both <- !is.na(zm[, i]) & !is.na(zm[, j])
  expect_equal(g$pairs$empirical[p], stdf(zm[both, i], zm[both, j], g$pairs$k[p]),
               tolerance = 1e-14)
  # A site observed too rarely leaves its pairs out, with a message: 8
  # rows, below the smallest k a pair takes (10).
  zs <- z
  zs[1:4992, 3] <- NA
  expect_message(h <- fitsmith(zs, sites20, k = 200), "19 of 190 pairs have at most their k")
  expect_false(any(h$pairs$i == 3 | h$pairs$j == 3))
})
