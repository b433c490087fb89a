# Moment (M-)estimation of the Smith model's parameter a: the a > 0 at
# which the model's integral of l over the unit square,
#   M(a) = 1/2 + int_0^1 (1 - t) I3(t, a) dt,
# equals the empirical one, stdf(x, y, k).

# k for an estimate: whole numbers in 1..n, sorted, without repeats.
check_ks <- function(k, n) {
  if (!is.numeric(k) || !length(k) || anyNA(k) || any(k != trunc(k)) || any(k < 1 | k > n))
    stop_arg("`k` must hold whole numbers in 1..n (here n = ", n, "), not ",
             paste(format(utils::head(k, 3L)), collapse = ", "),
             if (length(k) > 3L) ", ...")
  sort(unique(as.integer(k)))
}

# a from empirical integrals; a warning names the k that hit an end.
solve_ends <- function(emp, ks, exact = TRUE, warn = TRUE) {
  if (warn) {
    low <- emp <= 2 / 3; high <- emp >= 1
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

fitsmith2 <- function(x, y, k, ties.method = "first", na.rm = FALSE) {
  p <- sample_pairs(x, if (!missing(y)) y, na.rm)
  n <- length(p$x)
  ks <- check_ks(k, n)
  ties <- check_ties(ties.method)
  emp <- stdf_ks(p$x, p$y, ks, ties)
  a <- solve_ends(emp, ks)
  structure(list(a = a, theta = theta_of(a), k = ks, n = n, empirical = emp,
                 model = smith2_integral_exact(a), data = cbind(x = p$x, y = p$y),
                 ties.method = ties, call = match.call()),
            class = "fitsmith2")
}

fit_table <- function(object, integrals = FALSE) {
  tab <- data.frame(k = object$k, a = object$a, theta = object$theta)
  if (integrals) {
    tab$empirical <- object$empirical
    tab$model <- object$model
  }
  tab
}

print.fitsmith2 <- function(x, digits = 4L, ...) {
  cat("Smith model, moment estimate of a from ", x$n, " pairs (ties \"",
      x$ties.method, "\")\n", sep = "")
  print(fit_table(x), digits = digits, row.names = FALSE)
  invisible(x)
}

summary.fitsmith2 <- function(object, ...) {
  structure(list(call = object$call, n = object$n, ties.method = object$ties.method,
                 table = fit_table(object, integrals = TRUE)),
            class = "summary.fitsmith2")
}

print.summary.fitsmith2 <- function(x, digits = 6L, ...) {
  cat("Call: ", paste(deparse(x$call), collapse = "\n"), "\n\n", sep = "")
  cat("Moment estimator of the Smith model: M(a) = 1/2 + int_0^1 (1 - t) I3(t, a) dt\n",
      "set equal to the integral of the empirical stable tail dependence function.\n",
      "n = ", x$n, " pairs, ties \"", x$ties.method, "\"; theta = 2 pnorm(a/2).\n\n", sep = "")
  print(x$table, digits = digits, row.names = FALSE)
  invisible(x)
}

coef.fitsmith2 <- function(object, ...) {
  stats::setNames(object$a, if (length(object$k) == 1L) "a" else paste0("a[k=", object$k, "]"))
}

# Nonparametric bootstrap over pairs: each replicate resamples the n pairs
# with replacement, ranks them again and solves for a at every k.
bootstrap_a <- function(object, R) {
  d <- object$data
  n <- object$n
  pb <- progress_bar(R)
  on.exit(if (!is.null(pb)) close(pb))
  reps <- matrix(NA_real_, R, length(object$k))
  for (b in seq_len(R)) {
    i <- sample.int(n, n, replace = TRUE)
    emp <- stdf_ks(d[i, 1L], d[i, 2L], object$k, object$ties.method)
    reps[b, ] <- solve_ends(emp, object$k, exact = FALSE, warn = FALSE)
    if (!is.null(pb)) utils::setTxtProgressBar(pb, b)
  }
  reps
}

confint.fitsmith2 <- function(object, parm = c("a", "theta"), level = 0.95, R = 200L, ...) {
  parm <- match.arg(parm, several.ok = TRUE)
  reps <- bootstrap_a(object, check_boot(level, R))
  tag <- function(p) if (length(object$k) == 1L) p else paste0(p, "[k=", object$k, "]")
  # theta = 2 Phi(a/2) is increasing, so its percentiles are those of a.
  ci <- rbind(if ("a" %in% parm) percentile_ci(reps, level, tag("a")),
              if ("theta" %in% parm) theta_of(percentile_ci(reps, level, tag("theta"))))
  structure(ci, replicates = reps, k = object$k, level = level)
}

plot.fitsmith2 <- function(x, ci = NULL, which.k = NULL, ...) {
  stability <- length(x$k) > 1L
  if (is.null(which.k)) which.k <- x$k[(length(x$k) + 1L) %/% 2L]
  j <- match(which.k, x$k)
  if (is.na(j)) stop_arg("`which.k` must be one of the fitted k")
  if (stability) {
    op <- graphics::par(mfrow = c(1, 2), mar = c(5, 4, 4, 4) + 0.1)
    on.exit(graphics::par(op))
  }
  # The Pickands dependence function A(t) = l(t, 1 - t).
  t <- seq(0, 1, length.out = 201L)
  emp <- ellemp(t, 1 - t, x$data, which.k, ties.method = x$ties.method)
  graphics::plot(t, emp, type = "s", ylim = c(0.5, 1), xlab = "t", ylab = "A(t)",
                 main = sprintf("Pickands function, k = %d", which.k), ...)
  graphics::lines(t, ellsmith2(t, 1 - t, x$a[j]), col = "red", lwd = 2)
  graphics::lines(t, pmax(t, 1 - t), lty = 3)
  graphics::abline(h = 1, lty = 3)
  graphics::legend("top", bty = "n", cex = 0.8,
                   legend = c("empirical", sprintf("Smith, a = %.3g", x$a[j]), "bounds"),
                   col = c("black", "red", "black"), lty = c(1, 1, 3), lwd = c(1, 2, 1))
  if (!stability) return(invisible(x))
  # Stability of the estimate over k, with bootstrap bands if asked for.
  if (isTRUE(ci)) ci <- confint(x, parm = "a")
  band <- if (is.matrix(ci)) ci[grepl("^a", rownames(ci)), , drop = FALSE]
  finite <- is.finite(x$a)
  ylim <- range(c(x$a[finite], band[is.finite(band)]), na.rm = TRUE)
  graphics::plot(x$k, x$a, type = "b", pch = 20, ylim = ylim, xlab = "k", ylab = "a",
                 main = "Estimate against k", ...)
  if (!is.null(band)) {
    graphics::lines(x$k, band[, 1L], lty = 2, col = "blue")
    graphics::lines(x$k, band[, 2L], lty = 2, col = "blue")
  }
  # theta = 2 Phi(a/2), on the right.
  th <- pretty(theta_of(ylim))
  th <- th[th > 1 & th < 2]
  graphics::axis(4, at = 2 * stats::qnorm(th / 2), labels = format(th))
  graphics::mtext(expression(theta), side = 4, line = 2)
  invisible(x)
}
