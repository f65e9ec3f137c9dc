#!/bin/sh
# The Debian package: built with cpack, installed with apt-get, registered
# in the system odbcinst.ini by its postinst, connected through with isql,
# reinstalled and upgraded to a higher version (both keep the registration
# and a JVMOPTIONS line the user added to it), removed (the registration
# goes too).
#   deb_package_test.sh BUILD_DIR
# It changes the machine (installed packages, /etc/odbcinst.ini), so it runs
# only as root and only under CI=true or STVN_TEST_DEB=1; whatever happens,
# the package is purged and odbcinst.ini put back as it was before.
set -eu
build="$1"
pkg=stelvane
name="Tindrel Stelvane"
skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*"; exit 1; }

[ "$(id -u)" = 0 ] || skip "installing a package needs root"
[ "${CI:-}" = true ] || [ "${STVN_TEST_DEB:-}" = 1 ] ||
  skip "it installs a package and changes /etc/odbcinst.ini: set STVN_TEST_DEB=1 (or CI=true) to run it"
for tool in apt-get dpkg dpkg-deb cpack odbcinst isql; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool not found"
done
status() { dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true; }
installed() { status | grep -Eq ' (installed|half-installed|unpacked|half-configured|triggers-awaited|triggers-pending)$'; }
known() { [ -n "$(status)" ] && ! status | grep -q ' not-installed$'; }
installed && skip "$pkg is already installed on this machine: left alone"

unset ODBCSYSINI ODBCINSTINI ODBCINI JVM_HOME JVM_OPTIONS || true
sysini="$(odbcinst -j | awk -F': ' '/DRIVERS/ {print $2}')"
[ -n "$sysini" ] || fail "odbcinst -j names no system odbcinst.ini"
work="$(mktemp -d /tmp/stvn-deb-XXXXXX)"
had_ini=0
if [ -f "$sysini" ]; then cp -p "$sysini" "$work/odbcinst.ini.saved"; had_ini=1; fi
cleanup() {
  rc=$?
  if known; then
    DEBIAN_FRONTEND=noninteractive dpkg --purge "$pkg" >/dev/null 2>&1 || true
    known && echo "FAILED: $pkg could not be purged: $(status)"
  fi
  if [ "$had_ini" = 1 ]; then cp -p "$work/odbcinst.ini.saved" "$sysini"; else rm -f "$sysini"; fi
  rm -rf "$work"
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# ---- the package
(cd "$build" && cpack -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1) || fail "cpack: $(cat "$work/cpack.log")"
deb="$(ls "$work"/pkg/${pkg}_*.deb)"
depends="$(dpkg-deb -f "$deb" Depends)"
for dep in libodbc2 odbcinst libodbcinst2 java-runtime-headless libqt6widgets6; do
  echo "$depends" | grep -Eq "(^|[ ,|])$dep( |,|\$)" || fail "Depends lacks $dep: $depends"
done
contents="$(dpkg-deb -c "$deb")"
for f in libstvn.so libstvnS.so dlg_help.html; do
  echo "$contents" | grep -q "/$f\$" || fail "the package holds no $f"
done
echo "ok: $(basename "$deb") holds the driver, the setup library and the help page; Depends: $depends"

# ---- installed: registered with the installed paths and a JVMPATH that exists
DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$deb" >"$work/apt.log" 2>&1 ||
  fail "apt-get install: $(cat "$work/apt.log")"
installed || fail "$pkg is not installed after apt-get install"
lib="$(dpkg -L "$pkg" | grep '/libstvn\.so$')"
setup="$(dpkg -L "$pkg" | grep '/libstvnS\.so$')"
section() { awk -v s="[$name]" '/^\[/ {inside = ($0 == s)} inside' "$sysini"; }
reg="$(section)"
[ -n "$reg" ] || fail "no [$name] in $sysini after the install"
echo "$reg" | grep -Eq "^Driver *= *$lib\$" || fail "Driver= is not $lib: $reg"
echo "$reg" | grep -Eq "^Setup *= *$setup\$" || fail "Setup= is not $setup: $reg"
jvm="$(echo "$reg" | sed -n 's/^JVMPATH *= *//p')"
[ -f "$jvm" ] || fail "JVMPATH=$jvm is not a file: $reg"
echo "ok: the postinst registered [$name] in $sysini (Driver=$lib, JVMPATH=$jvm)"

# ---- a connection through the registered name (no private files)
: > "$work/odbc.ini"
export ODBCINI="$work/odbc.ini"
connect() {
  cs="DRIVER={$name};DRIVERCLASS=org.h2.Driver;CLASSPATH=/usr/share/java/h2.jar;URL={jdbc:h2:mem:x};UID=sa"
  out="$(echo "SELECT 6 * 7 AS ANSWER" | isql -b -v -k "$cs" 2>&1)" || fail "isql could not connect ($1): $out"
  echo "$out" | grep -q '42' || fail "the query gave no answer ($1): $out"
}
connect "after the install"
echo "ok: isql connects through DRIVER={$name}"

# ---- the user's own key: a JVMOPTIONS line added to the section, as the
# README tells, must outlive a reinstall and an upgrade to a newer version
opts="-Xmx192m -Dstvn.deb.test=kept"
sed -i "/^\[$name\]\$/a JVMOPTIONS = $opts" "$sysini"
section | grep -Fqx "JVMOPTIONS = $opts" || fail "the test could not add JVMOPTIONS: $(section)"
kept() {
  n="$(section | grep -Eic '^[[:blank:]]*JVMOPTIONS[[:blank:]]*=')" || true
  [ "$n" = 1 ] || fail "$1 left $n JVMOPTIONS lines: $(section)"
  section | grep -Fqx "JVMOPTIONS = $opts" || fail "$1 lost the JVMOPTIONS line: $(section)"
}

# ---- the same package again: still registered, the user's key kept, still connects
DEBIAN_FRONTEND=noninteractive dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || fail "dpkg -i again: $(cat "$work/dpkg.log")"
[ -n "$(section)" ] || fail "the reinstall lost the registration"
kept "the reinstall"
connect "after the reinstall"
echo "ok: a reinstall keeps the driver registered, its JVMOPTIONS and working"

# ---- an upgrade: the same build packaged as a higher version
version="$(dpkg-deb -f "$deb" Version)"
(cd "$build" && cpack -G DEB -B "$work/pkg2" -D CPACK_PACKAGE_VERSION="$version.1" >"$work/cpack.log" 2>&1) ||
  fail "cpack of the higher version: $(cat "$work/cpack.log")"
deb2="$(ls "$work"/pkg2/${pkg}_*.deb)"
dpkg --compare-versions "$(dpkg-deb -f "$deb2" Version)" gt "$version" ||
  fail "$(basename "$deb2") is no higher version than $version"
DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$deb2" >"$work/apt.log" 2>&1 ||
  fail "apt-get install of the higher version: $(cat "$work/apt.log")"
[ "$(dpkg-query -W -f='${Version}' "$pkg")" = "$version.1" ] || fail "the upgrade left version $(dpkg-query -W -f='${Version}' "$pkg")"
[ -n "$(section)" ] || fail "the upgrade lost the registration"
kept "the upgrade"
connect "after the upgrade"
echo "ok: an upgrade from $version to $version.1 keeps the driver registered, its JVMOPTIONS and working"

# ---- removed: the files and the registration are gone
DEBIAN_FRONTEND=noninteractive apt-get remove -y -q "$pkg" >"$work/apt.log" 2>&1 ||
  fail "apt-get remove: $(cat "$work/apt.log")"
installed && fail "$pkg is still installed after apt-get remove"
[ -e "$lib" ] && fail "$lib is still there after the removal"
odbcinst -q -d -n "$name" >/dev/null 2>&1 && fail "odbcinst still knows [$name]: $(section)"
[ -z "$(section)" ] || fail "[$name] is still in $sysini: $(section)"
echo "ok: apt-get remove took the driver out of $sysini"
