# The bias-corrected empirical integral and fitsmith2(bias = ).

test_that("the correction removes an exactly known second-order term", {
  skip_in_reruns()     # the weights' algebra, in R alone
  ns <- asNamespace("merovane")
  # Paths with no noise, S(k) = M(a) + beta (k/n)^tau: both corrections
  # must give M(a) at every k, whatever the window.  The max-stable rows
  # take beta = D(a), the first-order term of smith2_path, the others an
  # artificial beta with the t copula's tau = 1/2 (nu = 4) or tau = 1.5.
  cases <- data.frame(a = c(1, 2, 0.5, 1.5, 3), tau = c(1, 1, 0.5, 1.5, 0.5),
                      beta = c(NA, NA, -0.2, 0.1, -0.05), n = c(5000, 300, 20000, 1000, 2000))
  for (i in seq_len(nrow(cases))) {
    cs <- cases[i, ]
    beta <- if (is.na(cs$beta)) ns$smith2_bias(cs$a) else cs$beta
    ks <- unique(round(c(10, cs$n / 20, cs$n / 5, cs$n / 3)))
    grid <- ns$bias_grid(cs$n, ks)
    S <- ns$smith2_integral_exact(cs$a) + beta * (grid / cs$n)^cs$tau
    for (type in c("corrected", "aggregated")) {
      H <- ns$bias_weights(grid, cs$n, ks, cs$tau, type)
      lab <- paste(type, "case", i)
      expect_equal(drop(H %*% S), rep(ns$smith2_integral_exact(cs$a), length(ks)),
                   tolerance = 1e-10, label = lab)
      # Weights of a mean: they sum to 1, so a path without bias is kept.
      expect_equal(rowSums(H), rep(1, length(ks)), tolerance = 1e-12, label = lab)
      # The corrected integral at k still reads stdf(k) itself, unlike the
      # aggregated intercept, which may give it no weight.
      if (type == "corrected") expect_true(all(H[cbind(seq_along(ks), match(ks, grid))] != 0))
    }
    # With rho estimated, the profile finds tau on an exact path.
    expect_equal(ns$bias_tau(S, grid, cs$n), cs$tau, tolerance = 1e-3,
                 label = paste("tau, case", i))
  }
  # On the max-stable path the corrected a is the simulator's a.
  a <- 1.3; n <- 4000; ks <- c(100L, 400L)
  grid <- ns$bias_grid(n, ks)
  S <- ns$smith2_integral_exact(a) + ns$smith2_bias(a) * grid / n
  b <- ns$bias_path(S, grid, n, ks, -1, "corrected")
  expect_equal(ns$smith2_solve(b$empirical), c(a, a), tolerance = 1e-8)
})

test_that("the variance counts the correction: a step-by-step reference", {
  skip_in_reruns()     # 8 fits and their GLS written out
  ns <- asNamespace("merovane")
  set.seed(3)
  z <- rsmith2(3000, 1)
  ks <- c(60L, 150L, 600L)
  for (type in c("corrected", "aggregated")) for (rho in c(-1, -0.5)) {
    f <- fitsmith2(z, k = ks, bias = type, rho = rho)
    grid <- f$bias$grid
    tau <- -rho
    ref <- vapply(seq_along(ks), function(i) {
      k <- ks[i]
      # Window: the grid from k up, or its last four points (k = 600 is
      # near n/4 = 750, the top of the grid).
      w <- which(grid >= k)
      if (length(w) < 4L) w <- (length(grid) - 3L):length(grid)
      g <- grid[w]; m <- length(g)
      Sig <- matrix(0, m, m)
      for (p in 1:m) for (q in 1:m) Sig[p, q] <- 1 / max(g[p], g[q])
      X <- cbind(1, (g / 3000)^tau)
      # Generalised least squares, (X' S^-1 X)^-1 X' S^-1, written out.
      Si <- solve(Sig)
      G <- solve(t(X) %*% Si %*% X) %*% t(X) %*% Si
      h <- numeric(length(grid))
      if (type == "aggregated") h[w] <- G[1, ]
      else { h[w] <- -(k / 3000)^tau * G[2, ]; h[match(k, grid)] <- h[match(k, grid)] + 1 }
      v <- 0
      for (p in seq_along(grid)) for (q in seq_along(grid)) v <- v + h[p] * h[q] / max(grid[p], grid[q])
      # se of a: sqrt(V(a) v) / M'(a), M' by a central difference of the
      # exact integral.
      a <- f$a[i]; e <- 1e-5
      dM <- (ns$smith2_integral_exact(a + e) - ns$smith2_integral_exact(a - e)) / (2 * e)
      c(emp = sum(h * vapply(grid, function(g) stdf(z, k = g), 0)), se = sqrt(ns$smith2_var(a) * v) / dM)
    }, c(emp = 0, se = 0))
    lab <- paste(type, rho)
    expect_equal(f$empirical, ref["emp", ], tolerance = 1e-12, label = lab)
    expect_equal(f$se, ref["se", ], tolerance = 1e-5, label = lab)
    expect_equal(f$a, ns$smith2_solve(ref["emp", ]), tolerance = 1e-12, label = lab)
    # The uncorrected fit is kept beside it, bit for bit.
    g <- fitsmith2(z, k = ks)
    expect_identical(f$uncorrected$a, g$a)
    expect_identical(f$uncorrected$se, g$se)
  }
})

test_that("with rho estimated, the variance counts tau_hat's by the delta method", {
  skip_in_reruns()     # a gradient by profiles of tau at each step
  ns <- asNamespace("merovane")
  # Reference: the gradient of the whole estimator in the path, by central
  # differences of bias_path (which profiles tau again at each step), and
  # g' Sigma g with Sigma_ij = 1 / max(k_i, k_j).  A seed with tau_hat
  # inside its range (1.01), where it moves with the path.
  for (seed in 4) {
    set.seed(seed)
    n <- 5000L; ks <- c(100L, 250L, 800L)
    z <- rsmith2(n, 1)
    grid <- ns$bias_grid(n, ks)
    S <- ns$stdf_ks(z[, 1], z[, 2], grid, "expected")
    for (type in c("corrected", "aggregated")) {
      b <- ns$bias_path(S, grid, n, ks, NA, type)
      expect_true(-b$rho > 0.3 && -b$rho < 1.9)
      g <- vapply(seq_along(S), function(i) {
        e <- 1e-6; up <- S; dn <- S; up[i] <- up[i] + e; dn[i] <- dn[i] - e
        (ns$bias_path(up, grid, n, ks, NA, type)$empirical -
           ns$bias_path(dn, grid, n, ks, NA, type)$empirical) / (2 * e)
      }, numeric(length(ks)))
      ref <- vapply(seq_along(ks), function(r) {
        v <- 0
        for (p in seq_along(grid)) for (q in seq_along(grid))
          v <- v + g[r, p] * g[r, q] / max(grid[p], grid[q])
        v
      }, 0)
      expect_equal(b$factor, ref, tolerance = 5e-3, label = paste(type, "seed", seed))
      # tau_hat's share is not small: the factor with tau held at tau_hat
      # is well below.
      fixed <- ns$bias_path(S, grid, n, ks, b$rho, type)$factor
      expect_true(all(fixed < 0.9 * b$factor))
    }
  }
})

test_that("a bootstrap replicate is corrected as the fit was", {
  ns <- asNamespace("merovane")
  set.seed(5)
  z <- rsmith2(2000, 2)
  for (rho in c(-1, NA)) {
    f <- fitsmith2(z, k = c(50L, 200L), bias = "aggregated", rho = rho)
    # The sample itself as a replicate: every pair drawn once.
    d <- ns$rank_tail(z[, 1], z[, 2], max(f$bias$grid), "expected")
    d$w <- rep(1, length(d$r1))
    expect_equal(ns$boot_path(f, d, f$k, "expected"), f$empirical, tolerance = 1e-12)
    expect_equal(ns$boot_path(f, d, 200L, "expected"), f$empirical[2], tolerance = 1e-12)
  }
  ci <- confint(f, "a", R = 20)
  expect_true(all(ci[, 1] < ci[, 2]))
  expect_output(print(f), "bias aggregated for the second-order term with rho = -[0-9.]+ \\(estimated\\)")
})

test_that("the aggregated correction removes the max-stable bias at the chosen k", {
  skip_in_reruns()
  # `bench/bias.R 200 4` measured on exact Huesler-Reiss data (a = 1,
  # n = 5000, 200 data sets) bias/sd of theta -0.61 uncorrected and -0.03
  # aggregated at the chosen k, and Wald coverage 86% and 94%.  Here 40
  # data sets at n = 2000 and k = 200 (k/n = 10%, where the bias is
  # larger): the corrected mean within 2.5 standard errors of a, the plain
  # one more than 2.5 below it, and the mean se of the corrected estimate
  # within 30% of its spread.
  set.seed(17)
  est <- t(replicate(40, {
    f <- fitsmith2(rsmith2(2000, 1), k = 200, bias = "aggregated")
    c(f$a, f$uncorrected$a, f$se)
  }))
  s <- sd(est[, 1])
  expect_lt(abs(mean(est[, 1]) - 1), 2.5 * s / sqrt(40))
  expect_lt(mean(est[, 2]), 1 - 2.5 * sd(est[, 2]) / sqrt(40))
  expect_lt(abs(mean(est[, 3]) / s - 1), 0.3)
})

test_that("the stability panel of a corrected fit holds both paths", {
  set.seed(9)
  # a = 3 is near independence, where the eta test rejects: not the point.
  f <- quiet_eta(fitsmith2(rsmith2(3000, 3), bias = "corrected"))
  unc <- range(f$uncorrected$a)
  # Near independence the plain path falls well below the corrected one at
  # large k (beyond the axis' margin), so the panel must be scaled for it.
  expect_lt(unc[1], min(f$a) - 0.1 * diff(range(f$a)) - 0.1)
  grDevices::pdf(NULL)
  plot(f)
  usr <- graphics::par("usr")
  grDevices::dev.off()
  expect_true(usr[3] <= unc[1] && unc[2] <= usr[4])
})

test_that("gof tests a corrected fit at its plain estimate, which its null refits", {
  set.seed(21)
  z <- rsmith2(1500, 1)
  f <- fitsmith2(z, k = c(60L, 120L), bias = "aggregated")
  g <- gof(f, which.k = 60L, R = 5)
  expect_identical(unname(g$estimate), f$uncorrected$a[1])
  expect_false(isTRUE(all.equal(f$a[1], f$uncorrected$a[1])))
})

# The field fits on bias-corrected pair integrals.  Four sites on the unit
# square: six pairs at distances 1 and sqrt(2), offsets in four directions.
field_case <- function(seed, n = 800L) {
  set.seed(seed)
  co <- as.matrix(expand.grid(1:2, 1:2))
  list(co = co, z = rbr(n, co, range = 2, smooth = 1.2))
}

test_that("each pair's corrected integral is the bivariate one, and the field is fitted to them", {
  skip_in_reruns()     # field fits and their pairs' refits
  ns <- asNamespace("merovane")
  fc <- field_case(31)
  z <- fc$z; co <- fc$co; n <- nrow(z); k <- 40L
  cases <- data.frame(type = c("aggregated", "corrected", "aggregated"), rho = c(-1, -0.5, NA),
                      stringsAsFactors = FALSE)
  plain <- fitbr(z, co, k = k)
  for (r in seq_len(nrow(cases))) {
    type <- cases$type[r]; rho <- cases$rho[r]; lab <- paste(type, rho)
    f <- fitbr(z, co, k = k, bias = type, rho = rho)
    p <- f$pairs
    # The bivariate fit of each pair, and with rho given its machinery
    # written out: stdf() on the grid, the GLS weights of stdf = c +
    # beta (k/n)^tau with Cov = 1/max(k_i, k_j) on the window from k up.
    biv <- vapply(seq_len(nrow(p)), function(q)
      fitsmith2(z[, p$i[q]], z[, p$j[q]], k = k, bias = type, rho = rho)$empirical, 0)
    expect_equal(p$empirical, biv, tolerance = 1e-12, label = lab)
    g <- f$bias$grid
    expect_identical(g, fitsmith2(z[, 1], z[, 2], k = k, bias = type)$bias$grid)
    if (!is.na(rho)) {
      w <- which(g >= k); gw <- g[w]
      Sig <- 1 / outer(gw, gw, pmax)
      X <- cbind(1, (gw / n)^(-rho))
      G <- solve(t(X) %*% solve(Sig) %*% X) %*% t(X) %*% solve(Sig)
      h <- numeric(length(g))
      if (type == "aggregated") h[w] <- G[1, ]
      else { h[w] <- -(k / n)^(-rho) * G[2, ]; h[g == k] <- h[g == k] + 1 }
      ref <- vapply(seq_len(nrow(p)), function(q)
        sum(h * vapply(g, function(kk) stdf(z[, p$i[q]], z[, p$j[q]], k = kk), 0)), 0)
      expect_equal(p$empirical, ref, tolerance = 1e-12, label = lab)
    }
    # The field from those integrals as from plain ones: the fit's
    # objective at its estimate, and no better point next to it.
    obj <- function(par) sum((p$empirical - ns$smith2_integral(
      sqrt(2 * (p$dist / par[1])^par[2])))^2)
    est <- coef(f)
    expect_equal(f$value, obj(est), tolerance = 1e-10, label = lab)
    for (d in list(c(1.01, 1), c(0.99, 1), c(1, 1.01), c(1, 0.99)))
      expect_gt(obj(est * d), f$value)
    # The plain fit is kept beside it, bit for bit.
    expect_identical(f$uncorrected$coefficients, coef(plain))
    expect_identical(f$uncorrected$empirical, plain$pairs$empirical)
    expect_false(isTRUE(all.equal(est, coef(plain))))
  }
  expect_output(print(f), "pair integrals bias-corrected \\(aggregated, rho = estimated per pair")
  expect_output(print(fitbr(z, co, k = k, bias = "aggregated")),
                "pair integrals bias-corrected \\(aggregated, rho = -1\\) on each pair's path of k from 10 to 200")
  # The Smith field: the same integrals, Sigma fitted to them.
  s <- fitsmith(z, co, k = k, bias = "aggregated")
  a <- fitbr(z, co, k = k, bias = "aggregated")
  expect_identical(s$pairs$empirical, a$pairs$empirical)
  Q <- solve(s$Sigma)
  H <- cbind(s$pairs$h1, s$pairs$h2)
  objS <- function(Q) sum((s$pairs$empirical - ns$smith2_integral(sqrt(rowSums((H %*% Q) * H))))^2)
  expect_equal(s$value, objS(Q), tolerance = 1e-10)
  for (e in list(c(1, 0, 0), c(0, 1, 0), c(0, 0, 1))) for (sg in c(-1, 1)) {
    dQ <- 0.01 * sg * matrix(c(e[1], e[2], e[2], e[3]), 2) * max(abs(Q))
    expect_gt(objS(Q + dQ), s$value)
  }
  expect_identical(s$uncorrected$Sigma, fitsmith(z, co, k = k)$Sigma)
})

test_that("the default fits are unchanged, and a chosen k is the plain path's", {
  skip_in_reruns()     # field fits and a path, in R alone
  fc <- field_case(32)
  z <- fc$z; co <- fc$co
  nocall <- function(f) { f$call <- NULL; f }
  expect_identical(nocall(fitbr(z, co, k = 40L, bias = "none")), nocall(fitbr(z, co, k = 40L)))
  expect_identical(nocall(fitsmith(z, co, k = 40L, bias = "none")), nocall(fitsmith(z, co, k = 40L)))
  f <- fitbr(z, co, bias = "aggregated")
  g <- fitbr(z, co)
  expect_identical(f$k.chosen, g$k.chosen)
  expect_identical(f$path, g$path)
  expect_identical(coef(f), coef(fitbr(z, co, k = g$k.chosen, bias = "aggregated")))
  expect_identical(f$uncorrected$coefficients, coef(g))
})

test_that("the field fits refuse a correction they cannot make", {
  fc <- field_case(33)
  z <- fc$z; co <- fc$co
  # Every site observed on rows 1..70 only: each pair has 70 joint rows,
  # more than its k (10) but too few for a path of k up to n/4.
  zs <- z; zs[-(1:70), ] <- NA
  for (fit in list(fitbr, fitsmith)) {
    expect_error(suppressMessages(fit(zs, co, k = 40L, bias = "aggregated")),
                 "needs pairs of sites with at least 80 joint observations; none has")
    expect_error(fit(z, co, k = 40L, bias = "aggregated", method = "likelihood"),
                 "the likelihood method has no correction")
    expect_error(fit(z[1:60, ], co, k = 10L, bias = "aggregated"), "at least 80")
    expect_error(fit(z, co, k = 40L, bias = "both"), "`bias` must be one of")
    expect_error(fit(z, co, k = 40L, bias = "aggregated", rho = 0), "`rho` must be")
  }
})

test_that("every bootstrap replicate of a corrected field fit is corrected", {
  ns <- asNamespace("merovane")
  fc <- field_case(34, n = 600L)
  z <- fc$z; co <- fc$co; k <- 30L
  f <- fitbr(z, co, k = k, bias = "aggregated")
  set.seed(1)
  ci <- suppressWarnings(confint(f, R = 3))
  b <- attr(ci, "boot")
  expect_equal(b$t0, coef(f), tolerance = 1e-6)
  # Replicate 2 refitted by hand: each pair's aggregated integral from the
  # resampled rows by fitsmith2, the field from the fit's estimate.
  rows <- boot::boot.array(b, indices = TRUE)[2, ]
  d <- z[rows, ]
  p <- f$pairs
  emp <- vapply(seq_len(nrow(p)), function(q)
    fitsmith2(d[, p$i[q]], d[, p$j[q]], k = k, bias = "aggregated")$empirical, 0)
  obj <- function(par) sum((emp - ns$smith2_integral(sqrt(2 * (p$dist / exp(par[1]))^par[2])))^2)
  o <- optim(c(log(coef(f)[["range"]]), coef(f)[["smooth"]]), obj, method = "L-BFGS-B",
             lower = c(log(min(p$dist) / 1e3), 0.02), upper = c(log(max(p$dist) * 1e3), 2),
             control = list(factr = 1e5, maxit = 500L))
  expect_equal(unname(b$t[2, ]), c(exp(o$par[1]), o$par[2]), tolerance = 1e-5)
  # The same replicate of the plain fit differs.
  set.seed(1)
  bp <- attr(suppressWarnings(confint(fitbr(z, co, k = k), R = 3)), "boot")
  expect_identical(boot::boot.array(bp, indices = TRUE), boot::boot.array(b, indices = TRUE))
  expect_false(isTRUE(all.equal(bp$t[2, ], b$t[2, ], tolerance = 1e-3)))
  # vcov() and summary() reuse it, and fitsmith's replicates too are corrected.
  expect_equal(vcov(f, boot = ci), cov(b$t), ignore_attr = TRUE)
  expect_output(print(summary(f, boot = ci)), "on bias-corrected integrals")
  s <- fitsmith(z, co, k = k, bias = "aggregated")
  bs <- attr(suppressWarnings(confint(s, R = 2)), "boot")
  expect_equal(bs$t0, coef(s), tolerance = 1e-6)
  # fitsmith's replicate 2 refitted by hand: the pairs' aggregated integrals
  # of its rows by fitsmith2, and Sigma by least squares over its entries
  # (log s11, s12 / sqrt(s11 s22) = tanh(x), log s22), with a = |h|_Sigma.
  d <- z[boot::boot.array(bs, indices = TRUE)[2, ], ]
  p <- s$pairs
  emp <- vapply(seq_len(nrow(p)), function(q) suppressWarnings(
    fitsmith2(d[, p$i[q]], d[, p$j[q]], k = k, bias = "aggregated"))$empirical, 0)
  H <- cbind(p$h1, p$h2)
  Sig <- function(x) {
    s12 <- tanh(x[2]) * exp((x[1] + x[3]) / 2)
    matrix(c(exp(x[1]), s12, s12, exp(x[3])), 2)
  }
  obj <- function(x) sum((emp - ns$smith2_integral(sqrt(rowSums((H %*% solve(Sig(x))) * H))))^2)
  s0 <- coef(s)
  o <- optim(c(log(s0[["s11"]]), atanh(s0[["s12"]] / sqrt(s0[["s11"]] * s0[["s22"]])),
               log(s0[["s22"]])), obj, method = "BFGS", control = list(reltol = 1e-14, maxit = 1000L))
  S <- Sig(o$par)
  expect_equal(unname(bs$t[2, ]), c(S[1, 1], S[1, 2], S[2, 2]), tolerance = 1e-5)
})

# fitev2(bias = ): the families' moments corrected on the same path.

# h' Sigma h with Sigma_ij = 1 / max(k_i, k_j), written out.
path_quad <- function(h, grid) {
  v <- 0
  for (p in seq_along(grid)) for (q in seq_along(grid)) v <- v + h[p] * h[q] / max(grid[p], grid[q])
  v
}

# The corrected one-parameter fits of a logistic sample, each case (model,
# type, rho) against fitsmith2's corrected integral at the same k.  The
# reruns keep one case, the Smith family corrected with rho given, the
# library's way in for fitev2(bias = ); the other cases refit the same
# paths and are left to the default run.
corrected_cases <- expand.grid(model = c("log", "neglog", "extt", "smith"),
                               type = c("corrected", "aggregated"), rho = c(-0.5, NA),
                               stringsAsFactors = FALSE)
rerun_case <- with(corrected_cases, model == "smith" & type == "corrected" & rho %in% -0.5)
expect_corrected_fits <- function(cases) {
  ns <- asNamespace("merovane")
  set.seed(21)
  z <- rev2(3000, "log", 0.6)
  k <- 150L
  plain <- lapply(stats::setNames(nm = unique(cases$model)), function(m) fitev2(z, k = k, model = m))
  sm <- list()
  for (i in seq_len(nrow(cases))) {
    cs <- cases[i, ]; lab <- paste(cs, collapse = " ")
    fam <- ns$ev2_family(cs$model)
    f <- fitev2(z, k = k, model = cs$model, bias = cs$type, rho = cs$rho)
    key <- paste(cs$type, cs$rho)
    if (is.null(sm[[key]])) sm[[key]] <- fitsmith2(z, k = k, bias = cs$type, rho = cs$rho)
    g <- sm[[key]]
    expect_identical(f$moments, g$empirical, label = lab)
    expect_equal(unname(f$par), ns$fam_solve(fam, g$empirical), tolerance = 1e-12, label = lab)
    expect_equal(unname(f$fitted.moments), g$empirical, tolerance = 1e-10, label = lab)
    # The plain fit is kept beside it, bit for bit.
    p <- plain[[cs$model]]
    expect_identical(f$uncorrected[c("par", "se", "theta", "theta.se", "moments")],
                     p[c("par", "se", "theta", "theta.se", "moments")], label = lab)
    if (cs$model == "smith") {
      # The same integral as fitsmith2's, and its se (V(a) from smith2_var
      # there, from the Brownian bridge on a grid here).
      expect_identical(unname(f$par), g$a, label = lab)
      expect_equal(unname(f$se), g$se, tolerance = 5e-3, label = lab)
    }
    if (!is.na(cs$rho)) {
      # se^2: the plain asymptotic variance at the same parameter with 1/k
      # replaced by h' Sigma h.
      v <- path_quad(g$bias$weights[1, ], g$bias$grid)
      expect_equal(unname(f$se^2), unname(diag(ns$ev2_vcov(fam, f$par, 1))) * v,
                   tolerance = 1e-10, label = lab)
    }
  }
}

test_that("a corrected one-parameter fit solves M at fitsmith2's corrected integral", {
  expect_corrected_fits(corrected_cases[rerun_case, ])
})

test_that("every family's corrected fit solves M at fitsmith2's corrected integral, both types and rho", {
  skip_in_reruns()
  expect_corrected_fits(corrected_cases[!rerun_case, ])
})

test_that("the asymmetric logistic corrects each rectangle with the square's weights", {
  skip_in_reruns()
  ns <- asNamespace("merovane")
  set.seed(22)
  z <- rev2(3000, "alog", c(0.4, 0.8, 0.5))
  k <- 150L; n <- 3000L
  fam <- ns$ev2_family("alog")
  for (type in c("corrected", "aggregated")) for (rho in c(-1, NA)) {
    lab <- paste(type, rho)
    f <- fitev2(z, k = k, model = "alog", bias = type, rho = rho)
    g <- fitsmith2(z, k = k, bias = type, rho = rho)
    grid <- g$bias$grid
    expect_identical(f$bias$grid, grid)
    # The square's path from the rectangles' sums equals stdf's to
    # rounding, which moves the minimum of tau's flat profile by about 1e-8.
    tol <- if (is.na(rho)) 1e-6 else 1e-12
    expect_equal(f$bias$rho, g$bias$rho, tolerance = tol, label = lab)
    # Each rectangle's integral from its own tail at every k of the path.
    P <- vapply(grid, function(kk)
      ns$rect_empirical(ns$rank_tail(z[, 1], z[, 2], kk, "expected"), kk, ns$ev2_rect_a, ns$ev2_rect_b),
      numeric(5))
    expect_equal(f$moments, drop(P %*% g$bias$weights[1, ]), tolerance = tol, label = lab)
    expect_equal(f$moments[1], g$empirical, tolerance = tol, label = lab)
    if (!is.na(rho)) {
      v <- path_quad(g$bias$weights[1, ], grid)
      expect_equal(vcov(f), ns$ev2_vcov(fam, f$par, 1) * v, tolerance = 1e-10, label = lab)
    } else if (type == "aggregated") {
      # tau_hat's share: the gradient of the corrected moments in all five
      # paths by central differences (tau profiled again at each step), and
      # Cov(m_r, m_s) = sum_ab C_ab g_ra' Sigma g_sb for the paths'
      # covariance C_ab Sigma.
      b <- ns$ev2_bias_path(fam, P, grid, n, k, NA, type)
      Gr <- array(0, c(5, 5, length(grid)))           # [row r, path a, point]
      for (a in 1:5) for (j in seq_along(grid)) {
        e <- 1e-6; up <- P; dn <- P; up[a, j] <- up[a, j] + e; dn[a, j] <- dn[a, j] - e
        Gr[, a, j] <- (ns$ev2_bias_path(fam, up, grid, n, k, NA, type, se = FALSE)$empirical -
                         ns$ev2_bias_path(fam, dn, grid, n, k, NA, type, se = FALSE)$empirical) / (2 * e)
      }
      C <- ns$moment_cov(fam, f$par, ns$ev2_rect_a, ns$ev2_rect_b)
      Sig <- 1 / outer(grid, grid, pmax)
      ref <- matrix(0, 5, 5)
      for (r in 1:5) for (s in 1:5) for (a in 1:5) for (bb in 1:5)
        ref[r, s] <- ref[r, s] + C[a, bb] * sum(Gr[r, a, ] * (Sig %*% Gr[s, bb, ]))
      expect_equal(ns$ev2_bias_cov(b, C), ref, tolerance = 5e-3)
      # Not negligible: tau held at tau_hat gives a clearly smaller variance.
      expect_gt(ref[1, 1], 1.1 * C[1, 1] * b$u)
    }
  }
})

test_that("a bootstrap replicate of a corrected family fit is corrected as the fit was", {
  skip_in_reruns()
  ns <- asNamespace("merovane")
  set.seed(23)
  z <- rev2(2000, "alog", c(0.5, 0.9, 0.6))
  for (m in c("neglog", "alog")) for (rho in c(-1, NA)) {
    f <- fitev2(z, k = 100L, model = m, bias = "aggregated", rho = rho)
    # The sample itself as a replicate: every pair drawn once.
    d <- ns$rank_tail(z[, 1], z[, 2], max(f$bias$grid), "expected")
    d$w <- rep(1, length(d$r1))
    expect_equal(ns$ev2_rep_moments(ns$fit_family(f), d, 100L, "expected", f$bias), f$moments,
                 tolerance = 1e-12, label = paste(m, rho))
  }
  ci <- confint(f, R = 20)
  expect_true(all(ci[, 1] <= ci[, 2]))
  expect_output(print(f), "each rectangle's integral: bias aggregated for the second-order term with rho = -[0-9.]+ \\(estimated\\)")
  expect_output(print(summary(f)), "times h' Sigma h")
})

test_that("bias = \"none\" is the plain fit, and the correction's refusals", {
  set.seed(24)
  z <- rev2(1000, "neglog", 1)
  drop_call <- function(f) f[names(f) != "call"]
  for (m in c("log", "alog"))
    expect_identical(drop_call(fitev2(z, k = 60L, model = m, bias = "none", rho = NA)),
                     drop_call(fitev2(z, k = 60L, model = m)))
  expect_error(fitev2(z, k = 60L, bias = "aggregated", method = "likelihood"),
               "the likelihood method has no correction")
  expect_error(ev2choice(z, k = 60L, bias = "aggregated", method = "likelihood"),
               "the likelihood method has no correction")
  expect_error(fitev2(z[1:70, ], k = 10L, bias = "corrected"), "at least 80 pairs")
  expect_error(fitev2(z, k = 60L, bias = "aggregated", rho = -3), "`rho` must be")
  expect_error(fitev2(z, k = 60L, bias = "yes"), "`bias` must be one of")
})

test_that("a rho given without a correction is said to be ignored, once; NA and the default are not", {
  set.seed(24)
  z <- rev2(600, "neglog", 1)
  co <- cbind(c(0, 1, 0), c(0, 0, 1))
  set.seed(3); zs <- rsmith(400, co, diag(2))
  drop_call <- function(f) f[names(f) != "call"]
  fits <- list(fitsmith2 = function(...) fitsmith2(z, k = 60L, ...),
               likelihood = function(...) fitsmith2(z, k = 60L, method = "likelihood", ...),
               fitev2 = function(...) fitev2(z, k = 60L, model = "log", ...),
               ev2choice = function(...) ev2choice(z, k = 60L, models = c("log", "neglog"), R = 19, ...),
               fitsmith = function(...) fitsmith(zs, co, ...),          # k chosen: the fit refits
               fitbr = function(...) fitbr(zs, co, k = 40L, smooth = 1, ...),
               fithr = function(...) suppressMessages(fithr(zs, k = 40L, ...)))
  for (nm in names(fits)) {
    set.seed(1); plain <- fits[[nm]]()
    for (r in list(-0.5, -2)) {
      w <- character()
      set.seed(1)
      f <- withCallingHandlers(fits[[nm]](rho = r),
                               warning = function(c) { w <<- c(w, conditionMessage(c)); invokeRestart("muffleWarning") })
      expect_identical(w, paste0("`rho` = ", r, " is ignored: it is the second-order index of a bias ",
                                 "correction, and bias = \"none\" makes none; give bias = ",
                                 "\"corrected\" or \"aggregated\" to use it"), info = nm)
      expect_identical(drop_call(f), drop_call(plain), info = nm)
    }
    for (r in list(NA, -1)) {
      set.seed(1); expect_silent(f <- fits[[nm]](bias = "none", rho = r))
      expect_identical(drop_call(f), drop_call(plain), info = nm)
    }
  }
})

test_that("ev2choice(bias = ) tables the corrected fits beside the plain fits' tests", {
  skip_in_reruns()
  set.seed(25)
  z <- rev2(1500, "log", 0.5)
  ms <- c("log", "alog")
  set.seed(1); plain <- ev2choice(z, k = 75L, models = ms, R = 19)
  set.seed(1); corr <- ev2choice(z, k = 75L, models = ms, R = 19, bias = "aggregated", rho = NA)
  expect_identical(corr$table[c("cvm", "p.value", "chosen")], plain$table[c("cvm", "p.value", "chosen")])
  expect_output(print(corr), "from the moments corrected: bias aggregated .* \\(estimated\\).*\ncvm and p.value those of the plain fits")
  expect_null(plain$bias)
  for (m in ms) {
    f <- fitev2(z, k = 75L, model = m, bias = "aggregated", rho = NA)
    expect_identical(corr$fits[[m]]$par, f$par)
    expect_identical(corr$table$theta[corr$table$model == m], f$theta)
    expect_identical(corr$table$theta.se[corr$table$model == m], f$theta.se)
  }
  # gof tests a corrected fit at its plain estimate.
  set.seed(2); g <- gof(corr$fits$log, R = 19)
  set.seed(2); h <- gof(plain$fits$log, R = 19)
  expect_identical(g$p.value, h$p.value)
  expect_identical(g$estimate, plain$fits$log$par)
})

# fithr on bias-corrected pair integrals: four variables of a
# Huesler-Reiss vector, Gamma_ij = |i - j| / 2 (the far pair at
# theta = 1.46, its corrected integrals below 1).
hr_case <- function(seed, n = 800L) {
  set.seed(seed)
  rhr(n, abs(outer(1:4, 1:4, "-")) / 2)
}

test_that("each pairwise Gamma of a corrected fithr is the square of its pair's corrected a", {
  skip_in_reruns()     # fithr and its pairs' refits
  ns <- asNamespace("merovane")
  z <- hr_case(42); k <- 40L
  plain <- fithr(z, k = k)
  cases <- data.frame(type = c("aggregated", "corrected", "aggregated"), rho = c(-1, -0.5, NA),
                      stringsAsFactors = FALSE)
  for (r in seq_len(nrow(cases))) {
    type <- cases$type[r]; rho <- cases$rho[r]; lab <- paste(type, rho)
    f <- suppressMessages(fithr(z, k = k, bias = type, rho = rho))
    p <- f$pairs
    # Each pair's corrected integral by fitsmith2, and a from it by a root
    # of the exact integral M(a) = stdf.
    emp <- vapply(seq_len(nrow(p)), function(q)
      fitsmith2(z[, p$i[q]], z[, p$j[q]], k = k, bias = type, rho = rho)$empirical, 0)
    expect_equal(p$empirical, emp, tolerance = 1e-12, label = lab)
    a <- vapply(emp, function(m) uniroot(function(a) ns$smith2_integral_exact(a) - m,
                                         c(0.05, 10), tol = 1e-12)$root, 0)
    expect_equal(f$Gamma.pairwise[cbind(p$i, p$j)], a^2, tolerance = 1e-6, label = lab)
    expect_equal(f$Gamma.pairwise[cbind(p$j, p$i)], a^2, tolerance = 1e-6, label = lab)
    # The projection gives a valid variogram: zero diagonal, P Gamma P <= 0.
    P <- diag(4) - 1 / 4
    expect_equal(diag(f$Gamma), rep(0, 4))
    expect_lt(max(eigen(P %*% f$Gamma %*% P, symmetric = TRUE)$values), 1e-10)
    # The plain fit beside it, bit for bit, and a different estimate.
    expect_identical(f$uncorrected$Gamma, plain$Gamma)
    expect_identical(f$uncorrected$Gamma.pairwise, plain$Gamma.pairwise)
    expect_identical(f$uncorrected$empirical, plain$pairs$empirical)
    expect_false(isTRUE(all.equal(coef(f), coef(plain))))
  }
  # With rho given, the entries' se is the plain one times sqrt(k h' Sigma h),
  # h the pairs' shared weights, Sigma_pq = 1 / max(k_p, k_q) on the grid.
  f <- fithr(z, k = k, bias = "aggregated")
  g <- f$bias$grid; h <- f$bias$weights[1, ]
  v <- sum(outer(h, h) / outer(g, g, pmax))
  ref <- 2 * sqrt(f$Gamma.pairwise[cbind(f$pairs$i, f$pairs$j)]) *
    ns$smith2_sd(sqrt(f$Gamma.pairwise[cbind(f$pairs$i, f$pairs$j)])) * sqrt(v)
  expect_equal(f$pairs$se, ref, tolerance = 1e-10)
  expect_output(print(f), "pair integrals bias-corrected \\(aggregated, rho = -1\\) on each pair's path of k from 10 to 200")
})

test_that("fithr's default is unchanged, its chosen k the plain path's, and what it refuses", {
  z <- hr_case(44)
  nocall <- function(f) { f$call <- NULL; f }
  expect_identical(nocall(fithr(z, k = 40L, bias = "none")), nocall(fithr(z, k = 40L)))
  f <- suppressMessages(fithr(z, bias = "aggregated"))
  g <- suppressMessages(fithr(z))
  expect_identical(f$k.chosen, g$k.chosen)
  expect_identical(f$uncorrected$Gamma, g$Gamma)
  expect_identical(coef(f), coef(suppressMessages(fithr(z, k = g$k.chosen, bias = "aggregated"))))
  zs <- z; zs[-(1:70), 4] <- NA
  short <- "needs every pair of variables to have at least 80 joint observations.*3 pairs have fewer \\(the shortest: 70\\)"
  refused <- list(
    list(zs, 40L, "aggregated", "moment", NULL, short),
    list(zs, NULL, "corrected", "moment", NULL, short),
    list(z, 40L, "aggregated", "likelihood", NULL, "the likelihood method has no correction"),
    list(z[1:60, ], 10L, "aggregated", "moment", NULL, "at least 80"),
    list(z, 40L, "aggregated", "moment", cbind(1:3, 2:4), "a fit on `graph` has no correction"),
    list(z, NULL, "corrected", "moment", cbind(1:3, 2:4), "a fit on `graph` has no correction"),
    list(z, 40L, "both", "moment", NULL, "`bias` must be one of"))
  for (r in refused)
    expect_error(fithr(r[[1]], k = r[[2]], bias = r[[3]], method = r[[4]], graph = r[[5]]), r[[6]])
  expect_error(fithr(z, k = 40L, bias = "aggregated", rho = 0), "`rho` must be")
})

test_that("every bootstrap replicate of a corrected fithr is corrected", {
  z <- hr_case(43, n = 600L); k <- 30L
  f <- suppressMessages(fithr(z, k = k, bias = "aggregated"))
  set.seed(1)
  ci <- suppressWarnings(confint(f, R = 3))
  b <- attr(ci, "boot")
  expect_equal(b$t0, unname(coef(f)), tolerance = 1e-6)
  # Replicate 2 refitted as data: the corrected fit of the resampled rows.
  rows <- boot::boot.array(b, indices = TRUE)[2, ]
  ref <- suppressMessages(fithr(z[rows, ], k = k, bias = "aggregated"))
  expect_equal(b$t[2, ], unname(coef(ref)), tolerance = 1e-6)
  set.seed(1)
  bp <- attr(suppressWarnings(confint(fithr(z, k = k), R = 3)), "boot")
  expect_identical(boot::boot.array(bp, indices = TRUE), boot::boot.array(b, indices = TRUE))
  expect_false(isTRUE(all.equal(bp$t[2, ], b$t[2, ], tolerance = 1e-3)))
  expect_equal(vcov(f, boot = ci), cov(b$t), ignore_attr = TRUE)
  expect_output(print(summary(f, boot = ci)), "Huesler-Reiss model on bias-corrected integrals")
})

test_that("rho.se = \"estimated\": the estimate at the given rho, the variance of the fit with rho profiled", {
  skip_in_reruns()     # a gradient by profiles of tau
  ns <- asNamespace("merovane")
  # Reference, step by step: the aggregated integral at k with tau
  # profiled on the whole path, E(S) = h(tau_hat(S))' S; its gradient in S
  # by central differences of E itself (tau profiled again at each step),
  # the factor g' Sigma g, and theta.se = sqrt(C g' Sigma g) |dtheta/dM| at
  # the rho = -1 estimate, C the square's asymptotic variance there.  A seed
  # with tau_hat inside its range (1.14), where it moves with the path.
  set.seed(5)
  n <- 3000L; k <- 150L
  x <- rev2(n, "log", 0.6)
  f0 <- fitev2(x, k = k, model = "log", bias = "aggregated", rho = -1)
  f1 <- fitev2(x, k = k, model = "log", bias = "aggregated", rho = -1, rho.se = "estimated")
  grid <- sort(unique(c(round(exp(seq(log(10), log(750), length.out = 24))), k)))
  expect_identical(f1$bias$grid, grid)
  S <- vapply(grid, function(g) stdf(x, k = g), 0)
  gls <- function(g, t, y) {
    Sig <- 1 / outer(g, g, pmax); Si <- solve(Sig); X <- cbind(1, (g / n)^t)
    G <- solve(t(X) %*% Si %*% X) %*% t(X) %*% Si
    r <- y - X %*% (G %*% y)
    list(G = G, rss = drop(t(r) %*% Si %*% r))
  }
  w <- which(grid >= k)
  est <- function(y) {
    tau <- optimize(function(t) gls(grid, t, y)$rss, c(0.2, 2), tol = 1e-9)$minimum
    sum(gls(grid[w], tau, y[w])$G[1, ] * y[w])
  }
  g <- vapply(seq_along(S), function(i) {
    e <- 1e-6; up <- S; dn <- S; up[i] <- up[i] + e; dn[i] <- dn[i] - e
    (est(up) - est(dn)) / (2 * e)
  }, 0)
  fac <- 0
  for (p in seq_along(grid)) for (q in seq_along(grid)) fac <- fac + g[p] * g[q] / max(grid[p], grid[q])
  fam <- ns$ev2_family("log"); p0 <- unname(f0$par); e <- 1e-5
  dthdM <- (fam$theta(p0 + e) - fam$theta(p0 - e)) /
    (ns$fam_M_exact(fam, p0 + e) - ns$fam_M_exact(fam, p0 - e))
  C <- drop(ns$moment_cov(fam, p0, 1, 1))
  expect_equal(f1$theta.se, sqrt(C * fac) * abs(dthdM), tolerance = 5e-3)
  # The estimate and the corrected moment are the given rho's, bit for bit;
  # the se alone moves, up here, where rho_hat = -1.14 is near -1 but its
  # own variance counts.
  for (el in c("par", "theta", "moments")) expect_identical(f1[[el]], f0[[el]], label = el)
  fna <- fitev2(x, k = k, model = "log", bias = "aggregated", rho = NA)
  expect_equal(f1$bias$rho.se, fna$bias$rho)
  expect_true(f1$bias$rho.se > -1.3 && f1$bias$rho.se < -1)
  expect_true(f1$theta.se > 1.2 * f0$theta.se)
  expect_output(print(f1), "se that of the fit with rho estimated \\(-1.14\\)")
  # rho.se = "given" is the default, bit for bit.
  fg <- fitev2(x, k = k, model = "log", bias = "aggregated", rho = -1, rho.se = "given")
  for (el in c("par", "se", "vcov", "theta.se", "bias")) expect_identical(fg[[el]], f0[[el]], label = el)
})

test_that("rho.se = \"estimated\" on the rectangles, in ev2choice, and what it refuses", {
  set.seed(5)
  x <- rev2(3000, "log", 0.6)
  ms <- c("log", "alog")
  for (bad in list(list(bias = "none", rho = -1), list(bias = "aggregated", rho = NA)))
    expect_error(fitev2(x, k = 150, model = "log", bias = bad$bias, rho = bad$rho, rho.se = "estimated"),
                 "rho.se", label = bad$bias)
  expect_error(fitev2(x, k = 150, model = "log", bias = "aggregated", rho.se = "both"), "rho.se")
  expect_error(ev2choice(x, k = 150, models = ms, R = 19, rho.se = "estimated"), "rho.se")
  # The fits and tests below are R-level statistics, left out of the reruns.
  skip_in_reruns()
  a0 <- fitev2(x, k = 150, model = "alog", bias = "aggregated")
  a1 <- fitev2(x, k = 150, model = "alog", bias = "aggregated", rho.se = "estimated")
  ana <- fitev2(x, k = 150, model = "alog", bias = "aggregated", rho = NA)
  expect_identical(a1$par, a0$par)
  expect_identical(a1$moments, a0$moments)
  # The rectangles' covariance is taken from rho = NA's correction (tau
  # read off the square's path), at the rho = -1 estimate.
  expect_equal(a1$bias$rho.se, ana$bias$rho)
  expect_false(isTRUE(all.equal(a1$vcov, a0$vcov)))
  # ev2choice passes it to every family's fit; its tests are the plain ones.
  set.seed(1); c0 <- ev2choice(x, k = 150, models = ms, R = 19, bias = "aggregated")
  set.seed(1); c1 <- ev2choice(x, k = 150, models = ms, R = 19, bias = "aggregated", rho.se = "estimated")
  expect_identical(c1$table$theta, c0$table$theta)
  expect_identical(c1$table$p.value, c0$table$p.value)
  expect_equal(c1$table$theta.se, vapply(ms, function(m)
    fitev2(x, k = 150, model = m, bias = "aggregated", rho.se = "estimated")$theta.se, 0),
    ignore_attr = TRUE)
})

# The field fits with gaps: a fifth of the values of each site missing at
# random, so that every pair has its own joint rows, n_ij and k_ij.
with_gaps <- function(z, seed, frac = 0.2) {
  set.seed(seed)
  for (s in seq_len(ncol(z))) z[sample(nrow(z), round(frac * nrow(z))), s] <- NA
  z
}

test_that("with gaps each pair is corrected on its joint rows as fitsmith2 corrects it", {
  skip_in_reruns()     # 6 field fits and 36 pair refits
  ns <- asNamespace("merovane")
  fc <- field_case(35)
  zb <- with_gaps(fc$z, 1); co <- fc$co
  zh <- with_gaps(hr_case(45), 2)
  n <- 800L; k <- 40L
  cases <- data.frame(fit = c("fitbr", "fitsmith", "fithr", "fitbr", "fithr", "fitsmith"),
                      type = c("aggregated", "corrected", "aggregated", "corrected", "corrected",
                               "aggregated"),
                      rho = c(-1, -0.5, -1, NA, NA, NA), stringsAsFactors = FALSE)
  for (r in seq_len(nrow(cases))) {
    type <- cases$type[r]; rho <- cases$rho[r]; lab <- paste(cases$fit[r], type, rho)
    hr <- cases$fit[r] == "fithr"
    z <- if (hr) zh else zb
    f <- suppressMessages(if (hr) fithr(z, k = k, bias = type, rho = rho)
                          else get(cases$fit[r])(z, co, k = k, bias = type, rho = rho))
    p <- f$pairs
    expect_equal(nrow(p), 6L)
    # Each pair's joint rows, its k = k/n of them to the nearest (at least
    # 10), and fitsmith2 on those rows at that k.
    for (q in seq_len(nrow(p))) {
      rows <- which(!is.na(z[, p$i[q]]) & !is.na(z[, p$j[q]]))
      m <- length(rows); kq <- max(10, floor(k * m / n + 0.5))
      expect_identical(c(p$nobs[q], p$k[q]), c(m, kq), label = lab)
      b2 <- suppressWarnings(fitsmith2(z[rows, p$i[q]], z[rows, p$j[q]], k = kq, bias = type,
                                       rho = rho))
      expect_equal(p$empirical[q], b2$empirical, tolerance = 1e-12, label = lab)
      expect_identical(f$bias$grid[[q]], b2$bias$grid, label = lab)
      expect_equal(f$bias$weights[[q]], drop(b2$bias$weights), tolerance = 1e-12, label = lab)
      if (is.na(rho)) expect_equal(f$bias$rho[q], b2$bias$rho, tolerance = 1e-12, label = lab)
      # fithr: the entry's se is the plain one at k_ij times
      # sqrt(k_ij h' Sigma h), h the pair's own weights (a held within
      # [0.25, 12], as the plain se holds it).
      if (hr) {
        g <- min(max(sqrt(f$Gamma.pairwise[p$i[q], p$j[q]]), 0.25), 12)
        h <- f$bias$weights[[q]]
        ref <- 2 * g * ns$smith2_sd(g) / sqrt(kq) * sqrt(kq * path_quad(h, b2$bias$grid))
        expect_equal(p$se[q], ref, tolerance = 1e-10, label = lab)
      }
    }
    # The plain fit on the same data beside it.
    plain <- suppressMessages(if (hr) fithr(z, k = k) else get(cases$fit[r])(z, co, k = k))
    if (hr) expect_identical(f$uncorrected$Gamma, plain$Gamma, label = lab)
    else expect_identical(f$uncorrected$coefficients, coef(plain), label = lab)
    expect_identical(f$uncorrected$empirical, plain$pairs$empirical, label = lab)
  }
  # Over two cores, the same fit.
  nocall <- function(f) { f$call <- NULL; f }
  if (.Platform$OS.type != "windows")
    expect_identical(nocall(fitbr(zb, co, k = k, bias = "corrected", rho = NA, cores = 2L)),
                     nocall(fitbr(zb, co, k = k, bias = "corrected", rho = NA)))
  # The field fitted to them: fitbr's objective at its estimate, and no
  # better point beside it.
  f <- fitbr(zb, co, k = k, bias = "aggregated")
  p <- f$pairs
  obj <- function(par) sum((p$empirical - ns$smith2_integral(sqrt(2 * (p$dist / par[1])^par[2])))^2)
  expect_equal(f$value, obj(coef(f)), tolerance = 1e-10)
  for (d in list(c(1.01, 1), c(0.99, 1), c(1, 1.01), c(1, 0.99)))
    expect_gt(obj(coef(f) * d), f$value)
  expect_output(print(f), "rho = -1\\) on each pair's path of k from 10 to 1[0-9]{2}, over its joint rows")
})

test_that("with gaps, pairs too short for a path leave the field fit with a message", {
  fc <- field_case(36)
  co <- fc$co
  # Site 4 observed on rows 1..70 only: its three pairs have 70 joint
  # rows, more than their k but fewer than 80.
  z <- with_gaps(fc$z, 3); z[-(1:70), 4] <- NA
  left <- "3 of 6 pairs have fewer than 80 joint observations.*left out \\(the shortest: sites 1 and 4, [0-9]+\\)"
  for (fit in c("fitbr", "fitsmith")) {
    expect_message(f <- suppressWarnings(get(fit)(z, co, k = 40L, bias = "corrected")), left)
    # The fit on the other three pairs, as when they are the pairs given.
    g <- suppressWarnings(get(fit)(z, co, k = 40L, pairs = cbind(c(1, 1, 2), c(2, 3, 3)),
                                   bias = "corrected"))
    expect_identical(coef(f), coef(g), label = fit)
    expect_identical(f$uncorrected, g$uncorrected, label = fit)
    expect_identical(f$pairs[, c("i", "j")], data.frame(i = c(1L, 1L, 2L), j = c(2L, 3L, 3L)))
  }
})

test_that("with gaps a bootstrap replicate is the corrected refit of its resampled rows", {
  skip_in_reruns()     # 4 bootstraps and their refits
  fc <- field_case(37, n = 600L)
  co <- fc$co; k <- 30L
  zb <- with_gaps(fc$z, 4)
  # Huesler-Reiss on a line, Gamma_ij = (i - j)^2 / 4, on the boundary of
  # the valid variograms: the projection moves the pairwise Gamma, so the
  # entries' own se factors decide the replicate.
  set.seed(46)
  zh <- rhr(600L, outer(1:4, 1:4, "-")^2 / 4)
  zh <- with_gaps(zh, 5)
  cases <- data.frame(fit = c("fitbr", "fitsmith", "fithr", "fitbr"),
                      rho = c(-1, -1, -1, NA), tol = c(1e-5, 1e-5, 1e-6, 1e-5))
  for (r in seq_len(nrow(cases))) {
    hr <- cases$fit[r] == "fithr"; rho <- cases$rho[r]; lab <- paste(cases$fit[r], rho)
    z <- if (hr) zh else zb
    refit <- function(d) suppressWarnings(suppressMessages(
      if (hr) fithr(d, k = k, bias = "aggregated", rho = rho)
      else get(cases$fit[r])(d, co, k = k, bias = "aggregated", rho = rho)))
    f <- refit(z)
    set.seed(1)
    b <- attr(suppressMessages(suppressWarnings(confint(f, R = 2))), "boot")
    expect_equal(unname(b$t0), unname(coef(f)), tolerance = cases$tol[r], label = lab)
    rows <- boot::boot.array(b, indices = TRUE)[2, ]
    expect_true(anyNA(z[rows, ]))
    if (hr) expect_gt(refit(z[rows, ])$moved, 0.01)
    expect_equal(b$t[2, ], unname(coef(refit(z[rows, ]))), tolerance = cases$tol[r], label = lab)
  }
})

test_that("a corrected fithr's replicates with a pair too short for its path are left out, with a warning", {
  skip_in_reruns()
  # Variable 3 observed on rows 1..84 only: its pairs have 84 joint rows,
  # enough for the fit, while a resample of the rows holds fewer than 80
  # of them in about a third of the replicates.
  set.seed(47)
  z <- rhr(800L, outer(1:3, 1:3, "-")^2 / 4)
  z[-(1:84), 3] <- NA
  f <- suppressWarnings(fithr(z, k = 40L, bias = "corrected"))
  set.seed(2)
  w <- character()
  ci <- withCallingHandlers(confint(f, R = 12L), warning = function(c) {
    w <<- c(w, conditionMessage(c)); invokeRestart("muffleWarning")
  })
  expect_match(w, "^[1-9][0-9]* of 12 bootstrap replicates are left out: .*path of k \\(fewer than 80\\)",
               all = FALSE)
  b <- attr(ci, "boot")
  # The reference: a replicate is short exactly when its rows draw fewer
  # than 80 of rows 1..84.
  short <- rowSums(boot::boot.array(b) [, 1:84]) < 80
  expect_true(any(short) && !all(short))
  expect_identical(!stats::complete.cases(b$t), short)
  expect_true(all(is.finite(ci)))
  expect_equal(unname(vcov(f, boot = ci)), unname(stats::cov(b$t[!short, ])))
})

test_that("a corrected fit's warnings on a at an end tell the plain path from the corrected one", {
  set.seed(35); zi <- cbind(rnorm(1200), rnorm(1200))        # independence: integrals at 1
  warns <- function(e) warnings_of(e, "its value under independence")
  for (type in c("corrected", "aggregated")) {
    f <- suppressWarnings(fitsmith2(zi, k = c(20, 60), bias = type))
    w <- warns(fitsmith2(zi, k = c(20, 60), bias = type))
    # the plain integrals first, then the corrected ones, each for its own k
    plain <- f$k[f$uncorrected$empirical >= 1]; corr <- f$k[f$empirical >= 1]
    expect_true(length(plain) > 0 && length(corr) > 0)
    expect_identical(w, c(
      paste0("for k = ", paste(plain, collapse = ", "), " the empirical integral is at or above 1, ",
             "its value under independence: a is set to Inf"),
      paste0("for k = ", paste(corr, collapse = ", "), " the ", type, " integral is at or above 1, ",
             "its value under independence: a is set to Inf")))
  }
})

test_that("a field's variance factor with rho estimated per pair is the bivariate one at the median rho", {
  # h' Sigma h of the field's corrected integrals at the pairs' median rho,
  # tau held there: the factor of fitsmith2() corrected with that rho given.
  ns <- asNamespace("merovane")
  set.seed(61)
  z <- rsmith2(2000, 1)
  k <- 100
  for (type in c("corrected", "aggregated")) {
    f <- fitsmith2(z, k = k, bias = type, rho = -0.8)
    b <- list(estimated = TRUE, rho = c(-0.5, -0.8, -1.2), grid = f$bias$grid, type = type)
    expect_equal(ns$field_bias_factor(b, 2000, k), f$bias$factor, tolerance = 1e-12, label = type)
  }
})
