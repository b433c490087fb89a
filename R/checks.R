# Argument checks shared by the user-level functions.  Each names the
# argument and the rule it breaks, and shows what it was given.

stop_arg <- function(...) stop(paste0(...), call. = FALSE)

# What a value was, for a message: its first few elements on one line,
# strings quoted, with its class when it is not a number.
show_value <- function(v) {
  if (is.null(v)) return("NULL")
  if (is.list(v) && !is.data.frame(v)) return(paste0("a list of length ", length(v)))
  if (is.data.frame(v)) return(paste0("a data frame with ", ncol(v), " columns"))
  if (!length(v))
    return(if (is.matrix(v)) paste0("an empty ", nrow(v), " x ", ncol(v), " ", typeof(v), " matrix")
           else paste0("an empty ", class(v)[1L], " vector"))
  head <- utils::head(as.vector(v), 3L)
  s <- if (is.character(head)) paste0('"', head, '"')
       else vapply(head, function(h) format(h, digits = 6L), "")
  s <- paste(s, collapse = ", ")
  if (length(v) > 3L) s <- paste0(s, ", ... (", length(v), " values)")
  else if (length(v) > 1L) s <- paste0(s, " (", length(v), " values)")
  if (!is.numeric(v)) s <- paste0(class(v)[1L], " ", s)
  s
}

# "1 pair", "3 pairs": a count with its noun.
counted <- function(n, noun) paste0(n, " ", noun, if (n != 1) "s")

# A numeric vector.  A logical vector of NAs counts as numeric NA, as in
# base R's arithmetic; other logicals and strings are refused.
check_numeric <- function(v, name) {
  if (is.logical(v) && all(is.na(v))) return(as.double(v))
  if (!is.numeric(v))
    stop_arg("`", name, "` must be numeric, not ", show_value(v))
  v
}

# Non-negative numbers, NA allowed; -0 becomes +0, the same point of the
# domain, so that the routines see no signed zero.
check_nonneg <- function(v, name) {
  v <- check_numeric(v, name)
  if (any(v < 0, na.rm = TRUE))
    stop_arg("`", name, "` must be non-negative; found ", format(min(v, na.rm = TRUE)))
  as.double(v) + 0
}

# One number, not NA, in [lo, hi] (Inf allowed only if hi is Inf), and a
# whole number if whole = TRUE.
check_scalar <- function(v, name, lo = -Inf, hi = Inf, whole = FALSE, rule = NULL,
                         lo_open = FALSE) {
  ok <- is.numeric(v) && length(v) == 1L && !is.na(v) &&
    (if (lo_open) v > lo else v >= lo) && v <= hi &&
    (!whole || is.finite(v) && v == trunc(v))
  if (!ok) {
    if (is.null(rule)) {
      rule <- paste0("a single ", if (whole) "whole number" else "number",
                     if (is.finite(lo) && is.finite(hi)) paste0(" in ", lo, "..", hi)
                     else if (is.finite(lo)) paste0(if (lo_open) " > " else " >= ", lo)
                     else if (is.finite(hi)) paste0(" <= ", hi))
    }
    stop_arg("`", name, "` must be ", rule, ", not ", show_value(v))
  }
  v
}

# Vectors recycled to a common length, where each has length 1 or the
# longest; other lengths are an error rather than a silent partial recycle.
check_recycle <- function(args) {
  len <- lengths(args)
  m <- if (any(len == 0L)) 0L else max(len)
  bad <- len != 1L & len != m
  if (m > 0L && any(bad))
    stop_arg(paste0("`", names(args), "`", collapse = ", "), " have lengths ",
             paste(len, collapse = ", "), "; each must be 1 or the longest (", m, ")")
  lapply(args, rep_len, length.out = m)
}

# k: one whole number in 1..n.
check_k <- function(k, n) {
  k <- check_scalar(k, "k", 1, n, whole = TRUE,
                    rule = paste0("a single whole number in 1..n (here n = ", n, ")"))
  as.integer(k)
}

# floor(n u), the observations at or below the u quantile, for the u the
# user wrote: the product n u rounds below an integer it equals in exact
# arithmetic (100 * 0.29 is 28.999999999999996), and is then taken as that
# integer.
below_u <- function(n, u) {
  p <- n * u
  m <- round(p)
  ifelse(abs(p - m) <= 4 * .Machine$double.eps * p, m, floor(p))
}

# k of a field fit, given as k or as the threshold's probability u: the
# observations above the u quantile, k = n - floor(n u), as fitmargins
# counts them.  NULL when neither is given: k is then chosen.
check_k_u <- function(k, u, n) {
  if (!is.null(k) && !is.null(u))
    stop_arg("give the threshold as `k` or as `u`, not both: k = ", show_value(k), ", u = ",
             show_value(u))
  if (!is.null(u)) {
    if (!is.numeric(u) || length(u) != 1L || is.na(u) || u <= 0 || u >= 1 || n - below_u(n, u) < 1)
      stop_arg("`u` must be a single probability strictly between 0 and 1 that leaves at ",
               "least one of the n = ", n, " observations above it, not ", show_value(u))
    return(as.integer(n - below_u(n, u)))
  }
  if (!is.null(k)) check_k(k, n)
}

# k for an estimate: whole numbers in 1..n, sorted, without repeats.
check_ks <- function(k, n) {
  if (!is.numeric(k) || !length(k) || anyNA(k) || any(!is.finite(k)) || any(k != trunc(k)) ||
      any(k < 1 | k > n))
    stop_arg("`k` must hold whole numbers in 1..n (here n = ", n, "), not ", show_value(k))
  sort(unique(as.integer(k)))
}

ties_methods <- c("expected", "average", "first", "last", "random", "min", "max")

check_ties <- function(ties.method) {
  if (!is.character(ties.method) || length(ties.method) != 1L ||
      !(ties.method %in% ties_methods))
    stop_arg("`ties.method` must be one of ",
             paste0('"', ties_methods, '"', collapse = ", "), ", not ",
             show_value(ties.method))
  ties.method
}

# level and R of a bootstrap confidence interval.
check_boot <- function(level, R) {
  if (!is.numeric(level) || length(level) != 1L || is.na(level) || !(level > 0 && level < 1))
    stop_arg("`level` must be a single number between 0 and 1, not ", show_value(level))
  as.integer(check_scalar(R, "R", 2, 1e7, whole = TRUE, rule = "a single whole number >= 2"))
}

# As check_boot, with R = 0 for no bootstrap: the model's value alone,
# its intervals NA.
check_boot_none <- function(level, R) {
  none <- is.numeric(R) && length(R) == 1L && !is.na(R) && R == 0
  R <- check_boot(level, if (none) 2L else R)
  if (none) 0L else R
}

check_cores <- function(cores) {
  as.integer(check_scalar(cores, "cores", 1, 1024, whole = TRUE,
                          rule = "a single whole number in 1..1024"))
}

# A single positive number, Inf allowed (a distance).
check_maxdist <- function(maxdist) {
  check_scalar(maxdist, "maxdist", 0, Inf, lo_open = TRUE, rule = "a single positive number")
}

# A column of data must vary: the ranks of a constant are all tied and
# its tail is undefined.
check_varies <- function(v, name) {
  top <- max(v)
  if (top == min(v)) stop_arg(name, " is constant (every value is ", format(top),
                              "): it has no upper tail")
  invisible(v)
}

# Sites: a numeric matrix with two columns and distinct rows.
check_coord <- function(coord) {
  if (is.data.frame(coord)) coord <- as.matrix(coord)
  if (!is.matrix(coord) || !is.numeric(coord) || ncol(coord) != 2L)
    stop_arg("`coord` must be a numeric matrix with two columns (x and y of each site)")
  if (anyNA(coord) || any(!is.finite(coord)))
    stop_arg("`coord` must hold finite coordinates")
  if (nrow(coord) < 2L)
    stop_arg("`coord` must hold at least 2 sites, not ", nrow(coord))
  dup <- which(duplicated(coord))
  if (length(dup))
    stop_arg("`coord` has duplicate sites: row ", dup[1], " repeats an earlier row")
  storage.mode(coord) <- "double"
  coord
}

# The most rows of an R matrix: a simulation returns one row per draw.
check_n <- function(n) {
  check_scalar(n, "n", 0, whole = TRUE)
  if (n > .Machine$integer.max)
    stop_arg("`n` must be at most ", .Machine$integer.max,
             " (the most rows an R matrix can have), not ", show_value(n))
  n
}

# Sigma's smallest eigenvalue against its largest: below this, Sigma^-1 and
# the variogram h' Sigma^-1 h carry relative errors of eps / ratio > 2e-8.
sigma_min_ratio <- 1e-8

# Sigma: a symmetric positive definite 2 x 2 matrix.  Definiteness is
# judged on Sigma scaled to unit size, so that tiny or huge but
# well-conditioned matrices pass (det() would under- or overflow); a
# nearly singular one is refused by its condition number, not its size.
check_sigma <- function(Sigma) {
  if (!is.matrix(Sigma) || !is.numeric(Sigma) || any(dim(Sigma) != 2L) || anyNA(Sigma) ||
      any(!is.finite(Sigma)))
    stop_arg("`Sigma` must be a finite numeric 2 x 2 matrix")
  s <- max(abs(Sigma))
  if (s == 0 || abs(Sigma[1, 2] - Sigma[2, 1]) > 1e-12 * s)
    stop_arg(if (s == 0) "`Sigma` must be positive definite" else "`Sigma` must be symmetric")
  S <- Sigma / s
  if (S[1, 1] <= 0 || S[1, 1] * S[2, 2] - S[1, 2] * S[2, 1] <= 1e-14 * S[1, 1] * S[2, 2])
    stop_arg("`Sigma` must be positive definite")
  ev <- eigen(S, symmetric = TRUE, only.values = TRUE)$values
  if (ev[2L] < sigma_min_ratio * ev[1L])
    stop_arg("`Sigma` must be well conditioned (smallest / largest eigenvalue >= ",
             sigma_min_ratio, "), not nearly singular: its eigenvalues are ",
             show_value(ev * s))
  Sigma
}

# Percentile intervals of each column of the replicates, in the rows.
percentile_ci <- function(reps, level, rows) {
  probs <- c((1 - level) / 2, (1 + level) / 2)
  ci <- t(apply(reps, 2L, stats::quantile, probs = probs, names = FALSE, na.rm = TRUE))
  dimnames(ci) <- list(rows, ci_names(level))
  ci
}

ci_names <- function(level) {
  probs <- c((1 - level) / 2, (1 + level) / 2)
  paste(format(100 * probs, trim = TRUE, scientific = FALSE, digits = 3), "%")
}

# A text progress bar in an interactive session, else NULL.
progress_bar <- function(R) if (interactive()) utils::txtProgressBar(max = R, style = 3)

# A data frame as a numeric matrix, every column numeric: as.matrix() would
# turn a logical column into 0/1 (a variable with two values and no tail)
# and a factor into text, neither of which should pass as measurements.  A
# column of NA alone is numeric here, as check_numeric takes it.
frame_numeric <- function(data, name) {
  if (!is.data.frame(data)) return(data)
  for (j in seq_along(data)) {
    v <- data[[j]]
    if (!is.numeric(v) && !(is.logical(v) && all(is.na(v))))
      stop_arg("column ", j, " of `", name, "` must be numeric, not ", show_value(v))
  }
  as.matrix(data)
}

# Data at sites: a numeric matrix, a column per site; gaps (NA) allowed,
# but every site needs varying observations.
check_field_data <- function(data) {
  data <- frame_numeric(data, "data")
  if (!is.matrix(data) || !is.numeric(data))
    stop_arg("`data` must be a numeric matrix with a column per site")
  if (nrow(data) < 2L) stop_arg("`data` must have at least 2 observations (rows), not ", nrow(data))
  for (s in seq_len(ncol(data))) {
    v <- data[!is.na(data[, s]), s]
    if (length(v) < 2L) stop_arg("column ", s, " of `data` has fewer than 2 observations")
    check_varies(v, paste0("column ", s, " of `data`"))
  }
  data
}

# A cluster whose workers can all load merovane (asked once per call), so
# that a worker lacking it is named before any work is sent.
check_cluster <- function(cl) {
  if (is.null(cl)) return(invisible(cl))
  if (!inherits(cl, "cluster") || !length(cl))
    stop_arg("`cl` must be a cluster from parallel::makeCluster(), not ", show_value(cl))
  ok <- tryCatch(unlist(parallel::clusterCall(cl, function()
                   isTRUE(requireNamespace("merovane", quietly = TRUE)))),
                 error = function(e) stop_arg("`cl` does not answer: ", conditionMessage(e)))
  # The advice wraps .libPaths in a new function: .libPaths itself, sent to
  # a worker, arrives with a copy of its enclosing environment and sets the
  # path in that copy only.
  if (!all(ok))
    stop_arg("the workers of `cl` must be able to load merovane; worker",
             if (sum(!ok) > 1L) "s", " ", paste(which(!ok), collapse = ", "), " of ", length(cl),
             " cannot (set their library path, e.g. parallel::clusterCall(cl, ",
             "function(p) .libPaths(p), <path>))")
  invisible(cl)
}

# Pairs of sites: a two-column matrix of distinct site indices in 1..d,
# at least one row.
check_pairs <- function(pairs, d) {
  ij <- as.matrix(pairs)
  if (!is.matrix(ij) || !is.numeric(ij) || ncol(ij) != 2L || anyNA(ij) ||
      any(ij != trunc(ij)) || any(ij < 1 | ij > d) || any(ij[, 1L] == ij[, 2L]))
    stop_arg("`pairs` must be a two-column matrix of distinct site indices in 1..", d)
  if (!nrow(ij)) stop_arg("`pairs` must hold at least one pair of sites, not 0 rows")
  ij
}

# A Huesler-Reiss variogram matrix: square, symmetric, zero diagonal,
# non-negative and conditionally negative definite, that is -P Gamma P / 2
# positive semi-definite with P = I - 11'/d.
check_gamma <- function(Gamma) {
  if (!is.matrix(Gamma) || !is.numeric(Gamma) || nrow(Gamma) != ncol(Gamma) || nrow(Gamma) < 2L)
    stop_arg("`Gamma` must be a square numeric matrix with at least 2 rows")
  if (anyNA(Gamma) || any(!is.finite(Gamma))) stop_arg("`Gamma` must hold finite numbers")
  s <- max(abs(Gamma))
  if (any(abs(Gamma - t(Gamma)) > 1e-10 * s)) stop_arg("`Gamma` must be symmetric")
  if (any(diag(Gamma) != 0)) stop_arg("`Gamma` must have a zero diagonal")
  if (any(Gamma < 0)) stop_arg("`Gamma` must be non-negative")
  # Scaled to unit size, so that entries near the largest double do not
  # overflow in the centring.
  G1 <- if (s > 0) Gamma / s else Gamma
  if (min(eigen(gamma_to_sigma(G1), symmetric = TRUE, only.values = TRUE)$values) < -1e-10)
    stop_arg("`Gamma` must be conditionally negative definite (a variogram): ",
             "-P Gamma P / 2 with P = I - 11'/d has a negative eigenvalue")
  Gamma / 2 + t(Gamma) / 2
}

# Sigma = -P Gamma P / 2, P = I - 11'/d: Gamma with its rows and columns
# centred, O(d^2) rather than two matrix products.
gamma_to_sigma <- function(Gamma) {
  X <- Gamma - rowMeans(Gamma)
  -t(t(X) - colMeans(X)) / 2
}

# The threshold of each margin as a probability u (k = n (1 - u)
# observations above it): one for all margins or one each.
check_margin_u <- function(u, d) {
  if (!is.numeric(u) || !(length(u) %in% c(1L, d)) || anyNA(u) || any(u <= 0 | u >= 1))
    stop_arg("`u` must hold probabilities strictly between 0 and 1, one for all margins or ",
             "one per margin (", d, "), not ", show_value(u))
  rep_len(as.double(u), d)
}

# Observations per year: a single positive finite number.
check_npy <- function(npy) {
  check_scalar(npy, "npy", 0, lo_open = TRUE, rule = "a single positive number")
  if (!is.finite(npy)) stop_arg("`npy` must be a single positive number, not Inf")
  as.double(npy)
}

# Return periods in years: positive numbers.
check_period <- function(period) {
  if (!is.numeric(period) || !length(period) || anyNA(period) || any(!(period > 0)) ||
      any(!is.finite(period)))
    stop_arg("`period` must hold positive numbers of years, not ", show_value(period))
  as.double(period)
}

# A return period's probability per observation, 1/(period npy): a period
# of one observation or less has none below 1 (at most 1 where `upto1`,
# for a return level, whose probability 1 is the smallest observation).
period_prob <- function(period, npy, upto1 = FALSE) {
  p <- 1 / (period * npy)
  bad <- if (upto1) p > 1 else p >= 1
  if (any(bad))
    stop_arg("`period` must be ", if (upto1) "at least" else "longer than", " one observation, ",
             "1/npy = ", format(1 / npy, digits = 4),
             " years: ", format(period[bad][1L]), " years is a probability per observation of ",
             "1/(period npy) = ", format(p[bad][1L], digits = 4))
  p
}

# One of a function's named choices (the default, the vector of all of
# them, gives the first), refused with the list of choices.  The interval
# type of a field bootstrap is checked so before any replicate.
boot_types <- c("perc", "basic", "norm")
check_choice <- function(v, name, choices) {
  if (identical(v, choices)) return(choices[1L])
  if (!is.character(v) || length(v) != 1L || !(v %in% choices))
    stop_arg("`", name, "` must be one of ", paste0('"', choices, '"', collapse = ", "),
             ", not ", show_value(v))
  v
}

# The estimation method of a fit: the first choice when left at its
# default (the whole vector), else exactly one of the choices.
check_method <- function(method, choices = c("moment", "likelihood")) {
  if (identical(method, choices)) return(choices[1L])
  if (!is.character(method) || length(method) != 1L || !(method %in% choices))
    stop_arg("`method` must be one of ", paste0('"', choices, '"', collapse = ", "), ", not ",
             show_value(method))
  method
}

# The size of a bootstrap, named as the caller gave it.
check_reps <- function(R, name = "R") {
  as.integer(check_scalar(R, name, 2, 1e7, whole = TRUE, rule = "a single whole number >= 2"))
}

# The graph argument (named `name` in messages) as an edge matrix (i < j,
# rows sorted), for d variables named nm (or NULL).  "tree" stays "tree".
check_graph <- function(graph, d, nm, name = "graph") {
  arg <- paste0("`", name, "`")
  if (is.data.frame(graph) && ncol(graph) == 2L) graph <- as.matrix(graph)
  if (is.character(graph) && length(graph) == 1L && identical(graph, "tree")) return("tree")
  if (inherits(graph, "igraph")) {
    if (igraph::vcount(graph) != d)
      stop_arg(arg, " must have one vertex per column of `data` (", d, "), not ",
               igraph::vcount(graph))
    vn <- igraph::V(graph)$name
    e <- igraph::as_edgelist(graph, names = FALSE)
    if (!is.null(vn) && !is.null(nm)) {
      if (!setequal(vn, nm))
        stop_arg(arg, " has vertex names that are not the column names of `data`: ",
                 show_value(setdiff(vn, nm)))
      e <- matrix(match(vn[e], nm), ncol = 2L)
    }
  } else if (is.matrix(graph) && ncol(graph) == 2L && nrow(graph) >= 1L &&
             (is.numeric(graph) || is.character(graph))) {
    e <- graph
    if (is.character(e)) {
      if (is.null(nm) || !all(e %in% nm))
        stop_arg(arg, " names vertices that are not column names of `data`: ",
                 show_value(if (is.null(nm)) e else setdiff(e, nm)))
      e <- matrix(match(e, nm), ncol = 2L)
    } else {
      bad <- is.na(e) | e != trunc(e) | e < 1 | e > d
      if (any(bad))
        stop_arg(arg, " edges must be whole numbers in 1..", d, " (columns of `data`), not ",
                 show_value(e[bad]))
    }
  } else {
    stop_arg(arg, " must be \"tree\", an igraph object or a two-column matrix of edges, not ",
             show_value(graph))
  }
  storage.mode(e) <- "integer"
  if (any(e[, 1L] == e[, 2L]))
    stop_arg(arg, " must have no loops: edge ", which(e[, 1L] == e[, 2L])[1L], " joins ",
             e[e[, 1L] == e[, 2L], 1L][1L], " to itself")
  e <- cbind(pmin(e[, 1L], e[, 2L]), pmax(e[, 1L], e[, 2L]))
  dup <- which(duplicated(e))
  if (length(dup))
    stop_arg(arg, " has repeated edges: edge ", dup[1L], " repeats ", e[dup[1L], 1L], "-",
             e[dup[1L], 2L])
  if (!igraph::is_connected(edge_graph(e, d))) {
    # A tree's d - 1 distinct edges that leave its d vertices apart close
    # a cycle.
    nc <- igraph::components(edge_graph(e, d))$no
    if (name == "tree")
      stop_arg(arg, " must be a tree, but its edges close a cycle: its ", nrow(e), " edges on ", d,
               " vertices leave ", nc, " components")
    stop_arg(arg, " must be connected: its ", nrow(e), " edges leave ", nc, " components")
  }
  e[order(e[, 1L], e[, 2L]), , drop = FALSE]
}

# The tree of rhrtree(): an igraph object or a two-column numeric matrix
# of d - 1 edges joining the vertices 1..d, connected (so a tree), and its
# edges' Gamma, one each in the order of the edges.
check_tree <- function(tree, Gamma) {
  if (is.data.frame(tree) && ncol(tree) == 2L) tree <- as.matrix(tree)
  if (inherits(tree, "igraph")) {
    d <- igraph::vcount(tree)
    e <- igraph::as_edgelist(tree, names = FALSE)
    if (!nrow(e))
      stop_arg("`tree` must have at least one edge (a tree on d >= 2 vertices has d - 1), not ",
               "an igraph object without edges")
  } else if (is.matrix(tree) && is.numeric(tree) && ncol(tree) == 2L && nrow(tree) >= 1L) {
    e <- tree
    d <- nrow(e) + 1L
    bad <- is.na(e) | e != trunc(e) | e < 1 | e > d
    if (any(bad))
      stop_arg("`tree` edges must be whole numbers in 1..", d, " (d - 1 edges join d ",
               "vertices), not ", show_value(e[bad]))
  } else if (is.matrix(tree) && is.numeric(tree) && ncol(tree) == 2L) {
    stop_arg("`tree` must have at least one edge (a tree on d >= 2 vertices has d - 1), not ",
             show_value(tree))
  } else {
    stop_arg("`tree` must be an igraph object or a two-column numeric matrix of edges, not ",
             show_value(tree))
  }
  if (nrow(e) != d - 1L)
    stop_arg("`tree` must have d - 1 = ", d - 1L, " edges for its ", d, " vertices, not ",
             nrow(e))
  check_graph(e, d, NULL, "tree")
  if (!is.numeric(Gamma) || length(Gamma) != nrow(e) || anyNA(Gamma) ||
      any(!is.finite(Gamma) | Gamma < 0))
    stop_arg("`Gamma` must be ", nrow(e), " finite non-negative number",
             if (nrow(e) > 1L) "s", ", one per edge of `tree`, not ", show_value(Gamma))
  storage.mode(e) <- "integer"
  list(d = d, e = e, g = as.numeric(Gamma))
}

# The parm argument of a confint() with a fixed set of parameters, as
# match.arg(several.ok = TRUE) reads it (partial names; NULL the first),
# except that a name matching none of them is an error instead of being
# dropped while another matches.
match_parm <- function(parm, choices) {
  if (is.null(parm) || identical(parm, choices)) return(match.arg(parm, choices, several.ok = TRUE))
  i <- if (is.character(parm) && length(parm)) pmatch(parm, choices, duplicates.ok = TRUE) else NA
  if (anyNA(i))
    stop_arg("`parm` must name parameters of the fit, among ",
             paste0("\"", choices, "\"", collapse = ", "), ", not ", show_value(parm))
  choices[i]
}

# The parm argument of confint(): names of entries of coef(fit), all by
# default.
check_parm <- function(parm, est) {
  if (is.null(parm)) return(names(est))
  if (!all(parm %in% names(est)))
    stop_arg("`parm` must name entries of coef(fit), such as \"", names(est)[1L], "\"")
  parm
}

# The kind of a confidence interval, `type`, the same name and values in
# every confint() method: the bootstrap's "perc", "basic" or "norm", or
# "wald" from an asymptotic standard error where a fit has one.  The old
# `method` of the bivariate fits ("boot" or "wald") still works, with a
# warning.  choices: the kinds this fit offers, the first the default.
ci_types <- c("perc", "basic", "norm", "wald")
check_ci_type <- function(type, method = NULL, choices = ci_types) {
  if (!is.null(method)) {
    warning("`method` is deprecated: the kind of interval is `type`, as in every confint() ",
            "of the package (\"boot\" is type = \"perc\")", call. = FALSE)
    if (!is.character(method) || length(method) != 1L || !(method %in% c("boot", "wald")))
      stop_arg("`method` must be \"boot\" or \"wald\", not ", show_value(method))
    return(if (method == "boot") "perc" else "wald")
  }
  if (identical(type, ci_types) || identical(type, choices)) return(choices[1L])
  if (identical(type, "wald") && !("wald" %in% choices))
    stop_arg("`type` = \"wald\" needs an asymptotic standard error, which this fit does not ",
             "have; use one of ", paste0('"', choices, '"', collapse = ", "))
  check_choice(type, "type", choices)
}

# u, the threshold as a probability, beside k in the bivariate calls:
# k = n - floor(n u), the observations above the u quantile.  NULL: k as
# given (missing when neither is).
check_k_or_u <- function(k, u, n) {
  if (is.null(u)) return(k)
  if (!is.null(k))
    stop_arg("give the threshold as `k` or as `u`, not both: k = ", show_value(k), ", u = ",
             show_value(u))
  check_k_u(NULL, u, n)
}

# The k of a call that needs one: k, or k from u.
k_of <- function(k, u, n) {
  k <- check_k_or_u(k, u, n)
  if (is.null(k)) stop_arg("give the threshold as `k` (the number of upper order statistics) ",
                           "or as `u` (a probability)")
  k
}

# The estimation method of fitev2 and ev2choice.
check_ev2_method <- function(method) {
  ok <- c("moment", "likelihood")
  if (identical(method, ok)) return("moment")
  if (!is.character(method) || length(method) != 1L || !(method %in% ok))
    stop_arg("`method` must be \"moment\" or \"likelihood\", not ", show_value(method))
  method
}

# The bias correction of fitsmith2 and its second-order index: rho in
# -2..-0.2, the range it is estimated over, or NA to estimate it.  The
# likelihood refit has no correction.
check_bias <- function(bias, rho, method) {
  bias <- check_choice(bias, "bias", c("none", "corrected", "aggregated"))
  est <- (is.logical(rho) || is.numeric(rho)) && length(rho) == 1L && is.na(rho)
  if (!est && !(is.numeric(rho) && length(rho) == 1L && !is.na(rho) &&
                rho >= -bias_tau_range[2L] && rho <= -bias_tau_range[1L]))
    stop_arg("`rho` must be a single number in ", -bias_tau_range[2L], "..",
             -bias_tau_range[1L], " or NA (estimated), not ", show_value(rho))
  if (bias != "none" && identical(method, "likelihood"))
    stop_arg("`bias` = \"", bias, "\" corrects the moment estimator; the likelihood ",
             "method has no correction: use bias = \"none\"")
  # Without a correction rho has no role.  A number other than the default
  # is one the caller chose, lost unseen; NA (estimate it) names none.
  if (bias == "none" && !est && rho != rho_default)
    warning("`rho` = ", format(rho), " is ignored: it is the second-order index of a bias ",
            "correction, and bias = \"none\" makes none; give bias = \"corrected\" or ",
            "\"aggregated\" to use it", call. = FALSE)
  bias
}
# The default rho of the fits: that of every max-stable pair.
rho_default <- -1

# The standard error of a corrected fit: at the given rho, or that of the
# fit with rho estimated (which only a correction with rho given can take).
check_rho_se <- function(rho.se, bias, rho) {
  rho.se <- check_choice(rho.se, "rho.se", c("given", "estimated"))
  if (rho.se == "estimated" && (bias == "none" || is.na(rho)))
    stop_arg("`rho.se` = \"estimated\" gives a correction with rho given the standard error ",
             "of the fit with rho estimated; ",
             if (bias == "none") "use a `bias`" else "with rho = NA it is already the estimated one")
  rho.se
}

# The correction's path runs from k = 10 to n/4: it needs n/4 >= 20.
check_bias_n <- function(n) {
  if (n < bias_min_n)
    stop_arg("`bias` needs at least ", bias_min_n, " pairs, for a path of k from 10 to n/4 ",
             "to fit the second-order term on, not ", n)
}
