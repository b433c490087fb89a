# The moment equation of the Smith model and its inverse, shared by every
# fit: M(a), the integral of the model's l over the unit square, and the a
# with M(a) equal to an empirical integral.

# I3(x, a) for x >= 0 and a > 0 finite, as I3smith2 gives it, without its
# argument checks, which would otherwise run at every step of the
# quadratures below: I3(0, a) = 0, and the overflow of e^{a^2} still goes
# through I3smith2.
I3_pos <- function(x, a) {
  out <- I3_formula(x, a)
  out[x == 0] <- 0
  over <- !is.finite(out)
  if (any(over)) out[over] <- I3smith2(x[over], a)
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
    else 0.5 + stats::integrate(smith2_integrand(ai), -Inf, 0, rel.tol = 1e-12,
                                subdivisions = 1000L)$value
  }, 0)
}

# The integrand in s, (1 - t) t I3_pos(t, a) with t = e^s.  integrate()
# calls it a dozen times or more per integral, 15 points a call, and a fit
# solves with two or three integrals, so I3_pos and I3_formula are written
# out here: e^s and the constants of a computed once, without two function
# calls per evaluation.  The operations and their order are theirs, so the
# values are the same bits (a change to I3_formula belongs here too).
smith2_integrand <- function(a) {
  h <- a * 0.5; c <- -1.5 * a; E <- exp(a * a)
  function(s) {
    t <- exp(s)
    u <- log(t) / a
    I3 <- (pnorm(c - u) * (t * E)) + pnorm(h + u)
    I3[t == 0] <- 0
    over <- !is.finite(I3)
    if (any(over)) I3[over] <- I3smith2(t[over], a)
    (1 - t) * t * I3
  }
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
# integral itself, started from the table; otherwise the table alone
# (relative error in a below 1e-7 inside its range), for the bootstrap.
smith2_solve <- function(m, exact = TRUE) smith2_roots(m, exact)[1L, ]

# The same with M at each root (NA where the table alone gave it): a row
# a and a row M, M being smith2_integral_exact(a) bit for bit.
smith2_roots <- function(m, exact = TRUE) {
  tab <- smith2_table()
  vapply(m, function(mi) {
    if (is.na(mi)) return(c(NA_real_, NA_real_))
    if (mi <= 2 / 3) return(c(0, 2 / 3))
    if (at_one(mi)) return(c(Inf, 1))
    g <- M_to_g(mi)
    s0 <- if (g < tab$g[1]) smith2_grid[1] + (g - tab$g[1]) / 2   # g ~ 2 log a + const
          else if (g > tab$g[2]) smith2_grid[2]
          else tab$inverse(g)
    if (!exact && g >= tab$g[1] && g <= tab$g[2]) return(c(exp(s0), NA_real_))
    smith2_polish(mi, g, s0)
  }, numeric(2))
}

# Newton steps on g(log a), nearly linear in s = log a, with the table's
# slope: from the table's start (within 1e-7 in s) one step lands within
# about 1e-13 of the root and a second integral confirms it, two or three
# integrals where a bracketing search takes eight or so.  The root
# returned is the last point evaluated, once the step from it is below
# polish_tol in s, so that its M comes with it; M(a) - m is then a few
# 1e-15 (bench/speed-same.R), where a tolerance of 1e-12 in s would
# leave up to about 1e-13.  Where the steps do not settle within
# polish_steps (near the ends the integral's rounding is a large part of
# M - 2/3 or 1 - M), the bracketing search decides, from the table's
# start.
polish_tol <- 1e-13
polish_steps <- 6L
smith2_polish <- function(mi, g, s0) {
  tab <- smith2_table()
  s <- s0
  for (i in seq_len(polish_steps)) {
    M <- smith2_integral_exact(exp(s))
    slope <- if (s < smith2_grid[1]) 2                 # the asymptotes of smith2_integral
             else if (s > smith2_grid[2]) exp(2 * s) / 4
             else tab$forward(s, deriv = 1L)
    d <- (M_to_g(M) - g) / slope
    if (!is.finite(d)) break
    if (abs(d) <= polish_tol) return(c(exp(s), M))
    s <- s - d
  }
  f <- function(s) smith2_integral_exact(exp(s)) - mi
  a <- exp(stats::uniroot(f, c(s0 - 0.01, s0 + 0.01), extendInt = "upX", tol = 1e-12)$root)
  c(a, smith2_integral_exact(a))
}

# The asymptotic variance of the empirical side of the moment equation:
# sqrt(k) (stdf - M(a)) -> N(0, V(a)), V(a) = Var(int int B), where (Einmahl,
# Krajina and Segers, 2008) B(x, y) = W(x, y) - d1 l(x, y) W(x, 0) - d2 l(x, y) W(0, y)
# and Cov(W(p), W(q)) = l(p) + l(q) - l(p v q).  With int_0^1 d1 l(x, y) dy
# = I3(x, a), and written in D(x) = 1 - I3(x, a), J(s, t) = s + t - l(s, t)
# and H(x) = int_0^x D = int_0^1 J(x, y) dy, the constant terms cancel and
#
#   V = 4 int H + 4 int int J s t - 8 int x H - 4 int D int H
#       + 2 int int D(x) D(y) min(x, y) + 4 int D(x) (x H(x) + int_x^1 H)
#       - 4 int D H + 2 int int D(x) D(y) J(x, y),
#
# integrals over [0, 1] (or its square), every term small where l is near
# x + y, so V keeps its relative accuracy near independence.  The
# homogeneity of J gives int int J s t = (2/5) int_0^1 r J(1, r) dr, and the
# last term is taken in (log x, -log r) with y = r x, where its integrand
# has no kink.  One-dimensional integrals use the trapezoidal rule in
# s = log x on a fine grid (the mass of D sits near x = exp(-a^2/2)).
smith2_var_exact <- function(a, N = NULL, N2 = NULL) {
  vapply(a, function(a) {
    # For small a, D and J change over a width of order a near x = 1.
    N <- if (is.null(N)) max(4000L, ceiling(1500 / a)) else N
    N2 <- if (is.null(N2)) max(320L, 2L * ceiling(60 / a)) else N2
    lo <- -(a^2 / 2 + 12 * a + 40)
    s <- seq(lo, 0, length.out = N); h <- s[2L] - s[1L]; x <- exp(s)
    D <- 1 - I3_pos(x, a)
    J1 <- function(r) {                        # J(1, r)
      u <- -log(r) / a
      stats::pnorm(-(a / 2 + u)) + r * stats::pnorm(-(a / 2 - u))
    }
    cum <- function(f) { g <- f * x; c(0, cumsum((g[-1L] + g[-N]) / 2) * h) }
    int <- function(f) { g <- f * x; sum((g[-1L] + g[-N]) / 2) * h }
    H <- cum(D)
    Hint <- int(H)
    cH <- cum(H)
    v <- 4 * Hint + 4 * (2 / 5) * int(x * J1(x)) - 8 * int(x * H) - 4 * int(D) * Hint +
      4 * int(D * cum(x * D)) + 4 * int(D * (x * H + cH[N] - cH)) - 4 * int(D * H)
    # 2 int int D(x) D(y) J(x, y) = 4 int_0^1 D(x) x^2 int_0^1 D(r x) J(1, r) dr dx;
    # trapezoidal in (s, w = -log r), Richardson-extrapolated from N2 / 2.
    ddj <- function(m) {
      s2 <- seq(lo, 0, length.out = m); w <- seq(0, -lo, length.out = m)
      hs <- s2[2L] - s2[1L]
      tw <- rep(hs, m); tw[c(1L, m)] <- hs / 2
      x2 <- exp(s2); r <- exp(-w)
      S <- outer(s2, w, "-")
      inside <- S >= lo
      Drx <- matrix(0, m, m)
      Drx[inside] <- 1 - I3_pos(exp(S[inside]), a)
      4 * sum((tw * (1 - I3_pos(x2, a)) * x2^3) * (Drx %*% (tw * J1(r) * r)))
    }
    v + (4 * ddj(N2) - ddj(N2 %/% 2L)) / 3
  }, 0)
}

# A table of V on a grid of log a, made once per session like the table
# of M; log V is smooth in log a.  Below the grid V follows a power law,
# V ~ a^3.4 (the slope between a = 0.15 and 0.25, computed at high
# resolution); above it V vanishes faster than any power, continued
# log-linearly in a^2.
smith2_var_env <- new.env(parent = emptyenv())
smith2_var_grid <- c(log(0.25), log(12))
smith2_var_slope0 <- 3.4

smith2_var <- function(a) {
  if (is.null(smith2_var_env$f)) {
    s <- seq(smith2_var_grid[1], smith2_var_grid[2], length.out = 49L)
    lv <- log(smith2_var_exact(exp(s)))
    smith2_var_env$f <- stats::splinefun(s, lv, method = "fmm")
    smith2_var_env$lv <- lv[c(1L, 2L, 48L, 49L)]
    smith2_var_env$s <- s[c(1L, 2L, 48L, 49L)]
  }
  e <- smith2_var_env
  s <- log(a)
  out <- rep(NA_real_, length(a))
  lo <- !is.na(s) & s < e$s[1]; hi <- !is.na(s) & s > e$s[4]; mid <- !is.na(s) & !lo & !hi
  out[mid] <- e$f(s[mid])
  out[lo] <- e$lv[1] + (s[lo] - e$s[1]) * smith2_var_slope0
  a2 <- exp(2 * e$s[3:4])
  out[hi] <- e$lv[4] + (a[hi]^2 - a2[2]) * (e$lv[4] - e$lv[3]) / (a2[2] - a2[1])
  out <- exp(out)
  out[!is.na(a) & (a == 0 | a == Inf)] <- 0
  out
}

# dM/da from the table of M: M = 2/3 + plogis(g)/3 with g a spline in log a.
smith2_dM <- function(a) {
  tab <- smith2_table()
  s <- log(a)
  g <- tab$forward(s)
  stats::dlogis(g) / 3 * tab$forward(s, deriv = 1L) / a
}

# The bias of the empirical integral on max-stable data.  With unit
# Frechet margins F(x, y) = exp(-l(1/x, 1/y)), and at t = k/n,
#   (1/t) P(X > 1/-log(1 - t x) or Y > 1/-log(1 - t y))
#     = l(x, y) + t (x^2 d1 l + y^2 d2 l - l^2)/2 + O(t^2),
# a second-order term with rho = -1 (cf. Fougeres, de Haan and Mercadier,
# 2015), so that E stdf = M(a) + (k/n) D(a) + o(k/n) with
#   D(a) = int int (x^2 d1 l + y^2 d2 l - l^2)/2 = (1/2) int_0^1 f(1, r) dr,
# the integrand f being homogeneous of order 2 and symmetric in (x, y).  For
# the Smith l, with z = -log(r)/a, d1 l(1, r) = Phi(a/2 + z), d2 l(1, r) =
# Phi(a/2 - z).  D falls from 0 (l = max) to -1/4 (l = x + y, f = -r); it
# is tabulated in log a like M, and held at its end values outside the
# table, where it is flat.
smith2_bias_exact <- function(a) {
  vapply(a, function(ai) {
    if (ai == 0) return(0)
    if (ai == Inf) return(-0.25)
    f <- function(s) {
      r <- exp(s); z <- -s / ai
      l1 <- stats::pnorm(ai / 2 + z); l2 <- stats::pnorm(ai / 2 - z)
      (l1 + r^2 * l2 - (l1 + r * l2)^2) / 2 * r
    }
    stats::integrate(f, -Inf, 0, rel.tol = 1e-10, subdivisions = 1000L)$value / 2
  }, 0)
}

smith2_bias_env <- new.env(parent = emptyenv())
smith2_bias <- function(a) {
  if (is.null(smith2_bias_env$f)) {
    s <- seq(smith2_grid[1], smith2_grid[2], length.out = 121L)
    smith2_bias_env$f <- stats::splinefun(s, smith2_bias_exact(exp(s)), method = "fmm")
  }
  s <- pmin(pmax(log(a), smith2_grid[1]), smith2_grid[2])
  out <- smith2_bias_env$f(s)
  out[a == 0] <- 0
  out[a == Inf] <- -0.25
  out
}

# The a with M(a) = m from the table alone, vectorised, for every m: 0 at
# or below 2/3, Inf at or above 1, and beyond the table the asymptotes of
# g used by smith2_integral.
smith2_solve_table <- function(m) {
  tab <- smith2_table()
  out <- rep(Inf, length(m))
  out[m <= 2 / 3] <- 0
  mid <- m > 2 / 3 & m < 1
  g <- M_to_g(m[mid])
  s <- ifelse(g < tab$g[1], smith2_grid[1] + (g - tab$g[1]) / 2,
              log(pmax(exp(2 * smith2_grid[2]) + 8 * (g - tab$g[2]), 0)) / 2)
  inside <- g >= tab$g[1] & g <= tab$g[2]
  s[inside] <- tab$inverse(g[inside])
  out[mid] <- exp(s)
  out
}

# The path of the moment estimator that a max-stable Smith pair with
# parameter a would follow, a(k) = M^-1(M(a) + (k/n) D(a)), to first order
# in k/n: it falls below a at rate D(a)/M'(a), steeply near independence,
# where M' is small.
smith2_path <- function(a, x) smith2_solve_table(smith2_integral(a) + x * smith2_bias(a))

# The asymptotic standard deviation of the moment estimator:
# sqrt(k) (a_hat - a) -> N(0, sigma(a)^2), sigma(a) = sqrt(V(a)) / M'(a).
smith2_sd <- function(a) sqrt(smith2_var(a)) / smith2_dM(a)
