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
echo "install-deps: packages installed"
