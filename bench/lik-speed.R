# Time of fitsmith2(method = "likelihood") at given k against the moment
# fit, at the timer's resolution: 50 fits of each in a row (CPU time per
# fit), on one data set per a (rsmith2, n = 2000, seed 2), at the k of
# bench/likelihood.R section 1, three at once (40, 100, 200) and each
# alone.  Run it on one otherwise idle core (taskset -c N).
#   Rscript bench/lik-speed.R [library]   (default: lib, then .libPaths())
args <- commandArgs(trailingOnly = TRUE)
suppressMessages(library(merovane, lib.loc = c(if (length(args)) args[1] else "lib", .libPaths())))
cpu <- function(t) t[["user.self"]] + t[["sys.self"]]
per_fit <- function(f, reps = 50L) cpu(system.time(for (i in seq_len(reps)) f())) / reps
cat(sprintf("%-5s %-12s %9s %9s %6s\n", "a", "k", "lik ms", "mom ms", "ratio"))
for (a in c(0.5, 1, 2, 4)) {
  set.seed(2)
  z <- rsmith2(2000, a)
  for (k in list(c(40, 100, 200), 40, 100, 200)) {
    f1 <- function() suppressWarnings(fitsmith2(z, k = k, method = "likelihood"))
    f0 <- function() suppressWarnings(fitsmith2(z, k = k))
    f1(); f0()                             # the model's table, byte compilation
    t1 <- per_fit(f1); t0 <- per_fit(f0)
    cat(sprintf("%-5g %-12s %9.2f %9.2f %6.1f\n", a, paste(k, collapse = "/"), 1e3 * t1,
                1e3 * t0, t1 / t0))
  }
}
