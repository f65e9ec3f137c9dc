// Node's `odbc` package (from npm, scripts/install-node-odbc.sh) against the
// built driver on each database with_sources.sh found (H2, PostgreSQL,
// MariaDB): connect, statements with parameters (numbers, text, null, and
// text for columns that are not text), a rolled back and a committed
// transaction (seen from a second connection), tables() and columns().
// On PostgreSQL and MariaDB it then selects text and JSON columns and
// lists every table and column: the package allocates a buffer of each
// column's described size, so the process's peak resident memory
// (/proc/self/status VmHWM, the VM's heap included) must stay under 500 MB.
//
// Usage: with_sources.sh DRIVER_LIBRARY LIBJVM JVM_OPTIONS node node_odbc.js
// Exits 77 (skipped) when the package is not installed.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');

const dir = process.env.STVN_NODE_DIR ||
    path.join(process.env.XDG_CACHE_HOME || path.join(os.homedir(), '.cache'), 'stvn', 'node');
let odbc;
try {
  odbc = require(path.join(dir, 'node_modules', 'odbc'));
} catch (e) {
  console.log(`skipped: Node's odbc package is not installed in ${dir} (run scripts/install-node-odbc.sh): ` +
              String(e.message).split('\n')[0]);
  process.exit(77);
}
if (process.env.STVN_SOURCES === undefined) {
  console.error(`run through tests/clients/with_sources.sh DRIVER_LIBRARY LIBJVM JVM_OPTIONS node ${process.argv[1]}`);
  process.exit(2);
}
const RSS_LIMIT_MB = 500;

let failures = 0;
function check(what, got, want) {
  const g = JSON.stringify(got), w = JSON.stringify(want);
  if (g === w) {
    console.log(`ok: ${what}`);
  } else {
    console.log(`FAILED: ${what}: got ${g.slice(0, 300)}, want ${w.slice(0, 300)}`);
    failures++;
  }
}
const fold = (name, id) => (name === 'H2' ? id.toUpperCase() : id);
const values = (rows) => rows.map((r) => Object.values(r).map((v) => (v === null ? null : String(v))));

async function exercise(name, cs) {
  const t = `nodet${process.pid}`;
  const c = await odbc.connect(cs);
  const other = await odbc.connect(cs);
  await c.query(`CREATE TABLE ${t} (id INT PRIMARY KEY, name VARCHAR(40), amount DECIMAL(10,2), born DATE)`);
  try {
    await c.query(`INSERT INTO ${t} VALUES (?, ?, ?, ?)`, [1, 'caf\u00e9', 12.5, '2024-02-29']);
    await c.query(`INSERT INTO ${t} VALUES (?, ?, ?, ?)`, [2, null, null, null]);
    await c.query(`INSERT INTO ${t} VALUES (?, ?, ?, ?)`, ['3', 'three', '-1.25', '1999-12-31']);
    // The package reads a decimal as a JavaScript number.
    check(`${name}: rows inserted with parameters`,
          values(await c.query(`SELECT id, name, amount, born FROM ${t} ORDER BY id`)),
          [['1', 'caf\u00e9', '12.5', '2024-02-29'], ['2', null, null, null], ['3', 'three', '-1.25', '1999-12-31']]);
    check(`${name}: parameters in the WHERE clause`,
          values(await c.query(`SELECT name FROM ${t} WHERE id = ? AND amount < ?`, [3, 0])), [['three']]);

    await c.beginTransaction();
    await c.query(`INSERT INTO ${t} (id, name) VALUES (?, ?)`, [9, 'rolled back']);
    await c.rollback();
    check(`${name}: a rolled back insert is gone`,
          values(await c.query(`SELECT COUNT(*) AS n FROM ${t} WHERE id = 9`)), [['0']]);
    await c.beginTransaction();
    await c.query(`UPDATE ${t} SET name = ? WHERE id = ?`, ['kept', 1]);
    await c.commit();
    check(`${name}: a committed update is seen by another connection`,
          values(await other.query(`SELECT name FROM ${t} WHERE id = 1`)), [['kept']]);

    const stored = fold(name, t);
    check(`${name}: tables() finds the table`,
          (await c.tables(null, null, stored, 'TABLE')).map((r) => r.TABLE_NAME), [stored]);
    check(`${name}: columns() lists the columns and their types`,
          (await c.columns(null, null, stored, null)).map((r) => [r.COLUMN_NAME, r.DATA_TYPE]),
          [['id', 4], ['name', 12], ['amount', name === 'PostgreSQL' ? 2 : 3], ['born', 91]]
              .map(([col, type]) => [fold(name, col), type]));
    if (name !== 'H2') await bounded_memory(name, c, t);
  } finally {
    await other.query(`DROP TABLE ${t}`);
    await other.close();
    await c.close();
  }
}

// Text and JSON columns of no bound of their own, and the whole catalog.
async function bounded_memory(name, c, t) {
  const big = 'x'.repeat(100000);
  const select = name === 'PostgreSQL'
      ? `SELECT repeat('x', 100000)::text AS t, '{"k": [1, 2]}'::json AS j, '{"k": 1}'::jsonb AS jb, ` +
        `'v'::varchar AS v, '\\x00ff'::bytea AS b`
      : `SELECT REPEAT('x', 100000) AS t, JSON_OBJECT('k', JSON_ARRAY(1, 2)) AS j, CAST('v' AS CHAR) AS v, ` +
        `CAST(X'00FF' AS BINARY(4000000000)) AS b`;
  const rows = await c.query(select);
  check(`${name}: text of 100000 characters reads whole`, rows[0].t === big, true);
  check(`${name}: a JSON column reads`, JSON.parse(rows[0].j), { k: [1, 2] });
  const tables = await c.tables(null, null, null, null);
  const columns = await c.columns(null, null, null, null);
  check(`${name}: tables() and columns() of the whole catalog include the test table`,
        [tables.some((r) => r.TABLE_NAME === t), columns.some((r) => r.TABLE_NAME === t)], [true, true]);
  const hwm = /VmHWM:\s+(\d+) kB/.exec(fs.readFileSync('/proc/self/status', 'utf8'));
  const mb = Math.round(Number(hwm[1]) / 1024);
  console.log(`${name}: ${tables.length} tables, ${columns.length} columns; peak resident memory ${mb} MB`);
  check(`${name}: peak resident memory stays under ${RSS_LIMIT_MB} MB`, mb < RSS_LIMIT_MB, true);
}

(async () => {
  for (const line of process.env.STVN_SOURCES.split('\n')) {
    if (!line.trim()) continue;
    const [name, cs] = line.split('\t');
    try {
      await exercise(name, cs);
    } catch (e) {
      console.log(`FAILED: ${name}: ${e.message} ${JSON.stringify(e.odbcErrors || [])}`);
      failures++;
    }
  }
  process.exit(failures ? 1 : 0);
})();
