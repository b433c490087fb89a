# Huesler-Reiss graphical models, fithr(graph = ).
#   Tree recovery: random trees (each new vertex joined to a uniformly
#   chosen earlier one) on d = 20 and 50 vertices, edge Gamma uniform on
#   [0.2, 2]; n = 1000 (k = 100) and 10^4 (k = 500).  "exact": rhr()
#   samples; "noise": the same samples plus independent |N(0, 2^2)| noise on
#   the unit Frechet scale (light-tailed, so the limit is unchanged but the
#   levels below the tail are perturbed).  Share of wrong edges of the
#   learned tree: fithr(graph = "tree") beside the minimum spanning tree of
#   the empirical variogram of Engelke and Volgushev (2022, eq. for
#   Gamma-hat: the variance of log X_i - log X_j over the rows where X_m,
#   in Pareto margins, exceeds n / k, averaged over m), written here from
#   its formula, on the same data, and beside the spanning tree of the
#   pairwise Gamma of the censored likelihood (fithr(method = "likelihood")).
#   Gamma on a known tree: d = 50, n = 1000, k = 100, RMSE over all
#   entries of the upper triangle of the graph fit (given the tree) and of
#   the learned-tree fit against the unconstrained fithr().
#   Danube: learned edges (k = 30, 50, 85) that are river-network edges
#   (danube$flow), and their bootstrap spread (R samples of the rows,
#   k = 50), for both rules.
#   Rscript bench/graphs.R [recovery replicates] [rmse replicates] [danube R]
#   (0 replicates skip a section; the scale of the fit is bench/graphs-scale.R)
suppressMessages(library(merovane, lib.loc = c("lib", .libPaths())))
args <- commandArgs(trailingOnly = TRUE)
Rr <- if (length(args) > 0) as.integer(args[1]) else 20L
Rm <- if (length(args) > 1) as.integer(args[2]) else 20L
Rd <- if (length(args) > 2) as.integer(args[3]) else 200L
cores <- 2L
RNGkind("L'Ecuyer-CMRG")
set.seed(20221)

rtree <- function(d) {
  par <- vapply(2:d, function(v) sample.int(v - 1L, 1L), 1L)
  cbind(pmin(par, 2:d), pmax(par, 2:d))
}
tree_gamma <- function(d, e, g) {
  G <- as.matrix(igraph::distances(igraph::graph_from_edgelist(e, directed = FALSE),
                                   weights = g))
  dimnames(G) <- NULL
  G
}
key <- function(e) paste(pmin(e[, 1], e[, 2]), pmax(e[, 1], e[, 2]))
wrong <- function(e, truth) mean(!(key(e) %in% key(truth)))

# Empirical variogram of Engelke and Volgushev (2022).
emp_vario <- function(x, k) {
  n <- nrow(x); d <- ncol(x)
  lx <- log(apply(x, 2L, function(v) n / (n + 1 - rank(v))))
  G <- matrix(0, d, d)
  for (m in seq_len(d)) {
    rows <- lx[, m] > log(n / k)
    y <- lx[rows, , drop = FALSE]
    C <- stats::cov(y)
    G <- G + outer(diag(C), diag(C), "+") - 2 * C
  }
  G / d
}
# The same rule on the pairwise Gamma of the censored likelihood
# (fithr(method = "likelihood"), before its projection).
lik_tree <- function(x, k) {
  G <- suppressMessages(fithr(x, k, method = "likelihood"))$Gamma.pairwise
  g <- igraph::graph_from_adjacency_matrix(G, mode = "undirected", weighted = TRUE, diag = FALSE)
  igraph::as_edgelist(igraph::mst(g), names = FALSE)
}
ev_tree <- function(x, k) {
  G <- emp_vario(x, k)
  g <- igraph::graph_from_adjacency_matrix(G, mode = "undirected", weighted = TRUE, diag = FALSE)
  igraph::as_edgelist(igraph::mst(g), names = FALSE)
}

if (Rr > 0) cat("== Tree recovery: share of wrong edges (mean, sd over", Rr, "trees) ==\n")
if (Rr > 0) for (d in c(20L, 50L)) for (n in c(1000L, 10000L)) for (noise in c(FALSE, TRUE)) {
  k <- if (n == 1000L) 100L else 500L
  res <- parallel::mclapply(seq_len(Rr), function(r) {
    e <- rtree(d); G <- tree_gamma(d, e, stats::runif(d - 1L, 0.2, 2))
    x <- rhr(n, G)
    if (noise) x <- x + abs(matrix(stats::rnorm(n * d, sd = 2), n))
    c(ours = wrong(fithr(x, k, graph = "tree")$edges[, 1:2], e), ev = wrong(ev_tree(x, k), e),
      lik = wrong(lik_tree(x, k), e))
  }, mc.cores = cores)
  m <- do.call(rbind, res)
  cat(sprintf(paste("d = %2d n = %5d %-5s  fithr tree %.3f (%.3f)   empirical variogram %.3f (%.3f)",
                    "  likelihood Gamma %.3f (%.3f)\n"),
              d, n, if (noise) "noise" else "exact", mean(m[, 1]), stats::sd(m[, 1]),
              mean(m[, 2]), stats::sd(m[, 2]), mean(m[, 3]), stats::sd(m[, 3])))
}

if (Rm > 0) {
cat("\n== Gamma on a known tree: d = 50, n = 1000, k = 100,", Rm, "data sets ==\n")
res <- parallel::mclapply(seq_len(Rm), function(r) {
  d <- 50L; e <- rtree(d); G <- tree_gamma(d, e, stats::runif(d - 1L, 0.2, 2))
  x <- rhr(1000L, G)
  up <- upper.tri(G)
  rm <- function(H) sqrt(mean((H[up] - G[up])^2))
  c(given = rm(fithr(x, 100L, graph = e)$Gamma), learned = rm(fithr(x, 100L, graph = "tree")$Gamma),
    full = rm(suppressMessages(fithr(x, 100L))$Gamma))
}, mc.cores = cores)
m <- do.call(rbind, res)
r <- sqrt(colMeans(m^2))
cat(sprintf("RMSE over all entries: given tree %.3f, learned tree %.3f, unconstrained %.3f\n",
            r[1], r[2], r[3]))
cat(sprintf("given tree vs unconstrained: %.0f%% lower (goal >= 30%%); learned tree: %.0f%% lower\n",
            100 * (1 - r[1] / r[3]), 100 * (1 - r[2] / r[3])))
}

cat("\n== Danube: learned edges that are river-network edges (of 30) ==\n")
x <- danube$discharge
flow <- danube$flow
for (k in c(30L, 50L, 85L))
  cat(sprintf("k = %d: fithr tree %d, empirical variogram tree %d\n", k,
              sum(key(fithr(x, k, graph = "tree")$edges[, 1:2]) %in% key(flow)),
              sum(key(ev_tree(x, k)) %in% key(flow))))
tk <- fithr(x, 50L, graph = "tree")$edges
off <- tk[!(key(tk[, 1:2]) %in% key(flow)), ]
st <- danube$stations
cat("k = 50, learned edges that are not river edges:",
    paste0(off$i, "-", off$j, " (", st$river[off$i], "-", st$river[off$j], ")", collapse = ", "),
    "\n")
if (Rd > 0) {
b <- parallel::mclapply(seq_len(Rd), function(r) {
  xb <- x[sample.int(nrow(x), replace = TRUE), ]
  c(sum(key(fithr(xb, 50L, graph = "tree")$edges[, 1:2]) %in% key(flow)),
    sum(key(ev_tree(xb, 50L)) %in% key(flow)))
}, mc.cores = cores)
b <- do.call(rbind, b)
for (j in 1:2)
  cat(sprintf("k = 50, %d bootstrap samples, %s: mean %.1f, sd %.1f, 5-95%% %g-%g\n", Rd,
              c("fithr tree", "empirical variogram tree")[j], mean(b[, j]), stats::sd(b[, j]),
              stats::quantile(b[, j], 0.05), stats::quantile(b[, j], 0.95)))
f <- fithr(x, 50L, graph = "tree")
fq <- edgefreq(f, R = min(Rd, 100L))
cat(sprintf("edgefreq (R = %d): %d of 30 edges learned in >= 90%% of samples; lowest %.2f\n",
            min(Rd, 100L), sum(fq >= 0.9), min(fq)))
}

