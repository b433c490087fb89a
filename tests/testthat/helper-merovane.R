# Bit-level comparison and bare .C calls, shared by the test files.

# The 8 bytes of each double, one column per element.
bits <- function(x) matrix(writeBin(as.double(x), raw()), nrow = 8L)

# TRUE where x and y are the same binary64 value, the sign of zero
# included; every NaN (R's NA among them) counts as the same value.
same_bits <- function(x, y) {
  stopifnot(length(x) == length(y))
  nan <- is.na(x) & is.na(y)
  nan | (!is.na(x) & !is.na(y) & colSums(bits(x) != bits(y)) == 0L)
}

hex <- function(x) ifelse(is.na(x), "NaN", sprintf("%a", x))

# expect_bits(actual, expected, label): every element equal bit for bit;
# on failure, show the first differing cases in hexadecimal.
expect_bits <- function(actual, expected, cases = NULL) {
  ok <- same_bits(actual, expected)
  bad <- which(!ok)
  msg <- ""
  if (length(bad)) {
    b <- head(bad, 5L)
    what <- if (is.null(cases)) as.character(b) else cases[b]
    msg <- paste0(length(bad), " of ", length(ok), " differ; first: ",
                  paste0(what, ": ", hex(actual[b]), " vs ", hex(expected[b]),
                         collapse = "; "))
  }
  expect(length(bad) == 0L, msg)
  invisible(actual)
}

# One call of each routine, exactly as .C passes it.
call_stdf <- function(r1, r2, n, k) {
  .C("stdf", as.integer(r1), as.integer(r2), as.integer(n), as.integer(k),
     out = double(1), NAOK = TRUE, PACKAGE = "merovane")$out
}
call_ell <- function(x, y, a) {
  .C("ellsmith2", as.double(c(x, y)), as.double(a), out = double(1),
     NAOK = TRUE, PACKAGE = "merovane")$out
}
call_I3 <- function(x, a) {
  .C("I3smith2", as.double(x), as.double(a), out = double(1),
     NAOK = TRUE, PACKAGE = "merovane")$out
}

# Special doubles that exercise the edges of every formula.
specials <- c(0, -0, Inf, -Inf, NaN, NA, 1, -1, 0.5, 2, 3, 1e-300,
              4.9406564584124654e-324, 2.2250738585072014e-308, 1e300,
              .Machine$double.xmax, 1 + .Machine$double.eps, 1 - 2^-53)

# The threshold of exp(a * a): a_max = 26.641747557046326 is the largest a
# with a finite exp(a * a), a_next = 26.64174755704633 the next double.
# Written in hexadecimal, which every reader of R code parses exactly (the
# decimal forms go through long double, which valgrind does not emulate).
a_max <- 0x1.aa4499161cd47p+4
a_next <- 0x1.aa4499161cd48p+4

# The next double above a positive normal x: its bit pattern plus one.
nextafter_up <- function(x) {
  b <- writeBin(x, raw(), endian = "little")
  i <- 1L
  repeat {
    v <- as.integer(b[i]) + 1L
    b[i] <- as.raw(v %% 256L)
    if (v < 256L) break
    i <- i + 1L
  }
  readBin(b, "double", endian = "little")
}

# The reruns under other compilers, AddressSanitizer and valgrind (which
# set SUITE) exist for the compiled library; statistical checks of the R
# code would only make them slow.
skip_in_reruns <- function() {
  if (nzchar(Sys.getenv("SUITE"))) skip(paste("statistical check, not rerun under", Sys.getenv("SUITE")))
}

# Evaluate expr without the eta test's warning (fits of data near or past
# independence, where a test looks at something else); other warnings pass.
quiet_eta <- function(expr) {
  withCallingHandlers(expr, warning = function(w) {
    if (grepl("rejected by the eta test", conditionMessage(w), fixed = TRUE))
      invokeRestart("muffleWarning")
  })
}

# The messages of the warnings expr gives (those matching pattern, if
# given), each muffled.
warnings_of <- function(expr, pattern = NULL) {
  w <- character()
  withCallingHandlers(expr, warning = function(c) {
    w <<- c(w, conditionMessage(c)); invokeRestart("muffleWarning")
  })
  if (is.null(pattern)) w else grep(pattern, w, value = TRUE)
}

# A PSOCK cluster's default port is drawn from the random stream, which
# the tests seed, and from the clock: test processes that reach the same
# test at the same moment (the reruns run side by side) would ask for the
# same port.  Each process takes its own, from its id.
if (!nzchar(Sys.getenv("R_PARALLEL_PORT")))
  Sys.setenv(R_PARALLEL_PORT = 11000L + Sys.getpid() %% 1000L)

# A 2-worker PSOCK cluster whose workers load merovane from the library
# this session loaded it from.
worker_cluster <- function() {
  cl <- parallel::makeCluster(2L)
  lib <- dirname(find.package("merovane"))
  invisible(parallel::clusterCall(cl, function(p) invisible(.libPaths(p)), c(lib, .libPaths())))
  cl
}

# Evaluate expr without the warning on a k below 10 (fits of tiny samples,
# where a test looks at something else); other warnings pass.
quiet_small_k <- function(expr) {
  withCallingHandlers(expr, warning = function(w) {
    if (grepl("is too small: each pair's integral rests on fewer than", conditionMessage(w), fixed = TRUE))
      invokeRestart("muffleWarning")
  })
}
