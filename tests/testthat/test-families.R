# The dependence families: l, its integrals over rectangles, the table of
# the integral over the square, the empirical integrals, the covariance of
# the moments and the simulators.

ns <- asNamespace("merovane")
fams <- list(log = list(ns$fam_log, 0.3), neglog = list(ns$fam_neglog, 0.7),
             extt = list(ns$fam_extt(4), 0.5), extt2 = list(ns$fam_extt(2.5), -0.3),
             alog = list(ns$fam_alog, c(0.3, 1, 0.5)), smith = list(ns$fam_smith, 1.2))

test_that("l and theta match their closed forms", {
  e <- ns$ell_extt(1, 1, 0.5, 4)
  # (value, expected, where the expected value comes from)
  cases <- list(
    list(ns$ell_log(1, 1, 0.4), 2^0.4, "logistic theta = 2^alpha"),
    list(ns$ell_log(3, 0, 0.4), 3, "l(x, 0) = x"),
    list(ns$ell_log(2, 5, 1), 7, "alpha = 1: independence"),
    list(ns$ell_log(2, 5, 1e-3), 5, "alpha -> 0: max(x, y)"),
    list(ns$ell_log(1e-200, 1e-200, 0.01), 2^0.01 * 1e-200, "homogeneity, no underflow"),
    list(ns$ell_neglog(1, 1, 0.8), 2 - 2^(-1 / 0.8), "Galambos theta = 2 - 2^(-1/r)"),
    list(ns$ell_neglog(2, 3, 1), 5 - 1 / (1 / 2 + 1 / 3), "r = 1: x + y - xy/(x + y)"),
    list(e, 2 * pt(sqrt(5 / 3), 5), "extremal-t theta = 2 T_(nu+1)(sqrt((nu+1)(1-rho)/(1+rho)))"),
    list(ns$ell_extt(c(0, 2), c(3, 0), 0.5, 4), c(3, 2), "l(0, y) = y, l(x, 0) = x"),
    list(ns$ell_alog(2, 3, 1, 1, 0.4), ns$ell_log(2, 3, 0.4), "alog with asy = (1, 1) is logistic"),
    list(ns$ell_alog(2, 3, 0, 0.7, 0.4), 5, "alog with asy1 = 0 is independence"),
    list(ns$fam_alog$theta(c(0.3, 1, 0.5)), 2 - 1.3 + sqrt(0.3^2 + 1), "alog theta"),
    list(ns$fam_extt(4)$theta(0.5), e, "theta = l(1, 1)"))
  for (c in cases) expect_equal(c[[1]], c[[2]], tolerance = 1e-14, info = c[[3]])
})

test_that("the integral over the square matches closed forms and the Smith table", {
  cases <- list(
    list(ns$fam_log, 0.5, (sqrt(2) + asinh(1)) / 3, "(2/3) int_0^1 sqrt(1 + z^2) dz"),
    list(ns$fam_log, 1, 1, "independence"),
    list(ns$fam_neglog, 1, 2 / 3 * (1 / 2 + log(2)), "(2/3)(3/2 - int_0^1 z/(1 + z) dz)"),
    list(ns$fam_smith, 1.3, ns$smith2_integral_exact(1.3), "the Smith model's own integral"))
  for (c in cases) {
    expect_equal(ns$ev2_M_exact(c[[1]], c[[2]]), c[[3]], tolerance = 1e-12, info = c[[4]])
  }
})

test_that("the integrals over rectangles match nested numerical integration", {
  skip_in_reruns()
  ref <- function(fam, p, a, b) {
    integrate(function(x) vapply(x, function(xx)
      integrate(function(y) fam$ell(xx, y, p), 0, b, rel.tol = 1e-12)$value, 0),
      0, a, rel.tol = 1e-12)$value
  }
  for (nm in names(fams)) {
    fam <- fams[[nm]][[1]]; p <- fams[[nm]][[2]]
    want <- mapply(ref, a = ns$ev2_rect_a, b = ns$ev2_rect_b, MoreArgs = list(fam = fam, p = p))
    expect_equal(ns$rect_model(fam, p), want, tolerance = 1e-10, info = nm)
  }
})

test_that("the table of the integral is within 1e-10 between its nodes, and inverts", {
  skip_in_reruns()
  for (fam in list(ns$fam_log, ns$fam_neglog, ns$fam_extt(4))) {
    s <- seq(fam$tab$range[1], fam$tab$range[2], length.out = ns$ev2_table_size)
    mid <- ((s[-1] + s[-length(s)]) / 2)[seq(3, length(s) - 1, by = 37)]
    p <- fam$tab$p(mid)
    M <- ns$ev2_M_exact(fam, p)
    expect_lt(max(abs(ns$ev2_M(fam, p) - M)), 1e-10)
    expect_equal(ns$ev2_solve(fam, M[c(2, 9, 16)]), p[c(2, 9, 16)], tolerance = 1e-9,
                 info = fam$name)
    expect_equal(ns$ev2_solve(fam, M, exact = FALSE), p, tolerance = 1e-6, info = fam$name)
  }
  # Beyond the family's range of M, the nearer end of the parameter.
  expect_identical(ns$ev2_solve(ns$fam_log, c(0.6, 1)), c(0, 1))
  expect_identical(ns$ev2_solve(ns$fam_extt(4), c(0.6, 1)), c(1, -1))
})

test_that("the empirical integrals over rectangles are exact", {
  set.seed(3)
  z <- rev2(60, "log", 0.5)
  k <- 8L
  tail <- ns$rank_tail(z[, 1], z[, 2], k, "first")
  got <- ns$rect_empirical(tail, k, ns$ev2_rect_a, ns$ev2_rect_b)
  # lhat is constant between the lines (j + 1/2)/k, which a midpoint grid
  # of step 1/(20 k) keeps: its sum is the exact integral.
  h <- 1 / (20 * k)
  want <- mapply(function(a, b) {
    g <- expand.grid(x = seq(h / 2, a, by = h), y = seq(h / 2, b, by = h))
    sum(ellemp(g$x, g$y, z, k, ties.method = "first")) * h^2
  }, ns$ev2_rect_a, ns$ev2_rect_b)
  expect_equal(got, want, tolerance = 1e-12)
  expect_equal(got[1], stdf(z, k = k, ties.method = "first"), tolerance = 1e-14)
  # With "expected" ties, the mean over the two ways to break one tie.
  z[2, 1] <- z[which.max(z[, 1]), 1]
  e <- lapply(c("expected", "first", "last"), function(t)
    ns$rect_empirical(ns$rank_tail(z[, 1], z[, 2], k, t), k, ns$ev2_rect_a, ns$ev2_rect_b))
  expect_equal(e[[1]], (e[[2]] + e[[3]]) / 2, tolerance = 1e-14)
  expect_equal(e[[1]][1], stdf(z, k = k), tolerance = 1e-14)
})

test_that("the grid statistic's lhat equals ellemp on continuous data", {
  set.seed(4)
  z <- rev2(500, "neglog", 1)
  t <- (seq_len(ns$gof_grid) - 0.5) / ns$gof_grid
  g <- expand.grid(x = t, y = t)
  for (k in c(25L, 60L))
    expect_equal(ns$cvm_lhat(ns$rank_tail(z[, 1], z[, 2], k, "first"), k),
                 ellemp(g$x, g$y, z, k), tolerance = 1e-14)
})

test_that("the Brownian-bridge variance of the integral matches the Smith model's", {
  skip_in_reruns()
  # smith2_var integrates the same variance by another route.
  for (a in c(0.5, 1, 2))
    expect_equal(drop(ns$moment_cov(ns$fam_smith, a, 1, 1)), ns$smith2_var(a), tolerance = 0.02)
})

test_that("the simulators have unit Frechet margins and the family's theta", {
  skip_in_reruns()
  set.seed(5)
  n <- 20000
  for (nm in names(fams)) {
    fam <- fams[[nm]][[1]]; p <- fams[[nm]][[2]]
    z <- ns$fam_sim(fam, n, p)
    # P(Z1 <= 1, Z2 <= 1) = exp(-theta), P(Z <= 1) = exp(-1).
    q <- c(mean(z[, 1] <= 1 & z[, 2] <= 1), mean(z[, 1] <= 1), mean(z[, 2] <= 1))
    want <- c(exp(-fam$theta(p)), exp(-1), exp(-1))
    expect_true(all(abs(q - want) < 4 * sqrt(want * (1 - want) / n)), info = nm)
  }
})

test_that("the extremal-t simulator at small nu has the joint distribution exp(-l(1/x, 1/y))", {
  skip_in_reruns()
  # At nu = 1 the tilted X1 is chi with 2 degrees of freedom; another
  # number of degrees of freedom moves P(Z1 <= x, Z2 <= y) by many sds.
  set.seed(15)
  n <- 20000
  for (rho in c(0.5, -0.3)) {
    z <- ns$fam_sim(ns$fam_extt(1), n, rho)
    pts <- rbind(c(1, 1), c(0.5, 2), c(2, 0.5), c(3, 3))
    for (r in seq_len(nrow(pts))) {
      x <- pts[r, 1]; y <- pts[r, 2]
      # l(1/x, 1/y) written out: T_2 the Student distribution with 2 df.
      l <- pt(sqrt(2 / (1 - rho^2)) * (y / x - rho), 2) / x +
        pt(sqrt(2 / (1 - rho^2)) * (x / y - rho), 2) / y
      want <- exp(-l)
      got <- mean(z[, 1] <= x & z[, 2] <= y)
      expect_lt(abs(got - want), 4 * sqrt(want * (1 - want) / n))
    }
  }
})

test_that("the model-free theta is lhat(1, 1) with the variance of B(1, 1)", {
  set.seed(6)
  z <- rev2(2000, "log", 0.6)
  tf <- ns$theta_free(z, 100, "expected")
  expect_identical(tf$theta, ellemp(1, 1, z, 100))
  # Symmetric l: l1 = l2 = theta/2 and Var B(1, 1) = (theta/2)(theta - 1)(2 - theta).
  th <- 2^0.6
  expect_equal(tf$se^2 * 100, th / 2 * (th - 1) * (2 - th), tolerance = 0.15)
  expect_warning(ns$theta_line(tf, 1.2), "lies outside the 95% interval")
  expect_silent(ns$theta_line(tf, tf$theta))
})

test_that("the model-free theta checks the model's only with an interval of positive width", {
  set.seed(7)
  x <- rnorm(500)
  y <- x + rnorm(500, sd = 0.3)
  # cbind(x, x): the tail's ranks in the same order, lhat(1, 1) = 1 with
  # se 0, while the fits' theta stays above 1 by the ranks' resolution.
  cases <- list(
    list(quote(fitsmith2(cbind(x, x), k = 50)), FALSE, "interval 1 to 1 (width 0: no check"),
    list(quote(fitev2(cbind(x, x), k = 50)), FALSE, "interval 1 to 1 (width 0: no check"),
    list(quote(fitev2(cbind(x, y), k = 50, model = "log")), FALSE, "model-free theta"),
    list(quote({f <- fitev2(cbind(x, y), k = 50); f$theta <- 1.9; f}), TRUE,
         "the model's theta lies OUTSIDE it"))
  for (cs in cases) {
    f <- suppressWarnings(eval(cs[[1]]))
    w <- character(0)
    out <- withCallingHandlers(capture.output(print(f)), warning = function(c) {
      w <<- c(w, conditionMessage(c)); invokeRestart("muffleWarning")
    })
    info <- deparse(cs[[1]])
    expect_identical(any(grepl("lies outside the 95% interval", w)), cs[[2]], info = info)
    expect_true(any(grepl(cs[[3]], out, fixed = TRUE)), info = info)
  }
  tf <- ns$theta_free(cbind(x, x), 50, "expected")
  expect_identical(c(tf$theta, tf$se, tf$lower, tf$upper), c(1, 0, 1, 1))
  expect_silent(ns$theta_line(tf, 1.006))
})
