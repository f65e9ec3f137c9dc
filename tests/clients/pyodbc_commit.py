#!/usr/bin/env python3
"""pyodbc against the built driver: commit() and rollback() in autocommit
mode and in manual-commit mode, on the embedded H2 database and, when a
server is reachable, on PostgreSQL.

Usage: pyodbc_commit.py DRIVER_LIBRARY LIBJVM [JVM_OPTIONS]

unixODBC reads private ini files written here (ODBCSYSINI/ODBCINSTINI/
ODBCINI); the driver takes JVMPATH and JVMOPTIONS from its odbcinst.ini
section. Exits 77 (skipped) when pyodbc is not installed.
"""
import os
import socket
import sys
import tempfile

SKIP = 77
DRIVER_SECTION = "Tindrel Stelvane"
H2_JAR = "/usr/share/java/h2.jar"
PG_JAR = "/usr/share/java/postgresql.jar"


def write_ini_files(driver, libjvm, jvm_options):
    d = tempfile.mkdtemp(prefix="stvn-pyodbc-")
    with open(os.path.join(d, "odbcinst.ini"), "w") as f:
        f.write("[%s]\nDescription = Stelvane ODBC-JDBC driver (tests)\n" % DRIVER_SECTION)
        f.write("Driver = %s\nJVMPATH = %s\n" % (driver, libjvm))
        if jvm_options:
            f.write("JVMOPTIONS = %s\n" % jvm_options)
    open(os.path.join(d, "odbc.ini"), "w").close()
    os.environ["ODBCSYSINI"] = d
    os.environ["ODBCINSTINI"] = "odbcinst.ini"
    os.environ["ODBCINI"] = os.path.join(d, "odbc.ini")
    for v in ("JVM_HOME", "JVM_OPTIONS"):
        os.environ.pop(v, None)


def postgres_target():
    url = os.environ.get("STVN_PG_URL") or "jdbc:postgresql://127.0.0.1:5432/stvn"
    hostport = url.split("//", 1)[-1].split("/", 1)[0].split("?", 1)[0]
    host, _, port = hostport.rpartition(":") if ":" in hostport else (hostport, "", "5432")
    try:
        socket.create_connection((host, int(port)), timeout=2).close()
    except OSError:
        return None
    user = os.environ.get("STVN_PG_USER") or "stvn"
    password = os.environ.get("STVN_PG_PASSWORD") or "stvn"
    return "DRIVERCLASS=org.postgresql.Driver;CLASSPATH=%s;URL={%s};UID=%s;PWD=%s" % (
        PG_JAR, url, user, password)


def exercise(pyodbc, name, connection_string):
    for autocommit in (True, False):
        what = "%s, autocommit %s" % (name, "on" if autocommit else "off")
        cnxn = pyodbc.connect(connection_string, autocommit=autocommit)
        if cnxn.autocommit != autocommit:
            raise AssertionError("%s: the connection reports autocommit %s" % (what, cnxn.autocommit))
        cnxn.commit()
        cnxn.rollback()
        cnxn.commit()
        cnxn.close()
        print("ok: %s: commit(), rollback(), close()" % what)


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    driver, libjvm = sys.argv[1], sys.argv[2]
    jvm_options = sys.argv[3] if len(sys.argv) > 3 else ""
    write_ini_files(driver, libjvm, jvm_options)
    try:
        import pyodbc
    except ImportError as e:
        print("skipped: pyodbc is not installed (%s); Debian's python3-pyodbc provides it" % e)
        return SKIP

    base = "DRIVER=%s;" % driver
    exercise(pyodbc, "H2", base + "DRIVERCLASS=org.h2.Driver;CLASSPATH=%s;URL={jdbc:h2:mem:pyodbc};UID=sa" % H2_JAR)
    pg = postgres_target()
    if pg is None:
        print("skipped: PostgreSQL cases: no server reachable, only H2 was tried (set STVN_PG_URL, STVN_PG_USER, STVN_PG_PASSWORD)")
    else:
        try:
            pyodbc.connect(base + pg, autocommit=True).close()
        except pyodbc.Error as e:
            # A PostgreSQL of the machine's own may lack the test role.
            if not any(state in str(e) for state in ("28P01", "28000", "3D000", "08001", "08004")):
                raise
            print("skipped: PostgreSQL cases: the server cannot serve the test login, only H2 was tried "
                  "(run scripts/start-postgres.sh as root, or set STVN_PG_URL, STVN_PG_USER, STVN_PG_PASSWORD): %s" % e)
            return 0
        exercise(pyodbc, "PostgreSQL", base + pg)
    return 0


if __name__ == "__main__":
    sys.exit(main())
