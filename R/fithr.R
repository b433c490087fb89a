# The Huesler-Reiss model for d variables without coordinates: each pair's
# moment estimate a_ij, from the same pairwise machinery as the fields
# (tail-only integrals, gaps, cl), gives the variogram matrix
# Gamma_ij = a_ij^2 (graphicalExtremes' convention), projected onto the
# nearest valid matrix.  Gamma is a variogram exactly when it is
# conditionally negative definite, that is when P Gamma P is negative
# semi-definite (P = I - 11'/d); with a zero diagonal these are the squared
# Euclidean distance matrices (Schoenberg).  The nearest one in Frobenius
# norm is found by Dykstra's alternating projections between that cone,
# whose projection is X - [P X P]_+ (Hayden and Wells 1988), and the zero
# diagonal (Glunt, Hayden, Hong and Wells 1990).  Clipping the negative
# eigenvalues of Sigma = -P Gamma P / 2 alone moves far more: it only
# adds, so one gross pairwise entry inflates many others.
# An independent pair (a = Inf) is held at a_max, where theta = 2 to
# within 1e-9.
hr_a_max <- 12
# Alternating projections converge linearly: stop when a sweep moves no
# entry by more than 1e-9 of the largest, or after hr_project_maxit sweeps.
# On a noisy d = 400 variogram (bench/fithr-projection.R) that took 19 s,
# and stopping at 1e-12 instead changed no entry by more than 1.4e-6, far
# inside the sampling error.  A valid Gamma stops at once.
hr_project_tol <- 1e-9
hr_project_maxit <- 2000L

# The positive semi-definite part of a symmetric X: its negative
# eigenvalues set to zero.
psd_part <- function(X) {
  e <- eigen((X + t(X)) / 2, symmetric = TRUE)
  keep <- e$values > 0
  if (!any(keep)) return(matrix(0, nrow(X), nrow(X)))
  V <- e$vectors[, keep, drop = FALSE]
  V %*% (e$values[keep] * t(V))
}

# Gamma with the negative eigenvalues of its Sigma clipped, mapped back by
# Gamma_ij = Sigma_ii + Sigma_jj - 2 Sigma_ij, as in classical scaling.
clip_gamma <- function(G) {
  S <- psd_part(gamma_to_sigma(G))
  out <- outer(diag(S), diag(S), "+") - 2 * S
  diag(out) <- 0
  (out + t(out)) / 2
}

project_gamma <- function(G) {
  d <- nrow(G)
  scale <- max(abs(G))
  X <- G; incr <- matrix(0, d, d)
  for (it in seq_len(hr_project_maxit)) {
    Y <- X + incr
    Yk <- Y - psd_part(-2 * gamma_to_sigma(Y))   # onto {P X P <= 0}
    incr <- Y - Yk                            # Dykstra's correction
    Xn <- Yk; diag(Xn) <- 0                   # onto the zero diagonal
    done <- max(abs(Xn - X)) <= hr_project_tol * scale
    X <- Xn
    if (done) break
  }
  # The zero diagonal can leave P X P a rounding error from the cone:
  # clip what remains.
  clip_gamma(X)
}

hr_gamma <- function(emp, i, j, d) {
  a <- pmin(smith2_solve(emp, exact = FALSE), hr_a_max)
  G <- matrix(0, d, d)
  G[cbind(i, j)] <- a^2
  G[cbind(j, i)] <- a^2
  G
}

all_pairs <- function(d) {
  ij <- which(upper.tri(diag(d)), arr.ind = TRUE)
  ij <- ij[order(ij[, 1L], ij[, 2L]), , drop = FALSE]
  list(i = ij[, 1L], j = ij[, 2L])
}

fithr <- function(data, k, ties.method = "expected", cores = 1L, cl = NULL, graph = NULL) {
  data <- check_field_data(data)
  d <- ncol(data)
  if (d < 2L) stop_arg("`data` must have at least 2 columns (variables), not ", d)
  n <- nrow(data)
  k <- check_k(k, n)
  ties <- check_ties(ties.method)
  cores <- check_cores(cores)
  check_cluster(cl)
  if (!is.null(graph)) return(fithr_graph(data, k, graph, ties, cores, cl, match.call()))
  sp <- all_pairs(d)
  pw <- pair_integrals(data, sp$i, sp$j, k, ties, cores, cl)
  if (anyNA(pw$emp))
    stop_arg("every pair of variables needs more than k = ", k, " joint observations; ",
             sum(is.na(pw$emp)), " pairs have fewer")
  raw <- hr_gamma(pw$emp, sp$i, sp$j, d)
  G <- project_gamma(raw)
  moved <- max(abs(G - raw)) / max(raw)
  if (moved > 1e-8)
    message("the pairwise Gamma was not conditionally negative definite: the projection ",
            "onto valid variograms moved its entries by up to ", format(100 * moved, digits = 3),
            "% of the largest")
  nm <- colnames(data)
  if (!is.null(nm)) dimnames(G) <- dimnames(raw) <- list(nm, nm)
  a <- sqrt(G[cbind(sp$i, sp$j)])
  model <- smith2_integral(a)
  tab <- data.frame(i = sp$i, j = sp$j, nobs = pw$nobs, a = a, empirical = pw$emp,
                    model = model, residual = pw$emp - model, theta = pw$theta)
  structure(list(Gamma = G, Gamma.pairwise = raw, moved = moved, pairs = tab, k = k, n = n,
                 data = data, ties.method = ties, call = match.call()),
            class = "fithr")
}

print.fithr <- function(x, digits = 4L, ...) {
  cat("Huesler-Reiss model for ", ncol(x$data), " variables, pairwise moment estimate of the ",
      "variogram Gamma\nfrom ", x$n, " observations, k = ", x$k, "\n", sep = "")
  print(x$Gamma, digits = digits)
  if (x$moved > 1e-8)
    cat("projected onto valid variograms: entries moved by up to ",
        format(100 * x$moved, digits = 3), "% of the largest\n", sep = "")
  invisible(x)
}

# The upper triangle of Gamma, named G[i,j].
coef.fithr <- function(object, ...) {
  p <- object$pairs
  stats::setNames(object$Gamma[cbind(p$i, p$j)], paste0("G[", p$i, ",", p$j, "]"))
}

nobs.fithr <- function(object, ...) object$n
fitted.fithr <- function(object, ...) object$pairs$model
residuals.fithr <- function(object, ...) object$pairs$residual

boot_stat_hr <- function(d, rows, sp, k, ties) {
  pw <- pair_integrals(d[rows, , drop = FALSE], sp$i, sp$j, k, ties)
  G <- project_gamma(hr_gamma(pw$emp, sp$i, sp$j, ncol(d)))
  G[cbind(sp$i, sp$j)]
}

boot_fithr <- function(object, R, cl = NULL) {
  sp <- all_pairs(ncol(object$data))
  run_boot(object$data, boot_stat_hr, R, cl, list(sp = sp, k = object$k,
                                                    ties = object$ties.method))
}

confint.fithr <- function(object, parm = NULL, level = 0.95, R = 200L,
                          type = c("perc", "basic", "norm"), cl = NULL, ...) {
  est <- coef(object)
  if (is.null(parm)) parm <- names(est)
  if (!all(parm %in% names(est)))
    stop_arg("`parm` must name entries of coef(fit), such as \"", names(est)[1L], "\"")
  boot_confint(boot_fithr(object, check_boot(level, R), cl), est, parm, level, match.arg(type))
}

vcov.fithr <- function(object, R = 200L, cl = NULL, ...) {
  boot_vcov(boot_fithr(object, check_boot(0.95, R), cl), coef(object))
}
