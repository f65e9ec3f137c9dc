// A positioned UPDATE through a second statement, on Apache Derby (which
// names its cursors and takes WHERE CURRENT OF): the JDBC cursor of a
// SELECT ... FOR UPDATE stands on the row the application fetched, so the
// update changes that row, one SQLFetch at a time, whether the application
// named the cursor before preparing or asked for its name. Cursor names
// that cannot be used are refused. Skipped when Derby is not installed.
#include <sys/stat.h>

#include <string>

#include "support/fixture.h"

using namespace stvn_test;

namespace {

constexpr const char *kDerby = "/usr/share/java/derby.jar";

std::string column_text(SQLHSTMT h, int col) {
  char buf[64] = "";
  SQLLEN ind = 0;
  if (!SQL_SUCCEEDED(SQLGetData(h, static_cast<SQLUSMALLINT>(col), SQL_C_CHAR, buf, sizeof buf, &ind))) return "?";
  return ind == SQL_NULL_DATA ? "NULL" : buf;
}

TEST(Positioned, UpdateWhereCurrentOfChangesTheFetchedRow) {
  struct stat st;
  if (stat(kDerby, &st) != 0) GTEST_SKIP() << kDerby << " not installed";
  DriverSettings settings;
  settings.jvmoptions = std::string(TEST_JVM_OPTIONS) + " -Dderby.stream.error.file=/dev/null";
  write_ini_files(settings);
  SQLHENV env = nullptr;
  SQLHDBC dbc = nullptr;
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
  const std::string cs = driver_keyword() + "DRIVERCLASS=org.apache.derby.jdbc.EmbeddedDriver;CLASSPATH=" + kDerby +
                         ";URL={jdbc:derby:memory:positioned;create=true}";
  ASSERT_TRUE(SQL_SUCCEEDED(
      SQLDriverConnect(dbc, nullptr, (SQLCHAR *)cs.c_str(), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)))
      << diag_text(SQL_HANDLE_DBC, dbc);
  ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
            SQL_SUCCESS);
  SQLHSTMT h = nullptr, u = nullptr;
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h), SQL_SUCCESS);
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &u), SQL_SUCCESS);
  auto run = [&](const std::string &sql) {
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(u, (SQLCHAR *)sql.c_str(), SQL_NTS))) << sql << diag_text(SQL_HANDLE_STMT, u);
    SQLFreeStmt(u, SQL_CLOSE);
  };
  run("CREATE TABLE pos (id INT, v VARCHAR(20))");
  for (int i = 1; i <= 6; ++i) run("INSERT INTO pos VALUES (" + std::to_string(i) + ", 'v" + std::to_string(i) + "')");
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(h, (SQLCHAR *)"SELECT id, v FROM pos FOR UPDATE OF v", SQL_NTS)))
      << diag_text(SQL_HANDLE_STMT, h);
  // Rows 1, 3 and 4 are changed, each right after its own fetch; the
  // cursor's name is asked after the first.
  char name[128] = "";
  for (int row = 1; row <= 4; ++row) {
    ASSERT_EQ(SQLFetch(h), SQL_SUCCESS) << diag_text(SQL_HANDLE_STMT, h);
    SQLSMALLINT len = 0;
    if (row == 1) ASSERT_EQ(SQLGetCursorName(h, (SQLCHAR *)name, sizeof name, &len), SQL_SUCCESS);
    const std::string id = column_text(h, 1);
    EXPECT_EQ(id, std::to_string(row));
    if (row != 2) run("UPDATE pos SET v = 'changed " + id + "' WHERE CURRENT OF " + name);
  }
  SQLFreeStmt(h, SQL_CLOSE);
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(h, (SQLCHAR *)"SELECT id, v FROM pos ORDER BY id", SQL_NTS)));
  std::string rows;
  while (SQLFetch(h) == SQL_SUCCESS) rows += column_text(h, 1) + "=" + column_text(h, 2) + ";";
  EXPECT_EQ(rows, "1=changed 1;2=v2;3=changed 3;4=changed 4;5=v5;6=v6;");
  SQLFreeStmt(h, SQL_CLOSE);
  SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
  SQLFreeHandle(SQL_HANDLE_STMT, u);
  SQLFreeHandle(SQL_HANDLE_STMT, h);
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
}

// The usual order: name the cursor, prepare, execute, then update through
// another statement with WHERE CURRENT OF that name, for each execution.
// Also for a query run directly.
TEST(Positioned, NameSetBeforePrepareReachesTheCursor) {
  struct stat st;
  if (stat(kDerby, &st) != 0) GTEST_SKIP() << kDerby << " not installed";
  DriverSettings settings;
  settings.jvmoptions = std::string(TEST_JVM_OPTIONS) + " -Dderby.stream.error.file=/dev/null";
  write_ini_files(settings);
  SQLHENV env = nullptr;
  SQLHDBC dbc = nullptr;
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
  const std::string cs = driver_keyword() + "DRIVERCLASS=org.apache.derby.jdbc.EmbeddedDriver;CLASSPATH=" + kDerby +
                         ";URL={jdbc:derby:memory:named;create=true}";
  ASSERT_TRUE(SQL_SUCCEEDED(
      SQLDriverConnect(dbc, nullptr, (SQLCHAR *)cs.c_str(), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)))
      << diag_text(SQL_HANDLE_DBC, dbc);
  ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
            SQL_SUCCESS);
  SQLHSTMT h = nullptr, u = nullptr;
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h), SQL_SUCCESS);
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &u), SQL_SUCCESS);
  auto run = [&](const std::string &sql) {
    SQLRETURN rc = SQLExecDirect(u, (SQLCHAR *)sql.c_str(), SQL_NTS);
    EXPECT_TRUE(SQL_SUCCEEDED(rc)) << sql << diag_text(SQL_HANDLE_STMT, u);
    SQLFreeStmt(u, SQL_CLOSE);
  };
  run("CREATE TABLE named (id INT, v VARCHAR(20))");
  for (int i = 1; i <= 3; ++i) run("INSERT INTO named VALUES (" + std::to_string(i) + ", 'v" + std::to_string(i) + "')");

  const char *query = "SELECT id, v FROM named FOR UPDATE OF v";
  // Prepared: the name before SQLPrepare; row 1 changed.
  ASSERT_EQ(SQLSetCursorName(h, (SQLCHAR *)"CUR1", SQL_NTS), SQL_SUCCESS) << diag_text(SQL_HANDLE_STMT, h);
  ASSERT_EQ(SQLPrepare(h, (SQLCHAR *)query, SQL_NTS), SQL_SUCCESS) << diag_text(SQL_HANDLE_STMT, h);
  ASSERT_EQ(SQLExecute(h), SQL_SUCCESS) << diag_text(SQL_HANDLE_STMT, h);
  ASSERT_EQ(SQLFetch(h), SQL_SUCCESS);
  run("UPDATE named SET v = 'first' WHERE CURRENT OF CUR1");
  SQLFreeStmt(h, SQL_CLOSE);
  // Executed again, the name named in any case: row 2.
  ASSERT_EQ(SQLExecute(h), SQL_SUCCESS) << diag_text(SQL_HANDLE_STMT, h);
  ASSERT_EQ(SQLFetch(h), SQL_SUCCESS);
  ASSERT_EQ(SQLFetch(h), SQL_SUCCESS);
  run("UPDATE named SET v = 'second' WHERE CURRENT OF cur1");
  SQLFreeStmt(h, SQL_CLOSE);
  // Run directly on a fresh statement named first: row 3.
  SQLHSTMT d = nullptr;
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &d), SQL_SUCCESS);
  ASSERT_EQ(SQLSetCursorName(d, (SQLCHAR *)"CUR3", SQL_NTS), SQL_SUCCESS);
  ASSERT_EQ(SQLExecDirect(d, (SQLCHAR *)query, SQL_NTS), SQL_SUCCESS) << diag_text(SQL_HANDLE_STMT, d);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(SQLFetch(d), SQL_SUCCESS);
  run("UPDATE named SET v = 'third' WHERE CURRENT OF CUR3");
  SQLFreeStmt(d, SQL_CLOSE);

  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(u, (SQLCHAR *)"SELECT id, v FROM named ORDER BY id", SQL_NTS)));
  std::string rows;
  while (SQLFetch(u) == SQL_SUCCESS) rows += column_text(u, 1) + "=" + column_text(u, 2) + ";";
  EXPECT_EQ(rows, "1=first;2=second;3=third;");
  SQLFreeStmt(u, SQL_CLOSE);

  // Names that cannot be used: refused, and the statement keeps its own.
  const std::string longest(63, 'n');
  struct {
    std::string name;
    const char *state;  // null: accepted
  } cases[] = {
      {"cur1", "3C000"},  // another statement's name, in any case
      {"CUR1", "3C000"},
      {"SQLCUR_mine", "34000"},
      {"sql_cur7", "34000"},
      {"", "34000"},
      {longest + "x", "34000"},  // longer than the field: not cut
      {longest, nullptr},
      {"CUR1", nullptr},  // free again once the statement took another
  };
  ASSERT_EQ(SQLSetCursorName(d, (SQLCHAR *)"cur4", SQL_NTS), SQL_SUCCESS);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    SQLRETURN rc = SQLSetCursorName(c.state ? d : h, (SQLCHAR *)c.name.c_str(), SQL_NTS);
    char name[128] = "";
    SQLSMALLINT len = 0;
    if (c.state) {
      EXPECT_EQ(rc, SQL_ERROR);
      char state[6] = "";
      SQLINTEGER native = 0;
      SQLSMALLINT mlen = 0;
      char msg[256];
      SQLGetDiagRec(SQL_HANDLE_STMT, d, 1, (SQLCHAR *)state, &native, (SQLCHAR *)msg, sizeof msg, &mlen);
      EXPECT_STREQ(state, c.state);
      ASSERT_EQ(SQLGetCursorName(d, (SQLCHAR *)name, sizeof name, &len), SQL_SUCCESS);
      EXPECT_STREQ(name, "cur4");
    } else {
      EXPECT_EQ(rc, SQL_SUCCESS) << diag_text(SQL_HANDLE_STMT, h);
      ASSERT_EQ(SQLGetCursorName(h, (SQLCHAR *)name, sizeof name, &len), SQL_SUCCESS);
      EXPECT_EQ(name, c.name);
    }
  }
  SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
  SQLFreeHandle(SQL_HANDLE_STMT, d);
  SQLFreeHandle(SQL_HANDLE_STMT, u);
  SQLFreeHandle(SQL_HANDLE_STMT, h);
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
}

}  // namespace
