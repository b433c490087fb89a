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

test_that("a threshold given as a probability u is k = n - floor(n u) in every bivariate call", {
  set.seed(91)
  z <- rsmith2(500, 1)
  # n u = 456.5, 475 and 25: k = 44, 25 and 475 (500 - floor(n u)).
  for (c in list(list(u = 0.913, k = 44L), list(u = 0.95, k = 25L), list(u = 0.05, k = 475L))) {
    lab <- paste("u =", c$u)
    expect_identical(stdf(z, u = c$u), stdf(z, k = c$k), label = lab)
    expect_identical(ellemp(c(0.3, 1), c(1, 0.5), z, u = c$u), ellemp(c(0.3, 1), c(1, 0.5), z, c$k),
                     label = lab)
    f <- suppressWarnings(fitsmith2(z, u = c$u))
    expect_identical(f$k, c$k, label = lab)
    expect_identical(f$a, suppressWarnings(fitsmith2(z, k = c$k))$a, label = lab)
    expect_identical(suppressWarnings(fitev2(z, u = c$u))$par,         # k = 475 > n/2 warns
                     suppressWarnings(fitev2(z, k = c$k))$par, label = lab)
  }
  expect_identical(ev2choice(z, models = "log", R = 2, u = 0.913)$k, 44L)
  # A data frame is a two-column matrix.
  expect_identical(fitsmith2(as.data.frame(z), k = 50)$a, fitsmith2(z[, 1], z[, 2], k = 50)$a)
})

test_that("print shows the call and the estimate at the chosen k, summary the path", {
  set.seed(92)
  z <- rsmith2(3000, 1)
  f <- fitsmith2(z)
  j <- match(f$k.chosen, f$k)
  out <- capture.output(print(f))
  expect_identical(out[1], "Call: fitsmith2(x = z)")
  expect_lt(length(out), 10L)                  # not the path's 40 rows
  # The printed row and as.data.frame(): the Wald interval a -+ z se, cut
  # at 0, written out.
  d <- as.data.frame(f)
  want <- data.frame(k = f$k.chosen, a = f$a[j], se = f$se[j],
                     lower = max(f$a[j] - qnorm(0.975) * f$se[j], 0),
                     upper = f$a[j] + qnorm(0.975) * f$se[j], theta = 2 * pnorm(f$a[j] / 2),
                     stdf = stdf(z, k = f$k.chosen), chosen = TRUE, n = 3000L)
  expect_equal(d, want, tolerance = 1e-14)
  row <- grep(paste0("^ *", f$k.chosen, " "), out, value = TRUE)
  expect_length(row, 1L)
  expect_equal(as.numeric(strsplit(trimws(row), " +")[[1]][-1]),
               unlist(want[1, c("a", "se", "lower", "upper", "theta")]), tolerance = 1e-3,
               ignore_attr = TRUE)
  expect_true(all(as.data.frame(f, which.k = "all")$k == f$k))
  # summary: the bootstrap intervals of confint() with the same draws, and
  # the sd of its replicates; R = 0, the Wald intervals of print.
  set.seed(93); s <- summary(f, R = 20)
  set.seed(93); ci <- confint(f, "a", R = 20)
  expect_identical(unname(unlist(s$estimate[1, 4:5])), unname(ci[1, ]))
  expect_identical(s$estimate$boot.se, sd(attr(ci, "replicates")[, 1]))
  expect_identical(unname(unlist(summary(f, R = 0)$estimate[1, 4:5])), c(d$lower, d$upper))
  expect_identical(nrow(s$table), length(f$k))
  expect_output(print(s), "Path over k")
  # Intervals as a data frame: a row per parameter and k.
  w <- confint(f, type = "wald", which.k = "all")
  dw <- as.data.frame(w)
  expect_equal(dw$k, rep(f$k, 2L))
  expect_identical(dw$term, rep(c("a", "theta"), each = length(f$k)))
  expect_identical(cbind(dw$lower, dw$upper), unname(unclass(w)[, 1:2]))
  expect_identical(unique(dw$type), "wald")
})

test_that("a graph fit of fithr gives its edges as a data frame, as coef() does", {
  set.seed(96)
  x <- rhrtree(800, cbind(1:3, 2:4), c(1, 0.5, 2))
  fits <- list(tree = fithr(x, k = 60, graph = "tree"),
               given = fithr(x, k = 60, graph = cbind(c(1, 2, 3, 1), c(2, 3, 4, 4))))
  for (nm in names(fits)) {
    g <- fits[[nm]]
    d <- as.data.frame(g)
    expect_identical(d$term, names(coef(g)), label = nm)
    expect_identical(d$estimate, unname(coef(g)), label = nm)
    expect_identical(unique(d$k), 60L, label = nm)
    expect_identical(as.data.frame(g, what = "pairs"), g$pairs, label = nm)
  }
})

test_that("the field fits and the families give their estimates as data frames", {
  set.seed(94)
  G <- abs(outer(1:4, 1:4, "-"))
  x <- rhr(1500, G)
  h <- fithr(x, k = 100)
  d <- as.data.frame(h)
  expect_identical(d$term, names(coef(h)))
  expect_identical(d$estimate, unname(coef(h)))
  expect_identical(as.data.frame(h, what = "pairs"), h$pairs)
  # summary() of fithr: the estimates with the sd and quantiles of the
  # bootstrap that confint() draws with the same seed.
  set.seed(95); s <- summary(h, R = 10)
  set.seed(95); ci <- suppressWarnings(confint(h, R = 10))  # boot.ci: R small
  t <- attr(ci, "replicates")
  expect_identical(s$table$estimate, unname(coef(h)))
  expect_equal(s$table$se, apply(t, 2, sd), tolerance = 1e-14)
  expect_equal(s$table$lower, apply(t, 2, quantile, 0.025, names = FALSE), tolerance = 1e-14)
  out <- capture.output(print(s))
  expect_identical(out[1], "Call: fithr(data = x, k = 100)")
  expect_match(out[3], "Huesler-Reiss model at 4 variables, 6 pairs, n = 1500, k = 100", fixed = TRUE)
  # The path of a fit that chose k, a row per k and entry, read back
  # into the path's matrices.
  hc <- suppressWarnings(suppressMessages(fithr(x[1:600, ])))
  p <- as.data.frame(hc, what = "path")
  for (col in c("estimate", "lower", "upper"))
    expect_identical(unname(matrix(p[[col]], ncol = 6L)), unname(hc$path[[col]]), label = col)
  expect_identical(unique(p$k[p$chosen]), hc$k.chosen)
  expect_identical(unique(p$term), colnames(hc$path$estimate))
  f2 <- fitev2(rev2(1000, "log", 0.5), k = 80)
  d2 <- as.data.frame(f2)
  expect_identical(d2$term, c("dep", "theta"))
  expect_identical(d2$estimate, unname(c(f2$par, f2$theta)))
  expect_identical(d2$se, unname(c(f2$se, f2$theta.se)))
})

test_that("as.data.frame of intervals holds the type confint takes, which gives them again", {
  skip_in_reruns()
  set.seed(97)
  z <- rsmith2(600, 1)
  f2 <- fitsmith2(z, k = c(40, 80))
  fe <- fitev2(z, k = 60, model = "log")
  co <- as.matrix(expand.grid(1:2, 1:2))
  fs <- fitsmith(rsmith(300, co, diag(2)), co, k = 30)
  cases <- list(list(f2, "wald"), list(f2, "perc"), list(f2, "basic"), list(f2, "norm"),
                list(fe, "wald"), list(fe, "norm"), list(fs, "perc"), list(fs, "basic"))
  for (cs in cases) {
    set.seed(5); ci <- confint(cs[[1]], type = cs[[2]], R = 40)
    d <- as.data.frame(ci)
    info <- paste(class(cs[[1]])[1], cs[[2]])
    expect_identical(unique(d$type), cs[[2]], info = info)
    set.seed(5); expect_identical(confint(cs[[1]], type = unique(d$type), R = 40), ci, info = info)
  }
})
