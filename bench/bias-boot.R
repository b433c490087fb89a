# Coverage of the bootstrap percentile interval (confint's default) of
# fitsmith2(bias = "aggregated", rho = NA), rho estimated again in every
# replicate, beside its Wald interval (the delta method's se) and the plain
# fit's, at the plain fit's chosen k, on the t copula (nu = 4, rho = 0.5;
# theta* = 1.7507 from the moment equation on the extremal-t limit, as in
# bench/bias.R) and on exact Huesler-Reiss data (a = 1); with
# BOOT_DESIGNS=hrnoise,gumbel,hr2 (say) on Huesler-Reiss a = 2 plus Exp(mean
# 2) noise, the Gumbel copula 1.5 (theta* = 1.5932) and Huesler-Reiss a = 2
# too.  The fit works on ranks, so margins are left as simulated.
#   R_LIBS=lib:/work/peerlib Rscript --vanilla bench/bias-boot.R [data sets] [replicates] [cores] [n ...]
# Data set i of design d at size n (and its bootstrap) is drawn from
# set.seed(BOOT_SEED + 1e5 d + n + i), set in the worker, so it is the same
# whatever the cores and however the data sets are split into runs; d is the
# design's number in the list below (tcop 1, hr1 2, hrnoise 3, gumbel 4,
# hr2 5) and BOOT_SEED defaults to 3e7.  BOOT_FROM = i0 (default 1) runs
# data sets i0 to i0 + D - 1.  Each (design, n) saves its data sets' rows
# to bench/out/bias-boot/boot-<seed base>-<design>-<n>_<i0>-<i1>.rds, and
#   Rscript --vanilla bench/bias-boot.R file.rds ...
# pools such pieces (rows of the same seed base, each data set once) into
# the table.  The README's table on 100 data sets per cell before this came
# from the earlier seeding, set.seed(20261225 + n + d) per (design, n) with
# mclapply's streams, whose data sets depended on the cores.
args <- commandArgs(trailingOnly = TRUE)
from_rds <- length(args) >= 1L && all(grepl("[.]rds$", args))
th_of <- c(hr1 = 2 * pnorm(1 / 2), hr2 = 2 * pnorm(1), gumbel = 1.5932, tcop = 1.7507,
           hrnoise = 2 * pnorm(1))
label <- c(hr1 = "HR a = 1", hr2 = "HR a = 2", gumbel = "Gumbel 1.5",
           tcop = "t copula \u03bd = 4, \u03c1 = 0.5", hrnoise = "HR a = 2 + Exp(mean 2) noise")
cols <- c("boot.lo", "boot.hi", "wald.lo", "wald.hi", "plain.lo", "plain.hi",
          "theta", "theta.plain", "k", "seconds")

# Each interval's coverage is over the data sets where it is defined: the
# Wald interval with rho estimated has no se where the corrected a runs off
# to independence (theta = 2), and those data sets are counted apart.
cover <- function(M, th, lo, hi) {
  ok <- !is.na(M[, lo]) & !is.na(M[, hi])
  100 * mean(M[ok, lo] <= th & th <= M[ok, hi])
}
width <- function(M, lo, hi) mean(M[, hi] - M[, lo], na.rm = TRUE)
cell <- function(d, n, M) {
  th <- th_of[[d]]
  list(sets = nrow(M), failed = sum(is.na(M[, "theta"])),
       wald.na = sum(!is.na(M[, "theta"]) & is.na(M[, "wald.lo"])),
       boot = cover(M, th, "boot.lo", "boot.hi"), wald = cover(M, th, "wald.lo", "wald.hi"),
       plain = cover(M, th, "plain.lo", "plain.hi"),
       wboot = width(M, "boot.lo", "boot.hi"), wwald = width(M, "wald.lo", "wald.hi"),
       bias = mean(M[, "theta"] - th, na.rm = TRUE), bias.plain = mean(M[, "theta.plain"] - th, na.rm = TRUE),
       seconds = mean(M[, "seconds"]))
}
summarise <- function(d, n, M) {
  z <- cell(d, n, M)
  cat(sprintf("%-7s n = %5d: %d data sets (%d failed, %d without a Wald se): coverage boot %.1f%%, Wald %.1f%% (rho estimated), plain Wald %.1f%%; mean width boot %.3f, Wald %.3f; bias %.4f (plain %.4f); %.0f s per data set\n",
              d, n, z$sets, z$failed, z$wald.na, z$boot, z$wald, z$plain, z$wboot, z$wwald,
              z$bias, z$bias.plain, z$seconds))
}
md_row <- function(d, n, M) {
  z <- cell(d, n, M)
  sprintf("| %s | %d | %d | %.1f | %.1f (%d) | %.1f | %.3f \u00b7 %.3f | %.4f \u00b7 %.4f |", label[[d]], n, z$sets - z$failed,
          z$boot, z$wald, z$wald.na, z$plain, z$wboot, z$wwald, z$bias, z$bias.plain)
}

if (from_rds) {
  P <- lapply(args, readRDS)
  rows <- list()
  key <- vapply(P, function(p) paste(p$seed0, p$design, p$n, p$B), "")
  cat(sprintf("bench/bias-boot.R: pooling %d pieces\n", length(P)))
  ord <- order(match(vapply(P, `[[`, "", "design"), names(th_of)), vapply(P, `[[`, 0, "n"))
  for (g in unique(key[ord])) {
    G <- P[key == g]
    M <- do.call(rbind, lapply(G, `[[`, "M"))
    ids <- as.integer(rownames(M))
    if (anyDuplicated(ids)) stop("data sets ", paste(unique(ids[duplicated(ids)]), collapse = " "),
                                 " appear in more than one piece of ", g)
    M <- M[order(ids), , drop = FALSE]
    cat(sprintf("[seed base %.0f, B = %d, data sets %s] ", G[[1]]$seed0, G[[1]]$B,
                paste(range(ids), collapse = "-")))
    if (length(ids) != diff(range(ids)) + 1L) cat("(with gaps) ")
    summarise(G[[1]]$design, G[[1]]$n, M)
    rows[[g]] <- md_row(G[[1]]$design, G[[1]]$n, M)
  }
  cat("\n| design | n | data sets | bootstrap, \u03c1 estimated | Wald, \u03c1 estimated (without se) | plain Wald | mean width: bootstrap \u00b7 Wald | bias of \u03b8\u0302, \u03c1 estimated \u00b7 plain |\n|---|---|---|---|---|---|---|---|\n")
  cat(unlist(rows), sep = "\n")
  quit(save = "no")
}

suppressMessages(library(merovane, lib.loc = c("lib", .libPaths())))
suppressMessages(library(copula))
D <- if (length(args) >= 1L) as.integer(args[1]) else 100L
B <- if (length(args) >= 2L) as.integer(args[2]) else 100L
cores <- if (length(args) >= 3L) as.integer(args[3]) else 4L
ns <- if (length(args) >= 4L) as.integer(args[-(1:3)]) else c(5000L, 50000L)
seed0 <- as.numeric(Sys.getenv("BOOT_SEED", "3e7"))
i0 <- as.integer(Sys.getenv("BOOT_FROM", "1"))
tc <- tCopula(0.5, df = 4)
gum <- gumbelCopula(1.5)
designs <- list(tcop = list(gen = function(n) rCopula(n, tc)),
                hr1 = list(gen = function(n) rsmith2(n, 1)),
                hrnoise = list(gen = function(n) rsmith2(n, 2) + matrix(rexp(2 * n, 1 / 2), n)),
                gumbel = list(gen = function(n) rCopula(n, gum)),
                hr2 = list(gen = function(n) rsmith2(n, 2)))
design_no <- stats::setNames(seq_along(designs), names(designs))
designs <- designs[strsplit(Sys.getenv("BOOT_DESIGNS", "tcop,hr1"), ",")[[1]]]
if (max(ns) + i0 + D > 1e5) stop("n + i must stay below 1e5 for the designs' seeds to be distinct")
out_dir <- file.path("bench", "out", "bias-boot")
dir.create(out_dir, showWarnings = FALSE, recursive = TRUE)
ids <- i0 + seq_len(D) - 1L
cat(sprintf("bench/bias-boot.R: data sets %d-%d, %d replicates, %d cores, seed base %.0f\n",
            i0, i0 + D - 1L, B, cores, seed0))
for (d in names(designs)) for (n in ns) {
  res <- parallel::mclapply(ids, function(i) {
    RNGkind("L'Ecuyer-CMRG"); set.seed(seed0 + 1e5 * design_no[[d]] + n + i)
    t0 <- proc.time()[["elapsed"]]
    r <- tryCatch({
      f <- suppressWarnings(fitsmith2(designs[[d]]$gen(n), bias = "aggregated", rho = NA))
      j <- match(f$k.chosen, f$k)
      b <- confint(f, "theta", R = B, which.k = f$k.chosen)[1, ]
      w <- confint(f, "theta", type = "wald", which.k = f$k.chosen)[1, ]
      th <- 2 * pnorm(c(f$a[j], f$uncorrected$a[j]) / 2)
      wp <- 2 * pnorm((f$uncorrected$a[j] + c(-1, 1) * 1.96 * f$uncorrected$se[j]) / 2)
      c(b, w, wp, th, f$k.chosen)
    }, error = function(e) { message(sprintf("%s n = %d data set %d: %s", d, n, i, conditionMessage(e)))
                             rep(NA_real_, 9L) })
    c(unname(r), proc.time()[["elapsed"]] - t0)
  }, mc.cores = cores, mc.preschedule = FALSE)
  M <- do.call(rbind, res)
  dimnames(M) <- list(ids, cols)
  saveRDS(list(M = M, design = d, n = n, B = B, seed0 = seed0, from = i0),
          file.path(out_dir, sprintf("boot-%.0f-%s-%d_%d-%d.rds", seed0, d, n, i0, i0 + D - 1L)))
  summarise(d, n, M)
}
