#!/usr/bin/env bash
# Memory checks of the library: check-memory.sh [guard] [asan] [valgrind]
#   guard     tools/guard.cpp against a default build: guard pages around
#             every argument, and 8 threads against one
#   asan      the test suite on a build with -fsanitize=address,undefined,
#             R run with the sanitizer runtimes preloaded; no report allowed
#   valgrind  the test suite under R -d valgrind (memcheck), shared among one
#             R per core (at most 4); no error whose
#             stack passes through merovane.so allowed
# With other checks asan runs beside them, its report last.
# Prints "check ok: ..." or "check FAILED: ..." per check.
. "$(dirname "$0")/common.sh"
rhome=$(R RHOME)

install_into() {  # install_into LIB [MAKEVARS [INSTALL OPTIONS [PACKAGE]]]
  mkdir -p "$1"
  R_MAKEVARS_USER=${2:-/dev/null} R CMD INSTALL --preclean --no-docs ${3:-} -l "$1" "${4:-$work/pkg}" \
    >"$1.log" 2>&1 || { tail -20 "$1.log"; return 1; }
}

# The default build, which guard and valgrind share: built once.
default_build() {
  [ -f "$work/lib/merovane/libs/merovane.so" ] || install_into "$work/lib"
}

guard() {
  default_build || { bad "guard: install failed"; return; }
  local so="$work/lib/merovane/libs/merovane.so"
  if ! g++ -std=c++17 -O2 -pthread -o "$work/guard" "$root/tools/guard.cpp" "$so" \
       -Wl,-rpath,"$(dirname "$so")" -L"$rhome/lib" -lR -Wl,-rpath,"$rhome/lib"; then
    bad "guard: tools/guard.cpp does not build"; return
  fi
  "$work/guard" 2>&1 || bad "guard: the guard-page program failed"
}

asan() {
  local mk="$work/Makevars-asan" so_asan so_ubsan
  local flags="-O1 -g -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=all"
  { for v in CXXFLAGS CXX11FLAGS CXX14FLAGS CXX17FLAGS; do echo "$v = $flags"; done
    echo "LDFLAGS = -fsanitize=address,undefined"; } > "$mk"
  # The install's own load test runs R without the preloaded runtime.  Its
  # own copy of the package, as it may build beside the default build.
  cp -r "$work/pkg" "$work/pkg-asan"
  install_into "$work/lib-asan" "$mk" --no-test-load "$work/pkg-asan" || { bad "asan: install failed"; return; }
  so_asan=$(g++ -print-file-name=libasan.so); so_ubsan=$(g++ -print-file-name=libubsan.so)
  local log="$work/asan.log"
  (cd "$work/pkg-asan" && SUITE=asan R_LIBS="$work/lib-asan" LD_PRELOAD="$so_asan $so_ubsan" \
     ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
     UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
     Rscript --vanilla -e "$suite") >"$log" 2>&1
  local rc=$?
  grep -E '^\[ FAIL' "$log"
  if grep -qE 'ERROR: AddressSanitizer|runtime error:' "$log"; then
    bad "asan: a sanitizer reported an error"; grep -A20 -E 'ERROR: AddressSanitizer|runtime error:' "$log" | head -40
  elif [ $rc -ne 0 ] || ! grep -qE '^\[ FAIL 0 \|' "$log"; then
    bad "asan: the test suite did not pass (exit $rc)"; tail -30 "$log"
  else
    ok "asan: the test suite ran under AddressSanitizer and UBSan with no report"
  fi
}

valgrind_suite() {
  command -v valgrind >/dev/null 2>&1 || { missing valgrind valgrind valgrind; return; }
  default_build || { bad "valgrind: install failed"; return; }
  # memcheck runs one thread at a time, so the suite is shared among one R
  # per core (at most 4: each needs about 1 GB under memcheck).
  local jobs j ncpu pids=()
  ncpu=$(nproc 2>/dev/null || echo 1)
  jobs=$(( ncpu < 4 ? ncpu : 4 ))
  mkdir -p "$work/queue"
  for j in $(seq "$jobs"); do
    (cd "$work/pkg" && SUITE=valgrind QUEUE="$work/queue" R_LIBS="$work/lib" \
       R -d "valgrind --tool=memcheck --log-file=$work/valgrind-$j.log --num-callers=30" --vanilla --slave \
         -e "$queue_suite") >"$work/valgrind-$j.out" 2>&1 &
    pids+=($!)
  done
  wait "${pids[@]}"
  cat "$work"/valgrind-*.out > "$work/valgrind.out"
  grep -E '^\[ FAIL' "$work/valgrind.out"
  # An error record runs from "==pid== <kind>" to the next blank record.
  local ours ntests nfiles
  ours=$(cat "$work"/valgrind-*.log | awk '/^==[0-9]+== [A-Z][a-z]/ {rec = $0; next}
              /^==[0-9]+== *$/ {if (rec ~ /merovane/) print rec; rec = ""; next}
              {rec = rec "\n" $0}' | head -40)
  # Every process must end with its summary, and every file must be taken.
  ntests=$(ls "$work/pkg/tests/testthat" | grep -c '^test-.*\.R$')
  nfiles=$(ls "$work/queue" | wc -l)
  if [ -n "$ours" ]; then
    bad "valgrind: memcheck reports errors in merovane"; echo "$ours"
  elif [ "$(grep -cE '^\[ FAIL 0 \|' "$work/valgrind.out")" -ne "$jobs" ] || [ "$nfiles" -ne "$ntests" ]; then
    bad "valgrind: the test suite did not pass"; tail -30 "$work/valgrind.out"
  else
    ok "valgrind: the test suite ran under memcheck in $jobs processes with no error from merovane ($(grep -h -m1 'ERROR SUMMARY' "$work"/valgrind-*.log | sed 's/^==[0-9]*== //' | sort -u | paste -sd ';' -))"
  fi
}

[ $# -eq 0 ] && set -- guard asan valgrind
for c in "$@"; do
  case "$c" in guard|asan|valgrind) ;; *) echo "unknown check: $c"; exit 2 ;; esac
done
# With other checks, asan (one R process) runs beside them, as the valgrind
# queue shares its files among the processes that are free: its report
# follows theirs.
asan_bg=
if [ $# -gt 1 ] && printf '%s\n' "$@" | grep -qx asan; then
  asan_bg=$work/report-asan
  ( failed=0; asan; echo "$failed" > "$asan_bg.rc" ) > "$asan_bg" 2>&1 &
fi
for c in "$@"; do
  case "$c" in
    guard) guard ;; asan) [ -n "$asan_bg" ] || asan ;; valgrind) valgrind_suite ;;
  esac
done
if [ -n "$asan_bg" ]; then
  wait
  cat "$asan_bg"
  [ "$(cat "$asan_bg.rc" 2>/dev/null)" = 0 ] || { [ -f "$asan_bg.rc" ] || echo "check FAILED: asan stopped early"; failed=1; }
fi
exit $failed
