# Where users wait.  First the model functions and ellemp() against the
# way they were computed before (kept here as the reference, written with
# the package's internals), seconds and the ratio before / now.  Then the
# speed goals, one row each, "call | n | time | ratio | goal | met":
#   stdf() from raw doubles against the C++ reference of
#     bench/stdf-native.cpp (radix ranking, the same tail order, the
#     routine) on the same data, whose value must be stdf()'s with ties
#     broken by position, to the bit;
#   fitsmith2() at a fixed k against stdf() on the same data;
#   fitsmith2() with k chosen against evd's fbvpot (Huesler-Reiss, the
#     threshold at the 0.98 quantiles), n = 10^4, after the first call;
#   confint() at the chosen k (R = 200), gof() (R = 200) and taildep() at
#     n = 10^6, in seconds;
#   growth: time per element at n = 10^5, 10^6, 10^7 for each call (confint
#     and gof with R = 20), the ratio of 10^7 to 10^5 against
#     log(10^7)/log(10^5) = 1.4, what n log n allows;
#   the eta test's share of fitsmith2() at a fixed k: the fit with the
#     test at k = sqrt(n) beside the fit as it is (k = min(2 n^(2/3), n/5));
#   stdf() at k = n/1000, n = 10^7 beside the passes R cannot avoid there.
# Each time is the best of a few, each over enough calls to take 0.2 s.
# Data: rsmith2(n, 1) pairs.
#   Rscript bench/speed-r.R      (after make bench, which builds lib/stdf-native)
#   Rscript bench/speed-r.R fit  fitsmith2() at k = n/100 against stdf() and
#                                the eta test's share alone (the same data
#                                and timings as in the whole run)
fit_only <- identical(commandArgs(TRUE), "fit")
suppressMessages(library(merovane, lib.loc = c("lib", .libPaths())))
ns <- asNamespace("merovane")
# The best of reps timings, each over enough calls to take 0.2 s: the
# clock's millisecond steps would otherwise decide the ratios at n = 10^5.
# A first call is left out: it may do the session's one-time work (the
# tables of M and V at the first fit), which would otherwise make one call
# look long enough and leave the time to those steps (a fit at n = 10^5
# read 3 or 4 ms, a whole step).
best <- function(f, reps = 3) {
  f()
  r <- 1
  repeat {
    t <- system.time(for (i in seq_len(r)) f())[["elapsed"]]
    if (t >= 0.2) break
    r <- r * 4
  }
  for (j in seq_len(reps - 1)) t <- min(t, system.time(for (i in seq_len(r)) f())[["elapsed"]])
  t / r
}
row <- function(what, before, now, note = "") {
  cat(sprintf("%-44s %9.3f %9.3f %8.1f  %s\n", what, before, now, before / now, note))
}
if (!fit_only) {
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
}

# The goals.
native <- file.path("lib", "stdf-native")
has_native <- file.exists(native)
has_evd <- requireNamespace("evd", quietly = TRUE)
goal_rows <- list()
goal <- function(call, n, time, ratio, bound, what = "ratio") {
  met <- if (is.na(ratio)) NA else ratio <= bound
  goal_rows[[length(goal_rows) + 1L]] <<- data.frame(call = call, n = n, time = time,
    ratio = ratio, goal = paste(what, "<=", format(bound, digits = 3)), met = met)
}
sizes <- c(1e5, 1e6, 1e7)
data_of <- list()
set.seed(5)
for (n in sizes) data_of[[as.character(n)]] <- rsmith2(n, 1)
per_elt <- list()
parts <- c(stdf = NA_real_, ref = NA_real_)
eta_rows <- character(0)
for (n in sizes) {
  z <- data_of[[as.character(n)]]
  x <- z[, 1]; y <- z[, 2]
  if (!fit_only) {
  f <- tempfile()
  con <- file(f, "wb"); writeBin(x, con); writeBin(y, con); close(con)
  for (k in c(n / 1000, n / 100, n / 10, n)) {
    # rsmith2() draws a few tied values at these n (1/rexp() repeats): the
    # reference breaks ties by position, so stdf() is timed and checked
    # with ties.method = "first", the same computation.  The default
    # "expected" is timed beside it.
    v <- stdf(x, y, k, ties.method = "first")
    t <- best(function() stdf(x, y, k, ties.method = "first"))
    te <- best(function() stdf(x, y, k))
    if (has_native) {
      out <- strsplit(system2(native, c(f, sprintf("%.0f", c(n, k)), 3), stdout = TRUE), " ")[[1]]
      if (out[2] != sprintf("%a", v)) stop("the C++ reference gives ", out[2], ", stdf() ", sprintf("%a", v))
      goal(sprintf("stdf(x, y, k = %g), ties \"first\" / C++", k), n, t, t / as.numeric(out[1]), 3)
      if (n == 1e7 && k == n / 1000) parts <- c(stdf = t, ref = as.numeric(out[1]))
      goal(sprintf("stdf(x, y, k = %g), ties \"expected\" / C++", k), n, te,
           te / as.numeric(out[1]), 3)
    }
    if (k == n / 1000 || k == n) per_elt[[sprintf("stdf(), k = n/%g, \"first\"", n / k)]][as.character(n)] <- t / n
  }
  unlink(f)
  if (n == 1e7) {
    # What stdf() cannot avoid in R at k = n/1000: the NA check reads each
    # variable, and the candidates' comparison v >= t writes an n-long
    # logical, at this size new memory to the process on every call.
    parts["na"] <- best(function() anyNA(x) || anyNA(y))
    parts["cmp"] <- best(function() { x >= 1e300; y >= 1e300 })
    parts["alloc"] <- best(function() { logical(n); logical(n) })
  }
  }
  k <- n / 100
  ts <- best(function() stdf(x, y, k))
  tf <- best(function() fitsmith2(x, y, k = k))
  goal(sprintf("fitsmith2(x, y, k = %g) / stdf()", k), n, tf, tf / ts, 2)
  # The eta test's share: fitsmith2() again with the test at k = sqrt(n)
  # instead of min(2 n^(2/3), n/5) (eta_k replaced for this call only).
  eta_k <- ns$eta_k
  assignInNamespace("eta_k", function(n) max(10L, ceiling(sqrt(n))), "merovane")
  tq <- best(function() fitsmith2(x, y, k = k))
  assignInNamespace("eta_k", eta_k, "merovane")
  eta_rows[[length(eta_rows) + 1L]] <- sprintf("%-8.0e %9.3f %9.3f %9.3f %7.2f %7.2f", n, ts, tf, tq,
                                               tf / ts, tq / ts)
  per_elt[["fitsmith2(x, y, k = n/100)"]][as.character(n)] <- tf / n
  if (fit_only) next
  tc <- best(function() fitsmith2(x, y), if (n > 1e6) 1 else 3)
  per_elt[["fitsmith2(x, y), k chosen"]][as.character(n)] <- tc / n
  fit <- fitsmith2(x, y)
  Rg <- if (n == 1e6) 200L else 20L
  set.seed(6); tci <- best(function() confint(fit, R = Rg), 1)
  set.seed(7); tg <- best(function() gof(fit, R = Rg), 1)
  tt <- best(function() taildep(x, y))
  if (n == 1e6) {
    goal("confint(fit), k chosen, R = 200", n, tci, tci, 10, "seconds")
    goal("gof(fit), R = 200", n, tg, tg, 20, "seconds")
    goal("taildep(x, y)", n, tt, tt, 0.5, "seconds")
    set.seed(6); tci <- best(function() confint(fit, R = 20L), 1)
    set.seed(7); tg <- best(function() gof(fit, R = 20L), 1)
  }
  per_elt[["confint(fit), R = 20"]][as.character(n)] <- tci / n
  per_elt[["gof(fit), R = 20"]][as.character(n)] <- tg / n
  per_elt[["taildep(x, y)"]][as.character(n)] <- tt / n
}
# k chosen at n = 10^4, after the session's first call, against evd.
if (!fit_only) {
z <- rsmith2(1e4, 1)
invisible(fitsmith2(z))
tc <- best(function() fitsmith2(z), 5)
goal("fitsmith2(x, y), k chosen, after the first call", 1e4, tc, tc, 0.1, "seconds")
if (has_evd) {
  u <- apply(z, 2, quantile, 0.98)
  te <- best(function() suppressWarnings(evd::fbvpot(z, threshold = u, model = "hr")), 5)
  goal("fitsmith2(x, y), k chosen / evd::fbvpot", 1e4, tc, tc / te, 3)
}
}
for (call in names(per_elt)) {
  v <- per_elt[[call]]
  goal(paste0(call, ": per element at 1e7 / 1e5"), 1e7, v[["1e+07"]] * 1e7,
       v[["1e+07"]] / v[["1e+05"]], log(1e7) / log(1e5), "growth")
}
tab <- do.call(rbind, goal_rows)
cat("\nGoals (time in seconds; ratio as the goal states it)\n")
cat(sprintf("%-56s %6s %9s %8s %-18s %s\n", "call", "n", "time", "ratio", "goal", "met"))
for (i in seq_len(nrow(tab)))
  cat(sprintf("%-56s %6.0e %9.3f %8.2f %-18s %s\n", tab$call[i], tab$n[i], tab$time[i],
              tab$ratio[i], tab$goal[i], if (isTRUE(tab$met[i])) "yes" else "NO"))
if (!is.na(parts[["stdf"]]))
  cat(sprintf(paste0("\nstdf(x, y, k = n/1000), n = 1e7, ties \"first\": %.3f s, the C++ reference %.3f s;\n",
                     "  the NA checks of both variables %.3f s, their comparisons v >= t %.3f s, of which\n",
                     "  %.3f s is allocating the two n-long logicals\n"),
              parts[["stdf"]], parts[["ref"]], parts[["na"]], parts[["cmp"]], parts[["alloc"]]))
cat("\nTime per element (ns):\n")
for (call in names(per_elt))
  cat(sprintf("%-40s %s\n", call, paste(sprintf("%8.1f", 1e9 * per_elt[[call]]), collapse = " ")))
cat("\nfitsmith2(x, y, k = n/100) with its eta test at k = min(2 n^(2/3), n/5) and at k = sqrt(n):\n")
cat(sprintf("%-8s %9s %9s %9s %7s %7s\n", "n", "stdf s", "fit s", "sqrt s", "ratio", "sqrt"))
cat(eta_rows, sep = "\n")
