# Ranks 1..n of a sample (larger value, larger rank), exact for at least
# the m largest values, and the indices of those values (or, with
# full = FALSE, only those indices and their ranks).  The other ranks, all
# at most n - m, are returned as 1: with k <= m they lie outside the tail,
# where the integrand of lhat neither reads nor needs them, so lhat and its
# integral are unchanged.
#
# Ties: "expected" stands for uniformly random tie-breaking averaged over
# all its outcomes: a tied group occupies the ranks lo..hi, and each of
# its members takes each of them with probability 1/(hi - lo + 1).  The
# ranks returned are lo, with hi beside them (full = FALSE) when some
# candidates are tied.  "average" gives each tied group the mean of the
# positions it occupies (mid-ranks, a multiple of 1/2, returned as doubles
# when some are tied); "min" and "max" the lowest and highest.  These four depend only on the values, not on the order of the
# rows.  "first", "last" and "random" break ties by position, as rank()
# does.
#
# The exact ranks are found among candidates {i : v_i >= t}, a set closed
# upwards, so that the rank of a candidate is (n - #candidates) plus its
# rank among the candidates.  t comes from a strided subsample; if it
# gives fewer than m candidates, all of v is ranked.  Every path is a
# radix ordering, linear in n.
rank_top <- function(v, m, ties, full = TRUE, pre = NULL) {
  n <- length(v)
  # pre (from sorted_top, for a depth of at least m): the candidates and
  # their stable increasing order, shared by the callers that rank one
  # variable several ways.
  shared <- !is.null(pre) && !(ties %in% c("last", "random"))
  cand <- if (shared) pre$cand else if (m < n) top_candidates(v, m)
  # The shared ordering comes with the sorted values: no gather of v.
  vc <- if (shared) NULL else if (is.null(cand)) v else v[cand]
  nc <- if (shared) length(pre$up) else length(vc)
  base <- n - nc
  # up: the candidates in increasing order of rank; their ranks are
  # base + pos (and base + hipos, the highest of each tied group).
  if (shared) {
    up <- pre$up
  } else if (ties == "last") {
    # Descending and stable: of tied values the earlier gets the larger rank.
    up <- rev(order(vc, decreasing = TRUE, method = "radix"))
  } else {
    up <- if (ties == "random") order(vc, sample.int(nc), method = "radix")
          else order(vc, method = "radix")
  }
  pos <- hipos <- seq_len(nc)
  tied <- FALSE
  if (ties %in% c("min", "max", "average", "expected")) {
    s <- if (shared) pre$s else vc[up]
    tied <- if (shared) pre$tied else is.unsorted(s, strictly = TRUE)
    if (tied) {
      g <- tied_groups(s)
      if (ties == "average") pos <- as.double(pos)
      pos[g$tp] <- switch(ties, min = , expected = g$start, max = g$end,
                          average = (g$start + g$end) / 2)
      if (ties == "expected") hipos[g$tp] <- g$end
    }
  }
  # The candidates with a rank above n - m: a suffix of up, as the ranks
  # along it do not decrease.  "expected" gives the lowest rank of each
  # tied group, and with full = FALSE also the highest; a group reaching
  # above n - m is top.  They are kept as attribute "top", the tail of
  # every k <= m, found without another pass over n; with full = FALSE
  # they come in increasing order of rank, the order the tail is summed in.
  from <- count_at_most(if (ties == "expected") hipos else pos, n - m - base) + 1L
  j <- if (from <= nc) from:nc else integer(0)
  sel <- if (from == 1L) up else up[j]
  top <- if (nc == n) sel else cand[sel]
  # full = FALSE: only the indices and ranks of the top, without a
  # vector of length n; hi only where a tied group makes it differ.
  if (!full) return(list(i = top, r = base + pos[j], hi = if (ties == "expected" && tied) base + hipos[j]))
  rc <- if (is.double(pos)) double(nc) else integer(nc)
  rc[up] <- base + pos
  # A candidate set of all n indices is 1..n in order.
  if (nc == n) return(structure(rc, top = top))
  r <- if (is.double(rc)) rep.int(1, n) else rep.int(1L, n)
  r[cand] <- rc
  structure(r, top = top)
}

# The places in increasing values s (1..nc) that share their value with
# a neighbour, tp, and the first and last place of the tied group of each:
# only these places change rank under a ties method.  Runs of equal values
# among the places next to an equal neighbour.  (Ranges rather than
# negative subscripts, which build a mask of n.)
tied_groups <- function(s) {
  nc <- length(s)
  eq <- which(s[seq.int(2L, nc)] == s[seq_len(nc - 1L)])
  tp <- sort.int(unique(c(eq, eq + 1L)), method = "radix")
  nt <- length(tp)
  new <- c(TRUE, tp[-1L] - tp[-nt] != 1L | s[tp[-1L]] != s[tp[-nt]])
  gid <- cumsum(new)
  list(tp = tp, start = tp[new][gid], end = c(tp[which(new)[-1L] - 1L], tp[nt])[gid])
}

# Indices of a set {i : v_i >= t} with at least m elements and not many
# more, or NULL when a subsample gives no such t cheaply.
top_candidates <- function(v, m) {
  n <- length(v)
  # Below this size a full radix ordering is as quick as any shortcut.
  if (n < 65536L || m > n / 4) return(NULL)
  step <- n %/% 16384L
  sub <- v[seq.int(1L, n, by = step)]
  if (anyNA(sub)) sub <- sub[!is.na(sub)]
  ns <- length(sub)
  # Aim below the sample quantile by 5 binomial standard deviations (and
  # 16 places), so that a sample in random order yields enough candidates
  # with overwhelming probability; the check below catches the rest.
  q <- m / n
  j <- floor(ns * (1 - q) - 5 * sqrt(ns * q * (1 - q)) - 16)
  if (j < 1) return(NULL)
  # Only the j-th smallest is needed: selection, not a sort (a radix sort
  # of the 16384 values costs ten times as much).
  cand <- which(v >= sort.int(sub, partial = j)[j])
  if (length(cand) < m) NULL else cand
}

# The candidates for the m largest values of v (NULL: all of v), their
# stable increasing order up, and their values in that order, s, with
# whether any two are equal: for rank_top(pre =), tail_ties(pre =),
# trim_top() and the eta test, which would otherwise each gather the
# candidates' values again.
sorted_top <- function(v, m) {
  cand <- if (m < length(v)) top_candidates(v, m)
  vc <- if (is.null(cand)) v else v[cand]
  up <- order(vc, method = "radix")
  s <- vc[up]
  list(cand = cand, up = up, m = m, s = s, tied = is.unsorted(s, strictly = TRUE))
}

# A sorted_top() cut down to the candidates for the m largest values: the
# suffix of its order from the m-th largest value on, widened down to the
# start of the tied group there, so that it is again a set {i : v_i >= t}
# and every rank in it is the same.  It serves a shallower ranking without
# the deeper candidates' passes.
trim_top <- function(v, pre, m) {
  nc <- length(pre$up)
  if (nc <= m) return(pre)
  s <- pre$s
  hi <- nc - m + 1L
  if (pre$tied) {
    # The first place with value t, by bisection: s[lo] < t <= s[hi].
    t <- s[hi]
    lo <- 0L
    while (hi - lo > 1L) {
      mid <- (lo + hi) %/% 2L
      if (s[mid] < t) lo <- mid else hi <- mid
    }
  }
  # The widened set can be every candidate: pre itself.  (Its candidates
  # re-listed in sorted order would, when they are all n indices, be taken
  # for 1..n in the order of the rows.)
  if (hi == 1L) return(pre)
  keep <- pre$up[hi:nc]
  s <- s[hi:nc]
  list(cand = if (is.null(pre$cand)) keep else pre$cand[keep], up = seq_along(keep), m = m,
       s = s, tied = pre$tied && is.unsorted(s, strictly = TRUE))
}

# For each k, the number of observations among the k largest of v whose
# value is shared with another observation: the ties that the ranking of
# the tail has to resolve.
tail_ties <- function(v, ks, pre = NULL) {
  K <- min(max(ks) + 1L, length(v))
  if (is.null(pre)) pre <- sorted_top(v, K)
  # No two candidates equal: no ties among the top K.
  if (!pre$tied) return(vapply(ks, function(k) 0L, 0L))
  top <- rev(pre$s)[seq_len(K)]
  # A value is tied when it equals a neighbour in sorted order; the k-th
  # value may be tied with the (k + 1)-th, just outside the top k.
  eq_next <- c(top[-1L] == top[-K], FALSE)
  tied <- c(FALSE, eq_next[-K]) | eq_next
  cum <- cumsum(tied)
  vapply(ks, function(k) cum[k], 0L)
}

# For each index in q, its position in tab (indices in 1..n without
# repeats), or 0 where it is not there.  A table of at most
# index_hash_max entries is hashed (match()): its hash table then stays
# in cache, and that is quicker than any ordering.  A larger one that is
# a large part of 1..n is binned; else both are put in one radix
# ordering.  O(|q| + |tab|) on every path.
index_hash_max <- 2^20
index_lookup <- function(q, tab, n, hash_max = index_hash_max) {
  m <- length(tab)
  if (m <= hash_max && m <= n / 16) return(match(q, tab, nomatch = 0L))
  if (m > n / 16) {
    bin <- integer(n)
    bin[tab] <- seq_along(tab)
    return(bin[q])
  }
  all <- c(tab, q)
  o <- order(all, method = "radix")          # stable: tab's entry first
  s <- all[o]
  N <- length(all)
  # Neither tab nor q repeats an index: equal neighbours are one of each,
  # tab's first.
  j <- which(s[-1L] == s[-N]) + 1L
  pos <- integer(length(q))
  pos[o[j] - m] <- o[j - 1L]
  pos
}

# The number of elements at most c of a vector that does not decrease, by
# bisection: O(log n), where findInterval() would first check the order
# in a pass over the whole vector.
count_at_most <- function(v, c) {
  lo <- 0L; hi <- length(v)                  # v[1..lo] <= c < v[hi + 1..]
  while (lo < hi) {
    mid <- (lo + hi + 1L) %/% 2L
    if (v[mid] <= c) lo <- mid else hi <- mid - 1L
  }
  lo
}
