# Uncertainty of the bivariate fit: the bootstrap over pairs, confidence
# intervals, and joint exceedance probabilities with their intervals.

# Nonparametric bootstrap over pairs.  A replicate resamples the n pairs
# with replacement, ranks them again and solves for a at every k (with the
# tabulated M).
#
# Only the replicate's tail matters, and its tail is drawn from the
# original sample's: with C the original pairs with x or y among the c
# largest, the multiplicities of C in a resample are multinomial, drawn
# exactly as T ~ Binomial(n, |C|/n) draws spread uniformly over C.  For
# ties methods that depend only on the values, a pair's rank in the
# resample follows from the multiplicities of the pairs above it, and the
# resample's integral is (1/k) sum_p w_p term_p: O(c) work per replicate
# instead of O(n).  When the multiplicities in C fall short of the
# largest k (rarely), or ties are broken by position, the replicate is
# drawn in full; either way it has the distribution of a plain resample.
boot_setup <- function(x, y, K, ties) {
  n <- length(x)
  depth <- min(n, ceiling(K + 8 * sqrt(K) + 32))
  fast <- ties %in% c("expected", "average", "min", "max") && 2 * depth < n
  if (!fast) return(list(fast = FALSE, x = x, y = y, n = n, K = K, ties = ties))
  rx <- rank_top(x, depth, "max"); ry <- rank_top(y, depth, "max")
  cand <- sort(unique(c(attr(rx, "top"), attr(ry, "top"))), method = "radix")
  side <- function(v, inside) {
    # Candidates on this side in decreasing order of value, with their
    # groups of equal values.
    idx <- which(inside)
    o <- idx[order(v[idx], decreasing = TRUE, method = "radix")]
    s <- v[o]
    first <- c(TRUE, s[-1L] != s[-length(s)])
    list(o = o, end = c(which(first)[-1L] - 1L, length(s)), group = cumsum(first),
         untied = all(first))
  }
  list(fast = TRUE, n = n, K = K, ties = ties, cand = cand,
       sx = side(x[cand], rx[cand] > n - depth), sy = side(y[cand], ry[cand] > n - depth),
       x = x, y = y)
}

# Ranks of the candidates in a resample with multiplicities w; NULL when
# the candidates hold fewer than K draws, so that ranks at the edge of
# the tail are unknown.
weighted_ranks <- function(sd, w, n, K, ties) {
  wo <- w[sd$o]
  cw <- cumsum(wo)
  total <- cw[length(cw)]
  if (total < K) return(NULL)
  if (sd$untied) {
    # Each group is one candidate: its draws and those above it.
    top <- n - cw + wo; size <- wo
  } else {
    Wend <- cw[sd$end]
    Wg <- diff(c(0, Wend))                  # draws per group of equal values
    above <- Wend - Wg                      # draws with a larger value
    top <- n - above[sd$group]; size <- Wg[sd$group]
  }
  # Candidates of the other side only: below every candidate here, so at
  # most n - total <= n - K, outside every tail; rank 1 stands for them.
  r <- rep.int(1, length(w))
  r[sd$o] <- switch(ties, max = top, min = , expected = top - size + 1,
                    average = top - (size - 1) / 2)
  if (ties != "expected") return(list(r = r))
  h <- r
  h[sd$o] <- top
  list(r = r, h = h)
}

# One replicate's tail: ranks r1, r2 of distinct pairs with multiplicities w.
boot_draw <- function(bs) boot_tail(bs, boot_resample(bs))

# A replicate's random part, drawn in this session: the multiplicities w
# of the candidates, or the indices i of a full resample when the
# candidates hold fewer than K draws on a side (or ties need positions).
# boot_tail() turns it into the replicate's tail without drawing, so that
# a cluster computes the tails of the draws made here.
boot_resample <- function(bs) {
  n <- bs$n
  if (bs$fast) {
    s <- length(bs$cand)
    T <- stats::rbinom(1L, n, s / n)
    w <- tabulate(sample.int(s, T, replace = TRUE), s)
    if (sum(w[bs$sx$o]) >= bs$K && sum(w[bs$sy$o]) >= bs$K) return(list(w = w))
  }
  list(i = sample.int(n, n, replace = TRUE))
}

boot_tail <- function(bs, s) {
  n <- bs$n
  if (!is.null(s$w)) {
    w <- s$w
    r1 <- weighted_ranks(bs$sx, w, n, bs$K, bs$ties)
    r2 <- weighted_ranks(bs$sy, w, n, bs$K, bs$ties)
    keep <- w > 0
    # o1, o2: the drawn pairs of each side in decreasing order of value.
    at <- cumsum(keep)
    side <- function(o) at[o[keep[o]]]
    return(list(r1 = r1$r[keep], r2 = r2$r[keep], h1 = r1$h[keep], h2 = r2$h[keep],
                w = w[keep], n = n, o1 = side(bs$sx$o), o2 = side(bs$sy$o)))
  }
  x <- bs$x[s$i]; y <- bs$y[s$i]
  # A resample constant in a column (only for tiny n) has no tail.
  if (x[1L] == max(x) && x[1L] == min(x) || y[1L] == max(y) && y[1L] == min(y)) return(NULL)
  tail <- rank_tail(x, y, bs$K, bs$ties)
  c(tail, list(w = rep(1, length(tail$r1))))
}

# The integral of lhat over the unit square for a weighted tail: the
# routine's terms, each counted w times.
stdf_weighted <- function(d, k) {
  n <- d$n
  mu <- if (is.null(d$h1)) pmin((n + 0.5 - d$r1) / k, 1) else mean_min_u(d$r1, d$h1, n, k)
  mv <- if (is.null(d$h2)) pmin((n + 0.5 - d$r2) / k, 1) else mean_min_u(d$r2, d$h2, n, k)
  sum(d$w * (1 - mu * mv)) / k
}

# The same for every k, each from its own tail.  With "expected" ties the
# draws take every rank above n - k once on average over tie-breaking, so
# that sum_i w_i (1 - E min(u_i, 1)) = (1/k) sum_{j=1}^{k} (j - 1/2) = k/2
# for each variable, and
#   int int lhat = 1 - (1/k^3) sum_i w_i D1_i D2_i,
# with D = k (1 - E min(u, 1)): over a tied group of ranks lo..hi (g of
# them) and c = n - k, D = (lo + hi)/2 - c - 1/2 when lo > c, and
# (hi - c)^2 / (2 g) when the group straddles c.  The sum runs over the
# pairs in both tails only, a prefix of the pairs sorted down by the smaller
# of their two highest ranks, O(1) per k beyond one sort per replicate.
# Other ties methods sum every pair of the tail at each k.
stdf_weighted_ks <- function(d, ks, ties) {
  if (ties != "expected") return(vapply(ks, function(k) stdf_weighted(d, k), 0))
  n <- d$n
  h1 <- if (is.null(d$h1)) d$r1 else d$h1
  h2 <- if (is.null(d$h2)) d$r2 else d$h2
  # Only pairs in both tails at the largest k ever count.
  up <- pmin(h1, h2)
  sel <- which(up > n - max(ks))
  o <- sel[order(up[sel], decreasing = TRUE, method = "radix")]
  h1 <- h1[o]; h2 <- h2[o]; lo1 <- d$r1[o]; lo2 <- d$r2[o]; w <- d$w[o]
  down <- -pmin(h1, h2)                        # increasing: a prefix has up > c
  # D = k + m with m = (lo + hi)/2 - 1/2 - n outside a straddling group:
  # sum w D1 D2 = sum w m1 m2 + k sum w (m1 + m2) + k^2 sum w over the
  # prefix, accumulated from the top (small terms first).
  m1 <- (lo1 + h1) / 2 - 0.5 - n; m2 <- (lo2 + h2) / 2 - 0.5 - n
  S0 <- cumsum(w); S1 <- cumsum(w * (m1 + m2)); S2 <- cumsum(w * m1 * m2)
  # The pairs of each side in decreasing order of value, as drawn or by
  # sorting, renumbered to the order above.  The group that straddles c
  # is the last of those above c: one per variable, found by bisection.
  m <- length(o)
  inv <- integer(length(up))
  inv[o] <- seq_len(m)
  byval <- function(dob, h) {
    if (is.null(dob)) return(order(h, decreasing = TRUE, method = "radix"))
    p <- inv[dob]
    p[p > 0L]
  }
  o1 <- byval(d$o1, h1); o2 <- byval(d$o2, h2)
  D1s <- -h1[o1]; D2s <- -h2[o2]
  straddle <- function(oo, Hd, lo, c) {
    p <- count_at_most(Hd, -c - 1)
    if (!p) return(integer(0))
    g <- oo[(count_at_most(Hd, Hd[p] - 1) + 1L):p]
    g[lo[g] <= c]
  }
  vapply(ks, function(k) {
    c <- n - k
    p <- count_at_most(down, -c - 1)
    if (!p) return(1)
    total <- S2[p] + k * S1[p] + k^2 * S0[p]
    s <- unique(c(straddle(o1, D1s, lo1, c), straddle(o2, D2s, lo2, c)))
    s <- s[s <= p]
    if (length(s)) {
      D1 <- m1[s] + k; D2 <- m2[s] + k
      t1 <- lo1[s] <= c; t2 <- lo2[s] <= c
      E1 <- D1; E2 <- D2
      E1[t1] <- (h1[s][t1] - c)^2 / (2 * (h1[s][t1] - lo1[s][t1] + 1))
      E2[t2] <- (h2[s][t2] - c)^2 / (2 * (h2[s][t2] - lo2[s][t2] + 1))
      total <- total + sum(w[s] * (E1 * E2 - D1 * D2))
    }
    1 - total / k^3
  }, 0)
}

# R replicates of a at each of ks (and of extra(tail) after them), a row
# per replicate.  The tails are drawn to the depth the largest k needs, so
# that a bootstrap at one k draws only that k's tail.  With a cluster of
# two or more workers the draws are made here, in the same order, and the
# workers turn them into estimates: the result is the serial one.
bootstrap_pairs <- function(object, R, ks = object$k, extra = NULL, depth = max(ks),
                            cl = NULL) {
  # A bias-corrected fit reads each replicate's path up to its grid's end.
  bs <- boot_setup(object$data[, 1L], object$data[, 2L], max(ks, depth, object$bias$grid),
                   object$ties.method)
  boot_map(bs, R, boot_replicate, cl, ks = ks, extra = extra,
           fit = list(bias = object$bias, n = object$n, k = object$k))
}

# One replicate's estimates from its tail d (corrected as the fit was).
boot_replicate <- function(d, ks, extra, ties, fit) {
  row <- if (is.null(d)) rep(NA_real_, length(ks))
         else solve_ends(boot_path(fit, d, ks, ties), ks, exact = FALSE, warn = FALSE)
  if (!is.null(extra)) row <- c(row, if (is.null(d)) NA else extra(d))
  row
}

# The rows f(d, ...) of R replicates, d each replicate's tail (NULL when
# it has none), as a matrix.  With a cluster of two or more workers the
# draws are made here, in the order of a serial run, and the workers turn
# them into tails and rows: the result is the serial one.  f gets the
# ties method as `ties`.
boot_map <- function(bs, R, f, cl = NULL, ...) {
  if (!is.null(cl) && length(cl) > 1L) {
    draws <- lapply(seq_len(R), function(b) boot_resample(bs))
    rows <- parallel::parLapply(cl, draws, boot_apply, bs = bs, stat = f, ties = bs$ties, ...)
    return(do.call(rbind, rows))
  }
  pb <- progress_bar(R)
  on.exit(if (!is.null(pb)) close(pb))
  reps <- NULL
  for (b in seq_len(R)) {
    row <- f(boot_tail(bs, boot_resample(bs)), ties = bs$ties, ...)
    if (is.null(reps)) reps <- matrix(NA_real_, R, length(row))
    reps[b, ] <- row
    if (!is.null(pb)) utils::setTxtProgressBar(pb, b)
  }
  reps
}

# R draws refitted, refit(draw(), ...) each, concatenated (the null
# statistics of gof(), the replicates of a bootstrap over rows).  Only the
# draws use the random stream, so with a cluster of two or more workers
# they are all made here, in the order of a serial run, and the workers
# refit them: the result is the serial one.  Serially each draw is
# dropped once it is refitted.
refit_draws <- function(R, draw, cl, ..., refit) {
  if (!is.null(cl) && length(cl) > 1L) {
    draws <- lapply(seq_len(R), function(b) draw())
    return(unlist(parallel::parLapply(cl, draws, refit, ...), use.names = FALSE))
  }
  unlist(lapply(seq_len(R), function(b) refit(draw(), ...)), use.names = FALSE)
}

# On a worker: a draw's row.  A function of the namespace, so that only
# its arguments travel (named stat: parLapply() would take f for its fun).
boot_apply <- function(s, bs, stat, ...) stat(boot_tail(bs, s), ...)

# A matrix of intervals that prints as one: the replicates stay available
# as attribute "replicates" without filling the screen.
# Intervals of the kind `type` (as confint takes it: "perc", "basic",
# "norm" or "wald"), with the print's caption as attribute "method".
ci_result <- function(ci, reps, level, type, ...) {
  structure(ci, replicates = reps, level = level, method = ci_label(type), type = type, ...,
            class = "merovane_ci")
}

print.merovane_ci <- function(x, digits = 4L, ...) {
  m <- x
  attributes(m) <- attributes(x)[c("dim", "dimnames")]
  print(m, digits = digits)
  reps <- attr(x, "replicates")
  cat(attr(x, "method"),
      if (!is.null(reps)) paste0(" from ", nrow(reps), " bootstrap replicates"), "\n", sep = "")
  invisible(x)
}

# Intervals for a at the chosen k (by default; every fitted k when k was
# given, the rows of coef(), or which.k = "all"): from the bootstrap over
# pairs, percentile (the default), basic or normal, or Wald intervals
# a +- z sigma(a)/sqrt(k) from the asymptotic normality of the estimator
# (Einmahl, Krajina and Segers, 2008); all cut at a = 0.
confint.fitsmith2 <- function(object, parm = c("a", "theta"), level = 0.95, R = 200L,
                              type = c("perc", "basic", "norm", "wald"), which.k = NULL,
                              cl = NULL, method, ...) {
  parm <- match_parm(parm, c("a", "theta"))
  type <- check_ci_type(type, if (!missing(method)) method)
  R <- check_boot(level, R)
  check_cluster(cl)
  ks <- fit_ks(object, which.k)
  j <- match(ks, object$k)
  tag <- function(p) if (length(ks) == 1L) p else paste0(p, "[k=", ks, "]")
  if (type == "wald") {
    z <- stats::qnorm((1 + level) / 2)
    ci <- cbind(pmax(object$a[j] - z * object$se[j], 0), object$a[j] + z * object$se[j])
    dimnames(ci) <- list(tag("a"), ci_names(level))
    reps <- NULL
  } else {
    reps <- bootstrap_pairs(object, R, ks, cl = cl)
    ci <- replicate_ci(reps, object$a[j], level, type, tag("a"), lower = 0)
  }
  # theta = 2 Phi(a/2) is increasing, so its intervals are those of a mapped.
  th <- theta_of(ci)
  rownames(th) <- tag("theta")
  # In the order asked for, as the other fits' confint().
  ci <- do.call(rbind, list(a = ci, theta = th)[parm])
  ci_result(ci, reps, level, type, k = ks)
}

ci_label <- function(type) {
  switch(type, perc = "percentile intervals", basic = "basic intervals",
         norm = "normal intervals", wald = "Wald intervals")
}

# Bootstrap intervals of each column of the replicates around the
# estimates est, as boot.ci() forms them: percentile; basic, 2 est minus
# the quantiles; normal, est minus the bootstrap bias +- z sd.  Missing
# replicates are left out; an infinite one makes the normal interval
# unbounded above.  Lower ends are cut at `lower`.
replicate_ci <- function(reps, est, level, type, rows, lower = -Inf) {
  if (type == "perc") {
    ci <- percentile_ci(reps, level, rows)
  } else if (type == "basic") {
    q <- percentile_ci(reps, level, rows)
    ci <- cbind(2 * est - q[, 2L], 2 * est - q[, 1L])
    ci[!is.finite(est), ] <- NA_real_
  } else {
    z <- stats::qnorm((1 + level) / 2)
    ci <- t(vapply(seq_along(est), function(c) {
      v <- reps[!is.na(reps[, c]), c]
      if (!length(v) || !is.finite(est[c])) return(c(NA_real_, NA_real_))
      if (any(!is.finite(v))) return(c(lower, Inf))
      m <- 2 * est[c] - mean(v)
      m + c(-1, 1) * z * stats::sd(v)
    }, numeric(2)))
  }
  ci[, 1L] <- pmax(ci[, 1L], lower)
  dimnames(ci) <- list(rows, ci_names(level))
  ci
}

# The bootstrap of the fields' fits: boot::boot() resamples the rows of
# the data (so the dependence between sites is kept) and refits with
# stat(d, rows, ...).  The resampling indices are drawn in this session,
# so a cluster changes where the refits run, not their results.
# boot() goes parallel only when ncpus > 1: a cluster of one worker runs
# here, with the same result.
run_boot <- function(data, stat, R, cl, args) {
  check_cluster(cl)
  statistic <- stat
  if (is.null(cl) || length(cl) < 2L) {
    tick <- boot_ticker(R)
    on.exit(tick(close = TRUE))
    inner <- stat
    stat <- function(...) { tick(); inner(...) }
  }
  call <- c(list(data, stat, R),
            if (!is.null(cl)) list(parallel = "snow", ncpus = length(cl), cl = cl), args)
  b <- do.call(boot::boot, call)
  # The call as do.call() made it holds every argument's value, cl
  # included, and the statistic may be wrapped by the ticker: the plain
  # ones keep a kept bootstrap small and the same whether a cluster ran it
  # or not.
  b$call <- quote(boot::boot(data, statistic, R))
  b$statistic <- statistic
  b
}

# A bootstrap expected to take longer than this shows a progress bar, in
# an interactive session or with options(merovane.progress = TRUE), and
# never with options(merovane.progress = FALSE).
boot_bar_seconds <- 3

# Counts the calls of a serial bootstrap's statistic: the first, on the
# data, is timed, and a bar follows the R replicates when R times it
# exceeds boot_bar_seconds.
boot_ticker <- function(R) {
  calls <- 0L; start <- NULL; pb <- NULL
  show <- isTRUE(getOption("merovane.progress", interactive()))
  function(close = FALSE) {
    if (close) { if (!is.null(pb)) base::close(pb); return(invisible()) }
    calls <<- calls + 1L
    if (!show) return(invisible())
    if (calls == 1L) start <<- proc.time()[["elapsed"]]
    else if (calls == 2L && R * (proc.time()[["elapsed"]] - start) > boot_bar_seconds)
      pb <<- utils::txtProgressBar(max = R, style = 3)
    if (!is.null(pb) && calls > 1L) utils::setTxtProgressBar(pb, calls - 1L)
    invisible()
  }
}

# boot.ci() intervals of the chosen type for the named estimates.  Its
# percentile and basic ends are the order statistics (R + 1) alpha of the
# replicates; where that rank falls outside (1, R) it takes the extreme
# replicates instead.  Its warning, once per parameter, becomes one that
# names the R the level needs.
boot_confint <- function(b, est, parm, level, type) {
  extreme <- FALSE
  ci <- t(vapply(parm, function(p) {
    r <- withCallingHandlers(
      boot::boot.ci(b, conf = level, type = type, index = match(p, names(est))),
      warning = function(w) {
        if (grepl("extreme order statistics", conditionMessage(w), fixed = TRUE)) {
          extreme <<- TRUE
          invokeRestart("muffleWarning")
        }
      })
    utils::tail(as.vector(r[[switch(type, perc = "percent", basic = "basic", norm = "normal")]]), 2L)
  }, numeric(2)))
  if (extreme)
    warning(sprintf(paste0("R = %d bootstrap replicates are too few for %s%% %s intervals: ",
                           "their ends are the smallest and largest replicates, not the ",
                           "%s quantiles; use R >= %d"),
                    b$R, format(100 * level), if (type == "perc") "percentile" else type,
                    paste(ci_names(level), collapse = " and "), boot_order_R(level)),
            call. = FALSE)
  dimnames(ci) <- list(parm, ci_names(level))
  out <- ci_result(ci, b$t, level, type)
  attr(out, "boot") <- b
  out
}

# The least R whose ranks (R + 1) alpha, for alpha the two tail
# probabilities of the level, lie strictly inside (1, R): boot.ci()'s
# condition for interpolated ends.
boot_order_R <- function(level) {
  alpha <- c((1 - level) / 2, (1 + level) / 2)
  R <- max(2L, as.integer(floor(1 / alpha[1L])) - 2L)
  while (!all((R + 1) * alpha > 1 & (R + 1) * alpha < R)) R <- R + 1L
  R
}

# The bootstrap of a field fit: run(object, R, cl), or the one kept by an
# earlier confint() of the same fit (its attribute "boot"), so that
# summary(), vcov() and confint() need not resample again.
# A `boot` given to a method that draws its replicates afresh would fall
# into `...` unseen: refused by name.
refuse_boot <- function(dots, what) {
  if ("boot" %in% dots) stop_arg("`boot` is not taken by ", what)
}

field_boot <- function(object, boot, R, cl, run) {
  if (is.null(boot)) return(run(object, R, cl))
  b <- if (inherits(boot, "boot")) boot else attr(boot, "boot")
  est <- coef(object)
  if (!inherits(b, "boot") || length(b$t0) != length(est) ||
      !isTRUE(all.equal(unname(b$t0), unname(est), tolerance = 1e-4)))
    stop_arg("`boot` must be the result of confint() of this fit, not ", show_value(boot))
  b
}

# confint(), vcov() and summary() of a field fit from its bootstrap, run
# or kept.
field_confint <- function(object, boot, level, R, cl, run, parm, type) {
  boot_confint(field_boot(object, boot, check_boot(level, R), cl, run), coef(object), parm,
               level, type)
}
field_vcov <- function(object, R, cl, boot, run) {
  boot_vcov(field_boot(object, boot, check_boot(0.95, R), cl, run), coef(object))
}
field_summary <- function(object, R, cl, boot, run, title) {
  summary_boot(object, field_boot(object, boot, check_boot(0.95, R), cl, run), title)
}

boot_vcov <- function(b, est) {
  v <- stats::cov(b$t, use = "complete.obs")
  dimnames(v) <- list(names(est), names(est))
  v
}

# The estimates with their replicates' sd and 2.5% and 97.5% quantiles,
# one column of t per estimate.
boot_table <- function(est, t)
  data.frame(estimate = est, se = apply(t, 2L, stats::sd, na.rm = TRUE),
             lower = apply(t, 2L, stats::quantile, 0.025, na.rm = TRUE),
             upper = apply(t, 2L, stats::quantile, 0.975, na.rm = TRUE))

summary_boot <- function(object, b, title) {
  tab <- boot_table(coef(object), b$t)
  # The Huesler-Reiss fit has variables, not sites, and no restarts.
  structure(list(title = title, call = object$call, table = tab, R = b$R, n = object$n,
                 sites = if (!is.null(object$coord)) nrow(object$coord) else ncol(object$data),
                 units = if (is.null(object$coord)) "variables" else "sites",
                 pairs = nrow(object$pairs), k = object$k,
                 informative = object$informative,
                 # a likelihood fit keeps its moment start's residuals beside
                 # its own log-likelihood: only the latter describes it
                 value = if (!inherits(object, "likfit")) object$value,
                 restarts = if (!inherits(object, "likfit")) object$restarts,
                 loglik = if (inherits(object, "likfit")) object$loglik,
                 convergence = object$convergence,
                 boundary = isTRUE(object$boundary), moved = object$moved,
                 fixed = if (isTRUE(object$smooth.fixed)) "smooth"),
            class = "summary_field")
}

# What a nonzero code of optim() means for the estimate, in words.  Code
# 52 (L-BFGS-B's line search found no lower point) is common where the
# residuals are at rounding level, as with one pair and smooth fixed.
convergence_note <- function(code)
  switch(as.character(code),
         "1" = " (the iteration limit was reached)",
         "51" = " (L-BFGS-B warned; the estimate is the best point reached)",
         "52" = paste0(" (L-BFGS-B stopped: its line search found no lower point; ",
                       "the estimate is the best point reached)"),
         "")

# Rows of a summary's table printed; the rest stay in $table.
summary_rows <- 30L

print.summary_field <- function(x, digits = 4L, ...) {
  print_call(x$call)
  cat("\n", x$title, " at ", x$sites, " ", if (is.null(x$units)) "sites" else x$units, ", ",
      counted(x$pairs, "pair"), ", n = ", x$n, ", k = ", x$k, "\n", sep = "")
  # The quantiles of the replicates, as the pair fits' percentile
  # intervals; confint() of a field fit takes boot.ci()'s order statistics,
  # which differ from them by an interpolation.
  cat("Estimates with bootstrap standard errors and the replicates' 2.5% and 97.5% quantiles (R = ",
      x$R, "):\n", sep = "")
  print(utils::head(x$table, summary_rows), digits = digits)
  if (nrow(x$table) > summary_rows)
    cat("... the first ", summary_rows, " of ", nrow(x$table), " rows; all in $table\n", sep = "")
  if (length(x$fixed))
    cat(paste(x$fixed, collapse = ", "), " fixed at the value given, not estimated: its se 0 ",
        "and interval a point\n", sep = "")
  cat("\n")
  if (!is.null(x$value))
    cat("residual sum of squares ", format(x$value, digits = digits), "; from ",
        counted(length(x$restarts), "start"), ": ", paste(format(x$restarts, digits = 4), collapse = ", "),
        "\n", sep = "")
  if (!is.null(x$loglik))
    cat("pairwise censored log-likelihood ", format(x$loglik, digits = digits), "\n", sep = "")
  if (!is.null(x$moved) && x$moved > 1e-8)
    cat("the pairwise estimate was projected onto valid variograms (largest relative move ",
        format(x$moved, digits = 2), ")\n", sep = "")
  cat(x$informative, " of ", x$pairs, " pairs clearly dependent",
      if (!is.null(x$convergence)) paste0("; optim convergence ", x$convergence,
                                          convergence_note(x$convergence)),
      if (x$boundary) "; ON THE BOUNDARY", "\n", sep = "")
  invisible(x)
}
