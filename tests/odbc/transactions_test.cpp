// Commit, rollback, autocommit and isolation reaching JDBC (seen in the
// scripted driver's call log), their failures, the attributes set before a
// connect, SQLEndTran through unixODBC on real databases, and the scalar
// metadata readers.
#include "odbc/java_session.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <sstream>

using namespace stvn_test;

namespace {

// Calls the driver's transaction, isolation and metadata functions directly through JNI, mostly
// against a scripted JDBC driver whose call log shows what reached Java. A test takes its JNIEnv
// from begin() and uses it until end(); SQLEndTran, which is given no JNIEnv, is called only after
// end(). Failures are read back with records(), one "state|native code|message" text for each
// record. The second fixture below repeats the commit and rollback checks through the driver
// manager instead.
class Transactions : public JavaSession {
 protected:
  // The options go into the script URL and make chosen JDBC calls fail:
  // "Connection.commit=40001,1,deadlock" makes commit throw state 40001, code 1. A failed connect
  // is recorded as a test failure, but the handle is still returned.
  dbc_handle *scripted(JNIEnv *env, const std::string &options = "") {
    dbc_handle *d = new_dbc();
    settings(d, SCRIPT_DRIVER, TEST_JAR, script_url("ok", options));
    EXPECT_TRUE(connect_with_metadata(env, d)) << ::testing::PrintToString(records(d));
    return d;
  }
  using EndTranFn = SQLRETURN (*)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT);
};

TEST_F(Transactions, CallsReachJdbc) {
  JNIEnv *env = begin();
  dbc_handle *d = scripted(env);
  // Drops the calls made while connecting, so the comparison below can demand the exact list.
  clear_log();
  EXPECT_EQ(STVN_FN(driver_commit)(env, d), SQL_SUCCESS);
  EXPECT_EQ(STVN_FN(driver_rollback)(env, d), SQL_SUCCESS);
  EXPECT_EQ(STVN_FN(driver_setAutoCommit)(env, d, 0), SQL_SUCCESS);
  // Set to the opposite of what JDBC now holds, so the getter passes only if it overwrites the
  // field.
  d->autocommit = SQL_AUTOCOMMIT_ON;
  EXPECT_EQ(STVN_FN(driver_getAutoCommit)(env, d), SQL_SUCCESS);
  EXPECT_EQ(d->autocommit, SQLULEN(SQL_AUTOCOMMIT_OFF));
  EXPECT_EQ(STVN_FN(driver_setAutoCommit)(env, d, 1), SQL_SUCCESS);
  // The whole log is compared, so an extra call or a changed order fails too.
  EXPECT_EQ(log_lines(), (std::vector<std::string>{"Connection.commit", "Connection.rollback",
                                                   "Connection.setAutoCommit false",
                                                   "Connection.getAutoCommit",
                                                   "Connection.setAutoCommit true"}));

  // ODBC levels 1, 2, 4 and 8 are JDBC's; anything else is TRANSACTION_NONE.
  const std::pair<int, int> levels[] = {{SQL_TXN_READ_UNCOMMITTED, 1}, {SQL_TXN_READ_COMMITTED, 2},
                                        {SQL_TXN_REPEATABLE_READ, 4}, {SQL_TXN_SERIALIZABLE, 8},
                                        {16, 0}, {3, 0}, {-1, 0}};
  for (auto [odbc, jdbc] : levels) {
    SCOPED_TRACE(odbc);
    clear_log();
    EXPECT_EQ(STVN_FN(driver_setTxnIsolation)(env, d, odbc), SQL_SUCCESS);
    EXPECT_EQ(log_lines(), std::vector<std::string>{"Connection.setTransactionIsolation " +
                                                    std::to_string(jdbc)});
    // 99 is no isolation level, so a getter that stored nothing would show. The scripted
    // connection answers with the level last set: 16 was sent on as 0, and 0 is read back, not 16.
    d->txn_isolation = 99;
    EXPECT_EQ(STVN_FN(driver_getTxnIsolation)(env, d), SQL_SUCCESS);
    EXPECT_EQ(d->txn_isolation, SQLULEN(jdbc));
  }
  EXPECT_TRUE(records(d).empty());
  // SQLEndTran asks JDBC for the autocommit mode first and ends nothing while it is on, so it must
  // be off for the calls below to reach commit and rollback.
  EXPECT_EQ(STVN_FN(driver_setAutoCommit)(env, d, 0), SQL_SUCCESS);
  end();

  // SQLEndTran: SQL_COMMIT commits, SQL_ROLLBACK rolls back, anything
  // else is refused with HY012 and ends nothing.
  auto end_tran = drv.fn<EndTranFn>("SQLEndTran");
  clear_log();
  EXPECT_EQ(end_tran(SQL_HANDLE_DBC, d, SQL_COMMIT), SQL_SUCCESS);
  EXPECT_EQ(end_tran(SQL_HANDLE_DBC, d, SQL_ROLLBACK), SQL_SUCCESS);
  // SQL_COMMIT is 0 and SQL_ROLLBACK is 1, so 2 is the first value past the valid ones and -1 the
  // last before them. Each round expects exactly one record, so the record of the round before
  // must be gone by then.
  for (SQLSMALLINT bad : {7, -1, 2}) {
    EXPECT_EQ(end_tran(SQL_HANDLE_DBC, d, bad), SQL_ERROR) << bad;
    const std::vector<std::string> got = records(d);
    ASSERT_EQ(got.size(), 1u) << bad;
    EXPECT_EQ(got[0].substr(0, 6), "HY012|") << bad;
  }
  // Still one each, from the two valid calls: the refused values reached neither method.
  EXPECT_EQ(log_lines("Connection.commit").size(), 1u);
  EXPECT_EQ(log_lines("Connection.rollback").size(), 1u);
  // In autocommit mode, as JDBC reports it, there is nothing to end.
  env = begin();
  EXPECT_EQ(STVN_FN(driver_setAutoCommit)(env, d, 1), SQL_SUCCESS);
  d->autocommit = SQL_AUTOCOMMIT_OFF;  // a stale stored value does not decide
  end();
  clear_log();
  EXPECT_EQ(end_tran(SQL_HANDLE_DBC, d, SQL_COMMIT), SQL_SUCCESS);
  EXPECT_EQ(end_tran(SQL_HANDLE_DBC, d, SQL_ROLLBACK), SQL_SUCCESS);
  // One question for each SQLEndTran call: the mode is asked afresh every time, not remembered.
  EXPECT_EQ(log_lines("Connection.getAutoCommit").size(), 2u);
  EXPECT_TRUE(log_lines("Connection.commit").empty());
  EXPECT_TRUE(log_lines("Connection.rollback").empty());
  EXPECT_TRUE(records(d).empty());
  // The driver's own SQLEndTran takes connection handles only. A commit on an environment is split
  // into connection calls by the driver manager before it gets here.
  EXPECT_EQ(end_tran(SQL_HANDLE_ENV, henv, SQL_COMMIT), SQL_INVALID_HANDLE);
  EXPECT_EQ(end_tran(SQL_HANDLE_DBC, nullptr, SQL_COMMIT), SQL_INVALID_HANDLE);
  // A valid handle that was never connected is an error with a record, unlike the null handle
  // above, which has nowhere to keep one.
  dbc_handle *idle = new_dbc();
  EXPECT_EQ(end_tran(SQL_HANDLE_DBC, idle, SQL_COMMIT), SQL_ERROR);
  EXPECT_EQ(records(idle), std::vector<std::string>{"08003|0|Connection does not exist"});
}

TEST_F(Transactions, FailuresCarryTheExceptionsState) {
  // fault is the script option that makes one JDBC call throw, call is the driver function that
  // runs into it, and want lists the records expected on the handle, in order.
  struct Case {
    const char *fault;
    std::function<SQLRETURN(JNIEnv *, dbc_handle *)> call;
    std::vector<std::string> want;
  };
  // "runtime:gone" throws an exception without an SQL state, which becomes HY000 with code 0. In
  // the last row the "|" chains a second exception to the first, and each of them becomes a record
  // of its own.
  const Case cases[] = {
      {"Connection.commit=40001,1,deadlock", STVN_FN(driver_commit), {"40001|1|deadlock"}},
      {"Connection.rollback=runtime:gone", STVN_FN(driver_rollback), {"HY000|0|gone"}},
      {"Connection.setAutoCommit=08S01,2,link down",
       [&](JNIEnv *e, dbc_handle *d) { return STVN_FN(driver_setAutoCommit)(e, d, 0); },
       {"08S01|2|link down"}},
      {"Connection.getAutoCommit=08S01,3,lost", STVN_FN(driver_getAutoCommit), {"08S01|3|lost"}},
      {"Connection.setTransactionIsolation=HY024,4,bad level",
       [&](JNIEnv *e, dbc_handle *d) { return STVN_FN(driver_setTxnIsolation)(e, d, 16); },
       {"HY024|4|bad level"}},
      {"Connection.getTransactionIsolation=HY000,5,no level|01002,6,second",
       STVN_FN(driver_getTxnIsolation), {"HY000|5|no level", "01002|6|second"}},
  };
  JNIEnv *env = begin();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.fault);
    dbc_handle *d = scripted(env, c.fault);
    // 77 is neither an autocommit mode nor an isolation level, so any store by the failing call
    // would be seen below.
    d->autocommit = 77;
    d->txn_isolation = 77;
    EXPECT_EQ(c.call(env, d), SQL_ERROR);
    EXPECT_EQ(records(d), c.want);
    EXPECT_EQ(d->autocommit, 77u);  // a failed read stores nothing
    EXPECT_EQ(d->txn_isolation, 77u);
    EXPECT_FALSE(failure_left(env, d));
    // JNI allows very few calls while a Java exception is pending, so one left behind would break
    // the next round, which uses the same env.
    EXPECT_FALSE(env->ExceptionCheck());
  }
  // SQLEndTran passes both failures on: the commit's, and that of the
  // autocommit question asked before it.
  dbc_handle *d = scripted(env, "Connection.commit=40001,1,deadlock");
  // With autocommit on, SQLEndTran would succeed without calling commit, and the scripted deadlock
  // would never be met.
  EXPECT_EQ(STVN_FN(driver_setAutoCommit)(env, d, 0), SQL_SUCCESS);
  // Here the question about the mode fails, so the rollback has to report 08S01 from
  // getAutoCommit.
  dbc_handle *lost = scripted(env, "Connection.getAutoCommit=08S01,3,lost");
  end();
  auto end_tran = drv.fn<EndTranFn>("SQLEndTran");
  EXPECT_EQ(end_tran(SQL_HANDLE_DBC, d, SQL_COMMIT), SQL_ERROR);
  EXPECT_EQ(records(d), std::vector<std::string>{"40001|1|deadlock"});
  EXPECT_EQ(end_tran(SQL_HANDLE_DBC, lost, SQL_ROLLBACK), SQL_ERROR);
  EXPECT_EQ(records(lost), std::vector<std::string>{"08S01|3|lost"});
}

TEST_F(Transactions, AttributesSetBeforeTheConnectAreAppliedAfterIt) {
  auto apply = STVN_FN(apply_connection_attributes);
  JNIEnv *env = begin();
  dbc_handle *d = new_dbc();
  // Not connected: nothing reaches Java, the setters succeed and the
  // getters keep what the attribute layer stored.
  EXPECT_EQ(STVN_FN(driver_setAutoCommit)(env, d, 0), SQL_SUCCESS);
  // The setter only reports success on an unconnected handle. The test stores the value itself, in
  // place of the attribute layer.
  d->autocommit = SQL_AUTOCOMMIT_OFF;
  EXPECT_EQ(STVN_FN(driver_setTxnIsolation)(env, d, SQL_TXN_SERIALIZABLE), SQL_SUCCESS);
  d->txn_isolation = SQL_TXN_SERIALIZABLE;
  EXPECT_EQ(STVN_FN(driver_getAutoCommit)(env, d), SQL_SUCCESS);
  EXPECT_EQ(STVN_FN(driver_getTxnIsolation)(env, d), SQL_SUCCESS);
  EXPECT_EQ(d->autocommit, SQLULEN(SQL_AUTOCOMMIT_OFF));
  EXPECT_EQ(d->txn_isolation, SQLULEN(SQL_TXN_SERIALIZABLE));
  // With no connection this function has nothing to do and succeeds, whereas SQLEndTran on such a
  // handle answers 08003.
  EXPECT_EQ(STVN_FN(driver_commit)(env, d), SQL_SUCCESS);

  settings(d, SCRIPT_DRIVER, TEST_JAR, script_url("ok"));
  // This connect does not apply the stored attributes. That leaves room to clear the log, so that
  // it then holds just the calls made by apply.
  ASSERT_TRUE(connect(env, d)) << ::testing::PrintToString(records(d));
  clear_log();
  EXPECT_EQ(apply(env, d), SQL_SUCCESS);
  // Autocommit goes first, then the isolation level; SQL_TXN_SERIALIZABLE arrives as JDBC's 8.
  EXPECT_EQ(log_lines(), (std::vector<std::string>{"Connection.setAutoCommit false",
                                                   "Connection.setTransactionIsolation 8"}));

  // Defaults: JDBC keeps its own.
  dbc_handle *plain = new_dbc();
  settings(plain, SCRIPT_DRIVER, TEST_JAR, script_url("ok"));
  ASSERT_TRUE(connect(env, plain));
  clear_log();
  // Neither field was touched on this handle, so no setter may be called: sending a level here
  // would override the database's own default.
  EXPECT_EQ(apply(env, plain), SQL_SUCCESS);
  EXPECT_TRUE(log_lines().empty());

  dbc_handle *failing = new_dbc();
  settings(failing, SCRIPT_DRIVER, TEST_JAR, script_url("ok", "Connection.setAutoCommit=HY000,9,refused"));
  failing->autocommit = SQL_AUTOCOMMIT_OFF;
  // The connect itself succeeds although setAutoCommit is scripted to fail; the error appears only
  // once the stored mode is applied.
  ASSERT_TRUE(connect(env, failing));
  EXPECT_EQ(apply(env, failing), SQL_ERROR);
  EXPECT_EQ(records(failing), std::vector<std::string>{"HY000|9|refused"});
  end();
}

// ---- SQLEndTran through the driver manager --------------------------------

std::string env_or(const char *name, const char *fallback) {
  const char *v = getenv(name);
  // A variable that is set but empty counts as unset and gives the fallback.
  return v && *v ? v : fallback;
}

// True when something listens on host:port of a jdbc:postgresql URL.
bool postgres_reachable(const std::string &url) {
  // Used when the URL has no "//" part, and the port also when the URL names only a host.
  std::string host = "127.0.0.1", port = "5432";
  auto at = url.find("//");
  if (at != std::string::npos) {
    auto end = url.find_first_of("/?", at + 2);
    // Takes what lies between "//" and the next "/" or "?". In the default URL "//" is at 16 and
    // the next slash at 32, so 32 - 16 - 2 = 14 characters are cut out, the host with its port.
    // With no slash or question mark the rest of the URL is taken.
    std::string hp = url.substr(at + 2, end == std::string::npos ? std::string::npos : end - at - 2);
    auto colon = hp.rfind(':');
    // Without a colon, colon is npos and substr returns the whole text as the host.
    host = hp.substr(0, colon);
    if (colon != std::string::npos) port = hp.substr(colon + 1);
  }
  addrinfo hints{}, *res = nullptr;
  hints.ai_socktype = SOCK_STREAM;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &res) != 0) return false;
  bool ok = false;
  // A name can resolve to several addresses, so they are tried in turn until one accepts. Only the
  // TCP connect is tested: no login is made, and a server that lacks the role or database still
  // counts as reachable.
  for (addrinfo *a = res; a && !ok; a = a->ai_next) {
    int fd = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (fd < 0) continue;
    ok = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0;
    close(fd);
  }
  freeaddrinfo(res);
  return ok;
}

// One environment and one connection handle for each test, both allocated through the driver
// manager. A test may connect the same handle several times, but must disconnect it in between.
class DmEndTran : public ::testing::Test {
 protected:
  void SetUp() override {
    ini = write_ini_files({});
    // The path is handed to the scripted driver in its URL, and the tests read the calls back from
    // there. It needs ini.dir, so the ini files are written first.
    log = ini.dir + "/calls.log";
    ASSERT_EQ(::SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
    // ODBC requires the version to be declared before a connection can be allocated on the
    // environment.
    ASSERT_EQ(::SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0), SQL_SUCCESS);
    ASSERT_EQ(::SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
  }
  void TearDown() override {
    // A connection handle cannot be freed while it is connected, and the environment cannot be
    // freed before its connections, hence this order.
    if (connected) ::SQLDisconnect(dbc);
    ::SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    ::SQLFreeHandle(SQL_HANDLE_ENV, env);
  }
  bool connect(const std::string &settings) {
    std::string cs = driver_keyword() + settings;
    SQLRETURN rc = ::SQLDriverConnect(dbc, nullptr, (SQLCHAR *)cs.c_str(), SQL_NTS, nullptr, 0, nullptr,
                                      SQL_DRIVER_NOPROMPT);
    // SQL_SUCCESS_WITH_INFO counts as connected, so a mere warning does not fail the test.
    connected = SQL_SUCCEEDED(rc);
    EXPECT_TRUE(connected) << diag_text(SQL_HANDLE_DBC, dbc);
    return connected;
  }
  void autocommit(SQLULEN on) {
    // An integer attribute travels in the pointer argument itself; the cast passes the number, not
    // an address.
    EXPECT_ODBC_OK(::SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)on, 0), SQL_HANDLE_DBC, dbc);
  }
  // Commit and rollback on the connection and on its environment (which the
  // driver manager hands to the driver as one connection call per
  // connection in a transaction).
  void end_both_ways(const char *what) {
    SCOPED_TRACE(what);
    // The connection is ended before the environment in each round, so by the environment's turn
    // no transaction is left open on it.
    for (SQLSMALLINT completion : {SQL_COMMIT, SQL_ROLLBACK}) {
      SCOPED_TRACE(completion);
      EXPECT_EQ(::SQLEndTran(SQL_HANDLE_DBC, dbc, completion), SQL_SUCCESS) << diag_text(SQL_HANDLE_DBC, dbc);
      EXPECT_EQ(::SQLEndTran(SQL_HANDLE_ENV, env, completion), SQL_SUCCESS)
          << diag_text(SQL_HANDLE_ENV, env) << diag_text(SQL_HANDLE_DBC, dbc);
    }
  }
  // The scripted driver's Connection.commit / rollback calls.
  std::vector<std::string> ends() {
    std::vector<std::string> out;
    std::istringstream in(read_file(log));
    // Lines are compared whole, so other calls on the connection, such as getAutoCommit, are left
    // out.
    for (std::string line; std::getline(in, line);)
      if (line == "Connection.commit" || line == "Connection.rollback") out.push_back(line);
    return out;
  }

  IniFiles ini;
  std::string log;
  SQLHENV env = nullptr;
  SQLHDBC dbc = nullptr;
  // A test that disconnects by itself sets this back to false, or TearDown would disconnect a
  // second time.
  bool connected = false;
};

// In autocommit mode there is no transaction to end: JDBC is not asked to
// end one (PostgreSQL's driver refuses with "Cannot commit when autoCommit
// is enabled"), and the call succeeds.
TEST_F(DmEndTran, AutocommitModeHasNothingToEnd) {
  // The braces keep the semicolon inside the URL from ending the URL keyword in the connection
  // string.
  ASSERT_TRUE(connect("DRIVERCLASS=" + std::string(SCRIPT_DRIVER) + ";CLASSPATH=" + TEST_JAR +
                      ";URL={jdbc:stvntest:ok;log=" + log + "}"));
  end_both_ways("autocommit on");
  EXPECT_TRUE(ends().empty());
  autocommit(SQL_AUTOCOMMIT_OFF);
  end_both_ways("autocommit off");
  // The environment's calls reach the driver only for connections with an
  // open transaction, which takes a statement.
  EXPECT_EQ(ends(), (std::vector<std::string>{"Connection.commit", "Connection.rollback"}));
}

TEST_F(DmEndTran, RealDatabasesInBothModes) {
  ASSERT_TRUE(connect("DRIVERCLASS=org.h2.Driver;CLASSPATH=" + std::string(H2_JAR) +
                      ";URL={jdbc:h2:mem:endtran};UID=sa"));
  end_both_ways("H2, autocommit on");
  autocommit(SQL_AUTOCOMMIT_OFF);
  end_both_ways("H2, autocommit off");
  autocommit(SQL_AUTOCOMMIT_ON);
  end_both_ways("H2, autocommit on again");
  EXPECT_ODBC_OK(::SQLDisconnect(dbc), SQL_HANDLE_DBC, dbc);
  // The handle is reused for PostgreSQL. If the test is skipped below, TearDown must find it
  // marked as disconnected.
  connected = false;

  const std::string url = env_or("STVN_PG_URL", "jdbc:postgresql://127.0.0.1:5432/stvn");
  // The H2 half has already run by now, so a machine without a server still checks that much.
  if (!postgres_reachable(url))
    GTEST_SKIP() << "no PostgreSQL server reachable for " << url
                 << " (set STVN_PG_URL, STVN_PG_USER, STVN_PG_PASSWORD)";
  const std::string user = env_or("STVN_PG_USER", "stvn");
  const std::string cs = driver_keyword() + "DRIVERCLASS=org.postgresql.Driver;CLASSPATH=" + PG_JAR + ";URL={" +
                         url + "};UID=" + user + ";PWD=" + env_or("STVN_PG_PASSWORD", "stvn");
  // Connects without the fixture's connect(), whose EXPECT would fail the test before the reason
  // could be examined for a skip.
  connected = SQL_SUCCEEDED(::SQLDriverConnect(dbc, nullptr, (SQLCHAR *)cs.c_str(), SQL_NTS, nullptr, 0, nullptr,
                                               SQL_DRIVER_NOPROMPT));
  if (!connected) {
    const std::string why = diag_text(SQL_HANDLE_DBC, dbc);
    // A PostgreSQL of the machine's own may lack the test role or database.
    if (const std::string skip = pg_skip_reason(why); !skip.empty()) GTEST_SKIP() << url << ": " << skip;
    FAIL() << why;
  }
  end_both_ways("PostgreSQL, autocommit on");
  autocommit(SQL_AUTOCOMMIT_OFF);
  end_both_ways("PostgreSQL, autocommit off");
  autocommit(SQL_AUTOCOMMIT_ON);
  end_both_ways("PostgreSQL, autocommit on again");
}

// SQL_ATTR_CURRENT_CATALOG reaches Connection.setCatalog, set before the
// connect or after it, and its refusal comes back with the JDBC driver's
// records; the getter answers what the connection says.
TEST_F(DmEndTran, CurrentCatalogReachesJdbc) {
  auto set_catalog = [&](const char *name) {
    return ::SQLSetConnectAttr(dbc, SQL_ATTR_CURRENT_CATALOG, (SQLPOINTER)name, SQL_NTS);
  };
  auto catalog = [&]() {
    // The start text would come back if the getter reported success without writing anything.
    char buf[128] = "unset";
    SQLINTEGER len = 0;
    EXPECT_EQ(::SQLGetConnectAttr(dbc, SQL_ATTR_CURRENT_CATALOG, buf, sizeof buf, &len), SQL_SUCCESS)
        << diag_text(SQL_HANDLE_DBC, dbc);
    return std::string(buf);
  };
  auto set_calls = [&]() {
    std::vector<std::string> out;
    std::istringstream in(read_file(log));
    // rfind with position 0 matches only at the start of the line, so this keeps each setCatalog
    // call together with its argument.
    for (std::string line; std::getline(in, line);)
      if (line.rfind("Connection.setCatalog", 0) == 0) out.push_back(line);
    return out;
  };
  // There is no connection yet, so the name has to be kept and passed on by the connect; it must
  // then appear in the log ahead of "after".
  EXPECT_EQ(set_catalog("before"), SQL_SUCCESS) << diag_text(SQL_HANDLE_DBC, dbc);
  ASSERT_TRUE(connect("DRIVERCLASS=" + std::string(SCRIPT_DRIVER) + ";CLASSPATH=" + TEST_JAR +
                      ";URL={jdbc:stvntest:ok;log=" + log + "}"));
  EXPECT_EQ(set_catalog("after"), SQL_SUCCESS) << diag_text(SQL_HANDLE_DBC, dbc);
  EXPECT_EQ(set_calls(), (std::vector<std::string>{"Connection.setCatalog before", "Connection.setCatalog after"}));
  EXPECT_EQ(::SQLDisconnect(dbc), SQL_SUCCESS);
  connected = false;

  // This URL scripts setCatalog to fail and names no log, so the outcome is checked through the
  // diagnostics alone.
  ASSERT_TRUE(connect("DRIVERCLASS=" + std::string(SCRIPT_DRIVER) + ";CLASSPATH=" + TEST_JAR +
                      ";URL={jdbc:stvntest:ok;Connection.setCatalog=3D000,5,no such catalog}"));
  EXPECT_EQ(set_catalog("elsewhere"), SQL_ERROR);
  EXPECT_NE(diag_text(SQL_HANDLE_DBC, dbc).find("3D000|5|"), std::string::npos) << diag_text(SQL_HANDLE_DBC, dbc);
  EXPECT_EQ(::SQLDisconnect(dbc), SQL_SUCCESS);
  connected = false;

  // HSQLDB has one catalog, PUBLIC, and refuses any other.
  ASSERT_TRUE(connect("DRIVERCLASS=org.hsqldb.jdbc.JDBCDriver;CLASSPATH=/usr/share/java/hsqldb.jar;"
                      "URL={jdbc:hsqldb:mem:catalogs};UID=SA"));
  EXPECT_EQ(catalog(), "PUBLIC");
  EXPECT_EQ(set_catalog("NO_SUCH_CATALOG"), SQL_ERROR);
  // Naming the catalog that is already current is accepted, even right after a refusal.
  EXPECT_EQ(set_catalog("PUBLIC"), SQL_SUCCESS) << diag_text(SQL_HANDLE_DBC, dbc);
  EXPECT_EQ(catalog(), "PUBLIC");
}

// ---- scalar metadata -----------------------------------------------------

TEST_F(Transactions, MetadataReadersAgainstH2) {
  JNIEnv *env = begin();
  dbc_handle *d = new_dbc();
  settings(d, "org.h2.Driver", H2_JAR, "jdbc:h2:mem:meta", "sa");
  ASSERT_TRUE(connect_with_metadata(env, d)) << ::testing::PrintToString(records(d));

  char text[256] = "";
  EXPECT_EQ(STVN_FN(slv_dmd_getDbMdString)(env, d, "getDriverName", text, sizeof text), 0);
  EXPECT_STREQ(text, "H2 JDBC Driver");
  EXPECT_EQ(STVN_FN(slv_dmd_getCatalog)(env, d, text, sizeof text), 0);
  // H2 names the catalog after the database in the URL, in upper case.
  EXPECT_STREQ(text, "META");
  SQLINTEGER n = -1;
  EXPECT_EQ(STVN_FN(slv_dmd_getDbMdInt)(env, d, "getDefaultTransactionIsolation", &n), 0);
  // 2 is JDBC's TRANSACTION_READ_COMMITTED.
  EXPECT_EQ(n, 2);

  // args picks the reader that matches the Java method's signature; a and b are passed on only as
  // far as that reader takes them.
  struct Flag {
    const char *method;
    int args;  // 0, 1 or 2 int arguments
    int a, b;
    unsigned char want;
  };
  // 8 is the serializable level, 1003 a forward-only and 1005 a scroll-sensitive result set, and
  // 1007 read-only concurrency. H2 does not offer the scroll-sensitive kind, which gives a row
  // that expects 0 from the two-argument reader.
  const Flag flags[] = {
      {"supportsTransactions", 0, 0, 0, 1},
      {"isReadOnly", 0, 0, 0, 0},
      {"supportsTransactionIsolationLevel", 1, 8, 0, 1},
      {"supportsResultSetType", 1, 1003, 0, 1},
      {"supportsResultSetConcurrency", 2, 1003, 1007, 1},
      {"supportsResultSetConcurrency", 2, 1005, 1007, 0},
  };
  for (const Flag &f : flags) {
    SCOPED_TRACE(f.method);
    // 9 is neither true nor false, so a reader that left the flag alone would be caught.
    unsigned char v = 9;
    SQLRETURN rc = f.args == 0   ? STVN_FN(slv_dmd_getDbMdBoolean)(env, d, f.method, &v)
                   : f.args == 1 ? STVN_FN(slv_dmd_getDbMdBooleanInt)(env, d, f.method, &v, f.a)
                                 : STVN_FN(slv_dmd_getDbMdBooleanIntInt)(env, d, f.method, &v, f.a, f.b);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(v, f.want);
  }
  // Room for one letter and its terminator.
  char yn[2] = "?";
  EXPECT_EQ(STVN_FN(slv_dmd_getDbMdYN)(env, d, "supportsGroupBy", yn), 0);
  EXPECT_STREQ(yn, "Y");
  EXPECT_EQ(STVN_FN(slv_dmd_getDbMdYN)(env, d, "isReadOnly", yn), 0);
  EXPECT_STREQ(yn, "N");
  EXPECT_TRUE(records(d).empty());

  // A name the interface lacks, or has with another signature.
  const std::string missing = "HY000|0|General error: Unable to extract method from java/sql/DatabaseMetaData";
  EXPECT_EQ(STVN_FN(slv_dmd_getDbMdInt)(env, d, "getNoSuchNumber", &n), SQL_ERROR);
  // This method exists but returns a String, so looking it up with an int result fails just like
  // an unknown name.
  EXPECT_EQ(STVN_FN(slv_dmd_getDbMdInt)(env, d, "getDatabaseProductName", &n), SQL_ERROR);
  unsigned char flag = 0;
  EXPECT_EQ(STVN_FN(slv_dmd_getDbMdBoolean)(env, d, nullptr, &flag), SQL_ERROR);
  // The three failures pile up on the handle, since these readers do not clear earlier records.
  EXPECT_EQ(records(d), (std::vector<std::string>{missing, missing, missing}));
  // A failed JNI method lookup raises a Java error, which the readers must have cleared.
  EXPECT_FALSE(env->ExceptionCheck());

  // No connection yet.
  dbc_handle *idle = new_dbc();
  EXPECT_EQ(STVN_FN(slv_dmd_getDbMdString)(env, idle, "getDriverName", text, sizeof text), SQL_ERROR);
  EXPECT_EQ(STVN_FN(slv_dmd_getCatalog)(env, idle, text, sizeof text), SQL_ERROR);
  EXPECT_EQ(records(idle),
            (std::vector<std::string>{"HY000|0|General error: java.sql.Connection.getMetaData failed",
                                      "HY000|0|General error: java.sql.Connection.getCatalog failed"}));
  end();
}

TEST_F(Transactions, MetadataTextsAreCutOnCharacterBoundaries) {
  JNIEnv *env = begin();
  // "Café😀": 3 + 2 + 4 bytes.
  dbc_handle *d = scripted(env, "product=Caf%C3%A9%F0%9F%98%80;DatabaseMetaData.getDriverName=HY000,3,no name;"
                                "Connection.getCatalog=08003,4,closed");
  // One byte always goes to the terminator. The full text is 9 bytes and needs 10. Size 9 leaves
  // 8, too few for the last character, so the cut falls after 5 bytes; size 6 holds exactly those
  // 5. Size 5 leaves 4, which would split the é, so "Caf" remains. Size 1 holds only the
  // terminator.
  const std::pair<size_t, const char *> sizes[] = {
      {64, "Caf\xC3\xA9\xF0\x9F\x98\x80"}, {10, "Caf\xC3\xA9\xF0\x9F\x98\x80"},
      {9, "Caf\xC3\xA9"}, {6, "Caf\xC3\xA9"}, {5, "Caf"}, {1, ""}};
  for (auto [size, want] : sizes) {
    SCOPED_TRACE(size);
    char buf[80];
    // The fill makes a write past the given size visible in buf[size]. The largest size is 64, so
    // that index stays within the 80 bytes.
    memset(buf, '#', sizeof buf);
    EXPECT_EQ(STVN_FN(slv_dmd_getDbMdString)(env, d, "getDatabaseProductName", buf, size), 0);
    EXPECT_STREQ(buf, want);
    EXPECT_EQ(buf[size], '#');
  }
  char buf[8] = "keep";
  // With size 0 there is no room even for a terminator: the call succeeds and must leave the
  // buffer alone.
  EXPECT_EQ(STVN_FN(slv_dmd_getDbMdString)(env, d, "getDatabaseProductName", buf, 0), 0);
  EXPECT_STREQ(buf, "keep");
  // A null answer is the empty text.
  EXPECT_EQ(STVN_FN(slv_dmd_getDbMdString)(env, d, "getSearchStringEscape", buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
  // Shortening a text is silent: neither the cuts nor the size of 0 left a record.
  EXPECT_TRUE(records(d).empty());

  // Both failures were scripted when the connection was made, but stay out of the way until these
  // methods are called.
  EXPECT_EQ(STVN_FN(slv_dmd_getDbMdString)(env, d, "getDriverName", buf, sizeof buf), SQL_ERROR);
  EXPECT_EQ(STVN_FN(slv_dmd_getCatalog)(env, d, buf, sizeof buf), SQL_ERROR);
  EXPECT_EQ(records(d), (std::vector<std::string>{"HY000|3|no name", "08003|4|closed"}));
  end();
}

}  // namespace
