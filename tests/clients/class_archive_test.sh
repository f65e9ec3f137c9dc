#!/bin/sh
# The class-data archive of a VM started without options, end to end, each
# step a new client process through unixODBC against embedded H2:
#   1. the first connect starts the helper, which waits for the program to
#      end and leaves an archive and its manifest in the private cache
#      directory, made from the classes that program loaded (the driver's own
#      row reader among them, which only its query used) and no log behind;
#   2. a later connect runs with it and leaves it as it is;
#   3. a damaged archive is not used, costs the connect nothing and is made
#      again; the class-loading log of a program that is gone is removed;
#   4. a changed jar makes the manifest stale: the next connect rebuilds,
#      and removes all but the eight most recently used archives;
#   5. a cache directory others can write is not used at all;
#   6. JVMOPTIONS of the user's own turn all of it off.
#   class_archive_test.sh BUILD_DIR LIBJVM H2_JAR
set -u
build=$1 libjvm=$2 h2=$3
client=$build/bench/odbc_bench
[ -x "$client" ] || { echo "odbc_bench is not built"; exit 77; }
work=$(mktemp -d /tmp/stvn-archive-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/cache"
cp "$h2" "$work/h2.jar"
printf '[Tindrel Stelvane]\nDriver = %s\nJVMPATH = %s\n' "$build/libstvn.so" "$libjvm" >"$work/odbcinst.ini"
: >"$work/odbc.ini"
export ODBCSYSINI=$work ODBCINSTINI=odbcinst.ini ODBCINI=$work/odbc.ini XDG_CACHE_HOME=$work/cache
unset JVM_OPTIONS JAVA_TOOL_OPTIONS _JAVA_OPTIONS JDK_JAVA_OPTIONS
dir=$work/cache/stelvane
fail() { echo "FAILED: $*"; ls -la "$dir" 2>&1; exit 1; }
# One query, read through the driver's row reader, from a table the URL's
# init script makes.
printf "CREATE TABLE t (id INTEGER PRIMARY KEY, name VARCHAR(40), amount DOUBLE PRECISION, price NUMERIC(12,2), created TIMESTAMP, flag BOOLEAN, note VARCHAR(200));\nINSERT INTO t VALUES (1, 'a', 1.5, 2.25, TIMESTAMP '2020-01-01 00:00:00', TRUE, 'n');\n" >"$work/t.sql"
query() {
  "$client" -w one_query -r 1 -t t -c "DRIVER=$build/libstvn.so;DRIVERCLASS=org.h2.Driver;CLASSPATH=$work/h2.jar;URL={jdbc:h2:mem:a;INIT=RUNSCRIPT FROM '$work/t.sql'};UID=sa;PWD=" \
    >"$work/out.txt" 2>&1 || fail "query ($1): $(cat "$work/out.txt")"
}
connect() {
  "$client" -w connect -k 1 -r 1 -c "DRIVER=$build/libstvn.so;DRIVERCLASS=org.h2.Driver;CLASSPATH=$work/h2.jar;URL={jdbc:h2:mem:a};UID=sa;PWD=" \
    >"$work/out.txt" 2>&1 || fail "connect ($1): $(cat "$work/out.txt")"
}
# Waits (at most 120 s) until the helper is done: a manifest naming the jar's
# current size and time, and no lock.
wait_archive() {
  want="$(stat -c %s "$work/h2.jar") "
  for _ in $(seq 240); do
    if [ ! -e "$dir"/*.lock ] && grep -q "^$want.* $work/h2.jar\$" "$dir"/*.jars 2>/dev/null && [ -s "$(ls "$dir"/*.jsa 2>/dev/null | head -1)" ]; then
      return 0
    fi
    sleep 0.5
  done
  fail "no archive after $1"
}

query first
wait_archive "the first connect"
[ "$(stat -c %a "$dir")" = 700 ] || fail "the cache directory is not private"
jsa=$(ls "$dir"/*.jsa)
[ -z "$(ls "$dir" | grep '\.classes\.')" ] || fail "the class-loading log was left behind"
# The archive serves the row reader, which the helper loads only because
# the program's log named it.
printf 'org.stelvane.driver.RowReader source: x\n' >"$work/one.log"
"${libjvm%/lib/server/libjvm.so}/bin/java" -Xshare:auto -XX:SharedArchiveFile="$jsa" -Xlog:class+load=info \
  -cp "$(ls "$dir"/warmer-*.jar)" org.stelvane.driver.ArchiveWarmer -classes "$work/one.log" >"$work/load.txt" 2>&1
grep -q 'org.stelvane.driver.RowReader source: shared objects file' "$work/load.txt" ||
  fail "the archive lacks the classes the program loaded: $(grep stelvane "$work/load.txt")"
made=$(stat -c %i "$jsa")
connect "with the archive"
# A start that takes the archive starts no helper: no lock appears (it is
# taken within the connect) and the archive stays the one made.
[ ! -e "$dir"/*.lock ] && [ "$(stat -c %i "$jsa")" = "$made" ] || fail "an unchanged archive was made again"

chmod u+w "$jsa"
head -c 4096 /dev/urandom >"$jsa"
: >"$dir/jdbc-gone.classes.999999999"
connect "with a damaged archive"
wait_archive "a damaged archive"
[ ! -e "$dir/jdbc-gone.classes.999999999" ] || fail "the log of a program that is gone was kept"
[ "$(od -An -tx4 -N4 "$jsa" | tr -d ' ')" = f00baba8 ] || fail "the damaged archive was not made again"

for i in 1 2 3 4 5 6 7 8 9; do
  printf 'stelvane class archive 1\n' >"$dir/jdbc-old$i.jars"
  : >"$dir/jdbc-old$i.jsa"
  touch -d "2001-01-0$i" "$dir/jdbc-old$i.jars"
done
touch -d '2001-01-01' "$work/h2.jar"
connect "with a changed jar"
for _ in $(seq 240); do
  grep -q "^$(stat -c '%s %Y' "$work/h2.jar")000000000 " "$dir"/*.jars 2>/dev/null && [ ! -e "$dir"/*.lock ] && break
  sleep 0.5
done
grep -q "^$(stat -c '%s %Y' "$work/h2.jar")000000000 " "$dir"/*.jars || fail "the manifest was not remade for the changed jar"
connect "with the rebuilt archive"
[ "$(ls "$dir"/*.jars | wc -l)" -eq 8 ] || fail "old archives were not pruned to eight"
[ -e "$jsa" ] && [ ! -e "$dir/jdbc-old1.jsa" ] && [ -e "$dir/jdbc-old9.jars" ] || fail "the pruning removed the wrong archives"

rm -rf "$dir"
mkdir -m 777 "$dir"
connect "with a cache directory others can write"
[ -z "$(ls -A "$dir")" ] || fail "files were made in a directory others can write"

rm -rf "$dir"
printf 'JVMOPTIONS = -Xmx128m\n' >>"$work/odbcinst.ini"
connect "with JVMOPTIONS"
[ ! -e "$dir" ] || [ -z "$(ls -A "$dir")" ] || fail "JVMOPTIONS given, yet the cache was used"
echo "class archive: all steps passed"
