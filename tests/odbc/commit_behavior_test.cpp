// What a commit or rollback leaves of a connection's statements, as the
// driver answers it and as a driver manager acts on that answer: statements
// stay prepared across a commit on the databases whose JDBC drivers say so,
// and a loader that prepares once and commits after every row stores them
// all through unixODBC.
#include "odbc/support/rows.h"
#include "odbc/support/session.h"

#include <iostream>

using namespace stvn_test;

namespace {

class CommitEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { write_ini_files({}); }
};
const auto *g_env = ::testing::AddGlobalTestEnvironment(new CommitEnvironment);

SQLUSMALLINT info16(SQLHDBC dbc, SQLUSMALLINT type) {
  SQLUSMALLINT v = 0xBEEF;
  SQLSMALLINT len = 0;
  EXPECT_EQ(SQLGetInfo(dbc, type, &v, sizeof v, &len), SQL_SUCCESS) << diag_text(SQL_HANDLE_DBC, dbc);
  EXPECT_EQ(len, 2);
  return v;
}

// H2 and PostgreSQL keep statements open across commit and rollback
// (supportsOpenStatementsAcross...) but not their cursors: SQL_CB_CLOSE.
TEST(CommitBehavior, RealDatabasesKeepStatementsPrepared) {
  for (const DbTarget &t : all_databases("cb_answer")) {
    SCOPED_TRACE(t.name);
    Session s;
    ASSERT_TRUE(s.open(t)) << s.error;
    EXPECT_EQ(info16(s.dbc(), SQL_CURSOR_COMMIT_BEHAVIOR), SQL_CB_CLOSE);
    EXPECT_EQ(info16(s.dbc(), SQL_CURSOR_ROLLBACK_BEHAVIOR), SQL_CB_CLOSE);
  }
}

// The answer from each combination of the JDBC driver's two questions.
TEST(CommitBehavior, AnswerFollowsBothJdbcQuestions) {
  struct Case {
    const char *name;
    std::string answers;
    SQLUSMALLINT commit, rollback;
  };
  const Case cases[] = {
      {"nothing survives", "", SQL_CB_DELETE, SQL_CB_DELETE},
      {"statements survive a commit",
       ";answer.supportsOpenStatementsAcrossCommit=true", SQL_CB_CLOSE, SQL_CB_DELETE},
      {"statements survive a rollback",
       ";answer.supportsOpenStatementsAcrossRollback=true", SQL_CB_DELETE, SQL_CB_CLOSE},
      {"cursors survive both",
       ";answer.supportsOpenCursorsAcrossCommit=true;answer.supportsOpenCursorsAcrossRollback=true",
       SQL_CB_PRESERVE, SQL_CB_PRESERVE},
      {"cursors survive a commit, statements a rollback",
       ";answer.supportsOpenCursorsAcrossCommit=true;answer.supportsOpenStatementsAcrossRollback=true",
       SQL_CB_PRESERVE, SQL_CB_CLOSE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DbTarget t;
    t.name = "scripted";
    t.connection = driver_keyword() + "DRIVERCLASS=org.stelvane.test.ScriptDriver;CLASSPATH=" +
                   std::string(STVN_TEST_JAR) + ";URL={jdbc:stvntest:ok" + c.answers + "}";
    Session s;
    ASSERT_TRUE(s.open(t)) << s.error;
    EXPECT_EQ(info16(s.dbc(), SQL_CURSOR_COMMIT_BEHAVIOR), c.commit);
    EXPECT_EQ(info16(s.dbc(), SQL_CURSOR_ROLLBACK_BEHAVIOR), c.rollback);
  }
}

// A loader: prepare once, execute once per row, commit after each row. The
// driver manager keeps the statement prepared across each commit (it would
// throw it away, and refuse the next SQLExecute with HY010, on
// SQL_CB_DELETE), so every row is stored; a rollback keeps it prepared too.
TEST(CommitBehavior, PreparedOnceCommittedPerRow) {
  for (const DbTarget &t : all_databases("cb_loader")) {
    SCOPED_TRACE(t.name);
    Session s;
    ASSERT_TRUE(s.open(t)) << s.error;
    s.run(t.create_table + "cb_loader_t (id INT, name VARCHAR(10))");
    ASSERT_EQ(SQLSetConnectAttr(s.dbc(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
              SQL_SUCCESS);
    SQLHSTMT h = s.statement();
    ASSERT_EQ(SQLPrepare(h, sql_text("INSERT INTO cb_loader_t VALUES (?, ?)"), SQL_NTS), SQL_SUCCESS)
        << stmt_diag(h);
    SQLINTEGER id = 0;
    char name[10] = "";
    SQLLEN name_len = SQL_NTS;
    ASSERT_EQ(SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &id, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(h, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, name, sizeof name, &name_len),
              SQL_SUCCESS);
    const char *names[] = {"one", "two", "three", "dropped"};
    for (int row = 0; row < 4; ++row) {
      SCOPED_TRACE(row);
      id = row + 1;
      snprintf(name, sizeof name, "%s", names[row]);
      ASSERT_EQ(SQLExecute(h), SQL_SUCCESS) << stmt_diag(h);
      const SQLSMALLINT end = row < 3 ? SQL_COMMIT : SQL_ROLLBACK;
      ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, s.dbc(), end), SQL_SUCCESS) << diag_text(SQL_HANDLE_DBC, s.dbc());
    }
    // Still prepared after the rollback: one more row, committed.
    id = 5;
    snprintf(name, sizeof name, "five");
    ASSERT_EQ(SQLExecute(h), SQL_SUCCESS) << stmt_diag(h);
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, s.dbc(), SQL_COMMIT), SQL_SUCCESS);

    SQLHSTMT q = s.statement();
    ASSERT_EQ(SQLExecDirect(q, sql_text("SELECT id, name FROM cb_loader_t ORDER BY id"), SQL_NTS), SQL_SUCCESS)
        << stmt_diag(q);
    const auto rows = fetch_all(q);
    EXPECT_EQ(column_of(rows, 2), (std::vector<std::string>{"one", "two", "three", "five"}));
    SQLFreeHandle(SQL_HANDLE_STMT, q);
    SQLFreeHandle(SQL_HANDLE_STMT, h);
    SQLEndTran(SQL_HANDLE_DBC, s.dbc(), SQL_COMMIT);
    SQLSetConnectAttr(s.dbc(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    if (t.create_table.find("TEMPORARY") == std::string::npos) s.run("DROP TABLE cb_loader_t");
  }
}

}  // namespace
