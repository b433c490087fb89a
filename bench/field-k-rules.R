# Other rules of choice for the field fits' k, on the paths kept by
# bench/field-k.R (FIELDK_KEEP=file): each parameter's RMSE at the chosen
# k over its RMSE at its best fixed k (goal <= 1.25), as field-k.R counts
# it, for
#   sum v:  the package's rule, the sum of the parameters' estimated MSEs
#           (variance counted v times) each over its least variance;
#   max v:  the k whose largest ratio of estimated MSE to its own least
#           is least (a minimax over the parameters);
#   each v: every parameter at its own k (no single fit).
#   R_LIBS=lib Rscript --vanilla bench/field-k-rules.R paths.rds br|smith|hr
library(merovane)
ns <- asNamespace("merovane")
args <- commandArgs(TRUE)
paths <- readRDS(args[1L])
model <- if (length(args) >= 2L) args[2L] else "br"
truth <- switch(model,
  br = c(range = 3, smooth = 1),
  smith = c(s11 = 1.5, s12 = 0.4, s22 = 0.8),
  hr = local({
    G <- abs(outer(1:5, 1:5, "-"))
    ij <- which(upper.tri(G), arr.ind = TRUE)
    ij <- ij[order(ij[, 1L], ij[, 2L]), , drop = FALSE]
    stats::setNames(G[ij], paste0("G[", ij[, 1L], ",", ij[, 2L], "]"))
  }))
rule <- function(vf, how) function(r) {
  b2 <- matrix(vapply(seq_len(ncol(r$est)), function(j)
    ns$path_bias2(r$k, r$est[, j], r$se[, j], r$n), numeric(length(r$k))), length(r$k))
  m <- b2 + vf * r$se^2
  q <- switch(how,
    sum = rep(which.min(ns$path_mse(m, r$se)), ncol(m)),
    max = rep(which.min(apply(sweep(m, 2, apply(m, 2, function(v) min(v[is.finite(v)])), "/"),
                              1, max)), ncol(m)),
    each = apply(m, 2, which.min))
  r$est[cbind(q, seq_along(q))]
}
out <- NULL
for (how in c("sum", "max", "each")) for (vf in c(1, 2, 4, 8)) {
  f <- rule(vf, how)
  ratio <- unlist(lapply(paths, function(res) {
    ch <- t(vapply(res, f, numeric(length(truth))))
    vapply(seq_along(truth), function(q) {
      est <- sapply(res, function(r) r$est[, q])
      sqrt(mean((ch[, q] - truth[[q]])^2)) / min(sqrt(rowMeans((est - truth[[q]])^2)))
    }, 0)
  }))
  out <- rbind(out, data.frame(rule = paste(how, vf), cells = length(ratio),
                               met = sum(ratio <= 1.25), median = stats::median(ratio),
                               worst = max(ratio)))
}
print(out, digits = 3, row.names = FALSE)
