# The plots: legends that fit their panel, the k axis, the binned summary
# of many pairs, and every method drawn at a small and a wide device size.

sizes <- list(c(480, 480), c(2000, 900))      # pixels at 72 per inch

test_that("a legend with the room it asks for lies inside its panel, above the data", {
  # The Pickands legend in one row (ncol = 4) ran off both sides of a
  # 480 x 480 two-panel plot; the rows must fit the width and stay above
  # A = 1 (or above the data's top, for the stability panel).
  labels <- c("empirical", "Smith, a = 0.903", "bounds", "interval")
  for (sz in sizes) for (lo_hi in list(c(0.5, 1.02), c(0.3, 4.2))) {
    grDevices::pdf(NULL, width = sz[1] / 72, height = sz[2] / 72)
    graphics::par(mfrow = c(1, 2), mar = c(5, 4, 4, 4) + 0.1)
    graphics::plot.new()
    room <- merovane:::legend_room(labels, lo_hi[1], lo_hi[2])
    graphics::plot.window(c(0, 1), c(lo_hi[1], room$top))
    usr <- graphics::par("usr")
    r <- graphics::legend("top", legend = labels, lty = 1, ncol = room$ncol, cex = room$cex,
                          text.width = merovane:::legend_text_width(room), plot = FALSE)$rect
    grDevices::dev.off()
    what <- sprintf("%d x %d, data up to %g", sz[1], sz[2], lo_hi[2])
    expect_gte(r$left, usr[1], label = what)
    expect_lte(r$left + r$w, usr[2], label = what)
    expect_gte(r$top - r$h, lo_hi[2], label = what)
  }
})

test_that("the stability plot takes a log k axis for a grid spaced in log k", {
  cases <- list(
    list(round(exp(seq(log(10), log(600), length.out = 40))), TRUE),   # the chosen-k path
    list(seq(50, 600, by = 50), FALSE),
    list(c(20, 50, 100, 200), TRUE),
    list(c(50, 100), FALSE),
    list(c(20, 200), TRUE),
    list(100, FALSE)
  )
  for (c in cases) expect_identical(merovane:::log_spaced(c[[1]]), c[[2]],
                                    label = paste(head(c[[1]], 4), collapse = ","))
})

test_that("pairs are binned by distance without splitting a distance between bins", {
  # 100 pairs at three distances, as on a grid: quantile breaks repeat, and
  # each distance must form one bin.  Expected values counted by hand.
  d <- rep(c(1, 2, 3), c(50, 30, 20))
  th <- 1 + d / 4 + rep(c(0, 0.1), 50)
  b <- merovane:::distance_bins(d, th)
  expect_identical(b$dist, c(1, 2, 3))
  expect_equal(b$mid, c(1.25 + 0.05, 1.5 + 0.05, 1.75 + 0.05))
  expect_equal(b$lo, c(1.25, 1.5, 1.75))
  expect_equal(b$hi, c(1.35, 1.6, 1.85))
  # Distinct distances: at most 20 bins of about equal counts.
  b <- merovane:::distance_bins(1:1000, rep(1.5, 1000))
  expect_identical(nrow(b), 20L)
  expect_equal(b$dist, seq(25.5, 975.5, by = 50))
})

test_that("every plot draws at a small and a wide size without a warning", {
  skip_in_reruns()
  set.seed(81)
  z <- rsmith2(2000, 4)
  f2 <- quiet_eta(fitsmith2(z, k = c(20, 50, 100, 200)))
  f1 <- quiet_eta(fitsmith2(z, k = 100))
  ci <- suppressWarnings(confint(f2, R = 20))
  expect_true(any(ci == Inf))                  # an open band, drawn to the edge
  co <- as.matrix(expand.grid(1:6, 1:5))       # 435 pairs: bins only
  fb <- fitbr(rbr(1000, co, 3, 1.2), co, 50)
  h <- rhr(1000, 2 * (as.matrix(dist(co[1:6, ])) / 3)^1.2)
  colnames(h) <- paste0("v", 1:6)
  fh <- fithr(h, 50)
  for (sz in sizes) {
    grDevices::pdf(NULL, width = sz[1] / 72, height = sz[2] / 72)
    expect_no_warning(plot(f2, ci = ci, which.k = 50))
    expect_no_warning(plot(f1))
    expect_no_warning(plot(fb))
    expect_no_warning(plot(fh))
    grDevices::dev.off()
  }
})

test_that("an interval at the chosen k bands the Pickands panel, one at every k both", {
  set.seed(96)
  f <- fitsmith2(rsmith2(2000, 1))
  set.seed(97); one <- confint(f, "a", R = 10)
  set.seed(97); all <- confint(f, "a", R = 10, which.k = "all")
  draw <- function(...) {
    png(tmp <- tempfile(fileext = ".png"), 900, 450)
    plot(f, ...)
    dev.off()
    unname(tools::md5sum(tmp))
  }
  plain <- draw()
  expect_false(identical(draw(ci = one), plain))
  expect_false(identical(draw(ci = all), draw(ci = one)))
  # At another k than the interval's, the interval is refused.
  other <- f$k[f$k != f$k.chosen][1]
  expect_error(plot(f, ci = one, which.k = other), "`ci` must be TRUE, NULL or confint() of this fit",
               fixed = TRUE)
})

test_that("the Pickands legend gives a as print() shows it", {
  labels <- character()
  gr <- asNamespace("graphics")
  suppressMessages(trace("legend", where = gr, print = FALSE, tracer = bquote(
    assign("labels", c(get("labels", .(environment())), legend), .(environment())))))
  on.exit(suppressMessages(untrace("legend", where = gr)))
  set.seed(20261222)
  z <- rsmith2(4000, 1)
  set.seed(5)
  w <- cbind(rexp(500), rexp(500))                      # independent: a = Inf at k = 20
  fits <- list(claims = fitsmith2(claims$loss, claims$alae), k200 = fitsmith2(z, k = 200),
               lik = fitsmith2(z, k = 150, method = "likelihood"),
               inf = suppressWarnings(fitsmith2(w, k = 20)))
  pdf(NULL); on.exit(dev.off(), add = TRUE)
  for (nm in names(fits)) {
    f <- fits[[nm]]
    # The a column of print()'s table: its row whose first field is the k shown.
    out <- capture.output(print(f))
    head_at <- grep("^ *k +a ", out)[1L]
    row <- strsplit(trimws(out[head_at + 1L]), " +")[[1L]]
    labels <- character()
    plot(f)
    expect_identical(grep("^Smith, a = ", labels, value = TRUE), paste("Smith, a =", row[2L]),
                     info = nm)
  }
})
