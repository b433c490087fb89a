#!/usr/bin/env bash
# Every help page must read cleanly as text: render each man/*.Rd as
# R's text help does (tools::Rd2txt) and fail on a backslash command left
# in the text, as an \eqn or \deqn without its plain-text form shows it.
# The examples are left out: they are R code, where a backslash is R's.
# A page that parse_Rd warns about (a lost brace, a stray section) fails,
# as does text that points to bench/, which is not in the installed
# package: the figures are stated, their command kept in an Rd comment.
set -u
cd "$(dirname "$0")/.."
Rscript --vanilla - <<'RSCRIPT'
pages <- Sys.glob("man/*.Rd")
bad <- character()
# An \eqn or \deqn needs its second argument, the plain-text form.
no_text <- function(e) {
  tag <- attr(e, "Rd_tag")
  if (!is.null(tag) && tag %in% c("\\eqn", "\\deqn"))
    return(if (length(e) < 2L) paste(unlist(e[[1L]]), collapse = "") else character())
  if (is.list(e)) unlist(lapply(e, no_text)) else character()
}
for (f in pages) {
  rd <- withCallingHandlers(
    tools::parse_Rd(f, macros = file.path(R.home("share"), "Rd", "macros", "system.Rd")),
    warning = function(w) {
      bad <<- c(bad, sprintf("%s: parse_Rd: %s", basename(f), conditionMessage(w)))
      invokeRestart("muffleWarning")
    })
  miss <- no_text(rd)
  if (length(miss))
    bad <- c(bad, sprintf("%s: no plain-text form: %s", basename(f), gsub("\\s+", " ", miss)))
  tags <- vapply(rd, function(e) attr(e, "Rd_tag"), "")
  rd <- rd[tags != "\\examples"]
  class(rd) <- "Rd"
  out <- tempfile()
  tools::Rd2txt(rd, out = out, options = list(underline_titles = FALSE))
  txt <- readLines(out, warn = FALSE)
  hit <- grep("\\\\([A-Za-z]+|[,;:!])", txt)
  if (length(hit))
    bad <- c(bad, sprintf("%s: %s", basename(f), trimws(txt[hit])))
  hit <- grep("bench/", txt, fixed = TRUE)
  if (length(hit))
    bad <- c(bad, sprintf("%s: points to bench/: %s", basename(f), trimws(txt[hit])))
}
# The package page names every exported function.
ns <- paste(readLines("NAMESPACE"), collapse = " ")
exports <- unlist(lapply(regmatches(ns, gregexpr("export\\([^)]*\\)", ns))[[1L]],
                         function(e) trimws(strsplit(sub("^export\\((.*)\\)$", "\\1", e), ",")[[1L]])))
page <- paste(readLines("man/merovane-package.Rd"), collapse = " ")
for (f in exports)
  if (!grepl(paste0("\\\\link\\{", f, "\\}"), page))
    bad <- c(bad, sprintf("merovane-package.Rd: the exported %s is not described", f))
if (length(bad)) {
  cat(sprintf("  %s\n", bad), sep = "")
  cat(sprintf("check FAILED: help as text: %d problem(s) in %d page(s)\n",
              length(bad), length(unique(sub(":.*", "", bad)))))
  quit(status = 1)
}
cat(sprintf("check ok: help as text: %d pages render without a backslash command, every formula with its plain-text form, every export on ?merovane\n", length(pages)))
RSCRIPT
