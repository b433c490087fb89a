# The bias-corrected moment estimator of fitsmith2() beside the plain one
# and evd's fbvpot (censored likelihood of the Huesler-Reiss model at the
# threshold of the plain fit's chosen k), on the same data, with k chosen
# on the plain path.  Estimators:
#   none      fitsmith2(z)                                   (today's)
#   corr      fitsmith2(z, bias = "corrected")               rho = -1
#   agg       fitsmith2(z, bias = "aggregated")              rho = -1
#   agg.est   fitsmith2(z, bias = "aggregated", rho = NA)    rho estimated
#   under     the plain path at the grid's k nearest k.chosen / 4 (undersmoothing)
#   fbvpot    evd::fbvpot(model = "hr"), its dep's se from the Hessian
# Designs (the Smith fit works on ranks, so margins matter to fbvpot only):
#   hr1       Huesler-Reiss a = 1 (rsmith2, exact), normal margins
#   hr2t3     Huesler-Reiss a = 2, t3 margins
#   gumbel    Gumbel copula 1.5 (copula::gumbelCopula), unit Frechet margins
#   tcop      t copula nu = 4, rho = 0.5 (copula::tCopula), t4 margins
#   hrnoise   rsmith2(n, 2) plus Exp(mean 2) noise on each margin
#   gumbelN   Gumbel copula 1.5, normal margins
# Truths.  theta = l(1, 1) of the limit: HR 2 pnorm(a/2); Gumbel
# 2^(1/1.5); t copula the extremal-t 2 T_5(sqrt(5 (1 - 0.5)/(1 + 0.5))) =
# 1.747.  Off the Smith model (Gumbel, t) the moment estimator targets the
# a* with M(a*) equal to the integral of the limit's l over the unit
# square (computed here by quadrature), theta* = 2 pnorm(a*/2); bias and
# coverage are against theta* for the Smith fits, against theta for
# fbvpot's Huesler-Reiss fit (whose pseudo-true value is its own).
# Intervals are Wald intervals a +- 1.96 se mapped to theta (the bootstrap
# is not run here).
#   R_LIBS=lib:/work/peerlib Rscript --vanilla bench/bias.R [data sets] [cores] [n ...]
# with BIAS_DESIGNS=tcop,hr1 (say) for some designs only, BIAS_R50 the data
# sets at n >= 50000 (default: as the others) and BIAS_SAVE a file for the
# raw results.
suppressMessages(library(merovane, lib.loc = c("lib", .libPaths())))
suppressMessages(library(copula))
suppressMessages(library(evd))
args <- commandArgs(trailingOnly = TRUE)
R <- if (length(args) >= 1L) as.integer(args[1]) else 200L
cores <- if (length(args) >= 2L) as.integer(args[2]) else 4L
ns <- if (length(args) >= 3L) as.integer(args[-(1:2)]) else c(300L, 1000L, 5000L, 20000L, 50000L)
mer <- asNamespace("merovane")

int2 <- function(ell) stats::integrate(function(x) vapply(x, function(xx)
  stats::integrate(function(y) ell(xx, y), 0, 1, rel.tol = 1e-11)$value, 0), 0, 1, rel.tol = 1e-11)$value
star <- function(ell) { a <- mer$smith2_solve(int2(ell)); c(a = a, theta = 2 * pnorm(a / 2)) }
r_g <- 1.5
gum <- gumbelCopula(r_g); tc <- tCopula(0.5, df = 4)
frechet <- function(u) -1 / log(u)
u_of <- function(z) exp(-1 / z)                     # unit Frechet to uniform
designs <- list(
  hr1 = list(gen = function(n) qnorm(u_of(rsmith2(n, 1))), theta = 2 * pnorm(1 / 2),
             star = c(a = 1, theta = 2 * pnorm(1 / 2))),
  hr2t3 = list(gen = function(n) qt(u_of(rsmith2(n, 2)), 3), theta = 2 * pnorm(1),
               star = c(a = 2, theta = 2 * pnorm(1))),
  gumbel = list(gen = function(n) frechet(rCopula(n, gum)), theta = 2^(1 / r_g),
                star = star(function(x, y) (x^r_g + y^r_g)^(1 / r_g))),
  tcop = list(gen = function(n) qt(rCopula(n, tc), 4), theta = 2 * pt(sqrt(5 * 0.5 / 1.5), 5),
              star = star(function(x, y) mer$ell_extt(x, y, 0.5, 4))),
  hrnoise = list(gen = function(n) rsmith2(n, 2) + matrix(rexp(2 * n, 1 / 2), n),
                 theta = 2 * pnorm(1), star = c(a = 2, theta = 2 * pnorm(1))),
  gumbelN = list(gen = function(n) qnorm(rCopula(n, gum)), theta = 2^(1 / r_g),
                 star = star(function(x, y) (x^r_g + y^r_g)^(1 / r_g))))
design_no <- stats::setNames(seq_along(designs), names(designs))   # seeds do not depend on the subset
if (nzchar(Sys.getenv("BIAS_DESIGNS")))
  designs <- designs[strsplit(Sys.getenv("BIAS_DESIGNS"), ",")[[1]]]
R50 <- if (nzchar(Sys.getenv("BIAS_R50"))) as.integer(Sys.getenv("BIAS_R50")) else R
variants <- list(none = list(bias = "none", rho = -1), corr = list(bias = "corrected", rho = -1),
                 agg = list(bias = "aggregated", rho = -1),
                 agg.est = list(bias = "aggregated", rho = NA))
# BIAS_VARIANTS=none,agg.est (say) runs some of them; BIAS_PEER=0 leaves
# fbvpot out.
if (nzchar(Sys.getenv("BIAS_VARIANTS")))
  variants <- variants[strsplit(Sys.getenv("BIAS_VARIANTS"), ",")[[1]]]
peer_on <- Sys.getenv("BIAS_PEER") != "0"

one <- function(z, n) {
  f <- lapply(variants, function(v) suppressWarnings(fitsmith2(z, bias = v$bias, rho = v$rho)))
  kc <- f[[1]]$k.chosen                      # on the plain path for every variant
  th <- apply(z, 2, quantile, 1 - kc / n)
  p <- if (peer_on) tryCatch(suppressWarnings(fbvpot(z, th, model = "hr", std.err = TRUE)),
                             error = function(e) NULL)
  peer <- if (is.null(p) || is.null(p$std.err)) c(NA, NA)
          else c(p$estimate[["dep"]], p$std.err[["dep"]])
  list(a = sapply(f, `[[`, "a"), se = sapply(f, `[[`, "se"), k = f[[1]]$k, kc = kc, peer = peer)
}

cover <- function(a, se, th) {
  lo <- 2 * pnorm(pmax(a - 1.96 * se, 0) / 2); hi <- 2 * pnorm((a + 1.96 * se) / 2)
  mean(lo <= th & th <= hi, na.rm = TRUE)
}
stats3 <- function(t, th) { b <- mean(t - th, na.rm = TRUE); s <- sd(t, na.rm = TRUE)
  c(bias = b, sd = s, rmse = sqrt(b^2 + s^2)) }

cat(sprintf("bench/bias.R: %d data sets per cell (%d at n >= 50000), %d cores; Wald 95%% intervals for theta\n",
            R, R50, cores))
for (d in names(designs)) cat(sprintf("%-8s theta = %.4f, theta* = %.4f (a* = %.4f)\n", d,
                                      designs[[d]]$theta, designs[[d]]$star[["theta"]],
                                      designs[[d]]$star[["a"]]))
all <- list()
for (d in names(designs)) for (n in ns) {
  RNGkind("L'Ecuyer-CMRG"); set.seed(20261224 + n + design_no[[d]])
  t0 <- proc.time()[["elapsed"]]
  Rn <- if (n >= 50000L) R50 else R
  res <- parallel::mclapply(seq_len(Rn), function(i) one(designs[[d]]$gen(n), n),
                            mc.cores = cores, mc.set.seed = TRUE)
  all[[paste(d, n)]] <- res
  if (nzchar(Sys.getenv("BIAS_SAVE"))) saveRDS(all, Sys.getenv("BIAS_SAVE"))
  ths <- designs[[d]]$star[["theta"]]; th0 <- designs[[d]]$theta
  ks <- res[[1]]$k
  A <- lapply(names(variants), function(v) t(sapply(res, function(r) r$a[, v])))
  S <- lapply(names(variants), function(v) t(sapply(res, function(r) r$se[, v])))
  names(A) <- names(S) <- names(variants)
  kc <- sapply(res, `[[`, "kc"); j <- match(kc, ks)
  at <- function(M, jj = j) M[cbind(seq_along(jj), jj)]
  ju <- sapply(kc, function(k) which.min(abs(ks - k / 4)))
  rows <- lapply(names(variants), function(v) {
    a <- at(A[[v]]); se <- at(S[[v]])
    # RMSE of theta at each fixed k against the chosen k.
    rm_k <- apply(2 * pnorm(A[[v]] / 2), 2, function(t) stats3(t, ths)[["rmse"]])
    c(stats3(2 * pnorm(a / 2), ths), cover = cover(a, se, ths),
      ratio = stats3(2 * pnorm(a / 2), ths)[["rmse"]] / min(rm_k, na.rm = TRUE))
  })
  if (!is.null(A$none)) {
    au <- at(A$none, ju); su <- at(S$none, ju)
    rows$under <- c(stats3(2 * pnorm(au / 2), ths), cover = cover(au, su, ths), ratio = NA)
  }
  pe <- t(sapply(res, `[[`, "peer"))
  tp <- 2 * pnorm(1 / pe[, 1])
  lo <- 2 * pnorm(1 / (pe[, 1] + 1.96 * pe[, 2])); hi <- 2 * pnorm(1 / pmax(pe[, 1] - 1.96 * pe[, 2], 1e-9))
  if (peer_on)
    rows$fbvpot <- c(stats3(tp, th0), cover = mean(lo <= th0 & th0 <= hi, na.rm = TRUE), ratio = NA)
  tab <- do.call(rbind, rows)
  rownames(tab) <- c(names(variants), names(rows)[-seq_along(variants)])
  base <- if ("none" %in% rownames(tab)) tab["none", "rmse"] else NA
  cat(sprintf("\n%s, n = %d, %d data sets: k chosen / n median %.3f; %.0f s\n", d, n, Rn, median(kc / n),
              proc.time()[["elapsed"]] - t0))
  cat(sprintf("%-9s %8s %8s %8s %8s %7s %9s %8s\n", "", "bias", "sd", "rmse", "bias/sd",
              "cover", "rmse/none", "rmse/best k"))
  for (r in rownames(tab)) cat(sprintf("%-9s %8.4f %8.4f %8.4f %8.2f %6.1f%% %9.2f %8.2f\n", r,
                                       tab[r, "bias"], tab[r, "sd"], tab[r, "rmse"],
                                       tab[r, "bias"] / tab[r, "sd"], 100 * tab[r, "cover"],
                                       tab[r, "rmse"] / base, tab[r, "ratio"]))
  # The flat-path check: over k from n/100 to n/5, the spread of the path
  # in units of the se at the chosen k (median over data sets).
  w <- ks >= n / 100 & ks <= n / 5
  if (sum(w) >= 2L) {
    spread <- sapply(names(variants), function(v) median(apply(A[[v]][, w, drop = FALSE], 1, function(x)
      diff(range(x, na.rm = TRUE))) / at(S[[v]]), na.rm = TRUE))
    cat("path spread over k in [n/100, n/5] / se at the chosen k (median): ",
        paste(sprintf("%s %.2f", names(spread), spread), collapse = ", "), "\n", sep = "")
  }
}
