# The field fits without k: the path over k, the estimated MSE read from
# it, the chosen k and the fit at it; k given as the threshold's
# probability u.

# The squared bias read from one parameter's path, written out: the knee
# fit by lm() with weights 1/s^2 at each knee x0 in `knees` (k/n), the
# least weighted RSS kept, and (b^2 + cs Var(b)) max(k/n - x0, 0)^2 with
# Var(b) = c' V c, c the row of (X'WX)^-1 X'W for b and V the covariance of
# nested tails, s_i s_j sqrt(min(k) / max(k)).
knee_bias2_ref <- function(k, n, y, s, knees, cs) {
  x <- k / n; w <- 1 / s^2
  fits <- lapply(knees, function(x0) {
    h <- pmax(x - x0, 0)
    m <- stats::lm(y ~ h, weights = w)
    list(x0 = x0, b = unname(coef(m)[2]), rss = sum(w * residuals(m)^2), h = h)
  })
  f <- fits[[which.min(sapply(fits, `[[`, "rss"))]]
  X <- cbind(1, f$h)
  cvec <- (solve(t(X) %*% diag(w) %*% X) %*% t(X) %*% diag(w))[2, ]
  vb <- 0
  for (i in seq_along(k)) for (j in seq_along(k))
    vb <- vb + cvec[i] * cvec[j] * s[i] * s[j] * sqrt(min(k[i], k[j]) / max(k[i], k[j]))
  (f$b^2 + cs * vb) * pmax(x - f$x0, 0)^2
}

test_that("the estimated MSE of a path and its k follow the knee fit written out", {
  # Two parameters on a path of 6 k at n = 1000.  The first is flat up to
  # k/n = 0.02 and rises with slope 5 beyond (a bias that sets in); the
  # second is flat.  Both carry a small fixed wiggle, so that the knee
  # with the least weighted RSS is unique.
  ks <- c(10, 20, 40, 80, 160, 320); n <- 1000; x <- ks / n
  wig <- c(0.004, -0.003, 0.002, -0.004, 0.003, -0.001)
  est <- cbind(p = 1 + 5 * pmax(x - 0.02, 0) + wig, q = 2 + wig)
  se <- cbind(p = 1 / sqrt(ks), q = 0.5 / sqrt(ks))
  # Knees at 0 and at every k/n after the first that leaves 4 points
  # beyond (a knee at the first is the same line as at 0).
  by_hand <- function(y, s) knee_bias2_ref(ks, n, y, s, c(0, x[2]), cs)
  cv <- merovane:::field_var_factor; cs <- merovane:::field_slope_factor
  bias2 <- cbind(p = by_hand(est[, "p"], se[, "p"]), q = by_hand(est[, "q"], se[, "q"]))
  mse <- bias2 + se^2
  total <- (bias2[, "p"] + cv * se[, "p"]^2) / min(se[, "p"]^2) +
    (bias2[, "q"] + cv * se[, "q"]^2) / min(se[, "q"]^2)
  path <- merovane:::path_summary(ks, est, se, n)
  expect_equal(path$rmse, sqrt(mse), tolerance = 1e-10)
  expect_equal(path$mse, total, tolerance = 1e-10)
  expect_identical(path$k.chosen, ks[which.min(total)])
  # The knee at k/n = 0.02 is found: no bias up to it, the bias 5 (k/n -
  # 0.02) beyond, to within the wiggle.
  expect_identical(path$rmse[1:2, "p"], se[1:2, "p"])
  expect_equal(path$rmse[3:6, "p"], sqrt(25 * (x[3:6] - 0.02)^2 + se[3:6, "p"]^2),
               tolerance = 0.05)
  z <- qnorm(0.975)
  cw <- merovane:::path_int_var_factor
  expect_equal(path$upper - path$lower, 2 * z * sqrt(bias2 + cw * se^2), tolerance = 1e-10)
})

test_that("with the jackknife's se the k is chosen from the se smoothed in log k", {
  # The path of the first test, with se that dip at one k (the
  # jackknife's point-to-point noise) and q's first se missing.  The
  # choice reads the se as sigma / sqrt(k) fitted to the path, and the slope's
  # variance 4 times; the intervals keep the pointwise se.
  ks <- c(10, 20, 40, 80, 160, 320); n <- 1000; x <- ks / n
  wig <- c(0.004, -0.003, 0.002, -0.004, 0.003, -0.001)
  est <- cbind(p = 1 + 5 * pmax(x - 0.02, 0) + wig, q = 2 + wig)
  dip <- c(1, 1, 1, 0.3, 1, 1)
  se <- cbind(p = dip / sqrt(ks), q = 0.5 / sqrt(ks))
  se[1, "q"] <- NA
  cs <- merovane:::field_jack_slope_factor; cv <- merovane:::field_var_factor
  by_hand <- function(y, s, knees) {
    use <- !is.na(s)
    k <- ks[use]; y <- y[use]; s <- s[use]
    # The se as sigma / sqrt(k), sigma the geometric mean of se sqrt(k).
    sigma <- prod(s * sqrt(k))^(1 / length(k))
    s <- sigma / sqrt(k)
    m <- rep(NA_real_, length(ks))      # a missing se leaves the MSE missing
    m[use] <- (knee_bias2_ref(k, n, y, s, knees, cs) + cv * s^2) / min(s^2)
    m
  }
  # Knees at 0 and at the k/n after the first that leave 4 points beyond:
  # x[2] for p's six points, none but 0 for q's five.
  total <- by_hand(est[, "p"], se[, "p"], c(0, x[2])) + by_hand(est[, "q"], se[, "q"], 0)
  path <- merovane:::path_summary(ks, est, se, n, smooth_se = TRUE,
                                  choice_slope_factor = cs)
  expect_equal(path$mse, total, tolerance = 1e-10)
  expect_identical(path$k.chosen, ks[which.min(total)])
  # The dip at k = 80 no longer draws the choice: the pointwise se choose
  # 80 (by 27% over the next k), the smoothed se 40 (by 11%).
  plain <- merovane:::path_summary(ks, est, se, n, choice_slope_factor = cs)
  expect_identical(c(plain$k.chosen, path$k.chosen), c(80, 40))
  # Intervals and rmse as without the smoothing.
  base <- merovane:::path_summary(ks, est, se, n)
  for (f in c("rmse", "lower", "upper", "se")) expect_identical(path[[f]], base[[f]], label = f)
})

test_that("a field fit without k is the fit at the chosen k, with the path that chose it", {
  skip_in_reruns()     # 12 field fits and their jackknife per fit
  set.seed(23)
  co <- as.matrix(expand.grid(1:3, 1:3))
  z <- rbr(400, co, range = 2, smooth = 1)
  fits <- list(
    fitbr = function(k = NULL, u = NULL) fitbr(z, co, k, u = u),
    fitsmith = function(k = NULL, u = NULL) fitsmith(z, co, k, u = u),
    fithr = function(k = NULL, u = NULL) fithr(z[, 1:4], k, u = u))
  for (nm in names(fits)) {
    f <- suppressMessages(fits[[nm]]())
    p <- f$path
    expect_identical(p$k, merovane:::field_k_grid(400), label = nm)
    expect_true(f$k.chosen %in% p$k, label = nm)
    expect_identical(f$k, f$k.chosen, label = nm)
    fk <- suppressMessages(fits[[nm]](k = f$k.chosen))
    expect_identical(coef(f), coef(fk), label = nm)
    expect_identical(f$pairs, fk$pairs, label = nm)
    j <- match(f$k.chosen, p$k)
    expect_identical(unname(p$estimate[j, ]), unname(coef(f)), label = nm)
    expect_true(all(p$lower <= p$estimate & p$estimate <= p$upper, na.rm = TRUE), label = nm)
    # The intervals count the variance once, the jackknife's as fithr's
    # asymptotic one: half-width^2 = z^2 rmse^2 (read on the wider side,
    # as the lower end is cut at 0 and the smoothness's upper end at 2).
    cw <- 1
    fin <- is.finite(p$rmse) & p$rmse > p$se
    expect_equal((pmax(p$upper - p$estimate, p$estimate - p$lower) / qnorm(0.975))[fin],
                 sqrt(p$rmse^2 + (cw - 1) * p$se^2)[fin], tolerance = 1e-10, label = nm)
    expect_output(print(f), paste0("k = ", f$k.chosen, " chosen by the estimated MSE over 12"),
                  fixed = TRUE)
  }
})

test_that("the threshold as a probability u is k = n - floor(n u), as in fitmargins", {
  set.seed(5)
  co <- as.matrix(expand.grid(1:3, 1:2))
  z <- rbr(400, co, range = 2, smooth = 1)
  # (u, k): 400 - floor(400 u) by hand.
  cases <- rbind(c(0.9, 40), c(0.9137, 35), c(0.95, 20))
  for (r in seq_len(nrow(cases))) {
    u <- cases[r, 1]; k <- cases[r, 2]
    expect_identical(coef(fitbr(z, co, u = u)), coef(fitbr(z, co, k)), label = paste("u =", u))
    expect_identical(fitsmith(z, co, u = u)$k, as.integer(k))
    expect_identical(suppressMessages(fithr(z, u = u))$Gamma, suppressMessages(fithr(z, k))$Gamma)
  }
})

test_that("the stability plot draws every parameter of a chosen fit", {
  skip_in_reruns()
  set.seed(23)
  co <- as.matrix(expand.grid(1:3, 1:3))
  f <- fitbr(rbr(400, co, range = 2, smooth = 1), co)
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  expect_identical(plot(f, which = "stability"), f)
  expect_identical(graphics::par("mfrow"), c(1L, 1L))     # restored
  expect_error(plot(f, which = "stability", parm = "sill"),
               "`parm` must name parameters of the path, such as \"range\", not character \"sill\"",
               fixed = TRUE)
})

test_that("the path is the same serial, on two cores and on a two-worker cluster", {
  skip_in_reruns()     # a cluster and three paths
  set.seed(31)
  co <- as.matrix(expand.grid(1:3, 1:3))
  z <- rbr(400, co, range = 2, smooth = 1)
  z[sample(length(z), 150)] <- NA      # gaps: each chunk's columns, each pair's k
  cl <- parallel::makePSOCKcluster(2L)
  on.exit(parallel::stopCluster(cl))
  parallel::clusterCall(cl, function(p) invisible(.libPaths(p)), .libPaths())
  f0 <- suppressMessages(fitbr(z, co))
  for (f in list(suppressMessages(fitbr(z, co, cores = 2L)),
                 suppressMessages(fitbr(z, co, cl = cl)))) {
    f$call <- f0$call <- NULL
    expect_identical(f, f0)
  }
})

test_that("the path's pointwise intervals of non-negative parameters are cut at 0", {
  skip_in_reruns()     # field paths, in R alone
  set.seed(5)
  G <- matrix(c(0, 1, 2, 1, 0, 1.5, 2, 1.5, 0), 3)
  x <- rhr(400, G)
  co <- as.matrix(expand.grid(1:2, 1:2))
  z <- rsmith(400, co, diag(2))
  # The uncut lower end is est - half = 2 est - upper; every entry of
  # Gamma, the range and smoothness and Sigma's diagonal are >= 0, s12 is not.
  cases <- list(
    fithr = list(fithr(x), c(0, 0, 0)),
    graph = list(fithr(x, graph = "tree"), c(0, 0, 0)),
    fitsmith = list(fitsmith(z, co), c(0, -Inf, 0)),
    fitbr = list(fitbr(z, co), c(0, 0)))
  negative <- 0L
  for (nm in names(cases)) {
    f <- cases[[nm]][[1]]
    d <- as.data.frame(f, what = "path")
    raw <- 2 * d$estimate - d$upper
    bound <- cases[[nm]][[2]][match(d$term, colnames(f$path$estimate))]
    # (a smoothness's upper end cut at 2 tells nothing of its lower end)
    up <- !(d$term == "smooth" & d$upper >= 2)
    expect_equal(d$lower[up], pmax(raw, bound)[up], tolerance = 1e-12, info = nm)
    expect_true(all(d$lower >= bound, na.rm = TRUE), info = nm)
    expect_identical(d$lower, as.vector(f$path$lower), info = nm)
    negative <- negative + sum(raw < 0 & bound == 0, na.rm = TRUE)
  }
  # The data hold uncut ends below 0 (else the cut goes untested) and a
  # negative s12 end that stays.
  expect_gt(negative, 10)
  s12 <- as.data.frame(cases$fitsmith[[1]], what = "path")
  expect_true(any(s12$lower[s12$term == "s12"] < 0))
})

test_that("the path's pointwise intervals of the smoothness are cut at 2, the others' upper ends not", {
  skip_in_reruns()     # field paths, in R alone
  co <- as.matrix(expand.grid(1:2, 1:2))
  set.seed(1)
  f <- suppressWarnings(fitbr(rbr(400, co, range = 2, smooth = 1.8), co))
  d <- as.data.frame(f, what = "path")
  sm <- d$term == "smooth"
  expect_true(all(d$upper[sm] <= 2))
  # The cut is reached here, below an estimate under 2.
  expect_true(any(d$upper[sm] == 2 & d$estimate[sm] < 2))
  # Where neither end is cut the interval is symmetric, est -/+ half.
  free <- d$lower > 0 & (!sm | d$upper < 2)
  expect_gt(sum(free & sm), 0)
  expect_equal((d$upper - d$estimate)[free], (d$estimate - d$lower)[free], tolerance = 1e-12)
  # With the smoothness fixed, the range alone is left uncapped above.
  g <- suppressWarnings(fitbr(rbr(400, co, range = 2, smooth = 1.8), co, smooth = 1.8))
  e <- as.data.frame(g, what = "path")
  ok <- e$lower > 0
  expect_equal((e$upper - e$estimate)[ok], (e$estimate - e$lower)[ok], tolerance = 1e-12)
})

test_that("a path on one pair of sites: its se is the pair's jackknife over groups of rows", {
  skip_in_reruns()     # a path, its jackknife and quadratures
  # One pair, smooth fixed at 1: range solves M(range) = lhat's integral,
  # M the double integral of the Smith model's l with a^2 = 2 dist / range,
  # so se(range) = sd_jack(e) / |M'(range)|, e the pair's integral with
  # each of the 10 groups of rows (i, i + 10, ...) left out at k 9/10.
  M <- function(r, h) stats::integrate(function(x) vapply(x, function(xx)
    stats::integrate(function(y) ellsmith2(xx, y, sqrt(2 * h / r)), 0, 1,
                     rel.tol = 1e-10)$value, 0), 0, 1, rel.tol = 1e-10)$value
  set.seed(98)
  co3 <- cbind(c(0, 1, 0), c(0, 0, 2))
  z3 <- rbr(300, co3, range = 2, smooth = 1)
  cases <- list(list(z = z3[, 1:2], coord = co3[1:2, ], pairs = NULL, cols = 1:2, h = 1),
                list(z = z3, coord = co3, pairs = cbind(1, 3), cols = c(1, 3), h = 2))
  G <- 10
  for (cs in cases) {
    f <- fitbr(cs$z, cs$coord, smooth = 1, pairs = cs$pairs)
    p <- f$path
    expect_identical(colnames(p$se), "range")
    x <- cs$z[, cs$cols[1]]; y <- cs$z[, cs$cols[2]]
    grp <- (seq_along(x) - 1L) %% G
    for (q in c(1L, 6L, length(p$k))) {
      r <- p$estimate[[q, "range"]]
      expect_equal(r, coef(fitbr(cs$z, cs$coord, k = p$k[q], smooth = 1,
                                 pairs = cs$pairs))[["range"]], tolerance = 1e-12)
      kg <- round(p$k[q] * (G - 1) / G)
      e <- vapply(0:(G - 1), function(g) stdf(x[grp != g], y[grp != g], kg), 0)
      d <- 1e-4 * r
      ref <- sqrt((G - 1) / G * sum((e - mean(e))^2)) /
        abs((M(r + d, cs$h) - M(r - d, cs$h)) / (2 * d))
      expect_equal(p$se[[q, "range"]], ref, tolerance = 1e-5)
    }
    expect_true(f$k.chosen %in% p$k)
  }
})
