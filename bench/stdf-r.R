# stdf() from raw doubles against plain R computing the same quantity:
# rank() of each variable, then the vectorised closed form
# (1/k) sum_i [1 - min(u_i, 1) min(v_i, 1)].  Prints seconds and the ratio
# plain / stdf() (goal: at least 3).
#   Rscript bench/stdf-r.R        (after make install; uses ./lib)
suppressMessages(library(merovane, lib.loc = c("lib", .libPaths())))

plain <- function(x, y, k, ties = "first") {
  n <- length(x)
  u <- (n + 0.5 - rank(x, ties.method = ties)) / k
  v <- (n + 0.5 - rank(y, ties.method = ties)) / k
  sum(1 - pmin(u, 1) * pmin(v, 1)) / k
}

best <- function(f, reps) min(replicate(reps, system.time(f())[["elapsed"]]))

set.seed(1)
cat(sprintf("%-9s %-9s %10s %10s %8s %s\n", "n", "k", "stdf() s", "plain s", "ratio", "agree"))
for (n in c(1e6, 1e7)) {
  x <- rnorm(n); y <- x + rnorm(n)
  for (k in c(n / 1000, n / 100, n / 10)) {
    reps <- if (n > 1e6) 3 else 5
    ts <- best(function() stdf(x, y, k), reps)
    tp <- best(function() plain(x, y, k), reps)
    agree <- isTRUE(all.equal(stdf(x, y, k), plain(x, y, k), tolerance = 1e-12))
    cat(sprintf("%-9.0e %-9.0e %10.3f %10.3f %8.2f %s\n", n, k, ts, tp, tp / ts, agree))
  }
}
