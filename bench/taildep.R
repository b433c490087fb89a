# The test of asymptotic dependence that fitsmith2() reports, over many
# data sets per design: the share of samples flagged as asymptotically
# independent, beside the test it replaced and a peer on the same data.
#  - new: the intercept of the least-squares line through the scaled
#    log-spacings j log(T_(j) / T_(j+1)) of the eta_k(n) = min(2 n^(2/3),
#    n/5) largest T = min(1/(1 - F1), 1/(1 - F2)), one-sided 5% with its
#    null standard error (about 2/sqrt(k));
#  - old: Hill's estimator on the max(10, n/50) largest T, one-sided 5%
#    with the null standard error 1/sqrt(k), written out here step by step;
#  - peer: evd's chiplot, flagging a sample when the upper end of its
#    interval for chibar(0.98) lies below 1.
# Size: Smith samples (rsmith2, exact, asymptotically dependent) with
# a = 0.5, 1, 2, 3, Smith plus Exp(mean 2) noise and the t copula (nu = 4,
# rho = 0.5, copula's rCopula), both in the domain of attraction of an
# asymptotically dependent law.  Power: bivariate normal samples, whose
# eta = (1 + rho)/2 < 1.  Goals: size <= 10% for Smith a = 2 at n = 10^4,
# 10^5 and 10^6; power >= 80% for rho = 0.7 at n = 5000 and rho = 0.9 at
# n = 5 10^4.
# Then the new test at k = c n^(2/3) for several c on the designs that
# fix c: the size on Smith a = 2 and the t copula against the power on
# the two normal designs with a goal.
#   Rscript bench/taildep.R [data sets] [data sets at n = 10^6] [cores] [design] [part]
# (defaults 200, 200, 3, every design and both parts; design: a regular
# expression matched against "name, n = n"; part: "tests", "k" or "both";
# after make bench-deps)
suppressMessages(library(merovane, lib.loc = c("lib", .libPaths())))
has_evd <- requireNamespace("evd", quietly = TRUE)
has_copula <- requireNamespace("copula", quietly = TRUE)
argv <- commandArgs(trailingOnly = TRUE)
args <- suppressWarnings(as.integer(argv))
R <- if (length(args) >= 1L) args[1L] else 200L
R6 <- if (length(args) >= 2L) args[2L] else 200L
cores <- if (length(args) >= 3L) args[3L] else 3L
only <- if (length(argv) >= 4L) argv[4L] else ""
part <- if (length(argv) >= 5L) argv[5L] else "both"

normal <- function(rho) function(n) { x <- rnorm(n); cbind(x, rho * x + sqrt(1 - rho^2) * rnorm(n)) }
smith <- function(a) function(n) rsmith2(n, a)
noisy <- function(a) function(n) rsmith2(n, a) + matrix(rexp(2 * n, 1 / 2), n)
tcop <- function(n) copula::rCopula(n, copula::tCopula(0.5, df = 4))
designs <- list(
  list("Smith a = 0.5", 1e4, smith(0.5), "size"), list("Smith a = 1", 1e4, smith(1), "size"),
  list("Smith a = 2", 1e3, smith(2), "size"),
  list("Smith a = 2", 1e4, smith(2), "size <= 10%"), list("Smith a = 2", 1e5, smith(2), "size <= 10%"),
  list("Smith a = 2", 1e6, smith(2), "size <= 10%"), list("Smith a = 3", 1e4, smith(3), "size"),
  list("Smith a = 1 + noise", 1e4, noisy(1), "size"), list("Smith a = 2 + noise", 1e4, noisy(2), "size"),
  list("t copula nu = 4", 5e4, tcop, "size"),
  list("normal rho = 0.5", 1e4, normal(0.5), "power"), list("normal rho = 0.8", 1e4, normal(0.8), "power"),
  list("normal rho = 0.7", 500, normal(0.7), "power"),
  list("normal rho = 0.7", 5000, normal(0.7), "power >= 80%"),
  list("normal rho = 0.9", 5e4, normal(0.9), "power >= 80%"))
if (!has_copula) designs <- Filter(function(d) d[[1L]] != "t copula nu = 4", designs)
designs <- Filter(function(d) grepl(only, sprintf("%s, n = %.0f", d[[1L]], d[[2L]])), designs)

# The test fitsmith2() used before: Hill on the n/50 largest T.
old_test <- function(x, y, n) {
  k <- max(10, ceiling(n / 50))
  T <- pmin(1 / (1 - rank(x) / (n + 1)), 1 / (1 - rank(y) / (n + 1)))
  Ts <- sort(T, decreasing = TRUE)[seq_len(k + 1)]
  eta <- mean(log(Ts[seq_len(k)] / Ts[k + 1]))
  c(reject = pnorm((eta - 1) * sqrt(k)) < 0.05, eta = eta)
}

one <- function(d, i) {
  set.seed(20261223 + 7919 * i + round(d[[2L]]) + nchar(d[[1L]]))
  n <- d[[2L]]
  z <- d[[3L]](n)
  e <- merovane:::eta_test(z[, 1], z[, 2], merovane:::eta_k(n))
  peer <- if (has_evd) {
    # chiplot always draws: to a null device.  Its middle threshold is 0.98.
    # At n = 500 it refuses some samples ("upper quantile limit is too
    # high"): those are left out of its share.
    grDevices::pdf(NULL)
    cp <- tryCatch(evd::chiplot(z, which = 2, qlim = c(0.975, 0.985), nq = 3), error = function(e) NULL)
    grDevices::dev.off()
    if (is.null(cp)) NA else cp$chibar[2, "chibupp"] < 1
  } else NA
  c(old_test(z[, 1], z[, 2], n), e$rejected, e$eta, peer)
}

if (part %in% c("tests", "both")) {
  cat(sprintf("Share flagged as asymptotically independent at the 5%% level; %d data sets (%d at n = 10^6)\n",
              R, R6))
  cat(sprintf("%-20s %7s %-13s %5s %6s %9s %6s %9s %7s %6s\n", "design", "n", "goal", "sets",
              "old k", "old test", "new k", "new test", "mean", "evd"))
  cat(sprintf("%-20s %7s %-13s %5s %6s %9s %6s %9s %7s %6s\n", "", "", "", "", "", "(Hill)", "",
              "", "eta", "chibar"))
  for (d in designs) {
    reps <- if (d[[2L]] >= 1e6) R6 else R
    t0 <- proc.time()[[3L]]
    res <- do.call(rbind, parallel::mclapply(seq_len(reps), function(i) one(d, i), mc.cores = cores))
    cat(sprintf("%-20s %7.0f %-13s %5d %6d %8.1f%% %6d %8.1f%% %7.3f %5.0f%%   (old mean eta %.3f; %.0f s)\n",
                d[[1L]], d[[2L]], d[[4L]], reps, max(10L, as.integer(ceiling(d[[2L]] / 50))),
                100 * mean(res[, 1]), merovane:::eta_k(d[[2L]]), 100 * mean(res[, 3]),
                mean(res[, 4]), 100 * mean(res[, 5], na.rm = TRUE), mean(res[, 2]), proc.time()[[3L]] - t0))
    if (anyNA(res[, 5])) cat(sprintf("%-20s evd's chiplot ran on %d of the %d sets\n", "", sum(!is.na(res[, 5])), reps))
  }
  cat("Monte Carlo se of a share p over R sets: sqrt(p (1 - p) / R), 1.5% at p = 5% and R = 200.\n")
}

# The rejection share of the new test at k = c n^(2/3), c in cs, on the
# same data sets as above.
cs <- c(0.5, 1, 1.5, 2, 2.5, 3)
sweep <- Filter(function(d) grepl("^(Smith a = 2|t copula|normal rho = 0.[79])", d[[1L]]) &&
                  d[[2L]] %in% c(5000, 1e4, 1e5, 5e4), designs)
if (part %in% c("k", "both") && length(sweep)) {
  cat(sprintf("\nThe new test at k = c n^(2/3): share flagged, %d data sets\n", R))
  cat(sprintf("%-20s %7s %s\n", "design", "n", paste(sprintf("%8s", paste("c =", cs)), collapse = "")))
  for (d in sweep) {
    res <- do.call(rbind, parallel::mclapply(seq_len(R), function(i) {
      set.seed(20261223 + 7919 * i + round(d[[2L]]) + nchar(d[[1L]]))
      z <- d[[3L]](d[[2L]])
      vapply(cs, function(c) merovane:::eta_test(z[, 1], z[, 2], ceiling(c * d[[2L]]^(2 / 3)))$rejected, NA)
    }, mc.cores = cores))
    cat(sprintf("%-20s %7.0f %s\n", d[[1L]], d[[2L]], paste(sprintf("%7.1f%%", 100 * colMeans(res)), collapse = "")))
  }
}
