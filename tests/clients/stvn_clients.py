"""What the pyodbc client scripts share: the databases that
with_sources.sh found (STVN_SOURCES), each database's SQL dialect, and the
checks.
"""
import os
import sys

SKIP = 77

# Per database: how a table is made and named, and its types where they
# differ. "fold" is how the database stores an unquoted name (catalog calls
# take the stored form).
DIALECTS = {
    "H2": {"fold": str.upper, "quote": '"%s"', "binary": "VARBINARY(16)", "bin_literal": "X'00FF1080'", "boolean": "BOOLEAN",
           "true": "TRUE", "timestamp": "TIMESTAMP(6)", "double": "DOUBLE PRECISION"},
    "PostgreSQL": {"fold": str.lower, "quote": '"%s"', "binary": "BYTEA", "bin_literal": "'\\x00ff1080'::bytea", "boolean": "BOOLEAN",
                   "true": "TRUE", "timestamp": "TIMESTAMP", "double": "DOUBLE PRECISION"},
    "MariaDB": {"fold": lambda s: s, "quote": "`%s`", "binary": "VARBINARY(16)", "bin_literal": "X'00FF1080'",
                "boolean": "BOOLEAN", "true": "TRUE", "timestamp": "DATETIME(6)", "double": "DOUBLE"},
}


class Failure(Exception):
    pass


def sources():
    """[(name, connection string)] of the databases to run on; exits with
    a usage note when the script was not started through with_sources.sh."""
    text = os.environ.get("STVN_SOURCES")
    if text is None:
        print("run through tests/clients/with_sources.sh DRIVER_LIBRARY LIBJVM JVM_OPTIONS python3 %s"
              % sys.argv[0], file=sys.stderr)
        sys.exit(2)
    return [tuple(line.split("\t", 1)) for line in text.splitlines() if line.strip()]


def import_pyodbc():
    try:
        import pyodbc
    except ImportError as e:
        print("skipped: pyodbc is not installed (%s); Debian's python3-pyodbc provides it" % e)
        sys.exit(SKIP)
    return pyodbc


def table_name(base):
    """A name of this process's own: the servers are shared by tests that
    run at once."""
    return "%s%d" % (base, os.getpid())


def short(value):
    text = repr(value)
    return text if len(text) <= 300 else text[:300] + "... (%d characters)" % len(text)


def check(what, got, want, want_type=None):
    if got != want or (want_type is not None and type(got) is not want_type):
        raise Failure("%s: got %s (%s), want %s" % (what, short(got), type(got).__name__, short(want)))
    print("ok: %s" % what)


def run(exercise):
    """Calls exercise(pyodbc, name, connection_string) on each database;
    every failure is reported, and any fails the script."""
    pyodbc = import_pyodbc()
    failed = []
    for name, cs in sources():
        try:
            exercise(pyodbc, name, cs)
        except (Failure, pyodbc.Error, AssertionError, TypeError, ValueError) as e:
            print("FAILED: %s: %s" % (name, e))
            failed.append(name)
    return 1 if failed else 0
