# Plots of the fits: the Pickands function and the stability of the
# estimate over k for the bivariate fit; the pairwise extremal
# coefficients and the fitted ellipses for the field.

plot.fitsmith2 <- function(x, ci = NULL, which.k = NULL, ...) {
  stability <- length(x$k) > 1L
  which.k <- pick_k(x, which.k)
  j <- match(which.k, x$k)
  ci_ok <- is.null(ci) || isTRUE(ci) || isFALSE(ci) ||
    is.matrix(ci) && is.numeric(ci) && ncol(ci) == 2L && !is.null(rownames(ci))
  if (isTRUE(ci)) ci <- confint(x, parm = "a")
  band <- if (ci_ok && is.matrix(ci)) ci[grepl("^a", rownames(ci)), , drop = FALSE]
  if (!ci_ok || !is.null(band) && nrow(band) != length(x$k))
    stop_arg("`ci` must be TRUE, FALSE, NULL or confint() of this fit, not ", show_value(ci))
  if (stability) {
    op <- graphics::par(mfrow = c(1, 2), mar = c(5, 4, 4, 4) + 0.1)
    on.exit(graphics::par(op))
  }
  # The Pickands dependence function A(t) = l(t, 1 - t); the room above
  # A = 1 holds the legend.
  t <- seq(0, 1, length.out = 201L)
  emp <- ellemp(t, 1 - t, x$data, which.k, ties.method = x$ties.method)
  graphics::plot(t, emp, type = "n", ylim = c(0.5, 1.12), xlab = "t", ylab = "A(t)",
                 main = sprintf("Pickands function, k = %d", which.k), ...)
  has_band <- !is.null(band) && all(is.finite(band[j, ]) | band[j, ] == Inf)
  if (has_band) {
    lo <- ellsmith2(t, 1 - t, band[j, 1L]); hi <- ellsmith2(t, 1 - t, band[j, 2L])
    graphics::polygon(c(t, rev(t)), c(lo, rev(hi)), col = "mistyrose", border = NA)
  }
  graphics::lines(t, emp, type = "s")
  graphics::lines(t, ellsmith2(t, 1 - t, x$a[j]), col = "red", lwd = 2)
  graphics::lines(t, pmax(t, 1 - t), lty = 3)
  graphics::abline(h = 1, lty = 3)
  graphics::legend("top", bty = "n", cex = 0.8, ncol = if (has_band) 4L else 3L,
                   legend = c("empirical", sprintf("Smith, a = %.3g", x$a[j]), "bounds",
                              if (has_band) "interval"),
                   col = c("black", "red", "black", if (has_band) "mistyrose"),
                   lty = c(1, 1, 3, if (has_band) NA), lwd = c(1, 2, 1, if (has_band) NA),
                   pch = c(NA, NA, NA, if (has_band) 15), pt.cex = 2)
  if (!stability) return(invisible(x))
  # Stability of the estimate over k, with bootstrap bands if asked for.
  level <- if (is.null(attr(ci, "level"))) 0.95 else attr(ci, "level")
  finite <- is.finite(x$a)
  yl <- c(x$a[finite], band[is.finite(band)])
  if (!length(yl)) {
    # Every estimate is infinite: nothing to scale the axis by.
    graphics::plot(x$k, rep(0, length(x$k)), type = "n", ylim = c(0, 1), xlab = "k",
                   ylab = "a", main = "Estimate against k", ...)
    graphics::text(mean(range(x$k)), 0.5, "a = Inf at every k\n(independence)")
    return(invisible(x))
  }
  ylim <- range(yl)
  if (diff(ylim) == 0) ylim <- ylim + c(-0.5, 0.5) * max(ylim[1L], 0.1)
  graphics::plot(x$k, ifelse(finite, x$a, NA), type = "b", pch = 20, ylim = ylim, xlab = "k",
                 ylab = "a", main = "Estimate against k", ...)
  if (!is.null(band)) {
    graphics::lines(x$k, band[, 1L], lty = 2, col = "blue")
    graphics::lines(x$k, band[, 2L], lty = 2, col = "blue")
  }
  graphics::abline(v = which.k, col = "grey50", lty = 3)
  if (finite[j]) graphics::points(which.k, x$a[j], pch = 1, cex = 1.8, col = "red")
  graphics::legend("topright", bty = "n", cex = 0.8,
                   legend = c("estimate", sprintf("k = %d (left panel%s)", which.k,
                                                  if (identical(which.k, x$k.chosen)) ", chosen" else ""),
                              if (!is.null(band)) sprintf("%g%% bootstrap band", 100 * level)),
                   col = c("black", "red", if (!is.null(band)) "blue"),
                   pch = c(20, 1, NA), lty = c(1, NA, if (!is.null(band)) 2))
  # theta = 2 Phi(a/2), on the right.
  th <- pretty(theta_of(ylim))
  th <- th[th > 1 & th < 2]
  graphics::axis(4, at = 2 * stats::qnorm(th / 2), labels = format(th))
  graphics::mtext(expression(theta), side = 4, line = 2)
  invisible(x)
}
plot.fitsmith <- function(x, distance = c("mahalanobis", "euclidean"), ...) {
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
                   xlab = "distance", ylab = expression(hat(theta)),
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
# with the fitted curve theta(h) = 2 Phi(a(h)/2).
plot.fitbr <- function(x, ...) {
  p <- x$pairs
  graphics::plot(p$dist, p$theta, ylim = c(1, 2), xlim = c(0, max(p$dist)), pch = 20,
                 xlab = "distance", ylab = expression(hat(theta)),
                 main = "Extremal coefficients, Brown-Resnick fit", ...)
  h <- seq(0, max(p$dist), length.out = 200L)
  cf <- x$coefficients
  graphics::lines(h, 2 * stats::pnorm(sqrt(br_gamma(h, cf[["range"]], cf[["smooth"]])) / 2),
                  col = "red", lwd = 2)
  graphics::legend("bottomright", bty = "n", legend = c("empirical", "fitted"),
                   col = c("black", "red"), pch = c(20, NA), lty = c(NA, 1), lwd = c(NA, 2))
  invisible(x)
}

# The Huesler-Reiss fit: the matrices of the pairwise empirical extremal
# coefficients and of the fitted ones, theta_ij = 2 Phi(sqrt(Gamma_ij)/2).
plot.fithr <- function(x, ...) {
  d <- ncol(x$data)
  p <- x$pairs
  emp <- fit <- matrix(1, d, d)
  emp[cbind(p$i, p$j)] <- emp[cbind(p$j, p$i)] <- p$theta
  fit <- 2 * stats::pnorm(sqrt(x$Gamma) / 2)
  op <- graphics::par(mfrow = c(1, 2))
  on.exit(graphics::par(op))
  col <- grDevices::hcl.colors(40, "YlOrRd", rev = TRUE)
  for (m in list(list(emp, "Empirical extremal coefficients"),
                 list(fit, "Fitted Huesler-Reiss"))) {
    graphics::image(seq_len(d), seq_len(d), m[[1]][, d:1], zlim = c(1, 2), col = col,
                    xlab = "variable", ylab = "variable", axes = FALSE, main = m[[2]], ...)
    graphics::axis(1, seq_len(d)); graphics::axis(2, seq_len(d), labels = d:1)
  }
  invisible(x)
}
