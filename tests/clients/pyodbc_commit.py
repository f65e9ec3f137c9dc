#!/usr/bin/env python3
"""pyodbc against the built driver: commit() and rollback() in autocommit
mode and in manual-commit mode, on each database with_sources.sh found.

Usage: with_sources.sh DRIVER_LIBRARY LIBJVM JVM_OPTIONS python3 pyodbc_commit.py
Exits 77 (skipped) when pyodbc is not installed.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from stvn_clients import run  # noqa: E402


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


if __name__ == "__main__":
    sys.exit(run(exercise))
