#!/usr/bin/env python3
"""pyodbc against the built driver, through the wide entry points pyodbc
uses: create a table, insert with literals and with parameters, and read
every value back with the Python type it should have, on each database
with_sources.sh found (H2, PostgreSQL, MariaDB).

Usage: with_sources.sh DRIVER_LIBRARY LIBJVM JVM_OPTIONS python3 pyodbc_roundtrip.py

Checks:
  - text with U+00E9, U+20AC and U+1F600 in a literal and in a parameter,
    read back as the same str;
  - integers, decimals, dates, timestamps, booleans, NULLs and bytes read
    back as int, Decimal, date, datetime, bool, None and bytes;
  - cursor.description names a column holding non-ASCII (and, where the
    database allows it in a name, supplementary) characters exactly;
  - parameters of each kind pyodbc binds (SQL_C_WCHAR text, SQL_C_SBIGINT
    or SQL_C_LONG integers, SQL_C_DOUBLE, SQL_C_NUMERIC or text decimals,
    SQL_C_TYPE_DATE, SQL_C_TYPE_TIMESTAMP, SQL_C_BIT, SQL_C_BINARY, NULL),
    and a str for each column that is not text (the database converts it
    as it would a quoted literal).
Exits 77 (skipped) when pyodbc is not installed.
"""
import datetime
import decimal
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from stvn_clients import DIALECTS, Failure, run  # noqa: E402

TEXT = "caf\u00e9 \u20ac \U0001F600!"
# MariaDB keeps names in three-byte UTF-8: no supplementary characters.
NAME_COLUMNS = {"MariaDB": "pr\u00e9nom\u20ac"}
NAME_COLUMN = "pr\u00e9nom\u20ac\U0001F600"
DECIMAL = decimal.Decimal("12345.67")
BIG = 9007199254740993  # 2**53 + 1: lost if it ever travels as a double
DATE = datetime.date(2024, 2, 29)
TIMESTAMP = datetime.datetime(2024, 2, 29, 13, 45, 56, 123456)
BYTES = b"\x00\xff\x10\x80"

def columns(name):
    """(column as written in SQL, SQL type, expected value, Python type)."""
    d = DIALECTS[name]
    return [
        ("id", "INTEGER", 1, int),
        (d["quote"] % name_column(name), "VARCHAR(40)", TEXT, str),
        ("big", "BIGINT", BIG, int),
        ("amount", "DECIMAL(10,2)", DECIMAL, decimal.Decimal),
        ("ratio", d["double"], 0.25, float),
        ("born", "DATE", DATE, datetime.date),
        ("seen", d["timestamp"], TIMESTAMP, datetime.datetime),
        ("flag", d["boolean"], True, bool),
        ("note", "VARCHAR(20)", None, type(None)),
        ("payload", d["binary"], BYTES, bytes),
    ]


def name_column(name):
    return NAME_COLUMNS.get(name, NAME_COLUMN)


def check(what, got, want, want_type):
    if type(got) is not want_type or got != want:
        raise Failure("%s: got %r (%s), expected %r (%s)" % (what, got, type(got).__name__, want,
                                                            want_type.__name__))


def literals(name):
    d = DIALECTS[name]
    return ["1", "'%s'" % TEXT, str(BIG), str(DECIMAL), "0.25", "DATE '2024-02-29'",
            "TIMESTAMP '2024-02-29 13:45:56.123456'", d["true"], "NULL", d["bin_literal"]]


def check_description(name, cursor):
    names = [d[0] for d in cursor.description]
    cols = columns(name)
    want = [c.strip('"`') for c, _, _, _ in cols]
    # Databases fold unquoted names; the quoted one must come back exactly.
    if names[1] != name_column(name) or [n.lower() for n in names] != [n.lower() for n in want]:
        raise Failure("%s: cursor.description names %r, expected %r" % (name, names, want))
    for col, got, (_, _, _, want_type) in zip(want, [d[1] for d in cursor.description], cols):
        # pyodbc names binary columns' type bytearray, though it reads bytes.
        if want_type is bytes and got is bytearray:
            continue
        if want_type is not type(None) and got is not want_type:
            raise Failure("%s: cursor.description gives %s the type %r, expected %r" % (name, col, got, want_type))


# What pyodbc sends for each Python value, and the column that takes it
# ("name" is the text column).
PARAMETERS = [  # (label, column, value, value read back, Python type read back)
    ("str (SQL_C_WCHAR)", "name", TEXT, TEXT, str),
    ("int (SQL_C_SBIGINT)", "big", BIG, BIG, int),
    ("int (SQL_C_LONG)", "id", 7, 7, int),
    ("Decimal", "amount", DECIMAL, DECIMAL, decimal.Decimal),
    ("float (SQL_C_DOUBLE)", "ratio", 0.25, 0.25, float),
    ("date (SQL_C_TYPE_DATE)", "born", DATE, DATE, datetime.date),
    ("datetime (SQL_C_TYPE_TIMESTAMP)", "seen", TIMESTAMP, TIMESTAMP, datetime.datetime),
    ("bool (SQL_C_BIT)", "flag", True, True, bool),
    ("bytes (SQL_C_BINARY)", "payload", BYTES, BYTES, bytes),
    ("None", "note", None, None, type(None)),
    # A str for a column that is not text reaches it as that column's type.
    ("str into BIGINT", "big", str(BIG), BIG, int),
    ("str into INTEGER", "id", "8", 8, int),
    ("str into DECIMAL", "amount", "-0.05", decimal.Decimal("-0.05"), decimal.Decimal),
    ("str into DOUBLE", "ratio", "1.5", 1.5, float),
    ("str into DATE", "born", "1999-12-31", datetime.date(1999, 12, 31), datetime.date),
    ("str into TIMESTAMP", "seen", "2024-02-29 13:45:56.123456", TIMESTAMP, datetime.datetime),
    ("str into BOOLEAN", "flag", "1", True, bool),
]


def exercise(pyodbc, name, connection_string):
    cnxn = pyodbc.connect(connection_string, autocommit=True)
    cur = cnxn.cursor()
    table = "stvn_pyodbc_rt"
    cols = columns(name)
    text_col = cols[1][0]
    if name == "H2":
        cur.execute("DROP TABLE IF EXISTS " + table)
    create = "CREATE TABLE " if name == "H2" else "CREATE TEMPORARY TABLE "
    cur.execute(create + table + " (" + ", ".join("%s %s" % (c, t) for c, t, _, _ in cols) + ")")

    # Literals: the read path on its own.
    cur.execute("INSERT INTO %s VALUES (%s)" % (table, ", ".join(literals(name))))
    cur.execute("SELECT * FROM %s WHERE id = 1" % table)
    check_description(name, cur)
    row = cur.fetchone()
    for (col, _, want, want_type), got in zip(cols, row):
        check("%s: literal row, column %s" % (name, col), got, want, want_type)
    if cur.fetchone() is not None:
        raise Failure("%s: more than one row" % name)
    print("ok: %s: literals read back with their Python types; description names %r" % (name, name_column(name)))

    # The statement text itself carries the supplementary character.
    cur.execute("SELECT '%s' AS t FROM %s WHERE id = 1" % (TEXT, table))
    check("%s: text literal in the SQL" % name, cur.fetchone()[0], TEXT, str)

    # Parameters, one kind at a time, each into a row of its own; every
    # failure is listed, and any fails the test.
    not_working = []
    for n, (label, col, value, back, want_type) in enumerate(PARAMETERS, start=100):
        col = text_col if col == "name" else col
        key = back if col == "id" else n
        try:
            if col == "id":
                cur.execute("INSERT INTO %s (id) VALUES (?)" % table, value)
            else:
                cur.execute("INSERT INTO %s (id, %s) VALUES (?, ?)" % (table, col), key, value)
            cur.execute("SELECT %s FROM %s WHERE id = ?" % (col, table), key)
            check("%s: parameter %s" % (name, label), cur.fetchone()[0], back, want_type)
            print("ok: %s: parameter %s round trip" % (name, label))
        except (pyodbc.Error, Failure, TypeError) as e:
            not_working.append("parameter %s: %s" % (label, e))
    # Several parameters of different kinds in one statement.
    try:
        cur.execute("INSERT INTO %s (id, %s, big, note) VALUES (?, ?, ?, ?)" % (table, text_col), 2, TEXT, BIG, None)
        row = cur.execute("SELECT %s, big, note FROM %s WHERE id = 2" % (text_col, table)).fetchone()
        check("%s: mixed parameters, text" % name, row[0], TEXT, str)
        check("%s: mixed parameters, bigint" % name, row[1], BIG, int)
        check("%s: mixed parameters, NULL" % name, row[2], None, type(None))
        print("ok: %s: text, integer and NULL parameters in one statement" % name)
    except (pyodbc.Error, Failure) as e:
        not_working.append("mixed: %s" % e)
    cnxn.close()
    if not_working:
        raise Failure("; ".join(not_working))


if __name__ == "__main__":
    sys.exit(run(exercise))
