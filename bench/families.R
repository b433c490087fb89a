# The dependence families fitted by moments and by the censored likelihood
# (fitev2, method = "moment" / "likelihood"), the choice among them
# (ev2choice's rule, and for comparison the smallest distance among all the
# families not rejected, and the largest p-value), the goodness-of-fit test
# against the Smith model, and evd's fbvpot (censored likelihood) with the
# same family at the same threshold, side by side on the same data.
# Designs (true family in brackets):
#   alog     evd's asymmetric logistic, asy = c(0.3, 1), dep = 0.5  [alog]
#   gumbel15 logistic, Gumbel parameter 1.5 (dep = 1/1.5)          [log]
#   gumbel3  logistic, Gumbel parameter 3 (dep = 1/3)              [log]
#   galambos negative logistic, dep = 0.7                          [neglog]
#   tcop     the t copula, nu = 4, rho = 0.5: only in the domain of
#            attraction of the extremal-t (nu = 4, rho = 0.5)      [extt]
#   hr       Huesler-Reiss, a = 1.5 (evd's dep = 2/a)              [smith]
#   gumbel15n the Gumbel 1.5 pair on unit Frechet margins plus
#            independent Exp(mean 2) noise on each: in the domain of
#            attraction of the Gumbel 1.5 pair, not max-stable       [log]
# The max-stable designs are drawn by evd::rbvevd, the t copula by a
# multivariate t; the margins are then made standard normal (the t copula
# keeps its t margins).  Every estimator here works on ranks (fbvpot on
# the data made unit Frechet by their ranks), so other margins give the
# same numbers.  k = n/20; fbvpot's threshold is the (k+1)-th largest value
# of each margin, its GPD margins fixed at shape 1 and scale the threshold
# (the unit Frechet tail), so that it fits the dependence alone.
# The seeds are seed base + 1e5 n + 1000 design + replicate modulo
# 2^31 - 1 (seed base 0 for the run that the rule was chosen on, 7e8 for
# the fresh check).
# The margins: every estimator here works on ranks, and the first data set
# of each design and n is fitted again on Student-t (3 df) margins, which
# must give the same estimates (checked, the run stops otherwise).
# The extremal-t has nu = 4 given in the choice; its fit with nu estimated
# (two parameters, by both methods) is reported beside.
#   R_LIBS=lib:/work/peerlib Rscript --vanilla bench/families.R [data sets] [B] [seed base] [n ...]
# A trailing argument "n:m" runs m data sets at that n instead, "n:a-b"
# data sets a to b only (their seeds as in a full run, so that runs of
# parts read together, given as several .rds, give the full run's tables).  The
# environment variable BENCH_CORES sets the number of cores (default 3).
#   R_LIBS=lib:/work/peerlib Rscript --vanilla bench/families.R results.rds ...   (tables only)
# The results are saved after every design, so that a run cut short still
# gives its tables.
suppressMessages(library(merovane))
suppressMessages(library(evd))
args <- commandArgs(trailingOnly = TRUE)
from <- if (length(args) >= 1 && all(grepl("[.]rds$", args))) args
R <- if (length(args) >= 1 && is.null(from)) as.integer(args[1]) else 200L
B <- if (length(args) >= 2 && is.null(from)) as.integer(args[2]) else 200L
seed0 <- if (length(args) >= 3 && is.null(from)) as.numeric(args[3]) else 0
nsizes <- if (length(args) >= 4 && is.null(from)) args[-(1:3)] else c("1000", "5000")
ns_ <- as.integer(sub(":.*", "", nsizes))
Rn <- ifelse(grepl(":", nsizes), as.integer(sub(".*[:-]", "", nsizes)), R)
r1 <- ifelse(grepl(":.*-", nsizes), as.integer(sub("-.*", "", sub(".*:", "", nsizes))), 1L)
cores <- as.integer(Sys.getenv("BENCH_CORES", "3"))   # BENCH_CORES, default 3
ns <- asNamespace("merovane")
tgrid <- c(1/4, 1/2, 3/4)

rt_cop <- function(n, nu, rho) {
  X <- cbind(rnorm(n), rnorm(n)); X[, 2] <- rho * X[, 1] + sqrt(1 - rho^2) * X[, 2]
  X / sqrt(rchisq(n, nu) / nu)
}
to_normal <- function(z) qnorm(exp(-1 / z))
to_t3 <- function(x) qt(pnorm(x), 3)
designs <- list(
  alog = list(truth = "alog", par = c(0.3, 1, 0.5),
              gen = function(n) to_normal(rbvevd(n, dep = 0.5, asy = c(0.3, 1), model = "alog", mar1 = c(1, 1, 1)))),
  gumbel15 = list(truth = "log", par = 1 / 1.5,
                  gen = function(n) to_normal(rbvevd(n, dep = 1 / 1.5, model = "log", mar1 = c(1, 1, 1)))),
  gumbel3 = list(truth = "log", par = 1 / 3,
                 gen = function(n) to_normal(rbvevd(n, dep = 1 / 3, model = "log", mar1 = c(1, 1, 1)))),
  galambos = list(truth = "neglog", par = 0.7,
                  gen = function(n) to_normal(rbvevd(n, dep = 0.7, model = "neglog", mar1 = c(1, 1, 1)))),
  tcop = list(truth = "extt", par = 0.5, gen = function(n) rt_cop(n, 4, 0.5)),
  hr = list(truth = "smith", par = 1.5,
            gen = function(n) to_normal(rbvevd(n, dep = 2 / 1.5, model = "hr", mar1 = c(1, 1, 1)))),
  gumbel15n = list(truth = "log", par = 1 / 1.5,
                   gen = function(n) to_normal(rbvevd(n, dep = 1 / 1.5, model = "log", mar1 = c(1, 1, 1)) +
                                                 matrix(rexp(2 * n, 1 / 2), n))))
models <- c("log", "neglog", "extt", "alog", "smith")
peer_model <- c(log = "log", neglog = "neglog", alog = "alog", smith = "hr")

# evd's fit with the same family at the threshold of the k largest, on
# unit Frechet scores from the ranks; its parameters in ours.
peer_fit <- function(x, k, model) {
  n <- nrow(x)
  z <- apply(x, 2, function(v) -1 / log(rank(v) / (n + 1)))
  u <- apply(z, 2, function(v) sort(v, decreasing = TRUE)[k + 1])
  f <- tryCatch(suppressWarnings(fbvpot(z, threshold = u, model = peer_model[[model]],
                                        scale1 = u[1], shape1 = 1, scale2 = u[2], shape2 = 1,
                                        std.err = FALSE)), error = function(e) NULL)
  if (is.null(f)) return(rep(NA_real_, 4))
  p <- fitted(f)
  par <- switch(model, log = p[["dep"]], neglog = p[["dep"]], smith = 2 / p[["dep"]],
                alog = c(p[["asy1"]], p[["asy2"]], p[["dep"]]))
  fam <- ns$ev2_family(model)
  c(fam$theta(par), fam$ell(tgrid, 1 - tgrid, par))
}

fit_row <- function(f) {
  fam <- ns$fit_family(f)
  c(f$theta, fam$ell(tgrid, 1 - tgrid, f$par), f$theta.se)
}

one <- function(design, n, seed, check_margins = FALSE) {
  set.seed(seed %% .Machine$integer.max)      # seeds past 2^31 - 1 (n = 20000) wrap
  x <- design$gen(n)
  k <- as.integer(n / 20)
  ch <- ev2choice(x, k = k, models = models, R = B)
  est <- t(vapply(ch$fits, fit_row, numeric(5)))
  lik <- t(vapply(models, function(m) fit_row(fitev2(x, k = k, model = m, method = "likelihood")),
                  numeric(5)))
  nuest <- unlist(lapply(c("moment", "likelihood"), function(me) {
    f <- fitev2(x, k = k, model = "extt", nu = NULL, method = me)
    c(fit_row(f)[1:4], f$par[["nu"]])
  }))
  if (check_margins) {
    xt <- if (design$truth == "extt") x else to_t3(x)
    for (m in models) for (me in c("moment", "likelihood"))
      if (!identical(fitev2(xt, k = k, model = m, method = me)$par,
                     fitev2(x, k = k, model = m, method = me)$par))
        stop("t margins changed the ", me, " estimate of ", m)
  }
  peer <- t(vapply(names(peer_model), function(m) peer_fit(x, k, m), numeric(4)))
  list(est = est, lik = lik, nuest = nuest, peer = peer, p = ch$table$p.value, cvm = ch$table$cvm,
       chosen = which(ch$table$chosen == "*"), free = unlist(ch$free[c("theta", "lower", "upper")]))
}

t0 <- Sys.time()
if (!is.null(from)) {
  saved <- lapply(from, readRDS)
  if (length(unique(lapply(saved, `[`, c("B", "seed0")))) > 1L) stop("runs with different B or seeds")
  out <- do.call(c, lapply(saved, `[[`, "out")); R <- saved[[1]]$R; B <- saved[[1]]$B
  out <- lapply(split(out, factor(names(out), unique(names(out)))), function(o) {   # parts of one run
    o[[1]]$res <- do.call(c, lapply(o, `[[`, "res")); o[[1]] })
  out <- out[vapply(out, function(o) length(o$res) > 0L, NA)]       # a run cut short
  seed0 <- saved[[1]]$seed0
  ns_ <- unique(vapply(out, `[[`, 0, "n"))
  Rn <- vapply(ns_, function(n) max(vapply(out[vapply(out, `[[`, 0, "n") == n],
                                          function(o) length(o$res), 0L)), 0L)
} else out <- list()
rds <- sprintf("/tmp/families-bench-%d-%d-%g-%s.rds", R, B, seed0, paste(nsizes, collapse = "_"))
cat(sprintf("%s data sets per design and n, B = %d, k = n/20, seed base %g\n",
            paste(sprintf("%d (n = %d)", Rn, ns_), collapse = ", "), B, seed0))
if (is.null(from)) for (i in seq_along(ns_)) for (d in names(designs)) {
  n <- ns_[i]
  des <- designs[[d]]
  fam <- ns$ev2_family(des$truth)
  truth <- c(fam$theta(des$par), fam$ell(tgrid, 1 - tgrid, des$par))
  res <- parallel::mclapply(seq(r1[i], Rn[i]), function(r)
    tryCatch(one(des, n, seed0 + 1e5 * n + 1000 * match(d, names(designs)) + r, r == 1L),
             error = function(e) if (grepl("t margins", conditionMessage(e))) stop(e)),
    mc.cores = cores)
  bad <- vapply(res, inherits, NA, "try-error")
  if (any(bad)) stop(res[bad][[1]])
  res <- res[!vapply(res, is.null, NA)]
  out[[paste(d, n)]] <- list(design = d, n = n, truth = truth, res = res, truth_model = des$truth)
  cat(sprintf("  done %s n = %d (%d ok) after %.1f min\n", d, n, length(res),
              as.numeric(difftime(Sys.time(), t0, units = "mins"))))
  saveRDS(list(out = out, R = R, B = B, seed0 = seed0), rds)
}
npar <- c(1L, 1L, 1L, 3L, 1L)
rules <- list(rule = function(r) ns$choose_family(r$p, r$cvm, npar, 0.05),
              distance = function(r) { ok <- r$p > 0.05; if (!any(ok)) ok[] <- TRUE
                                       which(ok)[which.min(r$cvm[ok])] },
              maxp = function(r) which.max(r$p - 1e-9 * r$cvm))

cat("\nChoice. rule: ev2choice's (the smallest distance among the one-parameter families not rejected\n",
    "at 5%, then among the others); distance: the smallest among all not rejected; maxp: the largest p-value.\n",
    "true: the true family chosen; ok1 / ok2: the true family, or one whose theta and A(1/4), A(1/2),\n",
    "A(3/4) are each within 1 / 2 sd of the truth, the sd being that of the true family's fit over the\n",
    "data sets. Goal >= 80% at n = 5000.\n", sep = "")
cat(sprintf("%-9s %5s | %-19s | %-19s | %-19s | %s\n", "design", "n", "rule: true ok1 ok2",
            "distance: true ok1 ok2", "maxp: true ok1 ok2", "rule chose (log neglog extt alog smith)"))
for (o in out) {
  tm <- match(o$truth_model, models)
  E <- vapply(o$res, function(r) r$est[tm, 1:4], numeric(4))
  sdv <- apply(E, 1, sd)
  rates <- vapply(rules, function(rule) {
    ch <- vapply(o$res, rule, 0L)
    ok <- function(c) mean(vapply(seq_along(ch), function(i)
      ch[i] == tm || all(abs(o$res[[i]]$est[ch[i], 1:4] - o$truth) <= c * sdv), NA))
    100 * c(mean(ch == tm), ok(1), ok(2))
  }, numeric(3))
  ch <- vapply(o$res, rules$rule, 0L)
  cat(sprintf("%-9s %5d | %s | %s | %s | %s\n", o$design, o$n,
              sprintf("%5.0f%% %4.0f%% %4.0f%%", rates[1, 1], rates[2, 1], rates[3, 1]),
              sprintf("%5.0f%% %4.0f%% %4.0f%%", rates[1, 2], rates[2, 2], rates[3, 2]),
              sprintf("%5.0f%% %4.0f%% %4.0f%%", rates[1, 3], rates[2, 3], rates[3, 3]),
              paste(tabulate(ch, 5), collapse = " ")))
}

cat("\nRejection rate at 5% of each family's gof (power against Smith on alog: goal >= 80% at n = 5000;\n",
    "size of Smith on hr: goal 2-9%)\n", sep = "")
cat(sprintf("%-9s %5s %8s %8s %8s %8s %8s\n", "design", "n", models[1], models[2], models[3], models[4], models[5]))
for (o in out) {
  P <- vapply(o$res, `[[`, numeric(5), "p")
  cat(sprintf("%-9s %5d %s\n", o$design, o$n, paste(sprintf("%7.1f%%", 100 * rowMeans(P <= 0.05)), collapse = " ")))
}

cat("\nRMSE of theta and A(t) of the true family's fit by moments (mom) and by the censored likelihood\n",
    "(lik) beside fbvpot's (same family, same threshold, same data); ratios over fbvpot, goal <= 1\n",
    "(no peer for the extremal-t: there the ratio is mom / lik)\n", sep = "")
cat(sprintf("%-9s %5s %-7s %s\n", "design", "n", "family",
            paste(sprintf("%-30s", c("theta", "A(1/4)", "A(1/2)", "A(3/4)")), collapse = " ")))
cat(sprintf("%-23s %s\n", "", paste(rep(sprintf("%-30s", "mom    lik    peer   m/p  l/p"), 4), collapse = " ")))
rmse <- function(o, what, j) {
  E <- vapply(o$res, function(r) r[[what]][j, 1:4], numeric(4))
  sqrt(rowMeans((E - o$truth)^2, na.rm = TRUE))
}
for (o in out) {
  tm <- match(o$truth_model, models)
  rm <- rmse(o, "est", tm); rl <- rmse(o, "lik", tm)
  pm <- match(o$truth_model, names(peer_model))
  rp <- if (is.na(pm)) rep(NA_real_, 4) else rmse(o, "peer", pm)
  cells <- if (is.na(pm)) sprintf("%6.4f %6.4f %6s %4.2f %4s", rm, rl, "-", rm / rl, "-")
           else sprintf("%6.4f %6.4f %6.4f %4.2f %4.2f", rm, rl, rp, rm / rp, rl / rp)
  cat(sprintf("%-9s %5d %-7s %s\n", o$design, o$n, o$truth_model, paste(cells, collapse = " ")))
}

# E lhat(x, y) on a max-stable pair with exact margins is
# (1/t) (1 - exp(-l(-log(1 - t x), -log(1 - t y)))), t = k/n: the moment
# estimate's bias at k = n/20 follows from its integral.
moment_bias <- function(fam, p, t) {
  g <- (seq_len(400) - 0.5) / 400
  G <- expand.grid(x = g, y = g)
  m <- mean((1 - exp(-fam$ell(-log(1 - t * G$x), -log(1 - t * G$y), p))) / t)
  pe <- ns$fam_solve(fam, ns$fam_M_exact(fam, p) + m - mean(fam$ell(G$x, G$y, p)))
  fam$theta(pe) - fam$theta(p)
}
cat("\nBias of theta over its sd (true family): mom, its first-order bias on a max-stable pair at k/n = 1/20\n",
    "(moment_bias, the same for every n), lik, peer\n", sep = "")
for (o in out) {
  tm <- match(o$truth_model, models)
  b <- function(what, j) {
    v <- vapply(o$res, function(r) r[[what]][j, 1], 0)
    sprintf("%7.4f (%5.2f sd)", mean(v, na.rm = TRUE) - o$truth[1], (mean(v, na.rm = TRUE) - o$truth[1]) / sd(v, na.rm = TRUE))
  }
  pm <- match(o$truth_model, names(peer_model))
  des <- designs[[o$design]]
  pred <- if (o$design %in% c("tcop", "gumbel15n", "alog")) NA else moment_bias(ns$ev2_family(des$truth), des$par, 1 / 20)
  cat(sprintf("%-9s %5d mom %s  predicted %7.4f  lik %s  peer %s\n", o$design, o$n, b("est", tm), pred,
              b("lik", tm), if (is.na(pm)) "-" else b("peer", pm)))
}

cat("\nThe extremal-t with nu estimated (rho and nu, two parameters) on the t copula: RMSE of theta and\n",
    "A(t) against the limit (nu = 4, rho = 0.5), and the quartiles of nu-hat\n", sep = "")
for (o in out) if (o$truth_model == "extt") {
  N <- vapply(o$res, `[[`, numeric(10), "nuest")
  for (j in 1:2) {
    rows <- (j - 1) * 5 + 1:4
    r <- sqrt(rowMeans((N[rows, , drop = FALSE] - o$truth)^2))
    q <- quantile(N[j * 5, ], c(0.25, 0.5, 0.75))
    cat(sprintf("%-9s %5d %-10s theta %.4f A(1/4) %.4f A(1/2) %.4f A(3/4) %.4f  nu quartiles %.2f %.2f %.2f\n",
                o$design, o$n, c("moment", "likelihood")[j], r[1], r[2], r[3], r[4], q[1], q[2], q[3]))
  }
}

cat("\nCoverage of 95% intervals for theta: Wald of the chosen family, of the true family, and the model-free\n",
    "interval of lhat(1, 1); bias of the chosen family's theta against its sd (goal 90-97% where the bias is small)\n", sep = "")
cat(sprintf("%-9s %5s %9s %9s %9s %9s %10s %8s\n", "design", "n", "chosen", "true fam", "true lik", "free", "bias/sd", "se NA"))
for (o in out) {
  tm <- match(o$truth_model, models)
  th <- o$truth[1]
  cov_of <- function(j, what = "est") vapply(o$res, function(r) {
    jj <- if (is.null(j)) rules$rule(r) else j
    se <- r[[what]][jj, 5]
    if (!is.finite(se)) NA else abs(r[[what]][jj, 1] - th) <= qnorm(0.975) * se
  }, NA)
  cc <- cov_of(NULL); ct <- cov_of(tm); cl <- cov_of(tm, "lik")
  cf <- mean(vapply(o$res, function(r) r$free[["lower"]] <= th && th <= r$free[["upper"]], NA))
  thc <- vapply(o$res, function(r) r$est[rules$rule(r), 1], 0)
  cat(sprintf("%-9s %5d %8.1f%% %8.1f%% %8.1f%% %8.1f%% %10.2f %7.1f%%\n", o$design, o$n, 100 * mean(cc, na.rm = TRUE),
              100 * mean(ct, na.rm = TRUE), 100 * mean(cl, na.rm = TRUE), 100 * cf, (mean(thc) - th) / sd(thc), 100 * mean(is.na(cc))))
}
cat(sprintf("\nwall clock %.1f min\n", as.numeric(difftime(Sys.time(), t0, units = "mins"))))
