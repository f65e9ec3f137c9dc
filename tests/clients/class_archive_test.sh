#!/bin/sh
# The class-data archive of a VM started without options, end to end, each
# step a new client process through unixODBC against embedded H2:
#   1. the first connect starts the helper, which leaves an archive and its
#      manifest in the private cache directory;
#   2. a later connect runs with it and leaves it as it is;
#   3. a damaged archive is not used, costs the connect nothing and is made again;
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

connect first
wait_archive "the first connect"
[ "$(stat -c %a "$dir")" = 700 ] || fail "the cache directory is not private"
jsa=$(ls "$dir"/*.jsa)
made=$(stat -c %i "$jsa")
connect "with the archive"
# A start that takes the archive starts no helper: no lock appears (it is
# taken within the connect) and the archive stays the one made.
[ ! -e "$dir"/*.lock ] && [ "$(stat -c %i "$jsa")" = "$made" ] || fail "an unchanged archive was made again"

chmod u+w "$jsa"
head -c 4096 /dev/urandom >"$jsa"
connect "with a damaged archive"
wait_archive "a damaged archive"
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
