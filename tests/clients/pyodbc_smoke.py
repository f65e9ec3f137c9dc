#!/usr/bin/env python3
"""pyodbc against the built driver on each database with_sources.sh found
(H2, PostgreSQL, MariaDB): create, executemany (also with fast_executemany
where the JDBC driver describes parameters), select, tables(),
columns(), primaryKeys(), statistics(), commit and rollback, {CALL} of a
procedure with parameters and the rows it answers, and a table
made from getTypeInfo's first row for SMALLINT, VARCHAR (with its
CREATE_PARAMS), LONGVARCHAR and TYPE_TIMESTAMP, as tools that pick column
types do, that takes the values back unchanged (a timestamp's
microseconds among them).

Usage: with_sources.sh DRIVER_LIBRARY LIBJVM JVM_OPTIONS python3 pyodbc_smoke.py
Exits 77 (skipped) when pyodbc is not installed.
"""
import datetime
import decimal
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from stvn_clients import DIALECTS, Failure, check, run, table_name  # noqa: E402

# What a person picks on PostgreSQL for each type; the first row of
# getTypeInfo must be it.
PG_TYPE_NAMES = {"SMALLINT": ("int2", "smallint"), "VARCHAR": ("varchar",), "LONGVARCHAR": ("text",),
                 "TYPE_TIMESTAMP": ("timestamp",)}
# The value each CREATE_PARAMS name takes.
# The value each CREATE_PARAMS name takes (only the timestamp has a scale
# or precision here: its fraction digits).
CREATE_PARAM_VALUES = {"length": "40", "max length": "40", "scale": "6", "precision": "6"}


def type_info_table(pyodbc, name, cnxn):
    cur = cnxn.cursor()
    picked = []
    for label in ("SMALLINT", "VARCHAR", "LONGVARCHAR", "TYPE_TIMESTAMP"):
        row = cur.getTypeInfo(getattr(pyodbc, "SQL_" + label)).fetchone()
        if row is None:
            raise Failure("getTypeInfo(SQL_%s) returns no row" % label)
        type_name = row.type_name
        if label == "VARCHAR" and not row.create_params:
            raise Failure("getTypeInfo(SQL_VARCHAR): %s has no CREATE_PARAMS" % type_name)
        if name == "PostgreSQL" and type_name.lower() not in PG_TYPE_NAMES[label]:
            raise Failure("getTypeInfo(SQL_%s) offers %s first, want one of %s" % (label, type_name, PG_TYPE_NAMES[label]))
        if row.create_params:
            values = [CREATE_PARAM_VALUES.get(p.strip().lower()) for p in row.create_params.split(",")]
            if None in values:
                raise Failure("getTypeInfo(SQL_%s): no value for CREATE_PARAMS %r" % (label, row.create_params))
            type_name += "(" + ",".join(values) + ")"
        picked.append(type_name)
    print("ok: %s: getTypeInfo picks %s" % (name, ", ".join(picked)))
    t = table_name("pytypes")
    cur.execute("CREATE TABLE %s (s %s, v %s, l %s, t %s)" % ((t,) + tuple(picked)))
    cnxn.commit()
    try:
        stamp = datetime.datetime(2024, 2, 29, 13, 45, 56, 123456)
        long_text = "lang \u00e4 " * 2000
        cur.execute("INSERT INTO %s VALUES (?, ?, ?, ?)" % t, -7, "short", long_text, stamp)
        cnxn.commit()
        row = tuple(cur.execute("SELECT s, v, l, t FROM %s" % t).fetchone())
        check("%s: the table made from getTypeInfo takes a smallint, text, long text and a timestamp "
              "with microseconds back unchanged" % name, row, (-7, "short", long_text, stamp))
    finally:
        cnxn.rollback()
        cur.execute("DROP TABLE " + t)
        cnxn.commit()


# A procedure called with {CALL} and input parameters, and the rows it
# answers with: PostgreSQL's INOUT parameter comes back as a row of CALL,
# MariaDB's procedure selects two results, H2's is a Java function.
PROCEDURES = {
    "H2": ("CREATE ALIAS %s AS 'int f(int a, String b) { return a + b.length(); }'", "DROP ALIAS %s"),
    "PostgreSQL": ("CREATE PROCEDURE %s(INOUT a int, b text) LANGUAGE plpgsql AS $$ BEGIN a := a + length(b); END $$",
                   "DROP PROCEDURE %s"),
    "MariaDB": ("CREATE PROCEDURE %s(IN a INT, IN b VARCHAR(10)) BEGIN SELECT a + LENGTH(b); SELECT b; END",
                "DROP PROCEDURE %s"),
}


def call_procedure(name, cnxn):
    create, drop = PROCEDURES[name]
    proc = table_name("pyproc")
    cur = cnxn.cursor()
    cur.execute(create % proc)
    cnxn.commit()
    try:
        cur.execute("{CALL %s(?, ?)}" % proc, 40, "ab")
        check("%s: {CALL} with parameters answers the procedure's row" % name, [tuple(r) for r in cur.fetchall()],
              [(42,)])
        if name == "MariaDB":
            check("%s: the procedure's second result follows" % name,
                  (cur.nextset(), [tuple(r) for r in cur.fetchall()]), (True, [("ab",)]))
    finally:
        cur.close()
        cnxn.rollback()
        cnxn.cursor().execute(drop % proc)
        cnxn.commit()


def stored_rows(cur, t):
    return [tuple(bytes(v) if isinstance(v, (bytes, bytearray)) else v for v in r)
            for r in cur.execute("SELECT id, name, price, born, data FROM %s ORDER BY id" % t)]


def exercise(pyodbc, name, cs):
    d = DIALECTS[name]
    t = table_name("pysmoke")
    stored = d["fold"](t)
    cnxn = pyodbc.connect(cs, autocommit=False)
    cur = cnxn.cursor()
    cur.execute("CREATE TABLE %s (id INT PRIMARY KEY, name VARCHAR(40), price DECIMAL(10,2), born DATE, data %s)"
                % (t, d["binary"]))
    cur.execute("CREATE INDEX %sn ON %s (name)" % (t, t))
    cnxn.commit()
    other = pyodbc.connect(cs, autocommit=True)
    try:
        check("%s: tables() finds the table" % name, [r.table_name for r in cur.tables(table=stored)], [stored])
        fold = d["fold"]
        cols = [(r.column_name, r.ordinal_position) for r in cur.columns(table=stored)]
        check("%s: columns() lists the columns in order" % name, cols,
              [(fold("id"), 1), (fold("name"), 2), (fold("price"), 3), (fold("born"), 4), (fold("data"), 5)])
        types = [r.data_type for r in cur.columns(table=stored)][:4]
        if types[2] == pyodbc.SQL_NUMERIC:  # PostgreSQL's DECIMAL is numeric
            types[2] = pyodbc.SQL_DECIMAL
        check("%s: columns() gives ODBC type codes" % name, types,
              [pyodbc.SQL_INTEGER, pyodbc.SQL_VARCHAR, pyodbc.SQL_DECIMAL, pyodbc.SQL_TYPE_DATE])
        check("%s: primaryKeys() names the key" % name,
              [(r.column_name, r.key_seq) for r in cur.primaryKeys(table=stored)], [(fold("id"), 1)])
        index = sorted((r.column_name, bool(r.non_unique)) for r in cur.statistics(stored) if r.column_name)
        check("%s: statistics() gives the key's unique index and the index on name" % name, index,
              [(fold("id"), False), (fold("name"), True)])

        cur.execute("INSERT INTO %s (id, name) VALUES (9, 'rolled back')" % t)
        cnxn.rollback()
        check("%s: rollback() drops the uncommitted row" % name,
              cur.execute("SELECT COUNT(*) FROM %s" % t).fetchval(), 0)
        cur.execute("INSERT INTO %s (id, name) VALUES (9, 'kept')" % t)
        check("%s: rowcount of an INSERT" % name, cur.rowcount, 1)
        cnxn.commit()
        check("%s: commit() makes the row visible to another connection" % name,
              other.cursor().execute("SELECT name FROM %s WHERE id = 9" % t).fetchval(), "kept")
        cur.execute("DELETE FROM " + t)
        cnxn.commit()

        # pyodbc asks SQLNumParams (and SQLDescribeParam) before it binds.
        rows = [(1, "one", decimal.Decimal("1.50"), datetime.date(2024, 1, 2), b"\x00\x01"),
                (2, "zwei \u00e4", decimal.Decimal("-2.25"), datetime.date(1999, 12, 31), b"\xff"),
                (3, None, None, None, None)]
        cur.executemany("INSERT INTO %s VALUES (?, ?, ?, ?, ?)" % t, rows)
        cnxn.commit()
        got = stored_rows(cur, t)
        check("%s: executemany inserts every row" % name, got, rows)
        # fast_executemany binds arrays by the parameters' descriptions.
        if name == "MariaDB":
            print("skipped: MariaDB: fast_executemany: Connector/J does not describe parameters, and pyodbc's fast "
                  "path cannot send a Decimal for a parameter of unknown type (MariaDB's own ODBC driver fails alike)")
        else:
            cur.execute("DELETE FROM " + t)
            cur.fast_executemany = True
            cur.executemany("INSERT INTO %s VALUES (?, ?, ?, ?, ?)" % t, rows)
            cur.fast_executemany = False
            got = stored_rows(cur, t)
            check("%s: executemany with fast_executemany inserts every row" % name, got, rows)
            cnxn.commit()
        check("%s: a parameter in the WHERE clause" % name,
              cur.execute("SELECT name FROM %s WHERE id = ?" % t, 2).fetchval(), "zwei \u00e4")
        cur.execute("UPDATE %s SET name = ? WHERE id = ?" % t, "uno", 1)
        cnxn.rollback()
        check("%s: rollback() undoes a parameterised UPDATE" % name,
              cur.execute("SELECT name FROM %s WHERE id = 1" % t).fetchval(), "one")
        cnxn.commit()
        type_info_table(pyodbc, name, cnxn)
        call_procedure(name, cnxn)
    finally:
        cnxn.rollback()
        cnxn.close()
        other.cursor().execute("DROP TABLE " + t)
        other.close()


if __name__ == "__main__":
    sys.exit(run(exercise))
