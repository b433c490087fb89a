# The Smith (Huesler-Reiss) model: its stable tail dependence function
#
#   l(x, y) = x Phi(a/2 + ln(x/y)/a) + y Phi(a/2 - ln(x/y)/a),
#
# and the integral term I3(x, a) = Phi(a/2 + ln(x)/a) + x e^{a^2} Phi(-3a/2 - ln(x)/a).
#
# Both are evaluated in vectorised R in the native routines' order of
# operations.  Each R operation on doubles is one IEEE binary64 operation
# rounded to nearest, and R's pnorm(), log() and exp() are the routines' own
# primitives Phi (pnorm5 with mean 0, sd 1, lower tail, not log), ln and
# exp, so every element is the routine's result to the last bit (the tests
# compare them); one call per element would cost a .C call each.  Where
# the closed form cannot be evaluated at the edge of the domain R returns
# the mathematical limit, and where it overflows R evaluates I3 in log
# space.

ell_formula <- function(x, y, a) {
  h <- 0.5 * a
  q <- x / y
  L <- log(q)
  u <- L / a
  t1 <- x * stats::pnorm(h + u)
  t2 <- stats::pnorm(h - u) * y
  t2 + t1
}

# (smith2_integrand repeats these operations inside the integral of M.)
I3_formula <- function(x, a) {
  L <- log(x)
  u <- L / a
  P1 <- stats::pnorm((a * 0.5) + u)
  E <- exp(a * a)
  w <- x * E
  P2 <- stats::pnorm((-1.5 * a) - u)
  (P2 * w) + P1
}

ellsmith2 <- function(x, y, a) {
  v <- check_recycle(list(x = check_nonneg(x, "x"), y = check_nonneg(y, "y"),
                          a = check_nonneg(a, "a")))
  x <- v[[1L]]; y <- v[[2L]]; a <- v[[3L]]
  out <- ell_formula(x, y, a)
  na <- is.na(x) | is.na(y) | is.na(a)
  out[na] <- NA_real_
  # Limits where the closed form has 0/0 or Inf/Inf.
  lim_a0 <- !na & a == 0                     # complete dependence: max(x, y)
  lim_aInf <- !na & a == Inf                 # independence: x + y
  lim_00 <- !na & x == 0 & y == 0            # l(0, 0) = 0
  lim_InfInf <- !na & x == Inf & y == Inf    # l(Inf, Inf) = Inf
  out[lim_a0] <- pmax(x[lim_a0], y[lim_a0])
  out[lim_aInf] <- x[lim_aInf] + y[lim_aInf]
  out[lim_00] <- 0
  out[lim_InfInf] <- Inf
  out
}

I3smith2 <- function(x, a) {
  v <- check_recycle(list(x = check_nonneg(x, "x"), a = check_nonneg(a, "a")))
  x <- v[[1L]]; a <- v[[2L]]
  out <- I3_formula(x, a)
  na <- is.na(x) | is.na(a)
  out[na] <- NA_real_
  lim_x0 <- !na & x == 0                       # I3(0, a) = 0
  lim_a0 <- !na & !lim_x0 & a == 0             # I3(x, 0) = min(x, 1)
  lim_1 <- !na & !lim_x0 & !lim_a0 & (a == Inf | x == Inf)  # I3 = 1
  out[lim_x0] <- 0
  out[lim_a0] <- pmin(x[lim_a0], 1)
  out[lim_1] <- 1
  # Here x and a are positive and finite, so a non-finite result is the
  # overflow of e^{a^2} or of x e^{a^2}: take the second term in log space,
  # x e^{a^2} Phi(z2) = exp(a^2 + ln x + ln Phi(z2)), which is at most 1.
  over <- which(!is.finite(out) & !na)
  if (length(over)) {
    xo <- x[over]; ao <- a[over]
    u <- log(xo) / ao
    e <- ao * ao + log(xo) + stats::pnorm(-1.5 * ao - u, log.p = TRUE)
    # Where a^2 itself overflows (a > 1.3e154), ln Phi(z2) ~ -9a^2/8 and
    # the exponent is -a^2/8 + O(ln x): the term vanishes.
    e[ao * ao == Inf] <- -Inf
    out[over] <- stats::pnorm(ao * 0.5 + u) + exp(e)
  }
  out
}

# The Smith model's parameter in the conventions of other software, from
# any one of them: a; the extremal coefficient theta = l(1, 1) = 2 Phi(a/2);
# evd's Huesler-Reiss `dep` and copula's `param` alpha, both 2/a;
# ExtremalDep's lambda = a/2; graphicalExtremes' variogram Gamma = a^2;
# and the tail dependence coefficient chi = 2 - theta.
smithpar <- function(a, theta, dep, alpha, lambda, Gamma, chi) {
  given <- c(a = !missing(a), theta = !missing(theta), dep = !missing(dep),
             alpha = !missing(alpha), lambda = !missing(lambda), Gamma = !missing(Gamma),
             chi = !missing(chi))
  if (sum(given) != 1L)
    stop_arg("give exactly one of `a`, `theta`, `dep`, `alpha`, `lambda`, `Gamma` and `chi`",
             if (sum(given)) paste0(", not ", sum(given)))
  what <- names(given)[given]
  v <- as.double(check_numeric(get(what), what))
  range_of <- list(a = c(0, Inf), theta = c(1, 2), dep = c(0, Inf), alpha = c(0, Inf),
                   lambda = c(0, Inf), Gamma = c(0, Inf), chi = c(0, 1))[[what]]
  if (any(v < range_of[1L] | v > range_of[2L], na.rm = TRUE))
    stop_arg("`", what, "` must lie in [", range_of[1L], ", ", range_of[2L], "]; found ",
             format(v[which(v < range_of[1L] | v > range_of[2L])[1L]]))
  # chi = 2 - theta = 2 Phi(-a/2) is taken in the upper tail both ways:
  # 1 - chi/2 and 2 - theta lose every digit of a chi below 1e-16, and
  # 2 - theta is 0 for a > 16.6.  For theta in [1, 2], 1 - theta/2 is exact.
  a <- switch(what, a = v, theta = 2 * stats::qnorm(1 - v / 2, lower.tail = FALSE),
              dep = 2 / v, alpha = 2 / v, lambda = 2 * v, Gamma = sqrt(v),
              chi = 2 * stats::qnorm(v / 2, lower.tail = FALSE))
  data.frame(a = a, theta = theta_of(a), dep = 2 / a, alpha = 2 / a, lambda = a / 2,
             Gamma = a^2, chi = 2 * stats::pnorm(a / 2, lower.tail = FALSE))
}
