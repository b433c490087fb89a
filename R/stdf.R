# The empirical stable tail dependence function of a bivariate sample.
#
#   lhat(x, y) = (1/k) #{ i : r1_i > n + 1/2 - k x  or  r2_i > n + 1/2 - k y },
#
# with (r1_i, r2_i) the ranks of the pairs within each variable, and its
# integral over the unit square, computed by the native routine from ranks.

# The sample as two numeric columns: x and y, or a two-column x.
sample_pairs <- function(x, y, na.rm, xname = "x") {
  if (is.null(y)) {
    if (!(is.matrix(x) || is.data.frame(x)) || NCOL(x) != 2L)
      stop_arg("`", xname, "` must be a two-column matrix or data frame when `y` ",
               "is missing; it has ", NCOL(x), " column", if (NCOL(x) != 1L) "s")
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
      stop_arg(names[j], " must be numeric, not ", class(v)[1L])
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
  list(x = x, y = y)
}

# Ranks 1..n of v (larger value, larger rank), exact for at least the m
# largest values.  The other ranks, all at most n - m, are returned as 1:
# with k <= m they lie outside the tail, where the integrand of lhat
# neither reads nor needs them, so lhat and its integral are unchanged.
#
# The exact ranks are found among candidates {i : v_i >= t}, a set closed
# upwards, so that the rank of a candidate is (n - #candidates) plus its
# rank among the candidates.  t comes from a strided subsample; if it
# gives fewer than m candidates, all of v is ranked.  Every path is a
# radix ordering, linear in n.
rank_top <- function(v, m, ties) {
  n <- length(v)
  cand <- if (m < n) top_candidates(v, m)
  if (is.null(cand)) {
    cand <- seq_len(n)
    vc <- v
  } else {
    vc <- v[cand]
  }
  nc <- length(vc)
  base <- n - nc
  rc <- integer(nc)
  if (ties == "last") {
    # Descending and stable: of tied values the earlier gets the larger rank.
    o <- order(vc, decreasing = TRUE, method = "radix")
    rc[o] <- seq.int(n, base + 1L)
  } else {
    o <- if (ties == "random") order(vc, sample.int(nc), method = "radix")
         else order(vc, method = "radix")
    pos <- seq_len(nc)
    if (ties == "min" || ties == "max") {
      s <- vc[o]
      first <- c(TRUE, s[-1L] != s[-nc])
      start <- which(first)
      group <- cumsum(first)
      pos <- if (ties == "min") start[group] else c(start[-1L] - 1L, nc)[group]
    }
    rc[o] <- base + pos
  }
  # A candidate set of all n indices is 1..n in order.
  if (nc == n) return(rc)
  r <- rep.int(1L, n)
  r[cand] <- rc
  r
}

# Indices of a set {i : v_i >= t} with at least m elements and not many
# more, or NULL when a subsample gives no such t cheaply.
top_candidates <- function(v, m) {
  n <- length(v)
  # Below this size a full radix ordering is as quick as any shortcut.
  if (n < 65536L || m > n / 4) return(NULL)
  step <- n %/% 16384L
  sub <- sort(v[seq.int(1L, n, by = step)], method = "radix")
  ns <- length(sub)
  # Aim below the sample quantile by 5 binomial standard deviations (and
  # 16 places), so that a sample in random order yields enough candidates
  # with overwhelming probability; the check below catches the rest.
  q <- m / n
  j <- floor(ns * (1 - q) - 5 * sqrt(ns * q * (1 - q)) - 16)
  if (j < 1) return(NULL)
  cand <- which(v >= sub[j])
  if (length(cand) < m) NULL else cand
}

# stdf for each k from one ranking: ranks exact for the top max(k) serve
# every smaller k.
stdf_ks <- function(x, y, ks, ties) {
  n <- length(x)
  r1 <- rank_top(x, max(ks), ties)
  r2 <- rank_top(y, max(ks), ties)
  vapply(ks, function(k) .C(C_stdf, r1, r2, n, k, out = double(1))$out, 0)
}

stdf <- function(x, y, k, ties.method = "first", na.rm = FALSE) {
  p <- sample_pairs(x, if (!missing(y)) y, na.rm)
  n <- length(p$x)
  k <- check_k(k, n)
  stdf_ks(p$x, p$y, k, check_ties(ties.method))
}

ellemp <- function(x, y, data, k, ties.method = "first", na.rm = FALSE) {
  x <- check_nonneg(x, "x")
  y <- check_nonneg(y, "y")
  p <- sample_pairs(data, NULL, na.rm, xname = "data")
  n <- length(p$x)
  k <- check_k(k, n)
  ties <- check_ties(ties.method)
  v <- recycle(x, y)
  x <- v[[1L]]; y <- v[[2L]]
  m <- length(x)
  r1 <- rank_top(p$x, n, ties)
  r2 <- rank_top(p$y, n, ties)
  # Pair i counts at (x, y) when r1_i > n + 1/2 - k x or r2_i > n + 1/2 - k y.
  c1 <- n + 0.5 - k * x
  c2 <- n + 0.5 - k * y
  count <- vapply(seq_len(m), function(j) {
    if (is.na(c1[j]) || is.na(c2[j])) NA_real_
    else sum(r1 > c1[j] | r2 > c2[j])
  }, 0)
  count / k
}
