# Other rules of choice for the field fits' k, on the paths kept by
# bench/field-k.R (FIELDK_KEEP=file): each parameter's RMSE at the chosen
# k over its RMSE at its best fixed k (goal <= 1.25), as field-k.R counts
# it, and the coverage of the path's 95% intervals at the chosen k (goal
# 90-97%; the path's intervals, only the k they are read at changes:
# coverage with the jackknife's variance counted 1.5 times, as before
# this rule, cov1 with it counted once, as now; fithr's always once), for
#   sum v s:  the sum of the parameters' estimated MSEs (variance counted
#             v times, the slope's variance s times) each over its least
#             variance, from the pointwise se; sum 4 1 is the rule before
#             (and still fithr's);
#   max v:    the k whose largest ratio of estimated MSE to its own least
#             is least (a minimax over the parameters);
#   each v:   every parameter at its own k (no single fit);
#   lepski c: the balancing principle, one k for the field: for each
#             parameter the largest k whose estimate is within c se_j of
#             the estimate at every smaller k_j of the path, and the least
#             of these over the parameters;
#   smooth how v s: the sum rule with the se smoothed along the path in
#             log k (how = free: a line fitted to log se; 1/k: the slope
#             -1/2 of variances proportional to 1/k); smooth 1/k 4 4 is
#             fitbr's and fitsmith's rule now;
#   lepski2 c: the same with c sqrt(se_j^2 - se_k^2), the sd of the
#             difference of nested tails' estimates;
#   sum v s +m: the summed MSE's k moved m points of the path up (towards
#             the variance-only choice, the path's end), capped at the end.
#   R_LIBS=lib Rscript --vanilla bench/field-k-rules.R paths.rds br|smith|hr [paths2.rds ...]
# Further files of paths (other seeds) are pooled cell by cell with the first.
library(merovane)
ns <- asNamespace("merovane")
args <- commandArgs(TRUE)
model <- if (length(args) >= 2L) args[2L] else "br"
paths <- readRDS(args[1L])
for (f in args[-(1:2)]) {
  more <- readRDS(f)
  for (cell in names(paths)) paths[[cell]] <- c(paths[[cell]], more[[cell]])
}
truth <- switch(model,
  br = c(range = 3, smooth = 1),
  smith = c(s11 = 1.5, s12 = 0.4, s22 = 0.8),
  hr = local({
    G <- abs(outer(1:5, 1:5, "-"))
    ij <- which(upper.tri(G), arr.ind = TRUE)
    ij <- ij[order(ij[, 1L], ij[, 2L]), , drop = FALSE]
    stats::setNames(G[ij], paste0("G[", ij[, 1L], ",", ij[, 2L], "]"))
  }))
# fithr's se is asymptotic (intervals with the variance once), the others'
# the jackknife's.
int_factor <- if (model == "hr") 1 else 1.5
slopes <- c(0, 1, 4)
# Each path's squared bias for every slope factor, and its intervals
# (today's), computed once.
prep <- function(r) {
  r$b2 <- lapply(slopes, function(s) matrix(vapply(seq_len(ncol(r$est)), function(j)
    ns$path_bias2(r$k, r$est[, j], r$se[, j], r$n, s), numeric(length(r$k))), length(r$k)))
  names(r$b2) <- slopes
  p <- ns$path_summary(r$k, r$est, r$se, r$n, int_factor = int_factor)
  r$lower <- p$lower; r$upper <- p$upper
  # The same with the variance once in the intervals (cov1).
  p1 <- ns$path_summary(r$k, r$est, r$se, r$n, int_factor = 1)
  r$lower1 <- p1$lower; r$upper1 <- p1$upper
  r
}
paths <- lapply(paths, function(res) parallel::mclapply(res, prep, mc.cores = 4L))

one_k <- function(q, r) rep(q, ncol(r$est))
rule_sum <- function(vf, sf, up = 0L) function(r) {
  m <- r$b2[[as.character(sf)]] + vf * r$se^2
  tot <- ns$path_mse(m, r$se)
  q <- if (all(!is.finite(tot))) length(r$k) %/% 2L + 1L else which.min(tot)
  if (up > 0L) {
    fin <- which(is.finite(tot))
    q <- min(q + up, max(fin))
  }
  one_k(q, r)
}
# The se smoothed along the path: log se regressed on log k over the
# finite points (free: slope fitted; "1/k": slope -1/2, variance
# proportional to 1/k, intercept fitted), in place of the jackknife's
# pointwise se in the knee fit and in the MSE.
smooth_se <- function(ks, se, how) {
  ok <- is.finite(se) & se > 0
  out <- rep(NA_real_, length(ks))
  if (sum(ok) < 3L) return(se)
  lk <- log(ks); ls <- log(se)
  out[ok] <- if (how == "free") exp(stats::fitted(stats::lm(ls[ok] ~ lk[ok])))
             else exp(mean(ls[ok] + lk[ok] / 2) - lk[ok] / 2)
  out
}
rule_smooth <- function(vf, sf, how) function(r) {
  ss <- sapply(seq_len(ncol(r$se)), function(j) smooth_se(r$k, r$se[, j], how))
  ss <- matrix(ss, length(r$k))
  b2 <- matrix(vapply(seq_len(ncol(r$est)), function(j)
    ns$path_bias2(r$k, r$est[, j], ss[, j], r$n, sf), numeric(length(r$k))), length(r$k))
  tot <- ns$path_mse(b2 + vf * ss^2, ss)
  one_k(if (all(!is.finite(tot))) length(r$k) %/% 2L + 1L else which.min(tot), r)
}
rule_max <- function(vf) function(r) {
  m <- r$b2[["1"]] + vf * r$se^2
  one_k(which.min(apply(sweep(m, 2, apply(m, 2, function(v) min(v[is.finite(v)])), "/"),
                        1, max)), r)
}
rule_each <- function(vf) function(r) apply(r$b2[["1"]] + vf * r$se^2, 2, which.min)
lepski_one <- function(y, s, cc, nested) {
  ok <- which(is.finite(y) & is.finite(s) & s > 0)
  if (!length(ok)) return(NA_integer_)
  best <- ok[1L]
  for (q in ok[-1L]) {
    prev <- ok[ok < q]
    sd <- if (nested) sqrt(pmax(s[prev]^2 - s[q]^2, 0)) else s[prev]
    if (all(abs(y[q] - y[prev]) <= cc * sd)) best <- q
  }
  best
}
rule_lepski <- function(cc, nested = FALSE) function(r) {
  L <- vapply(seq_len(ncol(r$est)), function(j) lepski_one(r$est[, j], r$se[, j], cc, nested), 0L)
  one_k(min(L, na.rm = TRUE), r)
}
rules <- c(
  list("sum 4 1 (before)" = rule_sum(4, 1)),
  unlist(lapply(c(1, 2, 4, 8, 16), function(v)
    structure(lapply(slopes, function(s) rule_sum(v, s)), names = paste("sum", v, slopes))),
    recursive = FALSE),
  list("max 4" = rule_max(4), "each 4" = rule_each(4), "each 1" = rule_each(1)),
  structure(lapply(c(1, 1.5, 2, 2.5, 3, 4), rule_lepski), names = paste("lepski", c(1, 1.5, 2, 2.5, 3, 4))),
  structure(lapply(c(1, 1.5, 2, 2.5, 3, 4), rule_lepski, nested = TRUE),
            names = paste("lepski2", c(1, 1.5, 2, 2.5, 3, 4))),
  unlist(lapply(c("free", "1/k"), function(how) unlist(lapply(c(1, 2, 4, 8), function(v)
    structure(lapply(c(0, 1, 4), function(s) rule_smooth(v, s, how)),
              names = paste("smooth", how, v, c(0, 1, 4)))), recursive = FALSE)),
    recursive = FALSE),
  list("sum 4 1 +1" = rule_sum(4, 1, 1L), "sum 4 1 +2" = rule_sum(4, 1, 2L),
       "sum 1 1 +1" = rule_sum(1, 1, 1L)))
rules <- rules[!duplicated(names(rules))]
cells <- NULL
for (nm in names(rules)) {
  f <- rules[[nm]]
  for (cell in names(paths)) {
    res <- paths[[cell]]
    Q <- t(vapply(res, f, numeric(length(truth))))             # reps x parameters
    for (p in seq_along(truth)) {
      est <- sapply(res, function(r) r$est[, p])
      ch <- vapply(seq_along(res), function(i) res[[i]]$est[Q[i, p], p], 0)
      cov <- mean(vapply(seq_along(res), function(i)
        res[[i]]$lower[Q[i, p], p] <= truth[[p]] && truth[[p]] <= res[[i]]$upper[Q[i, p], p], NA))
      cov1 <- mean(vapply(seq_along(res), function(i)
        res[[i]]$lower1[Q[i, p], p] <= truth[[p]] && truth[[p]] <= res[[i]]$upper1[Q[i, p], p], NA))
      cells <- rbind(cells, data.frame(
        rule = nm, cell = cell, parm = names(truth)[p], reps = length(res),
        ratio = sqrt(mean((ch - truth[[p]])^2)) / min(sqrt(rowMeans((est - truth[[p]])^2))),
        coverage = cov, cov1 = cov1, k.median = stats::median(res[[1L]]$k[Q[, p]])))
    }
  }
}
out <- do.call(rbind, lapply(split(cells, factor(cells$rule, names(rules))), function(d)
  data.frame(rule = d$rule[1L], cells = nrow(d), met = sum(d$ratio <= 1.25),
             median = stats::median(d$ratio), worst = max(d$ratio),
             cov.met = sum(d$coverage >= 0.90 & d$coverage <= 0.97),
             cov.min = min(d$coverage), cov.max = max(d$coverage),
             cov1.met = sum(d$cov1 >= 0.90 & d$cov1 <= 0.97),
             cov1.min = min(d$cov1), cov1.max = max(d$cov1))))
cat("model", model, "; paths:", paste(names(paths), vapply(paths, length, 0L), collapse = ", "), "\n")
print(out, digits = 3, row.names = FALSE)
# The cells of the rule before, today's and the best few by cells met, then worst.
top <- out$rule[order(-out$met, out$worst)][1:3]
for (nm in unique(c("sum 4 1 (before)", "smooth 1/k 4 4", top))) {
  cat("\n", nm, "\n")
  print(cells[cells$rule == nm, -1L], digits = 3, row.names = FALSE)
}
