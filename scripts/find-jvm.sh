#!/usr/bin/env bash
# Prints the libjvm.so of the JDK whose javac is on PATH (or of JAVA_HOME).
set -euo pipefail
home="${JAVA_HOME:-}"
if [ -z "$home" ]; then
  javac_path="$(readlink -f "$(command -v javac || command -v java)")"
  home="$(dirname "$(dirname "$javac_path")")"
fi
for c in lib/server/libjvm.so jre/lib/server/libjvm.so jre/lib/amd64/server/libjvm.so; do
  if [ -f "$home/$c" ]; then echo "$home/$c"; exit 0; fi
done
echo "find-jvm: no libjvm.so under $home" >&2
exit 1
