#!/usr/bin/ruby
# Ruby's ruby-odbc (Debian's ruby-odbc) against the built driver on each
# database with_sources.sh found (H2, PostgreSQL, MariaDB): drvconnect,
# statements with parameters (Integer, Float, String, nil, and a String for
# columns that are not text), a transaction rolled back and one committed
# (seen from a second connection), tables and columns.
#
# Usage: with_sources.sh DRIVER_LIBRARY LIBJVM JVM_OPTIONS ruby ruby_odbc.rb
# Exits 77 (skipped) when ruby-odbc is not installed. Debian's ruby-odbc
# loads the driver manager itself at run time, and finds its functions only
# when libodbc.so.2 is loaded before it (the test preloads it).
begin
  require 'odbc_utf8' # text as UTF-8, through the wide calls
rescue LoadError => e
  puts "skipped: ruby-odbc is not installed (#{e.message}; Debian's ruby-odbc)"
  exit 77
end
sources = ENV['STVN_SOURCES']
unless sources
  warn "run through tests/clients/with_sources.sh DRIVER_LIBRARY LIBJVM JVM_OPTIONS ruby #{$0}"
  exit 2
end

$failures = 0
def check(what, got, want)
  if got == want
    puts "ok: #{what}"
  else
    puts "FAILED: #{what}: got #{got.inspect[0, 300]}, want #{want.inspect[0, 300]}"
    $failures += 1
  end
end

# A statement's rows; the statement is dropped.
def all(stmt)
  stmt.fetch_all || []
ensure
  stmt.drop
end

def fold(name, id)
  name == 'H2' ? id.upcase : id
end

def exercise(name, cs)
  t = "rbt#{Process.pid}"
  db = ODBC::Database.new.drvconnect(cs)
  other = ODBC::Database.new.drvconnect(cs)
  db.do("CREATE TABLE #{t} (id INT PRIMARY KEY, name VARCHAR(40), amount DECIMAL(10,2), born DATE)")
  begin
    ins = db.prepare("INSERT INTO #{t} VALUES (?, ?, ?, ?)")
    ins.execute(1, "caf\u00e9", 12.5, '2024-02-29')
    ins.execute(2, nil, nil, nil)
    ins.execute('3', 'three', '-1.25', '1999-12-31')
    ins.drop
    rows = all(db.run("SELECT id, name, amount, born FROM #{t} ORDER BY id"))
    check("#{name}: rows inserted with parameters",
          rows.map { |r| r.map { |v| v.nil? ? nil : v.to_s } },
          [['1', "caf\u00e9", '12.50', '2024-02-29'], ['2', nil, nil, nil], ['3', 'three', '-1.25', '1999-12-31']])
    check("#{name}: parameters in the WHERE clause",
          all(db.run("SELECT name FROM #{t} WHERE id = ? AND amount < ?", 3, 0)), [['three']])

    db.autocommit = false
    db.do("INSERT INTO #{t} (id, name) VALUES (?, ?)", 9, 'rolled back')
    db.rollback
    check("#{name}: a rolled back insert is gone", all(db.run("SELECT COUNT(*) FROM #{t} WHERE id = 9"))[0][0].to_i, 0)
    db.do("UPDATE #{t} SET name = ? WHERE id = ?", 'kept', 1)
    db.commit
    check("#{name}: a committed update is seen by another connection",
          all(other.run("SELECT name FROM #{t} WHERE id = 1")), [['kept']])
    db.autocommit = true

    stored = fold(name, t)
    tables = all(db.tables(stored)).map { |r| r[2] }
    check("#{name}: tables finds the table", tables, [stored])
    cols = all(db.columns(stored)).map { |r| [r[3], r[4].to_i] }
    check("#{name}: columns lists the columns and their types", cols,
          [['id', 4], ['name', 12], ['amount', name == 'PostgreSQL' ? 2 : 3], ['born', 91]].map { |c, ty| [fold(name, c), ty] })
  rescue ODBC::Error => e
    puts "FAILED: #{name}: #{e.message}"
    $failures += 1
  ensure
    other.do("DROP TABLE #{t}")
    other.disconnect
    db.rollback rescue nil
    db.disconnect
  end
end

sources.each_line do |line|
  next if line.strip.empty?
  name, cs = line.chomp.split("\t", 2)
  exercise(name, cs)
end
exit($failures.zero? ? 0 : 1)
