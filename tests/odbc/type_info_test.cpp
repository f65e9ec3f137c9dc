// A table made the way schema tools and Perl DBI's type_info make one: for
// each ODBC type, the first row SQLGetTypeInfo answers, its CREATE_PARAMS
// filled in; then a row written through parameters sized by the same
// answers (as pyodbc sizes a timestamp by COLUMN_SIZE) and read back. On
// every database the table must take the values whole: a small integer, a
// bounded text, a long text beyond any default length, and a timestamp with
// microseconds.
#include "odbc/support/session.h"

#include <sys/stat.h>

#include <cstring>

using namespace stvn_test;

namespace {

// googletest runs SetUp once, before the first test, so the driver's settings are written before a
// connection is opened.
class TypeInfoEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    DriverSettings s;
    // JVM options count only when the VM is created, so they go into the settings up front. The
    // Derby property sends its error log to /dev/null instead of a derby.log in the working
    // directory.
    s.jvmoptions = std::string(TEST_JVM_OPTIONS) +
                   " -Dderby.stream.error.file=/dev/null -Djava.library.path=/usr/lib/x86_64-linux-gnu/jni";
    write_ini_files(s);
  }
};
// Registered during static initialization, before main runs the tests. googletest takes ownership
// of the object, so nothing here deletes it.
const auto *g_env = ::testing::AddGlobalTestEnvironment(new TypeInfoEnvironment);

// Builds a target from a jar path, driver class and URL. The URL stands in braces because it may
// hold a semicolon, as Derby's ";create=true" does, which would otherwise end the keyword's value.
// An empty user leaves UID out altogether.
DbTarget embedded(const char *name, const char *jar, const char *driver_class, const char *url,
                  const char *user = "") {
  DbTarget t;
  t.name = name;
  t.connection = driver_keyword() + "DRIVERCLASS=" + driver_class + ";CLASSPATH=" + jar + ";URL={" + url + "}" +
                 (*user ? std::string(";UID=") + user : "");
  struct stat st;
  // A missing jar marks the target unavailable with a reason, and the tests pass over it instead
  // of failing.
  if (stat(jar, &st) != 0) {
    t.available = false;
    t.skip_reason = std::string(jar) + " is not installed";
  }
  return t;
}

std::vector<DbTarget> targets() {
  return {h2_database("typeinfo"),
          embedded("HSQLDB", "/usr/share/java/hsqldb.jar", "org.hsqldb.jdbc.JDBCDriver", "jdbc:hsqldb:mem:typeinfo", "SA"),
          embedded("Derby", "/usr/share/java/derby.jar", "org.apache.derby.jdbc.EmbeddedDriver",
                   "jdbc:derby:memory:typeinfo;create=true"),
          embedded("SQLite", "/usr/share/java/sqlite-jdbc.jar", "org.sqlite.JDBC", "jdbc:sqlite::memory:"),
          pg_database(), mariadb_database()};
}

// What first_row keeps of one answer. An empty name means no row was fetched; a NULL size is
// stored as 0 and NULL parameters as an empty string.
struct FirstRow {
  std::string name, params;
  SQLLEN size = 0;
};

// Asks on a statement of its own and reads only the first row: column 1 is TYPE_NAME, 3
// COLUMN_SIZE and 6 CREATE_PARAMS, taken in ascending order as SQLGetData may require. ASSERT
// macros need a void function, so a failure is recorded with EXPECT and the caller checks for an
// empty name.
FirstRow first_row(SQLHDBC dbc, SQLSMALLINT type) {
  SQLHSTMT h = nullptr;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h);
  FirstRow r;
  EXPECT_EQ(SQLGetTypeInfo(h, type), SQL_SUCCESS) << stmt_diag(h);
  if (SQLFetch(h) == SQL_SUCCESS) {
    char text[256] = "";
    SQLLEN ind = 0;
    SQLGetData(h, 1, SQL_C_CHAR, text, sizeof text, &ind);
    r.name = text;
    SQLINTEGER size = 0;
    SQLGetData(h, 3, SQL_C_SLONG, &size, 0, &ind);
    r.size = ind == SQL_NULL_DATA ? 0 : size;
    // The buffer still holds the type name; clearing it keeps that from passing for the parameters
    // if the next read writes nothing.
    text[0] = 0;
    SQLGetData(h, 6, SQL_C_CHAR, text, sizeof text, &ind);
    r.params = ind == SQL_NULL_DATA ? "" : text;
  }
  SQLFreeHandle(SQL_HANDLE_STMT, h);
  return r;
}

// The column definition: the type's name with its parameters filled in.
std::string declared(const FirstRow &r) {
  std::string p;
  // The match is on the exact text, and any other wording leaves the name bare. "varchar" with
  // "length" becomes varchar(40), the size parameter 2 is bound with; (12,2) leaves ten integer
  // digits, enough for -1234; (6) keeps microseconds.
  if (r.params == "length" || r.params == "max length") p = "(40)";
  else if (r.params == "precision,scale") p = "(12,2)";
  else if (r.params == "scale") p = "(6)";
  return r.name + p;
}

TEST(TypeInfo, FirstRowsMakeATableThatKeepsTheValues) {
  for (const DbTarget &t : targets()) {
    SCOPED_TRACE(t.name);
    // Skips with continue, since GTEST_SKIP would leave the whole test and the remaining databases
    // with it.
    if (!t.available) {
      std::cout << "[ SKIPPED  ] " << t.name << ": " << t.skip_reason << "\n";
      continue;
    }
    Session s;
    ASSERT_TRUE(s.open(t)) << s.error;
    const FirstRow small = first_row(s.dbc(), SQL_SMALLINT), text = first_row(s.dbc(), SQL_VARCHAR),
                   long_text = first_row(s.dbc(), SQL_LONGVARCHAR), stamp = first_row(s.dbc(), SQL_TYPE_TIMESTAMP);
    for (const FirstRow *r : {&small, &text, &long_text, &stamp}) ASSERT_FALSE(r->name.empty());
    // A timestamp's size is that of its literal with the fraction.
    EXPECT_GE(stamp.size, 26) << stamp.name;
    if (t.name == "PostgreSQL") {
      EXPECT_EQ(small.name, "int2");
      EXPECT_EQ(text.name, "varchar");
      EXPECT_EQ(text.params, "length");
      EXPECT_EQ(long_text.name, "text");
      EXPECT_EQ(stamp.name, "timestamp");
    }
    const std::string table = "ti_made";
    SQLHSTMT h = s.statement();
    // The result is ignored because the table normally does not exist; the drop clears one left
    // behind on a database that outlives the process.
    SQLExecDirect(h, sql_text("DROP TABLE " + table), SQL_NTS);
    SQLFreeHandle(SQL_HANDLE_STMT, h);
    const std::string ddl = t.create_table + table + " (s " + declared(small) + ", v " + declared(text) + ", l " +
                            declared(long_text) + ", ts " + declared(stamp) + ")";
    s.run(ddl);
    if (t.name == "PostgreSQL") {
      h = s.statement();
      // Reads the column types back from PostgreSQL's own catalog. atttypmod carries the declared
      // length, and attnum > 0 leaves out the system columns.
      ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(
          h, sql_text("SELECT string_agg(format_type(atttypid, atttypmod), ', ' ORDER BY attnum) FROM pg_attribute "
                      "WHERE attrelid = '" + table + "'::regclass AND attnum > 0"),
          SQL_NTS)))
          << stmt_diag(h);
      ASSERT_EQ(SQLFetch(h), SQL_SUCCESS);
      char types[256] = "";
      SQLLEN ind = 0;
      SQLGetData(h, 1, SQL_C_CHAR, types, sizeof types, &ind);
      EXPECT_STREQ(types, "smallint, character varying(40), text, timestamp without time zone");
      SQLFreeHandle(SQL_HANDLE_STMT, h);
    }

    h = s.statement();
    ASSERT_TRUE(SQL_SUCCEEDED(SQLPrepare(h, sql_text("INSERT INTO " + table + " VALUES (?, ?, ?, ?)"), SQL_NTS)))
        << stmt_diag(h);
    SQLSMALLINT small_value = -1234;
    // The literal is split before the e because a hex escape takes every hex digit that follows,
    // so \x9fe would be read as one escape.
    char short_text[] = "Gr\xc3\xbc\xc3\x9f" "e";
    const std::string long_value(20000, 'x');
    // The fraction field counts nanoseconds, so 123456000 is .123456 seconds.
    SQL_TIMESTAMP_STRUCT ts = {2024, 2, 29, 12, 34, 56, 123456000};
    // Bound buffers and indicators are read at SQLExecute, not at binding, so these locals must
    // stay alive and unchanged until then.
    SQLLEN ind[4] = {0, SQL_NTS, SQL_NTS, 0};
    // Digits after the 19 characters and the point: a size of 26 gives 6, 29 gives 9, and 20 or
    // less gives 0.
    const SQLSMALLINT fraction_digits = static_cast<SQLSMALLINT>(stamp.size > 20 ? stamp.size - 20 : 0);
    SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_SSHORT, SQL_SMALLINT, 5, 0, &small_value, 0, &ind[0]);
    SQLBindParameter(h, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 40, 0, short_text, 0, &ind[1]);
    SQLBindParameter(h, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, long_value.size(), 0,
                     const_cast<char *>(long_value.c_str()), 0, &ind[2]);
    SQLBindParameter(h, 4, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, stamp.size, fraction_digits,
                     &ts, 0, &ind[3]);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(h))) << ddl << ": " << stmt_diag(h);
    SQLFreeHandle(SQL_HANDLE_STMT, h);

    h = s.statement();
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(h, sql_text("SELECT s, v, l, ts FROM " + table), SQL_NTS)))
        << stmt_diag(h);
    ASSERT_EQ(SQLFetch(h), SQL_SUCCESS) << stmt_diag(h);
    SQLSMALLINT got_small = 0;
    char got_text[64] = "";
    // Larger than the 20000 characters and their terminator, so one SQLGetData call can take the
    // whole value.
    std::string got_long(30000, '\0');
    SQL_TIMESTAMP_STRUCT got_ts = {};
    SQLLEN len = 0;
    EXPECT_TRUE(SQL_SUCCEEDED(SQLGetData(h, 1, SQL_C_SSHORT, &got_small, 0, &len)));
    EXPECT_EQ(got_small, small_value);
    EXPECT_TRUE(SQL_SUCCEEDED(SQLGetData(h, 2, SQL_C_CHAR, got_text, sizeof got_text, &len)));
    EXPECT_STREQ(got_text, short_text);
    EXPECT_TRUE(SQL_SUCCEEDED(SQLGetData(h, 3, SQL_C_CHAR, got_long.data(), got_long.size(), &len)));
    EXPECT_EQ(len, static_cast<SQLLEN>(long_value.size()));
    EXPECT_TRUE(SQL_SUCCEEDED(SQLGetData(h, 4, SQL_C_TYPE_TIMESTAMP, &got_ts, 0, &len))) << stmt_diag(h);
    EXPECT_EQ(got_ts.second, 56);
    // The fraction to the digits the type info promised.
    SQLUINTEGER kept = 123456000;
    // Integer division drops the digits beyond the promised ones, and the second loop restores the
    // scale. With 3 digits, 123456000 becomes 123 and then 123000000; with 6 it comes back
    // unchanged.
    for (SQLLEN d = fraction_digits; d < 9; ++d) kept = kept / 10;
    for (SQLLEN d = fraction_digits; d < 9; ++d) kept = kept * 10;
    EXPECT_EQ(got_ts.fraction, kept) << declared(stamp);
    SQLFreeHandle(SQL_HANDLE_STMT, h);
    s.run("DROP TABLE " + table);
  }
}

// ODBC's order: by DATA_TYPE, and no type that is not of its DATA_TYPE
// (PostgreSQL's arrays and OTHER types, some 390 of them, are not offered
// as long text).
TEST(TypeInfo, RowsComeByDataTypeWithoutTypesOfNoOdbcType) {
  for (const DbTarget &t : targets()) {
    SCOPED_TRACE(t.name);
    if (!t.available) continue;
    Session s;
    ASSERT_TRUE(s.open(t)) << s.error;
    SQLHSTMT h = s.statement();
    ASSERT_EQ(SQLGetTypeInfo(h, SQL_ALL_TYPES), SQL_SUCCESS) << stmt_diag(h);
    int rows = 0;
    // Starts at the lowest SQLSMALLINT so that the first row passes; ODBC type codes can be
    // negative, as SQL_LONGVARCHAR is.
    SQLSMALLINT last = -32768, type = 0;
    SQLLEN ind = 0;
    while (SQLFetch(h) == SQL_SUCCESS) {
      ++rows;
      ASSERT_TRUE(SQL_SUCCEEDED(SQLGetData(h, 2, SQL_C_SSHORT, &type, 0, &ind)));
      // Equal neighbours are allowed, since several types of a database can share one DATA_TYPE.
      EXPECT_GE(type, last);
      last = type;
    }
    // The loop ends on a fetch error just as on the end of the rows, so this lower bound catches a
    // result that breaks off early.
    EXPECT_GT(rows, 5);
    EXPECT_LT(rows, 80);
    SQLFreeHandle(SQL_HANDLE_STMT, h);
  }
}

}  // namespace
