# The automatic choice of k in fitsmith2(), validated on data that are only
# in the domain of attraction of a Smith pair, so that the estimate is
# biased at large k.  Four designs, each with the Smith model's a as the
# truth (light-tailed perturbations leave the tail dependence function
# unchanged):
#   noise a:   rsmith2(n, a) plus independent Exp(mean 2) noise on each margin
#   mixture:   rsmith2(n, 1) with probability 1/2, else an independent pair of
#              Exp(mean 3) variables (the heavy Smith tail dominates)
# noise a = 4 is near independence (theta = 1.95), where the moment
# equation is flat and the bias steep.  For each design and n in
# {2000, 20000}, 1000 data sets by default: the RMSE of a at the chosen k,
# and at each fixed k of the same grid; the goal is a ratio chosen / best
# fixed k of at most 1.25.  Beside it, from the same paths, two rules
# released before and the balancing principle, and what limits any rule
# that reads the bias off one path.
#   Rscript bench/choose-k.R [data sets]   (after make install)
suppressMessages(library(merovane, lib.loc = c("lib", .libPaths())))
args <- commandArgs(trailingOnly = TRUE)
R <- if (length(args)) as.integer(args[1]) else 1000L
# mclapply draws the data sets in this many chunks, one L'Ecuyer stream
# and one process each, so the figures depend on the number of chunks: it
# is fixed at the 14 the README's figures were run with, not taken from
# the machine's cores.
cores <- 14L
designs <- list(
  "noise a = 0.5" = list(a = 0.5, gen = function(n) rsmith2(n, 0.5) + matrix(rexp(2 * n, 1 / 2), n)),
  "noise a = 1"   = list(a = 1, gen = function(n) rsmith2(n, 1) + matrix(rexp(2 * n, 1 / 2), n)),
  "noise a = 2"   = list(a = 2, gen = function(n) rsmith2(n, 2) + matrix(rexp(2 * n, 1 / 2), n)),
  "noise a = 4"   = list(a = 4, gen = function(n) rsmith2(n, 4) + matrix(rexp(2 * n, 1 / 2), n)),
  "mixture a = 1" = list(a = 1, gen = function(n) {
    z <- rsmith2(n, 1)
    ind <- runif(n) < 0.5
    z[ind, ] <- matrix(rexp(2 * sum(ind), 1 / 3), sum(ind))
    z
  })
)
# The rule first released: the bias as b (k/n)^p, p in {1, 2, 3}, fitted
# by weighted least squares to the whole path, variance counted twice.
power_law <- function(ks, a, se, n) {
  ok <- is.finite(a) & a > 0 & is.finite(se) & se > 0
  if (sum(ok) < 3L) return(ks[length(ks) %/% 2L + 1L])
  x <- ks[ok] / n; w <- 1 / se[ok]^2
  fits <- lapply(1:3, function(p) stats::lm.wfit(cbind(1, x^p), a[ok], w))
  best <- which.min(vapply(fits, function(f) sum(w * f$residuals^2), 0))
  sigma2 <- stats::median(se[ok]^2 * ks[ok])
  ks[which.min((fits[[best]]$coefficients[[2L]] * (ks / n)^best)^2 + 2 * sigma2 / ks)]
}
# The rule released before this one: the bias as a plateau, then a linear
# trend, with no max-stable part, sigma^2 the median of se^2 k, and the
# same two factors for the slope's error and the variance.
knee_trend <- function(ks, a, se, n) {
  ok <- is.finite(a) & a > 0 & is.finite(se) & se > 0
  if (sum(ok) < 3L) return(ks[length(ks) %/% 2L + 1L])
  x <- ks / n; xo <- x[ok]; ko <- ks[ok]; y <- a[ok]; w <- 1 / se[ok]^2
  knees <- c(0, utils::head(xo, -4L))
  fits <- lapply(knees, function(x0) stats::lm.wfit(cbind(1, pmax(xo - x0, 0)), y, w))
  best <- which.min(vapply(fits, function(f) sum(w * f$residuals^2), 0))
  sigma2 <- stats::median(se[ok]^2 * ko)
  X <- cbind(1, pmax(xo - knees[best], 0))
  h <- solve(crossprod(X * w, X), t(X * w))[2L, ]
  var_b <- sum(h * ((sigma2 / outer(ko, ko, pmax)) %*% h))
  mse <- (fits[[best]]$coefficients[[2L]]^2 + 8 * var_b) * pmax(x - knees[best], 0)^2 +
    4 * sigma2 / ks
  mse[!ok] <- Inf
  ks[which.min(mse)]
}
# The balancing principle: the largest k whose estimate stays within c
# standard errors of the estimate at every smaller k.
lepski <- function(ks, a, se, n, c = 2) {
  ok <- is.finite(a) & a > 0 & is.finite(se)
  chosen <- ks[which(ok)[1L]]
  for (m in seq_along(ks)[-1L]) {
    if (!ok[m]) next
    j <- which(ok[seq_len(m - 1L)])
    if (any(abs(a[m] - a[j]) > c * se[j])) break
    chosen <- ks[m]
  }
  chosen
}
# RMSE at the chosen k over RMSE at the best fixed k, for errors E (data
# sets x k) and the chosen column of each row.
ratio <- function(E, j) sqrt(mean(E[cbind(seq_len(nrow(E)), j)]^2)) / min(sqrt(colMeans(E^2)))
# The oracle's choice for each data set (row of A), given the bias shape
# b0 and the covariance C of the path; like the rule, never a k whose
# estimate is at an end of the model.
oracle <- function(A, b0, C) {
  apply(A, 1L, function(a) {
    ok <- is.finite(a)
    L <- t(chol(C[ok, ok]))
    f <- stats::lm.fit(forwardsolve(L, cbind(1, b0[ok])), forwardsolve(L, a[ok]))
    mse <- (f$coefficients[[2L]] * b0)^2 + diag(C)
    mse[!ok] <- Inf
    which.min(mse)
  })
}
cat(sprintf("%d data sets per row; RMSE of a\n", R))
cat(sprintf("%-14s %6s %9s %8s %7s %9s %15s   %-29s %12s %26s %7s\n", "design", "n", "chosen",
            "mean k", "best k", "RMSE", "ratio (se)", "previous / power law / Lepski",
            "k within 1.25", "bias at k*/2, k*, 2k*", "oracle"))
for (name in names(designs)) for (n in c(2000L, 20000L)) {
  d <- designs[[name]]
  RNGkind("L'Ecuyer-CMRG"); set.seed(20270101 + n)
  fits <- parallel::mclapply(seq_len(R), function(i) {
    f <- suppressWarnings(fitsmith2(d$gen(n)))
    list(a = f$a, se = f$se, k = f$k, chosen = f$k.chosen, n = f$n)
  }, mc.cores = cores, mc.set.seed = TRUE)
  ks <- fits[[1]]$k
  E <- t(vapply(fits, `[[`, numeric(length(ks)), "a")) - d$a
  rmse_k <- sqrt(colMeans(E^2))
  best <- which.min(rmse_k)
  pick <- function(rule) vapply(fits, function(f) match(rule(f$k, f$a, f$se, f$n), f$k), 0L)
  j <- vapply(fits, function(f) match(f$chosen, f$k), 0L)
  others <- c(ratio(E, pick(knee_trend)),
              ratio(E, pick(power_law)), ratio(E, pick(lepski)))
  set.seed(1)
  se_ratio <- stats::sd(replicate(500, { i <- sample.int(R, R, TRUE); ratio(E[i, ], j[i]) }))
  A <- E + d$a; A[!is.finite(A)] <- NA
  C <- stats::cov(A, use = "pairwise.complete.obs")
  C <- C + diag(1e-8 * mean(diag(C)), nrow(C))   # full rank even with few data sets
  b0 <- colMeans(A, na.rm = TRUE) - d$a
  near <- range(ks[rmse_k <= 1.25 * rmse_k[best]])
  at <- vapply(c(0.5, 1, 2), function(m) which.min(abs(log(ks / (m * ks[best])))), 0L)
  cat(sprintf("%-14s %6d %9.4f %8.0f %7d %9.4f %6.3f (%.3f)   %-29s %5d-%-6d %26s %7.3f\n", name, n,
              sqrt(mean(E[cbind(seq_len(R), j)]^2)), mean(ks[j]), ks[best], rmse_k[best],
              ratio(E, j), se_ratio, paste(sprintf("%.3f", others), collapse = " / "),
              near[1], near[2], paste(sprintf("%+.3f", b0[at]), collapse = ", "),
              ratio(E, oracle(A, b0, C))))
}
