#!/usr/bin/perl
# Perl DBI (DBD::ODBC) against the built driver on each database
# with_sources.sh found (H2, PostgreSQL, MariaDB): create, insert with
# parameters of each Perl kind (integers, floats, strings, undef) in
# DBD::ODBC's default binds and as SQL_VARCHAR into columns that are not
# text, select, table_info, column_info, primary_key, statistics_info,
# commit and rollback, and a table made from type_info's first row for
# SMALLINT, VARCHAR (with its CREATE_PARAMS), LONGVARCHAR, TYPE_TIMESTAMP
# and LONGVARBINARY that takes its values back unchanged (long ones read
# whole within LongReadLen).
#
# Usage: with_sources.sh DRIVER_LIBRARY LIBJVM JVM_OPTIONS perl dbi_smoke.pl
# Exits 77 (skipped) when DBI or DBD::ODBC is not installed.
use strict;
use warnings;
use FindBin;
use lib $FindBin::Bin;
use StvnClients;

require_dbi();

sub rows_text {
    my ($rows) = @_;
    return join('|', map { join(',', map { defined $_ ? $_ : 'NULL' } @$_) } @$rows);
}

# The value each CREATE_PARAMS name takes (the timestamp's scale is its
# fraction digits).
my %create_param = (length => 40, 'max length' => 40, scale => 6, precision => 6);
# What a person picks on PostgreSQL.
my %pg_pick = (SMALLINT => 'int2|smallint', VARCHAR => 'varchar', LONGVARCHAR => 'text',
               TYPE_TIMESTAMP => 'timestamp', LONGVARBINARY => 'bytea');

sub type_info_table {
    my ($name, $dbh) = @_;
    my @picked;
    for my $label (qw(SMALLINT VARCHAR LONGVARCHAR TYPE_TIMESTAMP LONGVARBINARY)) {
        my $code = DBI->can("SQL_$label")->();
        my $info = $dbh->type_info($code);
        unless ($info) { check("$name: type_info(SQL_$label) has a row", 'none', 'a row'); return; }
        my $type = $info->{TYPE_NAME};
        check("$name: type_info(SQL_$label) offers $type first", $type =~ /^($pg_pick{$label})$/i ? 1 : 0, 1)
            if $name eq 'PostgreSQL';
        if ($info->{CREATE_PARAMS}) {
            my @values = map { s/^\s+|\s+$//gr } split /,/, $info->{CREATE_PARAMS};
            $type .= '(' . join(',', map { $create_param{lc $_} // '?' } @values) . ')';
        }
        push @picked, $type;
    }
    print "ok: $name: type_info picks " . join(', ', @picked) . "\n";
    my $t = "dbitypes$$";
    # A run that failed halfway may have left the table of an earlier process
    # with this process id.
    eval { $dbh->do("DROP TABLE $t"); $dbh->commit; 1 } or $dbh->rollback;
    $dbh->do("CREATE TABLE $t (s $picked[0], v $picked[1], l $picked[2], t $picked[3], b $picked[4])");
    $dbh->commit;
    # Long values beyond the size the driver reports for unbounded data.
    my $long = 'lang ' x 3000;
    my $bytes = join('', map { chr($_ % 256) } 0 .. 19999);
    my $ins = $dbh->prepare("INSERT INTO $t VALUES (?, ?, ?, ?, ?)");
    $ins->bind_param(5, undef, DBI::SQL_LONGVARBINARY());
    $ins->execute(-7, 'short', $long, '2024-02-29 13:45:56.123456', $bytes);
    $dbh->commit;
    $dbh->{LongReadLen} = 100000;
    my $row = $dbh->selectall_arrayref("SELECT s, v, l, t, b FROM $t");
    check("$name: the table made from type_info takes a smallint, text, long text, a timestamp with "
          . "microseconds and long binary back unchanged", rows_text($row),
          rows_text([[-7, 'short', $long, '2024-02-29 13:45:56.123456', $bytes]]));
    $dbh->do("DROP TABLE $t");
    $dbh->commit;
}

sub exercise {
    my ($name, $cs) = @_;
    my $dsn = "dbi:ODBC:$cs";
    my $t = "dbismoke$$";
    my $dbh = DBI->connect($dsn, undef, undef, { RaiseError => 1, PrintError => 0, AutoCommit => 0 });
    my $other = DBI->connect($dsn, undef, undef, { RaiseError => 1, PrintError => 0, AutoCommit => 1 });
    eval { $other->do("DROP TABLE $t") };  # left by an earlier process of this id
    $dbh->do("CREATE TABLE $t (id INT PRIMARY KEY, name VARCHAR(40), price DECIMAL(10,2), born DATE, "
             . "ratio DOUBLE PRECISION)");
    $dbh->do("CREATE INDEX ${t}n ON $t (name)");
    $dbh->commit;
    my $ok = eval {
        # DBD::ODBC's default binds: numbers and text as Perl has them.
        my $ins = $dbh->prepare("INSERT INTO $t VALUES (?, ?, ?, ?, ?)");
        $ins->execute(1, 'one', '1.50', '2024-01-02', 0.25);
        $ins->execute(2, "zwei", -2.25, '1999-12-31', -1e3);
        $ins->execute(3, undef, undef, undef, undef);
        # Every value bound as SQL_VARCHAR, as applications that bind all
        # parameters as text do.
        $ins->bind_param($_, undef, DBI::SQL_VARCHAR()) for 1 .. 5;
        $ins->execute(4, 'four', '0.05', '2000-02-29', '1.5');
        $dbh->commit;
        check("$name: select returns the rows inserted with parameters",
              rows_text($dbh->selectall_arrayref("SELECT id, name, price, born, ratio FROM $t ORDER BY id")),
              "1,one,1.50,2024-01-02,0.25|2,zwei,-2.25,1999-12-31,-1000|3,NULL,NULL,NULL,NULL|4,four,0.05,2000-02-29,1.5");
        my ($v) = $dbh->selectrow_array("SELECT name FROM $t WHERE id = ?", undef, 2);
        check("$name: a parameter in the WHERE clause", $v, "zwei");

        my $stored = fold($name, $t);
        my $ti = $dbh->table_info(undef, undef, $stored, 'TABLE')->fetchall_arrayref({});
        check("$name: table_info finds the table", join(',', map { $_->{TABLE_NAME} } @$ti), $stored);
        # DBI's enumerations (DBD::ODBC passes no catalog where the data
        # source reports no catalog names, as PostgreSQL's does): the
        # list, no tables.
        my %schema = (H2 => 'PUBLIC', PostgreSQL => 'public');
        if ($schema{$name}) {
            my $rows = $dbh->table_info('', '%', '')->fetchall_arrayref({});
            my @names = map { $_->{TABLE_SCHEM} // '' } @$rows;
            my @tables = grep { defined $_->{TABLE_NAME} } @$rows;
            check("$name: table_info('', '%', '') lists the schemas",
                  scalar(grep { $_ eq $schema{$name} } @names) . ' ' . scalar(@tables), '1 0');
        }
        my $rows = $dbh->table_info('', '', '', '%')->fetchall_arrayref({});
        my @tables = grep { defined $_->{TABLE_NAME} } @$rows;
        check("$name: table_info('', '', '', '%') lists the table types",
              (scalar(grep { ($_->{TABLE_TYPE} // '') =~ /TABLE/ } @$rows) ? 1 : 0) . ' ' . scalar(@tables), '1 0');
        my $c = $dbh->column_info(undef, undef, $stored, '%')->fetchall_arrayref({});
        check("$name: column_info lists the columns in order",
              join(',', map { "$_->{COLUMN_NAME}:$_->{ORDINAL_POSITION}" } @$c),
              join(',', map { fold($name, $_->[0]) . ":$_->[1]" } [id => 1], [name => 2], [price => 3], [born => 4],
                   [ratio => 5]));
        check("$name: column_info gives ODBC type codes",
              join(',', map { $_->{DATA_TYPE} == 2 ? 3 : $_->{DATA_TYPE} } @$c[0 .. 3]), "4,12,3,91");
        check("$name: primary_key names the key", join(',', $dbh->primary_key(undef, undef, $stored)), fold($name, 'id'));
        # DBD::ODBC asks SQLStatistics for unique indexes here whatever
        # unique_only says (so it does with the databases' own drivers).
        my $s = $dbh->statistics_info(undef, undef, $stored, 1, 0)->fetchall_arrayref({});
        check("$name: statistics_info gives the key's unique index",
              join(',', map { "$_->{COLUMN_NAME}:$_->{NON_UNIQUE}" } grep { defined $_->{COLUMN_NAME} } @$s),
              fold($name, 'id') . ':0');

        $dbh->do("UPDATE $t SET name = ? WHERE id = ?", undef, 'uno', 1);
        $dbh->rollback;
        ($v) = $dbh->selectrow_array("SELECT name FROM $t WHERE id = 1");
        check("$name: rollback undoes the update", $v, "one");
        my $n = $dbh->do("UPDATE $t SET name = ? WHERE id = ?", undef, 'uno', 1);
        check("$name: do() returns the row count", $n, 1);
        $dbh->commit;
        ($v) = $other->selectrow_array("SELECT name FROM $t WHERE id = 1");
        check("$name: commit makes the change visible to another connection", $v, "uno");
        type_info_table($name, $dbh);
        1;
    };
    check("$name: no error", $@, '') unless $ok;
    eval { $dbh->rollback; };
    $dbh->disconnect;
    $other->do("DROP TABLE $t");
    $other->disconnect;
}

exercise(@$_) for sources();
exit(failures() ? 1 : 0);
