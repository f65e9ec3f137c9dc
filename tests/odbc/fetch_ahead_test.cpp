// Reading ahead when the application fetches one row at a time: a
// forward-only, read-only cursor reads rows in growing blocks, one call
// into Java a block; every row, error and end still comes with the fetch it
// belongs to, and a cursor that must stand on the application's row makes
// one call a row.
#include "odbc/support/session.h"

#include <dlfcn.h>
#include <jni.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace stvn_test;

namespace {

class FetchAheadEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { write_ini_files({}); }
};
const auto *g_env = ::testing::AddGlobalTestEnvironment(new FetchAheadEnvironment);

// Fetches every row of `h` one SQLFetch at a time, checking that row x
// holds x in column 1 (bound) and "v<x>" in column 2 (SQLGetData). Returns
// the rows read and the calls into Java after the first row.
struct Loop {
  long rows = 0;
  unsigned long calls = 0;
  SQLRETURN last = SQL_SUCCESS;
};
Loop fetch_all(SQLHSTMT h, const std::string &sql) {
  Loop l;
  SQLINTEGER id = 0;
  SQLLEN id_ind = 0;
  EXPECT_EQ(SQLBindCol(h, 1, SQL_C_LONG, &id, 0, &id_ind), SQL_SUCCESS);
  EXPECT_TRUE(SQL_SUCCEEDED(SQLExecDirect(h, sql_text(sql), SQL_NTS))) << stmt_diag(h);
  JavaCallCounter counter;
  EXPECT_TRUE(counter.installed());
  while ((l.last = SQLFetch(h)) == SQL_SUCCESS) {
    ++l.rows;
    if (l.rows == 1) counter.reset();  // the first fetch also sets the reader up
    char text[16] = "";
    SQLLEN ind = 0;
    EXPECT_EQ(id, l.rows);
    EXPECT_EQ(SQLGetData(h, 2, SQL_C_CHAR, text, sizeof text, &ind), SQL_SUCCESS) << stmt_diag(h);
    EXPECT_EQ(std::string(text), "v" + std::to_string(l.rows));
    if (id != l.rows) break;
  }
  l.calls = counter.calls();
  return l;
}

TEST(FetchAhead, OnlyCursorsThatNeedNoCurrentRowReadAhead) {
  Session s;
  ASSERT_TRUE(s.open(h2_database("ahead_when"))) << s.error;
  s.run("CREATE TABLE ahead_when (id INT PRIMARY KEY, v VARCHAR(10))");
  s.run("INSERT INTO ahead_when SELECT X, CONCAT('v', X) FROM SYSTEM_RANGE(1, 3000)");
  struct Case {
    const char *name;
    std::function<void(SQLHSTMT)> setup;
    bool ahead;
  };
  const Case cases[] = {
      {"forward-only, read-only", [](SQLHSTMT) {}, true},
      {"a name the application gave to the JDBC statement",
       [](SQLHSTMT h) {
         ASSERT_EQ(SQLPrepare(h, sql_text("SELECT 1"), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
         ASSERT_EQ(SQLSetCursorName(h, sql_text("ahead_cursor"), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
       },
       false},
      {"an updatable cursor",
       [](SQLHSTMT h) {
         ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_CONCURRENCY, ulen(SQL_CONCUR_LOCK), 0), SQL_SUCCESS) << stmt_diag(h);
       },
       false},
      {"a static cursor",
       [](SQLHSTMT h) {
         ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_CURSOR_TYPE, ulen(SQL_CURSOR_STATIC), 0), SQL_SUCCESS) << stmt_diag(h);
       },
       false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SQLHSTMT h = s.statement();
    c.setup(h);
    const Loop l = fetch_all(h, "SELECT id, v FROM ahead_when ORDER BY id");
    EXPECT_EQ(l.last, SQL_NO_DATA) << stmt_diag(h);
    EXPECT_EQ(l.rows, 3000);
    if (c.ahead) {
      // Blocks of 2, 4, ... 512, then 1000 rows: 3000 rows in about a dozen calls.
      EXPECT_LE(l.calls, 16ul) << "one-row fetches are not read ahead";
    } else {
      EXPECT_GE(l.calls, 2999ul) << "read ahead on a cursor that must stand on the application's row";
    }
    SQLFreeHandle(SQL_HANDLE_STMT, h);
  }
}

// A one-row result learns its end in the call that reads the row: the
// fetch that follows gives SQL_NO_DATA without a call into Java. A
// prepared statement executed again reads its own rows, never those an
// earlier result read ahead and left when its cursor was closed
// (SQLCloseCursor, SQLFreeStmt, SQLMoreResults).
TEST(FetchAhead, OneRowResultsAndClosedCursorsKeepNothing) {
  for (const DbTarget &t : all_databases("ahead_one")) {
    SCOPED_TRACE(t.name);
    Session s;
    ASSERT_TRUE(s.open(t)) << s.error;
    s.run(t.create_table + "ahead_one (id INT, v VARCHAR(10))");
    for (int i = 1; i <= 50; ++i)
      s.run("INSERT INTO ahead_one VALUES (" + std::to_string(i) + ", 'v" + std::to_string(i) + "')");
    SQLHSTMT h = s.statement();
    SQLINTEGER low = 0, id = 0;
    SQLLEN ind = 0;
    ASSERT_EQ(SQLPrepare(h, sql_text("SELECT id FROM ahead_one WHERE id >= ? ORDER BY id"), SQL_NTS), SQL_SUCCESS)
        << stmt_diag(h);
    ASSERT_EQ(SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &low, 0, nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(h, 1, SQL_C_LONG, &id, 0, &ind), SQL_SUCCESS);
    enum Close { CLOSE_CURSOR, FREE_STMT_CLOSE, MORE_RESULTS };
    struct Step {
      SQLINTEGER low;
      int fetches;  // rows fetched before the cursor is closed
      Close close;
    };
    for (const Step &step : {Step{50, 1, CLOSE_CURSOR}, Step{10, 3, CLOSE_CURSOR}, Step{20, 5, FREE_STMT_CLOSE},
                             Step{40, 2, MORE_RESULTS}, Step{30, 1, CLOSE_CURSOR}}) {
      SCOPED_TRACE("from " + std::to_string(step.low));
      low = step.low;
      ASSERT_EQ(SQLExecute(h), SQL_SUCCESS) << stmt_diag(h);
      for (int r = 0; r < step.fetches; ++r) {
        id = -1;
        ASSERT_EQ(SQLFetch(h), SQL_SUCCESS) << stmt_diag(h);
        EXPECT_EQ(id, step.low + r);
      }
      if (step.low == 50) {
        JavaCallCounter counter;
        ASSERT_TRUE(counter.installed());
        EXPECT_EQ(SQLFetch(h), SQL_NO_DATA) << stmt_diag(h);
        EXPECT_EQ(counter.calls(), 0ul) << "the end of a one-row result was not learnt with its row";
      }
      switch (step.close) {
        case CLOSE_CURSOR: EXPECT_EQ(SQLCloseCursor(h), SQL_SUCCESS) << stmt_diag(h); break;
        case FREE_STMT_CLOSE: EXPECT_EQ(SQLFreeStmt(h, SQL_CLOSE), SQL_SUCCESS) << stmt_diag(h); break;
        case MORE_RESULTS: EXPECT_EQ(SQLMoreResults(h), SQL_NO_DATA) << stmt_diag(h); break;
      }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, h);
  }
}

// A row whose movement raises comes after the rows read before it, one
// SQLFetch at a time as in a rowset: rows 1 .. 1499 arrive, the fetch of
// row 1500 fails with the division's state.
TEST(FetchAhead, AnErrorInALaterRowComesWithThatRow) {
  Session s;
  ASSERT_TRUE(s.open(h2_database("ahead_error"))) << s.error;
  s.run("SET LAZY_QUERY_EXECUTION TRUE");
  SQLHSTMT h = s.statement();
  ASSERT_EQ(SQLExecDirect(h, sql_text("SELECT 3000 / (X - 1500), X FROM SYSTEM_RANGE(1, 2000)"), SQL_NTS),
            SQL_SUCCESS)
      << stmt_diag(h);
  JavaCallCounter counter;
  ASSERT_TRUE(counter.installed());
  long rows = 0;
  SQLRETURN rc;
  while ((rc = SQLFetch(h)) == SQL_SUCCESS) {
    ++rows;
    SQLINTEGER v = 0;
    SQLBIGINT x = 0;
    ASSERT_EQ(SQLGetData(h, 1, SQL_C_LONG, &v, 0, nullptr), SQL_SUCCESS) << stmt_diag(h);
    ASSERT_EQ(SQLGetData(h, 2, SQL_C_SBIGINT, &x, 0, nullptr), SQL_SUCCESS) << stmt_diag(h);
    ASSERT_EQ(x, rows);
    ASSERT_EQ(v, 3000 / (rows - 1500)) << "row " << rows;
  }
  EXPECT_EQ(rows, 1499);
  EXPECT_EQ(rc, SQL_ERROR);
  EXPECT_EQ(first_state(SQL_HANDLE_STMT, h), "22012") << stmt_diag(h);
  EXPECT_LE(counter.calls(), 60ul) << "the rows before the error were read one call a row";
  SQLFreeHandle(SQL_HANDLE_STMT, h);
  s.run("SET LAZY_QUERY_EXECUTION FALSE");
}

// Warnings the server sends while rows are read ahead (PostgreSQL notices,
// rows coming in batches of 10) reach the fetch of the row that brought
// them, each with its own: a block read ahead ends at a row with new
// warnings, so a later row's notices are not reported early.
TEST(FetchAhead, EachRowsWarningsComeWithThatRow) {
  const DbTarget pg = pg_database("?defaultRowFetchSize=10");
  if (!pg.available) GTEST_SKIP() << pg.skip_reason;
  Session s;
  ASSERT_TRUE(s.open(pg)) << s.error;
  s.run("CREATE OR REPLACE FUNCTION pg_temp.stvn_noisy(i int) RETURNS int AS $$ BEGIN IF i % 10 = 5 THEN "
        "RAISE NOTICE 'row %', i; END IF; RETURN i; END $$ LANGUAGE plpgsql");
  ASSERT_EQ(SQLSetConnectAttr(s.dbc(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
            SQL_SUCCESS);
  SQLHSTMT h = s.statement();
  ASSERT_TRUE(SQL_SUCCEEDED(
      SQLExecDirect(h, sql_text("SELECT pg_temp.stvn_noisy(g) FROM generate_series(1, 300) g"), SQL_NTS)))
      << stmt_diag(h);
  for (int row = 1; row <= 300; ++row) {
    const SQLRETURN rc = SQLFetch(h);
    ASSERT_TRUE(SQL_SUCCEEDED(rc)) << stmt_diag(h);
    // Row 10k + 1 starts a batch, whose notice is about row 10k + 5.
    const bool starts_batch = row > 10 && row % 10 == 1;
    EXPECT_EQ(rc == SQL_SUCCESS_WITH_INFO, starts_batch) << "row " << row << ": " << stmt_diag(h);
    if (rc == SQL_SUCCESS_WITH_INFO) {
      const std::string text = stmt_diag(h);
      EXPECT_NE(text.find("row " + std::to_string(row + 4)), std::string::npos) << row << ": " << text;
      EXPECT_EQ(text.find("row " + std::to_string(row + 14)), std::string::npos) << row << ": " << text;
    }
  }
  EXPECT_EQ(SQLFetch(h), SQL_NO_DATA);
  SQLFreeHandle(SQL_HANDLE_STMT, h);
  s.run("DROP FUNCTION pg_temp.stvn_noisy(int)");
}

// SQLFetch hands out rows read ahead, and the end found after them, and
// SQLGetData reads them from the value caches, with no use of the VM: on a
// thread that never called into Java, they leave the thread unattached.
// (Rows 1 and 2 come in the first block, 3 to 5 and the end in the second.)
TEST(FetchAhead, FetchAndGetDataOfRowsReadAheadNeedNoVm) {
  Session s;
  ASSERT_TRUE(s.open(h2_database("ahead_getdata"))) << s.error;
  SQLHSTMT h = s.statement();
  ASSERT_EQ(SQLExecDirect(h, sql_text("SELECT X, CONCAT('v', X) FROM SYSTEM_RANGE(1, 5)"), SQL_NTS), SQL_SUCCESS)
      << stmt_diag(h);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(SQLFetch(h), SQL_SUCCESS) << stmt_diag(h);
  std::vector<std::string> got;
  SQLRETURN end = SQL_ERROR;
  jint attached = JNI_OK;
  std::thread([&] {
    for (int row = 0; row < 3; ++row) {
      if (row > 0 && SQLFetch(h) != SQL_SUCCESS) break;
      SQLBIGINT x = 0;
      char text[8] = "";
      if (SQLGetData(h, 1, SQL_C_SBIGINT, &x, 0, nullptr) != SQL_SUCCESS ||
          SQLGetData(h, 2, SQL_C_CHAR, text, sizeof text, nullptr) != SQL_SUCCESS)
        break;
      got.push_back(std::to_string(x) + "|" + text);
    }
    end = SQLFetch(h);
    void *lib = dlopen(STVN_LIBJVM, RTLD_NOW | RTLD_NOLOAD);
    auto created = lib ? reinterpret_cast<jint(JNICALL *)(JavaVM **, jsize, jsize *)>(
                             dlsym(lib, "JNI_GetCreatedJavaVMs"))
                       : nullptr;
    JavaVM *vm = nullptr;
    jsize n = 0;
    if (created && created(&vm, 1, &n) == JNI_OK && n == 1) {
      JNIEnv *env = nullptr;
      attached = vm->GetEnv(reinterpret_cast<void **>(&env), JNI_VERSION_1_8);
    }
  }).join();
  EXPECT_EQ(got, (std::vector<std::string>{"3|v3", "4|v4", "5|v5"})) << stmt_diag(h);
  EXPECT_EQ(end, SQL_NO_DATA) << stmt_diag(h);
  EXPECT_EQ(attached, JNI_EDETACHED) << "SQLFetch or SQLGetData attached its thread to the VM";
  SQLFreeHandle(SQL_HANDLE_STMT, h);
}

}  // namespace
