// A result bigger than the VM's heap, read from PostgreSQL and MariaDB in a
// VM of a small heap: the execution fails, and no later statement on that
// connection is handed what is left of the failed result. pgjdbc and
// MariaDB Connector/J, stopped by the heap while the rows arrive, leave the
// rest of them on their link and answer isValid with true; their next query
// would read them as its own (or run out of heap again reading them).
#include "odbc/support/session.h"

#include <cstdio>

using namespace stvn_test;

namespace {

class SmallHeapEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    DriverSettings s;
    s.jvmoptions = "-Xcheck:jni -Xmx32m -Xss1m";
    write_ini_files(s);
  }
};
const auto *g_env = ::testing::AddGlobalTestEnvironment(new SmallHeapEnvironment);

SQLUINTEGER dead(SQLHDBC dbc) {
  SQLUINTEGER v = 12345;
  EXPECT_EQ(SQLGetConnectAttr(dbc, SQL_ATTR_CONNECTION_DEAD, &v, sizeof v, nullptr), SQL_SUCCESS);
  return v;
}

// Runs `sql` on a new statement: its rows as "a|b" lines, or "error " and
// the statement's records.
std::string rows_of(Session &s, const std::string &sql) {
  SQLHSTMT h = s.statement();
  std::string out;
  if (!SQL_SUCCEEDED(SQLExecDirect(h, sql_text(sql), SQL_NTS))) {
    out = "error " + stmt_diag(h);
  } else {
    SQLSMALLINT cols = 0;
    SQLNumResultCols(h, &cols);
    while (SQL_SUCCEEDED(SQLFetch(h))) {
      for (SQLSMALLINT c = 1; c <= cols; ++c) {
        char buf[64] = "";
        SQLLEN ind = 0;
        SQLGetData(h, c, SQL_C_CHAR, buf, sizeof buf, &ind);
        out += (c > 1 ? "|" : "") + std::string(ind == SQL_NULL_DATA ? "NULL" : buf);
      }
      out += "\n";
    }
  }
  SQLFreeHandle(SQL_HANDLE_STMT, h);
  return out;
}

TEST(HeapExhausted, NoLaterStatementReadsTheRestOfTheFailedResult) {
  struct Case {
    DbTarget db;
    std::string big;  // about 90 bytes a row in the JDBC driver's memory: some 30 times the heap
  };
  const Case cases[] = {{pg_database(), "SELECT g FROM generate_series(1, 3000000) g"},
                        {mariadb_database(), "SELECT seq FROM seq_1_to_3000000"}};
  int ran = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.db.name);
    if (!c.db.available) {
      std::printf("note: %s skipped: %s\n", c.db.name.c_str(), c.db.skip_reason.c_str());
      continue;
    }
    ++ran;
    Session s;
    ASSERT_TRUE(s.open(c.db)) << s.error;
    // Twice on one connection: a JDBC driver may read the rest of a first
    // failed result away at its next exchange, but not always.
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      const std::string failed = rows_of(s, c.big);
      ASSERT_EQ(failed.compare(0, 6, "error "), 0) << "the result fitted the heap";
      const std::string next = rows_of(s, "SELECT 'after'");
      // Its own row, or a failure of a connection that reads dead; never
      // the rows of the failed query, nor the heap filled again by them.
      if (next != "after\n") {
        EXPECT_EQ(next.compare(0, 8, "error 08"), 0) << next.substr(0, 300);
        EXPECT_EQ(dead(s.dbc()), SQLUINTEGER(SQL_CD_TRUE));
      }
      // When the driver found the link out of step, the failure says so.
      if (dead(s.dbc()) == SQL_CD_TRUE && round == 0)
        EXPECT_NE(failed.find("\n08S01|"), std::string::npos) << failed;
    }
    Session fresh;
    ASSERT_TRUE(fresh.open(c.db)) << fresh.error;
    EXPECT_EQ(rows_of(fresh, "SELECT 2"), "2\n");
  }
  if (ran == 0) GTEST_SKIP() << "neither PostgreSQL nor MariaDB answers";
}

}  // namespace
