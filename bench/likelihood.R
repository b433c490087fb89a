# method = "likelihood" against the moment fit and against evd, and the
# coverage of its sandwich (Godambe) intervals.
#   1. fitsmith2 in the design of bench/fitsmith2-coverage.R: n = 2000,
#      a = 0.5, 1, 2, 4, k = 40, 100, 200; rsmith2() samples ("exact"), the
#      same plus Exp(mean 2) noise ("DoA") and the exact samples with
#      heavy ties (log z rounded to quarters, "ties").  Bias/RMSE of both
#      methods, coverage of the Wald intervals a +- 1.96 se of both (the
#      likelihood's se from the sandwich), and evd's fbvpot(model = "hr"),
#      the censored likelihood with GPD margins, at the same threshold
#      (the 1 - k/n quantiles, k = 100; a = 2/dep) on the same data sets,
#      with the RMSE ratio evd/likelihood and its interval.
#   2. fitsmith's coverage design (5 x 5 grid, n = 5000, k = 100, all 300
#      pairs), exact, DoA and with 20% of the values missing at random
#      ("gaps"); fitbr in the same design; fithr with d = 5, Gamma_ij =
#      |i - j|, n = 3000, k = 150: RMSE of both methods, mean sandwich se
#      (vcov(fit, R = 100)) beside the sd of the estimates, coverage of
#      estimate +- 1.96 se.
#   3. Time of fitsmith2 with k chosen (40 values of k) at n = 10^4, and
#      the se on its path: the sandwich at every third k, the ends and the
#      chosen k, elsewhere the information's scaled by the sandwich's ratio
#      to it, against the sandwich at every k (the fit at the path's k
#      given, from the same draws), on [path data sets] data sets per row of
#      n = 10^4, a = 0.5, 1, 2, exact and DoA (seed 20261222 + 1000 (200 + r)
#      + i): the path's se / the sd of the estimates at each k, the Wald
#      coverage at each k, and how often the chosen k differs from the
#      moment fit's.
# Data set i of a row is simulated from seed 20261222 + 1000 r + i; 3 cores; times are CPU times.
#   Rscript bench/likelihood.R [data sets] [field data sets] [sections] [path data sets]
#   (after make bench-deps; sections e.g. 123 or 3, by default all; path data sets 100)
suppressMessages(library(merovane, lib.loc = c("lib", .libPaths())))
has_evd <- requireNamespace("evd", quietly = TRUE)
args <- commandArgs(trailingOnly = TRUE)
R <- if (length(args)) as.integer(args[1]) else 200L
Rf <- if (length(args) > 1) as.integer(args[2]) else 100L
sections <- if (length(args) > 2) as.integer(strsplit(args[3], "")[[1]]) else 1:3
Rp <- if (length(args) > 3) as.integer(args[4]) else 100L
Rv <- 100L                      # resamples of the sandwich's K in vcov()
cores <- 3L
source(file.path("bench", "peer-mvpot.R"))                 # rmse_ratio, bs
z975 <- stats::qnorm(0.975)
cover <- function(est, se, truth) {
  tr <- matrix(truth, nrow(est), length(truth), byrow = TRUE)
  colMeans(abs(est - tr) <= z975 * se, na.rm = TRUE)
}
pct <- function(v) paste(sprintf("%.1f", 100 * v), collapse = "/")

# Warm up (the model's table, byte compilation) before the workers fork.
invisible(fitsmith2(rsmith2(500, 1), k = 50, method = "likelihood"))
invisible(fitsmith(rsmith(500, as.matrix(expand.grid(1:2, 1:2)), diag(2)),
                   as.matrix(expand.grid(1:2, 1:2)), k = 50, method = "likelihood"))
if (1 %in% sections) cat(sprintf("1. fitsmith2, n = 2000, %d data sets per row\n", R))
n <- 2000L; ks <- c(40L, 100L, 200L)
rows <- expand.grid(a = c(0.5, 1, 2, 4), data = c("exact", "DoA", "ties"), stringsAsFactors = FALSE)
for (r in seq_len(nrow(rows) * (1 %in% sections))) {
  a <- rows$a[r]; data <- rows$data[r]
  res <- parallel::mclapply(seq_len(R), function(i) {
    set.seed(20261222 + 1000 * r + i)
    z <- rsmith2(n, a)
    if (data == "DoA") z <- z + matrix(stats::rexp(2 * n, 1 / 2), n)
    if (data == "ties") z <- round(4 * log(z)) / 4
    t1 <- cpu(system.time(f <- suppressWarnings(fitsmith2(z, k = ks))))
    t2 <- cpu(system.time(g <- suppressWarnings(fitsmith2(z, k = ks, method = "likelihood"))))
    p <- if (has_evd) tryCatch({
      th <- apply(z, 2, stats::quantile, 1 - 100 / n)
      2 / suppressWarnings(evd::fbvpot(z, th, model = "hr", std.err = FALSE))$estimate[["dep"]]
    }, error = function(e) NA_real_) else NA_real_
    list(m = f$a, ms = f$se, l = g$a, ls = g$se, p = p, t = c(t1, t2))
  }, mc.cores = cores, mc.preschedule = FALSE)
  get <- function(f) t(vapply(res, `[[`, numeric(3), f))
  m <- get("m"); l <- get("l"); tr <- rep(a, 3)
  m[!is.finite(m)] <- NA; ms <- get("ms")
  fin <- function(x) x[stats::complete.cases(x), , drop = FALSE]
  cat(sprintf("%-5s a = %3.1f  k = 40/100/200\n", data, a))
  cat(sprintf("  moment      bias/RMSE %s; Wald coverage %s%% (%d of %d finite)\n",
              bs(fin(m), tr), pct(cover(m, ms, tr)), nrow(fin(m)), R))
  # A fit with a held at an end of its range has no se (NA): the
  # coverage is over the fits with one, and their number is shown.
  ls <- get("ls")
  cat(sprintf("  likelihood  bias/RMSE %s; sandwich Wald coverage %s%% (%s of %d with an se)\n",
              bs(l, tr), pct(cover(l, ls, tr)), paste(colSums(!is.na(ls)), collapse = "/"), R))
  cat(sprintf("  RMSE ratio moment/likelihood %s\n", show_ratio(rmse_ratio(m, l, tr))))
  pe <- vapply(res, `[[`, 0, "p")
  if (has_evd)
    cat(sprintf("  evd fbvpot k = 100: bias/RMSE %s (%d of %d failed); RMSE ratio evd/likelihood %s\n",
                bs(matrix(pe[is.finite(pe)]), a), sum(!is.finite(pe)), R,
                show_ratio(rmse_ratio(matrix(pe), l[, 2, drop = FALSE], a))))
  tm <- t(vapply(res, `[[`, numeric(2), "t"))
  cat(sprintf("  time per fit (3 k): moment %.4f s, likelihood %.4f s\n",
              stats::median(tm[, 1]), stats::median(tm[, 2])))
}

if (2 %in% sections)
  cat(sprintf("\n2. Fields, sandwich intervals (K from %d resamples), %d data sets per row\n", Rv, Rf))
co <- as.matrix(expand.grid(1:5, 1:5))
S0 <- matrix(c(1.5, 0.4, 0.4, 0.8), 2L)
G5 <- abs(outer(1:5, 1:5, "-"))
field_rows <- list(
  list(fit = "fitsmith", data = "exact"), list(fit = "fitsmith", data = "DoA"),
  list(fit = "fitsmith", data = "gaps"), list(fit = "fitbr", data = "exact"),
  list(fit = "fitbr", data = "DoA"), list(fit = "fithr", data = "exact"))
for (r in seq_along(field_rows)[rep(2 %in% sections, length(field_rows))]) {
  fr <- field_rows[[r]]
  truth <- switch(fr$fit, fitsmith = c(s11 = 1.5, s12 = 0.4, s22 = 0.8),
                  fitbr = c(range = 3, smooth = 1.2), fithr = G5[upper.tri(G5)])
  res <- parallel::mclapply(seq_len(Rf), function(i) {
    set.seed(20261222 + 1000 * (100 + r) + i)
    z <- switch(fr$fit, fitsmith = rsmith(5000, co, S0), fitbr = rbr(5000, co, 3, 1.2),
                fithr = rhr(3000, G5))
    if (fr$data == "DoA") z <- z + matrix(stats::rexp(length(z), 1 / 2), nrow(z))
    if (fr$data == "gaps") z[sample.int(length(z), 0.2 * length(z))] <- NA
    fit <- function(method) suppressMessages(suppressWarnings(switch(fr$fit,
      fitsmith = fitsmith(z, co, k = 100, method = method),
      fitbr = fitbr(z, co, k = 100, method = method),
      fithr = fithr(z, k = 150, method = method))))
    t1 <- cpu(system.time(f <- fit("moment")))
    t2 <- cpu(system.time(g <- fit("likelihood")))
    est <- function(h) if (fr$fit == "fithr") h$Gamma[upper.tri(G5)] else unname(coef(h))
    se <- sqrt(diag(vcov(g, R = Rv)))
    if (fr$fit == "fithr") {
      # The se of the pairwise entries, in the upper triangle's order.
      S <- matrix(0, 5, 5); S[cbind(g$pairs$i, g$pairs$j)] <- se; se <- S[upper.tri(S)]
    }
    list(m = est(f), l = est(g), se = se, t = c(t1, t2))
  }, mc.cores = cores, mc.preschedule = FALSE)
  get <- function(f) t(vapply(res, `[[`, numeric(length(truth)), f))
  m <- get("m"); l <- get("l"); se <- get("se")
  tm <- t(vapply(res, `[[`, numeric(2), "t"))
  cat(sprintf("%s, %s\n", fr$fit, fr$data))
  if (fr$fit == "fithr") {
    rms <- function(E) matrix(sqrt(rowMeans((E - matrix(truth, nrow(E), length(truth), byrow = TRUE))^2)))
    cat(sprintf("  RMSE over the entries: moment %.3f, likelihood %.3f; ratio moment/likelihood %s\n",
                sqrt(mean(rms(m)^2)), sqrt(mean(rms(l)^2)), show_ratio(rmse_ratio(rms(m), rms(l), 0))))
    cat(sprintf("  sandwich coverage over the 10 entries %.1f%% (per entry %s); mean se / sd %.2f\n",
                100 * mean(cover(l, se, truth)), pct(cover(l, se, truth)),
                mean(colMeans(se) / apply(l, 2, stats::sd))))
  } else {
    cat(sprintf("  moment      bias/RMSE %s\n", bs(m, truth)))
    cat(sprintf("  likelihood  bias/RMSE %s\n", bs(l, truth)))
    cat(sprintf("  RMSE ratio moment/likelihood %s\n", show_ratio(rmse_ratio(m, l, truth))))
    cat(sprintf("  likelihood sd %s, mean sandwich se %s; coverage %s%%\n",
                paste(sprintf("%.4f", apply(l, 2, stats::sd)), collapse = "/"),
                paste(sprintf("%.4f", colMeans(se)), collapse = "/"), pct(cover(l, se, truth))))
  }
  cat(sprintf("  time per fit: moment %.3f s, likelihood %.3f s (%.1f x)\n", stats::median(tm[, 1]),
              stats::median(tm[, 2]), stats::median(tm[, 2]) / stats::median(tm[, 1])))
}

if (3 %in% sections) {
cat("\n3. fitsmith2 with k chosen, n = 10^4 (best of 5)\n")
set.seed(20261222)
z <- rsmith2(1e4, 1)
# Both methods once before timing: a first round of the moment fit alone
# read 0.096 s against 0.050 s in later rounds of the same session.
invisible(fitsmith2(z)); invisible(fitsmith2(z, method = "likelihood"))
best <- function(f) min(replicate(5, cpu(system.time(f()))))
t1 <- best(function() fitsmith2(z)); t2 <- best(function() fitsmith2(z, method = "likelihood"))
ks <- fitsmith2(z)$k
t3 <- best(function() fitsmith2(z, k = ks, method = "likelihood"))
cat(sprintf("moment %.3f s, likelihood %.3f s (%.1f x; goal <= 5 x); the sandwich at every k %.3f s (%.1f x)\n",
            t1, t2, t2 / t1, t3, t3 / t1))
cat(sprintf("The path's se, %d data sets per row, n = 10^4; at each k: se / sd of the estimates\n", Rp),
    "(median over k [range]), Wald coverage a +- 1.96 se (mean over k [range])\n", sep = "")
prow <- expand.grid(a = c(0.5, 1, 2), data = c("exact", "DoA"), stringsAsFactors = FALSE)
for (r in seq_len(nrow(prow))) {
  a <- prow$a[r]
  res <- parallel::mclapply(seq_len(Rp), function(i) {
    set.seed(20261222 + 1000 * (200 + r) + i)
    z <- rsmith2(1e4, a)
    if (prow$data[r] == "DoA") z <- z + matrix(stats::rexp(2e4, 1 / 2), 1e4)
    m <- suppressWarnings(fitsmith2(z))
    s <- .Random.seed
    f <- suppressWarnings(fitsmith2(z, method = "likelihood"))
    .Random.seed <<- s
    g <- suppressWarnings(fitsmith2(z, k = f$k, method = "likelihood"))
    list(a = f$a, se = f$se, se_all = g$se, same = identical(f$a, g$a),
         moved = !identical(f$k.chosen, m$k.chosen))
  }, mc.cores = cores, mc.preschedule = FALSE)
  get <- function(f) t(vapply(res, `[[`, numeric(length(ks)), f))
  A <- get("a"); sd_k <- apply(A, 2, stats::sd)
  # A fit whose a is held at an end of its range has no se there (NA):
  # the means are over the fits with one, and their number is shown.
  show <- function(S) {
    q <- colMeans(S, na.rm = TRUE) / sd_k
    cv <- colMeans(abs(A - a) <= z975 * S, na.rm = TRUE)
    miss <- colSums(is.na(S))
    sprintf("se/sd %.2f [%.2f-%.2f], coverage %.1f%% [%.1f-%.1f]%s", stats::median(q), min(q), max(q),
            100 * mean(cv), 100 * min(cv), 100 * max(cv),
            if (any(miss > 0)) sprintf(" (no se in %d fits at an end of a's range, at k = %s)", sum(miss),
                                   paste(ks[miss > 0], collapse = ", ")) else "")
  }
  rt <- get("se") / get("se_all")
  rt <- rt[is.finite(rt)]
  cat(sprintf("%-5s a = %3.1f  path se: %s\n", prow$data[r], a, show(get("se"))))
  cat(sprintf("             sandwich at every k: %s\n", show(get("se_all"))))
  cat(sprintf("             path se / sandwich at every k: median %.3f, 5-95%% %.3f-%.3f, range %.3f-%.3f; a identical in %d, chosen k moved in %d of %d\n",
              stats::median(rt), stats::quantile(rt, 0.05), stats::quantile(rt, 0.95), min(rt), max(rt),
              sum(vapply(res, `[[`, NA, "same")), sum(vapply(res, `[[`, NA, "moved")), Rp))
}
}
