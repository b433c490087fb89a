# The moment equation of the Smith model and its inverse, shared by every
# fit: M(a), the integral of the model's l over the unit square, and the a
# with M(a) equal to an empirical integral.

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

# An empirical integral within rounding of 1, the value under independence:
# 1 in exact arithmetic but 1 - 1 ulp or so as computed.  1 - M(a) is
# 1e-12 near a = 15, beyond which the data cannot tell a from infinity, so
# such values give a = Inf without a root search on a flat function.
one_tol <- 1e-12
at_one <- function(m) m >= 1 - one_tol

# The a > 0 with M(a) = m, for 2/3 < m < 1.  exact = TRUE solves with the
# integral itself, bracketed by the table; otherwise the table alone
# (relative error in a below 1e-7 inside its range), for the bootstrap.
smith2_solve <- function(m, exact = TRUE) {
  tab <- smith2_table()
  vapply(m, function(mi) {
    if (is.na(mi)) return(NA_real_)
    if (mi <= 2 / 3) return(0)
    if (at_one(mi)) return(Inf)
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
