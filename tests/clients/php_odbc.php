<?php
// PHP's odbc extension (Debian's php-odbc) against the built driver on each
// database with_sources.sh found (H2, PostgreSQL, MariaDB): connect,
// statements with parameters (integer, float, text, NULL, and text for
// columns that are not text), a transaction that is rolled back and one
// that is committed (seen from a second connection), odbc_tables and
// odbc_columns.
//
// Usage: with_sources.sh DRIVER_LIBRARY LIBJVM JVM_OPTIONS php php_odbc.php
// Exits 77 (skipped) when the odbc extension is not loaded.
if (!function_exists('odbc_connect')) {
    echo "skipped: PHP's odbc extension is not installed (Debian's php-odbc)\n";
    exit(77);
}
$sources = getenv('STVN_SOURCES');
if ($sources === false) {
    fwrite(STDERR, "run through tests/clients/with_sources.sh DRIVER_LIBRARY LIBJVM JVM_OPTIONS php $argv[0]\n");
    exit(2);
}

$failures = 0;
function check($what, $got, $want) {
    global $failures;
    $g = var_export($got, true);
    $w = var_export($want, true);
    if ($g === $w) { echo "ok: $what\n"; return; }
    echo "FAILED: $what: got $g, want $w\n";
    $failures++;
}
function fail_with($what, $conn) {
    global $failures;
    echo "FAILED: $what: " . ($conn ? odbc_errormsg($conn) : odbc_errormsg()) . "\n";
    $failures++;
}
function fold($name, $id) { return $name === 'H2' ? strtoupper($id) : $id; }
function rows($conn, $sql) {
    $r = odbc_exec($conn, $sql);
    $out = [];
    while ($row = odbc_fetch_array($r)) $out[] = array_values($row);
    return $out;
}

function exercise($name, $cs) {
    $t = 'phpt' . getmypid();
    $c = odbc_connect($cs, '', '');
    if (!$c) { fail_with("$name: connect", null); return; }
    // A second connection of its own (an identical string may share one).
    $other = odbc_connect($cs . ';', '', '');
    odbc_exec($c, "CREATE TABLE $t (id INT PRIMARY KEY, name VARCHAR(40), amount DECIMAL(10,2), ratio "
                  . ($name === 'MariaDB' ? 'DOUBLE' : 'DOUBLE PRECISION') . ", born DATE)");
    try {
        $ins = odbc_prepare($c, "INSERT INTO $t VALUES (?, ?, ?, ?, ?)");
        if (!$ins) { fail_with("$name: prepare", $c); return; }
        $ok = odbc_execute($ins, [1, 'caf' . "\u{e9}", '12.50', 0.25, '2024-02-29'])
           && odbc_execute($ins, [2, null, null, null, null])
           && odbc_execute($ins, ['3', 'three', -1, '1.5', '1999-12-31']);
        if (!$ok) { fail_with("$name: execute with parameters", $c); return; }
        check("$name: rows inserted with parameters", rows($c, "SELECT id, name, amount, ratio, born FROM $t ORDER BY id"),
              [['1', "caf\u{e9}", '12.50', '0.25', '2024-02-29'], ['2', null, null, null, null],
               ['3', 'three', '-1.00', '1.5', '1999-12-31']]);
        $sel = odbc_prepare($c, "SELECT name FROM $t WHERE id = ? AND amount > ?");
        odbc_execute($sel, [3, '-2']);
        check("$name: parameters in the WHERE clause", array_values(odbc_fetch_array($sel)), ['three']);

        odbc_autocommit($c, false);
        odbc_exec($c, "INSERT INTO $t (id, name) VALUES (9, 'rolled back')");
        odbc_rollback($c);
        check("$name: a rolled back insert is gone", rows($c, "SELECT COUNT(*) FROM $t WHERE id = 9"), [['0']]);
        $upd = odbc_prepare($c, "UPDATE $t SET name = ? WHERE id = ?");
        odbc_execute($upd, ['kept', 1]);
        check("$name: odbc_num_rows of the update", odbc_num_rows($upd), 1);
        odbc_commit($c);
        check("$name: a committed update is seen by another connection",
              rows($other, "SELECT name FROM $t WHERE id = 1"), [['kept']]);
        odbc_autocommit($c, true);

        $tables = [];
        $r = odbc_tables($c, null, null, fold($name, $t), 'TABLE');
        while ($row = odbc_fetch_array($r)) $tables[] = $row['TABLE_NAME'];
        check("$name: odbc_tables finds the table", $tables, [fold($name, $t)]);
        $cols = [];
        $r = odbc_columns($c, null, null, fold($name, $t), '%');
        while ($row = odbc_fetch_array($r)) $cols[] = $row['COLUMN_NAME'] . ':' . $row['DATA_TYPE'];
        // PHP opens an ODBC 2 environment: a date column is SQL_DATE (9).
        check("$name: odbc_columns lists the columns and their types", $cols,
              array_map(fn($p) => fold($name, $p[0]) . ':' . $p[1],
                        [['id', 4], ['name', 12], ['amount', $name === 'PostgreSQL' ? 2 : 3],
                         ['ratio', 8], ['born', 9]]));
    } finally {
        odbc_exec($other, "DROP TABLE $t");
        odbc_close($other);
        odbc_close($c);
    }
}

foreach (explode("\n", trim($sources)) as $line) {
    if ($line === '') continue;
    [$name, $cs] = explode("\t", $line, 2);
    exercise($name, $cs);
}
exit($failures ? 1 : 0);
