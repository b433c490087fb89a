# The calling convention shared by the three routines.

dll_path <- function() getLoadedDLLs()[["merovane"]][["path"]]

nm <- function(...) {
  tool <- Sys.which("nm")
  if (!nzchar(tool)) skip("nm is not available")
  system2(tool, c(..., shQuote(dll_path())), stdout = TRUE)
}

# Each routine with canaries: inputs longer than read, out longer than one.
contract_calls <- list(
  stdf = function() .C("stdf", c(3L, 1L, 2L, 77L), c(1L, 3L, 2L, -5L), 3L, 3L,
                       out = c(-1, 123, NaN), NAOK = TRUE, PACKAGE = "merovane"),
  ellsmith2 = function() .C("ellsmith2", c(1, 2, 99), 1, out = c(-1, 123, NaN), NAOK = TRUE,
                            PACKAGE = "merovane"),
  I3smith2 = function() .C("I3smith2", c(0.5, 7), c(1, 8), out = c(-1, 123, NaN), NAOK = TRUE,
                           PACKAGE = "merovane")
)
contract_inputs <- list(
  stdf = list(c(3L, 1L, 2L, 77L), c(1L, 3L, 2L, -5L), 3L, 3L),
  ellsmith2 = list(c(1, 2, 99), 1),
  I3smith2 = list(c(0.5, 7), c(1, 8))
)

test_that("a routine writes out[1] only and a second call is bit-identical", {
  for (f in names(contract_calls)) {
    first <- contract_calls[[f]]()
    second <- contract_calls[[f]]()
    nin <- length(contract_inputs[[f]])
    expect_identical(unname(first[seq_len(nin)]), contract_inputs[[f]], label = f)
    expect_identical(first$out[2:3], c(123, NaN), label = f)
    expect_false(identical(first$out[1], -1), label = f)
    expect_bits(second$out, first$out)
  }
})

test_that("the routines print nothing, even where ln(0) and exp overflow", {
  rscript <- file.path(R.home("bin"), "Rscript")
  code <- sprintf(paste(
    ".libPaths(%s); library(merovane)",
    "invisible(.C('ellsmith2', c(0, 0), 0, out = 0, PACKAGE = 'merovane', NAOK = TRUE))",
    "invisible(.C('ellsmith2', c(-1, 2), 1, out = 0, PACKAGE = 'merovane', NAOK = TRUE))",
    "invisible(.C('I3smith2', 0, 30, out = 0, PACKAGE = 'merovane', NAOK = TRUE))",
    "invisible(.C('I3smith2', -1, 1e308, out = 0, PACKAGE = 'merovane', NAOK = TRUE))",
    "invisible(.C('stdf', 1:3, 3:1, 3L, 0L, out = 0, PACKAGE = 'merovane'))",
    sep = "; "), paste(deparse(.libPaths()), collapse = ""))
  printed <- system2(rscript, c("--vanilla", "-e", shQuote(code)),
                     stdout = TRUE, stderr = TRUE)
  expect_identical(printed, character(0))
})

test_that("the library exports exactly the three routines and registers none", {
  defined <- nm("-D", "--defined-only")
  funs <- sub(".* ", "", grep(" [TtWi] ", defined, value = TRUE))
  expect_setequal(funs, c("stdf", "ellsmith2", "I3smith2"))
  expect_length(getDLLRegisteredRoutines("merovane")$.C, 0L)
})

test_that("the library calls only pnorm, log and exp and keeps no data", {
  undefined <- nm("-D", "--undefined-only")
  strong <- sub("@.*", "", sub(".* ", "", grep(" U ", undefined, value = TRUE)))
  # A sanitizer build (tools/check-memory.sh) also calls its runtime.
  strong <- grep("^__(asan|ubsan|sanitizer)_", strong, value = TRUE, invert = TRUE)
  expect_setequal(strong, c("Rf_pnorm5", "log", "exp"))
  # Writable data or thread-local storage of its own would show as symbols
  # of types b, B, d, D; these few come from the C runtime's start-up files.
  runtime <- c("_DYNAMIC", "_GLOBAL_OFFSET_TABLE_", "__TMC_END__", "__dso_handle",
               "completed.0", "__do_global_dtors_aux_fini_array_entry",
               "__frame_dummy_init_array_entry", "__bss_start", "_edata", "_end")
  all_syms <- nm()
  data <- sub(".* ", "", grep(" [bBdD] ", all_syms, value = TRUE))
  expect_length(setdiff(data, runtime), 0L)
  # No constructor of its own runs at load time.
  expect_length(grep("_GLOBAL__sub_I|_init_merovane", all_syms), 0L)
})
