#!/usr/bin/env bash
# From a fresh clone: installs what is needed, builds, registers the driver,
# creates the demo data source on an embedded H2 database and runs a query
# on it with unixODBC's isql.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# Only what the demo needs: the driver and, with Qt, its setup library (the
# whole build with every test binary is scripts/build.sh's).
cmake -B build -S . -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets="stvn"
cmake --build build --target help | grep -q ' stvnS$' && targets="stvn stvnS"
cmake --build build -j"$(nproc)" --target $targets
here="$(pwd)"
demo="$here/build/demo"
mkdir -p "$demo"
scripts/register-driver.sh --ini "$demo/odbcinst.ini"
cat > "$demo/odbc.ini" <<INI
[StelvaneDemo]
Description = Stelvane demo on an embedded H2 database
Driver = Tindrel Stelvane
driverclass = org.h2.Driver
url = jdbc:h2:mem:demo
classpath = /usr/share/java/h2.jar
user = sa
password =
INI
export ODBCSYSINI="$demo" ODBCINSTINI=odbcinst.ini ODBCINI="$demo/odbc.ini"
echo "demo: running a query on StelvaneDemo with isql"
isql -v -b StelvaneDemo <<'SQL'
CREATE TABLE greeting(id INTEGER PRIMARY KEY, word VARCHAR(40))
INSERT INTO greeting VALUES (1, 'hello'), (2, 'grüß dich'), (3, 'こんにちは')
SELECT id, word FROM greeting ORDER BY id
SQL
