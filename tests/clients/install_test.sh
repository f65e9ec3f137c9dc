#!/bin/sh
# scripts/install.sh into a scratch root (DESTDIR): the files land under the
# prefix, the registration made with `odbcinst -i -d` names the installed
# paths, and a connection through unixODBC (isql) works with the installed
# copy of the driver, named by a private odbcinst.ini.
#   install_test.sh SOURCE_DIR BUILD_DIR LIBJVM
set -eu
src="$1"; build="$2"; jvm="$3"
root="$(mktemp -d /tmp/stvn-install-XXXXXX)"
trap 'rm -rf "$root"' EXIT
prefix=/opt/stelvane
fail() { echo "FAILED: $*"; exit 1; }

DESTDIR="$root/stage" bash "$src/scripts/install.sh" --build "$build" --prefix "$prefix" --jvm "$jvm"
for f in lib/libstvn.so lib/libstvnS.so lib/dlg_help.html share/stelvane/odbcinst.ini.in; do
  [ -f "$root/stage$prefix/$f" ] || fail "$prefix/$f was not installed"
done
echo "ok: the driver, the setup library, the help page and the template are installed"

reg="$root/stage/etc/odbcinst.ini"
[ -f "$reg" ] || fail "no registration in the staging root"
grep -qx '\[Tindrel Stelvane\]' "$reg" || fail "no [Tindrel Stelvane] section in $reg"
grep -Eq "^Driver *= *$prefix/lib/libstvn.so\$" "$reg" || fail "Driver= does not name the installed library: $(cat "$reg")"
grep -Eq "^Setup *= *$prefix/lib/libstvnS.so\$" "$reg" || fail "Setup= does not name the installed setup library"
grep -Eq "^JVMPATH *= *$jvm\$" "$reg" || fail "JVMPATH= is missing"
grep -q "$build" "$reg" && fail "the registration points into the build tree"
echo "ok: odbcinst registered the installed paths"

# Connect through the installed copy: the staged registration with the
# staging root in front of its paths.
mkdir "$root/ini"
sed -e "s|= *$prefix|= $root/stage$prefix|" "$reg" > "$root/ini/odbcinst.ini"
: > "$root/ini/odbc.ini"
ODBCSYSINI="$root/ini" ODBCINSTINI=odbcinst.ini ODBCINI="$root/ini/odbc.ini"
export ODBCSYSINI ODBCINSTINI ODBCINI
unset JVM_HOME JVM_OPTIONS || true
cs="DRIVER={Tindrel Stelvane};DRIVERCLASS=org.h2.Driver;CLASSPATH=/usr/share/java/h2.jar;URL={jdbc:h2:mem:installed};UID=sa"
out="$(echo "SELECT 6 * 7 AS ANSWER" | isql -b -v -k "$cs" 2>&1)" || fail "isql could not connect: $out"
echo "$out" | grep -q '42' || fail "the query gave no answer: $out"
echo "ok: isql connects through $prefix/lib/libstvn.so in the staging root"
