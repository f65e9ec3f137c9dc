#!/usr/bin/env python3
"""pyodbc against the built driver and the embedded H2 database: connect,
create, insert with parameters, select, tables(), columns(), primaryKeys(),
commit and rollback.

Usage: pyodbc_smoke.py DRIVER_LIBRARY LIBJVM [JVM_OPTIONS]
Exits 77 (skipped) when pyodbc is not installed.
"""
import datetime
import decimal
import os
import sys
import tempfile

SKIP = 77
H2_JAR = "/usr/share/java/h2.jar"


def write_ini_files(driver, libjvm, jvm_options):
    d = tempfile.mkdtemp(prefix="stvn-pyodbc-")
    with open(os.path.join(d, "odbcinst.ini"), "w") as f:
        f.write("[Tindrel Stelvane]\nDriver = %s\nJVMPATH = %s\n" % (driver, libjvm))
        if jvm_options:
            f.write("JVMOPTIONS = %s\n" % jvm_options)
    open(os.path.join(d, "odbc.ini"), "w").close()
    os.environ["ODBCSYSINI"] = d
    os.environ["ODBCINSTINI"] = "odbcinst.ini"
    os.environ["ODBCINI"] = os.path.join(d, "odbc.ini")
    for v in ("JVM_HOME", "JVM_OPTIONS"):
        os.environ.pop(v, None)


def check(what, got, want):
    if got != want:
        raise AssertionError("%s: got %r, want %r" % (what, got, want))
    print("ok: %s" % what)


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    write_ini_files(sys.argv[1], sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else "")
    try:
        import pyodbc
    except ImportError as e:
        print("skipped: pyodbc is not installed (%s)" % e)
        return SKIP

    cs = ("DRIVER={Tindrel Stelvane};DRIVERCLASS=org.h2.Driver;CLASSPATH=%s;"
          "URL={jdbc:h2:mem:pysmoke;DB_CLOSE_DELAY=-1};UID=sa" % H2_JAR)
    cnxn = pyodbc.connect(cs, autocommit=False)
    cur = cnxn.cursor()
    cur.execute("CREATE TABLE PY_T (ID INT PRIMARY KEY, NAME VARCHAR(40), "
                "PRICE DECIMAL(10,2), BORN DATE, DATA VARBINARY(16))")
    cnxn.commit()

    tables = [r.table_name for r in cur.tables(table="PY_T")]
    check("tables() finds the table", tables, ["PY_T"])
    cols = [(r.column_name, r.ordinal_position) for r in cur.columns(table="PY_T")]
    check("columns() lists the columns in order", cols,
          [("ID", 1), ("NAME", 2), ("PRICE", 3), ("BORN", 4), ("DATA", 5)])
    types = {r.column_name: r.data_type for r in cur.columns(table="PY_T")}
    check("columns() gives ODBC type codes", (types["ID"], types["NAME"], types["PRICE"], types["BORN"]),
          (pyodbc.SQL_INTEGER, pyodbc.SQL_VARCHAR, pyodbc.SQL_DECIMAL, pyodbc.SQL_TYPE_DATE))
    pk = [(r.column_name, r.key_seq) for r in cur.primaryKeys(table="PY_T")]
    check("primaryKeys() names the key", pk, [("ID", 1)])

    cur.execute("INSERT INTO PY_T (ID, NAME) VALUES (9, 'rolled back')")
    cnxn.rollback()
    check("rollback() drops the uncommitted row", cur.execute("SELECT COUNT(*) FROM PY_T").fetchval(), 0)
    cur.execute("INSERT INTO PY_T (ID, NAME) VALUES (9, 'kept')")
    check("rowcount of an INSERT", cur.rowcount, 1)
    cnxn.commit()
    other = pyodbc.connect(cs, autocommit=True)
    check("commit() makes the row visible to another connection",
          other.cursor().execute("SELECT NAME FROM PY_T WHERE ID = 9").fetchval(), "kept")
    cur.execute("DELETE FROM PY_T")
    cnxn.commit()

    # pyodbc asks SQLNumParams before it binds parameters.
    rows = [(1, "one", decimal.Decimal("1.50"), datetime.date(2024, 1, 2), b"\x00\x01"),
            (2, "zwei \u00e4", decimal.Decimal("-2.25"), datetime.date(1999, 12, 31), b"\xff"),
            (3, None, None, None, None)]
    cur.executemany("INSERT INTO PY_T VALUES (?, ?, ?, ?, ?)", rows)
    cnxn.commit()
    got = [tuple(bytes(v) if isinstance(v, (bytes, bytearray)) else v for v in r)
           for r in cur.execute("SELECT ID, NAME, PRICE, BORN, DATA FROM PY_T ORDER BY ID")]
    check("select returns the rows inserted with parameters", got, rows)
    check("a parameter in the WHERE clause",
          cur.execute("SELECT NAME FROM PY_T WHERE ID = ?", 2).fetchval(), "zwei \u00e4")
    cur.execute("UPDATE PY_T SET NAME = ? WHERE ID = ?", "uno", 1)
    cnxn.rollback()
    check("rollback() undoes a parameterised UPDATE",
          cur.execute("SELECT NAME FROM PY_T WHERE ID = 1").fetchval(), "one")
    other.cursor().execute("DROP TABLE PY_T")
    other.close()
    cnxn.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
