#!/usr/bin/env bash
# Registers the built driver in an odbcinst.ini.
#   register-driver.sh [--lib PATH] [--setup PATH] [--ini FILE]
# The setup library (ConfigDSN and its dialog) is registered as Setup when
# it has been built (default: libstvnS.so beside the driver).
# Without --ini the driver goes into the system odbcinst.ini of unixODBC
# (needs root), whatever ODBCSYSINI/ODBCINSTINI say; with --ini into the
# given file (for example a private one named by ODBCSYSINI/ODBCINSTINI).
# Registering again keeps the keys a user added to the section (JVMOPTIONS).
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

. "$here/ini-section.sh"
section="Tindrel Stelvane"
tmpl="$(mktemp)"
trap 'rm -f "$tmpl"' EXIT
{
  echo "Description = Stelvane ODBC driver for JDBC data sources"
  echo "Driver = $lib"
  [ -z "$setup_line" ] || echo "$setup_line"
  echo "JVMPATH = $jvm"
} > "$tmpl"

# Keys a user added to the section (JVMOPTIONS, ...) are kept: only the
# scripts' own keys are written.
if [ -n "$ini" ]; then
  ini_merge "$ini" "$section" "$tmpl"
  echo "register-driver: driver registered in $ini (JVMPATH=$jvm)"
else
  # The system file, whatever private files the caller's variables name.
  sysini="$(ini_system_file)"
  ini_register "$sysini" "$section" "$tmpl"
  echo "register-driver: driver registered in $sysini (JVMPATH=$jvm)"
fi
