// SQL_ATTR_CONNECTION_DEAD on real connections: a live one reads
// SQL_CD_FALSE; one whose server side was killed reads SQL_CD_TRUE, its next
// statement fails with an 08 state, and a new connection works.
#include "odbc/support/session.h"

#include <cstdlib>
#include <unistd.h>

using namespace stvn_test;

namespace {

class DeadConnectionEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { write_ini_files({}); }
};
const auto *g_env = ::testing::AddGlobalTestEnvironment(new DeadConnectionEnvironment);

SQLUINTEGER dead(SQLHDBC dbc) {
  SQLUINTEGER v = 12345;
  SQLINTEGER len = 0;
  EXPECT_EQ(SQLGetConnectAttr(dbc, SQL_ATTR_CONNECTION_DEAD, &v, sizeof v, &len), SQL_SUCCESS)
      << diag_text(SQL_HANDLE_DBC, dbc);
  return v;
}

std::string scalar(Session &s, const std::string &sql) {
  SQLHSTMT h = s.statement();
  std::string out;
  if (SQL_SUCCEEDED(SQLExecDirect(h, sql_text(sql), SQL_NTS)) && SQL_SUCCEEDED(SQLFetch(h))) {
    char buf[64] = "";
    SQLLEN ind = 0;
    SQLGetData(h, 1, SQL_C_CHAR, buf, sizeof buf, &ind);
    out = buf;
  }
  SQLFreeHandle(SQL_HANDLE_STMT, h);
  return out;
}

TEST(DeadConnection, LiveConnectionsReadAlive) {
  for (const DbTarget &t : all_databases("dead_live")) {
    SCOPED_TRACE(t.name);
    Session s;
    ASSERT_TRUE(s.open(t)) << s.error;
    EXPECT_EQ(dead(s.dbc()), SQLUINTEGER(SQL_CD_FALSE));
    EXPECT_EQ(scalar(s, "SELECT 1"), "1");
    EXPECT_EQ(dead(s.dbc()), SQLUINTEGER(SQL_CD_FALSE));
  }
}

TEST(DeadConnection, KilledBackendReadsDeadOnceACallFailedWith08) {
  DbTarget pg = pg_database();
  if (!pg.available) GTEST_SKIP() << pg.skip_reason;
  Session victim, killer;
  ASSERT_TRUE(victim.open(pg)) << victim.error;
  ASSERT_TRUE(killer.open(pg)) << killer.error;
  const std::string pid = scalar(victim, "SELECT pg_backend_pid()");
  ASSERT_FALSE(pid.empty());
  EXPECT_EQ(dead(victim.dbc()), SQLUINTEGER(SQL_CD_FALSE));
  EXPECT_EQ(scalar(killer, "SELECT pg_terminate_backend(" + pid + ")"), "1");

  // Nothing has been asked of the server since: the last known state.
  EXPECT_EQ(dead(victim.dbc()), SQLUINTEGER(SQL_CD_FALSE));
  SQLHSTMT h = victim.statement();
  EXPECT_EQ(SQLExecDirect(h, sql_text("SELECT 1"), SQL_NTS), SQL_ERROR);
  // PostgreSQL's own report of the kill (57P01) may come first; the
  // broken link's 08 state follows.
  EXPECT_NE(("\n" + stmt_diag(h)).find("\n08"), std::string::npos) << stmt_diag(h);
  SQLFreeHandle(SQL_HANDLE_STMT, h);
  EXPECT_EQ(dead(victim.dbc()), SQLUINTEGER(SQL_CD_TRUE));
  // And it stays dead.
  EXPECT_EQ(dead(victim.dbc()), SQLUINTEGER(SQL_CD_TRUE));

  Session fresh;
  ASSERT_TRUE(fresh.open(pg)) << fresh.error;
  EXPECT_EQ(dead(fresh.dbc()), SQLUINTEGER(SQL_CD_FALSE));
  EXPECT_EQ(scalar(fresh, "SELECT 2"), "2");
}

TEST(DeadConnection, ReconnectingTheSameHandleReadsAliveAgain) {
  DbTarget pg = pg_database();
  if (!pg.available) GTEST_SKIP() << pg.skip_reason;
  Session victim, killer;
  ASSERT_TRUE(victim.open(pg)) << victim.error;
  ASSERT_TRUE(killer.open(pg)) << killer.error;
  const std::string pid = scalar(victim, "SELECT pg_backend_pid()");
  EXPECT_EQ(scalar(killer, "SELECT pg_terminate_backend(" + pid + ")"), "1");
  EXPECT_EQ(scalar(victim, "SELECT 1"), "");
  EXPECT_EQ(dead(victim.dbc()), SQLUINTEGER(SQL_CD_TRUE));
  SQLDisconnect(victim.dbc());
  ASSERT_TRUE(SQL_SUCCEEDED(SQLDriverConnect(victim.dbc(), nullptr, sql_text(pg.connection), SQL_NTS, nullptr, 0,
                                             nullptr, SQL_DRIVER_NOPROMPT)))
      << diag_text(SQL_HANDLE_DBC, victim.dbc());
  EXPECT_EQ(dead(victim.dbc()), SQLUINTEGER(SQL_CD_FALSE));
  EXPECT_EQ(scalar(victim, "SELECT 3"), "3");
}

// A JDBC connection that still says it is valid, but whose call failed
// with a connection-exception state: the failure decides. Other failures
// leave the connection alive.
TEST(DeadConnection, AnyCallFailingWith08MarksTheConnectionDead) {
  struct Case {
    const char *error;
    const char *valid;  // what Connection.isValid answers afterwards
    SQLUINTEGER dead;
  };
  // A failure that is no SQLException leaves the state in doubt: the
  // connection is then what Connection.isValid says. An SQLException of
  // another class says the connection works, whatever isValid would say.
  const Case cases[] = {{"08S01,0,communication link failure", "1", SQL_CD_TRUE},
                        {"08006,0,broken link", "1", SQL_CD_TRUE},
                        {"42000,0,no such thing", "0", SQL_CD_FALSE},
                        {"runtime:not a link problem", "1", SQL_CD_FALSE},
                        {"runtime:stopped in the middle", "0", SQL_CD_TRUE},
                        {"oom:Java heap space", "1", SQL_CD_FALSE}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.error);
    DbTarget t;
    t.name = "scripted";
    t.connection = driver_keyword() + "DRIVERCLASS=org.stelvane.test.ScriptDriver;URL={jdbc:stvntest:ok;"
                   "Connection.getAutoCommit=" + k.error + ";valid=" + k.valid + "};CLASSPATH=" + STVN_TEST_JAR + ";";
    Session s;
    ASSERT_TRUE(s.open(t)) << s.error;
    EXPECT_EQ(dead(s.dbc()), SQLUINTEGER(SQL_CD_FALSE));
    SQLUINTEGER autocommit = 0;
    EXPECT_EQ(SQLGetConnectAttr(s.dbc(), SQL_ATTR_AUTOCOMMIT, &autocommit, 0, nullptr), SQL_ERROR);
    EXPECT_EQ(dead(s.dbc()), k.dead);
  }
}

// Out of memory in a statement's call: the JDBC driver may have been
// stopped with the rest of a result still on its link, which its own
// isValid cannot see, so the driver asks a statement of its own. The
// scripted connection answers none (createStatement is not scripted): it
// is ended and reads dead, whatever isValid would answer. The same error
// in a call on the connection itself (above) leaves it to isValid; a link
// that answers in step stays (HostileInput's huge texts, HeapExhausted).
TEST(DeadConnection, OutOfMemoryInAStatementEndsTheConnection) {
  char dir[] = "/tmp/stvn-oom-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string log = std::string(dir) + "/calls.log";
  DbTarget t;
  t.name = "scripted";
  t.connection = driver_keyword() +
                 "DRIVERCLASS=org.stelvane.test.ScriptDriver;URL={jdbc:stvntest:ok;valid=1;log=" + log + ";"
                 "PreparedStatement.execute=oom:Java heap space;PreparedStatement.executeQuery=oom:Java heap space};"
                 "CLASSPATH=" + STVN_TEST_JAR + ";";
  Session s;
  ASSERT_TRUE(s.open(t)) << s.error;
  SQLHSTMT h = s.statement();
  ASSERT_EQ(SQLPrepare(h, sql_text("SELECT a FROM t"), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
  EXPECT_EQ(SQLExecute(h), SQL_ERROR);
  const std::vector<std::string> records = diagnostics(SQL_HANDLE_STMT, h);
  ASSERT_EQ(records.size(), 2u) << ::testing::PrintToString(records);
  EXPECT_EQ(records[0].substr(0, 6), "HY001|") << records[0];
  EXPECT_EQ(records[1].substr(0, 6), "08S01|") << records[1];
  SQLFreeHandle(SQL_HANDLE_STMT, h);
  EXPECT_EQ(dead(s.dbc()), SQLUINTEGER(SQL_CD_TRUE));
  // Ended at the failure, not at the disconnect: aborted, then closed.
  const std::string calls = read_file(log);
  const size_t abort = calls.find("\nConnection.abort"), close = calls.find("\nConnection.close");
  EXPECT_NE(abort, std::string::npos) << calls;
  EXPECT_NE(close, std::string::npos) << calls;
  EXPECT_LT(abort, close) << calls;
  EXPECT_EQ(calls.find("\nConnection.isValid"), std::string::npos) << calls;
  EXPECT_EQ(SQLDisconnect(s.dbc()), SQL_SUCCESS) << diag_text(SQL_HANDLE_DBC, s.dbc());
  unlink(log.c_str());
  rmdir(dir);
}

}  // namespace
