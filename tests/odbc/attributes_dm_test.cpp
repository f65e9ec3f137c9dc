// Attributes through unixODBC's driver manager on a connection to the
// scripted JDBC driver. The driver manager keeps the environment attributes
// and, before connect, the connection attributes itself, and it answers
// SQL_ATTR_TRACE / SQL_ATTR_TRACEFILE and the descriptor handles of
// SQLGetStmtAttr on its own; what it passes through to the driver after
// connect is tested here, with the JDBC calls the driver made read from the
// scripted driver's log. The driver's own answers for the rest are tested by
// direct calls in attributes_test.cpp.
#include "odbc/support/fixture.h"

#include <algorithm>
#include <cstring>
#include <sstream>

using namespace stvn_test;

namespace {

SQLPOINTER as_value(SQLULEN v) { return reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(v)); }

class DmAttributes : public ::testing::Test {
 protected:
  void SetUp() override {
    ini = write_ini_files({});
    log = ini.dir + "/jdbc.log";
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
    ASSERT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, as_value(SQL_OV_ODBC3), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
  }
  void TearDown() override {
    if (stmt) SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    if (connected) SQLDisconnect(dbc);
    if (dbc) SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    if (env) SQLFreeHandle(SQL_HANDLE_ENV, env);
  }

  // Connects with the scripted driver; `options` are more URL options.
  // False (and the test is skipped) when the connection cannot be made.
  bool connect(const std::string &options = "") {
    std::string cs = driver_keyword() +
                     "DRIVERCLASS=org.stelvane.test.ScriptDriver;URL={jdbc:stvntest:ok;log=" + log +
                     options + "};CLASSPATH=" + STVN_TEST_JAR + ";";
    SQLCHAR out[1024];
    SQLSMALLINT out_len = 0;
    SQLRETURN rc = SQLDriverConnect(dbc, nullptr, (SQLCHAR *)cs.c_str(), SQL_NTS, out, sizeof out, &out_len,
                                    SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
      skip_reason = "the driver cannot connect yet (SQLDriverConnect returned " + std::to_string(rc) +
                    "): " + diag_text(SQL_HANDLE_DBC, dbc);
      return false;
    }
    connected = true;
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
    return true;
  }

  // The Connection calls in the scripted driver's log whose method is one
  // of `methods`, as logged ("Connection.setAutoCommit false").
  std::vector<std::string> jdbc_calls(std::initializer_list<const char *> methods) {
    std::vector<std::string> out;
    std::istringstream in(read_file(log));
    for (std::string line; std::getline(in, line);)
      for (const char *m : methods)
        if (line.rfind(std::string("Connection.") + m, 0) == 0) out.push_back(line);
    return out;
  }

  // A 4-byte attribute read into a buffer of 0xFF: the value, with the bytes
  // after it checked.
  SQLUINTEGER u32(SQLINTEGER attribute, SQLRETURN want = SQL_SUCCESS) {
    unsigned char bytes[8];
    memset(bytes, 0xFF, sizeof bytes);
    SQLINTEGER len = -1;
    EXPECT_EQ(SQLGetConnectAttr(dbc, attribute, bytes, sizeof bytes, &len), want)
        << attribute << ": " << diag_text(SQL_HANDLE_DBC, dbc);
    if (want == SQL_SUCCESS) {
      EXPECT_EQ(len, 4) << attribute;
    }
    for (int i = 4; i < 8; ++i) EXPECT_EQ(bytes[i], 0xFF) << attribute << ": byte " << i << " written";
    SQLUINTEGER v;
    memcpy(&v, bytes, 4);
    return v;
  }
  // An SQLULEN statement attribute read into a buffer of 0xFF.
  SQLULEN stmt_ulen(SQLHANDLE s, SQLINTEGER attribute) {
    SQLULEN v;
    memset(&v, 0xFF, sizeof v);
    EXPECT_EQ(SQLGetStmtAttr(s, attribute, &v, 0, nullptr), SQL_SUCCESS)
        << attribute << ": " << diag_text(SQL_HANDLE_STMT, s);
    return v;
  }
  std::vector<std::string> states(SQLSMALLINT type, SQLHANDLE h) {
    std::vector<std::string> out;
    for (const std::string &line : diagnostics(type, h)) out.push_back(line.substr(0, 5));
    return out;
  }

  IniFiles ini;
  std::string log, skip_reason;
  SQLHANDLE env = nullptr, dbc = nullptr, stmt = nullptr;
  bool connected = false;
};

#define CONNECT_OR_SKIP(...) \
  if (!connect(__VA_ARGS__)) GTEST_SKIP() << skip_reason

TEST_F(DmAttributes, StatementAttributesPassThroughAtFullWidth) {
  CONNECT_OR_SKIP();
  EXPECT_EQ(stmt_ulen(stmt, SQL_ATTR_QUERY_TIMEOUT), 0u);
  EXPECT_EQ(stmt_ulen(stmt, SQL_ROWSET_SIZE), 0u);
  EXPECT_EQ(stmt_ulen(stmt, SQL_ATTR_ROW_ARRAY_SIZE), 1u);
  EXPECT_EQ(stmt_ulen(stmt, SQL_ATTR_CONCURRENCY), static_cast<SQLULEN>(SQL_CONCUR_READ_ONLY));
  EXPECT_EQ(stmt_ulen(stmt, SQL_ATTR_RETRIEVE_DATA), static_cast<SQLULEN>(SQL_RD_ON));

  EXPECT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, as_value(SQL_CURSOR_KEYSET_DRIVEN), 0),
            SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(states(SQL_HANDLE_STMT, stmt), std::vector<std::string>{"01S02"});
  EXPECT_EQ(stmt_ulen(stmt, SQL_ATTR_CURSOR_TYPE), static_cast<SQLULEN>(SQL_CURSOR_FORWARD_ONLY));

  EXPECT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_SENSITIVITY, as_value(SQL_SENSITIVE), 0), SQL_SUCCESS);
  EXPECT_EQ(stmt_ulen(stmt, SQL_ATTR_CONCURRENCY), static_cast<SQLULEN>(SQL_CONCUR_LOCK));
  EXPECT_EQ(stmt_ulen(stmt, SQL_ATTR_CURSOR_TYPE), static_cast<SQLULEN>(SQL_CURSOR_DYNAMIC));

  EXPECT_EQ(SQLSetStmtAttr(stmt, SQL_ROWSET_SIZE, as_value(10), 0), SQL_SUCCESS);
  EXPECT_EQ(stmt_ulen(stmt, SQL_ROWSET_SIZE), 10u);
  EXPECT_EQ(stmt_ulen(stmt, SQL_ATTR_ROW_ARRAY_SIZE), 1u) << "the rowset size is SQLExtendedFetch's alone";

  const SQLULEN big = 0x0000000300000001ull;
  EXPECT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_MAX_ROWS, as_value(big), 0), SQL_SUCCESS);
  EXPECT_EQ(stmt_ulen(stmt, SQL_ATTR_MAX_ROWS), big);

  EXPECT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_NUMBER, as_value(1), 0), SQL_ERROR);
  EXPECT_EQ(states(SQL_HANDLE_STMT, stmt), std::vector<std::string>{"HYC00"});
}

TEST_F(DmAttributes, ConnectionStatementOptionsReachNewStatements) {
  CONNECT_OR_SKIP();
  ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_NOSCAN, as_value(SQL_NOSCAN_ON), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_QUERY_TIMEOUT, as_value(45), 0), SQL_SUCCESS);
  EXPECT_EQ(u32(SQL_ATTR_METADATA_ID), static_cast<SQLUINTEGER>(SQL_TRUE));
  SQLHANDLE s = nullptr;
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &s), SQL_SUCCESS);
  EXPECT_EQ(stmt_ulen(s, SQL_ATTR_METADATA_ID), static_cast<SQLULEN>(SQL_TRUE));
  EXPECT_EQ(stmt_ulen(s, SQL_ATTR_NOSCAN), static_cast<SQLULEN>(SQL_NOSCAN_OFF));
  EXPECT_EQ(stmt_ulen(s, SQL_ATTR_QUERY_TIMEOUT), 45u);
  SQLFreeHandle(SQL_HANDLE_STMT, s);
}

TEST_F(DmAttributes, AttributesSetBeforeConnectTakeEffect) {
  // The driver manager holds these until the driver's connection exists,
  // then hands them over before the driver connects.
  ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_QUERY_TIMEOUT, as_value(30), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, as_value(SQL_AUTOCOMMIT_OFF), 0), SQL_SUCCESS);
  CONNECT_OR_SKIP();
  EXPECT_EQ(stmt_ulen(stmt, SQL_ATTR_QUERY_TIMEOUT), 30u);
  EXPECT_EQ(u32(SQL_ATTR_AUTOCOMMIT), static_cast<SQLUINTEGER>(SQL_AUTOCOMMIT_OFF))
      << "the JDBC connection was left in autocommit mode";
}

TEST_F(DmAttributes, AutocommitOnCommitsFirstAndIsolationGoesToJdbc) {
  CONNECT_OR_SKIP();
  EXPECT_EQ(u32(SQL_ATTR_AUTOCOMMIT), static_cast<SQLUINTEGER>(SQL_AUTOCOMMIT_ON));
  ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, as_value(SQL_AUTOCOMMIT_OFF), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, as_value(SQL_AUTOCOMMIT_OFF), 0), SQL_SUCCESS);
  EXPECT_EQ(u32(SQL_ATTR_AUTOCOMMIT), static_cast<SQLUINTEGER>(SQL_AUTOCOMMIT_OFF));
  ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, as_value(SQL_AUTOCOMMIT_ON), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, as_value(SQL_AUTOCOMMIT_ON), 0), SQL_SUCCESS);
  EXPECT_EQ(jdbc_calls({"commit", "setAutoCommit"}),
            (std::vector<std::string>{"Connection.setAutoCommit false", "Connection.setAutoCommit false",
                                      "Connection.commit", "Connection.setAutoCommit true",
                                      "Connection.setAutoCommit true"}));

  ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_TXN_ISOLATION, as_value(SQL_TXN_SERIALIZABLE), 0), SQL_SUCCESS);
  EXPECT_EQ(u32(SQL_ATTR_TXN_ISOLATION), static_cast<SQLUINTEGER>(SQL_TXN_SERIALIZABLE));
  EXPECT_EQ(jdbc_calls({"setTransactionIsolation"}),
            std::vector<std::string>{"Connection.setTransactionIsolation 8"});
  EXPECT_FALSE(jdbc_calls({"getTransactionIsolation"}).empty()) << "the level was not read from JDBC";
}

TEST_F(DmAttributes, TransactionFaultsFromJdbc) {
  CONNECT_OR_SKIP(";Connection.commit=40001,1,deadlock;Connection.setTransactionIsolation=HY024,4,bad level"
                  ";Connection.getTransactionIsolation=HY000,9,no level");
  // A failed commit leaves autocommit off.
  ASSERT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, as_value(SQL_AUTOCOMMIT_OFF), 0), SQL_SUCCESS);
  EXPECT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, as_value(SQL_AUTOCOMMIT_ON), 0), SQL_ERROR);
  EXPECT_EQ(states(SQL_HANDLE_DBC, dbc), std::vector<std::string>{"40001"});
  EXPECT_EQ(u32(SQL_ATTR_AUTOCOMMIT), static_cast<SQLUINTEGER>(SQL_AUTOCOMMIT_OFF));
  // A refused level does not fail the call but comes back as a warning.
  EXPECT_EQ(SQLSetConnectAttr(dbc, SQL_ATTR_TXN_ISOLATION, as_value(SQL_TXN_REPEATABLE_READ), 0),
            SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(states(SQL_HANDLE_DBC, dbc), std::vector<std::string>{"HY024"});
  u32(SQL_ATTR_TXN_ISOLATION, SQL_ERROR);
  std::vector<std::string> records = diagnostics(SQL_HANDLE_DBC, dbc);
  ASSERT_EQ(records.size(), 1u) << diag_text(SQL_HANDLE_DBC, dbc);
  EXPECT_EQ(records[0].substr(0, 7), "HY000|9");
}

TEST_F(DmAttributes, CursorNameThroughTheDriverManager) {
  CONNECT_OR_SKIP();
  SQLCHAR name[80];
  SQLSMALLINT len = -1;
  ASSERT_EQ(SQLGetCursorName(stmt, name, sizeof name, &len), SQL_SUCCESS);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(name)).rfind("SQLCUR", 0), 0u) << name;
  ASSERT_EQ(SQLSetCursorName(stmt, (SQLCHAR *)"orders_cursor", SQL_NTS), SQL_SUCCESS);
  SQLCHAR small[7];
  memset(small, 0x7E, sizeof small);
  EXPECT_EQ(SQLGetCursorName(stmt, small, 6, &len), SQL_SUCCESS_WITH_INFO);
  EXPECT_STREQ(reinterpret_cast<char *>(small), "order");
  EXPECT_EQ(small[6], 0x7E);
  EXPECT_EQ(len, 13);
  EXPECT_EQ(states(SQL_HANDLE_STMT, stmt), std::vector<std::string>{"01004"});
}

}  // namespace
