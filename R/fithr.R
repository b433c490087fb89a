# The Huesler-Reiss model for d variables without coordinates: each pair's
# moment estimate a_ij, from the same pairwise machinery as the fields
# (tail-only integrals, gaps, cl), gives the variogram matrix
# Gamma_ij = a_ij^2 (graphicalExtremes' convention), projected onto the
# nearest valid matrix.  Gamma is a variogram exactly when it is
# conditionally negative definite, that is when P Gamma P is negative
# semi-definite (P = I - 11'/d); with a zero diagonal these are the squared
# Euclidean distance matrices (Schoenberg).
#
# Nearest is in the norm sum_ij w_ij (G_ij - Gamma_ij)^2 that weights each
# entry by the inverse of its asymptotic variance, k / (2 a sigma(a))^2
# (the delta method on a's sigma(a) / sqrt(k)): a nearly independent pair,
# whose Gamma is barely determined, then gives way instead of moving the
# well-determined entries.  The minimiser is found by the alternating
# direction method of multipliers between the weighted fit with a zero
# diagonal (entrywise in closed form) and the cone {P X P <= 0}, whose
# Euclidean projection is X - [P X P]_+ (Hayden and Wells 1988), one
# eigendecomposition per step.  Clipping the negative eigenvalues of
# Sigma = -P Gamma P / 2 alone moves far more: it only adds, so one gross
# pairwise entry inflates many others.
# ADMM alone takes hundreds of steps where the weights spread widely.  It
# starts instead from the minimiser over embeddings: the nearest variogram
# of a field's pairwise matrix has a low embedding dimension r (squared
# distances of d points in R^r; r = 12 on the Smith field of 400 sites of
# bench/fithr-projection.R), so minimising over the points Z (d x r) by
# quasi-Newton steps, each costing d^2 r, reaches it without an
# eigendecomposition per step (Burer and Monteiro 2003: a stationary
# point of the factored problem is the convex minimiser when the
# multiplier matrix of the optimality conditions is negative
# semi-definite; while it is not, its leading eigenvectors are added as
# coordinates).  Those conditions also give ADMM's dual, and ADMM, with
# the same stopping rule as from the pairwise matrix, then needs a few
# steps.  Where most multiplier eigenvalues are positive the minimiser is
# far from low-dimensional, and ADMM starts at the pairwise matrix.
# An independent pair (a = Inf) is held at a_max, where theta = 2 to
# within 1e-9.
hr_a_max <- 12
# Stop when the two blocks agree and a step moves them by at most
# hr_project_tol of the largest entry, or after hr_project_maxit steps.
# A valid Gamma stops at once.
hr_project_tol <- 1e-9
hr_project_maxit <- 5000L
# Weights below this fraction of the largest are raised to it: such an
# entry is nearly free to move, and the steps stay conditioned well enough
# to converge.  On a Huesler-Reiss block of 4 with an unrelated fifth
# variable (bench/fithr-projection.R) 1e-4 and 1e-8 kept the block within
# 0.02 of its se of the fit without the fifth, 1e-2 let it move 0.5 se.
hr_weight_min <- 1e-4
# Below a = 0.25 (theta = 1.1) the variance of Gamma falls to 0 with a;
# the entries of such strongly dependent pairs are weighted as at 0.25.
hr_a_floor <- 0.25
# The embedding starts from the coordinates of classical scaling whose
# eigenvalue of Sigma exceeds the largest negative one in magnitude (the
# noise level of the pairwise matrix), at least one.  Each round runs
# L-BFGS until a step no longer lowers the objective (factr = 0); while
# the multiplier matrix has an eigenvalue above hr_embed_gap of its
# largest in magnitude, the next round adds coordinates, at most
# hr_embed_rounds times.  What the embedding leaves ADMM finishes, so the
# constants below decide only the speed.
hr_embed_gap <- 1e-6
hr_embed_rounds <- 5L
# The coordinates added are the eigenvectors whose eigenvalue is within
# this factor of the largest: the multiplier's many small positive
# eigenvalues would add far more than the minimiser needs.
hr_embed_step <- 0.1
# A round at most doubles the coordinates, up to this share of d: an
# evaluation costs d^2 r, and a minimiser of higher dimension is left to
# ADMM from the embedding found.
hr_embed_rmax <- 1 / 8
# The evaluations times the coordinates, over all rounds, are at most
# hr_embed_work d, about the work of 100 eigendecompositions, within
# which the fits of the field at d = 400 (bench/fithr-projection.R) end
# in both norms; with less than a quarter of it left no round starts.
hr_embed_work <- 40
# More than this share of the multiplier's eigenvalues positive says the
# minimiser is far from low-dimensional (a fifth or fewer on the field's
# pairwise matrices of bench/fithr-projection.R at d = 400, nearly all on
# its variograms with noise on every entry): the embedding gives up, and
# ADMM starts at G as without it.
hr_embed_dense <- 3 / 4

# The positive semi-definite part of a symmetric X: its negative
# eigenvalues set to zero, formed from whichever side has fewer of them.
psd_part <- function(X) {
  X <- (X + t(X)) / 2
  e <- eigen(X, symmetric = TRUE)
  keep <- e$values > 0
  # Which branch is taken can turn on the sign of eigenvalues at rounding
  # level, so each keeps X's dimnames: the result must not depend on it.
  if (!any(keep)) return(matrix(0, nrow(X), nrow(X), dimnames = dimnames(X)))
  if (2 * sum(keep) <= length(keep)) {
    V <- e$vectors[, keep, drop = FALSE]
    return(structure(V %*% (e$values[keep] * t(V)), dimnames = dimnames(X)))
  }
  V <- e$vectors[, !keep, drop = FALSE]
  X - V %*% (e$values[!keep] * t(V))
}

# Gamma with the negative eigenvalues of its Sigma clipped, mapped back by
# Gamma_ij = Sigma_ii + Sigma_jj - 2 Sigma_ij, as in classical scaling.
clip_gamma <- function(G) {
  S <- psd_part(gamma_to_sigma(G))
  out <- outer(diag(S), diag(S), "+") - 2 * S
  diag(out) <- 0
  (out + t(out)) / 2
}

# The valid variogram nearest to G in the norm weighted by w (its
# diagonal unused) among the squared distances of d points, by L-BFGS
# over the points, with new coordinates while the optimality conditions
# fail.  Returns NULL when the minimiser is far from low-dimensional,
# else the points Z, their variogram X and the Laplacian
# L = diag(A 1) - A of A = w (G - X): X is the convex minimiser exactly
# when L is negative semi-definite and L Z = 0 (the optimality
# conditions of tests/testthat/test-fithr.R).
hr_embed <- function(G, w) {
  d <- nrow(G)
  diag(w) <- 0
  e <- eigen(gamma_to_sigma(G), symmetric = TRUE)
  r <- max(1L, sum(e$values > abs(min(e$values, 0))))
  Z <- e$vectors[, seq_len(r), drop = FALSE] * rep(sqrt(pmax(e$values[seq_len(r)], 0)), each = d)
  sqdist <- function(Z) {
    s <- rowSums(Z^2)
    X <- outer(s, s, "+") - 2 * tcrossprod(Z)
    diag(X) <- 0
    X
  }
  work <- hr_embed_work * d
  for (round in seq_len(hr_embed_rounds)) {
    r <- ncol(Z)
    # f(Z) = sum_{i<j} w_ij (X_ij - G_ij)^2 / 2, gradient 2 L_D Z with
    # D = w (X - G); the last evaluation is kept for the gradient.
    at <- NULL
    eval_at <- function(z) {
      if (!is.null(at) && identical(at$z, z)) return(at)
      Z <- matrix(z, d, r)
      R <- sqdist(Z) - G
      D <- w * R
      at <<- list(z = z, f = sum(D * R) / 4,
                  g = as.vector(2 * (rowSums(D) * Z - D %*% Z)))
      at
    }
    o <- stats::optim(as.vector(Z), function(z) eval_at(z)$f, function(z) eval_at(z)$g,
                      method = "L-BFGS-B",
                      control = list(factr = 0, pgtol = 0, maxit = max(1L, floor(work / r))))
    work <- work - o$counts[[1]] * r
    Z <- matrix(o$par, d, r)
    X <- sqdist(Z)
    A <- w * (G - X)
    L <- diag(rowSums(A)) - A
    el <- eigen(L, symmetric = TRUE)
    up <- el$values > hr_embed_gap * max(abs(el$values))
    if (sum(up) > hr_embed_dense * d) return(NULL)
    if (!any(up) || round == hr_embed_rounds ||
        work < hr_embed_work * d / 4) break
    add <- min(sum(el$values > hr_embed_step * el$values[1]), r, ceiling(d * hr_embed_rmax) - r)
    if (add < 1L) break
    # Along Z + (0, c U) the objective is quadratic in t = c^2: its minimum.
    U <- el$vectors[, seq_len(add), drop = FALSE]
    DU <- sqdist(U)
    t2 <- sum(A * DU) / sum(w * DU^2)
    Z <- cbind(Z, sqrt(t2) * U)
  }
  list(X = X, L = L, Z = Z)
}

# The asymptotic variance of each pair's Gamma = a^2 at its k.
hr_var <- function(a, k) {
  a <- pmax(pmin(a, hr_a_max), hr_a_floor)
  (2 * a * smith2_sd(a))^2 / k
}

# The valid variogram nearest to G in the norm weighted by w (a symmetric
# matrix; NULL for the plain Frobenius norm).  One step of the method maps
# (Y, U) (the cone's block and the scaled dual) to the next; with rho
# fixed at the geometric mean of the weights' range that map is a
# contraction whose linear rate is slow where the weights spread widely,
# and Anderson's acceleration (Walker and Ni 2011: the next state from the
# last hr_anderson steps, by least squares on their residuals) cuts the
# number of steps by about 10 (bench/fithr-projection.R).  A combined
# step whose residual is 10 times the best so far restarts the history.
# An invalid G restarts after the first step from the embedding's
# minimiser (embed = FALSE keeps the start at G, the method used before).
hr_anderson <- 5L

project_gamma <- function(G, w = NULL, embed = TRUE) {
  d <- nrow(G)
  scale <- max(abs(G))
  w <- if (is.null(w)) matrix(1, d, d) else pmax(w / max(w), hr_weight_min)
  rho <- sqrt(min(w))
  step <- function(z) {
    Y <- matrix(z[seq_len(d * d)], d); U <- matrix(z[-seq_len(d * d)], d)
    X <- (w * G + rho * (Y - U)) / (w + rho)      # the weighted fit, zero diagonal
    diag(X) <- 0
    V <- X + U
    Yn <- V - psd_part(-2 * gamma_to_sigma(V))    # onto {P X P <= 0}
    list(X = X, z = c(Yn, U + X - Yn),
         res = max(max(abs(X - Yn)), rho * max(abs(Yn - Y))))
  }
  z <- c(G, numeric(d * d))
  # The last hr_anderson differences of states and of residuals, as the
  # columns of a ring that is written in place, with the Gram matrix of
  # the residuals' differences kept up to date one column at a time: no
  # state-sized copy per step.  Columns not yet written since a restart
  # are left out (weight 0).
  m <- hr_anderson
  dZ <- dF <- matrix(0, 2L * d * d, m)
  gram <- matrix(0, m, m)
  filled <- 0L; last <- NULL; best <- Inf
  for (it in seq_len(hr_project_maxit)) {
    o <- step(z)
    if (o$res <= hr_project_tol * scale) break
    if (it == 1L && embed && !is.null(em <- hr_embed(G, w))) {
      # Not valid: start again from the embedding's minimiser, with the
      # dual its optimality conditions give (w (G - X) = rho U off the
      # diagonal, U 1 = 0).
      z <- c(em$X, -em$L / rho)
      next
    }
    f <- o$z - z
    if (o$res > 10 * best) { filled <- 0L; last <- NULL }   # restart
    best <- min(best, o$res)
    if (!is.null(last)) {
      col <- filled %% m + 1L
      dZ[, col] <- z - last$z; dF[, col] <- f - last$f
      filled <- filled + 1L
      g <- drop(crossprod(dF, dF[, col]))
      gram[col, ] <- g; gram[, col] <- g
    }
    last <- list(z = z, f = f)
    # The least-squares weights by the normal equations of the columns in use.
    use <- seq_len(min(filled, m))
    gam <- if (length(use)) tryCatch(solve(gram[use, use, drop = FALSE],
                                           drop(crossprod(dF, f))[use]),
                                     error = function(e) NULL)
    z <- if (is.null(gam)) o$z else {
      full <- numeric(m); full[use] <- gam
      o$z - drop(dZ %*% full) - drop(dF %*% full)
    }
  }
  # The zero diagonal can leave P X P a rounding error from the cone:
  # clip what remains.
  clip_gamma(o$X)
}

# The asymptotic standard error of each pairwise entry, as a symmetric
# matrix (its diagonal, fixed at 0, is never used).
hr_se <- function(raw, sp, pk) {
  se <- matrix(1, nrow(raw), nrow(raw))
  ij <- cbind(sp$i, sp$j)
  se[ij] <- se[ij[, 2:1, drop = FALSE]] <- sqrt(hr_var(sqrt(raw[ij]), pk))
  se
}

# Which entries the projection moved, in standard errors of each.
moved_message_start <- "the pairwise Gamma was not conditionally negative definite"
moved_message <- function(shift, sp, nm, projection) {
  lab <- if (is.null(nm)) paste0("G[", sp$i, ",", sp$j, "]")
         else paste0("G[", nm[sp$i], ",", nm[sp$j], "]")
  big <- order(-abs(shift))[seq_len(min(3L, sum(abs(shift) > 1)))]
  paste0(moved_message_start, ": the projection onto ",
         "valid variograms, ", norm_words[[projection]], ", moved ", sum(abs(shift) > 1),
         " of ", length(shift), " entries by more than their standard error",
         if (length(big)) paste0(" (", paste0(lab[big], " by ", format(shift[big], digits = 2),
                                              " se", collapse = ", "), ")"),
         "; the largest move within one se is ",
         format(max(c(0, abs(shift[abs(shift) <= 1]))), digits = 2), " se")
}

norm_words <- c(weighted = "weighted by each entry's precision",
                frobenius = "in the Frobenius norm")

# The weights of the projection: each entry's precision, or all equal.
hr_weights <- function(se, projection) if (projection == "weighted") 1 / se^2

hr_gamma <- function(emp, i, j, d) {
  a <- pmin(smith2_solve(emp, exact = FALSE), hr_a_max)
  G <- matrix(0, d, d)
  G[cbind(i, j)] <- a^2
  G[cbind(j, i)] <- a^2
  G
}

# The projected Gamma at one k of the path, with the asymptotic se of
# each pairwise entry; NULL when some pair lacks the joint observations.
hr_path_fit <- function(sp, d, projection) {
  function(pw, keep) {
    if (!all(keep)) return(NULL)
    raw <- hr_gamma(pw$emp, sp$i, sp$j, d)
    se <- hr_se(raw, sp, pw$k)
    G <- project_gamma(raw, hr_weights(se, projection))
    ij <- cbind(sp$i, sp$j)
    list(psi = stats::setNames(G[ij], paste0("G[", sp$i, ",", sp$j, "]")), se = se[ij])
  }
}

fithr <- function(data, k = NULL, ties.method = "expected", cores = 1L, cl = NULL,
                  projection = c("weighted", "frobenius"), method = c("moment", "likelihood"),
                  graph = NULL, u = NULL, bias = c("none", "corrected", "aggregated"), rho = -1) {
  bias <- check_bias(bias, rho, method)
  if (check_method(method) == "likelihood")
    return(lik_refit(lik_start(fithr(data, k, ties.method, cores, cl, projection, graph = graph,
                                     u = u)), match.call()))
  projection <- check_choice(projection, "projection", c("weighted", "frobenius"))
  k <- check_k_u(k, u, nrow(check_field_data(data)))
  if (bias != "none") {
    # A graph's fit reads only its edges' pairs and builds Gamma from them
    # by its own completion: the correction of the full matrix does not
    # carry over.
    if (!is.null(graph))
      stop_arg("`bias` = \"", bias, "\" corrects the pairwise Gamma of the full fit; a fit on ",
               "`graph` has no correction: use bias = \"none\" or graph = NULL")
    check_bias_n(nrow(check_field_data(data)))
  }
  if (is.null(k)) {
    fd <- field_data(data, NULL, 1L, ties.method, cores, cl)
    if (ncol(fd$data) < 2L) stop_arg("`data` must have at least 2 columns (variables), not ",
                                     ncol(fd$data))
    sp <- all_pairs(ncol(fd$data))
    path <- field_path(fd$data, sp, field_k_grid(fd$n), fd$ties, fd$cores, cl,
                       hr_path_fit(sp, ncol(fd$data), projection), se_of = function(f, pw) f$se)
    # An ignored rho was warned of above: the refit at the chosen k is quiet.
    fit <- fithr(data, path$k.chosen, ties.method, cores, cl, projection, graph = graph,
                 bias = bias, rho = if (bias == "none") rho_default else rho)
    return(with_path(fit, path, match.call()))
  }
  fd <- field_data(data, NULL, k, ties.method, cores, cl)
  data <- fd$data; n <- fd$n; k <- fd$k; ties <- fd$ties
  d <- ncol(data)
  if (d < 2L) stop_arg("`data` must have at least 2 columns (variables), not ", d)
  if (!is.null(graph)) return(fithr_graph(data, k, graph, ties, fd$cores, cl, match.call()))
  sp <- all_pairs(d)
  pw <- pair_integrals(data, sp$i, sp$j, k, ties, fd$cores, cl)
  if (anyNA(pw$emp))
    stop_arg("every pair of variables needs more joint observations than its k (k/n of ",
             "them, at least ", min(k, k_min), "); ", sum(is.na(pw$emp)), " pairs have fewer")
  warn_comonotone(pw$emp, pw$k, sp$i, sp$j, colnames(data))
  gaps <- bias != "none" && anyNA(data)
  if (gaps) {
    fb <- field_bias_gaps(data, sp, k, ties, rho, bias, fd$cores, cl)
    if (anyNA(fb$empirical))
      stop_arg("`bias` = \"", bias, "\" needs every pair of variables to have at least ",
               bias_min_n, " joint observations, for a path of k to fit the second-order ",
               "term on; ", sum(is.na(fb$empirical)), " pairs have fewer (the shortest: ",
               min(fb$nobs), ")")
  }
  nm <- colnames(data)
  if (bias != "none") {
    raw0 <- hr_gamma(pw$emp, sp$i, sp$j, d)
    G0 <- project_gamma(raw0, hr_weights(hr_se(raw0, sp, pw$k), projection))
    if (!is.null(nm)) dimnames(G0) <- dimnames(raw0) <- list(nm, nm)
    plain <- list(Gamma = G0, Gamma.pairwise = raw0, empirical = pw$emp)
    if (!gaps) fb <- field_bias(data, sp, k, ties, rho, bias, fd$cores, cl)
    pw$emp <- fb$empirical
    fb$empirical <- NULL
  }
  informative <- informative_pairs(pw$emp, pw$k, pw$nobs)
  diagnose_fit(k, n, pw$k, pw$nobs, informative, FALSE, "Gamma")
  raw <- hr_gamma(pw$emp, sp$i, sp$j, d)
  se <- hr_se(raw, sp, pw$k)
  # The corrected integral h' S has variance V(a) h' Sigma h against the
  # plain one's V(a) / k: every entry's se grows by the same factor (its
  # weights h are shared by the pairs), which leaves the projection's
  # norm as it was.  With rho estimated per pair, the factor is taken at
  # the pairs' median rho with tau held fixed.  With gaps each pair has its
  # own k_ij and weights, and its entry's se its own factor
  # sqrt(k_ij h' Sigma h), which the projection's norm then weighs in.
  if (gaps) se <- hr_bias_se(se, sp, fb$k * fb$factor)
  else if (bias != "none")
    se <- se * sqrt(k * field_bias_factor(fb, n, k))
  G <- project_gamma(raw, hr_weights(se, projection))
  moved <- max(abs(G - raw)) / max(raw)
  if (!is.null(nm)) dimnames(G) <- dimnames(raw) <- list(nm, nm)
  ij <- cbind(sp$i, sp$j)
  shift <- (G[ij] - raw[ij]) / se[ij]
  if (moved > 1e-8) message(moved_message(shift, sp, nm, projection))
  a <- sqrt(G[ij])
  model <- smith2_integral(a)
  tab <- data.frame(i = sp$i, j = sp$j, nobs = pw$nobs, k = pw$k, a = a, empirical = pw$emp,
                    model = model, residual = pw$emp - model, theta = pw$theta,
                    se = se[ij], moved.se = shift)
  fit <- structure(list(Gamma = G, Gamma.pairwise = raw, moved = moved, pairs = tab, k = k, n = n,
                        data = data, informative = sum(informative), projection = projection,
                        ties.method = ties,
                        call = match.call()),
                   class = "fithr")
  if (bias != "none") { fit$uncorrected <- plain; fit$bias <- fb }
  fit
}

# How far the projection onto valid variograms moved the pairwise Gamma.
projection_line <- function(x) {
  if (x$moved <= 1e-8) return(invisible())
  m <- abs(x$pairs$moved.se)
  norm <- if (is.null(x$projection)) "weighted" else x$projection
  cat("projected onto valid variograms (", norm_words[[norm]], "): ", sum(m > 1), " of ",
      length(m), " entries moved by more than 1 se, the largest by ",
      format(max(m), digits = 2), " se\n", sep = "")
}

# Gamma is printed whole up to this many variables; beyond, its corner
# of the first gamma_corner rows and columns, as a summary's table is cut.
gamma_print_max <- 50L
gamma_corner <- 10L

print_gamma <- function(G, digits) {
  d <- ncol(G)
  if (d <= gamma_print_max) return(print(G, digits = digits))
  c <- seq_len(gamma_corner)
  print(G[c, c, drop = FALSE], digits = digits)
  cat("... the first ", gamma_corner, " rows and columns of the ", d, " x ", d,
      " Gamma; all in $Gamma\n", sep = "")
}

print.fithr <- function(x, digits = 4L, ...) {
  d <- ncol(x$data)
  cat("Huesler-Reiss model for ", d, " variables, pairwise moment estimate of the ",
      "variogram Gamma\nfrom ", x$n, " observations, k = ", x$k, "\n", sep = "")
  print_gamma(x$Gamma, digits)
  projection_line(x)
  pair_k_line(x)
  chosen_k_line(x)
  field_bias_line(x)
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

# The entries' se times the square roots of their variance factors f
# (one per pair), both triangles.
hr_bias_se <- function(se, sp, f) {
  ij <- cbind(sp$i, sp$j)
  se[ij] <- se[ij] * sqrt(f)
  se[ij[, 2:1, drop = FALSE]] <- se[ij]
  se
}

# A replicate with gaps weighs its entries as the refit on its rows
# would (pw$factor); with complete records the shared factor leaves the
# projection as it is and is not applied.
boot_stat_hr <- function(d, rows, sp, k, ties, projection, bias = NULL) {
  pw <- boot_pairs(d[rows, , drop = FALSE], sp, k, ties, bias)
  # Gamma needs every pair: a replicate in which a pair has too few joint
  # rows for its integral (or, corrected, for its path of k) has none, and
  # is left out of the intervals (boot.ci() drops it, vcov() too).
  if (anyNA(pw$emp)) return(rep(NA_real_, length(sp$i)))
  raw <- hr_gamma(pw$emp, sp$i, sp$j, ncol(d))
  se <- hr_se(raw, sp, pw$k)
  if (!is.null(pw$factor)) se <- hr_bias_se(se, sp, pw$factor)
  G <- project_gamma(raw, hr_weights(se, projection))
  as.vector(G[cbind(sp$i, sp$j)])
}

boot_fithr <- function(object, R, cl = NULL) {
  sp <- all_pairs(ncol(object$data))
  b <- run_boot(object$data, boot_stat_hr, R, cl,
                list(sp = sp, k = object$k, ties = object$ties.method,
                     projection = if (is.null(object$projection)) "weighted" else object$projection,
                     bias = object$bias))
  short <- sum(!stats::complete.cases(b$t))
  if (short == R)
    stop("in every one of the ", R, " bootstrap replicates a pair of variables has too few ",
         "joint rows for its ", if (is.null(object$bias)) "integral" else "path of k",
         ": no interval", call. = FALSE)
  if (short)
    warning(short, " of ", R, " bootstrap replicates are left out: in them a pair of variables ",
            "has too few joint rows for its ", if (is.null(object$bias)) "integral" else
            paste0("path of k (fewer than ", bias_min_n, ")"), call. = FALSE)
  b
}

confint.fithr <- function(object, parm = NULL, level = 0.95, R = 200L,
                          type = c("perc", "basic", "norm"), cl = NULL, boot = NULL, ...) {
  est <- coef(object)
  parm <- check_parm(parm, est)
  type <- check_ci_type(type, choices = boot_types)
  field_confint(object, boot, level, R, cl, boot_fithr, parm, type)
}

vcov.fithr <- function(object, R = 200L, cl = NULL, boot = NULL, ...)
  field_vcov(object, R, cl, boot, boot_fithr)

summary.fithr <- function(object, R = 200L, cl = NULL, boot = NULL, ...)
  field_summary(object, R, cl, boot, boot_fithr,
                paste0("Huesler-Reiss model", if (!is.null(object$bias)) " on bias-corrected integrals"))
