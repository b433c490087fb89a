# Simulation of Brown-Resnick fields and Huesler-Reiss vectors, exact, by
# extremal functions (Dombry, Engelke and Oesting, 2016), from the
# variogram matrix Gamma_ij = Var(W_i - W_j) of the Gaussian process W:
#   Z_i = max_l zeta_l exp(W_l(i) - Var W_l(i)/2)   (Poisson points zeta).
# For site j, the points zeta of a Poisson process above the current Z_j
# carry the functions Y_j(i) = exp(W(i) - W(j) - Gamma_ij / 2), where
# W - W(j) is centred Gaussian with covariance
#   Sigma_j(i, l) = (Gamma_ij + Gamma_lj - Gamma_il) / 2;
# such a function is extremal at j when zeta Y_j stays below Z at the sites
# already done, and Z is then max(Z, zeta Y_j).  A pair with Gamma_ij = a^2
# is the bivariate Smith (Huesler-Reiss) model with parameter a.

# A pair with Gamma_ij >= gamma_indep has tail dependence
# chi = 2 Phi(-sqrt(Gamma_ij)/2) <= 2 Phi(-38.5), below the smallest double:
# sites split into groups joined by smaller Gamma are independent groups to
# double precision.  Each is drawn alone, a single site as unit Frechet,
# so that an infinite Gamma (range -> 0) or one near the largest double,
# which would overflow in Sigma_j or swamp its small eigenvalues, is the
# independence limit.
gamma_indep <- 77^2

rvario <- function(n, Gamma) {
  group <- vario_groups(Gamma)
  if (max(group) == 1L) return(rvario_group(n, Gamma))
  Z <- matrix(0, n, nrow(Gamma))
  for (g in seq_len(max(group))) {
    s <- which(group == g)
    Z[, s] <- if (length(s) == 1L) 1 / stats::rexp(n) else rvario_group(n, Gamma[s, s])
  }
  Z
}

# The connected components of the graph with an edge where
# Gamma_ij < gamma_indep, numbered 1, 2, ... by their first site.
vario_groups <- function(Gamma) {
  near <- Gamma < gamma_indep
  g <- seq_len(nrow(Gamma))
  repeat {
    g2 <- apply(near, 1L, function(r) min(g[r]))
    if (identical(g2, g)) break
    g <- g2
  }
  match(g, unique(g))
}

rvario_group <- function(n, Gamma) {
  d <- nrow(Gamma)
  extremal_functions(n, d, function(j) {
    S <- (outer(Gamma[, j], Gamma[j, ], "+") - Gamma) / 2
    # A square root of the positive semi-definite Sigma_j (rank d - 1 at
    # most: W(j) - W(j) = 0), by its eigen-decomposition.
    e <- eigen(S, symmetric = TRUE)
    B <- e$vectors %*% diag(sqrt(pmax(e$values, 0)), d)
    function(m) matrix(stats::rnorm(m * d), m, d) %*% t(B) - rep(Gamma[, j] / 2, each = m)
  })
}

# The extremal-functions loop shared by rvario() and rsmith(): site(j)
# returns a function of m giving m independent draws (rows) of
# log Y_j(i) over the d sites.
extremal_functions <- function(n, d, site) {
  Z <- matrix(0, n, d)
  for (j in seq_len(d)) {
    log_y <- site(j)
    E <- stats::rexp(n)
    active <- which(1 / E > Z[, j])
    while (length(active)) {
      m <- length(active)
      zeta <- 1 / E[active]
      Y <- zeta * exp(log_y(m))
      extremal <- if (j == 1L) rep(TRUE, m)
                  else rowSums(Y[, seq_len(j - 1L), drop = FALSE] >=
                                 Z[active, seq_len(j - 1L), drop = FALSE]) == 0
      rows <- active[extremal]
      Z[rows, ] <- pmax(Z[rows, , drop = FALSE], Y[extremal, , drop = FALSE])
      E[active] <- E[active] + stats::rexp(m)
      active <- active[1 / E[active] > Z[active, j]]
    }
  }
  Z
}

# The power variogram of the Brown-Resnick field in SpatialExtremes'
# parametrisation: semivariogram gamma(h) = (|h| / range)^smooth, so that
# Gamma = 2 gamma and a pair at distance h has a(h) = sqrt(2 gamma(h)).
br_gamma <- function(dist, range, smooth) 2 * (dist / range)^smooth

check_br <- function(range, smooth) {
  check_scalar(range, "range", 0, lo_open = TRUE, rule = "a single positive number")
  if (!is.finite(range)) stop_arg("`range` must be a single positive number, not Inf")
  check_scalar(smooth, "smooth", 0, 2, lo_open = TRUE, rule = "a single number in (0, 2]")
}

rbr <- function(n, coord, range, smooth) {
  check_n(n)
  coord <- check_coord(coord)
  check_br(range, smooth)
  rvario(n, br_gamma(as.matrix(stats::dist(coord)), range, smooth))
}

rhr <- function(n, Gamma) {
  check_n(n)
  rvario(n, check_gamma(Gamma))
}
