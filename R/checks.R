# Argument checks shared by the user-level functions.  Each names the
# argument and the rule it breaks.

stop_arg <- function(...) stop(paste0(...), call. = FALSE)

# A numeric vector (integer or double, not logical or character).
check_numeric <- function(v, name) {
  if (!is.numeric(v))
    stop_arg("`", name, "` must be numeric, not ", class(v)[1L])
  v
}

# Non-negative numbers, NA allowed; -0 becomes +0, the same point of the
# domain, so that the routines see no signed zero.
check_nonneg <- function(v, name) {
  check_numeric(v, name)
  if (any(v < 0, na.rm = TRUE))
    stop_arg("`", name, "` must be non-negative; found ", format(min(v, na.rm = TRUE)))
  as.double(v) + 0
}

# k: one whole number in 1..n.
check_k <- function(k, n) {
  if (!is.numeric(k) || length(k) != 1L || is.na(k) || k != trunc(k) || k < 1 || k > n)
    stop_arg("`k` must be a single whole number in 1..n (here n = ", n, "), not ",
             paste(format(utils::head(k, 3L)), collapse = ", "))
  as.integer(k)
}

ties_methods <- c("first", "last", "random", "min", "max")

check_ties <- function(ties.method) {
  if (!is.character(ties.method) || length(ties.method) != 1L ||
      !(ties.method %in% ties_methods))
    stop_arg("`ties.method` must be one of ",
             paste0('"', ties_methods, '"', collapse = ", "), ", not ",
             paste(format(ties.method), collapse = ", "))
  ties.method
}

# level and R of a bootstrap confidence interval.
check_boot <- function(level, R) {
  if (!is.numeric(level) || length(level) != 1L || is.na(level) || !(level > 0 && level < 1))
    stop_arg("`level` must be a single number between 0 and 1")
  if (!is.numeric(R) || length(R) != 1L || is.na(R) || R < 2 || R != trunc(R))
    stop_arg("`R` must be a single whole number >= 2, not ", format(R))
  as.integer(R)
}

# Percentile intervals of each column of the replicates, in the rows.
percentile_ci <- function(reps, level, rows) {
  probs <- c((1 - level) / 2, (1 + level) / 2)
  ci <- t(apply(reps, 2L, stats::quantile, probs = probs, names = FALSE))
  dimnames(ci) <- list(rows, paste(format(100 * probs, trim = TRUE, scientific = FALSE,
                                          digits = 3), "%"))
  ci
}

# A text progress bar in an interactive session, else NULL.
progress_bar <- function(R) if (interactive()) utils::txtProgressBar(max = R, style = 3)
