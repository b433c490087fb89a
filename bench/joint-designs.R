# The designs of "both above their 20-year levels" (bench/joint.R section 3,
# bench/joint-lik.R): npy = 10, n = 2000, so 200 years; the Smith model
# (a = 1) with normal and t3 margins, exact in its dependence, and the
# bivariate t4 with rho = 0.5 (domain of attraction, not the Smith family).
# Each: a sampler r(), the 20-year levels x and the truth, for the Smith
# designs 2p - 1 + exp(-l(-log(1 - p), same)) of the max-stable law they
# are drawn from, for t4 mvtnorm's pmvt at its levels.
n <- 2000L; npy <- 10; period <- 20
p <- 1 / (period * npy)
rho <- 0.5
tcor <- matrix(c(1, rho, rho, 1), 2)
smith <- function(q1, q2) list(
  r = function() { z <- rsmith2(n, 1); cbind(q1(exp(-1 / z[, 1])), q2(exp(-1 / z[, 2]))) },
  x = c(q1(1 - p), q2(1 - p)),
  truth = 2 * p - 1 + exp(-ellsmith2(-log1p(-p), -log1p(-p), 1)))
cases <- list(
  "Smith a = 1, normal margins" = smith(qnorm, qnorm),
  "Smith a = 1, t3 margins" = smith(function(u) qt(u, 3), function(u) qt(u, 3)),
  "t4, rho = 0.5" = list(
    r = function() mvtnorm::rmvt(n, sigma = tcor, df = 4),
    x = rep(qt(1 - p, 4), 2),
    truth = mvtnorm::pmvt(lower = rep(qt(1 - p, 4), 2), upper = c(Inf, Inf), df = 4, corr = tcor)[1]))
