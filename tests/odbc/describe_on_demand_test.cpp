// A prepared statement's result described before it runs, through
// unixODBC: SQLColAttribute answers at once, as SQLDescribeCol and
// SQLNumResultCols do, and a description that failed is reported on the
// statement every time it is asked for, never remembered as "no columns".
#include "odbc/support/rows.h"
#include "odbc/support/session.h"

#include <cstring>

using namespace stvn_test;

namespace {

class DescribeEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { write_ini_files({}); }
};
const auto *g_env = ::testing::AddGlobalTestEnvironment(new DescribeEnvironment);

SQLLEN number_attr(SQLHSTMT h, SQLUSMALLINT column, SQLUSMALLINT field, SQLRETURN want = SQL_SUCCESS) {
  SQLLEN n = -99;
  EXPECT_EQ(SQLColAttribute(h, column, field, nullptr, 0, nullptr, &n), want) << stmt_diag(h);
  return n;
}

std::string text_attr(SQLHSTMT h, SQLUSMALLINT column, SQLUSMALLINT field) {
  char buf[128] = "";
  SQLSMALLINT len = 0;
  EXPECT_EQ(SQLColAttribute(h, column, field, buf, sizeof buf, &len, nullptr), SQL_SUCCESS) << stmt_diag(h);
  return buf;
}

std::string lower(std::string s) {
  for (char &c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

TEST(DescribeOnDemand, ColAttributeRightAfterPrepare) {
  for (const DbTarget &t : all_databases("colattr")) {
    SCOPED_TRACE(t.name);
    Session s;
    ASSERT_TRUE(s.open(t)) << s.error;
    s.run(t.create_table + "colattr_t (id INT, name VARCHAR(20))");
    s.run("INSERT INTO colattr_t VALUES (1, 'one')");

    // Each attribute as the first question after SQLPrepare, on a statement
    // of its own.
    struct Case {
      const char *what;
      SQLUSMALLINT column, field;
      SQLLEN number;
      const char *text;
      const char *state;
    };
    const Case cases[] = {
        {"count", 0, SQL_DESC_COUNT, 2, nullptr, nullptr},
        {"ODBC 2 count", 1, SQL_COLUMN_COUNT, 2, nullptr, nullptr},
        {"type", 2, SQL_DESC_CONCISE_TYPE, SQL_VARCHAR, nullptr, nullptr},
        {"name", 2, SQL_DESC_NAME, 0, "name", nullptr},
        {"label", 1, SQL_DESC_LABEL, 0, "id", nullptr},
        {"past the last column", 3, SQL_DESC_TYPE, 0, nullptr, "07009"},
    };
    for (const Case &c : cases) {
      SCOPED_TRACE(c.what);
      SQLHSTMT h = s.statement();
      ASSERT_EQ(SQLPrepare(h, sql_text("SELECT id, name FROM colattr_t WHERE id > ?"), SQL_NTS), SQL_SUCCESS)
          << stmt_diag(h);
      if (c.state) {
        number_attr(h, c.column, c.field, SQL_ERROR);
        EXPECT_EQ(first_state(SQL_HANDLE_STMT, h), c.state);
      } else if (c.text) {
        EXPECT_EQ(lower(text_attr(h, c.column, c.field)), c.text);
      } else {
        EXPECT_EQ(number_attr(h, c.column, c.field), c.number);
      }
      // The statement runs as prepared.
      SQLINTEGER above = 0;
      ASSERT_EQ(SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &above, 0, nullptr),
                SQL_SUCCESS);
      ASSERT_EQ(SQLExecute(h), SQL_SUCCESS) << stmt_diag(h);
      EXPECT_EQ(fetch_all(h), (std::vector<TextRow>{{"1", "one"}}));
      SQLFreeHandle(SQL_HANDLE_STMT, h);
    }

    // The wide twin; a statement without a result has no columns.
    SQLHSTMT h = s.statement();
    ASSERT_EQ(SQLPrepare(h, sql_text("SELECT name FROM colattr_t"), SQL_NTS), SQL_SUCCESS);
    SQLLEN n = -1;
    EXPECT_EQ(SQLColAttributeW(h, 0, SQL_DESC_COUNT, nullptr, 0, nullptr, &n), SQL_SUCCESS) << stmt_diag(h);
    EXPECT_EQ(n, 1);
    ASSERT_EQ(SQLPrepare(h, sql_text("DELETE FROM colattr_t WHERE id = 5"), SQL_NTS), SQL_SUCCESS);
    EXPECT_EQ(number_attr(h, 0, SQL_DESC_COUNT), 0);
    number_attr(h, 1, SQL_DESC_TYPE, SQL_ERROR);
    EXPECT_EQ(first_state(SQL_HANDLE_STMT, h), "07009");
    SQLFreeHandle(SQL_HANDLE_STMT, h);
    if (t.create_table.find("TEMPORARY") == std::string::npos) s.run("DROP TABLE colattr_t");
  }
}

// PostgreSQL prepares lazily: a query on a missing table is described by
// running it (rewritten to return no rows) on a second statement, which
// fails. The failure is the statement's, with the server's record, on every
// question; once the table exists the same prepared statement is described.
TEST(DescribeOnDemand, FailedDescriptionIsReportedEachTime) {
  const DbTarget pg = pg_database();
  if (!pg.available) GTEST_SKIP() << pg.skip_reason;
  Session s;
  ASSERT_TRUE(s.open(pg)) << s.error;
  s.run("DROP TABLE IF EXISTS pg_temp.later_t");
  SQLHSTMT h = s.statement();
  ASSERT_EQ(SQLPrepare(h, sql_text("SELECT a, b FROM pg_temp.later_t"), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    SQLSMALLINT cols = -1;
    EXPECT_EQ(SQLNumResultCols(h, &cols), SQL_ERROR);
    EXPECT_EQ(first_state(SQL_HANDLE_STMT, h), "42P01") << stmt_diag(h);
    SQLLEN n = -1;
    EXPECT_EQ(SQLColAttribute(h, 0, SQL_DESC_COUNT, nullptr, 0, nullptr, &n), SQL_ERROR);
    EXPECT_EQ(first_state(SQL_HANDLE_STMT, h), "42P01") << stmt_diag(h);
  }
  s.run("CREATE TEMPORARY TABLE later_t (a INT, b VARCHAR(5))");
  SQLSMALLINT cols = -1;
  EXPECT_EQ(SQLNumResultCols(h, &cols), SQL_SUCCESS) << stmt_diag(h);
  EXPECT_EQ(cols, 2);
  EXPECT_EQ(SQLExecute(h), SQL_SUCCESS) << stmt_diag(h);
  EXPECT_TRUE(fetch_all(h).empty());
  SQLFreeHandle(SQL_HANDLE_STMT, h);
}

}  // namespace
