# Plots of the fits: the Pickands function and the stability of the
# estimate over k for the bivariate fit; the pairwise extremal
# coefficients and the fitted ellipses for the field.

plot.fitsmith2 <- function(x, ci = NULL, which.k = NULL, ...) {
  stability <- length(x$k) > 1L
  which.k <- pick_k(x, which.k)
  j <- match(which.k, x$k)
  ci_ok <- is.null(ci) || isTRUE(ci) || isFALSE(ci) ||
    is.matrix(ci) && is.numeric(ci) && ncol(ci) == 2L && !is.null(rownames(ci))
  if (isTRUE(ci)) ci <- confint(x, parm = "a", which.k = "all")
  band <- if (ci_ok && is.matrix(ci)) ci[grepl("^a", rownames(ci)), , drop = FALSE]
  # An interval at one k (confint() at the chosen k) bands the Pickands
  # panel only; one at every k bands both.
  single <- !is.null(band) && nrow(band) == 1L && identical(attr(ci, "k"), which.k)
  if (!ci_ok || !is.null(band) && nrow(band) != length(x$k) && !single)
    stop_arg("`ci` must be TRUE, NULL or confint() of this fit (at every k, or at the k ",
             "shown), not ", show_value(ci))
  jb <- if (single) 1L else j
  if (stability) {
    op <- graphics::par(mfrow = c(1, 2), mar = c(5, 4, 4, 4) + 0.1)
    on.exit(graphics::par(op))
  }
  # The Pickands dependence function A(t) = l(t, 1 - t).  The legend sits
  # above A = 1, in one row if it fits the panel's width, else in two or
  # four; the axis is raised just enough for them at this device's size.
  t <- seq(0, 1, length.out = 201L)
  emp <- ellemp(t, 1 - t, x$data, which.k, ties.method = x$ties.method)
  has_band <- !is.null(band) && all(is.finite(band[jb, ]) | band[jb, ] == Inf)
  # a as print() shows it, to its 4 significant digits.
  leg <- list(legend = c("empirical", paste("Smith, a =", format(x$a[j], digits = 4L)), "bounds",
                         if (has_band) "interval"),
              col = c("black", "red", "black", if (has_band) "mistyrose"),
              lty = c(1, 1, 3, if (has_band) NA), lwd = c(1, 2, 1, if (has_band) NA),
              pch = c(NA, NA, NA, if (has_band) 15))
  # The room of 0.12 above A = 1 is kept when the legend needs less.
  room <- legend_room(leg$legend, 0.5, 1.02)
  graphics::plot(t, emp, type = "n", ylim = c(0.5, max(1.12, room$top)), xlab = "t", ylab = "A(t)",
                 main = sprintf("Pickands function, k = %d", which.k), yaxt = "n", ...)
  graphics::axis(2, at = seq(0.5, 1, by = 0.1))
  if (has_band) {
    lo <- ellsmith2(t, 1 - t, band[jb, 1L]); hi <- ellsmith2(t, 1 - t, band[jb, 2L])
    graphics::polygon(c(t, rev(t)), c(lo, rev(hi)), col = "mistyrose", border = NA)
  }
  graphics::lines(t, emp, type = "s")
  graphics::lines(t, ellsmith2(t, 1 - t, x$a[j]), col = "red", lwd = 2)
  graphics::lines(t, pmax(t, 1 - t), lty = 3)
  graphics::abline(h = 1, lty = 3)
  do.call(graphics::legend, c(list("top", bty = "n", cex = room$cex, ncol = room$ncol,
                                   pt.cex = 2, text.width = legend_text_width(room)), leg))
  if (!stability) return(invisible(x))
  # Stability of the estimate over k, with bootstrap bands if asked for,
  # on a log k axis when the grid is spaced in log k (as the chosen-k path).
  level <- if (is.null(attr(ci, "level"))) 0.95 else attr(ci, "level")
  if (single) band <- NULL
  logk <- log_spaced(x$k)
  finite <- is.finite(x$a)
  # A corrected fit draws the uncorrected path beside its own.
  unc <- x$uncorrected$a
  yl <- c(x$a[finite], band[is.finite(band)], unc[is.finite(unc)])
  if (!length(yl)) {
    # Every estimate is infinite: nothing to scale the axis by.
    graphics::plot(x$k, rep(0, length(x$k)), type = "n", ylim = c(0, 1), xlab = "k",
                   ylab = "a", main = "Estimate against k", log = if (logk) "x" else "", ...)
    graphics::text(if (logk) sqrt(prod(range(x$k))) else mean(range(x$k)), 0.5,
                   "a = Inf at every k\n(independence)")
    return(invisible(x))
  }
  ylim <- range(yl)
  if (diff(ylim) == 0) ylim <- ylim + c(-0.5, 0.5) * max(ylim[1L], 0.1)
  open_band <- !is.null(band) && any(band == Inf, na.rm = TRUE)
  leg <- list(legend = c("estimate", sprintf("k = %d, %s", which.k,
                                             if (identical(which.k, x$k.chosen)) "chosen" else "at left"),
                         if (!is.null(band)) sprintf("%g%% bootstrap band", 100 * level),
                         if (open_band) "bound Inf: at top",
                         if (!is.null(unc)) "uncorrected"),
              col = c("black", "red", if (!is.null(band)) "blue", if (open_band) NA,
                      if (!is.null(unc)) "grey50"),
              pch = c(20, 1, if (!is.null(band)) NA, if (open_band) NA, if (!is.null(unc)) 4),
              lty = c(1, NA, if (!is.null(band)) 2, if (open_band) NA, if (!is.null(unc)) 1))
  room <- legend_room(leg$legend, ylim[1L], ylim[2L], ncol = 1L)
  ylim[2L] <- room$top
  graphics::plot(x$k, ifelse(finite, x$a, NA), type = "b", pch = 20, ylim = ylim, xlab = "k",
                 ylab = "a", main = "Estimate against k", log = if (logk) "x" else "", ...)
  # An infinite bound (independence inside the interval) is drawn at the
  # top edge of the panel, and the legend says so.
  if (!is.null(band)) {
    edge <- graphics::par("usr")[4L]
    for (b in 1:2)
      graphics::lines(x$k, ifelse(band[, b] == Inf, edge, band[, b]), lty = 2, col = "blue",
                      xpd = TRUE)
  }
  if (!is.null(unc)) graphics::lines(x$k, ifelse(is.finite(unc), unc, NA), type = "b", pch = 4,
                                     col = "grey50")
  graphics::abline(v = which.k, col = "grey50", lty = 3)
  if (finite[j]) graphics::points(which.k, x$a[j], pch = 1, cex = 1.8, col = "red")
  do.call(graphics::legend, c(list("topright", bty = "n", cex = room$cex), leg))
  # theta = 2 Phi(a/2), on the right.
  th <- pretty(theta_of(ylim))
  th <- th[th > 1 & th < 2]
  graphics::axis(4, at = 2 * stats::qnorm(th / 2), labels = format(th))
  graphics::mtext(expression(theta), side = 4, line = 2)
  invisible(x)
}
plot.fitsmith <- function(x, distance = c("mahalanobis", "euclidean"),
                          which = c("fit", "stability"), parm = NULL, ...) {
  if (check_choice(which, "which", c("fit", "stability")) == "stability")
    return(field_stability(x, parm, ...))
  distance <- match.arg(distance)
  p <- x$pairs
  op <- graphics::par(mfrow = c(1, 2))
  on.exit(graphics::par(op))
  # Pairwise extremal coefficients against distance, with the fitted curve
  # theta = 2 Phi(a/2); against Euclidean distance the model's theta of
  # each pair is shown instead, as it depends on the direction too.
  if (distance == "mahalanobis") {
    graphics::plot(p$a, p$theta, ylim = c(1, 2), xlim = c(0, max(p$a)), pch = 20,
                   xlab = expression(a == sqrt(h^T * Sigma^-1 * h)), ylab = expression(hat(theta)),
                   main = "Extremal coefficients", ...)
    aa <- seq(0, max(p$a), length.out = 200L)
    graphics::lines(aa, 2 * stats::pnorm(aa / 2), col = "red", lwd = 2)
  } else {
    graphics::plot(p$dist, p$theta, ylim = c(1, 2), xlim = c(0, max(p$dist)), pch = 20,
                   xlab = distance_label(x$coord), ylab = expression(hat(theta)),
                   main = "Extremal coefficients", ...)
    graphics::points(p$dist, 2 * stats::pnorm(p$a / 2), col = "red", pch = 1)
  }
  # Against Euclidean distance the fitted values are points, one per pair.
  curve <- distance == "mahalanobis"
  graphics::legend("bottomright", bty = "n", legend = c("empirical", "fitted Smith"),
                   col = c("black", "red"), pch = c(20, if (curve) NA else 1),
                   lty = c(NA, if (curve) 1 else NA), lwd = c(NA, 2))
  # The sites and the ellipse of the fitted Sigma: the offsets h with
  # h' Sigma^-1 h = 1 and 4 (a = 1 and 2), centred on the sites' middle.
  ctr <- colMeans(x$coord)
  ang <- seq(0, 2 * pi, length.out = 200L)
  circle <- cbind(cos(ang), sin(ang))
  U <- chol(x$Sigma)                     # h = r u' U gives h' Sigma^-1 h = r^2
  ell <- lapply(c(1, 2), function(r) sweep(r * circle %*% U, 2L, ctr, "+"))
  lim <- range(c(x$coord, unlist(ell)))
  graphics::plot(x$coord, asp = 1, pch = 15, xlim = lim, ylim = lim, xlab = "x", ylab = "y",
                 main = expression("Sites and fitted " * Sigma))
  for (r in 1:2) graphics::lines(ell[[r]], col = "red", lty = r)
  graphics::legend("topright", bty = "n", legend = c("a = 1", "a = 2"), col = "red", lty = 1:2)
  invisible(x)
}

# The Brown-Resnick fit: pairwise extremal coefficients against distance
# with the fitted curve theta(h) = 2 Phi(a(h)/2).  The pairs are summarised
# in bins of distance with about the same number of pairs each: the median
# theta of each bin, and a band over its pairs' 10-90% range; the pairs
# themselves are drawn only when there are few.
plot.fitbr <- function(x, which = c("fit", "stability"), parm = NULL, ...) {
  if (check_choice(which, "which", c("fit", "stability")) == "stability")
    return(field_stability(x, parm, ...))
  p <- x$pairs[is.finite(x$pairs$theta), , drop = FALSE]
  graphics::plot(p$dist, p$theta, type = "n", ylim = c(1, 2), xlim = c(0, max(x$pairs$dist)),
                 xlab = distance_label(x$coord), ylab = expression(hat(theta)),
                 main = "Extremal coefficients, Brown-Resnick fit", ...)
  b <- distance_bins(p$dist, p$theta)
  show_pairs <- nrow(p) <= br_plot_pairs
  if (nrow(b) > 1L)
    graphics::polygon(c(b$dist, rev(b$dist)), c(b$lo, rev(b$hi)), col = "grey85", border = NA)
  if (show_pairs) graphics::points(p$dist, p$theta, pch = 20, cex = 0.6, col = "grey40")
  graphics::lines(b$dist, b$mid, type = "b", pch = 19)
  h <- seq(0, max(x$pairs$dist), length.out = 200L)
  cf <- x$coefficients
  graphics::lines(h, 2 * stats::pnorm(sqrt(br_gamma(h, cf[["range"]], cf[["smooth"]])) / 2),
                  col = "red", lwd = 2)
  graphics::legend("bottomright", bty = "n", cex = legend_cex,
                   legend = c(sprintf("median of %d bins", nrow(b)), "10-90% of the pairs",
                              if (show_pairs) sprintf("pairs (%d)", nrow(p)), "fitted"),
                   col = c("black", "grey85", if (show_pairs) "grey40", "red"),
                   pch = c(19, 15, if (show_pairs) 20, NA), pt.cex = c(1, 2, if (show_pairs) 0.6, 1),
                   lty = c(1, NA, if (show_pairs) NA, 1), lwd = c(1, NA, if (show_pairs) NA, 2))
  invisible(x)
}

# The stability of a field fit that chose k: each parameter against k, on
# a log k axis when the path is spaced in log k, with the path's pointwise
# intervals and the chosen k marked, one panel per parameter (by default
# the first field_plot_max).
field_plot_max <- 4L
field_stability <- function(x, parm = NULL, ...) {
  p <- x$path
  if (is.null(p))
    stop_arg("`which` = \"stability\" needs a fit that chose k (called without `k` and `u`); ",
             "this one was fitted at k = ", x$k)
  nm <- colnames(p$estimate)
  if (is.null(parm)) parm <- utils::head(nm, field_plot_max)
  if (!is.character(parm) || !length(parm) || !all(parm %in% nm))
    stop_arg("`parm` must name parameters of the path, such as \"", nm[1L], "\", not ",
             show_value(parm))
  m <- length(parm)
  op <- graphics::par(mfrow = if (m <= 3L) c(1L, m) else grDevices::n2mfrow(m))
  on.exit(graphics::par(op))
  logk <- log_spaced(p$k)
  j <- match(x$k.chosen, p$k)
  # A likelihood fit chose k on the moment path, which the panel shows, and
  # marks its own estimate at that k beside it.
  lik <- identical(x$method, "likelihood")
  for (q in parm) {
    est <- p$estimate[, q]
    at <- if (lik && q %in% names(coef(x))) coef(x)[[q]]
    on <- seq_len(3L + !is.null(at))
    leg <- list(legend = c(if (lik) "moment path" else "estimate",
                           sprintf("%g%% pointwise interval", 100 * p$level),
                           sprintf("k = %d, chosen", x$k.chosen),
                           "likelihood estimate at that k")[on],
                col = c("black", "blue", "red", "darkgreen")[on], pch = c(20, NA, 1, 17)[on],
                lty = c(1, 2, NA, NA)[on])
    yl <- range(c(est, p$lower[, q], p$upper[, q], at), finite = TRUE)
    if (!all(is.finite(yl))) yl <- c(0, 1)
    if (diff(yl) == 0) yl <- yl + c(-0.5, 0.5) * max(abs(yl[1L]), 0.1)
    room <- legend_room(leg$legend, yl[1L], yl[2L], ncol = 1L)
    graphics::plot(p$k, est, type = "b", pch = 20, ylim = c(yl[1L], room$top), xlab = "k",
                   ylab = q, main = paste(q, "against k"), log = if (logk) "x" else "", ...)
    graphics::lines(p$k, p$lower[, q], lty = 2, col = "blue")
    graphics::lines(p$k, p$upper[, q], lty = 2, col = "blue")
    graphics::abline(v = x$k.chosen, col = "grey50", lty = 3)
    graphics::points(x$k.chosen, est[j], pch = 1, cex = 1.8, col = "red")
    if (!is.null(at)) graphics::points(x$k.chosen, at, pch = 17, col = "darkgreen")
    do.call(graphics::legend, c(list("topright", bty = "n", cex = room$cex), leg))
  }
  invisible(x)
}

# Up to this many pairs, the Brown-Resnick plot shows each one beside the
# bins; beyond it they would hide the bins.
br_plot_pairs <- 300L

# The distance axis: in the units of the coordinates when they carry a
# "units" attribute, else says that they are the coordinates' units.
distance_label <- function(coord) {
  u <- attr(coord, "units")
  paste0("distance (", if (is.character(u) && length(u) == 1L) u else "coordinate units", ")")
}

# Bins of distance with about the same number of pairs, at least 5 pairs
# and at most 20 bins: each bin's median distance, median theta and its
# pairs' 10% and 90% quantiles.
distance_bins <- function(dist, theta) {
  nb <- max(1L, min(20L, length(dist) %/% 5L))
  br <- unique(stats::quantile(dist, seq(0, 1, length.out = nb + 1L), names = FALSE))
  bin <- if (length(br) > 1L) cut(dist, br, include.lowest = TRUE, labels = FALSE)
         else rep(1L, length(dist))
  q <- function(v, p) stats::quantile(v, p, names = FALSE)
  do.call(rbind, lapply(split(seq_along(dist), bin), function(s)
    data.frame(dist = stats::median(dist[s]), mid = stats::median(theta[s]),
               lo = q(theta[s], 0.1), hi = q(theta[s], 0.9))))
}

# The Huesler-Reiss fit: the matrices of the pairwise empirical extremal
# coefficients and of the fitted ones, theta_ij = 2 Phi(sqrt(Gamma_ij)/2),
# with a colour key, the variables named by the data's columns.
plot.fithr <- function(x, which = c("fit", "stability"), parm = NULL, ...) {
  if (check_choice(which, "which", c("fit", "stability")) == "stability")
    return(field_stability(x, parm, ...))
  d <- ncol(x$data)
  p <- x$pairs
  emp <- matrix(1, d, d)
  emp[cbind(p$i, p$j)] <- emp[cbind(p$j, p$i)] <- p$theta
  fit <- 2 * stats::pnorm(sqrt(x$Gamma) / 2)
  labels <- if (!is.null(colnames(x$data))) colnames(x$data) else as.character(seq_len(d))
  # At most about 40 labels on an axis; room for the longest in the margins.
  at <- seq(1L, d, by = max(1L, ceiling(d / 40)))
  cex_axis <- if (d > 20L) 0.7 else 1
  room <- max(graphics::strwidth(labels[at], units = "inches", cex = cex_axis)) /
    graphics::par("csi") + 1.5
  op <- graphics::par(no.readonly = TRUE)
  on.exit(graphics::par(op))
  graphics::layout(matrix(1:3, 1L), widths = c(1, 1, graphics::lcm(3.5)))
  graphics::par(mar = c(max(3, room) + 1, max(3, room) + 1, 4, 1) + 0.1)
  col <- grDevices::hcl.colors(40, "YlOrRd", rev = TRUE)
  for (m in list(list(emp, "Empirical"), list(fit, "Fitted Huesler-Reiss"))) {
    graphics::image(seq_len(d), seq_len(d), m[[1]][, d:1], zlim = c(1, 2), col = col,
                    xlab = "", ylab = "", axes = FALSE, main = m[[2]], useRaster = TRUE, ...)
    graphics::axis(1, at, labels[at], las = 2, cex.axis = cex_axis)
    graphics::axis(2, d + 1L - at, labels[at], las = 1, cex.axis = cex_axis)
    graphics::box()
  }
  # The key: theta from 1 (complete dependence) to 2 (independence).
  graphics::par(mar = c(max(3, room) + 1, 1, 4, 3.5) + 0.1)
  z <- seq(1, 2, length.out = length(col) + 1L)
  graphics::image(1, (z[-1L] + z[-length(z)]) / 2, matrix(z[-1L], 1L), col = col,
                  zlim = c(1, 2), axes = FALSE, xlab = "", ylab = "", useRaster = TRUE)
  graphics::axis(4, las = 1)
  graphics::mtext(expression(theta[ij]), side = 3, line = 0.5)
  graphics::box()
  invisible(x)
}

# Legend text size in the plots.
legend_cex <- 0.8

# A legend above the data: the columns that fit the panel's width (all in
# one row, else two, else one, at a smaller size if one is still too wide),
# and the top of the y axis that leaves room for its rows above the data's
# top hi.  The legend takes about (rows + 1) character heights, a share c of
# the panel's height, from the top of an axis extended by 4% at each end:
# with D = top - lo it ends at top + 0.04 D - 1.08 c D, which is at least
# hi when D >= (hi - lo) / (1.04 - 1.08 c).
legend_room <- function(labels, lo, hi, cex = legend_cex, ncol = length(labels)) {
  pin <- graphics::par("pin")                     # this panel's plot region, inches
  ch <- function(cex) graphics::par("cin")[1L] * cex
  # A column's text (the widest label and two characters), and the width of
  # a legend of m columns as graphics::legend() lays it out: each column adds
  # the line sample and its gaps, 4 characters, and the box half of one.
  text <- function(cex) max(graphics::strwidth(labels, units = "inches", cex = cex)) + 2 * ch(cex)
  width <- function(m, cex) m * (text(cex) + 4 * ch(cex)) + 0.5 * ch(cex)
  n <- length(labels)
  ncol <- if (width(ncol, cex) <= pin[1L]) ncol else if (width(2L, cex) <= pin[1L]) 2L else 1L
  if (ncol == 1L && width(1L, cex) > pin[1L]) {
    # Too wide in one column: the size at which it fits, to within rounding.
    cex <- max(0.5, cex * pin[1L] / width(1L, cex))
    while (width(1L, cex) > pin[1L] && cex > 0.5) cex <- cex * 0.97
  }
  c <- min((ceiling(n / ncol) + 1) * graphics::par("cin")[2L] * cex / pin[2L], 0.5)
  list(ncol = ncol, cex = cex, top = lo + (hi - lo) / (1.04 - 1.08 * c), text.width = text(cex))
}

# The width of a legend's column of text in user coordinates, from inches.
legend_text_width <- function(room) {
  room$text.width / graphics::par("pin")[1L] * diff(graphics::par("usr")[1:2])
}

# A grid of k spaced more evenly in log k than in k: the coefficient of
# variation of its steps, on each scale.  Two values: log when they differ
# by a factor of ten or more.
log_spaced <- function(k) {
  if (length(k) < 2L) return(FALSE)
  if (length(k) == 2L) return(k[2L] >= 10 * k[1L])
  cv <- function(d) stats::sd(d) / mean(d)
  cv(diff(log(k))) < cv(diff(k))
}
