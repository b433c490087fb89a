# Every refusal names the argument and the rule, and shows what was given,
# in one message: each row's full text is compared, so that a message
# garbled by a vector argument or a coercion warning shows.

test_that("bad arguments give one clear error naming the argument", {
  set.seed(71)
  z <- rsmith2(500, 1)
  f <- fitsmith2(z, k = c(50, 100))
  co <- as.matrix(expand.grid(1:3, 1:3))
  zz <- rsmith(200, co, diag(2))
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
    list(quote(smithpar(a = 1, theta = 1.5)),
         "give exactly one of `a`, `theta`, `dep`, `alpha`, `lambda`, `Gamma` and `chi`, not 2"),
    list(quote(smithpar(theta = 2.5)), "`theta` must lie in [1, 2]; found 2.5"),
    list(quote(pjoint(f, 1.5)), "`p1` and `p2` must be probabilities strictly between 0 and 1"),
    list(quote(fitted(f)), paste("a moment fit has no fitted values: M(a) equals the empirical",
                                 "integral by construction; see summary() for the Pickands gap, or pjoint()")),
    list(quote(residuals(f)), paste("a moment fit has no residuals: M(a) equals the empirical",
                                    "integral by construction; see summary() for the Pickands gap")),
    list(quote(fitev2(z, k = 50, model = "gumbel")),
         "`model` must be one of \"log\", \"neglog\", \"extt\", \"alog\", \"smith\", not character \"gumbel\""),
    list(quote(fitev2(z, k = 50, model = "extt", nu = -1)), "`nu` must be a single positive number, not -1"),
    list(quote(fitev2(z, k = 0, model = "log")),
         "`k` must be a single whole number in 1..n (here n = 500), not 0"),
    list(quote(rev2(10, "alog", c(0.3, 1))),
         "`par` of the asymmetric logistic model must be 3 numbers (asy1 in [0, 1], asy2 in [0, 1], dep in [0.02, 1]), not 0.3, 1 (2 values)"),
    list(quote(rev2(10, "log", 1.5)),
         "`par` of the logistic (Gumbel) model must be 1 number (dep in [0, 1]), not 1.5"),
    list(quote(ev2choice(z, k = 50, models = "t")),
         "`models` must hold some of \"log\", \"neglog\", \"extt\", \"alog\", \"smith\", not character \"t\""),
    list(quote(ev2par("log", dep = 0.5, theta = 1.4)),
         "give exactly one of `dep`, `param`, `theta`, `chi` for `model = \"log\"`"),
    list(quote(ev2par("neglog", theta = 2.5)), "`theta` must lie in [1, 2]; found 2.5")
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
