# The extremal-t family (Opitz, 2013), with nu given or estimated:
#   l(x, y) = x T(b ((x/y)^(1/nu) - rho)) + y T(b ((y/x)^(1/nu) - rho)),
# T the Student distribution function with nu + 1 degrees of freedom and
# b = sqrt((nu + 1) / (1 - rho^2)); independence as rho -> -1, complete
# dependence as rho -> 1; theta = 2 T(sqrt((nu + 1)(1 - rho)/(1 + rho))).
# It is the limit of the t copula with nu degrees of freedom and
# correlation rho.
ell_extt <- function(x, y, rho, nu) {
  n <- max(length(x), length(y))
  x <- rep_len(x, n); y <- rep_len(y, n)
  b <- sqrt((nu + 1) / (1 - rho^2))
  q <- (x / y)^(1 / nu)
  t1 <- x * stats::pt(b * (q - rho), nu + 1)
  t2 <- y * stats::pt(b * (1 / q - rho), nu + 1)
  t1[x == 0] <- 0; t2[y == 0] <- 0
  out <- t1 + t2
  out[x == Inf | y == Inf] <- Inf
  out
}

# W_j = max(X_j, 0)^nu / m with X bivariate normal of correlation rho.
# Tilted by W1, X1 is chi with nu + 1 degrees of freedom and
# X2 = rho X1 + sqrt(1 - rho^2) N, so W2/W1 = (max(X2, 0)/X1)^nu.
fam_extt <- function(nu) {
  if (is.null(nu)) return(fam_extt_nu)
  list(name = "extt", key = paste0("extt", format(nu, digits = 15)), nu = nu,
       title = sprintf("extremal-t (nu = %g)", nu), par = "rho",
       lower = -1, upper = 1, M0 = 1, M1 = 2 / 3, start = 0,
       ell = function(x, y, p) ell_extt(x, y, p[1L], nu),
       rw = function(m, p) {
         x1 <- sqrt(stats::rchisq(m, nu + 1))
         x2 <- p[1L] * x1 + sqrt(1 - p[1L]^2) * stats::rnorm(m)
         (pmax(x2, 0) / x1)^nu
       },
       theta = function(p) 2 * stats::pt(sqrt((nu + 1) * (1 - p[1L]) / (1 + p[1L])), nu + 1),
       tab = list(s = atanh, p = tanh, range = c(-4, 6)))
}

# With nu estimated: two parameters, fitted like the asymmetric logistic to
# the integrals of lhat over the rectangles of ev2_rule(); nu changes the
# shape of A away from t = 1/2, which the strips see.  nu is kept in
# [ev2_nu_range]: below 1/2 the tail is that of a nearly discrete W, above
# 50 A is that of nu = 50 to within the moments' sd at any k.
ev2_nu_range <- c(0.5, 50)
fam_extt_nu <- list(
  name = "extt", key = "extt-nu", nu = NULL, title = "extremal-t (nu estimated)",
  par = c("rho", "nu"), lower = c(-1, ev2_nu_range[1L]), upper = c(1, ev2_nu_range[2L]),
  start = c(0, 4),
  ell = function(x, y, p) ell_extt(x, y, p[1L], p[2L]),
  sim = function(n, p) {
    r <- function(m) fam_extt(p[2L])$rw(m, p[1L])
    rdeo(n, r, r)
  },
  theta = function(p) 2 * stats::pt(sqrt((p[2L] + 1) * (1 - p[1L]) / (1 + p[1L])), p[2L] + 1),
  grid = as.matrix(expand.grid(rho = c(-0.5, 0, 0.3, 0.6, 0.85, 0.95), nu = c(1, 2, 4, 8, 20))))
