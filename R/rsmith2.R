# Simulation: n pairs from the bivariate max-stable distribution with unit
# Frechet margins and stable tail dependence function
#   l(x, y) = E max(x, y exp(a N - a^2/2)),   N standard normal,
# the l of ellsmith2().  Exact, by the extremal functions of Dombry,
# Engelke and Oesting (2016): the maximum at site 1 comes from the first
# point zeta = 1/E of a Poisson process with intensity zeta^-2, carrying
# the function (1, W), W = exp(a N - a^2/2).  At site 2, the points of a
# second process above the current Z2 carry (W', 1); such a point is an
# extremal function at site 2 when zeta W' stays below Z1, and then
# Z2 = max(Z2, zeta) = zeta.  The points decrease, so the loop ends once
# zeta <= Z2.
rsmith2 <- function(n, a) {
  check_n(n)
  check_scalar(a, "a", 0, rule = "a single non-negative number (Inf allowed)")
  z1 <- 1 / stats::rexp(n)
  if (a == 0) return(cbind(z1, z1, deparse.level = 0))            # complete dependence
  if (a == Inf) return(cbind(z1, 1 / stats::rexp(n), deparse.level = 0))  # independence
  z2 <- z1 * exp(a * stats::rnorm(n) - a^2 / 2)
  E <- stats::rexp(n)
  active <- which(1 / E > z2)
  while (length(active)) {
    zeta <- 1 / E[active]
    w <- exp(a * stats::rnorm(length(active)) - a^2 / 2)
    extremal <- zeta * w < z1[active]
    z2[active[extremal]] <- zeta[extremal]
    E[active] <- E[active] + stats::rexp(length(active))
    active <- active[1 / E[active] > z2[active]]
  }
  cbind(z1, z2, deparse.level = 0)
}
