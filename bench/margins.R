# The marginal tails of fitmargins() beside evd's fpot, on the same data.
# fitmargins() fits the GPD with fpot itself, above an order statistic as
# threshold; what it adds is the threshold, the exceedance rate zeta, the
# empirical body and the inversion to quantiles and return levels.  Here:
#  1. on domain-of-attraction samples (normal: shape 0; Student t3: shape
#     1/3; |Cauchy|: shape 1; exact GPD: shape 0.25), over many data sets,
#     the bias, sd and RMSE of the shape and of the log of the quantile
#     exceeded with probability 1/(10 n) (far beyond the data), ours and
#     fpot's own return level (fpot(x, u, npp = 1, mper = 10 n)), against the truth;
#  2. on the shipped claims and danube data, ours and fpot's estimates and
#     100-year levels side by side (danube: npy = 428 peaks / 51 summers).
#   R_LIBS=lib:/work/peerlib Rscript --vanilla bench/margins.R [data sets]
suppressMessages(library(merovane, lib.loc = c("lib", .libPaths())))
args <- commandArgs(trailingOnly = TRUE)
R <- if (length(args)) as.integer(args[1]) else 400L
n <- 2000L
u <- 0.9
pr <- 1 / (10 * n)
designs <- list(
  normal = list(r = function() rnorm(n), q = qnorm(pr, lower.tail = FALSE), shape = 0),
  t3 = list(r = function() rt(n, 3), q = qt(pr, 3, lower.tail = FALSE), shape = 1 / 3),
  "|cauchy|" = list(r = function() abs(rcauchy(n)), q = qcauchy(pr / 2, lower.tail = FALSE), shape = 1),
  gpd0.25 = list(r = function() ((1 - runif(n))^-0.25 - 1) / 0.25, q = (pr^-0.25 - 1) / 0.25,
                 shape = 0.25))
set.seed(20261223)
cat(sprintf("n = %d, threshold at u = %.2f (%d exceedances), %d data sets; quantile at upper-tail probability 1/(10 n)\n\n",
            n, u, round(n * (1 - u)), R))
cat(sprintf("%-9s %6s | %8s %8s %8s | %8s %8s | %10s %10s %10s | %10s %10s | %6s\n", "design",
            "shape", "bias xi", "sd xi", "RMSE xi", "fpot bias", "fpot RMSE", "bias logq", "sd logq",
            "RMSE logq", "fpot bias", "fpot RMSE", "worse"))
for (nm in names(designs)) {
  d <- designs[[nm]]
  res <- do.call(rbind, parallel::mclapply(seq_len(R), function(i) {
    set.seed(1000 * i + match(nm, names(designs)))
    x <- d$r()
    m <- fitmargins(x, u = u)
    g <- m$margins[[1]]
    q <- unname(qmargins(pr, m, lower.tail = FALSE)[1, 1])
    plain <- suppressWarnings(evd::fpot(x, g$threshold, std.err = FALSE))
    peer <- suppressWarnings(evd::fpot(x, g$threshold, npp = 1, mper = 1 / pr, std.err = FALSE))
    c(shape = g$shape, peer.shape = plain$estimate[["shape"]], logq = log(q),
      peer = log(peer$estimate[["rlevel"]]), worse = plain$deviance > g$deviance + 0.01)
  }, mc.cores = 4L))
  e <- res[, "shape"] - d$shape; ep <- res[, "peer.shape"] - d$shape
  l <- res[, "logq"] - log(d$q); lp <- res[, "peer"] - log(d$q)
  cat(sprintf("%-9s %6.3f | %8.4f %8.4f %8.4f | %8.4f %8.4f | %10.4f %10.4f %10.4f | %10.4f %10.4f | %5.1f%%\n",
              nm, d$shape, mean(e), sd(e), sqrt(mean(e^2)), mean(ep), sqrt(mean(ep^2)), mean(l), sd(l),
              sqrt(mean(l^2)), mean(lp), sqrt(mean(lp^2)), 100 * mean(res[, "worse"])))
}
cat("\nxi: the GPD shape; fpot: evd's fpot with its defaults at the same threshold (shape),",
    "\nand its return level for mper = 10 n observations (npp = 1); logq: log of the estimated",
    "\nquantile minus log of the true one; worse: share of data sets where fpot's defaults stop",
    "\nat a deviance more than 0.01 above ours.\n\n")
cat("Shipped data: GPD above u = 0.9; ours, fpot with its defaults at the same threshold, and a",
    "\nNelder-Mead fit of the GPD likelihood written here (deviance = -2 log-likelihood)\n")
npy <- nrow(danube$discharge) / length(unique(danube$year))
sets <- list(claims = list(x = claims[, c("loss", "alae")], npy = NULL),
             danube = list(x = danube$discharge[, c(2:3, 14)], npy = npy))
for (nm in names(sets)) {
  m <- fitmargins(sets[[nm]]$x, u = 0.9, npy = sets[[nm]]$npy)
  tab <- as.data.frame(m)
  for (j in seq_len(nrow(tab))) {
    x <- as.matrix(sets[[nm]]$x)[, j]
    t <- tab$threshold[j]
    peer <- suppressWarnings(evd::fpot(x, t))
    y <- x[x > t] - t
    nll <- function(p) if (p[1] <= 0 || any(1 + p[2] * y / p[1] <= 0)) 1e10 else
      length(y) * log(p[1]) + (1 + 1 / p[2]) * sum(log1p(p[2] * y / p[1]))
    nm_fit <- optim(c(mean(y), 0.1), nll, control = list(reltol = 1e-14, maxit = 5000))
    cat(sprintf("%-7s %-5s shape %7.4f (se %.4f) deviance %9.4f | fpot %7.4f %9.4f | NM %7.4f %9.4f\n",
                nm, tab$margin[j], tab$shape[j], tab$se.shape[j], m$margins[[j]]$deviance,
                peer$estimate[["shape"]], peer$deviance, nm_fit$par[2], 2 * nm_fit$value))
    if (!is.null(sets[[nm]]$npy)) {
      pr100 <- suppressWarnings(evd::fpot(x, t, npp = npy, mper = 100, std.err = FALSE))
      cat(sprintf("%15s 100-year level %7.1f m3/s; fpot's (mper = 100, npp = npy, its defaults) %7.1f\n",
                  "", rlevels(m, 100)[1, j], pr100$estimate[["rlevel"]]))
    }
  }
}
cat(sprintf("danube: npy = 428 peaks / 51 summers = %.2f\n", npy))
