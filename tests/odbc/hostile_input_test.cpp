// Input far outside what applications usually send, through unixODBC on
// the embedded database (and PostgreSQL where a server is reachable): huge
// SQL texts, more markers than ODBC can number, a thousand columns, a NUL
// inside the given length. Each either works or fails with a clear record,
// and the connection goes on working.
#include "odbc/support/session.h"

#include <string>
#include <vector>

using namespace stvn_test;

namespace {

class HostileEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { write_ini_files({}); }
};
const auto *g_env = ::testing::AddGlobalTestEnvironment(new HostileEnvironment);

// One value of the first column as text; "" on failure (the statement's
// records say why).
std::string scalar(SQLHSTMT h, const std::string &sql, SQLINTEGER length = SQL_NTS) {
  SQLFreeStmt(h, SQL_CLOSE);
  if (!SQL_SUCCEEDED(SQLExecDirect(h, sql_text(sql), length)) || !SQL_SUCCEEDED(SQLFetch(h))) return "";
  char buf[128] = "";
  SQLLEN ind = 0;
  SQLGetData(h, 1, SQL_C_CHAR, buf, sizeof buf, &ind);
  SQLFreeStmt(h, SQL_CLOSE);
  return buf;
}

std::string markers(size_t n) {
  std::string s = "SELECT ?";
  for (size_t i = 1; i < n; ++i) s += ", ?";
  return s;
}

TEST(HostileInput, HugeTextsAndCountsWorkOrFailClearly) {
  struct Case {
    const char *name;
    std::string sql;
    const char *answer;  // the first column's text, or null for a failure
    const char *state;   // the failure's SQLSTATE ("" for any, with a record)
    const char *message;  // a part of the failure's message
  };
  const std::string ten_mb(10u << 20, 'x');
  const Case cases[] = {
      {"10 MB literal", "SELECT LENGTH('" + ten_mb + "') FROM (VALUES (1)) AS v(x)", "10485760", "", ""},
      {"10 MB comment", "SELECT 42 /*" + ten_mb + "*/ FROM (VALUES (1)) AS v(x)", "42", "", ""},
      {"100 MB comment", "SELECT 43 /*" + std::string(100u << 20, 'y') + "*/ FROM (VALUES (1)) AS v(x)", "43", "",
       ""},
      // ODBC numbers parameters with SQLUSMALLINT and counts them in an
      // SQLSMALLINT: more than 32767 markers cannot be described or bound.
      {"40 000 markers", markers(40000), nullptr, "07009", "40000 parameter markers"},
  };
  for (const DbTarget &t : all_databases("hostile")) {
    SCOPED_TRACE(t.name);
    Session s;
    ASSERT_TRUE(s.open(t)) << s.error;
    for (const Case &c : cases) {
      SCOPED_TRACE(c.name);
      SQLHSTMT h = s.statement();
      const std::string got = scalar(h, c.sql);
      if (c.answer) {
        // A JVM without the memory for it may refuse the text, with a record.
        if (got.empty()) {
          EXPECT_FALSE(stmt_diag(h).empty()) << "a failure without a record";
          EXPECT_EQ(first_state(SQL_HANDLE_STMT, h), "HY001") << stmt_diag(h);
        } else {
          EXPECT_EQ(got, c.answer);
        }
      } else {
        EXPECT_EQ(got, "");
        EXPECT_EQ(first_state(SQL_HANDLE_STMT, h), c.state) << stmt_diag(h);
        EXPECT_NE(stmt_diag(h).find(c.message), std::string::npos) << stmt_diag(h);
        // Prepared, the same text is refused the same way.
        EXPECT_EQ(SQLPrepare(h, sql_text(c.sql), SQL_NTS), SQL_ERROR);
        EXPECT_EQ(first_state(SQL_HANDLE_STMT, h), c.state) << stmt_diag(h);
      }
      // The statement and the connection go on.
      EXPECT_EQ(scalar(h, "SELECT 7 FROM (VALUES (1)) AS v(x)"), "7") << stmt_diag(h);
      SQLFreeHandle(SQL_HANDLE_STMT, h);
    }
  }
}

TEST(HostileInput, AThousandColumnsEachKeepTheirValue) {
  constexpr int columns = 1000;
  std::string sql = "SELECT ";
  for (int i = 1; i <= columns; ++i) sql += (i > 1 ? ", " : "") + std::to_string(i * 7) + " AS c" + std::to_string(i);
  sql += " FROM (VALUES (1)) AS v(x)";
  for (const DbTarget &t : all_databases("columns")) {
    SCOPED_TRACE(t.name);
    Session s;
    ASSERT_TRUE(s.open(t)) << s.error;
    SQLHSTMT h = s.statement();
    ASSERT_EQ(SQLExecDirect(h, sql_text(sql), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
    SQLSMALLINT n = 0;
    ASSERT_EQ(SQLNumResultCols(h, &n), SQL_SUCCESS);
    ASSERT_EQ(n, columns);
    // Every odd column bound, every even one read with SQLGetData.
    std::vector<SQLINTEGER> bound(columns + 1, -1);
    std::vector<SQLLEN> ind(columns + 1, 0);
    for (int i = 1; i <= columns; i += 2)
      ASSERT_EQ(SQLBindCol(h, SQLUSMALLINT(i), SQL_C_SLONG, &bound[i], 0, &ind[i]), SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(h), SQL_SUCCESS) << stmt_diag(h);
    for (int i = 1; i <= columns; ++i) {
      SQLINTEGER v = bound[i];
      if (i % 2 == 0) ASSERT_EQ(SQLGetData(h, SQLUSMALLINT(i), SQL_C_SLONG, &v, 0, nullptr), SQL_SUCCESS);
      ASSERT_EQ(v, i * 7) << "column " << i;
    }
    char name[16] = "";
    SQLSMALLINT len = 0;
    ASSERT_EQ(SQLDescribeCol(h, columns, reinterpret_cast<SQLCHAR *>(name), sizeof name, &len, nullptr, nullptr,
                             nullptr, nullptr),
              SQL_SUCCESS);
    EXPECT_STRCASEEQ(name, "c1000");
    EXPECT_EQ(SQLFetch(h), SQL_NO_DATA);
    SQLFreeHandle(SQL_HANDLE_STMT, h);
  }
}

// A NUL inside the given length ends nothing silently: the text after it
// never runs, and the call says why.
TEST(HostileInput, ANulInsideTheGivenLengthRunsNothingAfterIt) {
  for (const DbTarget &t : all_databases("nul")) {
    SCOPED_TRACE(t.name);
    Session s;
    ASSERT_TRUE(s.open(t)) << s.error;
    s.run(t.create_table + "nul_victim (n INT)");
    s.run("INSERT INTO nul_victim VALUES (1)");
    const std::string sql = std::string("SELECT 5 FROM (VALUES (1)) AS v(x)\0; DELETE FROM nul_victim", 61);
    for (bool prepared : {false, true}) {
      SCOPED_TRACE(prepared ? "SQLPrepare" : "SQLExecDirect");
      SQLHSTMT h = s.statement();
      const SQLRETURN rc = prepared ? SQLPrepare(h, sql_text(sql), SQLINTEGER(sql.size()))
                                    : SQLExecDirect(h, sql_text(sql), SQLINTEGER(sql.size()));
      EXPECT_EQ(rc, SQL_ERROR);
      EXPECT_NE(stmt_diag(h).find("NUL character at byte 34"), std::string::npos) << stmt_diag(h);
      SQLFreeHandle(SQL_HANDLE_STMT, h);
    }
    SQLHSTMT h = s.statement();
    EXPECT_EQ(scalar(h, "SELECT COUNT(*) FROM nul_victim"), "1") << stmt_diag(h);
    // NULs that only pad the end of the length are no part of the text.
    const std::string padded = std::string("SELECT 6 FROM (VALUES (1)) AS v(x)\0\0", 36);
    EXPECT_EQ(scalar(h, padded, SQLINTEGER(padded.size())), "6") << stmt_diag(h);
    SQLFreeHandle(SQL_HANDLE_STMT, h);
  }
}

}  // namespace
