# Where the test suite's time goes: one row per test_that block with its
# elapsed seconds and how often it entered the compiled library (calls of
# stdf_tail, the R code's one .C call, and the tests' own bare .C calls).
# Run from the package root on the installed package, as the reruns run
# the suite:
#
#   SUITE=timing R_LIBS=lib taskset -c 13,14 Rscript --vanilla bench/ci-time.R out.rds
#
# Without SUITE it times the default run (every block).  With QUEUE set to
# an empty folder it takes the test files as tools/check-memory.sh's
# valgrind queue does (largest first, each file by the first process to
# claim it), so that several processes under valgrind share the suite:
#
#   mkdir q; for j in 1 2; do SUITE=valgrind QUEUE=q R_LIBS=lib \
#     R -d valgrind --vanilla --slave -f bench/ci-time.R --args vg-$j.rds & done
#
# The counting adds a trace to each call (about 1.5 s to test-smith.R's
# 200 000 bare .C calls); COUNT=false leaves it out and counts nothing.
# Prints the time per file and the slowest blocks.
library(testthat); library(merovane)
out <- commandArgs(TRUE)[1]
ns <- asNamespace("merovane")
cnt <- new.env(); cnt$n <- 0L
if (!identical(Sys.getenv("COUNT"), "false")) suppressMessages(invisible({
  trace(".C", quote(cnt$n <- cnt$n + 1L), print = FALSE, where = baseenv())
  trace("stdf_tail", quote(cnt$n <- cnt$n + 1L), print = FALSE, where = ns)
}))
rows <- list()
Timer <- R6::R6Class("Timer", inherit = testthat::Reporter, public = list(
  file = NULL, t0 = 0, n0 = 0L, nb = 0L, skipped = FALSE, failed = 0L,
  start_file = function(name) self$file <- name,
  start_test = function(context, test) {
    self$t0 <- proc.time()[[3]]; self$n0 <- cnt$n; self$nb <- 0L; self$skipped <- FALSE
    self$failed <- 0L
  },
  add_result = function(context, test, result) {
    self$nb <- self$nb + 1L
    if (inherits(result, "expectation_skip")) self$skipped <- TRUE
    if (inherits(result, c("expectation_failure", "expectation_error"))) self$failed <- self$failed + 1L
  },
  end_test = function(context, test) rows[[length(rows) + 1L]] <<- data.frame(
    file = self$file, test = test, nb = self$nb, skipped = self$skipped, failed = self$failed,
    calls = cnt$n - self$n0, real = proc.time()[[3]] - self$t0)))
files <- list.files("tests/testthat", "^test-.*[.]R$")
queue <- Sys.getenv("QUEUE")
if (nzchar(queue)) files <- files[order(-file.size(file.path("tests/testthat", files)), files)]
all <- NULL
for (f in files) {
  if (nzchar(queue) && !dir.create(file.path(queue, f), showWarnings = FALSE)) next
  rows <- list()
  t0 <- proc.time()[[3]]
  test_dir("tests/testthat", filter = paste0("^", sub("^test-(.*)[.]R$", "\\1", f), "$"),
           load_package = "none", reporter = Timer$new(), stop_on_failure = FALSE)
  d <- do.call(rbind, rows)
  d$file_wall <- proc.time()[[3]] - t0
  all <- rbind(all, d)
  if (!is.na(out)) saveRDS(all, out)
}
r <- all
cat(sprintf("SUITE=%s: %d blocks (%d skipped), %d results (%d failed), %.1f s\n", Sys.getenv("SUITE"),
            nrow(r), sum(r$skipped), sum(r$nb), sum(r$failed), sum(r$real)))
a <- do.call(rbind, lapply(split(r, r$file), function(d) data.frame(
  file = d$file[1], blocks = nrow(d), skipped = sum(d$skipped), results = sum(d$nb), failed = sum(d$failed),
  calls = sum(d$calls), s = round(sum(d$real), 2), wall = round(d$file_wall[1], 2))))
print(a[order(-a$s), ], row.names = FALSE)
top <- r[order(-r$real), ][seq_len(min(25L, nrow(r))), c("file", "calls", "real", "test")]
top$test <- substr(top$test, 1, 70)
print(top, row.names = FALSE, right = FALSE)
