// The same smoke set on JDBC databases other than H2 and PostgreSQL, through
// unixODBC: Apache Derby embedded in memory and SQLite through xerial's
// driver. Connect; create a table with every type the database has; insert
// with parameters; read every value back; SQLTables and SQLColumns; a
// scrollable cursor asked of a database that may not have one; commit and
// rollback. Each database is skipped when its jar is not installed.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/fixture.h"

using namespace stvn_test;

namespace {

// A table of databases drives one parameterized fixture, so each test body runs once per database
// and takes what differs between them from its table entry. The fixture opens a connection and one
// statement handle, stmt_, which exec, text and count share; a cursor left open on it has to be
// closed before the next exec. The type test walks the column list in the same order to build its
// SQL, bind parameters and compare results, so position alone ties a value to its column. Tests
// create and drop their own tables, and the scrolling test allocates a second statement.
struct Column {
  const char *name;
  const char *ddl_type;
  SQLSMALLINT bind_type;  // SQL type the parameter is bound as (SQL_C_CHAR data)
  // For the binary types this is hex, two digits a byte, which the test decodes before binding.
  const char *value;      // text bound
  // Differs from value where the database changes the text: "ab" stored in a CHAR(5) comes back
  // padded with three spaces.
  const char *read_back;  // what SQLGetData(SQL_C_CHAR) gives
};

struct Database {
  const char *name;
  const char *jar;
  const char *driver_class;
  const char *url;
  const char *jvm_options;  // besides the test options
  // Chooses which outcome the scrollable cursor test expects.
  bool scrollable;          // has scroll-insensitive result sets
  std::vector<Column> columns;
};

// The values are picked to survive an exact text comparison: 1.5 and -0.25 have exact binary
// forms, while 9007199254740993 is 2^53 + 1, which a double cannot hold, so a BIGINT passed
// through a double would show up as a wrong last digit. The bytes c3 a9 are a two-byte UTF-8
// character.
const Database DATABASES[] = {
    {"Derby",
     "/usr/share/java/derby.jar",
     "org.apache.derby.jdbc.EmbeddedDriver",
     "jdbc:derby:memory:smoke;create=true",
     "-Dderby.stream.error.file=/dev/null",
     true,
     {
         {"C_SMALLINT", "SMALLINT", SQL_SMALLINT, "-12", "-12"},
         {"C_INTEGER", "INTEGER", SQL_INTEGER, "123456", "123456"},
         {"C_BIGINT", "BIGINT", SQL_BIGINT, "9007199254740993", "9007199254740993"},
         {"C_DECIMAL", "DECIMAL(10,2)", SQL_DECIMAL, "-1234.50", "-1234.50"},
         {"C_REAL", "REAL", SQL_REAL, "1.5", "1.5"},
         {"C_DOUBLE", "DOUBLE", SQL_DOUBLE, "-0.25", "-0.25"},
         {"C_CHAR", "CHAR(5)", SQL_CHAR, "ab", "ab   "},
         {"C_VARCHAR", "VARCHAR(20)", SQL_VARCHAR, "caf\xc3\xa9", "caf\xc3\xa9"},
         {"C_LONGVARCHAR", "LONG VARCHAR", SQL_LONGVARCHAR, "long text", "long text"},
         {"C_CLOB", "CLOB", SQL_LONGVARCHAR, "clob text", "clob text"},
         {"C_BOOLEAN", "BOOLEAN", SQL_BIT, "1", "1"},
         {"C_DATE", "DATE", SQL_TYPE_DATE, "2024-02-29", "2024-02-29"},
         {"C_TIME", "TIME", SQL_TYPE_TIME, "13:14:15", "13:14:15"},
         {"C_TIMESTAMP", "TIMESTAMP", SQL_TYPE_TIMESTAMP, "2024-02-29 13:14:15", "2024-02-29 13:14:15"},
         {"C_VARBINARY", "VARCHAR(8) FOR BIT DATA", SQL_VARBINARY, "0AFF", "0AFF"},
         {"C_BLOB", "BLOB", SQL_LONGVARBINARY, "DEADBEEF", "DEADBEEF"},
     }},
    {"SQLite",
     "/usr/share/java/sqlite-jdbc.jar",
     "org.sqlite.JDBC",
     "jdbc:sqlite::memory:",
     "-Djava.library.path=/usr/lib/x86_64-linux-gnu/jni",
     false,
     {
         {"C_INTEGER", "INTEGER", SQL_INTEGER, "123456", "123456"},
         {"C_BIGINT", "BIGINT", SQL_BIGINT, "9007199254740993", "9007199254740993"},
         {"C_REAL", "REAL", SQL_DOUBLE, "1.5", "1.5"},
         {"C_NUMERIC", "NUMERIC", SQL_NUMERIC, "42", "42"},
         {"C_TEXT", "TEXT", SQL_VARCHAR, "caf\xc3\xa9", "caf\xc3\xa9"},
         {"C_VARCHAR", "VARCHAR(20)", SQL_VARCHAR, "short", "short"},
         {"C_BLOB", "BLOB", SQL_VARBINARY, "0AFF", "0AFF"},
         {"C_BOOLEAN", "BOOLEAN", SQL_BIT, "1", "1"},
     }},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Database; without it a parameter would be printed as raw bytes.
void PrintTo(const Database &db, std::ostream *os) { *os << db.name; }

bool is_binary(const Column &c) { return c.bind_type == SQL_VARBINARY || c.bind_type == SQL_LONGVARBINARY; }

// GoogleTest runs TearDown even when SetUp skips or fails halfway, so the handles start null and
// each is released only if it was obtained.
class OtherDatabase : public ::testing::TestWithParam<Database> {
 protected:
  void SetUp() override {
    const Database &db = GetParam();
    struct stat st;
    // Returns from SetUp before anything is allocated, and the test body is then not run.
    if (stat(db.jar, &st) != 0) GTEST_SKIP() << db.jar << " not installed";
    DriverSettings s;
    s.jvmoptions = std::string(TEST_JVM_OPTIONS) + " " + db.jvm_options;
    write_ini_files(s);
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_));
    // The version has to be set before a connection handle is allocated from the environment; a
    // driver manager refuses the allocation otherwise.
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_));
    // The braces keep the URL in one piece: Derby's contains ";create=true", and a bare semicolon
    // would end the URL attribute there.
    std::string cs = driver_keyword() + "DRIVERCLASS=" + db.driver_class + ";CLASSPATH=" + db.jar +
                     ";URL={" + db.url + "}";
    SQLRETURN rc = SQLDriverConnect(dbc_, nullptr, (SQLCHAR *)cs.c_str(), SQL_NTS, nullptr, 0, nullptr,
                                    SQL_DRIVER_NOPROMPT);
    ASSERT_TRUE(SQL_SUCCEEDED(rc)) << diag_text(SQL_HANDLE_DBC, dbc_);
    // Kept apart from dbc_ because the handle exists before the connection does, and a failed
    // connect must not lead to SQLDisconnect.
    connected_ = true;
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt_));
  }
  // Children go before parents: the statement, then the connection itself, then its handle, then
  // the environment.
  void TearDown() override {
    if (stmt_) SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
    if (connected_) SQLDisconnect(dbc_);
    if (dbc_) SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    if (env_) SQLFreeHandle(SQL_HANDLE_ENV, env_);
  }

  // A failed assertion here returns from exec but not from the calling test, which carries on with
  // its next step. SQL_NO_DATA, which ODBC 3 gives for an UPDATE or DELETE that touches no row,
  // would also count as a failure.
  void exec(const std::string &sql) {
    SQLRETURN rc = SQLExecDirect(stmt_, (SQLCHAR *)sql.c_str(), SQL_NTS);
    ASSERT_TRUE(SQL_SUCCEEDED(rc)) << sql << ": " << diag_text(SQL_HANDLE_STMT, stmt_);
  }
  // Reads a column of the current row as text. Binary data converted to SQL_C_CHAR arrives as hex
  // digits, which is why it can be compared with the hex in the table. NULL becomes "<null>" to
  // tell it from an empty string, and text over 511 bytes would be cut.
  std::string text(SQLUSMALLINT col) {
    char buf[512] = {0};
    SQLLEN ind = 0;
    SQLRETURN rc = SQLGetData(stmt_, col, SQL_C_CHAR, buf, sizeof buf, &ind);
    EXPECT_TRUE(SQL_SUCCEEDED(rc)) << "column " << col << ": " << diag_text(SQL_HANDLE_STMT, stmt_);
    return ind == SQL_NULL_DATA ? "<null>" : buf;
  }
  long count(const std::string &table) {
    exec("SELECT COUNT(*) FROM " + table);
    EXPECT_EQ(SQL_SUCCESS, SQLFetch(stmt_)) << diag_text(SQL_HANDLE_STMT, stmt_);
    long n = std::stol(text(1));
    // Frees stmt_ for the next exec, which would fail on an open cursor.
    SQLCloseCursor(stmt_);
    return n;
  }

  SQLHENV env_ = nullptr;
  SQLHDBC dbc_ = nullptr;
  SQLHSTMT stmt_ = nullptr;
  bool connected_ = false;
};

// Every type is created, bound as a parameter and read back.
TEST_P(OtherDatabase, EveryTypeRoundTrips) {
  const Database &db = GetParam();
  // The three statements grow together, one column per step. ID is the literal 1 and not a
  // parameter, so column i of the list is parameter i + 1 in the INSERT but result column i + 2 in
  // the SELECT.
  std::string ddl = "CREATE TABLE SMOKE_TYPES (ID INTEGER NOT NULL PRIMARY KEY";
  std::string insert = "INSERT INTO SMOKE_TYPES VALUES (1";
  std::string select = "SELECT ID";
  for (const Column &c : db.columns) {
    ddl += std::string(", ") + c.name + " " + c.ddl_type;
    insert += ", ?";
    select += std::string(", ") + c.name;
  }
  exec(ddl + ")");
  ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt_, (SQLCHAR *)(insert + ")").c_str(), SQL_NTS))
      << diag_text(SQL_HANDLE_STMT, stmt_);
  // Text as SQL_C_CHAR; binary columns get their bytes (the hex decoded)
  // as SQL_C_BINARY.
  std::vector<SQLLEN> lengths(db.columns.size(), SQL_NTS);
  // SQLBindParameter keeps addresses and the data is read at SQLExecute, so both vectors get their
  // full size before the loop and must outlive the execution.
  std::vector<std::string> bytes(db.columns.size());
  for (size_t i = 0; i < db.columns.size(); ++i) {
    const Column &c = db.columns[i];
    SQLSMALLINT c_type = SQL_C_CHAR;
    SQLPOINTER data = (SQLPOINTER)c.value;
    SQLLEN buffer_length = 0;
    if (is_binary(c)) {
      // "0AFF" becomes the two bytes 0A and FF. An odd digit at the end would be dropped.
      for (const char *h = c.value; h[0] && h[1]; h += 2)
        bytes[i].push_back(char(std::stoi(std::string(h, 2), nullptr, 16)));
      c_type = SQL_C_BINARY;
      data = bytes[i].data();
      // Bytes have no terminator, so SQL_NTS is replaced by the true length, 2 for "0AFF".
      buffer_length = lengths[i] = SQLLEN(bytes[i].size());
    }
    // The scale of 2 matches DECIMAL(10,2), so -1234.50 keeps its decimals; the size of 64 is
    // larger than the longest value bound.
    SQLRETURN rc = SQLBindParameter(stmt_, SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, c_type, c.bind_type, 64,
                                    c.bind_type == SQL_DECIMAL ? 2 : 0, data, buffer_length, &lengths[i]);
    ASSERT_TRUE(SQL_SUCCEEDED(rc)) << c.name << ": " << diag_text(SQL_HANDLE_STMT, stmt_);
  }
  SQLRETURN rc = SQLExecute(stmt_);
  ASSERT_TRUE(SQL_SUCCEEDED(rc)) << diag_text(SQL_HANDLE_STMT, stmt_);
  // The bindings point into this test's local vectors, while stmt_ goes on to run other
  // statements.
  SQLFreeStmt(stmt_, SQL_RESET_PARAMS);

  exec(select + " FROM SMOKE_TYPES");
  ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt_)) << diag_text(SQL_HANDLE_STMT, stmt_);
  for (size_t i = 0; i < db.columns.size(); ++i) {
    const Column &c = db.columns[i];
    // Columns are read in ascending order, as SQLGetData requires of drivers that do not offer any
    // order.
    EXPECT_EQ(c.read_back, text(SQLUSMALLINT(i + 2))) << c.name << " " << c.ddl_type;
  }
  SQLCloseCursor(stmt_);

  // SQLColumns lists every column in order, each with a type code.
  rc = SQLColumns(stmt_, nullptr, 0, nullptr, 0, (SQLCHAR *)"SMOKE_TYPES", SQL_NTS, (SQLCHAR *)"%", SQL_NTS);
  ASSERT_TRUE(SQL_SUCCEEDED(rc)) << diag_text(SQL_HANDLE_STMT, stmt_);
  std::vector<std::string> names;
  while (SQL_SUCCEEDED(rc = SQLFetch(stmt_))) {
    // Column 4 of the SQLColumns result is COLUMN_NAME and column 5 is DATA_TYPE. The code must be
    // readable as a small integer; its value is not compared.
    names.push_back(text(4));
    SQLSMALLINT type = 0;
    SQLLEN ind = 0;
    EXPECT_TRUE(SQL_SUCCEEDED(SQLGetData(stmt_, 5, SQL_C_SSHORT, &type, 0, &ind)))
        << names.back() << ": " << diag_text(SQL_HANDLE_STMT, stmt_);
  }
  // Tells the normal end of the rows from a fetch that failed partway.
  EXPECT_EQ(SQL_NO_DATA, rc) << diag_text(SQL_HANDLE_STMT, stmt_);
  std::vector<std::string> want{"ID"};
  for (const Column &c : db.columns) want.push_back(c.name);
  EXPECT_EQ(want, names);
  SQLCloseCursor(stmt_);

  // SQLTables finds the table.
  rc = SQLTables(stmt_, nullptr, 0, nullptr, 0, (SQLCHAR *)"SMOKE_TYPES", SQL_NTS, nullptr, 0);
  ASSERT_TRUE(SQL_SUCCEEDED(rc)) << diag_text(SQL_HANDLE_STMT, stmt_);
  ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt_)) << diag_text(SQL_HANDLE_STMT, stmt_);
  // Column 3 of the SQLTables result is TABLE_NAME.
  EXPECT_EQ("SMOKE_TYPES", text(3));
  SQLCloseCursor(stmt_);
  exec("DROP TABLE SMOKE_TYPES");
}

// A static cursor asked of a database that has one is kept and the query
// runs. SQLite's driver makes no statement but a forward-only one: the
// statement falls back to forward-only with 01S02 when the JDBC statement
// is made (not at SQLSetStmtAttr: catalog results scroll in the driver
// whatever the database has).
TEST_P(OtherDatabase, ScrollableCursorRequestGivesAnAnswer) {
  exec("CREATE TABLE SMOKE_SCROLL (ID INTEGER)");
  exec("INSERT INTO SMOKE_SCROLL VALUES (1), (2)");
  // A separate statement keeps the cursor type off stmt_, which exec still needs for the DROP.
  SQLHSTMT q = nullptr;
  ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &q));
  ASSERT_EQ(SQL_SUCCESS, SQLSetStmtAttr(q, SQL_ATTR_CURSOR_TYPE, (SQLPOINTER)SQL_CURSOR_STATIC, 0))
      << diag_text(SQL_HANDLE_STMT, q);
  SQLRETURN rc = SQLExecDirect(q, (SQLCHAR *)"SELECT ID FROM SMOKE_SCROLL ORDER BY ID", SQL_NTS);
  auto value = [&] {
    char buf[32] = {0};
    SQLLEN ind = 0;
    EXPECT_TRUE(SQL_SUCCEEDED(SQLGetData(q, 1, SQL_C_CHAR, buf, sizeof buf, &ind))) << diag_text(SQL_HANDLE_STMT, q);
    return std::string(buf);
  };
  // 99 is no cursor type, whereas SQL_CURSOR_FORWARD_ONLY is 0, so a call that wrote nothing could
  // not pass the check below.
  SQLULEN type = 99;
  if (GetParam().scrollable) {
    EXPECT_EQ(SQL_SUCCESS, rc) << diag_text(SQL_HANDLE_STMT, q);
    // Going to the last row and then back to the first needs real scrolling; a forward-only cursor
    // could not return from 2 to 1.
    ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(q, SQL_FETCH_LAST, 0)) << diag_text(SQL_HANDLE_STMT, q);
    EXPECT_EQ("2", value());
    ASSERT_EQ(SQL_SUCCESS, SQLFetchScroll(q, SQL_FETCH_FIRST, 0)) << diag_text(SQL_HANDLE_STMT, q);
    EXPECT_EQ("1", value());
  } else {
    // The statement falls back to the forward-only cursor the JDBC driver
    // offers, says so (01S02), and the query runs.
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, rc) << diag_text(SQL_HANDLE_STMT, q);
    // Must come before the next call on q, which replaces the diagnostic records.
    EXPECT_NE(diag_text(SQL_HANDLE_STMT, q).find("01S02"), std::string::npos) << diag_text(SQL_HANDLE_STMT, q);
    EXPECT_EQ(SQL_SUCCESS, SQLGetStmtAttr(q, SQL_ATTR_CURSOR_TYPE, &type, 0, nullptr));
    EXPECT_EQ(type, SQLULEN(SQL_CURSOR_FORWARD_ONLY));
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(q)) << diag_text(SQL_HANDLE_STMT, q);
    EXPECT_EQ("1", value());
  }
  // Closes the cursor too, since an open one can keep the table from being dropped.
  SQLFreeHandle(SQL_HANDLE_STMT, q);
  exec("DROP TABLE SMOKE_SCROLL");
}

// The table is created while autocommit is still on, so the rollback takes back the INSERT and not
// the table.
TEST_P(OtherDatabase, CommitAndRollback) {
  exec("CREATE TABLE SMOKE_TX (ID INTEGER)");
  ASSERT_EQ(SQL_SUCCESS, SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0))
      << diag_text(SQL_HANDLE_DBC, dbc_);
  exec("INSERT INTO SMOKE_TX VALUES (1)");
  ASSERT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK)) << diag_text(SQL_HANDLE_DBC, dbc_);
  EXPECT_EQ(0, count("SMOKE_TX"));
  exec("INSERT INTO SMOKE_TX VALUES (2)");
  ASSERT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT)) << diag_text(SQL_HANDLE_DBC, dbc_);
  // With the row already committed this has nothing to undo. Without it, a count of 1 would prove
  // little, as a connection sees its own uncommitted rows.
  ASSERT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK)) << diag_text(SQL_HANDLE_DBC, dbc_);
  EXPECT_EQ(1, count("SMOKE_TX"));
  // Switching autocommit on also ends the transaction the last count began, so the DROP commits by
  // itself and the disconnect meets no open transaction.
  ASSERT_EQ(SQL_SUCCESS, SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0))
      << diag_text(SQL_HANDLE_DBC, dbc_);
  exec("DROP TABLE SMOKE_TX");
}

// A failure is an error record, whatever the JDBC driver gives for a state:
// SQLite's exceptions carry none and become HY000, never a warning's 01000.
TEST_P(OtherDatabase, FailureIsAnErrorRecord) {
  ASSERT_EQ(SQLExecDirect(stmt_, (SQLCHAR *)"SELECT * FROM no_such_table_here", SQL_NTS), SQL_ERROR);
  SQLCHAR state[6] = "";
  SQLCHAR message[512] = "";
  SQLINTEGER native = 0;
  SQLSMALLINT len = 0;
  ASSERT_EQ(SQLGetDiagRec(SQL_HANDLE_STMT, stmt_, 1, state, &native, message, sizeof message, &len), SQL_SUCCESS);
  const std::string got = reinterpret_cast<char *>(state);
  // The first two characters of a state are its class, and 01 is the class of warnings.
  EXPECT_NE(got.substr(0, 2), "01") << message;
  if (std::string(GetParam().name) == "SQLite") EXPECT_EQ(got, "HY000") << message;
  std::string lower = reinterpret_cast<char *>(message);
  // Derby folds unquoted names to upper case, so the message is lowered before the search. The
  // cast matters because tolower is undefined for negative char values.
  for (char &c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  EXPECT_NE(lower.find("no_such_table_here"), std::string::npos) << message;
}

// The lambda turns the database name into the test suffix, as in
// Jdbc/OtherDatabase.CommitAndRollback/Derby, so names must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Jdbc, OtherDatabase, ::testing::ValuesIn(DATABASES),
                         [](const ::testing::TestParamInfo<Database> &i) { return std::string(i.param.name); });

}  // namespace
