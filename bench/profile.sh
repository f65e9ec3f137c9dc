#!/usr/bin/env bash
# Samples where Stelvane spends a workload's time: runs odbc_bench on one
# workload under `perf record` (CPU clock). After each repetition the VM
# writes a map of its compiled Java methods (`jcmd PID Compiler.perfmap`; a
# VM inside an application never exits on its own, so a map written at exit
# would never come), so that the report names native and Java frames alike.
# The tables must exist (bench/run.sh makes them). The server: STVN_PG_URL,
# STVN_PG_USER, STVN_PG_PASSWORD as for bench/run.sh; with DB=mariadb the
# MariaDB server through Connector/J instead (STVN_MARIADB_URL,
# STVN_MARIADB_USER, STVN_MARIADB_PASSWORD).
#
#   bench/profile.sh WORKLOAD [odbc_bench options...]    e.g. bench/profile.sh fetch_bound -r 3
#
# Prints perf's flat report of the application thread (self time, shares of
# that thread) and leaves the data in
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
  "-XX:+PreserveFramePointer" >"$work/odbcinst.ini"
: >"$work/odbc.ini"
export ODBCSYSINI=$work ODBCINSTINI=odbcinst.ini ODBCINI=$work/odbc.ini
data=/tmp/stvn-profile-$workload.data
if [ "${DB:-postgresql}" = mariadb ]; then
  url=${STVN_MARIADB_URL:-jdbc:mariadb://127.0.0.1:3307/stvn}
  cs="DRIVERCLASS=org.mariadb.jdbc.Driver;CLASSPATH=/usr/share/java/mariadb-java-client.jar;URL={$url}"
  cs="$cs;UID=${STVN_MARIADB_USER:-stvn};PWD=${STVN_MARIADB_PASSWORD:-stvn}"
else
  url=${STVN_PG_URL:-jdbc:postgresql://127.0.0.1:5432/stvn}
  cs="DRIVERCLASS=org.postgresql.Driver;CLASSPATH=/usr/share/java/postgresql.jar;URL={$url}"
  cs="$cs;UID=${STVN_PG_USER:-stvn};PWD=${STVN_PG_PASSWORD:-stvn}"
fi
perf record -q -e cpu-clock -g -o "$data" -- "$build/bench/odbc_bench" -w "$workload" "$@" -c "DRIVER=$lib;$cs" \
  >"$work/out.txt" &
perf_pid=$!
client="" seen=0
while kill -0 "$perf_pid" 2>/dev/null; do
  [ -n "$client" ] || client=$(pgrep -P "$perf_pid" | head -1 || true)
  n=$(grep -c '^RESULT' "$work/out.txt" || true)
  if [ -n "$client" ] && [ "$n" -gt "$seen" ]; then
    seen=$n
    jcmd "$client" Compiler.perfmap >/dev/null 2>&1 || true
  fi
  sleep 0.2
done
wait "$perf_pid" || true
cat "$work/out.txt"
perf report -i "$data" --no-children --percentage relative --tid "$client" --sort dso --stdio -g none 2>/dev/null |
  grep '%' | head -8
perf report -i "$data" --no-children --percentage relative --tid "$client" --sort dso,symbol --stdio -g none \
  2>/dev/null | grep '%' | head -40
