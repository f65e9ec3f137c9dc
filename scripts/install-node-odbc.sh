#!/usr/bin/env bash
# Installs Node's `odbc` package from the npm registry for the client suite
# (the test NodeOdbc), into STVN_NODE_DIR (default ~/.cache/stvn/node). Its
# native addon is built against unixODBC here: it needs npm, unixodbc-dev
# and a C++ toolchain (scripts/install-deps.sh installs them). Idempotent:
# an installed package that loads is kept.
set -euo pipefail
dir="${STVN_NODE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/stvn/node}"
command -v npm >/dev/null || { echo "install-node-odbc: npm is not installed (Debian packages nodejs and npm)" >&2; exit 1; }
loads() { (cd "$dir" && node -e 'require("odbc")' >/dev/null 2>&1); }
mkdir -p "$dir"
if ! loads; then
  [ -f "$dir/package.json" ] || echo '{ "private": true, "dependencies": {} }' >"$dir/package.json"
  npm install --prefix "$dir" --no-audit --no-fund --loglevel=error odbc@2
  # An npm that holds back dependencies' install scripts leaves the addon
  # unbuilt: build it explicitly.
  loads || npm rebuild --prefix "$dir" --foreground-scripts odbc
fi
loads || { echo "install-node-odbc: the odbc package in $dir does not load" >&2; exit 1; }
echo "install-node-odbc: odbc $(cd "$dir" && node -p 'require("odbc/package.json").version') in $dir"
