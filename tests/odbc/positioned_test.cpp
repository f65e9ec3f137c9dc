// A positioned UPDATE through a second statement, on Apache Derby (which
// names its cursors and takes WHERE CURRENT OF): the JDBC cursor of a
// SELECT ... FOR UPDATE stands on the row the application fetched, so the
// update changes that row, one SQLFetch at a time. Skipped when Derby is
// not installed.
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

}  // namespace
