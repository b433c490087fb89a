# The per-pair rho that the field fits estimate with bias = "aggregated",
# rho = NA, on the data sets of bench/field-bias.R (same designs, same seeds:
# data set i of cell (n, design) from 20270102 + [model offset] + 100000
# [design DoA] + 10 n + i), k = n/50: the quantiles of the pairs' rho over
# the pairs and data sets, and the mean of the median per data set.
#   Rscript --vanilla bench/field-bias-rho.R [data sets] [n]
# (after R CMD INSTALL -l lib .; FIELD_BIAS_MODEL = br|smith|hr as there,
# BENCH_CORES cores, default 1)
suppressMessages(library(merovane, lib.loc = c("lib", .libPaths())))
args <- commandArgs(trailingOnly = TRUE)
nsets <- if (length(args) > 0) as.integer(args[1]) else 10L
n <- if (length(args) > 1) as.integer(args[2]) else 5000L
cores <- as.integer(Sys.getenv("BENCH_CORES", "1"))
model <- Sys.getenv("FIELD_BIAS_MODEL", "smith")
coord <- as.matrix(expand.grid(1:5, 1:5))
m <- switch(model,
  br = list(offset = 0, sim = function(n) rbr(n, coord, 3, 1.2),
            fit = function(z, k) fitbr(z, coord, k = k, bias = "aggregated", rho = NA)),
  smith = list(offset = 2e6, sim = function(n) rsmith(n, coord, matrix(c(1.5, 0.4, 0.4, 0.8), 2)),
               fit = function(z, k) fitsmith(z, coord, k = k, bias = "aggregated", rho = NA)),
  hr = list(offset = 4e6, sim = function(n) rhr(n, abs(outer(1:5, 1:5, "-"))),
            fit = function(z, k) suppressMessages(fithr(z, k = k, bias = "aggregated", rho = NA))),
  stop("FIELD_BIAS_MODEL must be br, smith or hr"))
cat(sprintf("field-bias-rho (%s): n = %d, k = n/50, %d data sets per design\n", model, n, nsets))
cat("| design | rho q05 | q25 | median | q75 | q95 | mean of the sets' medians |\n|---|---|---|---|---|---|---|\n")
for (design in c("exact", "DoA")) {
  r <- parallel::mclapply(seq_len(nsets), function(i) {
    set.seed(20270102 + m$offset + 100000 * (design == "DoA") + 10 * n + i)
    z <- m$sim(n)
    if (design == "DoA") z <- z + matrix(stats::rexp(length(z), 1 / 2), n)
    suppressWarnings(m$fit(z, n / 50))$bias$rho
  }, mc.cores = cores)
  q <- stats::quantile(unlist(r), c(0.05, 0.25, 0.5, 0.75, 0.95))
  cat(sprintf("| %s | %s | %.3f |\n", design, paste(sprintf("%.3f", q), collapse = " | "),
              mean(vapply(r, stats::median, 0))))
}
