# The asymmetric logistic family (Tawn, 1988) in evd's parametrisation
# asy = c(t1, t2), dep:
#   l(x, y) = (1 - t1) x + (1 - t2) y + ((t1 x)^(1/dep) + (t2 y)^(1/dep))^dep,
# 0 <= t1, t2 <= 1, 0 < dep <= 1; the logistic at t1 = t2 = 1, independence
# at dep = 1 or t1 t2 = 0; theta = 2 - t1 - t2 + (t1^(1/dep) + t2^(1/dep))^dep.
# Its three parameters are fitted to the integrals of lhat over the
# rectangles of ev2_rule().
ell_alog <- function(x, y, t1, t2, dep) {
  (1 - t1) * x + (1 - t2) * y + ell_log(t1 * x, t2 * y, dep)
}

# A max-stable alog pair is the componentwise maximum of three independent
# ones: (1 - t1) Z1 alone, (1 - t2) Z2 alone and a logistic pair scaled by
# (t1, t2).
ralog <- function(n, t1, t2, dep) {
  L <- rdeo(n, function(m) fam_log$rw(m, dep), function(m) fam_log$rw(m, dep))
  cbind(pmax((1 - t1) / stats::rexp(n), t1 * L[, 1L]),
        pmax((1 - t2) / stats::rexp(n), t2 * L[, 2L]), deparse.level = 0)
}

fam_alog <- list(
  name = "alog", key = "alog", title = "asymmetric logistic", par = c("asy1", "asy2", "dep"),
  lower = c(0, 0, 0.02), upper = c(1, 1, 1), start = c(0.5, 0.5, 0.5),
  ell = function(x, y, p) ell_alog(x, y, p[1L], p[2L], p[3L]),
  sim = function(n, p) ralog(n, p[1L], p[2L], p[3L]),
  theta = function(p) ell_alog(1, 1, p[1L], p[2L], p[3L]),
  grid = as.matrix(expand.grid(asy1 = c(0.1, 0.4, 0.7, 1), asy2 = c(0.1, 0.4, 0.7, 1),
                               dep = c(0.15, 0.35, 0.55, 0.8))))
