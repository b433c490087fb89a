# Marginal tails: empirical below the threshold, generalised Pareto above,
# and the transforms to and from probabilities and the unit Frechet scale.

test_that("the margins follow the empirical law below the threshold and the GPD above", {
  set.seed(61)
  x <- cbind(t3 = rt(2000, 3), gpd = 2 * ((1 - runif(2000))^-0.25 - 1) / 0.25)
  m <- fitmargins(x, u = c(0.9, 0.95))
  g <- m$margins
  # Threshold: an order statistic, with n (1 - u) observations above it.
  expect_identical(vapply(g, `[[`, 0, "threshold"), c(sort(x[, 1])[1800], sort(x[, 2])[1900]))
  expect_identical(vapply(g, `[[`, 0, "zeta"), c(0.1, 0.05))
  # Reference values written out: i / n at the i-th order statistic below
  # the threshold; 1 - zeta (1 + xi (v - t) / sigma)^(-1/xi) above it.
  below <- sort(x[, 1])[c(1, 500, 1800)]
  expect_identical(pmargins(below, fitmargins(x[, 1], u = 0.9))[, 1], c(1, 500, 1800) / 2000)
  v <- g[[2]]$threshold + c(0.5, 3, 20)
  Fv <- 1 - g[[2]]$zeta * (1 + g[[2]]$shape * (v - g[[2]]$threshold) / g[[2]]$scale)^(-1 / g[[2]]$shape)
  pm <- pmargins(cbind(v, v), m)
  expect_equal(pm[, 2], Fv, tolerance = 1e-14)
  # Inverses: quantiles above the threshold back to the same points, the
  # Frechet scale z = -1 / log F and back.
  expect_equal(qmargins(pm, m)[, 2], v, tolerance = 1e-12)
  z <- pmargins(cbind(v, v), m, scale = "frechet")
  expect_equal(z[, 2], -1 / log(Fv), tolerance = 1e-12)
  expect_equal(qmargins(z, m, scale = "frechet")[, 2], v, tolerance = 1e-10)
  # Below the threshold the quantile is an order statistic (type 1); a
  # vector is one point, a value per margin.
  expect_identical(unname(qmargins(c(0.25, 0.5), m)[1, ]), c(sort(x[, 1])[500], sort(x[, 2])[1000]))
  # At levels between order statistics, the type-1 quantile of stats.
  pb <- c(0.3337, 0.7001, 0.12345)
  expect_identical(unname(qmargins(cbind(pb, pb), m)[, 1]), unname(quantile(x[, 1], pb, type = 1)))
  # A margin refitted to its own sample keeps its threshold and share.
  rf <- asNamespace("merovane")$refit_margin(g[[1]], x[, 1], 0.9)
  expect_identical(c(rf$threshold, rf$zeta, rf$n), c(g[[1]]$threshold, g[[1]]$zeta, g[[1]]$n))
  # Return levels: upper-tail probability 1 / (period npy).
  rl <- rlevels(m, c(10, 100), npy = 50)
  pr <- 1 - 1 / (c(10, 100) * 50)
  expect_equal(unname(rl[, 2]), qmargins(cbind(pr, pr), m)[, 2], tolerance = 1e-12)
  expect_identical(rownames(rl), c("10-year", "100-year"))
  tab <- as.data.frame(m)
  expect_identical(tab$exceed, c(200, 100))
})

test_that("the GPD fit recovers the tail of exact and domain-of-attraction samples", {
  skip_in_reruns()
  set.seed(62)
  # Exact GPD above its threshold: scale 2, shape 0.25; t3 has shape 1/3.
  x <- cbind(gpd = 2 * ((1 - runif(4000))^-0.25 - 1) / 0.25, t3 = abs(rt(4000, 3)))
  m <- fitmargins(x, u = 0.9)
  tab <- as.data.frame(m)
  expect_lt(abs(tab$shape[1] - 0.25), 4 * tab$se.shape[1])
  expect_lt(abs(tab$shape[2] - 1 / 3), 4 * tab$se.shape[2])
  # The scale above the threshold t of an exact GPD is 2 + 0.25 t.
  expect_lt(abs(tab$scale[1] - (2 + 0.25 * tab$threshold[1])), 4 * tab$se.scale[1])
})

test_that("simulate() draws from the fitted model, on the data scale with margins", {
  set.seed(63)
  z <- rsmith2(600, 1)
  f <- fitsmith2(z, k = 60)
  s1 <- simulate(f, nsim = 2, seed = 7)
  set.seed(7)
  ref <- rsmith2(600, f$a)
  expect_identical(unname(s1$sim_1), ref)
  expect_identical(names(s1), c("sim_1", "sim_2"))
  expect_identical(attr(s1, "seed")[[1]], 7)
  # The seed leaves the caller's stream where it was.
  set.seed(8); u1 <- runif(1)
  set.seed(8); simulate(f, seed = 7); u2 <- runif(1)
  expect_identical(u1, u2)
  m <- fitmargins(z, u = 0.9)
  s2 <- simulate(f, seed = 7, margins = m, n = 50)[[1]]
  set.seed(7)
  expect_identical(s2, qmargins(rsmith2(50, f$a), m, scale = "frechet"))
  co <- cbind(c(0, 1, 0), c(0, 0, 1))
  zz <- rsmith(400, co, diag(2))
  fits <- list(fitsmith(zz, co, k = 40), suppressWarnings(fitbr(zz, co, k = 40)),
               suppressMessages(fithr(zz, k = 40)))
  refs <- list(function(n) rsmith(n, co, fits[[1]]$Sigma),
               function(n) rbr(n, co, coef(fits[[2]])[["range"]], coef(fits[[2]])[["smooth"]]),
               function(n) rhr(n, unname(fits[[3]]$Gamma)))
  for (i in seq_along(fits)) {
    s <- simulate(fits[[i]], seed = 9, n = 30)[[1]]
    set.seed(9)
    expect_identical(unname(s), refs[[i]](30), label = class(fits[[i]]))
  }
})

test_that("simulate() of a pair fitted at several k draws at the k asked for", {
  set.seed(64)
  z <- rsmith2(600, 1)
  f <- fitsmith2(z, k = c(30, 60, 120))
  for (kk in c(30, 120)) {
    set.seed(11)
    ref <- rsmith2(600, f$a[f$k == kk])
    expect_identical(unname(simulate(f, seed = 11, which.k = kk)[[1]]), ref, info = kk)
  }
})

test_that("too few exceedances for a GPD: the count in the refusal, in the singular for one", {
  x <- c(1:99, 200)
  cases <- list(list(0.99, "has 1 observation above its threshold (u = 0.99)"),
                list(0.97, "has 3 observations above its threshold (u = 0.97)"))
  for (cs in cases)
    expect_error(fitmargins(x, u = cs[[1]]), cs[[2]], fixed = TRUE)
})

test_that("the GPD fit is equivariant under scaling the data by 1e-5 to 1e20", {
  set.seed(2); v <- rsmith2(2000, a = 1)[, 2] / 20
  ref <- fitmargins(v, u = 0.95)$margins[[1L]]
  ref_se <- sqrt(diag(ref$vcov))
  for (s in c(1e-10, 1e-5, 1e10, 1e20, 1e100)) {
    m <- fitmargins(v * s, u = 0.95)$margins[[1L]]
    lab <- paste("data times", format(s))
    expect_equal(c(m$scale / s, m$shape), c(ref$scale, ref$shape), tolerance = 1e-4, label = lab)
    expect_equal(sqrt(diag(m$vcov)) / c(s, 1), ref_se, tolerance = 1e-3, label = lab)
  }
})
