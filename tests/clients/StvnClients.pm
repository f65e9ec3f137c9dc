# What the Perl DBI client scripts share: the databases with_sources.sh
# found (STVN_SOURCES), the skip when DBD::ODBC is missing, and the checks.
package StvnClients;
use strict;
use warnings;
use Exporter 'import';
our @EXPORT = qw(sources require_dbi check failures fold);

# [[name, connection string], ...]; a usage note when the script was not
# started through with_sources.sh.
sub sources {
    die "run through tests/clients/with_sources.sh DRIVER_LIBRARY LIBJVM JVM_OPTIONS perl $0\n"
        unless defined $ENV{STVN_SOURCES};
    return map { [split /\t/, $_, 2] } grep { /\S/ } split /\n/, $ENV{STVN_SOURCES};
}

sub require_dbi {
    unless (eval { require DBI; require DBD::ODBC; 1 }) {
        print "skipped: DBI or DBD::ODBC is not installed (Debian's libdbd-odbc-perl)\n";
        exit 77;
    }
    DBI->import(':sql_types');
}

# How the database stores an unquoted name (catalog calls take that form).
sub fold {
    my ($name, $id) = @_;
    return $name eq 'H2' ? uc $id : $name eq 'PostgreSQL' ? lc $id : $id;
}

my $failures = 0;
sub failures { return $failures; }

sub check {
    my ($what, $got, $want) = @_;
    $got = defined $got ? $got : '<undef>';
    if ($got eq $want) { print "ok: $what\n"; }
    else {
        $got = substr($got, 0, 300) . '... (' . length($got) . ' characters)' if length($got) > 300;
        print "FAILED: $what: got '$got', want '$want'\n";
        $failures++;
    }
}

1;
