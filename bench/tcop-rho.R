# Variants of the second-order correction of the families' moment fits
# (fitev2 / ev2choice, bias = "aggregated", k = n/20), tried on the paths
# that bench/tcop-rho-paths.R saved: the t copula (nu = 4, rho = 0.5), whose
# second-order index is 2/nu = 0.5, beside the six other designs of
# bench/families.R, where the correction with rho = -1 is the reference.
# Scores as bench/families-bias.R: ok2, the family chosen by ev2choice's
# rule on the plain gof (the same for every variant) being the true one or
# within 2 sd of the truth in theta, A(1/4), A(1/2), A(3/4), sd that of the
# true family's fit under the variant; ok2p with the sd of rho = -1's fit
# (the variant's bias alone, its spread not counted); the RMSE of the true
# family's theta over rho = -1's; the coverage of the 95% Wald interval of
# theta, true and chosen family.  Variants:
#   rho=-1     today's default: tau = -rho = 1 on the window k..n/4
#   rho=NA     today's rho = NA: tau profiled on the path over [0.2, 2],
#              its variance by the delta method
#   rho=-0.5   the t copula's own index, given (not data-driven: a reference)
#   NA[.5,1]   tau profiled over [0.5, 1] only
#   pre.05 / pre.20   rho = -1 unless the F test of tau = 1 on the whole
#              path, (rss(1) - rss(tau_hat)) / (rss(tau_hat) / (m - 3)),
#              rejects at 5% / 20%: then rho = NA's fit
#   two-term   c + b1 (k/n)^0.5 + b2 (k/n) on the window, the intercept
#   k/2, k/4   rho = -1's aggregate on the window from k/2, k/4 to n/4
#              (undersmoothing: more weight on the small k)
#   -1+mis     rho = -1's estimate, its variance plus the square of the
#              difference of the moments between rho = -1 and rho = NA
#   -1,sdNA    rho = -1's estimate with rho = NA's variance
#   shrink     tau = 1 + w (tau_hat - 1), w = max(0, 1 - 1/F), F the test's
#              statistic; its variance with tau held
#   shrink+mis the same, its variance plus the squared difference of its
#              moments from rho = NA's
#   R_LIBS=lib Rscript --vanilla bench/tcop-rho.R bench/out/families-bias/tcop-rho-paths-3e+08-5000.rds
#   (BENCH_CORES cores, default 2; TCOP_VARIANTS="a;b;..." runs those variants only)
suppressMessages(library(merovane))
options(width = 200)
args <- commandArgs(trailingOnly = TRUE)
P <- readRDS(args[1])
ns <- asNamespace("merovane")
source("bench/families-designs.R")
n <- P$n; k <- P$k; grid <- P$grid; m <- length(grid)
Sig <- ns$path_cov(grid)

# The fit of family fam from corrected moments emp and their covariance
# cov(C) (C: the plain moments' asymptotic covariance): theta, A(t), theta.se.
fam_fit <- function(fam, emp, cov) {
  par <- ns$ev2_estimate(fam, emp)
  V <- ns$ev2_vcov(fam, par, k, cov = cov)
  g <- ns$theta_grad(fam, par); g[!is.finite(diag(V))] <- 0
  Vg <- V; Vg[is.na(Vg)] <- 0
  c(fam$theta(unname(par)), fam$ell(tgrid, 1 - tgrid, par),
    if (all(g == 0)) NA_real_ else sqrt(sum(g * (Vg %*% g))))
}
pkg <- function(fam, S, rho) {
  b <- ns$ev2_bias_path(fam, S, grid, n, k, rho, "aggregated")
  list(emp = b$empirical, cov = function(C) ns$ev2_bias_cov(b, C), tau = -b$rho)
}
fixed_h <- function(S, h) {
  u <- sum(h * (Sig %*% h))
  list(emp = if (is.matrix(S)) drop(S %*% h) else sum(h * S), cov = function(C) C * u)
}
h_tau <- function(tau, from = k) ns$bias_weights(grid, n, from, tau, "aggregated")[1, ]
h_two <- (function() {
  w <- ns$bias_window(grid, k); g <- grid[w]
  X <- cbind(1, (g / n)^0.5, g / n); Si <- solve(ns$path_cov(g)); A <- crossprod(X, Si)
  h <- numeric(m); h[w] <- solve(A %*% X, A)[1, ]; h
})()
sq <- function(S) if (is.matrix(S)) S[1, ] else S
ftest <- function(S) {
  s <- sq(S); th <- ns$bias_tau(s, grid, n)
  r1 <- ns$bias_gls(grid, n, 1, s)$rss; r0 <- ns$bias_gls(grid, n, th, s)$rss
  (r1 - r0) / (r0 / (m - 3))
}
tau_in <- function(S, lo, hi)
  stats::optimize(function(t) ns$bias_gls(grid, n, t, sq(S))$rss, c(lo, hi), tol = 1e-9)$minimum
variants <- list(
  "rho=-1" = function(fam, S) pkg(fam, S, -1),
  "rho=NA" = function(fam, S) pkg(fam, S, NA),
  "rho=-0.5" = function(fam, S) pkg(fam, S, -0.5),
  "NA[.5,1]" = function(fam, S) { t <- tau_in(S, 0.5, 1); c(fixed_h(S, h_tau(t)), tau = t) },
  "pre.05" = function(fam, S) pkg(fam, S, if (ftest(S) > qf(0.95, 1, m - 3)) NA else -1),
  "pre.20" = function(fam, S) pkg(fam, S, if (ftest(S) > qf(0.80, 1, m - 3)) NA else -1),
  "two-term" = function(fam, S) fixed_h(S, h_two),
  "k/2" = function(fam, S) fixed_h(S, h_tau(1, k / 2)),
  "k/4" = function(fam, S) fixed_h(S, h_tau(1, k / 4)),
  "-1+mis" = function(fam, S) {
    a <- pkg(fam, S, -1); b <- pkg(fam, S, NA); d <- a$emp - b$emp
    list(emp = a$emp, cov = function(C) a$cov(C) + outer(d, d))
  },
  "-1,sdNA" = function(fam, S) { a <- pkg(fam, S, -1); b <- pkg(fam, S, NA); list(emp = a$emp, cov = b$cov) },
  "shrink" = function(fam, S) {
    w <- max(0, 1 - 1 / ftest(S)); t <- 1 + w * (ns$bias_tau(sq(S), grid, n) - 1)
    fixed_h(S, h_tau(t))
  },
  "shrink+mis" = function(fam, S) {
    w <- max(0, 1 - 1 / ftest(S)); t <- 1 + w * (ns$bias_tau(sq(S), grid, n) - 1)
    a <- fixed_h(S, h_tau(t)); d <- a$emp - pkg(fam, S, NA)$emp
    list(emp = a$emp, cov = function(C) a$cov(C) + outer(d, d))
  })
if (nzchar(Sys.getenv("TCOP_VARIANTS"))) variants <- variants[strsplit(Sys.getenv("TCOP_VARIANTS"), ";")[[1]]]

truth_of <- function(d) {
  des <- designs[[d]]; fam <- ns$ev2_family(des$truth)
  c(fam$theta(des$par), fam$ell(tgrid, 1 - tgrid, des$par))
}
npar <- c(1L, 1L, 1L, 3L, 1L)
cores <- as.integer(Sys.getenv("BENCH_CORES", "2"))
# Per design and variant: a 5 x R matrix (theta, A's, theta.se) for the true
# family and, on the t copula, for the chosen one.
est <- list(); ch <- list(); taus <- list()
for (d in names(P$res)) {
  tm <- match(designs[[d]]$truth, models)
  ch[[d]] <- if (d == "tcop") vapply(P$res[[d]], function(r) ns$choose_family(r$p, r$cvm, npar, 0.05), 0L)
             else rep(tm, length(P$res[[d]]))
  fits <- parallel::mclapply(seq_along(P$res[[d]]), function(i) {
    r <- P$res[[d]][[i]]
    lapply(variants, function(v) {
      one <- function(j) { fam <- ns$ev2_family(models[j]); o <- v(fam, if (models[j] == "alog") r$rect else r$sq)
                           fam_fit(fam, o$emp, o$cov) }
      list(true = one(tm), chosen = if (ch[[d]][i] == tm) NULL else one(ch[[d]][i]),
           F = ftest(r$sq))
    })
  }, mc.cores = cores)
  est[[d]] <- fits
}

tab <- NULL
for (d in names(est)) {
  tr <- truth_of(d); tm <- match(designs[[d]]$truth, models)
  get <- function(v, what) vapply(est[[d]], function(f) {
    x <- if (what == "chosen" && !is.null(f[[v]]$chosen)) f[[v]]$chosen else f[[v]]$true; x }, numeric(5))
  sd0 <- apply(get("rho=-1", "true")[1:4, ], 1, sd)
  rm0 <- sqrt(mean((get("rho=-1", "true")[1, ] - tr[1])^2))
  for (v in names(variants)) {
    Et <- get(v, "true"); Ec <- get(v, "chosen")
    sdv <- apply(Et[1:4, ], 1, sd)
    isT <- ch[[d]] == tm
    within <- function(s) 100 * mean(isT | apply(abs(Ec[1:4, , drop = FALSE] - tr) <= 2 * s, 2, all))
    cov <- function(E) 100 * mean(abs(E[1, ] - tr[1]) <= qnorm(0.975) * E[5, ], na.rm = FALSE)
    cvr <- function(E) 100 * mean(vapply(seq_len(ncol(E)), function(i) isTRUE(abs(E[1, i] - tr[1]) <= qnorm(0.975) * E[5, i]), NA))
    tab <- rbind(tab, data.frame(design = d, variant = v, ok2 = within(sdv), ok2p = within(sd0),
                                 rmse = sqrt(mean((Et[1, ] - tr[1])^2)), rmse_ratio = sqrt(mean((Et[1, ] - tr[1])^2)) / rm0,
                                 bias_sd = (mean(Et[1, ]) - tr[1]) / sd(Et[1, ]),
                                 cover_true = cvr(Et), cover_chosen = cvr(Ec), se_na = sum(!is.finite(Et[5, ])),
                                 stringsAsFactors = FALSE))
  }
}
Fs <- lapply(est, function(e) vapply(e, function(f) f[[1]]$F, 0))
cat(sprintf("%d data sets per design at n = %d, k = %d, seed base %g; paths on %d points of k from %d to %d\n",
            P$R, n, k, P$seed0, m, min(grid), max(grid)))
cat("ok2 / ok2p: % chosen family true or within 2 sd (sd of the variant's / of rho = -1's true-family fit);\n",
    "rmse: of theta, true family; ratio: over rho = -1's; bias/sd of theta; Wald 95% coverage of theta,\n",
    "true family and chosen family (a fit without se counts as a miss; se NA: their number, true family)\n", sep = "")
out <- tab; num <- vapply(out, is.numeric, NA)
out[num] <- lapply(out[num], function(v) round(v, 3))
print(out, row.names = FALSE)
cat("\nF test of tau = 1 on the whole path, rejection rate at 5% / 20% per design:\n")
for (d in names(Fs)) cat(sprintf("  %-9s %5.1f%% %5.1f%%\n", d, 100 * mean(Fs[[d]] > qf(0.95, 1, m - 3)),
                                 100 * mean(Fs[[d]] > qf(0.80, 1, m - 3))))
saveRDS(list(tab = tab, F = Fs), sub("paths", "variants", args[1]))
