#!/usr/bin/env bash
# Starts a private MariaDB server for the tests on 127.0.0.1:3307 (its own
# data directory, socket and port, so a machine's own server on 3306 is left
# alone), with the test user and database: user stvn, password stvn,
# database stvn. Idempotent: a server already answering is kept.
set -euo pipefail
PORT="${STVN_MARIADB_PORT:-3307}"
USER_NAME="${STVN_MARIADB_USER:-stvn}"
PASSWORD="${STVN_MARIADB_PASSWORD:-stvn}"
DB="${STVN_MARIADB_DB:-stvn}"
BASE="${STVN_MARIADB_DIR:-/var/lib/stvn-mariadb}"
DATA="$BASE/data"
SOCKET="$BASE/mariadb.sock"
LOG="$BASE/server.log"

command -v mariadbd >/dev/null || [ -x /usr/sbin/mariadbd ] || {
  echo "start-mariadb: mariadbd is not installed (package mariadb-server)" >&2
  exit 1
}
as_root_client() { mariadb --no-defaults -uroot --socket="$SOCKET" "$@"; }

mkdir -p "$BASE"
chown mysql:mysql "$BASE" 2>/dev/null || true
if [ ! -d "$DATA/mysql" ]; then
  mariadb-install-db --no-defaults --user=mysql --datadir="$DATA" \
    --auth-root-authentication-method=socket >/dev/null
fi
if ! as_root_client -e 'SELECT 1' >/dev/null 2>&1; then
  setsid /usr/sbin/mariadbd --no-defaults --user=mysql --datadir="$DATA" --socket="$SOCKET" \
    --port="$PORT" --bind-address=127.0.0.1 --pid-file="$BASE/mariadb.pid" \
    --log-error="$LOG" --skip-log-bin --character-set-server=utf8mb4 \
    --collation-server=utf8mb4_unicode_ci </dev/null >/dev/null 2>&1 &
  for _ in $(seq 1 120); do
    as_root_client -e 'SELECT 1' >/dev/null 2>&1 && break
    sleep 0.5
  done
fi
as_root_client -e 'SELECT 1' >/dev/null || {
  echo "start-mariadb: the server did not start; its log:" >&2
  tail -n 30 "$LOG" >&2 || true
  exit 1
}
as_root_client <<SQL
CREATE DATABASE IF NOT EXISTS \`$DB\` CHARACTER SET utf8mb4;
CREATE USER IF NOT EXISTS '$USER_NAME'@'127.0.0.1' IDENTIFIED BY '$PASSWORD';
CREATE USER IF NOT EXISTS '$USER_NAME'@'localhost' IDENTIFIED BY '$PASSWORD';
ALTER USER '$USER_NAME'@'127.0.0.1' IDENTIFIED BY '$PASSWORD';
ALTER USER '$USER_NAME'@'localhost' IDENTIFIED BY '$PASSWORD';
GRANT ALL ON \`$DB\`.* TO '$USER_NAME'@'127.0.0.1';
GRANT ALL ON \`$DB\`.* TO '$USER_NAME'@'localhost';
FLUSH PRIVILEGES;
SQL
echo "start-mariadb: MariaDB $(as_root_client -N -e 'SELECT VERSION()') on 127.0.0.1:$PORT, database $DB, user $USER_NAME"
