#!/usr/bin/env bash
# Judge an R CMD check log: no ERROR or WARNING, and no NOTE but the
# expected one (routines loaded without registration) and those about the
# check environment itself.  Usage: check-log.sh 00check.log
set -u
log=$1
status=0
while IFS= read -r line; do
  case "$line" in
    *"CRAN incoming feasibility"*|*"future file timestamps"*|*"HTML version of manual"*) ;;
    *"compiled code"*)
      # Only the registration note is expected here.
      body=$(sed -n '/checking compiled code/,/^\* /p' "$log")
      if echo "$body" | grep -q "R_registerRoutines" &&
         ! echo "$body" | grep -qiE "found .*(printf|puts|exit|abort|rand|stdout|stderr)"; then :
      else echo "check FAILED: unexpected: $line"; status=1; fi ;;
    *) echo "check FAILED: unexpected: $line"; status=1 ;;
  esac
done < <(grep -E '^\* checking .*\.\.\. *(NOTE|WARNING|ERROR)' "$log")
grep -qE '^Status: .*ERROR' "$log" && status=1
[ $status -eq 0 ] && echo "check ok: R CMD check --as-cran: no WARNING, only expected NOTEs"
exit $status
