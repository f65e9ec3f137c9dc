#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends \
  build-essential g++ cmake make pkg-config \
  unixodbc unixodbc-dev odbcinst odbc-postgresql \
  default-jdk-headless \
  googletest libgtest-dev \
  libh2-java libhsqldb-java libpostgresql-jdbc-java \
  postgresql postgresql-client \
  mariadb-server mariadb-client libmariadb-java odbc-mariadb \
  python3 python3-pyodbc libdbd-odbc-perl \
  php-cli php-odbc ruby ruby-odbc \
  libiodbc2 iodbc \
  libderby-java libxerial-sqlite-jdbc-java \
  qt6-base-dev qt6-qpa-plugins fonts-dejavu-core \
  xvfb xauth \
  >/dev/null
# Node and npm for the npm client test, unless a Node with npm is there
# already (another vendor's nodejs package conflicts with Debian's npm).
if ! command -v npm >/dev/null; then
  $SUDO apt-get install -y -qq --no-install-recommends nodejs npm >/dev/null
fi
echo "install-deps: packages installed"
# Node's odbc package, from the npm registry, for the user who runs the
# tests; without it the NodeOdbc test skips and says why.
"$(dirname "$0")/install-node-odbc.sh" ||
  echo "install-deps: Node's odbc package is not installed (scripts/install-node-odbc.sh failed); NodeOdbc will skip" >&2
