# The ways the test suite enters the compiled library: for every call of
# stdf_tail (the R code's one .C call), the outermost exported merovane
# function on the stack and stdf_tail's caller, with the blocks that take
# each way.  Run from the package root on the installed package; with SUITE
# set, as the reruns run the suite:
#
#   SUITE=paths OUT=ways.txt R_LIBS=lib taskset -c 13,14 Rscript --vanilla bench/ci-paths.R
#
# Writes the ways to $OUT, one a line ("fitev2 <- stdf_ks"), and the blocks
# of each to $OUT.rds.  "(internal, from a test)" is a test's own call of an
# internal function.  Compare the files of two versions of the suite with diff.
library(testthat); library(merovane)
ns <- asNamespace("merovane")
ex <- getNamespaceExports("merovane")
seen <- new.env()
fname <- function(cl) {
  f <- cl[[1]]
  if (is.name(f)) return(as.character(f))
  if (is.call(f) && length(f) == 3 && as.character(f[[1]]) %in% c("::", ":::", "$")) return(as.character(f[[3]]))
  NA_character_
}
rec <- function() {
  cl <- sys.calls()
  nm <- vapply(cl, fname, "")
  # A call through a function value (get(fit)(...), fits[[i]](...)): name
  # it by the exported function it is.
  for (j in which(is.na(nm))) {
    fn <- sys.function(j)
    hit <- Filter(function(e) identical(fn, get(e, ns)), ex)
    if (length(hit)) nm[j] <- hit[1]
  }
  i <- max(which(nm == "stdf_tail"))
  outer <- nm[nm %in% ex & !is.na(nm)]
  outer <- if (length(outer)) outer[1] else "(internal, from a test)"
  inner <- rev(nm[seq_len(i - 1)])
  inner <- inner[!is.na(inner) & !inner %in% c("FUN", "lapply", "vapply", "eval", "doTryCatch", "tryCatch", "tryCatchList", "tryCatchOne", "withCallingHandlers", "force", "suppressWarnings", "suppressMessages", "stdf_tail")][1]
  key <- paste(outer, "<-", inner)
  old <- if (exists(key, envir = seen, inherits = FALSE)) get(key, envir = seen) else character()
  assign(key, union(old, cur$test), envir = seen)
}
suppressMessages(invisible(trace("stdf_tail", quote(rec()), print = FALSE, where = ns)))
cur <- new.env(); cur$test <- ""
Rep <- R6::R6Class("Rep", inherit = testthat::Reporter, public = list(
  file = "", start_file = function(name) self$file <- name,
  start_test = function(context, test) cur$test <- paste0(self$file, ": ", test)))
invisible(test_dir("tests/testthat", load_package = "none", reporter = Rep$new(), stop_on_failure = FALSE))
k <- sort(ls(seen))
writeLines(k, Sys.getenv("OUT"))
saveRDS(mget(k, envir = seen), paste0(Sys.getenv("OUT"), ".rds"))
cat(length(k), "ways\n")
