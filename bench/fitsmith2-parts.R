# Where fitsmith2(x, y, k = n/100) spends its time beside stdf(x, y, k),
# part by part, in one session: the two candidate passes over the sample
# (stdf() makes the same two, at its shallower depth), the radix orderings
# of the candidates to the eta test's depth 2(k_eta + 1), the integral
# from the orderings cut to k + 1, the eta test on them, the solve of the
# moment equation.  Each time in ms is the best of 7, each over enough
# calls to take about 0.1 s.  Data: rsmith2(n, 1), seed 5, as in
# bench/speed-r.R.
#   R_LIBS=lib Rscript bench/fitsmith2-parts.R
suppressMessages(library(merovane, lib.loc = c("lib", .libPaths())))
ns <- asNamespace("merovane")
ms <- function(f) {
  f(); r <- 1
  while (system.time(for (i in seq_len(r)) f())[["elapsed"]] < 0.1) r <- r * 2
  1e3 * min(replicate(7, system.time(for (i in seq_len(r)) f())[["elapsed"]])) / r
}
set.seed(5)
for (n in c(1e5, 1e6)) {
  z <- rsmith2(n, 1); x <- z[, 1]; y <- z[, 2]; k <- n / 100
  ke <- ns$eta_k(n); D <- ns$eta_depth(ke); K <- k + 1
  px <- ns$sorted_top(x, D); py <- ns$sorted_top(y, D)
  kx <- ns$trim_top(x, px, K); ky <- ns$trim_top(y, py, K)
  emp <- ns$stdf_ks(x, y, k, "expected", kx, ky)
  cx <- ns$top_candidates(x, D); cy <- ns$top_candidates(y, D)
  t <- c(stdf = ms(function() stdf(x, y, k)),
         fit = ms(function() fitsmith2(x, y, k = k)),
         passes = ms(function() { ns$top_candidates(x, D); ns$top_candidates(y, D) }),
         orderings = ms(function() { order(x[cx], method = "radix"); order(y[cy], method = "radix") }),
         sorted_top = ms(function() { ns$sorted_top(x, D); ns$sorted_top(y, D) }),
         integral = ms(function() ns$stdf_ks(x, y, k, "expected", ns$trim_top(x, px, K),
                                             ns$trim_top(y, py, K))),
         eta = ms(function() ns$eta_test(x, y, ke, px, py)),
         solve = ms(function() ns$solve_ends(emp, k, roots = TRUE)))
  cat(sprintf("n = %g, k = %g, eta test's top %d, candidates %d and %d\n", n, k, ke + 1L,
              length(cx), length(cy)))
  cat(sprintf("  %-11s %8.3f ms\n", names(t), t), sep = "")
  cat(sprintf("  fit / stdf %.2f; passes, orderings, integral, eta and solve add to %.3f ms\n",
              t[["fit"]] / t[["stdf"]], sum(t[c("sorted_top", "integral", "eta", "solve")])))
}
