# fitbr() on bias-corrected pair integrals (bias = "aggregated", rho = -1)
# against the plain fit, on the same data.  rbr() samples on the 5 x 5
# grid at spacing 1, range = 3, smooth = 1.2, all 300 pairs: exact (the
# truth is the simulator's parameters) and the same plus Exp(mean 2)
# noise on the unit Frechet margins (domain of attraction, truth the
# field the noise is added to, as in bench/fitbr.R).  Per cell: bias, sd
# and RMSE of range and smooth, the ratio RMSE aggregated / plain, and on
# the first [coverage sets] data sets the coverage of confint()'s 95%
# percentile and normal intervals (one bootstrap of R replicates per fit,
# both types from it; the aggregated fit's replicates are corrected as
# the fit).  Data set i of cell (n, design) is simulated from seed
# 20270102 + 100000 [design DoA] + 10 n + i, the bootstrap after it; the
# two k of a cell share the data.  BENCH_CORES cores (default 3).
#   Rscript --vanilla bench/field-bias.R [data sets] [coverage sets] [R] [n ...]
#   (after R CMD INSTALL -l lib .; FIELD_BIAS_K = "50,20" sets the k = n/50, n/20)
suppressMessages(library(merovane, lib.loc = c("lib", .libPaths())))
args <- commandArgs(trailingOnly = TRUE)
nsets <- if (length(args) > 0) as.integer(args[1]) else 100L
ncov <- if (length(args) > 1) as.integer(args[2]) else 0L
R <- if (length(args) > 2) as.integer(args[3]) else 100L
ns <- if (length(args) > 3) as.integer(args[-(1:3)]) else c(5000L, 20000L)
kdiv <- as.integer(strsplit(Sys.getenv("FIELD_BIAS_K", "50,20"), ",")[[1]])
cores <- as.integer(Sys.getenv("BENCH_CORES", "3"))
truth <- c(range = 3, smooth = 1.2)
coord <- as.matrix(expand.grid(1:5, 1:5))

one <- function(n, design, i, cover) {
  seed <- 20270102 + 100000 * (design == "DoA") + 10 * n + i
  set.seed(seed)
  z <- rbr(n, coord, truth[["range"]], truth[["smooth"]])
  if (design == "DoA") z <- z + matrix(stats::rexp(length(z), 1 / 2), n)
  lapply(kdiv, function(kd) {
    k <- n / kd
    p <- suppressWarnings(fitbr(z, coord, k = k))
    a <- suppressWarnings(fitbr(z, coord, k = k, bias = "aggregated"))
    stopifnot(identical(coef(p), a$uncorrected$coefficients))
    out <- list(plain = coef(p), agg = coef(a))
    if (cover && kd == kdiv[1L]) {
      ci <- function(f) {
        perc <- suppressWarnings(confint(f, R = R, type = "perc"))
        norm <- suppressWarnings(confint(f, type = "norm", boot = perc))
        list(perc = unclass(perc)[, 1:2], norm = unclass(norm)[, 1:2])
      }
      set.seed(seed + 0.5e6); out$ci.plain <- ci(p)
      set.seed(seed + 0.5e6); out$ci.agg <- ci(a)
    }
    out
  })
}

stats_of <- function(est) {
  b <- colMeans(est) - truth; s <- apply(est, 2, stats::sd)
  rbind(bias = b, sd = s, rmse = sqrt(b^2 + s^2 * (nrow(est) - 1) / nrow(est)))
}
covers <- function(res, which, type) {
  ok <- Filter(function(r) !is.null(r[[which]]), res)
  if (!length(ok)) return(c(range = NA, smooth = NA))
  rowMeans(vapply(ok, function(r) {
    ci <- r[[which]][[type]]
    ci[, 1] <= truth & truth <= ci[, 2]
  }, logical(2))) * 100
}

cat(sprintf("field-bias: %d data sets per cell, coverage on the first %d (R = %d), k = n/%s\n",
            nsets, ncov, R, paste(kdiv, collapse = ", n/")))
cat("| design | n | k | parameter | bias plain | sd plain | RMSE plain | bias agg. | sd agg. | RMSE agg. | agg. / plain | cover perc plain · agg. | cover norm plain · agg. |\n")
cat("|---|---|---|---|---|---|---|---|---|---|---|---|---|\n")
for (design in c("exact", "DoA")) for (n in ns) {
  t0 <- proc.time()[["elapsed"]]
  res <- parallel::mclapply(seq_len(nsets), function(i) one(n, design, i, i <= ncov),
                            mc.cores = cores, mc.preschedule = FALSE)
  bad <- vapply(res, inherits, NA, "try-error")
  if (any(bad)) stop("data sets failed: ", paste(which(bad), collapse = ", "))
  for (q in seq_along(kdiv)) {
    rq <- lapply(res, `[[`, q)
    sp <- stats_of(t(vapply(rq, `[[`, numeric(2), "plain")))
    sa <- stats_of(t(vapply(rq, `[[`, numeric(2), "agg")))
    cp <- list(perc = covers(rq, "ci.plain", "perc"), norm = covers(rq, "ci.plain", "norm"))
    ca <- list(perc = covers(rq, "ci.agg", "perc"), norm = covers(rq, "ci.agg", "norm"))
    for (par in names(truth)) {
      cv <- function(t) if (is.na(cp[[t]][[par]])) "–"
                        else sprintf("%.0f · %.0f", cp[[t]][[par]], ca[[t]][[par]])
      cat(sprintf("| %s | %d | %d | %s | %+.4f | %.4f | %.4f | %+.4f | %.4f | %.4f | %.2f | %s | %s |\n",
                  design, n, n / kdiv[q], par, sp["bias", par], sp["sd", par], sp["rmse", par],
                  sa["bias", par], sa["sd", par], sa["rmse", par],
                  sa["rmse", par] / sp["rmse", par], cv("perc"), cv("norm")))
    }
  }
  message(sprintf("%s n = %d: %.0f s", design, n, proc.time()[["elapsed"]] - t0))
}
