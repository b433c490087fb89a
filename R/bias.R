# Bias correction of the empirical integral, after Fougeres, de Haan and
# Mercadier (2015) and Beirlant, Escobar-Bach, Goegebeur and Guillou (2016).
# In the domain of attraction, with second-order index rho < 0 and
# tau = -rho,
#   E stdf(k) = M(a) + beta (k/n)^tau + o((k/n)^tau).
# On max-stable data tau = 1 and beta = D(a) (smith2_bias); slower tails,
# such as the t copula's (tau = 2/nu), have tau < 1.  beta is read off the
# path of the integral over k by generalised least squares, with the path
# taken as a Brownian motion in 1/k (Cov(stdf(k_i), stdf(k_j)) =
# V / max(k_i, k_j), the tail samples being nested), on the window from k
# up to n/4, and then
#   corrected:  stdf(k) - beta_hat (k/n)^tau,
#   aggregated: the fitted intercept, a weighted mean of the path over the
#               window whose weights sum to 1.
# Both are linear in the path, h' stdf, so their variance is V(a) h' Sigma h
# with Sigma_ij = 1 / max(k_i, k_j): the correction's extra variance is
# counted.  With tau estimated (rho = NA), tau is profiled by the same
# least squares on the whole path, and its variance enters by the delta
# method.

# The window's top: beyond n/4 higher-order terms of the tail would take
# over the fit of beta.
bias_top <- function(n) max(11L, floor(n / 4))
# Points of the path the second-order term is fitted on.
bias_points <- 24L
# The smallest sample corrected: the path from k = 10 to n/4 = 20.
bias_min_n <- 80L
# The fewest points a window is fitted on.
bias_min_points <- 4L
# The range tau = -rho is profiled over: from the t copula's 2/nu at nu = 10
# to beyond the max-stable 1.
bias_tau_range <- c(0.2, 2)

# The path the correction is fitted on: the fit's k and points spaced
# evenly in log k from max(10, n/1000) (the low end of k_grid) to n/4.
bias_grid <- function(n, ks) {
  lo <- max(10, ceiling(n / 1000))
  g <- round(exp(seq(log(lo), log(bias_top(n)), length.out = bias_points)))
  sort(unique(c(g, ks)))
}

path_cov <- function(ks) 1 / outer(ks, ks, pmax)

# The generalised least squares fit of stdf = c + beta (k/n)^tau on the
# path at ks: the 2 x m matrix G with (c_hat, beta_hat) = G stdf(ks), and
# with the integrals S given, the residual sum of squares in the metric of
# the path's covariance.
bias_gls <- function(ks, n, tau, S = NULL) {
  X <- cbind(1, (ks / n)^tau)
  Si <- solve(path_cov(ks))
  A <- crossprod(X, Si)
  G <- solve(A %*% X, A)
  rss <- if (!is.null(S)) { r <- S - X %*% (G %*% S); drop(crossprod(r, Si %*% r)) }
  list(G = G, rss = rss)
}

# tau = -rho by profiled least squares on the whole path.
bias_tau <- function(S, grid, n) {
  stats::optimize(function(t) bias_gls(grid, n, t, S)$rss, bias_tau_range, tol = 1e-9)$minimum
}

# The window of a target k: the path points from k up, or the last
# bias_min_points of the path when fewer lie above k.
bias_window <- function(grid, k) {
  w <- which(grid >= k)
  if (length(w) < bias_min_points) w <- utils::tail(seq_along(grid), bias_min_points)
  w
}

# The weights h (one row per target k, one column per point of the grid)
# with corrected or aggregated integral h %*% stdf(grid).
bias_weights <- function(grid, n, ks, tau, type) {
  H <- matrix(0, length(ks), length(grid))
  for (i in seq_along(ks)) {
    w <- bias_window(grid, ks[i])
    G <- bias_gls(grid[w], n, tau)$G
    if (type == "aggregated") {
      H[i, w] <- G[1L, ]
    } else {
      j <- match(ks[i], grid)
      H[i, w] <- -(ks[i] / n)^tau * G[2L, ]
      H[i, j] <- H[i, j] + 1
    }
  }
  H
}

# The corrected path of a fit from the integrals on the grid: tau, the
# weights, the corrected integrals and their variance factors h' Sigma h.
# A bootstrap replicate needs the integrals only (se = FALSE).
bias_path <- function(S, grid, n, ks, rho, type, se = TRUE) {
  tau <- if (is.na(rho)) bias_tau(S, grid, n) else -rho
  H <- bias_weights(grid, n, ks, tau, type)
  out <- list(type = type, rho = -tau, estimated = is.na(rho), grid = grid, weights = H,
              empirical = drop(H %*% S))
  if (!se) return(out)
  # With tau estimated the estimate is h(tau_hat(S))' S, whose gradient in
  # S (the delta method) is h + (dh/dtau S) dtau_hat/dS.
  G <- if (is.na(rho)) H + outer(drop(bias_dweights(grid, n, ks, tau, type) %*% S),
                                 bias_dtau(S, grid, n, tau))
       else H
  out$factor <- rowSums((G %*% path_cov(grid)) * G)
  out
}

# Step of the central differences in tau: the second difference of the
# residual sum of squares loses digits to rounding below it.
bias_dtau_step <- 1e-3

# The generalised residual sum of squares of the fit on the whole path is
# S' P(tau) S, with P = Si - Si X (X' Si X)^-1 X' Si and Si = Sigma^-1.
bias_resid <- function(grid, n, tau) {
  X <- cbind(1, (grid / n)^tau)
  Si <- solve(path_cov(grid))
  A <- crossprod(X, Si)
  Si - t(A) %*% solve(A %*% X, A)
}

# d tau_hat / dS by the implicit function theorem at the minimum of the
# profile, S' P'(tau) S = 0: -2 P'(tau) S / (S' P''(tau) S).  At an end of
# the profiled range tau_hat does not move with S to first order.
bias_dtau <- function(S, grid, n, tau) {
  e <- bias_dtau_step
  if (tau - e <= bias_tau_range[1L] + 1e-3 || tau + e >= bias_tau_range[2L] - 1e-3)
    return(numeric(length(S)))
  Pm <- bias_resid(grid, n, tau - e); P0 <- bias_resid(grid, n, tau)
  Pp <- bias_resid(grid, n, tau + e)
  curv <- drop(crossprod(S, (Pp - 2 * P0 + Pm) %*% S)) / e^2
  if (!(curv > 0)) return(numeric(length(S)))
  -2 * drop((Pp - Pm) %*% S) / (2 * e) / curv
}

bias_dweights <- function(grid, n, ks, tau, type) {
  e <- bias_dtau_step
  (bias_weights(grid, n, ks, tau + e, type) - bias_weights(grid, n, ks, tau - e, type)) / (2 * e)
}

# The bias-corrected moment estimate at each k: a from the corrected
# integral, with the standard error sqrt(V(a) h' Sigma h) / M'(a).
fit_bias <- function(x, y, ks, n, ties, px, py, rho, type) {
  check_bias_n(n)
  grid <- bias_grid(n, ks)
  S <- stdf_ks(x, y, grid, ties, px, py)
  b <- bias_path(S, grid, n, ks, rho, type)
  a <- solve_ends(b$empirical, ks, what = paste(type, "integral"))
  se <- sqrt(smith2_var(a) * b$factor) / smith2_dM(a)
  se[!is.finite(a) | a == 0] <- NA_real_
  c(b, list(a = a, se = se))
}

# A fit whose a, theta, se and integrals at each k are the corrected ones;
# the uncorrected path is kept beside them, and k stays the one chosen on
# the uncorrected path, where the choice's model of the bias holds.
with_bias <- function(fit, b) {
  fit$uncorrected <- list(a = fit$a, theta = fit$theta, se = fit$se, empirical = fit$empirical)
  fit$a <- b$a; fit$theta <- theta_of(b$a); fit$se <- b$se; fit$empirical <- b$empirical
  fit$model <- smith2_integral_exact(b$a)
  b$a <- b$se <- NULL
  fit$bias <- b
  fit
}

# The integrals of a bootstrap replicate at ks (some of the fit's k): the
# plain ones, or corrected as the fit was.
boot_path <- function(object, d, ks, ties) {
  b <- object$bias
  if (is.null(b)) return(stdf_weighted_ks(d, ks, ties))
  S <- stdf_weighted_ks(d, b$grid, ties)
  if (b$estimated) return(bias_path(S, b$grid, object$n, ks, NA, b$type, se = FALSE)$empirical)
  drop(b$weights[match(ks, object$k), , drop = FALSE] %*% S)
}

# The line print() shows for a corrected fit.
bias_line <- function(x) {
  b <- x$bias
  paste0("bias ", b$type, " for the second-order term with rho = ", format(b$rho, digits = 3L),
         if (b$estimated) " (estimated)", ", fitted on k up to ", max(b$grid),
         if (!is.null(b$rho.se)) paste0("; se that of the fit with rho estimated (",
                                        format(b$rho.se, digits = 3L), ")"), "\n")
}

# The field fits (fitsmith, fitbr, fithr): each pair's integral at k
# replaced by the corrected or aggregated one from the pair's own path,
# with the bivariate fit's weights, and the field fitted to those
# integrals as to the plain ones.  Every pair of complete records has the
# same n, k and grid, hence the same weights h (with rho given): the
# corrected integrals are S h, S the pairs' paths (a row per pair).  With
# gaps each pair has its own n_ij joint rows and k_ij = pair_k(k, n_ij, n),
# so its own path on bias_grid(n_ij, k_ij), whose top n_ij / 4 moves with
# its rows, and its own weights (field_bias_gaps).  The records need the
# bivariate fit's minimum length (check_bias_n).

# The pairs' integrals along grid, a row per pair: the engine's, at each k
# of the path (bit for bit pair_integrals() at that k).
pair_paths <- function(data, sp, grid, ties, cores = 1L, cl = NULL) {
  pw_at <- path_integrals(data, sp, grid, ties, cores, cl, jack = FALSE)
  matrix(vapply(seq_along(grid), function(q) pw_at(q)$emp, numeric(length(sp$i))),
         length(sp$i))
}

# The correction of the field fit at k from the pairs' paths S on grid:
# its type, rho (per pair when estimated), the weights when shared and the
# corrected integrals.
field_bias_path <- function(S, grid, n, k, rho, type) {
  out <- list(type = type, rho = rho, estimated = is.na(rho), grid = grid)
  if (!out$estimated) {
    out$weights <- bias_weights(grid, n, k, -rho, type)
    out$empirical <- drop(S %*% out$weights[1L, ])
  } else {
    b <- lapply(seq_len(nrow(S)), function(p) bias_path(S[p, ], grid, n, k, NA, type, se = FALSE))
    out$rho <- vapply(b, `[[`, 0, "rho")
    out$empirical <- vapply(b, `[[`, 0, "empirical")
  }
  out
}

# The pairs' paths from one ranking of each site at the grid's top: each pair's
# tail at max(grid) serves every smaller k, as in stdf_ks.  A bootstrap
# replicate's rows repeat, so no site is plain and the engine would rank
# every pair anew at each k of the path; with "expected" ties the path is
# the weighted bootstrap's sum over one sorted tail (stdf_weighted_ks,
# each row of weight 1), equal to the engine's to rounding.
pair_paths_ranked <- function(data, sp, grid, ties) {
  n <- nrow(data)
  tops <- vector("list", ncol(data))
  for (s in unique(c(sp$i, sp$j))) tops[[s]] <- rank_top(data[, s], max(grid), ties, full = FALSE)
  matrix(vapply(seq_along(sp$i), function(p) {
    tail <- tail_of(tops[[sp$i[p]]], tops[[sp$j[p]]], n, ties)
    if (ties == "expected")
      return(stdf_weighted_ks(c(tail, list(n = n, w = rep(1, length(tail$r1)))), grid, ties))
    tail <- sorted_tail(tail)
    vapply(grid, function(k) stdf_tail(tail, k), 0)
  }, numeric(length(grid))), ncol = length(grid), byrow = TRUE)
}

# The corrected integrals of the pairs sp of a bootstrap replicate d at
# k, as the fit was corrected (b: its $bias), from the replicate's paths.
field_bias_emp <- function(d, sp, k, ties, b) {
  S <- pair_paths_ranked(d, sp, b$grid, ties)
  if (!b$estimated) return(drop(S %*% b$weights[1L, ]))
  field_bias_path(S, b$grid, nrow(d), k, NA, b$type)$empirical
}

# The variance factor h' Sigma h of the field's corrected integrals at k
# (1 / k for the plain ones): with rho estimated per pair, at the pairs'
# median rho and with tau held there.  With gaps, each pair's own.
field_bias_factor <- function(b, n, k) {
  if (isTRUE(b$gaps)) return(b$factor)
  H <- if (!b$estimated) b$weights
       else bias_weights(b$grid, n, k, -stats::median(b$rho), b$type)
  sum((H %*% path_cov(b$grid)) * H)
}

# The field fit's correction from its data.
field_bias <- function(data, sp, k, ties, rho, type, cores = 1L, cl = NULL) {
  grid <- bias_grid(nrow(data), k)
  field_bias_path(pair_paths(data, sp, grid, ties, cores, cl), grid, nrow(data), k, rho, type)
}

# The line print() shows for a field fit on corrected integrals.
field_bias_line <- function(x) {
  b <- x$bias
  if (is.null(b)) return(invisible())
  g <- range(unlist(b$grid))
  cat("pair integrals bias-corrected (", b$type, ", rho = ",
      if (b$estimated) paste0("estimated per pair, median ", format(stats::median(b$rho), digits = 3L))
      else format(b$rho, digits = 3L),
      ") on each pair's path of k from ", g[1L], " to ", g[2L],
      if (isTRUE(b$gaps)) ", over its joint rows", "\n", sep = "")
}

# One pair's correction with gaps: on its joint rows, at its k_ij, from
# its path on bias_grid(n_ij, k_ij), as fitsmith2(x[rows], y[rows], k_ij,
# bias =, rho =) corrects it; with the weights h and the variance factor
# h' Sigma h (with rho estimated, at the pair's own tau held fixed).  A
# pair with at most k_ij joint rows, or fewer than bias_min_n, is NA.
gap_pair_bias <- function(x, y, k, n, ties, rho, type) {
  rows <- which(!is.na(x) & !is.na(y))
  m <- length(rows)
  kp <- pair_k(k, m, n)
  out <- list(emp = NA_real_, nobs = m, k = kp, rho = NA_real_, grid = NULL, weights = NULL,
              factor = NA_real_)
  if (m <= kp || m < bias_min_n) return(out)
  grid <- bias_grid(m, kp)
  b <- bias_path(stdf_ks(x[rows], y[rows], grid, ties), grid, m, kp, rho, type, se = FALSE)
  h <- drop(b$weights)
  out[c("emp", "rho", "grid", "weights", "factor")] <-
    list(b$empirical, b$rho, grid, h, sum((h %*% path_cov(grid)) * h))
  out
}

gap_bias_chunk <- function(data, i, j, k, n, ties, rho, type)
  lapply(seq_along(i), function(p) gap_pair_bias(data[, i[p]], data[, j[p]], k, n, ties, rho, type))

gap_bias_job <- function(job, k, n, ties, rho, type)
  gap_bias_chunk(job$data, job$i, job$j, k, n, ties, rho, type)

# The field's correction with gaps, pair by pair (over the cores or the
# cluster cl, with identical results): the corrected integrals, each
# pair's n_ij, k_ij, rho, grid, weights and variance factor; NA for the
# pairs too short for a path.
field_bias_gaps <- function(data, sp, k, ties, rho, type, cores = 1L, cl = NULL) {
  n <- nrow(data)
  chunks <- pair_chunks(length(sp$i), cores, cl)
  pp <- if (is.null(chunks)) {
    gap_bias_chunk(data, sp$i, sp$j, k, n, ties, rho, type)
  } else {
    jobs <- pair_jobs(chunks, data, NULL, sp$i, sp$j)
    unname(do.call(c, if (!is.null(cl))
      parallel::parLapply(cl, jobs, gap_bias_job, k = k, n = n, ties = ties, rho = rho, type = type)
    else parallel::mclapply(jobs, gap_bias_job, k = k, n = n, ties = ties, rho = rho, type = type,
                            mc.cores = length(jobs))))
  }
  num <- function(f) vapply(pp, function(q) as.double(q[[f]]), 0)
  list(type = type, rho = if (is.na(rho)) num("rho") else rho, estimated = is.na(rho), gaps = TRUE,
       grid = lapply(pp, `[[`, "grid"), weights = lapply(pp, `[[`, "weights"),
       nobs = num("nobs"), k = as.integer(num("k")), factor = num("factor"),
       empirical = num("emp"))
}

# The pairs of a correction with gaps kept by keep.
subset_bias <- function(fb, keep) {
  for (f in c("grid", "weights", "nobs", "k", "factor", "empirical")) fb[[f]] <- fb[[f]][keep]
  if (fb$estimated) fb$rho <- fb$rho[keep]
  fb
}

# The field fits' correction with gaps: pairs with fewer than bias_min_n
# joint rows have no path to fit the second-order term on and leave the
# fit (the plain one beside it too), with a message.
pairs_with_bias <- function(data, sp, pw, k, ties, rho, type, cores, cl) {
  fb <- field_bias_gaps(data, sp, k, ties, rho, type, cores, cl)
  short <- is.na(fb$empirical)
  if (any(short)) {
    o <- which(short)[which.min(fb$nobs[short])]
    message(sum(short), " of ", length(short), " pairs have fewer than ", bias_min_n,
            " joint observations, too few for `bias` = \"", type, "\" to fit the ",
            "second-order term on their path of k, and are left out (the shortest: sites ",
            sp$i[o], " and ", sp$j[o], ", ", fb$nobs[o], ")")
    if (all(short))
      stop_arg("`bias` = \"", type, "\" needs pairs of sites with at least ", bias_min_n,
               " joint observations; none has")
    sp <- subset_pairs(sp, !short)
    pw <- lapply(pw, `[`, !short)
    fb <- subset_bias(fb, !short)
  }
  list(sp = sp, pw = pw, fb = fb)
}

# A bootstrap replicate's pairs at k for the field fits: the plain
# integrals, or corrected as the fit was (b its $bias).
# With gaps the resampled rows keep their NA, and each pair is corrected
# on its joint rows in the replicate, as a refit on them would be, with
# the variance factors k_ij h' Sigma h of its entries.
boot_pairs <- function(d, sp, k, ties, b) {
  if (is.null(b)) return(pair_integrals(d, sp$i, sp$j, k, ties))
  if (isTRUE(b$gaps)) {
    g <- field_bias_gaps(d, sp, k, ties, if (b$estimated) NA else b$rho, b$type)
    return(list(emp = g$empirical, nobs = g$nobs, k = g$k, factor = g$k * g$factor))
  }
  P <- length(sp$i)
  list(emp = field_bias_emp(d, sp, k, ties, b), nobs = rep(nrow(d), P), k = rep(k, P))
}
