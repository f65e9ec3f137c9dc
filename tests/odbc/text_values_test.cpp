// Values that pgjdbc and MariaDB Connector/J hand out as the database's
// text (getBytes), which the row reader takes without a Java object per
// value: text, decimals, doubles and timestamps come back as stored, from
// a plain statement's result (text form) and from a prepared statement
// executed often enough for pgjdbc to switch to binary form, and values the
// text path does not take (non-ASCII text, NaN, infinities, a year past
// 9999) still come through the getters. A decimal's text is in plain
// notation whatever form getString gives it in.
#include "odbc/support/session.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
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

// Decimals read as text, and as numbers from that text. getString of a
// BigDecimal writes small magnitudes in exponent notation ("0E-10",
// "1.000E-7"): pgjdbc's of a numeric in binary form, SQLite's of a REAL in
// a DECIMAL column; an application gets plain notation with every digit,
// as a native driver writes it. Text columns keep their "1E5".
struct DecimalCase {
  int id;
  const char *scaled;     // NUMERIC(38,10) as SQL_C_CHAR and SQL_C_WCHAR ("NULL": null)
  const char *free;       // NUMERIC without a scale
  const char *text;       // VARCHAR
  SQLRETURN slong_rc;     // SQLGetData of the scaled column as SQL_C_SLONG (a fraction is cut: 01S07)
  SQLINTEGER slong;
};

const DecimalCase kDecimalCases[] = {
    {1, "0.0000000000", "0.0000000", "1E5", SQL_SUCCESS, 0},
    {2, "1000.0000000000", "0.00000000000000000001", "0E-10", SQL_SUCCESS, 1000},
    {3, "0.0000001000", "1000", "1e5", SQL_SUCCESS_WITH_INFO, 0},
    {4, "-0.0000001000", "-0.0000000015", "x", SQL_SUCCESS_WITH_INFO, 0},
    {5, "1234567890123456789012345678.1234567890", "12345678901234567890123456789012345678", "NULL", SQL_ERROR, 0},
    {6, "-0.0000000001", "100000000000000000000000000000000000000", "", SQL_SUCCESS_WITH_INFO, 0},
};

const char kDecimalRows[] =
    "INSERT INTO tv_dec VALUES (1, 0, 0.0000000, '1E5'), (2, 1000, 1e-20, '0E-10'), (3, 0.0000001, 1000, '1e5'), "
    "(4, -0.0000001, -1.5e-9, 'x'), "
    "(5, 1234567890123456789012345678.1234567890, 12345678901234567890123456789012345678, NULL), "
    "(6, -0.0000000001, 100000000000000000000000000000000000000, '')";

std::string wchar_of(SQLHSTMT h, SQLUSMALLINT col) {
  SQLWCHAR buf[128] = {0};
  SQLLEN ind = 0;
  if (!SQL_SUCCEEDED(SQLGetData(h, col, SQL_C_WCHAR, buf, sizeof buf, &ind))) return "!" + stmt_diag(h);
  if (ind == SQL_NULL_DATA) return "NULL";
  std::string out;
  for (SQLLEN k = 0; k < ind / static_cast<SQLLEN>(sizeof(SQLWCHAR)); ++k)
    out += buf[k] < 0x80 ? static_cast<char>(buf[k]) : '?';
  return out;
}

// The decimal's digits without point, sign and leading zeros ("0" for zero).
std::string unscaled(const std::string &text) {
  std::string d;
  for (char c : text)
    if (c >= '0' && c <= '9' && !(d.empty() && c == '0')) d += c;
  return d.empty() ? "0" : d;
}

std::string magnitude_text(const SQL_NUMERIC_STRUCT &n) {
  unsigned __int128 v = 0;
  for (int k = 15; k >= 0; --k) v = (v << 8) | n.val[k];
  std::string d;
  do {
    d.insert(d.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  } while (v);
  return d;
}

// One way of reading tv_dec's rows: each column is read once a row.
enum DecimalPass { BOUND_CHAR, GET_WCHAR, GET_DOUBLE, GET_SLONG, GET_NUMERIC, DECIMAL_PASSES };

// Reads the rows of tv_dec (id, scaled, free, text) from `h`, executed, the
// way `pass` says, and compares them with `cases`.
void expect_decimal_rows(SQLHSTMT h, const std::vector<DecimalCase> &cases, int pass, const std::string &how) {
  SCOPED_TRACE(how + ", pass " + std::to_string(pass));
  char bound[3][64];
  SQLLEN bound_ind[3] = {0, 0, 0};
  if (pass == BOUND_CHAR)
    for (SQLUSMALLINT k = 0; k < 3; ++k)
      ASSERT_EQ(SQLBindCol(h, static_cast<SQLUSMALLINT>(k + 2), SQL_C_CHAR, bound[k], sizeof bound[k], &bound_ind[k]),
                SQL_SUCCESS);
  for (const DecimalCase &c : cases) {
    SCOPED_TRACE("row " + std::to_string(c.id));
    ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(h))) << stmt_diag(h);
    SQLLEN ind = 0;
    switch (pass) {
      case BOUND_CHAR: {
        const char *want[3] = {c.scaled, c.free, c.text};
        for (int k = 0; k < 3; ++k)
          EXPECT_EQ(bound_ind[k] == SQL_NULL_DATA ? std::string("NULL") : std::string(bound[k]), want[k]);
        break;
      }
      case GET_WCHAR:
        EXPECT_EQ(wchar_of(h, 2), c.scaled);
        EXPECT_EQ(wchar_of(h, 3), c.free);
        EXPECT_EQ(wchar_of(h, 4), c.text);
        break;
      case GET_DOUBLE: {
        double d = 0;
        ASSERT_EQ(SQLGetData(h, 2, SQL_C_DOUBLE, &d, 0, &ind), SQL_SUCCESS) << stmt_diag(h);
        EXPECT_EQ(d, std::strtod(c.scaled, nullptr));
        ASSERT_EQ(SQLGetData(h, 3, SQL_C_DOUBLE, &d, 0, &ind), SQL_SUCCESS) << stmt_diag(h);
        EXPECT_EQ(d, std::strtod(c.free, nullptr));
        break;
      }
      case GET_SLONG: {
        SQLINTEGER l = -1;
        const SQLRETURN rc = SQLGetData(h, 2, SQL_C_SLONG, &l, 0, &ind);
        EXPECT_EQ(rc, c.slong_rc) << stmt_diag(h);
        if (rc == SQL_ERROR) EXPECT_EQ(first_state(SQL_HANDLE_STMT, h), "22003");
        if (rc == SQL_SUCCESS_WITH_INFO) EXPECT_EQ(first_state(SQL_HANDLE_STMT, h), "01S07");
        if (SQL_SUCCEEDED(rc)) EXPECT_EQ(l, c.slong);
        break;
      }
      default: {  // SQL_C_NUMERIC at the column's scale, through the row descriptor
        SQL_NUMERIC_STRUCT n{};
        SQLHDESC ard = nullptr;
        ASSERT_EQ(SQLGetStmtAttr(h, SQL_ATTR_APP_ROW_DESC, &ard, 0, nullptr), SQL_SUCCESS);
        ASSERT_EQ(SQLSetDescField(ard, 2, SQL_DESC_TYPE, reinterpret_cast<SQLPOINTER>(SQL_C_NUMERIC), 0),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLSetDescField(ard, 2, SQL_DESC_PRECISION, reinterpret_cast<SQLPOINTER>(38), 0), SQL_SUCCESS);
        ASSERT_EQ(SQLSetDescField(ard, 2, SQL_DESC_SCALE, reinterpret_cast<SQLPOINTER>(10), 0), SQL_SUCCESS);
        ASSERT_EQ(SQLGetData(h, 2, SQL_ARD_TYPE, &n, sizeof n, &ind), SQL_SUCCESS) << stmt_diag(h);
        EXPECT_EQ(n.scale, 10);
        EXPECT_EQ(n.sign, c.scaled[0] == '-' ? 0 : 1);
        EXPECT_EQ(magnitude_text(n), unscaled(c.scaled));
        break;
      }
    }
  }
  EXPECT_EQ(SQLFetch(h), SQL_NO_DATA);
  SQLFreeStmt(h, SQL_CLOSE);
  SQLFreeStmt(h, SQL_UNBIND);
}

// The native driver's text of the same rows, where it is installed and the
// test server is the default one.
std::vector<std::vector<std::string>> native_decimal_text() {
  const char *so = "/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so";
  struct stat st;
  if (getenv("STVN_PG_URL") || stat(so, &st) != 0) return {};
  DbTarget t;
  t.name = "psqlODBC";
  t.connection = std::string("DRIVER=") + so + ";SERVER=127.0.0.1;PORT=5432;DATABASE=stvn;UID=" +
                 (getenv("STVN_PG_USER") ? getenv("STVN_PG_USER") : "stvn") + ";PWD=" +
                 (getenv("STVN_PG_PASSWORD") ? getenv("STVN_PG_PASSWORD") : "stvn");
  Session s;
  if (!s.open(t)) return {};
  s.run("CREATE TEMPORARY TABLE tv_dec (id INT, d NUMERIC(38,10), n NUMERIC, v VARCHAR(20))");
  s.run(kDecimalRows);
  SQLHSTMT h = s.statement();
  std::vector<std::vector<std::string>> rows;
  if (!SQL_SUCCEEDED(SQLExecDirect(h, sql_text("SELECT d, n, v FROM tv_dec ORDER BY id"), SQL_NTS))) return {};
  while (SQL_SUCCEEDED(SQLFetch(h))) rows.push_back({char_of(h, 1), char_of(h, 2), char_of(h, 3)});
  SQLFreeHandle(SQL_HANDLE_STMT, h);
  return rows;
}

TEST(TextValues, PostgresDecimalsReadInPlainNotationInEitherForm) {
  DbTarget first = pg_database();
  if (!first.available) GTEST_SKIP() << first.skip_reason;
  const std::vector<DecimalCase> cases(std::begin(kDecimalCases), std::end(kDecimalCases));
  // psqlODBC's text for the same values is the text expected here.
  const auto native = native_decimal_text();
  if (native.empty()) {
    std::printf("note: psqlODBC not compared (not installed, or another server)\n");
  } else {
    ASSERT_EQ(native.size(), cases.size());
    for (size_t k = 0; k < cases.size(); ++k) {
      SCOPED_TRACE("psqlODBC row " + std::to_string(cases[k].id));
      EXPECT_EQ(native[k][0], cases[k].scaled);
      EXPECT_EQ(native[k][1], cases[k].free);
      EXPECT_EQ(native[k][2], cases[k].text);
    }
  }
  // pgjdbc's numeric comes in binary form from a prepared statement's fifth
  // execution on by default, from the second with prepareThreshold=1, and
  // always with prepareThreshold=-1.
  for (const char *options : {"", "?prepareThreshold=1", "?prepareThreshold=-1"}) {
    SCOPED_TRACE(std::string("URL options: ") + options);
    DbTarget t = pg_database(options);
    Session s;
    ASSERT_TRUE(s.open(t)) << s.error;
    s.run(t.create_table + "tv_dec (id INT, d NUMERIC(38,10), n NUMERIC, v VARCHAR(20))");
    s.run(kDecimalRows);
    const std::string select = "SELECT id, d, n, v FROM tv_dec ORDER BY id";
    SQLHSTMT h = s.statement();
    for (int pass = 0; pass < DECIMAL_PASSES; ++pass) {
      ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(h, sql_text(select), SQL_NTS))) << stmt_diag(h);
      expect_decimal_rows(h, cases, pass, "plain statement");
    }
    SQLFreeHandle(SQL_HANDLE_STMT, h);
    // Executions 5 to 9 (binary form by default) read every way.
    h = s.statement();
    ASSERT_EQ(SQLPrepare(h, sql_text(select), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
    for (int run = 0; run < 2 * DECIMAL_PASSES; ++run) {
      ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(h))) << stmt_diag(h);
      expect_decimal_rows(h, cases, run % DECIMAL_PASSES, "prepared, execution " + std::to_string(run + 1));
    }
    SQLFreeHandle(SQL_HANDLE_STMT, h);
  }
}

TEST(TextValues, SqliteDecimalsReadInPlainNotation) {
  DbTarget t;
  t.name = "SQLite";
  t.connection = driver_keyword() +
                 "DRIVERCLASS=org.sqlite.JDBC;CLASSPATH=/usr/share/java/sqlite-jdbc.jar;URL={jdbc:sqlite::memory:}";
  struct stat st;
  if (stat("/usr/share/java/sqlite-jdbc.jar", &st) != 0) GTEST_SKIP() << "no /usr/share/java/sqlite-jdbc.jar";
  Session s;
  ASSERT_TRUE(s.open(t)) << s.error;
  // SQLite keeps these as REAL; getString writes a double's text ("1.0e-07").
  s.run("CREATE TABLE tv_dec (id INT, d DECIMAL(38,10), v VARCHAR(20))");
  s.run("INSERT INTO tv_dec VALUES (1, 0.0000001, '1.0e-07'), (2, -1.5e-12, '1E5'), (3, 1e20, 'x'), (4, 2.5, '')");
  const struct {
    const char *decimal, *text;
  } want[] = {{"0.00000010", "1.0e-07"}, {"-0.0000000000015", "1E5"}, {"100000000000000000000", "x"}, {"2.5", ""}};
  SQLHSTMT h = s.statement();
  for (int pass = 0; pass < 3; ++pass) {  // SQL_C_CHAR, SQL_C_WCHAR, SQL_C_DOUBLE
    SCOPED_TRACE("pass " + std::to_string(pass));
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(h, sql_text("SELECT d, v FROM tv_dec ORDER BY id"), SQL_NTS)))
        << stmt_diag(h);
    for (const auto &w : want) {
      SCOPED_TRACE(w.decimal);
      ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(h))) << stmt_diag(h);
      if (pass == 0) {
        EXPECT_EQ(char_of(h, 1), w.decimal);
        EXPECT_EQ(char_of(h, 2), w.text);
      } else if (pass == 1) {
        EXPECT_EQ(wchar_of(h, 1), w.decimal);
      } else {
        double d = 0;
        SQLLEN ind = 0;
        ASSERT_EQ(SQLGetData(h, 1, SQL_C_DOUBLE, &d, 0, &ind), SQL_SUCCESS) << stmt_diag(h);
        EXPECT_EQ(d, std::strtod(w.decimal, nullptr));
      }
    }
    EXPECT_EQ(SQLFetch(h), SQL_NO_DATA);
    SQLFreeStmt(h, SQL_CLOSE);
  }
  SQLFreeHandle(SQL_HANDLE_STMT, h);
}

}  // namespace
