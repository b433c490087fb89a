# Every refusal names the argument and the rule, and shows what was given,
# in one message: each row's full text is compared, so that a message
# garbled by a vector argument or a coercion warning shows.

test_that("bad arguments give one clear error naming the argument", {
  set.seed(71)
  z <- rsmith2(500, 1)
  f <- fitsmith2(z, k = c(50, 100))
  co <- as.matrix(expand.grid(1:3, 1:3))
  zz <- rsmith(200, co, diag(2))
  fb <- suppressWarnings(fitbr(zz, co, 20, smooth = 1))
  cases <- list(
    list(quote(rsmith2(10, a = c(1, 2))),
         "`a` must be a single non-negative number (Inf allowed), not 1, 2 (2 values)"),
    list(quote(rsmith2(c(10, 20), 1)), "`n` must be a single whole number >= 0, not 10, 20 (2 values)"),
    list(quote(rsmith(-1, co, diag(2))), "`n` must be a single whole number >= 0, not -1"),
    list(quote(confint(f, R = c(10, 20))), "`R` must be a single whole number >= 2, not 10, 20 (2 values)"),
    list(quote(confint(f, R = Inf)), "`R` must be a single whole number >= 2, not Inf"),
    list(quote(confint(f, level = 95)), "`level` must be a single number between 0 and 1, not 95"),
    list(quote(fitsmith2(z, k = "50")),
         "`k` must hold whole numbers in 1..n (here n = 500), not character \"50\""),
    list(quote(stdf(z, k = "50")),
         "`k` must be a single whole number in 1..n (here n = 500), not character \"50\""),
    list(quote(stdf(z, k = Inf)), "`k` must be a single whole number in 1..n (here n = 500), not Inf"),
    list(quote(ellemp(1, 1, list(1:3, 1:3), 2)),
         "`data` must be a two-column matrix or data frame, not a list of length 2"),
    list(quote(ellemp(1, 1, 1:3, 2)),
         "`data` must be a two-column matrix or data frame, not 1, 2, 3 (3 values)"),
    list(quote(fitsmith(zz, co, 20, cores = Inf)), "`cores` must be a single whole number in 1..1024, not Inf"),
    list(quote(fitsmith(zz, co, 20, pairs = cbind(1:3, 2:4), maxdist = NA)),
         "`maxdist` must be a single positive number, not logical NA"),
    list(quote(fitsmith(zz, co, 20, maxdist = "a")),
         "`maxdist` must be a single positive number, not character \"a\""),
    list(quote(fitsmith(zz, co, 20, pairs = matrix(0, 0, 2))),
         "`pairs` must hold at least one pair of sites, not 0 rows"),
    list(quote(confint(fb, type = "foo")),
         "`type` must be one of \"perc\", \"basic\", \"norm\", not character \"foo\""),
    list(quote(confint(fb, parm = "smooth")),
         "`parm` must name an estimated parameter: smooth is fixed at 1 in this fit, not estimated"),
    list(quote(fithr(zz, 20, projection = "nearest")),
         "`projection` must be one of \"weighted\", \"frobenius\", not character \"nearest\""),
    list(quote(confint(fb, cl = "a")),
         "`cl` must be a cluster from parallel::makeCluster(), not character \"a\""),
    list(quote(plot(f, which.k = c(50, 100))),
         "`which.k` must be one of the fitted k (50, 100 (2 values)), not 50, 100 (2 values)"),
    list(quote(plot(f, which.k = 70)), "`which.k` must be one of the fitted k (50, 100 (2 values)), not 70"),
    list(quote(fitsmith2(cbind(1, z[, 2]), k = 50)),
         "column 1 of `x` is constant (every value is 1): it has no upper tail"),
    list(quote(stdf(z[, 1], rep(2, 500), k = 50)), "`y` is constant (every value is 2): it has no upper tail"),
    list(quote(fitsmith(cbind(zz[, 1:8], 3), co, 20)),
         "column 9 of `data` is constant (every value is 3): it has no upper tail"),
    list(quote(ellsmith2(1:3, 1:2, 1)), "`x`, `y`, `a` have lengths 3, 2, 1; each must be 1 or the longest (3)"),
    list(quote(I3smith2(1:2, c(1, 2, 3))), "`x`, `a` have lengths 2, 3; each must be 1 or the longest (3)"),
    list(quote(ellemp(1:3, 1:2, z, 10)), "`x`, `y` have lengths 3, 2; each must be 1 or the longest (3)"),
    list(quote(ellsmith2(TRUE, 1, 1)), "`x` must be numeric, not logical TRUE"),
    list(quote(rsmith(5, co, matrix(c(1, 2, 2, 1), 2))), "`Sigma` must be positive definite"),
    list(quote(rsmith(100, co, diag(c(1, 1e-20)))),
         paste("`Sigma` must be well conditioned (smallest / largest eigenvalue >= 1e-08),",
               "not nearly singular: its eigenvalues are 1, 1e-20 (2 values)")),
    list(quote(rsmith(1e12, co, diag(2))),
         "`n` must be at most 2147483647 (the most rows an R matrix can have), not 1e+12"),
    list(quote(rsmith2(1e300, 1)),
         "`n` must be at most 2147483647 (the most rows an R matrix can have), not 1e+300"),
    list(quote(rhr(2^31, matrix(c(0, 1, 1, 0), 2))),
         "`n` must be at most 2147483647 (the most rows an R matrix can have), not 2147483648"),
    list(quote(plot(f, ci = "x")),
         "`ci` must be TRUE, NULL or confint() of this fit, not character \"x\""),
    list(quote(plot(f, ci = matrix(1:4, 2))),
         "`ci` must be TRUE, NULL or confint() of this fit, not 1, 2, 3, ... (4 values)"),
    list(quote(smithpar(a = 1, theta = 1.5)),
         "give exactly one of `a`, `theta`, `dep`, `alpha`, `lambda`, `Gamma` and `chi`, not 2"),
    list(quote(smithpar(theta = 2.5)), "`theta` must lie in [1, 2]; found 2.5"),
    list(quote(pjoint(f, 1.5)), "`p1` and `p2` must be probabilities strictly between 0 and 1"),
    list(quote(pjoint(f, x2 = 3)), "`x2` needs `x1`: give both levels in the data's units"),
    list(quote(pjoint(f, x1 = 3)), "levels in the data's units need the margins: give `margins = fitmargins(...)`"),
    list(quote(pjoint(f, 0.01, x1 = 3)),
         paste("give the levels in exactly one way: probabilities (`p1`, `p2` or `p`), levels in the",
               "data's units (`x1`, `x2` or `x`, with `margins`) or `period` (with `npy`); given: `p`, `x`")),
    list(quote(pjoint(f, period = 50)),
         "a return period in years needs `npy`, the number of observations per year"),
    list(quote(pjoint(f, period = -1, npy = 5)), "`period` must hold positive numbers of years, not -1"),
    list(quote(pjoint(f, 0.01, npy = 0)), "`npy` must be a single positive number, not 0"),
    list(quote(pjoint(1:3, 0.01)),
         "`fit` must be a fit of fitsmith2(), fitsmith(), fitbr() or fithr(), not 1, 2, 3 (3 values)"),
    list(quote(pjoint(f, 0.01, margins = fitmargins(z[, 1]))), "`margins` must have one margin per variable (2), not 1"),
    list(quote(pjoint(f, 0.01, margins = list())), "`margins` must be a fit of fitmargins(), not a list of length 0"),
    list(quote(pjoint(fitsmith(zz, co, 20), p = 0.01, sites = 1:8)), "`sites` may hold at most 7 sites, not 8"),
    list(quote(pjoint(fitsmith(zz, co, 20), p = 0.01, sites = c(1, 10))),
         "`sites` must hold at least 2 distinct site indices in 1..9, not 1, 10 (2 values)"),
    list(quote(fitmargins(z, u = 1)),
         "`u` must hold probabilities strictly between 0 and 1, one for all margins or one per margin (2), not 1"),
    list(quote(fitmargins(z, u = 0.995)),
         "margin \"x1\" has 3 observations above its threshold (u = 0.995): the GPD needs at least 10; lower `u`"),
    list(quote(fitmargins(letters)), "`x` must be a numeric vector, matrix or data frame, not character \"a\", \"b\", \"c\", ... (26 values)"),
    list(quote(qmargins(cbind(0.5, 2), fitmargins(z))), "`p` must hold probabilities in [0, 1]; found 2"),
    list(quote(pmargins(1:3, fitmargins(z))),
         "`q` must be a matrix with a column per margin (2), one value per margin or one value for all, not 1, 2, 3 (3 values)"),
    list(quote(rlevels(fitmargins(z), 100)), "`npy` (observations per year) is needed for return levels"),
    list(quote(jrl(f, 0.01, period = 10)),
         "give exactly one of `p` (the joint probability per observation) and `period` (its return period in years, with `npy`)"),
    list(quote(jrl(f, 0.5)), "`p` (0.5) must be below pmax = 0.1, the largest marginal probability of the curve"),
    list(quote(simulate(f, nsim = 0)), "`nsim` must be a single whole number >= 1, not 0"),
    list(quote(simulate(f, margins = fitmargins(z[, 1]))),
         "`margins` must have one margin per variable of the fit (2), not 1"),
    list(quote(fitbr(zz, co, k = 20, u = 0.9)),
         "give the threshold as `k` or as `u`, not both: k = 20, u = 0.9"),
    list(quote(fitsmith(zz, co, u = 1)),
         paste("`u` must be a single probability strictly between 0 and 1 that leaves at least",
               "one of the n = 200 observations above it, not 1")),
    list(quote(fithr(zz, u = c(0.9, 0.95))),
         paste("`u` must be a single probability strictly between 0 and 1 that leaves at least",
               "one of the n = 200 observations above it, not 0.9, 0.95 (2 values)")),
    list(quote(fitbr(zz[1:40, ], co)), "choosing k needs at least 50 observations, not 40; give `k` or `u`"),
    list(quote(plot(fb, which = "stability")),
         paste("`which` = \"stability\" needs a fit that chose k (called without `k` and `u`);",
               "this one was fitted at k = 20")),
    list(quote(plot(fb, which = "path")),
         "`which` must be one of \"fit\", \"stability\", not character \"path\""),
    list(quote(fitted(f)), paste("a moment fit has no fitted values: M(a) equals the empirical",
                                 "integral by construction; see summary() for the Pickands gap, or pjoint()")),
    list(quote(residuals(f)), paste("a moment fit has no residuals: M(a) equals the empirical",
                                    "integral by construction; see summary() for the Pickands gap"))
  )
  for (c in cases) {
    got <- tryCatch({
      eval(c[[1]])
      "no error"
    }, error = conditionMessage, warning = function(w) paste("warning:", conditionMessage(w)))
    expect_identical(got, c[[2]], label = deparse(c[[1]]))
  }
})

test_that("a tiny but well-conditioned Sigma is positive definite", {
  # det() of diag(1e-200, 1e-200) underflows to 0; the matrix is fine.
  co <- cbind(c(0, 1e-100, 0), c(0, 0, 1e-100))
  set.seed(72)
  z <- rsmith(50, co, diag(c(1e-200, 1e-200)))
  expect_identical(dim(z), c(50L, 3L))
  expect_true(all(is.finite(z) & z > 0))
})
