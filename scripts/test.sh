#!/usr/bin/env bash
# Runs the whole test suite: builds, runs every test (unit tests, driver
# tests through unixODBC on the embedded database and, when a server is
# reachable, PostgreSQL), then the unit tests again under AddressSanitizer
# and UndefinedBehaviorSanitizer, with the instrumented driver under the load
# of threads sharing one connection. Both stages always run; the exit status
# is non-zero when either failed. At the end it lists the tests that were
# skipped, or ran only part of their cases, with their reasons.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc)"
scripts/build.sh || exit 1
failed=0
(cd build && ctest --output-on-failure -j"$jobs") || failed=1
if cmake -B build-asan -S . -DCMAKE_BUILD_TYPE=Debug -DSTVN_SANITIZE=address,undefined >/dev/null &&
   cmake --build build-asan -j"$jobs" --target stvn_unit stvn shared_connection_test trace_test; then
  (cd build-asan && UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest --output-on-failure -j"$jobs" -L 'unit|sanitize') || failed=1
else
  failed=1
fi
# The last screen says what did not run, and why: after every pass/fail line.
echo
scripts/skip-report.sh build
if [ "$failed" -ne 0 ]; then
  echo "test: FAILED (see the output above)" >&2
fi
exit "$failed"
