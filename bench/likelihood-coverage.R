# Coverage of confint() of the likelihood field fits: the percentile
# bootstrap of rows, each resample refitted by the likelihood.
#   fitsmith: 5 x 5 grid at spacing 1, Sigma = (1.5, 0.4; 0.4, 0.8), n = 5000,
#     k = 100, all 300 pairs; truth s11 = 1.5, s12 = 0.4, s22 = 0.8.
#   fitbr: the same grid, range 3, smooth 1.2 (truth), n = 5000, k = 100.
#   Each exact (rsmith / rbr) and DoA (plus Exp(mean 2) noise on every value).
#   fithr: d = 5, Gamma_ij = |i - j| (truth), n = 3000, k = 150, exact.
# The data sets are those of section 2 of bench/likelihood.R (data set i
# of row r from seed 20261222 + 1000 (100 + r) + i, r = 1, 2, 4, 5, 6 there).
# Per row: bias and sd of the estimates, the mean bootstrap sd beside that
# sd, the mean replicate minus the estimate (the bias the bootstrap sees),
# and the coverage of the nominal 95% percentile interval (as boot.ci()
# gives it), with from the same replicates the basic interval, the normal
# interval about the estimate (est -+ 1.96 sd of the replicates), the
# normal interval about the bias-corrected estimate 2 est - mean (that of
# confint(type = "norm"), boot.ci's), and the bias-corrected percentile
# (Efron's BC: the quantiles at Phi(2 z0 -+ 1.96), z0 = Phi^-1 of the
# share of replicates below the estimate).
# Coverage's Monte Carlo sd at 95% is sqrt(0.95 0.05 / N), 2.2% at N = 100.
#   Rscript bench/likelihood-coverage.R [field data sets] [fithr data sets] [R] [cores] [rds]
#     [rows] [seed shift]
#   (R_LIBS=lib; the replicates are saved to rds, by default /tmp/likelihood-coverage.rds;
#   rows: digits of the rows to run, 1-5 in the order above, by default all;
#   seed shift s: row r's data sets from the seeds of row r + s, fresh data sets for s >= 10)
#   Rscript bench/likelihood-coverage.R summary a.rds [b.rds ...] prints the rows saved.
suppressMessages(library(merovane, lib.loc = c("lib", .libPaths())))
args <- commandArgs(trailingOnly = TRUE)
summary_only <- length(args) && args[1] == "summary"
if (summary_only) { files <- args[-1]; args <- character() }
arg <- function(i, default) if (length(args) >= i) as.integer(args[i]) else default
Nf <- arg(1, 100L); Nh <- arg(2, 200L); Rb <- arg(3, 200L); cores <- arg(4, 5L)
out <- if (length(args) >= 5) args[5] else "/tmp/likelihood-coverage.rds"
run <- if (length(args) >= 6) as.integer(strsplit(args[6], "")[[1]]) else 1:5
shift <- arg(7, 0L)

co <- as.matrix(expand.grid(1:5, 1:5))
S0 <- matrix(c(1.5, 0.4, 0.4, 0.8), 2L)
G5 <- abs(outer(1:5, 1:5, "-"))
rows <- list(
  list(r = 1, fit = "fitsmith", data = "exact", N = Nf),
  list(r = 2, fit = "fitsmith", data = "DoA", N = Nf),
  list(r = 4, fit = "fitbr", data = "exact", N = Nf),
  list(r = 5, fit = "fitbr", data = "DoA", N = Nf),
  list(r = 6, fit = "fithr", data = "exact", N = Nh))
truth_of <- function(fit) switch(fit, fitsmith = c(s11 = 1.5, s12 = 0.4, s22 = 0.8),
                                 fitbr = c(range = 3, smooth = 1.2),
                                 fithr = c(1, 2, 3, 4, 1, 2, 3, 1, 2, 1))   # |i - j| in coef()'s order

# Warm up (byte compilation) before the workers fork.
c4 <- as.matrix(expand.grid(1:2, 1:2))
invisible(fitsmith(rsmith(500, c4, diag(2)), c4, k = 50, method = "likelihood"))

one <- function(row, i) {
  set.seed(20261222 + 1000 * (100 + row$r + shift) + i)
  z <- switch(row$fit, fitsmith = rsmith(5000, co, S0), fitbr = rbr(5000, co, 3, 1.2),
              fithr = rhr(3000, G5))
  if (row$data == "DoA") z <- z + matrix(stats::rexp(length(z), 1 / 2), nrow(z))
  g <- suppressMessages(suppressWarnings(switch(row$fit,
    fitsmith = fitsmith(z, co, k = 100, method = "likelihood"),
    fitbr = fitbr(z, co, k = 100, method = "likelihood"),
    fithr = fithr(z, k = 150, method = "likelihood"))))
  # The percentile interval asked by name: confint()'s default for the
  # likelihood fits of fitsmith and fitbr is now the normal one.
  ci <- suppressWarnings(confint(g, R = Rb, type = "perc"))
  list(est = unname(coef(g)), perc = unname(unclass(ci)[, 1:2]), reps = attr(ci, "replicates"))
}

if (summary_only) res <- do.call(c, lapply(files, readRDS)) else {
res <- lapply(rows[run], function(row) {
  t0 <- proc.time()[["elapsed"]]
  r <- parallel::mclapply(seq_len(row$N), function(i) one(row, i), mc.cores = cores,
                          mc.preschedule = FALSE)
  list(row = row, res = r, elapsed = proc.time()[["elapsed"]] - t0)
})
saveRDS(res, out)
}

# Intervals from the replicates B (R x p) and the estimate e: percentile
# (boot.ci's ends), basic 2 e - quantiles, normal e -+ z sd(B).
z975 <- stats::qnorm(0.975)
cover <- function(lo, hi, truth) colMeans(lo <= rep(truth, each = nrow(lo)) &
                                          rep(truth, each = nrow(lo)) <= hi)
pct <- function(v) paste(sprintf("%.1f", 100 * v), collapse = "/")
f3 <- function(v) paste(sprintf("%.3f", v), collapse = "/")
for (x in res) {
  row <- x$row; truth <- truth_of(row$fit)
  ok <- vapply(x$res, function(r) is.list(r) && all(is.finite(r$perc)), NA)
  rs <- x$res[ok]
  E <- t(vapply(rs, `[[`, numeric(length(truth)), "est"))
  # The percentile interval from the replicates, with boot.ci()'s ends
  # (order statistics interpolated on the normal scale), so that saved runs
  # summarise alike: in runs from before one() asked for the percentile by
  # name, r$perc of fitsmith and fitbr holds confint()'s default, "norm".
  pq <- lapply(rs, function(r) apply(r$reps, 2L, function(B)
    boot:::norm.inter(B[is.finite(B)], c(0.025, 0.975))[, 2L]))
  lo <- t(vapply(pq, function(m) m[1, ], numeric(length(truth))))
  hi <- t(vapply(pq, function(m) m[2, ], numeric(length(truth))))
  q <- lapply(rs, function(r) apply(r$reps, 2L, stats::quantile, c(0.025, 0.975), na.rm = TRUE))
  blo <- 2 * E - t(vapply(q, function(m) m[2, ], numeric(length(truth))))
  bhi <- 2 * E - t(vapply(q, function(m) m[1, ], numeric(length(truth))))
  bsd <- t(vapply(rs, function(r) apply(r$reps, 2L, stats::sd, na.rm = TRUE), numeric(length(truth))))
  bm <- t(vapply(rs, function(r) colMeans(r$reps, na.rm = TRUE), numeric(length(truth))))
  bc <- lapply(rs, function(r) vapply(seq_along(truth), function(j) {
    B <- r$reps[, j]; B <- B[is.finite(B)]
    z0 <- stats::qnorm(mean(B < r$est[j]) + mean(B == r$est[j]) / 2)
    stats::quantile(B, stats::pnorm(2 * z0 + c(-z975, z975)), names = FALSE)
  }, numeric(2)))
  clo <- t(vapply(bc, function(m) m[1, ], numeric(length(truth))))
  chi <- t(vapply(bc, function(m) m[2, ], numeric(length(truth))))
  ctr <- 2 * E - bm
  cat(sprintf("%s, %s: %d data sets (%d failed), R = %d, %.0f s\n", row$fit, row$data,
              length(rs), sum(!ok), nrow(rs[[1]]$reps), x$elapsed))
  if (row$fit == "fithr") {
    cat(sprintf("  over the 10 entries: mean |bias|/sd %.3f, mean boot sd / sd %.2f\n",
                mean(abs(colMeans(E) - truth) / apply(E, 2, stats::sd)),
                mean(colMeans(bsd) / apply(E, 2, stats::sd))))
    cat(sprintf("  coverage over the entries: percentile %.1f%% (per entry %s)\n",
                100 * mean(cover(lo, hi, truth)), pct(cover(lo, hi, truth))))
    cat(sprintf("    basic %.1f%%, normal about the estimate %.1f%%, BC percentile %.1f%%, norm %.1f%%\n",
                100 * mean(cover(blo, bhi, truth)),
                100 * mean(cover(E - z975 * bsd, E + z975 * bsd, truth)),
                100 * mean(cover(clo, chi, truth)),
                100 * mean(cover(ctr - z975 * bsd, ctr + z975 * bsd, truth))))
  } else {
    cat(sprintf("  bias %s, sd %s, mean boot sd %s, mean replicate - estimate %s\n",
                f3(colMeans(E) - truth), f3(apply(E, 2, stats::sd)), f3(colMeans(bsd)),
                f3(colMeans(bm - E))))
    cat(sprintf("  coverage %s: percentile %s%%, basic %s%%, normal about the estimate %s%%\n",
                paste(names(truth), collapse = "/"), pct(cover(lo, hi, truth)),
                pct(cover(blo, bhi, truth)), pct(cover(E - z975 * bsd, E + z975 * bsd, truth))))
    cat(sprintf("    BC percentile %s%%, norm (bias-corrected, confint's) %s%%\n", pct(cover(clo, chi, truth)),
                pct(cover(ctr - z975 * bsd, ctr + z975 * bsd, truth))))
  }
}
