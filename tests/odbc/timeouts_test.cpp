// The limits an application sets reach JDBC: the query timeout, the login
// timeout, the network timeout and the row limit, on real databases
// through unixODBC. Elapsed times are bounds on a hang, loose enough for a
// loaded machine.
#include "odbc/support/net_fixtures.h"
#include "odbc/support/session.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <cstring>
#include <regex>
#include <thread>

using namespace stvn_test;

namespace {

// Runs once before the first test, so the ini files exist before a test connects.
class TimeoutsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { write_ini_files({}); }
};
// Registration happens during static initialization, before the tests are run. googletest owns the
// object and deletes it; the variable exists just to make the call happen.
const auto *g_env = ::testing::AddGlobalTestEnvironment(new TimeoutsEnvironment);

// The steady clock does not jump when the system time is adjusted, so the bounds below hold.
double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Every SQLSTATE of a handle's records.
std::vector<std::string> states(SQLSMALLINT type, SQLHANDLE h) {
  std::vector<std::string> out;
  SQLCHAR state[6], text[512];
  SQLINTEGER native;
  SQLSMALLINT len;
  // Records are numbered from 1, and asking past the last one returns SQL_NO_DATA, which ends the
  // loop.
  for (SQLSMALLINT i = 1; SQLGetDiagRec(type, h, i, state, &native, text, sizeof text, &len) == SQL_SUCCESS; ++i)
    out.emplace_back(reinterpret_cast<char *>(state));
  return out;
}

bool has(const std::vector<std::string> &v, const std::string &s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// A connection whose attributes are set before the connect.
struct Connection {
  SQLHENV env = nullptr;
  SQLHDBC dbc = nullptr;
  // Tests read this to learn how the connect went, and the destructor disconnects only if it shows
  // success.
  SQLRETURN rc = SQL_ERROR;
  // A failed connect is not reported here. Its code stays in `rc` and the handle stays allocated,
  // so a test that expects the failure can still read the diagnostics; Session::open, by contrast,
  // frees the handle.
  Connection(const std::string &text, std::vector<std::pair<SQLINTEGER, SQLULEN>> attrs) {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    // Set ahead of SQLDriverConnect because a login timeout can act only if it is known before the
    // login starts.
    for (auto [a, v] : attrs) SQLSetConnectAttr(dbc, a, ulen(v), 0);
    rc = SQLDriverConnect(dbc, nullptr, sql_text(text), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
  }
  ~Connection() {
    if (SQL_SUCCEEDED(rc)) SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
  }
  // The caller normally frees the handle, but SQLDisconnect drops whatever statements remain, so a
  // test that leaves early through an ASSERT is covered as well.
  SQLHSTMT statement() {
    SQLHSTMT h = nullptr;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h);
    return h;
  }
};

// The PostgreSQL target with its URL pointed at another port.
DbTarget pg_at_port(int port) {
  DbTarget t = pg_database();
  t.connection = std::regex_replace(t.connection, std::regex("//([^:/?]+)(:[0-9]+)?/"),
                                    "//127.0.0.1:" + std::to_string(port) + "/");
  return t;
}

// One value of the first column, as text; "" on failure.
std::string scalar(SQLHSTMT h, const std::string &sql) {
  // Closes a cursor left open by earlier use, which would make the next execution fail; with none
  // open it does nothing.
  SQLFreeStmt(h, SQL_CLOSE);
  if (!SQL_SUCCEEDED(SQLExecDirect(h, sql_text(sql), SQL_NTS)) || !SQL_SUCCEEDED(SQLFetch(h))) return "";
  // Starts empty, so a NULL value or a failed SQLGetData reads as "" too.
  char buf[128] = "";
  SQLLEN ind = 0;
  SQLGetData(h, 1, SQL_C_CHAR, buf, sizeof buf, &ind);
  // Leaves the statement without an open cursor, so the caller can change attributes or execute on
  // it at once.
  SQLFreeStmt(h, SQL_CLOSE);
  return buf;
}

TEST(Timeouts, QueryTimeoutStopsALongStatementAndTheConnectionGoesOn) {
  DbTarget pg = pg_database();
  if (!pg.available) GTEST_SKIP() << pg.skip_reason;
  Connection c(pg.connection, {});
  ASSERT_TRUE(SQL_SUCCEEDED(c.rc)) << diag_text(SQL_HANDLE_DBC, c.dbc);
  SQLHSTMT h = c.statement();
  // The value is in seconds: the five-second sleep below should end after about one.
  ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_QUERY_TIMEOUT, ulen(1), 0), SQL_SUCCESS);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(SQLExecDirect(h, sql_text("SELECT pg_sleep(5)"), SQL_NTS), SQL_ERROR);
  // Below the five seconds of the sleep, so passing means the statement was stopped and did not
  // run to its end.
  EXPECT_LT(seconds_since(start), 4.0);
  EXPECT_EQ(first_state(SQL_HANDLE_STMT, h), "HYT00") << stmt_diag(h);

  // The same statement and the connection run the next statement; a
  // timeout of 0 again lets a statement longer than the old one finish.
  EXPECT_EQ(scalar(h, "SELECT 41 + 1"), "42");
  ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_QUERY_TIMEOUT, ulen(0), 0), SQL_SUCCESS);
  // pg_sleep returns void, so it stands in FROM, where it yields one row, and a constant is
  // selected to have a text to compare.
  EXPECT_EQ(scalar(h, "SELECT 'slept' FROM pg_sleep(1.5)"), "slept") << stmt_diag(h);

  // A prepared statement takes the timeout set between its executions.
  ASSERT_EQ(SQLPrepare(h, sql_text("SELECT pg_sleep(?)"), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
  // Bound by address and read when the statement executes, so the variable must still be alive at
  // SQLExecute. Three seconds is well past the one-second limit.
  SQLDOUBLE wait = 3;
  SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &wait, 0, nullptr);
  // Set after SQLPrepare, so the driver has to hand the limit on at execution and not just when
  // the statement is prepared.
  ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_QUERY_TIMEOUT, ulen(1), 0), SQL_SUCCESS);
  EXPECT_EQ(SQLExecute(h), SQL_ERROR);
  EXPECT_EQ(first_state(SQL_HANDLE_STMT, h), "HYT00") << stmt_diag(h);
  SQLFreeHandle(SQL_HANDLE_STMT, h);
}

// A connection timeout as short as the query timeout (pyodbc's
// cnxn.timeout sets both): the query timeout ends the statement with
// HYT00 and the connection goes on; the network timeout, which would
// close it, waits for the query timeout's cancel.
TEST(Timeouts, QueryTimeoutWithAnEqualConnectionTimeoutLeavesTheConnectionUsable) {
  DbTarget pg = pg_database();
  if (!pg.available) GTEST_SKIP() << pg.skip_reason;
  Connection c(pg.connection, {{SQL_ATTR_CONNECTION_TIMEOUT, 1}});
  ASSERT_TRUE(SQL_SUCCEEDED(c.rc)) << diag_text(SQL_HANDLE_DBC, c.dbc);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    SQLHSTMT h = c.statement();
    ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_QUERY_TIMEOUT, ulen(1), 0), SQL_SUCCESS);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SQLExecDirect(h, sql_text("SELECT pg_sleep(5)"), SQL_NTS), SQL_ERROR);
    EXPECT_LT(seconds_since(start), 4.0);
    EXPECT_EQ(first_state(SQL_HANDLE_STMT, h), "HYT00") << stmt_diag(h);
    SQLFreeHandle(SQL_HANDLE_STMT, h);
    SQLUINTEGER dead = 99;
    ASSERT_EQ(SQLGetConnectAttr(c.dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(dead, static_cast<SQLUINTEGER>(SQL_CD_FALSE));
    SQLHSTMT next = c.statement();
    EXPECT_EQ(scalar(next, "SELECT 41 + 1"), "42") << stmt_diag(next);
    SQLFreeHandle(SQL_HANDLE_STMT, next);
  }
}

// JDBC takes at most an int of seconds, and drivers that keep milliseconds
// in an int (H2) refuse every execution above 2147483 s: a longer timeout,
// on the statement or as the connection's default, is cut to that with
// 01S02, reads back as cut, and statements run.
TEST(Timeouts, QueryTimeoutBeyondWhatJdbcTakesIsCut) {
  constexpr SQLULEN cap = 2147483;
  for (const DbTarget &t : all_databases("bigtimeout")) {
    SCOPED_TRACE(t.name);
    Connection c(t.connection, {});
    ASSERT_TRUE(SQL_SUCCEEDED(c.rc)) << diag_text(SQL_HANDLE_DBC, c.dbc);
    for (SQLULEN value : {cap, cap + 1, SQLULEN(3000000), SQLULEN(1) << 40}) {
      SCOPED_TRACE(value);
      const SQLRETURN want = value > cap ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
      SQLHSTMT h = c.statement();
      ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_QUERY_TIMEOUT, ulen(value), 0), want);
      if (want != SQL_SUCCESS) EXPECT_EQ(first_state(SQL_HANDLE_STMT, h), "01S02");
      SQLULEN got = 0;
      ASSERT_EQ(SQLGetStmtAttr(h, SQL_ATTR_QUERY_TIMEOUT, &got, sizeof got, nullptr), SQL_SUCCESS);
      EXPECT_EQ(got, cap);
      EXPECT_EQ(scalar(h, "SELECT 41 + 1 FROM (VALUES (1)) AS v(x)"), "42") << stmt_diag(h);
      SQLFreeHandle(SQL_HANDLE_STMT, h);

      ASSERT_EQ(SQLSetConnectAttr(c.dbc, SQL_ATTR_QUERY_TIMEOUT, ulen(value), 0), want);
      if (want != SQL_SUCCESS) EXPECT_EQ(first_state(SQL_HANDLE_DBC, c.dbc), "01S02");
      h = c.statement();
      got = 0;
      ASSERT_EQ(SQLGetStmtAttr(h, SQL_ATTR_QUERY_TIMEOUT, &got, sizeof got, nullptr), SQL_SUCCESS);
      EXPECT_EQ(got, cap);
      EXPECT_EQ(scalar(h, "SELECT 41 + 1 FROM (VALUES (1)) AS v(x)"), "42") << stmt_diag(h);
      SQLFreeHandle(SQL_HANDLE_STMT, h);
      ASSERT_EQ(SQLSetConnectAttr(c.dbc, SQL_ATTR_QUERY_TIMEOUT, ulen(0), 0), SQL_SUCCESS);
    }
  }
}

TEST(Timeouts, CancelledStatementWithoutTimeoutKeepsItsOwnState) {
  // 57014 becomes HYT00 only when a timeout was set: a statement the
  // server cancelled for another reason keeps the server's state.
  DbTarget pg = pg_database();
  if (!pg.available) GTEST_SKIP() << pg.skip_reason;
  Connection c(pg.connection, {});
  ASSERT_TRUE(SQL_SUCCEEDED(c.rc)) << diag_text(SQL_HANDLE_DBC, c.dbc);
  SQLHSTMT h = c.statement();
  // The server's own limit, in milliseconds: it cancels the three-second sleep after half a
  // second. No ODBC query timeout is set on the statement, so HYT00 would be the wrong answer
  // here.
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(h, sql_text("SET statement_timeout = 500"), SQL_NTS))) << stmt_diag(h);
  EXPECT_EQ(SQLExecDirect(h, sql_text("SELECT pg_sleep(3)"), SQL_NTS), SQL_ERROR);
  EXPECT_EQ(first_state(SQL_HANDLE_STMT, h), "57014") << stmt_diag(h);
  SQLFreeHandle(SQL_HANDLE_STMT, h);
}

TEST(Timeouts, MaxRowsLimitsTheResult) {
  struct Case {
    SQLULEN max_rows;
    int rows;
  };
  // 0 means no limit, so all ten rows come back; 20 is more than the result holds and also gives
  // ten.
  const Case cases[] = {{0, 10}, {3, 3}, {1, 1}, {20, 10}};
  std::vector<DbTarget> targets = all_databases("timeouts_rows");
  for (const DbTarget &t : targets) {
    SCOPED_TRACE(t.name);
    Connection c(t.connection, {});
    ASSERT_TRUE(SQL_SUCCEEDED(c.rc)) << diag_text(SQL_HANDLE_DBC, c.dbc);
    // Both texts produce the numbers 1 to 10, so the cases apply to either database.
    const std::string sql = t.name == "H2" ? "SELECT X FROM SYSTEM_RANGE(1, 10)" : "SELECT generate_series(1, 10)";
    for (const Case &k : cases) {
      SCOPED_TRACE(k.max_rows);
      // A new statement for each case, so no limit carries over from the one before.
      SQLHSTMT h = c.statement();
      ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_MAX_ROWS, ulen(k.max_rows), 0), SQL_SUCCESS);
      ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(h, sql_text(sql), SQL_NTS))) << stmt_diag(h);
      int n = 0;
      while (SQL_SUCCEEDED(SQLFetch(h))) ++n;
      EXPECT_EQ(n, k.rows);
      SQLFreeHandle(SQL_HANDLE_STMT, h);
    }
    // The connection's value is the default of its new statements.
    ASSERT_EQ(SQLSetConnectAttr(c.dbc, SQL_ATTR_MAX_ROWS, ulen(2), 0), SQL_SUCCESS);
    // Allocated after the connection attribute was set and given no limit of its own, so a count
    // of 2 can only come from the connection.
    SQLHSTMT h = c.statement();
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(h, sql_text(sql), SQL_NTS))) << stmt_diag(h);
    int n = 0;
    while (SQL_SUCCEEDED(SQLFetch(h))) ++n;
    EXPECT_EQ(n, 2);
    SQLFreeHandle(SQL_HANDLE_STMT, h);
  }
}

TEST(Timeouts, LoginTimeoutBoundsAConnectToAServerThatNeverAnswers) {
  DbTarget pg = pg_database();
  if (!pg.available) GTEST_SKIP() << pg.skip_reason;
  {
    // Loads the JDBC driver first, so the time measured is the login's.
    Connection warm(pg.connection, {});
    // `warm` is disconnected at the end of this block; what it leaves behind is the loaded driver
    // in the VM.
    ASSERT_TRUE(SQL_SUCCEEDED(warm.rc)) << diag_text(SQL_HANDLE_DBC, warm.dbc);
  }
  // The TCP connect succeeds because the listener accepts it, so what hangs is the login waiting
  // for a reply, not the opening of the socket.
  SilentListener silent;
  ASSERT_GT(silent.port(), 0);
  const auto start = std::chrono::steady_clock::now();
  Connection c(pg_at_port(silent.port()).connection, {{SQL_ATTR_LOGIN_TIMEOUT, 2}});
  const double took = seconds_since(start);
  EXPECT_EQ(c.rc, SQL_ERROR);
  // The records are searched as a whole, so HYT00 need not be the first one.
  EXPECT_TRUE(has(states(SQL_HANDLE_DBC, c.dbc), "HYT00")) << diag_text(SQL_HANDLE_DBC, c.dbc);
  // The lower bound shows that the connect waited for the limit of 2 seconds and did not fail at
  // once for another reason; the upper one shows that the limit ended the wait.
  EXPECT_GE(took, 1.5);
  EXPECT_LT(took, 3.0);
}

TEST(Timeouts, ConnectionTimeoutFailsACallToAFrozenServer) {
  DbTarget pg = pg_database();
  if (!pg.available) GTEST_SKIP() << pg.skip_reason;
  FrozenForwarder forwarder("127.0.0.1", 5432);
  ASSERT_GT(forwarder.port(), 0);
  Connection c(pg_at_port(forwarder.port()).connection, {{SQL_ATTR_CONNECTION_TIMEOUT, 1}});
  ASSERT_TRUE(SQL_SUCCEEDED(c.rc)) << diag_text(SQL_HANDLE_DBC, c.dbc);
  SQLHSTMT h = c.statement();
  // A full round trip before the freeze proves that the forwarder and the connection work, so the
  // failure that follows comes from the freeze.
  ASSERT_EQ(scalar(h, "SELECT 7"), "7") << stmt_diag(h);

  forwarder.freeze();
  const auto start = std::chrono::steady_clock::now();
  // The forwarder leaves its sockets open, so no reset or end of stream arrives; the one-second
  // limit is what ends the wait.
  EXPECT_EQ(SQLExecDirect(h, sql_text("SELECT 8"), SQL_NTS), SQL_ERROR);
  const double took = seconds_since(start);
  EXPECT_EQ(first_state(SQL_HANDLE_STMT, h), "HYT00") << stmt_diag(h);
  EXPECT_LT(took, 2.0);
  // The JDBC driver gave the connection up: it reads dead.
  SQLUINTEGER dead = 0;
  EXPECT_EQ(SQLGetConnectAttr(c.dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(dead, SQLUINTEGER(SQL_CD_TRUE));
  SQLFreeHandle(SQL_HANDLE_STMT, h);
}

// A server that stops answering cannot hold a call past its query timeout:
// the JDBC driver's own cancel needs the server, so the driver's timer
// aborts the connection once the timeout and a small margin have passed.
// The call fails with HYT00 and the connection reads dead; the server
// thaws after 20 s, so a call that waits for it fails the bound below.
TEST(Timeouts, QueryTimeoutBoundsACallToAFrozenServer) {
  DbTarget pg = pg_database();
  if (!pg.available) GTEST_SKIP() << pg.skip_reason;
  FrozenForwarder forwarder("127.0.0.1", 5432);
  ASSERT_GT(forwarder.port(), 0);
  Connection c(pg_at_port(forwarder.port()).connection, {});
  ASSERT_TRUE(SQL_SUCCEEDED(c.rc)) << diag_text(SQL_HANDLE_DBC, c.dbc);
  SQLHSTMT h = c.statement();
  ASSERT_EQ(scalar(h, "SELECT 7"), "7") << stmt_diag(h);
  ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_QUERY_TIMEOUT, ulen(1), 0), SQL_SUCCESS);

  forwarder.freeze();
  std::atomic<bool> finished{false};
  std::thread thaw([&] {
    for (int i = 0; i < 200 && !finished; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    forwarder.thaw();
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(SQLExecDirect(h, sql_text("SELECT 8"), SQL_NTS), SQL_ERROR);
  const double took = seconds_since(start);
  EXPECT_EQ(first_state(SQL_HANDLE_STMT, h), "HYT00") << stmt_diag(h);
  EXPECT_LT(took, 1 + 2 + 4.0) << "the timeout, the margin and room for a loaded machine";
  SQLUINTEGER dead = 0;
  EXPECT_EQ(SQLGetConnectAttr(c.dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(dead, SQLUINTEGER(SQL_CD_TRUE));
  // The next call on the aborted connection fails at once with a record.
  const auto again = std::chrono::steady_clock::now();
  EXPECT_EQ(SQLExecDirect(h, sql_text("SELECT 9"), SQL_NTS), SQL_ERROR);
  EXPECT_LT(seconds_since(again), 3.0);
  EXPECT_FALSE(stmt_diag(h).empty());
  SQLFreeHandle(SQL_HANDLE_STMT, h);
  finished = true;
  thaw.join();
}

// SQLCancel returns promptly whatever the server does: the cancel request
// (which pgjdbc sends over a connection of its own) goes on without it.
TEST(Timeouts, CancelReturnsPromptlyWhenTheServerIsFrozen) {
  DbTarget pg = pg_database();
  if (!pg.available) GTEST_SKIP() << pg.skip_reason;
  FrozenForwarder forwarder("127.0.0.1", 5432);
  ASSERT_GT(forwarder.port(), 0);
  Connection c(pg_at_port(forwarder.port()).connection + ";ASYNCCANCEL=1", {});
  ASSERT_TRUE(SQL_SUCCEEDED(c.rc)) << diag_text(SQL_HANDLE_DBC, c.dbc);
  SQLHSTMT h = c.statement();
  ASSERT_EQ(scalar(h, "SELECT 7"), "7") << stmt_diag(h);
  forwarder.freeze();
  SQLRETURN rc = SQL_ERROR;
  std::thread runner([&] { rc = SQLExecDirect(h, sql_text("SELECT 8"), SQL_NTS); });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(SQLCancel(h), SQL_SUCCESS);
  EXPECT_LT(seconds_since(start), 3.0);
  // Once the server answers again the statement ends, cancelled or not.
  forwarder.thaw();
  runner.join();
  EXPECT_TRUE(rc == SQL_SUCCESS || rc == SQL_ERROR) << rc;
  SQLFreeHandle(SQL_HANDLE_STMT, h);
}

TEST(Timeouts, ConnectionTimeoutSetOnAnOpenConnection) {
  DbTarget pg = pg_database();
  if (!pg.available) GTEST_SKIP() << pg.skip_reason;
  FrozenForwarder forwarder("127.0.0.1", 5432);
  Connection c(pg_at_port(forwarder.port()).connection, {});
  ASSERT_TRUE(SQL_SUCCEEDED(c.rc)) << diag_text(SQL_HANDLE_DBC, c.dbc);
  // The connection is already open, so the limit has to be passed on to the live JDBC connection;
  // storing it for a later connect would leave the call below hanging.
  EXPECT_EQ(SQLSetConnectAttr(c.dbc, SQL_ATTR_CONNECTION_TIMEOUT, ulen(1), 0), SQL_SUCCESS)
      << diag_text(SQL_HANDLE_DBC, c.dbc);
  SQLUINTEGER seconds = 0;
  EXPECT_EQ(SQLGetConnectAttr(c.dbc, SQL_ATTR_CONNECTION_TIMEOUT, &seconds, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(seconds, 1u);
  // No statement has run on this connection yet, so the first one must already be under the new
  // limit.
  forwarder.freeze();
  SQLHSTMT h = c.statement();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(SQLExecDirect(h, sql_text("SELECT 8"), SQL_NTS), SQL_ERROR);
  EXPECT_EQ(first_state(SQL_HANDLE_STMT, h), "HYT00") << stmt_diag(h);
  EXPECT_LT(seconds_since(start), 2.0);
  SQLFreeHandle(SQL_HANDLE_STMT, h);
}

// A pgjdbc URL of two hosts: a connect takes the first that answers; when
// the server the connection is on goes away, its next statement fails with
// an 08 state, the connection reads dead, and connecting the handle again
// reaches the other host. (The first host is a forwarder to the test
// server, so that it can go away.)
TEST(Failover, AConnectionToTwoHostsMovesToTheOneThatAnswers) {
  DbTarget pg = pg_database();
  if (!pg.available) GTEST_SKIP() << pg.skip_reason;
  auto forwarder = std::make_unique<FrozenForwarder>("127.0.0.1", 5432);
  const std::string hosts = "//127.0.0.1:" + std::to_string(forwarder->port()) + ",127.0.0.1:5432/";
  const std::string text =
      std::regex_replace(pg.connection, std::regex("//([^:/?]+)(:[0-9]+)?/"), hosts);
  Connection c(text, {});
  ASSERT_TRUE(SQL_SUCCEEDED(c.rc)) << diag_text(SQL_HANDLE_DBC, c.dbc);
  SQLHSTMT h = c.statement();
  const std::string first = scalar(h, "SELECT inet_server_port() || ':' || pg_backend_pid()");
  ASSERT_FALSE(first.empty()) << stmt_diag(h);
  SQLFreeHandle(SQL_HANDLE_STMT, h);

  forwarder.reset();  // the first host is gone, with the connection through it
  h = c.statement();
  EXPECT_EQ(SQLExecDirect(h, sql_text("SELECT 1"), SQL_NTS), SQL_ERROR);
  EXPECT_EQ(first_state(SQL_HANDLE_STMT, h).substr(0, 2), "08") << stmt_diag(h);
  SQLFreeHandle(SQL_HANDLE_STMT, h);
  SQLUINTEGER dead = 0;
  EXPECT_EQ(SQLGetConnectAttr(c.dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(dead, SQLUINTEGER(SQL_CD_TRUE));

  SQLDisconnect(c.dbc);
  c.rc = SQLDriverConnect(c.dbc, nullptr, sql_text(text), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
  ASSERT_TRUE(SQL_SUCCEEDED(c.rc)) << diag_text(SQL_HANDLE_DBC, c.dbc);
  h = c.statement();
  const std::string second = scalar(h, "SELECT inet_server_port() || ':' || pg_backend_pid()");
  EXPECT_FALSE(second.empty()) << stmt_diag(h);
  EXPECT_NE(second, first);
  SQLFreeHandle(SQL_HANDLE_STMT, h);
  EXPECT_EQ(SQLGetConnectAttr(c.dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(dead, SQLUINTEGER(SQL_CD_FALSE));
}

// A driver manager reads SQL_ATTR_CONNECTION_DEAD each time it hands out a
// pooled connection: the answer is the connection's last known state, with
// no call to the server. A read that went to the server would wait for the
// frozen one (seconds each); the loop stops at the first slow read.
TEST(Timeouts, ConnectionDeadIsReadWithoutTheServer) {
  DbTarget pg = pg_database();
  if (!pg.available) GTEST_SKIP() << pg.skip_reason;
  FrozenForwarder forwarder("127.0.0.1", 5432);
  Connection c(pg_at_port(forwarder.port()).connection, {});
  ASSERT_TRUE(SQL_SUCCEEDED(c.rc)) << diag_text(SQL_HANDLE_DBC, c.dbc);
  forwarder.freeze();
  const auto start = std::chrono::steady_clock::now();
  int reads = 0;
  for (; reads < 1000 && seconds_since(start) < 10.0; ++reads) {
    SQLUINTEGER dead = 12345;
    ASSERT_EQ(SQLGetConnectAttr(c.dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(dead, SQLUINTEGER(SQL_CD_FALSE));
  }
  EXPECT_EQ(reads, 1000) << "reads of SQL_ATTR_CONNECTION_DEAD wait for the server";
}

}  // namespace

namespace {

// SQLCancel from a second thread while SQLExecDirect runs: with ASYNCCANCEL
// the statement stops (HY008) and the statement runs the next one; without
// it SQLCancel leaves the running statement alone.
TEST(Timeouts, CancelFromAnotherThreadStopsARunningStatement) {
  DbTarget pg = pg_database();
  if (!pg.available) GTEST_SKIP() << pg.skip_reason;
  // A running statement is cancelled with or without ASYNCCANCEL (which
  // only lets an idle statement's cancel reach JDBC).
  for (const char *option : {";ASYNCCANCEL=1", ""}) {
    SCOPED_TRACE(option);
    Connection c(pg.connection + option, {});
    ASSERT_TRUE(SQL_SUCCEEDED(c.rc)) << diag_text(SQL_HANDLE_DBC, c.dbc);
    SQLHSTMT h = c.statement();
    std::atomic<bool> done{false};
    SQLRETURN cancel_rc = SQL_ERROR;
    std::thread canceller([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(700));
      if (!done) cancel_rc = SQLCancel(h);
    });
    const auto start = std::chrono::steady_clock::now();
    const SQLRETURN rc = SQLExecDirect(h, sql_text("SELECT pg_sleep(3)"), SQL_NTS);
    done = true;
    const double took = seconds_since(start);
    canceller.join();
    EXPECT_EQ(cancel_rc, SQL_SUCCESS);
    EXPECT_EQ(rc, SQL_ERROR);
    EXPECT_EQ(first_state(SQL_HANDLE_STMT, h), "HY008") << stmt_diag(h);
    EXPECT_LT(took, 2.5);
    EXPECT_EQ(scalar(h, "SELECT 5"), "5") << stmt_diag(h);
    // An idle statement: nothing to stop, the next execution unharmed.
    EXPECT_EQ(SQLCancel(h), SQL_SUCCESS) << stmt_diag(h);
    EXPECT_EQ(scalar(h, "SELECT 6"), "6") << stmt_diag(h);
    SQLFreeHandle(SQL_HANDLE_STMT, h);
  }
}

}  // namespace

namespace {

// SQL_ATTR_MAX_LENGTH cuts character and binary values (text on a
// character boundary) without a warning, in SQLGetData and in bound
// columns; other types are left whole.
TEST(Timeouts, MaxLengthCapsCharacterAndBinaryValues) {
  struct Case {
    SQLULEN max_length;
    const char *text;     // what 'h\u00e9llo w\u00f6rld' reads as
    SQLLEN binary_bytes;  // of the 5-byte value
  };
  const Case cases[] = {{0, "h\xc3\xa9llo w\xc3\xb6rld", 5}, {4, "h\xc3\xa9l", 4}, {2, "h", 2}, {100, "h\xc3\xa9llo w\xc3\xb6rld", 5}};
  for (const DbTarget &t : all_databases("timeouts_length")) {
    SCOPED_TRACE(t.name);
    Connection c(t.connection, {});
    ASSERT_TRUE(SQL_SUCCEEDED(c.rc)) << diag_text(SQL_HANDLE_DBC, c.dbc);
    // The number is read as text and has nine digits, more than the limits 4 and 2, so a cut
    // applied to it by mistake would show.
    const std::string sql = t.name == "H2"
                                ? "SELECT 'h\xc3\xa9llo w\xc3\xb6rld', X'0102030405', 123456789"
                                : "SELECT 'h\xc3\xa9llo w\xc3\xb6rld'::text, '\\x0102030405'::bytea, 123456789";
    for (const Case &k : cases) {
      SCOPED_TRACE(k.max_length);
      for (const bool bound : {false, true}) {
        SCOPED_TRACE(bound ? "bound" : "SQLGetData");
        SQLHSTMT h = c.statement();
        ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_MAX_LENGTH, ulen(k.max_length), 0), SQL_SUCCESS);
        char text[64] = "", number[32] = "";
        unsigned char bytes[16] = {};
        SQLLEN text_len = 0, bytes_len = 0, number_len = 0;
        // Bound columns are filled by SQLFetch itself, so they are bound before it; the other path
        // fetches first and then asks for each column.
        if (bound) {
          SQLBindCol(h, 1, SQL_C_CHAR, text, sizeof text, &text_len);
          SQLBindCol(h, 2, SQL_C_BINARY, bytes, sizeof bytes, &bytes_len);
          SQLBindCol(h, 3, SQL_C_CHAR, number, sizeof number, &number_len);
        }
        ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(h, sql_text(sql), SQL_NTS))) << stmt_diag(h);
        // Plain SQL_SUCCESS is required: a truncation warning would come back as
        // SQL_SUCCESS_WITH_INFO and fail the check.
        ASSERT_EQ(SQLFetch(h), SQL_SUCCESS) << stmt_diag(h);
        if (!bound) {
          EXPECT_EQ(SQLGetData(h, 1, SQL_C_CHAR, text, sizeof text, &text_len), SQL_SUCCESS) << stmt_diag(h);
          EXPECT_EQ(SQLGetData(h, 2, SQL_C_BINARY, bytes, sizeof bytes, &bytes_len), SQL_SUCCESS) << stmt_diag(h);
          EXPECT_EQ(SQLGetData(h, 3, SQL_C_CHAR, number, sizeof number, &number_len), SQL_SUCCESS) << stmt_diag(h);
        }
        EXPECT_STREQ(text, k.text);
        // The reported length is that of the cut value: 4 and not 13 for a limit of 4.
        EXPECT_EQ(text_len, SQLLEN(strlen(k.text)));
        EXPECT_EQ(bytes_len, k.binary_bytes);
        // Shows that data was written and that the cut keeps the start of the value.
        EXPECT_EQ(bytes[0], 1);
        EXPECT_STREQ(number, "123456789");
        SQLFreeHandle(SQL_HANDLE_STMT, h);
      }
    }
  }
}

}  // namespace
