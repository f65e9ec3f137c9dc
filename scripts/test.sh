#!/usr/bin/env bash
# Runs the whole test suite: builds, runs every test (unit tests, driver
# tests through unixODBC on the embedded database and, when a server is
# reachable, PostgreSQL), then the unit tests again under AddressSanitizer
# and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc)"
scripts/build.sh
(cd build && ctest --output-on-failure -j"$jobs")
cmake -B build-asan -S . -DCMAKE_BUILD_TYPE=Debug -DSTVN_SANITIZE=address,undefined >/dev/null
cmake --build build-asan -j"$jobs" --target stvn_unit
(cd build-asan && UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest --output-on-failure -j"$jobs" -L unit)
