# The designs of bench/families.R and their helpers, taken from that file
# (its assignments of these names alone, none of its runs), and the order
# in which the bias benches take them: the t copula first, or those of
# BIAS_DESIGNS=a,b,...  Sourced by bench/families-bias.R and
# bench/tcop-rho-paths.R.
src <- parse("bench/families.R", keep.source = FALSE)
keep <- c("tgrid", "rt_cop", "to_normal", "designs", "models", "peer_model", "fit_row")
for (e in src) if (is.call(e) && identical(e[[1]], as.name("<-")) && as.character(e[[2]]) %in% keep)
  eval(e, globalenv())
order_d <- c("tcop", setdiff(names(designs), "tcop"))
if (nzchar(Sys.getenv("BIAS_DESIGNS"))) order_d <- strsplit(Sys.getenv("BIAS_DESIGNS"), ",")[[1]]
