# Gaps in the records: bias and RMSE of fitsmith() and fitbr() with values
# missing completely at random, beside the complete-data fit on the same
# samples.  4 x 4 grid at spacing 1, n = 2000, k = 100, all 120 pairs.
# "per-pair k" is the fit (each pair's k is k/n of its joint rows); "same k"
# is the rule released before, every pair at k = 100 however few rows it
# keeps (emulated here: each pair's stdf() on its joint rows at k = 100,
# then the same minimisation), NA where no pair keeps more than 100 rows.
# Smith fields Sigma = [1.5 0.4; 0.4 0.8] (rsmith, exact) and the same
# plus Exp(mean 2) noise at each site (DoA: in the domain of attraction);
# Brown-Resnick range 3, smooth 1.2 (rbr).
#   Rscript bench/field-gaps.R [replicates]   (after make install; 4 cores)
suppressMessages(library(merovane, lib.loc = c("lib", .libPaths())))
ns <- asNamespace("merovane")
args <- commandArgs(trailingOnly = TRUE)
R <- if (length(args)) as.integer(args[1]) else 200L
coord <- as.matrix(expand.grid(1:4, 1:4))
S0 <- matrix(c(1.5, 0.4, 0.4, 0.8), 2L)
n <- 2000L; k <- 100L
miss <- c(0, 0.2, 0.6, 0.8)
quiet <- function(e) suppressWarnings(suppressMessages(e))

# The rule released before: every pair at the same k.
same_k <- function(z, model) {
  sp <- ns$site_pairs(NULL, coord, Inf, identify_sigma = model == "smith")
  emp <- nobs <- numeric(length(sp$i))
  for (p in seq_along(sp$i)) {
    both <- !is.na(z[, sp$i[p]]) & !is.na(z[, sp$j[p]])
    nobs[p] <- sum(both)
    emp[p] <- if (nobs[p] > k) stdf(z[both, sp$i[p]], z[both, sp$j[p]], k) else NA
  }
  ok <- !is.na(emp)
  if (!any(ok)) return(rep(NA_real_, if (model == "smith") 3L else 2L))
  sp <- ns$subset_pairs(sp, ok)
  if (model == "smith") {
    f <- ns$fit_smith_pairs(emp[ok], nobs[ok], sp, rep(k, sum(ok)))
    S <- ns$Q_inverse(f$Q); c(S[1, 1], S[1, 2], S[2, 2])
  } else {
    f <- ns$fit_br_pairs(emp[ok], sp, rep(k, sum(ok)), nobs[ok], NULL)
    c(exp(f$par[1L]), f$par[2L])
  }
}

one <- function(r, design) {
  set.seed(1000 + r)
  z <- switch(design,
              exact = rsmith(n, coord, S0),
              DoA = rsmith(n, coord, S0) + matrix(rexp(n * 16, 1 / 2), n),
              br = rbr(n, coord, 3, 1.2))
  model <- if (design == "br") "br" else "smith"
  u <- matrix(runif(length(z)), n)
  out <- NULL
  for (m in miss) {
    zm <- replace(z, u < m, NA)
    est <- quiet(tryCatch(coef(if (model == "smith") fitsmith(zm, coord, k) else fitbr(zm, coord, k)),
                          error = function(e) rep(NA_real_, if (model == "smith") 3L else 2L)))
    old <- quiet(same_k(zm, model))
    out <- rbind(out, data.frame(missing = m, method = c("per-pair k", "same k"),
                                 rbind(unname(est), old)))
  }
  out
}

truth <- list(exact = c(1.5, 0.4, 0.8), DoA = c(1.5, 0.4, 0.8), br = c(3, 1.2))
names_of <- list(exact = c("s11", "s12", "s22"), DoA = c("s11", "s12", "s22"),
                 br = c("range", "smooth"))
cat(sprintf("%d data sets per row; n = %d, k = %d, 4 x 4 grid\n", R, n, k))
cat(sprintf("%-6s %-8s %-11s %-7s %18s %18s %18s %6s\n", "data", "missing", "method", "",
            "bias", "RMSE", "RMSE / complete", "fits"))
for (design in c("exact", "DoA", "br")) {
  t0 <- proc.time()[["elapsed"]]
  res <- do.call(rbind, parallel::mclapply(seq_len(R), one, design = design, mc.cores = 4L))
  est <- as.matrix(res[, -(1:2)])
  full <- res$missing == 0 & res$method == "per-pair k"
  rmse0 <- sqrt(colMeans(sweep(est[full, , drop = FALSE], 2L, truth[[design]])^2))
  for (m in miss) for (meth in c("per-pair k", "same k")) {
    if (m == 0 && meth == "same k") next
    sel <- res$missing == m & res$method == meth
    e <- est[sel, , drop = FALSE]
    ok <- stats::complete.cases(e)
    dev <- sweep(e[ok, , drop = FALSE], 2L, truth[[design]])
    bias <- colMeans(dev); rmse <- sqrt(colMeans(dev^2))
    fmt <- function(v) paste(sprintf("%+.3f", v), collapse = " ")
    cat(sprintf("%-6s %-8s %-11s %-7s %18s %18s %18s %6s\n", design, paste0(100 * m, "%"),
                if (m == 0) "complete" else meth, paste(names_of[[design]], collapse = "/"),
                if (any(ok)) fmt(bias) else "NA", if (any(ok)) fmt(rmse) else "NA",
                if (any(ok)) paste(sprintf("%.2f", rmse / rmse0), collapse = " ") else "NA",
                paste0(sum(ok), "/", length(ok))))
  }
  cat(sprintf("  (%s: %.0f s)\n", design, proc.time()[["elapsed"]] - t0))
}
