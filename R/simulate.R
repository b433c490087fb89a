# New samples from a fitted model, by the exact simulators: stats'
# simulate() for every fit.  The dependence fits describe the tail on the
# unit Frechet scale; with `margins` (fitmargins()) the samples are mapped
# to the data's units through the fitted marginal distributions,
# x = F^-1(exp(-1/z)).

# The seed handling of stats' simulate methods: `seed` sets the stream for
# this call only, and the result carries the stream's state.
with_seed <- function(seed, expr) {
  if (!exists(".Random.seed", envir = globalenv(), inherits = FALSE)) stats::runif(1)
  if (is.null(seed)) {
    state <- get(".Random.seed", envir = globalenv())
  } else {
    old <- get(".Random.seed", envir = globalenv())
    on.exit(assign(".Random.seed", old, envir = globalenv()))
    set.seed(seed)
    state <- structure(seed, kind = as.list(RNGkind()))
  }
  structure(expr, seed = state)
}

# nsim samples of n rows from draw(n), each mapped to the data scale when
# margins are given; a list named sim_1, sim_2, ...
simulate_fit <- function(draw, nsim, seed, n, margins, names) {
  check_scalar(nsim, "nsim", 1, whole = TRUE)
  check_scalar(n, "n", 1, whole = TRUE)
  if (!is.null(margins)) {
    check_margins(margins)
    if (length(margins$margins) != length(names))
      stop_arg("`margins` must have one margin per variable of the fit (", length(names),
               "), not ", length(margins$margins))
    check_margin_order(margins, names)
    names <- margins$names
  }
  with_seed(seed, {
    out <- lapply(seq_len(nsim), function(i) {
      z <- draw(n)
      if (!is.null(margins)) z <- qmargins(z, margins, scale = "frechet")
      colnames(z) <- names
      z
    })
    names(out) <- paste0("sim_", seq_len(nsim))
    out
  })
}

fit_names <- function(data) {
  if (!is.null(colnames(data))) colnames(data) else paste0("x", seq_len(ncol(data)))
}

# A pair's variables: the columns' names it was given (as its print and
# margins read them), else x and y.
pair_names <- function(object) if (is.null(object$vars)) c("x", "y") else object$vars

simulate.fitsmith2 <- function(object, nsim = 1, seed = NULL, which.k = NULL, n = object$n,
                               margins = NULL, ...) {
  a <- object$a[object$k == pick_k(object, which.k)]
  if (!is.null(margins)) check_margin_order(margins, object$vars)
  simulate_fit(function(m) rsmith2(m, a), nsim, seed, n, margins, pair_names(object))
}

simulate.fitsmith <- function(object, nsim = 1, seed = NULL, n = object$n, margins = NULL, ...) {
  simulate_fit(function(m) rsmith(m, object$coord, object$Sigma), nsim, seed, n, margins,
               fit_names(object$data))
}

simulate.fitbr <- function(object, nsim = 1, seed = NULL, n = object$n, margins = NULL, ...) {
  cf <- object$coefficients
  simulate_fit(function(m) rbr(m, object$coord, cf[["range"]], cf[["smooth"]]), nsim, seed, n,
               margins, fit_names(object$data))
}

simulate.fithr <- function(object, nsim = 1, seed = NULL, n = object$n, margins = NULL, ...) {
  G <- unname(object$Gamma)
  simulate_fit(function(m) rhr(m, G), nsim, seed, n, margins, fit_names(object$data))
}

# A graph fit: a tree along its edges (rhrtree), any other graph from its
# completed Gamma.
simulate.fithr_graph <- function(object, nsim = 1, seed = NULL, n = object$n, margins = NULL,
                                 ...) {
  e <- object$edges
  draw <- if (object$tree) function(m) rhrtree(m, cbind(e$i, e$j), e$Gamma)
          else function(m) rhr(m, unname(object$Gamma))
  simulate_fit(draw, nsim, seed, n, margins, fit_names(object$data))
}
