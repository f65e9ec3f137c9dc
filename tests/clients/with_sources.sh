#!/usr/bin/env bash
# Runs one client test program against the built driver on every database
# the client suite uses: writes private unixODBC ini files (the driver's
# section with JVMPATH and JVMOPTIONS), finds which servers answer for the
# test login, and hands the program their connection strings.
#
#   with_sources.sh DRIVER_LIBRARY LIBJVM JVM_OPTIONS PROGRAM [ARGS...]
#
# The program gets, besides ODBCSYSINI/ODBCINSTINI/ODBCINI:
#   STVN_SOURCES  one line per database, "NAME<TAB>CONNECTION STRING", for
#                 H2 (embedded, always), PostgreSQL and MariaDB (each when
#                 its server answers);
#   STVN_DRIVER   the driver's library.
# A database left out is named on a "skipped: ..." line (the suite's skip
# report lists them). PostgreSQL is reached with the URL options the README
# recommends for ODBC applications. Override the servers with STVN_PG_URL,
# STVN_PG_USER, STVN_PG_PASSWORD and STVN_MARIADB_URL, STVN_MARIADB_USER,
# STVN_MARIADB_PASSWORD, as for the other tests.
set -uo pipefail
[ $# -ge 4 ] || { echo "usage: $0 DRIVER_LIBRARY LIBJVM JVM_OPTIONS PROGRAM [ARGS...]" >&2; exit 2; }
driver="$1" libjvm="$2" jvm_options="$3"
shift 3

dir="$(mktemp -d "${TMPDIR:-/tmp}/stvn-clients-XXXXXX")"
trap 'rm -rf "$dir"' EXIT
{
  printf '[Tindrel Stelvane]\nDescription = Stelvane ODBC-JDBC driver (tests)\nDriver = %s\nJVMPATH = %s\n' \
    "$driver" "$libjvm"
  [ -n "$jvm_options" ] && printf 'JVMOPTIONS = %s\n' "$jvm_options"
} >"$dir/odbcinst.ini"
: >"$dir/odbc.ini"
export ODBCSYSINI="$dir" ODBCINSTINI=odbcinst.ini ODBCINI="$dir/odbc.ini" STVN_DRIVER="$driver"
unset JVM_HOME JVM_OPTIONS

# PostgreSQL's URL options for ODBC applications: keep in step with the URL
# that README.md's section "PostgreSQL" recommends.
PG_URL_OPTIONS="autosave=always&escapeSyntaxCallMode=callIfNoReturn"

# host port db of a JDBC URL: jdbc:x://host[:port]/db[?...]
url_parts() {
  local rest="${1#*//}" hostport db
  hostport="${rest%%/*}"
  db="${rest#*/}"
  db="${db%%[?;]*}"
  hostport="${hostport%%,*}"
  if [[ "$hostport" == *:* ]]; then echo "${hostport%%:*} ${hostport##*:} $db"; else echo "$hostport $2 $db"; fi
}

answers() { timeout 3 bash -c "exec 3<>/dev/tcp/$1/$2" 2>/dev/null; }

sources="H2	DRIVER={Tindrel Stelvane};DRIVERCLASS=org.h2.Driver;CLASSPATH=/usr/share/java/h2.jar;URL={jdbc:h2:mem:clients;DB_CLOSE_DELAY=-1};UID=sa"
if [ ! -r /usr/share/java/h2.jar ]; then
  echo "skipped: H2 cases: /usr/share/java/h2.jar is not installed (package libh2-java)"
  sources=""
fi

# The login of each server, tried with its own client where installed:
# login_NAME HOST PORT DB USER PASSWORD prints why it failed.
login_PostgreSQL() {
  command -v psql >/dev/null || return 0
  PGPASSWORD="$5" PGCONNECT_TIMEOUT=5 psql -X -q -h "$1" -p "$2" -U "$4" -d "$3" -c 'SELECT 1' 2>&1 >/dev/null
}
login_MariaDB() {
  command -v mariadb >/dev/null || return 0
  mariadb --no-defaults --connect-timeout=5 -h "$1" -P "$2" -u "$4" -p"$5" "$3" -e 'SELECT 1' 2>&1 >/dev/null
}

# server NAME JAR_AND_PACKAGE DRIVERCLASS URL DEFAULT_PORT USER PASSWORD HOW_TO_START
server() {
  local name="$1" jar="${2%% *}" package="${2#* }" class="$3" url="$4" user="$6" password="$7" how="$8"
  local host port db why
  read -r host port db <<<"$(url_parts "$url" "$5")"
  if [ ! -r "$jar" ]; then
    echo "skipped: $name cases: its JDBC driver is not installed ($jar, package $package)"
  elif ! answers "$host" "$port"; then
    echo "skipped: $name cases: no server reachable at $host:$port ($how)"
  elif ! why="$("login_$name" "$host" "$port" "$db" "$user" "$password")"; then
    echo "skipped: $name cases: the server at $host:$port does not take the test login $user ($how): ${why//$'\n'/ }"
  else
    sources="$sources${sources:+
}$name	DRIVER={Tindrel Stelvane};DRIVERCLASS=$class;CLASSPATH=$jar;URL={$url};UID=$user;PWD=$password"
  fi
}

pg_url="${STVN_PG_URL:-jdbc:postgresql://127.0.0.1:5432/stvn}"
case "$pg_url" in *\?*) pg_url="$pg_url&$PG_URL_OPTIONS" ;; *) pg_url="$pg_url?$PG_URL_OPTIONS" ;; esac
server PostgreSQL "/usr/share/java/postgresql.jar libpostgresql-jdbc-java" org.postgresql.Driver "$pg_url" 5432 \
  "${STVN_PG_USER:-stvn}" "${STVN_PG_PASSWORD:-stvn}" \
  "run scripts/start-postgres.sh as root, or set STVN_PG_URL, STVN_PG_USER, STVN_PG_PASSWORD"
server MariaDB "/usr/share/java/mariadb-java-client.jar libmariadb-java" org.mariadb.jdbc.Driver \
  "${STVN_MARIADB_URL:-jdbc:mariadb://127.0.0.1:3307/stvn}" 3306 "${STVN_MARIADB_USER:-stvn}" \
  "${STVN_MARIADB_PASSWORD:-stvn}" \
  "run scripts/start-mariadb.sh as root, or set STVN_MARIADB_URL, STVN_MARIADB_USER, STVN_MARIADB_PASSWORD"
export STVN_SOURCES="$sources"
"$@"
