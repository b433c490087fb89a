# The bivariate calls of this build against another build's on the same
# inputs: stdf(), ellemp(), taildep() and fitsmith2() (k given and chosen)
# on untied, rounded (tied), discrete and comonotone samples, several n, k
# and ties methods.  Each build writes its results, then they are compared:
# identical, or for the root of the moment equation the largest relative
# difference in a and M(a) and the largest |M(a) - stdf|; and the root
# alone on a grid of a and near both ends of M.
#   Rscript bench/speed-same.R run /work/main/lib /tmp/old.rds
#   Rscript bench/speed-same.R run lib /tmp/new.rds
#   Rscript bench/speed-same.R compare /tmp/old.rds /tmp/new.rds
args <- commandArgs(TRUE)
if (args[1] == "run") {
  suppressMessages(library(merovane, lib.loc = args[2]))
  cat("merovane from", find.package("merovane"), "\n")
  set.seed(26)
  out <- list()
  for (n in c(60, 500, 5000, 70000, 2e5)) for (kind in c("untied", "rounded", "discrete", "comonotone")) {
    z <- rsmith2(n, 1.2)
    z <- switch(kind, untied = z, rounded = round(log(z), 1),
                discrete = pmin(ceiling(z), 12), comonotone = cbind(z[, 1], z[, 1]))
    x <- z[, 1]; y <- z[, 2]
    ks <- unique(pmax(3, round(n * c(0.001, 0.01, 0.05, 0.2))))
    for (ties in c("expected", "first", "average", "min")) {
      id <- paste(n, kind, ties)
      out[[paste(id, "stdf")]] <- tryCatch(stdf(x, y, ks, ties.method = ties), error = conditionMessage)
      t <- seq(0, 1, length.out = 21)
      out[[paste(id, "ellemp")]] <- tryCatch(ellemp(t, 1 - t, z, ks[2], ties.method = ties),
                                             error = conditionMessage)
      fit <- tryCatch(suppressWarnings(fitsmith2(x, y, k = ks, ties.method = ties)), error = conditionMessage)
      if (is.list(fit)) fit <- c(unclass(fit)[setdiff(names(unclass(fit)), c("call", "data", "xy"))],
                                 list(data = fit$data))
      out[[paste(id, "fitsmith2")]] <- fit
    }
    if (n >= 500) {
      fit <- suppressWarnings(fitsmith2(x, y))
      out[[paste(n, kind, "fitsmith2 chosen")]] <-
        c(unclass(fit)[setdiff(names(unclass(fit)), c("call", "data", "xy"))], list(data = fit$data))
    }
    out[[paste(n, kind, "taildep")]] <- taildep(x, y)
    out[[paste(n, kind, "taildep u")]] <- taildep(x, y, u = c(0.99, 0.3, 0.9, 0.9, 1 / (n + 1)))
  }
  # The root of the moment equation alone, on a grid of a from 1e-4 to 20
  # and near both ends of M.
  ns <- asNamespace("merovane")
  a <- exp(seq(log(1e-4), log(20), length.out = 400))
  m <- ns$smith2_integral_exact(a)
  m <- c(m[m > 2 / 3 & m < 1 - 1e-12], 2 / 3 + 10^-(3:12), 1 - 10^-(4:11))
  root <- ns$smith2_solve(m)
  out[["solve"]] <- list(m = m, a = root, M = ns$smith2_integral_exact(root))
  saveRDS(out, args[3])
} else {
  a <- readRDS(args[2]); b <- readRDS(args[3])
  stopifnot(identical(names(a), names(b)))
  root <- c("a", "theta", "se", "model")
  worst <- c(a = 0, model = 0)
  resid <- c(old = 0, new = 0)
  other <- 0; k_changed <- 0
  worst_not_como <- 0
  for (nm in setdiff(names(a), "solve")) {
    u <- a[[nm]]; v <- b[[nm]]
    if (identical(u, v)) next
    if (!grepl("fitsmith2", nm) || !is.list(u)) { cat("differs:", nm, "\n"); other <- other + 1; next }
    rel <- function(p, q) { ok <- is.finite(p) & p != 0; max(c(0, abs(q[ok] / p[ok] - 1))) }
    worst["a"] <- max(worst["a"], rel(u$a, v$a))
    if (!grepl("comonotone", nm)) worst_not_como <- max(worst_not_como, rel(u$a, v$a))
    worst["model"] <- max(worst["model"], rel(u$model, v$model))
    fin <- is.finite(u$a) & u$a > 0
    resid["old"] <- max(resid["old"], abs(u$model - u$empirical)[fin])
    resid["new"] <- max(resid["new"], abs(v$model - v$empirical)[fin])
    if (!identical(u$k.chosen, v$k.chosen)) k_changed <- k_changed + 1
    rest <- setdiff(names(u), c(root, "k.chosen"))
    if (!identical(u[rest], v[rest]) || !identical(names(u), names(v))) {
      cat("differs beyond the root:", nm, "\n"); other <- other + 1
    }
  }
  fits <- grepl("fitsmith2", names(a))
  cat(sprintf("%d results, %d of them fits: %d identical; beyond the root of the moment equation %d differ\n",
              length(a), sum(fits), sum(mapply(identical, a, b)), other))
  cat(sprintf("fits: largest relative change in a %.2g, in M(a) %.2g; chosen k changed in %d\n",
              worst["a"], worst["model"], k_changed))
  cat(sprintf("largest |M(a) - stdf| at a finite a > 0: %.2g before, %.2g now\n", resid["old"], resid["new"]))
  cat(sprintf("fits of samples other than the comonotone ones: largest relative change in a %.2g\n",
              worst_not_como))
  u <- a$solve; v <- b$solve
  r <- abs(v$a / u$a - 1)
  mid <- u$a >= 0.01 & u$a <= 11
  cat(sprintf(paste0("the root alone, %d values of M: %d the same bits; largest relative change in a %.2g ",
                     "for 0.01 <= a <= 11, %.2g in all;\n  largest |M(a) - m| %.2g before, %.2g now\n"),
              length(u$m), sum(u$a == v$a), max(r[mid]), max(r), max(abs(u$M - u$m)), max(abs(v$M - v$m))))
}
