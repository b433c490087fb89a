# The families' moment fits with the second-order correction of the
# integrals (fitev2 / ev2choice with bias = "aggregated"), on the data sets
# of bench/families.R: its designs, generators and seeds (seed base 7e8,
# seed base + 1e5 n + 1000 design + replicate), read from that file, k = n/20.
# The plain run's results (bench/out/families/families-7e8-<n>_*.rds: the
# plain moment fits, fbvpot's, the gof p-values and distances) are read
# back, not recomputed:
#  - each data set is drawn again from its seed, and the true family's
#    plain moment fit must equal the saved one bit for bit (the run stops
#    otherwise): the same data sets;
#  - ev2choice(bias = ) tests every family at its plain estimate (gof
#    refits the plain estimator), so its distances and p-values are those
#    of the plain run, and its choice is the rule's on the saved p-values
#    and distances.  On the first data set of each design ev2choice(bias = )
#    itself is run with the plain run's B: its p-values must equal the
#    saved ones and its theta the corrected fits' (checked, the run stops
#    otherwise).
# Corrections: aggregated with rho = -1 in every design, and rho = NA
# (estimated) on the t copula.  Truth and sd as in bench/families.R.
#   R_LIBS=lib:/work/peerlib Rscript --vanilla bench/families-bias.R [data sets] [n]
#   (defaults 200 and 5000; BENCH_CORES cores, default 3; designs in the
#   order tcop, then the others, or those of BIAS_DESIGNS=a,b,...;
#   BIAS_CONFIGS=agg,aggNA runs those corrections in every design instead)
#   R_LIBS=lib:/work/peerlib Rscript --vanilla bench/families-bias.R results.rds   (tables only)
suppressMessages(library(merovane))
suppressMessages(library(evd))
args <- commandArgs(trailingOnly = TRUE)
from <- if (length(args) == 1L && grepl("[.]rds$", args)) readRDS(args)
R <- if (length(args) >= 1 && is.null(from)) as.integer(args[1]) else 200L
n <- if (length(args) >= 2) as.integer(args[2]) else if (!is.null(from)) from$n else 5000L
cores <- as.integer(Sys.getenv("BENCH_CORES", "3"))
ns <- asNamespace("merovane")
seed0 <- 7e8

# The designs and their helpers, as bench/families.R defines them.
source("bench/families-designs.R")

# The plain run's results for this n, data sets in replicate order.
parts <- Sys.glob(sprintf("bench/out/families/families-7e8-%d_*.rds", n))
parts <- parts[order(as.integer(sub(".*_([0-9]+)-.*", "\\1", parts)))]
plain <- list()
for (f in parts) {
  s <- readRDS(f)
  for (nm in names(s$out)) plain[[nm]] <- c(plain[[nm]], s$out[[nm]]$res)
}
B <- readRDS(parts[1])$B
configs <- list(agg = list(bias = "aggregated", rho = -1), aggNA = list(bias = "aggregated", rho = NA))
cf_env <- Sys.getenv("BIAS_CONFIGS")
if (!is.null(from)) cf_env <- if (is.null(from$configs)) "" else from$configs
configs_of <- function(d) {
  if (nzchar(cf_env)) strsplit(cf_env, ",")[[1]] else if (d == "tcop") c("agg", "aggNA") else "agg"
}

one <- function(design, d, r) {
  set.seed((seed0 + 1e5 * n + 1000 * match(d, names(designs)) + r) %% .Machine$integer.max)
  x <- design$gen(n)
  st <- .Random.seed                     # the state the plain run's tests started from
  k <- as.integer(n / 20)
  saved <- plain[[paste(d, n)]][[r]]
  tm <- match(design$truth, models)
  if (!identical(fit_row(fitev2(x, k = k, model = design$truth)), saved$est[tm, ]))
    stop("data set ", r, " of ", d, " is not the plain run's")
  out <- lapply(configs[configs_of(d)], function(cf) {
    if (r == 1L) {
      assign(".Random.seed", st, globalenv())
      ch <- ev2choice(x, k = k, models = models, R = B, bias = cf$bias, rho = cf$rho)
      if (!identical(ch$table$p.value, saved$p) || !identical(ch$table$cvm, saved$cvm))
        stop("ev2choice(bias = ) on ", d, ": the tests differ from the plain run's")
      fits <- ch$fits
    } else fits <- lapply(models, function(m) fitev2(x, k = k, model = m, bias = cf$bias, rho = cf$rho))
    est <- t(vapply(fits, fit_row, numeric(5)))
    if (r == 1L && !identical(unname(est[, 1]), ch$table$theta)) stop("ev2choice's theta")
    list(est = est, rho = fits[[tm]]$bias$rho)
  })
  out
}

t0 <- Sys.time()
rds <- sprintf("bench/out/families-bias/families-bias-%d%s.rds", n,
               if (nzchar(cf_env)) paste0("-", gsub(",", "-", cf_env)) else "")
cat(sprintf("%d data sets per design at n = %d, k = n/20, seed base %g (bench/families.R's); gof B = %d (the plain run's)\n",
            R, n, seed0, B))
res <- if (is.null(from)) list() else from$res
if (is.null(from)) for (d in order_d) {
  des <- designs[[d]]
  r_ok <- seq_len(min(R, length(plain[[paste(d, n)]])))
  res[[d]] <- parallel::mclapply(r_ok, function(r) one(des, d, r), mc.cores = cores)
  bad <- vapply(res[[d]], inherits, NA, "try-error")
  if (any(bad)) stop(res[[d]][bad][[1]])
  cat(sprintf("  done %s (%d) after %.1f min\n", d, length(r_ok),
              as.numeric(difftime(Sys.time(), t0, units = "mins"))))
  saveRDS(list(res = res, R = R, n = n, configs = cf_env), rds)
}

npar <- c(1L, 1L, 1L, 3L, 1L)
rule <- function(p) ns$choose_family(p$p, p$cvm, npar, 0.05)
rows <- list()
for (d in names(res)) for (cf in configs_of(d)) rows[[length(rows) + 1L]] <- list(d = d, cf = cf)
lab <- function(cf) c(agg = "aggregated, rho = -1", aggNA = "aggregated, rho = NA")[[cf]]
truth_of <- function(d) {
  des <- designs[[d]]; fam <- ns$ev2_family(des$truth)
  c(fam$theta(des$par), fam$ell(tgrid, 1 - tgrid, des$par))
}
# The estimates (theta, A(1/4), A(1/2), A(3/4), theta.se) of family j, a
# column per data set: plain (the saved fits), corrected, fbvpot's.
E_of <- function(d, cf, j, what) {
  P <- plain[[paste(d, n)]][seq_along(res[[d]])]
  switch(what,
         plain = vapply(P, function(p) p$est[j, ], numeric(5)),
         corr = vapply(res[[d]], function(r) r[[cf]]$est[j, ], numeric(5)),
         peer = { pm <- match(models[j], names(peer_model))
                  if (is.na(pm)) matrix(NA_real_, 4, length(P))
                  else vapply(P, function(p) p$peer[pm, ], numeric(4)) })
}

cat("\nChoice (ev2choice's rule on the plain fits' gof, the same with and without the correction):\n",
    "true: the true family chosen; ok1 / ok2: the true family, or one whose theta, A(1/4), A(1/2), A(3/4)\n",
    "are each within 1 / 2 sd of the truth, sd that of the true family's fit (plain or corrected) over the\n",
    "data sets; ok2p: ok2 with the plain fit's sd for the corrected estimates too. Goal >= 80% at n = 5000.\n", sep = "")
cat(sprintf("%-9s %-22s | %-17s | %-23s\n", "design", "correction", "plain: true ok1 ok2",
            "corrected: true ok1 ok2 ok2p"))
for (rw in rows) {
  d <- rw$d; tr <- truth_of(d); tm <- match(designs[[d]]$truth, models)
  P <- plain[[paste(d, n)]][seq_along(res[[d]])]
  ch <- vapply(P, rule, 0L)
  est_p <- lapply(seq_along(P), function(i) P[[i]]$est)
  est_c <- lapply(res[[d]], function(r) r[[rw$cf]]$est)
  sd_p <- apply(E_of(d, rw$cf, tm, "plain")[1:4, ], 1, sd)
  sd_c <- apply(E_of(d, rw$cf, tm, "corr")[1:4, ], 1, sd)
  ok <- function(est, c, sdv) 100 * mean(vapply(seq_along(ch), function(i)
    ch[i] == tm || all(abs(est[[i]][ch[i], 1:4] - tr) <= c * sdv), NA))
  cat(sprintf("%-9s %-22s | %4.0f%% %4.0f%% %4.0f%% | %4.0f%% %4.0f%% %4.0f%% %4.0f%%\n", d, lab(rw$cf),
              100 * mean(ch == tm), ok(est_p, 1, sd_p), ok(est_p, 2, sd_p),
              100 * mean(ch == tm), ok(est_c, 1, sd_c), ok(est_c, 2, sd_c), ok(est_c, 2, sd_p)))
}

cat("\nRMSE of theta and A(t) of the true family's moment fit, plain and corrected, beside fbvpot's\n",
    "(same family, same threshold, same data; none for the extremal-t); c/p: corrected over plain,\n",
    "c/f: corrected over fbvpot\n", sep = "")
cat(sprintf("%-9s %-22s %s\n", "design", "correction",
            paste(sprintf("%-35s", c("theta", "A(1/4)", "A(1/2)", "A(3/4)")), collapse = " ")))
cat(sprintf("%-32s %s\n", "", paste(rep(sprintf("%-35s", "plain  corr   fbvpot c/p  c/f"), 4), collapse = " ")))
rmse <- function(E, tr) sqrt(rowMeans((E[1:4, , drop = FALSE] - tr)^2, na.rm = TRUE))
for (rw in rows) {
  d <- rw$d; tr <- truth_of(d); tm <- match(designs[[d]]$truth, models)
  rp <- rmse(E_of(d, rw$cf, tm, "plain"), tr); rc <- rmse(E_of(d, rw$cf, tm, "corr"), tr)
  rf <- rmse(E_of(d, rw$cf, tm, "peer"), tr)
  cells <- sprintf("%6.4f %6.4f %6s %4.2f %4s", rp, rc, ifelse(is.na(rf), "-", sprintf("%6.4f", rf)),
                   rc / rp, ifelse(is.na(rf), "-", sprintf("%4.2f", rc / rf)))
  cat(sprintf("%-9s %-22s %s\n", d, lab(rw$cf), paste(cells, collapse = " ")))
}

cat("\nBias of theta over its sd (true family), and coverage of the 95% Wald interval of theta\n",
    "(theta +- 1.96 theta.se) of the true family and of the chosen family, plain and corrected (a fit\n",
    "without se, its parameter at a bound, counts as a miss; se NA t/c: their number, true / chosen,\n",
    "corrected); goal 90-97% where the bias is small\n", sep = "")
cat(sprintf("%-9s %-22s %17s %17s %17s %8s %s\n", "design", "correction", "bias/sd plain corr",
            "true fam: plain corr", "chosen: plain corr", "se NA t/c", "rho-hat quartiles"))
for (rw in rows) {
  d <- rw$d; th <- truth_of(d)[1]; tm <- match(designs[[d]]$truth, models)
  P <- plain[[paste(d, n)]][seq_along(res[[d]])]
  ch <- vapply(P, rule, 0L)
  bs <- function(v) (mean(v) - th) / sd(v)
  cover <- function(est) 100 * mean(vapply(seq_along(est), function(i) {
    j <- if (is.null(est[[i]]$j)) tm else est[[i]]$j
    e <- est[[i]]$e[j, ]; isTRUE(abs(e[1] - th) <= qnorm(0.975) * e[5]) }, NA))
  ep <- lapply(P, function(p) list(e = p$est)); ec <- lapply(res[[d]], function(r) list(e = r[[rw$cf]]$est))
  epc <- Map(function(e, j) c(e, j = j), ep, ch); ecc <- Map(function(e, j) c(e, j = j), ec, ch)
  rh <- vapply(res[[d]], function(r) r[[rw$cf]]$rho, 0)
  sena <- function(est) sum(vapply(est, function(e) !is.finite(e$e[if (is.null(e$j)) tm else e$j, 5]), NA))
  cat(sprintf("%-9s %-22s %8.2f %8.2f %9.1f%% %6.1f%% %9.1f%% %6.1f%% %4d %3d %s\n", d, lab(rw$cf),
              bs(E_of(d, rw$cf, tm, "plain")[1, ]), bs(E_of(d, rw$cf, tm, "corr")[1, ]),
              cover(ep), cover(ec), cover(epc), cover(ecc), sena(ec), sena(ecc),
              if (rw$cf == "aggNA") paste(sprintf("%.2f", quantile(rh, c(0.25, 0.5, 0.75))), collapse = " ")
              else "-"))
}
cat(sprintf("\nwall clock %.1f min\n", as.numeric(difftime(Sys.time(), t0, units = "mins"))))
