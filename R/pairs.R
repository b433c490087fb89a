# The pairwise engine shared by the field fits (fitsmith, fitbr, fithr):
# which pairs of sites, each pair's empirical integral and extremal
# coefficient from its tail, each pair's k, and the diagnostics of a fit.
#
# Every pair's tail goes to the library sorted by the rank of the first
# site, ties broken by the rank of the second (the ranks the library
# sees: 1 outside a site's tail), so that the sums run in an order fixed
# by the ranks and a fit is the same bit for bit under any permutation of
# the rows.

# The checked arguments of a field fit with coordinates (coord = NULL: none).
field_data <- function(data, coord, k, ties.method, cores, cl) {
  data <- check_field_data(data)
  if (!is.null(coord)) {
    coord <- check_coord(coord)
    if (nrow(coord) != ncol(data))
      stop_arg("`coord` has ", nrow(coord), " sites (rows) but `data` has ", ncol(data),
               " columns; they must match")
  }
  list(data = data, coord = coord, n = nrow(data), k = check_k(k, nrow(data)),
       ties = check_ties(ties.method), cores = check_cores(cores), cl = check_cluster(cl))
}

# The pairs of sites to use: all with distance <= maxdist, or the given
# two-column matrix of site indices.
site_pairs <- function(pairs, coord, maxdist, identify_sigma = TRUE) {
  # fithr alone fits without coordinates; the fields need them.
  if (is.null(coord))
    stop_arg("`coord` must be a numeric matrix with two columns (x and y of each site), not NULL")
  d <- nrow(coord)
  check_maxdist(maxdist)
  if (is.null(pairs)) {
    ij <- which(upper.tri(diag(d)), arr.ind = TRUE)
    ij <- ij[order(ij[, 1L], ij[, 2L]), , drop = FALSE]
  } else {
    ij <- check_pairs(pairs, d)
  }
  storage.mode(ij) <- "integer"
  H <- coord[ij[, 2L], , drop = FALSE] - coord[ij[, 1L], , drop = FALSE]
  dist <- sqrt(rowSums(H^2))
  keep <- dist <= maxdist
  if (!any(keep)) stop_arg("no pair of sites lies within `maxdist` = ", format(maxdist))
  ij <- ij[keep, , drop = FALSE]; H <- H[keep, , drop = FALSE]
  # a^2 = Q11 h1^2 + 2 Q12 h1 h2 + Q22 h2^2 is linear in the three entries
  # of Q = Sigma^-1: the offsets identify Sigma only if these features
  # have rank 3 (not all offsets collinear, at least three directions).
  X <- cbind(H[, 1L]^2, 2 * H[, 1L] * H[, 2L], H[, 2L]^2)
  if (identify_sigma && qr(X / max(abs(X)))$rank < 3L)
    stop_arg("the pairs cannot identify `Sigma`: their offsets must point in at least ",
             "three directions, not all along one or two lines")
  list(i = ij[, 1L], j = ij[, 2L], H = H, dist = dist[keep], X = X)
}

all_pairs <- function(d) {
  ij <- which(upper.tri(diag(d)), arr.ind = TRUE)
  ij <- ij[order(ij[, 1L], ij[, 2L]), , drop = FALSE]
  list(i = ij[, 1L], j = ij[, 2L])
}

subset_pairs <- function(sp, keep) {
  lapply(sp, function(v) if (is.matrix(v)) v[keep, , drop = FALSE] else v[keep])
}

# Each pair's k: the same fraction k/n of its own joint rows, so that a
# pair with gaps looks as far into its tail as a complete one, but never
# below min(k, k_min) extremes.
pair_k <- function(k, nobs, n) {
  as.integer(pmax(min(k, k_min), floor(k * nobs / n + 0.5)))
}

# The top ranks of every site, computed once.  A site is plain when its
# top k ranks are n - k + 1..n, one observation each (no tie reaches the
# tail, whole ranks): then slot[q, s] is the row of rank n - k + q, and
# R[row, s] the rank of a row in the top of s (0 outside it), over the
# rows in some plain site's top, so that a pair of plain sites needs
# neither a sort nor a hash.
rank_sites <- function(data, k, ties) {
  n <- nrow(data); d <- ncol(data)
  tops <- lapply(seq_len(d), function(s) rank_top(data[, s], k, ties, full = FALSE))
  plain <- vapply(tops, function(t) length(t$r) == k && !anyDuplicated(t$r) &&
                    all(t$r == trunc(t$r)) && (is.null(t$hi) || all(t$hi == t$r)), NA)
  rows <- NULL; R <- NULL; slot <- NULL
  if (any(plain)) {
    mark <- logical(n)
    for (s in which(plain)) mark[tops[[s]]$i] <- TRUE
    rows <- which(mark)
    at <- integer(n); at[rows] <- seq_along(rows)
    R <- matrix(0L, length(rows), d)
    slot <- matrix(0L, k, d)
    for (s in which(plain)) {
      t <- tops[[s]]
      R[at[t$i], s] <- as.integer(t$r)
      slot[as.integer(t$r) - (n - k), s] <- at[t$i]
    }
  }
  list(tops = tops, n = n, k = k, ties = ties, plain = plain, R = R, slot = slot)
}

# The tail of a pair from the ranked sites (tail_of) or from the rows both
# sites have, sorted by (r1, r2).
sorted_tail <- function(tail) {
  o <- order(tail$r1, tail$r2, method = "radix")
  lapply(tail, function(v) if (length(v) > 1L) v[o] else v)
}

# Pairs with exactly comonotone tails: the k largest of the two variables
# are the same rows in the same order, and the integral is 2/3 + 1/(12 k^2)
# (fitsmith2's test).  Gamma_ij = a^2 is then bounded only by the ranks'
# resolution, so the fit says so once for all such pairs.  Below k_min
# the warning that k is too small says more (at k = 1 every pair is so).
warn_comonotone <- function(emp, k, i, j, nm = NULL) {
  como <- which(k >= k_min & emp <= 2 / 3 + (1 + 1e-9) / (12 * k^2) & emp > 2 / 3)
  if (!length(como)) return(invisible())
  # By name where the names tell the variables apart, else by number.
  named <- !is.null(nm) && all(nzchar(nm)) && !anyDuplicated(nm)
  lab <- if (named) paste0(nm[i[como]], "-", nm[j[como]]) else paste0(i[como], "-", j[como])
  warning("for ", length(como), " of ", length(emp), " pairs (", paste(utils::head(lab, 10L),
          collapse = ", "), if (length(lab) > 10L) ", ...", ") the k largest values of the ",
          "two variables are paired in the same order: complete dependence in the tail, where ",
          "Gamma_ij = a^2 is only bounded by the ranks' resolution (a about 1/(k sqrt 2))",
          call. = FALSE)
}

# Empirical integral, extremal coefficient lhat(1, 1), number of joint
# observations and k of each pair.  Complete records: every site ranked
# once; pairs of plain sites are computed together, the rest one by one
# from the union of the two tails.  With gaps: each pair from the rows
# where both sites are present, ranked within the pair, at its own k
# (pair_k); a pair with at most that k joint rows is NA.  Pairs are
# independent: they may be spread over the cores of this machine or over
# a cluster `cl`, with identical results.
pair_integrals <- function(data, i, j, k, ties, cores = 1L, cl = NULL) {
  gaps <- anyNA(data)
  rs <- if (!gaps) rank_sites(data, k, ties)
  chunks <- pair_chunks(length(i), cores, cl)
  out <- if (is.null(chunks)) {
    pair_chunk(seq_along(i), data, rs, i, j, k, ties)
  } else if (!is.null(cl)) {
    # pair_chunk lives in the namespace (the workers load merovane), and
    # each worker gets only the tails of the sites its pairs use.
    do.call(cbind, parallel::parLapply(cl, pair_jobs(chunks, data, rs, i, j), pair_job,
                                       k = k, ties = ties))
  } else {
    do.call(cbind, parallel::mclapply(chunks, pair_chunk, data = data, rs = rs, i = i, j = j,
                                      k = k, ties = ties, mc.cores = length(chunks)))
  }
  list(emp = out[1L, ], theta = out[2L, ], nobs = out[3L, ], k = as.integer(out[4L, ]))
}

# The P pairs cut into runs, one per worker (the cluster's, or the cores
# where forking works); NULL for one worker.
pair_chunks <- function(P, cores, cl) {
  workers <- if (!is.null(cl)) length(cl)
             else if (.Platform$OS.type != "windows") cores else 1L
  if (workers > 1L && P > 1L) split(seq_len(P), sort(rep_len(seq_len(min(workers, P)), P)))
}

# What a worker needs for each chunk of pairs: the pairs in local site
# numbers, and the ranked tails (complete records) or the columns (rs
# NULL: with gaps, or for a path, whose worker ranks them) of the sites
# they use.  Pairs come sorted by their first site, so a chunk uses
# about d / workers sites and their neighbours, not all d.
pair_jobs <- function(chunks, data, rs, i, j) {
  lapply(chunks, function(ch) {
    sites <- sort(unique(c(i[ch], j[ch])))
    list(i = match(i[ch], sites), j = match(j[ch], sites),
         data = if (is.null(rs)) data[, sites, drop = FALSE], rs = ranked_subset(rs, sites))
  })
}

pair_job <- function(job, k, ties)
  pair_chunk(seq_along(job$i), job$data, job$rs, job$i, job$j, k, ties)

# The ranked sites `sites` of rank_sites() as if they were the only ones:
# R keeps the rows in some kept plain site's top, and slot points into
# them.  A pair's ranks, hence its integral, are unchanged.
ranked_subset <- function(rs, sites) {
  if (is.null(rs)) return(NULL)
  out <- rs
  out$tops <- rs$tops[sites]
  out$plain <- rs$plain[sites]
  if (!is.null(rs$R)) {
    R <- rs$R[, sites, drop = FALSE]
    used <- which(rowSums(R != 0L) > 0L)
    at <- integer(nrow(R)); at[used] <- seq_along(used)
    slot <- rs$slot[, sites, drop = FALSE]
    slot[slot > 0L] <- at[slot[slot > 0L]]
    out$R <- R[used, , drop = FALSE]
    out$slot <- slot
  }
  out
}

# Rows emp, theta, nobs, k for the pairs ch.
pair_chunk <- function(ch, data, rs, i, j, k, ties) {
  out <- matrix(NA_real_, 4L, length(ch))
  fast <- if (!is.null(rs)) rs$plain[i[ch]] & rs$plain[j[ch]] else logical(length(ch))
  if (any(fast)) {
    # Blocks of about 2^18 tail entries bound the memory.
    per <- max(1L, 2^18 %/% k)
    f <- which(fast)
    for (b in split(f, (seq_along(f) - 1L) %/% per))
      out[, b] <- plain_pairs(rs, i[ch[b]], j[ch[b]])
  }
  for (p in which(!fast)) out[, p] <- pair_one(data, rs, i[ch[p]], j[ch[p]], k, ties)
  out
}

# Pairs of plain sites, all at once.  The sorted tail of (s, t) is the
# rows of t's top outside s's top (r1 = 1, in increasing r2), then s's
# top in increasing r1, since r1 = 1 < n - k + 1.  The integral is the
# library's sum (see src/stdf.cpp) formed position by position across the
# pairs: each term ((1 - u)+ + (1 - v)+) - (1 - v)+ (1 - u)+ in binary64,
# added to S from +0 in the order of the tail; the rows of t's top inside
# s's top add +0 where they would have stood, which leaves S unchanged.
# So each result is bit for bit the routine's on the sorted tail.
plain_pairs <- function(rs, s, t) {
  n <- rs$n; k <- rs$k
  P <- length(s)
  h <- n + 0.5; K <- as.double(k)
  above <- function(r) {                               # (1 - u)+, +0 where u >= 1
    u <- (h - r) / K
    d <- 1 - u
    d[!(u < 1)] <- 0
    d
  }
  dtop <- above(as.double(n - k + seq_len(k)))         # at the ranks of slots 1..k
  d1 <- above(1)                                       # outside a top
  m <- nrow(rs$R)
  A <- rs$slot[, s, drop = FALSE]                      # s's top, by rank
  B <- rs$slot[, t, drop = FALSE]                      # t's top, by rank
  r2A <- rs$R[as.vector(A) + rep((t - 1L) * m, each = k)]   # their ranks at t
  onlyB <- rs$R[as.vector(B) + rep((s - 1L) * m, each = k)] == 0L
  dA2 <- above(pmax(r2A, 1L))
  tB <- matrix((d1 + dtop) - dtop * d1, k, P)
  tB[!onlyB] <- 0
  tB <- t(tB)
  tA <- t(matrix((dtop + dA2) - dA2 * dtop, k, P))
  S <- numeric(P)
  for (q in seq_len(k)) S <- S + tB[, q]
  for (q in seq_len(k)) S <- S + tA[, q]
  # lhat(1, 1): every tail row counts once, as it is above n - k at s or t.
  rbind(S / K, (k + colSums(matrix(onlyB, k))) / K, n, k)
}

pair_one <- function(data, rs, s, t, k, ties) {
  if (is.null(rs)) {
    rows <- which(!is.na(data[, s]) & !is.na(data[, t]))
    n <- length(rows)
    k <- pair_k(k, n, nrow(data))
    if (n <= k) return(c(NA_real_, NA_real_, n, k))
    tail <- rank_tail(data[rows, s], data[rows, t], k, ties)
  } else {
    n <- rs$n
    tail <- tail_of(rs$tops[[s]], rs$tops[[t]], n, ties)
  }
  # A site whose top tied group empties or overfills its tail (see
  # check_tail) would give the pair an integral no l can have.  Plain
  # sites, untied in their tops, cannot.  The names are formed only for
  # the message.
  check_tail(tail, k, ties, paste0("site ", c(s, t),
                                   if (is.null(rs)) paste(" on its rows with site", c(t, s))))
  tail <- sorted_tail(tail)
  c0 <- n + 0.5 - k
  c(stdf_tail(tail, k),
    sum(1 - p_below(tail$r1, tail$h1, c0) * p_below(tail$r2, tail$h2, c0)) / k, n, k)
}

# The pairs' integrals; pairs with too few joint observations leave the
# fit, with a message.
pairs_with_data <- function(data, sp, k, ties, cores, cl) {
  pw <- pair_integrals(data, sp$i, sp$j, k, ties, cores, cl)
  short <- is.na(pw$emp)
  if (any(short)) {
    message(sum(short), " of ", length(short), " pairs have at most their k (",
            min(k, k_min), " or more) joint observations and are left out (the shortest: ",
            "sites ", sp$i[short][1L], " and ", sp$j[short][1L], ", ", pw$nobs[short][1L], ")")
    if (all(short)) stop_arg("no pair of sites has more joint observations than its k")
    sp <- subset_pairs(sp, !short)
    pw <- lapply(pw, `[`, !short)
  }
  list(sp = sp, pw = pw)
}

# Pairs whose integral lies clearly below 1, its value under independence.
# Under independence the integral is 1 - J/k with J = sum_i a(r1_i)
# a(r2_i), a(r) = (r - n + k - 1/2)/k above n - k and 0 below, over a
# uniformly random matching of the two sites' ranks: a permutation
# statistic, of mean (sum a)^2 / n = k^2 / (4n) and variance S^2 / (n - 1)
# with S = sum a^2 - (sum a)^2 / n = (4k^2 - 1)/(12k) - k^2/(4n) (Hoeffding's
# combinatorial central limit theorem).  Clearly below is 4 sds below the
# mean, as J is a sum of few positive terms, skewed to the right.
informative_pairs <- function(emp, k, nobs) {
  S <- (4 * k^2 - 1) / (12 * k) - k^2 / (4 * nobs)
  emp < 1 - k / (4 * nobs) - 4 * S / (k * sqrt(nobs - 1))
}

# Smallest k at which a pair's integral rests on enough extremes.
k_min <- 10L

# Beyond this fraction of its rows a pair's "tail" holds most of its
# sample, and lhat no longer estimates l (as in fitsmith2).
tail_fraction_max <- 0.5

# Warnings that name why an estimate carries little information.
diagnose_fit <- function(k, n, pk, nobs, informative, boundary, what,
                         region = "a between 1e-3 and 1e3 at the pairs' distances",
                         verdict = not_identified(what)) {
  small_k_warning(k)
  if (k > tail_fraction_max * n) large_k_warning(k, n)
  else if (any(wide <- pk > tail_fraction_max * nobs))
    warning(sum(wide), " of ", length(pk), " pairs look at more than half of their joint ",
            "rows (the widest: k = ", pk[wide][which.max((pk / nobs)[wide])], " of ",
            nobs[wide][which.max((pk / nobs)[wide])], "): their tail is no longer a tail",
            call. = FALSE)
  # A few pairs of hundreds fall that low by chance under independence;
  # "nearly every" is also most of a handful.
  m <- sum(informative)
  if (m < max(3, 0.02 * length(informative)) && m < length(informative) / 2)
    warning("nearly every pair looks independent at k = ", k, ": only ", sum(informative),
            " of ", length(informative), " pairs lie clearly below the integral 1 of ",
            "independence, so the data say little about ", what, " beyond a bound", call. = FALSE)
  if (boundary) boundary_warning(region, verdict)
}

# The fits of a pair and of a field alike: below k_min extremes the
# integral is mostly noise.
small_k_warning <- function(k) {
  small <- k[k < k_min]
  if (length(small))
    warning("k = ", paste(small, collapse = ", "), if (length(small) > 1L) " are" else " is",
            " too small: each pair's integral rests on fewer than ", k_min,
            " extremes per site, and the estimate is mostly noise", call. = FALSE)
}

# Beyond n/2 the "tail" holds most of the sample and lhat no longer
# estimates l: at k = n it is 1 on the diagonal whatever the dependence.
large_k_warning <- function(k, n) {
  large <- k[k > tail_fraction_max * n]
  if (length(large))
    warning("k = ", paste(large, collapse = ", "), " exceeds n/2 = ", n / 2,
            ": the empirical tail function then describes the body of the sample, ",
            "not its tail", call. = FALSE)
}

boundary_warning_start <- "the estimate sits on the boundary of the parameter region ("
not_identified <- function(what) paste(what, "is not identified by these data")
boundary_warning <- function(region, verdict) {
  warning(boundary_warning_start, region, "): ", verdict, call. = FALSE)
}

# The line of a print that says how each pair's k was set.
pair_k_line <- function(x) {
  pk <- x$pairs$k
  if (is.null(pk) || all(pk == x$k)) return(invisible())
  cat("gaps: each pair's k is k/n = ", format(x$k / x$n, digits = 3),
      " of its joint rows (k from ", min(pk), " to ", max(pk), ")\n", sep = "")
}

# The tails of pairs of plain sites (s, t) for a likelihood, all at once,
# as k x P matrices over the slots of the two tops: at s's top rows (by
# rank) t's rank within its top (1..k, 0 outside), and at t's top rows
# whether they lie outside s's top.
plain_tops <- function(rs, s, t) {
  k <- rs$k; m <- nrow(rs$R)
  A <- rs$slot[, s, drop = FALSE]
  B <- rs$slot[, t, drop = FALSE]
  rt <- rs$R[as.vector(A) + rep((t - 1L) * m, each = k)]
  list(r2 = matrix(pmax(rt - (rs$n - k), 0L), k),
       only2 = matrix(rs$R[as.vector(B) + rep((s - 1L) * m, each = k)] == 0L, k))
}
