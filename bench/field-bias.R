# The field fits on bias-corrected pair integrals (bias = "aggregated",
# rho = -1) against the plain fit, on the same data.  FIELD_BIAS_MODEL
# picks the fit (default "br"):
#   br:    fitbr(); rbr() on the 5 x 5 grid at spacing 1, range = 3,
#          smooth = 1.2, all 300 pairs.
#   smith: fitsmith(); rsmith() on the same grid, Sigma = [1.5 0.4; 0.4 0.8].
#   hr:    fithr(); rhr() for d = 5 with Gamma_ij = |i - j| (the 10
#          entries pooled by lag |i - j| in the table: each row the mean
#          over the entries of that lag of their bias, sd and RMSE, the
#          ratio of those mean RMSEs, and the coverage over entries and
#          data sets).
# Designs: exact (the truth is the simulator's parameters) and the same
# plus Exp(mean 2) noise on the unit Frechet margins (domain of
# attraction, truth the model the noise is added to, as in bench/fitbr.R).
# Per cell: bias, sd and RMSE of each parameter, the ratio RMSE
# aggregated / plain, and on the first [coverage sets] data sets the
# coverage of confint()'s 95% percentile and normal intervals (one
# bootstrap of R replicates per fit, both types from it; the aggregated
# fit's replicates are corrected as the fit).  Data set i of cell
# (n, design) is simulated from seed 20270102 + [model offset: br 0,
# smith 2e6, hr 4e6] + 100000 [design DoA] + 10 n + i, the bootstrap
# after it; the two k of a cell share the data.  BENCH_CORES cores
# (default 3).  FIELD_BIAS_DESIGNS = "exact,DoA" sets the designs, and
# FIELD_BIAS_FROM = i0 (default 1) runs data sets i0, i0 + 1, ... (for
# the coverage of more data sets in pieces).  FIELD_BIAS_GAPS = f (default
# 0) removes round(f n) values of each site at random from every data set,
# drawn after its simulation (and noise) from the same stream: with f > 0
# the data sets are those of f = 0 with gaps, and each pair is fitted and
# corrected on its own joint rows.  FIELD_BIAS_RHO = "-1"
# (default) is the rho of the aggregated fit; "NA" estimates it per pair.
# FIELD_BIAS_SAVE = file writes the per-set results (estimates and
# intervals, by design, n and data set) to an .rds, so that pieces pool
# exactly; bench/field-bias-pool.R pools the coverage of the .txt outputs,
# and bench/field-bias-covdiag.R reads the .rds for the bootstrap sd, bias
# and skew behind it.
# FIELD_BIAS_LOAD = "a.rds,b.rds" simulates nothing: each cell's table is
# made from the saved sets of those pieces (disjoint, together the data
# sets i0, i0 + 1, ...; the same k, R and rho), as one run over them
# would make it; for fithr's lag rows, which the .txt cannot pool.
#   Rscript --vanilla bench/field-bias.R [data sets] [coverage sets] [R] [n ...]
#   (after R CMD INSTALL -l lib .; FIELD_BIAS_K = "50,20" sets the k = n/50, n/20)
suppressMessages(library(merovane, lib.loc = c("lib", .libPaths())))
args <- commandArgs(trailingOnly = TRUE)
nsets <- if (length(args) > 0) as.integer(args[1]) else 100L
ncov <- if (length(args) > 1) as.integer(args[2]) else 0L
R <- if (length(args) > 2) as.integer(args[3]) else 100L
ns <- if (length(args) > 3) as.integer(args[-(1:3)]) else c(5000L, 20000L)
kdiv <- as.integer(strsplit(Sys.getenv("FIELD_BIAS_K", "50,20"), ",")[[1]])
designs <- strsplit(Sys.getenv("FIELD_BIAS_DESIGNS", "exact,DoA"), ",")[[1]]
cores <- as.integer(Sys.getenv("BENCH_CORES", "3"))
from <- as.integer(Sys.getenv("FIELD_BIAS_FROM", "1"))
model <- Sys.getenv("FIELD_BIAS_MODEL", "br")
gaps <- as.numeric(Sys.getenv("FIELD_BIAS_GAPS", "0"))
rho <- Sys.getenv("FIELD_BIAS_RHO", "-1")
rho <- if (rho == "NA") NA_real_ else as.numeric(rho)
save_to <- Sys.getenv("FIELD_BIAS_SAVE", "")
load_from <- Sys.getenv("FIELD_BIAS_LOAD", "")
coord <- as.matrix(expand.grid(1:5, 1:5))
Sig <- matrix(c(1.5, 0.4, 0.4, 0.8), 2)
Ghr <- abs(outer(1:5, 1:5, "-"))
m <- switch(model,
  br = list(offset = 0, truth = c(range = 3, smooth = 1.2),
            sim = function(n) rbr(n, coord, 3, 1.2),
            fit = function(z, k, ...) fitbr(z, coord, k = k, ...)),
  smith = list(offset = 2e6, truth = c(s11 = 1.5, s12 = 0.4, s22 = 0.8),
               sim = function(n) rsmith(n, coord, Sig),
               fit = function(z, k, ...) fitsmith(z, coord, k = k, ...)),
  hr = list(offset = 4e6,
            truth = {
              ij <- which(upper.tri(Ghr), arr.ind = TRUE)
              ij <- ij[order(ij[, 1], ij[, 2]), ]
              stats::setNames(Ghr[ij], paste0("G[", ij[, 1], ",", ij[, 2], "]"))
            },
            sim = function(n) rhr(n, Ghr),
            fit = function(z, k, ...) suppressMessages(fithr(z, k = k, ...))),
  stop("FIELD_BIAS_MODEL must be br, smith or hr"))
truth <- m$truth
# The rows of the table: each parameter, or for hr the entries of a lag.
groups <- if (model == "hr") split(names(truth), paste("lag", truth)) else
  stats::setNames(as.list(names(truth)), names(truth))

one <- function(n, design, i, cover) {
  seed <- 20270102 + m$offset + 100000 * (design == "DoA") + 10 * n + i
  set.seed(seed)
  z <- m$sim(n)
  if (design == "DoA") z <- z + matrix(stats::rexp(length(z), 1 / 2), n)
  if (gaps > 0) for (s in seq_len(ncol(z))) z[sample(n, round(gaps * n)), s] <- NA
  lapply(kdiv, function(kd) {
    k <- n / kd
    p <- suppressWarnings(m$fit(z, k))
    a <- suppressWarnings(m$fit(z, k, bias = "aggregated", rho = rho))
    out <- list(plain = coef(p), agg = coef(a))
    if (model != "hr") stopifnot(identical(coef(p), a$uncorrected$coefficients))
    if (cover && kd == kdiv[1L]) {
      ci <- function(f) {
        perc <- suppressMessages(suppressWarnings(confint(f, R = R, type = "perc")))
        norm <- suppressMessages(suppressWarnings(confint(f, type = "norm", boot = perc)))
        list(perc = unclass(perc)[names(truth), 1:2, drop = FALSE],
             norm = unclass(norm)[names(truth), 1:2, drop = FALSE])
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
  if (!length(ok)) return(stats::setNames(rep(NA, length(truth)), names(truth)))
  rowMeans(vapply(ok, function(r) {
    ci <- r[[which]][[type]]
    ci[, 1] <= truth & truth <= ci[, 2]
  }, logical(length(truth)))) * 100
}

# The saved sets of a cell, in order, checked to be what one run over them
# would have made.
loaded <- function(design, n) {
  cells <- Filter(Negate(is.null), lapply(pieces, `[[`, paste(design, n)))
  if (!length(cells)) stop("no saved piece has the cell ", design, " n = ", n)
  for (cl in cells)
    if (!isTRUE(all.equal(cl$k, n / kdiv)) || cl$R != R || !identical(cl$rho, rho))
      stop("saved pieces of ", design, " n = ", n, " differ from this run in k, R or rho")
  if (any(vapply(cells, function(cl) !is.null(cl$gaps) && cl$gaps != gaps, NA)))
    stop("saved pieces of ", design, " n = ", n, " have other gaps than FIELD_BIAS_GAPS")
  sets <- unlist(lapply(cells, `[[`, "sets"))
  if (!identical(sort(sets), min(sets) - 1L + seq_along(sets)))
    stop("saved pieces of ", design, " n = ", n, " overlap or leave a gap in data sets")
  res <- unlist(lapply(cells, `[[`, "res"), recursive = FALSE)[order(sets)]
  if (!identical(names(res[[1L]][[1L]]$plain), names(truth)))
    stop("saved pieces are not fits of FIELD_BIAS_MODEL = ", model)
  list(res = res, from = min(sets), cover = vapply(res, function(r) !is.null(r[[1L]]$ci.plain), NA))
}
if (nzchar(load_from)) {
  pieces <- lapply(strsplit(load_from, ",")[[1]], readRDS)
  l1 <- loaded(designs[1L], ns[1L])
  nsets <- length(l1$res); from <- l1$from; ncov <- sum(l1$cover)
  if (!all(l1$cover[seq_len(ncov)])) stop("the covered sets are not the first of the saved ones")
}
cat(sprintf("field-bias (%s): %d data sets per cell%s%s, coverage on the first %d (R = %d), k = n/%s%s\n",
            model, nsets, if (from > 1L) sprintf(" from data set %d", from) else "",
            if (gaps > 0) sprintf(", a fraction %g of each site's values removed at random", gaps)
            else "", ncov, R, paste(kdiv, collapse = ", n/"),
            if (identical(rho, -1)) "" else sprintf(", rho = %s", format(rho))))
cat("| design | n | k | parameter | bias plain | sd plain | RMSE plain | bias agg. | sd agg. | RMSE agg. | agg. / plain | cover perc plain · agg. | cover norm plain · agg. |\n")
cat("|---|---|---|---|---|---|---|---|---|---|---|---|---|\n")
saved <- list()
for (design in designs) for (n in ns) {
  t0 <- proc.time()[["elapsed"]]
  res <- if (nzchar(load_from)) {
    l <- loaded(design, n)
    if (l$from != from || length(l$res) != nsets || sum(l$cover) != ncov)
      stop("saved pieces of ", design, " n = ", n, " hold other data sets than the first cell's")
    l$res
  } else parallel::mclapply(from - 1L + seq_len(nsets), function(i) one(n, design, i, i < from + ncov),
                            mc.cores = cores, mc.preschedule = FALSE)
  bad <- vapply(res, inherits, NA, "try-error")
  if (any(bad)) stop("data sets failed: ", paste(which(bad), collapse = ", "))
  if (nzchar(save_to) && !nzchar(load_from)) {
    saved[[paste(design, n)]] <- list(design = design, n = n, sets = from - 1L + seq_len(nsets),
                                      k = n / kdiv, rho = rho, R = R, model = model, gaps = gaps,
                                      res = res)
    saveRDS(saved, save_to)
  }
  for (q in seq_along(kdiv)) {
    rq <- lapply(res, `[[`, q)
    np <- length(truth)
    sp <- stats_of(t(vapply(rq, function(r) r$plain[names(truth)], numeric(np))))
    sa <- stats_of(t(vapply(rq, function(r) r$agg[names(truth)], numeric(np))))
    cp <- list(perc = covers(rq, "ci.plain", "perc"), norm = covers(rq, "ci.plain", "norm"))
    ca <- list(perc = covers(rq, "ci.agg", "perc"), norm = covers(rq, "ci.agg", "norm"))
    for (g in names(groups)) {
      par <- groups[[g]]
      mn <- function(s, row) mean(s[row, par])
      cv <- function(t) if (anyNA(cp[[t]][par])) "–"
                        else sprintf("%.0f · %.0f", mean(cp[[t]][par]), mean(ca[[t]][par]))
      cat(sprintf("| %s | %d | %d | %s | %+.4f | %.4f | %.4f | %+.4f | %.4f | %.4f | %.2f | %s | %s |\n",
                  design, n, n / kdiv[q], g, mn(sp, "bias"), mn(sp, "sd"), mn(sp, "rmse"),
                  mn(sa, "bias"), mn(sa, "sd"), mn(sa, "rmse"),
                  mn(sa, "rmse") / mn(sp, "rmse"), cv("perc"), cv("norm")))
    }
  }
  message(sprintf("%s n = %d: %.0f s", design, n, proc.time()[["elapsed"]] - t0))
}
