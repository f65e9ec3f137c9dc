#!/usr/bin/env bash
# Builds the Debian package of the driver and the setup library:
#   package.sh [--build DIR]
# (the build directory defaults to build/; the .deb is left in it).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$here/../build"
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    *) echo "usage: $0 [--build DIR]" >&2; exit 2 ;;
  esac
done
[ -f "$build/CMakeCache.txt" ] || cmake -B "$build" -S "$here/.." >/dev/null
cmake --build "$build" -j"$(nproc)" 
(cd "$build" && cpack -G DEB)
