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
  # Its own copy of the package: the builds run side by side, and each
  # compiles in its source folder.
  local lib="$work/lib-$name" mk="$work/Makevars-$name" log="$work/install-$name.log"
  local pkg="$work/pkg-$name"
  cp -r "$work/pkg" "$pkg"
  mkdir -p "$lib"
  makevars "$mk" "$cxx" "$@"
  if ! R_MAKEVARS_USER="$mk" R CMD INSTALL --preclean --no-docs -l "$lib" "$pkg" >"$log" 2>&1; then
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
  (cd "$pkg" && SUITE="$name" R_LIBS="$lib" Rscript --vanilla -e "$suite") 2>&1 |
    tail -40 | tee "$work/tests-$name.log"
  grep -qE '^\[ FAIL 0 \|' "$work/tests-$name.log" || failed=1
}

fastmath() {  # fastmath COMPILER: a -ffast-math build must stop, saying why
  local cxx=$1 mk="$work/Makevars-fast-$1" log="$work/install-fast-$1.log"
  local lib="$work/lib-fast-$1" pkg="$work/pkg-fast-$1"
  command -v "$cxx" >/dev/null 2>&1 || { missing "$cxx" "-ffast-math with $cxx" "${cxx%++}"; return; }
  cp -r "$work/pkg" "$pkg"
  mkdir -p "$lib"
  makevars "$mk" "$cxx" -O2 -ffast-math
  if R_MAKEVARS_USER="$mk" R CMD INSTALL --preclean --no-docs -l "$lib" "$pkg" >"$log" 2>&1; then
    bad "-ffast-math with $cxx: the build succeeded"
  elif grep -q "cannot be built with -ffast-math" "$log"; then
    ok "-ffast-math with $cxx: the build stops with the library's message"
  else
    bad "-ffast-math with $cxx: failed without the message"; tail -5 "$log"
  fi
}

# Each build and its rerun is one R process after a serial compile: run
# one per core (at most 4), each into its own report, and print the
# reports in this order once all have ended.
slots=$(nproc 2>/dev/null || echo 1); [ "$slots" -gt 4 ] && slots=4
reports=()
background() {  # background CHECK ARGS...: the check's lines into a report
  local out="$work/report-${#reports[@]}"
  reports+=("$out")
  while [ "$(jobs -rp | wc -l)" -ge "$slots" ]; do wait -n; done
  ( failed=0; "$@"; echo "$failed" > "$out.rc" ) > "$out" 2>&1 &
}
background hostile gcc g++ -O3 -march=native -ffp-contract=fast
background hostile clang clang++ -O3 -march=native
background hostile clang-fast clang++ -O3 -march=native -ffp-contract=fast
# The pair-by-pair path that builds without SSE2 must give the same bits.
background hostile portable g++ -O2 -U__SSE2__
background fastmath g++
background fastmath clang++
wait
# A report without its status line is a check that did not end: a failure.
for out in "${reports[@]}"; do
  cat "$out"
  [ "$(cat "$out.rc" 2>/dev/null)" = 0 ] || { [ -f "$out.rc" ] || echo "check FAILED: a check stopped early"; failed=1; }
done
exit $failed
