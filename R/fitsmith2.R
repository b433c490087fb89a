# Moment (M-)estimation of the Smith model's parameter a: the a > 0 at
# which the model's integral of l over the unit square,
#   M(a) = 1/2 + int_0^1 (1 - t) I3(t, a) dt,
# equals the empirical one, stdf(x, y, k).

# a from empirical integrals; a warning names the k that hit an end.
solve_ends <- function(emp, ks, exact = TRUE, warn = TRUE) {
  if (warn) {
    low <- emp <= 2 / 3; high <- at_one(emp)
    if (any(low))
      warning("for k = ", paste(ks[low], collapse = ", "), " the empirical integral is at or ",
              "below 2/3, its value under complete dependence: a is set to 0", call. = FALSE)
    if (any(high))
      warning("for k = ", paste(ks[high], collapse = ", "), " the empirical integral is at or ",
              "above 1, its value under independence: a is set to Inf", call. = FALSE)
  }
  smith2_solve(emp, exact = exact)
}

theta_of <- function(a) 2 * stats::pnorm(a / 2)

fitsmith2 <- function(x, y, k, ties.method = "expected", na.rm = FALSE) {
  p <- sample_pairs(x, if (!missing(y)) y, na.rm)
  n <- length(p$x)
  ks <- check_ks(k, n)
  ties <- check_ties(ties.method)
  # Beyond n/2 the "tail" holds most of the sample and lhat no longer
  # estimates l: at k = n it is 1 on the diagonal whatever the dependence.
  if (any(ks > n / 2))
    warning("k = ", paste(ks[ks > n / 2], collapse = ", "), " exceeds n/2 = ", n / 2,
            ": the empirical tail function then describes the body of the sample, ",
            "not its tail", call. = FALSE)
  emp <- stdf_ks(p$x, p$y, ks, ties)
  a <- solve_ends(emp, ks)
  structure(list(a = a, theta = theta_of(a), k = ks, n = n, empirical = emp,
                 model = smith2_integral_exact(a),
                 ties = rbind(x = tail_ties(p$x, ks), y = tail_ties(p$y, ks)),
                 data = cbind(x = p$x, y = p$y), ties.method = ties, call = match.call()),
            class = "fitsmith2")
}

# The k of a fit that a method works at: `which.k`, or by default the
# middle of the fitted k.
pick_k <- function(object, which.k = NULL) {
  if (is.null(which.k)) return(object$k[(length(object$k) + 1L) %/% 2L])
  if (!is.numeric(which.k) || length(which.k) != 1L || is.na(which.k) ||
      !(which.k %in% object$k))
    stop_arg("`which.k` must be one of the fitted k (", show_value(object$k), "), not ",
             show_value(which.k))
  as.integer(which.k)
}

# Largest distance between the empirical Pickands function
# A(t) = lhat(t, 1 - t) and the fitted model's, over a grid of t.
pickands_gap <- function(object, k, a) {
  t <- seq(0, 1, length.out = 201L)
  emp <- ellemp(t, 1 - t, object$data, k, ties.method = object$ties.method)
  max(abs(emp - ellsmith2(t, 1 - t, a)))
}

fit_table <- function(object, detail = FALSE) {
  tab <- data.frame(k = object$k, a = object$a, theta = object$theta)
  if (detail) {
    tab$stdf <- object$empirical
    tab$pickands.gap <- mapply(pickands_gap, k = object$k, a = object$a,
                               MoreArgs = list(object = object))
  }
  tab$ties.x <- object$ties["x", ]
  tab$ties.y <- object$ties["y", ]
  tab
}

print.fitsmith2 <- function(x, digits = 4L, ...) {
  cat("Smith model, moment estimate of a from ", x$n, " pairs (ties \"",
      x$ties.method, "\")\n", sep = "")
  print(fit_table(x), digits = digits, row.names = FALSE)
  if (any(x$ties > 0))
    cat("ties.x, ties.y: tied values among the k largest of each variable\n")
  invisible(x)
}

summary.fitsmith2 <- function(object, ...) {
  structure(list(call = object$call, n = object$n, ties.method = object$ties.method,
                 table = fit_table(object, detail = TRUE)),
            class = "summary.fitsmith2")
}

print.summary.fitsmith2 <- function(x, digits = 6L, ...) {
  cat("Call: ", paste(deparse(x$call), collapse = "\n"), "\n\n", sep = "")
  cat("Moment estimator of the Smith model: M(a) = 1/2 + int_0^1 (1 - t) I3(t, a) dt\n",
      "set equal to stdf, the integral of the empirical stable tail dependence function.\n",
      "n = ", x$n, " pairs, ties \"", x$ties.method, "\"; theta = 2 pnorm(a/2).\n", sep = "")
  cat("pickands.gap: largest |A_hat(t) - A(t)| between the empirical and the fitted\n",
      "Pickands function; ties.x, ties.y: tied values among the k largest.\n\n", sep = "")
  print(x$table, digits = digits, row.names = FALSE)
  invisible(x)
}

coef.fitsmith2 <- function(object, ...) {
  stats::setNames(object$a, if (length(object$k) == 1L) "a" else paste0("a[k=", object$k, "]"))
}

nobs.fitsmith2 <- function(object, ...) object$n

# The moment equation is solved exactly, so the fitted integral equals the
# empirical one and its residual is zero by construction: neither tells
# anything, and NULL would hide that.
fitted.fitsmith2 <- function(object, ...) {
  stop_arg("a moment fit has no fitted values: M(a) equals the empirical integral by ",
           "construction; see summary() for the Pickands gap, or pjoint()")
}

residuals.fitsmith2 <- function(object, ...) {
  stop_arg("a moment fit has no residuals: M(a) equals the empirical integral by ",
           "construction; see summary() for the Pickands gap")
}
