// Connections through unixODBC's connection pool (Pooling = Yes, the
// driver's CPTimeout, SQL_CP_ONE_PER_DRIVER): a disconnect hands the
// connection back to the pool and the next connect with the same string
// takes it again; a pooled connection whose server side ended while it sat
// in the pool fails its first use with an 08 state and is not handed out
// again.
#include "odbc/support/session.h"

#include <regex>

using namespace stvn_test;

namespace {

class PoolingEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // The pool is the driver manager's, keyed by the driver's section: the
    // connection strings name the section, which gives CPTimeout.
    write_ini_files({.extra = "CPTimeout = 120\n\n[ODBC]\nPooling = Yes\n"});
    SQLSetEnvAttr(SQL_NULL_HENV, SQL_ATTR_CONNECTION_POOLING, reinterpret_cast<SQLPOINTER>(SQL_CP_ONE_PER_DRIVER),
                  SQL_IS_UINTEGER);
  }
};
const auto *g_env = ::testing::AddGlobalTestEnvironment(new PoolingEnvironment);

// The target's connection string with the driver named by its section.
std::string pooled(const DbTarget &t) {
  return std::regex_replace(t.connection, std::regex("^DRIVER=[^;]*;"), "DRIVER={Tindrel Stelvane};");
}

class Pool {
 public:
  Pool() {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  }
  ~Pool() { SQLFreeHandle(SQL_HANDLE_ENV, env_); }
  SQLHDBC connect(const std::string &text) {
    SQLHDBC dbc = nullptr;
    SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc);
    const SQLRETURN rc =
        SQLDriverConnect(dbc, nullptr, sql_text(text), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    EXPECT_TRUE(SQL_SUCCEEDED(rc)) << diag_text(SQL_HANDLE_DBC, dbc);
    if (SQL_SUCCEEDED(rc)) return dbc;
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    return nullptr;
  }
  static void disconnect(SQLHDBC dbc) {
    EXPECT_EQ(SQLDisconnect(dbc), SQL_SUCCESS) << diag_text(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  }

 private:
  SQLHENV env_ = nullptr;
};

// One value as text, or the statement's records after "!" when it failed.
std::string scalar(SQLHDBC dbc, const std::string &sql) {
  SQLHSTMT h = nullptr;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h);
  std::string out;
  if (SQL_SUCCEEDED(SQLExecDirect(h, sql_text(sql), SQL_NTS)) && SQL_SUCCEEDED(SQLFetch(h))) {
    char buf[64] = "";
    SQLLEN ind = 0;
    SQLGetData(h, 1, SQL_C_CHAR, buf, sizeof buf, &ind);
    out = buf;
  } else {
    out = "!" + stmt_diag(h);
  }
  SQLFreeHandle(SQL_HANDLE_STMT, h);
  return out;
}

TEST(Pooling, ConnectsTakeThePooledConnectionAgain) {
  for (const DbTarget &t : all_databases("pooled")) {
    SCOPED_TRACE(t.name);
    Pool pool;
    const std::string text = pooled(t);
    const bool pg = t.name == "PostgreSQL";
    std::string first_backend;
    for (int i = 0; i < 30; ++i) {
      SQLHDBC dbc = pool.connect(text);
      ASSERT_NE(dbc, nullptr);
      SQLUINTEGER dead = 12345;
      EXPECT_EQ(SQLGetConnectAttr(dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr), SQL_SUCCESS);
      EXPECT_EQ(dead, SQLUINTEGER(SQL_CD_FALSE));
      EXPECT_EQ(scalar(dbc, "SELECT " + std::to_string(i * 7)), std::to_string(i * 7));
      if (pg) {
        // The same server session every time: the connection came from the pool.
        const std::string backend = scalar(dbc, "SELECT pg_backend_pid()");
        if (i == 0) first_backend = backend;
        EXPECT_EQ(backend, first_backend);
      }
      Pool::disconnect(dbc);
    }
  }
}

TEST(Pooling, ConnectionEndedInThePoolFailsWith08AndIsNotHandedOutAgain) {
  DbTarget pg = pg_database();
  if (!pg.available) GTEST_SKIP() << pg.skip_reason;
  Pool pool;
  const std::string text = pooled(pg);
  SQLHDBC first = pool.connect(text);
  ASSERT_NE(first, nullptr);
  const std::string backend = scalar(first, "SELECT pg_backend_pid()");
  Pool::disconnect(first);  // back into the pool

  // Another session (its own connect string, so not the pooled one) ends it.
  SQLHDBC killer = pool.connect(text + ";ApplicationName=pool_killer");
  ASSERT_NE(killer, nullptr);
  EXPECT_EQ(scalar(killer, "SELECT CASE WHEN pg_terminate_backend(" + backend + ") THEN 1 ELSE 0 END"), "1");

  SQLHDBC stale = pool.connect(text);
  ASSERT_NE(stale, nullptr);
  const std::string failed = scalar(stale, "SELECT pg_backend_pid()");
  ASSERT_EQ(failed.rfind("!", 0), 0u) << "the ended session answered: " << failed;
  EXPECT_NE(failed.find("08"), std::string::npos) << failed;
  SQLUINTEGER dead = 0;
  EXPECT_EQ(SQLGetConnectAttr(stale, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(dead, SQLUINTEGER(SQL_CD_TRUE));
  SQLDisconnect(stale);
  SQLFreeHandle(SQL_HANDLE_DBC, stale);

  // The pool hands out a working connection, a new session.
  SQLHDBC next = pool.connect(text);
  ASSERT_NE(next, nullptr);
  const std::string now = scalar(next, "SELECT pg_backend_pid()");
  EXPECT_NE(now.rfind("!", 0), 0u) << now;
  EXPECT_NE(now, backend);
  Pool::disconnect(next);
  Pool::disconnect(killer);
}

}  // namespace
