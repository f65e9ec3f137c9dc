#!/usr/bin/env bash
# Prints what the last ctest run in a build directory did not run, and why:
# every skipped test with the reason it gave, and the notes of tests that
# ran only part of their cases ("[ SKIPPED  ] ...", "skipped: ..."). Same
# reasons are printed once, with the tests that gave them.
#   skip-report.sh [BUILD_DIR]
set -uo pipefail
build="${1:-build}"
log="$build/Testing/Temporary/LastTest.log"
[ -f "$log" ] || exit 0
awk '
  /^[0-9]+\/[0-9]+ Test: / { sub(/^[0-9]+\/[0-9]+ Test: /, ""); name = $0; reason = ""; want = 0; next }
  want == 1 { reason = $0; want = 0; if (reason != "") add(reason, name); next }
  / Skipped$/ && name != "" { want = 1; next }
  /^\[ SKIPPED  \] [^ ].*: / { r = $0; sub(/^\[ SKIPPED  \] /, "", r); add(r, name); next }
  /^skipped: / { r = $0; sub(/^skipped: /, "", r); add(r, name); next }
  function add(r, n) {
    if (!(r in seen)) { order[++count] = r; seen[r] = n; tests[r] = 1 }
    else if (index(" " seen[r] ",", " " n ",") == 0) { seen[r] = seen[r] ", " n; tests[r]++ }
  }
  END {
    if (count == 0) { print "skip-report: every test ran in full"; exit }
    printf "skip-report: %d reason(s) why tests did not run in full:\n", count
    for (i = 1; i <= count; i++) {
      r = order[i]; n = seen[r]
      if (length(r) > 240) r = substr(r, 1, 240) "..."
      if (length(n) > 300) n = substr(n, 1, 300) "..."
      printf "  - %s\n    (%d test(s): %s)\n", r, tests[r], n
    }
  }' "$log"
