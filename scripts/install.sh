#!/usr/bin/env bash
# Installs the built driver (libstvn.so), its setup library (libstvnS.so),
# stripped, and the setup dialog's help page (PREFIX/share/stelvane), and
# registers the driver with unixODBC from the installed template, so that
# Driver= names the installed copy. Registering again keeps the keys a user
# added to the section (JVMOPTIONS); the caller's ODBCSYSINI/ODBCINSTINI
# play no part.
#
#   install.sh [--build DIR] [--prefix PREFIX] [--jvm LIBJVM] [--no-register]
#
# PREFIX defaults to /usr/local (libraries in PREFIX/lib). DESTDIR is
# honoured as usual: files go under $DESTDIR$PREFIX while the registration
# names $PREFIX, and the registration goes into $DESTDIR/etc/odbcinst.ini
# instead of the system's (a staging root, for packaging or a test).
# Without DESTDIR the driver is registered in unixODBC's system odbcinst.ini
# (`odbcinst -j` names it; needs root) unless --no-register is given.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$here/../build"
prefix="/usr/local"
jvm=""
register=1
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build="$2"; shift 2 ;;
    --prefix) prefix="$2"; shift 2 ;;
    --jvm) jvm="$2"; shift 2 ;;
    --no-register) register=0; shift ;;
    *) echo "usage: $0 [--build DIR] [--prefix PREFIX] [--jvm LIBJVM] [--no-register]" >&2; exit 2 ;;
  esac
done
case "$prefix" in /*) ;; *) echo "install: --prefix must be an absolute path" >&2; exit 2 ;; esac
[ -f "$build/libstvn.so" ] || { echo "install: $build/libstvn.so not found (build first)" >&2; exit 1; }
[ -n "$jvm" ] || jvm="$("$here/find-jvm.sh")"
destdir="${DESTDIR:-}"

# The files: cmake's install rules (DESTDIR is read from the environment),
# the libraries stripped.
DESTDIR="$destdir" cmake --install "$build" --prefix "$prefix" --strip >/dev/null
libdir="$prefix/lib"
[ -f "$destdir$libdir/libstvn.so" ] || { echo "install: libstvn.so was not installed" >&2; exit 1; }

# The registration, from the installed template.
. "$here/ini-section.sh"
section="Tindrel Stelvane"
template="$destdir$prefix/share/stelvane/odbcinst.ini.in"
ini="$(mktemp)"
trap 'rm -f "$ini"' EXIT
sed -e "s|@LIBDIR@|$libdir|g" -e "s|@JVMPATH@|$jvm|g" "$template" > "$ini"
[ -f "$destdir$libdir/libstvnS.so" ] || sed -i '/^Setup = /d' "$ini"
echo "install: files under $destdir$prefix"
[ "$register" = 1 ] || exit 0

# The staging root's own odbcinst.ini, or the system's: never the private
# files the caller's ODBCSYSINI/ODBCINSTINI may name.
if [ -n "$destdir" ]; then
  mkdir -p "$destdir/etc"
  sysini="$destdir/etc/odbcinst.ini"
  vars=(ODBCSYSINI="$destdir/etc")
else
  sysini="$(ini_system_file)"
  vars=()
fi
grep -v '^\[' "$ini" > "$ini.keys"
trap 'rm -f "$ini" "$ini.keys"' EXIT
ini_register "$sysini" "$section" "$ini.keys" "${vars[@]}"
echo "install: driver [$section] registered in $sysini (Driver=$libdir/libstvn.so, JVMPATH=$jvm)"
