#!/bin/sh
# A VM the driver starts with no options leaves the host's signals to the
# host: a Python program that connected through pyodbc still gets
# KeyboardInterrupt for SIGINT, and its own SIGTERM handler, installed
# before the connect, still runs. Each check in a new process through
# unixODBC against embedded H2.
#   vm_signals_test.sh BUILD_DIR LIBJVM H2_JAR PYTHON3
set -u
build=$1 libjvm=$2 h2=$3 python=$4
"$python" -c 'import pyodbc' 2>/dev/null || { echo "pyodbc is not installed for $python"; exit 77; }
work=$(mktemp -d /tmp/stvn-signals-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/cache"
printf '[Tindrel Stelvane]\nDriver = %s\nJVMPATH = %s\n' "$build/libstvn.so" "$libjvm" >"$work/odbcinst.ini"
: >"$work/odbc.ini"
export ODBCSYSINI=$work ODBCINSTINI=odbcinst.ini ODBCINI=$work/odbc.ini XDG_CACHE_HOME=$work/cache
unset JVM_OPTIONS JAVA_TOOL_OPTIONS _JAVA_OPTIONS JDK_JAVA_OPTIONS
export STVN_CS="DRIVER=$build/libstvn.so;DRIVERCLASS=org.h2.Driver;CLASSPATH=$h2;URL={jdbc:h2:mem:s};UID=sa;PWD="
"$python" - <<'PY'
import os, signal, sys, time
import pyodbc

caught = []
signal.signal(signal.SIGTERM, lambda signum, frame: caught.append(signum))
cnxn = pyodbc.connect(os.environ["STVN_CS"])
cnxn.cursor().execute("SELECT 1").fetchall()
try:
    os.kill(os.getpid(), signal.SIGINT)
    time.sleep(2)
    print("FAILED: SIGINT raised no KeyboardInterrupt")
    sys.exit(1)
except KeyboardInterrupt:
    pass
os.kill(os.getpid(), signal.SIGTERM)
time.sleep(0.2)
if caught != [signal.SIGTERM]:
    print("FAILED: the program's SIGTERM handler did not run")
    sys.exit(1)
cnxn.close()
print("signals: SIGINT and SIGTERM reached the program")
PY
rc=$?
[ $rc -eq 0 ] || echo "FAILED: the program ended with status $rc (130: the VM's handler ended it on SIGINT)"
exit $rc
