# Joint exceedance: the pair's tail formula and its bounds, levels in the
# data's units and in years, several sites from the exponent measure, the
# return-level curve.

# The value of expr and the messages of the warnings it gave.
with_warnings <- function(expr) {
  w <- character(0)
  v <- withCallingHandlers(expr, warning = function(c) {
    w <<- c(w, conditionMessage(c))
    invokeRestart("muffleWarning")
  })
  list(value = v, warnings = w)
}

test_that("pjoint gives p1 + p2 - l(p1, p2), the empirical count and their intervals", {
  skip_in_reruns()
  set.seed(84)
  z <- rsmith2(5000, 1)
  f <- fitsmith2(z, k = c(100, 250))
  p <- c(0.01, 0.02, 0.05)
  j <- pjoint(f, p, R = 40, which.k = 250)
  a <- f$a[2]
  # The model: by homogeneity P(both above) = p (2 - l(1, 1)) on the
  # diagonal, here with l(1, 1) = theta.
  expect_equal(j$model, p * (2 - f$theta[2]), tolerance = 1e-14)
  expect_equal(j$model, p + p - ellsmith2(p, p, a), tolerance = 1e-14)
  # The empirical share: pairs with both ranks above n (1 - p).
  r1 <- rank(z[, 1]); r2 <- rank(z[, 2])
  expect_identical(j$empirical, vapply(p, function(q) mean(r1 > 5000 * (1 - q) & r2 > 5000 * (1 - q)), 0))
  expect_identical(j$conditional, j$model / p)
  expect_identical(j$return.period, 1 / j$model)
  expect_true(all(j$model.lower <= j$model & j$model <= j$model.upper))
  expect_true(all(j$empirical.lower <= j$empirical.upper))
  expect_identical(j$k, rep(250L, 3))
  # Unequal levels, recycled.
  w2 <- with_warnings(pjoint(f, 0.01, c(0.01, 0.1), R = 5))
  expect_match(w2$warnings, "up to 0.1 exceed k/n = 0.02", all = FALSE)
  j2 <- w2$value
  expect_equal(j2$model, 0.01 + c(0.01, 0.1) - ellsmith2(0.01, c(0.01, 0.1), f$a[1]))
  # Each variable at its own level: ranks above n (1 - p1) and n (1 - p2);
  # the conditional probability given the first above its level.
  expect_identical(j2$empirical, vapply(c(0.01, 0.1), function(q) mean(r1 > 4950 & r2 > 5000 * (1 - q)), 0))
  expect_identical(j2$conditional, j2$model / 0.01)
})

test_that("pjoint stays within the Frechet bounds and warns where p is not in the tail", {
  set.seed(85)
  f <- fitsmith2(rsmith2(2000, 1), k = 200)      # k/n = 0.1
  a <- f$a
  # Expected values: the tail formula p1 + p2 - l(p1, p2) where it lies in
  # [max(0, p1 + p2 - 1), min(p1, p2)], else the bound it crosses.
  cases <- data.frame(p1 = c(0.01, 0.05, 0.9, 0.5, 0.95),
                      p2 = c(0.01, 0.02, 0.9, 0.9, 0.99),
                      warn = c(FALSE, FALSE, TRUE, TRUE, TRUE))
  for (r in seq_len(nrow(cases))) {
    p1 <- cases$p1[r]; p2 <- cases$p2[r]
    tailf <- p1 + p2 - ellsmith2(p1, p2, a)
    want <- min(max(tailf, p1 + p2 - 1, 0), min(p1, p2))
    lab <- paste(p1, p2)
    w <- with_warnings(pjoint(f, p1, p2, R = 5))
    j <- w$value
    if (cases$warn[r]) expect_match(w$warnings, "exceed k/n = 0.1, the tail", label = lab)
    else expect_length(w$warnings, 0L)
    expect_identical(j$model, want, label = lab)
    expect_true(j$model.lower >= max(0, p1 + p2 - 1) && j$model.upper <= min(p1, p2), label = lab)
  }
  # Where the tail formula falls below p1 + p2 - 1 (issue: 0.52-0.60 < 0.8).
  expect_lt(0.9 + 0.9 - ellsmith2(0.9, 0.9, a), 0.8)
  # Complete dependence: the upper bound min(p1, p2) exactly.
  f0 <- f; f0$a <- 0
  expect_identical(pjoint(f0, 0.01, 0.03, R = 5)$model, 0.01)
})

test_that("pjoint says why when the tail is independent or asymptotic dependence is rejected", {
  set.seed(86)
  # Independent columns at a small k: the k largest of each are different
  # rows, the integral is 1 and a = Inf.
  z <- cbind(runif(2000), runif(2000))
  f <- suppressWarnings(fitsmith2(z, k = 8))
  expect_identical(f$a, Inf)
  w <- with_warnings(pjoint(f, 0.001, R = 5))
  expect_match(w$warnings, "^a = Inf at k = 8: the empirical integral is at its value under independence",
               all = FALSE)
  j <- w$value
  expect_identical(c(j$model, j$model.lower, j$model.upper), c(0, 0, 0))
  # A Gaussian pair (eta = (1 + rho)/2 = 0.75): the eta test rejects.
  g <- matrix(rnorm(10000), ncol = 2) %*% chol(matrix(c(1, 0.5, 0.5, 1), 2))
  expect_warning(fg <- fitsmith2(g, k = 100), "asymptotic dependence is rejected by the eta test")
  expect_true(fg$eta$rejected)
  expect_warning(pjoint(fg, 0.01, R = 5), "asymptotic dependence is rejected by the eta test")
})

test_that("pjoint takes levels in the data's units and return periods in years", {
  skip_in_reruns()
  set.seed(87)
  z <- rsmith2(3000, 0.8)
  x <- cbind(q = 10 * z[, 1], s = z[, 2]^0.5)       # two heavy tails
  f <- fitsmith2(x, k = 300)
  m <- fitmargins(x, u = 0.9, npy = 12)
  g <- m$margins
  # The upper-tail probability above the threshold, step by step:
  # zeta (1 + xi (x - t) / sigma)^(-1/xi).
  sf <- function(mg, v) mg$zeta * (1 + mg$shape * (v - mg$threshold) / mg$scale)^(-1 / mg$shape)
  lev <- c(200, 4)      # above both thresholds
  j <- pjoint(f, x1 = lev[1], x2 = lev[2], margins = m, R = 20)
  expect_equal(c(j$p1, j$p2), c(sf(g[[1]], lev[1]), sf(g[[2]], lev[2])), tolerance = 1e-14)
  expect_identical(j$model, j$p1 + j$p2 - ellsmith2(j$p1, j$p2, f$a))
  expect_true(j$model.lower < j$model && j$model < j$model.upper)
  expect_identical(j$empirical, mean(x[, 1] > lev[1] & x[, 2] > lev[2]))
  # A return period in years: p = 1 / (period npy) each, joint period
  # 1 / (npy P), and the levels are the margins' 50-year levels.
  jp <- pjoint(f, period = 50, margins = m, R = 20)
  expect_identical(c(jp$p1, jp$p2), rep(1 / (50 * 12), 2))
  expect_identical(c(jp$x1, jp$x2), unname(rlevels(m, 50)[1, ]))
  expect_identical(jp$return.period, 1 / (12 * jp$model))
  expect_identical(attr(jp, "period.unit"), "years")
  expect_true(jp$return.period.lower <= jp$return.period &&
                jp$return.period <= jp$return.period.upper)
  # Probabilities with margins: the levels come along, the answer is unchanged.
  set.seed(1); j1 <- pjoint(f, 0.01, R = 5)
  set.seed(1); j2 <- pjoint(f, 0.01, R = 5, margins = m)
  expect_identical(j2$x1, unname(qmargins(0.01, m, lower.tail = FALSE)[1, 1]))
  expect_identical(j1$model.lower, j2$model.lower)
  expect_identical(attr(j1, "period.unit"), "observations")
  # The same questions as a two-column matrix or data frame, a row each,
  # or as p / x in the fields' convention: the answers of the two vectors.
  lv <- rbind(c(200, 4), c(150, 5))
  pr <- rbind(c(0.01, 0.02), c(0.005, 0.01))
  same <- list(
    list(quote(pjoint(f, pr[, 1], pr[, 2], R = 5)), quote(pjoint(f, pr, R = 5))),
    list(quote(pjoint(f, pr[, 1], pr[, 2], R = 5)), quote(pjoint(f, as.data.frame(pr), R = 5))),
    list(quote(pjoint(f, pr[, 1], pr[, 2], R = 5)), quote(pjoint(f, p = pr, R = 5))),
    list(quote(pjoint(f, 0.01, 0.02, R = 5)), quote(pjoint(f, p = c(0.01, 0.02), R = 5))),
    list(quote(pjoint(f, 0.01, R = 5)), quote(pjoint(f, p = 0.01, R = 5))),
    list(quote(pjoint(f, x1 = lv[, 1], x2 = lv[, 2], margins = m, R = 5)),
         quote(pjoint(f, x1 = lv, margins = m, R = 5))),
    list(quote(pjoint(f, x1 = 200, x2 = 4, margins = m, R = 5)),
         quote(pjoint(f, x = c(200, 4), margins = m, R = 5))))
  for (cs in same) {
    set.seed(2); a <- eval(cs[[1]])
    set.seed(2); b <- eval(cs[[2]])
    expect_identical(b, a, label = deparse(cs[[2]]))
  }
  expect_identical(nrow(pjoint(f, pr, R = 5)), 2L)
  expect_error(pjoint(f, 0.01, p = 0.01), "give the levels as `p1` and `p2` or as `p`, not both")
})

test_that("margins fitted to the fit's variables in another order are refused", {
  set.seed(88)
  z <- rsmith2(600, 1)
  x <- data.frame(q = 10 * z[, 1], s = z[, 2]^0.5)
  f <- fitsmith2(x, k = 60)
  e <- fitev2(x, k = 60)
  h <- suppressWarnings(fithr(cbind(x, r = z[, 1] + z[, 2]), k = 60))
  m <- fitmargins(x, u = 0.9)
  mr <- fitmargins(x[, 2:1], u = 0.9)                  # the same margins, s before q
  m3r <- fitmargins(cbind(x, r = z[, 1] + z[, 2])[, c(2, 1, 3)], u = 0.9)
  msg <- "`margins` were fitted to the variables in the order s, q, and the fit's are q, s"
  # Each call with the margins reversed is refused; with the fit's order,
  # or margins without the fit's names (unnamed columns), it runs.
  calls <- list(
    quote(pjoint(f, x1 = 200, x2 = 4, margins = M, R = 2)),
    quote(pjoint(f, 0.01, margins = M, R = 2)),
    quote(jrl(f, p = 0.001, margins = M, R = 2, points = 5)),
    quote(simulate(f, margins = M, seed = 1)),
    quote(pjoint(e, x1 = 200, x2 = 4, margins = M, R = 2)))
  for (cl in calls) {
    expect_error(eval(cl, list(M = mr)), msg, fixed = TRUE, label = deparse(cl))
    expect_no_error(suppressWarnings(eval(cl, list(M = m))))
    expect_no_error(suppressWarnings(eval(cl, list(M = fitmargins(unname(as.matrix(x[, 2:1])),
                                                                    u = 0.9)))))
  }
  # fields: margins of all the fit's columns, in another order
  expect_error(pjoint(h, x = c(200, 4), sites = 1:2, margins = m3r), "in the order s, q, r",
               fixed = TRUE)
  expect_error(simulate(h, margins = m3r), "in the order s, q, r", fixed = TRUE)
})

test_that("field fits give a pair's joint probability from its a, and sets by inclusion-exclusion", {
  skip_in_reruns()
  set.seed(88)
  co <- cbind(c(0, 1, 0, 1), c(0, 0, 1, 1))
  z <- rsmith(1500, co, diag(2))
  fs <- fitsmith(z, co, k = 100)
  fb <- suppressWarnings(fitbr(z, co, k = 100))
  fh <- suppressMessages(fithr(z, k = 100))
  h <- co[4, ] - co[1, ]
  # a of the pair of sites 1 and 4 under each fit, written out.
  a <- list(smith = sqrt(drop(t(h) %*% solve(fs$Sigma) %*% h)),
            br = sqrt(2 * (sqrt(sum(h^2)) / coef(fb)[["range"]])^coef(fb)[["smooth"]]),
            hr = sqrt(fh$Gamma[1, 4]))
  fits <- list(smith = fs, br = fb, hr = fh)
  p <- c(0.01, 0.03)
  for (nm in names(fits)) {
    all2 <- pjoint(fits[[nm]], p = p, sites = c(1, 4))
    any2 <- pjoint(fits[[nm]], p = p, sites = c(1, 4), type = "any")
    expect_equal(all2$model, sum(p) - ellsmith2(p[1], p[2], a[[nm]]), tolerance = 1e-12, label = nm)
    expect_equal(any2$model, ellsmith2(p[1], p[2], a[[nm]]), tolerance = 1e-12, label = nm)
    # Three sites: P(all) by inclusion-exclusion from the pairs and the
    # triple's l, so P(any) = sum p - sum P(pair) + P(all).
    p3 <- c(0.01, 0.02, 0.015)
    s3 <- c(1, 2, 4)
    all3 <- pjoint(fits[[nm]], p = p3, sites = s3)$model
    any3 <- pjoint(fits[[nm]], p = p3, sites = s3, type = "any")$model
    pairs <- combn(3, 2)
    both <- apply(pairs, 2, function(ij) pjoint(fits[[nm]], p = p3[ij], sites = s3[ij])$model)
    expect_equal(any3, sum(p3) - sum(both) + all3, tolerance = 1e-12, label = nm)
    expect_true(all3 <= min(both) && any3 >= max(p3), label = nm)
  }
  expect_error(pjoint(fs, p = 0.01, sites = c(2, 2)), "at least 2 distinct site indices in 1..4")
  # Levels in the data's units, with margins fitted to every site: the
  # probabilities are the chosen sites' upper tails; the interval refits.
  m <- fitmargins(z, u = 0.9, npy = 5)
  lev <- c(15, 20)
  jx <- pjoint(fh, x = lev, sites = c(1, 4), margins = m, R = 10)
  expect_identical(c(jx$p1, jx$p2), unname(pmargins(cbind(lev[1], 0, 0, lev[2]), m,
                                                   lower.tail = FALSE)[1, c(1, 4)]))
  expect_identical(jx$empirical, mean(z[, 1] > lev[1] & z[, 4] > lev[2]))
  expect_true(jx$model.lower <= jx$model && jx$model <= jx$model.upper)
  expect_identical(jx$return.period, 1 / (5 * jx$model))
  expect_error(pjoint(fs, p = 0.01), "`sites` must name the sites")
  # The empirical shares: rows with a site's rank above n (1 - p), here
  # the whole numbers 1485 and 1455, which do not count.
  r1 <- rank(z[, 1]); r4 <- rank(z[, 4])
  expect_identical(pjoint(fh, p = p, sites = c(1, 4))$empirical, mean(r1 > 1485 & r4 > 1455))
  expect_identical(pjoint(fh, p = p, sites = c(1, 4), type = "any")$empirical,
                   mean(r1 > 1485 | r4 > 1455))
  # The same replicates at two levels: the 50% interval, of positive width,
  # lies inside the 95% one.
  set.seed(91); j50 <- pjoint(fh, p = p, sites = c(1, 4), R = 20, level = 0.5)
  set.seed(91); j95 <- pjoint(fh, p = p, sites = c(1, 4), R = 20, level = 0.95)
  expect_lt(j50$model.lower, j50$model.upper)
  expect_true(j95$model.lower <= j50$model.lower && j50$model.upper <= j95$model.upper)
})

test_that("the Huesler-Reiss l of three variables tends to the pair's as one level vanishes", {
  # l(x1, x2, x3) -> l(x1, x2) as x3 -> 0, for unequal x1, x2: the pair's
  # is ellsmith2 at a = sqrt(Gamma_12).
  ns <- asNamespace("merovane")
  G <- matrix(c(0, 1, 2, 1, 0, 1.5, 2, 1.5, 0), 3)
  for (x in list(c(0.01, 0.03), c(0.05, 0.002))) {
    for (o in list(1:3, c(3, 1, 2))) {
      xx <- c(x, 1e-12)[o]
      expect_equal(ns$hr_ell(xx, G[o, o]), ellsmith2(x[1], x[2], 1), tolerance = 1e-8,
                   info = paste(x, collapse = ","))
    }
  }
})

test_that("pjoint on a Huesler-Reiss fit agrees with Monte Carlo from its simulate()", {
  skip_in_reruns()
  set.seed(89)
  G <- matrix(c(0, 1, 2, 1, 0, 1.5, 2, 1.5, 0), 3)
  f <- suppressMessages(fithr(rhr(5000, G), k = 250))
  zs <- simulate(f, n = 4e5, seed = 90)[[1]]
  # At p = 0.005 per site the tail approximation is within 1% of the
  # max-stable probabilities; the Monte Carlo sd is 2-4%.
  p <- 0.005
  lev <- -1 / log1p(-p)
  for (type in c("all", "any")) {
    mc <- mean(if (type == "all") rowSums(zs > lev) == 3 else rowSums(zs > lev) >= 1)
    model <- pjoint(f, p = p, sites = 1:3, type = type)$model
    sd <- sqrt(mc * (1 - mc) / nrow(zs))
    expect_lt(abs(model - mc), 4 * sd + 0.01 * mc, label = type)
  }
})

test_that("jrl's curve has the joint probability asked for, in probabilities and in data units", {
  skip_in_reruns()
  set.seed(91)
  z <- rsmith2(4000, 1.2)
  x <- cbind(a = 5 * z[, 1], b = sqrt(z[, 2]))
  f <- fitsmith2(x, k = 400)
  m <- fitmargins(x, u = 0.9, npy = 20)
  j <- jrl(f, period = 10, margins = m, R = 20, points = 41)
  cv <- j$curve
  p <- 1 / (10 * 20)
  expect_identical(j$p, p)
  expect_equal(cv$p1 + cv$p2 - ellsmith2(cv$p1, cv$p2, f$a), rep(p, 41), tolerance = 1e-10)
  # Its ends: one marginal probability at pmax = k/n = 0.1.
  expect_equal(c(cv$p2[1], cv$p1[41]), c(0.1, 0.1), tolerance = 1e-8)
  expect_identical(cbind(cv$x1, cv$x2), unname(qmargins(cbind(cv$p1, cv$p2), m, lower.tail = FALSE)))
  expect_true(all(cv$x1.lower <= cv$x1.upper & cv$x2.lower <= cv$x2.upper))
  expect_true(all(cv$p1.lower <= cv$p1 + 1e-15 & cv$p1 <= cv$p1.upper + 1e-15))
  expect_error(jrl(f, p = 0.2), "must be below pmax = 0.1")
  pdf(NULL); on.exit(dev.off())
  expect_identical(plot(j), j)
})

test_that("a cluster computes the bootstraps of pjoint and jrl drawn here: the same answers", {
  skip_in_reruns()
  set.seed(95)
  z <- rsmith2(3000, 1)
  x <- cbind(a = 5 * z[, 1], b = sqrt(z[, 2]))
  f <- fitsmith2(x, k = 300)
  m <- fitmargins(x, u = 0.9, npy = 20)
  co <- cbind(c(0, 1, 0), c(0, 0, 1))
  fs <- fitsmith(rsmith(800, co, diag(2)), co, k = 80)
  fe <- fitev2(z, k = 300, model = "log")
  fl <- fitev2(z[1:1500, ], k = 150, model = "log", method = "likelihood")
  cl <- worker_cluster()
  on.exit(parallel::stopCluster(cl))
  # Each call on both bootstraps of the pair (over pairs on the
  # probability scale, over rows with the margins in the data's units)
  # and the field fit's bootstrap over rows.
  calls <- list(
    pjoint.p = function(cl) pjoint(f, c(0.01, 0.02), R = 8, cl = cl),
    pjoint.x = function(cl) pjoint(f, x1 = c(20, 30), x2 = 3, margins = m, R = 8, cl = cl),
    pjoint.field = function(cl) pjoint(fs, p = c(0.02, 0.02, 0.03), sites = 1:3, R = 4, cl = cl),
    jrl.p = function(cl) jrl(f, p = 0.002, R = 8, points = 11, cl = cl),
    jrl.x = function(cl) jrl(f, period = 10, margins = m, R = 8, points = 11, cl = cl),
    pjoint.family = function(cl) pjoint(fe, c(0.01, 0.02), R = 8, cl = cl),
    pjoint.family.lik = function(cl) pjoint(fl, 0.02, R = 4, cl = cl))
  for (nm in names(calls)) {
    set.seed(96); a <- suppressWarnings(calls[[nm]](NULL))
    set.seed(96); b <- suppressWarnings(calls[[nm]](cl))
    expect_identical(b, a, label = nm)
  }
})

test_that("graph fits: pjoint from the tree's path sums, checked by Monte Carlo from simulate()", {
  skip_in_reruns()
  set.seed(97)
  tree <- cbind(1:3, 2:4)                         # the path 1 - 2 - 3 - 4
  g <- c(1, 0.5, 0.8)
  z <- rhrtree(4000, tree, g)
  colnames(z) <- c("a", "b", "c", "d")
  f <- suppressMessages(fithr(z, k = 200, graph = tree))
  e <- f$edges$Gamma
  p <- 0.01
  # A pair's a: the square root of the Gamma summed along the path between
  # the sites, here a - b - c.
  j <- pjoint(f, p = p, sites = c("a", "c"), R = 20)
  expect_equal(j$model, 2 * p - ellsmith2(p, p, sqrt(e[1] + e[2])), tolerance = 1e-12)
  expect_true(j$model.lower <= j$model && j$model <= j$model.upper)
  # A given cycle is completed; its simulate() keeps the column names.
  cyc <- suppressMessages(fithr(z, k = 200, graph = rbind(tree, c(4, 1))))
  s <- simulate(cyc, n = 10, seed = 1)[[1]]
  expect_identical(dim(s), c(10L, 4L))
  expect_identical(colnames(s), colnames(z))
  # All and any of three sites against the tree's own simulations, at a
  # level where the tail approximation is within 1% (Monte Carlo sd 2-4%).
  zs <- simulate(f, n = 4e5, seed = 98)[[1]]
  p <- 0.005
  lev <- -1 / log1p(-p)
  for (type in c("all", "any")) {
    hit <- rowSums(zs[, c(1, 2, 4)] > lev)
    mc <- mean(if (type == "all") hit == 3 else hit >= 1)
    model <- pjoint(f, p = p, sites = c(1, 2, 4), type = type)$model
    sd <- sqrt(mc * (1 - mc) / nrow(zs))
    expect_lt(abs(model - mc), 4 * sd + 0.01 * mc, label = type)
  }
})

test_that("R = 0 gives a pair's joint answer and curve without a bootstrap: NA intervals", {
  set.seed(95)
  z <- rsmith2(2000, 0.9)
  x <- cbind(q = 10 * z[, 1], s = sqrt(z[, 2]))
  f <- fitsmith2(x, k = 200)
  m <- fitmargins(x, u = 0.9, npy = 12)
  ci <- c("model.lower", "model.upper", "empirical.lower", "empirical.upper")
  # Each question with R = 0 and with a bootstrap: the same model and
  # empirical values and columns, the intervals NA, the random stream untouched.
  cases <- list(
    probabilities = list(quote(pjoint(f, c(0.01, 0.002), R = R)), ci),
    units = list(quote(pjoint(f, x1 = 200, x2 = 4, margins = m, R = R)), ci),
    period = list(quote(pjoint(f, period = 20, margins = m, R = R)),
                  c(ci, "return.period.lower", "return.period.upper")))
  for (nm in names(cases)) {
    R <- 0
    set.seed(3); j0 <- eval(cases[[nm]][[1]]); after <- runif(1)
    set.seed(3); expect_identical(after, runif(1), info = nm)
    R <- 10
    j <- eval(cases[[nm]][[1]])
    expect_identical(names(j0), names(j), info = nm)
    expect_identical(j0$model, j$model, info = nm)
    expect_identical(j0$model, j$p1 + j$p2 - ellsmith2(j$p1, j$p2, f$a), info = nm)
    expect_identical(j0$empirical, j$empirical, info = nm)
    expect_true(all(is.na(unlist(j0[cases[[nm]][[2]]]))), info = nm)
    expect_false(anyNA(unlist(j[cases[[nm]][[2]]])), info = nm)
  }
  # The curve: the fitted levels, the band NA, and no band in print or plot.
  for (mg in list(NULL, m)) {
    c0 <- jrl(f, p = 0.002, margins = mg, R = 0L, points = 11)
    c1 <- jrl(f, p = 0.002, margins = mg, R = 5L, points = 11)
    fitted <- intersect(c("p1", "p2", "x1", "x2"), names(c1$curve))
    expect_identical(c0$curve[fitted], c1$curve[fitted])
    band <- setdiff(names(c1$curve), fitted)
    expect_identical(names(c0$curve), names(c1$curve))
    expect_true(all(is.na(unlist(c0$curve[band]))))
    expect_identical(c0$R, 0L)
  }
  expect_output(print(c0), "no band")
  pdf(NULL); on.exit(dev.off())
  expect_identical(plot(c0), c0)
  expect_error(pjoint(f, 0.01, R = 1), "`R` must be a single whole number >= 2, not 1")
  expect_error(pjoint(f, 0.01, R = 0, level = 2), "`level` must be a single number")
})

test_that("jrl's curve holds its p to five digits down to the smallest p it takes", {
  set.seed(8)
  f <- fitsmith2(rsmith2(2000, a = 1), k = 100)
  j <- jrl(f, p = 1e-12, R = 0)
  # pjoint's p1 + p2 - l(p1, p2) loses nothing at small p, where the ray's
  # 1 - l(w, 1 - w) near the ends is a difference of numbers near 1.
  got <- pjoint(f, p1 = j$curve$p1, p2 = j$curve$p2, R = 0)$model
  expect_lt(max(abs(got / 1e-12 - 1)), 1e-5)
})

test_that("jrl's refusal of a p too large for the curve says how large p may be", {
  set.seed(36); z1 <- rsmith2(800, 1); set.seed(37); z2 <- rsmith2(800, 2.5)
  cases <- list(list(z = z1, pmax = NULL), list(z = z2, pmax = NULL), list(z = z1, pmax = 0.05))
  for (cs in cases) {
    f <- suppressWarnings(fitsmith2(cs$z, k = 80))
    cap <- if (is.null(cs$pmax)) 80 / 800 else cs$pmax
    top <- cap * (2 - 2 * pnorm(f$a / 2))          # the diagonal point p / (2 - theta) at the cap
    expect_error(suppressWarnings(jrl(f, p = 1.01 * top, pmax = cs$pmax, R = 0)),
                 paste0("; give p below pmax (2 - theta) = ", format(top, digits = 3),
                        ", or a larger `pmax`"), fixed = TRUE)
    expect_s3_class(suppressWarnings(jrl(f, p = 0.99 * top, pmax = cs$pmax, R = 0)), "jrl")
  }
})

test_that("jrl checks every argument before its warning on the fit", {
  # Independent normals: the eta test rejects asymptotic dependence.
  set.seed(3)
  f <- suppressWarnings(fitsmith2(cbind(rnorm(2000), rnorm(2000))))
  expect_true(f$eta$rejected)
  top <- f$k.chosen / f$n * (2 - f$theta[f$k == f$k.chosen])   # the largest p for the curve
  outcome <- function(expr) {
    w <- character()
    e <- tryCatch(withCallingHandlers(expr, warning = function(c) {
      w <<- c(w, conditionMessage(c)); invokeRestart("muffleWarning")
    }), error = function(c) conditionMessage(c))
    list(error = if (is.character(e)) e else NA_character_, warnings = w)
  }
  bad <- list(list(quote(jrl(f, p = 1.01 * top, R = 0)), "is too large for a curve within pmax"),
              list(quote(jrl(f, p = 0.5, R = 0)), "must be below pmax"),
              list(quote(jrl(f, p = 0.5 * top, points = 2, R = 0)), "`points`"),
              list(quote(jrl(f, p = 0.5 * top, level = 2)), "`level`"),
              list(quote(jrl(f, p = 0.5 * top, R = -1)), "`R`"),
              list(quote(jrl(f, p = 0.5 * top, R = 0, cl = "a")), "`cl` must be a cluster"))
  for (cs in bad) {
    o <- outcome(eval(cs[[1]]))
    expect_true(grepl(cs[[2]], o$error, fixed = TRUE), label = deparse(cs[[1]]))
    expect_identical(o$warnings, character(), label = deparse(cs[[1]]))
  }
  # A call that runs gives the verdict once.
  o <- outcome(jrl(f, p = 0.5 * top, R = 0, points = 5))
  expect_identical(o$error, NA_character_)
  expect_identical(length(grep("rejected by the eta test", o$warnings, fixed = TRUE)), 1L)
})

test_that("pjoint and jrl of a likelihood pair fit resample the likelihood, gof tests at the moment estimate", {
  skip_in_reruns()
  set.seed(1)
  z <- rsmith2(400, 1)
  fl <- fitsmith2(z, k = 40, method = "likelihood"); fm <- fitsmith2(z, k = 40)
  R <- 30
  # Reference: the same draws of rows, each refitted by the likelihood
  # through the user's call, and the Smith l written out.
  set.seed(7); draws <- replicate(R, sample.int(400, 400, replace = TRUE), simplify = FALSE)
  ab <- vapply(draws, function(i) fitsmith2(z[i, ], k = 40, method = "likelihood")$a, 0)
  ell <- function(x, y, a) x * pnorm(a / 2 + log(x / y) / a) + y * pnorm(a / 2 + log(y / x) / a)
  qa <- quantile(ab, c(0.025, 0.975), names = FALSE)
  set.seed(7); g <- pjoint(fl, p1 = 0.01, R = R)
  # P(both above their 1 - p levels) = 2p - l(p, p), falling in a
  expect_equal(c(g$model.lower, g$model.upper), 0.02 - ell(0.01, 0.01, rev(qa)), tolerance = 1e-6)
  set.seed(7); h <- pjoint(fm, p1 = 0.01, R = R)
  expect_false(isTRUE(all.equal(g$model.lower, h$model.lower, tolerance = 1e-4)))
  # jrl: along the ray of weight w the curve's p1 is w p / (1 - l(w, 1 - w))
  set.seed(7); j <- jrl(fl, p = 0.005, R = R)
  w <- j$curve$p1 / (j$curve$p1 + j$curve$p2)
  P1 <- outer(w, ab, function(w, a) 0.005 * w / (1 - ell(w, 1 - w, a)))
  expect_equal(j$curve$p1.lower, apply(P1, 1L, quantile, 0.025, names = FALSE), tolerance = 1e-6)
  # The null law of gof() refits by moments: the test is the moment fit's.
  set.seed(8); t1 <- gof(fl, R = 20)
  set.seed(8); t2 <- gof(fm, R = 20)
  expect_identical(t1[c("statistic", "estimate", "p.value")], t2[c("statistic", "estimate", "p.value")])
})
