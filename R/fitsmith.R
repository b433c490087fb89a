# Pairwise M-estimation of the Smith field's covariance Sigma from d sites.
# For the pair of sites s, t at offset h = t - s, the model's integral of
# l over the unit square is M(a) with a = sqrt(h' Sigma^-1 h); Sigma
# minimises the sum over pairs of (stdf of the pair - M(a))^2.  Sigma^-1 is
# parametrised by its Cholesky factor, so that every candidate is positive
# definite, and a^2 = |L'h|^2 is then a plain sum of squares.

# The pairs of sites to use: all with distance <= maxdist, or the given
# two-column matrix of site indices.
site_pairs <- function(pairs, coord, maxdist) {
  d <- nrow(coord)
  check_maxdist(maxdist)
  if (is.null(pairs)) {
    ij <- which(upper.tri(diag(d)), arr.ind = TRUE)
    ij <- ij[order(ij[, 1L], ij[, 2L]), , drop = FALSE]
  } else {
    ij <- as.matrix(pairs)
    if (!is.numeric(ij) || ncol(ij) != 2L || anyNA(ij) || any(ij != trunc(ij)) ||
        any(ij < 1 | ij > d) || any(ij[, 1L] == ij[, 2L]))
      stop_arg("`pairs` must be a two-column matrix of distinct site indices in 1..", d)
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
  if (qr(X / max(abs(X)))$rank < 3L)
    stop_arg("the pairs cannot identify `Sigma`: their offsets must point in at least ",
             "three directions, not all along one or two lines")
  list(i = ij[, 1L], j = ij[, 2L], H = H, dist = dist[keep], X = X)
}

# The top ranks of every site, computed once: each site's tail, the
# observations with a rank above n - k, and their ranks.
rank_sites <- function(data, k, ties) {
  list(tops = lapply(seq_len(ncol(data)), function(s) rank_top(data[, s], k, ties, full = FALSE)),
       n = nrow(data), ties = ties)
}

# Empirical integral and extremal coefficient lhat(1, 1) of each pair,
# from the union of the two sites' tails only: O(k) work and memory per
# pair.  Pairs are independent and may be spread over cores.
pair_stdf <- function(rs, i, j, k, cores) {
  n <- rs$n
  one <- function(p) {
    tail <- tail_of(rs$tops[[i[p]]], rs$tops[[j[p]]], n, rs$ties)
    c0 <- n + 0.5 - k
    c(stdf_tail(tail, k),
      sum(1 - p_below(tail$r1, tail$h1, c0) * p_below(tail$r2, tail$h2, c0)) / k)
  }
  idx <- seq_along(i)
  out <- if (cores > 1L && .Platform$OS.type != "windows" && length(idx) > 1L) {
    chunks <- split(idx, cut(idx, min(cores, length(idx)), labels = FALSE))
    do.call(cbind, parallel::mclapply(chunks, function(ch) vapply(ch, one, numeric(2)),
                                      mc.cores = cores))
  } else {
    vapply(idx, one, numeric(2))
  }
  list(emp = out[1L, ], theta = out[2L, ])
}

# Q = L L' from theta = (log L11, L21, log L22).
theta_to_Q <- function(theta) {
  L <- matrix(c(exp(theta[1]), theta[2], 0, exp(theta[3])), 2L)
  L %*% t(L)
}

Q_to_theta <- function(Q) {
  L <- t(chol(Q))
  c(log(L[1, 1]), L[2, 1], log(L[2, 2]))
}

# Starting value: the pairwise estimates a_p solve a_p^2 = X_p (Q11, Q12, Q22)
# by least squares; the eigenvalues of the result are kept positive.
start_Q <- function(emp, X) {
  a <- smith2_solve(emp, exact = FALSE)
  ok <- is.finite(a)
  beta <- if (sum(ok) >= 3L) tryCatch(qr.solve(X[ok, , drop = FALSE], a[ok]^2),
                                      error = function(e) NULL)
  Q <- if (is.null(beta)) diag(2) else matrix(beta[c(1, 2, 2, 3)], 2L)
  e <- eigen(Q, symmetric = TRUE)
  floor <- max(abs(e$values), 1e-6) * 1e-3
  e$vectors %*% diag(pmax(e$values, floor)) %*% t(e$vectors)
}

fit_Q <- function(emp, X, Q0) {
  ss <- function(theta) {
    a2 <- X %*% theta_to_Q(theta)[c(1L, 2L, 4L)]
    sum((emp - smith2_integral(sqrt(pmax(a2, 0))))^2)
  }
  o <- stats::optim(Q_to_theta(Q0), ss, method = "BFGS",
                    control = list(reltol = 1e-14, maxit = 500L))
  o2 <- stats::optim(o$par, ss, control = list(reltol = 1e-14, maxit = 2000L))
  best <- if (o2$value < o$value) o2 else o
  list(Q = theta_to_Q(best$par), value = best$value, convergence = best$convergence)
}

fitsmith <- function(data, coord, k, pairs = NULL, maxdist = Inf,
                     ties.method = "expected", cores = 1L) {
  if (is.data.frame(data)) data <- as.matrix(data)
  if (!is.matrix(data) || !is.numeric(data))
    stop_arg("`data` must be a numeric matrix with a column per site")
  coord <- check_coord(coord)
  if (nrow(coord) != ncol(data))
    stop_arg("`coord` has ", nrow(coord), " sites (rows) but `data` has ", ncol(data),
             " columns; they must match")
  if (anyNA(data)) stop_arg("`data` contains missing values")
  for (s in seq_len(ncol(data))) check_varies(data[, s], paste0("column ", s, " of `data`"))
  n <- nrow(data)
  if (n < 2L) stop_arg("`data` must have at least 2 observations (rows), not ", n)
  k <- check_k(k, n)
  ties <- check_ties(ties.method)
  cores <- check_cores(cores)
  sp <- site_pairs(pairs, coord, maxdist)
  rs <- rank_sites(data, k, ties)
  ps <- pair_stdf(rs, sp$i, sp$j, k, cores)
  emp <- ps$emp
  f <- fit_Q(emp, sp$X, start_Q(emp, sp$X))
  a <- sqrt(pmax(drop(sp$X %*% f$Q[c(1, 2, 4)]), 0))
  model <- smith2_integral(a)
  tab <- data.frame(i = sp$i, j = sp$j, h1 = sp$H[, 1L], h2 = sp$H[, 2L], dist = sp$dist,
                    a = a, empirical = emp, model = model, residual = emp - model,
                    theta = ps$theta)
  Sigma <- solve(f$Q)
  Sigma <- (Sigma + t(Sigma)) / 2
  structure(list(Sigma = Sigma, pairs = tab, k = k, n = n, coord = coord, data = data,
                 value = f$value, convergence = f$convergence, ties.method = ties,
                 call = match.call()),
            class = "fitsmith")
}

print.fitsmith <- function(x, digits = 4L, ...) {
  cat("Smith field, pairwise moment estimate of Sigma from ", x$n, " observations at ",
      nrow(x$coord), " sites (", nrow(x$pairs), " pairs, k = ", x$k, ")\n", sep = "")
  print(x$Sigma, digits = digits)
  cat("residual sum of squares ", format(x$value, digits = digits), "\n", sep = "")
  invisible(x)
}

coef.fitsmith <- function(object, ...) {
  c(s11 = object$Sigma[1, 1], s12 = object$Sigma[1, 2], s22 = object$Sigma[2, 2])
}

# Bootstrap over observations: resample the rows, rank every site again
# and refit, starting from the estimate.
confint.fitsmith <- function(object, parm = c("s11", "s12", "s22"), level = 0.95, R = 100L, ...) {
  parm <- match.arg(parm, several.ok = TRUE)
  R <- check_boot(level, R)
  p <- object$pairs
  X <- cbind(p$h1^2, 2 * p$h1 * p$h2, p$h2^2)
  Q0 <- solve(object$Sigma)
  pb <- progress_bar(R)
  on.exit(if (!is.null(pb)) close(pb))
  reps <- matrix(NA_real_, R, 3L, dimnames = list(NULL, c("s11", "s12", "s22")))
  for (b in seq_len(R)) {
    rows <- sample.int(object$n, object$n, replace = TRUE)
    rs <- rank_sites(object$data[rows, , drop = FALSE], object$k, object$ties.method)
    emp <- pair_stdf(rs, p$i, p$j, object$k, 1L)$emp
    S <- solve(fit_Q(emp, X, Q0)$Q)
    reps[b, ] <- c(S[1, 1], (S[1, 2] + S[2, 1]) / 2, S[2, 2])
    if (!is.null(pb)) utils::setTxtProgressBar(pb, b)
  }
  ci_result(percentile_ci(reps[, parm, drop = FALSE], level, parm), reps, level,
            "percentile intervals")
}


nobs.fitsmith <- function(object, ...) object$n

# The model's integral M(a) of each pair, and the empirical one minus it.
fitted.fitsmith <- function(object, ...) object$pairs$model
residuals.fitsmith <- function(object, ...) object$pairs$residual
