# Huesler-Reiss graphical models (Engelke and Hitz 2020).  Conditional
# independence of Y_i and Y_j given the rest is a zero of the precision
# matrix Theta, the pseudo-inverse of Sigma = -P Gamma P / 2; Theta has zero
# row sums, so it is a weighted Laplacian Theta = sum_e w_e u_e u_e' over the
# edges e = (i, j), u_e = e_i - e_j, with Theta_ij = -w_ij.  The fit takes
# the pairwise estimates Gamma_e of fithr's pairwise step on the edges only,
# and completes them:
# - on a tree Gamma is additive along paths, and w_e = 1 / Gamma_e;
# - on a general graph the completion maximises the concave function
#   F(w) = log pdet Theta(w) - sum_e w_e Gamma_e, whose gradient is
#   Gamma(Theta)_e - Gamma_e: at its maximum Gamma matches the estimates on
#   the edges and Theta is zero off them.  Newton's method on the edge
#   weights, started from the tree-like weights 1 / Gamma_e (a Laplacian of
#   a connected graph with positive weights, so definite on 1-perp).
# graph = "tree" learns the extremal tree as the minimum spanning tree of
# the pairwise Gamma over all pairs (Engelke and Volgushev 2022).

# Newton stops when every edge's Gamma matches its estimate to within this
# share of the largest; F is smooth and strictly concave near its maximum,
# so the last steps converge quadratically and the bound costs one step.
graph_tol <- 1e-10
graph_maxit <- 200L
# A Newton decrement below this is inside the region of quadratic
# convergence for the moderate Gamma of extremes (F changes there by less
# than 1e-8, against rounding of order 1e-15 |F|).
graph_decrement <- 1e-8

edge_graph <- function(e, d, weights = NULL) {
  g <- igraph::make_empty_graph(d, directed = FALSE)
  g <- igraph::add_edges(g, t(e))
  if (!is.null(weights)) igraph::E(g)$weight <- weights
  g
}

# The Laplacian sum_e w_e u_e u_e'.
laplacian <- function(d, i, j, w) {
  L <- matrix(0, d, d)
  L[cbind(i, j)] <- L[cbind(j, i)] <- -w
  diag(L) <- -rowSums(L)
  L
}

# Gamma of the model with precision Theta: Sigma = Theta^+ through
# (Theta + 11'/d)^-1 = Theta^+ + 11'/d, as Theta 1 = 0.
theta_to_gamma <- function(Theta) {
  d <- nrow(Theta)
  S <- solve(Theta + 1 / d)
  G <- outer(diag(S), diag(S), "+") - 2 * S
  diag(G) <- 0
  list(Gamma = (G + t(G)) / 2, Sigma = S - 1 / d)
}

# Tree: Gamma_ij the sum of the edge Gammas along the path from i to j.
# Vertices are reached breadth first from vertex 1, neighbours in the order
# of the edges; a vertex u reached from p by edge e lies on no path between
# the vertices reached before it, so Gamma_vu = Gamma_vp + Gamma_e for each
# of them: O(d^2) additions, the same bits whatever the igraph version.
complete_tree <- function(d, i, j, g) {
  list(Gamma = path_sums(d, i, j, g), Theta = laplacian(d, i, j, 1 / g), iterations = 0L)
}

path_sums <- function(d, i, j, g) {
  nb <- split(c(j, i), factor(c(i, j), levels = seq_len(d)))
  wt <- split(c(g, g), factor(c(i, j), levels = seq_len(d)))
  G <- matrix(0, d, d)
  reached <- 1L
  head <- 1L
  while (head <= length(reached)) {
    p <- reached[head]
    new <- !(nb[[p]] %in% reached)
    for (m in which(new)) {
      u <- nb[[p]][m]
      G[reached, u] <- G[u, reached] <- G[reached, p] + wt[[p]][m]
      reached <- c(reached, u)
    }
    head <- head + 1L
  }
  G
}

complete_graph <- function(d, i, j, g) {
  logpdet <- function(w) {
    R <- tryCatch(chol(laplacian(d, i, j, w) + 1 / d), error = function(e) NULL)
    if (is.null(R)) -Inf else 2 * sum(log(diag(R)))
  }
  F <- function(w) logpdet(w) - sum(w * g)
  # A pair at complete dependence (Gamma_e = 0) needs an infinite weight.
  if (any(g <= 0)) no_completion("an edge has Gamma = 0, complete dependence")
  w <- 1 / g
  Fw <- F(w)
  scale <- max(g)
  for (it in seq_len(graph_maxit)) {
    m <- theta_to_gamma(laplacian(d, i, j, w))
    r <- m$Gamma[cbind(i, j)] - g
    if (max(abs(r)) <= graph_tol * scale)
      return(list(Gamma = m$Gamma, Theta = laplacian(d, i, j, w), iterations = it - 1L))
    # -Hessian of F: (u_e' Sigma u_f)^2.
    S <- m$Sigma
    A <- S[i, i] - S[i, j] - S[j, i] + S[j, j]
    step <- tryCatch(solve(A^2, r), error = function(e) r)
    t <- 1
    # Near the maximum the gain of a step, about half the Newton decrement
    # r' step, sinks below the rounding of F: take the full step there.
    if (sum(r * step) < graph_decrement) {
      w <- w + step
      Fw <- F(w)
      next
    }
    # Backtracking with Armijo's sufficient increase, a 1e-4 share of the
    # linear prediction, until Theta stays definite on 1-perp and F grows.
    repeat {
      Fn <- F(w + t * step)
      if (is.finite(Fn) && Fn >= Fw + 1e-4 * t * sum(r * step)) break
      t <- t / 2
      if (t < 1e-12) no_completion(paste("Newton stalled after", it, "steps"))
    }
    w <- w + t * step
    Fw <- Fn
  }
  no_completion(paste("Newton did not converge in", graph_maxit, "steps"))
}

# Without a completion F is unbounded above: Newton runs away.
no_completion <- function(why) {
  stop_arg("the pairwise Gamma on the edges of `graph` has no completion to a variogram with ",
           "zero precision off the edges (", why, ")")
}

# The pairwise Gamma = a^2 of the pairs (i, j), as fithr takes it, with its
# refusal of pairs that have too few joint observations.
graph_pairs <- function(data, i, j, k, ties, cores = 1L, cl = NULL) {
  pw <- pair_integrals(data, i, j, k, ties, cores, cl)
  if (anyNA(pw$emp))
    stop_arg("every pair of variables needs more joint observations than its k (k/n of ",
             "them, at least ", min(k, k_min), "); ", sum(is.na(pw$emp)), " pairs have fewer")
  # a^2 of each pair as hr_gamma() gives it, without its d x d matrix.
  pw$Gamma <- pmin(smith2_solve(pw$emp, exact = FALSE), hr_a_max)^2
  pw
}

# The minimum spanning tree of the pairwise Gamma over all pairs.
learn_tree <- function(d, sp, g) {
  t <- igraph::mst(edge_graph(cbind(sp$i, sp$j), d, g))
  e <- igraph::as_edgelist(t, names = FALSE)
  e <- cbind(pmin(e[, 1L], e[, 2L]), pmax(e[, 1L], e[, 2L]))
  e[order(e[, 1L], e[, 2L]), , drop = FALSE]
}

complete_edges <- function(d, e, g) {
  if (nrow(e) == d - 1L) complete_tree(d, e[, 1L], e[, 2L], g)
  else complete_graph(d, e[, 1L], e[, 2L], g)
}

# Edges and their Gamma from data: the learned tree or the given edges.
fit_edges <- function(data, e, k, ties, cores = 1L, cl = NULL) {
  d <- ncol(data)
  if (identical(e, "tree")) {
    sp <- all_pairs(d)
    pw <- graph_pairs(data, sp$i, sp$j, k, ties, cores, cl)
    e <- learn_tree(d, sp, pw$Gamma)
    on <- match(paste(e[, 1L], e[, 2L]), paste(sp$i, sp$j))
    all <- data.frame(i = sp$i, j = sp$j, nobs = pw$nobs, Gamma = pw$Gamma, emp = pw$emp,
                      theta = pw$theta)
    pw <- lapply(pw, `[`, on)
  } else {
    pw <- graph_pairs(data, e[, 1L], e[, 2L], k, ties, cores, cl)
    all <- NULL
  }
  list(e = e, pw = pw, all = all)
}

fithr_graph <- function(data, k, graph, ties, cores, cl, call) {
  d <- ncol(data)
  nm <- colnames(data)
  e0 <- check_graph(graph, d, nm)
  f <- fit_edges(data, e0, k, ties, cores, cl)
  e <- f$e
  # The warnings of the full fit, for the pairs this fit rests on.
  diagnose_fit(k, nrow(data), f$pw$k, f$pw$nobs,
               informative_pairs(f$pw$emp, f$pw$k, f$pw$nobs), FALSE, "Gamma")
  warn_comonotone(f$pw$emp, f$pw$k, e[, 1L], e[, 2L], nm)
  tree <- nrow(e) == d - 1L
  # On a tree Gamma and Theta follow from the edges: they are formed when
  # asked for (fit$Gamma), so that the fit stays linear in d.
  cm <- if (tree) list(iterations = 0L) else complete_edges(d, e, f$pw$Gamma)
  if (!tree && !is.null(nm)) dimnames(cm$Gamma) <- dimnames(cm$Theta) <- list(nm, nm)
  edges <- data.frame(i = e[, 1L], j = e[, 2L], nobs = f$pw$nobs, Gamma = f$pw$Gamma,
                      theta = f$pw$theta)
  structure(list(Gamma = cm$Gamma, Theta = cm$Theta, edges = edges,
                 graph = edge_graph(e, d, f$pw$Gamma), learned = identical(e0, "tree"),
                 tree = tree, pairs = f$all, iterations = cm$iterations,
                 k = k, n = nrow(data), data = data, ties.method = ties, call = call),
            class = "fithr_graph")
}

`$.fithr_graph` <- function(x, name) x[[name]]

`[[.fithr_graph` <- function(x, i, ...) {
  if (is.character(i) && length(i) == 1L && i %in% c("Gamma", "Theta") &&
      is.null(.subset2(x, i)) && isTRUE(.subset2(x, "tree"))) {
    e <- .subset2(x, "edges")
    nm <- colnames(.subset2(x, "data"))
    d <- ncol(.subset2(x, "data"))
    m <- if (i == "Gamma") path_sums(d, e$i, e$j, e$Gamma) else laplacian(d, e$i, e$j, 1 / e$Gamma)
    if (!is.null(nm)) dimnames(m) <- list(nm, nm)
    return(m)
  }
  .subset2(x, i, ...)
}

print.fithr_graph <- function(x, digits = 4L, ...) {
  d <- ncol(x$data)
  cat("Huesler-Reiss graphical model for ", d, " variables on ",
      if (x$learned) "the learned extremal tree" else if (x$tree) "a given tree"
      else "a given graph", " (", counted(nrow(x$edges), "edge"), "),\npairwise ",
      if (inherits(x, "likfit")) "censored likelihood" else "moment", " estimates from ",
      x$n, " observations, k = ", x$k, "\n", sep = "")
  lab <- edge_names(x)
  tab <- data.frame(Gamma = x$edges$Gamma, theta.emp = x$edges$theta, row.names = lab)
  print(utils::head(tab, 30L), digits = digits)
  if (nrow(tab) > 30L) cat("... and ", nrow(tab) - 30L, " more edges\n", sep = "")
  chosen_k_line(x)
  invisible(x)
}

edge_names <- function(x) {
  nm <- colnames(x$data)
  v <- if (is.null(nm)) as.character(seq_len(ncol(x$data))) else nm
  paste0(v[x$edges$i], "-", v[x$edges$j])
}

# The edges' Gamma, named G[i,j]: the free parameters of the graph fit.
coef.fithr_graph <- function(object, ...) {
  e <- object$edges
  stats::setNames(e$Gamma, paste0("G[", e$i, ",", e$j, "]"))
}

nobs.fithr_graph <- function(object, ...) object$n

# One bootstrap refit: the edges' Gamma on the fitted graph, then, for a
# learned tree, whether each of its edges is in the tree learned again,
# then, with check = TRUE, the empirical extremal coefficients minus those
# of the fit on the same graph and of the full fit, over all pairs.
boot_stat_graph <- function(data, rows, e, learned, check, k, ties) {
  x <- data[rows, , drop = FALSE]
  d <- ncol(x)
  if (learned || check) {
    sp <- all_pairs(d)
    pw <- graph_pairs(x, sp$i, sp$j, k, ties)
    on <- match(paste(e[, 1L], e[, 2L]), paste(sp$i, sp$j))
    g <- pw$Gamma[on]
  } else {
    g <- graph_pairs(x, e[, 1L], e[, 2L], k, ties)$Gamma
  }
  out <- g
  if (learned) {
    t <- learn_tree(d, sp, pw$Gamma)
    out <- c(out, paste(e[, 1L], e[, 2L]) %in% paste(t[, 1L], t[, 2L]))
  }
  if (check) {
    G <- complete_edges(d, e, g)$Gamma
    Gf <- project_gamma(hr_gamma(pw$emp, sp$i, sp$j, d))
    ij <- cbind(sp$i, sp$j)
    out <- c(out, pw$theta - hr_theta(G[ij]), pw$theta - hr_theta(Gf[ij]))
  }
  out
}

hr_theta <- function(G) 2 * stats::pnorm(sqrt(G) / 2)

boot_graph <- function(object, R, cl, learn = object$learned, check = FALSE) {
  e <- as.matrix(object$edges[, c("i", "j")])
  run_boot(object$data, boot_stat_graph, R, cl,
           list(e = e, learned = learn, check = check, k = object$k,
                ties = object$ties.method))
}

# Bootstrap intervals of the edges' Gamma, the graph held fixed.
confint.fithr_graph <- function(object, parm = NULL, level = 0.95, R = 200L,
                                type = c("perc", "basic", "norm"), cl = NULL, ...) {
  refuse_boot(...names(), paste0("confint() of a moment graph fit, which draws its replicates afresh ",
                                 "(a likelihood graph fit's confint() and summary() take it)"))
  est <- coef(object)
  parm <- check_parm(parm, est)
  type <- check_ci_type(type, choices = boot_types)
  b <- boot_graph(object, check_boot(level, R), cl)
  b$t <- b$t[, seq_along(est), drop = FALSE]
  b$t0 <- b$t0[seq_along(est)]
  boot_confint(b, est, parm, level, type)
}

# The bootstrap covariance of the edges' Gamma, from the replicates
# confint() would draw.
vcov.fithr_graph <- function(object, R = 200L, cl = NULL, ...) {
  refuse_boot(...names(), paste0("vcov() of a moment graph fit, which draws its replicates afresh ",
                                 "(a likelihood graph fit's confint() and summary() take it)"))
  est <- coef(object)
  b <- boot_graph(object, check_boot(0.95, R), cl)
  boot_vcov(list(t = b$t[, seq_along(est), drop = FALSE]), est)
}

# The edges' Gamma with bootstrap standard errors and percentile bounds,
# the graph held fixed, and for a learned tree how often each edge is
# learned again from the same samples.
summary.fithr_graph <- function(object, R = 200L, cl = NULL, ...) {
  refuse_boot(...names(), paste0("summary() of a moment graph fit, which draws its replicates afresh ",
                                 "(a likelihood graph fit's confint() and summary() take it)"))
  b <- boot_graph(object, check_boot(0.95, R), cl)
  summary_graph(object, b, if (object$learned) "moment")
}

# b: the bootstrap, its first columns the edges' Gamma and, where freq is
# not NULL, the next ones whether each edge was learned again.
summary_graph <- function(object, b, what) {
  est <- coef(object)
  m <- length(est)
  tab <- boot_table(est, b$t[, seq_len(m), drop = FALSE])
  if (identical(what, "moment"))
    tab$edgefreq <- colMeans(b$t[, m + seq_len(m), drop = FALSE])
  structure(list(call = object$call, table = tab, R = b$R, n = object$n, k = object$k,
                 d = ncol(object$data), learned = object$learned, tree = object$tree,
                 likelihood = identical(what, "likelihood")),
            class = "summary_fithr_graph")
}

print.summary_fithr_graph <- function(x, digits = 4L, ...) {
  print_call(x$call)
  cat("\nHuesler-Reiss graphical model for ", x$d, " variables on ",
      if (x$learned) "the learned extremal tree" else if (x$tree) "a given tree"
      else "a given graph", "\n(", counted(nrow(x$table), "edge"), "), n = ", x$n, ", k = ", x$k,
      if (x$likelihood) ", pairwise censored likelihood", "\n", sep = "")
  cat("Edges' Gamma with bootstrap standard errors and 95% percentile intervals\n(R = ",
      x$R, "), the graph held fixed", if (!is.null(x$table$edgefreq))
      "; edgefreq: how often the edge is learned\nagain from the same samples", ":\n", sep = "")
  print(utils::head(x$table, summary_rows), digits = digits)
  if (nrow(x$table) > summary_rows)
    cat("... the first ", summary_rows, " of ", nrow(x$table), " rows; all in $table\n", sep = "")
  invisible(x)
}

# How often each edge of the learned tree is learned again from a bootstrap
# sample.
edgefreq <- function(object, R = 200L, cl = NULL) {
  check_graph_fit(object)
  if (!object$learned)
    stop_arg("`object` must be a fit with graph = \"tree\": a given graph is not learned")
  R <- check_boot(0.95, R)
  b <- boot_graph(object, R, cl)
  m <- nrow(object$edges)
  stats::setNames(colMeans(b$t[, m + seq_len(m), drop = FALSE]), edge_names(object))
}

check_graph_fit <- function(object) {
  if (!inherits(object, "fithr_graph"))
    stop_arg("`object` must be a fit of fithr(graph = ), not ", show_value(class(object)))
}

# Is the graph enough?  For every pair, the empirical extremal coefficient
# theta_ij = l(1, 1) against the one implied by the graph fit, and by the
# full fit for comparison.  Each difference is standardised by its
# bootstrap sd; the statistic is the mean square over all pairs, and its
# p-value compares it with the bootstrap distribution of the same statistic
# centred at the observed differences.  The replicates refit on the graph
# of the fit, a learned tree included: the test is conditional on the
# graph, as a learned tree that switches between near-equal edges would
# otherwise spread the differences of the very pairs it gets wrong.
graphtest <- function(object, R = 200L, cl = NULL) {
  check_graph_fit(object)
  R <- check_boot(0.95, R)
  d <- ncol(object$data)
  sp <- all_pairs(d)
  pw <- if (!is.null(object$pairs)) object$pairs
        else graph_pairs(object$data, sp$i, sp$j, object$k, object$ties.method, cl = cl)
  emp <- pw$theta
  full <- project_gamma(hr_gamma(pw$emp, sp$i, sp$j, d))
  ij <- cbind(sp$i, sp$j)
  dg <- emp - hr_theta(object$Gamma[ij])
  df <- emp - hr_theta(full[ij])
  b <- boot_graph(object, R, cl, learn = FALSE, check = TRUE)
  np <- length(sp$i)
  off <- ncol(b$t) - 2L * np
  bg <- b$t[, off + seq_len(np), drop = FALSE]
  bf <- b$t[, off + np + seq_len(np), drop = FALSE]
  stat <- function(D, d0) {
    s <- apply(D, 2L, stats::sd)
    s[s < graph_sd_floor] <- graph_sd_floor
    list(obs = mean((d0 / s)^2), boot = colMeans(((t(D) - d0) / s)^2), s = s)
  }
  sg <- stat(bg, dg); sf <- stat(bf, df)
  tab <- data.frame(i = sp$i, j = sp$j, empirical = emp, graph = hr_theta(object$Gamma[ij]),
                    full = hr_theta(full[ij]), z.graph = dg / sg$s, z.full = df / sf$s,
                    edge = paste(sp$i, sp$j) %in% paste(object$edges$i, object$edges$j))
  res <- data.frame(statistic = c(sg$obs, sf$obs),
                    p.value = c(mean(sg$boot >= sg$obs), mean(sf$boot >= sf$obs)),
                    outside = c(mean(abs(tab$z.graph) > 2), mean(abs(tab$z.full) > 2)),
                    row.names = c("graph", "full"))
  structure(list(table = res, pairs = tab, R = R, k = object$k), class = "graphtest")
}

# The bootstrap sd of an extremal coefficient is at least of order 1 / k
# when the pair is not at a bound; this floor keeps pairs at independence
# (theta = 2 in every replicate) from dividing by zero.
graph_sd_floor <- 1e-6

print.graphtest <- function(x, digits = 4L, ...) {
  cat("Extremal coefficients of ", if (nrow(x$pairs) == 1L) "the pair" else paste("all", counted(nrow(x$pairs), "pair")), " against the fits, k = ", x$k,
      "\n(statistic: mean squared standardised difference; p-value from ", x$R,
      " bootstrap samples;\n outside: share of pairs with |z| > 2)\n", sep = "")
  print(x$table, digits = digits)
  invisible(x)
}

# The graph on the map of the sites: coordinates when given, else a
# Kamada-Kawai layout of the graph; edges coloured by Gamma, or by their
# bootstrap frequency freq (from edgefreq()), over the edges of a graph to
# compare with (against), drawn grey and dashed.
plot.fithr_graph <- function(x, coord = NULL, freq = NULL, labels = TRUE, against = NULL,
                             which = c("fit", "stability"), parm = NULL, ...) {
  # A graph fit that chose k has the path of fithr() it was chosen from.
  if (check_choice(which, "which", c("fit", "stability")) == "stability")
    return(field_stability(x, parm, ...))
  d <- ncol(x$data)
  mapped <- !is.null(coord)
  if (mapped) {
    coord <- check_coord(coord)
    if (nrow(coord) != d)
      stop_arg("`coord` must have one row per variable (", d, "), not ", nrow(coord))
  } else {
    coord <- igraph::layout_with_kk(x$graph, weights = sqrt(x$edges$Gamma))
  }
  m <- nrow(x$edges)
  if (!is.null(freq) && (!is.numeric(freq) || length(freq) != m || anyNA(freq) ||
                         any(freq < 0 | freq > 1)))
    stop_arg("`freq` must be edgefreq() of this fit: ", m, " shares in [0, 1], not ",
             show_value(freq))
  ref <- if (!is.null(against)) check_graph(against, d, colnames(x$data), "against")
  if (identical(ref, "tree")) stop_arg("`against` must be a graph, not \"tree\"")
  val <- if (is.null(freq)) x$edges$Gamma else freq
  pal <- grDevices::hcl.colors(40L, if (is.null(freq)) "YlOrRd" else "Blues 3", rev = !is.null(freq))
  zl <- if (is.null(freq)) range(val) else c(0, 1)
  idx <- if (diff(zl) > 0) 1L + floor(39.999 * (val - zl[1L]) / diff(zl)) else rep(20L, m)
  op <- graphics::par(no.readonly = TRUE)
  on.exit(graphics::par(op))
  graphics::layout(matrix(1:2, 1L), widths = c(1, graphics::lcm(3)))
  graphics::plot(coord, type = "n", asp = 1, xlab = "", ylab = "", axes = mapped, main = paste0(
                     "Huesler-Reiss ", if (x$tree) "tree" else "graph", ", edges by ",
                     if (is.null(freq)) "Gamma" else "bootstrap frequency"), ...)
  if (!is.null(ref))
    graphics::segments(coord[ref[, 1L], 1L], coord[ref[, 1L], 2L], coord[ref[, 2L], 1L],
                       coord[ref[, 2L], 2L], col = "grey50", lty = 2, lwd = 5)
  graphics::segments(coord[x$edges$i, 1L], coord[x$edges$i, 2L], coord[x$edges$j, 1L],
                     coord[x$edges$j, 2L], col = pal[idx], lwd = 3)
  graphics::points(coord, pch = 21, bg = "white", cex = if (labels) 2 else 1)
  if (labels) {
    nm <- colnames(x$data)
    graphics::text(coord, if (is.null(nm)) as.character(seq_len(d)) else nm, cex = 0.6)
  }
  graphics::par(mar = c(5, 0.5, 4, 3.5))
  z <- seq(zl[1L], zl[2L] + (diff(zl) == 0), length.out = 41L)
  graphics::image(1, z[-41L] / 2 + z[-1L] / 2, matrix(seq_len(40L), 1L), col = pal,
                  axes = FALSE, xlab = "", ylab = "")
  graphics::axis(4, las = 1)
  graphics::mtext(if (is.null(freq)) "Gamma" else "frequency", side = 3, line = 0.5)
  invisible(x)
}

# Exact simulation of the Huesler-Reiss tree by extremal functions, as
# rhr(), with the Gaussian vector W - W_j of site j drawn along the tree:
# W is a random walk from vertex 1 with independent N(0, Gamma_e)
# increments on the edges, so Var(W_a - W_b) is the sum of Gamma_e along
# the path from a to b, the tree's Gamma_ab, whatever the root; and
# W - W_j is centred Gaussian with that variogram and zero at j, the law
# rhr() draws from Sigma_j.  A draw costs O(d) instead of rhr()'s
# decomposition of Sigma_j for every site.
rhrtree <- function(n, tree, Gamma) {
  check_n(n)
  t <- check_tree(tree, Gamma)
  d <- t$d
  w <- tree_walk(d, t$e[, 1L], t$e[, 2L], t$g)
  extremal_functions(n, d, function(j) {
    gj <- tree_column(w, j)
    function(m) {
      W <- matrix(0, m, d)
      for (v in w$levels)
        W[, v] <- W[, w$parent[v], drop = FALSE] +
          matrix(stats::rnorm(m * length(v)), m) * rep(sqrt(w$g[v]), each = m)
      W - W[, j] - rep(gj / 2, each = m)
    }
  })
}

# The tree rooted at vertex 1, by depth: each vertex's parent, the Gamma
# of the edge to its parent, the vertices at each depth (root excluded),
# and D_v = Gamma_1v, the sum along the path from the root.
tree_walk <- function(d, i, j, g) {
  a <- c(i, j); b <- c(j, i); ga <- c(g, g)
  parent <- integer(d); gv <- numeric(d); depth <- rep(NA_integer_, d)
  depth[1L] <- 0L
  front <- 1L
  while (length(front)) {
    s <- a %in% front & is.na(depth[b])
    new <- b[s]
    parent[new] <- a[s]; gv[new] <- ga[s]; depth[new] <- depth[a[s]] + 1L
    front <- new
  }
  levels <- unname(split(seq_len(d)[-1L], depth[-1L]))
  D <- numeric(d)
  for (v in levels) D[v] <- D[parent[v]] + gv[v]
  list(parent = parent, g = gv, levels = levels, D = D)
}

# Column j of the tree's Gamma: Gamma_ij = D_i + D_j - 2 D_c, c the last
# common vertex of the paths from the root to i and to j.
tree_column <- function(w, j) {
  on <- logical(length(w$D))
  v <- j
  while (v > 0L) { on[v] <- TRUE; v <- w$parent[v] }
  Dc <- numeric(length(w$D))
  for (v in w$levels) Dc[v] <- ifelse(on[v], w$D[v], Dc[w$parent[v]])
  w$D + w$D[j] - 2 * Dc
}
