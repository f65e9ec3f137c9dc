// What an execution answers through unixODBC on the embedded database and
// PostgreSQL: SQL_NO_DATA for an UPDATE or DELETE that touched no row (ODBC
// 3 applications only), whichever call ran it; one result per row of a
// parameter array, each reached with SQLMoreResults; a later result's
// failure, a timeout inside a batch and a conversion failure in a rowset,
// each reported as what it is, where it happened.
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

// The values of column 1 of every result the statement has from now on,
// one string of them per result, walking with SQLMoreResults.
std::vector<std::string> every_result(SQLHSTMT h) {
  std::vector<std::string> out;
  SQLRETURN rc = SQL_SUCCESS;
  while (SQL_SUCCEEDED(rc)) {
    std::string values;
    for (const TextRow &r : fetch_all(h)) values += (values.empty() ? "" : ",") + r[0];
    out.push_back(values);
    rc = SQLMoreResults(h);
  }
  EXPECT_EQ(rc, SQL_NO_DATA) << stmt_diag(h);
  return out;
}

// A query over a parameter array gives one result per row, in row order
// (as SQL_PARAM_ARRAY_SELECTS = SQL_PAS_BATCH says), also for a prepared
// statement executed again, with an ignored row left out; every row's
// status is known when SQLExecute returns.
TEST(ExecuteOutcomes, ParameterArrayQueriesGiveOneResultPerRow) {
  for (const DbTarget &t : all_databases("paramsel")) {
    SCOPED_TRACE(t.name);
    Session s;
    ASSERT_TRUE(s.open(t)) << s.error;
    SQLUINTEGER selects = 0;
    ASSERT_EQ(SQLGetInfo(s.dbc(), SQL_PARAM_ARRAY_SELECTS, &selects, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(selects, SQLUINTEGER(SQL_PAS_BATCH));
    s.run(t.create_table + "paramsel_t (id INT, name VARCHAR(10))");
    s.run("INSERT INTO paramsel_t VALUES (1, 'a'), (2, 'b'), (2, 'bb'), (3, 'c')");

    SQLHSTMT h = s.statement();
    SQLINTEGER values[3] = {10, 20, 30};
    SQLUSMALLINT status[3] = {9, 9, 9}, ops[3] = {SQL_PARAM_PROCEED, SQL_PARAM_PROCEED, SQL_PARAM_PROCEED};
    SQLULEN processed = 0;
    ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_PARAMSET_SIZE, ulen(3), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_PARAM_STATUS_PTR, status, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_PARAM_OPERATION_PTR, ops, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, values, 0, nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirect(h, sql_text("SELECT ? + 1"), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
    EXPECT_EQ(processed, 3u);
    for (SQLUSMALLINT st : status) EXPECT_EQ(st, SQL_PARAM_SUCCESS);
    EXPECT_EQ(every_result(h), (std::vector<std::string>{"11", "21", "31"}));

    // Prepared, rows of several values and of none; the second row ignored.
    ASSERT_EQ(SQLPrepare(h, sql_text("SELECT name FROM paramsel_t WHERE id = ? ORDER BY name"), SQL_NTS),
              SQL_SUCCESS);
    const SQLINTEGER ids[3] = {2, 1, 9};
    memcpy(values, ids, sizeof ids);
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      ops[1] = round == 0 ? SQL_PARAM_PROCEED : SQL_PARAM_IGNORE;
      ASSERT_EQ(SQLExecute(h), SQL_SUCCESS) << stmt_diag(h);
      const std::vector<std::string> want =
          round == 0 ? std::vector<std::string>{"b,bb", "a", ""} : std::vector<std::string>{"b,bb", ""};
      EXPECT_EQ(every_result(h), want);
      EXPECT_EQ(status[1], round == 0 ? SQL_PARAM_SUCCESS : SQL_PARAM_UNUSED);
    }
    // Closed after the first result: the others go with it, and the next
    // execution starts anew.
    ops[1] = SQL_PARAM_PROCEED;
    ASSERT_EQ(SQLExecute(h), SQL_SUCCESS) << stmt_diag(h);
    EXPECT_EQ(column_of(fetch_all(h), 1), (std::vector<std::string>{"b", "bb"}));
    ASSERT_EQ(SQLCloseCursor(h), SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(h), SQL_SUCCESS) << stmt_diag(h);
    EXPECT_EQ(every_result(h), (std::vector<std::string>{"b,bb", "a", ""}));
    SQLFreeHandle(SQL_HANDLE_STMT, h);
    if (t.create_table.find("TEMPORARY") == std::string::npos) s.run("DROP TABLE paramsel_t");
  }
}

// INSERT ... RETURNING over an array: every row is inserted when
// SQLExecute returns, and each row's returned values are its own result,
// even when the application closes the cursor after the first.
TEST(ExecuteOutcomes, InsertReturningOverAnArray) {
  const DbTarget pg = pg_database();
  if (!pg.available) GTEST_SKIP() << pg.skip_reason;
  Session s;
  ASSERT_TRUE(s.open(pg)) << s.error;
  s.run("CREATE TEMPORARY TABLE returning_t (id SERIAL, v INT)");
  SQLHSTMT h = s.statement();
  SQLINTEGER values[3] = {10, 20, 30};
  ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_PARAMSET_SIZE, ulen(3), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, values, 0, nullptr),
            SQL_SUCCESS);
  ASSERT_EQ(SQLPrepare(h, sql_text("INSERT INTO returning_t (v) VALUES (?) RETURNING v + 1"), SQL_NTS),
            SQL_SUCCESS);
  ASSERT_EQ(SQLExecute(h), SQL_SUCCESS) << stmt_diag(h);
  EXPECT_EQ(every_result(h), (std::vector<std::string>{"11", "21", "31"}));
  ASSERT_EQ(SQLExecute(h), SQL_SUCCESS) << stmt_diag(h);
  EXPECT_EQ(fetch_all(h), (std::vector<TextRow>{{"11"}}));
  ASSERT_EQ(SQLCloseCursor(h), SQL_SUCCESS);
  SQLFreeHandle(SQL_HANDLE_STMT, h);
  SQLHSTMT q = s.statement();
  ASSERT_EQ(SQLExecDirect(q, sql_text("SELECT v FROM returning_t ORDER BY id"), SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(column_of(fetch_all(q), 1), (std::vector<std::string>{"10", "20", "30", "10", "20", "30"}));
  SQLFreeHandle(SQL_HANDLE_STMT, q);
}

// A later result that fails (getMoreResults raising, as a JDBC driver does
// for the failed statement of a batch) is an error with its records, not
// the end of the results.
TEST(ExecuteOutcomes, FailureOfALaterResultIsReported) {
  DbTarget t;
  t.name = "scripted";
  t.connection = driver_keyword() + "DRIVERCLASS=org.stelvane.test.ScriptDriver;CLASSPATH=" +
                 std::string(STVN_TEST_JAR) +
                 ";URL={jdbc:stvntest:ok;PreparedStatement.getMoreResults=42000,17,second statement failed}";
  Session s;
  ASSERT_TRUE(s.open(t)) << s.error;
  SQLHSTMT h = s.statement();
  ASSERT_EQ(SQLPrepare(h, sql_text("UPDATE a SET b = 1; UPDATE c SET d = 2"), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
  ASSERT_EQ(SQLExecute(h), SQL_SUCCESS) << stmt_diag(h);
  EXPECT_EQ(SQLMoreResults(h), SQL_ERROR);
  const std::string records = stmt_diag(h);
  EXPECT_EQ(first_state(SQL_HANDLE_STMT, h), "42000") << records;
  EXPECT_NE(records.find("second statement failed"), std::string::npos) << records;
  SQLFreeHandle(SQL_HANDLE_STMT, h);
}

// A query timeout that stops a parameter array sent as one JDBC batch is
// HYT00, as it is for one row.
TEST(ExecuteOutcomes, TimeoutInsideABatchIsHYT00) {
  const DbTarget pg = pg_database();
  if (!pg.available) GTEST_SKIP() << pg.skip_reason;
  Session s;
  ASSERT_TRUE(s.open(pg)) << s.error;
  s.run("CREATE TEMPORARY TABLE slow_batch_t (id INT)");
  SQLHSTMT h = s.statement();
  SQLINTEGER ids[3] = {1, 2, 3};
  SQLUSMALLINT status[3] = {9, 9, 9};
  ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_QUERY_TIMEOUT, ulen(1), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_PARAMSET_SIZE, ulen(3), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_PARAM_STATUS_PTR, status, 0), SQL_SUCCESS);
  ASSERT_EQ(SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, ids, 0, nullptr), SQL_SUCCESS);
  ASSERT_EQ(SQLPrepare(h, sql_text("INSERT INTO slow_batch_t (id) SELECT ? FROM pg_sleep(3)"), SQL_NTS),
            SQL_SUCCESS);
  EXPECT_EQ(SQLExecute(h), SQL_ERROR);
  EXPECT_EQ(first_state(SQL_HANDLE_STMT, h), "HYT00") << stmt_diag(h);
  EXPECT_EQ(status[0], SQL_PARAM_ERROR);
  SQLFreeHandle(SQL_HANDLE_STMT, h);
}

// A value a bound column's C type cannot take, in row 2 of a rowset: the
// record names row 2 and the column.
TEST(ExecuteOutcomes, RowsetConversionFailureNamesRowAndColumn) {
  for (const DbTarget &t : all_databases("rowset_conv")) {
    SCOPED_TRACE(t.name);
    Session s;
    ASSERT_TRUE(s.open(t)) << s.error;
    s.run(t.create_table + "rowset_conv_t (id INT, v VARCHAR(10))");
    s.run("INSERT INTO rowset_conv_t VALUES (1, '10'), (2, 'ten'), (3, '30')");
    SQLHSTMT h = s.statement();
    SQLINTEGER ids[3] = {0, 0, 0}, values[3] = {0, 0, 0};
    SQLLEN id_ind[3], value_ind[3];
    SQLUSMALLINT row_status[3];
    SQLULEN fetched = 0;
    ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, ulen(3), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_ROW_STATUS_PTR, row_status, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirect(h, sql_text("SELECT id, v FROM rowset_conv_t ORDER BY id"), SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(h, 1, SQL_C_LONG, ids, 0, id_ind), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(h, 2, SQL_C_LONG, values, 0, value_ind), SQL_SUCCESS);
    EXPECT_EQ(SQLFetch(h), SQL_SUCCESS_WITH_INFO) << stmt_diag(h);
    EXPECT_EQ(row_status[1], SQL_ROW_ERROR);
    EXPECT_EQ(values[2], 30);
    SQLCHAR state[6] = "";
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    ASSERT_EQ(SQLGetDiagRec(SQL_HANDLE_STMT, h, 1, state, &native, nullptr, 0, &len), SQL_SUCCESS);
    EXPECT_STREQ(reinterpret_cast<char *>(state), "22018");
    SQLLEN row = 0;
    SQLINTEGER column = 0;
    ASSERT_EQ(SQLGetDiagField(SQL_HANDLE_STMT, h, 1, SQL_DIAG_ROW_NUMBER, &row, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(SQLGetDiagField(SQL_HANDLE_STMT, h, 1, SQL_DIAG_COLUMN_NUMBER, &column, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(column, 2);
    SQLFreeHandle(SQL_HANDLE_STMT, h);
    if (t.create_table.find("TEMPORARY") == std::string::npos) s.run("DROP TABLE rowset_conv_t");
  }
}

}  // namespace
