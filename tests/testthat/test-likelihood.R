# The censored pairwise likelihood of Huesler-Reiss pairs.

# V(x, y) = l(1/x, 1/y) from the compiled l of the Smith model, and its
# derivatives by central differences: the reference the closed forms are
# checked against.
V_ref <- function(x, y, a) ellsmith2(1 / x, 1 / y, a)
Vx_ref <- function(x, y, a, h = 1e-5 * x) (V_ref(x + h, y, a) - V_ref(x - h, y, a)) / (2 * h)
Vy_ref <- function(x, y, a, h = 1e-5 * y) (V_ref(x, y + h, a) - V_ref(x, y - h, a)) / (2 * h)
Vxy_ref <- function(x, y, a, h = 1e-4 * x, g = 1e-4 * y) {
  (V_ref(x + h, y + g, a) - V_ref(x + h, y - g, a) - V_ref(x - h, y + g, a) +
     V_ref(x - h, y - g, a)) / (4 * h * g)
}
terms <- function(x, y, cx, cy, a) {
  m <- max(length(x), length(y))
  merovane:::hr_terms(rep_len(x, m), rep_len(y, m), log(rep_len(x, m)), log(rep_len(y, m)),
                      rep_len(cx, m), rep_len(cy, m), rep_len(a, m))
}

# Points on unit Frechet margins: both above the threshold, or one of
# them censored at it (y = u or x = u), from strong dependence (a = 0.1)
# to near independence (a = 6), on and off the diagonal.
cases <- data.frame(
  x  = c(2, 1.2, 50, 100, 5, 3, 40, 1.5, 1.5, 8),
  y  = c(3, 40, 60, 7, 5, 1.5, 2, 9, 80, 8),
  cx = c(TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, TRUE, FALSE, FALSE, TRUE),
  cy = c(TRUE, TRUE, TRUE, TRUE, TRUE, FALSE, FALSE, TRUE, TRUE, FALSE),
  a  = c(0.5, 1.3, 2, 4, 0.1, 1, 6, 0.7, 3, 2))

test_that("the log-density terms match V and its derivatives by differences", {
  # both above: log(V_x V_y - V_xy) - V; x above only: log(-V_x(x, u)) -
  # V(x, u); y above only: log(-V_y(u, y)) - V(u, y).
  ref <- with(cases, ifelse(cx & cy,
                            log(Vx_ref(x, y, a) * Vy_ref(x, y, a) - Vxy_ref(x, y, a)),
                            ifelse(cx, log(-Vx_ref(x, y, a)), log(-Vy_ref(x, y, a)))) -
                V_ref(x, y, a))
  got <- with(cases, terms(x, y, cx, cy, a))
  expect_equal(got$value, ref, tolerance = 1e-6)
  # Their derivatives in a against differences of the terms.
  h <- 1e-6
  num <- with(cases, (terms(x, y, cx, cy, a + h)$value - terms(x, y, cx, cy, a - h)$value) / (2 * h))
  expect_equal(got$deriv, num, tolerance = 1e-6)
  # And the second derivatives (Newton's steps) against differences of the first.
  num2 <- with(cases, (terms(x, y, cx, cy, a + h)$deriv - terms(x, y, cx, cy, a - h)$deriv) / (2 * h))
  expect_equal(got$deriv2, num2, tolerance = 1e-6)
})

test_that("a censored term is the density integrated over the censored margin", {
  # F_x(x, u) = int_0^u F_xy(x, y) dy: the term with y censored at u is the
  # integral of the both-above term over y below u, and likewise in x.
  for (r in which(xor(cases$cx, cases$cy))) {
    cs <- cases[r, ]
    dens <- if (cs$cx) function(t) exp(terms(cs$x, t, TRUE, TRUE, cs$a)$value)
            else function(t) exp(terms(t, cs$y, TRUE, TRUE, cs$a)$value)
    u <- if (cs$cx) cs$y else cs$x
    # In log t, where the density's peak near the diagonal is not narrow.
    int <- stats::integrate(function(s) dens(exp(s)) * exp(s), log(u) - 30, log(u), rel.tol = 1e-10,
                            subdivisions = 1000L)$value
    expect_equal(exp(terms(cs$x, cs$y, cs$cx, cs$cy, cs$a)$value), int, tolerance = 1e-7,
                 label = paste("case", r))
  }
  # And the rows below u on both margins: F(u, u) = exp(-V(u, u)) with
  # V(u, u) = 2 Phi(a/2) / u, the integral of the density over (0, u]^2
  # of the x-censored term in x.
  a <- 1.3; u <- 2
  Fx <- function(s) exp(terms(s, u, TRUE, FALSE, a)$value)
  expect_equal(stats::integrate(Fx, 1e-3, u, rel.tol = 1e-10)$value, exp(-V_ref(u, u, a)),
               tolerance = 1e-7)
})

test_that("the composite log-likelihood's gradient matches its differences", {
  set.seed(401)
  z <- rhr(800, matrix(c(0, 1, 3, 1, 0, 1, 3, 1, 0), 3))
  st <- merovane:::stack_tails(merovane:::pair_tails(z, c(1L, 1L, 2L), c(2L, 3L, 3L), 40L,
                                                      "expected"))
  a <- c(0.9, 1.6, 1.1)
  ll <- merovane:::pair_loglik(st, a)
  num <- vapply(1:3, function(p) {
    e <- replace(numeric(3), p, 1e-6)
    (merovane:::pair_loglik(st, a + e)$value - merovane:::pair_loglik(st, a - e)$value) / 2e-6
  }, 0)
  expect_equal(ll$grad, num, tolerance = 1e-6)
  num2 <- vapply(1:3, function(p) {
    e <- replace(numeric(3), p, 1e-6)
    (merovane:::pair_loglik(st, a + e)$grad[p] - merovane:::pair_loglik(st, a - e)$grad[p]) / 2e-6
  }, 0)
  expect_equal(merovane:::pair_loglik(st, a, hess = TRUE)$hess, num2, tolerance = 1e-6)
  # The rows below u on both margins enter only through their count.
  expect_identical(st$below, 800 - st$m)
  # The tails read off the ranked sites (no ties: every site plain) are
  # those of each pair ranked on its own; with ties only the latter apply.
  fast <- merovane:::lik_tails(z, c(1L, 1L, 2L), c(2L, 3L, 3L), 40L, "expected")
  expect_identical(fast$below, st$below)
  expect_equal(merovane:::pair_loglik(fast, a, hess = TRUE),
               merovane:::pair_loglik(st, a, hess = TRUE), tolerance = 1e-12)
  zt <- round(z, 1)
  expect_false(all(merovane:::rank_sites(zt, 40L, "expected")$plain))
  expect_equal(merovane:::lik_tails(zt, 1L, 3L, 40L, "expected"),
               merovane:::stack_tails(merovane:::pair_tails(zt, 1L, 3L, 40L, "expected")))
})

test_that("with gaps a pair's tail is that of its joint rows", {
  set.seed(402)
  z <- rhr(600, matrix(c(0, 1, 1, 0), 2))
  z[1:150, 1] <- NA
  z[500:600, 2] <- NA
  tg <- merovane:::pair_tails(z, 1L, 2L, 30L, "expected")[[1]]
  rows <- 151:499
  # The same fraction k/n of the joint rows as the moment fit: 30 * 349 /
  # 600 rounds to 17 exceedances per margin.
  tc <- merovane:::pair_tails(z[rows, ], 1L, 2L, 17L, "expected")[[1]]
  expect_identical(tg$n, length(rows))
  expect_identical(sum(tg$cx), 17L)
  expect_identical(tg$row, rows[tc$row])
  expect_identical(tg[c("x", "y", "cx", "cy", "u")], tc[c("x", "y", "cx", "cy", "u")])
  # At most its k (at least 10) joint rows: the pair has no tail (NA), as
  # in the moment fit; 10 joint rows of 160.
  expect_identical(merovane:::pair_tails(z[1:160, ], 1L, 2L, 30L, "expected")[[1]]$n, NA_integer_)
})

test_that("a resample's tails ranked within a window of the top ranks are those of the drawn rows", {
  set.seed(408)
  z <- rhr(600, abs(outer(1:3, 1:3, "-")))
  lo <- order(z[, 1])[1:400]
  cases <- list(
    # a group of ties at the top of site 1 that the window must take whole
    "ties at the top" = list(z = cbind(pmin(round(z[, 1]), 8), z[, 2], round(z[, 3], 1)),
                             draw = sample.int(600, 600, replace = TRUE)),
    # no draw in site 1's window: its rows are ranked in full
    "window short of k draws" = list(z = z, draw = lo[sample.int(400, 600, replace = TRUE)]))
  i <- c(1L, 1L, 2L); j <- c(2L, 3L, 3L); a <- c(0.7, 1.5, 1.1)
  for (nm in names(cases)) {
    cs <- cases[[nm]]
    ref <- merovane:::stack_tails(merovane:::pair_tails(cs$z[cs$draw, ], i, j, 40L, "expected"))
    got <- merovane:::resample_tails(merovane:::resample_plan(cs$z), tabulate(cs$draw, 600), i, j, 40L)
    expect_identical(got$below, ref$below, label = nm)
    expect_equal(merovane:::pair_loglik(got, a), merovane:::pair_loglik(ref, a), tolerance = 1e-12,
                 label = nm)
  }
})

test_that("a resample's tails from the counts of draws are those of the drawn rows", {
  set.seed(406)
  z <- rhr(1500, abs(outer(1:3, 1:3, "-")))
  z[, 2] <- round(z[, 2], 1)                     # ties, within the tail too
  draw <- sample.int(1500, 1500, replace = TRUE)
  ref <- merovane:::stack_tails(merovane:::pair_tails(z[draw, ], c(1L, 1L, 2L), c(2L, 3L, 3L),
                                                      60L, "expected"))
  got <- merovane:::resample_tails(merovane:::resample_plan(z), tabulate(draw, 1500),
                                   c(1L, 1L, 2L), c(2L, 3L, 3L), 60L)
  expect_identical(got$below, ref$below)
  a <- c(0.7, 1.5, 1.1)
  expect_equal(merovane:::pair_loglik(got, a), merovane:::pair_loglik(ref, a), tolerance = 1e-12)
  # fitsmith2's tails at several k, each a first stretch of the rows by
  # their larger value, are each k's own.
  ks <- c(20L, 60L, 150L)
  x <- merovane:::frechet_ranks(z[, 1], "expected"); y <- merovane:::frechet_ranks(z[, 2], "expected")
  nest <- merovane:::nested_tails(x, y, 1500L, ks)
  own <- merovane:::stack_tails(lapply(ks, function(k) merovane:::tail_of_pair(x, y, 1500L, k)))
  expect_equal(nest$below, own$below)
  expect_equal(merovane:::pair_loglik(nest, a, hess = TRUE), merovane:::pair_loglik(own, a, hess = TRUE),
               tolerance = 1e-12)
  # fitsmith2's resampled scores, all resamples at once from their counts
  # of draws, are those of the same draws one resample after another, each
  # ranked afresh; counted on the top windows' rows only, they are those
  # of the counts completed off the windows.
  set.seed(407)
  draws <- replicate(4, sample.int(1500, 1500, replace = TRUE))
  pl <- merovane:::resample_plan(z[, 1:2])
  W <- apply(draws, 2, tabulate, 1500)
  got <- merovane:::counted_grads(pl, W, 1:1500, c(1L, 1L), ks, a)
  ref <- apply(draws, 2, function(draw) {
    d <- z[draw, 1:2]
    x <- merovane:::frechet_ranks(d[, 1], "expected"); y <- merovane:::frechet_ranks(d[, 2], "expected")
    merovane:::pair_loglik(merovane:::nested_tails(x, y, 1500L, ks), a)$grad
  })
  expect_equal(got, ref, tolerance = 1e-10)
  L <- merovane:::lik_window(max(ks))
  p0 <- vapply(pl, merovane:::window_start, 1L, L = L)
  dp <- merovane:::depth_order(pl)
  S <- dp$row[dp$depth <= L]
  expect_setequal(S, c(pl[[1]]$o[p0[1]:1500], pl[[2]]$o[p0[2]:1500]))
  expect_lt(length(S), 750)
  # The counts on the first places are those of the counts on all of them.
  set.seed(408); WS <- merovane:::top_draws(length(S), 1500L, 4L)
  set.seed(408); full <- merovane:::top_draws(1500L, 1500L, 4L)
  expect_gte(nrow(WS), length(S))
  expect_identical(colSums(full), rep(1500, 4))
  expect_identical(full[seq_len(nrow(WS)), ], WS)
  expect_equal(merovane:::counted_grads(pl, WS, dp$row[seq_len(nrow(WS))], p0, ks, a),
               merovane:::counted_grads(pl, full, dp$row, c(1L, 1L), ks, a), tolerance = 1e-12)
  # A window too narrow for some resample is widened until every window
  # holds max(ks) draws in every resample.
  set.seed(410)
  wd <- merovane:::window_draws(pl, dp, max(ks), 20L, max(ks))
  at_S <- integer(1500); at_S[wd$S] <- seq_along(wd$S)
  for (s in 1:2) if (wd$p0[s] > 1L)
    expect_gte(min(colSums(wd$W[at_S[pl[[s]]$o[wd$p0[s]:1500]], ])), max(ks))
  expect_true(all(wd$p0 < vapply(pl, merovane:::window_start, 1L, L = max(ks))))   # widened
  # Counts too many for one matrix are drawn block by block: with one
  # block, the same draws.
  set.seed(411); g1 <- merovane:::resampled_grads_pair(z[, 1:2], ks, a, 4L)
  set.seed(411); g2 <- merovane:::resampled_grads_pair(z[, 1:2], ks, a, 4L, max_counts = 0)
  expect_identical(g1, g2)
  # The counts are multinomial, n draws uniform on n places, across the
  # blocks of places too: on 200 places (blocks of 64, 64, 64, 8) each
  # place's count has mean 1, a block's is Binomial(200, 64/200) (mean 64,
  # variance 43.52) and two blocks' covariance is -200 (64/200)^2 =
  # -20.48 (within about 4 sds of 5000 resamples).
  set.seed(409); C <- merovane:::top_draws(200L, 200L, 5000L)
  expect_lt(max(abs(rowMeans(C) - 1)), 5 * sqrt(0.995 / 5000))
  B <- rbind(colSums(C[1:64, ]), colSums(C[65:128, ]), colSums(C[129:192, ]))
  expect_lt(max(abs(rowMeans(B) - 64)), 0.4)
  expect_lt(max(abs(apply(B, 1, var) - 43.52)), 5)
  expect_lt(max(abs(c(cov(B[1, ], B[2, ]), cov(B[2, ], B[3, ])) + 20.48)), 3)
  expect_equal(got, ref, tolerance = 1e-10)
})

test_that("the likelihood fits maximise the likelihood from the moment start", {
  skip_in_reruns()
  set.seed(403)
  z <- rsmith2(3000, 1.2)
  f <- fitsmith2(z, k = c(60, 150), method = "likelihood")
  expect_s3_class(f, "fitsmith2")
  expect_identical(f$method, "likelihood")
  for (m in 1:2) {
    st <- merovane:::stack_tails(merovane:::pair_tails(z, 1L, 2L, f$k[m], "expected"))
    ll <- function(a) merovane:::pair_loglik(st, a)$value
    expect_gt(ll(f$a[m]), max(ll(f$a[m] * 0.99), ll(f$a[m] * 1.01)))
  }
  expect_equal(vcov(f, which.k = 150)[1, 1], f$se[2]^2)
  ci <- confint(f, "a", type = "wald")
  expect_equal(unname(ci[, 2] - ci[, 1]), 2 * qnorm(0.975) * f$se)
  # The field fits: the composite log-likelihood at the estimate is at
  # least that at the moment estimate it starts from.
  co <- as.matrix(expand.grid(1:3, 1:3))
  zz <- rbr(1500, co, 3, 1.2)
  g0 <- fitbr(zz, co, k = 75)
  g1 <- fitbr(zz, co, k = 75, method = "likelihood")
  st <- merovane:::stack_tails(merovane:::pair_tails(zz, g0$pairs$i, g0$pairs$j, 75L, "expected"))
  expect_gte(g1$loglik, merovane:::pair_loglik(st, g0$pairs$a)$value)
  # Newton's end is a root of the score in (log range, smooth): far below
  # its size at the moment start.
  L <- g1$lik
  score <- function(par) drop(merovane:::pair_loglik(st, L$a_of(par))$grad %*% L$J_of(par))
  expect_lt(max(abs(score(L$par))), 1e-4 * max(abs(score(c(log(coef(g0)[[1]]), coef(g0)[[2]])))))
  expect_named(coef(g1), c("range", "smooth"))
  expect_identical(dimnames(vcov(g1, R = 20)), list(c("range", "smooth"), c("range", "smooth")))
  expect_output(print(g1), "pairwise censored likelihood")
})

test_that("with smooth fixed vcov() has coef()'s rows under both methods, smooth's zero", {
  co <- as.matrix(expand.grid(0:2, 0:1))
  set.seed(2)
  z <- rbr(400, co, 2, 1)
  fits <- list(moment = fitbr(z, co, k = 40, smooth = 1),
               likelihood = suppressWarnings(fitbr(z, co, k = 40, smooth = 1, method = "likelihood")))
  for (m in names(fits)) {
    f <- fits[[m]]
    V <- vcov(f, R = 40)
    expect_identical(dimnames(V), list(names(coef(f)), names(coef(f))), info = m)
    expect_identical(unname(V["smooth", ]), c(0, 0), info = m)
    expect_gt(V["range", "range"], 0)
  }
  # The range's variance is the sandwich's over the one estimated parameter.
  set.seed(3); v <- vcov(fits$likelihood, R = 40)["range", "range"]
  set.seed(3); expect_identical(v, merovane:::lik_vcov(fits$likelihood, 40L)[1, 1])
})

test_that("fithr by likelihood maximises each pair's likelihood and keeps graph", {
  skip_in_reruns()     # likelihood maximisation, in R alone
  set.seed(405)
  G <- abs(outer(1:5, 1:5, "-"))                  # a Huesler-Reiss chain: a tree
  z <- rhr(2000, G)
  score_at <- function(i, j, g) {
    st <- merovane:::lik_tails(z, i, j, 100L, "expected")
    merovane:::pair_loglik(st, sqrt(g))$grad
  }
  # Each pairwise entry is the root of its pair's score, whatever the projection.
  f <- suppressMessages(fithr(z, k = 100, method = "likelihood"))
  p <- f$pairs
  expect_lt(max(abs(score_at(p$i, p$j, f$Gamma.pairwise[cbind(p$i, p$j)]))), 1e-3)
  expect_identical(f$projection, "weighted")
  # On the learned tree: the edges' Gamma are their likelihood roots, the
  # completion adds them along paths, and Theta is zero off the edges.
  g <- fithr(z, k = 100, graph = "tree", method = "likelihood")
  expect_s3_class(g, c("likfit", "fithr_graph"))
  e <- g$edges
  expect_identical(paste(e$i, e$j), paste(1:4, 2:5))
  expect_lt(max(abs(score_at(e$i, e$j, e$Gamma))), 1e-3)
  expect_equal(g$Gamma[1, 5], sum(e$Gamma), tolerance = 1e-10)
  off <- upper.tri(G) & G > 1
  expect_lt(max(abs(g$Theta[off])), 1e-8)
  expect_output(print(g), "pairwise censored likelihood")
})

test_that("confint and summary of a likelihood field fit: the normal interval by default (percentile for fithr), the likelihood resampled, a kept bootstrap reused", {
  skip_in_reruns()     # bootstraps of likelihood fits, in R alone
  # boot.ci's normal interval, 2 est - mean(t) -/+ z sd(t), written out from
  # the replicates the interval keeps.
  norm_ci <- function(est, t) {
    m <- 2 * est - colMeans(t)
    s <- qnorm(0.975) * apply(t, 2L, sd)
    unname(cbind(m - s, m + s))
  }
  co <- as.matrix(expand.grid(1:3, 1:3))
  set.seed(406)
  zz <- rbr(800, co, 3, 1.2)
  set.seed(406)
  zs <- rsmith(800, co, matrix(c(1.5, 0.4, 0.4, 0.8), 2))
  fits <- list(fitbr = fitbr(zz, co, k = 60, method = "likelihood"),
               fitsmith = fitsmith(zs, co, k = 60, method = "likelihood"))
  cis <- list()
  for (nm in names(fits)) {
    set.seed(1); ci <- cis[[nm]] <- confint(fits[[nm]], R = 20)
    expect_equal(unname(ci[, 1:2]), norm_ci(coef(fits[[nm]]), attr(ci, "replicates")),
                 tolerance = 1e-12, info = nm)
    expect_match(attr(ci, "method"), "normal", info = nm)
  }
  set.seed(407)
  h <- suppressMessages(fithr(rhr(1000, abs(outer(1:4, 1:4, "-"))), k = 60, method = "likelihood"))
  set.seed(1); d <- confint(h, R = 50)
  set.seed(1); p <- confint(h, R = 50, type = "perc")
  expect_identical(unclass(d), unclass(p))
  # summary() resamples the likelihood estimate (its replicates' t0 is the
  # fit's own coef, not the moment estimate it starts from), the same draws
  # as confint(), and reuses those of confint() when given them.
  expect_equal(attr(d, "boot")$t0, coef(h), tolerance = 1e-5)
  se <- apply(attr(d, "replicates"), 2L, sd)
  set.seed(1); s <- summary(h, R = 50)
  expect_equal(s$table$se, unname(se), tolerance = 1e-12)
  expect_identical(summary(h, boot = d)$table, s$table)
  set.seed(1); expect_identical(unclass(confint(h, boot = d, type = "basic")),
                                unclass(confint(h, R = 50, type = "basic")))
  # The print describes the likelihood fit by its log-likelihood, not by
  # the residuals of the moment fit it started from.
  for (nm in names(fits)) {
    out <- capture.output(print(summary(fits[[nm]], boot = cis[[nm]])))
    expect_true(any(grepl(paste("pairwise censored log-likelihood",
                                format(fits[[nm]]$loglik, digits = 4)), out, fixed = TRUE)), info = nm)
    expect_false(any(grepl("residual sum of squares", out)), info = nm)
  }
})

# Recovery on fitsmith's coverage design (5 x 5 grid, n = 5000, k = 100,
# all 300 pairs): the RMSE of the likelihood fit and its mean sandwich se
# (vcov(fit, R = 100); R = 50 here) over 100 data sets, from
# `Rscript bench/likelihood.R 200 100`.
RMSE_lik_smith <- c(s11 = 0.177, s12 = 0.064, s22 = 0.096)
SE_lik_smith <- c(s11 = 0.157, s12 = 0.058, s22 = 0.080)

test_that("fitsmith by likelihood recovers Sigma, with its sandwich se", {
  skip_in_reruns()
  co <- as.matrix(expand.grid(1:5, 1:5))
  set.seed(404)
  z <- rsmith(5000, co, matrix(c(1.5, 0.4, 0.4, 0.8), 2))
  f <- fitsmith(z, co, k = 100, method = "likelihood")
  expect_true(all(abs(coef(f) - c(1.5, 0.4, 0.8)) < 4 * RMSE_lik_smith))
  se <- sqrt(diag(vcov(f, R = 50)))
  expect_true(all(abs(se / SE_lik_smith - 1) < 0.3))
})

test_that("confint of a likelihood fitsmith2 fit: type, which.k and a cluster as for the moment fit", {
  skip_in_reruns()
  set.seed(611)
  z <- rsmith2(800, 1)
  f <- fitsmith2(z, k = c(40, 80), method = "likelihood")
  set.seed(1); p <- confint(f, "a", R = 20, which.k = 80)
  reps <- attr(p, "replicates")
  expect_identical(dim(reps), c(20L, 1L))
  # The same replicates give each kind: percentile quantiles, and the basic
  # interval 2 a - (upper, lower) of them.
  q <- unname(quantile(reps[, 1], c(0.025, 0.975)))
  expect_equal(unname(p[1, ]), q)
  set.seed(1); b <- confint(f, "a", R = 20, which.k = 80, type = "basic")
  expect_equal(unname(b[1, ]), pmax(2 * f$a[2] - rev(q), 0))
  set.seed(1); expect_warning(m <- confint(f, "a", R = 20, which.k = 80, method = "boot"),
                              "`method` is deprecated")
  expect_identical(unclass(m)[1, ], unclass(p)[1, ])
  cl <- worker_cluster()
  on.exit(parallel::stopCluster(cl))
  set.seed(1); pc <- confint(f, "a", R = 20, which.k = 80, cl = cl)
  expect_identical(attr(pc, "replicates"), reps)
})

test_that("with k chosen the sandwich serves every third k and the chosen k, the same draws as fits at given k", {
  skip_in_reruns()
  set.seed(612)
  z <- rsmith2(3000, 1)
  set.seed(5); f <- fitsmith2(z, method = "likelihood")
  K <- length(f$k); kc <- f$k.chosen
  expect_identical(kc, fitsmith2(z)$k.chosen)               # the moment path's choice
  # The whole path by the sandwich (the fit at the given k), and the chosen
  # k alone, from the same draws.
  set.seed(5); g <- fitsmith2(z, k = f$k, method = "likelihood")
  set.seed(5); h <- fitsmith2(z, k = kc, method = "likelihood")
  expect_identical(f$a, g$a)
  expect_equal(f$se[f$k == kc], h$se, tolerance = 1e-10)
  end <- which(f$a <= merovane:::lik_a_min | f$a >= merovane:::hr_a_max)
  at <- sort(unique(c(seq(1L, K, by = 3L), K, match(kc, f$k), end)))
  expect_equal(f$se[at], g$se[at], tolerance = 1e-10)
  # Between them the information's se, scaled, stays within the sandwich's
  # own noise from 50 resamples (its sd about 10%) of the whole path's.
  r <- f$se[-at] / g$se[-at]
  expect_true(all(r > 0.75 & r < 1.3), label = paste(range(r), collapse = " to "))
  # With ties broken by order the resamples are ranked one by one: the same.
  set.seed(6); f1 <- fitsmith2(z, ties.method = "first", method = "likelihood")
  set.seed(6); h1 <- fitsmith2(z, k = kc, ties.method = "first", method = "likelihood")
  expect_equal(f1$se[f1$k == kc], h1$se, tolerance = 1e-10)
  expect_output(print(summary(f, R = 0)), "at every third k")
})

test_that("a likelihood field fit warns that it sits on the boundary when its own estimate does, not its moment start", {
  co <- cbind(c(0, 1, 0, 1.5), c(0, 0, 1, 1))
  warnings_of <- function(expr) {
    w <- character()
    val <- withCallingHandlers(expr, warning = function(c) {
      w <<- c(w, conditionMessage(c)); invokeRestart("muffleWarning")
    })
    list(value = val, boundary = grep("sits on the boundary", w, value = TRUE))
  }
  at2 <- function(f) abs(coef(f)[["smooth"]] - 2) < 1e-6 * 1.98
  end2 <- paste0("the estimate sits on the boundary of the parameter region (smooth = 2, the upper ",
                 "end of its range 0.02..2: the Smith field's variogram): the closest power variogram ",
                 "is the isotropic Smith field's, Sigma = (range^2/2) I, in which range is identified, ",
                 "as in a fit with smooth = 2; smooth is held at its bound, where its bootstrap ",
                 "replicates pile up; fitsmith() fits a full Sigma")
  # Seed 3: the moment start inside, the likelihood at smooth = 2; seed 5
  # the other way round.
  for (cs in list(list(seed = 3, lik = TRUE), list(seed = 5, lik = FALSE))) {
    set.seed(cs$seed)
    z <- rsmith(200, co, diag(2))
    m <- warnings_of(fitbr(z, co, k = 20))
    l <- warnings_of(fitbr(z, co, k = 20, method = "likelihood"))
    expect_identical(c(at2(m$value), at2(l$value)), c(!cs$lik, cs$lik), info = cs$seed)
    expect_identical(l$boundary, if (cs$lik) end2 else character(), info = cs$seed)
  }
  # Identical records at every site: the likelihood takes Sigma to its
  # end (the pairs' a below 1e-3), the moment fit stops inside.
  set.seed(1)
  x <- 1 / -log(runif(400))
  z <- cbind(x, x, x, x)
  m <- warnings_of(fitsmith(z, co, k = 40))
  l <- warnings_of(fitsmith(z, co, k = 40, method = "likelihood"))
  expect_true(min(m$value$pairs$a) > 1e-3 && max(l$value$pairs$a) < 1e-3)
  expect_identical(m$boundary, character())
  expect_identical(l$boundary, paste0("the estimate sits on the boundary of the parameter region ",
                                      "(a between 1e-3 and 1e3 at the pairs' distances): Sigma is ",
                                      "not identified by these data"))
})

test_that("the print of a likelihood field fit says how k was set, as the moment fit's does", {
  co <- cbind(c(0, 1, 0, 1.5, 2, 0.5), c(0, 0, 1, 1, 2, 2))
  set.seed(7)
  z <- rsmith(400, co, diag(2))
  zg <- z
  zg[sample(400, 100), 2] <- NA
  fits <- list(fitsmith = function(z, ...) fitsmith(z, co, ...),
               fitbr = function(z, ...) fitbr(z, co, smooth = 1, ...),
               fithr = function(z, ...) fithr(z, ...))
  k_lines <- function(f) grep("^(k = .* chosen|gaps:)", capture.output(print(f)), value = TRUE)
  for (nm in names(fits)) {
    fit <- function(...) suppressMessages(fits[[nm]](...))
    # k chosen on complete records; k = 40 with a quarter of site 2 missing.
    m <- fit(z); l <- fit(z, method = "likelihood")
    expect_identical(l$k, m$k, info = nm)
    expect_identical(k_lines(l), paste0("k = ", m$k, " chosen by the estimated MSE over ",
                                        length(m$path$k), " values of k from ", min(m$path$k),
                                        " to ", max(m$path$k)), info = nm)
    m <- fit(zg, k = 40); l <- fit(zg, k = 40, method = "likelihood")
    joint <- colSums(!is.na(zg[, m$pairs$i]) & !is.na(zg[, m$pairs$j]))
    expect_identical(k_lines(l), paste0("gaps: each pair's k is k/n = 0.1 of its joint rows (k from ",
                                        min(round(joint / 10)), " to 40)"), info = nm)
    expect_identical(k_lines(l), k_lines(m), info = nm)
  }
})

test_that("vcov() of a likelihood fit refuses a kept bootstrap instead of dropping it for the sandwich", {
  co <- cbind(c(0, 1, 0, 1.5), c(0, 0, 1, 1))
  set.seed(1)
  z <- rsmith(300, co, diag(2))
  fits <- list(fitsmith = function(...) fitsmith(z, co, k = 40, ...),
               fitbr = function(...) fitbr(z, co, k = 40, smooth = 1, ...),
               fithr = function(...) fithr(z, k = 40, ...),
               tree = function(...) fithr(z, k = 40, graph = "tree", ...))
  for (nm in names(fits)) {
    f <- suppressMessages(fits[[nm]](method = "likelihood"))
    ci <- suppressWarnings(confint(f, R = 5))
    expect_error(vcov(f, boot = ci), "`boot` is not taken by vcov() of a likelihood fit",
                 fixed = TRUE, info = nm)
    # Without `boot`, the sandwich with coef()'s names.
    set.seed(2); v <- vcov(f, R = 10)
    expect_identical(dimnames(v), list(names(coef(f)), names(coef(f))), info = nm)
    expect_true(all(is.finite(diag(v)) & diag(v) >= 0), info = nm)
  }
})

test_that("the print of a likelihood fithr fit says how far the projection moved Gamma, as the moment fit's does", {
  co <- cbind(c(0, 1, 0, 1.5, 2, 0.5), c(0, 0, 1, 1, 2, 2))
  set.seed(7)
  z <- rsmith(400, co, diag(2))
  words <- c(weighted = "weighted by each entry's precision", frobenius = "in the Frobenius norm")
  for (pr in names(words)) {
    f <- suppressMessages(fithr(z, k = 40, projection = pr, method = "likelihood"))
    # The shift of each entry in its se, from the matrices before and after.
    ij <- cbind(f$pairs$i, f$pairs$j)
    m <- abs((f$Gamma[ij] - f$Gamma.pairwise[ij]) / f$pairs$se)
    expect_gt(max(m), 0)
    line <- grep("^projected onto", capture.output(print(f)), value = TRUE)
    expect_identical(line, paste0("projected onto valid variograms (", words[[pr]], "): ",
                                  sum(m > 1), " of 15 entries moved by more than 1 se, the largest by ",
                                  format(max(m), digits = 2), " se"), info = pr)
  }
})

test_that("a likelihood fithr fit's message on the projection is about its own Gamma, once", {
  co <- cbind(c(0, 1, 0, 1.5, 2, 0.5), c(0, 0, 1, 1, 2, 2))
  set.seed(7)
  z <- rsmith(400, co, diag(2))
  words <- c(weighted = "weighted by each entry's precision", frobenius = "in the Frobenius norm")
  messages_of <- function(expr) {
    m <- character()
    val <- withCallingHandlers(expr, message = function(c) {
      m <<- c(m, conditionMessage(c)); invokeRestart("muffleMessage")
    })
    list(value = val, messages = sub("\n$", "", m))
  }
  for (pr in names(words)) {
    mo <- messages_of(fithr(z, k = 40, projection = pr))
    li <- messages_of(fithr(z, k = 40, projection = pr, method = "likelihood"))
    f <- li$value
    ij <- cbind(f$pairs$i, f$pairs$j)
    s <- (f$Gamma[ij] - f$Gamma.pairwise[ij]) / f$pairs$se
    expect_true(all(abs(s) <= 1), info = pr)           # no entry named in this design
    expect_identical(li$messages, paste0(
      "the pairwise Gamma was not conditionally negative definite: the projection onto valid ",
      "variograms, ", words[[pr]], ", moved 0 of 15 entries by more than their standard error; ",
      "the largest move within one se is ", format(max(abs(s)), digits = 2), " se"), info = pr)
    expect_false(identical(li$messages, mo$messages), info = pr)
  }
})

test_that("fitsmith2 by likelihood gives no se where a is held at an end of its range", {
  set.seed(2)
  zi <- cbind(rnorm(2000), rnorm(2000))            # independent: a at its upper end
  x <- rnorm(300)
  set.seed(1)
  zs <- rsmith2(600, 1)
  cases <- list(list(z = zi, k = c(20, 40), end = 12),
                list(z = cbind(x, x), k = 40, end = 1e-3),   # identical: a at its lower end
                list(z = zs, k = c(30, 60), end = NULL))
  for (cs in cases) {
    f <- suppressWarnings(fitsmith2(cs$z, k = cs$k, method = "likelihood"))
    ci <- confint(f, "a", type = "wald")
    if (is.null(cs$end)) {
      expect_true(all(f$se > 0 & ci[, 1] < f$a & f$a < ci[, 2]))
    } else {
      expect_equal(f$a, rep(cs$end, length(cs$k)))
      expect_identical(f$se, rep(NA_real_, length(cs$k)), info = cs$end)
      expect_true(all(is.na(ci)), info = cs$end)
      expect_identical(vcov(f, which.k = cs$k[1]), matrix(NA_real_, 1, 1, dimnames = list("a", "a")))
    }
  }
})

test_that("confint(type = \"wald\") of a likelihood field fit is the estimate +- z sandwich se", {
  skip_in_reruns()
  co <- cbind(c(0, 1, 0, 1.5), c(0, 0, 1, 1))
  set.seed(21); z <- rsmith(1500, co, diag(2))
  fits <- list(fitsmith = fitsmith(z, co, k = 75, method = "likelihood"),
               fitbr = fitbr(z, co, k = 75, smooth = 1.5, method = "likelihood"),
               fithr = suppressMessages(fithr(z, k = 75, method = "likelihood")))
  for (nm in names(fits)) {
    f <- fits[[nm]]
    p <- names(coef(f))[1L]
    set.seed(4); ci <- confint(f, parm = p, level = 0.9, R = 30, type = "wald")
    set.seed(4); se <- sqrt(diag(vcov(f, R = 30)))[[p]]
    expect_equal(unname(ci[1L, ]), coef(f)[[p]] + c(-1, 1) * qnorm(0.95) * se, info = nm)
    expect_identical(dimnames(ci), list(p, c("5 %", "95 %")), info = nm)
  }
  expect_error(confint(fits$fitsmith, type = "wald", boot = attr(confint(fits$fitsmith, R = 20), "boot")),
               "a Wald interval does not use")
})

test_that("the stability panel of a likelihood field fit marks its estimate at the chosen k", {
  skip_in_reruns()
  co <- cbind(c(0, 1, 0, 1.5), c(0, 0, 1, 1))
  set.seed(3); z <- rsmith(1500, co, diag(2))
  f <- fitsmith(z, co, method = "likelihood")
  expect_identical(f$path$k, fitsmith(z, co)$path$k)        # the moment path
  # An estimate far from the path: the panel is scaled to show it.
  f$Sigma[1, 1] <- max(f$path$upper[, "s11"]) + 5
  grDevices::pdf(NULL)
  plot(f, which = "stability", parm = "s11")
  usr <- graphics::par("usr")
  grDevices::dev.off()
  expect_true(usr[3] <= f$Sigma[1, 1] && f$Sigma[1, 1] <= usr[4])
})

test_that("vcov() of a likelihood fit scores its resamples on a cluster: the serial sandwich", {
  skip_in_reruns()
  co <- cbind(c(0, 1, 0, 1.5), c(0, 0, 1, 1))
  set.seed(1)
  z <- rsmith(300, co, diag(2))
  fits <- list(fitsmith = fitsmith(z, co, k = 40, method = "likelihood"),
               fitbr = fitbr(z, co, k = 40, smooth = 1, method = "likelihood"),
               fithr = suppressMessages(fithr(z, k = 40, method = "likelihood")),
               tree = suppressMessages(fithr(z, k = 40, graph = "tree", method = "likelihood")))
  cl <- worker_cluster()
  on.exit(parallel::stopCluster(cl))
  # Count the resamples scored in this session.
  ns <- asNamespace("merovane")
  scored <- 0L
  suppressMessages(trace("resample_tails", where = ns, print = FALSE, tracer = bquote(
    assign("scored", get("scored", .(environment())) + 1L, .(environment())))))
  on.exit(suppressMessages(untrace("resample_tails", where = ns)), add = TRUE)
  for (nm in names(fits)) {
    f <- fits[[nm]]
    scored <- 0L
    set.seed(2); v <- vcov(f, R = 12)
    expect_identical(scored, 12L, info = nm)
    scored <- 0L
    set.seed(2); w <- vcov(f, R = 12, cl = cl)
    expect_identical(scored, 0L, info = nm)
    expect_identical(w, v, info = nm)
    # The stream after it is the serial one too.
    expect_identical(runif(1), {set.seed(2); vcov(f, R = 12); runif(1)}, info = nm)
  }
  # The Wald interval's se comes from the same sandwich.
  set.seed(3); a <- confint(fits$fitsmith, type = "wald", R = 12)
  set.seed(3); expect_identical(confint(fits$fitsmith, type = "wald", R = 12, cl = cl), a)
  expect_error(vcov(fits$fitbr, R = 12, cl = "a"), "`cl` must be a cluster")
})
