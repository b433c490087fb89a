# The empirical stable tail dependence function of a bivariate sample,
#
#   lhat(x, y) = (1/k) #{ i : r1_i > n + 1/2 - k x  or  r2_i > n + 1/2 - k y },
#
# with (r1_i, r2_i) the ranks of the pairs within each variable, and its
# integral over the unit square, computed by the native routine from ranks.

# The sample as two numeric columns: x and y, or a two-column x.
sample_pairs <- function(x, y, na.rm, xname = "x") {
  if (is.null(y)) {
    if (!(is.matrix(x) || is.data.frame(x)))
      stop_arg("`", xname, "` must be a two-column matrix or data frame",
               if (xname == "x") " when `y` is missing", ", not ", show_value(x))
    if (NCOL(x) != 2L)
      stop_arg("`", xname, "` must be a two-column matrix or data frame",
               if (xname == "x") " when `y` is missing", "; it has ", NCOL(x), " column",
               if (NCOL(x) != 1L) "s")
    if (is.data.frame(x)) {
      y <- x[[2L]]; x <- x[[1L]]
    } else {
      y <- x[, 2L]; x <- x[, 1L]
    }
    names <- paste0("column ", 1:2, " of `", xname, "`")
  } else {
    if (is.matrix(x) && NCOL(x) != 1L || is.data.frame(x))
      stop_arg("`x` must be a vector when `y` is given")
    names <- c("`x`", "`y`")
  }
  for (j in 1:2) {
    v <- if (j == 1L) x else y
    if (!is.numeric(v))
      stop_arg(names[j], " must be numeric, not ", show_value(v))
  }
  x <- as.double(x); y <- as.double(y)
  if (length(x) != length(y))
    stop_arg(names[1], " and ", names[2], " must have the same length, not ",
             length(x), " and ", length(y))
  if (anyNA(x) || anyNA(y)) {
    incomplete <- is.na(x) | is.na(y)
    if (!isTRUE(na.rm))
      stop_arg(names[1], " and ", names[2], " contain missing values (NA or NaN) in ",
               sum(incomplete), " pair(s); use na.rm = TRUE to drop incomplete pairs")
    x <- x[!incomplete]; y <- y[!incomplete]
  }
  if (length(x) < 2L)
    stop_arg("the sample must have at least 2 complete pairs, not ", length(x))
  if (length(x) > .Machine$integer.max)
    stop_arg("the sample must have at most ", .Machine$integer.max, " pairs")
  check_varies(x, names[1]); check_varies(y, names[2])
  list(x = x, y = y)
}

# The tail of a ranked sample for every k up to K: the pairs with a rank
# above n - K in either variable, in index order.  The others add nothing
# to the integral for any k <= K.
rank_tail <- function(x, y, K, ties) {
  n <- length(x)
  t1 <- rank_top(x, K, ties, full = FALSE)
  t2 <- rank_top(y, K, ties, full = FALSE)
  tail_of(t1, t2, n, ties)
}

# The tail from the tops of two variables (rank_top with full = FALSE).
tail_of <- function(t1, t2, n, ties) {
  keep <- sort(unique(c(t1$i, t2$i)), method = "radix")
  tail <- list(r1 = rank_at(t1, keep), r2 = rank_at(t2, keep), n = n)
  if (ties == "expected") {
    h1 <- rank_at(t1, keep, "hi"); h2 <- rank_at(t2, keep, "hi")
    # Without a tie among these ranks each is the only one its observation
    # can take, and the plain ranks serve.
    if (any(h1 != tail$r1) || any(h2 != tail$r2)) {
      tail$h1 <- h1
      tail$h2 <- h2
    }
  }
  tail
}

# With "expected" ties, the mean of min(u, 1) = min((n + 1/2 - p)/k, 1)
# over the ranks p = lo..hi of an observation's tied group: 1 for the
# ranks up to n - k, an arithmetic series above.  Without a tie it is
# min(u, 1) itself.
mean_min_u <- function(lo, hi, n, k) {
  below <- pmax(0, pmin(hi, n - k) - lo + 1)
  a <- pmax(lo, n - k + 1)
  c <- pmax(0, hi - a + 1)
  (below + c * (n + 0.5 - (a + hi) / 2) / k) / (hi - lo + 1)
}

# P(rank <= c) for each observation: 0 or 1, or with "expected" ties
# (hi given) the share of its group's ranks lo..hi that are at most c.
p_below <- function(lo, hi, c) {
  if (is.null(hi)) return(as.double(lo <= c))
  pmin(pmax((floor(c) - lo + 1) / (hi - lo + 1), 0), 1)
}

# The integral for one k from the tail.  The routine gets only the m pairs
# with a rank above n - k, their ranks shifted by n - m and n' = m: the
# differences n' + 1/2 - r', hence u, v and the order of the terms, are
# those of the whole sample, so the result is bit for bit the same.
# Mid-ranks that are not whole numbers take the same formula in R.
#
# With "expected" ties, random tie-breaking permutes the ranks of the two
# variables independently, so the mean of a pair's term 1 - min(u, 1)
# min(v, 1) is 1 - E min(u, 1) E min(v, 1); where a tied group reaches the
# tail the integral is (1/k) times the sum of these, added in increasing
# order so that the result does not depend on the order of the rows.
stdf_tail <- function(tail, k) {
  n <- tail$n
  h1 <- if (is.null(tail$h1)) tail$r1 else tail$h1
  h2 <- if (is.null(tail$h2)) tail$r2 else tail$h2
  keep <- h1 > n - k | h2 > n - k
  r1 <- tail$r1[keep]; r2 <- tail$r2[keep]
  if (!is.null(tail$h1)) {
    h1 <- h1[keep]; h2 <- h2[keep]
    if (any(h1 > n - k & h1 != r1) || any(h2 > n - k & h2 != r2)) {
      term <- 1 - mean_min_u(r1, h1, n, k) * mean_min_u(r2, h2, n, k)
      return(sum(sort(term)) / k)
    }
    # No tied group reaches the tail: each tail rank is the only one its
    # observation can take, and lo stands outside the tail elsewhere.
  }
  if (is.double(r1) && (any(r1 != trunc(r1)) || any(r2 != trunc(r2))))
    return(stdf_sum(r1, r2, n, k))
  m <- length(r1)
  shift <- n - m
  .C(C_stdf, as.integer(r1 - shift), as.integer(r2 - shift), as.integer(m), as.integer(k),
     out = double(1))$out
}

# The routine's arithmetic on real ranks: u = (n + 1/2 - r1)/k and
# v = (n + 1/2 - r2)/k, the same case analysis for each pair's term, and
# the terms added in index order.  The loop keeps the sum in binary64
# (sum() and cumsum() accumulate in extended precision); it runs over the
# tail pairs only.
stdf_sum <- function(r1, r2, n, k) {
  h <- n + 0.5
  K <- as.double(k)
  u <- (h - r1) / K
  v <- (h - r2) / K
  iu <- u < 1; iv <- v < 1
  term <- numeric(length(u))
  both <- iu & iv
  term[both] <- ((1 - u[both]) + (1 - v[both])) - ((1 - v[both]) * (1 - u[both]))
  term[iu & !iv] <- 1 - u[iu & !iv]
  term[iv & !iu] <- 1 - v[iv & !iu]
  S <- 0
  for (t in term[iu | iv]) S <- S + t
  S / K
}

# stdf for each k from one ranking: ranks exact for the top max(k) serve
# every smaller k.
stdf_ks <- function(x, y, ks, ties) {
  tail <- rank_tail(x, y, max(ks), ties)
  vapply(ks, function(k) stdf_tail(tail, k), 0)
}

stdf <- function(x, y, k, ties.method = "expected", na.rm = FALSE) {
  p <- sample_pairs(x, if (!missing(y)) y, na.rm)
  n <- length(p$x)
  k <- check_k(k, n)
  stdf_ks(p$x, p$y, k, check_ties(ties.method))
}

ellemp <- function(x, y, data, k, ties.method = "expected", na.rm = FALSE) {
  v <- check_recycle(list(x = check_nonneg(x, "x"), y = check_nonneg(y, "y")))
  x <- v[[1L]]; y <- v[[2L]]
  p <- sample_pairs(data, NULL, na.rm, xname = "data")
  n <- length(p$x)
  k <- check_k(k, n)
  ties <- check_ties(ties.method)
  # Pair i counts at (x, y) when r1_i > n + 1/2 - k x or r2_i > n + 1/2 - k y.
  # Only ranks above n + 1/2 - k max(x, y) over the finite points can
  # count, so ranks are needed exactly for the top m and only the pairs
  # with such a rank are looked at.
  fin <- c(x[is.finite(x)], y[is.finite(y)])
  m <- min(n, ceiling(k * max(c(0, fin))) + 1L)
  tail <- rank_tail(p$x, p$y, m, ties)
  c1 <- n + 0.5 - k * x
  c2 <- n + 0.5 - k * y
  count <- vapply(seq_along(x), function(j) {
    if (is.na(c1[j]) || is.na(c2[j])) NA_real_
    else if (c1[j] == -Inf || c2[j] == -Inf) n       # every pair counts
    else sum(1 - p_below(tail$r1, tail$h1, c1[j]) * p_below(tail$r2, tail$h2, c2[j]))
  }, 0)
  count / k
}
