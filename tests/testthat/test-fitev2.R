# fitev2: the moment fit of every family, its inference, the goodness of
# fit of every family and the choice table.

ns <- asNamespace("merovane")

test_that("fitev2 solves the moment equations of each family", {
  set.seed(11)
  z <- rev2(3000, "alog", c(0.4, 0.8, 0.5))
  k <- 150L
  for (m in c("log", "neglog", "extt", "smith")) {
    f <- fitev2(z, k = k, model = m)
    # One parameter: the model's integral over the square is the empirical one.
    expect_identical(f$moments, stdf(z, k = k), info = m)
    expect_equal(unname(f$fitted.moments), f$moments, tolerance = 1e-10, info = m)
    expect_equal(f$theta, ns$ev2_family(m)$theta(unname(f$par)), info = m)
    expect_true(is.finite(f$se) && f$se > 0, info = m)
  }
  # The Smith family is fitsmith2's estimate at the same k, bit for bit.
  expect_identical(unname(fitev2(z, k = k, model = "smith")$par), fitsmith2(z, k = k)$a)
  # Three parameters: least squares on five rectangles; the residuals are
  # small against the moments' sd (about 0.3 / sqrt(k)).
  f <- fitev2(z[, 1], z[, 2], k = k, model = "alog")
  expect_named(f$par, c("asy1", "asy2", "dep"))
  expect_lt(max(abs(f$moments - f$fitted.moments)), 0.01)
  expect_equal(f$moments[1], stdf(z, k = k), tolerance = 1e-14)
  expect_equal(coef(f), f$par)
  expect_identical(dim(vcov(f)), c(3L, 3L))
  expect_identical(nobs(f), 3000L)
})

test_that("the extremal-t's moment fit holds at larger nu, against a quadrature of its own", {
  skip_in_reruns()     # quadratures of the model
  # From nu of about 7 up, M(rho) is 1 to the last bit near rho = -1.
  set.seed(12)
  z <- rev2(3000, "log", 0.5)
  k <- 150L
  m <- stdf(z, k = k)
  for (nu in c(8, 20, 50)) {
    l <- function(x, y, rho) {
      b <- sqrt((nu + 1) / (1 - rho^2))
      x * pt(b * ((x / y)^(1 / nu) - rho), nu + 1) + y * pt(b * ((y / x)^(1 / nu) - rho), nu + 1)
    }
    M <- function(rho) integrate(function(x) vapply(x, function(xi)
      integrate(function(y) l(xi, y, rho), 0, 1, rel.tol = 1e-11)$value, 0), 0, 1, rel.tol = 1e-11)$value
    ref <- uniroot(function(r) M(r) - m, c(0, 0.999), tol = 1e-12)$root
    f <- fitev2(z, k = k, model = "extt", nu = nu)
    expect_equal(unname(f$par), ref, tolerance = 1e-7, info = paste("nu =", nu))
  }
  # nu = Inf is no extremal-t here: refused, as a non-positive nu is.
  for (call in list(quote(fitev2(z, k = k, model = "extt", nu = Inf)),
                    quote(rev2(5, "extt", par = 0.5, nu = Inf))))
    expect_error(eval(call), "`nu` must be a single positive number, or NULL to estimate it, not Inf",
                 fixed = TRUE)
})

test_that("the estimates recover each family's parameter", {
  skip_in_reruns()
  set.seed(12)
  # (model, parameter): over 20 exact samples of n = 1500 at k = 50, where
  # the max-stable bias of order k/n is small against the sd, the mean
  # estimate is within 4 of its standard errors (and a tenth of the sd) of
  # the truth, and the delta-method se at the truth is within 40% of the
  # spread.
  cases <- list(list("log", 0.5), list("neglog", 1.2), list("extt", 0.7))
  for (cs in cases) {
    fam <- ns$ev2_family(cs[[1]])
    est <- vapply(1:20, function(i) {
      z <- rev2(1500, cs[[1]], cs[[2]])
      ns$ev2_estimate(fam, stdf(z, k = 50))
    }, 0)
    expect_lt(abs(mean(est) - cs[[2]]), 4 * sd(est) / sqrt(20) + 0.1 * sd(est))
    expect_equal(sqrt(drop(ns$ev2_vcov(fam, cs[[2]], 50))), sd(est), tolerance = 0.4,
                 info = cs[[1]])
  }
})

test_that("the asymmetric logistic tells its two asymmetry parameters apart", {
  # asy = (0.2, 0.9): the first variable mostly alone, the second mostly
  # in the logistic pair.
  set.seed(13)
  z <- rev2(5000, "alog", c(0.2, 0.9, 0.3))
  f <- fitev2(z, k = 250, model = "alog")
  expect_lt(abs(f$par[["asy1"]] - 0.2), 0.15)
  expect_lt(abs(f$par[["asy2"]] - 0.9), 0.15)
})

test_that("a parameter at its bound gets no se, and the others keep theirs", {
  set.seed(13)
  z <- rev2(3000, "alog", c(0.3, 1, 0.5))
  f <- fitev2(z, k = 150, model = "alog")
  V <- ns$ev2_vcov(ns$fam_alog, c(asy1 = 0.3, asy2 = 1, dep = 0.5), 150)
  expect_true(all(is.na(V[2, ])) && all(is.na(V[, 2])))
  expect_true(all(is.finite(V[c(1, 3), c(1, 3)])))
  expect_true(all(is.na(ns$ev2_vcov(ns$fam_log, c(dep = 1), 150))))
  # Countermonotone data, no joint tail: the logistic at dep = 1, no se
  # for it nor for theta.
  x <- rnorm(2000)
  fi <- suppressWarnings(fitev2(x, -x, k = 100, model = "log"))
  expect_identical(unname(fi$par), 1)
  expect_identical(c(unname(fi$se), fi$theta.se), c(NA_real_, NA_real_))
})

test_that("confint gives bootstrap and Wald intervals that hold the estimate", {
  skip_in_reruns()
  set.seed(14)
  f <- fitev2(rev2(2000, "neglog", 1), k = 100, model = "neglog")
  ci <- confint(f, R = 30)
  expect_identical(dimnames(ci)[[1]], c("dep", "theta"))
  expect_identical(dim(attr(ci, "replicates")), c(30L, 2L))
  w <- confint(f, type = "wald", level = 0.9)
  z <- qnorm(0.95)
  expect_equal(unclass(w)[, 1], c(f$par, f$theta) - z * c(f$se, f$theta.se), ignore_attr = TRUE)
  for (m in list(ci, w)) expect_true(all(m[, 1] <= c(f$par, f$theta) & c(f$par, f$theta) <= m[, 2]))
  expect_identical(rownames(confint(f, "theta", R = 5)), "theta")
})

test_that("each family's theta se is of the size of the model-free one", {
  # Both are delta-method se at k: theta = l(1, 1) fitted through three
  # rectangles, and lhat(1, 1) with Var B(1, 1) / k; a se that missed its
  # 1/k would be sqrt(k) = 14 times larger.
  set.seed(21)
  z <- rev2(4000, "alog", c(0.6, 0.9, 0.4))
  f <- fitev2(z, k = 200, model = "alog")
  expect_lt(abs(log(f$theta.se / f$free$se)), log(2))
  # The one-parameter families: theta.se through M'(p) by central
  # differences, within 20% of the model-free se on a logistic sample
  # (a derivative off by 2 halves it).
  set.seed(23)
  z1 <- rev2(4000, "log", 0.5)
  for (m in c("log", "neglog", "extt", "smith")) {
    f1 <- fitev2(z1, k = 200, model = m)
    expect_lt(abs(log(f1$theta.se / f1$free$se)), log(1.2), label = m)
  }
})

test_that("Wald intervals of theta stop at its bounds 1 and 2", {
  set.seed(22)
  z <- rev2(1000, "log", 0.1)
  f <- fitev2(z, k = 15, model = "log")
  ci <- confint(f, type = "wald", level = 0.999)
  # theta - z se falls below 1 here: the interval is cut there.
  expect_lt(f$theta - qnorm(0.9995) * f$theta.se, 1)
  expect_identical(unname(ci["theta", 1]), 1)
})

test_that("gof tests every family with a bootstrap p-value", {
  skip_in_reruns()
  set.seed(15)
  z <- rev2(1500, "log", 0.5)
  for (m in c("log", "alog")) {
    f <- fitev2(z, k = 75, model = m)
    g <- gof(f, R = 9)
    expect_s3_class(g, "htest")
    # The statistic is that of gof.R on the fitted model.
    t <- (seq_len(20) - 0.5) / 20
    gr <- expand.grid(x = t, y = t)
    want <- 75 * mean((ellemp(gr$x, gr$y, z, 75) - ns$fit_family(f)$ell(gr$x, gr$y, f$par))^2)
    expect_equal(unname(g$statistic), want)
    expect_identical(g$p.value, (1 + sum(g$null >= g$statistic)) / 10)
    # A null draw's statistic is the same sum on that sample, refitted at k.
    z0 <- rev2(1500, "log", 0.5)
    f0 <- fitev2(z0, k = 75, model = m, ties.method = "first")
    want0 <- 75 * mean((ellemp(gr$x, gr$y, z0, 75) - ns$fit_family(f0)$ell(gr$x, gr$y, f0$par))^2)
    expect_equal(ns$ev2_gof_refit(z0, ns$fit_family(f), 75, "moment"), want0, tolerance = 1e-6)
  }
})

test_that("ev2choice tabulates the families at one k and marks the rule's choice", {
  skip_in_reruns()
  set.seed(16)
  z <- rev2(1500, "log", 0.5)
  ch <- ev2choice(z, k = 75, models = c("log", "smith", "alog"), R = 9)
  tab <- ch$table
  expect_identical(tab$model, c("log", "smith", "alog"))
  expect_equal(tab$theta[1], unname(fitev2(z, k = 75, model = "log")$theta))
  expect_identical(sum(tab$chosen == "*"), 1L)
  # The rule on a table of cases: (p-values, distances, numbers of
  # parameters, chosen row).
  rule <- list(list(c(0.5, 0.2, 0.01), c(3, 2, 1), c(1, 1, 1), 2),
               list(c(0.01, 0.02, 0.03), c(3, 2, 1), c(1, 1, 1), 3),
               list(c(0.5, 0.5, 0.5), c(1, 2, 3), c(1, 1, 1), 1),
               list(c(0.5, 0.5, 0.5), c(3, 2, 1), c(1, 1, 3), 2),
               list(c(0.01, 0.01, 0.5), c(3, 2, 1), c(1, 1, 3), 3),
               list(c(0.5, 0.01, 0.01), c(3, 2, 1), c(3, 1, 1), 1))
  for (r in rule)
    expect_identical(ns$choose_family(r[[1]], r[[2]], r[[3]], 0.05), as.integer(r[[4]]))
  expect_output(print(ch), "model-free theta")
  pdf(NULL); on.exit(dev.off())
  expect_identical(plot(ch), ch)
  expect_identical(plot(ch$fits[[1]]), ch$fits[[1]])
})

test_that("print shows the model-free theta and warns when the model's lies outside", {
  set.seed(17)
  z <- rev2(2000, "alog", c(0.3, 1, 0.4))
  f <- fitev2(z, k = 200, model = "log")
  expect_output(print(f), "model-free theta = lhat\\(1, 1\\)")
  expect_output(print(summary(f)), "Pickands gap")
  f$theta <- 1.01
  expect_warning(capture.output(print(f)), "lies outside")
  fs <- fitsmith2(z, k = c(100, 200))
  expect_output(print(fs), "model-free theta")
})

test_that("simulate draws from the fitted family", {
  skip_in_reruns()     # simulations
  set.seed(18)
  f <- fitev2(rev2(1000, "extt", 0.5), k = 50, model = "extt")
  s <- simulate(f, nsim = 2, seed = 1)
  expect_length(s, 2L)
  expect_identical(dim(s[[1]]), c(1000L, 2L))
  expect_identical(simulate(f, seed = 1)[[1]], s[[1]])
})

test_that("ev2par converts between the peers' conventions", {
  # (call, expected columns, where they come from)
  cases <- list(
    list(ev2par("log", theta = 2^0.4), c(dep = 0.4, param = 2.5, theta = 2^0.4, chi = 2 - 2^0.4),
         "theta = 2^dep, copula's Gumbel param = 1/dep"),
    list(ev2par("log", param = 2.5), c(dep = 0.4, param = 2.5, theta = 2^0.4, chi = 2 - 2^0.4), "inverse"),
    list(ev2par("neglog", chi = 2^-2), c(dep = 0.5, param = 0.5, theta = 2 - 0.25, chi = 0.25),
         "chi = 2^(-1/dep)"),
    list(ev2par("extt", theta = ns$fam_extt(4)$theta(0.5)), c(rho = 0.5, nu = 4,
         theta = ns$fam_extt(4)$theta(0.5), chi = 2 - ns$fam_extt(4)$theta(0.5)), "round trip"),
    list(ev2par("alog", asy = c(0.3, 1), dep = 0.5), c(asy1 = 0.3, asy2 = 1, dep = 0.5,
         theta = 0.7 + sqrt(1.09), chi = 1.3 - sqrt(1.09)), "alog theta"),
    list(ev2par("smith", param = 0.8), c(a = 2.5, theta = 2 * pnorm(1.25), dep = 0.8, alpha = 0.8,
         lambda = 1.25, Gamma = 6.25, chi = 2 * pnorm(-1.25)),
         "copula's huslerReissCopula param = evd's hr dep = 2/a, theta = 2 Phi(a/2)"))
  for (c in cases) expect_equal(unlist(c[[1]]), c[[2]], tolerance = 1e-12, info = c[[3]])
})

test_that("ev2par inverts chi in the upper tail, to the independence end", {
  # With nu = 1 the extremal-t's chi is 2 T_2(-x), x^2 = 2 (1 - rho)/(1 + rho),
  # and T_2(-x) = 1/(sqrt(2 + x^2) (sqrt(2 + x^2) + x)) gives
  # chi = (1 + rho)/(2 + sqrt(2 (1 - rho))), whose inverse is
  # 1 + rho = 4 chi - 2 chi^2.
  chi <- c(0, 1e-6, 0.01, 0.3, 0.9, 1)
  for (e in list(ev2par("extt", chi = chi, nu = 1), ev2par("extt", theta = 2 - chi, nu = 1))) {
    expect_equal(e$rho + 1, 4 * chi - 2 * chi^2, tolerance = 1e-9)
    expect_equal(e$chi, chi, tolerance = 1e-9)
    expect_equal(e$theta, 2 - chi, tolerance = 1e-12)
  }
  # The negative logistic's chi = 2^(-1/dep): chi = 2^-m gives dep = 1/m.
  m <- c(2, 50, 100, 1000)
  e <- ev2par("neglog", chi = 2^-m)
  expect_equal(e$dep, 1 / m, tolerance = 1e-14)
  expect_equal(e$chi, 2^-m, tolerance = 1e-12)
  # nu = 4: a chi far below 1e-16 comes back from its rho (to the
  # precision of 1 + rho, 3e-8 and 3e-10 here).
  for (ch in c(1e-20, 1e-25)) {
    e <- ev2par("extt", chi = ch, nu = 4)
    expect_gt(e$rho, -1)
    expect_equal(ev2par("extt", rho = e$rho, nu = 4)$chi, ch, tolerance = 1e-5)
  }
})

test_that("the censored likelihood's terms match closed forms", {
  set.seed(19)
  z <- rev2(1500, "log", 0.6)
  tl <- ns$ev2_lik_tail(z[, 1], z[, 2], 100, "expected")
  expect_true(any(tl$cx & tl$cy) && any(tl$cx & !tl$cy) && any(!tl$cx & tl$cy))
  # The logistic V(x, y) = S^a, S = x^(-1/a) + y^(-1/a), differentiated by
  # hand: -V_x = x^(-1/a - 1) S^(a - 1),
  # V_xy = (1 - 1/a) x^(-1/a - 1) y^(-1/a - 1) S^(a - 2).
  logistic <- function(a) {
    r <- 1 / a; x <- tl$x; y <- tl$y
    S <- x^-r + y^-r; V <- S^a
    Vx <- -x^(-r - 1) * S^(a - 1); Vy <- -y^(-r - 1) * S^(a - 1)
    Vxy <- (1 - r) * x^(-r - 1) * y^(-r - 1) * S^(a - 2)
    ifelse(tl$cx & tl$cy, log(Vx * Vy - Vxy), ifelse(tl$cx, log(-Vx), log(-Vy))) - V
  }
  # Huesler-Reiss: likelihood.R's analytic terms.
  hr <- function(a) ns$hr_terms(tl$x, tl$y, log(tl$x), log(tl$y), tl$cx, tl$cy,
                                rep(a, length(tl$x)))$value
  # The families' closed forms, and the central differences of A that the
  # families without them use (fam$lik dropped), where the density is not
  # too small for them.  (family, parameter, reference, closed form?)
  numeric_route <- function(fam) { fam$lik <- NULL; fam }
  cases <- list(list(ns$fam_log, 0.05, logistic, TRUE), list(ns$fam_log, 0.3, logistic, TRUE),
                list(ns$fam_log, 0.95, logistic, TRUE), list(ns$fam_log, 0.3, logistic, FALSE),
                list(ns$fam_log, 0.6, logistic, FALSE), list(ns$fam_log, 0.95, logistic, FALSE),
                list(ns$fam_smith, 0.8, hr, FALSE), list(ns$fam_smith, 1.3, hr, FALSE),
                list(ns$fam_smith, 4, hr, FALSE))
  for (cs in cases) {
    fam <- if (cs[[4]]) cs[[1]] else numeric_route(cs[[1]])
    expect_equal(ns$ev2_loglik_terms(fam, cs[[2]], tl), cs[[3]](cs[[2]]), tolerance = 1e-8,
                 info = paste(cs[[1]]$name, cs[[2]], cs[[4]]))
  }
  # The rows below u on both margins add -V(u, u) = -theta / u each.
  expect_equal(ns$ev2_loglik(ns$fam_log, 0.6, tl),
               sum(logistic(0.6)) - (1500 - length(tl$x)) * 2^0.6 / tl$u, tolerance = 1e-10)
})

test_that("the likelihood estimate is the maximum of the censored likelihood", {
  skip_in_reruns()     # likelihood maximisation
  set.seed(20)
  z <- rev2(3000, "smith", 1.2)
  f <- fitev2(z, k = 150, model = "smith", method = "likelihood")
  # likelihood.R maximises the same Huesler-Reiss likelihood of one pair by
  # its own Newton iteration on the analytic score.
  st <- ns$stack_tails(list(ns$ev2_lik_tail(z[, 1], z[, 2], 150, "expected")))
  expect_equal(unname(f$par), ns$lik_a_each(st, 1, 0.01, 50)$a, tolerance = 1e-6)
  expect_output(print(f), "censored likelihood estimate")
  # Three parameters: no small step inside the box raises the likelihood.
  z <- rev2(3000, "alog", c(0.4, 0.8, 0.5))
  f <- fitev2(z, k = 150, model = "alog", method = "likelihood")
  tl <- ns$ev2_lik_tail(z[, 1], z[, 2], 150, "expected")
  top <- ns$ev2_loglik(ns$fam_alog, f$par, tl)
  steps <- as.matrix(expand.grid(c(-1, 0, 1), c(-1, 0, 1), c(-1, 0, 1))) * 0.01
  near <- apply(steps, 1, function(s) ns$ev2_loglik(ns$fam_alog, f$par + s, tl))
  expect_lte(max(near), top + 1e-6)
  expect_true(all(is.finite(f$se)) && all(f$se > 0))
})

test_that("the extremal-t with nu estimated is the family at that nu", {
  fam <- ns$ev2_family("extt", NULL)
  expect_identical(fam$par, c("rho", "nu"))
  x <- c(0.2, 1, 3); y <- c(1, 0.5, 2)
  for (nu in c(1, 4, 12)) {
    expect_identical(fam$ell(x, y, c(0.3, nu)), ns$fam_extt(nu)$ell(x, y, 0.3))
    expect_identical(fam$theta(c(0.3, nu)), ns$fam_extt(nu)$theta(0.3))
  }
  skip_in_reruns()
  set.seed(21)
  z <- rev2(2000, "extt", 0.5, nu = 4)
  f <- fitev2(z, k = 100, model = "extt", nu = NULL)
  expect_named(f$par, c("rho", "nu"))
  expect_true(all(f$par >= fam$lower & f$par <= fam$upper))
  expect_identical(dim(simulate(f, seed = 2)[[1]]), c(2000L, 2L))
  expect_identical(dim(ns$ev2_boot(f, 3)), c(3L, 3L))
})

test_that("pjoint of a family's fit is p1 + p2 - l(p1, p2) with intervals", {
  skip_in_reruns()
  set.seed(22)
  z <- rev2(3000, "neglog", 1.5)
  p <- c(0.02, 0.005); q <- c(0.01, 0.001)
  for (me in c("moment", "likelihood")) {
    f <- fitev2(z, k = 150, model = "neglog", method = me)
    r <- f$par[[1]]
    # neglog: p1 + p2 - l(p1, p2) = (p1^-r + p2^-r)^(-1/r), written out.
    j <- pjoint(f, p1 = p, p2 = q, R = 20)
    expect_equal(j$model, (p^-r + q^-r)^(-1 / r), tolerance = 1e-12, info = me)
    expect_true(all(j$model.lower <= j$model & j$model <= j$model.upper), info = me)
    expect_equal(j$empirical, vapply(1:2, function(i)
      mean(rank(z[, 1]) > 3000 * (1 - p[i]) & rank(z[, 2]) > 3000 * (1 - q[i])), 0), info = me)
    expect_identical(j$conditional, j$model / p, info = me)   # given the first above its level
  }
  # A level beyond k/n: the tail is read down to it.
  jw <- suppressWarnings(pjoint(f, p1 = 0.1, p2 = 0.01, R = 0))
  expect_identical(jw$empirical, mean(rank(z[, 1]) > 2700 & rank(z[, 2]) > 2970))
  # The Smith family's answer is that of pjoint.fitsmith2 at the same a.
  f <- fitev2(z, k = 150, model = "smith")
  expect_equal(pjoint(f, p1 = p, R = 5)$model, pjoint(fitsmith2(z, k = 150), p1 = p, R = 5)$model,
               tolerance = 1e-12)
  j <- pjoint(f, period = 10, npy = 50, R = 5)
  expect_equal(j$p1, 1 / 500)
  expect_equal(j$return.period, 1 / (50 * j$model))
})

test_that("pjoint of a family's fit with R = 0: the model's value, NA intervals", {
  set.seed(23)
  z <- rev2(1500, "log", 0.6)
  p <- c(0.02, 0.005)
  for (me in c("moment", "likelihood")) {
    f <- fitev2(z, k = 100, model = "log", method = me)
    r <- 1 / f$par[[1]]
    j0 <- pjoint(f, p1 = p, R = 0)
    j <- pjoint(f, p1 = p, R = 5)
    # logistic: p1 + p2 - (p1^r + p2^r)^(1/r), written out.
    expect_equal(j0$model, 2 * p - (2 * p^r)^(1 / r), tolerance = 1e-12, info = me)
    expect_identical(j0[c("model", "empirical")], j[c("model", "empirical")], info = me)
    expect_true(all(is.na(unlist(j0[c("model.lower", "model.upper", "empirical.lower",
                                      "empirical.upper")]))), info = me)
  }
})

test_that("the print names a parameter at an end of its range, whose se is NA", {
  skip_in_reruns()
  set.seed(14)
  zt <- rev2(2000, "extt", par = 0.6, nu = 3)
  set.seed(4)
  zi <- cbind(rexp(2000), rexp(2000))
  cases <- list(
    list(zt, "extt", list(nu = NULL), "nu = 0.5 is at an end of its range [0.5, 50]"),
    list(zi, "alog", list(), "dep = 0.02 is at an end of its range [0.02, 1]"),
    list(zi, "log", list(), NA))
  for (cs in cases) {
    f <- suppressWarnings(do.call(fitev2, c(list(cs[[1]], k = 150, model = cs[[2]]), cs[[3]])))
    out <- suppressWarnings(capture.output(print(f)))
    at <- grepl("is at an end of its range", out, fixed = TRUE)
    if (is.na(cs[[4]])) {
      expect_false(any(at), info = cs[[2]])
      expect_true(all(is.finite(f$se)), info = cs[[2]])
    } else {
      expect_identical(sum(at), 1L, info = cs[[2]])
      expect_match(out[at], cs[[4]], fixed = TRUE)
      expect_true(is.na(f$se[[sub(" = .*", "", cs[[4]])]]), info = cs[[2]])
    }
  }
})

test_that("simulate of a pair keeps the caller's stream, draws n rows, in the data's units with margins, named as the fit", {
  set.seed(31)
  z <- rev2(600, "log", 0.6); colnames(z) <- c("P", "Q")
  m <- fitmargins(z, u = 0.9)
  fl <- fitev2(z, k = 60)
  fa <- fitev2(z, k = 60, model = "alog")
  fs <- fitsmith2(z, k = 60)
  # (fit, arguments, the draw it must equal at set.seed(7), column names)
  cases <- list(
    list(fl, list(), function() rev2(600, "log", fl$par), c("P", "Q")),
    list(fl, list(n = 40), function() rev2(40, "log", fl$par), c("P", "Q")),
    list(fl, list(n = 40, margins = m),
         function() qmargins(rev2(40, "log", fl$par), m, scale = "frechet"), c("P", "Q")),
    list(fa, list(n = 50), function() rev2(50, "alog", fa$par), c("P", "Q")),
    list(fitev2(z[, 1], z[, 2], k = 60), list(n = 30), function() rev2(30, "log", fl$par),
         c("x", "y")),
    list(fs, list(n = 40), function() rsmith2(40, fs$a), c("P", "Q")))
  for (i in seq_along(cases)) {
    cs <- cases[[i]]
    set.seed(8); u1 <- runif(1)
    set.seed(8); s <- do.call(simulate, c(list(cs[[1]], nsim = 2, seed = 7), cs[[2]]))
    u2 <- runif(1)
    expect_identical(u2, u1, label = paste("stream kept, case", i))
    expect_identical(names(s), c("sim_1", "sim_2"))
    expect_identical(attr(s, "seed")[[1]], 7)
    set.seed(7); ref <- cs[[3]]()
    expect_identical(unname(s$sim_1), unname(ref), label = paste("draw, case", i))
    expect_identical(colnames(s$sim_1), cs[[4]], label = paste("names, case", i))
  }
  # Margins fitted in the other order are refused, as for the Smith pair.
  expect_error(simulate(fl, margins = fitmargins(z[, c("Q", "P")])), "in the order Q, P",
               fixed = TRUE)
})

test_that("print() says when fitev2 took k from fitsmith2's path, and only then", {
  set.seed(31); z <- rsmith2(600, 1)
  K <- fitsmith2(z)$k.chosen
  line <- paste0("k = ", K, " chosen by fitsmith2()'s estimated mean squared error on its path")
  cases <- list(list(args = list(), chosen = TRUE),
                list(args = list(model = "neglog", method = "likelihood"), chosen = TRUE),
                list(args = list(k = K), chosen = FALSE),
                list(args = list(u = 1 - K / 600), chosen = FALSE))
  for (cs in cases) {
    f <- do.call(fitev2, c(list(z), cs$args))
    expect_equal(f$k, K)
    out <- capture.output(print(f))
    expect_identical(line %in% out, cs$chosen, info = deparse(cs$args))
    expect_equal(f$k.chosen, if (cs$chosen) K)
  }
})

test_that("print() of ev2choice says when k was taken from fitsmith2's path, and only then", {
  set.seed(32); z <- rsmith2(500, 1)
  K <- merovane:::gof_k(fitsmith2(z), NULL)
  note <- paste0("k = ", K, ": the k of fitsmith2()'s path nearest half the one it chooses, ",
                 "as gof() takes it")
  for (given in c(FALSE, TRUE)) {
    ch <- if (given) ev2choice(z, k = K, models = "log", R = 9) else ev2choice(z, models = "log", R = 9)
    expect_equal(ch$k, K)
    out <- capture.output(print(ch))
    expect_identical(out[1L], paste0("Dependence families fitted at k = ", K, " to 500 pairs"))
    expect_identical(note %in% out, !given)
  }
})

test_that("fitev2 and ev2choice without k pass on the eta test's warning only, not the warnings of the Smith path they take k from", {
  skip_in_reruns()     # paths and the eta test
  set.seed(33); zi <- cbind(rnorm(1500), rnorm(1500))        # independent: a = Inf at small k
  set.seed(34); zd <- rsmith2(1500, 1)
  expect_true(any(grepl("^for k = ", warnings_of(fitsmith2(zi)))))   # the path itself does warn on a
  cases <- list(list(z = zi, eta = TRUE), list(z = zd, eta = FALSE))
  for (cs in cases) {
    for (w in list(warnings_of(fitev2(cs$z, model = "log")),
                   warnings_of(ev2choice(cs$z, models = "neglog", R = 9)))) {
      expect_length(w, as.integer(cs$eta))
      if (cs$eta) expect_match(w, "^asymptotic dependence is rejected by the eta test")
    }
  }
})

test_that("fitev2 and ev2choice warn of a k below 10 as the field fits do, once", {
  small_k <- function(expr) warnings_of(expr, "too small")
  set.seed(30)
  z <- rev2(60, "log", 0.5)
  co <- cbind(c(0, 1, 0), c(0, 0, 1))
  set.seed(31); zs <- rsmith(60, co, diag(2))
  for (k in c(3L, 8L)) {
    field <- small_k(fitsmith(zs, co, k = k))
    expect_length(field, 1L)
    for (m in c("moment", "likelihood"))
      expect_identical(small_k(fitev2(z, k = k, model = "log", method = m)), field,
                       info = paste(k, m))
    expect_identical(small_k(ev2choice(z, k = k, models = c("log", "neglog"), R = 19)), field,
                     info = k)
  }
  expect_identical(small_k(fitev2(z, k = 10L, model = "log")), character())
})

test_that("a k beyond n/2 is warned of in every fit of a pair and of a field, in the same words", {
  big_k <- function(expr) warnings_of(expr, "exceeds n/2")
  set.seed(32)
  z <- rsmith2(200, 1)
  co <- cbind(c(0, 1, 0), c(0, 0, 1))
  set.seed(33); zs <- rsmith(200, co, diag(2))
  ref <- paste0("k = 120 exceeds n/2 = 100: the empirical tail function then describes the ",
                "body of the sample, not its tail")
  fits <- list(fitsmith2 = quote(fitsmith2(z, k = 120)),
               fitev2 = quote(fitev2(z, k = 120)),
               ev2choice = quote(ev2choice(z, k = 120, models = c("log", "smith"), R = 20)),
               fitsmith = quote(fitsmith(zs, co, k = 120)))
  for (f in names(fits)) expect_identical(big_k(eval(fits[[f]])), ref, info = f)
  expect_identical(big_k(fitev2(z, k = 100)), character())
})
