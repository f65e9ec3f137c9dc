// Every scalar function SQLGetInfo advertises runs, written as the ODBC
// escape {fn ...}, on each database: the string, numeric, time/date, system
// and conversion masks, and every interval of TIMESTAMPADD and
// TIMESTAMPDIFF. A function the JDBC driver names but cannot run must not be
// advertised. H2, HSQLDB, Derby and SQLite run embedded; PostgreSQL and
// MariaDB when their servers are reachable.
#include "odbc/support/rows.h"
#include "odbc/support/session.h"

#include <unistd.h>

#include <string>
#include <vector>

using namespace stvn_test;

namespace {

// Runs a one-row SELECT for each scalar function a database's driver advertises and collects the
// calls that fail. The test parameter is an index into the database list, which supplies the
// connection and the FROM clause that each SELECT needs. The test reads each SQLGetInfo function
// mask, runs the sample call for each bit set, and clears that bit, so a bit left over is one the
// tables don't know. The two interval masks are then walked in the same way with generated
// TIMESTAMPADD and TIMESTAMPDIFF calls. All calls share one statement handle, so each must close
// its cursor before the next.
class EscapeFunctionsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    DriverSettings s;
    // A Java VM takes its options once, at start, so they have to be in place before the first
    // test connects. The Derby property keeps its error log out of the working directory, and the
    // library path is where Java looks for native JNI libraries.
    s.jvmoptions = std::string(TEST_JVM_OPTIONS) +
                   " -Dderby.stream.error.file=/dev/null -Djava.library.path=/usr/lib/x86_64-linux-gnu/jni";
    write_ini_files(s);
  }
};
// Registered during static initialisation, so SetUp runs before any test; googletest takes
// ownership of the object and deletes it.
const auto *g_env = ::testing::AddGlobalTestEnvironment(new EscapeFunctionsEnvironment);

// Pairs one bit of an SQLGetInfo mask with a call that exercises it. Only success is checked,
// never the value returned, so the arguments just need to be valid on every database that
// advertises the function.
struct Sample {
  SQLUINTEGER bit;
  const char *call;  // the text inside {fn ...}
};

const Sample STRING[] = {
    {SQL_FN_STR_ASCII, "ASCII('a')"},
    {SQL_FN_STR_BIT_LENGTH, "BIT_LENGTH('a')"},
    {SQL_FN_STR_CHAR, "CHAR(65)"},
    {SQL_FN_STR_CHAR_LENGTH, "CHAR_LENGTH('ab')"},
    {SQL_FN_STR_CHARACTER_LENGTH, "CHARACTER_LENGTH('ab')"},
    {SQL_FN_STR_CONCAT, "CONCAT('a', 'b')"},
    {SQL_FN_STR_DIFFERENCE, "DIFFERENCE('ab', 'ac')"},
    {SQL_FN_STR_INSERT, "INSERT('abc', 2, 1, 'x')"},
    {SQL_FN_STR_LCASE, "LCASE('A')"},
    {SQL_FN_STR_LEFT, "LEFT('abc', 1)"},
    {SQL_FN_STR_LENGTH, "LENGTH('abc')"},
    {SQL_FN_STR_LOCATE, "LOCATE('b', 'abc')"},
    {SQL_FN_STR_LTRIM, "LTRIM(' a')"},
    {SQL_FN_STR_OCTET_LENGTH, "OCTET_LENGTH('a')"},
    {SQL_FN_STR_POSITION, "POSITION('b' IN 'abc')"},
    {SQL_FN_STR_REPEAT, "REPEAT('a', 2)"},
    {SQL_FN_STR_REPLACE, "REPLACE('abc', 'b', 'x')"},
    {SQL_FN_STR_RIGHT, "RIGHT('abc', 1)"},
    {SQL_FN_STR_RTRIM, "RTRIM('a ')"},
    {SQL_FN_STR_SOUNDEX, "SOUNDEX('ab')"},
    {SQL_FN_STR_SPACE, "SPACE(2)"},
    {SQL_FN_STR_SUBSTRING, "SUBSTRING('abc', 2, 1)"},
    {SQL_FN_STR_UCASE, "UCASE('a')"},
};

const Sample NUMERIC[] = {
    {SQL_FN_NUM_ABS, "ABS(-1)"},         {SQL_FN_NUM_ACOS, "ACOS(1)"},
    {SQL_FN_NUM_ASIN, "ASIN(0)"},        {SQL_FN_NUM_ATAN, "ATAN(0)"},
    {SQL_FN_NUM_ATAN2, "ATAN2(1, 1)"},   {SQL_FN_NUM_CEILING, "CEILING(1.5)"},
    {SQL_FN_NUM_COS, "COS(0)"},          {SQL_FN_NUM_COT, "COT(1)"},
    {SQL_FN_NUM_DEGREES, "DEGREES(1)"},  {SQL_FN_NUM_EXP, "EXP(0)"},
    {SQL_FN_NUM_FLOOR, "FLOOR(1.5)"},    {SQL_FN_NUM_LOG, "LOG(2)"},
    {SQL_FN_NUM_LOG10, "LOG10(10)"},     {SQL_FN_NUM_MOD, "MOD(5, 2)"},
    {SQL_FN_NUM_PI, "PI()"},             {SQL_FN_NUM_POWER, "POWER(2, 3)"},
    {SQL_FN_NUM_RADIANS, "RADIANS(1)"},  {SQL_FN_NUM_RAND, "RAND(1)"},
    {SQL_FN_NUM_ROUND, "ROUND(1.5, 0)"}, {SQL_FN_NUM_SIGN, "SIGN(-2)"},
    {SQL_FN_NUM_SIN, "SIN(0)"},          {SQL_FN_NUM_SQRT, "SQRT(4)"},
    {SQL_FN_NUM_TAN, "TAN(0)"},          {SQL_FN_NUM_TRUNCATE, "TRUNCATE(1.5, 0)"},
};

// The name inside the escape can differ from that of the constant: DBNAME is called as DATABASE()
// and USERNAME as USER().
const Sample SYSTEM[] = {
    {SQL_FN_SYS_DBNAME, "DATABASE()"},
    {SQL_FN_SYS_IFNULL, "IFNULL(NULL, 1)"},
    {SQL_FN_SYS_USERNAME, "USER()"},
};

// Macros, so that adjacent literals join at compile time: "HOUR(" TS ")" becomes HOUR({ts
// '2024-02-29 13:14:15'}), one escape nested in another. The namespace does not confine them; an
// identifier TS, D or T further down would be replaced too.
#define TS "{ts '2024-02-29 13:14:15'}"
#define D "{d '2024-02-29'}"
#define T "{t '13:14:15'}"
const Sample TIMEDATE[] = {
    {SQL_FN_TD_CURRENT_DATE, "CURRENT_DATE()"},
    {SQL_FN_TD_CURRENT_TIME, "CURRENT_TIME()"},
    {SQL_FN_TD_CURRENT_TIMESTAMP, "CURRENT_TIMESTAMP()"},
    {SQL_FN_TD_CURDATE, "CURDATE()"},
    {SQL_FN_TD_CURTIME, "CURTIME()"},
    {SQL_FN_TD_DAYNAME, "DAYNAME(" D ")"},
    {SQL_FN_TD_DAYOFMONTH, "DAYOFMONTH(" D ")"},
    {SQL_FN_TD_DAYOFWEEK, "DAYOFWEEK(" D ")"},
    {SQL_FN_TD_DAYOFYEAR, "DAYOFYEAR(" D ")"},
    {SQL_FN_TD_EXTRACT, "EXTRACT(YEAR FROM " D ")"},
    {SQL_FN_TD_HOUR, "HOUR(" TS ")"},
    {SQL_FN_TD_MINUTE, "MINUTE(" TS ")"},
    {SQL_FN_TD_MONTH, "MONTH(" D ")"},
    {SQL_FN_TD_MONTHNAME, "MONTHNAME(" D ")"},
    {SQL_FN_TD_NOW, "NOW()"},
    {SQL_FN_TD_QUARTER, "QUARTER(" D ")"},
    {SQL_FN_TD_SECOND, "SECOND(" TS ")"},
    {SQL_FN_TD_TIMESTAMPADD, "TIMESTAMPADD(SQL_TSI_DAY, 1, " TS ")"},
    {SQL_FN_TD_TIMESTAMPDIFF, "TIMESTAMPDIFF(SQL_TSI_DAY, " TS ", {ts '2024-03-02 13:14:15'})"},
    {SQL_FN_TD_WEEK, "WEEK(" D ")"},
    {SQL_FN_TD_YEAR, "YEAR(" D ")"},
};

const Sample CONVERT[] = {
    {SQL_FN_CVT_CONVERT, "CONVERT('12', SQL_INTEGER)"},
    {SQL_FN_CVT_CAST, "CAST('12' AS INTEGER)"},
};

// One table serves both interval masks; the name is spliced into the call text as its first
// argument.
const struct {
  SQLUINTEGER bit;
  const char *name;
} INTERVALS[] = {
    {SQL_FN_TSI_FRAC_SECOND, "SQL_TSI_FRAC_SECOND"}, {SQL_FN_TSI_SECOND, "SQL_TSI_SECOND"},
    {SQL_FN_TSI_MINUTE, "SQL_TSI_MINUTE"},           {SQL_FN_TSI_HOUR, "SQL_TSI_HOUR"},
    {SQL_FN_TSI_DAY, "SQL_TSI_DAY"},                 {SQL_FN_TSI_WEEK, "SQL_TSI_WEEK"},
    {SQL_FN_TSI_MONTH, "SQL_TSI_MONTH"},             {SQL_FN_TSI_QUARTER, "SQL_TSI_QUARTER"},
    {SQL_FN_TSI_YEAR, "SQL_TSI_YEAR"},
};

struct Database {
  const char *name;
  std::string connection;  // empty: the PostgreSQL test database
  // Appended directly after the closing brace of the escape, so a non-empty value must begin with
  // a space.
  const char *from;        // what a one-row SELECT needs after its list
};

std::vector<Database> databases() {
  // The braces around the URL keep a semicolon inside it, as in Derby's ";create=true", from
  // ending the connection string attribute.
  auto jdbc = [](const char *cls, const char *jar, const char *url) {
    return driver_keyword() + "DRIVERCLASS=" + cls + ";CLASSPATH=" + jar + ";URL={" + url + "}";
  };
  return {
      {"H2", h2_database("escfn").connection, ""},
      {"HSQLDB", jdbc("org.hsqldb.jdbc.JDBCDriver", "/usr/share/java/hsqldb.jar", "jdbc:hsqldb:mem:escfn") + ";UID=SA",
       " FROM (VALUES(0))"},
      {"Derby", jdbc("org.apache.derby.jdbc.EmbeddedDriver", "/usr/share/java/derby.jar", "jdbc:derby:memory:escfn;create=true"),
       " FROM SYSIBM.SYSDUMMY1"},
      {"SQLite", jdbc("org.sqlite.JDBC", "/usr/share/java/sqlite-jdbc.jar", "jdbc:sqlite::memory:"), ""},
      {"PostgreSQL", "", ""},
      {"MariaDB", "", ""},
  };
}

class EscapeFunctions : public ::testing::TestWithParam<size_t> {};

SQLUINTEGER info32(SQLHDBC dbc, SQLUSMALLINT what) {
  // Stays 0 if the call fails without writing it: the failure is recorded and the caller goes on
  // as if nothing were advertised.
  SQLUINTEGER v = 0;
  EXPECT_ODBC_OK(SQLGetInfo(dbc, what, &v, sizeof v, nullptr), SQL_HANDLE_DBC, dbc);
  return v;
}

TEST_P(EscapeFunctions, EveryAdvertisedFunctionRuns) {
  const Database db = databases()[GetParam()];
  DbTarget t;
  // Both server databases have an empty connection string, so the name decides which one is meant.
  // An unreachable server skips the test; the embedded databases have no such way out.
  if (db.connection.empty()) {
    t = std::string(db.name) == "MariaDB" ? mariadb_database() : pg_database();
    if (!t.available) GTEST_SKIP() << t.skip_reason;
  } else {
    t.name = db.name;
    t.connection = db.connection;
  }
  Session s;
  ASSERT_TRUE(s.open(t)) << s.error;
  SQLHSTMT h = s.statement();

  std::vector<std::string> failed;
  size_t ran = 0;
  auto run = [&](const std::string &call) {
    const std::string sql = "SELECT {fn " + call + "}" + db.from;
    ++ran;
    SQLRETURN rc = SQLExecDirect(h, sql_text(sql), SQL_NTS);
    // The fetch is part of the check, since a database may evaluate the expression only when the
    // row is read. SQL_NO_DATA counts as a failure too.
    if (SQL_SUCCEEDED(rc)) rc = SQLFetch(h);
    // The diagnostics are read before SQLFreeStmt, because the next ODBC call on the handle
    // discards them.
    if (!SQL_SUCCEEDED(rc)) failed.push_back(sql + ": " + stmt_diag(h));
    SQLFreeStmt(h, SQL_CLOSE);
  };
  const struct {
    SQLUSMALLINT info;
    const char *name;
    const Sample *samples;
    size_t count;
  } masks[] = {
      {SQL_STRING_FUNCTIONS, "SQL_STRING_FUNCTIONS", STRING, std::size(STRING)},
      {SQL_NUMERIC_FUNCTIONS, "SQL_NUMERIC_FUNCTIONS", NUMERIC, std::size(NUMERIC)},
      {SQL_SYSTEM_FUNCTIONS, "SQL_SYSTEM_FUNCTIONS", SYSTEM, std::size(SYSTEM)},
      {SQL_TIMEDATE_FUNCTIONS, "SQL_TIMEDATE_FUNCTIONS", TIMEDATE, std::size(TIMEDATE)},
      {SQL_CONVERT_FUNCTIONS, "SQL_CONVERT_FUNCTIONS", CONVERT, std::size(CONVERT)},
  };
  for (const auto &m : masks) {
    SQLUINTEGER mask = info32(s.dbc(), m.info);
    for (size_t i = 0; i < m.count; ++i) {
      if (!(mask & m.samples[i].bit)) continue;
      // With a system mask of 5 (IFNULL 4, USERNAME 1), DATABASE() is skipped, IFNULL leaves 1 and
      // USER() leaves 0. A function newly advertised without a sample leaves its bit set and fails
      // the check after the loop.
      mask &= ~m.samples[i].bit;
      run(m.samples[i].call);
    }
    EXPECT_EQ(mask, 0u) << m.name << " advertises bits this test has no call for";
  }
  const SQLUINTEGER add = info32(s.dbc(), SQL_TIMEDATE_ADD_INTERVALS);
  const SQLUINTEGER diff = info32(s.dbc(), SQL_TIMEDATE_DIFF_INTERVALS);
  for (const auto &iv : INTERVALS) {
    if (add & iv.bit) run(std::string("TIMESTAMPADD(") + iv.name + ", 1, " TS ")");
    // The two timestamps lie 367 days, one hour, one minute and one second apart, so the
    // difference is non-zero in every interval from seconds to years.
    if (diff & iv.bit) run(std::string("TIMESTAMPDIFF(") + iv.name + ", " TS ", {ts '2025-03-02 14:15:16'})");
  }
  std::string all;
  // Failures are gathered and reported together, so one run shows every broken call of a database.
  for (const std::string &f : failed) all += "\n  " + f;
  EXPECT_TRUE(failed.empty()) << failed.size() << " of " << ran << " advertised calls failed on " << db.name << ":"
                              << all;
}

// The upper bound is exclusive: indexes 0 to 5 match the six entries of databases() and must
// change with them. The entry's name becomes part of the test name, so it has to be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Databases, EscapeFunctions, ::testing::Range<size_t>(0, 6),
                         [](const ::testing::TestParamInfo<size_t> &i) { return std::string(databases()[i.param].name); });

}  // namespace
