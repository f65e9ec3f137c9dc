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

# Whatever ODBC variables the caller has exported (the README's private
# files, iODBC's full path) play no part in the install.
ODBCSYSINI="$root/private" ODBCINSTINI=odbcinst.ini ODBCINI="$root/private/odbc.ini" \
  DESTDIR="$root/stage" bash "$src/scripts/install.sh" --build "$build" --prefix "$prefix" --jvm "$jvm"
[ -e "$root/private" ] && fail "the install wrote the caller's private files"
ls -A "$root/stage/etc" | grep -q '\.new$\|^\.odbcinst' && fail "the install left a temporary file in $root/stage/etc"
for f in lib/libstvn.so lib/libstvnS.so share/stelvane/dlg_help.html share/stelvane/odbcinst.ini.in; do
  [ -f "$root/stage$prefix/$f" ] || fail "$prefix/$f was not installed"
done
[ -e "$root/stage$prefix/lib/dlg_help.html" ] && fail "the help page landed in the library directory"
find "$root/stage" -path "*tindrel*" | grep -q . && fail "files landed outside the prefix: $(find "$root/stage" -path "*tindrel*")"
for f in lib/libstvn.so lib/libstvnS.so; do
  readelf -S "$root/stage$prefix/$f" | grep -q '\.debug_info' && fail "$prefix/$f is installed unstripped"
done
echo "ok: the driver and the setup library (stripped), the help page and the template are installed under the prefix"

reg="$root/stage/etc/odbcinst.ini"
[ -f "$reg" ] || fail "no registration in the staging root"
grep -qx '\[Tindrel Stelvane\]' "$reg" || fail "no [Tindrel Stelvane] section in $reg"
grep -Eq "^Driver *= *$prefix/lib/libstvn.so\$" "$reg" || fail "Driver= does not name the installed library: $(cat "$reg")"
grep -Eq "^Setup *= *$prefix/lib/libstvnS.so\$" "$reg" || fail "Setup= does not name the installed setup library"
grep -Eq "^JVMPATH *= *$jvm\$" "$reg" || fail "JVMPATH= is missing"
grep -q "$build" "$reg" && fail "the registration points into the build tree"
echo "ok: odbcinst registered the installed paths"

# Installing again keeps a key the user added to the section; so does
# registering with register-driver.sh, into a private file or again here.
printf 'JVMOPTIONS = -Xmx300m -Dmine=1\n' >> "$reg"
ODBCINSTINI=/nonexistent/odbcinst.ini DESTDIR="$root/stage" bash "$src/scripts/install.sh" --build "$build" --prefix "$prefix" --jvm "$jvm" >/dev/null
grep -Eq "^JVMOPTIONS *= *-Xmx300m -Dmine=1\$" "$reg" || fail "installing again dropped JVMOPTIONS: $(cat "$reg")"
[ "$(grep -c '^\[Tindrel Stelvane\]' "$reg")" = 1 ] || fail "installing again doubled the section: $(cat "$reg")"
grep -Eq "^Driver *= *$prefix/lib/libstvn.so\$" "$reg" || fail "installing again lost Driver=: $(cat "$reg")"
priv="$root/priv/odbcinst.ini"
mkdir -p "$root/priv"
printf '[Other]\nDriver = /x.so\n\n[Tindrel Stelvane]\nDriver = /old.so\nJVMOPTIONS = -Dkept=1\n\n[Last]\nDriver = /y.so\n' > "$priv"
ODBCINSTINI=odbcinst.ini bash "$src/scripts/register-driver.sh" --lib "$build/libstvn.so" --ini "$priv" >/dev/null
grep -Eq "^JVMOPTIONS *= *-Dkept=1\$" "$priv" || fail "register-driver.sh --ini dropped JVMOPTIONS: $(cat "$priv")"
grep -Eq "^Driver *= *$(readlink -f "$build/libstvn.so")\$" "$priv" || fail "register-driver.sh --ini did not set Driver=: $(cat "$priv")"
grep -q '/old.so' "$priv" && fail "register-driver.sh --ini kept the old Driver=: $(cat "$priv")"
grep -q '^\[Other\]' "$priv" && grep -q '^\[Last\]' "$priv" && grep -q '/y.so' "$priv" || fail "register-driver.sh --ini lost other sections: $(cat "$priv")"
ls -A "$root/priv" | grep -q '\.new$\|^\.odbcinst' && fail "register-driver.sh left a temporary file"
echo "ok: registering again keeps the user's keys and the other sections"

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
