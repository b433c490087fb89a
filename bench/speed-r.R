# Where users wait: each user-level function against the way it was
# computed before (kept here as the reference, written with the package's
# internals) and, for the model functions, against the same formula in
# plain vectorised R.  Prints seconds and the ratio before / now.
#   Rscript bench/speed-r.R      (after make install; uses ./lib)
suppressMessages(library(merovane, lib.loc = c("lib", .libPaths())))
ns <- asNamespace("merovane")
best <- function(f, reps = 3) min(replicate(reps, system.time(f())[["elapsed"]]))
row <- function(what, before, now, note = "") {
  cat(sprintf("%-44s %9.3f %9.3f %8.1f  %s\n", what, before, now, before / now, note))
}
cat(sprintf("%-44s %9s %9s %8s\n", "", "before s", "now s", "ratio"))

# Model functions: one .C call per element before; now the routine's
# order of operations in vectorised R.  The goal is to be within 2x of the
# bare formula in vectorised R.
ell_sym <- getNativeSymbolInfo("ellsmith2", "merovane")
I3_sym <- getNativeSymbolInfo("I3smith2", "merovane")
per_call_ell <- function(x, y, a) vapply(seq_along(x), function(i)
  .C(ell_sym, c(x[i], y[i]), a[i], out = double(1))$out, 0)
per_call_I3 <- function(x, a) vapply(seq_along(x), function(i)
  .C(I3_sym, x[i], a[i], out = double(1))$out, 0)
plain_ell <- function(x, y, a) {
  u <- log(x / y) / a
  pnorm(0.5 * a - u) * y + x * pnorm(0.5 * a + u)
}
plain_I3 <- function(x, a) {
  u <- log(x) / a
  pnorm(-1.5 * a - u) * (x * exp(a * a)) + pnorm(a * 0.5 + u)
}
set.seed(1)
m <- 1e5
x <- rexp(m); y <- rexp(m); a <- rexp(m)
stopifnot(identical(ellsmith2(x, y, a), per_call_ell(x, y, a)),
          identical(I3smith2(x, a), per_call_I3(x, a)))
t_old <- best(function() per_call_ell(x, y, a)); t_new <- best(function() ellsmith2(x, y, a))
t_plain <- best(function() plain_ell(x, y, a))
row("ellsmith2(), 1e5 points", t_old, t_new,
    sprintf("plain vectorised R %.3f s: now / plain = %.2f", t_plain, t_new / t_plain))
t_old <- best(function() per_call_I3(x, a)); t_new <- best(function() I3smith2(x, a))
t_plain <- best(function() plain_I3(x, a))
row("I3smith2(), 1e5 points", t_old, t_new,
    sprintf("plain vectorised R %.3f s: now / plain = %.2f", t_plain, t_new / t_plain))

# ellemp(): every pair compared with every point before; now the pairs
# that can count.
ellemp_before <- function(px, py, data, k) {
  n <- nrow(data)
  r1 <- ns$rank_top(data[, 1], n, "first"); r2 <- ns$rank_top(data[, 2], n, "first")
  c1 <- n + 0.5 - k * px; c2 <- n + 0.5 - k * py
  vapply(seq_along(px), function(j) sum(r1 > c1[j] | r2 > c2[j]), 0) / k
}
for (cfg in list(c(1e6, 201, 1000), c(1e5, 1e4, 500))) {
  n <- cfg[1]; np <- cfg[2]; k <- cfg[3]
  d <- rsmith2(n, 1)
  t <- seq(0, 1, length.out = np)
  stopifnot(identical(ellemp_before(t, 1 - t, d, k), ellemp(t, 1 - t, d, k, ties.method = "first")))
  row(sprintf("ellemp(), n = %g, %g points, k = %g", n, np, k),
      best(function() ellemp_before(t, 1 - t, d, k), 1),
      best(function() ellemp(t, 1 - t, d, k)))
}

# stdf(): both whole rank vectors through .C before; now the tail pairs.
stdf_before <- function(x, y, k) {
  n <- length(x)
  r1 <- ns$rank_top(x, k, "first"); r2 <- ns$rank_top(y, k, "first")
  .C(ns$C_stdf, r1, r2, n, as.integer(k), out = double(1))$out
}
set.seed(2)
n <- 1e7
x <- rnorm(n); y <- x + rnorm(n)
for (k in c(1e4, 1e5)) {
  stopifnot(identical(stdf_before(x, y, k), stdf(x, y, k)))
  row(sprintf("stdf(), n = 1e7, k = %g", k), best(function() stdf_before(x, y, k)),
      best(function() stdf(x, y, k)), "bit-identical")
}
rm(x, y)

# confint() of fitsmith2 at n = 10^6 with 20 values of k: a full resample,
# ranking and whole-vector .C calls per replicate before; now the
# replicate's tail drawn from the sample's tail.  R = 20 replicates each
# (the issue's R = 200 takes ten times as long).
boot_before <- function(object, R) {
  d <- object$data; n <- object$n
  reps <- matrix(NA_real_, R, length(object$k))
  for (b in seq_len(R)) {
    i <- sample.int(n, n, replace = TRUE)
    r1 <- ns$rank_top(d[i, 1L], max(object$k), "first")
    r2 <- ns$rank_top(d[i, 2L], max(object$k), "first")
    emp <- vapply(object$k, function(k) .C(ns$C_stdf, r1, r2, n, k, out = double(1))$out, 0)
    reps[b, ] <- ns$smith2_solve(emp, exact = FALSE)
  }
  reps
}
set.seed(3)
z <- rsmith2(1e6, 1)
f <- fitsmith2(z, k = seq(500, 10000, by = 500))
Rb <- 20L
t_old <- best(function() boot_before(f, Rb), 1)
t_new <- best(function() confint(f, R = Rb), 1)
row(sprintf("confint(fitsmith2), n = 1e6, 20 k, R = %d", Rb), t_old, t_new)
# Same distribution: the interval widths from 200 replicates of each.
set.seed(4); w_old <- apply(boot_before(f, 200L), 2, sd)
set.seed(4); w_new <- apply(attr(confint(f, R = 200L), "replicates"), 2, sd)
cat(sprintf("bootstrap sd of a, 200 replicates, k = 500/5000/10000: before %s, now %s\n",
            paste(format(w_old[c(1, 10, 20)], digits = 3), collapse = "/"),
            paste(format(w_new[c(1, 10, 20)], digits = 3), collapse = "/")))
