# Coverage of pjoint()'s intervals for fitsmith2(method = "likelihood")
# (a bootstrap over rows that refits the likelihood, and the margins on
# the data scale, on each resample) beside the moment fit's, on the data
# sets of bench/joint.R section 3 (the same designs and seeds): both above
# their 20-year levels, npy = 10, n = 2000, k chosen, R = 100, 95%
# intervals; in the data's units with fitmargins(u = 0.9), and on the
# probability scale at the true marginal p.  The peer on the same data
# sets: evd's fbvpot(model = "hr") at the 0.9 quantiles, its joint
# probability at the true marginal p from its dep (a = 2/dep), with the
# interval from dep +- 1.96 se (the probability is monotone in dep), and
# in the data's units from its GPD margins (the estimate only).
# The designs and their truths: bench/joint-designs.R.  The bootstraps
# draw after the likelihood fit's se, so the moment fit's intervals come
# from other draws than bench/joint.R's; its estimates are the same.
#   R_LIBS=lib:/work/peerlib Rscript bench/joint-lik.R [data sets] [cores]
suppressMessages(library(merovane, lib.loc = c("lib", .libPaths())))
args <- commandArgs(trailingOnly = TRUE)
R <- if (length(args)) as.integer(args[1]) else 200L
cores <- if (length(args) > 1L) as.integer(args[2]) else 2L
source(file.path("bench", "joint-designs.R"))        # n, npy, period, p, tcor, cases
pscale <- function(a) 2 * p - 1 + exp(-ellsmith2(-log1p(-p), -log1p(-p), a))
cat(sprintf("Both above their 20-year levels (npy = 10, n = 2000), %d data sets, 95%% intervals, R = 100\n", R))
cat(sprintf("  %-28s %-10s %10s | %9s %9s %7s %6s | %9s %7s %6s\n", "design", "method", "truth",
            "bias", "RMSE", "cover", "width", "RMSE p", "cover p", "width"))
for (nm in names(cases)) {
  cs <- cases[[nm]]
  res <- do.call(rbind, parallel::mclapply(seq_len(R), function(i) {
    set.seed(5000 + 17 * i + match(nm, names(cases)))
    x <- cs$r()
    m <- fitmargins(x, u = 0.9, npy = npy)
    one <- function(fit) {
      j <- suppressWarnings(pjoint(fit, x1 = cs$x[1], x2 = cs$x[2], margins = m, R = 100))
      jp <- suppressWarnings(pjoint(fit, p, R = 100))
      c(j$model, j$model.lower, j$model.upper, jp$model, jp$model.lower, jp$model.upper)
    }
    f0 <- suppressWarnings(fitsmith2(x))
    f1 <- suppressWarnings(fitsmith2(x, method = "likelihood"))
    thr <- apply(x, 2, quantile, 0.9)
    pf <- tryCatch({
      b <- evd::fbvpot(x, thr, model = "hr")
      d <- b$estimate[["dep"]]; s <- b$std.err[["dep"]]
      # p-scale probability rises as a = 2/dep falls, i.e. as dep rises.
      # In the data's units from its GPD margins, as bench/joint.R does.
      e <- b$estimate
      sfp <- function(v, t, s, xi) 0.1 * (1 + xi * (v - t) / s)^(-1 / xi)
      q1 <- sfp(cs$x[1], thr[1], e[["scale1"]], e[["shape1"]])
      q2 <- sfp(cs$x[2], thr[2], e[["scale2"]], e[["shape2"]])
      c(q1 + q2 - ellsmith2(q1, q2, 2 / d),
        pscale(2 / d), pscale(2 / max(d - 1.96 * s, 1e-8)), pscale(2 / (d + 1.96 * s)))
    }, error = function(e) rep(NA_real_, 4))
    c(one(f0), one(f1), pf)
  }, mc.cores = cores))
  tr <- cs$truth
  row <- function(lab, est, lo, hi, pe, plo, phi) {
    ok <- is.finite(est)
    cat(sprintf("  %-28s %-10s %10.3e | %9.2e %9.2e %6.1f%% %6.2f | %9.2e %6.1f%% %6.2f\n", nm, lab, tr,
                if (is.null(est)) NA else mean(est[ok]) - tr, if (is.null(est)) NA else sqrt(mean((est[ok] - tr)^2)),
                if (is.null(lo)) NA else 100 * mean(lo <= tr & tr <= hi, na.rm = TRUE),
                if (is.null(lo)) NA else mean((hi - lo) / tr, na.rm = TRUE),
                sqrt(mean((pe - tr)^2, na.rm = TRUE)), 100 * mean(plo <= tr & tr <= phi, na.rm = TRUE),
                mean((phi - plo) / tr, na.rm = TRUE)))
  }
  row("moment", res[, 1], res[, 2], res[, 3], res[, 4], res[, 5], res[, 6])
  row("likelihood", res[, 7], res[, 8], res[, 9], res[, 10], res[, 11], res[, 12])
  row("evd", res[, 13], NULL, NULL, res[, 14], res[, 15], res[, 16])
  cat(sprintf("  %-28s evd fits failed: %d of %d\n", "", sum(is.na(res[, 13])), R))
}
cat("width: mean of (upper - lower) / truth; p: on the probability scale at the true marginal p\n")
