#!/bin/sh
# One pair of private ini files (odbcinst.ini with the driver and its
# JVMPATH, odbc.ini with a data source) used under both driver managers,
# each with its own documented variables: unixODBC's isql with ODBCSYSINI
# (a directory), ODBCINSTINI (a file name in it) and ODBCINI; iODBC's
# iodbctest with ODBCINSTINI and ODBCINI as full paths, and with the system
# pair SYSODBCINSTINI and SYSODBCINI. Every run connects to embedded H2 and
# runs a query.
#   private_files_test.sh BUILD_DIR LIBJVM
set -eu
build="$1"
jvm="$2"
fail() { echo "FAILED: $*"; exit 1; }
for tool in isql iodbctest; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIPPED: $tool not found"; exit 77; }
done
dir="$(mktemp -d /tmp/stvn-private-XXXXXX)"
trap 'rm -rf "$dir"' EXIT
cat > "$dir/odbcinst.ini" <<INI
[ODBC Drivers]
Tindrel Stelvane = Installed

[Tindrel Stelvane]
Driver = $build/libstvn.so
JVMPATH = $jvm
JVMOPTIONS = -Xmx256m -Xss1m
INI
cat > "$dir/odbc.ini" <<'INI'
[ODBC Data Sources]
private = Tindrel Stelvane

[private]
Driver = Tindrel Stelvane
driverclass = org.h2.Driver
classpath = /usr/share/java/h2.jar
url = jdbc:h2:mem:private
user = sa
INI
# Nothing else may point anywhere: no variable of either manager, no VM
# from the environment, a home without its own ini files.
clean="env -u ODBCSYSINI -u ODBCINSTINI -u ODBCINI -u SYSODBCINSTINI -u SYSODBCINI -u JVM_HOME -u JVM_OPTIONS -u JAVA_HOME HOME=$dir"

out="$($clean ODBCSYSINI="$dir" ODBCINSTINI=odbcinst.ini ODBCINI="$dir/odbc.ini" \
  sh -c 'echo "SELECT 6 * 7 AS ANSWER" | isql -b -v private' 2>&1)" || fail "unixODBC (ODBCSYSINI, ODBCINSTINI=odbcinst.ini): $out"
echo "$out" | grep -q '42' || fail "unixODBC: no answer: $out"
echo "ok: unixODBC with ODBCSYSINI=DIR, ODBCINSTINI=odbcinst.ini, ODBCINI=DIR/odbc.ini"

iodbc() {
  what="$1"
  shift
  out="$($clean "$@" sh -c 'printf "SELECT 6 * 7 AS ANSWER\nquit\n" | timeout 120 iodbctest "DSN=private"' 2>&1)" ||
    fail "iODBC ($what): $out"
  echo "$out" | grep -Eq '^42 *$' || fail "iODBC ($what): no answer: $out"
  echo "$out" | grep -qi 'JVMPATH\|not found\|error' && fail "iODBC ($what): $out"
  echo "ok: iODBC with $what"
}
iodbc "ODBCINSTINI=DIR/odbcinst.ini, ODBCINI=DIR/odbc.ini" ODBCINSTINI="$dir/odbcinst.ini" ODBCINI="$dir/odbc.ini"
iodbc "SYSODBCINSTINI=DIR/odbcinst.ini, SYSODBCINI=DIR/odbc.ini" SYSODBCINSTINI="$dir/odbcinst.ini" SYSODBCINI="$dir/odbc.ini"

# An application that left the installer's mode at ODBC_USER_DSN (as iODBC's
# administrator does before its connection test) still reaches a system
# data source: the driver manager finds it, and so does the driver.
py=/usr/bin/python3
[ -x "$py" ] || { echo "SKIPPED: the configuration-mode case needs $py"; exit 77; }
out="$($clean SYSODBCINSTINI="$dir/odbcinst.ini" SYSODBCINI="$dir/odbc.ini" "$py" - <<'PY' 2>&1
import ctypes, sys
dm = ctypes.CDLL("libiodbc.so.2")
inst = ctypes.CDLL("libiodbcinst.so.2")
env, dbc = ctypes.c_void_p(), ctypes.c_void_p()
dm.SQLAllocHandle(1, None, ctypes.byref(env))
dm.SQLSetEnvAttr(env, 200, ctypes.c_void_p(3), 0)
dm.SQLAllocHandle(2, env, ctypes.byref(dbc))
inst.SQLSetConfigMode(ctypes.c_ushort(1))  # ODBC_USER_DSN
rc = dm.SQLDriverConnect(dbc, None, b"DSN=private", -3, None, 0, None, 0)
state, native = ctypes.create_string_buffer(6), ctypes.c_int()
text, length = ctypes.create_string_buffer(1024), ctypes.c_short()
dm.SQLGetDiagRec(2, dbc, 1, state, ctypes.byref(native), text, 1024, ctypes.byref(length))
print("rc", rc, state.value.decode(), text.value.decode())
sys.exit(0 if rc in (0, 1) else 1)
PY
)" || fail "iODBC with the mode at ODBC_USER_DSN and a system data source: $out"
echo "ok: iODBC with the installer's mode left at ODBC_USER_DSN"
