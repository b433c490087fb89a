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
    # Sizes around the scan's blocks of 64 pairs and lanes of 4.
    n <- sample(c(-2L, 0L, 1:5, 7:9, 15:17, 31:33, 63:65, 127:129, 191:193, 300L), 1L)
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

test_that("stdf finds tail pairs at every place of the scan's blocks", {
  # n = 261: four blocks of 64 pairs and 5 left over; with k = 3 the tail
  # ranks are those above 258.  Block 1 has tail pairs on its first and
  # last lane; block 2 on every lane; block 3 on 24 lanes and block 4 on 25
  # (either side of the switch to whole-block sums); the remainder on its
  # last pair.  Tail ranks include ranks above n; R's NA stands outside.
  set.seed(8)
  n <- 261L
  r1 <- rep(1L, n); r2 <- sample(c(2L, NA), n, replace = TRUE)
  tail_at <- c(1, 64, 65:128, 129 + 2 * (0:23), 193 + 0:24, 261)
  tail_rank <- sample(259:262, length(tail_at), replace = TRUE)
  second <- runif(length(tail_at)) < 0.4
  r1[tail_at[!second]] <- tail_rank[!second]
  r2[tail_at[second]] <- tail_rank[second]
  r2[tail_at[seq(1, length(tail_at), by = 5)]] <- 260L   # both ranks in the tail
  for (k in c(1:4, 24L, 258:262)) {
    expect_bits(call_stdf(r1, r2, n, k), ref_stdf(r1, r2, n, k), paste("k =", k))
  }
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
  # The same terms summed in reverse order give another double, so this
  # sample does tell summation orders apart.
  u <- (n + 0.5 - r1) / k; v <- (n + 0.5 - r2) / k
  term <- ifelse(u < 1 & v < 1, ((1 - u) + (1 - v)) - ((1 - v) * (1 - u)),
                 ifelse(u < 1, 1 - u, ifelse(v < 1, 1 - v, 0)))
  backwards <- 0
  for (t in rev(term)) backwards <- backwards + t
  expect_false(same_bits(got, backwards / k))
  expect_equal(got, backwards / k, tolerance = 1e-12)
})

# The R function stdf(): ranking, validation and missing values.

# The rows in the order the tail is summed: by the rank of the first
# variable, ties broken by the rank of the second, every rank of at most
# n - k (outside the tail, where each gives the same term) counting as
# equal.
tail_order <- function(r1, r2, k) {
  n <- length(r1)
  order(pmax(r1, n - k), pmax(r2, n - k))
}

# The routine on base R's ranks of the whole sample, rows in that order.
routine_on_ranks <- function(x, y, k, ties) {
  r1 <- rank(x, ties.method = ties); r2 <- rank(y, ties.method = ties)
  o <- tail_order(r1, r2, k)
  call_stdf(r1[o], r2[o], length(x), k)
}

test_that("stdf() equals the routine on base R's ranks, for each ties method", {
  set.seed(11)
  # Rounded values: many ties; sizes below and above the subsample shortcut.
  for (n in c(2L, 7L, 500L, 70000L, 300001L)) {
    x <- round(rnorm(n), 1); y <- round(x + rnorm(n), 1)
    ks <- unique(pmax(1L, c(1L, n %/% 1000L, n %/% 50L, n %/% 5L, n - 1L, n)))
    for (ties in c("first", "last", "min", "max")) for (k in ks) {
      expect_bits(stdf(x, y, k, ties.method = ties), routine_on_ranks(x, y, k, ties),
                  sprintf("n = %d, k = %d, %s", n, k, ties))
    }
  }
})

test_that("mid-ranks give the routine's formula on base R's average ranks", {
  set.seed(15)
  # Reference: the step-by-step formula on rank(ties.method = "average"),
  # whose tied groups of even size have ranks ending in 1/2.
  for (n in c(3L, 40L, 2000L, 70001L)) {
    x <- round(rnorm(n), 1); y <- round(x + rnorm(n), 1)
    r1 <- rank(x); r2 <- rank(y)
    for (k in unique(pmax(1L, c(1L, n %/% 40L, n %/% 3L, n)))) {
      o <- tail_order(r1, r2, k)
      # A tied top group of 2k values or more empties the tail (refused).
      if (max(r1) <= n + 0.5 - k || max(r2) <= n + 0.5 - k) next
      expect_bits(stdf(x, y, k, ties.method = "average"), ref_stdf(r1[o], r2[o], n, k),
                  sprintf("n = %d, k = %d", n, k))
    }
  }
  # Ties in one variable only: mid-ranks ending in 1/2 there, whole ranks
  # in the other.
  x <- c(1.12, -1.03, -0.52, 0.01); y <- c(1, 2, 0, 0)
  for (k in 2:4) {
    o <- tail_order(rank(x), rank(y), k)
    expect_bits(stdf(x, y, k, ties.method = "average"), ref_stdf(rank(x)[o], rank(y)[o], 4L, k))
    o <- tail_order(rank(y), rank(x), k)
    expect_bits(stdf(y, x, k, ties.method = "average"), ref_stdf(rank(y)[o], rank(x)[o], 4L, k))
  }
  # Without ties mid-ranks are the ranks, and the routine's value is kept.
  x <- rnorm(500); y <- x + rnorm(500)
  for (ties in c("average", "expected"))
    expect_bits(stdf(x, y, 50, ties.method = ties), stdf(x, y, 50, ties.method = "first"))
  # The routine itself on mid-ranks that happen to be whole numbers.
  x <- c(1, 1, 1, 2, 3, 4); y <- c(6, 5, 4, 3, 2, 1)
  expect_bits(stdf(x, y, 4, ties.method = "average"), routine_on_ranks(x, y, 4L, "average"))
})

# Every way of breaking the ties of v by position: a matrix with one
# ranking per column.
all_tie_breaks <- function(v) {
  perms <- function(m) if (m == 1L) matrix(1L) else
    do.call(rbind, lapply(seq_len(m), function(i) cbind(i, perms(m - 1L) + (perms(m - 1L) >= i))))
  lo <- rank(v, ties.method = "min")
  out <- matrix(lo, length(v), 1L)
  for (g in unique(lo[duplicated(lo)])) {
    idx <- which(lo == g)
    P <- perms(length(idx))
    out <- do.call(cbind, lapply(seq_len(ncol(out)), function(c)
      vapply(seq_len(nrow(P)), function(p) { r <- out[, c]; r[idx] <- g - 1L + P[p, ]; r },
             integer(length(v)))))
  }
  out
}

test_that("expected ties are the mean over every random tie-breaking", {
  # Reference: the routine on each of the 3! 2! x 2! 2! tie-breakings of a
  # small sample with tied groups inside, across and outside the tail.
  x <- c(5, 5, 5, 1, 2, 9, 9, 3, 4, 0)
  y <- c(7, 1, 7, 6, 6, 2, 8, 0, 3, 4)
  X <- all_tie_breaks(x); Y <- all_tie_breaks(y)
  expect_identical(c(ncol(X), ncol(Y)), c(12L, 4L))
  n <- length(x)
  for (k in 1:n) {
    vals <- outer(seq_len(ncol(X)), seq_len(ncol(Y)),
                  Vectorize(function(a, b) call_stdf(X[, a], Y[, b], n, k)))
    expect_equal(stdf(x, y, k), mean(vals), tolerance = 1e-14, label = paste("k =", k))
  }
  # lhat at points inside and beyond the unit square likewise.
  px <- c(0.3, 1, 0.55, 1.7, 0); py <- c(0.3, 0.2, 1, 0.9, 2)
  for (k in c(2L, 4L, 7L)) {
    lh <- function(r1, r2) vapply(seq_along(px), function(j)
      sum(r1 > n + 0.5 - k * px[j] | r2 > n + 0.5 - k * py[j]) / k, 0)
    ref <- Reduce(`+`, lapply(seq_len(ncol(X)), function(a) Reduce(`+`, lapply(seq_len(ncol(Y)),
      function(b) lh(X[, a], Y[, b]))))) / (ncol(X) * ncol(Y))
    expect_equal(ellemp(px, py, cbind(x, y), k), ref, tolerance = 1e-14, label = paste("k =", k))
  }
})

test_that("every fit is bit-identical under any permutation of the rows, tied or not", {
  skip_in_reruns()
  # The tail reaches the routine in an order fixed by the ranks, so sums
  # run alike however the rows come.  Samples: untied, rounded (ties in
  # the tail), and above the subsample shortcut; permutations: reversed,
  # random, and sorted by either variable.
  set.seed(16)
  samples <- list(untied = rsmith2(3000, 1), rounded = round(rsmith2(3000, 1), 1),
                  large = rsmith2(70000, 0.7))
  perms <- function(z) list(reversed = nrow(z):1, random = sample(nrow(z)),
                            by_x = order(z[, 1], decreasing = TRUE), by_y = order(z[, 2]))
  t <- c(0.1, 0.5, 1, 1.5); s <- c(1, 0.3, 1, 0.8)
  for (name in names(samples)) {
    z <- samples[[name]]
    ks <- c(30, 150, 600)
    base <- list(stdf = vapply(ks, function(k) stdf(z, k = k), 0),
                 ellemp = ellemp(t, s, z, 150),
                 fit = fitsmith2(z, k = ks)[c("a", "empirical", "eta")],
                 taildep = as.data.frame(unclass(taildep(z, u = c(0.5, 0.9, 0.99)))))
    f <- fitsmith2(z, k = 150)
    set.seed(3); base$gof <- gof(f, R = 9)[c("statistic", "p.value", "null")]
    for (p in names(perms(z))) {
      zp <- z[perms(z)[[p]], ]
      what <- paste(name, p)
      expect_bits(vapply(ks, function(k) stdf(zp, k = k), 0), base$stdf, rep(what, 3))
      expect_bits(ellemp(t, s, zp, 150), base$ellemp, rep(what, 4))
      expect_identical(fitsmith2(zp, k = ks)[c("a", "empirical", "eta")], base$fit, label = what)
      expect_identical(as.data.frame(unclass(taildep(zp, u = c(0.5, 0.9, 0.99)))), base$taildep,
                       label = what)
      set.seed(3)
      expect_identical(gof(fitsmith2(zp, k = 150), R = 9)[c("statistic", "p.value", "null")],
                       base$gof, label = what)
    }
  }
  # Breaking ties by position does depend on the order: this sample tells.
  z <- samples$rounded
  expect_gt(abs(stdf(z[3000:1, ], k = 150, ties.method = "first") -
                  stdf(z, k = 150, ties.method = "first")), 1e-6)
})

test_that("an empty tail is refused, with the reason and the way out", {
  # Three levels, 100 pairs each: under mid-ranks the top group shares the
  # rank 250.5, not above n + 1/2 - k = 270.5 for k = 30; under "min" its
  # rank 201.  "expected" gives each tied value its share of the tail.
  x <- rep(1:3, length.out = 300); y <- rep(c(2, 3, 1), length.out = 300)
  for (ties in c("average", "min")) {
    msg <- paste0("with ties.method = \"", ties, "\" the tail of the first variable is empty")
    expect_error(stdf(x, y, 30, ties.method = ties), msg, fixed = TRUE)
    expect_error(ellemp(1, 1, cbind(x, y), 30, ties.method = ties), msg, fixed = TRUE)
    expect_error(fitsmith2(x, y, k = c(30, 40), ties.method = ties), "empty for k = 30, 40",
                 fixed = TRUE)
  }
  expect_error(stdf(x, y, 30, ties.method = "average"), "use ties.method = \"expected\"", fixed = TRUE)
  # At the edge: for k = 50 the mid-rank 250.5 equals n + 1/2 - k, so
  # u = 1 for the whole group and the tail is empty; from k = 51 it is not.
  expect_error(stdf(x, y, 50, ties.method = "average"), "is empty for k = 50", fixed = TRUE)
  expect_identical(stdf(x, y, 51, ties.method = "average"),
                   ref_stdf(rank(x), rank(y), 300, 51))
  # With a tail left on each side, or with "expected", the values stay in
  # the range of l: stdf in [2/3, 1], lhat(1, 1) in [1, 2].
  expect_true(all(vapply(c(160, 300), function(k) stdf(x, y, k, ties.method = "average"), 0) >= 2 / 3))
  e <- stdf(x, y, 30)
  expect_true(e >= 2 / 3 && e <= 1 + 4 * .Machine$double.eps)
  expect_true(all(ellemp(1, 1, cbind(x, y), c(30)) >= 1))
})

test_that("a tail overfilled by \"max\" is refused, as an empty one is", {
  # The same three levels: under "max" the top group of 100 shares the rank
  # 300, so for k < 100 all of it is in the tail and lhat(1, 0) = 100/k.
  x <- rep(1:3, length.out = 300); y <- rep(c(2, 3, 1), length.out = 300)
  msg <- "with ties.method = \"max\" the tail of the first variable is overfull for k = 30"
  expect_error(stdf(x, y, 30, ties.method = "max"), msg, fixed = TRUE)
  expect_error(ellemp(1, 1, cbind(x, y), 30, ties.method = "max"), msg, fixed = TRUE)
  expect_error(fitsmith2(x, y, k = c(30, 40), ties.method = "max"), "overfull for k = 30, 40",
               fixed = TRUE)
  expect_error(fitev2(x, y, k = 30, model = "log", ties.method = "max"), msg, fixed = TRUE)
  expect_error(stdf(seq_along(x), x, 30, ties.method = "max"),
               "the tail of the second variable is overfull", fixed = TRUE)
  expect_error(stdf(x, y, 99, ties.method = "max"), "or a k of at least 100", fixed = TRUE)
  # From k = 100 the group no longer exceeds the tail: not refused, the
  # routine's value on max ranks.
  expect_identical(stdf(x, y, 100, ties.method = "max"),
                   ref_stdf(rank(x, ties.method = "max"), rank(y, ties.method = "max"), 300, 100))
})

test_that("ranks are exact in the tail whatever the order of the data", {
  # Sorted, reversed, constant, and data whose subsample positions (every
  # step-th element) hold the largest values, so the subsample misleads.
  n <- 200003L
  step <- n %/% 16384L
  trap <- rep(0, n); trap[seq.int(1L, n, by = step)] <- 1e9 + seq_along(seq.int(1L, n, by = step))
  layouts <- list(sorted = as.double(seq_len(n)), reversed = as.double(rev(seq_len(n))),
                  constant = rep(1, n), trap = trap,
                  infinite = c(rep(-Inf, 1000), rnorm(n - 2000), rep(Inf, 1000)))
  for (name in names(layouts)) for (m in c(1L, 100L, 2000L, 40000L)) {
    v <- layouts[[name]]
    for (ties in c("first", "last", "min", "max")) {
      r <- merovane:::rank_top(v, m, ties)
      full <- rank(v, ties.method = ties)
      tail <- full > n - m
      expect_identical(r[tail], as.integer(full[tail]), label = paste(name, m, ties))
      expect_true(all(r[!tail] <= n - m), label = paste(name, m, ties))
    }
  }
})

test_that("a candidate set cut down to a shallower depth ranks the tail as the full one", {
  # Reference: base rank() on the whole sample.  The cut falls inside a
  # tied group in "rounded" and "block" (a group of 500 straddling every m).
  set.seed(21)
  n <- 100000L
  layouts <- list(untied = rnorm(n), rounded = round(rnorm(n), 2),
                  block = c(rnorm(n - 1000L), rep(10, 500L), 10 + seq_len(500L)))
  for (name in names(layouts)) {
    v <- layouts[[name]]
    full <- lapply(c(first = "first", min = "min", max = "max", average = "average"),
                   function(t) rank(v, ties.method = t))
    for (m in c(200L, 700L)) for (D in c(2000L, n)) {
      cut <- merovane:::trim_top(v, merovane:::sorted_top(v, D), m)
      cv <- v[cut$cand]
      # {i : v_i >= t} for the least value t it holds, and no fewer than m.
      expect_identical(sort(cut$cand), which(v >= min(cv)), label = paste(name, m, D))
      expect_true(length(cv) >= m && !is.unsorted(cv[cut$up]), label = paste(name, m, D))
      for (ties in c("first", "min", "max", "average", "expected")) {
        r <- merovane:::rank_top(v, m, ties, pre = cut)
        ref <- full[[if (ties == "expected") "min" else ties]]
        tail <- ref > n - m
        expect_equal(r[tail], ref[tail], label = paste(name, m, D, ties))
        expect_identical(merovane:::rank_top(v, m, ties, full = FALSE, pre = cut),
                         merovane:::rank_top(v, m, ties, full = FALSE), label = paste(name, m, D, ties))
      }
    }
  }
})

test_that("index lookup finds each index's position on every path", {
  # Reference: a scan of tab for each index of q.  hash_max = 0 forces the
  # radix path, which otherwise needs tables of more than 2^20 entries.
  set.seed(22)
  n <- 4000L
  scan <- function(q, tab) vapply(q, function(i) { p <- which(tab == i); if (length(p)) p else 0L }, 0L)
  for (m in c(0L, 1L, 100L, 1500L)) for (hash_max in c(2^20, 0)) {
    tab <- sample.int(n, m); q <- sample(c(sample(tab, m %/% 2L), sample.int(n, 300L)))
    q <- q[!duplicated(q)]
    expect_identical(merovane:::index_lookup(q, tab, n, hash_max), scan(q, tab),
                     label = paste(m, hash_max))
  }
})

test_that("the mean of min(u, 1) over a tied group's ranks is the average over them", {
  # Reference: the average of min((n + 1/2 - p)/k, 1) over p = lo..hi,
  # term by term; without a tie, the arithmetic series for every
  # observation as it was computed before, to the bit.
  n <- 1000L
  cases <- data.frame(lo = c(1, 990, 991, 500, 980, 995, 1000, 10, 985),
                      hi = c(1, 990, 991, 600, 999, 1000, 1000, 10, 985),
                      k = c(10, 10, 10, 10, 10, 10, 10, 995, 16))
  for (k in unique(cases$k)) {
    r <- cases$k == k
    mu <- merovane:::mean_min_u(cases$lo[r], cases$hi[r], n, k)
    avg <- mapply(function(lo, hi) mean(pmin((n + 0.5 - (lo:hi)) / k, 1)), cases$lo[r], cases$hi[r])
    expect_equal(mu, avg, tolerance = 1e-14, label = paste("k =", k))
    series <- function(lo, hi) {
      below <- pmax(0, pmin(hi, n - k) - lo + 1)
      a <- pmax(lo, n - k + 1)
      c <- pmax(0, hi - a + 1)
      (below + c * (n + 0.5 - (a + hi) / 2) / k) / (hi - lo + 1)
    }
    one <- cases$lo[r] == cases$hi[r]
    expect_bits(mu[one], series(cases$lo[r][one], cases$hi[r][one]))
  }
})

test_that("random tie-breaking gives a permutation within each tie group", {
  set.seed(5)
  v <- sample(1:20, 1000L, replace = TRUE)
  r <- merovane:::rank_top(as.double(v), 1000L, "random")
  expect_setequal(r, 1:1000)
  expect_true(all(r >= rank(v, ties.method = "min") & r <= rank(v, ties.method = "max")))
  set.seed(6); a <- stdf(v, rev(v), 100, ties.method = "random")
  set.seed(6); b <- stdf(v, rev(v), 100, ties.method = "random")
  expect_identical(a, b)
})

test_that("stdf() takes a two-column matrix or data frame, and drops incomplete pairs on request", {
  set.seed(12)
  x <- rnorm(300); y <- x + rnorm(300)
  want <- stdf(x, y, 30)
  expect_identical(stdf(cbind(x, y), k = 30), want)
  expect_identical(stdf(data.frame(a = x, b = y), k = 30), want)
  # NA and NaN are missing; ranking happens after the drop.
  xm <- c(x, NA, 5, NaN); ym <- c(y, 1, NaN, 2)
  expect_identical(stdf(xm, ym, 30, na.rm = TRUE), want)
  # Infinite values are the largest and smallest values.
  xi <- x; xi[which.max(x)] <- Inf; xi[which.min(x)] <- -Inf
  expect_identical(stdf(xi, y, 30), want)
  expect_identical(stdf(as.integer(rank(x)), y, 30), want)
})

test_that("bad input to stdf() and ellemp() is refused with a message naming the rule", {
  x <- c(1, 2, 3, 4); y <- c(4, 3, 1, 2)
  bad <- list(
    list(function() stdf(letters[1:4], y, 2),       "`x` must be numeric"),
    list(function() stdf(x, c(TRUE, FALSE), 2),      "`y` must be numeric"),
    list(function() stdf(cbind(x, x, x), k = 2),     "two-column matrix or data frame"),
    list(function() stdf(x, k = 2),                  "two-column matrix or data frame"),
    list(function() stdf(data.frame(x, letters[1:4]), k = 2), "column 2 of `x` must be numeric"),
    list(function() stdf(cbind(x, y), y, k = 2),     "`x` must be a vector when `y` is given"),
    list(function() stdf(x, y[1:3], 2),              "same length, not 4 and 3"),
    list(function() stdf(1, 2, 1),                   "at least 2 complete pairs, not 1"),
    list(function() stdf(c(1, NA, 3), c(1, 2, NA), 1, na.rm = TRUE), "at least 2 complete pairs, not 1"),
    list(function() stdf(x, y, 0),                   "`k` must be a single whole number in 1..n (here n = 4), not 0"),
    list(function() stdf(x, y, 5),                   "in 1..n (here n = 4), not 5"),
    list(function() stdf(x, y, 1.5),                 "`k` must be a single whole number"),
    list(function() stdf(x, y, c(1, 2)),             "`k` must be a single whole number"),
    list(function() stdf(x, y, NA),                  "`k` must be a single whole number"),
    list(function() stdf(x, y, "2"),                 "`k` must be a single whole number"),
    list(function() stdf(c(x, NA), c(y, 1), 2),      "missing values (NA or NaN) in 1 pair(s); use na.rm = TRUE"),
    list(function() stdf(c(x, 1), c(y, NaN), 2),     "missing values"),
    list(function() stdf(x, y, 2, ties.method = "mean"), "`ties.method` must be one of \"expected\", \"average\""),
    list(function() stdf(x, y, 2, ties.method = NA), "`ties.method` must be one of"),
    list(function() ellemp(0.5, 0.5, cbind(x, y), 9),    "`k` must be a single whole number"),
    list(function() ellemp(-0.5, 0.5, cbind(x, y), 2),   "`x` must be non-negative"),
    list(function() ellemp(0.5, "a", cbind(x, y), 2),    "`y` must be numeric"),
    list(function() ellemp(0.5, 0.5, x, 2),              "`data` must be a two-column matrix"),
    list(function() ellemp(0.5, 0.5, cbind(x, c(1, NA, 2, 3)), 2), "missing values")
  )
  for (b in bad) expect_error(b[[1]](), b[[2]], fixed = TRUE)
})

# Brute force: the definition of lhat, one pair at a time.
ellemp_brute <- function(px, py, data, k) {
  n <- nrow(data)
  r1 <- rank(data[, 1], ties.method = "first"); r2 <- rank(data[, 2], ties.method = "first")
  vapply(seq_along(px), function(j) {
    count <- 0
    for (i in seq_len(n))
      if (r1[i] > n + 0.5 - k * px[j] || r2[i] > n + 0.5 - k * py[j]) count <- count + 1
    count / k
  }, 0)
}

test_that("ellemp() counts the pairs in the tail region", {
  set.seed(13)
  data <- cbind(rnorm(40), rnorm(40))
  px <- c(0, 0.1, 0.5, 1, 1, 2, 0.25, 3)
  py <- c(0, 0.7, 0.5, 0, 1, 2, 1.75, 0)
  expect_identical(ellemp(px, py, data, 10), ellemp_brute(px, py, data, 10))
  # Recycling, NA points and the margins: lhat(x, 0) = (number of r1 > n + 1/2 - kx)/k.
  expect_identical(ellemp(c(0.3, NA), 0, data, 10), c(3 / 10, NA))
  expect_identical(ellemp(numeric(0), 1, data, 10), numeric(0))
})

test_that("ellemp() ranks every pair it needs above k", {
  # n >= 65536, where ranks come from the shortcut over the largest values:
  # points beyond the unit square reach ranks below n - k, and an
  # infinite coordinate counts every pair.  Reference: base R's ranks and
  # a count over the whole sample.
  set.seed(17)
  n <- 70000L
  data <- cbind(rnorm(n), rnorm(n))
  data[, 2] <- data[, 2] + data[, 1]
  k <- 100L
  px <- c(0.5, 1, 1.5, 3, 7.25, 0, 20, Inf, 2)
  py <- c(0.5, 1, 0.2, 3, 0, 9, 20, 1, Inf)
  r1 <- rank(data[, 1]); r2 <- rank(data[, 2])
  want <- vapply(seq_along(px), function(j)
    sum(r1 > n + 0.5 - k * px[j] | r2 > n + 0.5 - k * py[j]) / k, 0)
  expect_identical(ellemp(px, py, data, k), want)
  expect_identical(ellemp(px, py, data, k, ties.method = "first"), want)
})

test_that("the exact integral of ellemp() over the unit square is stdf()", {
  set.seed(14)
  for (k in c(3L, 8L, 25L)) {
    n <- 25L
    data <- cbind(rnorm(n), rnorm(n))
    data[, 2] <- data[, 2] + data[, 1]
    # lhat is constant on the cells cut by the breakpoints (n + 1/2 - r)/k:
    # the sum of value at the cell centre times cell area is the integral.
    b <- (n + 0.5 - seq_len(n)) / k
    cuts <- sort(unique(c(0, 1, b[b > 0 & b < 1])))
    mid <- (cuts[-1] + cuts[-length(cuts)]) / 2
    w <- diff(cuts)
    g <- expand.grid(i = seq_along(mid), j = seq_along(mid))
    vals <- ellemp(mid[g$i], mid[g$j], data, k)
    expect_equal(sum(vals * w[g$i] * w[g$j]), stdf(data, k = k), tolerance = 1e-13,
                 label = paste("k =", k))
  }
})

test_that("a refusal of missing values names only the variables that have them", {
  x <- c(1, 2, 3, 4, 5); y <- c(4, 3, 1, 2, 5)
  na1 <- replace(x, 2, NA); na2 <- replace(y, 4, NaN)
  cases <- list(
    list(quote(stdf(na1, y, 2)), "`x` contains missing values (NA or NaN) in 1 pair(s)"),
    list(quote(stdf(x, na2, 2)), "`y` contains missing values (NA or NaN) in 1 pair(s)"),
    list(quote(stdf(na1, na2, 2)), "`x` and `y` contain missing values (NA or NaN) in 2 pair(s)"),
    list(quote(stdf(cbind(na1, y), k = 2)), "column 1 of `x` contains missing values (NA or NaN) in 1 pair(s)"),
    list(quote(fitsmith2(data.frame(x, na2), k = 2)),
         "column 2 of `x` contains missing values (NA or NaN) in 1 pair(s)"),
    list(quote(taildep(cbind(na1, na2))),
         "column 1 of `x` and column 2 of `x` contain missing values (NA or NaN) in 2 pair(s)"),
    list(quote(fitev2(na1, y, k = 2)), "`x` contains missing values"))
  for (cs in cases) expect_error(eval(cs[[1]]), cs[[2]], fixed = TRUE, label = deparse(cs[[1]]))
})
