# Why an interval of bench/field-bias.R under- or over-covers, from its
# per-set results (FIELD_BIAS_SAVE .rds pieces of one cell, pooled over
# their data sets).  For each parameter, plain and aggregated fit:
#   sd est.     sd of the estimates over the data sets;
#   boot sd     mean over data sets of the bootstrap sd, read off the
#               normal interval, (2 est - mean t) +- z sd: its width / 2z;
#   ratio       boot sd / sd est. (below 1: the bootstrap is too narrow);
#   bias / sd   (mean estimate - truth) / sd est.;
#   boot bias   mean of est - centre of the normal interval, the
#               bootstrap's bias mean t - est, against the estimates' bias;
#   skew        mean over data sets of (upper - est) / (est - lower) of
#               the percentile interval (1: symmetric about the estimate);
#   perc, norm  coverage (%) and the misses by side: "lo" the interval
#               lies below the truth (upper end < truth), "hi" above it.
# COVDIAG_REF = file.rds: the per-set estimates of many more data sets
# of the cell (a FIELD_BIAS_SAVE run without coverage), whose sd ("sd ref.")
# is the denominator of a second ratio, "boot / ref.".
# COVDIAG_PAIR = "a.rds,b.rds": pieces of another run on the same data
# sets (with gaps f > 0 the data sets are those of f = 0 with gaps, so
# the complete records' pieces): on the data sets of both, each run's
# coverage, the data sets missed by both or by one only, and the
# correlation of the estimates; whether a shortfall belongs to the data
# sets (then the complete records miss the same ones) or to the gaps.
# The pieces (and COVDIAG_REF) must share the fraction of gaps where
# their saves record it.
# Then intervals for the aggregated estimate built from the plain fit's
# bootstrap: the plain interval moved to the aggregated estimate (its ends
# minus the plain estimate, added to the aggregated one) and scaled by c,
# c = 1 (the plain width) and c = sqrt(k h' Sigma h), the asymptotic ratio
# of the sd of an aggregated integral to a plain one (rho = -1, the
# correction's weights h at the cell's n and k): coverage, misses and the
# mean width against that of the aggregated fit's own interval.
#   Rscript --vanilla bench/field-bias-covdiag.R model design n piece.rds ...
#   (model smith or br; the truth is bench/field-bias.R's)
args <- commandArgs(trailingOnly = TRUE)
if (length(args) < 4L) stop("usage: field-bias-covdiag.R model design n piece.rds ...")
model <- args[1]; design <- args[2]; n <- as.integer(args[3]); files <- args[-(1:3)]
suppressMessages(library(merovane, lib.loc = c("lib", .libPaths())))
truth <- switch(model, smith = c(s11 = 1.5, s12 = 0.4, s22 = 0.8),
                br = c(range = 3, smooth = 1.2), stop("model must be smith or br"))
# The per-set results of the cell (design, n) in the pieces, named by
# data set, with the fractions of gaps the saves record.
read_sets <- function(files) {
  res <- list(); sets <- integer(); gaps <- numeric(); k <- numeric()
  for (f in files) for (cell in readRDS(f)) {
    if (cell$design != design || cell$n != n) next
    sets <- c(sets, cell$sets)
    if (!is.null(cell$gaps)) gaps <- c(gaps, cell$gaps)
    k <- c(k, cell$k[1L])
    # the first k of the cell carries the intervals
    res <- c(res, lapply(cell$res, `[[`, 1L))
  }
  if (anyDuplicated(sets)) stop("the pieces share data sets")
  if (length(unique(gaps)) > 1L) stop("the pieces differ in their gaps")
  if (length(unique(k)) > 1L) stop("the pieces differ in their k")
  names(res) <- sets
  list(res = res, sets = sets, gaps = if (length(gaps)) gaps[1L] else NA_real_, k = k[1L])
}
got <- read_sets(files)
res <- Filter(function(r) !is.null(r$ci.plain), got$res); sets <- got$sets
k <- n / 50
grid <- merovane:::bias_grid(n, k)
H <- merovane:::bias_weights(grid, n, k, 1, "aggregated")
ratio <- sqrt(k * sum((H %*% merovane:::path_cov(grid)) * H))
z <- stats::qnorm(0.975)
ref <- Sys.getenv("COVDIAG_REF", "")
ref_sd <- list()
if (nzchar(ref)) {
  rc <- Filter(function(cell) cell$design == design && cell$n == n, readRDS(ref))[[1L]]
  if (!is.null(rc$gaps) && !is.na(got$gaps) && rc$gaps != got$gaps)
    stop("the reference differs from the pieces in its gaps")
  for (fit in c("plain", "agg"))
    ref_sd[[fit]] <- apply(t(vapply(rc$res, function(r) r[[1L]][[fit]][names(truth)],
                                    numeric(length(truth)))), 2L, stats::sd)
  cat(sprintf("reference: the estimates of %d data sets (%d-%d)\n", length(rc$res),
              min(rc$sets), max(rc$sets)))
  # How far the sd of as many estimates as the coverage sets strays by
  # chance: the sd over the reference's disjoint blocks of that size of
  # their sd, relative to the reference's.
  N <- length(res); nb <- length(rc$res) %/% N
  if (nb >= 2L) for (fit in c("plain", "agg")) {
    E <- t(vapply(rc$res[seq_len(nb * N)], function(r) r[[1L]][[fit]][names(truth)],
                  numeric(length(truth))))
    rel <- apply(E, 2L, function(e) stats::sd(tapply(e, rep(seq_len(nb), each = N), stats::sd)) /
                   stats::sd(e))
    cat(sprintf("%s: relative sd of the sd of %d estimates over %d blocks: %s\n", fit, N, nb,
                paste(sprintf("%s %.3f", names(truth), rel), collapse = ", ")))
    # The estimates' own skew, as the percentile interval's is read:
    # (97.5% quantile - median) / (median - 2.5% quantile).
    E <- t(vapply(rc$res, function(r) r[[1L]][[fit]][names(truth)], numeric(length(truth))))
    sk <- apply(E, 2L, function(e) { q <- stats::quantile(e, c(0.025, 0.5, 0.975))
                                     (q[[3]] - q[[2]]) / (q[[2]] - q[[1]]) })
    cat(sprintf("%s: skew of the %d estimates: %s\n", fit, nrow(E),
                paste(sprintf("%s %.2f", names(truth), sk), collapse = ", ")))
  }
}
cat(sprintf("covdiag (%s, %s, n = %d%s): %d data sets with intervals (%d-%d)\n", model, design, n,
            if (is.na(got$gaps) || got$gaps == 0) "" else sprintf(", gaps %g", got$gaps),
            length(res), min(sets), max(sets)))
cat("| fit | parameter | sd est. | boot sd | ratio |", if (nzchar(ref)) " sd ref. | boot / ref. |",
    " bias / sd | bias | boot bias | skew | perc (lo, hi) | norm (lo, hi) |\n", sep = "")
cat("|---|---|---|---|---|", if (nzchar(ref)) "---|---|", "---|---|---|---|---|---|\n", sep = "")
for (fit in c("plain", "agg")) {
  est <- t(vapply(res, function(r) r[[fit]][names(truth)], numeric(length(truth))))
  ci <- function(type, side) t(vapply(res, function(r) r[[paste0("ci.", fit)]][[type]][, side],
                                      numeric(length(truth))))
  pl <- ci("perc", 1); pu <- ci("perc", 2); nl <- ci("norm", 1); nu <- ci("norm", 2)
  tr <- matrix(truth, nrow(est), length(truth), byrow = TRUE)
  for (p in seq_along(truth)) {
    s <- stats::sd(est[, p])
    miss <- function(l, u) sprintf("%.0f (%d, %d)", 100 * mean(l[, p] <= tr[, p] & tr[, p] <= u[, p]),
                                   sum(u[, p] < tr[, p]), sum(l[, p] > tr[, p]))
    bsd <- mean((nu[, p] - nl[, p]) / (2 * z))
    rs <- if (nzchar(ref)) sprintf(" %.4f | %.2f |", ref_sd[[fit]][p], bsd / ref_sd[[fit]][p]) else ""
    cat(sprintf("| %s | %s | %.4f | %.4f | %.2f |%s %+.2f | %+.4f | %+.4f | %.2f | %s | %s |\n",
                fit, names(truth)[p], s, bsd, bsd / s, rs, (mean(est[, p]) - truth[p]) / s,
                mean(est[, p]) - truth[p], mean(est[, p] - (nl[, p] + nu[, p]) / 2),
                mean((pu[, p] - est[, p]) / (est[, p] - pl[, p])), miss(pl, pu), miss(nl, nu)))
  }
}

cat(sprintf("\nthe plain bootstrap's interval about the aggregated estimate, scaled by c (k = %g, sqrt(k h' Sigma h) = %.4f%s)\n",
            k, ratio, if (is.na(got$gaps) || got$gaps == 0) "" else "; of complete records: with gaps each pair's k_ij differs"))
cat("| c | parameter | perc (lo, hi) | width / agg. perc | norm (lo, hi) | width / agg. norm |\n")
cat("|---|---|---|---|---|---|\n")
for (cc in c(1, ratio)) for (p in seq_along(truth)) {
  tp <- truth[p]; nm <- names(truth)[p]
  row <- function(type) {
    lu <- t(vapply(res, function(r) r$agg[nm] + cc * (r$ci.plain[[type]][nm, ] - r$plain[nm]), numeric(2)))
    own <- t(vapply(res, function(r) r$ci.agg[[type]][nm, ], numeric(2)))
    sprintf("%.0f (%d, %d) | %.2f", 100 * mean(lu[, 1] <= tp & tp <= lu[, 2]), sum(lu[, 2] < tp),
            sum(lu[, 1] > tp), mean(lu[, 2] - lu[, 1]) / mean(own[, 2] - own[, 1]))
  }
  cat(sprintf("| %.4f | %s | %s | %s |\n", cc, nm, row("perc"), row("norm")))
}

pair <- Sys.getenv("COVDIAG_PAIR", "")
if (nzchar(pair)) {
  pr <- read_sets(strsplit(pair, ",")[[1L]])
  if (!identical(pr$k, got$k)) stop("COVDIAG_PAIR differs from the pieces in its k")
  pres <- Filter(function(r) !is.null(r$ci.plain), pr$res)
  common <- intersect(names(res), names(pres))
  if (!length(common)) stop("COVDIAG_PAIR shares no data set with the pieces")
  gl <- function(g) if (is.na(g)) "gaps ?" else if (g == 0) "complete" else sprintf("gaps %g", g)
  cat(sprintf("\nthe same %d data sets (%d-%d) in the pieces (%s) and in COVDIAG_PAIR (%s): percentile coverage (%%), data sets missed by both, by the pieces only, by the pair only, correlation of the estimates, bias of each\n",
              length(common), min(as.integer(common)), max(as.integer(common)), gl(got$gaps), gl(pr$gaps)))
  cat("| fit | parameter | cover pieces | cover pair | missed by both | pieces only | pair only | cor est. | bias pieces | bias pair |\n")
  cat("|---|---|---|---|---|---|---|---|---|---|\n")
  for (fit in c("plain", "agg")) for (p in names(truth)) {
    hit <- function(r) vapply(r[common], function(x) {
      ci <- x[[paste0("ci.", fit)]]$perc[p, ]; ci[1] <= truth[[p]] && truth[[p]] <= ci[2] }, TRUE)
    est <- function(r) vapply(r[common], function(x) x[[fit]][[p]], 0)
    a <- hit(res); b <- hit(pres); ea <- est(res); eb <- est(pres)
    cat(sprintf("| %s | %s | %.0f | %.0f | %d | %d | %d | %.2f | %+.4f | %+.4f |\n", fit, p,
                100 * mean(a), 100 * mean(b), sum(!a & !b), sum(!a & b), sum(a & !b),
                stats::cor(ea, eb), mean(ea) - truth[[p]], mean(eb) - truth[[p]]))
  }
}
