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
    e <- ao * ao + log(xo) + pnorm(-1.5 * ao - u, log.p = TRUE)
    # Where a^2 itself overflows (a > 1.3e154), ln Phi(z2) ~ -9a^2/8 and
    # the exponent is -a^2/8 + O(ln x): the term vanishes.
    e[ao * ao == Inf] <- -Inf
    out[over] <- pnorm(ao * 0.5 + u) + exp(e)
  }
  out
}

# The integral of the model's l over the unit square,
#   M(a) = int int l = 1/2 + int_0^1 (1 - t) I3(t, a) dt,
# rising from 2/3 (a = 0, l = max) to 1 (a = Inf, l = x + y).  I3(., a)
# is a distribution function whose mass sits near t = exp(-a^2/2), a step
# too narrow for quadrature in t once a is large; in s = ln t it changes
# over a width of order a, so the integral is taken over s in (-Inf, 0].
smith2_integral_exact <- function(a) {
  vapply(a, function(ai) {
    if (is.na(ai)) NA_real_
    else if (ai == 0) 2 / 3
    else if (ai == Inf) 1
    else 0.5 + stats::integrate(function(s) (1 - exp(s)) * exp(s) * I3smith2(exp(s), ai),
                                -Inf, 0, rel.tol = 1e-12, subdivisions = 1000L)$value
  }, 0)
}

# A table of M on a grid of log a, made once per session.  It is kept as
# g = log((M - 2/3) / (1 - M)), which is close to linear in log a at both
# ends (M - 2/3 ~ a^2/6 as a -> 0), so cubic splines interpolate it well
# in both directions.
smith2_table_env <- new.env(parent = emptyenv())
smith2_grid <- c(log(1e-3), log(12))

smith2_table <- function() {
  if (is.null(smith2_table_env$s)) {
    s <- seq(smith2_grid[1], smith2_grid[2], length.out = 321L)
    M <- smith2_integral_exact(exp(s))
    g <- log((M - 2 / 3) / (1 - M))
    smith2_table_env$forward <- stats::splinefun(s, g, method = "fmm")
    smith2_table_env$inverse <- stats::splinefun(g, s, method = "fmm")
    smith2_table_env$g <- range(g)
    smith2_table_env$s <- s
  }
  smith2_table_env
}

g_to_M <- function(g) 2 / 3 + stats::plogis(g) / 3
M_to_g <- function(M) log((M - 2 / 3) / (1 - M))

# M(a) from the table, for every a >= 0: a smooth and quick function for
# optimisers.  Beyond the grid g is extended by its asymptotes: below it
# M - 2/3 ~ a^2/6, so g grows like 2 log a; above it 1 - M < 1e-9 (at
# a = 12 already), where any increasing continuation is within 1e-9.
smith2_integral <- function(a) {
  tab <- smith2_table()
  s <- log(a)
  g <- rep(NA_real_, length(a))
  lo <- !is.na(s) & s < smith2_grid[1]
  hi <- !is.na(s) & s > smith2_grid[2]
  mid <- !is.na(s) & !lo & !hi
  g[mid] <- tab$forward(s[mid])
  g[lo] <- tab$g[1] + 2 * (s[lo] - smith2_grid[1])
  g[hi] <- tab$g[2] + (a[hi]^2 - exp(2 * smith2_grid[2])) / 8
  out <- g_to_M(g)
  out[!is.na(a) & a == 0] <- 2 / 3
  out[!is.na(a) & a == Inf] <- 1
  out
}

# The a > 0 with M(a) = m, for 2/3 < m < 1.  exact = TRUE solves with the
# integral itself, bracketed by the table; otherwise the table alone
# (relative error in a below 1e-7 inside its range), for the bootstrap.
smith2_solve <- function(m, exact = TRUE) {
  tab <- smith2_table()
  vapply(m, function(mi) {
    if (is.na(mi)) return(NA_real_)
    if (mi <= 2 / 3) return(0)
    if (mi >= 1) return(Inf)
    g <- M_to_g(mi)
    s0 <- if (g < tab$g[1]) smith2_grid[1] + (g - tab$g[1]) / 2   # g ~ 2 log a + const
          else if (g > tab$g[2]) smith2_grid[2]
          else tab$inverse(g)
    if (!exact && g >= tab$g[1] && g <= tab$g[2]) return(exp(s0))
    f <- function(s) smith2_integral_exact(exp(s)) - mi
    exp(stats::uniroot(f, c(s0 - 0.01, s0 + 0.01), extendInt = "upX",
                       tol = 1e-12)$root)
  }, 0)
}
