# Inference for fithr(graph = ): size and power of graphtest(), coverage of
# the bootstrap intervals of the edges' Gamma.
#   Size: the tree 1-2, 2-3, 3-4, 3-5 with edge Gamma (0.6, 0.8, 0.5, 1),
#   n = 2000, k = 100, learned tree, exact rhr() samples and the same plus
#   |N(0, 2^2)| noise on the unit Frechet scale; rejection at 5% and 10%.
#   Power: the corners of a unit square (Gamma the squared distances, a
#   valid variogram with no tree structure) fitted by a learned tree, and
#   the 5 points of a regular pentagon (side 1) fitted on the 5-cycle.
#   Coverage: 95% percentile intervals of the edge Gamma on the given
#   tree 1-2, 2-3, 3-4, 3-5, the same design, each edge.
#   Danube: graphtest() of the tree learned at k = 50 and of the river
#   network danube$flow.
#   Rscript bench/graphs-inference.R [data sets] [bootstrap R]
#   (0 data sets: the Danube only)
suppressMessages(library(merovane, lib.loc = c("lib", .libPaths())))
args <- commandArgs(trailingOnly = TRUE)
S <- if (length(args) > 0) as.integer(args[1]) else 100L
R <- if (length(args) > 1) as.integer(args[2]) else 100L
cores <- 2L
RNGkind("L'Ecuyer-CMRG")
set.seed(20222)

tree_e <- cbind(c(1, 2, 3, 3), c(2, 3, 4, 5))
tree_g <- c(0.6, 0.8, 0.5, 1)
tree <- as.matrix(igraph::distances(igraph::graph_from_edgelist(tree_e, directed = FALSE),
                                    weights = tree_g))
square <- as.matrix(dist(cbind(c(0, 1, 1, 0), c(0, 0, 1, 1))))^2
ang <- 2 * pi * (0:4) / 5
penta <- as.matrix(dist(cbind(cos(ang), sin(ang)) / (2 * sin(pi / 5))))^2
cycle5 <- cbind(1:5, c(2:5, 1))

run <- function(G, graph, noise = FALSE) {
  p <- unlist(parallel::mclapply(seq_len(S), function(s) {
    x <- rhr(2000L, G)
    if (noise) x <- x + abs(matrix(stats::rnorm(length(x), sd = 2), nrow(x)))
    tryCatch(graphtest(fithr(x, 100L, graph = graph), R = R)$table["graph", "p.value"],
             error = function(e) NA_real_)
  }, mc.cores = cores))
  sprintf("rejects %.3f at 5%%, %.3f at 10%% (%d data sets, R = %d; %d without a completion)",
          mean(p <= 0.05, na.rm = TRUE), mean(p <= 0.1, na.rm = TRUE), S, R, sum(is.na(p)))
}
if (S > 0) {
cat("== graphtest ==\n")
cat("size, tree, exact:          ", run(tree, "tree"), "\n")
cat("size, tree, noise:          ", run(tree, "tree", TRUE), "\n")
cat("size, given tree, exact:    ", run(tree, tree_e), "\n")
cat("power, square by a tree:    ", run(square, "tree"), "\n")
cat("power, pentagon on a 5-cycle:", run(penta, cycle5), "\n")

cat("\n== 95% percentile intervals of the edge Gamma, given tree ==\n")
cov <- do.call(rbind, parallel::mclapply(seq_len(S), function(s) {
  ci <- suppressWarnings(confint(fithr(rhr(2000L, tree), 100L, graph = tree_e), R = R))
  ci[, 1] <= tree_g & tree_g <= ci[, 2]
}, mc.cores = cores))
cat(sprintf("coverage per edge: %s (%d data sets, R = %d; binomial sd %.3f)\n",
            paste(sprintf("%.2f", colMeans(cov)), collapse = ", "), S, R,
            sqrt(0.95 * 0.05 / S)))
}

cat("\n== Danube, k = 50: is the tree enough? ==\n")
x <- danube$discharge
for (g in list(list("learned tree", "tree"), list("river network", danube$flow))) {
  tt <- graphtest(fithr(x, 50L, graph = g[[2]]), R = R)$table
  cat(sprintf("%-13s statistic %.2f, p-value %.3f, pairs with |z| > 2: %.2f; full fit %.2f, %.3f, %.2f\n",
              g[[1]], tt["graph", 1], tt["graph", 2], tt["graph", 3], tt["full", 1],
              tt["full", 2], tt["full", 3]))
}
