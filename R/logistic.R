# The logistic (Gumbel) family, evd's "log":
#   l(x, y) = (x^(1/alpha) + y^(1/alpha))^alpha,   0 < alpha <= 1,
# complete dependence as alpha -> 0, independence at alpha = 1;
# theta = l(1, 1) = 2^alpha.  Written as max (1 + (min/max)^(1/alpha))^alpha,
# which neither overflows nor underflows for small alpha.
ell_log <- function(x, y, alpha) {
  hi <- pmax(x, y); lo <- pmin(x, y)
  out <- hi * (1 + (lo / hi)^(1 / alpha))^alpha
  out[hi == 0] <- 0
  out[hi == Inf] <- Inf
  out
}

# W_j = Y_j / Gamma(1 - alpha), Y_j iid Frechet with shape 1/alpha, gives
# E max(x W1, y W2) = l(x, y).  Tilted by W1, Y1^(-1/alpha) is
# Gamma(1 - alpha) instead of Exp(1), so W2/W1 = (G/E)^alpha.
fam_log <- list(
  name = "log", key = "log", title = "logistic (Gumbel)", par = "dep",
  lower = 0, upper = 1, M0 = 2 / 3, M1 = 1, start = 0.5,
  ell = function(x, y, p) ell_log(x, y, p[1L]),
  rw = function(m, p) if (p[1L] >= 1) numeric(m) else (stats::rgamma(m, 1 - p[1L]) / stats::rexp(m))^p[1L],
  theta = function(p) 2^p[1L],
  tab = list(s = stats::qlogis, p = stats::plogis, range = c(-6, 6)))
