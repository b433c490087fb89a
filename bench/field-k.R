# The choice of k by fitbr() without k: on Brown-Resnick fields, exact and
# in the domain of attraction, the RMSE of each parameter at the chosen k
# over the RMSE at the best fixed k of the same path (goal <= 1.25), and
# the coverage of the path's pointwise 95% intervals at the chosen k
# (goal 90-97%).
#   R_LIBS=lib:/work/peerlib Rscript --vanilla bench/field-k.R [reps at n = 1000] [reps at n = 1e4]
#   (FIELDK_SEED=7e6 ... 400 160: the run in NEWS.md and the README)
#   (FIELDK_MODEL=smith for fitsmith() on Smith fields, FIELDK_MODEL=hr for fithr())
# Designs: a 4 x 4 grid of unit spacing, variogram (|h| / 3)^1, n = 1000
# and 1e4;
#   exact: rbr() samples (unit Frechet margins);
#   noise: the same plus independent Exp(mean 2) noise at every site, a
#          light tail that leaves the limit unchanged but biases the
#          pairs' integrals more and more as k grows.
# The weights of the choice (field_var_factor, field_slope_factor in
# R/fieldk.R) were set from 1, 2, 4, 8, 16 and 0, 1, 4 on FIELDK_SEED=5e6
# with 80 and 32 data sets: 4 and 1 kept the worst ratio lowest with
# coverage near 95%.  fitbr and fitsmith now choose from the jackknife's
# se smoothed along the path, with the slope's weight
# field_jack_slope_factor = 4, and their intervals count the variance
# once (path_int_var_factor): set in bench/field-k-rules.R on the paths of
# FIELDK_SEED=0 and 5e6 (300 and 120 data sets each), checked on 7e6.
# one.k.ratio: the single k whose worst ratio is least, in hindsight.
# FIELDK_CORES: cores for the data sets (default 3).
# Every fixed k is a point of the path (field_k_grid(n)), so the best
# fixed k is chosen with hindsight from the same fits.
library(merovane)
args <- commandArgs(TRUE)
reps <- c(if (length(args) >= 1L) as.integer(args[1L]) else 200L,
          if (length(args) >= 2L) as.integer(args[2L]) else 100L)
cores <- as.integer(Sys.getenv("FIELDK_CORES", "3"))
# Another seed0 gives fresh data sets (the factors of the choice were set on
# seed0 = 5e6); the paths are kept in `keep` when it is given.
seed0 <- as.numeric(Sys.getenv("FIELDK_SEED", "0"))
keep <- Sys.getenv("FIELDK_KEEP")
paths <- list()
co <- as.matrix(expand.grid(1:4, 1:4))
# FIELDK_MODEL=smith: the same designs for fitsmith() on rsmith() fields
# with Sigma = [1.5 0.4; 0.4 0.8] (as bench/fitsmith.R).
model <- Sys.getenv("FIELDK_MODEL", "br")
if (model == "smith") {
  Sigma <- matrix(c(1.5, 0.4, 0.4, 0.8), 2L)
  truth <- c(s11 = 1.5, s12 = 0.4, s22 = 0.8)
  sim <- function(n) rsmith(n, co, Sigma)
  fit <- fitsmith
} else if (model == "hr") {
  # FIELDK_MODEL=hr: fithr() on 5 Huesler-Reiss variables, Gamma_ij = |i - j|.
  G <- abs(outer(1:5, 1:5, "-"))
  ij <- which(upper.tri(G), arr.ind = TRUE)
  ij <- ij[order(ij[, 1L], ij[, 2L]), , drop = FALSE]
  truth <- stats::setNames(G[ij], paste0("G[", ij[, 1L], ",", ij[, 2L], "]"))
  sim <- function(n) rhr(n, G)
  fit <- function(z, co) fithr(z)
} else {
  truth <- c(range = 3, smooth = 1)
  sim <- function(n) rbr(n, co, range = 3, smooth = 1)
  fit <- fitbr
}
designs <- list(
  exact = function(n) sim(n),
  noise = function(n) { z <- sim(n); z + matrix(rexp(length(z), 1 / 2), n) })
one <- function(gen, n, seed) {
  set.seed(seed)
  f <- suppressMessages(suppressWarnings(fit(gen(n), co)))
  p <- f$path
  j <- match(f$k.chosen, p$k)
  z <- stats::qnorm(0.975)
  list(k = p$k, est = p$estimate, se = p$se, n = n, chosen = p$estimate[j, ], kc = f$k.chosen,
       cover = p$lower[j, ] <= truth & truth <= p$upper[j, ],
       cover.se = abs(p$estimate[j, ] - truth) <= z * p$se[j, ])
}
t0 <- Sys.time()
out <- NULL
for (ni in 1:2) {
  n <- c(1000L, 10000L)[ni]
  for (dn in names(designs)) {
    seeds <- seed0 + 1e5 * ni + 1e3 * match(dn, names(designs)) + seq_len(reps[ni])
    res <- parallel::mclapply(seeds, function(s) one(designs[[dn]], n, s), mc.cores = cores)
    paths[[paste(dn, n)]] <- res
    ks <- res[[1L]]$k
    # With hindsight, the single k whose worst ratio over the parameters is
    # least: what any one k for the whole field can reach.
    rel <- sapply(names(truth), function(par) {
      r <- sqrt(rowMeans((sapply(res, function(r) r$est[, par]) - truth[[par]])^2))
      r / min(r)
    })
    oracle <- c(k = ks[which.min(apply(rel, 1, max))], ratio = min(apply(rel, 1, max)))
    for (par in names(truth)) {
      est <- sapply(res, function(r) r$est[, par])          # k x reps
      rmse_k <- sqrt(rowMeans((est - truth[[par]])^2))
      ch <- sapply(res, function(r) r$chosen[[par]])
      rmse_c <- sqrt(mean((ch - truth[[par]])^2))
      out <- rbind(out, data.frame(
        design = dn, n = n, reps = length(res), parm = par,
        rmse.chosen = rmse_c, best.k = ks[which.min(rmse_k)], rmse.best = min(rmse_k),
        ratio = rmse_c / min(rmse_k), goal.ratio = 1.25,
        coverage = mean(sapply(res, function(r) r$cover[[par]])), goal.cov = "0.90-0.97",
        cov.se = mean(sapply(res, function(r) r$cover.se[[par]])),
        k.median = stats::median(sapply(res, `[[`, "kc")),
        one.k = oracle[["k"]], one.k.ratio = oracle[["ratio"]]))
    }
    cat(dn, n, "done at", format(Sys.time() - t0), "\n")
  }
}
print(out, digits = 3, row.names = FALSE)
cat("time", format(Sys.time() - t0), "\n")
if (nzchar(keep)) saveRDS(paths, keep)
