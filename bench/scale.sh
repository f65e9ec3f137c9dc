#!/usr/bin/env bash
# The scale checks of the benchmark (bench/README.md, "Scale"): how the bound
# fetch through Stelvane grows from 200 000 to 2 000 000 rows, the client's
# resident memory for a 5 000 000-row fetch with and without a fetch size,
# and 16 threads with a connection each against one thread alone. Times and
# memory are printed, never asserted; the run fails only when a fetch fails
# unexpectedly, a client crashes or checksums disagree.
#
#   bench/scale.sh [--build DIR] [--reps N] [--threads N] [--fetch-size N]
#                  [--jvm-options OPTS] [--heap OPTS] [--only LIST] [--raw FILE]
#
# --only: a comma-separated subset of growth, memory, threads (default all).
# --fetch-size: the FETCHSIZE of the streamed runs (10000).
# --jvm-options: JVMOPTIONS of the driver (default: none, the VM's own heap
#   sizing).
# --heap: the VM options of the second pair of 5 000 000-row runs, the
#   bounded heap (default "-Xmx256m"); the first pair runs with
#   --jvm-options.
# --threads: the thread count compared with one thread (16).
#
# The tables bench_scale_200k, bench_scale_2m and bench_scale_5m (and the
# empty bench_scale_ins that bench/make_tables.sql makes with each) are made
# once and kept: a rerun finds them and does not make them again. The server
# and the VM come from the same variables as for bench/run.sh.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build="$here/../build"
reps=5 threads=16 fetch_size=10000 jvm_options="" heap="-Xmx256m" only="growth,memory,threads" raw=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift ;;
    --reps) reps=$2; shift ;;
    --threads) threads=$2; shift ;;
    --fetch-size) fetch_size=$2; shift ;;
    --jvm-options) jvm_options=$2; shift ;;
    --heap) heap=$2; shift ;;
    --only) only=$2; shift ;;
    --raw) raw=$2; shift ;;
    *) echo "scale.sh: unknown option $1" >&2; exit 64 ;;
  esac
  shift
done
wants() { [[ ",$only," == *",$1,"* ]]; }

host=${STVN_PG_HOST:-127.0.0.1} port=${STVN_PG_PORT:-5432} db=${STVN_PG_DB:-stvn}
if [[ ${STVN_PG_URL:-} =~ ^jdbc:postgresql://([^:/]+)(:([0-9]+))?/([^?]+) ]]; then
  host=${BASH_REMATCH[1]} port=${BASH_REMATCH[3]:-5432} db=${BASH_REMATCH[4]}
fi
user=${STVN_PG_USER:-stvn} password=${STVN_PG_PASSWORD:-stvn}
pgjdbc=${PGJDBC:-/usr/share/java/postgresql.jar}
lib=$(cd "$build" 2>/dev/null && pwd)/libstvn.so
client="$build/bench/odbc_bench"
export PGPASSWORD=$password
psql() { command psql -X -q -v ON_ERROR_STOP=1 -h "$host" -p "$port" -U "$user" -d "$db" "$@"; }
psql -Atc 'SELECT 1' >/dev/null 2>&1 || { echo "scale.sh: no PostgreSQL at $host:$port" >&2; exit 77; }
for f in "$lib" "$client" "$pgjdbc"; do
  [ -f "$f" ] || { echo "scale.sh: $f is missing: build first" >&2; exit 1; }
done
if [ -z "${JVMPATH:-}" ]; then
  java_home=$(dirname "$(dirname "$(readlink -f "$(command -v java)")")")
  JVMPATH=$java_home/lib/server/libjvm.so
fi

work=$(mktemp -d /tmp/stvn-scale-XXXXXX)
trap 'rm -rf "$work"' EXIT
[ -n "$raw" ] || raw="$work/raw.txt"
: >"$raw"

# A table of `rows` rows, made only when it is missing or holds another count.
table() {
  local t=$1 rows=$2 have
  have=$(psql -Atc "SELECT CASE WHEN to_regclass('$t') IS NULL THEN -1 ELSE (SELECT count(*) FROM $t) END" 2>/dev/null)
  if [ "$have" != "$rows" ]; then
    echo "scale.sh: making $t ($rows rows)" >&2
    psql -v rows="$rows" -v t="$t" -v ins=bench_scale_ins -f "$here/make_tables.sql" 2>&1 | grep -v NOTICE
  fi
}
wants growth || wants threads && table bench_scale_200k 200000
wants growth && table bench_scale_2m 2000000
wants memory && table bench_scale_5m 5000000

: >"$work/odbc.ini"
export ODBCSYSINI=$work ODBCINSTINI=odbcinst.ini ODBCINI=$work/odbc.ini
unset JVM_HOME JVM_OPTIONS
conn="DRIVER=$lib;DRIVERCLASS=org.postgresql.Driver;CLASSPATH=$pgjdbc;URL={jdbc:postgresql://$host:$port/$db};UID=$user;PWD=$password"

# run LABEL MODE TABLE ROWS REPS [odbc_bench options]: one client process;
# MODE "default" (the JDBC driver's fetch size, autocommit on) or "stream"
# (FETCHSIZE and autocommit off). The driver's VM options are $vm. Its
# lines go to the raw file under LABEL.
vm=$jvm_options
run() {
  local label=$1 mode=$2 t=$3 rows=$4 n=$5 c=$conn
  shift 5
  local extra=()
  if [ "$mode" = stream ]; then c="$c;FETCHSIZE=$fetch_size"; extra=(-a off); fi
  printf '[Tindrel Stelvane]\nDriver = %s\nJVMPATH = %s\nJVMOPTIONS = %s\n' "$lib" "$JVMPATH" "$vm" \
    >"$work/odbcinst.ini"
  echo "scale.sh: $label (JVMOPTIONS: ${vm:-none})" >&2
  "$client" -c "$c" -t "$t" -T bench_scale_ins -R "$rows" -r "$n" "${extra[@]}" "$@" >"$work/out.txt" 2>"$work/err.txt"
  local rc=$?
  sed "s/^/$label /" "$work/out.txt" >>"$raw"
  if [ $rc -ne 0 ] && [ $rc -ne 2 ]; then
    echo "$label CRASH exit status $rc: $(tail -c 400 "$work/err.txt" | tr '\n' ' ')" >>"$raw"
  fi
}

big_reps=$((reps < 3 ? reps : 3))
if wants growth; then
  for mode in default stream; do
    run "growth.$mode.200k" $mode bench_scale_200k 200000 "$reps" -w fetch_bound
    run "growth.$mode.2m" $mode bench_scale_2m 2000000 "$big_reps" -w fetch_bound
  done
fi
if wants memory; then
  for mode in stream default; do
    vm=$jvm_options
    run "memory.$mode.5m" $mode bench_scale_5m 5000000 1 -w fetch_bound
    vm="$jvm_options $heap"
    run "memory.$mode-heap.5m" $mode bench_scale_5m 5000000 1 -w fetch_bound
  done
  vm=$jvm_options
fi
if wants threads; then
  for mode in default stream; do
    run "threads.$mode.200k" $mode bench_scale_200k 200000 "$reps" -w fetch_bound,fetch_threads -j "1,$threads"
  done
fi

echo "# reps=$reps threads=$threads fetch size=$fetch_size JVMOPTIONS=${jvm_options:-(none)} bounded heap: $heap"
python3 "$here/scale_report.py" --threads "$threads" --heap="$heap" "$raw"
