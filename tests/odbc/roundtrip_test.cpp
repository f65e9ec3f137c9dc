// Values that go into the database through a bound parameter and come back
// through SQLBindCol and SQLGetData, on the embedded database and on
// PostgreSQL: each case is one value of one SQL type, sent through every
// sensible C type and read back through every sensible C type, compared
// byte for byte. Where a database does not keep a value (PostgreSQL keeps
// microseconds), the case says what it gives instead.
#include "odbc/support/session.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

using namespace stvn_test;

namespace {

class RoundTripEnvironment : public ::testing::Environment {
 public:
  // Google Test runs this once before the first test, so the ini files are written before a
  // Session opens a connection.
  void SetUp() override { write_ini_files({}); }
};
// Registered while static variables are initialised, which is before the tests run. Google Test
// takes ownership of the environment, so nothing here deletes it.
const auto *g_env = ::testing::AddGlobalTestEnvironment(new RoundTripEnvironment);

bool open_or_skip(Session &s, const DbTarget &t) {
  if (s.open(t)) return true;
  const std::string why = pg_skip_reason(s.error);
  if (t.name == "PostgreSQL" && !why.empty()) {
    std::cout << "[ SKIPPED  ] PostgreSQL round trips: " << why << "\n";
    return false;
  }
  ADD_FAILURE() << t.name << ": " << s.error;
  return false;
}

// One value as one C type: its bytes (text without a terminator, UTF-8 for
// SQL_C_CHAR, UTF-16 for SQL_C_WCHAR), or the SQLSTATE reading it gives.
struct Rep {
  // The C type given to SQLBindParameter on the way in and to SQLBindCol or SQLGetData on the way
  // out.
  SQLSMALLINT c_type;
  // Its size is also the length: the indicator sent with a value that is not NULL, and the
  // indicator expected back.
  std::string bytes;
  std::string state;      // "" when it converts
  // The precision is the first byte of SQL_NUMERIC_STRUCT and the scale the second, so the
  // comparison then starts at byte 1.
  bool any_precision = false;  // a NUMERIC struct compared from its scale on
};

template <class T> Rep as(SQLSMALLINT c_type, const T &v) {
  return Rep{c_type, std::string(reinterpret_cast<const char *>(&v), sizeof v), ""};
}
Rep fails(SQLSMALLINT c_type, const std::string &state) { return Rep{c_type, "", state}; }
// A value whose fraction the C type cannot hold (of a number in an integer
// type, of a second in SQL_TIME_STRUCT): cut, 01S07.
Rep cut(Rep r) {
  r.state = "01S07";
  return r;
}
Rep cut_time(const SQL_TIME_STRUCT &t) { return cut(as(SQL_C_TYPE_TIME, t)); }

// The UTF-16 bytes of a text, as a wide result's bytes compare.
std::string utf16_bytes(const std::string &u8) {
  const std::u16string w = utf16(u8);
  return std::string(reinterpret_cast<const char *>(w.data()), w.size() * 2);
}
// The same text narrow and wide.
std::vector<Rep> texts(const std::string &u8) {
  return {Rep{SQL_C_CHAR, u8, ""}, Rep{SQL_C_WCHAR, utf16_bytes(u8), ""}};
}

// Takes the unscaled digits with an optional leading minus and no decimal point; the scale places
// the point. The digits "1" with scale 10 are therefore 10^-10.
SQL_NUMERIC_STRUCT numeric(const char *digits, int precision, int scale) {
  SQL_NUMERIC_STRUCT ns{};
  ns.precision = static_cast<SQLCHAR>(precision);
  ns.scale = static_cast<SQLSCHAR>(scale);
  // ODBC writes 1 for a positive number and 0 for a negative one, the reverse of a usual sign bit.
  // The magnitude is stored without a sign.
  ns.sign = *digits == '-' ? 0 : 1;
  // 128 bits hold any 38-digit number, the longest used here, but not every 39-digit one.
  unsigned __int128 m = 0;
  for (const char *p = digits + (*digits == '-'); *p; ++p) m = m * 10 + static_cast<unsigned>(*p - '0');
  // val takes the magnitude with the lowest byte first. 2147483648 is 0x80000000, so val[3]
  // becomes 0x80 and the other 15 bytes stay 0.
  for (int i = 0; i < SQL_MAX_NUMERIC_LEN; ++i, m >>= 8) ns.val[i] = static_cast<SQLCHAR>(m & 0xFF);
  return ns;
}
// An integer column's NUMERIC: the precision read back is the column's own.
Rep integer_numeric(const char *digits) {
  // The 19 is never compared, because any_precision leaves that byte out. Scale, sign and
  // magnitude still have to match.
  Rep r = as(SQL_C_NUMERIC, numeric(digits, 19, 0));
  r.any_precision = true;
  return r;
}

// The date is taken in local time when cases() builds its list, so the expectation holds for
// readings made on that same local day.
SQL_TIMESTAMP_STRUCT today_at(SQLUSMALLINT h, SQLUSMALLINT m, SQLUSMALLINT sec) {
  const time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  // struct tm counts years from 1900 and months from 0, while the ODBC struct holds the calendar
  // numbers. The final 0 is the fraction, which a TIME without fractions leaves empty.
  return SQL_TIMESTAMP_STRUCT{static_cast<SQLSMALLINT>(local.tm_year + 1900),
                              static_cast<SQLUSMALLINT>(local.tm_mon + 1), static_cast<SQLUSMALLINT>(local.tm_mday),
                              h, m, sec, 0};
}

// The columns, one table each.
struct Column {
  // Used for the table name, "rt_" followed by this, and for the trace of a failing case.
  const char *name;
  // pg_type is used for PostgreSQL and h2_type for any other target.
  const char *h2_type, *pg_type;
  // This and the next two fields describe the parameter marker in SQLBindParameter; they are not
  // used when the column is read.
  SQLSMALLINT sql_type;
  SQLULEN size;
  SQLSMALLINT digits;
};
const Column COLUMNS[] = {
    {"int", "INTEGER", "INTEGER", SQL_INTEGER, 10, 0},
    {"small", "SMALLINT", "SMALLINT", SQL_SMALLINT, 5, 0},
    {"big", "BIGINT", "BIGINT", SQL_BIGINT, 19, 0},
    {"real", "REAL", "REAL", SQL_REAL, 7, 0},
    {"dbl", "DOUBLE PRECISION", "DOUBLE PRECISION", SQL_DOUBLE, 15, 0},
    {"dec", "DECIMAL(38,10)", "DECIMAL(38,10)", SQL_DECIMAL, 38, 10},
    // The embedded database counts a VARCHAR's length in UTF-16 units.
    {"vc", "VARCHAR(200000)", "VARCHAR(100000)", SQL_VARCHAR, 100000, 0},
    {"txt", "CLOB", "TEXT", SQL_LONGVARCHAR, 1000000, 0},
    {"bin", "VARBINARY(100)", "BYTEA", SQL_VARBINARY, 100, 0},
    {"dt", "DATE", "DATE", SQL_TYPE_DATE, 10, 0},
    {"tm", "TIME(3)", "TIME(3)", SQL_TYPE_TIME, 12, 3},
    {"ts", "TIMESTAMP(9)", "TIMESTAMP(6)", SQL_TYPE_TIMESTAMP, 29, 9},
    {"bool", "BOOLEAN", "BOOLEAN", SQL_BIT, 1, 0},
};
// Positions in COLUMNS. A column inserted in one place and not in the other would send cases to
// the wrong table without a compile error.
enum { INT_, SMALL_, BIG_, REAL_, DBL_, DEC_, VC_, TXT_, BIN_, DT_, TM_, TS_, BOOL_ };

// One value of one column: sent as each of `in`, read back as each of `out`
// (`pg_out` and `h2_out` replace the reading of the same C type where that
// database does not keep the value).
struct Case {
  const char *what;
  int column;
  // `in` holds one value in several forms, and every form must read back as all of `out`. A
  // replacement works by C type: an entry of pg_out or h2_out whose type does not occur in `out`
  // is never read.
  std::vector<Rep> in, out, pg_out;
  bool null = false;  // sent with SQL_NULL_DATA, every reading gives NULL
  // Last and with a default, so that most entries can leave it out. An entry that needs it has to
  // spell out pg_out and null first, as the -0.0 cases do with {}, false.
  std::vector<Rep> h2_out = {};
};

using V = std::vector<Rep>;

// The left operand is copied and extended. A bare braced list cannot be an operand, which is why
// the table writes V{...} in front of a plus sign.
std::vector<Rep> operator+(std::vector<Rep> a, const std::vector<Rep> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<Case> cases() {
  const std::string long_text = [] {
    const char *chars[] = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};  // a, U+00E9, U+20AC, U+1F600
    std::string s;
    for (size_t i = 0; i < 100000; ++i) s += chars[(i * 7 + i / 13) % 4];
    return s;
  }();
  const std::string mixed = "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  const auto ts = [](SQLSMALLINT y, SQLUSMALLINT mo, SQLUSMALLINT d, SQLUSMALLINT h, SQLUSMALLINT mi,
                     SQLUSMALLINT s, SQLUINTEGER f) { return SQL_TIMESTAMP_STRUCT{y, mo, d, h, mi, s, f}; };
  static const SQL_TIME_STRUCT hms{12, 34, 56};
  const auto nulls = [](int column, std::vector<SQLSMALLINT> types) {
    Case c{"NULL", column, {}, {}, {}, true};
    for (SQLSMALLINT t : types) {
      c.in.push_back(Rep{t, std::string(32, '\0'), ""});
      c.out.push_back(Rep{t, "", ""});
    }
    return c;
  };
  return {
      // INTEGER
      {"INT_MIN", INT_,
       V{as(SQL_C_LONG, SQLINTEGER{INT_MIN}), as(SQL_C_SBIGINT, SQLBIGINT{INT_MIN}),
        as(SQL_C_DOUBLE, -2147483648.0), as(SQL_C_NUMERIC, numeric("-2147483648", 10, 0))} +
           texts("-2147483648"),
       V{as(SQL_C_LONG, SQLINTEGER{INT_MIN}), as(SQL_C_SBIGINT, SQLBIGINT{INT_MIN}), as(SQL_C_DOUBLE, -2147483648.0),
        integer_numeric("-2147483648"), fails(SQL_C_SHORT, "22003"), fails(SQL_C_ULONG, "22003")} +
           texts("-2147483648")},
      {"INT_MAX", INT_,
       V{as(SQL_C_LONG, SQLINTEGER{INT_MAX}), as(SQL_C_ULONG, SQLUINTEGER{INT_MAX}),
        as(SQL_C_SBIGINT, SQLBIGINT{INT_MAX}), as(SQL_C_NUMERIC, numeric("2147483647", 10, 0))} +
           texts("2147483647"),
       V{as(SQL_C_LONG, SQLINTEGER{INT_MAX}), as(SQL_C_ULONG, SQLUINTEGER{INT_MAX}),
        as(SQL_C_SBIGINT, SQLBIGINT{INT_MAX}), as(SQL_C_DOUBLE, 2147483647.0), integer_numeric("2147483647"),
        fails(SQL_C_SHORT, "22003")} +
           texts("2147483647")},
      {"zero", INT_,
       V{as(SQL_C_LONG, SQLINTEGER{0}), as(SQL_C_STINYINT, SQLSCHAR{0}), as(SQL_C_BIT, SQLCHAR{0})} + texts("0"),
       V{as(SQL_C_LONG, SQLINTEGER{0}), as(SQL_C_UTINYINT, SQLCHAR{0}), as(SQL_C_BIT, SQLCHAR{0}),
        as(SQL_C_DOUBLE, 0.0)} +
           texts("0")},
      nulls(INT_, {SQL_C_LONG, SQL_C_CHAR, SQL_C_WCHAR, SQL_C_NUMERIC, SQL_C_DOUBLE}),
      // SMALLINT
      {"-32768", SMALL_,
       V{as(SQL_C_SHORT, SQLSMALLINT{-32768}), as(SQL_C_LONG, SQLINTEGER{-32768})} + texts("-32768"),
       V{as(SQL_C_SHORT, SQLSMALLINT{-32768}), as(SQL_C_LONG, SQLINTEGER{-32768}), fails(SQL_C_USHORT, "22003"),
        fails(SQL_C_TINYINT, "22003")} +
           texts("-32768")},
      {"32767", SMALL_,
       V{as(SQL_C_SHORT, SQLSMALLINT{32767}), as(SQL_C_USHORT, SQLUSMALLINT{32767})} + texts("32767"),
       V{as(SQL_C_SHORT, SQLSMALLINT{32767}), as(SQL_C_USHORT, SQLUSMALLINT{32767}), as(SQL_C_FLOAT, 32767.0f)} +
           texts("32767")},
      nulls(SMALL_, {SQL_C_SHORT, SQL_C_CHAR}),
      // BIGINT
      {"INT64_MIN", BIG_,
       V{as(SQL_C_SBIGINT, SQLBIGINT{INT64_MIN}), as(SQL_C_NUMERIC, numeric("-9223372036854775808", 19, 0))} +
           texts("-9223372036854775808"),
       V{as(SQL_C_SBIGINT, SQLBIGINT{INT64_MIN}), integer_numeric("-9223372036854775808"),
        as(SQL_C_DOUBLE, -9223372036854775808.0), fails(SQL_C_UBIGINT, "22003"), fails(SQL_C_LONG, "22003")} +
           texts("-9223372036854775808")},
      {"INT64_MAX", BIG_,
       V{as(SQL_C_SBIGINT, SQLBIGINT{INT64_MAX}), as(SQL_C_UBIGINT, SQLUBIGINT{INT64_MAX})} +
           texts("9223372036854775807"),
       V{as(SQL_C_SBIGINT, SQLBIGINT{INT64_MAX}), as(SQL_C_UBIGINT, SQLUBIGINT{INT64_MAX}),
        integer_numeric("9223372036854775807")} +
           texts("9223372036854775807")},
      // An unsigned parameter keeps its value; too big a value for the
      // C type posts 22003 instead of keeping the low bits.
      {"4000000000", BIG_,
       V{as(SQL_C_ULONG, SQLUINTEGER{4000000000u}), as(SQL_C_SBIGINT, SQLBIGINT{4000000000})} + texts("4000000000"),
       V{as(SQL_C_SBIGINT, SQLBIGINT{4000000000}), as(SQL_C_ULONG, SQLUINTEGER{4000000000u}),
        fails(SQL_C_LONG, "22003")} +
           texts("4000000000")},
      {"5000000000", BIG_, {as(SQL_C_SBIGINT, SQLBIGINT{5000000000})},
       {as(SQL_C_SBIGINT, SQLBIGINT{5000000000}), fails(SQL_C_LONG, "22003"), fails(SQL_C_ULONG, "22003")}},
      nulls(BIG_, {SQL_C_SBIGINT, SQL_C_CHAR}),
      // REAL
      {"FLT_MAX", REAL_, V{as(SQL_C_FLOAT, FLT_MAX), as(SQL_C_DOUBLE, double{FLT_MAX})} + texts("3.4028235e+38"),
       V{as(SQL_C_FLOAT, FLT_MAX), as(SQL_C_DOUBLE, double{FLT_MAX}), fails(SQL_C_SBIGINT, "22003")} +
           texts("3.4028235e+38")},
      {"smallest float denormal", REAL_, V{as(SQL_C_FLOAT, 1e-45f)} + texts("1e-45"),
       V{as(SQL_C_FLOAT, 1e-45f), as(SQL_C_DOUBLE, double{1e-45f})} + texts("1e-45")},
      // The embedded database stores -0.0 as 0.0 (its own JDBC reads give
      // 0.0 too); PostgreSQL keeps the sign.
      {"-0.0f", REAL_, V{as(SQL_C_FLOAT, -0.0f), as(SQL_C_DOUBLE, -0.0)} + texts("-0"),
       V{as(SQL_C_FLOAT, -0.0f), as(SQL_C_DOUBLE, -0.0)} + texts("-0"), {}, false,
       V{as(SQL_C_FLOAT, 0.0f), as(SQL_C_DOUBLE, 0.0)} + texts("0")},
      {"0.1f", REAL_, V{as(SQL_C_FLOAT, 0.1f)} + texts("0.1"), V{as(SQL_C_FLOAT, 0.1f)} + texts("0.1")},
      nulls(REAL_, {SQL_C_FLOAT, SQL_C_CHAR}),
      // DOUBLE
      {"DBL_MAX", DBL_, V{as(SQL_C_DOUBLE, DBL_MAX)} + texts("1.7976931348623157e+308"),
       V{as(SQL_C_DOUBLE, DBL_MAX), fails(SQL_C_FLOAT, "22003")} + texts("1.7976931348623157e+308")},
      {"smallest double denormal", DBL_, V{as(SQL_C_DOUBLE, 4.9e-324)} + texts("5e-324"),
       V{as(SQL_C_DOUBLE, 4.9e-324)} + texts("5e-324")},
      {"-0.0", DBL_, V{as(SQL_C_DOUBLE, -0.0)} + texts("-0"), V{as(SQL_C_DOUBLE, -0.0)} + texts("-0"), {}, false,
       V{as(SQL_C_DOUBLE, 0.0)} + texts("0")},
      // Every digit needed to read the same value back.
      {"pi", DBL_, V{as(SQL_C_DOUBLE, 3.141592653589793)} + texts("3.141592653589793"),
       V{as(SQL_C_DOUBLE, 3.141592653589793), cut(as(SQL_C_SBIGINT, SQLBIGINT{3})), as(SQL_C_FLOAT, 3.1415927f)} +
           texts("3.141592653589793")},
      nulls(DBL_, {SQL_C_DOUBLE, SQL_C_CHAR}),
      // DECIMAL(38,10): 28 integer digits and 10 of fraction, exact.
      {"-(10^28 - 10^-10)", DEC_,
       V{as(SQL_C_NUMERIC, numeric("-99999999999999999999999999999999999999", 38, 10))} +
           texts("-9999999999999999999999999999.9999999999"),
       V{as(SQL_C_NUMERIC, numeric("-99999999999999999999999999999999999999", 38, 10)), as(SQL_C_DOUBLE, -1e28),
        fails(SQL_C_SBIGINT, "22003")} +
           texts("-9999999999999999999999999999.9999999999")},
      {"10^28 - 10^-10", DEC_,
       V{as(SQL_C_NUMERIC, numeric("99999999999999999999999999999999999999", 38, 10))} +
           texts("9999999999999999999999999999.9999999999"),
       V{as(SQL_C_NUMERIC, numeric("99999999999999999999999999999999999999", 38, 10)), as(SQL_C_DOUBLE, 1e28),
         fails(SQL_C_UBIGINT, "22003")} +
           texts("9999999999999999999999999999.9999999999")},
      {"10^-10", DEC_, V{as(SQL_C_NUMERIC, numeric("1", 38, 10))} + texts("0.0000000001"),
       V{as(SQL_C_NUMERIC, numeric("1", 38, 10)), as(SQL_C_DOUBLE, 1e-10), cut(as(SQL_C_LONG, SQLINTEGER{0}))} +
           texts("0.0000000001")},
      {"2^64 - 1", DEC_, V{as(SQL_C_UBIGINT, ULLONG_MAX)} + texts("18446744073709551615.0000000000"),
       V{as(SQL_C_UBIGINT, ULLONG_MAX), fails(SQL_C_SBIGINT, "22003")} + texts("18446744073709551615.0000000000")},
      nulls(DEC_, {SQL_C_NUMERIC, SQL_C_CHAR, SQL_C_DOUBLE}),
      // VARCHAR and long text, in UTF-8 and UTF-16 with a supplementary
      // character; decimal text read as a number in base 10.
      {"empty text", VC_, texts(""), texts("")},
      {"accents, euro, emoji", VC_, texts(mixed), texts(mixed) + V{fails(SQL_C_LONG, "22018")}},
      {"100 000 characters", VC_, texts(long_text), texts(long_text)},
      {"010", VC_, texts("010"),
       texts("010") + V{as(SQL_C_SBIGINT, SQLBIGINT{10}), as(SQL_C_LONG, SQLINTEGER{10})}},
      {"abc", VC_, texts("abc"), texts("abc") + V{fails(SQL_C_LONG, "22018")}},
      nulls(VC_, {SQL_C_CHAR, SQL_C_WCHAR}),
      {"empty long text", TXT_, texts(""), texts("")},
      {"100 000 characters long", TXT_, texts(long_text), texts(long_text)},
      nulls(TXT_, {SQL_C_CHAR, SQL_C_WCHAR}),
      // Binary: bytes, and hexadecimal text.
      {"00 FF", BIN_, {Rep{SQL_C_BINARY, std::string("\x00\xFF\x00", 3), ""}, Rep{SQL_C_CHAR, "00FF00", ""}},
       V{Rep{SQL_C_BINARY, std::string("\x00\xFF\x00", 3), ""}} + texts("00FF00")},
      {"no bytes", BIN_, {Rep{SQL_C_BINARY, "", ""}, Rep{SQL_C_CHAR, "", ""}},
       V{Rep{SQL_C_BINARY, "", ""}} + texts("")},
      nulls(BIN_, {SQL_C_BINARY, SQL_C_CHAR}),
      // DATE
      {"0001-01-01", DT_,
       V{as(SQL_C_TYPE_DATE, SQL_DATE_STRUCT{1, 1, 1}), as(SQL_C_TYPE_TIMESTAMP, ts(1, 1, 1, 0, 0, 0, 0))} +
           texts("0001-01-01"),
       V{as(SQL_C_TYPE_DATE, SQL_DATE_STRUCT{1, 1, 1}), as(SQL_C_TYPE_TIMESTAMP, ts(1, 1, 1, 0, 0, 0, 0))} +
           texts("0001-01-01")},
      {"9999-12-31", DT_, V{as(SQL_C_TYPE_DATE, SQL_DATE_STRUCT{9999, 12, 31})} + texts("9999-12-31"),
       V{as(SQL_C_TYPE_DATE, SQL_DATE_STRUCT{9999, 12, 31}), as(SQL_C_TYPE_TIMESTAMP, ts(9999, 12, 31, 0, 0, 0, 0))} +
           texts("9999-12-31")},
      {"leap day", DT_,
       V{as(SQL_C_TYPE_DATE, SQL_DATE_STRUCT{2024, 2, 29}), as(SQL_C_DATE, SQL_DATE_STRUCT{2024, 2, 29})} +
           texts("2024-02-29"),
       V{as(SQL_C_TYPE_DATE, SQL_DATE_STRUCT{2024, 2, 29}), fails(SQL_C_TYPE_TIME, "07006")} + texts("2024-02-29")},
      {"the day Sao Paulo starts at 01:00", DT_,
       V{as(SQL_C_TYPE_DATE, SQL_DATE_STRUCT{2018, 11, 4}), as(SQL_C_TYPE_TIMESTAMP, ts(2018, 11, 4, 0, 0, 0, 0))} +
           texts("2018-11-04"),
       V{as(SQL_C_TYPE_DATE, SQL_DATE_STRUCT{2018, 11, 4}), as(SQL_C_TYPE_TIMESTAMP, ts(2018, 11, 4, 0, 0, 0, 0))} +
           texts("2018-11-04")},
      nulls(DT_, {SQL_C_TYPE_DATE, SQL_C_CHAR}),
      // TIME; read as a timestamp it takes today's date.
      {"23:59:59", TM_, V{as(SQL_C_TYPE_TIME, SQL_TIME_STRUCT{23, 59, 59})} + texts("23:59:59"),
       V{as(SQL_C_TYPE_TIME, SQL_TIME_STRUCT{23, 59, 59}), as(SQL_C_TYPE_TIMESTAMP, today_at(23, 59, 59))} +
           texts("23:59:59")},
      {"midnight", TM_, V{as(SQL_C_TYPE_TIME, SQL_TIME_STRUCT{0, 0, 0})} + texts("00:00:00"),
       V{as(SQL_C_TYPE_TIME, SQL_TIME_STRUCT{0, 0, 0}), as(SQL_C_TYPE_TIMESTAMP, today_at(0, 0, 0))} +
           texts("00:00:00")},
      // A time's fraction: kept both ways as text; SQL_TIME_STRUCT, which
      // has no field for it, gets it cut with 01S07.
      {"12:34:56.789", TM_, texts("12:34:56.789"),
       V{Rep{SQL_C_TYPE_TIME, std::string(reinterpret_cast<const char *>(&hms), sizeof hms), "01S07"}} +
           texts("12:34:56.789")},
      nulls(TM_, {SQL_C_TYPE_TIME, SQL_C_CHAR}),
      // TIMESTAMP: fractions by position; PostgreSQL rounds to microseconds.
      {".000000001", TS_,
       V{as(SQL_C_TYPE_TIMESTAMP, ts(2024, 2, 29, 0, 0, 0, 1))} + texts("2024-02-29 00:00:00.000000001"),
       V{as(SQL_C_TYPE_TIMESTAMP, ts(2024, 2, 29, 0, 0, 0, 1)), as(SQL_C_TYPE_DATE, SQL_DATE_STRUCT{2024, 2, 29})} +
           texts("2024-02-29 00:00:00.000000001"),
       V{as(SQL_C_TYPE_TIMESTAMP, ts(2024, 2, 29, 0, 0, 0, 0))} + texts("2024-02-29 00:00:00")},
      {".999999999", TS_,
       V{as(SQL_C_TYPE_TIMESTAMP, ts(9999, 12, 31, 23, 59, 58, 999999999))} + texts("9999-12-31 23:59:58.999999999"),
       V{as(SQL_C_TYPE_TIMESTAMP, ts(9999, 12, 31, 23, 59, 58, 999999999)),
        cut_time(SQL_TIME_STRUCT{23, 59, 58})} +
           texts("9999-12-31 23:59:58.999999999"),
       V{as(SQL_C_TYPE_TIMESTAMP, ts(9999, 12, 31, 23, 59, 59, 0)), as(SQL_C_TYPE_TIME, SQL_TIME_STRUCT{23, 59, 59})} +
           texts("9999-12-31 23:59:59")},
      {".000005", TS_,
       V{as(SQL_C_TYPE_TIMESTAMP, ts(2006, 3, 15, 10, 20, 30, 5000))} + texts("2006-03-15 10:20:30.000005"),
       V{as(SQL_C_TYPE_TIMESTAMP, ts(2006, 3, 15, 10, 20, 30, 5000))} + texts("2006-03-15 10:20:30.000005")},
      {"0001-01-01 00:00:00", TS_,
       V{as(SQL_C_TYPE_TIMESTAMP, ts(1, 1, 1, 0, 0, 0, 0)), as(SQL_C_TYPE_DATE, SQL_DATE_STRUCT{1, 1, 1})} +
           texts("0001-01-01 00:00:00"),
       V{as(SQL_C_TYPE_TIMESTAMP, ts(1, 1, 1, 0, 0, 0, 0)), as(SQL_C_TYPE_DATE, SQL_DATE_STRUCT{1, 1, 1})} +
           texts("0001-01-01 00:00:00")},
      // Wall-clock values in the hours a zone with daylight saving skips
      // (the suite runs this test in New York and in Sao Paulo as well):
      // 02:30 on 2021-03-14 in New York, midnight of 2018-11-04 in Sao Paulo,
      // also sent as a date.
      {"the hour New York skips", TS_,
       V{as(SQL_C_TYPE_TIMESTAMP, ts(2021, 3, 14, 2, 30, 0, 0))} + texts("2021-03-14 02:30:00"),
       V{as(SQL_C_TYPE_TIMESTAMP, ts(2021, 3, 14, 2, 30, 0, 0)), as(SQL_C_TYPE_TIME, SQL_TIME_STRUCT{2, 30, 0})} +
           texts("2021-03-14 02:30:00")},
      {"the midnight Sao Paulo skips", TS_,
       V{as(SQL_C_TYPE_TIMESTAMP, ts(2018, 11, 4, 0, 0, 0, 0)), as(SQL_C_TYPE_DATE, SQL_DATE_STRUCT{2018, 11, 4})} +
           texts("2018-11-04 00:00:00") + texts("2018-11-04"),
       V{as(SQL_C_TYPE_TIMESTAMP, ts(2018, 11, 4, 0, 0, 0, 0)), as(SQL_C_TYPE_DATE, SQL_DATE_STRUCT{2018, 11, 4})} +
           texts("2018-11-04 00:00:00")},
      nulls(TS_, {SQL_C_TYPE_TIMESTAMP, SQL_C_CHAR}),
      // BOOLEAN
      {"true", BOOL_, {as(SQL_C_BIT, SQLCHAR{1}), as(SQL_C_LONG, SQLINTEGER{1}), Rep{SQL_C_CHAR, "1", ""}},
       V{as(SQL_C_BIT, SQLCHAR{1}), as(SQL_C_LONG, SQLINTEGER{1})} + texts("1")},
      {"false", BOOL_, {as(SQL_C_BIT, SQLCHAR{0}), as(SQL_C_LONG, SQLINTEGER{0}), Rep{SQL_C_CHAR, "0", ""}},
       V{as(SQL_C_BIT, SQLCHAR{0}), as(SQL_C_LONG, SQLINTEGER{0})} + texts("0")},
      nulls(BOOL_, {SQL_C_BIT, SQL_C_CHAR}),
  };
}

// Checks one reading: `rc` and `ind` from SQLGetData or the bound fetch.
void check_reading(const Rep &want, bool null, SQLRETURN rc, const std::vector<char> &buf, SQLLEN ind,
                   const std::string &diag) {
  const bool warning = want.state.rfind("01", 0) == 0;  // converts, with that warning
  if (!want.state.empty()) {
    EXPECT_EQ(rc, warning ? SQL_SUCCESS_WITH_INFO : SQL_ERROR);
    EXPECT_NE(diag.find(want.state), std::string::npos) << diag;
    if (!warning) return;
  } else {
    ASSERT_EQ(rc, SQL_SUCCESS) << diag;
  }
  if (null) {
    EXPECT_EQ(ind, SQL_NULL_DATA);
    return;
  }
  ASSERT_EQ(ind, static_cast<SQLLEN>(want.bytes.size()));
  const size_t from = want.any_precision ? 1 : 0;
  const std::string got(buf.data() + from, want.bytes.size() - from);
  if (got.size() > 200)
    EXPECT_TRUE(got == want.bytes.substr(from)) << "the value comes back as it went";
  else
    EXPECT_EQ(got, want.bytes.substr(from));
  const size_t term = want.c_type == SQL_C_CHAR ? 1 : want.c_type == SQL_C_WCHAR ? 2 : 0;
  for (size_t k = 0; k < term; ++k) EXPECT_EQ(buf[want.bytes.size() + k], '\0') << "terminated";
}

// Sends `cs` as each of its C types into rows of its column's table, then
// reads every row back as each C type, bound and by SQLGetData.
void run_case(Session &s, bool pg, const Case &cs) {
  const Column &col = COLUMNS[cs.column];
  const std::string table = std::string("rt_") + col.name;
  s.run("DELETE FROM " + table);
  SQLHSTMT ins = s.statement();
  ASSERT_EQ(SQLPrepare(ins, sql_text("INSERT INTO " + table + " VALUES (?, ?)"), SQL_NTS), SQL_SUCCESS)
      << stmt_diag(ins);
  // Dates and times go twice: through the parameter writer, and set one
  // value at a time (a query timeout makes the execution take that path).
  const bool twice = col.sql_type == SQL_TYPE_DATE || col.sql_type == SQL_TYPE_TIME ||
                     col.sql_type == SQL_TYPE_TIMESTAMP;
  std::vector<Rep> sent = cs.in;
  if (twice) sent.insert(sent.end(), cs.in.begin(), cs.in.end());
  for (size_t r = 0; r < sent.size(); ++r) {
    const Rep &in = sent[r];
    const bool one_by_one = r >= cs.in.size();
    SCOPED_TRACE("sent as C type " + std::to_string(in.c_type) + (one_by_one ? ", one value at a time" : ""));
    ASSERT_EQ(SQLSetStmtAttr(ins, SQL_ATTR_QUERY_TIMEOUT, ulen(one_by_one ? 100 : 0), 0), SQL_SUCCESS)
        << stmt_diag(ins);
    SQLINTEGER id = static_cast<SQLINTEGER>(r);
    std::string value = in.bytes;
    value.append(4, '\0');  // a terminator for text the length does not count
    SQLLEN ind = cs.null ? SQL_NULL_DATA : static_cast<SQLLEN>(in.bytes.size());
    ASSERT_EQ(SQLBindParameter(ins, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &id, 0, nullptr),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(ins, 2, SQL_PARAM_INPUT, in.c_type, col.sql_type, col.size, col.digits, value.data(),
                               static_cast<SQLLEN>(value.size()), &ind),
              SQL_SUCCESS)
        << stmt_diag(ins);
    EXPECT_EQ(SQLExecute(ins), SQL_SUCCESS) << stmt_diag(ins);
  }
  SQLFreeHandle(SQL_HANDLE_STMT, ins);
  for (Rep want : cs.out) {
    for (const Rep &other : pg ? cs.pg_out : cs.h2_out)
      if (other.c_type == want.c_type) want = other;
    SCOPED_TRACE("read as C type " + std::to_string(want.c_type) +
                 (want.state.empty() ? "" : " expecting " + want.state));
    std::vector<char> buf(std::max<size_t>(want.bytes.size() + 8, 64));
    for (int bound = 0; bound <= 1; ++bound) {
      SCOPED_TRACE(bound ? "bound" : "SQLGetData");
      SQLHSTMT h = s.statement();
      ASSERT_EQ(SQLExecDirect(h, sql_text("SELECT v FROM " + table + " ORDER BY id"), SQL_NTS), SQL_SUCCESS)
          << stmt_diag(h);
      SQLLEN ind = 0;
      if (bound)
        ASSERT_EQ(SQLBindCol(h, 1, want.c_type, buf.data(), static_cast<SQLLEN>(buf.size()), &ind), SQL_SUCCESS)
            << stmt_diag(h);
      for (size_t r = 0; r < sent.size(); ++r) {
        SCOPED_TRACE("row sent as C type " + std::to_string(sent[r].c_type));
        std::fill(buf.begin(), buf.end(), '\x5A');
        ind = -99;
        SQLRETURN rc = SQLFetch(h);
        if (!bound) {
          ASSERT_EQ(rc, SQL_SUCCESS) << stmt_diag(h);
          rc = SQLGetData(h, 1, want.c_type, buf.data(), static_cast<SQLLEN>(buf.size()), &ind);
        }
        check_reading(want, cs.null, rc, buf, ind, stmt_diag(h));
      }
      EXPECT_EQ(SQLFetch(h), SQL_NO_DATA);
      SQLFreeHandle(SQL_HANDLE_STMT, h);
    }
  }
}

}  // namespace

TEST(RoundTrip, EveryValueThroughEachCTypeBothWays) {
  const std::vector<Case> all = cases();
  for (const DbTarget &t : all_databases("roundtrip")) {
    SCOPED_TRACE(t.name);
    // Opened anew for each database and closed at the end of the turn, before the next one is
    // opened.
    Session s;
    if (!open_or_skip(s, t)) continue;
    const bool pg = t.name == "PostgreSQL";
    // All tables are created before the first case, because several cases use the same one. id
    // exists to order the rows.
    for (const Column &c : COLUMNS)
      s.run(t.create_table + "rt_" + c.name + " (id INTEGER, v " + (pg ? c.pg_type : c.h2_type) + ")");
    for (const Case &cs : all) {
      SCOPED_TRACE(std::string(COLUMNS[cs.column].name) + " " + cs.what);
      // A fatal failure inside ends that case alone; the next one starts by emptying its table.
      run_case(s, pg, cs);
    }
  }
}
