#!/usr/bin/env bash
# Samples where Stelvane spends a workload's time: runs odbc_bench on one
# workload under `perf record` (CPU clock, call graphs by frame pointer) with
# the VM writing a map of its compiled Java methods, so that the report names
# native and Java frames alike. The tables must exist (bench/run.sh makes
# them).
#
#   bench/profile.sh WORKLOAD [odbc_bench options...]    e.g. bench/profile.sh fetch_bound -r 3
#
# Prints perf's flat report (self time) and leaves the data in
# /tmp/stvn-profile-WORKLOAD.data. Without perf: valgrind --tool=callgrind on
# a small run, e.g. -R 20000, profiles the native side.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD:-$here/../build}
workload=${1:?workload}
shift
lib=$(cd "$build" && pwd)/libstvn.so
if [ -z "${JVMPATH:-}" ]; then
  JVMPATH=$(dirname "$(dirname "$(readlink -f "$(command -v java)")")")/lib/server/libjvm.so
fi
work=$(mktemp -d /tmp/stvn-profile-XXXXXX)
trap 'rm -rf "$work"' EXIT
printf '[Tindrel Stelvane]\nDriver = %s\nJVMPATH = %s\nJVMOPTIONS = %s\n' "$lib" "$JVMPATH" \
  "-XX:+UnlockDiagnosticVMOptions -XX:+DumpPerfMapAtExit -XX:+PreserveFramePointer" >"$work/odbcinst.ini"
: >"$work/odbc.ini"
export ODBCSYSINI=$work ODBCINSTINI=odbcinst.ini ODBCINI=$work/odbc.ini
data=/tmp/stvn-profile-$workload.data
perf record -q -e cpu-clock -g -o "$data" -- "$build/bench/odbc_bench" -w "$workload" "$@" \
  -c "DRIVER=$lib;DRIVERCLASS=org.postgresql.Driver;CLASSPATH=/usr/share/java/postgresql.jar;URL={jdbc:postgresql://127.0.0.1:5432/stvn};UID=stvn;PWD=stvn"
perf report -i "$data" --no-children --sort dso,symbol --stdio 2>/dev/null | grep -v '^$' | grep '%' | head -40
