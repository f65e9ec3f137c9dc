// Every SQL type fetched through each C type it converts to, bound and by
// SQLGetData, on the embedded database and on PostgreSQL, compared byte for
// byte: each type's extremes and NULL, values that do not fit their target
// (22003, SQL_ROW_ERROR in a rowset), text that is no number (22018),
// forbidden pairs (07006), and long text and binary values in pieces.
#include "odbc/support/session.h"

#include <cmath>
#include <cstring>
#include <ctime>
#include <iostream>

using namespace stvn_test;

namespace {

// SetUp runs once, before the first test of the whole program, so the ini files are in place by
// the time a session is opened.
class ConvertEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { write_ini_files({}); }
};
// The initializer registers the environment before main, which is early enough for RUN_ALL_TESTS
// to see it. Googletest owns the object from then on, so it must not be deleted here.
const auto *g_env = ::testing::AddGlobalTestEnvironment(new ConvertEnvironment);

// Opens a session; false (with a note) for a PostgreSQL server that
// refuses the test login, a failed assertion for anything else.
bool open_or_skip(Session &s, const DbTarget &t) {
  if (s.open(t)) return true;
  // An empty reason means the failure is not a refused login, and the case then falls through to
  // the failed assertion below.
  const std::string why = pg_skip_reason(s.error);
  if (t.name == "PostgreSQL" && !why.empty()) {
    std::cout << "[ SKIPPED  ] PostgreSQL cases: " << why << "\n";
    return false;
  }
  // ADD_FAILURE records the failure without leaving the function, so the caller gets false and can
  // still go on to its next database.
  ADD_FAILURE() << t.name << ": " << s.error;
  return false;
}

// What one cell gives: an SQLSTATE of failure, NULL, or bytes.
struct Want {
  // A state of class 01 is a warning and the value is compared as well; with any other state the
  // value is not looked at.
  std::string state;  // "" when it converts
  bool null = false;
  // Compared exactly, terminator included for text, whereas `length` is the expected indicator and
  // leaves the terminator out.
  std::vector<unsigned char> bytes;
  SQLLEN length = 0;
  bool any_precision = false;  // a NUMERIC struct compared from its scale on
};
// Takes the object's own bytes, so the argument must have the exact type of the C type read:
// SQLSMALLINT{7} expects two bytes and an indicator of 2, SQLINTEGER{7} four bytes and 4.
template <class T> Want is(const T &v) {
  Want w;
  w.bytes.resize(sizeof v);
  memcpy(w.bytes.data(), &v, sizeof v);
  w.length = sizeof v;
  return w;
}
// The terminator is compared but not counted: "42" gives the bytes 34 32 00 and a length of 2.
Want text(const std::string &s) {
  Want w;
  w.bytes.assign(s.begin(), s.end());
  w.bytes.push_back(0);
  w.length = static_cast<SQLLEN>(s.size());
  return w;
}
// Lengths are in bytes, not characters: u"42" gives six bytes with its two-byte terminator, and an
// indicator of 4. Reading size() + 1 units from c_str() is what brings the terminator along.
Want wide(const std::u16string &s) {
  Want w;
  w.bytes.resize((s.size() + 1) * 2);
  memcpy(w.bytes.data(), s.c_str(), w.bytes.size());
  w.length = static_cast<SQLLEN>(s.size() * 2);
  return w;
}
// The other fields keep their defaults, since check_value returns before it reaches them when the
// state is an error.
Want fails(const std::string &state) { return Want{state}; }
// A value that converts with a warning (SQL_SUCCESS_WITH_INFO).
Want warns(Want w, const std::string &state) {
  // The state is put on a Want that already holds its value, so check_value expects both: the
  // warning in the diagnostics and the converted bytes in the buffer.
  w.state = state;
  return w;
}
Want null() { return Want{"", true}; }

// `digits` is the unscaled whole number, without sign or point, and `scale` says how many of its
// digits are the fraction: "125" with scale 1 is 12.5. A sign of 1 is positive and 0 negative.
SQL_NUMERIC_STRUCT numeric(const char *digits, int scale, bool negative) {
  SQL_NUMERIC_STRUCT ns{};
  ns.precision = 38;
  ns.scale = static_cast<SQLSCHAR>(scale);
  ns.sign = negative ? 0 : 1;
  // 128 bits hold any number of 38 digits, the largest precision used here; a longer string of
  // digits could wrap around.
  unsigned __int128 m = 0;
  for (const char *p = digits; *p; ++p) m = m * 10 + static_cast<unsigned>(*p - '0');
  // The least significant byte comes first: 12500 is 0x30D4, so val[0] is 0xD4, val[1] is 0x30 and
  // the rest are zero.
  for (int i = 0; i < SQL_MAX_NUMERIC_LEN; ++i, m >>= 8) ns.val[i] = static_cast<SQLCHAR>(m & 0xFF);
  return ns;
}

// An integer column's NUMERIC value: the precision is the column's own.
Want is_integer_numeric(const char *digits, bool negative) {
  Want w = is(numeric(digits, 0, negative));
  // numeric() always writes precision 38, which an integer column would not report. With this flag
  // check_value starts at the second byte and still compares scale, sign and digits.
  w.any_precision = true;
  return w;
}
// One column read as one C type: what each of the table's rows gives.
struct Cell {
  // Goes into the SELECT list as it stands.
  std::string column;
  SQLSMALLINT c_type;
  // In the order of id, with exactly one entry for each row of the table; check_cells expects the
  // result to end after the last one.
  std::vector<Want> rows;
};

std::string describe(const std::string &what, const Want &w) {
  return what + (w.state.empty() ? "" : " expecting " + w.state);
}

// Checks in a fixed order: return code and state, then NULL, then indicator and bytes. The ASSERT
// inside leaves only this function, so the caller goes on with its next row.
void check_value(const Want &w, SQLRETURN rc, const unsigned char *buf, SQLLEN ind, const std::string &diag) {
  // SQLSTATE class 01 is a warning: "01S07" goes with SQL_SUCCESS_WITH_INFO, while "22003" or
  // "07006" goes with SQL_ERROR.
  const bool warning = w.state.rfind("01", 0) == 0;
  if (!w.state.empty()) {
    EXPECT_EQ(rc, warning ? SQL_SUCCESS_WITH_INFO : SQL_ERROR);
    EXPECT_NE(diag.find(w.state), std::string::npos) << diag;
    // After an error neither buffer nor indicator is compared; after a warning the value still has
    // to be right.
    if (!warning) return;
  } else {
    ASSERT_EQ(rc, SQL_SUCCESS) << diag;
  }
  if (w.null) {
    EXPECT_EQ(ind, SQL_NULL_DATA);
    // For NULL only the indicator counts, and the buffer's content is not compared.
    return;
  }
  EXPECT_EQ(ind, w.length);
  // The precision is the first byte of SQL_NUMERIC_STRUCT, so starting at 1 leaves out just that
  // field.
  const size_t from = w.any_precision ? 1 : 0;
  // Only as many bytes as expected are compared, so `buf` must hold at least that many; what lies
  // after them is not looked at.
  EXPECT_EQ(std::vector<unsigned char>(buf + from, buf + w.bytes.size()),
            std::vector<unsigned char>(w.bytes.begin() + static_cast<long>(from), w.bytes.end()));
}

// Reads every cell of `table` (rows ordered by id) bound and by SQLGetData.
void check_cells(Session &s, const std::string &table, const std::vector<Cell> &cells) {
  for (const Cell &c : cells) {
    SCOPED_TRACE(c.column + " as C type " + std::to_string(c.c_type));
    const std::string query = "SELECT " + c.column + " FROM " + table + " ORDER BY id";
    // Each pass executes the query on a statement of its own, so a binding from one pass cannot
    // influence the other.
    for (int bound = 0; bound <= 1; ++bound) {
      SCOPED_TRACE(bound ? "bound" : "SQLGetData");
      SQLHSTMT h = s.statement();
      ASSERT_EQ(SQLExecDirect(h, sql_text(query), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
      unsigned char buf[256];
      SQLLEN ind = 0;
      // One binding serves all rows: each SQLFetch below writes to the same buffer and indicator.
      if (bound) ASSERT_EQ(SQLBindCol(h, 1, c.c_type, buf, sizeof buf, &ind), SQL_SUCCESS) << stmt_diag(h);
      for (size_t r = 0; r < c.rows.size(); ++r) {
        SCOPED_TRACE(describe("row " + std::to_string(r + 1), c.rows[r]));
        // The buffer is refilled for each row, so a value left from the row before cannot pass for
        // this one. Likewise -99 is neither a length nor SQL_NULL_DATA, which shows an indicator
        // that was not written.
        memset(buf, 0xCC, sizeof buf);
        ind = -99;
        // With a bound column the conversion happens in this call, so its return code is the one
        // checked. Without one the fetch itself must succeed, and the code of SQLGetData takes its
        // place.
        SQLRETURN rc = SQLFetch(h);
        if (!bound) {
          ASSERT_EQ(rc, SQL_SUCCESS) << stmt_diag(h);
          rc = SQLGetData(h, 1, c.c_type, buf, sizeof buf, &ind);
        }
        // A row that fails to convert does not end the loop: the next SQLFetch is expected to
        // deliver the following row.
        check_value(c.rows[r], rc, buf, ind, stmt_diag(h));
      }
      // Fails when the table has more rows than the cell lists, so a new test row needs an entry
      // in each cell.
      EXPECT_EQ(SQLFetch(h), SQL_NO_DATA);
      SQLFreeHandle(SQL_HANDLE_STMT, h);
    }
  }
}

// The expected result of reading a TIME as a timestamp: the time of day on the current local date,
// with no fraction.
SQL_TIMESTAMP_STRUCT today_at(SQLUSMALLINT h, SQLUSMALLINT m, SQLUSMALLINT sec) {
  const time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0, so March 2006 arrives as 106 and 2 and becomes
  // 2006 and 3.
  return SQL_TIMESTAMP_STRUCT{static_cast<SQLSMALLINT>(local.tm_year + 1900),
                              static_cast<SQLUSMALLINT>(local.tm_mon + 1), static_cast<SQLUSMALLINT>(local.tm_mday),
                              h, m, sec, 0};
}

TEST(Conversion, EveryTypeThroughEachCType) {
  for (const DbTarget &t : all_databases("convert_types")) {
    SCOPED_TRACE(t.name);
    Session s;
    // `continue` rather than a return, so the remaining databases are still tested.
    if (!open_or_skip(s, t)) continue;
    const bool pg = t.name == "PostgreSQL";
    // PostgreSQL keeps microseconds, the embedded database nanoseconds.
    const std::string frac = pg ? "999999" : "999999999";
    // Has to match `frac`: .999999 seconds are 999999000 nanoseconds, .999999999 are 999999999.
    const SQLUINTEGER max_nanos = pg ? 999999000u : 999999999u;
    // The columns carry the short names the cells below refer to. The embedded database gets
    // TIMESTAMP(9) so that all nine digits of `frac` are kept.
    s.run(t.create_table + "cv_types (id INTEGER, i INTEGER, si SMALLINT, bi BIGINT, r REAL, d " +
          (pg ? "DOUBLE PRECISION" : "DOUBLE") + ", n DECIMAL(38,10), v VARCHAR(60), b " +
          (pg ? "BYTEA" : "VARBINARY(16)") + ", dt DATE, tm TIME, ts TIMESTAMP" + (pg ? "" : "(9)") +
          ", bo BOOLEAN, tx VARCHAR(40))");
    const std::string bytes1 = pg ? "'\\x00ff'::bytea" : "X'00FF'";
    const std::string bytes2 = pg ? "'\\x0a1b2c'::bytea" : "X'0A1B2C'";
    // Row 1 holds the lowest values, and in the text columns words that are neither a number nor a
    // time. The DECIMAL has 28 nines before the point and 10 after it, filling all 38 digits.
    s.run("INSERT INTO cv_types VALUES (1, -2147483648, -32768, -9223372036854775808, -3.4028235e38, "
          "-1.7976931348623157e308, -9999999999999999999999999999.9999999999, 'abc', " + bytes1 +
          ", DATE '1900-01-01', TIME '00:00:00', TIMESTAMP '1900-01-01 00:00:00', FALSE, 'not a time')");
    // Row 2 holds the highest values. The text '010' must be read as ten, not as an octal eight.
    s.run("INSERT INTO cv_types VALUES (2, 2147483647, 32767, 9223372036854775807, 3.4028235e38, "
          "1.7976931348623157e308, 9999999999999999999999999999.9999999999, '010', " + bytes2 +
          ", DATE '9999-12-31', TIME '23:59:59', TIMESTAMP '9999-12-31 23:59:59." + frac + "', TRUE, '2006-03-15 10:00:00.5')");
    // Row 3 holds ordinary values with edge cases in the text: '12.7' has a fraction to drop and '
    // 10:20:30 ' has blanks around it. The timestamp's .000005 seconds must come out as 5000
    // nanoseconds.
    s.run("INSERT INTO cv_types VALUES (3, 42, 7, 5000000000, 0.1, 3.141592653589793, 12.5, '12.7', " + bytes1 +
          ", DATE '2006-03-15', TIME '10:20:30', TIMESTAMP '2006-03-15 10:20:30.000005', TRUE, ' 10:20:30 ')");
    s.run("INSERT INTO cv_types VALUES (4, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)");

    const std::string max_ts = "9999-12-31 23:59:59." + frac;
    // Four results for each pair, in the order of the rows above. For example 5000000000 from `bi`
    // exceeds 2147483647 and gives 22003 as SQL_C_LONG, and 12.5 from `n` keeps the column's scale
    // of 10, hence the digits 125000000000. Row 4 expects a plain NULL even for pairs that are
    // forbidden, as no value has to be converted there.
    const std::vector<Cell> cells = {
        {"i", SQL_C_LONG, {is(SQLINTEGER{INT32_MIN}), is(SQLINTEGER{INT32_MAX}), is(SQLINTEGER{42}), null()}},
        {"i", SQL_C_SBIGINT, {is(SQLBIGINT{INT32_MIN}), is(SQLBIGINT{INT32_MAX}), is(SQLBIGINT{42}), null()}},
        {"i", SQL_C_SHORT, {fails("22003"), fails("22003"), is(SQLSMALLINT{42}), null()}},
        {"i", SQL_C_ULONG, {fails("22003"), is(SQLUINTEGER{INT32_MAX}), is(SQLUINTEGER{42}), null()}},
        {"i", SQL_C_DOUBLE, {is(-2147483648.0), is(2147483647.0), is(42.0), null()}},
        {"i", SQL_C_CHAR, {text("-2147483648"), text("2147483647"), text("42"), null()}},
        {"i", SQL_C_WCHAR, {wide(u"-2147483648"), wide(u"2147483647"), wide(u"42"), null()}},
        {"i", SQL_C_NUMERIC,
         {is_integer_numeric("2147483648", true), is_integer_numeric("2147483647", false),
          is_integer_numeric("42", false), null()}},
        {"si", SQL_C_SHORT, {is(SQLSMALLINT{-32768}), is(SQLSMALLINT{32767}), is(SQLSMALLINT{7}), null()}},
        {"si", SQL_C_LONG, {is(SQLINTEGER{-32768}), is(SQLINTEGER{32767}), is(SQLINTEGER{7}), null()}},
        {"si", SQL_C_UTINYINT, {fails("22003"), fails("22003"), is(SQLCHAR{7}), null()}},
        {"si", SQL_C_USHORT, {fails("22003"), is(SQLUSMALLINT{32767}), is(SQLUSMALLINT{7}), null()}},
        {"si", SQL_C_CHAR, {text("-32768"), text("32767"), text("7"), null()}},
        {"bi", SQL_C_SBIGINT, {is(SQLBIGINT{INT64_MIN}), is(SQLBIGINT{INT64_MAX}), is(SQLBIGINT{5000000000}), null()}},
        {"bi", SQL_C_UBIGINT, {fails("22003"), is(SQLUBIGINT{INT64_MAX}), is(SQLUBIGINT{5000000000}), null()}},
        {"bi", SQL_C_LONG, {fails("22003"), fails("22003"), fails("22003"), null()}},
        {"bi", SQL_C_CHAR,
         {text("-9223372036854775808"), text("9223372036854775807"), text("5000000000"), null()}},
        {"bi", SQL_C_DOUBLE, {is(-9223372036854775808.0), is(9223372036854775807.0), is(5e9), null()}},
        {"r", SQL_C_FLOAT, {is(-3.4028235e38f), is(3.4028235e38f), is(0.1f), null()}},
        {"r", SQL_C_CHAR, {text("-3.4028235e+38"), text("3.4028235e+38"), text("0.1"), null()}},
        {"r", SQL_C_LONG, {fails("22003"), fails("22003"), warns(is(SQLINTEGER{0}), "01S07"), null()}},
        {"d", SQL_C_DOUBLE,
         {is(-1.7976931348623157e308), is(1.7976931348623157e308), is(3.141592653589793), null()}},
        {"d", SQL_C_CHAR,
         {text("-1.7976931348623157e+308"), text("1.7976931348623157e+308"), text("3.141592653589793"), null()}},
        {"d", SQL_C_WCHAR,
         {wide(u"-1.7976931348623157e+308"), wide(u"1.7976931348623157e+308"), wide(u"3.141592653589793"), null()}},
        {"d", SQL_C_FLOAT, {fails("22003"), fails("22003"), is(3.1415927f), null()}},
        {"d", SQL_C_SBIGINT, {fails("22003"), fails("22003"), warns(is(SQLBIGINT{3}), "01S07"), null()}},
        {"n", SQL_C_CHAR,
         {text("-9999999999999999999999999999.9999999999"), text("9999999999999999999999999999.9999999999"),
          text("12.5000000000"), null()}},
        {"n", SQL_C_NUMERIC,
         {is(numeric("99999999999999999999999999999999999999", 10, true)),
          is(numeric("99999999999999999999999999999999999999", 10, false)), is(numeric("125000000000", 10, false)),
          null()}},
        {"n", SQL_C_DOUBLE, {is(-1e28), is(1e28), is(12.5), null()}},
        {"n", SQL_C_SBIGINT, {fails("22003"), fails("22003"), warns(is(SQLBIGINT{12}), "01S07"), null()}},
        {"v", SQL_C_CHAR, {text("abc"), text("010"), text("12.7"), null()}},
        {"v", SQL_C_WCHAR, {wide(u"abc"), wide(u"010"), wide(u"12.7"), null()}},
        {"v", SQL_C_SBIGINT, {fails("22018"), is(SQLBIGINT{10}), warns(is(SQLBIGINT{12}), "01S07"), null()}},
        {"v", SQL_C_LONG, {fails("22018"), is(SQLINTEGER{10}), warns(is(SQLINTEGER{12}), "01S07"), null()}},
        {"v", SQL_C_DOUBLE, {fails("22018"), is(10.0), is(12.7), null()}},
        {"b", SQL_C_CHAR, {text("00FF"), text("0A1B2C"), text("00FF"), null()}},
        {"b", SQL_C_WCHAR, {wide(u"00FF"), wide(u"0A1B2C"), wide(u"00FF"), null()}},
        {"b", SQL_C_LONG, {fails("07006"), fails("07006"), fails("07006"), null()}},
        {"dt", SQL_C_TYPE_DATE,
         {is(SQL_DATE_STRUCT{1900, 1, 1}), is(SQL_DATE_STRUCT{9999, 12, 31}), is(SQL_DATE_STRUCT{2006, 3, 15}),
          null()}},
        {"dt", SQL_C_TYPE_TIMESTAMP,
         {is(SQL_TIMESTAMP_STRUCT{1900, 1, 1, 0, 0, 0, 0}), is(SQL_TIMESTAMP_STRUCT{9999, 12, 31, 0, 0, 0, 0}),
          is(SQL_TIMESTAMP_STRUCT{2006, 3, 15, 0, 0, 0, 0}), null()}},
        {"dt", SQL_C_CHAR, {text("1900-01-01"), text("9999-12-31"), text("2006-03-15"), null()}},
        {"dt", SQL_C_TYPE_TIME, {fails("07006"), fails("07006"), fails("07006"), null()}},
        {"dt", SQL_C_LONG, {fails("07006"), fails("07006"), fails("07006"), null()}},
        {"tm", SQL_C_TYPE_TIME,
         {is(SQL_TIME_STRUCT{0, 0, 0}), is(SQL_TIME_STRUCT{23, 59, 59}), is(SQL_TIME_STRUCT{10, 20, 30}), null()}},
        {"tm", SQL_C_CHAR, {text("00:00:00"), text("23:59:59"), text("10:20:30"), null()}},
        {"tm", SQL_C_TYPE_TIMESTAMP, {is(today_at(0, 0, 0)), is(today_at(23, 59, 59)), is(today_at(10, 20, 30)), null()}},
        {"ts", SQL_C_TYPE_TIMESTAMP,
         {is(SQL_TIMESTAMP_STRUCT{1900, 1, 1, 0, 0, 0, 0}), is(SQL_TIMESTAMP_STRUCT{9999, 12, 31, 23, 59, 59, max_nanos}),
          is(SQL_TIMESTAMP_STRUCT{2006, 3, 15, 10, 20, 30, 5000}), null()}},
        {"ts", SQL_C_CHAR,
         {text("1900-01-01 00:00:00"), text(max_ts), text("2006-03-15 10:20:30.000005"), null()}},
        {"ts", SQL_C_TYPE_DATE,
         {is(SQL_DATE_STRUCT{1900, 1, 1}), is(SQL_DATE_STRUCT{9999, 12, 31}), is(SQL_DATE_STRUCT{2006, 3, 15}),
          null()}},
        {"bo", SQL_C_BIT, {is(SQLCHAR{0}), is(SQLCHAR{1}), is(SQLCHAR{1}), null()}},
        {"bo", SQL_C_LONG, {is(SQLINTEGER{0}), is(SQLINTEGER{1}), is(SQLINTEGER{1}), null()}},
        {"bo", SQL_C_CHAR, {text("0"), text("1"), text("1"), null()}},
        // date and time text: fractions of seconds by position
        {"tx", SQL_C_TYPE_TIMESTAMP,
         {fails("22018"), is(SQL_TIMESTAMP_STRUCT{2006, 3, 15, 10, 0, 0, 500000000}), is(today_at(10, 20, 30)),
          null()}},
        {"tx", SQL_C_TYPE_DATE, {fails("22018"), is(SQL_DATE_STRUCT{2006, 3, 15}), fails("22018"), null()}},
        // (SQL_TIME_STRUCT has no fraction: 10:00:00.5 is cut, with 01S07.)
        {"tx", SQL_C_TYPE_TIME,
         {fails("22018"), warns(is(SQL_TIME_STRUCT{10, 0, 0}), "01S07"), is(SQL_TIME_STRUCT{10, 20, 30}), null()}},
    };
    check_cells(s, "cv_types", cells);
  }
}

// A number with a non-zero fraction read into an integer C type keeps its
// whole part with 01S07 (SQL_SUCCESS_WITH_INFO), by SQLGetData and on each
// bound SQLFetch; zeros after the point and integral doubles are no
// fraction; a whole part out of range is 22003 and text no number 22018.
// SQL_C_BIT takes 0 and 1, and what lies between 0 and 2 with 01S07.
TEST(Conversion, DroppedFractionIsFractionalTruncation) {
  for (const DbTarget &t : all_databases("convert_fraction")) {
    SCOPED_TRACE(t.name);
    Session s;
    if (!open_or_skip(s, t)) continue;
    const bool pg = t.name == "PostgreSQL";
    s.run(t.create_table + "cv_fraction (id INTEGER, n DECIMAL(20,7), d " + (pg ? "DOUBLE PRECISION" : "DOUBLE") +
          ", r REAL, v VARCHAR(20))");
    // Each value is stored as a number in three columns and as quoted text in `v`, so one list of
    // expected results serves all four.
    const char *values[] = {"0.0000001", "1.000", "-0.5", "1.5", "300.5", "-12.7"};
    for (int i = 0; i < 6; ++i)
      s.run("INSERT INTO cv_fraction VALUES (" + std::to_string(i + 1) + ", " + values[i] + ", " + values[i] + ", " +
            values[i] + ", '" + values[i] + "')");
    s.run("INSERT INTO cv_fraction VALUES (7, NULL, NULL, NULL, 'x.5')");
    // Builds a whole part delivered with its warning: cut(SQLINTEGER{1}) is what 1.5 gives.
    const auto cut = [](auto v) { return warns(is(v), "01S07"); };
    // One row per C type, for each of the columns: the values above, then
    // row 7 (NULL, or text that is no number).
    struct Target {
      SQLSMALLINT c_type;
      std::vector<Want> rows;
    };
    // The range is checked on the whole part: -0.5 becomes 0 and fits the unsigned types, while
    // -12.7 becomes -12 and is 22003 there. 300.5 is too large only for the one-byte types.
    // SQL_C_BIT is stricter and looks at the value itself, so -0.5 is 22003 although its whole
    // part is 0.
    const std::vector<Target> targets = {
        {SQL_C_SLONG, {cut(SQLINTEGER{0}), is(SQLINTEGER{1}), cut(SQLINTEGER{0}), cut(SQLINTEGER{1}),
                       cut(SQLINTEGER{300}), cut(SQLINTEGER{-12})}},
        {SQL_C_LONG, {cut(SQLINTEGER{0}), is(SQLINTEGER{1}), cut(SQLINTEGER{0}), cut(SQLINTEGER{1}),
                      cut(SQLINTEGER{300}), cut(SQLINTEGER{-12})}},
        {SQL_C_ULONG, {cut(SQLUINTEGER{0}), is(SQLUINTEGER{1}), cut(SQLUINTEGER{0}), cut(SQLUINTEGER{1}),
                       cut(SQLUINTEGER{300}), fails("22003")}},
        {SQL_C_SSHORT, {cut(SQLSMALLINT{0}), is(SQLSMALLINT{1}), cut(SQLSMALLINT{0}), cut(SQLSMALLINT{1}),
                        cut(SQLSMALLINT{300}), cut(SQLSMALLINT{-12})}},
        {SQL_C_USHORT, {cut(SQLUSMALLINT{0}), is(SQLUSMALLINT{1}), cut(SQLUSMALLINT{0}), cut(SQLUSMALLINT{1}),
                        cut(SQLUSMALLINT{300}), fails("22003")}},
        {SQL_C_STINYINT, {cut(SQLSCHAR{0}), is(SQLSCHAR{1}), cut(SQLSCHAR{0}), cut(SQLSCHAR{1}), fails("22003"),
                          cut(SQLSCHAR{-12})}},
        {SQL_C_UTINYINT, {cut(SQLCHAR{0}), is(SQLCHAR{1}), cut(SQLCHAR{0}), cut(SQLCHAR{1}), fails("22003"),
                          fails("22003")}},
        {SQL_C_SBIGINT, {cut(SQLBIGINT{0}), is(SQLBIGINT{1}), cut(SQLBIGINT{0}), cut(SQLBIGINT{1}),
                         cut(SQLBIGINT{300}), cut(SQLBIGINT{-12})}},
        {SQL_C_UBIGINT, {cut(SQLUBIGINT{0}), is(SQLUBIGINT{1}), cut(SQLUBIGINT{0}), cut(SQLUBIGINT{1}),
                         cut(SQLUBIGINT{300}), fails("22003")}},
        {SQL_C_BIT, {cut(SQLCHAR{0}), is(SQLCHAR{1}), fails("22003"), cut(SQLCHAR{1}), fails("22003"),
                     fails("22003")}},
    };
    std::vector<Cell> cells;
    for (const char *column : {"n", "d", "r", "v"})
      for (const Target &target : targets) {
        // The rows are copied because the same target is used again for the next column, with a
        // different last row.
        Cell c{column, target.c_type, target.rows};
        // Row 7 is NULL in the number columns, but 'x.5' in `v`.
        c.rows.push_back(column[0] == 'v' ? fails("22018") : null());
        cells.push_back(c);
      }
    check_cells(s, "cv_fraction", cells);
  }
}

// The binary cell compares exactly its bytes: SQL_C_BINARY has no terminator.
TEST(Conversion, BinaryAsBytes) {
  for (const DbTarget &t : all_databases("convert_binary")) {
    SCOPED_TRACE(t.name);
    Session s;
    if (!open_or_skip(s, t)) continue;
    const bool pg = t.name == "PostgreSQL";
    s.run(t.create_table + "cv_bin (id INTEGER, b " + std::string(pg ? "BYTEA" : "VARBINARY(16)") + ")");
    // The value starts with a zero byte, so a conversion that treated it as terminated text would
    // come out empty.
    s.run(std::string("INSERT INTO cv_bin VALUES (1, ") + (pg ? "'\\x00ff0a'::bytea" : "X'00FF0A'") + ")");
    s.run("INSERT INTO cv_bin VALUES (2, NULL)");
    // Filled in by hand, because text() would add a terminator to the bytes compared.
    Want three;
    three.bytes = {0x00, 0xFF, 0x0A};
    three.length = 3;
    check_cells(s, "cv_bin", {{"b", SQL_C_BINARY, {three, null()}}});
  }
}

// A long text with characters of one to four bytes (two outside the BMP).
void long_text(size_t characters, std::string &narrow, std::u16string &wide) {
  // The two tables run in parallel: the same index is the same character, taking 1, 2, 3, 4, 1 and
  // 4 bytes here and 1, 1, 1, 2, 1 and 2 units of UTF-16 below.
  const char *utf8[] = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "z", "\xF0\x9D\x84\x9E"};
  const char16_t *utf16[] = {u"a", u"\u00E9", u"\u20AC", u"\U0001F600", u"z", u"\U0001D11E"};
  for (size_t i = 0; i < characters; ++i) {
    // The index steps through the six characters and skips one after every 13: 12 gives 0, but 13
    // gives 2. The pattern thus shifts, and piece boundaries fall at different places within it.
    const size_t k = (i * 7 + i / 13) % 6;
    // Both strings are appended to, so the caller passes them empty.
    narrow += utf8[k];
    wide += utf16[k];
  }
}

// Reads column 1 of the current row in pieces of `piece` bytes until
// SQL_NO_DATA; each indicator is the length still to come (of the text as
// `unit`-byte characters).
std::vector<unsigned char> read_pieces(SQLHSTMT h, SQLSMALLINT c_type, SQLLEN piece, size_t terminator,
                                      size_t total) {
  std::vector<unsigned char> got;
  // The driver is told `piece` bytes; the 8 spare ones keep the search for the terminator inside
  // the buffer.
  std::vector<unsigned char> buf(static_cast<size_t>(piece) + 8);
  for (size_t calls = 0;; ++calls) {
    // Ends the loop if the driver keeps reporting success without making progress. Pieces of at
    // least one byte need no more than `total` calls.
    if (calls > total + 2) {
      ADD_FAILURE() << "no end after " << calls << " calls";
      break;
    }
    SQLLEN ind = -99;
    const SQLRETURN rc = SQLGetData(h, 1, c_type, buf.data(), piece, &ind);
    if (rc == SQL_NO_DATA) break;
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
      ADD_FAILURE() << rc << " " << stmt_diag(h);
      break;
    }
    // The whole length must be reported on the first call, then less by what has been collected:
    // after 6 of 100 bytes the indicator is 94.
    if (ind != static_cast<SQLLEN>(total - got.size())) {
      ADD_FAILURE() << "indicator " << ind << " with " << total - got.size() << " to come";
      break;
    }
    // SQL_SUCCESS marks the last piece, whose indicator is its own length. A cut piece fills at
    // most the buffer less its terminator, and exactly the buffer for binary data, where the
    // terminator is 0.
    size_t n = rc == SQL_SUCCESS ? static_cast<size_t>(ind) : static_cast<size_t>(piece) - terminator;
    if (terminator) {  // the piece ends at its terminator (a whole character may leave a byte unused)
      size_t k = 0;
      // Finds where the text really ends. With 7 bytes of wide text n starts at 5, but only two
      // units and their terminator fit, so the search stops at 4. Both bytes of a unit must be
      // zero, since the second byte of an ordinary character such as '0' (30 00) is zero too.
      while (k + terminator <= n + terminator &&
             !(buf[k] == 0 && (terminator == 1 || (buf[k + 1] == 0 && k % 2 == 0))))
        k += terminator == 1 ? 1 : 2;
      n = k;
    }
    got.insert(got.end(), buf.begin(), buf.begin() + static_cast<long>(n));
    if (rc == SQL_SUCCESS) {
      // Once the last piece has been delivered, a further call must report that nothing is left.
      EXPECT_EQ(SQLGetData(h, 1, c_type, buf.data(), piece, &ind), SQL_NO_DATA);
      break;
    }
  }
  return got;
}

TEST(Conversion, LongValuesInPieces) {
  std::string narrow;
  std::u16string wide;
  long_text(100000, narrow, wide);
  std::string bytes(1 << 20, '\0');
  // The term i / 251 makes bytes that are 256 apart differ, so a block lost, repeated or swapped
  // shows in the comparison.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
  static const char HEX[] = "0123456789ABCDEF";
  std::string hex;
  // The bytes are taken as unsigned: a negative char would give a negative index into HEX. The
  // byte 0x83 becomes "83".
  for (unsigned char b : bytes) {
    hex += HEX[b >> 4];
    hex += HEX[b & 15];
  }
  // The same digits as UTF-16 with the low byte first: '8' becomes 38 00.
  std::string wide_hex;
  for (char ch : hex) {
    wide_hex += ch;
    wide_hex += '\0';
  }
  for (const DbTarget &t : all_databases("convert_long")) {
    SCOPED_TRACE(t.name);
    Session s;
    if (!open_or_skip(s, t)) continue;
    const bool pg = t.name == "PostgreSQL";
    s.run(t.create_table + "cv_long (t " + std::string(pg ? "TEXT" : "CLOB") + ", b " + (pg ? "BYTEA" : "BLOB") +
          ")");
    // The text holds no quote character, so it can stand in a literal unescaped.
    s.run("INSERT INTO cv_long VALUES ('" + narrow + "', " + (pg ? "'\\x" + hex + "'::bytea" : "X'" + hex + "'") +
          ")");
    // An odd and an even size: 7 bytes can never be filled by two-byte units, while 16 can. Each
    // is also too small for the longest run of characters to end evenly in every piece.
    for (SQLLEN piece : {7, 16}) {
      SCOPED_TRACE("pieces of " + std::to_string(piece) + " bytes");
      struct Read {
        const char *what;
        const char *column;
        SQLSMALLINT c_type;
        size_t terminator;
        // The expected value as raw bytes without a terminator; its size is the total that
        // read_pieces counts down from.
        std::string want;
      };
      const std::vector<Read> reads = {
          {"narrow text", "t", SQL_C_CHAR, 1, narrow},
          {"wide text", "t", SQL_C_WCHAR, 2,
           std::string(reinterpret_cast<const char *>(wide.data()), wide.size() * 2)},
          {"binary", "b", SQL_C_BINARY, 0, bytes},
          {"binary as hexadecimal text", "b", SQL_C_CHAR, 1, hex},
          {"binary as wide hexadecimal text", "b", SQL_C_WCHAR, 2, wide_hex},
      };
      for (const Read &r : reads) {
        SCOPED_TRACE(r.what);
        // A fresh statement for each read, because SQLGetData remembers how far a column has been
        // read.
        SQLHSTMT h = s.statement();
        ASSERT_EQ(SQLExecDirect(h, sql_text(std::string("SELECT ") + r.column + " FROM cv_long"), SQL_NTS),
                  SQL_SUCCESS)
            << stmt_diag(h);
        ASSERT_EQ(SQLFetch(h), SQL_SUCCESS) << stmt_diag(h);
        const std::vector<unsigned char> got = read_pieces(h, r.c_type, piece, r.terminator, r.want.size());
        EXPECT_EQ(got.size(), r.want.size());
        // Compared inside EXPECT_TRUE, so a mismatch does not print both values, which can be four
        // megabytes each.
        EXPECT_TRUE(std::string(got.begin(), got.end()) == r.want) << "the pieces reassemble to the value";
        SQLFreeHandle(SQL_HANDLE_STMT, h);
      }
    }
  }
}

// SQL_ARD_TYPE takes the C type, precision and scale of the application's
// record for the column; SQL_C_NUMERIC alone those of the column.
TEST(Conversion, ArdTypeTakesTheApplicationsRecord) {
  Session s;
  ASSERT_TRUE(s.open(h2_database("convert_ard"))) << s.error;
  SQLHSTMT h = s.statement();
  ASSERT_EQ(SQLExecDirect(h, sql_text("SELECT CAST(12.5 AS DECIMAL(10,3)), CAST(7 AS INTEGER)"), SQL_NTS),
            SQL_SUCCESS)
      << stmt_diag(h);
  // This is the statement's own row descriptor; it goes away with the statement and is not freed
  // here.
  SQLHDESC ard = nullptr;
  ASSERT_EQ(SQLGetStmtAttr(h, SQL_ATTR_APP_ROW_DESC, &ard, 0, nullptr), SQL_SUCCESS);
  // The type is set before precision and scale, because setting a numeric type resets those two to
  // defaults.
  ASSERT_EQ(SQLSetDescField(ard, 1, SQL_DESC_CONCISE_TYPE, reinterpret_cast<SQLPOINTER>(SQL_C_NUMERIC), 0), SQL_SUCCESS)
      << diag_text(SQL_HANDLE_DESC, ard);
  ASSERT_EQ(SQLSetDescField(ard, 1, SQL_DESC_PRECISION, reinterpret_cast<SQLPOINTER>(20), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLSetDescField(ard, 1, SQL_DESC_SCALE, reinterpret_cast<SQLPOINTER>(1), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLSetDescField(ard, 2, SQL_DESC_CONCISE_TYPE, reinterpret_cast<SQLPOINTER>(SQL_C_CHAR), 0),
            SQL_SUCCESS);
  // The records have a type but no data pointer, so this fetch writes nothing and leaves both
  // columns to SQLGetData.
  ASSERT_EQ(SQLFetch(h), SQL_SUCCESS) << stmt_diag(h);
  SQL_NUMERIC_STRUCT ns{};
  SQLLEN ind = 0;
  EXPECT_EQ(SQLGetData(h, 1, SQL_ARD_TYPE, &ns, sizeof ns, &ind), SQL_SUCCESS) << stmt_diag(h);
  SQL_NUMERIC_STRUCT want = numeric("125", 1, false);
  // memcmp covers the precision too, so the 38 from numeric() gives way to the 20 set in the
  // record.
  want.precision = 20;
  EXPECT_EQ(memcmp(&ns, &want, sizeof ns), 0) << "125 at scale 1";
  // The size of the struct: precision, scale and sign take one byte each, and the digits 16.
  EXPECT_EQ(ind, 19);
  char text[8] = {0};
  EXPECT_EQ(SQLGetData(h, 2, SQL_ARD_TYPE, text, sizeof text, &ind), SQL_SUCCESS) << stmt_diag(h);
  EXPECT_STREQ(text, "7");
  // SQL_C_NUMERIC on a column the application describes with another type:
  // the column's own precision and scale (12.500 at scale 3).
  // (On the row read again: SQLGetData returned column 1 whole already.)
  ASSERT_EQ(SQLSetDescField(ard, 1, SQL_DESC_CONCISE_TYPE, reinterpret_cast<SQLPOINTER>(SQL_C_LONG), 0),
            SQL_SUCCESS);
  // Asking for another C type does not start the column over.
  EXPECT_EQ(SQLGetData(h, 1, SQL_C_NUMERIC, &ns, sizeof ns, &ind), SQL_NO_DATA) << stmt_diag(h);
  // The open cursor has to be closed before the statement can be executed again; the descriptor's
  // records stay as they were set.
  ASSERT_EQ(SQLCloseCursor(h), SQL_SUCCESS) << stmt_diag(h);
  ASSERT_EQ(SQLExecDirect(h, sql_text("SELECT CAST(12.5 AS DECIMAL(10,3)), CAST(7 AS INTEGER)"), SQL_NTS),
            SQL_SUCCESS)
      << stmt_diag(h);
  ASSERT_EQ(SQLFetch(h), SQL_SUCCESS) << stmt_diag(h);
  EXPECT_EQ(SQLGetData(h, 1, SQL_C_NUMERIC, &ns, sizeof ns, &ind), SQL_SUCCESS) << stmt_diag(h);
  EXPECT_EQ(ns.scale, 3);
  // 12500 is 0x30D4, so the two lowest bytes are enough to check it.
  EXPECT_EQ(ns.val[0] | ns.val[1] << 8, 12500);
  SQLFreeHandle(SQL_HANDLE_STMT, h);
}

// A rowset: the row whose value does not fit fails alone.
TEST(Conversion, ARowThatDoesNotFitIsARowError) {
  Session s;
  ASSERT_TRUE(s.open(h2_database("convert_rowset"))) << s.error;
  s.run("CREATE TABLE cv_rows (id INTEGER, b BIGINT)");
  s.run("INSERT INTO cv_rows VALUES (1, 1), (2, 5000000000), (3, 3)");
  SQLHSTMT h = s.statement();
  // The starting values -1 and 99 are neither results nor row states expected below, so an element
  // the driver did not write can be told apart.
  SQLINTEGER values[3] = {-1, -1, -1};
  SQLLEN ind[3] = {0, 0, 0};
  SQLUSMALLINT status[3] = {99, 99, 99};
  SQLULEN fetched = 0;
  // Makes one SQLFetch deliver three rows, so the arrays for values, indicators and states need
  // three elements each.
  ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(3), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_ROW_STATUS_PTR, status, 0), SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), SQL_SUCCESS);
  ASSERT_EQ(SQLExecDirect(h, sql_text("SELECT b FROM cv_rows ORDER BY id"), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
  // Binding is by column: row n goes to values[n] and ind[n]. The arrays must stay alive until the
  // fetch, which writes to them.
  ASSERT_EQ(SQLBindCol(h, 1, SQL_C_LONG, values, sizeof values[0], ind), SQL_SUCCESS);
  const SQLRETURN rc = SQLFetch(h);
  EXPECT_TRUE(rc == SQL_SUCCESS_WITH_INFO || rc == SQL_SUCCESS) << rc;
  EXPECT_EQ(status[0], SQL_ROW_SUCCESS);
  // 5000000000 is above 2147483647, the largest SQLINTEGER; the rows before and after it must
  // still arrive.
  EXPECT_EQ(status[1], SQL_ROW_ERROR);
  EXPECT_EQ(status[2], SQL_ROW_SUCCESS);
  EXPECT_EQ(values[0], 1);
  EXPECT_EQ(values[1], -1) << "the failed row's buffer is left alone";
  EXPECT_EQ(values[2], 3);
  EXPECT_NE(stmt_diag(h).find("22003"), std::string::npos) << stmt_diag(h);
  SQLFreeHandle(SQL_HANDLE_STMT, h);
}

}  // namespace
