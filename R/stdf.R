# The empirical stable tail dependence function of a bivariate sample,
#
#   lhat(x, y) = (1/k) #{ i : r1_i > n + 1/2 - k x  or  r2_i > n + 1/2 - k y },
#
# with (r1_i, r2_i) the ranks of the pairs within each variable, and its
# integral over the unit square, computed by the native routine from ranks.

# The sample as two numeric columns: x and y, or a two-column x.
sample_pairs <- function(x, y, na.rm, xname = "x") {
  vars <- NULL
  if (is.null(y)) {
    if (!(is.matrix(x) || is.data.frame(x)))
      stop_arg("`", xname, "` must be a two-column matrix or data frame",
               if (xname == "x") " when `y` is missing", ", not ", show_value(x))
    if (NCOL(x) != 2L)
      stop_arg("`", xname, "` must be a two-column matrix or data frame",
               if (xname == "x") " when `y` is missing", "; it has ", NCOL(x), " column",
               if (NCOL(x) != 1L) "s")
    vars <- colnames(x)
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
    # Name only the variables that have gaps.
    gappy <- c(anyNA(x), anyNA(y))
    if (!isTRUE(na.rm))
      stop_arg(paste(names[gappy], collapse = " and "), if (all(gappy)) " contain" else " contains",
               " missing values (NA or NaN) in ", sum(incomplete),
               " pair(s); use na.rm = TRUE to drop incomplete pairs")
    x <- x[!incomplete]; y <- y[!incomplete]
  }
  if (length(x) < 2L)
    stop_arg("the sample must have at least 2 complete pairs, not ", length(x))
  if (length(x) > .Machine$integer.max)
    stop_arg("the sample must have at most ", .Machine$integer.max, " pairs")
  # A column whose first and last values differ varies: the full pass of
  # check_varies is needed only when they are equal.
  if (x[1L] == x[length(x)]) check_varies(x, names[1])
  if (y[1L] == y[length(y)]) check_varies(y, names[2])
  # The columns' names, when both have one, match margins to the variables.
  if (length(vars) != 2L || anyNA(vars) || !all(nzchar(vars))) vars <- NULL
  list(x = x, y = y, vars = vars)
}

# The tail of a ranked sample for every k up to K: the pairs with a rank
# above n - K in either variable, in the order of tail_of.  The others add
# nothing to the integral for any k <= K.
rank_tail <- function(x, y, K, ties, pre1 = NULL, pre2 = NULL) {
  n <- length(x)
  t1 <- rank_top(x, K, ties, full = FALSE, pre = pre1)
  t2 <- rank_top(y, K, ties, full = FALSE, pre = pre2)
  tail_of(t1, t2, n, ties)
}

# The tail from the tops of two variables (rank_top with full = FALSE).
# A rank outside a variable's top stands as 1.  The pairs are sorted by
# the rank of the first variable, ties broken by the rank of the second:
# first the pairs only in the second variable's top, then those in the
# first's.  The order depends on the values alone, so that sums over the
# tail do not depend on the order of the rows.
tail_of <- function(t1, t2, n, ties) {
  m1 <- length(t1$i)
  # second(v): the second variable's rank of each top pair of x.
  if (m1 + length(t2$i) > n / 8) {
    # Tops that are a large part of 1..n: tables over 1..n, one scatter
    # and one gather each.
    only2 <- if (m1 < n) {
      inx <- logical(n)
      inx[t1$i] <- TRUE
      which(!inx[t2$i])
    } else integer(0)
    second <- function(v) {
      tab <- rep(if (is.double(v)) 1 else 1L, n)
      tab[t2$i] <- v
      tab[t1$i]
    }
  } else {
    p <- index_lookup(t2$i, t1$i, n)
    hit <- p > 0L
    only2 <- which(!hit)
    q <- integer(m1)
    q[p[hit]] <- which(hit)
    in2 <- q > 0L
    second <- function(v) {
      out <- rep(if (is.double(v)) 1 else 1L, m1)
      out[in2] <- v[q[in2]]
      out
    }
  }
  r2a <- second(t2$r)
  # "expected" ties: hi only where a tied group reaches the top; without
  # one each rank is the only one its observation can take, and the plain
  # ranks serve.
  hi <- ties == "expected" && (!is.null(t1$hi) || !is.null(t2$hi))
  if (hi) {
    if (is.null(t1$hi)) t1$hi <- t1$r
    if (is.null(t2$hi)) t2$hi <- t2$r
    h2a <- second(t2$hi)
  }
  # Within x's top, tied ranks of x are ordered by the rank of y.
  if (is.unsorted(t1$r, strictly = TRUE)) {
    o <- order(t1$r, r2a, method = "radix")
    t1$r <- t1$r[o]; r2a <- r2a[o]
    if (hi) { t1$hi <- t1$hi[o]; h2a <- h2a[o] }
  }
  one <- if (is.double(t1$r)) 1 else 1L
  nb <- length(only2)
  tail <- list(r1 = if (nb) c(rep(one, nb), t1$r) else t1$r,
               r2 = if (nb) c(t2$r[only2], r2a) else r2a, n = n)
  if (hi) {
    tail$h1 <- c(rep(1L, nb), t1$hi)
    tail$h2 <- c(t2$hi[only2], h2a)
  }
  tail
}

# The positions of the tail at k <= K in the order the terms are summed:
# the pairs of the first variable's tail in the order of tail_of, after
# the pairs only in the second's, sorted by its rank.  A rank of at most
# n - k is outside the tail, where every such rank gives the same term,
# so this is the order of tail_of at K = k: the sum does not depend on
# the depth K the tail was ranked to.
tail_at <- function(tail, k) {
  c <- tail$n - k
  h1 <- if (is.null(tail$h1)) tail$r1 else tail$h1
  h2 <- if (is.null(tail$h2)) tail$r2 else tail$h2
  m <- length(h1)
  # h1 does not decrease along the tail: the first variable's tail is a
  # suffix, and the pairs only in the second's lie before it.
  from <- count_at_most(h1, c) + 1L
  b <- which(h2[seq_len(from - 1L)] > c)
  a <- if (from <= m) from:m
  if (is.unsorted(tail$r2[b])) return(c(b[order(tail$r2[b], method = "radix")], a))
  # NULL: every pair, in the order they are.
  if (length(b) == from - 1L) NULL else c(b, a)
}

# With "expected" ties, the mean of min(u, 1) = min((n + 1/2 - p)/k, 1)
# over the ranks p = lo..hi of an observation's tied group: 1 for the
# ranks up to n - k, an arithmetic series above.  Without a tie it is
# min(u, 1) itself: the series below gives those bits for lo = hi, so
# only the tied observations take it.
mean_min_u <- function(lo, hi, n, k) {
  out <- pmin((n + 0.5 - lo) / k, 1)
  t <- which(hi != lo)
  if (!length(t)) return(out)
  lo <- lo[t]; hi <- hi[t]
  below <- pmax(0, pmin(hi, n - k) - lo + 1)
  a <- pmax(lo, n - k + 1)
  c <- pmax(0, hi - a + 1)
  out[t] <- (below + c * (n + 0.5 - (a + hi) / 2) / k) / (hi - lo + 1)
  out
}

# P(rank <= c) for each observation: 0 or 1, or with "expected" ties
# (hi given) the share of its group's ranks lo..hi that are at most c.
p_below <- function(lo, hi, c) {
  if (is.null(hi)) return(as.double(lo <= c))
  pmin(pmax((floor(c) - lo + 1) / (hi - lo + 1), 0), 1)
}

# The integral for one k from the tail.  The routine gets only the m pairs
# with a rank above n - k, in the order of tail_at, their ranks shifted by
# n - m and n' = m: the differences n' + 1/2 - r', hence u and v, are
# those of the whole sample, so the result is bit for bit the routine's on
# the whole sample in that order.  Mid-ranks that are not whole numbers
# take the same formula in R.
#
# With "expected" ties, random tie-breaking permutes the ranks of the two
# variables independently, so the mean of a pair's term 1 - min(u, 1)
# min(v, 1) is 1 - E min(u, 1) E min(v, 1); where a tied group reaches the
# tail the integral is (1/k) times the sum of these, added in increasing
# order so that the result does not depend on the order of the rows.
stdf_tail <- function(tail, k) {
  n <- tail$n
  keep <- tail_at(tail, k)
  pick <- function(v) if (is.null(keep)) v else v[keep]
  r1 <- pick(tail$r1); r2 <- pick(tail$r2)
  if (!is.null(tail$h1)) {
    h1 <- pick(tail$h1); h2 <- pick(tail$h2)
    if (any(h1 > n - k & h1 != r1) || any(h2 > n - k & h2 != r2)) {
      term <- 1 - mean_min_u(r1, h1, n, k) * mean_min_u(r2, h2, n, k)
      return(sum(sort(term)) / k)
    }
    # No tied group reaches the tail: each tail rank is the only one its
    # observation can take, and lo stands outside the tail elsewhere.
  }
  # Mid-ranks come as doubles, in either variable or both.
  half <- function(r) is.double(r) && any(r != trunc(r))
  if (half(r1) || half(r2)) return(stdf_sum(r1, r2, n, k))
  m <- length(r1)
  shift <- n - m
  .C(C_stdf, as.integer(r1 - shift), as.integer(r2 - shift), as.integer(m), as.integer(k),
     out = double(1))$out
}

# The routine's arithmetic on real ranks: u = (n + 1/2 - r1)/k and
# v = (n + 1/2 - r2)/k, the same case analysis for each pair's term, and
# the terms added in the order given.  The loop keeps the sum in binary64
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
stdf_ks <- function(x, y, ks, ties, pre1 = NULL, pre2 = NULL) {
  tail <- rank_tail(x, y, max(ks), ties, pre1, pre2)
  check_tail(tail, ks, ties)
  vapply(ks, function(k) stdf_tail(tail, k), 0)
}

# A variable's tail at k holds the observations with u = (n + 1/2 - r)/k
# below 1.  Ranks that share a tied group's lowest or middle rank can all
# fall at or below n + 1/2 - k when the group is larger than k (or 2k):
# the tail is empty and lhat would count nothing, below any value l can
# take.  Ranks that share the highest rank n of a top group of more than k
# values all fall in it: lhat(x, 0) is then that count over k, above 1 and
# so above any value l can take.  Both are refused, not returned; `what`
# names the two variables in the message.
check_tail <- function(tail, ks, ties, what = c("the first variable", "the second variable")) {
  n <- tail$n
  for (j in 1:2) {
    r <- if (j == 1L) (if (is.null(tail$h1)) tail$r1 else tail$h1)
         else (if (is.null(tail$h2)) tail$r2 else tail$h2)
    top <- if (length(r)) max(r) else -Inf
    empty <- top <= n + 0.5 - ks
    if (any(empty))
      stop_arg("with ties.method = \"", ties, "\" the tail of ",
               what[j], " is empty for k = ",
               paste(ks[empty], collapse = ", "), ": its largest values are tied, and the ",
               "rank they share is not above n + 1/2 - k (n = ", n, "); use ",
               "ties.method = \"expected\", which gives each tied value its share of the ",
               "tail, or a larger k")
    if (ties == "max") {
      m <- sum(r == top)
      over <- m > ks
      if (any(over))
        stop_arg("with ties.method = \"max\" the tail of ",
                 what[j], " is overfull for k = ",
                 paste(ks[over], collapse = ", "), ": its ", m, " largest values are tied, ",
                 "and the rank n they share puts all of them in it (n = ", n, "); use ",
                 "ties.method = \"expected\", which gives each tied value its share of the ",
                 "tail, or a k of at least ", m)
    }
  }
}

stdf <- function(x, y, k, ties.method = "expected", na.rm = FALSE, u = NULL) {
  p <- sample_pairs(x, if (!missing(y)) y, na.rm)
  n <- length(p$x)
  k <- check_k(k_of(if (!missing(k)) k, u, n), n)
  stdf_ks(p$x, p$y, k, check_ties(ties.method))
}

ellemp <- function(x, y, data, k, ties.method = "expected", na.rm = FALSE, u = NULL) {
  v <- check_recycle(list(x = check_nonneg(x, "x"), y = check_nonneg(y, "y")))
  x <- v[[1L]]; y <- v[[2L]]
  p <- sample_pairs(data, NULL, na.rm, xname = "data")
  n <- length(p$x)
  k <- check_k(k_of(if (!missing(k)) k, u, n), n)
  ties <- check_ties(ties.method)
  # Pair i counts at (x, y) when r1_i > n + 1/2 - k x or r2_i > n + 1/2 - k y.
  # Only ranks above n + 1/2 - k max(x, y) over the finite points can
  # count, so ranks are needed exactly for the top m and only the pairs
  # with such a rank are looked at.
  fin <- c(x[is.finite(x)], y[is.finite(y)])
  m <- min(n, ceiling(k * max(c(0, fin))) + 1L)
  tail <- rank_tail(p$x, p$y, m, ties)
  check_tail(tail, k, ties)
  c1 <- n + 0.5 - k * x
  c2 <- n + 0.5 - k * y
  count <- vapply(seq_along(x), function(j) {
    if (is.na(c1[j]) || is.na(c2[j])) NA_real_
    else if (c1[j] == -Inf || c2[j] == -Inf) n       # every pair counts
    else sum(1 - p_below(tail$r1, tail$h1, c1[j]) * p_below(tail$r2, tail$h2, c2[j]))
  }, 0)
  count / k
}
