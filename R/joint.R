# Joint exceedance: the probability that two (or several) variables exceed
# high levels together, from a fitted tail dependence model, on the
# probability scale or, with fitted margins, in the data's units and in
# years.
#
# For upper-tail probabilities p_i small, the homogeneity of the stable
# tail dependence function gives
#   P(at least one above) ~ l(p_1, ..., p_d),
#   P(all above) ~ sum over non-empty S of (-1)^(|S|+1) l_S(p_S)
# (inclusion-exclusion; for a pair p1 + p2 - l(p1, p2)).  These are tail
# approximations; every answer is kept within the Frechet bounds
#   max(0, sum p_i - (d - 1)) <= P(all) <= min p_i,
#   max p_i <= P(any) <= min(1, sum p_i).

pjoint <- function(fit, ...) UseMethod("pjoint")

pjoint.default <- function(fit, ...) {
  stop_arg("`fit` must be a fit of fitsmith2(), fitsmith(), fitbr() or fithr(), not ",
           show_value(fit))
}

# The pair's joint probability, within the Frechet bounds.
joint_model <- function(p1, p2, a) {
  pmin(pmax(p1 + p2 - ellsmith2(p1, p2, a), p1 + p2 - 1, 0), pmin(p1, p2))
}

# From a weighted tail (see boot_draw) holding ranks above n(1 - p).
joint_empirical <- function(d, p1, p2) {
  n <- d$n
  vapply(seq_along(p1), function(j)
    sum(d$w * (1 - p_below(d$r1, d$h1, n * (1 - p1[j]))) *
          (1 - p_below(d$r2, d$h2, n * (1 - p2[j])))) / n, 0)
}

# The marginal levels of a question, as upper-tail probabilities per
# observation, from exactly one of: probabilities p, levels x in the data's
# units (through the margins) or a return period in years (with npy).
# Returns p (a matrix, a column per variable) and x where margins are known.
joint_levels <- function(p, x, period, margins, npy, d) {
  given <- c(p = !is.null(p), x = !is.null(x), period = !is.null(period))
  if (sum(given) != 1L)
    stop_arg("give the levels in exactly one way: probabilities (`p1`, `p2` or `p`), ",
             "levels in the data's units (`x1`, `x2` or `x`, with `margins`) or `period` ",
             "(with `npy`); given: ",
             if (any(given)) paste0("`", names(given)[given], "`", collapse = ", ") else "none")
  if (!is.null(margins)) {
    check_margins(margins)
    if (length(margins$margins) != d)
      stop_arg("`margins` must have one margin per variable (", d, "), not ",
               length(margins$margins))
  }
  if (given[["x"]]) {
    if (is.null(margins))
      stop_arg("levels in the data's units need the margins: give `margins = fitmargins(...)`")
    x <- margin_points(x, d, "x")
    if (anyNA(x)) stop_arg("the levels `x` must not be NA")
    p <- pmargins(x, margins, lower.tail = FALSE)
  } else {
    if (given[["period"]]) {
      if (is.null(npy))
        stop_arg("a return period in years needs `npy`, the number of observations per year")
      p <- matrix(period_prob(check_period(period), npy), length(period), d)
    }
    if (!is.matrix(p)) p <- matrix(p, ncol = d)
    if (anyNA(p) || any(p <= 0 | p >= 1))
      stop_arg(if (d == 2L) "`p1` and `p2`" else "`p`",
               " must be probabilities strictly between 0 and 1")
    x <- if (!is.null(margins)) qmargins(p, margins, lower.tail = FALSE)
  }
  if (any(p <= 0 | p >= 1))
    stop_arg("the levels `x` must lie inside the fitted margins' range (upper-tail ",
             "probability strictly between 0 and 1); found ", show_value(p[p <= 0 | p >= 1]))
  list(p = p, x = x)
}

# Warnings on the fit behind a joint answer and on the levels asked for.
joint_warnings <- function(p, frac, eta = NULL, a = NULL, k = NULL) {
  if (isTRUE(eta$rejected))
    warning(sprintf(paste0("asymptotic dependence is rejected by the eta test (eta = %.3f, ",
                           "p = %.2g): the Smith model assumes it, and its joint probabilities ",
                           "then overstate the joint risk at high levels; see taildep()"),
                    eta$eta, eta$p.value), call. = FALSE)
  if (!is.null(a) && a == Inf)
    warning("a = Inf at k = ", k, ": the empirical integral is at its value under ",
            "independence, so the model's joint probability is 0 with interval [0, 0]; ",
            "the tail shows no dependence at this k, which is not proof of independence",
            call. = FALSE)
  big <- p > frac
  if (any(big))
    warning("marginal probabilities up to ", format(max(p), digits = 3), " exceed k/n = ",
            format(frac, digits = 3), ", the tail the fit rests on: the tail approximation ",
            "is not meant for levels that common (answers are kept within the Frechet ",
            "bounds)", call. = FALSE)
}

# npy: given, or the margins'.
joint_npy <- function(npy, margins) {
  if (!is.null(npy)) return(check_npy(npy))
  if (!is.null(margins) && inherits(margins, "margins")) margins$npy
}

pjoint.fitsmith2 <- function(fit, p1, p2 = p1, x1 = NULL, x2 = x1, period = NULL,
                             margins = NULL, npy = NULL, which.k = NULL, level = 0.95,
                             R = 200L, cl = NULL, p = NULL, x = NULL, ...) {
  pm <- if (!missing(p1)) {
    if (missing(p2) && pair_matrix(p1)) margin_points(p1, 2L, "p1")
    else {
      v <- check_recycle(list(p1 = check_numeric(p1, "p1"), p2 = check_numeric(p2, "p2")))
      if (!length(v[[1L]])) stop_arg("`p1` and `p2` must be probabilities strictly between 0 and 1")
      cbind(as.double(v[[1L]]), as.double(v[[2L]]))
    }
  }
  if (is.null(x1) && !is.null(x2)) stop_arg("`x2` needs `x1`: give both levels in the data's units")
  xm <- if (!is.null(x1)) {
    if (missing(x2) && pair_matrix(x1)) margin_points(x1, 2L, "x1")
    else {
      v <- check_recycle(list(x1 = check_numeric(x1, "x1"), x2 = check_numeric(x2, "x2")))
      cbind(as.double(v[[1L]]), as.double(v[[2L]]))
    }
  }
  pm <- pair_whole(pm, p, "p", "`p1` and `p2`")
  xm <- pair_whole(xm, x, "x", "`x1` and `x2`")
  units <- !is.null(xm)
  if (!is.null(margins)) check_margin_order(margins, fit$vars)
  npy <- joint_npy(npy, margins)
  lv <- joint_levels(pm, xm, period, margins, npy, 2L)
  p1 <- lv$p[, 1L]; p2 <- lv$p[, 2L]
  k <- pick_k(fit, which.k)
  a <- fit$a[fit$k == k]
  R <- check_boot_none(level, R)
  check_cluster(cl)
  n <- fit$n
  joint_warnings(c(p1, p2), k / n, fit$eta, a, k)
  ties <- fit$ties.method
  model <- joint_model(p1, p2, a)
  if (!units) {
    depth <- min(n, ceiling(n * max(p1, p2)) + 1L)
    tail <- rank_tail(fit$data[, 1L], fit$data[, 2L], depth, ties)
    emp <- joint_empirical(c(tail, list(w = rep(1, length(tail$r1)))), p1, p2)
    if (R > 0L)
      reps <- if (inherits(fit, "likfit2")) lik2_boot(fit, R, k, cl, p1, p2, depth)
              else bootstrap_pairs(fit, R, k, extra = joint_extra(p1, p2), depth = depth, cl = cl)
  } else {
    emp <- mean_both_above(fit$data, lv$x)
  }
  probs <- c((1 - level) / 2, (1 + level) / 2)
  q <- function(v) stats::quantile(v, probs, names = FALSE, na.rm = TRUE)
  if (R == 0L) {
    # No bootstrap: the model's value alone.
    lower <- upper <- rep(NA_real_, length(p1))
    reps <- matrix(NA_real_, 1L, 1L + length(p1))
  } else if (!units) {
    # The model's joint probability falls as a grows: its interval comes
    # from the interval of a, ends swapped.
    a_ci <- q(reps[, 1L])
    lower <- joint_model(p1, p2, a_ci[2L]); upper <- joint_model(p1, p2, a_ci[1L])
  } else {
    # Levels in data units: a bootstrap over rows refits a and both margins
    # on each resample, so that the interval carries the margins'
    # uncertainty and its correlation with the dependence's.
    rb <- joint_boot_rows(fit, k, lv$x, margins, R, cl)
    ci <- apply(rb$model, 2L, q)
    lower <- ci[1L, ]; upper <- ci[2L, ]
    reps <- cbind(NA, rb$empirical)
  }
  out <- data.frame(p1 = unname(p1), p2 = unname(p2))
  if (!is.null(lv$x)) { out$x1 <- lv$x[, 1L]; out$x2 <- lv$x[, 2L] }
  out$k <- k; out$a <- a
  out$model <- model; out$model.lower <- lower; out$model.upper <- upper
  out$empirical <- emp
  emp_ci <- vapply(seq_along(p1), function(j) q(reps[, 1L + j]), numeric(2))
  out$empirical.lower <- emp_ci[1L, ]
  out$empirical.upper <- emp_ci[2L, ]
  out$conditional <- model / p1
  per <- if (is.null(npy)) 1 else npy
  out$return.period <- 1 / (per * model)
  if (!is.null(npy)) {
    out$return.period.lower <- 1 / (per * upper)
    out$return.period.upper <- 1 / (per * lower)
  }
  attr(out, "level") <- level
  attr(out, "period.unit") <- if (is.null(npy)) "observations" else "years"
  out
}

# A pair's levels given as one two-column matrix or data frame, a row per
# question, instead of two vectors.
pair_matrix <- function(v) (is.matrix(v) || is.data.frame(v)) && ncol(v) == 2L

# The pair's levels from `whole` (as the fields take them: one value for
# both variables, one per variable, or a two-column matrix) when they were
# not given by the pair of arguments.
pair_whole <- function(m, whole, name, pair) {
  if (is.null(whole)) return(m)
  if (!is.null(m)) stop_arg("give the levels as ", pair, " or as `", name, "`, not both")
  margin_points(whole, 2L, name)
}

# The empirical joint probabilities of a bootstrap over pairs, from a
# closure that holds only the levels (it may travel to a cluster).
joint_extra <- function(p1, p2) function(d) joint_empirical(d, p1, p2)

# The bootstrap over rows for levels x in the data's units: each resample
# gives a at k (from its empirical integral) and both margins refitted at
# their u; rows with a failed refit are NA.  Returns the model's and the
# empirical joint probabilities, a row per replicate.
joint_boot_rows <- function(fit, k, x, margins, R, cl = NULL) {
  m <- nrow(x)
  out <- unlist(boot_rows_map(fit, k, margins, R, cl, joint_rows_row, levels = x))
  out <- matrix(out, ncol = 2L * m, byrow = TRUE)
  list(model = out[, seq_len(m), drop = FALSE], empirical = out[, m + seq_len(m), drop = FALSE])
}

# One replicate's model and empirical joint probabilities at the levels
# (named so that clusterApply() does not take them for its x).
joint_rows_row <- function(rb, levels) {
  x <- levels
  m <- nrow(x)
  emp <- mean_both_above(rb$x, x)
  if (is.na(rb$a) || is.null(rb$margins)) return(c(rep(NA_real_, m), emp))
  q <- vapply(1:2, function(j) margin_sf(rb$margins[[j]], x[, j]), numeric(m))
  q <- matrix(q, m)
  c(joint_model(q[, 1L], q[, 2L], rb$a), emp)
}

# stat(replicate, ...) for R replicates of the bootstrap over rows, as a
# list.  Only the resampling uses the random stream: with a cluster of two
# or more workers the rows are all drawn here, in the order of a serial
# run, and the workers refit them, so the result is the serial one.
boot_rows_map <- function(fit, k, margins, R, cl, stat, ...) {
  # Every replicate reads the matrix of the pairs: formed once here.
  fit$data <- fit$data
  if (!is.null(cl) && length(cl) > 1L) {
    n <- fit$n
    draws <- lapply(seq_len(R), function(b) sample.int(n, n, replace = TRUE))
    return(parallel::parLapply(cl, draws, boot_rows_apply, fit = fit, k = k,
                               margins = margins, stat = stat, ...))
  }
  lapply(seq_len(R), function(b) stat(boot_rows_once(fit, k, margins), ...))
}

# On a worker: the replicate of the drawn rows.  The function is named
# stat, as parLapply() would take f for its fun.
boot_rows_apply <- function(rows, fit, k, margins, stat, ...) {
  stat(boot_rows_once(fit, k, margins, rows), ...)
}

# One replicate of the bootstrap over rows: the resample, its a at k (from
# its empirical integral, NA if a column is constant) and its margins
# refitted at their u (NULL if a refit fails).
boot_rows_once <- function(fit, k, margins, rows = sample.int(fit$n, fit$n, replace = TRUE)) {
  xb <- fit$data[rows, , drop = FALSE]
  flat <- max(xb[, 1L]) == min(xb[, 1L]) || max(xb[, 2L]) == min(xb[, 2L])
  a <- if (flat) NA_real_
       else if (inherits(fit, "likfit2")) lik2_replicate(rows, lik2_at(fit, k))
       else smith2_solve(stdf(xb[, 1L], xb[, 2L], k = k, ties.method = fit$ties.method),
                         exact = FALSE)
  g <- lapply(1:2, function(j) refit_margin(margins$margins[[j]], xb[, j], margins$u[j]))
  list(x = xb, a = a, margins = if (!any(vapply(g, is.null, TRUE))) g)
}

# The share of rows with every column above its level, per row of x.
mean_both_above <- function(data, x) {
  vapply(seq_len(nrow(x)), function(r) mean(rowSums(sweep(data, 2L, x[r, ], ">")) == ncol(x)), 0)
}

# Several variables: the field fits and the Huesler-Reiss fit.  At any
# finite set of sites each is a Huesler-Reiss vector with variogram matrix
# Gamma: h' Sigma^-1 h for the Smith field, 2 (|h| / range)^smooth for the
# Brown-Resnick field, the fitted Gamma for fithr.  Its stable tail
# dependence function (Huesler and Reiss, 1989; Engelke, Malinowski, Kabluchko
# and Schlather, 2015) is
#   l(x) = sum_j x_j Phi_{d-1}( (Gamma_ij / 2 + log(x_j / x_i))_{i != j}; Sigma_j ),
#   Sigma_j[i, m] = (Gamma_ij + Gamma_mj - Gamma_im) / 2,
# with Phi_{d-1} the multivariate normal distribution function; for a pair
# it is ellsmith2 with a = sqrt(Gamma_12).

# The variogram among the sites, from the fit or from a bootstrap
# replicate `par` of its coefficients.
field_gamma <- function(fit, sites, par = NULL) {
  C <- if (!is.null(fit$coord)) fit$coord[sites, , drop = FALSE]
  if (inherits(fit, "fitsmith")) {
    S <- if (is.null(par)) fit$Sigma else matrix(par[c(1L, 2L, 2L, 3L)], 2L)
    Q <- Q_inverse(S)
    dx <- outer(C[, 1L], C[, 1L], "-"); dy <- outer(C[, 2L], C[, 2L], "-")
    return(Q[1L, 1L] * dx^2 + 2 * Q[1L, 2L] * dx * dy + Q[2L, 2L] * dy^2)
  }
  if (inherits(fit, "fitbr")) {
    cf <- if (is.null(par)) fit$coefficients else par
    return(br_gamma(as.matrix(stats::dist(C)), cf[[1L]], cf[[2L]]))
  }
  if (inherits(fit, "fithr_graph") && !is.null(par)) {
    # A replicate of the edges' Gamma, the graph held fixed, completed as
    # the fit completes its own.
    e <- fit$edges
    g <- par[seq_len(nrow(e))]
    d <- ncol(fit$data)
    G <- if (fit$tree) path_sums(d, e$i, e$j, g) else complete_edges(d, cbind(e$i, e$j), g)$Gamma
    return(unname(G[sites, sites, drop = FALSE]))
  }
  G <- fit$Gamma
  if (!is.null(par)) {
    sp <- all_pairs(nrow(G))
    G[cbind(sp$i, sp$j)] <- par
    G[cbind(sp$j, sp$i)] <- par
  }
  unname(G[sites, sites, drop = FALSE])
}

# Multivariate normal P(W <= up), W ~ N(0, S): closed-form-accurate
# TVPACK up to dimension 3, Miwa's deterministic recursion up to 6 (where
# it agrees with Genz-Bretz to 1e-6), Genz-Bretz (quasi-Monte Carlo, to
# 1e-7 absolute) beyond.
mvn_below <- function(up, S) {
  m <- length(up)
  if (m == 1L) return(stats::pnorm(up / sqrt(S[1L, 1L])))
  alg <- if (m <= 3L) mvtnorm::TVPACK(abseps = 1e-14)
         else if (m <= 6L) mvtnorm::Miwa(steps = 128L)
         else mvtnorm::GenzBretz(maxpts = 50000L * m, abseps = 1e-7, releps = 0)
  as.numeric(mvtnorm::pmvnorm(upper = up, sigma = S, algorithm = alg))
}

# The Huesler-Reiss l(x) for positive x and variogram G.
hr_ell <- function(x, G) {
  d <- length(x)
  if (d == 1L) return(x)
  if (d == 2L) return(ellsmith2(x[1L], x[2L], sqrt(G[1L, 2L])))
  sum(vapply(seq_len(d), function(j) {
    o <- seq_len(d)[-j]
    S <- (outer(G[o, j], G[j, o], "+") - G[o, o, drop = FALSE]) / 2
    x[j] * mvn_below(G[o, j] / 2 + log(x[j] / x[o]), S)
  }, 0))
}

# P(all above) by inclusion-exclusion over the subsets, or P(any above)
# = l(p), within the Frechet bounds.
field_prob <- function(p, G, type) {
  d <- length(p)
  if (type == "any") {
    v <- hr_ell(p, G)
    return(min(max(v, max(p)), 1, sum(p)))
  }
  v <- 0
  for (m in seq_len(d)) {
    sets <- utils::combn(d, m, simplify = FALSE)
    v <- v + (-1)^(m + 1) * sum(vapply(sets, function(s) hr_ell(p[s], G[s, s, drop = FALSE]), 0))
  }
  min(max(v, sum(p) - (d - 1), 0), min(p))
}

# Inclusion-exclusion over 2^d - 1 subsets, and Miwa's recursion, stay
# quick and deterministic up to this many sites.
field_max_sites <- 7L

check_sites <- function(sites, d, names) {
  if (is.character(sites) && !is.null(names)) sites <- match(sites, names)
  if (!is.numeric(sites) || length(sites) < 2L || anyNA(sites) || any(sites != trunc(sites)) ||
      any(sites < 1 | sites > d) || anyDuplicated(sites))
    stop_arg("`sites` must hold at least 2 distinct site indices in 1..", d,
             if (!is.null(names)) " (or column names)", ", not ", show_value(sites))
  if (length(sites) > field_max_sites)
    stop_arg("`sites` may hold at most ", field_max_sites, " sites, not ", length(sites))
  as.integer(sites)
}

# The margins of the chosen sites: from margins fitted to every column of
# the fit's data, or to the chosen columns alone.
margins_at <- function(margins, sites, d, vars = NULL) {
  if (is.null(margins)) return(NULL)
  check_margins(margins)
  if (length(margins$margins) == d) check_margin_order(margins, vars)
  if (length(margins$margins) == d && d != length(sites)) {
    margins$margins <- margins$margins[sites]
    margins$names <- margins$names[sites]
    margins$u <- margins$u[sites]
  }
  margins
}

pjoint_field <- function(fit, p = NULL, sites, x = NULL, period = NULL, margins = NULL,
                         npy = NULL, type = c("all", "any"), level = 0.95, R = 0L, cl = NULL,
                         ...) {
  type <- match.arg(type)
  d <- ncol(fit$data)
  if (missing(sites)) stop_arg("`sites` must name the sites (at least 2) of the question")
  sites <- check_sites(sites, d, colnames(fit$data))
  m <- length(sites)
  margins <- margins_at(margins, sites, d, colnames(fit$data))
  npy <- joint_npy(npy, margins)
  if (!is.null(p)) p <- margin_points(p, m, "p")
  data <- fit$data[, sites, drop = FALSE]
  lv <- joint_levels(p, x, period, margins, npy, m)
  R <- if (identical(R, 0) || identical(R, 0L)) 0L else check_boot(level, R)
  check_cluster(cl)
  joint_warnings(lv$p, fit$k / fit$n)
  G <- field_gamma(fit, sites)
  model <- apply(lv$p, 1L, field_prob, G = G, type = type)
  # The empirical share of the rows observed at every chosen site.
  full <- stats::complete.cases(data)
  above <- vapply(seq_len(nrow(lv$p)), function(r) {
    hit <- vapply(seq_len(m), function(j) {
      v <- data[full, j]
      if (is.null(x)) rank(v) > sum(full) * (1 - lv$p[r, j]) else v > lv$x[r, j]
    }, logical(sum(full)))
    hit <- matrix(hit, sum(full))
    mean(if (type == "all") apply(hit, 1L, all) else apply(hit, 1L, any))
  }, 0)
  out <- data.frame(sites = paste(sites, collapse = ","), type = type)
  pm <- lv$p; colnames(pm) <- paste0("p", seq_len(m))
  out <- cbind(out, pm)
  if (!is.null(lv$x)) { xm <- lv$x; colnames(xm) <- paste0("x", seq_len(m)); out <- cbind(out, xm) }
  out$model <- model
  if (R > 0L) {
    bt <- joint_boot(fit, R, cl)
    reps <- bt$t
    # In the data's units each replicate also refits the margins on its
    # resampled rows.
    rows <- if (!is.null(x)) boot::boot.array(bt, indices = TRUE)
    nq <- nrow(lv$p)
    jm <- vapply(seq_len(nrow(reps)), function(b) {
      if (anyNA(reps[b, ])) return(rep(NA_real_, nq))
      pb <- lv$p
      if (!is.null(x)) {
        for (j in seq_len(m)) {
          v <- data[rows[b, ], j]
          g <- refit_margin(margins$margins[[j]], v[!is.na(v)], margins$u[j])
          if (is.null(g)) return(rep(NA_real_, nq))
          pb[, j] <- margin_sf(g, lv$x[, j])
        }
      }
      apply(pb, 1L, field_prob, G = field_gamma(fit, sites, reps[b, ]), type = type)
    }, numeric(nq))
    jm <- matrix(jm, ncol = nq, byrow = TRUE)
    probs <- c((1 - level) / 2, (1 + level) / 2)
    ci <- apply(jm, 2L, stats::quantile, probs = probs, names = FALSE, na.rm = TRUE)
    out$model.lower <- ci[1L, ]; out$model.upper <- ci[2L, ]
  }
  out$empirical <- above
  per <- if (is.null(npy)) 1 else npy
  out$return.period <- 1 / (per * model)
  if (R > 0L) {
    out$return.period.lower <- 1 / (per * out$model.upper)
    out$return.period.upper <- 1 / (per * out$model.lower)
  }
  attr(out, "level") <- level
  attr(out, "period.unit") <- if (is.null(npy)) "observations" else "years"
  out
}

# The field fit's bootstrap over rows: its replicates of the coefficients
# (t, a row each) and the resampled rows (boot.array).
joint_boot <- function(fit, R, cl = NULL) {
  if (inherits(fit, "fitsmith")) boot_fitsmith(fit, R, cl)
  else if (inherits(fit, "fitbr")) boot_fitbr(fit, R, cl)
  else if (inherits(fit, "fithr_graph")) boot_graph(fit, R, cl, learn = FALSE)
  else boot_fithr(fit, R, cl)
}

pjoint.fitsmith <- pjoint_field
pjoint.fitbr <- pjoint_field
pjoint.fithr <- pjoint_field
pjoint.fithr_graph <- pjoint_field

# The joint return-level curve of a pair: the levels (x1, x2) with
# P(X1 > x1, X2 > x2) = p.  On the probability scale, along the ray
# p1 / (p1 + p2) = w, the homogeneity of l gives
#   p1 + p2 - l(p1, p2) = r (1 - A(w)),   r = p1 + p2,  A(w) = l(w, 1 - w),
# so the curve is r(w) = p / (1 - A(w)) in closed form.  It is drawn where
# both marginal probabilities stay within pmax (by default k/n, the tail
# the fit rests on); towards its ends one level runs down to the body of
# the data while the other tends to its own level of probability p.
jrl_p_min <- 1e-12
jrl <- function(fit, p = NULL, period = NULL, margins = NULL, npy = NULL, which.k = NULL,
                level = 0.95, R = 200L, points = 101L, pmax = NULL, cl = NULL) {
  if (!inherits(fit, "fitsmith2")) stop_arg("`fit` must be a fit of fitsmith2()")
  if (!is.null(margins)) check_margin_order(margins, fit$vars)
  npy <- joint_npy(npy, margins)
  if (is.null(p) == is.null(period))
    stop_arg("give exactly one of `p` (the joint probability per observation) and `period` ",
             "(its return period in years, with `npy`)")
  if (!is.null(period)) {
    if (is.null(npy)) stop_arg("a return period in years needs `npy`")
    p <- period_prob(check_scalar(period, "period", 0, lo_open = TRUE), npy)
  }
  check_scalar(p, "p", 0, 1, lo_open = TRUE, rule = "a single probability in (0, 1)")
  # A ray's p / (1 - l(w, 1 - w)) takes 1 - l from numbers near 1: below
  # jrl_p_min the curve loses its digits near its ends, where 1 - l is
  # about p / pmax (off by 1e-4 at p = 1e-14).
  if (p < jrl_p_min)
    stop_arg("the joint probability `p` (", format(p, digits = 3), ") must be at least ",
             jrl_p_min, ", where the curve's points still hold it to about five digits; a return ",
             "period that long is beyond any record")
  if (!is.null(margins)) {
    check_margins(margins)
    if (length(margins$margins) != 2L) stop_arg("`margins` must hold the pair's 2 margins")
  }
  k <- pick_k(fit, which.k)
  a <- fit$a[fit$k == k]
  if (a == Inf)
    stop_arg("a = Inf at k = ", k, ": under independence in the tail no pair of high levels ",
             "is exceeded jointly with probability p; there is no return-level curve")
  cap <- if (is.null(pmax)) k / fit$n else check_scalar(pmax, "pmax", 0, 1, lo_open = TRUE)
  if (p >= cap)
    stop_arg("`p` (", format(p, digits = 3), ") must be below pmax = ", format(cap, digits = 3),
             ", the largest marginal probability of the curve")
  points <- as.integer(check_scalar(points, "points", 3, 1e5, whole = TRUE))
  R <- check_boot_none(level, R)
  check_cluster(cl)
  ray <- function(s, a) {                 # s = logit w
    w <- stats::plogis(s)
    r <- p / (1 - ellsmith2(w, 1 - w, a))
    cbind(r * w, r * (1 - w))
  }
  # The diagonal point p1 = p2 = p / (2 - theta) must lie within the cap.
  if (ray(0, a)[1L, 1L] >= cap)
    stop_arg("`p` (", format(p, digits = 3), ") is too large for a curve within pmax = ",
             format(cap, digits = 3), ": on the diagonal p1 = p2 = p / (2 - theta) = ",
             format(ray(0, a)[1L, 1L], digits = 3), "; give p below pmax (2 - theta) = ",
             format(cap * p / ray(0, a)[1L, 1L], digits = 3), ", or a larger `pmax`")
  # Every argument is checked: only now the verdict on the fit.
  joint_warnings(numeric(0), cap, fit$eta)
  # The ends: where p2 (s < 0) and p1 (s > 0) reach the cap.
  end <- function(j, lo, hi) stats::uniroot(function(s) log(ray(s, a)[, j] / cap), c(lo, hi),
                                            tol = 1e-10)$root
  s <- seq(end(2L, -60, 0), end(1L, 0, 60), length.out = points)
  pp <- ray(s, a)
  curve <- data.frame(p1 = pp[, 1L], p2 = pp[, 2L])
  if (!is.null(margins)) {
    xx <- qmargins(pp, margins, lower.tail = FALSE)
    curve$x1 <- xx[, 1L]; curve$x2 <- xx[, 2L]
  }
  # Each replicate's curve along the same rays.  In the data's units a
  # bootstrap over rows also refits both margins on each resample.
  reps <- if (R == 0L) list()
          else if (is.null(margins)) {
            ra <- if (inherits(fit, "likfit2")) lik2_boot(fit, R, k, cl)
                  else bootstrap_pairs(fit, R, k, cl = cl)
            lapply(ra[, 1L], function(a) list(a = a))
          }
          else boot_rows_map(fit, k, margins, R, cl, rows_fit)
  reps <- Filter(function(r) is.finite(r$a) && (is.null(margins) || !is.null(r$margins)), reps)
  probs <- c((1 - level) / 2, (1 + level) / 2)
  q <- function(M) apply(M, 1L, stats::quantile, probs = probs, names = FALSE, na.rm = TRUE)
  P1 <- P2 <- X1 <- X2 <- matrix(NA_real_, points, length(reps))
  for (b in seq_along(reps)) {
    pb <- ray(s, reps[[b]]$a)
    P1[, b] <- pb[, 1L]; P2[, b] <- pb[, 2L]
    if (!is.null(margins)) {
      X1[, b] <- margin_quantile(reps[[b]]$margins[[1L]], pmin(pb[, 1L], 1))
      X2[, b] <- margin_quantile(reps[[b]]$margins[[2L]], pmin(pb[, 2L], 1))
    }
  }
  b1 <- q(P1); b2 <- q(P2)
  curve$p1.lower <- b1[1L, ]; curve$p1.upper <- b1[2L, ]
  curve$p2.lower <- b2[1L, ]; curve$p2.upper <- b2[2L, ]
  if (!is.null(margins)) {
    b1 <- q(X1); b2 <- q(X2)
    curve$x1.lower <- b1[1L, ]; curve$x1.upper <- b1[2L, ]
    curve$x2.lower <- b2[1L, ]; curve$x2.upper <- b2[2L, ]
  }
  structure(list(curve = curve, p = p, period = if (!is.null(npy)) 1 / (p * npy), npy = npy,
                 k = k, a = a, level = level, R = length(reps), pmax = cap,
                 data = fit$data, names = if (!is.null(margins)) margins$names),
            class = "jrl")
}

# A replicate's a and margins, without its resample.
rows_fit <- function(rb) rb[c("a", "margins")]

print.jrl <- function(x, digits = 4L, ...) {
  cat("Joint return-level curve: P(X1 > x1, X2 > x2) = ", format(x$p, digits = digits),
      if (!is.null(x$period)) paste0(" (once in ", format(x$period, digits = digits), " years)"),
      "\nSmith model at k = ", x$k, ", a = ", format(x$a, digits = digits), "; ",
      if (x$R > 0L) paste0(100 * x$level, "% pointwise band from ", x$R, " bootstrap replicates")
      else "no band (no bootstrap replicates)", "\n", sep = "")
  cv <- x$curve
  show <- unique(round(seq(1, nrow(cv), length.out = 7L)))
  print(cv[show, ], digits = digits, row.names = FALSE)
  invisible(x)
}

plot.jrl <- function(x, data = TRUE, band = TRUE, xlab = NULL, ylab = NULL, main = NULL, ...) {
  cv <- x$curve
  units <- !is.null(cv$x1)
  band <- band && x$R > 0L
  main <- if (is.null(main)) {
    if (!is.null(x$period)) paste0("Joint ", format(x$period, digits = 3), "-year return levels")
    else paste0("Joint exceedance probability ", format(x$p, digits = 3))
  } else main
  if (units) {
    X <- cbind(cv$x1, cv$x2); L <- cbind(cv$x1.lower, cv$x2.lower); U <- cbind(cv$x1.upper, cv$x2.upper)
    nm <- if (is.null(x$names)) c("x1", "x2") else x$names
    pts <- x$data
    log <- ""
  } else {
    X <- cbind(cv$p1, cv$p2); L <- cbind(cv$p1.lower, cv$p2.lower); U <- cbind(cv$p1.upper, cv$p2.upper)
    nm <- c("P(X1 > x1)", "P(X2 > x2)")
    n <- nrow(x$data)
    # The observations' upper-tail shares, 1 - rank / (n + 1).
    pts <- cbind(1 - rank(x$data[, 1L]) / (n + 1), 1 - rank(x$data[, 2L]) / (n + 1))
    log <- "xy"
  }
  lims <- function(j) {
    r <- range(X[, j], if (band) c(L[, j], U[, j]), finite = TRUE)
    if (units && data) r <- range(r, pts[, j], finite = TRUE)
    if (!units) r[2L] <- min(max(r), 1)
    r
  }
  graphics::plot(X, type = "n", xlim = lims(1L), ylim = lims(2L), log = log,
                 xlab = if (is.null(xlab)) nm[1L] else xlab,
                 ylab = if (is.null(ylab)) nm[2L] else ylab, main = main, ...)
  if (data) graphics::points(pts, pch = 20, cex = 0.4, col = "grey50")
  if (band) {
    graphics::lines(L, lty = 2, col = "steelblue")
    graphics::lines(U, lty = 2, col = "steelblue")
  }
  graphics::lines(X, lwd = 2, col = "firebrick")
  # Away from the curve: it hugs the lower left on the probability scale,
  # the upper right in the data's units.
  graphics::legend(if (units) "bottomright" else "topright", bty = "n", lty = c(1, if (band) 2), lwd = c(2, if (band) 1),
                   col = c("firebrick", if (band) "steelblue"),
                   legend = c("fitted curve", if (band) paste0(100 * x$level, "% band")))
  invisible(x)
}
