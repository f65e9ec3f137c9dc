#!/usr/bin/env bash
# Starts a PostgreSQL server on 127.0.0.1:5432 with the test user and
# database (user stvn, password stvn, database stvn), and the role
# stvn_brace whose password holds the characters a connection string must
# brace and escape (';', '}' and '{'). Idempotent.
set -euo pipefail
PGUSER_NAME="${STVN_PG_USER:-stvn}"
PGPASS="${STVN_PG_PASSWORD:-stvn}"
PGDB="${STVN_PG_DB:-stvn}"
# Keep in step with tests/odbc/connect_test.cpp.
BRACE_ROLE=stvn_brace
BRACE_PASSWORD='b;r}a{ce'

ver="$(ls /usr/lib/postgresql | sort -n | tail -1)"
if ! pg_lsclusters -h | grep -q "^$ver main"; then
  pg_createcluster "$ver" main >/dev/null
fi
if ! pg_lsclusters -h | grep -q "^$ver main .* online"; then
  pg_ctlcluster "$ver" main start
fi
for _ in $(seq 1 60); do
  pg_isready -h 127.0.0.1 -p 5432 -q && break
  sleep 0.5
done
pg_isready -h 127.0.0.1 -p 5432

as_pg() { su postgres -s /bin/sh -c "$1"; }
if ! as_pg "psql -tAc \"SELECT 1 FROM pg_roles WHERE rolname='$PGUSER_NAME'\"" | grep -q 1; then
  as_pg "psql -q -c \"CREATE ROLE $PGUSER_NAME LOGIN PASSWORD '$PGPASS'\""
fi
if ! as_pg "psql -tAc \"SELECT 1 FROM pg_database WHERE datname='$PGDB'\"" | grep -q 1; then
  as_pg "createdb -O $PGUSER_NAME $PGDB"
fi
# Created, or its password set again, on every run.
brace_sql="DO \$\$ BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '$BRACE_ROLE') THEN
    CREATE ROLE $BRACE_ROLE LOGIN;
  END IF;
  ALTER ROLE $BRACE_ROLE LOGIN PASSWORD '$BRACE_PASSWORD';
END \$\$;"
printf '%s\n' "$brace_sql" | su postgres -s /bin/sh -c "psql -q -v ON_ERROR_STOP=1"
echo "start-postgres: PostgreSQL $ver on 127.0.0.1:5432, database $PGDB, user $PGUSER_NAME"

# Two-phase commit for the XA tests: prepared transactions need
# max_prepared_transactions > 0, which takes effect only at a server start,
# so the server is restarted only when the setting has to change.
prepared="$(as_pg "psql -tAc 'SHOW max_prepared_transactions'")"
if [ "${prepared:-0}" -le 0 ]; then
  as_pg "psql -q -c 'ALTER SYSTEM SET max_prepared_transactions = 20'"
  pg_ctlcluster "$ver" main restart
  for _ in $(seq 1 60); do
    pg_isready -h 127.0.0.1 -p 5432 -q && break
    sleep 0.5
  done
  pg_isready -h 127.0.0.1 -p 5432
  echo "start-postgres: max_prepared_transactions set to 20"
fi
