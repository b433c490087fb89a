# Huesler-Reiss graphical models: fithr(graph = ).

# Theta = (-P Gamma P / 2)^+ computed here from its eigenvectors, apart
# from the package's own route through (Theta + 11'/d)^-1.
precision <- function(G) {
  d <- nrow(G)
  P <- diag(d) - 1 / d
  e <- eigen(-P %*% G %*% P / 2, symmetric = TRUE)
  keep <- e$values > 1e-10 * max(e$values)
  e$vectors[, keep] %*% (t(e$vectors[, keep]) / e$values[keep])
}

test_that("completions known by hand: a 4-variable tree and a 4-cycle", {
  ns <- asNamespace("merovane")
  cases <- list(
    # Tree 1-2, 2-3, 2-4 with Gamma 0.5, 1, 2: every other entry the sum
    # along its path; Theta the Laplacian with weights 1 / Gamma_e.
    list(e = rbind(c(1, 2), c(2, 3), c(2, 4)), g = c(0.5, 1, 2),
         Gamma = rbind(c(0, 0.5, 1.5, 2.5), c(0.5, 0, 1, 2), c(1.5, 1, 0, 3), c(2.5, 2, 3, 0)),
         Theta = rbind(c(2, -2, 0, 0), c(-2, 3.5, -1, -0.5), c(0, -1, 1, 0), c(0, -0.5, 0, 0.5))),
    # 4-cycle with Gamma 1 on every edge: Theta = w L(C4), and Gamma_ij is
    # the effective resistance of C4 over w, 3/4 between neighbours and 1
    # across; Gamma = 1 on the edges gives w = 3/4, Gamma = 4/3 across.
    list(e = rbind(c(1, 2), c(2, 3), c(3, 4), c(1, 4)), g = rep(1, 4),
         Gamma = (1 - diag(4)) + (1 / 3) * rbind(c(0, 0, 1, 0), c(0, 0, 0, 1), c(1, 0, 0, 0),
                                                 c(0, 1, 0, 0)),
         Theta = 0.75 * rbind(c(2, -1, 0, -1), c(-1, 2, -1, 0), c(0, -1, 2, -1), c(-1, 0, -1, 2))))
  for (c in cases) {
    m <- ns$complete_edges(4L, c$e, c$g)
    expect_equal(m$Gamma, c$Gamma, tolerance = 1e-10)
    expect_equal(m$Theta, c$Theta, tolerance = 1e-10)
    expect_equal(precision(m$Gamma), c$Theta, tolerance = 1e-8)
    # The columns rhrtree() draws with, from the depths below vertex 1.
    if (nrow(c$e) == 3L) {
      w <- ns$tree_walk(4L, c$e[, 1], c$e[, 2], c$g)
      expect_equal(sapply(1:4, function(j) ns$tree_column(w, j)), c$Gamma, tolerance = 1e-12)
    }
    # Newton's completion on a tree is the path sums too.
    expect_equal(ns$complete_graph(4L, c$e[, 1], c$e[, 2], c$g)$Gamma, c$Gamma, tolerance = 1e-10)
  }
})

test_that("a general completion matches the edges and has Theta zero off them", {
  ns <- asNamespace("merovane")
  cases <- list(
    list(e = rbind(c(1, 2), c(2, 3), c(3, 4), c(1, 4)), g = c(0.5, 1, 2, 1.5)),
    # Two triangles sharing the edge 2-3, and a pendant vertex 5.
    list(e = rbind(c(1, 2), c(1, 3), c(2, 3), c(2, 4), c(3, 4), c(4, 5)),
         g = c(0.4, 0.7, 0.5, 1.2, 0.9, 0.3)))
  for (c in cases) {
    d <- max(c$e)
    m <- ns$complete_edges(d, c$e, c$g)
    expect_equal(m$Gamma[c$e], c$g, tolerance = 1e-9)
    Th <- precision(m$Gamma)
    off <- upper.tri(Th)
    off[c$e] <- FALSE
    expect_lt(max(abs(Th[off])), 1e-8)
    expect_silent(rhr(1, m$Gamma))
  }
  # Edge values with no valid completion: a triangle whose sqrt(Gamma)
  # breaks the triangle inequality.
  expect_error(ns$complete_edges(3L, rbind(c(1, 2), c(2, 3), c(1, 3)), c(1, 1, 9)),
               "has no completion")
})

test_that("fithr(graph = ) goes through the pairwise step of fithr", {
  set.seed(251)
  G <- asNamespace("merovane")$complete_tree(5L, 1:4, 2:5, c(0.5, 1, 1.5, 0.8))$Gamma
  z <- rhr(1500, G)
  colnames(z) <- letters[1:5]
  z[sample(length(z), 40)] <- NA
  full <- suppressMessages(fithr(z, k = 100))
  e <- cbind(c(1, 2, 3, 1, 4), c(2, 3, 4, 5, 5))
  f <- fithr(z, k = 100, graph = e)
  # Each edge's Gamma is the pairwise estimate before projection, gaps and all.
  expect_equal(coef(f), full$Gamma.pairwise[e[order(e[, 1], e[, 2]), ]], ignore_attr = TRUE)
  expect_identical(names(coef(f)), c("G[1,2]", "G[1,5]", "G[2,3]", "G[3,4]", "G[4,5]"))
  expect_identical(dimnames(f$Gamma), list(letters[1:5], letters[1:5]))
  # The same graph as an igraph object (named or not) or by column names.
  g <- igraph::graph_from_edgelist(e, directed = FALSE)
  expect_equal(fithr(z, k = 100, graph = g)$Gamma, f$Gamma)
  gn <- igraph::set_vertex_attr(g, "name", value = c("c", "a", "b", "d", "e"))
  # Vertex "c" of gn is vertex 1 of g: edges renamed by their names.
  en <- matrix(c("c", "a", "b", "d", "e")[e], ncol = 2)
  expect_equal(fithr(z, k = 100, graph = gn)$Gamma, fithr(z, k = 100, graph = en)$Gamma)
  expect_equal(fithr(z, k = 100, graph = f$edges[, c("i", "j")])$Gamma, f$Gamma)
  expect_equal(nobs(f), 1500L)
  expect_output(print(f), "given graph \\(5 edges\\)")
  # A tail that is most of the sample warns as fithr does.
  expect_warning(fithr(z, k = 1495, graph = e), "k = 1495 exceeds n/2 = 750")
})

test_that("a fit on a given tree holds no d x d matrix and forms Gamma and Theta when asked", {
  skip_in_reruns()     # graph fits, in R alone
  set.seed(256)
  d <- 150L
  e <- cbind(vapply(2:d, function(v) sample.int(v - 1L, 1L), 1L), 2:d)
  z <- rhrtree(100, e, runif(d - 1L, 0.2, 2))
  colnames(z) <- paste0("s", seq_len(d))
  f <- fithr(z, k = 10, graph = e)
  # The data (n x d) and the edges; one d x d matrix would be 8 d^2 bytes.
  expect_lt(as.numeric(object.size(unclass(f))), 8 * d^2)
  ref <- igraph::distances(igraph::graph_from_edgelist(as.matrix(f$edges[, 1:2]), directed = FALSE),
                           weights = f$edges$Gamma)
  expect_equal(f$Gamma, ref, tolerance = 1e-12, ignore_attr = TRUE)
  expect_identical(dimnames(f[["Theta"]]), list(colnames(z), colnames(z)))
  expect_equal(f$Theta, precision(f$Gamma), tolerance = 1e-8, ignore_attr = TRUE)
})

test_that("rhrtree draws the law rhr() draws for the completed tree", {
  skip_in_reruns()
  ns <- asNamespace("merovane")
  # Vertex 1 a leaf, vertex 3 the hub: the walk is rooted away from the centre.
  e <- rbind(c(1, 2), c(2, 3), c(3, 4), c(3, 5))
  g <- c(0.5, 1.5, 0.3, 2)
  G <- ns$complete_tree(5L, e[, 1], e[, 2], g)$Gamma
  n <- 2e4
  set.seed(257); a <- rhrtree(n, e, g)
  set.seed(258); b <- rhr(n, G)
  ap <- ns$all_pairs(5L)
  # Pairs against the exact P(Z_i <= 1, Z_j <= 1) = exp(-2 Phi(sqrt(Gamma_ij) / 2)),
  # within 4 binomial sd; then events of all five, rhrtree() against rhr().
  p2 <- exp(-2 * pnorm(sqrt(G[cbind(ap$i, ap$j)]) / 2))
  emp2 <- mapply(function(i, j) mean(a[, i] <= 1 & a[, j] <= 1), ap$i, ap$j)
  expect_lt(max(abs(emp2 - p2) / sqrt(p2 * (1 - p2) / n)), 4)
  expect_lt(max(abs(colMeans(a <= 1) - exp(-1))) / sqrt(exp(-1) * (1 - exp(-1)) / n), 4)
  for (u in c(1, 3)) {
    pa <- mean(apply(a <= u, 1, all)); pb <- mean(apply(b <= u, 1, all))
    expect_lt(abs(pa - pb) / sqrt((pa * (1 - pa) + pb * (1 - pb)) / n), 4)
  }
})

test_that("rhr on a tree Gamma has the extremal coefficients of the tree", {
  skip_in_reruns()
  # Path sums on the tree 1-2, 2-3, 2-4; theta = 2 Phi(sqrt(Gamma) / 2) for
  # every pair, on the edges and across them.
  G <- asNamespace("merovane")$complete_tree(4L, c(1, 2, 2), 2:4, c(0.5, 1, 2))$Gamma
  set.seed(252)
  z <- rhr(2e4, G)
  ap <- asNamespace("merovane")$all_pairs(4L)
  # P(Z_i <= 1, Z_j <= 1) = exp(-theta) for unit Frechet margins.
  emp <- mapply(function(i, j) -log(mean(z[, i] <= 1 & z[, j] <= 1)), ap$i, ap$j)
  expect_equal(emp, 2 * pnorm(sqrt(G[cbind(ap$i, ap$j)]) / 2), tolerance = 0.02)
})

# Share of wrong edges of the learned tree at d = 20, n = 1000, k = 100
# (random trees, edge Gamma uniform on [0.2, 2], exact samples): the mean
# and sd over 50 trees from bench/graphs.R.
wrong_d20 <- c(mean = 0.016, sd = 0.027)

test_that("the learned tree recovers a random tree; inference on it", {
  skip_in_reruns()
  set.seed(253)
  d <- 20L
  par <- vapply(2:d, function(v) sample.int(v - 1L, 1L), 1L)
  e <- cbind(par, 2:d)
  G <- asNamespace("merovane")$complete_tree(d, e[, 1], e[, 2], runif(d - 1L, 0.2, 2))$Gamma
  z <- rhr(1000, G)
  f <- fithr(z, k = 100, graph = "tree")
  key <- function(a, b) paste(pmin(a, b), pmax(a, b))
  wrong <- mean(!(key(f$edges$i, f$edges$j) %in% key(e[, 1], e[, 2])))
  expect_lte(wrong, wrong_d20[["mean"]] + 3 * wrong_d20[["sd"]])
  expect_true(f$learned && f$tree)
  # The tree is the minimum spanning tree of the pairwise Gamma.
  w <- sum(f$edges$Gamma)
  full <- suppressMessages(fithr(z, k = 100))
  gp <- igraph::graph_from_adjacency_matrix(full$Gamma.pairwise, mode = "undirected",
                                            weighted = TRUE)
  expect_equal(w, sum(igraph::E(igraph::mst(gp))$weight))
  fq <- edgefreq(f, R = 20)
  expect_true(all(fq >= 0 & fq <= 1) && length(fq) == d - 1L)
  ci <- suppressWarnings(confint(f, R = 20))
  expect_true(all(ci[, 1] <= coef(f) & coef(f) <= ci[, 2]))
  png(tmp <- tempfile(fileext = ".png"))
  plot(f); plot(f, coord = cbind(seq_len(d), sin(seq_len(d))), freq = fq, against = e)
  dev.off()
  expect_gt(file.size(tmp), 1000)
})

test_that("summary of a graph fit: the edges' bootstrap from the estimator fitted, with edgefreq", {
  skip_in_reruns()     # bootstraps of graph fits
  set.seed(254)
  z <- rhr(1000, abs(outer(1:4, 1:4, "-")))
  fits <- list(moment = fithr(z, k = 60, graph = "tree"),
               likelihood = fithr(z, k = 60, graph = "tree", method = "likelihood"))
  for (m in names(fits)) {
    f <- fits[[m]]
    set.seed(3); s <- summary(f, R = 50)
    set.seed(3); ci <- confint(f, R = 50, type = "perc")
    t <- attr(ci, "replicates")
    # The same draws as confint(), whose replicates refit the fit's own
    # estimator: their t0 is its coef (the likelihood's up to its optimiser).
    expect_equal(unname(attr(ci, "boot")$t0), unname(coef(f)), tolerance = 1e-5, info = m)
    expect_equal(s$table$se, unname(apply(t, 2L, sd)), tolerance = 1e-12, info = m)
    expect_equal(s$table$lower, unname(apply(t, 2L, quantile, 0.025)), tolerance = 1e-12, info = m)
    expect_output(print(s), "graph held fixed")
  }
  expect_null(summary(fits$likelihood, R = 20)$table$edgefreq)
})

test_that("summary of a learned tree's fit gives edgefreq: how often the same samples learn its edges again", {
  # Apart from the block above, so that the reruns keep edgefreq's way
  # into the library.
  set.seed(254)
  z <- rhr(1000, abs(outer(1:4, 1:4, "-")))
  f <- fithr(z, k = 60, graph = "tree")
  set.seed(3); s <- summary(f, R = 50)
  set.seed(3); expect_equal(s$table$edgefreq, unname(edgefreq(f, R = 50)))
})

test_that("the print of a graph fit names the estimator whose Gamma it shows", {
  set.seed(255)
  z <- rhr(800, abs(outer(1:4, 1:4, "-")))
  fits <- list(moment = fithr(z, k = 60, graph = "tree"),
               `censored likelihood` = fithr(z, k = 60, graph = "tree", method = "likelihood"))
  for (m in names(fits)) {
    out <- capture.output(print(fits[[m]]))
    expect_identical(out[2], paste0("pairwise ", m, " estimates from 800 observations, k = 60"),
                     info = m)
  }
})

test_that("graphtest accepts the right tree and rejects a tree for a cycle", {
  skip_in_reruns()
  # Right: a tree. Wrong: the corners of a unit square (Gamma the squared
  # distances), where any spanning tree puts Gamma = 3 on one side of length 1.
  tree <- asNamespace("merovane")$complete_tree(4L, c(1, 2, 3), 2:4, c(0.6, 0.8, 0.5))$Gamma
  square <- as.matrix(dist(cbind(c(0, 1, 1, 0), c(0, 0, 1, 1))))^2
  # Each case seeded apart, so that its data do not hang on the draws of the other.
  test_of <- function(G, n, k, seed) {
    set.seed(seed); f <- fithr(rhr(n, G), k = k, graph = "tree")
    set.seed(seed); graphtest(f, R = 50)
  }
  ok <- test_of(tree, 2000, 100, 254)
  bad <- test_of(square, 4000, 200, 255)
  expect_gt(ok$table["graph", "p.value"], 0.05)
  expect_lte(bad$table["graph", "p.value"], 0.02)
  expect_gt(bad$table["graph", "statistic"], 10 * bad$table["full", "statistic"])
  expect_output(print(bad), "mean squared standardised difference")
})

test_that("the prints of a graph fit count its edges: 1 edge, 2 edges", {
  set.seed(99)
  x2 <- rhrtree(300, cbind(1, 2), 1)
  x3 <- rhrtree(300, cbind(1:2, 2:3), c(1, 0.5))
  cases <- list(
    list(quote(print(fithr(x2, k = 30, graph = "tree"))), "on the learned extremal tree (1 edge),"),
    list(quote(print(summary(fithr(x2, k = 30, graph = "tree"), R = 5))), "(1 edge), n = 300, k = 30"),
    list(quote(print(fithr(x3, k = 30, graph = "tree"))), "on the learned extremal tree (2 edges),"),
    list(quote(print(graphtest(fithr(x2, k = 30, graph = "tree"), R = 5))),
         "Extremal coefficients of the pair against the fits, k = 30"),
    list(quote(print(graphtest(fithr(x3, k = 30, graph = "tree"), R = 5))),
         "Extremal coefficients of all 3 pairs against the fits, k = 30"))
  for (cs in cases)
    expect_output(suppressWarnings(eval(cs[[1]])), cs[[2]], fixed = TRUE, info = deparse(cs[[1]]))
})

test_that("vcov of a graph fit is the covariance of the edges' replicates confint draws", {
  skip_in_reruns()
  set.seed(100)
  x <- rhrtree(300, cbind(1:3, 2:4), c(1, 0.5, 2))
  for (g in list("tree", cbind(1:3, 2:4))) {
    f <- fithr(x, k = 30, graph = g)
    set.seed(6); v <- vcov(f, R = 40)
    set.seed(6); t <- attr(confint(f, R = 40), "boot")$t[, 1:3]
    expect_identical(dimnames(v), list(names(coef(f)), names(coef(f))))
    expect_equal(unname(v), unname(cov(t)), tolerance = 1e-14)
  }
})

test_that("a graph fit that chose k draws its path as the other field fits do", {
  set.seed(41)
  z <- rhrtree(400, cbind(1:3, 2:4), c(1, 0.5, 2))
  fc <- fithr(z, graph = "tree")
  fk <- fithr(z, k = 40, graph = "tree")
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  # (call, the error it must give, or NA for a plot drawn without warning)
  cases <- list(
    list(quote(plot(fc, which = "stability")), NA),
    list(quote(plot(fc, which = "stability", parm = c("G[1,2]", "G[3,4]"))), NA),
    list(quote(plot(fc)), NA),
    list(quote(plot(fk, which = "stability")),
         "`which` = \"stability\" needs a fit that chose k (called without `k` and `u`); this one was fitted at k = 40"),
    list(quote(plot(fc, which = "stability", parm = "range")),
         "`parm` must name parameters of the path, such as \"G[1,2]\", not character \"range\""),
    list(quote(plot(fc, which = "path")), "`which` must be one of \"fit\", \"stability\", not character \"path\""))
  for (cs in cases) {
    if (is.na(cs[[2]])) {
      expect_no_warning(out <- eval(cs[[1]]))
      expect_identical(out, fc, label = deparse(cs[[1]]))
      expect_identical(graphics::par("mfrow"), c(1L, 1L))
    } else {
      expect_error(eval(cs[[1]]), cs[[2]], fixed = TRUE, label = deparse(cs[[1]]))
    }
  }
})

test_that("the print of a graph fit that chose k says so, as the other field fits' do", {
  set.seed(41)
  z <- rhrtree(400, cbind(1:3, 2:4), c(1, 0.5, 2))
  fits <- list(tree = fithr(z, graph = "tree"),
               given = fithr(z, graph = cbind(1:3, 2:4)),
               fixed = fithr(z, k = 40, graph = "tree"))
  for (nm in names(fits)) {
    f <- fits[[nm]]
    out <- paste(capture.output(print(f)), collapse = "\n")
    if (nm == "fixed") {
      expect_false(grepl("chosen", out), label = nm)
      next
    }
    p <- as.data.frame(f, what = "path")
    kc <- unique(p$k[p$chosen])
    expect_identical(kc, f$k)
    line <- sprintf("k = %d chosen by the estimated MSE over %d values of k from %d to %d",
                    kc, length(unique(p$k)), min(p$k), max(p$k))
    expect_true(grepl(line, out, fixed = TRUE), label = paste(nm, "print:", out))
  }
})

test_that("confint, vcov and summary of a moment graph fit refuse a kept bootstrap instead of drawing afresh", {
  G <- rbind(c(0, 0.5, 1.5), c(0.5, 0, 1), c(1.5, 1, 0))
  set.seed(1)
  x <- rhr(400, G)
  for (graph in list("tree", rbind(c(1, 2), c(2, 3)))) {
    f <- fithr(x, k = 40, graph = graph)
    ci <- suppressWarnings(confint(f, R = 5))
    for (m in list(list("confint()", confint), list("vcov()", vcov), list("summary()", summary)))
      expect_error(m[[2]](f, boot = ci, R = 5),
                   paste0("`boot` is not taken by ", m[[1]], " of a moment graph fit"),
                   fixed = TRUE, info = m[[1]])
  }
  # The likelihood graph fit's confint() and summary() reuse it: the same
  # intervals as the kept ones.
  l <- fithr(x, k = 40, graph = "tree", method = "likelihood")
  ci <- suppressWarnings(confint(l, R = 5))
  expect_identical(unclass(suppressWarnings(confint(l, boot = ci)))[, ], unclass(ci)[, ])
})
