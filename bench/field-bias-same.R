# The corrected field fits on complete records, and their bootstrap
# replicates, from two builds: identical() on every fit object.  Each
# build runs in its own R process.  fitbr and fitsmith on a 3 x 3
# Brown-Resnick grid (n = 1500, k = 60), fithr on a Huesler-Reiss vector
# of 4 (Gamma_ij = |i - j| / 2), each with bias = "corrected" and
# "aggregated" at rho = -1, -0.5 and NA, confint(R = 3) of each, and the
# fitbr fit at a chosen k.
#   Rscript --vanilla bench/field-bias-same.R OLDLIB NEWLIB
#   (each a library with merovane installed, e.g. R CMD INSTALL -l lib .)
args <- commandArgs(trailingOnly = TRUE)
if (length(args) == 3L && args[1] == "--one") {
  suppressMessages(library(merovane, lib.loc = args[2]))
  set.seed(31)
  co <- as.matrix(expand.grid(1:3, 1:3))
  z <- rbr(1500, co, range = 2, smooth = 1.2)
  zh <- rhr(1500, abs(outer(1:4, 1:4, "-")) / 2)
  out <- list()
  for (type in c("corrected", "aggregated")) for (rho in c(-1, -0.5, NA)) {
    fb <- suppressWarnings(fitbr(z, co, k = 60L, bias = type, rho = rho))
    fs <- suppressWarnings(fitsmith(z, co, k = 60L, bias = type, rho = rho))
    fh <- suppressWarnings(suppressMessages(fithr(zh, k = 60L, bias = type, rho = rho)))
    set.seed(2); bb <- attr(suppressWarnings(confint(fb, R = 3)), "boot")$t
    set.seed(2); bs <- attr(suppressWarnings(confint(fs, R = 3)), "boot")$t
    set.seed(2); bh <- attr(suppressWarnings(suppressMessages(confint(fh, R = 3))), "boot")$t
    out[[paste(type, rho)]] <- list(fitbr = fb, fitsmith = fs, fithr = fh, boot.fitbr = bb,
                                    boot.fitsmith = bs, boot.fithr = bh)
  }
  out$chosen <- list(fitbr = suppressWarnings(fitbr(z, co, bias = "aggregated")))
  saveRDS(out, args[3])
  quit(save = "no")
}
stopifnot(length(args) == 2L)
self <- sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE))
files <- c(tempfile(fileext = ".rds"), tempfile(fileext = ".rds"))
for (b in 1:2)
  stopifnot(system2(file.path(R.home("bin"), "Rscript"),
                    c("--vanilla", self, "--one", args[b], files[b])) == 0)
a <- readRDS(files[1]); b <- readRDS(files[2])
for (case in names(a)) for (what in names(a[[case]]))
  cat(sprintf("%-16s %-14s %s\n", case, what,
              if (identical(a[[case]][[what]], b[[case]][[what]])) "identical" else "DIFFERENT"))
cat("all identical:", identical(a, b), "\n")
