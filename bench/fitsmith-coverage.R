# Coverage of confint() for fitsmith(): over data sets from a known field,
# the share of 95% intervals that contain the truth, for each interval
# type of boot.ci() (percentile, basic, normal), with the mean width.
# Design: the 5 x 5 grid at spacing 1, Sigma = [1.5 0.4; 0.4 0.8], n = 5000,
# k = 100, all 300 pairs.  "max-stable": rsmith() samples (exact, so the
# truth is the simulator's Sigma).  "domain of attraction": the same
# fields plus independent Exp(mean 2) noise at every site, whose tail
# dependence is the field's.  Data sets run in parallel over cores.
#   Rscript bench/fitsmith-coverage.R [data sets] [R]   (after make install)
suppressMessages(library(merovane, lib.loc = c("lib", .libPaths())))
args <- commandArgs(trailingOnly = TRUE)
nsets <- if (length(args) > 0) as.integer(args[1]) else 200L
R <- if (length(args) > 1) as.integer(args[2]) else 200L
# mclapply draws the data sets in this many chunks, one L'Ecuyer stream
# and one process each, so the figures depend on the number of chunks: it
# is fixed at the 14 the README's figures were run with, not taken from
# the machine's cores.
cores <- 14L
S0 <- matrix(c(1.5, 0.4, 0.4, 0.8), 2L)
truth <- c(s11 = 1.5, s12 = 0.4, s22 = 0.8)
coord <- as.matrix(expand.grid(1:5, 1:5))
types <- c("perc", "basic", "norm")
cat(sprintf("%d data sets, R = %d bootstrap replicates, 95%% intervals\n", nsets, R))
for (design in c("max-stable", "domain of attraction")) {
  RNGkind("L'Ecuyer-CMRG"); set.seed(20261222)
  res <- parallel::mclapply(seq_len(nsets), function(i) {
    z <- rsmith(5000, coord, S0)
    if (design != "max-stable") z <- z + matrix(stats::rexp(length(z), 1 / 2), nrow(z))
    f <- suppressWarnings(fitsmith(z, coord, k = 100))
    # One bootstrap, each interval type of boot.ci() from it (as confint(type =) gives).
    b <- merovane:::boot_fitsmith(f, R)
    out <- lapply(types, function(ty)
      suppressWarnings(merovane:::boot_confint(b, coef(f), names(coef(f)), 0.95, ty)))
    list(est = coef(f), ci = out)
  }, mc.cores = cores, mc.set.seed = TRUE)
  est <- t(vapply(res, `[[`, numeric(3), "est"))
  cat(sprintf("\n%s: bias %s, sd %s\n", design,
              paste(format(colMeans(est) - truth, digits = 3), collapse = "/"),
              paste(format(apply(est, 2, sd), digits = 3), collapse = "/")))
  cat(sprintf("%-6s %22s %22s\n", "type", "coverage s11/s12/s22", "mean width"))
  for (t in seq_along(types)) {
    cover <- rowMeans(vapply(res, function(r) r$ci[[t]][, 1] <= truth & truth <= r$ci[[t]][, 2],
                             logical(3)))
    width <- rowMeans(vapply(res, function(r) r$ci[[t]][, 2] - r$ci[[t]][, 1], numeric(3)))
    cat(sprintf("%-6s %22s %22s\n", types[t], paste(sprintf("%.2f", cover), collapse = "/"),
                paste(sprintf("%.3f", width), collapse = "/")))
  }
}
