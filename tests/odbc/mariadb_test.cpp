// MariaDB through MariaDB Connector/J, on the private server that
// scripts/start-mariadb.sh starts: a connect, text that keeps every
// character both ways, numbers and dates, and a transaction.
#include "odbc/support/session.h"

using namespace stvn_test;

namespace {

// Writes the driver's settings files once, before the first test runs, so that the connects find
// them. Each test then skips when no server is available, opens a session of its own, sends its
// statements through the driver and reads results back as text, so that numbers, dates and NULL
// are all compared as strings.
class MariaDbEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { write_ini_files({}); }
};
// Registered during static initialization, since GoogleTest must know an environment before the
// tests are run. GoogleTest owns the object and deletes it.
const auto *g_env = ::testing::AddGlobalTestEnvironment(new MariaDbEnvironment);

// Folds all outcomes into one string: a failed read gives "!" and the diagnostics, so the
// comparison that fails also shows why. Text beyond 255 bytes is cut without an error, as
// SQL_SUCCEEDED also accepts SQL_SUCCESS_WITH_INFO.
std::string text_of(SQLHSTMT h, SQLUSMALLINT col) {
  char buf[256] = "";
  SQLLEN ind = 0;
  if (!SQL_SUCCEEDED(SQLGetData(h, col, SQL_C_CHAR, buf, sizeof buf, &ind))) return "!" + stmt_diag(h);
  return ind == SQL_NULL_DATA ? "NULL" : std::string(buf);
}

TEST(MariaDb, ValuesComeBackAsStored) {
  DbTarget t = mariadb_database();
  if (!t.available) GTEST_SKIP() << t.skip_reason;
  Session s;
  ASSERT_TRUE(s.open(t)) << s.error;
  s.run(t.create_table + "m_values (id INT PRIMARY KEY, name VARCHAR(40), price DECIMAL(12,2), "
                         "at DATETIME(6), flag BOOLEAN)");
  // The literal is split before "e" because a hex escape takes every hex digit that follows: \x9fe
  // would be one value too large for a char. The name mixes two-byte and four-byte UTF-8
  // characters.
  s.run("INSERT INTO m_values VALUES (1, 'Gr\xc3\xbc\xc3\x9f" "e \xf0\x9f\x98\x80', 1234.56, "
        "'2024-02-29 12:34:56.789012', TRUE), (2, NULL, -0.01, '1999-12-31 23:59:59', FALSE)");
  SQLHSTMT h = s.statement();
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(h, sql_text("SELECT id, name, price, at, flag FROM m_values ORDER BY id"),
                                          SQL_NTS)))
      << stmt_diag(h);
  const std::vector<std::vector<std::string>> want = {
      {"1", "Gr\xc3\xbc\xc3\x9f" "e \xf0\x9f\x98\x80", "1234.56", "2024-02-29 12:34:56.789012", "1"},
      {"2", "NULL", "-0.01", "1999-12-31 23:59:59", "0"}};
  for (const auto &row : want) {
    ASSERT_EQ(SQLFetch(h), SQL_SUCCESS) << stmt_diag(h);
    for (SQLUSMALLINT c = 0; c < row.size(); ++c) EXPECT_EQ(text_of(h, c + 1), row[c]) << "column " << c + 1;
  }
  EXPECT_EQ(SQLFetch(h), SQL_NO_DATA);
  SQLFreeHandle(SQL_HANDLE_STMT, h);
}

TEST(MariaDb, RollbackUndoesAndCommitKeeps) {
  DbTarget t = mariadb_database();
  if (!t.available) GTEST_SKIP() << t.skip_reason;
  Session s;
  ASSERT_TRUE(s.open(t)) << s.error;
  // Rollback needs a transactional engine, so the table names InnoDB rather than rely on the
  // server's default.
  s.run(t.create_table + "m_tx (id INT) ENGINE=InnoDB");
  // With autocommit left on, the first insert would be committed at once and the rollback would
  // have nothing to undo.
  ASSERT_EQ(SQLSetConnectAttr(s.dbc(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
            SQL_SUCCESS);
  s.run("INSERT INTO m_tx VALUES (1)");
  EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, s.dbc(), SQL_ROLLBACK), SQL_SUCCESS);
  s.run("INSERT INTO m_tx VALUES (2)");
  EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, s.dbc(), SQL_COMMIT), SQL_SUCCESS);
  SQLHSTMT h = s.statement();
  // One row with minimum 2 means that 1 went and 2 stayed; had the rollback done nothing, this
  // would read 2 and 1.
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(h, sql_text("SELECT COUNT(*), MIN(id) FROM m_tx"), SQL_NTS)));
  ASSERT_EQ(SQLFetch(h), SQL_SUCCESS);
  EXPECT_EQ(text_of(h, 1), "1");
  EXPECT_EQ(text_of(h, 2), "2");
  SQLFreeHandle(SQL_HANDLE_STMT, h);
}

}  // namespace

namespace {

// MariaDB Connector/J refuses part of its parameter metadata (the type
// names, with 0A000): the parameters are what the text says, of unknown
// types, and statements with markers run (pyodbc, PHP and Node count them
// with SQLNumParams before every execution).
TEST(MariaDb, ParametersWithoutTheirMetadataAreCountedFromTheText) {
  DbTarget t = mariadb_database();
  if (!t.available) GTEST_SKIP() << t.skip_reason;
  Session s;
  ASSERT_TRUE(s.open(t)) << s.error;
  SQLHSTMT h = s.statement();
  ASSERT_TRUE(SQL_SUCCEEDED(SQLPrepare(h, sql_text("SELECT ? + 1, CONCAT(?, '!')"), SQL_NTS))) << stmt_diag(h);
  SQLSMALLINT count = -1;
  ASSERT_EQ(SQLNumParams(h, &count), SQL_SUCCESS) << stmt_diag(h);
  EXPECT_EQ(count, 2);
  SQLSMALLINT type = 0, digits = 0, nullable = 0;
  SQLULEN size = 0;
  EXPECT_EQ(SQLDescribeParam(h, 2, &type, &size, &digits, &nullable), SQL_SUCCESS) << stmt_diag(h);
  EXPECT_EQ(type, SQL_VARCHAR);
  EXPECT_EQ(nullable, SQL_NULLABLE_UNKNOWN);
  SQLINTEGER n = 41;
  char word[] = "hi";
  // SQLExecute reads the bound buffers and these lengths, so they must live until then. SQL_NTS
  // makes the driver measure "hi" by its terminator.
  SQLLEN ind[2] = {0, SQL_NTS};
  SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &n, 0, &ind[0]);
  SQLBindParameter(h, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, word, 0, &ind[1]);
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(h))) << stmt_diag(h);
  ASSERT_EQ(SQLFetch(h), SQL_SUCCESS) << stmt_diag(h);
  EXPECT_EQ(text_of(h, 1), "42");
  EXPECT_EQ(text_of(h, 2), "hi!");
  SQLFreeHandle(SQL_HANDLE_STMT, h);
}

}  // namespace
