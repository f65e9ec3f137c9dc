// FETCHSIZE: the data source's JDBC fetch size reaches every statement the
// driver makes. On PostgreSQL a fetch size with autocommit off reads the
// result in batches from a server cursor, which shows as an error that
// arrives at a fetch instead of at the execution; a refusal of the JDBC
// driver is a warning; a bad value fails the connect.
#include "odbc/support/session.h"

using namespace stvn_test;

namespace {

std::string g_dir;

class FetchSizeEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    g_dir = write_ini_files({}, "[bad_fetch]\nDriver = Tindrel Stelvane"
                                "\ndriverclass = org.h2.Driver\nurl = jdbc:h2:mem:fs_bad\n"
                                "classpath = /usr/share/java/h2.jar\nFetchSize = 1e3\n")
                .dir;
  }
};
const auto *g_env = ::testing::AddGlobalTestEnvironment(new FetchSizeEnvironment);

DbTarget with_options(DbTarget t, const std::string &options) {
  t.connection += ";" + options;
  return t;
}

void autocommit_off(SQLHDBC dbc) {
  EXPECT_ODBC_OK(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
                 SQL_HANDLE_DBC, dbc);
}

// Rows 1 .. 6000 of i and 100000 / (5000 - i): the server fails the row
// i = 5000 with a division by zero. Read whole, the result fails at the
// execution; read in batches, the rows of the batches before it arrive first.
TEST(FetchSize, PostgreSqlStreamsWithAFetchSizeAndAutocommitOff) {
  const DbTarget pg = pg_database();
  if (!pg.available) GTEST_SKIP() << pg.skip_reason;
  struct Case {
    const char *name;
    const char *options;
    bool autocommit;
    bool prepared;
    bool streams;
  };
  const Case cases[] = {
      {"fetch size, autocommit off", "FETCHSIZE=100", false, false, true},
      {"fetch size, autocommit off, prepared", "FETCHSIZE=100", false, true, true},
      {"no fetch size", "", false, false, false},
      {"fetch size with autocommit on: pgjdbc reads the whole result", "FETCHSIZE=100", true, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    ASSERT_TRUE(s.open(with_options(pg, c.options))) << s.error;
    if (!c.autocommit) autocommit_off(s.dbc());
    SQLHSTMT h = s.statement();
    // No ORDER BY: a sort would compute every row before the first is sent.
    const char *sql = "SELECT i, 100000 / (5000 - i) FROM generate_series(1, 6000) AS i";
    SQLRETURN rc;
    if (c.prepared) {
      ASSERT_EQ(SQLPrepare(h, sql_text(sql), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
      rc = SQLExecute(h);
    } else {
      rc = SQLExecDirect(h, sql_text(sql), SQL_NTS);
    }
    if (!c.streams) {
      EXPECT_EQ(rc, SQL_ERROR);
      EXPECT_EQ(first_state(SQL_HANDLE_STMT, h), "22012") << stmt_diag(h);
      continue;
    }
    ASSERT_EQ(rc, SQL_SUCCESS) << stmt_diag(h);
    SQLINTEGER i = 0, q = 0;
    SQLLEN ind[2];
    SQLBindCol(h, 1, SQL_C_SLONG, &i, 0, &ind[0]);
    SQLBindCol(h, 2, SQL_C_SLONG, &q, 0, &ind[1]);
    SQLINTEGER rows = 0;
    while ((rc = SQLFetch(h)) == SQL_SUCCESS) {
      ++rows;
      ASSERT_EQ(i, rows);
      ASSERT_EQ(q, 100000 / (5000 - i));
    }
    EXPECT_EQ(rc, SQL_ERROR);
    EXPECT_EQ(first_state(SQL_HANDLE_STMT, h), "22012") << stmt_diag(h);
    // Batches of 100: the one holding row 5000 fails whole.
    EXPECT_EQ(rows, 4900);
    SQLFreeHandle(SQL_HANDLE_STMT, h);
    EXPECT_ODBC_OK(SQLEndTran(SQL_HANDLE_DBC, s.dbc(), SQL_ROLLBACK), SQL_HANDLE_DBC, s.dbc());
  }
}

TEST(FetchSize, StreamedResultsReadWholeAndCorrect) {
  const DbTarget pg = pg_database();
  if (!pg.available) GTEST_SKIP() << pg.skip_reason;
  Session s;
  ASSERT_TRUE(s.open(with_options(pg, "FETCHSIZE=100"))) << s.error;
  autocommit_off(s.dbc());
  SQLHSTMT h = s.statement();
  // A rowset that does not divide the fetch size, over several batches.
  constexpr SQLULEN ROWSET = 64;
  SQLINTEGER ids[ROWSET];
  char texts[ROWSET][16];
  SQLLEN ind[2][ROWSET];
  SQLULEN fetched = 0;
  SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(ROWSET), 0);
  SQLSetStmtAttr(h, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
  SQLBindCol(h, 1, SQL_C_SLONG, ids, 0, ind[0]);
  SQLBindCol(h, 2, SQL_C_CHAR, texts, sizeof texts[0], ind[1]);
  ASSERT_EQ(SQLExecDirect(h, sql_text("SELECT i, 'row ' || i FROM generate_series(1, 4321) AS i ORDER BY i"), SQL_NTS),
            SQL_SUCCESS)
      << stmt_diag(h);
  SQLINTEGER next = 1;
  SQLRETURN rc;
  while ((rc = SQLFetch(h)) == SQL_SUCCESS) {
    for (SQLULEN r = 0; r < fetched; ++r, ++next) {
      ASSERT_EQ(ids[r], next);
      ASSERT_EQ(std::string(texts[r]), "row " + std::to_string(next));
    }
  }
  EXPECT_EQ(rc, SQL_NO_DATA) << stmt_diag(h);
  EXPECT_EQ(next, 4322);
  SQLFreeHandle(SQL_HANDLE_STMT, h);
  EXPECT_ODBC_OK(SQLEndTran(SQL_HANDLE_DBC, s.dbc(), SQL_COMMIT), SQL_HANDLE_DBC, s.dbc());
}

DbTarget scripted(const std::string &log, const std::string &options, const std::string &fetch_size) {
  DbTarget t;
  t.name = "scripted";
  t.connection = driver_keyword() + "DRIVERCLASS=org.stelvane.test.ScriptDriver;URL={jdbc:stvntest:ok;log=" + log +
                 options + "};CLASSPATH=" + STVN_TEST_JAR + ";" + fetch_size;
  return t;
}

// The call is made only when a fetch size is set; a refusal is a warning
// and the statement works on.
TEST(FetchSize, SetOnlyWhenGivenAndARefusalIsAWarning) {
  struct Case {
    const char *name;
    const char *fetch_size;
    const char *fault;
    SQLRETURN prepare;
    const char *logged;  // "" for no call
    const char *warning;
  };
  const Case cases[] = {
      {"not given", "", "", SQL_SUCCESS, "", ""},
      {"0", "FETCHSIZE=0", "", SQL_SUCCESS, "", ""},
      {"given", "FETCHSIZE=250", "", SQL_SUCCESS, "PreparedStatement.setFetchSize 250", ""},
      {"refused", "FETCHSIZE=250", ";PreparedStatement.setFetchSize=HY000,17,fetch size not supported",
       SQL_SUCCESS_WITH_INFO, "PreparedStatement.setFetchSize 250",
       "01000|17|[Tindrel][Stelvane][StvnTestDB]The JDBC driver did not take the fetch size 250; the statement uses its "
       "default: fetch size not supported"},
      {"refused without a message", "FETCHSIZE=9", ";PreparedStatement.setFetchSize=runtime",
       SQL_SUCCESS_WITH_INFO, "PreparedStatement.setFetchSize 9",
       "01000|0|[Tindrel][Stelvane][StvnTestDB]The JDBC driver did not take the fetch size 9; the statement uses its "
       "default: java.lang.RuntimeException"},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string log = g_dir + "/fs" + std::to_string(n++) + ".log";
    Session s;
    ASSERT_TRUE(s.open(scripted(log, c.fault, c.fetch_size))) << s.error;
    SQLHSTMT h = s.statement();
    EXPECT_EQ(SQLPrepare(h, sql_text("UPDATE t SET a = ?"), SQL_NTS), c.prepare) << stmt_diag(h);
    const auto records = diagnostics(SQL_HANDLE_STMT, h);
    if (c.warning[0]) {
      ASSERT_EQ(records.size(), 1u);
      EXPECT_EQ(records[0], c.warning);
    }
    SQLINTEGER a = 1;
    ASSERT_EQ(SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &a, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(SQLExecute(h), SQL_SUCCESS) << stmt_diag(h);
    SQLFreeHandle(SQL_HANDLE_STMT, h);
    const std::string text = read_file(log);
    if (c.logged[0])
      EXPECT_NE(text.find(std::string(c.logged) + "\n"), std::string::npos) << text;
    else
      EXPECT_EQ(text.find("setFetchSize"), std::string::npos) << text;
  }
}

// A value that is no count of rows fails the connect, from the string or
// from odbc.ini, before any JDBC driver is loaded.
TEST(FetchSize, ABadValueFailsTheConnectWithAMessage) {
  struct Case {
    std::string connection;
    const char *message;
  };
  const DbTarget h2 = h2_database("fs_bad_string");
  const Case cases[] = {
      {h2.connection + ";FETCHSIZE=-100",
       "HY000|0|[Tindrel][Stelvane]The value of FETCHSIZE must be a whole number of rows, 0 or more, at most "
       "2147483647 (given: '-100')"},
      {"DSN=bad_fetch",
       "HY000|0|[Tindrel][Stelvane]The value of FetchSize must be a whole number of rows, 0 or more, at most "
       "2147483647 (given: '1e3')"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.connection);
    SQLHENV env = nullptr;
    SQLHDBC dbc = nullptr;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    EXPECT_EQ(SQLDriverConnect(dbc, nullptr, sql_text(c.connection), SQL_NTS, nullptr, 0, nullptr,
                               SQL_DRIVER_NOPROMPT),
              SQL_ERROR);
    EXPECT_EQ(diagnostics(SQL_HANDLE_DBC, dbc), std::vector<std::string>{c.message});
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
  }
}

}  // namespace
