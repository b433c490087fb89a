# The choice of k for the field fits (fitsmith, fitbr, fithr), read from
# the path of the field's parameters over k, as fitsmith2 reads it from
# the path of a.
#
# At each k of a grid spaced in log k the pairs' integrals are computed
# once and the field is fitted to them; the path's variance comes from
# the pairs' integrals alone.
#  - fitsmith, fitbr: the fit is an M-estimate psi of sum_p (e_p - m_p(psi))^2,
#    so d psi = H d e with H = (J'J)^-1 J', J the model's Jacobian at the
#    fit.  The pairs share sites and their integrals are correlated, with
#    no formula for the correlation; Cov(e) is estimated by the
#    delete-a-group jackknife (G groups of rows, each left out in turn,
#    k scaled to the rows kept so that every group looks as far into the
#    tail), and Var(psi) = (G - 1)/G sum_g (H (e_g - mean e))^2.  It needs
#    G more passes of the pairs' integrals per k, no refit; on several
#    cores or a cluster all passes of the path are made at once, by
#    chunks of pairs.
#  - fithr: each entry Gamma_ij = a_ij^2 is its own pair's estimate, whose
#    asymptotic variance (2 a sigma(a))^2 / k is hr_var.
#
# The bias is read from the path of each parameter as in choose_k, by the
# part of it that departs from max-stability: zero up to a knee x0 in k/n
# and linear beyond, psi(k) ~ psi0 + b max(k/n - x0, 0), fitted by
# weighted least squares (weights 1/se^2) with x0 profiled over 0 and the
# path's k/n from the second on, leaving knee_min_points beyond it.  As there, the squared
# bias is taken as (b^2 + c Var(b)) max(k/n - x0, 0)^2, with Var(b) under
# Cov(psi_i, psi_j) = se_i se_j sqrt(min(k_i, k_j) / max(k_i, k_j)) (nested
# tails: variances proportional to 1/k).  The field parameters are
# measured on different scales; k minimises the sum of their estimated
# MSEs, each divided by the smallest variance on its path.
#
# The jackknife's se is itself noisy from k to k, and its dips along the
# path drew the choice to wherever one happened to fall (the MSE divided
# by the least variance magnifies them).  For the choice, the jackknife's se is therefore replaced by
# sigma / sqrt(k), variances proportional to 1/k as for nested tails
# (the covariance the slope's variance assumes), with log sigma the mean
# of log(se sqrt(k)) over the path (jack_se_smooth); the intervals and
# rmse of the path keep the pointwise se.  fithr's asymptotic se is a
# smooth function of the estimate already and is used as it is.

# The weights of the variance and of the slope's variance in the MSE
# that chooses k, as mse_var_factor and slope_var_factor in choose_k: the
# variance is counted more than once because the knee fit, on one path,
# often reads noise as bias (set in bench/field-k.R, on seeds apart from
# its own).  The intervals on the path use the MSE with weights 1.
field_var_factor <- 4
field_slope_factor <- 1
# The slope's variance weight in the choice with the jackknife's smoothed
# se (fitsmith, fitbr): 4 rather than 1.  With the dips of the se gone the
# knee fit's slope alone decides where the MSE turns up, and a slope read
# near zero by chance let k run too far; set on the paths of
# FIELDK_SEED=0 and 5e6 in bench/field-k-rules.R ("smooth 1/k 4 4"; a
# slope of log se fitted to each path, "smooth free", did a little worse).
field_jack_slope_factor <- 4

# Groups of the jackknife: rows 1, G + 1, ... form the first.
field_jack_groups <- 10L
# Points of the path: fewer than fitsmith2's 40, as each one is a field fit.
field_k_points <- 12L

# The path of k: field_k_points values spaced evenly in log k from
# max(k_min, n/1000) to n/5.
field_k_grid <- function(n) {
  if (n < 50) stop_arg("choosing k needs at least 50 observations, not ", n, "; give `k` or `u`")
  lo <- max(k_min, ceiling(n / 1000)); hi <- max(lo + 1, floor(n / 5))
  as.integer(unique(round(exp(seq(log(lo), log(hi), length.out = field_k_points)))))
}

# The numerical Jacobian of the model's integrals m(psi) over the pairs,
# by central differences.
model_jacobian <- function(model, psi) {
  scale <- max(abs(psi), 1e-8)
  vapply(seq_along(psi), function(j) {
    h <- 1e-5 * max(abs(psi[j]), scale)
    up <- psi; up[j] <- up[j] + h
    dn <- psi; dn[j] <- dn[j] - h
    (model(up) - model(dn)) / (2 * h)
  }, numeric(length(model(psi))))
}

# The jackknife se of psi = fit of the pairs' integrals at k, from H of
# the model's Jacobian and D, the kept pairs' integrals with each group
# of rows left out (one column per group).
jack_se <- function(D, model, psi) {
  J <- model_jacobian(model, psi)
  H <- tryCatch(solve(crossprod(J), t(J)), error = function(err) NULL)
  if (is.null(H)) return(rep(NA_real_, length(psi)))
  G <- ncol(D)
  D <- D - rowMeans(D, na.rm = TRUE)
  D[is.na(D)] <- 0
  sqrt((G - 1) / G * rowSums((H %*% D)^2))
}

# Every pair integral the path needs, for the pairs of one chunk: at each
# k of ks the pairs' integrals, and with jack the integral with each
# group of rows left out, at k scaled to the rows kept so that every
# group looks as far into the tail.  Pairs are independent, so a chunk
# of pairs with its sites' columns alone gives the same values.
path_chunk <- function(data, i, j, ks, ties, jack) {
  G <- field_jack_groups
  grp <- (seq_len(nrow(data)) - 1L) %% G
  lapply(ks, function(k) {
    pw <- pair_integrals(data, i, j, k, ties)
    if (jack) {
      kg <- max(1L, as.integer(round(k * (G - 1) / G)))
      # A matrix even for one pair, where vapply() would give a vector.
      pw$D <- matrix(vapply(seq_len(G) - 1L, function(g)
        pair_integrals(data[grp != g, , drop = FALSE], i, j, kg, ties)$emp, numeric(length(i))),
        length(i), G)
    }
    pw
  })
}

path_job <- function(job, ks, ties, jack) path_chunk(job$data, job$i, job$j, ks, ties, jack)

# The path's integrals at the q-th k, as a function of q: spread over the
# cores or the cluster cl in chunks of pairs, each worker sent the
# columns of the sites its pairs use once for the whole path; serially
# one k at a time, so that only one k's integrals are held.
path_integrals <- function(data, sp, ks, ties, cores, cl, jack) {
  chunks <- pair_chunks(length(sp$i), cores, cl)
  if (is.null(chunks))
    return(function(q) path_chunk(data, sp$i, sp$j, ks[q], ties, jack)[[1L]])
  jobs <- pair_jobs(chunks, data, NULL, sp$i, sp$j)      # the sites' columns
  parts <- if (!is.null(cl))
    parallel::parLapply(cl, jobs, path_job, ks = ks, ties = ties, jack = jack)
  else parallel::mclapply(jobs, path_job, ks = ks, ties = ties, jack = jack,
                          mc.cores = length(jobs))
  function(q) {
    pw <- lapply(c("emp", "theta", "nobs", "k"), function(f)
      unlist(lapply(parts, function(p) p[[q]][[f]]), use.names = FALSE))
    names(pw) <- c("emp", "theta", "nobs", "k")
    if (jack) pw$D <- do.call(rbind, lapply(parts, function(p) p[[q]]$D))
    pw
  }
}

# The path of the field's parameters over ks.  fit_at(pw, keep) returns
# list(psi = named parameters, model = function(psi) of the kept pairs'
# integrals) or NULL where the pairs cannot identify the field; se_of
# (optional) gives the se of psi from the formula, without the jackknife.
field_path <- function(data, sp, ks, ties, cores, cl, fit_at, se_of = NULL, bound = 0,
                       cap = Inf) {
  pw_at <- path_integrals(data, sp, ks, ties, cores, cl, jack = is.null(se_of))
  rows <- lapply(seq_along(ks), function(q) {
    pw <- pw_at(q)
    keep <- !is.na(pw$emp)
    kept <- lapply(pw[c("emp", "theta", "nobs", "k")], `[`, keep)
    f <- if (any(keep)) fit_at(kept, keep)
    if (is.null(f)) return(NULL)
    se <- if (!is.null(se_of)) se_of(f, kept)
          else jack_se(pw$D[keep, , drop = FALSE], f$model, f$psi)
    list(psi = f$psi, se = se)
  })
  ok <- !vapply(rows, is.null, NA)
  if (!any(ok)) stop_arg("the pairs cannot identify the field at any k of the path ",
                         min(ks), "..", max(ks), "; give `k` or `u`")
  nm <- names(rows[[which(ok)[1L]]]$psi)
  est <- se <- matrix(NA_real_, length(ks), length(nm), dimnames = list(NULL, nm))
  for (r in which(ok)) { est[r, ] <- rows[[r]]$psi; se[r, ] <- rows[[r]]$se }
  jack <- is.null(se_of)
  path_summary(ks, est, se, nrow(data), int_factor = if (jack) path_int_var_factor else 1,
               smooth_se = jack, choice_slope_factor = if (jack) field_jack_slope_factor
                                                      else field_slope_factor, bound = bound,
               cap = cap)
}

# The se of one parameter's path smoothed in log k: sigma / sqrt(k), with
# log sigma the mean of log(se sqrt(k)) over the points with a finite
# positive se, at those points (the others stay as they are, and are
# never chosen).
jack_se_smooth <- function(ks, se) {
  ok <- is.finite(se) & se > 0
  if (!any(ok)) return(se)
  se[ok] <- exp(mean(log(se[ok]) + log(ks[ok]) / 2)) / sqrt(ks[ok])
  se
}

# The path with its pointwise intervals, the estimated MSE and the chosen
# k.  The intervals are normal, with sd the root of the estimated squared
# bias plus path_int_var_factor times the variance, so that they widen
# with the bias read from the path; an estimate whose path is too short
# for a trend has its se instead.  The factor, for the jackknife's se
# (fitsmith, fitbr): 1.5 while k was chosen from the pointwise se, which
# drew the choice to where the se dipped below the error; with the
# smoothed se 1.5 covered 97-99% in most cells and 1 keeps nearer 95%
# (bench/field-k-rules.R, cov1, on FIELDK_SEED=0 and 5e6), as fithr's
# asymptotic se has.  The choice of k does not depend on it.
path_level <- 0.95
path_int_var_factor <- 1
# With smooth_se the k is chosen from the se smoothed along the path
# (jack_se_smooth) and the slope's variance weighted choice_slope_factor
# times; the intervals and rmse keep se and slope_factor.  The lower ends
# are cut at bound, one per parameter (recycled): 0 for the entries of
# Gamma, the range and smoothness and Sigma's diagonal, none for s12 (as
# fitsmith2's Wald intervals of a are cut at 0).  The upper ends are cut at
# cap, likewise: 2 for the smoothness, whose variogram is valid only up
# to 2.
path_summary <- function(ks, est, se, n, var_factor = field_var_factor,
                         slope_factor = field_slope_factor, int_factor = path_int_var_factor,
                         smooth_se = FALSE, choice_slope_factor = slope_factor, bound = -Inf,
                         cap = Inf) {
  z <- stats::qnorm(1 - (1 - path_level) / 2)
  bias2_of <- function(s, sf) matrix(vapply(seq_len(ncol(est)), function(j)
    path_bias2(ks, est[, j], s[, j], n, sf), numeric(length(ks))), length(ks),
    dimnames = dimnames(est))
  bias2 <- bias2_of(se, slope_factor)
  mse <- bias2 + se^2
  if (smooth_se) {
    ss <- matrix(vapply(seq_len(ncol(se)), function(j) jack_se_smooth(ks, se[, j]),
                        numeric(length(ks))), length(ks), dimnames = dimnames(se))
    total <- path_mse(bias2_of(ss, choice_slope_factor) + var_factor * ss^2, ss)
  } else {
    b2c <- if (choice_slope_factor == slope_factor) bias2 else bias2_of(se, choice_slope_factor)
    total <- path_mse(b2c + var_factor * se^2, se)
  }
  half <- z * ifelse(is.finite(mse), sqrt(bias2 + int_factor * se^2), se)
  lower <- est - half
  lower[] <- pmax(lower, rep(rep_len(bound, ncol(est)), each = nrow(est)))
  upper <- est + half
  upper[] <- pmin(upper, rep(rep_len(cap, ncol(est)), each = nrow(est)))
  list(k = ks, estimate = est, se = se, rmse = sqrt(mse), lower = lower,
       upper = upper, level = path_level, mse = total,
       k.chosen = if (all(!is.finite(total))) ks[length(ks) %/% 2L + 1L] else ks[which.min(total)])
}

# The estimated squared bias of one parameter's path psi (se its se) at
# each k; Inf where the path is too short for a trend.
path_bias2 <- function(ks, psi, se, n, slope_factor = field_slope_factor) {
  ok <- is.finite(psi) & is.finite(se) & se > 0
  out <- rep(Inf, length(ks))
  if (sum(ok) < knee_min_points) return(out)
  x <- ks / n; xo <- x[ok]; ko <- ks[ok]; y <- psi[ok]; w <- 1 / se[ok]^2
  fit_knee <- function(x0) {
    X <- cbind(1, pmax(xo - x0, 0))
    beta <- solve(crossprod(X * w, X), crossprod(X * w, y))
    list(x0 = x0, b = beta[2L], X = X, rss = sum(w * (y - X %*% beta)^2))
  }
  # A knee at the first point fits as a knee at 0 does (the same line);
  # it is left out, so that the tie never turns on rounding.
  fits <- lapply(c(0, utils::head(xo, -knee_min_points)[-1L]), fit_knee)
  best <- fits[[which.min(vapply(fits, `[[`, 0, "rss"))]]
  h <- solve(crossprod(best$X * w, best$X), t(best$X * w))[2L, ]
  V <- outer(se[ok], se[ok]) * sqrt(outer(ko, ko, pmin) / outer(ko, ko, pmax))
  var_b <- sum(h * (V %*% h))
  beyond <- pmax(x - best$x0, 0)
  out[ok] <- ((best$b^2 + slope_factor * var_b) * beyond^2)[ok]
  out
}

# The field's MSE: each parameter's divided by the smallest variance on
# its path, summed.
path_mse <- function(mse, se) {
  m <- vapply(seq_len(ncol(mse)), function(j) {
    s2 <- suppressWarnings(min(se[is.finite(se[, j]) & se[, j] > 0, j]^2))
    mse[, j] / s2
  }, numeric(nrow(mse)))
  rowSums(matrix(m, nrow(mse)))
}

# A fit chosen from its path, as the fit at the chosen k with the path.
with_path <- function(fit, path, call) {
  fit$k.chosen <- path$k.chosen
  fit$path <- path
  fit$call <- call
  fit
}

# The line of a print that says how k was chosen.
chosen_k_line <- function(x) {
  if (is.null(x$k.chosen)) return(invisible())
  cat("k = ", x$k.chosen, " chosen by the estimated MSE over ", length(x$path$k),
      " values of k from ", min(x$path$k), " to ", max(x$path$k), "\n", sep = "")
}
