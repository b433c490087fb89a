# ellsmith2() and I3smith2() on 10^5 points against a bare .C call per
# point with the symbol resolved once: the floor for one routine call per
# element.  Prints ns per point and the ratio wrapper / bare (goal: at most
# 1.3).
#   Rscript bench/smith-r.R       (after make install; uses ./lib)
suppressMessages(library(merovane, lib.loc = c("lib", .libPaths())))

ell_sym <- getNativeSymbolInfo("ellsmith2", "merovane")
I3_sym <- getNativeSymbolInfo("I3smith2", "merovane")

bare_ell <- function(x, y, a) {
  out <- numeric(length(x))
  for (i in seq_along(x)) out[i] <- .C(ell_sym, c(x[i], y[i]), a[i], out = double(1))$out
  out
}
bare_I3 <- function(x, a) {
  out <- numeric(length(x))
  for (i in seq_along(x)) out[i] <- .C(I3_sym, x[i], a[i], out = double(1))$out
  out
}

best <- function(f, reps = 5) min(replicate(reps, system.time(f())[["elapsed"]]))

set.seed(1)
n <- 1e5
x <- rexp(n); y <- rexp(n); a <- rexp(n)
rows <- list(
  list("ellsmith2", function() ellsmith2(x, y, a), function() bare_ell(x, y, a)),
  list("I3smith2", function() I3smith2(x, a), function() bare_I3(x, a))
)
cat(sprintf("%-10s %12s %12s %8s\n", "function", "ns/point", "bare ns/pt", "ratio"))
for (r in rows) {
  stopifnot(identical(r[[2]](), r[[3]]()))
  tw <- best(r[[2]]); tb <- best(r[[3]])
  cat(sprintf("%-10s %12.0f %12.0f %8.2f\n", r[[1]], tw / n * 1e9, tb / n * 1e9, tw / tb))
}
