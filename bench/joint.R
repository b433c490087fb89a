# Joint exceedance from the fits, against the truth and against evd.
#  1. The Frechet bounds: pjoint(fit, 0.9) and pjoint(fit, 0.5, 0.9) on a
#     Smith sample, the tail formula p1 + p2 - l(p1, p2) (what pjoint
#     returned before) beside the answer now and the bounds.
#  2. Several sites: P(all) and P(any) above the per-site level of
#     upper-tail probability p, from the Huesler-Reiss exponent measure
#     (pjoint on a fit holding the true parameters), against Monte Carlo
#     from the package's exact simulators (rhr, rsmith, rbr; 10^6 draws),
#     with the max-stable probability from the same exponent measure
#     (inclusion-exclusion of exp(-V)) to separate the tail approximation
#     from the Monte Carlo error.
#  3. Coverage of the data-scale answer "both above their 20-year levels"
#     (npy = 10, n = 2000: 200 years): pjoint(fit, x1, x2, margins) with
#     fitmargins(u = 0.9) and the chosen k, its interval (R = 100), and the
#     return-level curve's band at the diagonal point (jrl, R = 100); on
#     the probability scale pjoint(fit, p) at the true marginal p.  Beside
#     it the peer: evd's fbvpot(model = "hr") at the 0.9 quantiles, its
#     GPD margins and dependence giving the same joint probability.
#     Designs: the Smith model (a = 1) with normal and t3 margins, exact in
#     its dependence; the bivariate t4 with rho = 0.5 (domain of
#     attraction, not the Smith family).
#  4. The README's example on the danube data: both gauges above their
#     50-year levels, and three gauges from the Huesler-Reiss fit.
#  5. Coverage of the field fits' intervals (pjoint(fit, R = 100)) for
#     all of 4 sites above their level of probability p = 0.01, against the
#     tail approximation at the true parameters, on data sets of n = 1000
#     (k = 100) from rhr and rsmith.
#   R_LIBS=lib:/work/peerlib Rscript --vanilla bench/joint.R [data sets] [sections, e.g. 1,4]
suppressMessages(library(merovane, lib.loc = c("lib", .libPaths())))
ns <- asNamespace("merovane")
args <- commandArgs(trailingOnly = TRUE)
R <- if (length(args)) as.integer(args[1]) else 200L
co4 <- cbind(c(0, 1, 0, 1.5), c(0, 0, 1, 1))     # sites of the field designs
secs <- if (length(args) > 1L) as.integer(strsplit(args[2], ",")[[1]]) else 1:5

if (1 %in% secs) {
cat("1. Frechet bounds, Smith a = 1, n = 5000, k chosen\n")
set.seed(20261223)
f <- fitsmith2(rsmith2(5000, 1))
for (pp in list(c(0.9, 0.9), c(0.5, 0.9))) {
  j <- suppressWarnings(pjoint(f, pp[1], pp[2], R = 50))
  cat(sprintf("  p1 = %.1f, p2 = %.1f: tail formula %.4f, now %.4f, bounds [%.2f, %.2f]\n", pp[1], pp[2],
              pp[1] + pp[2] - ellsmith2(pp[1], pp[2], j$a), j$model, max(0, sum(pp) - 1), min(pp)))
}

}

if (2 %in% secs) {
cat("\n2. Several sites against Monte Carlo (10^6 draws from the exact simulators)\n")
N <- 1e6
G3 <- matrix(c(0, 1, 2, 1, 0, 1.5, 2, 1.5, 0), 3)
G5 <- as.matrix(stats::dist(cbind(1:5, c(0, 1, 0, 1, 0)))) * 0.8
designs <- list(
  "HR d = 3" = list(fit = structure(list(Gamma = G3, k = 1, n = 1, data = matrix(1, 2, 3)), class = "fithr"),
                    sim = function() rhr(N, G3)),
  "HR d = 5" = list(fit = structure(list(Gamma = G5, k = 1, n = 1, data = matrix(1, 2, 5)), class = "fithr"),
                    sim = function() rhr(N, G5)),
  "Smith field, 4 sites" = list(fit = structure(list(Sigma = diag(c(1, 0.5)), coord = co4, k = 1, n = 1,
                                                     data = matrix(1, 2, 4)), class = "fitsmith"),
                                sim = function() rsmith(N, co4, diag(c(1, 0.5)))),
  "Brown-Resnick, 4 sites" = list(fit = structure(list(coefficients = c(range = 2, smooth = 1), coord = co4,
                                                       k = 1, n = 1, data = matrix(1, 2, 4)), class = "fitbr"),
                                  sim = function() rbr(N, co4, 2, 1)))
# The max-stable probability: P(all above) = sum over subsets S of
# (-1)^|S| exp(-V_S), P(any above) = 1 - exp(-V), V_S = l_S(-log(1 - p)).
exact <- function(G, p, type) {
  d <- length(p); y <- -log1p(-p)
  if (type == "any") return(-expm1(-ns$hr_ell(y, G)))
  v <- 1
  for (m in seq_len(d)) for (s in utils::combn(d, m, simplify = FALSE))
    v <- v + (-1)^m * exp(-ns$hr_ell(y[s], G[s, s, drop = FALSE]))
  v
}
cat(sprintf("  %-24s %4s %6s | %11s %11s %11s | %8s\n", "design", "type", "p", "pjoint", "max-stable",
            "Monte Carlo", "z (MC)"))
set.seed(20261224)
for (nm in names(designs)) {
  ds <- designs[[nm]]
  z <- ds$sim()
  d <- ncol(z)
  G <- ns$field_gamma(ds$fit, seq_len(d))
  for (p in c(0.01, 0.001)) {
    lev <- -1 / log1p(-p)
    hits <- rowSums(z > lev)
    for (type in c("all", "any")) {
      model <- suppressWarnings(pjoint(ds$fit, p = p, sites = seq_len(d), type = type))$model
      mc <- mean(if (type == "all") hits == d else hits >= 1)
      sd <- sqrt(mc * (1 - mc) / N)
      cat(sprintf("  %-24s %4s %6.3f | %11.4e %11.4e %11.4e | %8.2f\n", nm, type, p, model,
                  exact(G, rep(p, d), type), mc, (model - mc) / sd))
    }
  }
}
cat("  z: (pjoint - Monte Carlo) / Monte Carlo sd; the tail approximation differs from the\n",
    "  max-stable probability by a relative O(p).\n")

}

if (3 %in% secs) {
cat(sprintf("\n3. Both above their 20-year levels (npy = 10, n = 2000), %d data sets, 95%% intervals\n", R))
source(file.path("bench", "joint-designs.R"))        # n, npy, period, p, tcor, cases
cat(sprintf("  %-28s %10s | %9s %9s %8s | %9s %8s | %9s %9s | %8s\n", "design", "truth", "bias", "RMSE",
            "cover", "p-scale", "cover", "fbvpot b", "fbvpot R", "jrl cov"))
for (nm in names(cases)) {
  cs <- cases[[nm]]
  res <- do.call(rbind, parallel::mclapply(seq_len(R), function(i) {
    set.seed(5000 + 17 * i + match(nm, names(cases)))
    x <- cs$r()
    fit <- fitsmith2(x)
    m <- fitmargins(x, u = 0.9, npy = npy)
    j <- suppressWarnings(pjoint(fit, x1 = cs$x[1], x2 = cs$x[2], margins = m, R = 100))
    jp <- suppressWarnings(pjoint(fit, p, R = 100))
    # jrl at the diagonal ray: the truth there is the level with upper-tail
    # probability p / (2 - theta) on each margin (theta of the true model
    # for the Smith designs; for t4, the t's own joint level on the diagonal).
    cv <- tryCatch(suppressWarnings(jrl(fit, period = period, margins = m, R = 100, points = 3)),
                   error = function(e) NULL)
    jrl_cover <- if (is.null(cv)) NA else {
      c1 <- cv$curve[2, ]
      xt <- if (grepl("^Smith", nm)) {
        pd <- stats::uniroot(function(q) 2 * q - 1 + exp(-ellsmith2(-log1p(-q), -log1p(-q), 1)) - p,
                             c(p, 0.5), tol = 1e-14)$root
        if (grepl("normal", nm)) qnorm(1 - pd) else qt(1 - pd, 3)
      } else stats::uniroot(function(v) mvtnorm::pmvt(lower = c(v, v), upper = c(Inf, Inf), df = 4,
                                                      corr = tcor)[1] - p, c(0, 50), tol = 1e-10)$root
      c1$x1.lower <= xt && xt <= c1$x1.upper
    }
    thr <- apply(x, 2, quantile, 0.9)
    pf <- tryCatch({
      b <- evd::fbvpot(x, thr, model = "hr", std.err = FALSE)
      e <- b$estimate
      sfp <- function(v, t, s, xi) 0.1 * (1 + xi * (v - t) / s)^(-1 / xi)
      q1 <- sfp(cs$x[1], thr[1], e[["scale1"]], e[["shape1"]])
      q2 <- sfp(cs$x[2], thr[2], e[["scale2"]], e[["shape2"]])
      q1 + q2 - ellsmith2(q1, q2, smithpar(dep = e[["dep"]])$a)
    }, error = function(e) NA)
    c(est = j$model, lo = j$model.lower, hi = j$model.upper, pe = jp$model, plo = jp$model.lower,
      phi = jp$model.upper, peer = pf, jrl = jrl_cover)
  }, mc.cores = 4L))
  tr <- cs$truth
  ptr <- if (grepl("^Smith", nm)) tr else tr     # the true p-scale joint probability is the same
  cover <- mean(res[, "lo"] <= tr & tr <= res[, "hi"])
  pcover <- mean(res[, "plo"] <= ptr & ptr <= res[, "phi"])
  cat(sprintf("  %-28s %10.3e | %9.2e %9.2e %7.1f%% | %9.2e %7.1f%% | %9.2e %9.2e | %7.1f%%\n", nm, tr,
              mean(res[, "est"]) - tr, sqrt(mean((res[, "est"] - tr)^2)), 100 * cover,
              sqrt(mean((res[, "pe"] - ptr)^2)), 100 * pcover,
              mean(res[, "peer"], na.rm = TRUE) - tr, sqrt(mean((res[, "peer"] - tr)^2, na.rm = TRUE)),
              100 * mean(res[, "jrl"], na.rm = TRUE)))
}
cat("  bias, RMSE, cover: pjoint(fit, x1, x2, margins) at the true 20-year levels; p-scale: RMSE and\n",
    "  coverage of pjoint(fit, p) at the true marginal p; fbvpot b, R: bias and RMSE of evd's\n",
    "  fbvpot(model = \"hr\") answer; jrl cov: share of bands holding the true curve's diagonal point.\n")
}

if (4 %in% secs) {
cat("\n4. The README's example: danube gauges 2 and 3 (and 14 on the Isar)\n")
set.seed(20261225)
npy <- nrow(danube$discharge) / length(unique(danube$year))
d2 <- danube$discharge[, 2:3]
md <- fitmargins(d2, u = 0.9, npy = npy)
jd <- pjoint(fitsmith2(d2, k = 40), period = 50, margins = md, R = 200)
cat(sprintf("  npy = %.2f; 50-year levels %.0f and %.0f m3/s; both above: once in %.0f years (95%% interval %.0f-%.0f)\n",
            npy, jd$x1, jd$x2, jd$return.period, jd$return.period.lower, jd$return.period.upper))
hr <- suppressMessages(fithr(danube$discharge, k = 40))
mall <- fitmargins(danube$discharge, u = 0.9, npy = npy)
ja <- pjoint(hr, period = 50, sites = c(2, 3, 14), margins = mall)
jy <- pjoint(hr, period = 50, sites = c(2, 3, 14), margins = mall, type = "any")
cat(sprintf("  gauges 2, 3, 14 above their 50-year levels: all once in %.0f years, at least one once in %.0f years\n",
            ja$return.period, jy$return.period))
}

if (5 %in% secs) {
R5 <- R
cat(sprintf("\n5. Field intervals: all of 4 sites above p = 0.01, n = 1000, k = 100, %d data sets, R = 100\n", R5))
G4 <- as.matrix(stats::dist(co4)) * 1.2
S4 <- diag(c(1, 0.5))
truth4 <- list(hr = structure(list(Gamma = G4, k = 1, n = 1, data = matrix(1, 2, 4)), class = "fithr"),
               smith = structure(list(Sigma = S4, coord = co4, k = 1, n = 1, data = matrix(1, 2, 4)),
                                 class = "fitsmith"))
fits4 <- list(hr = function() suppressMessages(fithr(rhr(1000, G4), k = 100)),
              smith = function() suppressWarnings(fitsmith(rsmith(1000, co4, S4), co4, k = 100)))
cat(sprintf("  %-8s %10s | %10s %10s %8s\n", "fit", "target", "bias", "RMSE", "cover"))
for (nm in names(fits4)) {
  target <- pjoint(truth4[[nm]], p = 0.01, sites = 1:4)$model
  res <- do.call(rbind, parallel::mclapply(seq_len(R5), function(i) {
    set.seed(9000 + 31 * i + match(nm, names(fits4)))
    j <- suppressWarnings(pjoint(fits4[[nm]](), p = 0.01, sites = 1:4, R = 100))
    c(j$model, j$model.lower, j$model.upper)
  }, mc.cores = 4L))
  cat(sprintf("  %-8s %10.3e | %10.2e %10.2e %7.1f%%\n", nm, target, mean(res[, 1]) - target,
              sqrt(mean((res[, 1] - target)^2)), 100 * mean(res[, 2] <= target & target <= res[, 3])))
}
}
