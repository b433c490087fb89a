#!/usr/bin/env bash
# Rebuild the package under compiler flags that users put in ~/.R/Makevars
# and that would break exact IEEE arithmetic if the sources did not guard
# against them, then rerun the bit-exact test suite on each build.
#
#   gcc   -O3 -march=native -ffp-contract=fast   (contracts a*b + c into FMA)
#   clang -O3 -march=native                      (contracts within expressions)
#   clang -O3 -march=native -ffp-contract=fast
#   gcc   -O2 -U__SSE2__                         (the code path without SSE2)
#
# Each build must contain no fused multiply-add and pass every test; a
# build with -ffast-math must stop with the library's message.  Prints a
# line per check, "check ok: ..." or "check FAILED: ...", and the testthat
# summary of each run.
. "$(dirname "$0")/common.sh"

makevars() {  # makevars FILE COMPILER FLAGS...
  local f=$1 cxx=$2; shift 2
  {
    echo "CXX = $cxx"; echo "CXX11 = $cxx"; echo "CXX14 = $cxx"; echo "CXX17 = $cxx"
    for v in CXXFLAGS CXX11FLAGS CXX14FLAGS CXX17FLAGS; do echo "$v = $*"; done
  } > "$f"
}

hostile() {  # hostile NAME COMPILER FLAGS...
  local name=$1 cxx=$2; shift 2
  if ! command -v "$cxx" >/dev/null 2>&1; then
    missing "$cxx" "$name" "${cxx%++}"; return
  fi
  command -v objdump >/dev/null 2>&1 || { missing objdump "$name" binutils; return; }
  local lib="$work/lib-$name" mk="$work/Makevars-$name" log="$work/install-$name.log"
  mkdir -p "$lib"
  makevars "$mk" "$cxx" "$@"
  if ! R_MAKEVARS_USER="$mk" R CMD INSTALL --preclean --no-docs -l "$lib" "$work/pkg" >"$log" 2>&1; then
    bad "$name: install failed"; tail -20 "$log"; return
  fi
  # The flags must really have reached the compiler, or the run proves nothing.
  if grep -F -- " $* -c stdf.cpp" "$log" | grep -q -F -- "$cxx "; then
    ok "$name: compiled stdf.cpp with $cxx $*"
  else
    bad "$name: the compile line does not show $cxx $*"; grep -E '\-c stdf' "$log"
  fi
  local so="$lib/merovane/libs/merovane.so" nfma
  nfma=$(objdump -d "$so" | grep -cE '\svfn?m(add|sub)[0-9]{3}[sp]d\s')
  if [ "$nfma" -eq 0 ]; then ok "$name: no fused multiply-add in merovane.so"
  else bad "$name: $nfma fused multiply-add instructions in merovane.so"; fi
  (cd "$work/pkg" && SUITE="$name" R_LIBS="$lib" Rscript --vanilla -e "$suite") 2>&1 |
    tail -40 | tee "$work/tests-$name.log"
  grep -qE '^\[ FAIL 0 \|' "$work/tests-$name.log" || failed=1
}

fastmath() {  # fastmath COMPILER: a -ffast-math build must stop, saying why
  local cxx=$1 mk="$work/Makevars-fast-$1" log="$work/install-fast-$1.log"
  command -v "$cxx" >/dev/null 2>&1 || { missing "$cxx" "-ffast-math with $cxx" "${cxx%++}"; return; }
  mkdir -p "$work/lib-fast"
  makevars "$mk" "$cxx" -O2 -ffast-math
  if R_MAKEVARS_USER="$mk" R CMD INSTALL --preclean --no-docs -l "$work/lib-fast" "$work/pkg" >"$log" 2>&1; then
    bad "-ffast-math with $cxx: the build succeeded"
  elif grep -q "cannot be built with -ffast-math" "$log"; then
    ok "-ffast-math with $cxx: the build stops with the library's message"
  else
    bad "-ffast-math with $cxx: failed without the message"; tail -5 "$log"
  fi
}

hostile gcc g++ -O3 -march=native -ffp-contract=fast
hostile clang clang++ -O3 -march=native
hostile clang-fast clang++ -O3 -march=native -ffp-contract=fast
# The pair-by-pair path that builds without SSE2 must give the same bits.
hostile portable g++ -O2 -U__SSE2__
fastmath g++
fastmath clang++
exit $failed
