# Reference: the integral of the empirical stable tail dependence function,
# written step by step in R.  Each R operation on doubles is one rounded
# IEEE operation; the sum runs in a plain loop because sum() and cumsum()
# accumulate in extended precision.  R's NA_integer_ is the integer
# -2147483648 to the routine, so it is mapped to that number here.
ref_stdf <- function(r1, r2, n, k) {
  as_real <- function(r) { r <- as.double(r); r[is.na(r)] <- -2147483648; r }
  n <- as_real(n); K <- as_real(k)
  if (n <= 0) return(0 / K)
  r1 <- as_real(r1[seq_len(n)]); r2 <- as_real(r2[seq_len(n)])
  h <- as.double(n) + 0.5
  S <- 0
  for (i in seq_len(n)) {
    u <- (h - r1[i]) / K
    v <- (h - r2[i]) / K
    if (u < 1) {
      S <- if (v < 1) S + (((1 - u) + (1 - v)) - ((1 - v) * (1 - u))) else S + (1 - u)
    } else if (v < 1) {
      S <- S + (1 - v)
    }
  }
  S / K
}

test_that("stdf reproduces the worked values and edge cases", {
  NAi <- NA_integer_
  # Each expected value was worked by hand from the case analysis (u, v
  # and each pair's term) in binary64, or is a closed form noted beside it.
  cases <- list(
    list("antitone ranks, k = 2",      1:5, 5:1, 5L, 2L, 1.0),
    list("3 pairs, k = n",             c(3L, 1L, 2L), c(1L, 3L, 2L), 3L, 3L, 0.8240740740740741),
    list("one pair: 1 - 1/4",          1L, 1L, 1L, 1L, 0.75),
    list("summation order: not 77/108",1:3, c(1L, 3L, 2L), 3L, 3L, 0.7129629629629631),
    list("repeated ranks",             c(4L, 4L, 4L, 4L), c(1L, 1L, 4L, 4L), 4L, 2L, 1.6875),
    list("k < 0",                      1:3, 1:3, 3L, -2L, -0.40625),
    list("ranks above n",              c(5L, 6L), c(7L, 0L), 2L, 1L, -5.75),
    list("ranks 0 and below",          c(0L, -5L), 1:2, 2L, 1L, 0.5),
    list("R's NA is -2^31",            c(NAi, 1L), 1:2, 2L, 2L, 0.53125),
    list("n = 0, k > 0: +0/k",         integer(0), integer(0), 0L, 3L, 0),
    list("n < 0, k < 0: +0/k = -0",    integer(0), integer(0), -4L, -1L, -0),
    list("n = 0, k = 0: 0/0",          integer(0), integer(0), 0L, 0L, NaN),
    list("k = 0, ranks in 1..n: 0/0",  1:3, 3:1, 3L, 0L, NaN),
    list("k = 0, both ranks above n",  c(1L, 4L), c(2L, 5L), 2L, 0L, NaN),
    list("k = 0, one rank above n",    c(1L, 4L), c(2L, 1L), 2L, 0L, Inf)
  )
  got <- vapply(cases, function(c) call_stdf(c[[2]], c[[3]], c[[4]], c[[5]]), 0)
  want <- vapply(cases, `[[`, 0, 6)
  expect_bits(got, want, vapply(cases, `[[`, "", 1))
  # The exact integral 77/108 rounds to another double, which is what the
  # min-product form gives: the order of operations is visible.
  expect_false(same_bits(call_stdf(1:3, c(1L, 3L, 2L), 3L, 3L), 77 / 108))
})

test_that("stdf reads only the first n ranks", {
  base <- call_stdf(c(3L, 1L, 2L), c(1L, 3L, 2L), 3L, 3L)
  longer <- call_stdf(c(3L, 1L, 2L, 9L, NA, -7L), c(1L, 3L, 2L, 100L, 0L, NA), 3L, 3L)
  expect_bits(longer, base)
})

test_that("stdf agrees bit for bit with the reference on random and hostile inputs", {
  set.seed(20261222)
  big <- .Machine$integer.max
  one_case <- function() {
    n <- sample(c(-2L, 0L, 1L, 2L, 3L, 7L, 8L, 9L, 31L, 64L, 65L), 1L)
    m <- max(n, 0L)
    extra <- sample(0:3, 1L)
    draw <- function() {
      switch(sample(4L, 1L),
             sample.int(max(m, 1L), m + extra, replace = m + extra > max(m, 1L)),
             sample(-3L:(m + 3L), m + extra, replace = TRUE),
             sample(c(NA, -big, big, 0L, 1L, m, m + 1L), m + extra, replace = TRUE),
             rep(max(m, 1L), m + extra))
    }
    k <- sample(c(-3L, -1L, 0L, 1L, 2L, m - 1L, m, m + 1L, big, -big, NA,
                  sample.int(max(m, 1L), 1L)), 1L)
    list(draw(), draw(), n, k)
  }
  cases <- replicate(3000L, one_case(), simplify = FALSE)
  got <- vapply(cases, function(c) call_stdf(c[[1]], c[[2]], c[[3]], c[[4]]), 0)
  want <- vapply(cases, function(c) ref_stdf(c[[1]], c[[2]], c[[3]], c[[4]]), 0)
  expect_bits(got, want)
})

test_that("stdf sums 10^5 terms in index order, neither compensated nor extended", {
  set.seed(7)
  n <- 100003L
  x <- rnorm(n)
  y <- x + rnorm(n)
  r1 <- rank(x, ties.method = "first")
  r2 <- rank(y, ties.method = "first")
  k <- 3001L
  got <- call_stdf(r1, r2, n, k)
  expect_bits(got, ref_stdf(r1, r2, n, k))
  # The same terms summed in extended precision (sum()) give another
  # double, so this sample does tell the summation orders apart.
  u <- (n + 0.5 - r1) / k; v <- (n + 0.5 - r2) / k
  term <- ifelse(u < 1 & v < 1, ((1 - u) + (1 - v)) - ((1 - v) * (1 - u)),
                 ifelse(u < 1, 1 - u, ifelse(v < 1, 1 - v, 0)))
  expect_false(same_bits(got, sum(term) / k))
  expect_equal(got, sum(term) / k, tolerance = 1e-12)
})
