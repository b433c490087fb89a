# Joint exceedance from Huesler-Reiss graph fits (fithr(graph = )): bias,
# RMSE and coverage of pjoint(fit, R = 100) for all of 3 sites of a tree
# above their level of upper-tail probability p = 0.01, against the tail
# approximation at the true Gamma, on data sets of n = 1000 (k = 100)
# drawn along the true tree (rhrtree).  Beside it, on the same data, the
# full Huesler-Reiss fit (fithr without a graph, the same pjoint).
# Designs: the tree exact (max-stable), and in its domain of attraction,
# each unit Frechet value plus an independent Exp(mean 2) noise.
#   R_LIBS=lib Rscript --vanilla bench/joint-graph.R [data sets] [cores]
suppressMessages(library(merovane, lib.loc = c("lib", .libPaths())))
args <- commandArgs(trailingOnly = TRUE)
nsets <- if (length(args)) as.integer(args[1]) else 200L
cores <- if (length(args) > 1L) as.integer(args[2]) else 1L
tree <- cbind(c(1, 2, 2, 4), c(2, 3, 4, 5))     # 1 - 2 - 3, 2 - 4 - 5
g <- c(0.8, 1.2, 0.6, 1)
sites <- c(1, 3, 5)
p <- 0.01
# The target: the tail approximation of P(all above) at the true Gamma,
# on a Huesler-Reiss fit holding it.
G <- asNamespace("merovane")$path_sums(5, tree[, 1], tree[, 2], g)
truth <- structure(list(Gamma = G, k = 1, n = 1, data = matrix(1, 2, 5)), class = "fithr")
target <- pjoint(truth, p = p, sites = sites)$model
noise <- list(exact = function(z) z,
              "Exp(2) noise" = function(z) z + stats::rexp(length(z), 1 / 2))
cat(sprintf("All of sites %s above p = %g, n = 1000, k = 100, %d data sets, R = 100; target %.4e\n",
            paste(sites, collapse = ","), p, nsets, target))
cat(sprintf("  %-13s %-6s | %10s %10s %8s %10s\n", "data", "fit", "bias", "RMSE", "cover", "mean width"))
for (nm in names(noise)) {
  res <- do.call(rbind, parallel::mclapply(seq_len(nsets), function(i) {
    set.seed(7100 + 37 * i + match(nm, names(noise)))
    z <- noise[[nm]](rhrtree(1000, tree, g))
    out <- NULL
    for (fit in list(suppressMessages(fithr(z, k = 100, graph = tree)),
                     suppressMessages(fithr(z, k = 100)))) {
      j <- suppressWarnings(pjoint(fit, p = p, sites = sites, R = 100))
      out <- c(out, j$model, j$model.lower, j$model.upper)
    }
    out
  }, mc.cores = cores))
  for (f in 1:2) {
    m <- res[, 3 * f - 2]; lo <- res[, 3 * f - 1]; hi <- res[, 3 * f]
    cat(sprintf("  %-13s %-6s | %10.2e %10.2e %7.1f%% %10.2e\n", nm, c("tree", "full")[f],
                mean(m) - target, sqrt(mean((m - target)^2)),
                100 * mean(lo <= target & target <= hi), mean(hi - lo)))
  }
}
