# The model integral and the moment estimator of the Smith model.

test_that("the model integral through I3smith2 is the 2-D integral of ellsmith2", {
  skip_in_reruns()     # quadratures, in R alone
  ns <- asNamespace("merovane")
  # Reference: nested quadrature of l over the unit square.
  int2 <- function(a) {
    inner <- function(x) vapply(x, function(xi)
      integrate(function(y) ellsmith2(xi, y, a), 0, 1, rel.tol = 1e-12)$value, 0)
    integrate(inner, 0, 1, rel.tol = 1e-12)$value
  }
  for (a in c(0.05, 0.5, 1, 2, 4, 8)) {
    expect_lt(abs(ns$smith2_integral_exact(a) - int2(a)), 1e-8, label = paste("a =", a))
  }
  # The ends: M(0) = 2/3 (l = max), M(Inf) = 1 (l = x + y); and the
  # tabulated form agrees with the integral.
  expect_identical(ns$smith2_integral_exact(c(0, Inf)), c(2 / 3, 1))
  a <- exp(seq(log(0.001), log(12), length.out = 97))
  expect_lt(max(abs(ns$smith2_integral(a) - ns$smith2_integral_exact(a))), 1e-8)
})

test_that("solving the moment equation inverts the model integral", {
  ns <- asNamespace("merovane")
  a <- c(1e-4, 0.01, 0.3, 1, 2.5, 6, 11, 14)
  m <- ns$smith2_integral_exact(a)
  # Near independence M is flat (1 - M(14) ~ 1e-11), so a is recovered
  # only as well as M determines it: check the residual there (the root
  # is found to 1e-12 in log a, and |dM/dlog a| < 0.3).
  expect_equal(ns$smith2_solve(m[1:6]), a[1:6], tolerance = 1e-9)
  expect_lt(max(abs(ns$smith2_integral_exact(ns$smith2_solve(m)) - m)), 1e-12)
  expect_equal(ns$smith2_solve(m[2:7], exact = FALSE), a[2:7], tolerance = 1e-6)
  expect_identical(ns$smith2_solve(c(0.5, 2 / 3, 1, 1.2)), c(0, 0, Inf, Inf))
  # A pair with no joint exceedance has integral 1 in exact arithmetic and
  # within an ulp or two of 1 as computed (summed in another order,
  # 1 - 2^-53): it is independence, without a root search.
  e <- stdf(1:5000, 5000:1, 200)
  expect_lt(abs(e - 1), 4 * .Machine$double.eps)
  expect_identical(ns$smith2_solve(c(e, 1 - 2^-53, 1 - 2^-52)), rep(Inf, 3))
  expect_true(is.finite(ns$smith2_solve(1 - 2e-12)))
  # The fit's M(a) comes with the root: the integral at that a, to the bit,
  # and within rounding of m as the Newton steps end on it; the ends as
  # their limits.
  r <- ns$smith2_roots(c(m, NA, 0.5, 1))
  expect_identical(r[2L, ], ns$smith2_integral_exact(r[1L, ]))
  expect_lt(max(abs(r[2L, 1:8] - m)), 1e-14)
  expect_identical(r[, 9:11], cbind(c(NA, NA), c(0, 2 / 3), c(Inf, 1)))
})

test_that("fitsmith2 estimates a with small bias against its spread", {
  skip_in_reruns()
  # n = 10^4, k = 200.  bench/fitsmith2.R measured over 200 replicates the
  # bias and sd below: the bias is at most 0.44 sd, largest near
  # independence, where the O(k/n) bias of the empirical function meets a
  # flat model integral.  Here 25 replicates must reproduce them: the mean
  # within 4 standard errors of a + bias, and the sd within a factor 2 (the
  # sd of 25 estimates varies by 15% and more, as a is skewed near
  # independence).
  measured <- rbind(`0.5` = c(bias = 0.0047, sd = 0.0489), `1` = c(-0.0077, 0.0787),
                    `2` = c(-0.0283, 0.1352), `4` = c(-0.1372, 0.3141))
  R <- 25L
  set.seed(41)
  for (a in c(0.5, 1, 2, 4)) {
    m <- measured[as.character(a), ]
    expect_lt(abs(m[1]), 0.5 * m[2])
    est <- replicate(R, quiet_eta(fitsmith2(rsmith2(1e4, a), k = 200))$a)
    expect_lt(abs(mean(est) - (a + m[[1]])), 4 * m[[2]] / sqrt(R), label = paste("mean at a =", a))
    expect_lt(sd(est), 2 * m[[2]], label = paste("sd at a =", a))
    expect_gt(sd(est), m[[2]] / 2, label = paste("sd at a =", a))
  }
})

test_that("fitsmith2 returns the estimate, theta and both integrals for every k", {
  set.seed(42)
  z <- rsmith2(3000, 1)
  f <- fitsmith2(z[, 1], z[, 2], k = c(300, 100, 200, 100))
  expect_s3_class(f, "fitsmith2")
  expect_identical(f$k, c(100L, 200L, 300L))
  expect_identical(f$n, 3000L)
  for (j in seq_along(f$k)) {
    expect_identical(f$empirical[j], stdf(z, k = f$k[j]))
    expect_equal(f$model[j], f$empirical[j], tolerance = 1e-10)
  }
  expect_identical(f$theta, 2 * pnorm(f$a / 2))
  expect_identical(f$model, asNamespace("merovane")$smith2_integral_exact(f$a))
  # The pairs as one matrix, formed when read; a fit given its own rows
  # keeps them.
  expect_identical(f$data, cbind(x = z[, 1], y = z[, 2]))
  expect_identical(f[["data"]], f$data)
  f2 <- f; f2$data <- z[1:10, ]
  expect_identical(f2$data, z[1:10, ])
  expect_identical(unname(coef(f)), f$a)
  expect_named(coef(f), c("a[k=100]", "a[k=200]", "a[k=300]"))
  expect_named(coef(fitsmith2(z, k = 100)), "a")
  expect_output(print(f), "moment estimate of a from 3000 pairs")
  expect_output(print(summary(f)), "empirical")
})

test_that("a fit's data read and assigned as a list element", {
  # Reference: the list the fit held when it stored its pairs, data
  # being the matrix cbind(x =, y =) in the place of the columns kept.
  set.seed(7)
  z <- rsmith2(200, 1)
  P <- cbind(x = z[, 1], y = z[, 2])
  f <- fitsmith2(z, k = 20)
  read <- list(list(quote(f$data), P),
               list(quote(f$dat), P),                           # partial, as on a list
               list(quote(f$d), P),
               list(quote(f[["dat", exact = FALSE]]), P),
               list(quote(f[["dat"]]), NULL),                   # exact by default
               list(quote(f[["data"]]), P))
  for (cs in read) expect_identical(eval(cs[[1]]), cs[[2]], label = deparse(cs[[1]]))
  # Assigning data replaces the columns in their place; NULL removes both.
  for (data in list(z[1:10, ], NULL)) {
    f2 <- f; f2$data <- data
    expect_identical(f2$data, data)
    expect_null(unclass(f2)$xy)
    f3 <- f; f3[["data"]] <- data
    expect_identical(f3, f2)
  }
  f2 <- f; f2$data <- z[1:10, ]
  expect_identical(names(f2), replace(names(f), names(f) == "xy", "data"))
  f2 <- f; f2$data <- NULL
  expect_identical(names(f2), setdiff(names(f), "xy"))
  # The likelihood fit stores its pairs where the moment fit read them.
  fl <- suppressWarnings(fitsmith2(z, k = 20, method = "likelihood"))
  expect_identical(unclass(fl)$data, P)
  expect_identical(names(fl)[seq_along(names(f))], replace(names(f), names(f) == "xy", "data"))
})

test_that("fitsmith2 handles the ends of the model, ties, NA and bad k", {
  # Counter-monotone ranks 1..5 and 5..1 with k = 2: the empirical
  # integral is exactly 1, its value under independence.
  expect_warning(f <- quiet_small_k(fitsmith2(1:5, 5:1, k = 2)), "at or above 1.*a is set to Inf")
  expect_identical(f$a, Inf)
  expect_identical(f$theta, 2)
  # Complete dependence: the empirical integral is 2/3 + 1/(12 k^2), just
  # above 2/3, and M(a) - 2/3 ~ a^2/6, so a ~ 1/(k sqrt 2), with a warning
  # that says so.
  set.seed(43)
  x <- rnorm(500)
  expect_warning(f <- fitsmith2(x, exp(x), k = 50), "complete dependence in the tail")
  expect_equal(f$empirical, 2 / 3 + 1 / (12 * 50^2), tolerance = 1e-12)
  expect_equal(f$a, 1 / (50 * sqrt(2)), tolerance = 1e-2)
  # Independence: a large, or Inf with a warning when the sample falls beyond 1.
  y <- rnorm(500)
  f <- suppressWarnings(fitsmith2(x, y, k = c(50, 100)))
  expect_true(all(f$a > 2))
  # Ties and NA are handled as in stdf().
  xt <- round(x, 1); yt <- round(x + rnorm(500), 1)
  f <- fitsmith2(xt, yt, k = 40, ties.method = "max")
  expect_identical(f$empirical, stdf(xt, yt, 40, ties.method = "max"))
  f <- suppressWarnings(fitsmith2(c(x, NA), c(exp(x), 1) + 1, k = 50, na.rm = TRUE))
  expect_identical(f$n, 500L)
  expect_error(fitsmith2(c(x, NA), c(y, 1), k = 50), "missing values")
  expect_error(fitsmith2(x, y, k = 0), "`k` must hold whole numbers in 1..n")
  expect_error(fitsmith2(x, y, k = c(10, 501)), "`k` must hold whole numbers in 1..n")
  expect_error(fitsmith2(x, y, k = 2.5), "`k` must hold whole numbers")
})

test_that("confint bootstraps over pairs, and plot draws both panels", {
  set.seed(44)
  z <- rsmith2(2000, 1)
  f <- fitsmith2(z, k = c(100, 200))
  ci <- confint(f, R = 50)
  expect_identical(dim(ci), c(4L, 2L))
  expect_identical(rownames(ci), c("a[k=100]", "a[k=200]", "theta[k=100]", "theta[k=200]"))
  expect_identical(colnames(ci), c("2.5 %", "97.5 %"))
  expect_true(all(ci[, 1] <= ci[, 2]))
  expect_true(all(ci[1:2, 1] < f$a & f$a < ci[1:2, 2]))
  expect_identical(dim(attr(ci, "replicates")), c(50L, 2L))
  set.seed(45); a1 <- confint(f, "a", R = 20)
  set.seed(45); a2 <- confint(f, "a", R = 20)
  expect_identical(a1, a2)
  expect_error(confint(f, R = 1), "`R` must be a single whole number >= 2")
  png(tmp <- tempfile(fileext = ".png"))
  plot(f, ci = ci)
  plot(fitsmith2(z, k = 150))
  dev.off()
  expect_gt(file.size(tmp), 1000)
  expect_error(plot(f, which.k = 7), "`which.k` must be one of the fitted k")
})

test_that("plot draws what it is asked to, at the ends of the model too", {
  set.seed(46)
  z <- rsmith2(2000, 1)
  draw <- function(...) {
    png(tmp <- tempfile(fileext = ".png"))
    plot(...)
    dev.off()
    unname(tools::md5sum(tmp))
  }
  # A single k with ci = TRUE draws the bootstrap interval of the curve.
  f1 <- fitsmith2(z, k = 150)
  set.seed(1); with_ci <- draw(f1, ci = TRUE)
  expect_false(identical(with_ci, draw(f1)))
  # Every estimate infinite (counter-monotone data): the stability panel
  # still draws.
  f <- suppressWarnings(fitsmith2(1:200, 200:1, k = c(10, 20)))
  expect_identical(f$a, c(Inf, Inf))
  expect_type(draw(f), "character")
  expect_error(plot(fitsmith2(z, k = c(100, 200)), ci = confint(f1, R = 5)),
               "`ci` must be TRUE, NULL or confint() of this fit", fixed = TRUE)
})

test_that("print and summary report the ties in the tail and the fit's gap", {
  # Integer data: the 20 largest of x include the tied pairs 98, 98 and 97, 97, 97.
  x <- c(1:95, 97, 97, 97, 98, 98, 100:114)
  y <- rev(seq_along(x)) + 0
  f <- suppressWarnings(fitsmith2(x, y, k = 20))
  expect_identical(unname(f$ties[, 1]), c(5L, 0L))
  expect_output(print(f), "tied values among the k largest")
  # The ties line names the variables by the input's names when it has both.
  cases <- list(
    list(quote(fitsmith2(x, y, k = 20)), "5 and 0 tied values among the k largest of x and y"),
    list(quote(fitsmith2(cbind(x, y), k = 20)), "of x and y"),
    list(quote(fitsmith2(cbind(flow = x, rain = y), k = 20)), "5 and 0 tied values among the k largest of flow and rain"),
    list(quote(fitsmith2(data.frame(rain = y, flow = x), k = 20)), "0 and 5 tied values among the k largest of rain and flow"),
    list(quote(fitsmith2(unname(cbind(x, y)), k = 20)), "of x and y"))
  for (cs in cases)
    expect_output(print(suppressWarnings(eval(cs[[1]]))), cs[[2]], fixed = TRUE,
                  info = deparse(cs[[1]]))
  s <- summary(f)
  expect_named(s$table, c("k", "a", "se", "theta", "stdf", "pickands.gap", "ties.x", "ties.y"))
  # With a = Inf the fitted Pickands function is 1.
  t <- seq(0, 1, length.out = 201)
  expect_equal(s$table$pickands.gap, max(abs(ellemp(t, 1 - t, cbind(x, y), 20) - 1)))
  expect_identical(nobs(f), length(x))
})

test_that("the asymptotic sd of the estimator matches the simulated spread", {
  # bench/fitsmith2.R measured the sd of a_hat over 200 replicates at
  # n = 10^4, k = 200 (the `measured` table above); sigma(a) / sqrt(k) from
  # Var(int int B) / M'(a)^2 must agree within 10%.
  ns <- asNamespace("merovane")
  measured <- c(`0.5` = 0.0489, `1` = 0.0787, `2` = 0.1352, `4` = 0.3141)
  a <- as.numeric(names(measured))
  expect_lt(max(abs(ns$smith2_sd(a) / sqrt(200) / measured - 1)), 0.10)
  # The variance vanishes at both ends: l = max and l = x + y are estimated
  # without error at the scale sqrt(k).
  expect_identical(ns$smith2_var(c(0, Inf)), c(0, 0))
  expect_lt(ns$smith2_var(0.05), 1e-5)
  expect_lt(ns$smith2_var(15), 1e-8)
  # The table against direct quadrature.
  a <- c(0.3, 0.9, 2.7, 8)
  expect_lt(max(abs(ns$smith2_var(a) / ns$smith2_var_exact(a) - 1)), 1e-4)
})

# References for the max-stable part of the bias, independent of the tables:
# D(a) = int int (x^2 d1 l + y^2 d2 l - l^2)/2 by the midpoint rule on a
# 400 x 400 grid of the unit square, and the path M^-1(M(a) + x D(a)) by a
# root search on the integral itself.
bias_ref <- function(a) {
  g <- (seq_len(400) - 0.5) / 400
  x <- outer(g, g, function(x, y) x); y <- t(x)
  z <- log(x / y) / a
  l1 <- pnorm(a / 2 + z); l2 <- pnorm(a / 2 - z)
  mean((x^2 * l1 + y^2 * l2 - (x * l1 + y * l2)^2) / 2)
}
path_ref <- function(a, x) {
  ns <- asNamespace("merovane")
  m <- ns$smith2_integral_exact(a) + x * bias_ref(a)
  vapply(m, function(mi) exp(uniroot(function(s) ns$smith2_integral_exact(exp(s)) - mi,
                                     c(-7, 3), tol = 1e-12)$root), 0)
}

test_that("the max-stable bias of the empirical integral and its path", {
  ns <- asNamespace("merovane")
  a <- c(0.3, 1, 2, 4, 8)
  # The table against the one-dimensional form and the two-dimensional
  # quadrature; D = 0 for l = max and -int int x y = -1/4 for l = x + y.
  expect_lt(max(abs(ns$smith2_bias(a) - ns$smith2_bias_exact(a))), 1e-7)
  expect_lt(max(abs(ns$smith2_bias(a) - vapply(a, bias_ref, 0))), 1e-6)
  expect_identical(ns$smith2_bias(c(0, Inf)), c(0, -0.25))
  expect_equal(ns$smith2_bias(20), -0.25, tolerance = 1e-6)
  # The table's inverse of M, inside the table, beyond it, and at the ends.
  b <- c(1e-4, 0.002, 0.5, 3, 11.5, 13)
  expect_equal(ns$smith2_solve_table(ns$smith2_integral(b)), b, tolerance = 1e-6)
  expect_identical(ns$smith2_solve_table(c(0.5, 2 / 3, 1, 1.2)), c(0, 0, Inf, Inf))
  # The path starts at a and follows the references.
  x <- c(0, 0.01, 0.05, 0.2)
  expect_equal(ns$smith2_path(1, 0), 1, tolerance = 1e-7)
  expect_equal(ns$smith2_path(4, x), path_ref(4, x), tolerance = 1e-5)
})

test_that("k is chosen at the minimum of the plug-in mean squared error", {
  skip_in_reruns()     # the choice of k, in R alone
  ns <- asNamespace("merovane")
  # Exact paths: a max-stable path at a0, path_ref(a0, k/n), plus a trend
  # b max(k/n - x0, 0), with se = sigma(a0)/sqrt(k).  The fit recovers a0,
  # b and x0, and, with V the variance of the fitted slope when the path is
  # a Brownian motion in 1/k, Cov(a_i, a_j) = sigma^2 / max(k_i, k_j),
  #   MSE(k) = (path - a0 + b max(k/n - x0, 0))^2 + 8 V max(k/n - x0, 0)^2
  #            + 4 sigma^2 / k;
  # the answer is the grid point of least MSE.  At a0 = 1, sigma^2 = 1.2673
  # and the max-stable part is -0.0116, -0.0232, -0.0464, -0.0698, -0.0932,
  # -0.1403 at k = 25, 50, 100, 150, 200, 300 with n = 1000.
  n <- 1000; ks <- c(25, 50, 100, 150, 200, 300); x <- ks / n
  kp <- c(25, 50, 75, 100, 125, 150, 200, 250, 300); xp <- kp / n
  se1 <- ns$smith2_sd(1) / sqrt(ks)
  cases <- list(
    # the trend alone: 0.0671 at 100 against 0.0708 at 150 (V = 0.205)
    list("max-stable path plus a linear trend", ks, path_ref(1, x) + 0.5 * x, se1, 100),
    # the bias exceeds 4 sigma^2 / k beyond k = 25
    list("steep trend", ks, path_ref(1, x) + 20 * x, se1, 25),
    # 0.0652 at 100 against 0.0664 at 150; the end k = 25 is never chosen
    list("ends of the model left out", ks, c(Inf, path_ref(1, x[-1]) + 0.5 * x[-1]),
         c(NA, se1[-1]), 100),
    list("too few finite estimates: the middle", ks, c(Inf, Inf, 1, 1.1, Inf, Inf),
         c(NA, NA, 0.1, 0.1, NA, NA), 150),
    # A plateau up to k = 75, then a trend 3 (k - 75)/n: the knee is found
    # at k/n = 0.075 (V = 0.218), and the MSE is 0.0526 at 100 against
    # 0.0688 at 75 and 0.0534 at 125.
    list("trend beyond a knee: just past it", kp, path_ref(1, xp) + 3 * pmax(xp - 0.075, 0),
         ns$smith2_sd(1) / sqrt(kp), 100)
  )
  for (c in cases) expect_identical(ns$choose_k(c[[2]], c[[3]], c[[4]], n), c[[5]], label = c[[1]])
  # Near independence the max-stable part alone bounds k: on the exact path
  # at a0 = 4 with n = 20000 (sigma^2(4) = 20.9), where the path falls to
  # 3.74 at k = 600 and 2.85 at 4000, the MSE (no trend, slope's error left
  # out) is 0.242, 0.208, 0.218 at k = 400, 600, 800.
  k4 <- c(50, 100, 200, 300, 400, 600, 800, 1200, 2000, 4000)
  expect_identical(ns$choose_k(k4, path_ref(4, k4 / 20000), ns$smith2_sd(4) / sqrt(k4), 20000,
                               slope_factor = 0), 600)
  # The end of the model is never chosen.  On a max-stable path that sits
  # at a = Inf beyond k = 150, with the slope's error left out, the MSE
  # falls all the way to k = 300; the largest finite k is chosen instead.
  expect_identical(ns$choose_k(ks, c(path_ref(1, x[1:4]), Inf, Inf), c(se1[1:4], NA, NA), n,
                               slope_factor = 0), 150)
})

test_that("without k, fitsmith2 chooses one and reports it everywhere", {
  set.seed(47)
  z <- rsmith2(3000, 1)
  f <- fitsmith2(z)
  expect_true(f$k.chosen %in% f$k)
  expect_identical(f$k, merovane:::k_grid(3000))
  expect_identical(coef(f), c(a = f$a[f$k == f$k.chosen]))
  expect_output(print(f), sprintf("k chosen by estimated mean squared error among %d on a path\n +k +a .*\n +%d ",
                                   length(f$k), f$k.chosen))
  expect_output(print(summary(f)), "chosen by estimated mean squared error")
  # Standard errors: sigma(a)/sqrt(k), vcov at the chosen k, Wald intervals.
  j <- match(f$k.chosen, f$k)
  expect_equal(f$se, merovane:::smith2_sd(f$a) / sqrt(f$k))
  expect_equal(vcov(f), matrix(f$se[j]^2, 1, 1, dimnames = list("a", "a")))
  # confint at the chosen k, as coef(); which.k = "all" gives every k.
  w <- confint(f, type = "wald", level = 0.9)
  expect_identical(rownames(w), c("a", "theta"))
  expect_equal(unname(w["a", ]), f$a[j] + c(-1, 1) * qnorm(0.95) * f$se[j])
  expect_equal(unname(w["theta", ]), 2 * pnorm(unname(w["a", ]) / 2))
  wa <- confint(f, type = "wald", level = 0.9, which.k = "all")
  expect_identical(dim(wa), c(2L * length(f$k), 2L))
  expect_identical(unname(wa[c(j, length(f$k) + j), ]), unname(w[1:2, ]))
  expect_warning(wm <- confint(f, method = "wald", level = 0.9), "`method` is deprecated")
  expect_identical(wm, w)
  expect_identical(nobs(f), 3000L)
  png(tmp <- tempfile(fileext = ".png")); plot(f); dev.off()
  expect_gt(file.size(tmp), 1000)
})

test_that("degenerate samples give their warning or error, and the methods still run", {
  set.seed(48)
  x <- rnorm(400)
  cases <- list(
    list("constant column", function() fitsmith2(rep(1, 400), x, k = 40), error = "is constant"),
    list("comonotone", function() fitsmith2(x, exp(x), k = 40),
         warning = "paired in the same order: complete dependence"),
    list("counter-monotone", function() quiet_eta(fitsmith2(x, -x, k = 40)),
         warning = "at or above 1, its value under independence"),
    list("k = n", function() fitsmith2(x, x + rnorm(400), k = 400), warning = "exceeds n/2")
  )
  for (c in cases) {
    if (!is.null(c$error)) {
      expect_error(c[[2]](), c$error, label = c[[1]])
      next
    }
    f <- suppressWarnings(c[[2]]())
    expect_warning(c[[2]](), c$warning, label = c[[1]])
    png(tmp <- tempfile(fileext = ".png")); plot(f); dev.off()
    expect_gt(file.size(tmp), 1000, label = c[[1]])
    ci <- suppressWarnings(confint(f, R = 20))
    expect_identical(dim(ci), c(2L, 2L), label = c[[1]])
    expect_identical(dim(confint(f, type = "wald")), c(2L, 2L), label = c[[1]])
  }
})

test_that("a path whose top reaches a tied group at the minimum ranks as stdf does", {
  # Zero-inflated x: the tied group of zeros reaches the top max(k) + 1, so
  # the candidates cut down for the integral are the whole sample.
  set.seed(3); z <- rsmith2(300, a = 1)
  cases <- list(list(pos = 40, ks = c(10, 20, 50), ties = "expected"),
                list(pos = 40, ks = 50, ties = "expected"),
                list(pos = 40, ks = c(10, 20, 50), ties = "average"),
                list(pos = 40, ks = c(10, 20, 50), ties = "min"),
                list(pos = 100, ks = c(10, 60, 120), ties = "expected"),
                list(pos = 299, ks = c(10, 40), ties = "expected"))
  o <- sample(300)
  for (cs in cases) {
    x <- cbind(ifelse(rank(z[, 1]) <= 300 - cs$pos, 0, z[, 1]), z[, 2])
    f <- suppressWarnings(fitsmith2(x, k = cs$ks, ties.method = cs$ties))
    ref <- vapply(cs$ks, function(k) stdf(x, k = k, ties.method = cs$ties), 0)
    lab <- paste(cs$pos, "positive,", cs$ties, "k", paste(cs$ks, collapse = " "))
    expect_equal(f$empirical, ref, tolerance = 1e-14, label = lab)
    g <- suppressWarnings(fitsmith2(x[o, ], k = cs$ks, ties.method = cs$ties))
    expect_equal(g$a, f$a, tolerance = 1e-14, label = lab)
  }
})

test_that("print of a fit on a long grid of k shows its first rows and counts the rest", {
  set.seed(71)
  z <- rsmith2(1500, 1)
  # The rows print() shows: the lines under the table's header, up to the se line.
  shown <- function(f) {
    out <- capture.output(print(f))
    at <- grep("^ *k +a +se ", out)
    end <- grep("^se (asymptotic|sandwich)", out)
    out[(at + 1L):(end - 1L)]
  }
  for (K in c(20L, 21L, 200L)) {
    ks <- seq(20L, by = 2L, length.out = K)
    f <- fitsmith2(z, k = ks)
    rows <- shown(f)
    if (K <= 20L) {
      expect_identical(as.integer(sub("^ *([0-9]+) .*", "\\1", rows)), ks, info = K)
    } else {
      expect_identical(rows[11L], paste0("... and ", K - 10L, " more k; as.data.frame() for all"),
                       info = K)
      expect_identical(as.integer(sub("^ *([0-9]+) .*", "\\1", rows[1:10])), ks[1:10], info = K)
      expect_length(rows, 11L)
    }
    # The table itself keeps every k.
    expect_identical(as.data.frame(f)$k, ks, info = K)
  }
  # The likelihood fit's print too.
  f <- fitsmith2(z, k = seq(20L, 250L, by = 10L), method = "likelihood")
  expect_identical(tail(shown(f), 1L), "... and 14 more k; as.data.frame() for all")
})

test_that("a k below 10 is warned of in the field fits' words, once, each k named", {
  small_k <- function(expr) warnings_of(expr, "too small")
  set.seed(30)
  z <- rsmith2(60, 1)
  co <- cbind(c(0, 1, 0), c(0, 0, 1))
  set.seed(31); zs <- rsmith(60, co, diag(2))
  for (k in c(2L, 5L, 9L)) {
    field <- small_k(fitsmith(zs, co, k = k))
    expect_length(field, 1L)
    expect_identical(small_k(fitsmith2(z, k = k)), field, info = k)
    expect_identical(small_k(fitsmith2(z, k = k, method = "likelihood")), field, info = k)
  }
  # A grid names its small k together; from 10 on, nothing.
  expect_identical(small_k(fitsmith2(z, k = c(3, 8, 10, 20))),
                   paste0("k = 3, 8 are too small: each pair's integral rests on fewer than 10 ",
                          "extremes per site, and the estimate is mostly noise"))
  expect_identical(small_k(fitsmith2(z, k = c(10, 20))), character())
})

test_that("the ties counted among the k largest include a k-th value tied just below", {
  # Counted step by step: of the k largest values, those that occur more
  # than once in the sample.  x has tied pairs at places 10-11 and 20-21
  # from the top, y at 10-11 only: at the largest k, 20, the count of x
  # needs the 21st value, and y's 20th value is untied.
  n <- 300
  x <- as.double(seq_len(n)); x[n - 10] <- x[n - 9]; x[n - 20] <- x[n - 19]
  set.seed(3)
  y <- sort(as.double(seq_len(n)))[rank(x + rnorm(n, sd = 40), ties.method = "first")]
  y[y == n - 10] <- n - 9
  ref <- function(v, k) {
    top <- sort(v, decreasing = TRUE)[seq_len(k)]
    sum(top %in% v[duplicated(v)])
  }
  ks <- c(10, 15, 20)
  f <- quiet_eta(fitsmith2(x, y, k = ks))
  expect_identical(f$ties, rbind(x = vapply(ks, ref, 0L, v = x), y = vapply(ks, ref, 0L, v = y)))
  expect_identical(unname(f$ties["x", ]), c(1L, 2L, 3L))
})

test_that("a fit's integrals are stdf's for every ties method that breaks ties by position", {
  # The fit ranks from one ordering of each variable shared with its other
  # statistics; ties broken by position must still be broken as rank() does.
  set.seed(21)
  x <- round(rnorm(600), 1); y <- round(x + rnorm(600), 1)
  ks <- c(20, 50, 90)
  for (ties in c("first", "last", "min", "max", "average", "expected")) {
    f <- quiet_eta(fitsmith2(x, y, k = ks, ties.method = ties))
    expect_bits(f$empirical, vapply(ks, function(k) stdf(x, y, k, ties.method = ties), 0),
                paste(ties, "k =", ks))
  }
})

test_that("the path of k searched runs from max(10, n/1000) to n/5", {
  # Ends worked out by hand: 10 and 11 at n = 50, 10 and 600 at n = 3000,
  # 20 and 4000 at n = 20000, 200 and 40000 at n = 200000.
  cases <- list(c(50, 10, 11), c(3000, 10, 600), c(20000, 20, 4000), c(200000, 200, 40000))
  for (cs in cases) {
    g <- merovane:::k_grid(cs[1])
    expect_identical(range(g), cs[2:3], label = paste("n =", cs[1]))
    expect_false(is.unsorted(g, strictly = TRUE), label = paste("n =", cs[1]))
  }
})

test_that("complete dependence in the tail is warned of only for comonotone tails", {
  # Comonotone tails: the integral is 2/3 + 1/(12 k^2).  One swap of the two
  # largest values of y lifts it to about 2/3 + 1.24/(12 k^2), still far
  # below 2/3 + 1/(12 k), and is not complete dependence.
  x <- as.double(1:400)
  k <- 50
  warned <- function(y) {
    w <- character(0)
    withCallingHandlers(fitsmith2(x, y, k = k),
                        warning = function(c) { w <<- c(w, conditionMessage(c)); invokeRestart("muffleWarning") })
    any(grepl("paired in the same order", w, fixed = TRUE))
  }
  expect_equal(stdf(x, x, k), 2 / 3 + 1 / (12 * k^2), tolerance = 1e-14)
  expect_true(warned(x))
  y <- x; y[c(400, 399)] <- y[c(399, 400)]
  expect_gt(stdf(x, y, k), 2 / 3 + 1 / (12 * k^2))
  expect_false(warned(y))
})

test_that("the methods' default k on a given grid is its middle, the lower of two", {
  set.seed(8)
  z <- rsmith2(2000, 1.5)
  for (cs in list(list(ks = 60, at = 1L), list(ks = c(30, 60, 90), at = 2L),
                  list(ks = c(30, 60, 90, 120), at = 2L), list(ks = c(20, 30, 60, 90, 120, 150), at = 3L))) {
    f <- fitsmith2(z, k = cs$ks)
    expect_identical(vcov(f)[1, 1], f$se[cs$at]^2, label = paste(cs$ks, collapse = " "))
  }
})

test_that("Wald intervals are a -+ z se with z the normal quantile of the level, cut at 0", {
  # z written out: qnorm(0.95), qnorm(0.975) and qnorm(1 - 5e-7), the last
  # to within the rounding of (1 + level)/2 (relative 1e-11).  At the last
  # level the interval at k = 30 reaches below 0 and is cut there.
  set.seed(5)
  f <- fitsmith2(rsmith2(3000, 0.25), k = c(30, 300))
  for (cs in list(c(0.9, 1.6448536269514722), c(0.95, 1.959963984540054),
                  c(1 - 1e-6, 4.8916384757147791))) {
    want <- cbind(pmax(f$a - cs[2] * f$se, 0), f$a + cs[2] * f$se)
    est <- summary(f, R = 0, level = cs[1])$estimate
    expect_equal(unname(as.matrix(est[4:5])), want, tolerance = 1e-10, label = cs[1])
    ci <- confint(f, "a", type = "wald", level = cs[1])
    expect_equal(unname(unclass(ci)[, 1:2]), want, tolerance = 1e-10, label = cs[1])
  }
  expect_identical(summary(f, R = 0, level = 1 - 1e-6)$estimate[1, 4], 0)
})
