# The Cramer-von Mises goodness-of-fit test of the Smith model.

test_that("the statistic is k times the mean squared gap on the grid of cell centres", {
  ns <- asNamespace("merovane")
  set.seed(93)
  z <- rsmith2(800, 1)
  t <- (1:20 - 0.5) / 20
  g <- expand.grid(x = t, y = t)
  for (a in c(0.5, 1, Inf)) {
    want <- 40 * mean((ellemp(g$x, g$y, z, 40) - ellsmith2(g$x, g$y, a))^2)
    expect_equal(ns$gof_statistic(z, 40, a, "expected"), want)
  }
})

test_that("gof returns an htest with a bootstrap p-value", {
  set.seed(94)
  f <- fitsmith2(rsmith2(1000, 1), k = 50)
  set.seed(95)
  g <- gof(f, R = 19)
  expect_s3_class(g, "htest")
  expect_named(g$statistic, "CvM")
  expect_identical(unname(g$parameter), c(50L, 19L))
  expect_identical(unname(g$estimate), f$a)
  # With B = 19 the p-value is a multiple of 1/20.
  expect_equal(g$p.value * 20, round(g$p.value * 20))
  expect_true(g$p.value > 0 && g$p.value <= 1)
  expect_identical(g$p.value, (1 + sum(g$null >= g$statistic)) / 20)
  expect_error(gof(list()), "`fit` must be a fit of fitsmith2()", fixed = TRUE)
})

test_that("by default gof works at the fitted k nearest half the chosen k", {
  set.seed(96)
  f <- fitsmith2(rsmith2(1000, 1), k = c(20, 30, 40, 60, 80))
  # (k.chosen, which.k, k tested): half of 70 is 35, nearer 40 than 30 on
  # the log scale (40/35 < 35/30); half of 20 lies below the fitted k.
  cases <- list(list(80, NULL, 40), list(60, NULL, 30), list(70, NULL, 40),
                list(20, NULL, 20), list(NULL, NULL, 40), list(80, 60, 60))
  for (cs in cases) {
    f$k.chosen <- cs[[1]]
    g <- gof(f, which.k = cs[[2]], R = 9)
    expect_identical(c(g$parameter[["k"]], g$estimate[["a"]]), c(cs[[3]], f$a[f$k == cs[[3]]]),
                     info = paste("k.chosen", format(cs[[1]]), "which.k", format(cs[[2]])))
  }
})

test_that("the bootstrap's size is R; B still works, with a warning", {
  set.seed(99)
  f <- fitsmith2(rsmith2(1000, 1), k = 50)
  set.seed(1); g <- gof(f, R = 9)
  set.seed(1); expect_warning(gB <- gof(f, B = 9), "`B` is deprecated")
  expect_identical(gB, g)
  expect_identical(g$parameter[["R"]], 9L)
  expect_length(g$null, 9L)
})

test_that("gof prints its data, k and R as given", {
  set.seed(97)
  z <- rsmith2(500, 1)
  u <- z[, 1]; v <- z[, 2]
  # (fit, data line, method line): two vectors are named both, a matrix by
  # its name; the families of fitev2 print as the Smith model does, the
  # longest title on one line too.
  sm <- "Smith model, parametric bootstrap"
  cases <- list(list(fitsmith2(u, v, k = 50), "data:  u and v", sm),
                list(fitsmith2(z, k = 50), "data:  z", sm),
                list(fitev2(u, v, k = 50), "data:  u and v", "logistic (Gumbel) model"),
                list(fitev2(z, k = 50, model = "neglog"), "data:  z",
                     "negative logistic (Galambos) model"),
                list(fitev2(z, k = 50, model = "extt"), "data:  z", "extremal-t (nu = 4) model"))
  for (cs in cases) {
    out <- capture.output(print(gof(cs[[1]], R = 9)))
    expect_true(cs[[2]] %in% out, label = cs[[2]])
    # One line for the method, and k, R as whole numbers beside the statistic.
    expect_true(paste0("\tCramer-von Mises test of the ", cs[[3]]) %in% out, label = cs[[3]])
    expect_match(paste(out, collapse = "\n"), "k = 50, R = 9, p-value")
  }
})

test_that("the simulated tail has the law of the tail of a full sample", {
  skip_in_reruns()
  # stdf and the statistic at k from 150 full samples of rsmith2() and
  # from 150 simulated tails: two-sample Kolmogorov-Smirnov tests (a
  # flawed tilt or count of points shifts them by several sd).  bench/gof.R
  # measures the test's size with this bootstrap.
  ns <- asNamespace("merovane")
  set.seed(100)
  n <- 5000L; k <- 100L
  for (a in c(0.7, 2)) {
    full <- replicate(150, { z <- rsmith2(n, a); c(stdf(z, k = k), ns$gof_statistic(z, k, a, "expected")) })
    sim <- replicate(150, { t <- ns$gof_tail(n, a, k, "expected")
                            c(ns$stdf_tail(t, k), ns$gof_statistic_tail(t, k, a)) })
    expect_gt(ks.test(full[1, ], sim[1, ])$p.value, 0.001, label = paste("stdf, a =", a))
    expect_gt(ks.test(full[2, ], sim[2, ])$p.value, 0.001, label = paste("statistic, a =", a))
  }
  # On a tail without ties the cross product counts as ellemp() does.
  z <- rsmith2(n, 1)
  expect_identical(ns$gof_statistic_tail(ns$rank_tail(z[, 1], z[, 2], k, "expected"), k, 1),
                   ns$gof_statistic(z, k, 1, "expected"))
  # With ties (a simulated tail can repeat a value) the shares of tied
  # groups enter the product, as in ellemp(), to rounding.
  z <- round(z, 1)
  expect_equal(ns$gof_statistic_tail(ns$rank_tail(z[, 1], z[, 2], k, "expected"), k, 1),
               ns$gof_statistic(z, k, 1, "expected"), tolerance = 1e-13)
})

test_that("a cluster refits the null samples drawn here: the same test", {
  skip_in_reruns()
  set.seed(93)
  f <- fitsmith2(rsmith2(3000, 1))
  cl <- worker_cluster()
  on.exit(parallel::stopCluster(cl))
  set.seed(94); a <- gof(f, R = 12)
  set.seed(94); b <- gof(f, R = 12, cl = cl)
  expect_identical(b, a)
  # The stream after the test is the serial one too.
  expect_identical(runif(1), {set.seed(94); gof(f, R = 12); runif(1)})
  expect_error(gof(f, R = 5, cl = "a"), "`cl` must be a cluster")
  # A family's test and the choice among families, by moments and by the
  # likelihood.
  z <- rev2(1500, "log", 0.6)
  for (m in c("moment", "likelihood")) {
    g <- fitev2(z, k = 100, model = "log", method = m)
    set.seed(95); a <- gof(g, R = 8)
    set.seed(95); expect_identical(gof(g, R = 8, cl = cl), a, label = m)
  }
  set.seed(96); a <- ev2choice(z, k = 100, models = c("log", "neglog"), R = 8)
  set.seed(96); expect_identical(ev2choice(z, k = 100, models = c("log", "neglog"), R = 8, cl = cl), a)
})

test_that("the simulated tail's counts above t are those of unit Frechet Smith pairs", {
  # Of n pairs from the model, Binomial(n, p) have a coordinate above t,
  # with p = 1 - exp(-theta/t), theta = 2 Phi(a/2); X > t for
  # 1 - exp(-1/t) of them, and both for 1 - 2 exp(-1/t) + exp(-theta/t).
  # Each count within 5 sd of its mean; every pair returned is above t.
  ns <- asNamespace("merovane")
  set.seed(101)
  n <- 1e6; t <- 100
  for (a in c(0.5, 2)) {
    s <- ns$rsmith2_tail(n, a, t, 1L)
    theta <- 2 * pnorm(a / 2)
    p <- c(N = 1 - exp(-theta / t), x = 1 - exp(-1 / t), y = 1 - exp(-1 / t),
           both = 1 - 2 * exp(-1 / t) + exp(-theta / t))
    got <- c(N = s$N, x = sum(s$x > t), y = sum(s$y > t), both = sum(s$x > t & s$y > t))
    expect_true(all(pmax(s$x, s$y) > t), label = paste("a =", a))
    expect_lt(max(abs(got - n * p) / sqrt(n * p * (1 - p))), 5, label = paste("a =", a))
  }
})
