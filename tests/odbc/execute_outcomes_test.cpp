// What an execution answers through unixODBC on the embedded database and
// PostgreSQL: SQL_NO_DATA for an UPDATE or DELETE that touched no row (ODBC
// 3 applications only), whichever call ran it.
#include "odbc/support/rows.h"
#include "odbc/support/session.h"

#include <cstring>
#include <iostream>

using namespace stvn_test;

namespace {

class OutcomesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { write_ini_files({}); }
};
const auto *g_env = ::testing::AddGlobalTestEnvironment(new OutcomesEnvironment);

SQLRETURN exec(SQLHSTMT h, const std::string &sql) {
  const SQLRETURN rc = SQLExecDirect(h, sql_text(sql), SQL_NTS);
  SQLFreeStmt(h, SQL_CLOSE);
  return rc;
}

SQLLEN row_count(SQLHSTMT h) {
  SQLLEN n = -7;
  EXPECT_EQ(SQLRowCount(h, &n), SQL_SUCCESS);
  return n;
}

// A connection of an application that asked for ODBC 2 behaviour.
struct Odbc2Session {
  SQLHENV env = nullptr;
  SQLHDBC dbc = nullptr;
  bool open(const DbTarget &t) {
    if (SQLAllocEnv(&env) != SQL_SUCCESS || SQLAllocConnect(env, &dbc) != SQL_SUCCESS) return false;
    return SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, sql_text(t.connection), SQL_NTS, nullptr, 0, nullptr,
                                          SQL_DRIVER_NOPROMPT));
  }
  ~Odbc2Session() {
    if (dbc) {
      SQLDisconnect(dbc);
      SQLFreeConnect(dbc);
    }
    if (env) SQLFreeEnv(env);
  }
};

// ODBC 3 wants SQL_NO_DATA from SQLExecDirect, SQLExecute and SQLParamData
// when a searched UPDATE or DELETE touched no row; an UPDATE that touched
// one, DDL (whose count is 0 too) and INSERT ... SELECT of nothing succeed.
// The prepared statement stays executable after SQL_NO_DATA.
TEST(ExecuteOutcomes, UpdateOrDeleteOfNoRowIsNoData) {
  for (const DbTarget &t : all_databases("nodata")) {
    SCOPED_TRACE(t.name);
    Session s;
    ASSERT_TRUE(s.open(t)) << s.error;
    s.run(t.create_table + "nodata_t (id INT, name VARCHAR(20))");
    s.run("INSERT INTO nodata_t VALUES (1, 'one'), (2, 'two')");
    SQLHSTMT h = s.statement();

    const struct {
      const char *sql;
      SQLRETURN rc;
      SQLLEN count;
    } direct[] = {
        {"UPDATE nodata_t SET name = 'x' WHERE id = 99", SQL_NO_DATA, 0},
        {"  delete from nodata_t where id = 99", SQL_NO_DATA, 0},
        {"/* note */ UPDATE nodata_t SET name = 'uno' WHERE id = 1", SQL_SUCCESS, 1},
        {"INSERT INTO nodata_t SELECT * FROM nodata_t WHERE id = 99", SQL_SUCCESS, 0},
        {"CREATE TABLE nodata_ddl (a INT)", SQL_SUCCESS, -2},
        {"DROP TABLE nodata_ddl", SQL_SUCCESS, -2},
    };
    for (const auto &c : direct) {
      SCOPED_TRACE(c.sql);
      EXPECT_EQ(SQLExecDirect(h, sql_text(c.sql), SQL_NTS), c.rc) << stmt_diag(h);
      if (c.count != -2) EXPECT_EQ(row_count(h), c.count);
      SQLFreeStmt(h, SQL_CLOSE);
    }

    // Prepared: executed for no row, then again for a row.
    SQLINTEGER id = 99;
    ASSERT_EQ(SQLPrepare(h, sql_text("UPDATE nodata_t SET name = 'p' WHERE id = ?"), SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &id, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(SQLExecute(h), SQL_NO_DATA) << stmt_diag(h);
    EXPECT_EQ(row_count(h), 0);
    id = 2;
    EXPECT_EQ(SQLExecute(h), SQL_SUCCESS) << stmt_diag(h);
    EXPECT_EQ(row_count(h), 1);

    // An array: no row of it touched anything, or one did.
    SQLINTEGER ids[3] = {97, 98, 99};
    SQLUSMALLINT status[3] = {9, 9, 9};
    ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_PARAMSET_SIZE, ulen(3), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_PARAM_STATUS_PTR, status, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, ids, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(SQLExecute(h), SQL_NO_DATA) << stmt_diag(h);
    EXPECT_EQ(row_count(h), 0);
    for (SQLUSMALLINT st : status) EXPECT_EQ(st, SQL_PARAM_SUCCESS);
    ids[2] = 2;
    EXPECT_EQ(SQLExecute(h), SQL_SUCCESS) << stmt_diag(h);
    EXPECT_EQ(row_count(h), 1);
    ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_PARAMSET_SIZE, ulen(1), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_PARAM_STATUS_PTR, nullptr, 0), SQL_SUCCESS);

    // Data at execution: the last SQLParamData runs the statement.
    SQLFreeStmt(h, SQL_RESET_PARAMS);
    ASSERT_EQ(SQLPrepare(h, sql_text("DELETE FROM nodata_t WHERE name = ?"), SQL_NTS), SQL_SUCCESS);
    SQLLEN at_exec = SQL_DATA_AT_EXEC;
    ASSERT_EQ(SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, reinterpret_cast<SQLPOINTER>(1),
                               0, &at_exec),
              SQL_SUCCESS);
    for (const char *name : {"nobody", "p"}) {
      SCOPED_TRACE(name);
      ASSERT_EQ(SQLExecute(h), SQL_NEED_DATA) << stmt_diag(h);
      SQLPOINTER token = nullptr;
      ASSERT_EQ(SQLParamData(h, &token), SQL_NEED_DATA) << stmt_diag(h);
      ASSERT_EQ(SQLPutData(h, const_cast<char *>(name), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
      EXPECT_EQ(SQLParamData(h, &token), strcmp(name, "p") == 0 ? SQL_SUCCESS : SQL_NO_DATA) << stmt_diag(h);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, h);

    // What was done shows: row 1 renamed, row 2 (renamed 'p') deleted.
    SQLHSTMT q = s.statement();
    ASSERT_EQ(SQLExecDirect(q, sql_text("SELECT id, name FROM nodata_t ORDER BY id"), SQL_NTS), SQL_SUCCESS);
    EXPECT_EQ(fetch_all(q), (std::vector<TextRow>{{"1", "uno"}}));
    SQLFreeHandle(SQL_HANDLE_STMT, q);
    if (t.create_table.find("TEMPORARY") == std::string::npos) s.run("DROP TABLE nodata_t");

    // An ODBC 2 application was never told SQL_NO_DATA here.
    Odbc2Session old;
    ASSERT_TRUE(old.open(t)) << diag_text(SQL_HANDLE_DBC, old.dbc);
    SQLHSTMT o = nullptr;
    ASSERT_EQ(SQLAllocStmt(old.dbc, &o), SQL_SUCCESS);
    EXPECT_EQ(SQLExecDirect(o, sql_text(t.create_table + "nodata_two (id INT)"), SQL_NTS), SQL_SUCCESS);
    EXPECT_EQ(SQLExecDirect(o, sql_text("UPDATE nodata_two SET id = 2 WHERE id = 1"), SQL_NTS), SQL_SUCCESS)
        << stmt_diag(o);
    EXPECT_EQ(SQLExecDirect(o, sql_text("DROP TABLE nodata_two"), SQL_NTS), SQL_SUCCESS);
    SQLFreeStmt(o, SQL_DROP);
  }
}

}  // namespace
