# The Smith (Huesler-Reiss) model: its stable tail dependence function
#
#   l(x, y) = x Phi(a/2 + ln(x/y)/a) + y Phi(a/2 - ln(x/y)/a),
#
# and the integral term I3(x, a) = Phi(a/2 + ln(x)/a) + x e^{a^2} Phi(-3a/2 - ln(x)/a).
# Each element is one call of the native routine, except where the
# closed form cannot be evaluated at the edge of the domain (there R
# returns the mathematical limit) or overflows (there R evaluates I3 in
# log space).

# Recycle the arguments to the longest length.
recycle <- function(...) {
  args <- list(...)
  m <- if (any(lengths(args) == 0L)) 0L else max(lengths(args))
  lapply(args, rep_len, length.out = m)
}

ellsmith2 <- function(x, y, a) {
  v <- recycle(check_nonneg(x, "x"), check_nonneg(y, "y"), check_nonneg(a, "a"))
  x <- v[[1L]]; y <- v[[2L]]; a <- v[[3L]]
  out <- rep(NA_real_, length(x))
  na <- is.na(x) | is.na(y) | is.na(a)
  # Limits where the closed form has 0/0 or Inf/Inf.
  lim_a0 <- !na & a == 0                     # complete dependence: max(x, y)
  lim_aInf <- !na & a == Inf                 # independence: x + y
  lim_00 <- !na & x == 0 & y == 0            # l(0, 0) = 0
  lim_InfInf <- !na & x == Inf & y == Inf    # l(Inf, Inf) = Inf
  out[lim_00] <- 0
  out[lim_InfInf] <- Inf
  out[lim_a0] <- pmax(x[lim_a0], y[lim_a0])
  out[lim_aInf] <- x[lim_aInf] + y[lim_aInf]
  for (i in which(!(na | lim_a0 | lim_aInf | lim_00 | lim_InfInf)))
    out[i] <- .C(C_ellsmith2, c(x[i], y[i]), a[i], out = double(1))$out
  out
}

I3smith2 <- function(x, a) {
  v <- recycle(check_nonneg(x, "x"), check_nonneg(a, "a"))
  x <- v[[1L]]; a <- v[[2L]]
  out <- rep(NA_real_, length(x))
  na <- is.na(x) | is.na(a)
  lim_x0 <- !na & x == 0                       # I3(0, a) = 0
  lim_a0 <- !na & !lim_x0 & a == 0             # I3(x, 0) = min(x, 1)
  lim_1 <- !na & !lim_x0 & !lim_a0 & (a == Inf | x == Inf)  # I3 = 1
  out[lim_x0] <- 0
  out[lim_a0] <- pmin(x[lim_a0], 1)
  out[lim_1] <- 1
  for (i in which(!(na | lim_x0 | lim_a0 | lim_1)))
    out[i] <- .C(C_I3smith2, x[i], a[i], out = double(1))$out
  # Here x and a are positive and finite, so a non-finite result is the
  # overflow of e^{a^2} or of x e^{a^2}: take the second term in log space,
  # x e^{a^2} Phi(z2) = exp(a^2 + ln x + ln Phi(z2)), which is at most 1.
  over <- which(!is.finite(out) & !na)
  if (length(over)) {
    xo <- x[over]; ao <- a[over]
    u <- log(xo) / ao
    out[over] <- pnorm(ao * 0.5 + u) +
      exp(ao * ao + log(xo) + pnorm(-1.5 * ao - u, log.p = TRUE))
  }
  out
}
