# Pools the coverage of bench/field-bias.R run in pieces over disjoint data
# sets of a cell.  Each output's coverage cell of a parameter row is
# 100 c / N rounded to a whole percent, N its coverage sets (the header's
# "coverage on the first N", at most its data sets): N pct / 100 is then
# within 0.5 N / 100 of the count c, less than 0.5 for N < 100 (and pct
# exact for N = 100), so c = round(N pct / 100) is exact and the counts
# add over the pieces.  Rows
# that average several parameters (fithr's lags) are not counts and are
# refused.  The pieces' data sets must be disjoint (say so by their
# FIELD_BIAS_FROM): the script checks the ranges from the headers.
#   Rscript --vanilla bench/field-bias-pool.R out1.txt out2.txt ...
# prints, per (design, n, k, parameter) row with coverage, the pooled
# percentages (plain · aggregated) and the data sets they rest on.
files <- commandArgs(trailingOnly = TRUE)
if (!length(files)) stop("usage: field-bias-pool.R output.txt ...")
read_piece <- function(f) {
  l <- readLines(f)
  h <- l[1L]
  nsets <- as.integer(sub(".*: ([0-9]+) data sets per cell.*", "\\1", h))
  ncov <- as.integer(sub(".*coverage on the first ([0-9]+) .*", "\\1", h))
  from <- if (grepl("from data set", h)) as.integer(sub(".*from data set ([0-9]+).*", "\\1", h)) else 1L
  N <- min(nsets, ncov)
  rows <- grep("^\\| (exact|DoA) ", l, value = TRUE)
  cells <- strsplit(sub("^\\| ", "", sub(" \\|$", "", rows)), " \\| ")
  tab <- do.call(rbind, lapply(cells, function(x) {
    if (x[12] == "\u2013") return(NULL)
    if (grepl("^lag", x[4])) stop(f, ": rows pooled over entries are not counts")
    pc <- c(as.numeric(strsplit(x[12], " \u00b7 ")[[1]]), as.numeric(strsplit(x[13], " \u00b7 ")[[1]]))
    cnt <- round(N * pc / 100)
    stopifnot(all(abs(100 * cnt / N - pc) <= 0.5 + 1e-9))
    data.frame(design = x[1], n = as.integer(x[2]), k = as.integer(x[3]), parameter = x[4],
               perc.plain = cnt[1], perc.agg = cnt[2], norm.plain = cnt[3], norm.agg = cnt[4],
               N = N, lo = from, hi = from + N - 1L, stringsAsFactors = FALSE)
  }))
  if (is.null(tab)) stop(f, ": no coverage rows")
  tab
}
all <- do.call(rbind, lapply(files, read_piece))
key <- paste(all$design, all$n, all$k, all$parameter)
cat("| design | n | k | parameter | data sets | cover perc plain · agg. | cover norm plain · agg. |\n")
cat("|---|---|---|---|---|---|---|\n")
for (g in unique(key)) {
  a <- all[key == g, ]
  a <- a[order(a$lo), ]
  if (any(a$lo[-1L] <= a$hi[-nrow(a)])) stop(g, ": pieces overlap in data sets")
  N <- sum(a$N)
  pct <- function(col) 100 * sum(a[[col]]) / N
  cat(sprintf("| %s | %d | %d | %s | %d (%s) | %.0f · %.0f | %.0f · %.0f |\n", a$design[1], a$n[1], a$k[1],
              a$parameter[1], N, paste(sprintf("%d-%d", a$lo, a$hi), collapse = ", "),
              pct("perc.plain"), pct("perc.agg"), pct("norm.plain"), pct("norm.agg")))
}
