# The negative logistic (Galambos) family, evd's "neglog":
#   l(x, y) = x + y - (x^-r + y^-r)^(-1/r),   r > 0,
# independence as r -> 0, complete dependence as r -> Inf;
# theta = 2 - 2^(-1/r).  The last term is min (1 + (min/max)^r)^(-1/r).
ell_neglog <- function(x, y, r) {
  hi <- pmax(x, y); lo <- pmin(x, y)
  out <- x + y - lo * (1 + (lo / hi)^r)^(-1 / r)
  out[hi == 0] <- 0
  out[lo == Inf] <- Inf
  out
}

# W_j = Y_j / Gamma(1 + 1/r), Y_j iid Weibull with shape r: E min(x Y1, y Y2)
# gives the last term.  Tilted by W1, Y1^r is Gamma(1 + 1/r), so
# W2/W1 = (E/G)^(1/r).
fam_neglog <- list(
  name = "neglog", key = "neglog", title = "negative logistic (Galambos)", par = "dep",
  lower = 0, upper = Inf, M0 = 1, M1 = 2 / 3, start = 1,
  ell = function(x, y, p) ell_neglog(x, y, p[1L]),
  rw = function(m, p) (stats::rexp(m) / stats::rgamma(m, 1 + 1 / p[1L]))^(1 / p[1L]),
  theta = function(p) 2 - 2^(-1 / p[1L]),
  tab = list(s = log, p = exp, range = c(log(0.05), log(50))))
