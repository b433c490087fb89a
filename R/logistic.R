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
  lik = function(x, y, cx, cy, p) lik_log(x, y, cx, cy, p[1L]),
  tab = list(s = stats::qlogis, p = stats::plogis, range = c(-6, 6)))

# The censored likelihood's terms (see ev2_loglik_terms) in closed form:
# with r = 1/alpha and S = x^-r + y^-r, V = S^alpha,
#   -V_x = x^(-r-1) S^(alpha-1),
#   V_x V_y - V_xy = (x y)^(-r-1) S^(alpha-2) (S^alpha + r - 1),
# all in logs, log S from the larger of x^-r and y^-r.
lik_log <- function(x, y, cx, cy, alpha) {
  r <- 1 / alpha
  lx <- log(x); ly <- log(y)
  lS <- -r * pmin(lx, ly) + log1p(exp(-r * abs(lx - ly)))
  V <- exp(alpha * lS)
  out <- -V
  both <- cx & cy; ox <- cx & !cy; oy <- !cx & cy
  out[both] <- out[both] + (-(r + 1) * (lx + ly) + (alpha - 2) * lS + log(V + r - 1))[both]
  out[ox] <- out[ox] + (-(r + 1) * lx + (alpha - 1) * lS)[ox]
  out[oy] <- out[oy] + (-(r + 1) * ly + (alpha - 1) * lS)[oy]
  out
}
