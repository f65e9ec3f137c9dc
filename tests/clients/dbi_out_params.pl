#!/usr/bin/perl
# Perl DBI (DBD::ODBC) calling procedures with bind_param_inout through the
# built driver: HSQLDB's SQL procedure and, when the server answers,
# PostgreSQL's (CALL), each with IN, OUT and INOUT parameters of integer,
# text, numeric and timestamp types. DBD::ODBC binds every parameter of
# bind_param_inout as input/output, the OUT ones with an undefined (NULL)
# value.
#
# Usage: dbi_out_params.pl DRIVER_LIBRARY LIBJVM [JVM_OPTIONS]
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
DBI->import(':sql_types');

my $failures = 0;
sub check {
    my ($what, $got, $want) = @_;
    $got = defined $got ? $got : '<undef>';
    if ($got eq $want) { print "ok: $what\n"; }
    else { print "FAILED: $what: got '$got', want '$want'\n"; $failures++; }
}

sub call_proc {
    my ($name, $dbh, $call) = @_;
    my $sth = $dbh->prepare($call);
    my ($a, $b, $c, $d, $e) = (41, undef, 'hi', undef, undef);
    $sth->bind_param(1, $a, { TYPE => SQL_INTEGER() });
    $sth->bind_param_inout(2, \$b, 20, { TYPE => SQL_INTEGER() });
    $sth->bind_param_inout(3, \$c, 40, { TYPE => SQL_VARCHAR() });
    $sth->bind_param_inout(4, \$d, 40, { TYPE => SQL_NUMERIC() });
    $sth->bind_param_inout(5, \$e, 40, { TYPE => SQL_TYPE_TIMESTAMP() });
    $sth->execute;
    check("$name: OUT integer", $b, 42);
    check("$name: INOUT text", $c, 'hi!');
    check("$name: OUT numeric", $d + 0, 10.25);
    check("$name: OUT timestamp", substr($e, 0, 19), '2021-03-14 02:30:41');
}

my $hsqldb = "/usr/share/java/hsqldb.jar";
if (-e $hsqldb) {
    my $dbh = DBI->connect("dbi:ODBC:DRIVER={Tindrel Stelvane};DRIVERCLASS=org.hsqldb.jdbc.JDBCDriver;"
                           . "CLASSPATH=$hsqldb;URL={jdbc:hsqldb:mem:dbiout}", 'SA', '',
                           { RaiseError => 1, PrintError => 0, AutoCommit => 1 });
    $dbh->do("CREATE PROCEDURE proc(IN a INTEGER, OUT b INTEGER, INOUT c VARCHAR(40), OUT d NUMERIC(10,2), "
             . "OUT e TIMESTAMP) BEGIN ATOMIC SET b = a + 1; SET c = c || '!'; SET d = CAST(a AS NUMERIC(10,2)) / 4; "
             . "SET e = TIMESTAMP '2021-03-14 02:30:00' + a SECOND; END");
    call_proc("HSQLDB", $dbh, "{call proc(?, ?, ?, ?, ?)}");
    $dbh->disconnect;
} else {
    print "skipped: HSQLDB ($hsqldb) is not installed\n";
}

my $pg_url = $ENV{STVN_PG_URL} || "jdbc:postgresql://127.0.0.1:5432/stvn";
my $pg = DBI->connect("dbi:ODBC:DRIVER={Tindrel Stelvane};DRIVERCLASS=org.postgresql.Driver;"
                      . "CLASSPATH=/usr/share/java/postgresql.jar;URL={$pg_url?escapeSyntaxCallMode=callIfNoReturn}",
                      $ENV{STVN_PG_USER} || 'stvn', $ENV{STVN_PG_PASSWORD} || 'stvn',
                      { RaiseError => 0, PrintError => 0, AutoCommit => 1 });
$pg->{RaiseError} = 1 if $pg;
if ($pg) {
    $pg->do("CREATE PROCEDURE pg_temp.proc(IN a INTEGER, OUT b INTEGER, INOUT c TEXT, OUT d NUMERIC, "
            . "OUT e TIMESTAMP) LANGUAGE plpgsql AS \$\$ BEGIN b := a + 1; c := c || '!'; d := (a / 4.0)::NUMERIC(10,2); "
            . "e := TIMESTAMP '2021-03-14 02:30:00' + a * INTERVAL '1 second'; END \$\$");
    call_proc("PostgreSQL", $pg, "{call pg_temp.proc(?, ?, ?, ?, ?)}");
    $pg->disconnect;
} else {
    print "skipped: PostgreSQL did not answer\n";
}

exit($failures ? 1 : 0);
