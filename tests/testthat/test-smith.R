# References: the Smith model's closed forms written step by step in R,
# vectorised element by element.  Each R operation on doubles is one
# rounded IEEE operation, and R's pnorm, log and exp are the functions the
# library calls, so the results must agree to the last bit.
ref_ell <- function(x, y, a) {
  h <- 0.5 * a
  q <- x / y
  L <- suppressWarnings(log(q))
  u <- L / a
  t1 <- x * pnorm(h + u)
  t2 <- pnorm(h - u) * y
  t2 + t1
}
ref_I3 <- function(x, a) {
  L <- suppressWarnings(log(x))
  u <- L / a
  P1 <- pnorm((a * 0.5) + u)
  w <- x * exp(a * a)
  P2 <- pnorm((-1.5 * a) - u)
  (P2 * w) + P1
}

ell_at <- function(x, y, a) mapply(call_ell, x, y, a)
I3_at <- function(x, a) mapply(call_I3, x, a)

# Random arguments over the whole range: signs, zeros, subnormals, huge
# magnitudes, and a share of exact specials.
rdouble <- function(n) {
  x <- sample(c(-1, 1), n, TRUE) * 10^runif(n, -320, 308)
  x[sample(n, n %/% 10)] <- sample(specials, n %/% 10, TRUE)
  x
}
rpositive <- function(n, lo = -8, hi = 8) 10^runif(n, lo, hi)

test_that("ellsmith2 reproduces the worked values", {
  cases <- data.frame(
    x = c(1, 1, 2, 3, 3, 1), y = c(1, 2, 1, 1, 1, 1), a = c(1, 1, 1, 1, -1, 2),
    want = c(1.382924922548, 2.190610115237, 2.190610115237,
             3.109855563444, 0.890144436556, 1.682689492137))
  expect_equal(ell_at(cases$x, cases$y, cases$a), cases$want, tolerance = 1e-12)
})

test_that("ellsmith2 edge cases follow IEEE arithmetic", {
  big <- .Machine$double.xmax
  # Expected values from the IEEE rules for the seven steps: a zero
  # quotient has logarithm -Inf, so Phi gives 0 and 1; 0/0, Inf/Inf and
  # log of a negative number are NaN.
  cases <- list(
    list("x = +0",            0, 2, 1, 2),
    list("x = -0",           -0, 2, 1, 2),
    list("y = +0",            3, 0, 1, 3),
    list("y = -0, x > 0",     3, -0, 1, NaN),
    list("x = y = 0",         0, 0, 1, NaN),
    list("x = -0, y = +0",   -0, 0, 1, NaN),
    list("opposite signs",    2, -1, 1, NaN),
    list("a = +0",            2, 5, 0, 5),
    list("a = -0",            2, 5, -0, 2),
    list("a = 0, x = y",      2, 2, 0, NaN),
    list("a < 0, x = 0",      0, 2, -1, 0),
    list("a < 0, y = 0",      2, 0, -1, 0),
    list("a = +Inf",          2, 5, Inf, 7),
    list("a = -Inf",          2, 5, -Inf, 0),
    list("a = Inf, x = 0",    0, 5, Inf, NaN),
    list("a NaN",             2, 5, NaN, NaN),
    list("a NA",              2, 5, NA, NaN),
    list("x NA",              NA, 5, 1, NaN),
    list("x = +Inf",          Inf, 5, 1, Inf),
    list("y = +Inf",          5, Inf, 1, Inf),
    list("x = y = Inf",       Inf, Inf, 1, NaN),
    list("x/y overflows",     1e300, 1e-300, 1, 1e300),
    list("x/y underflows",    1e-300, 1e300, 1, 1e300),
    list("ln(x/y)/a huge",    1e300, 1e-300, 1e-300, 1e300),
    list("sum overflows",     big, big / 2, 1, Inf)
  )
  got <- vapply(cases, function(c) call_ell(c[[2]], c[[3]], c[[4]]), 0)
  expect_bits(got, vapply(cases, `[[`, 0, 5), vapply(cases, `[[`, "", 1))
})

test_that("ellsmith2 identities hold exactly", {
  set.seed(1)
  x <- c(rpositive(200), -rpositive(50))
  a <- rpositive(250, -3, 1.5)
  # Diagonal: log(1) = 0, so l(x, x) = 2 (x Phi(a/2)).
  expect_bits(ell_at(x, x, a), 2 * (x * pnorm(a / 2)))
  # Both coordinates negative: the result is -l(-x, -y).
  y <- rpositive(250)
  expect_bits(ell_at(-abs(x), -y, a), -ell_at(abs(x), y, a))
  # Power-of-two homogeneity, bit for bit away from overflow and underflow.
  expect_bits(ell_at(8 * abs(x), 8 * y, a), 8 * ell_at(abs(x), y, a))
  # a = +0 and a = -0: max and min.
  expect_bits(ell_at(abs(x), y, 0), pmax(abs(x), y))
  expect_bits(ell_at(abs(x), y, -0), pmin(abs(x), y))
  # Bounds: max(x, y) <= l <= x + y up to rounding.
  l <- ell_at(abs(x), y, a)
  expect_true(all(l <= abs(x) + y & l >= pmax(abs(x), y) * (1 - 4 * .Machine$double.eps)))
})

test_that("ellsmith2 agrees bit for bit with the reference", {
  g <- expand.grid(x = specials, y = specials, a = specials)
  expect_bits(ell_at(g$x, g$y, g$a), ref_ell(g$x, g$y, g$a))
  set.seed(2)
  n <- 20000L
  x <- c(rdouble(n), rpositive(n)); y <- c(rdouble(n), rpositive(n))
  a <- c(rdouble(n), rpositive(n, -4, 2))
  expect_bits(ell_at(x, y, a), ref_ell(x, y, a))
  # The package's own vectorised formula, which ellsmith2() evaluates
  # instead of a .C call per element, gives the routine's bits on all of
  # these inputs, outside the model's domain too.
  formula <- asNamespace("merovane")$ell_formula
  expect_bits(suppressWarnings(formula(g$x, g$y, g$a)), ell_at(g$x, g$y, g$a))
  expect_bits(suppressWarnings(formula(x, y, a)), ell_at(x, y, a))
})

test_that("I3smith2 reproduces the worked values", {
  cases <- data.frame(
    x = c(1, 1, 0.5, 2, 3, 0.1, 1, 2), a = c(1, 2, 1, 1, 1, 0.5, -1, -1),
    want = c(0.873063262493, 0.915046681329, 0.708672423594, 0.960512745550,
             0.983211869580, 0.128401765025, 2.845218565966, 5.476050911368))
  expect_equal(I3_at(cases$x, cases$a), cases$want, tolerance = 1e-12)
})

test_that("I3smith2 edge cases and overflow follow IEEE arithmetic", {
  amax <- a_max; anext <- a_next
  expect_identical(anext, nextafter_up(amax))
  expect_true(is.finite(exp(amax * amax)) && exp(anext * anext) == Inf)
  # Expected values from the IEEE rules for the seven steps: ln(0) = -Inf
  # makes P1 = 0 and P2 = 1; x exp(a^2) overflowing to Inf meets P2 = 0
  # (NaN) or P2 > 0 (Inf).
  cases <- list(
    list("x = +0",                   0, 1, 0),
    list("x = -0, a = +0",          -0, 0, 0),
    list("x = 1: the two terms",     1, 1, (pnorm(-1.5) * exp(1)) + pnorm(0.5)),
    list("x < 0",                   -1, 1, NaN),
    list("x = -Inf",              -Inf, 1, NaN),
    list("x = +Inf, a > 0",        Inf, 1, NaN),
    list("x = +Inf, a = +0",       Inf, 0, NaN),
    list("x = +Inf, a < 0",        Inf, -1, Inf),
    list("x = +Inf, a = -0",       Inf, -0, Inf),
    list("x e^{a^2} overflows",   7e307, 1, NaN),
    list("just below it",         6e307, 1, 1),
    list("overflow, a = 26",       1e15, 26, NaN),
    list("below it, a = 26",       1e14, 26, 1),
    list("a = +0, x < 1",          0.3, 0, 0.3),
    list("a = +0, x > 1",          5, 0, 1),
    list("a = -0, x = 0",          0, -0, 1),
    list("a = -0, x < 1",          0.3, -0, 1),
    list("a = -0, x > 1",          5, -0, 5),
    list("a = 0, x = 1",           1, 0, NaN),
    list("a = 1e-300, x < 1",      0.3, 1e-300, 0.3),
    list("a = 1e-300, x = 1",      1, 1e-300, 1),
    list("a = 1e-300, x > 1",      5, 1e-300, 1),
    list("a < 0, x = 0",           0, -2, 1),
    list("a < 0, overflow",      1e308, -1, Inf),
    list("x = 1, largest a",         1, amax, 1),
    list("x = 1, next a",            1, anext, NaN),
    list("E = Inf, x = 0",           0, 30, NaN),
    list("E = Inf, P2 = 0",          1, 26.7, NaN),
    list("E = Inf, P2 > 0",      1e-40, 26.7, Inf),
    list("a <= -26.64.., x > 0",     2, -anext, Inf),
    list("a = +Inf",                 2, Inf, NaN),
    list("a = -Inf, x > 0",          2, -Inf, Inf),
    list("a = -Inf, x = 0",          0, -Inf, NaN),
    list("a = -Inf, x = Inf",      Inf, -Inf, NaN),
    list("x NA",                    NA, 1, NaN),
    list("a NaN",                    1, NaN, NaN)
  )
  got <- vapply(cases, function(c) call_I3(c[[2]], c[[3]]), 0)
  expect_bits(got, vapply(cases, `[[`, 0, 4), vapply(cases, `[[`, "", 1))
})

test_that("I3smith2 identities hold", {
  set.seed(3)
  x <- rpositive(300, -3, 3); a <- rpositive(300, -2, 0.5)
  # Sign of a: I3(x, -a) = 1 + x e^{a^2} - I3(x, a), up to rounding.
  expect_equal(I3_at(x, -a), 1 + x * exp(a^2) - I3_at(x, a), tolerance = 1e-10)
  # A distribution function for a > 0: within [0, 1] and increasing in x.
  xs <- sort(x)
  for (ai in c(0.1, 1, 3)) {
    F <- I3_at(xs, ai)
    expect_true(all(F >= 0 & F <= 1) && all(diff(F) >= 0))
  }
  # Its derivative in x is exp(a^2) Phi(-3a/2 - ln(x)/a): integrating the
  # density from 0 recovers I3.
  dens <- function(t, a) exp(a^2) * pnorm(-1.5 * a - log(t) / a)
  for (p in list(c(0.5, 1), c(2, 1), c(0.1, 0.5), c(1, 2))) {
    expect_equal(I3_at(p[1], p[2]),
                 integrate(dens, 0, p[1], a = p[2], rel.tol = 1e-12)$value,
                 tolerance = 1e-9)
  }
})

test_that("I3smith2 agrees bit for bit with the reference", {
  thresholds <- c(a_max, a_next, 26, 26.7, 30, -a_max, -a_next, -26.7)
  xs <- c(specials, 6e307, 7e307, 1e14, 1e15, 1e-40, 4.7e14, 6.6e307)
  as <- c(specials, thresholds)
  g <- expand.grid(x = xs, a = as)
  expect_bits(I3_at(g$x, g$a), ref_I3(g$x, g$a))
  set.seed(4)
  n <- 20000L
  x <- c(rdouble(n), rpositive(n, -10, 10), rpositive(n, 300, 308))
  a <- c(rdouble(n), rpositive(n, -4, 1.5), rpositive(n, 0, 1.43))
  expect_bits(I3_at(x, a), ref_I3(x, a))
  formula <- asNamespace("merovane")$I3_formula
  expect_bits(suppressWarnings(formula(g$x, g$a)), I3_at(g$x, g$a))
  expect_bits(suppressWarnings(formula(x, a)), I3_at(x, a))
})

# The R functions ellsmith2() and I3smith2(): vectorised, validated, with
# the limits at the edges of the domain and I3's overflow mended.

test_that("the R functions equal one .C call per element inside the domain", {
  set.seed(21)
  n <- 3000L
  x <- rpositive(n); y <- rpositive(n); a <- rpositive(n, -3, 1.4)
  expect_bits(ellsmith2(x, y, a), ell_at(x, y, a))
  expect_bits(I3smith2(x, a), I3_at(x, a))
  # Recycling of length-1 arguments.
  expect_bits(ellsmith2(x, y, 0.7), ell_at(x, y, rep(0.7, n)))
  expect_bits(I3smith2(0.5, a), I3_at(rep(0.5, n), a))
  expect_identical(ellsmith2(numeric(0), 1, 1), numeric(0))
  expect_identical(I3smith2(1, numeric(0)), numeric(0))
  expect_identical(ellsmith2(1L, 2L, 1L), ell_at(1, 2, 1))
})

test_that("NA in any argument gives NA_real_ at its position", {
  expect_identical(ellsmith2(c(1, NA, 1, 1), c(1, 1, NaN, 1), c(1, 1, 1, NA)),
                   c(ell_at(1, 1, 1), NA, NA, NA))
  expect_identical(I3smith2(c(NA, 1, 0), c(1, NA, NA)), c(NA_real_, NA, NA))
  # A bare NA is logical in R; as in base R's arithmetic it counts as a
  # numeric NA.
  expect_identical(ellsmith2(NA, 1, 1), NA_real_)
  expect_identical(ellsmith2(c(1, 2), NA, 1), c(NA_real_, NA))
  expect_identical(I3smith2(NA, 1), NA_real_)
})

test_that("ellsmith2() is the routine's value at infinite coordinates", {
  # The routine's seven steps give +Inf when one coordinate is infinite
  # and the other positive, and the finite one when the other is 0: the
  # limits of l, which the R function returns without a foreign-call error.
  cases <- list(
    list("x = Inf, y = 1",  Inf, 1, 1, Inf),
    list("x = 1, y = Inf",  1, Inf, 2, Inf),
    list("x = Inf, y = 0",  Inf, 0, 1, Inf),
    list("x = 0, y = Inf",  0, Inf, 0.5, Inf)
  )
  got <- vapply(cases, function(c) ellsmith2(c[[2]], c[[3]], c[[4]]), 0)
  expect_bits(got, vapply(cases, `[[`, 0, 5), vapply(cases, `[[`, "", 1))
  expect_bits(got[c(1, 2)], c(call_ell(Inf, 1, 1), call_ell(1, Inf, 2)))
})

test_that("the R functions return the limits at the edges of the domain", {
  # Mathematical limits of the closed forms; the routine gives NaN or
  # another value at most of these points.
  ell_cases <- list(
    list("a = 0, x != y: max",      2, 5, 0, 5),
    list("a = 0, x = y: max",       2, 2, 0, 2),
    list("a = Inf: x + y",          2, 5, Inf, 7),
    list("a = Inf, y = 0",          2, 0, Inf, 2),
    list("l(0, 0) = 0",             0, 0, 1, 0),
    list("l(0, 0), a = 0",          0, 0, 0, 0),
    list("x = -0 is 0",            -0, 3, 1, 3),
    list("y = -0 is 0",             3, -0, 1, 3),
    list("l(Inf, Inf) = Inf",     Inf, Inf, 1, Inf),
    list("x = 0: y",                0, 4, 2, 4)
  )
  got <- vapply(ell_cases, function(c) ellsmith2(c[[2]], c[[3]], c[[4]]), 0)
  expect_bits(got, vapply(ell_cases, `[[`, 0, 5), vapply(ell_cases, `[[`, "", 1))
  I3_cases <- list(
    list("I3(x, 0) = x, x < 1",     0.3, 0, 0.3),
    list("I3(1, 0) = 1",              1, 0, 1),
    list("I3(x, 0) = 1, x > 1",       5, 0, 1),
    list("I3(Inf, 0) = 1",          Inf, 0, 1),
    list("I3(x, Inf) = 1",          0.2, Inf, 1),
    list("I3(0, a) = 0",              0, 2, 0),
    list("I3(0, Inf) = 0",            0, Inf, 0),
    list("I3(0, 30) = 0",             0, 30, 0),
    list("I3(Inf, a) = 1",          Inf, 2, 1),
    list("I3(-0, a) = 0",            -0, 2, 0)
  )
  got <- vapply(I3_cases, function(c) I3smith2(c[[2]], c[[3]]), 0)
  expect_bits(got, vapply(I3_cases, `[[`, 0, 4), vapply(I3_cases, `[[`, "", 1))
})

test_that("inputs outside the domain are refused", {
  bad <- list(
    list(function() ellsmith2(-1, 1, 1),      "`x` must be non-negative; found -1"),
    list(function() ellsmith2(1, c(1, -2), 1), "`y` must be non-negative; found -2"),
    list(function() ellsmith2(1, 1, -0.5),    "`a` must be non-negative"),
    list(function() ellsmith2("1", 1, 1),     "`x` must be numeric, not character"),
    list(function() ellsmith2(1, TRUE, 1),    "`y` must be numeric, not logical TRUE"),
    list(function() I3smith2(-Inf, 1),        "`x` must be non-negative"),
    list(function() I3smith2(1, -1),          "`a` must be non-negative"),
    list(function() I3smith2(factor(1), 1),   "`x` must be numeric, not factor")
  )
  for (b in bad) expect_error(b[[1]](), b[[2]], fixed = TRUE)
})

# Mills ratio R(z) = Phi(-z)/phi(z) by its continued fraction
# 1/(z + 1/(z + 2/(z + 3/(z + ...)))), accurate to the last bits for z >= 20.
mills <- function(z, terms = 200) {
  f <- z
  for (j in terms:1) f <- z + j / f
  1 / f
}

test_that("I3smith2() evaluates the overflowing closed form in log space", {
  # At x = exp(-a^2/2): z1 = 0 and z2 = -a, so I3 = 1/2 + e^{a^2/2} Phi(-a)
  # = 1/2 + R(a)/sqrt(2 pi); e^{a^2} overflows for a above 26.64.
  for (a in c(27, 30, 35)) {
    x <- exp(-a^2 / 2)
    expect_false(is.finite(call_I3(x, a)))
    expect_equal(I3smith2(x, a), 0.5 + mills(a) / sqrt(2 * pi), tolerance = 1e-13,
                 label = paste("a =", a))
  }
  # x e^{a^2} overflows while e^{a^2} is finite: I3 is 1 within rounding.
  cases <- cbind(x = c(7e307, 1e15, 1e-40, 1, 1e300), a = c(1, 26, 26.7, 30, 3))
  for (i in seq_len(nrow(cases))) {
    x <- cases[i, "x"]; a <- cases[i, "a"]
    dens <- function(s) exp(s + a^2 + pnorm(-1.5 * a - s / a, log.p = TRUE))  # t = e^s
    # I3 = 1 - int_x^Inf density, the tail integrated in log space.
    tail <- integrate(dens, log(x), Inf, rel.tol = 1e-12)$value
    expect_equal(I3smith2(x, a), 1 - tail, tolerance = 1e-13, label = paste(x, a))
  }
  # Continuity across the threshold of e^{a^2}: the routine on one side,
  # the log-space form on the other.
  amax <- a_max; anext <- a_next
  x <- exp(-amax^2 / 2)
  expect_true(is.finite(call_I3(x, amax)))
  expect_equal(I3smith2(x, anext), I3smith2(x, amax), tolerance = 1e-13)
  # a so large that a^2 overflows too: the second term vanishes.
  expect_identical(I3smith2(c(1, 1e300, 1e-300), c(1e200, 1e160, 1e155)), c(1, 1, 1))
  # Elsewhere the routine's value is kept to the bit.
  expect_bits(I3smith2(6e307, 1), call_I3(6e307, 1))
})

test_that("smithpar converts every parametrisation into every other", {
  # Expected values from the definitions: theta = 2 Phi(a/2); evd's dep and
  # copula's alpha 2/a; ExtremalDep's lambda a/2; Gamma a^2; chi 2 - theta.
  a <- c(0.5, 1, 2, 4)
  want <- data.frame(a = a, theta = 2 * pnorm(a / 2), dep = 2 / a, alpha = 2 / a,
                     lambda = a / 2, Gamma = a^2, chi = 2 - 2 * pnorm(a / 2))
  from <- list(a = want$a, theta = want$theta, dep = want$dep, alpha = want$alpha,
               lambda = want$lambda, Gamma = want$Gamma, chi = want$chi)
  for (p in names(from)) {
    got <- do.call(smithpar, from[p])
    expect_equal(got, want, tolerance = 1e-12, label = p)
  }
  # The ends: complete dependence and independence.
  expect_identical(smithpar(theta = c(1, 2))$a, c(0, Inf))
  expect_identical(smithpar(chi = c(1, 0))$a, c(0, Inf))
})

test_that("smithpar keeps chi's digits in the far tail, both ways", {
  # Reference: 2 Phi(-x) = 2 phi(x)/x sum_m (-1)^m (2m-1)!!/x^(2m), the
  # asymptotic series of Mills' ratio, summed while its terms decrease; the
  # first term left out bounds the error (below 2e-14 of the sum for
  # x >= 8).  At x = 10 it gives 2 Phi(-10) = 2 x 7.61985302416e-24.
  chi_ref <- function(a) {
    x <- a / 2; term <- 1; s <- 1; m <- 1
    repeat {
      nxt <- -term * (2 * m - 1) / x^2
      if (abs(nxt) >= abs(term)) break
      term <- nxt; s <- s + term; m <- m + 1
    }
    2 * dnorm(x) / x * s
  }
  expect_equal(chi_ref(20) / 2, 7.61985302416e-24, tolerance = 1e-11)
  a <- c(16, 20, 40, 74)           # chi from 1.2e-15 down to 1.1e-299
  expect_equal(smithpar(a = a)$chi, vapply(a, chi_ref, 0), tolerance = 1e-13)
  # The inverse: the a returned has the chi asked for (chi = 1e-20 at
  # a = 18.67); a relative error e in a moves chi by about e a^2/4.
  chi <- c(1e-16, 1e-20, 1e-100, 1e-300)
  got <- smithpar(chi = chi)$a
  expect_true(all(is.finite(got)))
  expect_equal(vapply(got, chi_ref, 0), chi, tolerance = 1e-12)
  expect_equal(smithpar(a = got)$chi, chi, tolerance = 1e-12)
})
