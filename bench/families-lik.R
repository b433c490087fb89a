# Coverage of the 95% Wald interval for theta from fitev2(method =
# "likelihood"), whose se is the sandwich H^-1 K H^-1 with K from the
# score over resampled rows, beside the inverse observed information
# (-H)^-1 alone, on the same data sets; the max-stable designs of
# bench/families.R (evd::rbvevd, k = n/20), each fitted with its own family.
#   R_LIBS=lib:/work/peerlib Rscript --vanilla bench/families-lik.R [data sets] [n ...]
suppressMessages(library(merovane))
suppressMessages(library(evd))
args <- commandArgs(trailingOnly = TRUE)
R <- if (length(args) >= 1) as.integer(args[1]) else 200L
ns_ <- if (length(args) >= 2) as.integer(args[-1]) else 5000L
cores <- 3L
ns <- asNamespace("merovane")
designs <- list(
  alog = list(model = "alog", par = c(0.3, 1, 0.5), gen = function(n) rbvevd(n, dep = 0.5, asy = c(0.3, 1), model = "alog", mar1 = c(1, 1, 1))),
  gumbel15 = list(model = "log", par = 1 / 1.5, gen = function(n) rbvevd(n, dep = 1 / 1.5, model = "log", mar1 = c(1, 1, 1))),
  gumbel3 = list(model = "log", par = 1 / 3, gen = function(n) rbvevd(n, dep = 1 / 3, model = "log", mar1 = c(1, 1, 1))),
  galambos = list(model = "neglog", par = 0.7, gen = function(n) rbvevd(n, dep = 0.7, model = "neglog", mar1 = c(1, 1, 1))),
  hr = list(model = "smith", par = 1.5, gen = function(n) rbvevd(n, dep = 2 / 1.5, model = "hr", mar1 = c(1, 1, 1))))
t0 <- Sys.time()
cat(sprintf("%d data sets per design, k = n/20; coverage of theta +- 1.96 se (goal 90-97%%)\n", R))
cat(sprintf("%-9s %5s %9s %9s %8s %9s %9s\n", "design", "n", "sandwich", "obs.info", "sd", "mean se", "mean se0"))
for (n in ns_) for (d in names(designs)) {
  des <- designs[[d]]
  fam <- ns$ev2_family(des$model)
  th <- fam$theta(des$par)
  M <- do.call(rbind, parallel::mclapply(seq_len(R), function(r) {
    set.seed(3e8 + 1e5 * n + 1000 * match(d, names(designs)) + r)
    x <- des$gen(n)
    f <- fitev2(x, k = n / 20, model = des$model, method = "likelihood")
    V0 <- ns$ev2_lik_vcov(fam, f$par, ns$ev2_lik_tail(x[, 1], x[, 2], n / 20, "expected"))
    g <- ns$theta_grad(fam, f$par); g[!is.finite(diag(V0))] <- 0; V0[is.na(V0)] <- 0
    c(f$theta, f$theta.se, sqrt(sum(g * (V0 %*% g))))
  }, mc.cores = cores))
  cat(sprintf("%-9s %5d %8.1f%% %8.1f%% %8.4f %9.4f %9.4f\n", d, n,
              100 * mean(abs(M[, 1] - th) <= qnorm(0.975) * M[, 2], na.rm = TRUE),
              100 * mean(abs(M[, 1] - th) <= qnorm(0.975) * M[, 3], na.rm = TRUE),
              sd(M[, 1]), mean(M[, 2], na.rm = TRUE), mean(M[, 3], na.rm = TRUE)))
}
cat(sprintf("wall clock %.1f min\n", as.numeric(difftime(Sys.time(), t0, units = "mins"))))
