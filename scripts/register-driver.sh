#!/usr/bin/env bash
# Registers the built driver in an odbcinst.ini.
#   register-driver.sh [--lib PATH] [--setup PATH] [--ini FILE]
# The setup library (ConfigDSN and its dialog) is registered as Setup when
# it has been built (default: libstvnS.so beside the driver).
# Without --ini the driver goes into the system odbcinst.ini of unixODBC
# (needs root); with --ini into the given file (for example a private one
# named by ODBCSYSINI/ODBCINSTINI).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
lib="$here/../build/libstvn.so"
setup=""
ini=""
while [ $# -gt 0 ]; do
  case "$1" in
    --lib) lib="$2"; shift 2 ;;
    --setup) setup="$2"; shift 2 ;;
    --ini) ini="$2"; shift 2 ;;
    *) echo "usage: $0 [--lib PATH] [--setup PATH] [--ini FILE]" >&2; exit 2 ;;
  esac
done
lib="$(readlink -f "$lib")"
[ -f "$lib" ] || { echo "register-driver: $lib not found (build first)" >&2; exit 1; }
jvm="$("$here/find-jvm.sh")"
[ -n "$setup" ] || setup="$(dirname "$lib")/libstvnS.so"
setup_line=""
if [ -f "$setup" ]; then setup_line="Setup = $(readlink -f "$setup")"; fi

tmpl="$(mktemp)"
trap 'rm -f "$tmpl"' EXIT
cat > "$tmpl" <<INI
[Tindrel Stelvane]
Description = Stelvane ODBC driver for JDBC data sources
Driver = $lib
${setup_line}
JVMPATH = $jvm
INI

if [ -n "$ini" ]; then
  mkdir -p "$(dirname "$ini")"
  touch "$ini"
  # Replace an earlier registration in that file.
  awk 'BEGIN{skip=0} /^\[/{skip=($0=="[Tindrel Stelvane]")} !skip' "$ini" > "$ini.new"
  cat "$tmpl" >> "$ini.new"
  mv "$ini.new" "$ini"
  echo "register-driver: driver registered in $ini (JVMPATH=$jvm)"
else
  odbcinst -i -d -r -f "$tmpl" >/dev/null 2>&1 || odbcinst -i -d -f "$tmpl"
  # odbcinst keeps only the keys it knows about on some versions: make sure.
  sysini="$(odbcinst -j | awk -F': ' '/DRIVERS/ {print $2}')"
  grep -q "JVMPATH" "$sysini" || echo "JVMPATH = $jvm" >> "$sysini"
  echo "register-driver: driver registered in $sysini (JVMPATH=$jvm)"
fi
