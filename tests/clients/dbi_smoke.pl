#!/usr/bin/perl
# Perl DBI (DBD::ODBC) against the built driver and the embedded H2
# database: connect, create, insert with parameters, select, table_info,
# column_info, primary_key_info, commit and rollback.
#
# Usage: dbi_smoke.pl DRIVER_LIBRARY LIBJVM [JVM_OPTIONS]
# Exits 77 (skipped) when DBI or DBD::ODBC is not installed.
use strict;
use warnings;
use File::Temp qw(tempdir);

my ($driver, $libjvm, $jvm_options) = @ARGV;
die "usage: $0 DRIVER_LIBRARY LIBJVM [JVM_OPTIONS]\n" unless $libjvm;

my $dir = tempdir("stvn-dbi-XXXXXX", TMPDIR => 1, CLEANUP => 1);
open(my $ini, '>', "$dir/odbcinst.ini") or die "$dir/odbcinst.ini: $!";
print $ini "[Tindrel Stelvane]\nDriver = $driver\nJVMPATH = $libjvm\n";
print $ini "JVMOPTIONS = $jvm_options\n" if $jvm_options;
close $ini;
open(my $odbc, '>', "$dir/odbc.ini") or die; close $odbc;
$ENV{ODBCSYSINI} = $dir;
$ENV{ODBCINSTINI} = "odbcinst.ini";
$ENV{ODBCINI} = "$dir/odbc.ini";
delete @ENV{qw(JVM_HOME JVM_OPTIONS)};

unless (eval { require DBI; require DBD::ODBC; 1 }) {
    print "skipped: DBI or DBD::ODBC is not installed (Debian's libdbd-odbc-perl)\n";
    exit 77;
}

my $failures = 0;
sub check {
    my ($what, $got, $want) = @_;
    $got = defined $got ? $got : '<undef>';
    if ($got eq $want) { print "ok: $what\n"; }
    else { print "FAILED: $what: got '$got', want '$want'\n"; $failures++; }
}

my $dsn = "dbi:ODBC:DRIVER={Tindrel Stelvane};DRIVERCLASS=org.h2.Driver;"
        . "CLASSPATH=/usr/share/java/h2.jar;URL={jdbc:h2:mem:dbismoke;DB_CLOSE_DELAY=-1}";
my $dbh = DBI->connect($dsn, 'sa', '', { RaiseError => 1, PrintError => 0, AutoCommit => 0 });
$dbh->do("CREATE TABLE DBI_T (ID INT PRIMARY KEY, NAME VARCHAR(40), PRICE DECIMAL(10,2), BORN DATE)");
$dbh->commit;

my $ins = $dbh->prepare("INSERT INTO DBI_T VALUES (?, ?, ?, ?)");
$ins->execute(1, 'one', '1.50', '2024-01-02');
$ins->execute(2, 'two', '-2.25', '1999-12-31');
$ins->execute(3, undef, undef, undef);
$dbh->commit;

my $rows = $dbh->selectall_arrayref("SELECT ID, NAME, PRICE, BORN FROM DBI_T ORDER BY ID");
check("select returns the rows inserted with parameters",
      join('|', map { join(',', map { defined $_ ? $_ : 'NULL' } @$_) } @$rows),
      "1,one,1.50,2024-01-02|2,two,-2.25,1999-12-31|3,NULL,NULL,NULL");
my ($name) = $dbh->selectrow_array("SELECT NAME FROM DBI_T WHERE ID = ?", undef, 2);
check("a parameter in the WHERE clause", $name, "two");

my $t = $dbh->table_info(undef, undef, 'DBI_T', 'TABLE')->fetchall_arrayref({});
check("table_info finds the table", join(',', map { $_->{TABLE_NAME} } @$t), "DBI_T");
my $c = $dbh->column_info(undef, undef, 'DBI_T', '%')->fetchall_arrayref({});
check("column_info lists the columns in order",
      join(',', map { "$_->{COLUMN_NAME}:$_->{ORDINAL_POSITION}" } @$c), "ID:1,NAME:2,PRICE:3,BORN:4");
check("column_info gives ODBC type codes", join(',', map { $_->{DATA_TYPE} } @$c), "4,12,3,91");
my @pk = $dbh->primary_key(undef, undef, 'DBI_T');
check("primary_key names the key", join(',', @pk), "ID");

$dbh->do("UPDATE DBI_T SET NAME = ? WHERE ID = ?", undef, 'uno', 1);
$dbh->rollback;
($name) = $dbh->selectrow_array("SELECT NAME FROM DBI_T WHERE ID = 1");
check("rollback undoes the update", $name, "one");
my $n = $dbh->do("UPDATE DBI_T SET NAME = ? WHERE ID = ?", undef, 'uno', 1);
check("do() returns the row count", $n, 1);
$dbh->commit;
my $other = DBI->connect($dsn, 'sa', '', { RaiseError => 1, PrintError => 0, AutoCommit => 1 });
($name) = $other->selectrow_array("SELECT NAME FROM DBI_T WHERE ID = 1");
check("commit makes the change visible to another connection", $name, "uno");
$other->do("DROP TABLE DBI_T");
$other->disconnect;
$dbh->disconnect;
exit($failures ? 1 : 0);
