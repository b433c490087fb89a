# The pairwise engine of the field fits: each pair's integral from its
# tail, sorted by ranks; each pair's k under gaps; the diagnostics.

co9 <- as.matrix(expand.grid(1:3, 1:3))

# The reference for one pair, step by step: ranks by rank(), the tail
# sorted by (rank at s, rank at t) with rank 1 standing outside a site's
# top k, as the library is given it; the library's sum over the full
# sample in that order (rows outside the tail add nothing).
ref_pair <- function(x, y, k, ties = "first") {
  n <- length(x)
  r1 <- rank(x, ties.method = ties); r2 <- rank(y, ties.method = ties)
  o <- order(ifelse(r1 > n - k, r1, 1), ifelse(r2 > n - k, r2, 1))
  c(emp = call_stdf(r1[o], r2[o], n, k), theta = sum(r1 > n - k | r2 > n - k) / k)
}

test_that("each pair's integral is the library's on its tail sorted by ranks", {
  set.seed(201)
  z <- rsmith(400, co9, diag(2))
  # Rows: what the data are, the ties method, k; the reference is
  # ref_pair() on untied ranks, or stdf() (to rounding) where ties reach
  # the tail.  Column 5 of the tied data has every value twice, so that
  # pairs with it take the path one pair at a time.
  zt <- z; zt[, 5] <- round(zt[, 5], 1)
  cases <- list(
    list("untied, k = 40", z, 40L, "expected", exact = TRUE),
    list("untied, k = 1", z, 1L, "expected", exact = TRUE),
    list("untied, k = n", z, 400L, "expected", exact = TRUE),
    list("untied, ties first", z, 40L, "first", exact = TRUE),
    list("one tied site", zt, 40L, "expected", exact = FALSE),
    list("one tied site, min", zt, 40L, "min", exact = FALSE)
  )
  ns <- asNamespace("merovane")
  ap <- ns$all_pairs(9L)
  for (cs in cases) {
    pw <- suppressWarnings(ns$pair_integrals(cs[[2]], ap$i, ap$j, cs[[3]], cs[[4]]))
    for (p in seq_along(ap$i)) {
      x <- cs[[2]][, ap$i[p]]; y <- cs[[2]][, ap$j[p]]
      if (cs$exact) {
        r <- ref_pair(x, y, cs[[3]])
        expect_bits(c(pw$emp[p], pw$theta[p]), r, cases = paste(cs[[1]], p, c("emp", "theta")))
      } else {
        # Tied pairs go one at a time through stdf's own tail, in the same
        # rank order: the same bits as stdf().
        expect_bits(pw$emp[p], suppressWarnings(stdf(x, y, cs[[3]], ties.method = cs[[4]])),
                    cases = paste(cs[[1]], p))
      }
    }
    expect_identical(pw$nobs, rep(400, 36), label = cs[[1]])
    expect_identical(pw$k, rep(cs[[3]], 36), label = cs[[1]])
  }
})

test_that("a site whose top tied group empties or overfills its tail is refused by name", {
  set.seed(204)
  z <- rsmith(1000, co9, diag(2))
  z[order(-z[, 1])[1:60], 1] <- 1e6            # site 1: its 60 largest values tied
  zg <- z; zg[sample(1000, 100), 4] <- NA       # gaps: pairs of site 1 on their joint rows
  ns <- asNamespace("merovane")
  ap <- ns$all_pairs(9L)
  # Rows: ties method, data, k, the refusal (NA: none).  Under "min" and
  # "average" the 60 tied values share a rank at or below n + 1/2 - k, so
  # the tail is empty; under "max" they share rank n and all 60 fall in a
  # tail of k = 20, as stdf() says of the same pair.
  cases <- list(
    list("min", z, 20L, "the tail of site 1 is empty for k = 20"),
    list("average", z, 20L, "the tail of site 1 is empty for k = 20"),
    list("max", z, 20L, "the tail of site 1 is overfull for k = 20"),
    list("max", zg, 20L, "the tail of site 1 on its rows with site 2 is overfull for k = 20"),
    list("min", zg, 20L, "the tail of site 1 on its rows with site 2 is empty for k = 20"),
    list("max", z, 60L, NA),
    list("expected", z, 20L, NA)
  )
  for (cs in cases) {
    run <- function() ns$pair_integrals(cs[[2]], ap$i, ap$j, cs[[3]], cs[[1]])
    lab <- paste(cs[[1]], cs[[3]], if (anyNA(cs[[2]])) "gaps")
    if (is.na(cs[[4]])) {
      # accepted: each pair with site 1 as stdf() gives it
      pw <- run()
      for (p in which(ap$i == 1L))
        expect_bits(pw$emp[p], stdf(cs[[2]][, 1], cs[[2]][, ap$j[p]], cs[[3]], ties.method = cs[[1]]),
                    cases = paste(lab, p))
    } else {
      expect_error(run(), cs[[4]], fixed = TRUE, label = lab)
      # the same reason stdf() gives for the pair on its own
      expect_error(stdf(cs[[2]][, 1], cs[[2]][, 2], cs[[3]], ties.method = cs[[1]], na.rm = TRUE),
                   if (cs[[1]] == "max") "overfull" else "empty", label = lab)
    }
  }
  expect_error(fitsmith(z, co9, k = 20, ties.method = "min"), "the tail of site 1 is empty",
               fixed = TRUE)
})

test_that("every field fit is the same bit for bit under any order of the rows", {
  skip_in_reruns()
  set.seed(202)
  z <- rsmith(600, co9, matrix(c(2, 0.5, 0.5, 1), 2))
  zt <- round(z, 1)                           # ties reach every tail
  zg <- replace(z, sample(length(z), 500), NA)
  perm <- list(rev(seq_len(600)), sample(600), c(301:600, 1:300))
  strip <- function(f) { f$call <- NULL; f$data <- NULL; f }
  fits <- list(
    smith = function(d) fitsmith(d, co9, k = 60),
    br = function(d) fitbr(d, co9, k = 60),
    hr = function(d) suppressMessages(fithr(d, k = 60))
  )
  for (nm in names(fits)) for (data in list(untied = z, tied = zt, gaps = zg)) {
    f0 <- strip(suppressWarnings(fits[[nm]](data)))
    for (o in perm)
      expect_identical(strip(suppressWarnings(fits[[nm]](data[o, ]))), f0, label = nm)
  }
})

test_that("with gaps each pair's k is k/n of its joint rows, and a wide tail is named", {
  skip_in_reruns()
  set.seed(203)
  z <- rsmith(1000, co9, diag(2))
  z[1:700, 1] <- NA                          # site 1: 300 rows
  z[sample(1000, 200), 2] <- NA
  f <- fitsmith(z, co9, k = 100)
  nobs <- colSums(!is.na(z[, f$pairs$i]) & !is.na(z[, f$pairs$j]))
  expect_identical(f$pairs$nobs, unname(as.double(nobs)))
  expect_identical(f$pairs$k, as.integer(pmax(10, floor(0.1 * nobs + 0.5))))
  expect_identical(f$pairs$k[f$pairs$i == 1 & f$pairs$j == 3], 30L)
  # A site with 15 rows: its pairs take the smallest k, 10, of 15 rows.
  z[1:985, 4] <- NA
  expect_warning(fitsmith(z, co9, k = 100),
                 "8 of 36 pairs look at more than half of their joint rows")
})

test_that("with gaps and k below k_min a pair's k is floored at k, not at k_min", {
  ns <- asNamespace("merovane")
  set.seed(204)
  z <- rsmith(400, co9[1:4, ], diag(2))
  z[1:200, 1] <- NA                          # pairs of site 1: 200 joint rows
  # (k, each pair's k): at k = 6 the pairs of site 1 have round(6 / 2) = 3
  # extremes by k/n, raised to k = 6 itself; at k = 30, 15 are raised to 10.
  cases <- list(list(6L, c(6L, 6L, 6L, 6L, 6L, 6L)), list(30L, c(15L, 15L, 15L, 30L, 30L, 30L)),
                list(16L, c(10L, 10L, 10L, 16L, 16L, 16L)))
  ap <- ns$all_pairs(4)
  for (cs in cases) {
    pw <- ns$pair_integrals(z, ap$i, ap$j, cs[[1]], "first")
    expect_identical(pw$k, cs[[2]], info = cs[[1]])
  }
})

test_that("maxdist keeps the pairs at exactly that distance", {
  ns <- asNamespace("merovane")
  # On the unit grid: 12 pairs at distance 1, 8 at sqrt(2), 6 at 2.
  for (cs in list(list(1, 12L), list(sqrt(2), 20L), list(2, 26L), list(1.999, 20L))) {
    sp <- ns$site_pairs(NULL, co9, cs[[1]], identify_sigma = FALSE)
    expect_identical(length(sp$i), cs[[2]], info = cs[[1]])
  }
})

test_that("the comonotone warning names exactly comonotone tails, not a swap of two ranks", {
  ns <- asNamespace("merovane")
  set.seed(205)
  x <- rnorm(500); k <- 50L
  o <- order(x, decreasing = TRUE)
  y <- x; y[o[1:2]] <- y[o[2:1]]             # the two largest swapped
  e <- c(stdf(x, x, k = k), stdf(x, y, k = k))
  # Comonotone: 2/3 + 1/(12 k^2) exactly; one swap lies above it.
  expect_equal(e[1], 2 / 3 + 1 / (12 * k^2), tolerance = 1e-12)
  expect_warning(ns$warn_comonotone(e, c(k, k), 1:2, c(3L, 3L)), "for 1 of 2 pairs (1-3)",
                 fixed = TRUE)
  expect_silent(ns$warn_comonotone(e[2], k, 2L, 3L))
})

test_that("each pair's offset is its second site minus its first", {
  ns <- asNamespace("merovane")
  co <- cbind(c(0, 2, 0, 5), c(0, 0, 3, 1))
  sp <- ns$site_pairs(NULL, co, Inf)
  expect_identical(sp$H, co[sp$j, ] - co[sp$i, ])
})

test_that("with gaps each pair's lhat(1, 1) counts its joint rows above n - k at either site", {
  ns <- asNamespace("merovane")
  set.seed(206)
  z <- rsmith(300, co9[1:3, ], diag(2))
  z[1:120, 1] <- NA; z[sample(300, 40), 3] <- NA
  ap <- ns$all_pairs(3)
  # Mid-ranks of ties: a row counts where its rank exceeds n + 1/2 - k,
  # that is where u = (n + 1/2 - r)/k < 1.
  zt <- round(z * 4) / 4
  for (cs in list(list(z, "first"), list(zt, "average"))) {
    pw <- ns$pair_integrals(cs[[1]], ap$i, ap$j, 40L, cs[[2]])
    for (p in seq_along(ap$i)) {
      x <- cs[[1]][, ap$i[p]]; y <- cs[[1]][, ap$j[p]]
      rows <- which(!is.na(x) & !is.na(y))
      n <- length(rows); k <- pw$k[p]
      r1 <- rank(x[rows]); r2 <- rank(y[rows])
      expect_equal(pw$theta[p], sum(r1 > n + 0.5 - k | r2 > n + 0.5 - k) / k, tolerance = 1e-15,
                   info = paste(cs[[2]], p))
    }
  }
})

test_that("a pair with no more joint rows than its k is left out, one more row is kept", {
  ns <- asNamespace("merovane")
  set.seed(207)
  z <- rsmith(200, co9[1:3, ], diag(2))
  z[1:190, 1] <- NA                          # pairs of site 1: 10 joint rows, k = 10
  z[1:189, 2] <- NA                          # site 2: 11 rows
  ap <- ns$all_pairs(3)
  pw <- ns$pair_integrals(z, ap$i, ap$j, 20L, "first")
  # (1, 2) and (1, 3): 10 joint rows at k = 10; (2, 3): 11 rows at k = 10.
  expect_identical(is.na(pw$emp), c(TRUE, TRUE, FALSE))
  expect_identical(pw$k, c(10L, 10L, 10L))
})

test_that("the field fits warn where k is past the sample or too small", {
  skip_in_reruns()
  set.seed(204)
  z <- rsmith(200, co9, diag(2))
  h <- rhr(200, abs(outer(1:4, 1:4, "-")))
  # Rows: the call, the warning it must give.
  cases <- list(
    list(quote(fitsmith(z, co9, k = 150)), "k = 150 exceeds n/2 = 100"),
    list(quote(fitbr(z, co9, k = 200)), "k = 200 exceeds n/2 = 100"),
    list(quote(fithr(h, k = 200)), "k = 200 exceeds n/2 = 100"),
    list(quote(fithr(h, k = 1)), "k = 1 is too small"),
    list(quote(fithr(cbind(1 / rexp(200), 1 / rexp(200), 1 / rexp(200)), k = 20)),
         "nearly every pair looks independent")
  )
  for (cs in cases)
    expect_warning(suppressMessages(eval(cs[[1]])), cs[[2]], fixed = TRUE,
                   label = deparse(cs[[1]]))
})

test_that("clearly dependent is 4 sds of the permutation law below the integral 1", {
  skip_in_reruns()
  ns <- asNamespace("merovane")
  # The threshold's mean and sd against the integral of independent
  # samples (random rankings, 4000 of them) at annual-maximum sizes and
  # beyond.  The Monte Carlo sd has a relative error of about 1.1%.
  set.seed(205)
  for (nk in list(c(38, 10), c(38, 15), c(200, 20), c(2000, 100))) {
    n <- nk[1]; k <- nk[2]
    emp <- replicate(4000, call_stdf(seq_len(n), sample.int(n), n, k))
    S <- (4 * k^2 - 1) / (12 * k) - k^2 / (4 * n)
    expect_equal(mean(emp), 1 - k / (4 * n), tolerance = 4 * sd(emp) / sqrt(4000) / (1 - k / (4 * n)))
    expect_equal(sd(emp), S / (k * sqrt(n - 1)), tolerance = 0.05)
    # Under independence about none falls below the threshold.
    expect_lt(mean(ns$informative_pairs(emp, k, n)), 0.005)
  }
  # The old threshold 1 - k/(4n) - 4/(3 sqrt(n)) was 0.685 at n = 38,
  # k = 15, below which almost nothing can fall (the least possible
  # integral, of complete dependence, is 0.668 there).
  dep <- call_stdf(1:38, 1:38, 38, 15)
  expect_lt(dep, 0.67)
  expect_true(ns$informative_pairs(0.74, 15, 38))
})

test_that("cl is checked, used, and a 1-worker cluster or a single pair works", {
  skip_in_reruns()
  set.seed(206)
  z <- rsmith(500, co9, diag(2))
  f <- fitsmith(z, co9, k = 50)
  cl1 <- parallel::makePSOCKcluster(1L)
  on.exit(parallel::stopCluster(cl1))
  parallel::clusterCall(cl1, function(p) invisible(.libPaths(p)), .libPaths())
  g <- fitsmith(z, co9, k = 50, cl = cl1)
  f$call <- g$call <- NULL
  expect_identical(g, f)
  b <- fitbr(z, co9, k = 50, pairs = cbind(1, 2), smooth = 1, cl = cl1)
  expect_identical(nrow(b$pairs), 1L)
  set.seed(1); c1 <- suppressWarnings(confint(b, R = 6, cl = cl1))
  set.seed(1); c0 <- suppressWarnings(confint(b, R = 6))
  expect_identical(c1, c0)
  # Two workers take the chunked path, each with its own sites' tails or
  # columns: complete, and with gaps.
  cl2 <- parallel::makePSOCKcluster(2L)
  on.exit(parallel::stopCluster(cl2), add = TRUE)
  parallel::clusterCall(cl2, function(p) invisible(.libPaths(p)), .libPaths())
  zg <- z; zg[c(3, 50, 77), 4] <- NA
  for (x in list(z, zg)) {
    f2 <- suppressMessages(fitsmith(x, co9, k = 50))
    g2 <- suppressMessages(fitsmith(x, co9, k = 50, cl = cl2))
    f2$call <- g2$call <- NULL
    expect_identical(g2, f2)
  }
  # A worker without the package is named before any work is sent.
  bare <- parallel::makePSOCKcluster(1L)
  on.exit(parallel::stopCluster(bare), add = TRUE)
  # An expression, not a closure: a closure from here would load merovane
  # on the worker as it arrives.
  parallel::clusterEvalQ(bare, invisible(.libPaths(character(0))))
  expect_error(fitsmith(z, co9, k = 50, cl = bare),
               "the workers of `cl` must be able to load merovane; worker 1 of 1 cannot",
               fixed = TRUE)
})

test_that("a worker's chunk, from its sites' tails alone, gives the whole engine's integrals", {
  ns <- asNamespace("merovane")
  set.seed(207)
  z <- rsmith(300, co9, diag(2))
  zt <- z; zt[, 5] <- round(zt[, 5], 1)         # site 5 tied: not plain
  zg <- z; zg[sample(300, 40), 3] <- NA          # gaps: columns travel
  sp <- ns$all_pairs(9L)
  # Cases: data, and how the 36 pairs are cut into chunks (contiguous as
  # pair_integrals cuts them, and scattered), of 3 or 4 pairs, so that a
  # chunk uses a few of the sites, not in order.
  cuts <- list(contiguous = function(P) sort(rep_len(1:12, P)),
               scattered = function(P) rep_len(c(9L, 2L, 7L, 4L, 1L, 8L, 3L, 6L, 5L), P))
  data <- list(plain = z, tied = zt, gaps = zg)
  for (dn in names(data)) for (cn in names(cuts)) {
    x <- data[[dn]]
    rs <- if (!anyNA(x)) ns$rank_sites(x, 30L, "expected")
    chunks <- split(seq_along(sp$i), cuts[[cn]](length(sp$i)))
    whole <- ns$pair_chunk(seq_along(sp$i), x, rs, sp$i, sp$j, 30L, "expected")
    jobs <- ns$pair_jobs(chunks, x, rs, sp$i, sp$j)
    for (q in seq_along(jobs)) {
      expect_bits(ns$pair_job(jobs[[q]], 30L, "expected"), whole[, chunks[[q]]],
                  paste(dn, cn, "chunk", q))
      # The job holds its own sites only.
      nsites <- length(unique(c(sp$i[chunks[[q]]], sp$j[chunks[[q]]])))
      got <- if (is.null(jobs[[q]]$rs)) ncol(jobs[[q]]$data) else length(jobs[[q]]$rs$tops)
      expect_identical(got, nsites, label = paste(dn, cn, "chunk", q, "sites"))
    }
  }
})

test_that("the fields refuse coord = NULL by name, with k given or chosen, and fithr needs none", {
  set.seed(71)
  co <- as.matrix(expand.grid(0:2, 0:1))
  z <- rsmith(300, co, diag(2))
  msg <- "`coord` must be a numeric matrix with two columns (x and y of each site), not NULL"
  calls <- list(quote(fitsmith(z, NULL, k = 30)), quote(fitsmith(z, NULL)),
                quote(fitbr(z, NULL, k = 30)), quote(fitbr(z, NULL)),
                quote(fitbr(z, NULL, k = 30, smooth = 1)),
                quote(fitsmith(z, NULL, k = 30, method = "likelihood")))
  for (cl in calls) expect_error(eval(cl), msg, fixed = TRUE, label = deparse(cl))
  expect_identical(dim(fithr(z, k = 30)$Gamma), c(6L, 6L))
})
