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
    *"top-level files"*)
      # NEWS.md is checked by pandoc; without it the note is about the
      # machine, not the package (make deps installs pandoc as root).
      body=$(sed -n '/checking top-level files/,/^\* /p' "$log")
      if echo "$body" | grep -q "cannot be checked without .pandoc. being installed" &&
         [ "$(echo "$body" | grep -vc -e pandoc -e '^\* ')" -eq 0 ]; then :
      else echo "check FAILED: unexpected: $line"; status=1; fi ;;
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
# R prints some warnings after the output of the previous check, without a
# line of their own: count them from the status line.  The one about qpdf
# (PDF compaction, with no PDF in the package) concerns the machine.
listed=$(grep -cE '^\* checking .*\.\.\. *WARNING' "$log")
total=$(sed -nE 's/^Status: .*([0-9]+) WARNINGs?.*/\1/p' "$log"); total=${total:-0}
if [ "$total" -gt "$listed" ]; then
  if [ $((total - listed)) -eq 1 ] && grep -q "^.qpdf. is needed for checks on size reduction of PDFs" "$log"; then
    echo "note: qpdf is not installed, so R CMD check could not try to compact PDFs (Debian: apt-get install qpdf)"
  else echo "check FAILED: $((total - listed)) WARNING(s) without a checking line"; status=1; fi
fi
[ $status -eq 0 ] && echo "check ok: R CMD check --as-cran: no WARNING, only expected NOTEs"
exit $status
