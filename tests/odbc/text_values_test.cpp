// Values that pgjdbc and MariaDB Connector/J hand out as the database's
// text (getBytes), which the row reader takes without a Java object per
// value: text, decimals, doubles and timestamps come back as stored, from
// a plain statement's result (text form) and from a prepared statement
// executed often enough for pgjdbc to switch to binary form, and values the
// text path does not take (non-ASCII text, NaN, infinities, a year past
// 9999) still come through the getters.
#include "odbc/support/session.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using namespace stvn_test;

namespace {

class TextValuesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { write_ini_files({}); }
};
const auto *g_env = ::testing::AddGlobalTestEnvironment(new TextValuesEnvironment);

struct Case {
  int id;
  const char *text;     // expected SQL_C_CHAR of the text column ("NULL": null)
  const char *decimal;  // of the decimal column
  double dbl;           // expected SQL_C_DOUBLE of the double column
  const char *stamp;    // expected SQL_C_CHAR of the timestamp column
};

std::string char_of(SQLHSTMT h, SQLUSMALLINT col) {
  char buf[256] = "";
  SQLLEN ind = 0;
  if (!SQL_SUCCEEDED(SQLGetData(h, col, SQL_C_CHAR, buf, sizeof buf, &ind))) return "!" + stmt_diag(h);
  return ind == SQL_NULL_DATA ? "NULL" : std::string(buf);
}

bool same_double(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::memcmp(&a, &b, sizeof a) == 0;  // -0.0 is not 0.0
}

// Reads `sql`'s rows (id, text, decimal, double, timestamp) and compares
// them with `cases`, bound and by SQLGetData.
void expect_rows(SQLHSTMT h, const std::vector<Case> &cases, const char *how) {
  SCOPED_TRACE(how);
  SQLINTEGER id = 0;
  double dbl = 0;
  SQLLEN id_ind = 0, dbl_ind = 0;
  ASSERT_EQ(SQLBindCol(h, 1, SQL_C_SLONG, &id, 0, &id_ind), SQL_SUCCESS);
  ASSERT_EQ(SQLBindCol(h, 4, SQL_C_DOUBLE, &dbl, 0, &dbl_ind), SQL_SUCCESS);
  for (const Case &c : cases) {
    SCOPED_TRACE("row " + std::to_string(c.id));
    ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(h))) << stmt_diag(h);
    EXPECT_EQ(id, c.id);
    EXPECT_EQ(char_of(h, 2), c.text);
    EXPECT_EQ(char_of(h, 3), c.decimal);
    EXPECT_EQ(dbl_ind, 8);
    EXPECT_TRUE(same_double(dbl, c.dbl)) << dbl << " against " << c.dbl;
    EXPECT_EQ(char_of(h, 5), c.stamp);
  }
  EXPECT_EQ(SQLFetch(h), SQL_NO_DATA);
  SQLFreeStmt(h, SQL_CLOSE);
  SQLFreeStmt(h, SQL_UNBIND);
}

// The rows read by SQLExecDirect, then by one prepared statement executed
// seven times (pgjdbc reads in binary form from the fifth on).
void expect_both_ways(Session &s, const std::string &select, const std::vector<Case> &cases) {
  SQLHSTMT h = s.statement();
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(h, sql_text(select), SQL_NTS))) << stmt_diag(h);
  expect_rows(h, cases, "plain statement");
  SQLFreeHandle(SQL_HANDLE_STMT, h);
  h = s.statement();
  ASSERT_EQ(SQLPrepare(h, sql_text(select), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
  for (int run = 1; run <= 7; ++run) {
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(h))) << stmt_diag(h);
    expect_rows(h, cases, ("prepared, execution " + std::to_string(run)).c_str());
  }
  SQLFreeHandle(SQL_HANDLE_STMT, h);
}

const double kInf = std::numeric_limits<double>::infinity();

TEST(TextValues, PostgresValuesComeBackAsStoredInEitherForm) {
  DbTarget t = pg_database();
  if (!t.available) GTEST_SKIP() << t.skip_reason;
  Session s;
  ASSERT_TRUE(s.open(t)) << s.error;
  s.run(t.create_table + "tv_pg (id INT, t VARCHAR(40), d NUMERIC(30,10), f DOUBLE PRECISION, ts TIMESTAMP)");
  // Row 1 leads with values the text path does not take, so that each
  // column falls back first and must still read the later rows right.
  s.run("INSERT INTO tv_pg VALUES "
        "(1, 'Gr\xc3\xbc\xc3\x9f" "e \xf0\x9f\x98\x80', 'NaN', 'Infinity', 'infinity'), "
        "(2, 'plain', 1234.5600000000, 0.142857, '2024-02-29 12:34:56.789012'), "
        "(3, '', -0.0012500000, '-0', '0001-01-01 00:00:00'), "
        "(4, 'x', 12345678901234567890.1234567890, 1e300, '1999-12-31 23:59:59.5'), "
        "(5, 'y', 7, 5e-324, '2000-01-01 00:00:00.000001')");
  const std::vector<Case> cases = {
      {1, "Gr\xc3\xbc\xc3\x9f" "e \xf0\x9f\x98\x80", "NaN", kInf, "infinity"},
      {2, "plain", "1234.5600000000", 0.142857, "2024-02-29 12:34:56.789012"},
      {3, "", "-0.0012500000", -0.0, "0001-01-01 00:00:00"},
      {4, "x", "12345678901234567890.1234567890", 1e300, "1999-12-31 23:59:59.5"},
      {5, "y", "7.0000000000", 5e-324, "2000-01-01 00:00:00.000001"},
  };
  expect_both_ways(s, "SELECT id, t, d, f, ts FROM tv_pg ORDER BY id", cases);
  // The same with the text path's values first.
  expect_both_ways(s, "SELECT id, t, d, f, ts FROM tv_pg WHERE id > 1 ORDER BY id",
                   std::vector<Case>(cases.begin() + 1, cases.end()));
}

TEST(TextValues, MariaDbValuesComeBackAsStoredInEitherForm) {
  DbTarget t = mariadb_database();
  if (!t.available) GTEST_SKIP() << t.skip_reason;
  Session s;
  ASSERT_TRUE(s.open(t)) << s.error;
  s.run(t.create_table + "tv_m (id INT, t VARCHAR(40), d DECIMAL(30,10), f DOUBLE, ts DATETIME(6))");
  s.run("INSERT INTO tv_m VALUES "
        "(1, 'Gr\xc3\xbc\xc3\x9f" "e \xf0\x9f\x98\x80', 1234.56, 0.142857, '2024-02-29 12:34:56.789012'), "
        "(2, 'plain', -0.0000001, -1.5, '1000-01-01 00:00:00'), "
        "(3, '', 12345678901234567890.1234567890, 1e300, '9999-12-31 23:59:59.999999'), "
        "(4, 'y', 0, 2.2250738585072014e-308, '1999-12-31 23:59:59.5')");
  const std::vector<Case> cases = {
      {1, "Gr\xc3\xbc\xc3\x9f" "e \xf0\x9f\x98\x80", "1234.5600000000", 0.142857, "2024-02-29 12:34:56.789012"},
      {2, "plain", "-0.0000001000", -1.5, "1000-01-01 00:00:00"},
      {3, "", "12345678901234567890.1234567890", 1e300, "9999-12-31 23:59:59.999999"},
      {4, "y", "0.0000000000", 2.2250738585072014e-308, "1999-12-31 23:59:59.5"},
  };
  expect_both_ways(s, "SELECT id, t, d, f, ts FROM tv_m ORDER BY id", cases);

  // Booleans (TINYINT(1)) come as "0" and "1"; another number, first, is
  // read by getBoolean and switches the column back.
  s.run(t.create_table + "tv_mb (id INT, b BOOLEAN)");
  s.run("INSERT INTO tv_mb VALUES (1, 0), (2, 1), (3, NULL), (4, 2), (5, 1)");
  for (const auto &[where, want] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"", {"0", "1", "NULL", "1", "1"}}, {" WHERE id >= 4", {"1", "1"}}}) {
    SCOPED_TRACE(where);
    SQLHSTMT h = s.statement();
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(h, sql_text("SELECT b FROM tv_mb" + where + " ORDER BY id"), SQL_NTS)))
        << stmt_diag(h);
    for (const std::string &v : want) {
      ASSERT_EQ(SQLFetch(h), SQL_SUCCESS) << stmt_diag(h);
      EXPECT_EQ(char_of(h, 1), v);
    }
    EXPECT_EQ(SQLFetch(h), SQL_NO_DATA);
    SQLFreeHandle(SQL_HANDLE_STMT, h);
  }
}

}  // namespace
