# chi(u), chibar(u) and the test of asymptotic dependence through eta.

test_that("taildep gives chi and chibar from the empirical copula", {
  # Comonotone: U = V = i/11, so C(1/2) = Cbar(1/2) = 1/2 and both
  # coefficients are exactly 1.  Counter-monotone: no pair is jointly
  # below or above 1/2, so chi = -Inf and chibar is undefined.
  x <- 1:10
  co <- taildep(x, x, u = 0.5)
  expect_identical(c(co$chi, co$chibar), c(1, 1))
  expect_identical(co$joint, 5)
  ct <- taildep(x, 10:1, u = 0.5)
  expect_identical(ct$chi, -Inf)
  expect_true(is.na(ct$chibar))
  # The delta-method intervals: chi +- z sqrt(C (1 - C)/n) / (C |log u|).
  set.seed(91)
  z <- rsmith2(2000, 1)
  td <- taildep(z, u = c(0.9, 0.95))
  U <- rank(z[, 1]) / 2001; V <- rank(z[, 2]) / 2001
  C <- mean(U <= 0.9 & V <= 0.9)
  expect_equal(td$chi[1], 2 - log(C) / log(0.9))
  expect_equal(td$chi.upper[1] - td$chi[1], qnorm(0.975) * sqrt(C * (1 - C) / 2000) / (C * -log(0.9)))
  expect_s3_class(td, "taildep")
  png(tmp <- tempfile(fileext = ".png")); plot(taildep(z)); dev.off()
  expect_gt(file.size(tmp), 1000)
  expect_error(taildep(z, u = 1), "`u` must hold thresholds strictly between 0 and 1")
  # The fitted chi is 2 - theta of the fit at its middle k, theta = 2 Phi(a/2).
  f <- fitsmith2(z, k = c(50, 100, 200))
  ns <- asNamespace("merovane")
  expect_identical(ns$fitted_chi(f), 2 - 2 * pnorm(f$a[2] / 2))
  png(tmp <- tempfile(fileext = ".png")); expect_silent(plot(td, fit = f)); dev.off()
  expect_error(plot(td, fit = 1), "`fit` must be NULL or a fit of fitsmith2() or fitev2(), not 1",
               fixed = TRUE)
})

test_that("eta is the intercept of the line through the scaled log-spacings of T", {
  # Comonotone data: the k + 1 largest T are (n + 1)/j, j = 1..k + 1, so
  # Z_j = j log(1 + 1/j).  Reference: lm()'s intercept of Z on j, and its
  # null standard error (unit-variance spacings) from (X'X)^-1.
  ns <- asNamespace("merovane")
  n <- 500
  for (k in c(3L, 10L, 100L)) {
    e <- ns$eta_test(1:n, 1:n, k)
    j <- seq_len(k)
    Z <- j * log(1 + 1 / j)
    s0 <- sqrt(solve(crossprod(cbind(1, j)))[1, 1])
    expect_equal(e$eta, unname(coef(lm(Z ~ j))[1]), tolerance = 1e-12, label = paste("eta, k =", k))
    expect_equal(e$se, e$eta * s0, tolerance = 1e-12)
    expect_equal(e$p.value, pnorm((e$eta - 1) / s0), tolerance = 1e-12)
    expect_identical(e$rejected, e$p.value < 0.05)
  }
  # Fewer than three spacings leave no line to fit: no verdict, and the
  # fit and the joint warnings still run.
  e <- ns$eta_test(1:3, 1:3, 10)
  expect_identical(e[c("k", "rejected")], list(k = 2L, rejected = NA))
  expect_match(ns$eta_message(e), "The eta test needs at least 4 pairs: not run on 3.", fixed = TRUE)
  expect_no_warning(ns$joint_warnings(numeric(0), 0.1, e))
})

test_that("the eta test reads the top min(2 n^(2/3), n/5) of T, at least 10", {
  # Expected k by hand: 2 n^(2/3) rounded up, capped at n/5 (rounded
  # down), floored at 10.
  cases <- rbind(c(n = 20, k = 10),        # n/5 = 4 < 10
                 c(500, 100),              # 2 n^(2/3) = 126 > n/5
                 c(1000, 200),             # both 200
                 c(1500, 263),             # 2 * 131.04
                 c(1e4, 929),              # 2 * 464.16
                 c(1e5, 4309),             # 2 * 2154.43
                 c(1e6, 20000))            # 2 * 10^4
  ns <- asNamespace("merovane")
  for (i in seq_len(nrow(cases)))
    expect_identical(ns$eta_k(cases[i, 1]), as.integer(cases[i, 2]), label = paste("n =", cases[i, 1]))
})

test_that("fitsmith2 warns once when the eta test rejects, and keeps the verdict", {
  skip_in_reruns()     # the eta test on n = 10^4, both methods
  ns <- asNamespace("merovane")
  eta_warnings <- function(expr) {
    msg <- character(0)
    value <- withCallingHandlers(expr, warning = function(w) {
      msg <<- c(msg, conditionMessage(w))
      invokeRestart("muffleWarning")
    })
    list(value = value, eta = grep("rejected by the eta test", msg, value = TRUE))
  }
  # Gaussian pairs, rho = 0.5: asymptotically independent (eta = 0.75).
  set.seed(92)
  x <- rnorm(10000); y <- 0.5 * x + sqrt(0.75) * rnorm(10000)
  for (method in c("moment", "likelihood")) {
    w <- eta_warnings(fitsmith2(x, y, k = c(100, 200), method = method))
    f <- w$value
    expect_length(w$eta, 1L)
    expect_identical(w$eta, sprintf(paste0("asymptotic dependence is rejected by the eta test ",
                                           "(eta = %.3f, p = %.2g, top %d): the Smith model, ",
                                           "like every max-stable model, assumes it; see taildep()"),
                                    f$eta$eta, f$eta$p.value, ns$eta_k(10000)))
    expect_identical(f$eta, ns$eta_test(x, y, ns$eta_k(10000)), label = method)
    expect_true(f$eta$rejected)
  }
  expect_output(print(f), "Asymptotic dependence is REJECTED")
  expect_output(print(summary(f)), "Asymptotic dependence is REJECTED")
  # Exact Smith pairs: no eta warning, the field says not rejected.
  set.seed(93)
  w <- eta_warnings(fitsmith2(rsmith2(2000, 1), k = 100))
  expect_length(w$eta, 0L)
  expect_false(w$value$eta$rejected)
  expect_output(print(w$value), "Asymptotic dependence is not rejected")
})

test_that("taildep is NA above the data and keeps every value inside its bounds", {
  # n = 5000 untied: the largest score is 5000/5001 < 0.9999, where every
  # pair lies below u and C(u) = 1 says nothing.  Bounds at u: chi(u) in
  # [2 - log(2u - 1)/log(u), 1] (Frechet bounds of C), chibar(u) in [-1, 1].
  set.seed(97)
  z <- rsmith2(5000, 1)
  u <- c(0.5, 0.9, 0.99, 0.999, 5000 / 5001, 0.9999)
  td <- taildep(z, u = u)
  above <- u >= 5000 / 5001
  expect_true(all(is.na(td$chi[above]) & is.na(td$chi.lower[above]) & is.na(td$chi.upper[above])))
  expect_true(all(is.na(td$chibar[above])))
  expect_true(all(is.finite(td$chi[!above])))
  lo <- 2 - log(2 * u - 1) / log(u)
  for (v in c("chi", "chi.lower", "chi.upper"))
    expect_true(all(td[[v]][!above] >= lo[!above] & td[[v]][!above] <= 1), label = v)
  for (v in c("chibar", "chibar.lower", "chibar.upper"))
    expect_true(all(is.na(td[[v]]) | td[[v]] >= -1 & td[[v]] <= 1), label = v)
  # Comonotone data: the empirical C(u) = floor(u (n + 1))/n exceeds u
  # just below the top, where chi(u) would exceed 1; it is cut at 1.
  x <- 1:200
  td <- taildep(x, x, u = c(0.98, 0.99, 0.995))
  expect_identical(td$chi, c(1, 1, 1))
  expect_true(all(td$chi.upper <= 1))
  # Every chibar NA: the plot says so instead of failing.
  ct <- taildep(x, 200:1, u = c(0.6, 0.8))
  expect_true(all(is.na(ct$chibar)))
  png(tmp <- tempfile(fileext = ".png")); expect_silent(plot(ct)); dev.off()
  expect_gt(file.size(tmp), 1000)
})

test_that("the eta test reads only the top of T, as from the whole ranking", {
  # Reference: mid-ranks of the whole sample by rank(), T for every pair.
  ns <- asNamespace("merovane")
  set.seed(98)
  for (n in c(300, 5000, 70000)) for (round_to in c(0, 1)) {
    x <- rnorm(n); y <- 0.3 * x + rnorm(n)          # weak dependence: a deep top
    if (round_to) { x <- round(x, 1); y <- round(y, 1) }
    k <- ns$eta_k(n)
    T <- pmin(1 / (1 - rank(x) / (n + 1)), 1 / (1 - rank(y) / (n + 1)))
    L <- log(sort(T, decreasing = TRUE))
    Z <- (1:k) * (L[1:k] - L[2:(k + 1)])
    want <- sum((4 * k + 2 - 6 * (1:k)) / (k * (k - 1)) * Z)
    expect_identical(ns$eta_test(x, y, k)$eta, want, label = paste(n, round_to))
  }
})

test_that("taildep counts the pairs below and above u as from the whole mid-ranks", {
  # Reference: scores rank()/(n + 1) of the whole sample, C(u) and Cbar(u)
  # counted pair by pair.  n = 70000 with every u above 3/4 orders only
  # the candidates above a threshold; u unsorted, repeated, and at the
  # scores of the smallest and largest rank.
  ns <- asNamespace("merovane")
  set.seed(99)
  n <- 70000
  x <- rnorm(n); y <- 0.5 * x + rnorm(n)
  cases <- list(untied = list(x, y, c(0.9, 0.99, 0.8, 0.9)),
                rounded = list(round(x, 1), round(y, 1), c(0.999, 0.8, 0.95)),
                # a tied group of 2000 straddles u = 0.99 in x
                group = list(replace(x, x > quantile(x, 0.985) & x < quantile(x, 0.99) + 0.01, 2.2),
                             y, c(0.99, 0.985, 0.995)),
                ends = list(x[1:500], y[1:500], c(1 / 501, 0.5 / 501, 500 / 501, 0.3, 0.3)))
  for (nm in names(cases)) {
    cs <- cases[[nm]]; m <- length(cs[[1]])
    U <- rank(cs[[1]]) / (m + 1); V <- rank(cs[[2]]) / (m + 1)
    u <- cs[[3]]
    C <- vapply(u, function(t) sum(U <= t & V <= t), 0) / m
    joint <- vapply(u, function(t) sum(U > t & V > t), 0)
    b <- ns$chi_bounds(u)
    chi <- pmin(pmax(2 - log(C) / log(u), b[, 1]), b[, 2])
    chi[C == 1] <- NA
    td <- taildep(cs[[1]], cs[[2]], u = u)
    expect_identical(td$joint, joint, label = paste(nm, "joint"))
    expect_identical(td$chi, chi, label = paste(nm, "chi"))
  }
})

test_that("the eta test from a fit's candidate orderings reads the same top of T", {
  skip_in_reruns()     # the eta test, in R alone
  # Reference: mid-ranks of the whole sample by rank(), T for every pair.
  # n = 70000 ranks candidate sets above a threshold.  Depth 3000 for k =
  # 1000 gives sets below n/16 (placed among each other by findInterval),
  # the default depth 2(k + 1) for k = eta_k(n) sets above it (a table of
  # n); near-independent pairs leave too few pairs in both sets, and the
  # test ranks deeper; rounding ties the top in both variables.
  ns <- asNamespace("merovane")
  set.seed(101)
  n <- 70000
  ref_eta <- function(x, y, k) {
    T <- pmin(1 / (1 - rank(x) / (n + 1)), 1 / (1 - rank(y) / (n + 1)))
    L <- log(sort(T, decreasing = TRUE))
    Z <- (1:k) * (L[1:k] - L[2:(k + 1)])
    sum((4 * k + 2 - 6 * (1:k)) / (k * (k - 1)) * Z)
  }
  x0 <- rnorm(n)
  designs <- list(strong = cbind(x0, x0 + 0.3 * rnorm(n)), weak = cbind(x0, 0.1 * x0 + rnorm(n)))
  for (d in names(designs)) for (round_to in c(0, 1)) for (k in c(1000L, ns$eta_k(n))) {
    x <- designs[[d]][, 1]; y <- designs[[d]][, 2]
    if (round_to) { x <- round(x, 1); y <- round(y, 1) }
    depth <- if (k == 1000L) 3000L else ns$eta_depth(k)
    px <- ns$sorted_top(x, depth); py <- ns$sorted_top(y, depth)
    lab <- paste(d, round_to, k)
    expect_false(is.null(px$cand) || is.null(py$cand), label = lab)
    e <- ns$eta_test(x, y, k, px, py)
    expect_identical(e$eta, ref_eta(x, y, k), label = lab)
    expect_identical(e, ns$eta_test(x, y, k), label = lab)
  }
  # One variable's candidates all of 1..n (below the size that has a
  # threshold), the other's above a threshold: read at the latter's rows.
  x <- designs$strong[, 1]; y <- designs$strong[, 2]
  k <- ns$eta_k(n)
  for (pre in list(list(ns$sorted_top(x, n), ns$sorted_top(y, ns$eta_depth(k))),
                   list(ns$sorted_top(x, ns$eta_depth(k)), ns$sorted_top(y, n))))
    expect_identical(ns$eta_test(x, y, k, pre[[1]], pre[[2]])$eta, ref_eta(x, y, k))
})

test_that("taildep warns where a large tied group holds the levels u", {
  set.seed(9)
  n <- 2000
  y <- 1 / rexp(n)
  x90 <- c(rep(0, 1800), 1 / rexp(200))            # 90% zeros: places 1..1800, u below 0.9
  x10 <- c(rep(0, 200), 1 / rexp(1800))            # 10% zeros: below every u >= 0.5
  msg <- function(span, what) paste0("for u = ", span, " ", what, ": its scores are not uniform ",
    "there, and chi(u) and chibar(u) at those u describe the ties, not the tail; read them above those u")
  cases <- list(
    list(quote(taildep(x90, y, u = c(0.5, 0.85, 0.9, 0.95))),
         msg("0.5 to 0.85", "the first variable has 90% of its values tied at 0")),
    list(quote(taildep(cbind(rain = x90, flow = y), u = 0.7)),
         msg("0.7", "rain has 90% of its values tied at 0")),
    list(quote(taildep(y, x10, u = c(0.5, 0.9))), NULL),
    list(quote(taildep(y, rank(y) + rnorm(n), u = c(0.5, 0.9))), NULL),
    # 10% tied at the top: places 1801..2000, so u from 0.9 to 1.
    list(quote(taildep(c(runif(1800), rep(100, 200)), y, u = c(0.5, 0.95, 0.99))),
         msg("0.95 to 0.99", "the first variable has 10% of its values tied at 100")),
    # 4% tied, below the share that is warned of.
    list(quote(taildep(c(rep(0, 80), 1 / rexp(1920)), y, u = c(0.02, 0.5))), NULL))
  for (cs in cases) {
    if (is.null(cs[[2]])) expect_silent(eval(cs[[1]]))
    else expect_warning(eval(cs[[1]]), cs[[2]], fixed = TRUE)
  }
  # The chi it warns of: independent, yet near 1 at u = 0.5.
  expect_gt(suppressWarnings(taildep(x90, y, u = 0.5))$chi, 0.8)
})

test_that("taildep keeps chibar and its interval above the Frechet bound below u = 1/2", {
  # Cbar(u) = P(U > u, V > u) >= 1 - 2u, so chibar(u) >= 2 log(1 - u)/log(1 - 2u) - 1
  # for u < 1/2; the delta-method ends are cut there, as chi's are at its bound.
  set.seed(21)
  n <- 200
  cases <- list(independent = cbind(rnorm(n), rnorm(n)),
                counter = cbind(1:n, n:1 + 0.5),
                gaussian = { z <- rnorm(n); cbind(z, -0.5 * z + rnorm(n)) })
  u <- c(0.05, 0.1, 0.2, 0.3, 0.4, 0.45, 0.5, 0.7)
  q <- qnorm(0.975)
  for (nm in names(cases)) {
    x <- cases[[nm]]
    s1 <- rank(x[, 1]) / (n + 1); s2 <- rank(x[, 2]) / (n + 1)
    Cb <- vapply(u, function(v) mean(s1 > v & s2 > v), 0)
    est <- ifelse(Cb > 0, 2 * log(1 - u) / log(Cb) - 1, NA)   # undefined with no joint pair
    sd <- abs(2 * log(1 - u) / (Cb * log(Cb)^2)) * sqrt(Cb * (1 - Cb) / n)
    lo <- ifelse(u < 0.5, 2 * log(1 - u) / log(abs(1 - 2 * u)) - 1, -1)
    cut <- function(v) pmin(pmax(v, lo), 1)
    td <- taildep(x[, 1], x[, 2], u = u)
    expect_equal(td$chibar, cut(est), tolerance = 1e-12, label = nm)
    expect_equal(td$chibar.lower, cut(est - q * sd), tolerance = 1e-12, label = nm)
    expect_equal(td$chibar.upper, cut(est + q * sd), tolerance = 1e-12, label = nm)
  }
})

test_that("plot of a column subset draws the panels it holds, or says what it lacks", {
  set.seed(91)
  td <- taildep(rsmith2(500, 1), u = seq(0.5, 0.95, by = 0.05))
  # The y-limits of each panel drawn: chi's (-0.1, 1), chibar's (-1, 1).
  ylims <- list()
  gr <- asNamespace("graphics")
  suppressMessages(trace("plot.window", where = gr, print = FALSE, tracer = bquote(
    assign("ylims", c(get("ylims", .(environment())), list(ylim)), .(environment())))))
  on.exit(suppressMessages(untrace("plot.window", where = gr)))
  drawn <- function(x) {
    ylims <<- list()
    pdf(NULL); on.exit(dev.off())
    plot(x)
    ylims
  }
  chi <- c(-0.1, 1); chibar <- c(-1, 1)
  cases <- list(list(td, list(chi, chibar)),
                list(td[, 1:4], list(chi)),
                list(td[, 1:3], list(chi)),                     # no upper end: no band
                list(td[, c("u", "chibar", "chibar.lower", "chibar.upper")], list(chibar)),
                list(td[, c("u", "chibar", "chi")], list(chi, chibar)),
                list(td[3:6, ], list(chi, chibar)))
  for (i in seq_along(cases)) expect_identical(drawn(cases[[i]][[1]]), cases[[i]][[2]], info = i)
  pdf(NULL); on.exit(dev.off(), add = TRUE)
  for (x in list(td[, -1], td["chi"], td[, c("u", "joint")]))
    expect_error(plot(x), "`x` must hold the column u and chi or chibar", fixed = TRUE)
  expect_error(plot(td[, c(1, 5:7)], fit = fitsmith2(rsmith2(500, 1), k = 50)),
               "`fit` is drawn on the chi(u) panel", fixed = TRUE)
})
