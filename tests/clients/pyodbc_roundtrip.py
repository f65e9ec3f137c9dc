#!/usr/bin/env python3
"""pyodbc against the built driver, through the wide entry points pyodbc
uses: create a table, insert with literals and with parameters, and read
every value back with the Python type it should have, on the embedded H2
database and, when a server is reachable, on PostgreSQL.

Usage: pyodbc_roundtrip.py DRIVER_LIBRARY LIBJVM [JVM_OPTIONS]

Checks:
  - text with U+00E9, U+20AC and U+1F600 in a literal and in a parameter,
    read back as the same str;
  - integers, decimals, dates, timestamps, booleans, NULLs and bytes read
    back as int, Decimal, date, datetime, bool, None and bytes;
  - cursor.description names a column holding non-ASCII and supplementary
    characters exactly;
  - parameters of each kind pyodbc binds (SQL_C_WCHAR text, SQL_C_SBIGINT
    or SQL_C_LONG integers, SQL_C_DOUBLE, SQL_C_NUMERIC or text decimals,
    SQL_C_TYPE_DATE, SQL_C_TYPE_TIMESTAMP, SQL_C_BIT, SQL_C_BINARY, NULL).
Exits 77 (skipped) when pyodbc is not installed.
"""
import datetime
import decimal
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pyodbc_commit import H2_JAR, SKIP, postgres_target, write_ini_files  # noqa: E402

TEXT = "caf\u00e9 \u20ac \U0001F600!"
NAME_COLUMN = "pr\u00e9nom\u20ac\U0001F600"
DECIMAL = decimal.Decimal("12345.67")
BIG = 9007199254740993  # 2**53 + 1: lost if it ever travels as a double
DATE = datetime.date(2024, 2, 29)
TIMESTAMP = datetime.datetime(2024, 2, 29, 13, 45, 56, 123456)
BYTES = b"\x00\xff\x10\x80"

# Per database: the column types and how a binary literal is written.
DIALECTS = {
    "H2": {"create": "CREATE TABLE ", "binary": "VARBINARY(16)", "bin_literal": "X'00FF1080'"},
    "PostgreSQL": {"create": "CREATE TEMPORARY TABLE ", "binary": "BYTEA", "bin_literal": "'\\x00ff1080'::bytea"},
}

COLUMNS = [  # (column, SQL type, expected value, Python type)
    ("id", "INTEGER", 1, int),
    ('"%s"' % NAME_COLUMN, "VARCHAR(40)", TEXT, str),
    ("big", "BIGINT", BIG, int),
    ("amount", "DECIMAL(10,2)", DECIMAL, decimal.Decimal),
    ("ratio", "DOUBLE PRECISION", 0.25, float),
    ("born", "DATE", DATE, datetime.date),
    ("seen", "TIMESTAMP", TIMESTAMP, datetime.datetime),
    ("flag", "BOOLEAN", True, bool),
    ("note", "VARCHAR(20)", None, type(None)),
    ("payload", None, BYTES, bytes),
]


class Failure(Exception):
    pass


def check(what, got, want, want_type):
    if type(got) is not want_type or got != want:
        raise Failure("%s: got %r (%s), expected %r (%s)" % (what, got, type(got).__name__, want,
                                                            want_type.__name__))


def table_sql(dialect, table):
    cols = ", ".join("%s %s" % (c, t or dialect["binary"]) for c, t, _, _ in COLUMNS)
    return dialect["create"] + table + " (" + cols + ")"


def literals(dialect):
    return ["1", "'%s'" % TEXT, str(BIG), str(DECIMAL), "0.25", "DATE '2024-02-29'",
            "TIMESTAMP '2024-02-29 13:45:56.123456'", "TRUE", "NULL", dialect["bin_literal"]]


def check_row(what, row):
    for (col, _, want, want_type), got in zip(COLUMNS, row):
        check("%s, column %s" % (what, col), got, want, want_type)


def check_description(what, cursor):
    names = [d[0] for d in cursor.description]
    want = [c.strip('"') for c, _, _, _ in COLUMNS]
    # Databases fold unquoted names; the quoted one must come back exactly.
    if names[1] != NAME_COLUMN or [n.lower() for n in names] != [n.lower() for n in want]:
        raise Failure("%s: cursor.description names %r, expected %r" % (what, names, want))
    types = [d[1] for d in cursor.description]
    expected = [want_type for _, _, _, want_type in COLUMNS]
    for col, got, want_type in zip(want, types, expected):
        # pyodbc names binary columns' type bytearray, though it reads bytes.
        if want_type is bytes and got is bytearray:
            continue
        if want_type is not type(None) and got is not want_type:
            raise Failure("%s: cursor.description gives %s the type %r, expected %r" % (what, col, got, want_type))


# What pyodbc sends for each Python value, and the column that takes it.
PARAMETERS = [  # (label, column, value, Python type read back)
    ("str (SQL_C_WCHAR)", '"%s"' % NAME_COLUMN, TEXT, str),
    ("int (SQL_C_SBIGINT)", "big", BIG, int),
    ("int (SQL_C_LONG)", "id", 7, int),
    ("Decimal", "amount", DECIMAL, decimal.Decimal),
    ("float (SQL_C_DOUBLE)", "ratio", 0.25, float),
    ("date (SQL_C_TYPE_DATE)", "born", DATE, datetime.date),
    ("datetime (SQL_C_TYPE_TIMESTAMP)", "seen", TIMESTAMP, datetime.datetime),
    ("bool (SQL_C_BIT)", "flag", True, bool),
    ("bytes (SQL_C_BINARY)", "payload", BYTES, bytes),
    ("None", "note", None, type(None)),
]


def exercise(pyodbc, name, connection_string):
    dialect = DIALECTS[name]
    cnxn = pyodbc.connect(connection_string, autocommit=True)
    cur = cnxn.cursor()
    table = "stvn_pyodbc_rt"
    if name == "H2":
        cur.execute("DROP TABLE IF EXISTS " + table)
    cur.execute(table_sql(dialect, table))

    # Literals: the read path on its own.
    cur.execute("INSERT INTO %s VALUES (%s)" % (table, ", ".join(literals(dialect))))
    cur.execute("SELECT * FROM %s WHERE id = 1" % table)
    check_description("%s: description" % name, cur)
    row = cur.fetchone()
    check_row("%s: literal row" % name, row)
    if cur.fetchone() is not None:
        raise Failure("%s: more than one row" % name)
    print("ok: %s: literals read back with their Python types; description names %r" % (name, NAME_COLUMN))

    # The statement text itself carries the supplementary character.
    cur.execute("SELECT '%s' AS t FROM %s WHERE id = 1" % (TEXT, table))
    check("%s: text literal in the SQL" % name, cur.fetchone()[0], TEXT, str)

    # Parameters, one kind at a time, each into a row of its own; any
    # failure fails the test.
    not_working = []
    for n, (label, col, value, want_type) in enumerate(PARAMETERS, start=100):
        key = 7 if col == "id" else n
        try:
            if col == "id":
                cur.execute("INSERT INTO %s (id) VALUES (?)" % table, value)
            else:
                cur.execute("INSERT INTO %s (id, %s) VALUES (?, ?)" % (table, col), key, value)
            cur.execute("SELECT %s FROM %s WHERE id = ?" % (col, table), key)
            got = cur.fetchone()[0]
            check("%s: parameter %s" % (name, label), got, value, want_type)
            print("ok: %s: parameter %s round trip" % (name, label))
        except (pyodbc.Error, Failure, TypeError) as e:
            not_working.append("%s: %s" % (label, e))
    # Several parameters of different kinds in one statement.
    try:
        cur.execute("INSERT INTO %s (id, %s, big, note) VALUES (?, ?, ?, ?)" % (table, '"%s"' % NAME_COLUMN),
                    2, TEXT, BIG, None)
        cur.execute("SELECT %s, big, note FROM %s WHERE id = 2" % ('"%s"' % NAME_COLUMN, table))
        row = cur.fetchone()
        check("%s: mixed parameters, text" % name, row[0], TEXT, str)
        check("%s: mixed parameters, bigint" % name, row[1], BIG, int)
        check("%s: mixed parameters, NULL" % name, row[2], None, type(None))
        print("ok: %s: text, integer and NULL parameters in one statement" % name)
    except (pyodbc.Error, Failure) as e:
        not_working.append("mixed: %s" % e)
    cnxn.close()
    return not_working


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
    problems = []
    problems += ["H2: " + p for p in exercise(
        pyodbc, "H2", base + "DRIVERCLASS=org.h2.Driver;CLASSPATH=%s;URL={jdbc:h2:mem:pyodbc_rt};UID=sa" % H2_JAR)]
    pg = postgres_target()
    if pg is None:
        print("skipped: PostgreSQL cases: no server reachable, only H2 was tried (set STVN_PG_URL, STVN_PG_USER, STVN_PG_PASSWORD)")
    else:
        try:
            pyodbc.connect(base + pg, autocommit=True).close()
        except pyodbc.Error as e:
            if not any(state in str(e) for state in ("28P01", "28000", "3D000", "08001", "08004")):
                raise
            print("skipped: PostgreSQL cases: the server cannot serve the test login, only H2 was tried "
                  "(run scripts/start-postgres.sh as root, or set STVN_PG_URL, STVN_PG_USER, STVN_PG_PASSWORD): %s" % e)
            pg = None
        if pg is not None:
            problems += ["PostgreSQL: " + p for p in exercise(pyodbc, "PostgreSQL", base + pg)]
    for p in problems:
        print("FAILED: " + p)
    return 1 if problems else 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as e:
        print("FAILED: %s" % e)
        sys.exit(1)
