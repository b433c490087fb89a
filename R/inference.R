# Uncertainty of the bivariate fit: the bootstrap over pairs, confidence
# intervals, and joint exceedance probabilities with their intervals.

# Nonparametric bootstrap over pairs: each replicate resamples the n pairs
# with replacement, ranks them again and solves for a at every k (with
# the tabulated M).  extra(x, y), if given, is computed on each replicate
# too; its values fill further columns.
bootstrap_pairs <- function(object, R, ks = object$k, extra = NULL) {
  d <- object$data
  n <- object$n
  pb <- progress_bar(R)
  on.exit(if (!is.null(pb)) close(pb))
  reps <- NULL
  for (b in seq_len(R)) {
    i <- sample.int(n, n, replace = TRUE)
    x <- d[i, 1L]; y <- d[i, 2L]
    # A resample can be constant in a column only when n is tiny; it then
    # carries no tail and its estimate is missing.
    row <- if (x[1L] == max(x) && x[1L] == min(x) || y[1L] == max(y) && y[1L] == min(y))
      rep(NA_real_, length(ks))
    else solve_ends(stdf_ks(x, y, ks, object$ties.method), ks, exact = FALSE, warn = FALSE)
    if (!is.null(extra)) row <- c(row, extra(x, y))
    if (is.null(reps)) reps <- matrix(NA_real_, R, length(row))
    reps[b, ] <- row
    if (!is.null(pb)) utils::setTxtProgressBar(pb, b)
  }
  reps
}

# A matrix of intervals that prints as one: the replicates stay available
# as attribute "replicates" without filling the screen.
ci_result <- function(ci, reps, level, method, ...) {
  structure(ci, replicates = reps, level = level, method = method, ..., class = "merovane_ci")
}

print.merovane_ci <- function(x, digits = 4L, ...) {
  m <- x
  attributes(m) <- attributes(x)[c("dim", "dimnames")]
  print(m, digits = digits)
  reps <- attr(x, "replicates")
  if (!is.null(reps))
    cat(attr(x, "method"), " from ", nrow(reps), " bootstrap replicates\n", sep = "")
  invisible(x)
}

confint.fitsmith2 <- function(object, parm = c("a", "theta"), level = 0.95, R = 200L, ...) {
  parm <- match.arg(parm, several.ok = TRUE)
  reps <- bootstrap_pairs(object, check_boot(level, R))
  tag <- function(p) if (length(object$k) == 1L) p else paste0(p, "[k=", object$k, "]")
  # theta = 2 Phi(a/2) is increasing, so its percentiles are those of a.
  ci <- rbind(if ("a" %in% parm) percentile_ci(reps, level, tag("a")),
              if ("theta" %in% parm) theta_of(percentile_ci(reps, level, tag("theta"))))
  ci_result(ci, reps, level, "percentile intervals", k = object$k)
}

# Joint exceedance of two marginal levels: P(X above its 1 - p1 quantile
# and Y above its 1 - p2 quantile).  By the homogeneity of l, for small
# p1, p2 it is p1 + p2 - P(X or Y above) ~ p1 + p2 - l(p1, p2); the
# empirical value counts the pairs with both ranks above n(1 - p).
joint_model <- function(p1, p2, a) p1 + p2 - ellsmith2(p1, p2, a)

joint_empirical <- function(x, y, p1, p2, ties) {
  n <- length(x)
  m <- min(n, ceiling(n * max(p1, p2)) + 1L)
  r1 <- rank_top(x, m, ties); r2 <- rank_top(y, m, ties)
  vapply(seq_along(p1), function(j) sum(r1 > n * (1 - p1[j]) & r2 > n * (1 - p2[j])) / n, 0)
}

pjoint <- function(fit, p1, p2 = p1, which.k = NULL, level = 0.95, R = 200L) {
  if (!inherits(fit, "fitsmith2")) stop_arg("`fit` must be a fit of fitsmith2()")
  v <- check_recycle(list(p1 = check_numeric(p1, "p1"), p2 = check_numeric(p2, "p2")))
  p1 <- as.double(v[[1L]]); p2 <- as.double(v[[2L]])
  if (!length(p1) || anyNA(p1) || anyNA(p2) || any(p1 <= 0 | p1 >= 1 | p2 <= 0 | p2 >= 1))
    stop_arg("`p1` and `p2` must be probabilities strictly between 0 and 1")
  k <- pick_k(fit, which.k)
  a <- fit$a[fit$k == k]
  R <- check_boot(level, R)
  ties <- fit$ties.method
  model <- joint_model(p1, p2, a)
  emp <- joint_empirical(fit$data[, 1L], fit$data[, 2L], p1, p2, ties)
  reps <- bootstrap_pairs(fit, R, k, extra = function(x, y) joint_empirical(x, y, p1, p2, ties))
  probs <- c((1 - level) / 2, (1 + level) / 2)
  q <- function(v) stats::quantile(v, probs, names = FALSE, na.rm = TRUE)
  # The model's joint probability falls as a grows: its interval comes
  # from the interval of a, ends swapped.
  a_ci <- q(reps[, 1L])
  out <- data.frame(p1 = p1, p2 = p2, k = k, a = a, model = model,
                    model.lower = joint_model(p1, p2, a_ci[2L]),
                    model.upper = joint_model(p1, p2, a_ci[1L]),
                    empirical = emp)
  emp_ci <- vapply(seq_along(p1), function(j) q(reps[, 1L + j]), numeric(2))
  out$empirical.lower <- emp_ci[1L, ]
  out$empirical.upper <- emp_ci[2L, ]
  out$conditional <- model / p1
  out$return.period <- 1 / model
  attr(out, "level") <- level
  out
}
