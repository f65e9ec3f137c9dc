// SQL_ATTR_CONNECTION_DEAD on real connections: a live one reads
// SQL_CD_FALSE; one whose server side was killed reads SQL_CD_TRUE, its next
// statement fails with an 08 state, and a new connection works.
#include "odbc/support/session.h"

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

}  // namespace
