#!/usr/bin/perl
# Perl DBI (DBD::ODBC) calling procedures with bind_param_inout through the
# built driver: HSQLDB's SQL procedure (embedded) and, on the servers that
# with_sources.sh found, PostgreSQL's and MariaDB's ({call} of a
# procedure), each with IN, OUT and INOUT parameters of integer, text,
# numeric and timestamp types. DBD::ODBC binds every parameter of
# bind_param_inout as input/output, the OUT ones with an undefined (NULL)
# value.
#
# Usage: with_sources.sh DRIVER_LIBRARY LIBJVM JVM_OPTIONS perl dbi_out_params.pl
# Exits 77 (skipped) when DBI or DBD::ODBC is not installed.
use strict;
use warnings;
use FindBin;
use lib $FindBin::Bin;
use StvnClients;

require_dbi();

sub call_proc {
    my ($name, $dbh, $call) = @_;
    my $sth = $dbh->prepare($call);
    my ($a, $b, $c, $d, $e) = (41, undef, 'hi', undef, undef);
    $sth->bind_param(1, $a, { TYPE => DBI::SQL_INTEGER() });
    $sth->bind_param_inout(2, \$b, 20, { TYPE => DBI::SQL_INTEGER() });
    $sth->bind_param_inout(3, \$c, 40, { TYPE => DBI::SQL_VARCHAR() });
    $sth->bind_param_inout(4, \$d, 40, { TYPE => DBI::SQL_NUMERIC() });
    $sth->bind_param_inout(5, \$e, 40, { TYPE => DBI::SQL_TYPE_TIMESTAMP() });
    $sth->execute;
    check("$name: OUT integer", $b, 42);
    check("$name: INOUT text", $c, 'hi!');
    check("$name: OUT numeric", defined $d ? $d + 0 : undef, 10.25);
    check("$name: OUT timestamp", defined $e ? substr($e, 0, 19) : undef, '2021-03-14 02:30:41');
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
    print "skipped: HSQLDB cases: $hsqldb is not installed (package libhsqldb-java)\n";
}

# H2 has no procedures with OUT parameters.
my %procedure = (
    PostgreSQL => "CREATE PROCEDURE pg_temp.%PROC%(IN a INTEGER, OUT b INTEGER, INOUT c TEXT, OUT d NUMERIC, "
        . "OUT e TIMESTAMP) LANGUAGE plpgsql AS \$\$ BEGIN b := a + 1; c := c || '!'; d := (a / 4.0)::NUMERIC(10,2); "
        . "e := TIMESTAMP '2021-03-14 02:30:00' + a * INTERVAL '1 second'; END \$\$",
    MariaDB => "CREATE PROCEDURE %PROC%(IN a INTEGER, OUT b INTEGER, INOUT c VARCHAR(40), OUT d DECIMAL(10,2), "
        . "OUT e DATETIME) BEGIN SET b = a + 1; SET c = CONCAT(c, '!'); SET d = a / 4; "
        . "SET e = TIMESTAMPADD(SECOND, a, TIMESTAMP '2021-03-14 02:30:00'); END",
);
for my $source (sources()) {
    my ($name, $cs) = @$source;
    next unless $procedure{$name};
    my $proc = "dbiproc$$";
    my $dbh = DBI->connect("dbi:ODBC:$cs", undef, undef, { RaiseError => 1, PrintError => 0, AutoCommit => 1 });
    (my $create = $procedure{$name}) =~ s/%PROC%/$proc/;
    $dbh->do($create);
    my $qualified = $name eq 'PostgreSQL' ? "pg_temp.$proc" : $proc;
    eval { call_proc($name, $dbh, "{call $qualified(?, ?, ?, ?, ?)}"); 1 } or check("$name: no error", $@, '');
    $dbh->do("DROP PROCEDURE $proc") if $name eq 'MariaDB';
    $dbh->disconnect;
}

exit(failures() ? 1 : 0);
