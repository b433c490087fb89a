# The bootstrap over pairs, its intervals, and joint exceedance.

test_that("a replicate drawn from the tail is the resample it stands for", {
  # The replicate's multiplicities on the candidate pairs, spread the rest
  # of the n draws over the other pairs, written out as an explicit
  # resample: its stdf() is the replicate's integral.
  ns <- asNamespace("merovane")
  set.seed(81)
  n <- 4000L
  z <- round(rsmith2(n, 1), 1)          # ties in the tail
  for (ties in c("expected", "average", "min", "max")) {
    bs <- ns$boot_setup(z[, 1], z[, 2], 300, ties)
    expect_true(bs$fast)
    set.seed(82); d <- ns$boot_draw(bs)
    set.seed(82)
    s <- length(bs$cand)
    T <- rbinom(1L, n, s / n)
    w <- tabulate(sample.int(s, T, replace = TRUE), s)
    others <- setdiff(seq_len(n), bs$cand)
    idx <- c(rep(bs$cand, w), others[sample.int(length(others), n - T, replace = TRUE)])
    for (k in c(1L, 40L, 300L)) {
      expect_equal(ns$stdf_weighted(d, k), stdf(z[idx, ], k = k, ties.method = ties),
                   tolerance = 1e-13, label = paste(ties, k))
    }
  }
  # Every k at once, from the pairs in both tails (ties "expected") or from
  # each k's tail: the same integrals as one k at a time.
  for (ties in c("expected", "average", "min", "max")) {
    bs <- ns$boot_setup(z[, 1], z[, 2], 300, ties)
    for (b in 1:3) {
      d <- ns$boot_draw(bs)
      ks <- c(1L, 7L, 40L, 151L, 300L)
      expect_equal(ns$stdf_weighted_ks(d, ks, ties),
                   vapply(ks, function(k) ns$stdf_weighted(d, k), 0), tolerance = 1e-14,
                   label = ties)
    }
  }
  # Ties broken by position take the full resample.
  expect_false(ns$boot_setup(z[, 1], z[, 2], 300, "first")$fast)
})

test_that("confint of fitsmith2 prints the intervals, not the replicates", {
  set.seed(83)
  f <- fitsmith2(rsmith2(2000, 1), k = c(100, 200))
  ci <- confint(f, R = 30)
  out <- capture.output(print(ci))
  expect_length(out, 6L)    # header, 4 rows, the line naming the method
  expect_match(out[6], "percentile intervals from 30 bootstrap replicates")
  expect_identical(dim(attr(ci, "replicates")), c(30L, 2L))
  expect_identical(ci[, 1], unclass(ci)[, 1])
})

test_that("confint of fitsmith2 works at the chosen k, at one k or at every k", {
  set.seed(84)
  z <- rsmith2(3000, 1)
  f <- fitsmith2(z)
  j <- match(f$k.chosen, f$k)
  # The rows: those of coef() by default; one fitted k; "all" the path.
  cases <- list(
    list(args = list(), k = f$k.chosen, rows = c("a", "theta")),
    list(args = list(which.k = f$k[3]), k = f$k[3], rows = c("a", "theta")),
    list(args = list(which.k = "all"), k = f$k,
         rows = c(paste0("a[k=", f$k, "]"), paste0("theta[k=", f$k, "]"))))
  for (c in cases) {
    ci <- do.call(confint, c(list(f, R = 12), c$args))
    lab <- paste(names(c$args), c$args)
    expect_identical(rownames(ci), c$rows, label = lab)
    expect_equal(attr(ci, "k"), c$k, label = lab)
    expect_identical(dim(attr(ci, "replicates")), c(12L, length(c$k)), label = lab)
  }
  # A fit at given k: every k, as coef() has them.
  fk <- fitsmith2(z, k = c(100, 200))
  expect_identical(rownames(confint(fk, "a", type = "wald")), names(coef(fk)))
  # The deprecated method gives the same intervals, with a warning.
  set.seed(85); p <- confint(f, R = 10)
  set.seed(85); expect_warning(m <- confint(f, R = 10, method = "boot"), "`method` is deprecated")
  expect_identical(m, p)
})

test_that("each kind of interval is the boot.ci formula on the replicates", {
  # The replicates of one confint(), then the intervals of each type
  # written out from them: percentile quantiles, basic 2 a - quantiles
  # (ends swapped), normal 2 a - mean(t) -/+ z sd(t); all cut at a = 0,
  # and theta = 2 Phi(a/2) of the interval of a.
  set.seed(86)
  f <- fitsmith2(rsmith2(2000, 0.5), k = 150)
  lev <- 0.9
  z <- qnorm(0.95)
  for (type in c("perc", "basic", "norm")) {
    set.seed(87)
    ci <- confint(f, level = lev, R = 40, type = type)
    t <- attr(ci, "replicates")[, 1]
    q <- quantile(t, c(0.05, 0.95), names = FALSE)
    want <- switch(type, perc = q, basic = c(2 * f$a - q[2], 2 * f$a - q[1]),
                   norm = 2 * f$a - mean(t) + c(-1, 1) * z * sd(t))
    want[1] <- max(want[1], 0)
    expect_equal(unname(ci["a", ]), want, tolerance = 1e-12, label = type)
    expect_equal(unname(ci["theta", ]), 2 * pnorm(want / 2), tolerance = 1e-12, label = type)
    expect_match(attr(ci, "method"), c(perc = "percentile", basic = "basic", norm = "normal")[[type]])
  }
  # An infinite replicate (independence reached) leaves the normal
  # interval open above.
  ns <- asNamespace("merovane")
  r <- ns$replicate_ci(cbind(c(1, 2, Inf)), 1.5, 0.95, "norm", "a", lower = 0)
  expect_identical(unname(r[1, ]), c(0, Inf))
})

test_that("a cluster computes the replicates drawn here: the same result", {
  skip_in_reruns()
  set.seed(88)
  f <- fitsmith2(rsmith2(3000, 1))
  cl <- parallel::makeCluster(2L)
  on.exit(parallel::stopCluster(cl))
  lib <- dirname(find.package("merovane"))
  invisible(parallel::clusterCall(cl, function(p) invisible(.libPaths(p)), c(lib, .libPaths())))
  for (wk in list(NULL, "all")) {
    set.seed(89); a <- confint(f, R = 8, which.k = wk)
    set.seed(89); b <- confint(f, R = 8, which.k = wk, cl = cl)
    expect_identical(b, a, label = paste("which.k", format(wk)))
  }
  g <- fitev2(rev2(2000, "log", 0.6), k = 100)
  set.seed(90); a <- confint(g, R = 6)
  set.seed(90); expect_identical(confint(g, R = 6, cl = cl), a)
})

test_that("small-R bootstrap intervals of the fields: one warning naming the R the level needs", {
  skip_in_reruns()
  set.seed(96)
  co <- as.matrix(expand.grid(1:2, 1:2))
  z <- rsmith(300, co, diag(2))
  fs <- fitsmith(z, co, k = 30)
  fh <- fithr(z, k = 30)
  # boot.ci() interpolates the ends when (R + 1) alpha lies strictly
  # inside (1, R) for both alpha = (1 -+ level) / 2: R >= 40 at 95%, 20 at
  # 90%, 200 at 99%; below, a single warning, none for normal intervals.
  cases <- list(
    list(fs, 20, 0.95, "perc", "R = 20 bootstrap replicates are too few for 95% percentile intervals: their ends are the smallest and largest replicates, not the 2.5 % and 97.5 % quantiles; use R >= 40"),
    list(fs, 39, 0.95, "perc", "use R >= 40"),
    list(fs, 40, 0.95, "perc", NA),
    list(fs, 20, 0.95, "basic", "too few for 95% basic intervals"),
    list(fs, 20, 0.95, "norm", NA),
    list(fs, 19, 0.9, "perc", "use R >= 20"),
    list(fs, 20, 0.9, "perc", NA),
    list(fs, 100, 0.99, "perc", "0.5 % and 99.5 % quantiles; use R >= 200"),
    list(fh, 10, 0.95, "perc", "R = 10 bootstrap replicates are too few"))
  for (cs in cases) {
    w <- character(0)
    set.seed(4)
    ci <- withCallingHandlers(confint(cs[[1]], R = cs[[2]], level = cs[[3]], type = cs[[4]]),
                              warning = function(c) {
                                w <<- c(w, conditionMessage(c)); invokeRestart("muffleWarning")
                              })
    info <- paste(class(cs[[1]])[1], cs[[2]], cs[[3]], cs[[4]])
    if (is.na(cs[[5]])) expect_length(w, 0) else {
      expect_length(w, 1)
      expect_match(w, cs[[5]], fixed = TRUE, info = info)
    }
    # The ends are boot.ci()'s own, parameter by parameter.
    b <- attr(ci, "boot")
    slot <- switch(cs[[4]], perc = "percent", basic = "basic", norm = "normal")
    ref <- t(vapply(seq_len(nrow(ci)), function(i) utils::tail(as.vector(suppressWarnings(
      boot::boot.ci(b, conf = cs[[3]], type = cs[[4]], index = i))[[slot]]), 2L), numeric(2)))
    expect_identical(unname(unclass(ci)[, 1:2]), ref, info = info)
  }
})

test_that("a field fit's summary gives its replicates' sd and quantiles, and says so", {
  skip_in_reruns()     # a bootstrap of a field fit
  set.seed(97)
  co <- as.matrix(expand.grid(1:2, 1:2))
  f <- fitsmith(rsmith(300, co, diag(2)), co, k = 30)
  set.seed(5)
  ci <- confint(f, R = 40)
  s <- summary(f, boot = ci)
  t <- attr(ci, "boot")$t
  ref <- data.frame(se = apply(t, 2, sd), lower = apply(t, 2, quantile, 0.025, names = FALSE),
                    upper = apply(t, 2, quantile, 0.975, names = FALSE))
  expect_equal(unname(as.matrix(s$table[, c("se", "lower", "upper")])), unname(as.matrix(ref)))
  expect_output(print(s), "the replicates' 2.5% and 97.5% quantiles (R = 40)", fixed = TRUE)
})

test_that("confint of fitsmith2 gives the parameters in the order of parm, as the other fits do", {
  set.seed(57)
  f <- fitsmith2(rsmith2(1500, 1), k = c(80, 160))
  z <- stats::qnorm(0.975)
  wald_a <- function(j) c(max(f$a[j] - z * f$se[j], 0), f$a[j] + z * f$se[j])
  wald_t <- function(j) 2 * stats::pnorm(wald_a(j) / 2)
  # (parm, which.k, the rows expected, in order)
  cases <- list(
    list(c("theta", "a"), 160, rbind(theta = wald_t(2), a = wald_a(2))),
    list(c("a", "theta"), 80, rbind(a = wald_a(1), theta = wald_t(1))),
    list("theta", 80, rbind(theta = wald_t(1))),
    list(c("theta", "a"), "all",
         rbind(`theta[k=80]` = wald_t(1), `theta[k=160]` = wald_t(2),
               `a[k=80]` = wald_a(1), `a[k=160]` = wald_a(2))))
  for (cs in cases) {
    ci <- confint(f, parm = cs[[1]], type = "wald", which.k = cs[[2]])
    expect_identical(rownames(ci), rownames(cs[[3]]))
    expect_equal(unclass(ci)[, 1:2], cs[[3]], tolerance = 1e-14, ignore_attr = TRUE)
  }
  # The bootstrap's ends are reordered, not redrawn.
  set.seed(3); b1 <- confint(f, which.k = 80, R = 20)
  set.seed(3); b2 <- confint(f, parm = c("theta", "a"), which.k = 80, R = 20)
  expect_identical(unclass(b2)[c("theta", "a"), ], unclass(b1)[c("theta", "a"), ])
  # The likelihood fit's bootstrap, likewise.
  fl <- fitsmith2(rsmith2(300, 1), k = 30, method = "likelihood")
  set.seed(4); l1 <- confint(fl, R = 10)
  set.seed(4); l2 <- confint(fl, parm = c("theta", "a"), R = 10)
  expect_identical(rownames(l2), c("theta", "a"))
  expect_identical(unclass(l2)[c("theta", "a"), ], unclass(l1)[c("theta", "a"), ])
})

test_that("bootstrap intervals of every type are cut at the lower end given", {
  # Replicates 0.1, 0.2, 3 around an estimate 0.5, level 0.9: the basic
  # and normal intervals reach below 0, the percentile one does not.
  ns <- asNamespace("merovane")
  t <- c(0.1, 0.2, 3)
  q <- quantile(t, c(0.05, 0.95), names = FALSE)
  z <- 1.6448536269514722
  raw <- list(perc = q, basic = c(1 - q[2], 1 - q[1]),
              norm = 1 - mean(t) + c(-1, 1) * z * sd(t))
  for (type in names(raw)) {
    r <- ns$replicate_ci(cbind(t), 0.5, 0.9, type, "a", lower = 0)
    expect_equal(unname(r[1, ]), c(max(raw[[type]][1], 0), raw[[type]][2]), tolerance = 1e-14,
                 label = type)
  }
  expect_lt(raw$basic[1], 0); expect_lt(raw$norm[1], 0)
})
