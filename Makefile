# make demo          install into ./lib, with the vignette, and run the demo
# make test          R CMD check --as-cran, the hostile-compiler-flags rebuilds
#                    and the memory checks
# make check-memory  the memory checks alone: guard pages and threads,
#                    AddressSanitizer/UBSan, valgrind
# make bench         the benchmarks
R ?= R
RSCRIPT ?= Rscript
LIB := $(CURDIR)/lib
BUILD := $(CURDIR)/.check

.PHONY: demo test deps rdeps install check-memory bench bench-deps clean

demo: install
	R_LIBS="$(LIB)" $(RSCRIPT) --vanilla tools/demo.R
	@echo 'The vignette: R_LIBS=lib R, then vignette("merovane")'

# install: R CMD build knits the vignette, and the tarball is installed
# into ./lib, so that vignette("merovane") works there.  The tarball is
# built again only when a source is newer than it.
SOURCES := DESCRIPTION NAMESPACE $(wildcard R/*.R src/*.cpp src/*.h src/Makevars* \
  man/*.Rd vignettes/* data/* inst/*)
TARBALL := $(LIB)/.build/merovane.tar.gz

install: $(TARBALL)
	@$(R) CMD INSTALL -l "$(LIB)" "$(TARBALL)" >"$(LIB)/install.log" 2>&1 || \
	  { cat "$(LIB)/install.log"; exit 1; }

# Without knitr and markdown (make deps installs them) the package is
# built without its vignette, and says so.
$(TARBALL): $(SOURCES) | rdeps
	@rm -rf "$(LIB)/.build" && mkdir -p "$(LIB)/.build"
	@if $(RSCRIPT) -e 'quit(status = !all(sapply(c("knitr", "markdown"), requireNamespace, quietly = TRUE)))' \
	    >/dev/null 2>&1; then echo "building the package and its vignette"; vig=; \
	  else echo "knitr or markdown is missing (make deps): building without the vignette"; \
	    vig=--no-build-vignettes; fi; \
	  cd "$(LIB)/.build" && $(R) CMD build --no-manual $$vig "$(CURDIR)" >build.log 2>&1 || \
	  { cat build.log; exit 1; }
	@mv "$(LIB)/.build"/merovane_*.tar.gz "$(TARBALL)"

# The R packages that merovane imports and the build of its vignette
# needs, when missing: igraph from Debian's r-cran-igraph where we are
# root (built for this R, and quicker than compiling it), the rest and
# otherwise igraph too from CRAN.  make install (and so make demo) needs
# only these.
RPKGS := evd mvtnorm igraph knitr markdown
rdeps:
	@if ! $(RSCRIPT) -e 'quit(status = !requireNamespace("igraph", quietly = TRUE))' >/dev/null 2>&1 && \
	    command -v apt-get >/dev/null 2>&1 && [ "$$(id -u)" = 0 ]; then \
	  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq r-cran-igraph >/dev/null; \
	fi
	@$(RSCRIPT) -e 'for (p in strsplit("$(RPKGS)", " ")[[1]]) if (!requireNamespace(p, quietly = TRUE)) install.packages(p)'

# What a fresh machine lacks: evd (the margins' GPD fit), mvtnorm
# (Huesler-Reiss probabilities) and igraph (graphical models), which
# merovane imports; testthat for the tests, knitr and markdown for the
# vignette (pandoc to check NEWS.md, qpdf for the PDF check), clang for the
# hostile-flags rebuild, objdump and nm (binutils) for the export checks,
# valgrind for the memory checks.
deps: rdeps
	@$(RSCRIPT) -e 'if (!requireNamespace("testthat", quietly = TRUE)) install.packages("testthat")'
	@if ! command -v clang++ >/dev/null 2>&1 || ! command -v objdump >/dev/null 2>&1 || \
	    ! command -v valgrind >/dev/null 2>&1 || ! command -v pandoc >/dev/null 2>&1 || \
	    ! command -v qpdf >/dev/null 2>&1; then \
	  if command -v apt-get >/dev/null 2>&1 && [ "$$(id -u)" = 0 ]; then \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
	      clang binutils valgrind pandoc qpdf >/dev/null; \
	  else echo "please install clang, binutils, valgrind, pandoc and qpdf"; fi; \
	fi

test: deps
	tools/check-help.sh
	rm -rf "$(BUILD)" && mkdir -p "$(BUILD)"
	cd "$(BUILD)" && $(R) CMD build --no-manual "$(CURDIR)" >build.log 2>&1 || { cat build.log; exit 1; }
	# The suite's summary line for the closing count: testthat prints it a
	# second time after warnings, so only the last one counts.
	cd "$(BUILD)" && $(R) CMD check --as-cran --no-manual merovane_*.tar.gz; \
	  rc=$$?; \
	  for f in merovane.Rcheck/tests/testthat.Rout merovane.Rcheck/tests/testthat.Rout.fail; do \
	    [ -f "$$f" ] && { grep -E '^\[ FAIL' "$$f" | tail -1 | sed 's/$$/ R CMD check/'; \
	      case "$$f" in *.fail) tail -60 "$$f";; esac; }; \
	  done; \
	  tools_ok=0; "$(CURDIR)/tools/check-log.sh" merovane.Rcheck/00check.log || tools_ok=1; \
	  [ $$rc -eq 0 ] && [ $$tools_ok -eq 0 ]
	tools/check-flags.sh
	tools/check-memory.sh guard asan valgrind

check-memory: deps
	tools/check-memory.sh guard asan valgrind

# The peers the benchmarks compare with, into ./lib when missing.  copula
# needs the R package gsl, which CRAN's index here lacks: Debian's
# r-cran-gsl brings it (as root).
bench-deps:
	@if ! $(RSCRIPT) -e 'quit(status = !requireNamespace("gsl", quietly = TRUE))' >/dev/null 2>&1 && \
	    command -v apt-get >/dev/null 2>&1 && [ "$$(id -u)" = 0 ]; then \
	  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq r-cran-gsl >/dev/null; \
	fi
	@R_LIBS="$(LIB)" $(RSCRIPT) -e 'for (p in c("evd", "mvPot", "copula")) if (!requireNamespace(p, quietly = TRUE)) install.packages(p, lib = "$(LIB)")'

bench: install bench-deps
	g++ -std=c++17 -O2 -o "$(LIB)/stdf-native" bench/stdf-native.cpp \
	  "$(LIB)/merovane/libs/merovane.so" -Wl,-rpath,"$(LIB)/merovane/libs" \
	  -L"$$($(R) RHOME)/lib" -lR -Wl,-rpath,"$$($(R) RHOME)/lib"
	"$(LIB)/stdf-native"
	R_LIBS="$(LIB)" $(RSCRIPT) --vanilla bench/stdf-r.R
	R_LIBS="$(LIB)" $(RSCRIPT) --vanilla bench/smith-r.R
	R_LIBS="$(LIB)" $(RSCRIPT) --vanilla bench/fitsmith2.R
	R_LIBS="$(LIB)" $(RSCRIPT) --vanilla bench/speed-r.R
	R_LIBS="$(LIB)" $(RSCRIPT) --vanilla bench/confint-k.R
	R_LIBS="$(LIB)" $(RSCRIPT) --vanilla bench/ties.R
	R_LIBS="$(LIB)" $(RSCRIPT) --vanilla bench/choose-k.R
	R_LIBS="$(LIB)" $(RSCRIPT) --vanilla bench/taildep.R
	R_LIBS="$(LIB)" $(RSCRIPT) --vanilla bench/gof.R
	R_LIBS="$(LIB)" $(RSCRIPT) --vanilla bench/fitsmith2-coverage.R
	R_LIBS="$(LIB)" $(RSCRIPT) --vanilla bench/fitsmith-designs.R
	R_LIBS="$(LIB)" $(RSCRIPT) --vanilla bench/fitsmith-scale.R
	R_LIBS="$(LIB)" $(RSCRIPT) --vanilla bench/fitsmith-coverage.R
	R_LIBS="$(LIB)" $(RSCRIPT) --vanilla bench/fitsmith.R
	R_LIBS="$(LIB)" $(RSCRIPT) --vanilla bench/fitbr.R
	R_LIBS="$(LIB)" $(RSCRIPT) --vanilla bench/fitbr-bias.R
	R_LIBS="$(LIB)" $(RSCRIPT) --vanilla bench/fithr.R
	R_LIBS="$(LIB)" $(RSCRIPT) --vanilla bench/fithr-projection.R
	R_LIBS="$(LIB)" $(RSCRIPT) --vanilla bench/graphs-scale.R

clean:
	rm -rf "$(BUILD)" "$(LIB)" src/*.o src/*.so
