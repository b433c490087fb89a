# Results as data frames, one row per estimate (or per k, or per
# interval), so that they go into tables and plots without hand-work.

# The Smith pair: a row per k of coef() (the chosen k, or each fitted k;
# which.k = "all" gives the path), with the asymptotic se, the Wald
# interval at `level`, theta, the empirical integral and whether k was the
# chosen one.
as.data.frame.fitsmith2 <- function(x, row.names = NULL, optional = FALSE, which.k = NULL,
                                    level = 0.95, ...) {
  ks <- fit_ks(x, which.k)
  j <- match(ks, x$k)
  z <- stats::qnorm((1 + level) / 2)
  data.frame(k = ks, a = x$a[j], se = x$se[j], lower = pmax(x$a[j] - z * x$se[j], 0),
             upper = x$a[j] + z * x$se[j], theta = x$theta[j], stdf = x$empirical[j],
             chosen = if (is.null(x$k.chosen)) NA else ks == x$k.chosen, n = x$n,
             row.names = row.names)
}

# A dependence family: a row per parameter and one for theta.
as.data.frame.fitev2 <- function(x, row.names = NULL, optional = FALSE, ...) {
  data.frame(model = x$model, term = c(names(x$par), "theta"),
             estimate = unname(c(x$par, x$theta)), se = unname(c(x$se, x$theta.se)), k = x$k,
             n = x$n, row.names = row.names, stringsAsFactors = FALSE)
}

# A field fit: a row per entry of coef(); what = "pairs", its table of
# pairs; what = "path", a row per k and parameter of the path it chose k
# from, with the path's pointwise interval.
field_frame <- function(x, what, row.names) {
  what <- check_choice(what, "what", c("coef", "pairs", "path"))
  if (what == "pairs") return(x$pairs)
  if (what == "coef") {
    est <- coef(x)
    return(data.frame(term = names(est), estimate = unname(est), k = x$k, n = x$n,
                      row.names = row.names, stringsAsFactors = FALSE))
  }
  p <- x$path
  if (is.null(p))
    stop_arg("`what` = \"path\" needs a fit that chose k (called without `k` and `u`); ",
             "this one was fitted at k = ", x$k)
  nm <- colnames(p$estimate)
  m <- length(p$k)
  data.frame(k = rep(p$k, length(nm)), term = rep(nm, each = m),
             estimate = as.vector(p$estimate), lower = as.vector(p$lower),
             upper = as.vector(p$upper), chosen = rep(p$k == x$k.chosen, length(nm)),
             row.names = row.names, stringsAsFactors = FALSE)
}
as.data.frame.fitsmith <- function(x, row.names = NULL, optional = FALSE,
                                   what = c("coef", "pairs", "path"), ...)
  field_frame(x, what, row.names)
as.data.frame.fitbr <- function(x, row.names = NULL, optional = FALSE,
                                what = c("coef", "pairs", "path"), ...)
  field_frame(x, what, row.names)
as.data.frame.fithr <- function(x, row.names = NULL, optional = FALSE,
                                what = c("coef", "pairs", "path"), ...)
  field_frame(x, what, row.names)
# A graph fit: coef() holds the edges' Gamma.
as.data.frame.fithr_graph <- function(x, row.names = NULL, optional = FALSE,
                                      what = c("coef", "pairs", "path"), ...)
  field_frame(x, what, row.names)

# Intervals: a row per parameter (and k, for the Smith pair's intervals
# over k), the ends, the level and the kind of interval.
as.data.frame.merovane_ci <- function(x, row.names = NULL, optional = FALSE, ...) {
  term <- rownames(x)
  ks <- attr(x, "k")
  k <- if (is.null(ks)) NULL
       else if (length(ks) == 1L) rep(ks, length(term))
       else as.integer(sub(".*\\[k=([0-9]+)\\]$", "\\1", term))
  out <- data.frame(term = sub("\\[k=[0-9]+\\]$", "", term), stringsAsFactors = FALSE)
  if (!is.null(k)) out$k <- k
  out$lower <- unname(x[, 1L])
  out$upper <- unname(x[, 2L])
  out$level <- attr(x, "level")
  out$type <- attr(x, "type")
  if (!is.null(row.names)) rownames(out) <- row.names
  out
}
