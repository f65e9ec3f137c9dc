// A prepared execution sets its parameters, executes and checks its
// result's shape in one call into Java, and a parameter array sets and adds
// every row in one call: the outcomes must be those of setting each value
// on its own (the first failure is the one reported, warnings reach every
// execution, bindings may change between executions).
#include "odbc/support/session.h"

#include <cstring>
#include <string>
#include <vector>

using namespace stvn_test;

namespace {

std::string g_dir;

class WriterEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { g_dir = write_ini_files({}).dir; }
};
const auto *g_env = ::testing::AddGlobalTestEnvironment(new WriterEnvironment);

DbTarget scripted(const std::string &options) {
  DbTarget t;
  t.name = "scripted";
  t.connection = driver_keyword() + "DRIVERCLASS=org.stelvane.test.ScriptDriver;URL={jdbc:stvntest:ok;batch=1" +
                 options + "};CLASSPATH=" + STVN_TEST_JAR + ";";
  return t;
}

}  // namespace

// The values of a row are converted before any is set. When a value is
// refused (text that is no integer) after one that JDBC fails to set, the
// JDBC failure is what setting them one at a time reports, alone; the row
// it happens in ends the array.
TEST(ParameterWriter, FirstFailureOfARowIsTheOneReported) {
  struct Case {
    const char *name;
    const char *options;  // of the scripted driver
    SQLULEN rows;
    std::vector<std::string> states;  // "STATE|native" of every record
    std::vector<SQLUSMALLINT> status;
    SQLULEN processed;
  };
  const Case cases[] = {
      {"value refused", "", 1, {"22018|0"}, {}, 0},
      {"set fails before the refused value", ";PreparedStatement.setInt=HY000,7,set refused", 1, {"HY000|7"}, {}, 0},
      {"array, row 1 refused", "", 3, {"22018|0"}, {SQL_PARAM_SUCCESS, SQL_PARAM_ERROR, SQL_PARAM_UNUSED}, 2},
      {"array, set fails in row 0", ";PreparedStatement.setInt=HY000,7,set refused", 3, {"HY000|7"},
       {SQL_PARAM_ERROR, SQL_PARAM_UNUSED, SQL_PARAM_UNUSED}, 1},
      {"array, add fails in row 0", ";PreparedStatement.addBatch=HY000,8,add refused", 3, {"HY000|8"},
       {SQL_PARAM_ERROR, SQL_PARAM_UNUSED, SQL_PARAM_UNUSED}, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    ASSERT_TRUE(s.open(scripted(c.options))) << s.error;
    SQLHSTMT h = s.statement();
    ASSERT_EQ(SQLPrepare(h, sql_text("INSERT INTO t VALUES (?, ?)"), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
    SQLINTEGER ids[3] = {1, 2, 3};
    char texts[3][8] = {"1", "abc", "3"};
    if (c.rows == 1) strcpy(texts[0], "abc");
    SQLUSMALLINT status[3] = {99, 99, 99};
    SQLULEN processed = 0;
    ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_PARAMSET_SIZE, ulen(c.rows), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_PARAM_STATUS_PTR, status, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, ids, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(h, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_INTEGER, 0, 0, texts, sizeof texts[0], nullptr),
              SQL_SUCCESS);
    EXPECT_EQ(SQLExecute(h), SQL_ERROR);
    std::vector<std::string> states;
    for (const std::string &line : diagnostics(SQL_HANDLE_STMT, h))
      states.push_back(line.substr(0, line.find('|', 6)));
    EXPECT_EQ(states, c.states) << stmt_diag(h);
    if (c.rows > 1) {
      EXPECT_EQ(std::vector<SQLUSMALLINT>(status, status + 3), c.status);
      EXPECT_EQ(processed, c.processed);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, h);
  }
}

// One prepared statement executed with its parameter bound again and again
// with other C and SQL types, NULL and a value sent at execution time: each
// execution sets exactly its own value, and the kept description of the
// result serves all of them.
TEST(ParameterWriter, BindingsChangedBetweenExecutions) {
  for (const DbTarget &t : all_databases("writer_rebind")) {
    SCOPED_TRACE(t.name);
    Session s;
    ASSERT_TRUE(s.open(t)) << s.error;
    SQLHSTMT h = s.statement();
    ASSERT_EQ(SQLPrepare(h, sql_text("SELECT CAST(? AS VARCHAR(40))"), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
    SQLINTEGER number = 0;
    SQLDOUBLE real = 0;
    char text[40] = "";
    const SQLWCHAR wide[] = {'h', 0xE9, 0xD83D, 0xDE00, 0};  // hé and U+1F600
    SQLLEN ind = 0;
    enum Kind { LONG, CHAR, WCHAR, DOUBLE, NULL_VALUE, AT_EXEC };
    struct Step {
      Kind kind;
      SQLINTEGER n;
      const char *s;
      const char *expected;
    };
    const Step steps[] = {
        {LONG, 5, "", "5"},         {CHAR, 0, "six", "six"},           {NULL_VALUE, 0, "", "<null>"},
        {AT_EXEC, 0, "seven", "seven"}, {WCHAR, 0, "", "h\xC3\xA9\xF0\x9F\x98\x80"}, {DOUBLE, 0, "", "1.5"},
        {LONG, 9, "", "9"},         {AT_EXEC, 0, "ten", "ten"},        {CHAR, 0, "eleven", "eleven"},
    };
    for (const Step &st : steps) {
      SCOPED_TRACE(st.expected);
      SQLRETURN rc = SQL_SUCCESS;
      switch (st.kind) {
        case LONG:
          number = st.n;
          rc = SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &number, 0, nullptr);
          break;
        case CHAR:
          strcpy(text, st.s);
          ind = SQL_NTS;
          rc = SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 40, 0, text, sizeof text, &ind);
          break;
        case WCHAR:
          ind = SQL_NTS;
          rc = SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 40, 0,
                                const_cast<SQLWCHAR *>(wide), sizeof wide, &ind);
          break;
        case DOUBLE:
          real = 1.5;
          rc = SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &real, 0, nullptr);
          break;
        case NULL_VALUE:
          ind = SQL_NULL_DATA;
          rc = SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 40, 0, text, sizeof text, &ind);
          break;
        case AT_EXEC:
          ind = SQL_DATA_AT_EXEC;
          rc = SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 40, 0, ulen(1), 0, &ind);
          break;
      }
      ASSERT_EQ(rc, SQL_SUCCESS) << stmt_diag(h);
      rc = SQLExecute(h);
      if (st.kind == AT_EXEC) {
        ASSERT_EQ(rc, SQL_NEED_DATA) << stmt_diag(h);
        SQLPOINTER token = nullptr;
        ASSERT_EQ(SQLParamData(h, &token), SQL_NEED_DATA) << stmt_diag(h);
        ASSERT_EQ(SQLPutData(h, const_cast<char *>(st.s), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
        rc = SQLParamData(h, &token);
      }
      ASSERT_EQ(rc, SQL_SUCCESS) << stmt_diag(h);
      char out[64] = "";
      SQLLEN out_ind = 0;
      ASSERT_EQ(SQLFetch(h), SQL_SUCCESS) << stmt_diag(h);
      ASSERT_TRUE(SQL_SUCCEEDED(SQLGetData(h, 1, SQL_C_CHAR, out, sizeof out, &out_ind))) << stmt_diag(h);
      EXPECT_EQ(out_ind == SQL_NULL_DATA ? std::string("<null>") : std::string(out), st.expected);
      EXPECT_EQ(SQLFetch(h), SQL_NO_DATA);
      ASSERT_EQ(SQLFreeStmt(h, SQL_CLOSE), SQL_SUCCESS) << stmt_diag(h);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, h);
  }
}

// Warnings of every execution are posted: the first (which describes the
// result), the later ones (which take the kept description), and those
// that give an update count; an execution without a warning gives
// SQL_SUCCESS.
TEST(ParameterWriter, WarningsOfEachExecutionArePosted) {
  const DbTarget pg = pg_database();
  if (!pg.available) GTEST_SKIP() << pg.skip_reason;
  Session s;
  ASSERT_TRUE(s.open(pg)) << s.error;
  s.run("CREATE OR REPLACE FUNCTION pg_temp.stvn_seen(i int) RETURNS int AS $$ BEGIN IF i > 0 THEN "
        "RAISE NOTICE 'seen %', i; END IF; RETURN i; END $$ LANGUAGE plpgsql");
  s.run("CREATE TEMPORARY TABLE writer_seen (v INT)");
  s.run("INSERT INTO writer_seen VALUES (0)");
  for (const char *sql : {"SELECT pg_temp.stvn_seen(?)", "UPDATE writer_seen SET v = pg_temp.stvn_seen(?)"}) {
    SCOPED_TRACE(sql);
    SQLHSTMT h = s.statement();
    ASSERT_EQ(SQLPrepare(h, sql_text(sql), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
    SQLINTEGER key = 0;
    ASSERT_EQ(SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &key, 0, nullptr), SQL_SUCCESS);
    for (SQLINTEGER k : {1, 0, 2, 3, 0, 0, 4}) {
      SCOPED_TRACE(k);
      key = k;
      const SQLRETURN rc = SQLExecute(h);
      const std::vector<std::string> records = diagnostics(SQL_HANDLE_STMT, h);
      if (k > 0) {
        EXPECT_EQ(rc, SQL_SUCCESS_WITH_INFO);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_NE(records[0].find("seen " + std::to_string(k)), std::string::npos) << records[0];
      } else {
        EXPECT_EQ(rc, SQL_SUCCESS) << stmt_diag(h);
        EXPECT_TRUE(records.empty()) << stmt_diag(h);
      }
      ASSERT_EQ(SQLFreeStmt(h, SQL_CLOSE), SQL_SUCCESS);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, h);
  }
}

// The result of a prepared query keeps its column records (and their value
// buffers) from one execution to the next: a long text read in pieces, then
// a shorter one, NULL or an empty text must each come out whole and alone.
TEST(ParameterWriter, LongTextsOfSuccessiveExecutions) {
  for (const DbTarget &t : all_databases("writer_texts")) {
    SCOPED_TRACE(t.name);
    Session s;
    ASSERT_TRUE(s.open(t)) << s.error;
    SQLHSTMT h = s.statement();
    ASSERT_EQ(SQLPrepare(h, sql_text("SELECT CAST(? AS VARCHAR(1000)), CAST(? AS VARCHAR(1000))"), SQL_NTS),
              SQL_SUCCESS) << stmt_diag(h);
    char text[1001] = "";
    SQLLEN ind = 0;
    ASSERT_EQ(SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 1000, 0, text, sizeof text, &ind),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(h, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 1000, 0, text, sizeof text, &ind),
              SQL_SUCCESS);
    const std::string values[] = {std::string(300, 'a'), "b", "<null>", std::string(200, 'c') + "d", "",
                                  std::string(999, 'e')};
    for (const std::string &v : values) {
      SCOPED_TRACE(v.substr(0, 8) + " (" + std::to_string(v.size()) + ")");
      ind = v == "<null>" ? SQL_NULL_DATA : SQL_NTS;
      snprintf(text, sizeof text, "%s", v.c_str());
      ASSERT_EQ(SQLExecute(h), SQL_SUCCESS) << stmt_diag(h);
      ASSERT_EQ(SQLFetch(h), SQL_SUCCESS) << stmt_diag(h);
      for (SQLUSMALLINT column = 1; column <= 2; ++column) {
        // In pieces of at most 99 bytes, until the piece that ends the value.
        std::string got;
        char piece[100];
        SQLLEN got_ind = 0;
        for (int calls = 0;; ++calls) {
          ASSERT_LT(calls, 20) << got;
          const SQLRETURN rc = SQLGetData(h, column, SQL_C_CHAR, piece, sizeof piece, &got_ind);
          ASSERT_TRUE(SQL_SUCCEEDED(rc)) << stmt_diag(h);
          if (got_ind == SQL_NULL_DATA) {
            got = "<null>";
            break;
          }
          got += piece;
          if (rc == SQL_SUCCESS) break;
        }
        EXPECT_EQ(got, v) << "column " << column;
      }
      ASSERT_EQ(SQLFreeStmt(h, SQL_CLOSE), SQL_SUCCESS) << stmt_diag(h);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, h);
  }
}
