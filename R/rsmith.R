# Simulation of the Smith max-stable field at d sites of the plane,
#   Z(x) = max_i zeta_i phi_Sigma(x - U_i),
# storms of Gaussian shape with covariance Sigma, centred at the points U_i
# of a Poisson process.  At finite sites it is the Brown-Resnick field
# with the linear Gaussian process G'x, G ~ N(0, Sigma^-1), and variogram
# gamma(h) = h' Sigma^-1 h: a pair at offset h follows rsmith2() with
# a = sqrt(gamma(h)).  Exact, by extremal functions (Dombry, Engelke and
# Oesting, 2016): for site j, the points zeta of a Poisson process above
# the current Z(x_j) carry the functions
#   Y_j(x) = exp(G'(x - x_j) - gamma(x - x_j)/2),
# and such a function is extremal at x_j when zeta Y_j stays below Z at
# the sites already done; Z is then max(Z, zeta Y_j).
rsmith <- function(n, coord, Sigma) {
  check_n(n)
  coord <- check_coord(coord)
  Q <- solve(check_sigma(Sigma))
  R <- chol(Q)                       # rows of N R are N(0, Q)
  extremal_functions(n, nrow(coord), function(j) {
    H <- sweep(coord, 2L, coord[j, ])          # x_i - x_j, one row per site
    gamma <- rowSums((H %*% Q) * H)
    function(m) matrix(stats::rnorm(2L * m), m, 2L) %*% R %*% t(H) - rep(gamma / 2, each = m)
  })
}
