# Every refusal names the argument and the rule, and shows what was given,
# in one message: each row's full text is compared, so that a message
# garbled by a vector argument or a coercion warning shows.

test_that("bad arguments give one clear error naming the argument", {
  set.seed(71)
  z <- rsmith2(500, 1)
  f <- fitsmith2(z, k = c(50, 100))
  co <- as.matrix(expand.grid(1:3, 1:3))
  zz <- rsmith(200, co, diag(2))
  fb <- suppressWarnings(fitbr(zz, co, 20, smooth = 1))
  cases <- list(
    list(quote(rsmith2(10, a = c(1, 2))),
         "`a` must be a single non-negative number (Inf allowed), not 1, 2 (2 values)"),
    list(quote(rsmith2(c(10, 20), 1)), "`n` must be a single whole number >= 0, not 10, 20 (2 values)"),
    list(quote(rsmith(-1, co, diag(2))), "`n` must be a single whole number >= 0, not -1"),
    list(quote(confint(f, R = c(10, 20))), "`R` must be a single whole number >= 2, not 10, 20 (2 values)"),
    list(quote(confint(f, R = Inf)), "`R` must be a single whole number >= 2, not Inf"),
    list(quote(confint(f, level = 95)), "`level` must be a single number between 0 and 1, not 95"),
    list(quote(fitsmith2(z, k = "50")),
         "`k` must hold whole numbers in 1..n (here n = 500), not character \"50\""),
    list(quote(stdf(z, k = "50")),
         "`k` must be a single whole number in 1..n (here n = 500), not character \"50\""),
    list(quote(stdf(z, k = Inf)), "`k` must be a single whole number in 1..n (here n = 500), not Inf"),
    list(quote(fitsmith2(z, k = 50, bias = "yes")),
         "`bias` must be one of \"none\", \"corrected\", \"aggregated\", not character \"yes\""),
    list(quote(fitsmith2(z, k = 50, bias = "corrected", rho = 0.5)),
         "`rho` must be a single number in -2..-0.2 or NA (estimated), not 0.5"),
    list(quote(fitsmith2(z, k = 50, bias = "corrected", rho = c(-1, -0.5))),
         "`rho` must be a single number in -2..-0.2 or NA (estimated), not -1, -0.5 (2 values)"),
    list(quote(fitsmith2(z, k = 50, bias = "corrected", rho = "a")),
         "`rho` must be a single number in -2..-0.2 or NA (estimated), not character \"a\""),
    list(quote(fitsmith2(z, k = 50, bias = "aggregated", method = "likelihood")),
         paste0("`bias` = \"aggregated\" corrects the moment estimator; the likelihood method ",
                "has no correction: use bias = \"none\"")),
    list(quote(fitsmith2(z[1:60, ], k = 10, bias = "corrected")),
         "`bias` needs at least 80 pairs, for a path of k from 10 to n/4 to fit the second-order term on, not 60"),
    list(quote(ellemp(1, 1, list(1:3, 1:3), 2)),
         "`data` must be a two-column matrix or data frame, not a list of length 2"),
    list(quote(ellemp(1, 1, 1:3, 2)),
         "`data` must be a two-column matrix or data frame, not 1, 2, 3 (3 values)"),
    list(quote(fitsmith(zz, co, 20, cores = Inf)), "`cores` must be a single whole number in 1..1024, not Inf"),
    list(quote(fitsmith(zz, co, 20, pairs = cbind(1:3, 2:4), maxdist = NA)),
         "`maxdist` must be a single positive number, not logical NA"),
    list(quote(fitsmith(zz, co, 20, maxdist = "a")),
         "`maxdist` must be a single positive number, not character \"a\""),
    list(quote(fitsmith(zz, co, 20, pairs = matrix(0, 0, 2))),
         "`pairs` must hold at least one pair of sites, not 0 rows"),
    list(quote(confint(fb, type = "foo")),
         "`type` must be one of \"perc\", \"basic\", \"norm\", not character \"foo\""),
    list(quote(confint(fb, parm = "smooth")),
         "`parm` must name an estimated parameter: smooth is fixed at 1 in this fit, not estimated"),
    # A name that matches none is refused, not dropped beside one that does.
    list(quote(confint(f, parm = c("a", "x"), type = "wald")),
         "`parm` must name parameters of the fit, among \"a\", \"theta\", not character \"a\", \"x\" (2 values)"),
    list(quote(confint(fitsmith(zz, co, 20), parm = c("s11", "s21"), R = 2)),
         paste("`parm` must name parameters of the fit, among \"s11\", \"s12\", \"s22\",",
               "not character \"s11\", \"s21\" (2 values)")),
    list(quote(confint(fitev2(z, k = 50, model = "log"), parm = c("dep", "rho"), type = "wald")),
         "`parm` must name parameters of the fit, among \"dep\", \"theta\", not character \"dep\", \"rho\" (2 values)"),
    list(quote(fithr(zz, 20, projection = "nearest")),
         "`projection` must be one of \"weighted\", \"frobenius\", not character \"nearest\""),
    list(quote(confint(fb, cl = "a")),
         "`cl` must be a cluster from parallel::makeCluster(), not character \"a\""),
    list(quote(plot(f, which.k = c(50, 100))),
         "`which.k` must be one of the fitted k = 50, 100 (2 values), not 50, 100 (2 values)"),
    list(quote(plot(f, which.k = 70)), "`which.k` must be one of the fitted k = 50, 100 (2 values), not 70"),
    list(quote(fitsmith2(cbind(1, z[, 2]), k = 50)),
         "column 1 of `x` is constant (every value is 1): it has no upper tail"),
    list(quote(stdf(z[, 1], rep(2, 500), k = 50)), "`y` is constant (every value is 2): it has no upper tail"),
    list(quote(fitsmith(cbind(zz[, 1:8], 3), co, 20)),
         "column 9 of `data` is constant (every value is 3): it has no upper tail"),
    list(quote(ellsmith2(1:3, 1:2, 1)), "`x`, `y`, `a` have lengths 3, 2, 1; each must be 1 or the longest (3)"),
    list(quote(I3smith2(1:2, c(1, 2, 3))), "`x`, `a` have lengths 2, 3; each must be 1 or the longest (3)"),
    list(quote(ellemp(1:3, 1:2, z, 10)), "`x`, `y` have lengths 3, 2; each must be 1 or the longest (3)"),
    list(quote(ellsmith2(TRUE, 1, 1)), "`x` must be numeric, not logical TRUE"),
    list(quote(rsmith(5, co, matrix(c(1, 2, 2, 1), 2))), "`Sigma` must be positive definite"),
    list(quote(rsmith(100, co, diag(c(1, 1e-20)))),
         paste("`Sigma` must be well conditioned (smallest / largest eigenvalue >= 1e-08),",
               "not nearly singular: its eigenvalues are 1, 1e-20 (2 values)")),
    list(quote(rsmith(1e12, co, diag(2))),
         "`n` must be at most 2147483647 (the most rows an R matrix can have), not 1e+12"),
    list(quote(rsmith2(1e300, 1)),
         "`n` must be at most 2147483647 (the most rows an R matrix can have), not 1e+300"),
    list(quote(rhr(2^31, matrix(c(0, 1, 1, 0), 2))),
         "`n` must be at most 2147483647 (the most rows an R matrix can have), not 2147483648"),
    list(quote(plot(f, ci = "x")),
         "`ci` must be TRUE, NULL or confint() of this fit (at every k, or at the k shown), not character \"x\""),
    list(quote(plot(f, ci = matrix(1:4, 2))),
         "`ci` must be TRUE, NULL or confint() of this fit (at every k, or at the k shown), not 1, 2, 3, ... (4 values)"),
    list(quote(smithpar(a = 1, theta = 1.5)),
         "give exactly one of `a`, `theta`, `dep`, `alpha`, `lambda`, `Gamma` and `chi`, not 2"),
    list(quote(smithpar(theta = 2.5)), "`theta` must lie in [1, 2]; found 2.5"),
    list(quote(pjoint(f, 1.5)), "`p1` and `p2` must be probabilities strictly between 0 and 1"),
    list(quote(pjoint(f, x2 = 3)), "`x2` needs `x1`: give both levels in the data's units"),
    list(quote(pjoint(f, x1 = 3)), "levels in the data's units need the margins: give `margins = fitmargins(...)`"),
    list(quote(pjoint(f, 0.01, x1 = 3)),
         paste("give the levels in exactly one way: probabilities (`p1`, `p2` or `p`), levels in the",
               "data's units (`x1`, `x2` or `x`, with `margins`) or `period` (with `npy`); given: `p`, `x`")),
    list(quote(pjoint(f, period = 50)),
         "a return period in years needs `npy`, the number of observations per year"),
    list(quote(pjoint(f, period = -1, npy = 5)), "`period` must hold positive numbers of years, not -1"),
    list(quote(pjoint(f, 0.01, npy = 0)), "`npy` must be a single positive number, not 0"),
    list(quote(pjoint(1:3, 0.01)),
         "`fit` must be a fit of fitsmith2(), fitsmith(), fitbr() or fithr(), not 1, 2, 3 (3 values)"),
    list(quote(pjoint(f, 0.01, margins = fitmargins(z[, 1]))), "`margins` must have one margin per variable (2), not 1"),
    list(quote(pjoint(f, 0.01, margins = list())), "`margins` must be a fit of fitmargins(), not a list of length 0"),
    list(quote(pjoint(fitsmith(zz, co, 20), p = 0.01, sites = 1:8)), "`sites` may hold at most 7 sites, not 8"),
    list(quote(pjoint(fitsmith(zz, co, 20), p = 0.01, sites = c(1, 10))),
         "`sites` must hold at least 2 distinct site indices in 1..9, not 1, 10 (2 values)"),
    list(quote(fitmargins(z, u = 1)),
         "`u` must hold probabilities strictly between 0 and 1, one for all margins or one per margin (2), not 1"),
    list(quote(fitmargins(z, u = 0.995)),
         "margin \"x1\" has 3 observations above its threshold (u = 0.995): the GPD needs at least 10; lower `u`"),
    list(quote(fitmargins(letters)), "`x` must be a numeric vector, matrix or data frame, not character \"a\", \"b\", \"c\", ... (26 values)"),
    list(quote(qmargins(cbind(0.5, 2), fitmargins(z))), "`p` must hold probabilities in [0, 1]; found 2"),
    list(quote(pmargins(1:3, fitmargins(z))),
         "`q` must be a matrix with a column per margin (2), one value per margin or one value for all, not 1, 2, 3 (3 values)"),
    list(quote(rlevels(fitmargins(z), 100)), "`npy` (observations per year) is needed for return levels"),
    # A return period shorter than one observation has no probability below 1.
    list(quote(rlevels(fitmargins(z, npy = 4), c(10, 0.2))),
         paste("`period` must be at least one observation, 1/npy = 0.25 years: 0.2 years is a",
               "probability per observation of 1/(period npy) = 1.25")),
    list(quote(pjoint(f, period = 0.25, npy = 4)),
         paste("`period` must be longer than one observation, 1/npy = 0.25 years: 0.25 years is a",
               "probability per observation of 1/(period npy) = 1")),
    list(quote(jrl(f, period = 0.1, npy = 4)),
         paste("`period` must be longer than one observation, 1/npy = 0.25 years: 0.1 years is a",
               "probability per observation of 1/(period npy) = 2.5")),
    list(quote(pjoint(fitsmith(zz, co, 20), period = 0.1, npy = 4, sites = 1:3)),
         paste("`period` must be longer than one observation, 1/npy = 0.25 years: 0.1 years is a",
               "probability per observation of 1/(period npy) = 2.5")),
    list(quote(jrl(f, 0.01, period = 10)),
         "give exactly one of `p` (the joint probability per observation) and `period` (its return period in years, with `npy`)"),
    list(quote(jrl(f, 0.5)), "`p` (0.5) must be below pmax = 0.1, the largest marginal probability of the curve"),
    list(quote(jrl(f, 1e-13)), paste("the joint probability `p` (1e-13) must be at least 1e-12, where the curve's",
                                     "points still hold it to about five digits; a return period that long is beyond any record")),
    list(quote(simulate(f, nsim = 0)), "`nsim` must be a single whole number >= 1, not 0"),
    list(quote(simulate(f, margins = fitmargins(z[, 1]))),
         "`margins` must have one margin per variable of the fit (2), not 1"),
    list(quote(fitsmith(zz, co, 20, method = "lik")),
         "`method` must be one of \"moment\", \"likelihood\", not character \"lik\""),
    list(quote(fitsmith2(z, k = 50, method = 2)),
         "`method` must be one of \"moment\", \"likelihood\", not 2"),
    list(quote(vcov(fitbr(zz, co, 20, method = "likelihood"), R = 1)),
         "`R` must be a single whole number >= 2, not 1"),
    list(quote(fitbr(zz, co, k = 20, u = 0.9)),
         "give the threshold as `k` or as `u`, not both: k = 20, u = 0.9"),
    list(quote(fitsmith(zz, co, u = 1)),
         paste("`u` must be a single probability strictly between 0 and 1 that leaves at least",
               "one of the n = 200 observations above it, not 1")),
    list(quote(fithr(zz, u = c(0.9, 0.95))),
         paste("`u` must be a single probability strictly between 0 and 1 that leaves at least",
               "one of the n = 200 observations above it, not 0.9, 0.95 (2 values)")),
    list(quote(fitbr(zz[1:40, ], co)), "choosing k needs at least 50 observations, not 40; give `k` or `u`"),
    list(quote(fitsmith2(z[1:40, ])), "choosing k needs at least 50 pairs, not 40; give `k` or `u`"),
    list(quote(plot(fb, which = "stability")),
         paste("`which` = \"stability\" needs a fit that chose k (called without `k` and `u`);",
               "this one was fitted at k = 20")),
    list(quote(plot(fb, which = "path")),
         "`which` must be one of \"fit\", \"stability\", not character \"path\""),
    list(quote(fitted(f)), paste("a moment fit has no fitted values: M(a) equals the empirical",
                                 "integral by construction; see summary() for the Pickands gap, or pjoint()")),
    list(quote(suppressWarnings(gof(f, B = 0))), "`B` must be a single whole number >= 2, not 0"),
    list(quote(gof(f, R = 0)), "`R` must be a single whole number >= 2, not 0"),
    list(quote(stdf(rep(1:3, 100), rep(c(2, 3, 1), 100), 30, ties.method = "average")),
         paste("with ties.method = \"average\" the tail of the first variable is empty for k = 30:",
               "its largest values are tied, and the rank they share is not above n + 1/2 - k",
               "(n = 300); use ties.method = \"expected\", which gives each tied value its share",
               "of the tail, or a larger k")),
    list(quote(residuals(f)), paste("a moment fit has no residuals: M(a) equals the empirical",
                                    "integral by construction; see summary() for the Pickands gap")),
    list(quote(fithr(zz, 20, graph = "chain")),
         "`graph` must be \"tree\", an igraph object or a two-column matrix of edges, not character \"chain\""),
    list(quote(fithr(zz, 20, graph = cbind(1:8, c(2:8, 10)))),
         "`graph` edges must be whole numbers in 1..9 (columns of `data`), not 10"),
    list(quote(fithr(zz, 20, graph = cbind(1:3, 2:4))),
         "`graph` must be connected: its 3 edges leave 6 components"),
    list(quote(fithr(zz, 20, graph = cbind(c(1:8, 3), c(2:9, 3)))),
         "`graph` must have no loops: edge 9 joins 3 to itself"),
    list(quote(fithr(zz, 20, graph = cbind(c(1:8, 2), c(2:9, 1)))),
         "`graph` has repeated edges: edge 9 repeats 1-2"),
    list(quote(fithr(zz, 20, graph = igraph::make_ring(8))),
         "`graph` must have one vertex per column of `data` (9), not 8"),
    list(quote(edgefreq(f)), "`object` must be a fit of fithr(graph = ), not character \"fitsmith2\""),
    list(quote(edgefreq(fithr(zz, 20, graph = cbind(1:8, 2:9)))),
         "`object` must be a fit with graph = \"tree\": a given graph is not learned"),
    list(quote(plot(fithr(zz, 20, graph = cbind(1:8, 2:9)), freq = 2)),
         "`freq` must be edgefreq() of this fit: 8 shares in [0, 1], not 2"),
    list(quote(plot(fithr(zz, 20, graph = cbind(1:8, 2:9)), against = cbind(1:3, 2:4))),
         "`against` must be connected: its 3 edges leave 6 components"),
    list(quote(confint(fithr(zz, 20, graph = cbind(1:8, 2:9)), parm = "G[1,3]")),
         "`parm` must name entries of coef(fit), such as \"G[1,2]\""),
    list(quote(rhrtree(10, cbind(1:3, c(2, 3, 5)), rep(1, 3))),
         "`tree` edges must be whole numbers in 1..4 (d - 1 edges join d vertices), not 5"),
    list(quote(rhrtree(10, igraph::make_ring(4), rep(1, 4))),
         "`tree` must have d - 1 = 3 edges for its 4 vertices, not 4"),
    list(quote(rhrtree(10, cbind(c(1, 2, 1), c(2, 1, 4)), rep(1, 3))),
         "`tree` has repeated edges: edge 2 repeats 1-2"),
    # 3 edges make d = 4; the triangle leaves vertex 4 alone
    list(quote(rhrtree(10, rbind(c(1, 2), c(2, 3), c(3, 1)), c(1, 1, 1))),
         "`tree` must be a tree, but its edges close a cycle: its 3 edges on 4 vertices leave 2 components"),
    list(quote(rhrtree(10, cbind(1:3, 2:4), c(1, -1, 1))),
         "`Gamma` must be 3 finite non-negative numbers, one per edge of `tree`, not 1, -1, 1 (3 values)"),
    list(quote(rhrtree(3, matrix(0, 0, 2), numeric(0))),
         "`tree` must have at least one edge (a tree on d >= 2 vertices has d - 1), not an empty 0 x 2 double matrix"),
    list(quote(rhrtree(3, matrix(1:2, 1), numeric(0))),
         "`Gamma` must be 1 finite non-negative number, one per edge of `tree`, not an empty numeric vector"),
    list(quote(rhrtree(3, igraph::make_empty_graph(1), numeric(0))),
         "`tree` must have at least one edge (a tree on d >= 2 vertices has d - 1), not an igraph object without edges"),
    list(quote(rhrtree(10, "tree", 1)),
         "`tree` must be an igraph object or a two-column numeric matrix of edges, not character \"tree\""),
    list(quote(fitev2(z, k = 50, model = "gumbel")),
         "`model` must be one of \"log\", \"neglog\", \"extt\", \"alog\", \"smith\", not character \"gumbel\""),
    list(quote(fitev2(z, k = 50, model = "extt", nu = -1)),
         "`nu` must be a single positive number, or NULL to estimate it, not -1"),
    list(quote(fitev2(z, k = 50, method = "mle")),
         "`method` must be \"moment\" or \"likelihood\", not character \"mle\""),
    list(quote(ev2choice(z, k = 50, method = 2)),
         "`method` must be \"moment\" or \"likelihood\", not 2"),
    list(quote(fitev2(z, k = 0, model = "log")),
         "`k` must be a single whole number in 1..n (here n = 500), not 0"),
    list(quote(rev2(10, "alog", c(0.3, 1))),
         "`par` of the asymmetric logistic model must be 3 numbers (asy1 in [0, 1], asy2 in [0, 1], dep in [0.02, 1]), not 0.3, 1 (2 values)"),
    list(quote(rev2(10, "log", 1.5)),
         "`par` of the logistic (Gumbel) model must be 1 number (dep in [0, 1]), not 1.5"),
    list(quote(ev2choice(z, k = 50, models = "t")),
         "`models` must hold some of \"log\", \"neglog\", \"extt\", \"alog\", \"smith\", not character \"t\""),
    list(quote(ev2par("log", dep = 0.5, theta = 1.4)),
         "give exactly one of `dep`, `param`, `theta`, `chi` for `model = \"log\"`"),
    list(quote(ev2par("neglog", theta = 2.5)), "`theta` must lie in [1, 2]; found 2.5"),
    # Each argument is held to its own range, which the family's parameter
    # may not leave (a logistic dep of 2 would give theta = 4).
    list(quote(ev2par("log", dep = c(0.5, 2))), "`dep` must lie in [0, 1]; found 2"),
    list(quote(ev2par("log", param = 0.5)), "`param` must lie in [1, Inf]; found 0.5"),
    list(quote(ev2par("neglog", dep = -1)), "`dep` must lie in [0, Inf]; found -1"),
    list(quote(ev2par("extt", rho = 2)), "`rho` must lie in [-1, 1]; found 2"),
    list(quote(ev2par("log", chi = 1.5)), "`chi` must lie in [0, 1]; found 1.5"),
    list(quote(confint(f, type = "bca")),
         "`type` must be one of \"perc\", \"basic\", \"norm\", \"wald\", not character \"bca\""),
    list(quote(confint(fb, type = "wald")),
         "`type` = \"wald\" needs an asymptotic standard error, which this fit does not have; use one of \"perc\", \"basic\", \"norm\""),
    list(quote(confint(fithr(zz, 20, graph = cbind(1:8, 2:9)), type = "wald")),
         "`type` = \"wald\" needs an asymptotic standard error, which this fit does not have; use one of \"perc\", \"basic\", \"norm\""),
    list(quote(suppressWarnings(confint(f, method = "boots"))),
         "`method` must be \"boot\" or \"wald\", not character \"boots\""),
    list(quote(confint(f, which.k = "every")),
         "`which.k` must be one of the fitted k = 50, 100 (2 values), or \"all\", not character \"every\""),
    list(quote(confint(f, which.k = 70)),
         "`which.k` must be one of the fitted k = 50, 100 (2 values), or \"all\", not 70"),
    list(quote(confint(f, cl = 2)), "`cl` must be a cluster from parallel::makeCluster(), not 2"),
    list(quote(stdf(z, k = 50, u = 0.9)), "give the threshold as `k` or as `u`, not both: k = 50, u = 0.9"),
    list(quote(ellemp(1, 1, z)),
         "give the threshold as `k` (the number of upper order statistics) or as `u` (a probability)"),
    list(quote(fitsmith2(z, u = 1)),
         "`u` must be a single probability strictly between 0 and 1 that leaves at least one of the n = 500 observations above it, not 1"),
    list(quote(as.data.frame(fb, what = "path")),
         "`what` = \"path\" needs a fit that chose k (called without `k` and `u`); this one was fitted at k = 20"),
    list(quote(as.data.frame(fb, what = "k")),
         "`what` must be one of \"coef\", \"pairs\", \"path\", not character \"k\""),
    list(quote(ev2par("smith", dep = 1, theta = 1.5)),
         "give exactly one of `dep`, `param`, `theta`, `chi` for `model = \"smith\"` (smithpar() takes the others)"),
    list(quote(gof(f, R = 5, cl = 2)), "`cl` must be a cluster from parallel::makeCluster(), not 2"),
    list(quote(pjoint(f, 0.01, R = 5, cl = 2)),
         "`cl` must be a cluster from parallel::makeCluster(), not 2"),
    list(quote(jrl(f, p = 0.001, R = 5, cl = 2)),
         "`cl` must be a cluster from parallel::makeCluster(), not 2"),
    # A data frame's logical column would become a 0/1 variable, a factor
    # text: each is refused by its column, as the pair's fits refuse it.
    list(quote(fithr(data.frame(zz[, 1:2], wet = zz[, 3] > 1), k = 20)),
         "column 3 of `data` must be numeric, not logical TRUE, FALSE, TRUE, ... (200 values)"),
    list(quote(fitsmith(data.frame(zz[, 1:8], f = factor(zz[, 9] > 1)), co, k = 20)),
         "column 9 of `data` must be numeric, not factor \"TRUE\", \"TRUE\", \"TRUE\", ... (200 values)"),
    list(quote(fitmargins(claims)),
         "column 3 of `x` must be numeric, not logical FALSE, FALSE, FALSE, ... (1500 values)"),
    list(quote(fitmargins(c(z[, 1], Inf, Inf))),
         "margin \"x1\" has 2 infinite values: a generalised Pareto tail needs finite exceedances"),
    list(quote(fitmargins(cbind(z[, 1], c(Inf, z[-1, 2])))),
         "margin \"x2\" has 1 infinite value: a generalised Pareto tail needs finite exceedances")
  )
  for (c in cases) {
    got <- tryCatch({
      eval(c[[1]])
      "no error"
    }, error = conditionMessage, warning = function(w) paste("warning:", conditionMessage(w)))
    expect_identical(got, c[[2]], label = deparse(c[[1]]))
  }
})

test_that("a tiny but well-conditioned Sigma is positive definite", {
  # det() of diag(1e-200, 1e-200) underflows to 0; the matrix is fine.
  co <- cbind(c(0, 1e-100, 0), c(0, 0, 1e-100))
  set.seed(72)
  z <- rsmith(50, co, diag(c(1e-200, 1e-200)))
  expect_identical(dim(z), c(50L, 3L))
  expect_true(all(is.finite(z) & z > 0))
})

test_that("the advice given for workers that cannot load merovane makes them load it", {
  skip_in_reruns()
  bare <- parallel::makePSOCKcluster(1L)
  on.exit(parallel::stopCluster(bare))
  # An expression, not a closure from here, which would carry the path.
  parallel::clusterEvalQ(bare, invisible(.libPaths(character(0))))
  set.seed(73)
  f <- fitsmith2(rsmith2(200, 1), k = 20)
  msg <- tryCatch(confint(f, R = 4, cl = bare), error = conditionMessage)
  expect_match(msg, "worker 1 of 1 cannot", fixed = TRUE)
  # Follow the advice as written, with this session's library path.
  advice <- sub(".*e\\.g\\. (.*)\\)$", "\\1", msg)
  path <- paste(deparse(c(dirname(find.package("merovane")), .libPaths())), collapse = "")
  call <- str2lang(sub("<path>", path, advice, fixed = TRUE))
  eval(do.call(substitute, list(call, list(cl = bare))), globalenv())
  set.seed(74); a <- confint(f, R = 4, cl = bare)
  set.seed(74); b <- confint(f, R = 4)
  expect_identical(a, b)
})

test_that("a threshold u leaves the n - n u observations above it that exact arithmetic gives", {
  # The product n u rounds below the integer it equals for 100 * 0.57,
  # 100 * 0.58 and 90 * 0.7; the others are plain.
  cases <- list(c(n = 100, u = 0.57, k = 43), c(n = 100, u = 0.58, k = 42),
                c(n = 90, u = 0.7, k = 27), c(n = 100, u = 0.905, k = 10),
                c(n = 100, u = 0.9, k = 10), c(n = 428, u = 0.9, k = 43))
  set.seed(75)
  for (cs in cases) {
    n <- cs[["n"]]; u <- cs[["u"]]; k <- cs[["k"]]
    z <- rsmith2(n, 1)
    lab <- sprintf("n = %d, u = %g", n, u)
    expect_identical(stdf(z, u = u), stdf(z, k = k), label = lab)
    expect_identical(fitsmith2(z, u = u)$k, as.integer(k), label = lab)
    expect_identical(fitmargins(z[, 1], u = u)$margins[[1]]$exceed, as.integer(k), label = lab)
  }
})
