# Shared by the check scripts (sourced): a scratch folder with a clean copy
# of the package, the report lines, and the test suite as an R program.
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
ok()  { echo "check ok: $*"; }
bad() { echo "check FAILED: $*"; failed=1; }
# A tool the check needs is missing: under CI (CI=true), where make test
# installs everything, that is a failure; for a user without it the check
# is skipped, saying what and how to get it.
missing() {  # missing TOOL WHAT DEBIAN-PACKAGE
  if [ "${CI:-}" = true ]; then bad "$2: $1 is not installed"
  else echo "check skipped: $2 needs $1, which is not installed (Debian: apt-get install $3)"; fi
}

# A clean copy of the package with its data sets, which tests read: no
# object files from an earlier build.
mkdir -p "$work/pkg"
(cd "$root" && cp -r DESCRIPTION NAMESPACE R src tests man data "$work/pkg"/)
rm -f "$work"/pkg/src/*.o "$work"/pkg/src/*.so

# The testthat summary line of the results r, labelled with $SUITE.
tally='cat(sprintf("[ FAIL %d | WARN %d | SKIP %d | PASS %d ] %s\n",
            sum(r$failed) + sum(r$error), sum(r$warning), sum(r$skipped),
            sum(r$nb) - sum(r$failed) - sum(r$skipped) - sum(r$warning),
            Sys.getenv("SUITE")))'

# The test suite on the installed package, ending in its summary line;
# run it from "$work/pkg".
suite='library(testthat); library(merovane)
r <- as.data.frame(test_dir("tests/testthat", load_package = "none",
                            reporter = "summary", stop_on_failure = FALSE))
'"$tally"

# The same suite split among several R processes: each takes the next test
# file not yet taken (largest first, a file is taken by creating its marker
# in $QUEUE, which only one process can do), so that processes started
# together finish close together.  Each ends with its own summary line.
queue_suite='library(testthat); library(merovane)
f <- list.files("tests/testthat", "^test-.*[.]R$")
f <- f[order(-file.size(file.path("tests/testthat", f)), f)]
r <- NULL
for (x in f) if (dir.create(file.path(Sys.getenv("QUEUE"), x), showWarnings = FALSE))
  r <- rbind(r, as.data.frame(test_dir("tests/testthat",
    filter = paste0("^", sub("^test-(.*)[.]R$", "\\1", x), "$"),
    load_package = "none", reporter = "summary", stop_on_failure = FALSE)))
if (is.null(r)) r <- data.frame(failed = 0, error = FALSE, warning = 0, skipped = 0, nb = 0)
'"$tally"
