#!/usr/bin/env bash
# Runs the benchmark: makes the tables on the PostgreSQL server, then runs
# the tools side by side, one process each, in a rotating order over several
# rounds, and hands the results to bench/report.py, which prints the table
# and checks that every tool saw the same values; then the same on the
# MariaDB server, with a table of its own.
#
#   bench/run.sh [--build DIR] [--rounds N] [--reps N] [--rows N] [--lookups N]
#                [--inserts N] [--connects N] [--pooled N] [--catalog N] [--raw FILE]
#                [--tools LIST] [--only WORKLOADS] [--tables NAME] [--cold N] [--smoke]
#                [--db LIST]
#
# Tools on PostgreSQL: stelvane (build/libstvn.so over pgjdbc, through
# unixODBC), psqlodbc (psqlODBC Unicode), psqlodbc74 (the same with
# Protocol=7.4-1, inserts only) and pgjdbc (JdbcBench on pgjdbc directly).
# On MariaDB: stelvane (over Connector/J), maodbc (MariaDB's ODBC driver)
# and connectorj (JdbcBench on Connector/J directly).
# --db: postgresql, mariadb or both (the default: "postgresql,mariadb"); a
# server that is missing is skipped with a note when the other one runs.
# MariaDB runs the warm workloads only (no pooled workloads, no cold start).
# --only: a comma-separated subset of the workloads (bench/README.md).
# --pooled N: the cycles of pooled_connect and pooled_query (2000), which
# stelvane and psqlodbc run in a second process of their own, whose
# odbcinst.ini turns unixODBC's connection pool on (Pooling = Yes,
# CPTimeout): a pool in the first process would change every other
# workload's connects.
# --cold N: the cold-start runs (5): N new processes per tool, in a rotating
# order, each connecting, reading ten rows (one_query) and exiting, timed as
# whole processes by bench/cold.py (wall, CPU, peak RSS); 0 skips them.
# Stelvane runs twice: with no VM options (its embedded-VM defaults and the
# class-data archive, made before the first timed run) and, as stelvane_vm,
# with JVM_OPTIONS=-Xshare:auto, which turns both off (the VM's own defaults).
# --tables NAME: the tables are NAME_t and NAME_ins (default bench), so that
# runs side by side on one server keep apart.
# --smoke: a few thousand rows, one round, no table of times worth reading;
# only the checksums count. Exits 77 when neither database can run (for
# PostgreSQL: psql, psqlODBC, pgjdbc and the server; for MariaDB: the
# mariadb client, MariaDB's ODBC driver, Connector/J and the server).
#
# The server: STVN_PG_URL (jdbc:postgresql://HOST:PORT/DB, as the tests take
# it) or STVN_PG_HOST (127.0.0.1), STVN_PG_PORT (5432) and STVN_PG_DB; with
# STVN_PG_USER and STVN_PG_PASSWORD (all three stvn). MariaDB's:
# STVN_MARIADB_URL (jdbc:mariadb://HOST:PORT/DB, default 127.0.0.1:3307/stvn),
# STVN_MARIADB_USER and STVN_MARIADB_PASSWORD (stvn); MAODBC and MARIADB_JAR
# name the ODBC driver and Connector/J. The VM for Stelvane: JVMPATH
# (default: the libjvm.so of the java on PATH).
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build="$here/../build"
rounds=3 reps=5 rows=200000 lookups=10000 inserts=20000 connects=50 pooled=2000 catalog=100 cold=5
table=bench_t ins=bench_ins raw="" only="" tools="stelvane psqlodbc psqlodbc74 pgjdbc maodbc connectorj" smoke=0
dbs="postgresql mariadb"
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift ;;
    --rounds) rounds=$2; shift ;;
    --reps) reps=$2; shift ;;
    --rows) rows=$2; shift ;;
    --lookups) lookups=$2; shift ;;
    --inserts) inserts=$2; shift ;;
    --connects) connects=$2; shift ;;
    --pooled) pooled=$2; shift ;;
    --catalog) catalog=$2; shift ;;
    --raw) raw=$2; shift ;;
    --tools) tools=${2//,/ }; shift ;;
    --only) only=$2; shift ;;
    --cold) cold=$2; shift ;;
    --db) dbs=${2//,/ }; shift ;;
    --tables) table=$2_t ins=$2_ins; shift ;;
    --smoke) smoke=1 rounds=1 reps=2 rows=3000 lookups=300 inserts=2500 connects=3 pooled=20 catalog=5 cold=1
             table=bench_smoke_$$_t ins=bench_smoke_$$_ins ;;
    *) echo "run.sh: unknown option $1" >&2; exit 64 ;;
  esac
  shift
done

host=${STVN_PG_HOST:-127.0.0.1} port=${STVN_PG_PORT:-5432} db=${STVN_PG_DB:-stvn}
if [[ ${STVN_PG_URL:-} =~ ^jdbc:postgresql://([^:/]+)(:([0-9]+))?/([^?]+) ]]; then
  host=${BASH_REMATCH[1]} port=${BASH_REMATCH[3]:-5432} db=${BASH_REMATCH[4]}
fi
user=${STVN_PG_USER:-stvn} password=${STVN_PG_PASSWORD:-stvn}
psqlodbc=${PSQLODBC:-/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so}
pgjdbc=${PGJDBC:-/usr/share/java/postgresql.jar}
lib=$(cd "$build" 2>/dev/null && pwd)/libstvn.so
client="$build/bench/odbc_bench"

my_host=127.0.0.1 my_port=3307 my_db=stvn
if [[ ${STVN_MARIADB_URL:-} =~ ^jdbc:mariadb://([^:/]+)(:([0-9]+))?/([^?]+) ]]; then
  my_host=${BASH_REMATCH[1]} my_port=${BASH_REMATCH[3]:-3306} my_db=${BASH_REMATCH[4]}
fi
my_user=${STVN_MARIADB_USER:-stvn} my_password=${STVN_MARIADB_PASSWORD:-stvn}
maodbc=${MAODBC:-/usr/lib/x86_64-linux-gnu/odbc/libmaodbc.so}
connectorj=${MARIADB_JAR:-/usr/share/java/mariadb-java-client.jar}

export PGPASSWORD=$password
psql() { command psql -X -q -v ON_ERROR_STOP=1 -h "$host" -p "$port" -U "$user" -d "$db" "$@"; }
mariadb_sql() { MYSQL_PWD=$my_password command mariadb -h "$my_host" -P "$my_port" -u "$my_user" "$my_db" "$@"; }
# Why a database cannot run, or nothing.
pg_missing() {
  command -v psql >/dev/null || { echo "psql is not installed"; return; }
  [ -f "$psqlodbc" ] || { echo "psqlODBC ($psqlodbc) is not installed (package odbc-postgresql)"; return; }
  [ -f "$pgjdbc" ] || { echo "pgjdbc ($pgjdbc) is not installed"; return; }
  psql -Atc 'SELECT 1' >/dev/null 2>&1 || echo "no PostgreSQL at $host:$port taking user $user"
}
mariadb_missing() {
  command -v mariadb >/dev/null || { echo "the mariadb client is not installed (package mariadb-client)"; return; }
  [ -f "$maodbc" ] || { echo "MariaDB's ODBC driver ($maodbc) is not installed (package odbc-mariadb)"; return; }
  [ -f "$connectorj" ] || { echo "Connector/J ($connectorj) is not installed (package libmariadb-java)"; return; }
  mariadb_sql -e 'SELECT 1' >/dev/null 2>&1 || echo "no MariaDB at $my_host:$my_port taking user $my_user"
}
run_pg=0 run_mariadb=0
for d in $dbs; do
  case "$d" in
    postgresql) why=$(pg_missing); if [ -z "$why" ]; then run_pg=1; else echo "run.sh: PostgreSQL skipped: $why"; fi ;;
    mariadb) why=$(mariadb_missing); if [ -z "$why" ]; then run_mariadb=1; else echo "run.sh: MariaDB skipped: $why"; fi ;;
    *) echo "run.sh: unknown database $d (postgresql, mariadb)" >&2; exit 64 ;;
  esac
done
[ $run_pg -eq 1 ] || [ $run_mariadb -eq 1 ] || { echo "run.sh: skipped: no database to run on"; exit 77; }
for f in "$lib" "$client"; do
  [ -x "$f" ] || [ -f "$f" ] || { echo "run.sh: $f is missing: build first" >&2; exit 1; }
done
if [ -z "${JVMPATH:-}" ]; then
  java_home=$(dirname "$(dirname "$(readlink -f "$(command -v java)")")")
  JVMPATH=$java_home/lib/server/libjvm.so
fi

work=$(mktemp -d /tmp/stvn-bench-XXXXXX)
cleanup() {
  rm -rf "$work"
  # The smoke run's tables are its own; a full run leaves its tables for profiling.
  [ "$smoke" -eq 0 ] || [ $run_pg -eq 0 ] || psql -c "DROP TABLE IF EXISTS $table; DROP TABLE IF EXISTS $ins" >/dev/null 2>&1
  [ "$smoke" -eq 0 ] || [ $run_mariadb -eq 0 ] || mariadb_sql -e "DROP TABLE IF EXISTS $table, $ins" >/dev/null 2>&1
}
trap cleanup EXIT
[ -n "$raw" ] || raw="$work/raw.txt"
: >"$raw"

# The tables, made on the servers (the same values on both).
[ $run_pg -eq 0 ] || psql -v rows="$rows" -v t="$table" -v ins="$ins" -f "$here/make_tables.sql" 2>&1 | grep -v NOTICE
if [ $run_mariadb -eq 1 ]; then
  sed -e "s/:ins\b/$ins/g" -e "s/:t\b/$table/g" -e "s/:rows\b/$rows/g" "$here/make_tables_mariadb.sql" |
    mariadb_sql --skip-column-names >/dev/null || { echo "run.sh: the MariaDB tables could not be made" >&2; exit 1; }
fi

# The JDBC twin, and a private odbcinst.ini naming the built driver and the VM.
javac -nowarn -d "$work" "$here/JdbcBench.java" "$here/ColdQuery.java" || exit 1
printf '[Tindrel Stelvane]\nDriver = %s\nJVMPATH = %s\n%s\n' "$lib" "$JVMPATH" "${STVN_BENCH_INI_EXTRA:-}" \
  >"$work/odbcinst.ini"
: >"$work/odbc.ini"
export ODBCSYSINI=$work ODBCINSTINI=odbcinst.ini ODBCINI=$work/odbc.ini
# The driver's class-data archive goes to a cache of this run's own, so that
# the first Stelvane process of the run makes it (in the background).
export XDG_CACHE_HOME=$work/cache
mkdir -m 700 "$XDG_CACHE_HOME"
unset JVM_HOME JVM_OPTIONS JAVA_TOOL_OPTIONS _JAVA_OPTIONS JDK_JAVA_OPTIONS
# The pooled process's: the same drivers by section, with the pool on.
mkdir -p "$work/pooled"
printf '[ODBC]\nPooling = Yes\n\n[Tindrel Stelvane]\nDriver = %s\nJVMPATH = %s\nCPTimeout = 600\n%s\n\n[psqlODBC]\nDriver = %s\nCPTimeout = 600\n' \
  "$lib" "$JVMPATH" "${STVN_BENCH_INI_EXTRA:-}" "$psqlodbc" >"$work/pooled/odbcinst.ini"
: >"$work/pooled/odbc.ini"

url="jdbc:postgresql://$host:$port/$db"
sizes=(-t "$table" -T "$ins" -R "$rows" -n "$lookups" -i "$inserts" -k "$connects" -m "$catalog" -r "$reps")
odbc_all=fetch_bound,fetch_getdata,fetch_rowset,lookup,insert_each,insert_array,connect,catalog
jdbc_all=fetch,lookup,insert_each,insert_array,connect,catalog
odbc_ins=insert_each,insert_array
odbc_pooled=pooled_connect,pooled_query
if [ -n "$only" ]; then
  odbc_pooled=$(tr , "\n" <<<"$only" | grep -x -e pooled_connect -e pooled_query | paste -sd, -)
  only=$(tr , "\n" <<<"$only" | grep -v -x -e pooled_connect -e pooled_query | paste -sd, -)
  odbc_all=$only
  odbc_ins=$(tr , "\n" <<<"$only" | grep -x -e insert_each -e insert_array | paste -sd, -)
  jdbc_all=$(sed -E 's/fetch_(bound|getdata|rowset)/fetch/g' <<<"$only")
fi
stelvane_cs="DRIVERCLASS=org.postgresql.Driver;CLASSPATH=$pgjdbc;URL={$url};UID=$user;PWD=$password"
psqlodbc_cs="Server=$host;Port=$port;Database=$db;UID=$user;PWD=$password"
pooled_run() {
  [ -n "$odbc_pooled" ] || return 0
  ODBCSYSINI=$work/pooled ODBCINI=$work/pooled/odbc.ini \
    "$client" -w "$odbc_pooled" "${sizes[@]}" -k "$pooled" -c "$1" | sed -e '/^OPEN /d' -e '/^PEAK_RSS /d'
}
run_tool() {
  case "$1" in
    stelvane)
      [ -z "$odbc_all" ] || "$client" -w "$odbc_all" "${sizes[@]}" -c "DRIVER=$lib;$stelvane_cs"
      pooled_run "DRIVER={Tindrel Stelvane};$stelvane_cs" ;;
    psqlodbc)
      [ -z "$odbc_all" ] || "$client" -w "$odbc_all" "${sizes[@]}" -c "DRIVER=$psqlodbc;$psqlodbc_cs"
      pooled_run "DRIVER={psqlODBC};$psqlodbc_cs" ;;
    psqlodbc74) [ -z "$odbc_ins" ] || "$client" -w "$odbc_ins" "${sizes[@]}" -c "DRIVER=$psqlodbc;Server=$host;Port=$port;Database=$db;UID=$user;PWD=$password;Protocol=7.4-1" ;;
    pgjdbc) [ -z "$jdbc_all" ] || java -cp "$work:$pgjdbc" JdbcBench -w "$jdbc_all" -c "$url" -U "$user" -P "$password" "${sizes[@]}" ;;
    # MariaDB: the same workloads but the pooled ones (odbc_bench -d mariadb).
    stelvane_mariadb) [ -z "$my_odbc_all" ] || "$client" -w "$my_odbc_all" "${my_sizes[@]}" -c "DRIVER=$lib;$my_stelvane_cs" ;;
    maodbc) [ -z "$my_odbc_all" ] || "$client" -w "$my_odbc_all" "${my_sizes[@]}" -c "DRIVER=$maodbc;$maodbc_cs" ;;
    connectorj)
      [ -z "$my_jdbc_all" ] || java -cp "$work:$connectorj" JdbcBench -w "$my_jdbc_all" -c "$my_url" -U "$my_user" \
        -P "$my_password" "${sizes[@]}" -d mariadb ;;
  esac
}
my_url="jdbc:mariadb://$my_host:$my_port/$my_db"
# MariaDB's workloads: those asked for but the cold start's.
my_odbc_all=$(tr , "\n" <<<"$odbc_all" | grep -v -x one_query | paste -sd, -)
my_jdbc_all=$(tr , "\n" <<<"$jdbc_all" | grep -v -x one_query | paste -sd, -)
my_work=0
[ $run_mariadb -eq 0 ] || [ -z "$my_odbc_all$my_jdbc_all" ] || my_work=1
my_sizes=("${sizes[@]}" -d mariadb -C "$my_db")
my_stelvane_cs="DRIVERCLASS=org.mariadb.jdbc.Driver;CLASSPATH=$connectorj;URL={$my_url};UID=$my_user;PWD=$my_password"
maodbc_cs="SERVER=$my_host;PORT=$my_port;DATABASE=$my_db;UID=$my_user;PWD=$my_password"

# The rounds on one database: each tool of "$1" once per round, in a
# rotating order.
run_rounds() {
  local order n round k tool rc
  read -r -a order <<<"$1"
  n=${#order[@]}
  [ "$n" -gt 0 ] || return 0
  for ((round = 1; round <= rounds; ++round)); do
    for ((k = 0; k < n; ++k)); do
      tool=${order[$(((k + round - 1) % n))]}
      echo "run.sh: round $round: $tool" >&2
      run_tool "$tool" >"$work/out.txt" 2>"$work/err.txt"
      rc=$?
      sed "s/^/$tool $round /" "$work/out.txt" >>"$raw"
      # 0: all ran; 2: some workload failed (its FAIL line says why); else a crash.
      if [ $rc -ne 0 ] && [ $rc -ne 2 ]; then
        echo "$tool $round CRASH exit status $rc: $(tail -c 400 "$work/err.txt" | tr '\n' ' ')" >>"$raw"
      fi
    done
  done
}
pg_tools=$(tr ' ' "\n" <<<"$tools" | grep -x -e stelvane -e psqlodbc -e psqlodbc74 -e pgjdbc | paste -sd' ' -)
my_tools=$(tr ' ' "\n" <<<"$tools" | sed 's/^stelvane$/stelvane_mariadb/' |
  grep -x -e stelvane_mariadb -e maodbc -e connectorj | paste -sd' ' -)
[ $run_pg -eq 0 ] || run_rounds "$pg_tools"

# Cold start: a new process per run, connect, ten rows, exit.
cold_cmd() {
  case "$1" in
    stelvane) cmd=("$client" -w one_query -r 1 -t "$table" -c "DRIVER=$lib;$stelvane_cs") ;;
    stelvane_vm) cmd=(env JVM_OPTIONS=-Xshare:auto "$client" -w one_query -r 1 -t "$table" -c "DRIVER=$lib;$stelvane_cs") ;;
    psqlodbc) cmd=("$client" -w one_query -r 1 -t "$table" -c "DRIVER=$psqlodbc;$psqlodbc_cs") ;;
    pgjdbc) cmd=(java -cp "$work:$pgjdbc" ColdQuery "$url" "$user" "$password" "$table") ;;
  esac
}
cold_tools=$(tr ' ' "\n" <<<"$tools" | grep -x -e stelvane -e psqlodbc -e pgjdbc | paste -sd' ' -)
[ $run_pg -eq 1 ] || cold_tools=""
cold_tools=${cold_tools/stelvane/stelvane stelvane_vm}
if [ "$cold" -gt 0 ] && grep -qw stelvane <<<"$cold_tools"; then
  # The archive: made after the run's first Stelvane connect; the cold runs
  # measure the programs that come after it (at most two minutes' wait).
  cold_cmd stelvane
  "${cmd[@]}" >/dev/null 2>&1
  for ((i = 0; i < 240; ++i)); do
    ls "$XDG_CACHE_HOME"/stelvane/*.jsa >/dev/null 2>&1 && ! ls "$XDG_CACHE_HOME"/stelvane/*.lock >/dev/null 2>&1 && break
    sleep 0.5
  done
fi
read -r -a cold_order <<<"$cold_tools"
for ((round = 1; round <= cold; ++round)); do
  for ((k = 0; k < ${#cold_order[@]}; ++k)); do
    tool=${cold_order[$(((k + round - 1) % ${#cold_order[@]}))]}
    echo "run.sh: cold $round: $tool" >&2
    cold_cmd "$tool"
    python3 "$here/cold.py" "$tool" "$round" -- "${cmd[@]}" \
      | sed -e '/ OPEN /d' -e '/ PEAK_RSS /d' >>"$raw"
  done
done

# MariaDB after PostgreSQL's cold runs, so that they run beside nothing of this run.
[ $my_work -eq 0 ] || run_rounds "$my_tools"

echo "# rows=$rows rounds=$rounds reps=$reps lookups=$lookups inserts=$inserts connects=$connects pooled=$pooled catalog=$catalog cold=$cold"
status=0
if [ $run_pg -eq 1 ]; then
  echo "## PostgreSQL"
  python3 "$here/report.py" --db postgresql --smoke "$smoke" --catalog "$catalog" "$raw" || status=1
fi
if [ $my_work -eq 1 ]; then
  [ $run_pg -eq 0 ] || echo
  echo "## MariaDB"
  python3 "$here/report.py" --db mariadb --smoke "$smoke" --catalog "$catalog" "$raw" || status=1
fi
exit $status
