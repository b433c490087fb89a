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
