# Pairwise moment fit of the Brown-Resnick field.

# RMSE of range and smooth over 100 data sets of this design, from
# bench/fitbr.R (5 x 5 grid, n = 2000, k = 100, all pairs).
RMSE_br <- c(range = 0.378, smooth = 0.065)

test_that("fitbr recovers range and smooth within sampling error", {
  skip_in_reruns()
  co <- as.matrix(expand.grid(1:5, 1:5))
  set.seed(111)
  z <- rbr(2000, co, range = 3, smooth = 1.2)
  f <- fitbr(z, co, k = 100)
  expect_true(all(abs(coef(f) - c(3, 1.2)) < 4 * RMSE_br))
  expect_named(coef(f), c("range", "smooth"))
  # The pairs' fitted a: sqrt(2 (h / range)^smooth).
  expect_equal(f$pairs$a, sqrt(2 * (f$pairs$dist / coef(f)[["range"]])^coef(f)[["smooth"]]))
  expect_identical(fitted(f), f$pairs$model)
  expect_identical(residuals(f), f$pairs$empirical - f$pairs$model)
  expect_identical(nobs(f), 2000L)
  # smooth fixed: one parameter, and smooth = 2 is the isotropic Smith
  # field with Sigma = range^2/2 I.
  g <- fitbr(z, co, k = 100, smooth = 2)
  expect_identical(coef(g)[["smooth"]], 2)
  s <- suppressWarnings(fitsmith(z, co, k = 100))
  Ss <- s$Sigma
  expect_lt(g$value, s$value * (1 + 1e-6) + sum(f$pairs$residual^2))
  ci <- suppressWarnings(confint(f, R = 40))
  expect_true(all(ci[, 1] <= coef(f) & coef(f) <= ci[, 2]))
  expect_identical(rownames(confint(g, R = 40)), "range")
  expect_output(print(f), "Brown-Resnick field")
  expect_output(print(summary(f, R = 20)), "bootstrap standard errors")
  png(tmp <- tempfile(fileext = ".png")); plot(f); dev.off()
  expect_gt(file.size(tmp), 1000)
})

test_that("fitbr with smooth = 2 and fitsmith agree on the isotropic Smith field", {
  skip_in_reruns()
  # The same objective: with Sigma constrained to (range^2/2) I the Smith
  # fit's residual sum of squares is fitbr's, so the free Smith fit can
  # only be better, and it is near isotropic on isotropic data.
  co <- as.matrix(expand.grid(1:4, 1:4))
  set.seed(112)
  z <- rsmith(3000, co, diag(2, 2))
  g <- fitbr(z, co, k = 100, smooth = 2)
  s <- fitsmith(z, co, k = 100)
  expect_lte(s$value, g$value + 1e-12)
  iso <- coef(g)[["range"]]^2 / 2
  expect_lt(max(abs(s$Sigma - diag(iso, 2))), 0.3 * iso)
})

test_that("summary, vcov and confint reuse the bootstrap kept by confint", {
  skip_in_reruns()
  co <- as.matrix(expand.grid(1:3, 1:3))
  set.seed(113)
  f <- fitbr(rbr(600, co, range = 3, smooth = 1.2), co, k = 60)
  # Reused after the RNG has moved on, the replicates are still those of
  # the first run: the same as a fresh run from its seed.
  set.seed(7); ci <- suppressWarnings(confint(f, R = 20))
  v <- vcov(f, boot = ci)
  s <- summary(f, boot = ci)
  cb <- suppressWarnings(confint(f, boot = ci, type = "basic"))
  set.seed(7); expect_identical(v, vcov(f, R = 20))
  set.seed(7); expect_identical(s, summary(f, R = 20))
  set.seed(7); expect_identical(cb, suppressWarnings(confint(f, R = 20, type = "basic")))
  g <- fitbr(rbr(600, co, range = 1, smooth = 1.2), co, k = 60)
  expect_error(vcov(g, boot = ci), "`boot` must be the result of confint() of this fit",
               fixed = TRUE)
})

test_that("a long serial bootstrap shows a bar only where asked", {
  skip_in_reruns()
  co <- as.matrix(expand.grid(1:3, 1:3))
  set.seed(114)
  f <- fitbr(rbr(400, co, range = 3, smooth = 1.2), co, k = 40, smooth = 1)
  # Every bootstrap counts as long here.
  ns <- asNamespace("merovane")
  old <- ns$boot_bar_seconds
  assignInNamespace("boot_bar_seconds", -1, "merovane")
  on.exit(assignInNamespace("boot_bar_seconds", old, "merovane"))
  withr_opt <- function(v, e) { o <- options(merovane.progress = v); on.exit(options(o)); e }
  expect_output(withr_opt(TRUE, vcov(f, R = 5)), "100%")
  expect_silent(withr_opt(FALSE, vcov(f, R = 5)))
})

test_that("two sites: one distance, so smooth must be fixed, and the prints count one pair", {
  set.seed(98)
  co2 <- cbind(c(0, 1), c(0, 0))
  z <- rbr(300, co2, range = 2, smooth = 1)
  expect_error(fitbr(z, co2, k = 30),
               "the pairs must span at least two distances to estimate `smooth`; fix it with `smooth`, a number in (0, 2] (smooth = 1: the exponential variogram)",
               fixed = TRUE)
  f <- fitbr(z, co2, k = 30, smooth = 1)
  fl <- suppressWarnings(fitbr(z, co2, k = 30, smooth = 1, method = "likelihood"))
  co3 <- rbind(co2, c(0, 1))
  f3 <- fitbr(rbr(300, co3, range = 2, smooth = 1), co3, k = 30)
  cases <- list(
    list(quote(print(f)), "from 300 observations at 2 sites (1 pair, k = 30)"),
    list(quote(print(summary(f, R = 5))), "at 2 sites, 1 pair, n = 300, k = 30"),
    list(quote(print(summary(f, R = 5))), "smooth fixed at the value given, not estimated"),
    # optim's code 52 at residuals of rounding level, said in words
    list(quote(print(summary(f, R = 5))),
         "residual sum of squares 1.091e-20; from 1 start: 1.091e-20"),
    list(quote(print(summary(f, R = 5))),
         "optim convergence 52 (L-BFGS-B stopped: its line search found no lower point; the estimate is the best point reached)"),
    list(quote(print(fl)), "from 300 observations (1 pair, k = 30)"),
    list(quote(print(f3)), "at 3 sites (3 pairs, k = 30)"))
  for (cs in cases)
    expect_output(suppressWarnings(eval(cs[[1]])), cs[[2]], fixed = TRUE, info = deparse(cs[[1]]))
  out <- capture.output(suppressWarnings(print(summary(f3, R = 5))))
  expect_false(any(grepl("fixed at the value given", out)))
})

test_that("the boundary warning names the end of (range, smooth) the estimate sits at", {
  co4 <- cbind(c(0, 1, 0, 1.5), c(0, 0, 1, 1)); co9 <- as.matrix(expand.grid(1:3, 1:3))
  set.seed(1); zs <- rsmith(400, co4, diag(2))                 # smooth 2 is the truth
  set.seed(5); zi <- matrix(1 / rexp(600 * 9), 600)             # independence
  z1 <- 1 / rexp(600); zc <- z1 * matrix(runif(600 * 9, 1, 1.0001), 600)   # complete dependence
  d9 <- as.matrix(dist(co9))[upper.tri(diag(9))]
  # At smooth = 2 alone the field is the isotropic Smith field, in which
  # range is identified; at an end of range neither is.
  none <- "(range, smooth) is not identified by these data"
  smith <- paste0("the closest power variogram is the isotropic Smith field's, Sigma = (range^2/2) I, ",
                  "in which range is identified, as in a fit with smooth = 2; smooth is held at its ",
                  "bound, where its bootstrap replicates pile up; fitsmith() fits a full Sigma")
  cases <- list(
    list(z = zs, co = co4, k = 40, at = function(p) p[["smooth"]] == 2,
         end = "smooth = 2, the upper end of its range 0.02..2: the Smith field's variogram",
         verdict = smith),
    list(z = zi, co = co9, k = 60, at = function(p) abs(p[["range"]] - min(d9) / 1000) < 1e-9,
         end = "range at 1/1000 of the shortest distance", verdict = none),
    list(z = zc, co = co9, k = 60, at = function(p) abs(p[["range"]] / (1000 * max(d9)) - 1) < 1e-9,
         end = "range at 1000 times the longest distance", verdict = none))
  for (cs in cases) {
    w <- character()
    f <- withCallingHandlers(fitbr(cs$z, cs$co, k = cs$k),
                             warning = function(c) { w <<- c(w, conditionMessage(c)); invokeRestart("muffleWarning") })
    expect_true(cs$at(coef(f)), info = cs$end)
    expect_identical(grep("boundary", w, value = TRUE),
                     paste0("the estimate sits on the boundary of the parameter region (", cs$end,
                            "): ", cs$verdict))
  }
  # At smooth = 2 range is identified: the fit with smooth = 2 given finds it.
  f <- suppressWarnings(fitbr(zs, co4, k = 40))
  expect_equal(coef(f)[["range"]], coef(fitbr(zs, co4, k = 40, smooth = 2))[["range"]], tolerance = 1e-5)
  # And the smooth-end replicates of the bootstrap sit at the bound.
  set.seed(2); r <- attr(suppressWarnings(confint(f, R = 20)), "replicates")
  expect_gt(mean(r[, 2] == 2), 0.25)
})
