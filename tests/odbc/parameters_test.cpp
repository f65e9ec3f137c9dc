// Bound parameters through unixODBC on H2 and PostgreSQL: every sensible C
// type into every SQL type, read back as the text the database stored;
// parameter arrays as JDBC batches; values sent at execution time; bad
// parameters that must give a clear record.
#include "odbc/support/session.h"

#include <climits>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

using namespace stvn_test;

namespace {

// Empty until the environment's SetUp has run, so it may be read inside a test but not while
// another namespace-scope object is being initialised. BatchOnlyWhereTheJdbcDriverSupportsIt
// builds its log paths from it.
std::string g_dir;  // the test's private ini directory, also for logs

// GoogleTest calls SetUp once, before the first test starts, so the ini files are in place before
// a test opens a Session. Work done here is shared by the whole run and must not depend on a
// particular database.
class ParametersEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { g_dir = write_ini_files({}).dir; }
};
// The initialiser is there for its side effect: it registers the environment before main reaches
// RUN_ALL_TESTS. GoogleTest owns the object from then on and deletes it, so nothing here may
// delete it through this pointer.
const auto *g_env = ::testing::AddGlobalTestEnvironment(new ParametersEnvironment);

// The choice rests on the target's name, and the callers treat a target that is not PostgreSQL as
// H2. A third database would therefore silently get H2's column types and expected texts until the
// callers learn about it.
bool is_pg(const DbTarget &t) { return t.name == "PostgreSQL"; }

// Copies the object's bytes as they lie in memory, in the host's byte order. The template argument
// at the call fixes the width: raw<SQLUSMALLINT>(40000) yields two bytes, while a plain raw(40000)
// would yield the four of an int. Meant for plain C values and structures, not for types that hold
// pointers.
template <class T> std::string raw(const T &v) { return std::string(reinterpret_cast<const char *>(&v), sizeof v); }
// The bytes of a UTF-16 text with its terminator. A std::string adds one NUL of its own, which is
// half a wide terminator, so two are appended: u"77" becomes 4 + 2 = 6 bytes. A supplementary
// character is two code units and so takes four bytes.
std::string wide(const std::u16string &s) {
  std::string out(reinterpret_cast<const char *>(s.data()), s.size() * 2);
  out.append(2, '\0');
  return out;
}
// Builds the number v / 10^scale. ODBC marks a positive number with sign 1 and a negative one with
// 0, and holds the magnitude in val with the lowest byte first. numeric(5678, 2) is 56.78: 5678 is
// 0x162E, so val[0] is 0x2E and val[1] is 0x16. The eight upper bytes of val stay zero from the
// initialisation.
SQL_NUMERIC_STRUCT numeric(unsigned long long v, SQLSCHAR scale, bool negative = false) {
  SQL_NUMERIC_STRUCT n{};
  n.precision = 38;
  n.scale = scale;
  n.sign = negative ? 0 : 1;
  for (int i = 0; i < 8; ++i) n.val[i] = static_cast<SQLCHAR>(v >> (8 * i));
  return n;
}

// The first column of the first row as text ("<null>" for NULL).
std::string fetch_text(SQLHSTMT h) {
  // Must stay larger than the longest value a test reads back, now the 100000 characters of
  // long_text. A truncated read returns SQL_SUCCESS_WITH_INFO, which SQL_SUCCEEDED accepts below,
  // so a short buffer would show up as a wrong value and not as an error.
  std::vector<char> buf(400000);
  SQLLEN ind = 0;
  // Failures come back as text in place of the value, so a caller's EXPECT_EQ fails and prints the
  // diagnosis without a separate check.
  if (SQLFetch(h) != SQL_SUCCESS) return "<no row> " + stmt_diag(h);
  SQLRETURN rc = SQLGetData(h, 1, SQL_C_CHAR, buf.data(), static_cast<SQLLEN>(buf.size()), &ind);
  SQLCloseCursor(h);
  if (!SQL_SUCCEEDED(rc)) return "<error> " + stmt_diag(h);
  // The indicator tells NULL from an empty text, which the buffer alone cannot. The text ends at
  // the first NUL byte, so a stored value with a NUL inside would look shorter than it is.
  return ind == SQL_NULL_DATA ? "<null>" : std::string(buf.data());
}

// Runs on a statement of its own, so a test can check what was stored while its own handle keeps
// its bindings, attributes and diagnostics. The result or the diagnosis is taken before the handle
// is freed. Only a plain SQL_SUCCESS counts: a query that ends with a warning is reported as
// "<error>".
std::string query_text(Session &s, const std::string &sql) {
  SQLHSTMT h = s.statement();
  std::string out = SQLExecDirect(h, sql_text(sql), SQL_NTS) == SQL_SUCCESS ? fetch_text(h) : "<error> " + stmt_diag(h);
  SQLFreeHandle(SQL_HANDLE_STMT, h);
  return out;
}

// The cast to unsigned char matters because tolower is undefined for a negative char, which a byte
// above 0x7F is where char is signed.
std::string lower(std::string s) {
  for (char &c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

// A column type and how its stored value is read back as text.
struct Column {
  // Also the end of the table's name: "int" is stored in prt_int. It must therefore be unique in
  // COLUMNS and valid within an identifier.
  const char *name;
  const char *h2_type, *pg_type;
  // The database turns the value into text itself, so what the test sees does not pass through the
  // driver's own number, date or binary conversions on the way out. A fault in fetching typed
  // columns cannot hide one in sending parameters.
  const char *h2_read, *pg_read;  // expression over v
};
// The order must match the enum below, which indexes this table. The timestamp columns differ in
// precision, nine digits on H2 and six on PostgreSQL, which is why a case with the fraction
// .123456789 expects .123457 on PostgreSQL.
const Column COLUMNS[] = {
    {"int", "INTEGER", "INTEGER", "CAST(v AS VARCHAR)", "CAST(v AS VARCHAR)"},
    {"small", "SMALLINT", "SMALLINT", "CAST(v AS VARCHAR)", "CAST(v AS VARCHAR)"},
    {"big", "BIGINT", "BIGINT", "CAST(v AS VARCHAR)", "CAST(v AS VARCHAR)"},
    {"real", "REAL", "REAL", "CAST(v AS VARCHAR)", "CAST(v AS VARCHAR)"},
    {"dbl", "DOUBLE PRECISION", "DOUBLE PRECISION", "CAST(v AS VARCHAR)", "CAST(v AS VARCHAR)"},
    {"dec", "DECIMAL(38,10)", "DECIMAL(38,10)", "CAST(v AS VARCHAR)", "CAST(v AS VARCHAR)"},
    {"vc", "VARCHAR(100)", "VARCHAR(100)", "CAST(v AS VARCHAR)", "CAST(v AS VARCHAR)"},
    {"txt", "CLOB", "TEXT", "CAST(v AS VARCHAR)", "CAST(v AS VARCHAR)"},
    {"bin", "VARBINARY(100)", "BYTEA", "RAWTOHEX(v)", "encode(v, 'hex')"},
    {"dt", "DATE", "DATE", "CAST(v AS VARCHAR)", "CAST(v AS VARCHAR)"},
    {"tm", "TIME", "TIME", "CAST(v AS VARCHAR)", "CAST(v AS VARCHAR)"},
    {"ts", "TIMESTAMP(9)", "TIMESTAMP(6)", "CAST(v AS VARCHAR)", "CAST(v AS VARCHAR)"},
    {"bool", "BOOLEAN", "BOOLEAN", "CAST(v AS VARCHAR)", "CAST(v AS VARCHAR)"},
    // H2 has no money type: a decimal of cents stands in for it.
    {"money", "DECIMAL(19,2)", "MONEY", "CAST(v AS VARCHAR)", "CAST(v::numeric AS VARCHAR)"},
};
// Positions in COLUMNS: BIN_ is 8 and names the "bin" entry. A new column goes into both lists at
// the same place; otherwise the later cases would silently use a neighbouring table.
enum { INT_, SMALL_, BIG_, REAL_, DBL_, DEC_, VC_, TXT_, BIN_, DT_, TM_, TS_, BOOL_, MONEY_ };

struct RoundTrip {
  int column;
  SQLSMALLINT c_type, sql_type;
  // For the fixed-size C types these are the raw bytes of the value or structure, so the string
  // may hold NULs and must be handled by its size, not as a C string.
  std::string value;  // the C value's bytes (texts NUL-terminated by std::string)
  // The cases with a fixed-size C type put 0 here, since ODBC takes their length from the type;
  // for them the indicator matters only when it is SQL_NULL_DATA.
  SQLLEN ind;         // SQL_NTS, a length, or SQL_NULL_DATA
  // As an empty pg means "the same as h2", a case cannot expect an empty text on PostgreSQL and
  // something else on H2. "!22004" with "!22003" shows an error whose SQLSTATE differs between the
  // two databases.
  std::string h2, pg; // the stored value as text; pg "" = as h2; "!" + SQLSTATE: the execution fails
};

// The list of cases, used unchanged for each database. A case's position, counted from 1, becomes
// its row id and the number in the failure trace, so inserting a case in the middle renumbers
// those after it.
std::vector<RoundTrip> round_trips() {
  const std::string emoji = "h\xC3\xA9llo \xF0\x9F\x98\x80";  // héllo and U+1F600
  // Far longer than the column size of 100 that the test passes when binding, so the case also
  // shows that this size does not cut the text.
  const std::string long_text(100000, 'x');
  // Some expected values follow from the C type. A length counts bytes, not characters: wide
  // "abcdef" with 6 stores "abc". 0.1f widened to double is 0.10000000149011612, the float's exact
  // neighbourhood and not 0.1. A timestamp's fraction is in nanoseconds: 5000 is .000005, and
  // 1000000000 is one past the largest fraction, hence 22008.
  return {
      // Integers, with every integer C type and their extremes.
      {INT_, SQL_C_LONG, SQL_INTEGER, raw<SQLINTEGER>(INT_MAX), 0, "2147483647", ""},
      {INT_, SQL_C_SLONG, SQL_INTEGER, raw<SQLINTEGER>(INT_MIN), 0, "-2147483648", ""},
      {INT_, SQL_C_USHORT, SQL_INTEGER, raw<SQLUSMALLINT>(40000), 0, "40000", ""},
      {INT_, SQL_C_UTINYINT, SQL_INTEGER, raw<SQLCHAR>(200), 0, "200", ""},
      {INT_, SQL_C_STINYINT, SQL_INTEGER, raw<SQLSCHAR>(-128), 0, "-128", ""},
      {INT_, SQL_C_SBIGINT, SQL_INTEGER, raw<SQLBIGINT>(-7), 0, "-7", ""},
      {INT_, SQL_C_CHAR, SQL_INTEGER, " 123 ", SQL_NTS, "123", ""},
      {INT_, SQL_C_WCHAR, SQL_INTEGER, wide(u"77"), SQL_NTS, "77", ""},
      {INT_, SQL_C_NUMERIC, SQL_INTEGER, raw(numeric(42, 0)), 0, "42", ""},
      {INT_, SQL_C_BIT, SQL_INTEGER, raw<SQLCHAR>(1), 0, "1", ""},
      {INT_, SQL_C_DOUBLE, SQL_INTEGER, raw<SQLDOUBLE>(-5.0), 0, "-5", ""},
      {INT_, SQL_C_DEFAULT, SQL_INTEGER, raw<SQLINTEGER>(99), 0, "99", ""},
      {INT_, SQL_C_LONG, SQL_INTEGER, raw<SQLINTEGER>(1), SQL_NULL_DATA, "<null>", ""},
      {INT_, SQL_C_CHAR, SQL_INTEGER, "12abc", SQL_NTS, "!22018", ""},
      {SMALL_, SQL_C_SHORT, SQL_SMALLINT, raw<SQLSMALLINT>(SHRT_MIN), 0, "-32768", ""},
      {SMALL_, SQL_C_SSHORT, SQL_SMALLINT, raw<SQLSMALLINT>(SHRT_MAX), 0, "32767", ""},
      {SMALL_, SQL_C_TINYINT, SQL_SMALLINT, raw<SQLSCHAR>(-1), 0, "-1", ""},
      // 40000 read as signed would be -25536, which fits: it must not fit.
      {SMALL_, SQL_C_USHORT, SQL_SMALLINT, raw<SQLUSMALLINT>(40000), 0, "!22004", "!22003"},
      {BIG_, SQL_C_SBIGINT, SQL_BIGINT, raw<SQLBIGINT>(LLONG_MIN), 0, "-9223372036854775808", ""},
      {BIG_, SQL_C_UBIGINT, SQL_BIGINT, raw<SQLUBIGINT>(LLONG_MAX), 0, "9223372036854775807", ""},
      {BIG_, SQL_C_ULONG, SQL_BIGINT, raw<SQLUINTEGER>(4000000000u), 0, "4000000000", ""},
      {BIG_, SQL_C_CHAR, SQL_BIGINT, "9223372036854775807", SQL_NTS, "9223372036854775807", ""},
      {BIG_, SQL_C_DEFAULT, SQL_BIGINT, raw<SQLBIGINT>(-5), 0, "-5", ""},
      {BIG_, SQL_C_UBIGINT, SQL_BIGINT, raw<SQLUBIGINT>(ULLONG_MAX), 0, "!22004", "!22003"},
      // Floating point: every digit kept.
      {REAL_, SQL_C_FLOAT, SQL_REAL, raw<SQLREAL>(3.4028235e38f), 0, "3.4028235E38", "3.4028235e+38"},
      {REAL_, SQL_C_FLOAT, SQL_REAL, raw<SQLREAL>(-1.17549435e-38f), 0, "-1.17549435E-38", "-1.1754944e-38"},
      {REAL_, SQL_C_CHAR, SQL_REAL, "0.5", SQL_NTS, "0.5", ""},
      {DBL_, SQL_C_DOUBLE, SQL_DOUBLE, raw<SQLDOUBLE>(1.7976931348623157e308), 0, "1.7976931348623157E308",
       "1.7976931348623157e+308"},
      {DBL_, SQL_C_DOUBLE, SQL_DOUBLE, raw<SQLDOUBLE>(3.141592653589793), 0, "3.141592653589793", ""},
      {DBL_, SQL_C_DOUBLE, SQL_DOUBLE, raw<SQLDOUBLE>(4.9e-324), 0, "4.9E-324", "5e-324"},
      {DBL_, SQL_C_FLOAT, SQL_DOUBLE, raw<SQLREAL>(0.1f), 0, "0.10000000149011612", ""},
      {DBL_, SQL_C_CHAR, SQL_DOUBLE, "-2.5e-3", SQL_NTS, "-0.0025", ""},
      {DBL_, SQL_C_CHAR, SQL_DOUBLE, "1e400", SQL_NTS, "!22018", ""},
      // DECIMAL(38,10): exact through text, NUMERIC and large unsigned values.
      {DEC_, SQL_C_CHAR, SQL_DECIMAL, "1234567890123456789012345678.0123456789", SQL_NTS,
       "1234567890123456789012345678.0123456789", ""},
      {DEC_, SQL_C_CHAR, SQL_DECIMAL, "-0.0000000001", SQL_NTS, "-0.0000000001", ""},
      {DEC_, SQL_C_NUMERIC, SQL_DECIMAL, raw(numeric(123456789012345678ull, 10, true)), 0, "-12345678.9012345678",
       ""},
      {DEC_, SQL_C_UBIGINT, SQL_DECIMAL, raw<SQLUBIGINT>(ULLONG_MAX), 0, "18446744073709551615.0000000000", ""},
      {DEC_, SQL_C_DEFAULT, SQL_DECIMAL, "42.5", SQL_NTS, "42.5000000000", ""},
      {DEC_, SQL_C_CHAR, SQL_DECIMAL, "1.2.3", SQL_NTS, "!22018", ""},
      // Text: UTF-8 with a supplementary character, counted, wide, numbers.
      {VC_, SQL_C_CHAR, SQL_VARCHAR, emoji, SQL_NTS, emoji, ""},
      {VC_, SQL_C_WCHAR, SQL_WVARCHAR, wide(u"h\u00e9llo \U0001F600"), SQL_NTS, emoji, ""},
      {VC_, SQL_C_WCHAR, SQL_VARCHAR, wide(u"abcdef"), 6, "abc", ""},
      {VC_, SQL_C_CHAR, SQL_VARCHAR, "abcdef", 3, "abc", ""},
      {VC_, SQL_C_CHAR, SQL_VARCHAR, "", SQL_NTS, "", ""},
      {VC_, SQL_C_SLONG, SQL_VARCHAR, raw<SQLINTEGER>(-5), 0, "-5", ""},
      {VC_, SQL_C_ULONG, SQL_VARCHAR, raw<SQLUINTEGER>(4000000000u), 0, "4000000000", ""},
      {VC_, SQL_C_UBIGINT, SQL_VARCHAR, raw<SQLUBIGINT>(ULLONG_MAX), 0, "18446744073709551615", ""},
      {VC_, SQL_C_DOUBLE, SQL_VARCHAR, raw<SQLDOUBLE>(0.1), 0, "0.1", ""},
      {VC_, SQL_C_TYPE_DATE, SQL_VARCHAR, raw(SQL_DATE_STRUCT{2024, 2, 29}), 0, "2024-02-29", ""},
      {VC_, SQL_C_TYPE_TIMESTAMP, SQL_VARCHAR, raw(SQL_TIMESTAMP_STRUCT{2024, 1, 2, 3, 4, 5, 5000}), 0,
       "2024-01-02 03:04:05.000005", ""},
      {VC_, SQL_C_CHAR, SQL_VARCHAR, std::string(1, '\0'), SQL_NULL_DATA, "<null>", ""},
      {TXT_, SQL_C_CHAR, SQL_LONGVARCHAR, long_text, SQL_NTS, long_text, ""},
      {TXT_, SQL_C_DEFAULT, SQL_LONGVARCHAR, "default text", SQL_NTS, "default text", ""},
      // Binary, from bytes and from hexadecimal text.
      {BIN_, SQL_C_BINARY, SQL_VARBINARY, std::string("\x00\x01\xff\x80", 4), 4, "0001ff80", ""},
      {BIN_, SQL_C_BINARY, SQL_VARBINARY, std::string(), 0, "", ""},
      {BIN_, SQL_C_CHAR, SQL_VARBINARY, "DEADbeef", SQL_NTS, "deadbeef", ""},
      {BIN_, SQL_C_DEFAULT, SQL_VARBINARY, std::string("\x7f\x00", 2), 2, "7f00", ""},
      {BIN_, SQL_C_BINARY, SQL_VARBINARY, std::string("x"), SQL_NULL_DATA, "<null>", ""},
      // Dates and times, with the fraction of a second by position.
      {DT_, SQL_C_TYPE_DATE, SQL_TYPE_DATE, raw(SQL_DATE_STRUCT{2024, 2, 29}), 0, "2024-02-29", ""},
      {DT_, SQL_C_TYPE_DATE, SQL_TYPE_DATE, raw(SQL_DATE_STRUCT{9999, 12, 31}), 0, "9999-12-31", ""},
      {DT_, SQL_C_DATE, SQL_DATE, raw(SQL_DATE_STRUCT{1900, 1, 1}), 0, "1900-01-01", ""},
      // Before the Gregorian reform: no day shifted by a calendar change.
      {DT_, SQL_C_TYPE_DATE, SQL_TYPE_DATE, raw(SQL_DATE_STRUCT{1000, 1, 1}), 0, "1000-01-01", ""},
      {DT_, SQL_C_TYPE_DATE, SQL_TYPE_DATE, raw(SQL_DATE_STRUCT{1, 1, 1}), 0, "0001-01-01", ""},
      {TS_, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, raw(SQL_TIMESTAMP_STRUCT{1500, 3, 1, 12, 0, 0, 5000}), 0,
       "1500-03-01 12:00:00.000005", ""},
      {TS_, SQL_C_CHAR, SQL_TYPE_TIMESTAMP, "1582-10-14 00:00:00", SQL_NTS, "1582-10-14 00:00:00", ""},
      {DT_, SQL_C_CHAR, SQL_TYPE_DATE, "2000-01-31", SQL_NTS, "2000-01-31", ""},
      {DT_, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_DATE, raw(SQL_TIMESTAMP_STRUCT{2023, 7, 8, 9, 10, 11, 0}), 0, "2023-07-08",
       ""},
      {DT_, SQL_C_TYPE_DATE, SQL_TYPE_DATE, raw(SQL_DATE_STRUCT{2023, 2, 29}), 0, "!22008", ""},
      {DT_, SQL_C_CHAR, SQL_TYPE_DATE, "2023-13-01", SQL_NTS, "!22007", ""},
      {TM_, SQL_C_TYPE_TIME, SQL_TYPE_TIME, raw(SQL_TIME_STRUCT{23, 59, 59}), 0, "23:59:59", ""},
      {TM_, SQL_C_CHAR, SQL_TYPE_TIME, "00:00:01", SQL_NTS, "00:00:01", ""},
      {TM_, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIME, raw(SQL_TIMESTAMP_STRUCT{2023, 7, 8, 9, 10, 11, 0}), 0, "09:10:11",
       ""},
      {TS_, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, raw(SQL_TIMESTAMP_STRUCT{2024, 1, 2, 3, 4, 5, 123456789}), 0,
       "2024-01-02 03:04:05.123456789", "2024-01-02 03:04:05.123457"},
      {TS_, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, raw(SQL_TIMESTAMP_STRUCT{2024, 1, 2, 3, 4, 5, 5000}), 0,
       "2024-01-02 03:04:05.000005", ""},
      {TS_, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, raw(SQL_TIMESTAMP_STRUCT{9999, 12, 31, 23, 59, 59, 999999000}),
       0, "9999-12-31 23:59:59.999999", ""},
      {TS_, SQL_C_CHAR, SQL_TYPE_TIMESTAMP, "2024-01-02 10:00:00.5", SQL_NTS, "2024-01-02 10:00:00.5", ""},
      {TS_, SQL_C_CHAR, SQL_TYPE_TIMESTAMP, "2024-01-02T10:00:00.000000001", SQL_NTS, "2024-01-02 10:00:00.000000001",
       "2024-01-02 10:00:00"},
      {TS_, SQL_C_TYPE_DATE, SQL_TYPE_TIMESTAMP, raw(SQL_DATE_STRUCT{2024, 2, 29}), 0, "2024-02-29 00:00:00", ""},
      {TS_, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, raw(SQL_TIMESTAMP_STRUCT{2024, 1, 2, 3, 4, 5, 1000000000}), 0,
       "!22008", ""},
      // Booleans from bits, texts and integers.
      {BOOL_, SQL_C_BIT, SQL_BIT, raw<SQLCHAR>(1), 0, "TRUE", "true"},
      {BOOL_, SQL_C_CHAR, SQL_BIT, "FaLsE", SQL_NTS, "FALSE", "false"},
      {BOOL_, SQL_C_CHAR, SQL_BIT, "1", SQL_NTS, "TRUE", "true"},
      {BOOL_, SQL_C_SLONG, SQL_BIT, raw<SQLINTEGER>(0), 0, "FALSE", "false"},
      {BOOL_, SQL_C_DEFAULT, SQL_BIT, raw<SQLCHAR>(0), 0, "FALSE", "false"},
      {BOOL_, SQL_C_CHAR, SQL_BIT, "maybe", SQL_NTS, "!22018", ""},
      // A decimal into PostgreSQL's money (pyodbc's Decimal binds as
      // SQL_C_CHAR or SQL_C_NUMERIC with SQL_NUMERIC): the value as given,
      // never a double, which money refuses.
      {MONEY_, SQL_C_CHAR, SQL_NUMERIC, "12.34", SQL_NTS, "12.34", ""},
      {MONEY_, SQL_C_CHAR, SQL_DECIMAL, "-92233720368547758.08", SQL_NTS, "-92233720368547758.08", ""},
      {MONEY_, SQL_C_NUMERIC, SQL_NUMERIC, raw(numeric(5678, 2)), 0, "56.78", ""},
      {MONEY_, SQL_C_NUMERIC, SQL_DECIMAL, raw(numeric(123456789012ull, 2, true)), 0, "-1234567890.12", ""},
  };
}

}  // namespace

// Each value goes in through one bound parameter and is read back as the
// text the database stored.
TEST(Parameters, EveryCTypeIntoEverySqlType) {
  // Built once outside the loop, as the cases hold both databases' expectations and are not
  // changed: the test binds copies.
  const std::vector<RoundTrip> cases = round_trips();
  for (const DbTarget &t : all_databases("params_rt")) {
    SCOPED_TRACE(t.name);
    Session s;
    ASSERT_TRUE(s.open(t)) << s.error;
    // One table per column type, shared by the cases of that type; the id column tells their rows
    // apart. The tables must exist before the first case runs.
    for (const Column &c : COLUMNS)
      s.run(t.create_table + "prt_" + c.name + " (id INT, v " + (is_pg(t) ? c.pg_type : c.h2_type) + ")");
    int id = 0;
    for (const RoundTrip &rt : cases) {
      const Column &col = COLUMNS[rt.column];
      // Counted before anything can fail, and for cases that expect an error too, so the id keeps
      // matching the case's position in round_trips.
      ++id;
      SCOPED_TRACE(std::string(col.name) + " case " + std::to_string(id) + " C type " + std::to_string(rt.c_type));
      SQLHSTMT h = s.statement();
      // A new statement for each case, so that no binding, parameter type or diagnostic record
      // from the previous case can influence this one.
      ASSERT_EQ(SQLPrepare(h, sql_text(std::string("INSERT INTO prt_") + col.name + " VALUES (?, ?)"), SQL_NTS),
                SQL_SUCCESS)
          << stmt_diag(h);
      SQLINTEGER key = id;
      // SQLBindParameter keeps the addresses and the driver reads them at SQLExecute, so key,
      // value and ind must live until then. The copies are also needed because the call takes
      // non-const pointers and the cases are const.
      std::string value = rt.value;
      SQLLEN ind = rt.ind;
      ASSERT_EQ(SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &key, 0, nullptr),
                SQL_SUCCESS);
      // Size 100 and scale 10 are passed for every case, whatever its SQL type; the expected
      // values hold with these fixed figures. The scale agrees with the DECIMAL(38,10) column, so
      // no digit of those cases is lost.
      ASSERT_EQ(SQLBindParameter(h, 2, SQL_PARAM_INPUT, rt.c_type, rt.sql_type, 100, 10, value.data(),
                                 static_cast<SQLLEN>(value.size()), &ind),
                SQL_SUCCESS)
          << stmt_diag(h);
      const std::string expected = is_pg(t) && !rt.pg.empty() ? rt.pg : rt.h2;
      const SQLRETURN rc = SQLExecute(h);
      // Holds for an empty expectation too: reading index 0 of an empty std::string gives a NUL
      // character, so such a case takes the success branch.
      if (expected[0] == '!') {
        EXPECT_EQ(rc, SQL_ERROR);
        // The leading "!" is stripped and the rest is compared with the first record's SQLSTATE,
        // so "!22018" demands exactly 22018 and not just some failure.
        EXPECT_EQ(first_state(SQL_HANDLE_STMT, h), expected.substr(1)) << stmt_diag(h);
      } else {
        // A plain SQL_SUCCESS is demanded, so a conversion that stored the right text but added a
        // warning would fail here.
        EXPECT_EQ(rc, SQL_SUCCESS) << stmt_diag(h);
        std::string got = query_text(s, std::string("SELECT ") + (is_pg(t) ? col.pg_read : col.h2_read) +
                                            " FROM prt_" + col.name + " WHERE id = " + std::to_string(id));
        // Makes the comparison independent of the case of the hexadecimal digits, as H2 and
        // PostgreSQL use different functions; the expected texts are written in lower case.
        if (rt.column == BIN_) got = lower(got);
        // A failed EXPECT_EQ would print both texts, 100000 characters each for long_text. Long
        // values are compared by length first, which gives a readable figure, and then as a plain
        // true or false.
        if (expected.size() > 200) {
          EXPECT_EQ(got.size(), expected.size());
          EXPECT_TRUE(got == expected);
        } else {
          EXPECT_EQ(got, expected);
        }
      }
      SQLFreeHandle(SQL_HANDLE_STMT, h);
    }
  }
}

namespace {

// When the query fails, query_text returns a text that starts with "<error>", and std::stol throws
// on it. The test then ends with a failure instead of taking the count for zero.
long count_rows(Session &s, const std::string &sql) { return std::stol(query_text(s, sql)); }

// A column-wise array of (id, name) rows bound to INSERT INTO `table`.
struct RowArray {
  // The driver gets the addresses of these vectors in bind and uses them at each later execution,
  // so the object must outlive the last SQLExecute and the vectors must not be resized. Changing
  // an element after bind is fine and takes effect at the next execution.
  std::vector<SQLINTEGER> ids;
  // One flat block with a fixed slot of NAME bytes for each row: row r starts at r * NAME.
  std::vector<char> names;
  // SQL_NTS in each row to begin with; a test stores SQL_NULL_DATA in one element to send that
  // row's name as NULL.
  std::vector<SQLLEN> name_ind;
  // ops is read by the driver and status is written by it. Each status starts at 99, which is no
  // SQL_PARAM_ value, so a row the driver never reported on is visible.
  std::vector<SQLUSMALLINT> ops, status;
  SQLULEN processed = 0;
  // Both the slot size and the step from one name to the next, since it is passed as the buffer
  // length. The longest text is "name-" with an eleven-character int and a NUL, 17 bytes, so 24
  // leaves room.
  static constexpr SQLLEN NAME = 24;

  // Ids run on from first_id: RowArray(2, 10) holds 10 and 11, named "name-10" and "name-11". A
  // second array for a table with a primary key needs a first_id that keeps clear of the ids
  // already stored.
  explicit RowArray(size_t rows, int first_id = 1)
      : ids(rows), names(rows * NAME), name_ind(rows, SQL_NTS), ops(rows, SQL_PARAM_PROCEED), status(rows, 99) {
    for (size_t r = 0; r < rows; ++r) {
      ids[r] = first_id + static_cast<SQLINTEGER>(r);
      snprintf(&names[r * NAME], NAME, "name-%d", ids[r]);
    }
  }
  // Points the statement at this object's arrays and replaces what an earlier array had set,
  // including the number of rows. A failed ASSERT leaves only this method: the failure is
  // recorded, but the calling test goes on.
  void bind(SQLHSTMT h) {
    ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_PARAMSET_SIZE, ulen(ids.size()), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_PARAM_OPERATION_PTR, ops.data(), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_PARAM_STATUS_PTR, status.data(), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0), SQL_SUCCESS);
    // No indicator array, so no id can be NULL. The step between ids is the size of the C type;
    // the buffer length of 0 is ignored for a fixed-size type.
    ASSERT_EQ(SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, ids.data(), 0, nullptr),
              SQL_SUCCESS);
    // The buffer length NAME is what leads the driver from one row's name to the next. With 0 here
    // it could not find the second row.
    ASSERT_EQ(SQLBindParameter(h, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, names.data(), NAME,
                               name_ind.data()),
              SQL_SUCCESS);
  }
};

}  // namespace

// An INSERT array goes as one executeBatch, its rows set and added in one
// call into Java: a few calls for the whole array, where setting each value
// and adding each row on its own takes three per row here.
TEST(Parameters, ArraysGoAsOneBatch) {
  for (const DbTarget &t : all_databases("params_batch")) {
    SCOPED_TRACE(t.name);
    Session s;
    ASSERT_TRUE(s.open(t)) << s.error;
    s.run(t.create_table + "pbatch (id INT PRIMARY KEY, name VARCHAR(20))");
    SQLHSTMT h = s.statement();
    ASSERT_EQ(SQLPrepare(h, sql_text("INSERT INTO pbatch VALUES (?, ?)"), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
    const size_t rows = 1000;
    RowArray a(rows);
    a.bind(h);
    // Set after bind and still honoured, because the operation array is read at execution. Index
    // 500 holds id 501, so that is the row missing from the sum checked below; index 7 holds id 8,
    // whose name becomes NULL.
    a.ops[500] = SQL_PARAM_IGNORE;
    a.name_ind[7] = SQL_NULL_DATA;
    // Created after the statement is prepared and bound, and read straight after SQLExecute, so
    // the figure covers the execution alone and not SQLRowCount or the checking queries.
    JavaCallCounter counter;
    ASSERT_TRUE(counter.installed());
    ASSERT_EQ(SQLExecute(h), SQL_SUCCESS) << stmt_diag(h);
    const unsigned long calls = counter.calls();
    std::cout << t.name << ": " << calls << " calls into Java for " << rows << " rows\n";
    // A limit that does not grow with the array. Work done per row would show at once: a single
    // call for each of the 1000 rows already exceeds it fifty times.
    EXPECT_LT(calls, 20u);
    for (size_t r = 0; r < rows; ++r)
      ASSERT_EQ(a.status[r], r == 500 ? SQL_PARAM_UNUSED : SQL_PARAM_SUCCESS) << "row " << r;
    // The ignored row is not counted, neither here nor in the row count: 1000 rows bound, 999
    // sent.
    EXPECT_EQ(a.processed, rows - 1);
    SQLLEN count = 0;
    ASSERT_EQ(SQLRowCount(h, &count), SQL_SUCCESS);
    EXPECT_EQ(count, static_cast<SQLLEN>(rows - 1));
    EXPECT_EQ(count_rows(s, "SELECT COUNT(*) FROM pbatch"), 999);
    // The ids 1 to 1000 add up to 1000 * 1001 / 2 = 500500; without the ignored id 501 that leaves
    // 499999. The sum shows which row was left out, where the count shows only how many.
    EXPECT_EQ(query_text(s, "SELECT CAST(SUM(id) AS VARCHAR) FROM pbatch"), std::to_string(500500 - 501));
    EXPECT_EQ(query_text(s, "SELECT name FROM pbatch WHERE id = 8"), "<null>");
    EXPECT_EQ(query_text(s, "SELECT name FROM pbatch WHERE id = 1000"), "name-1000");

    // Row-wise binding with a bind offset: the offset selects rows 3..5 of
    // the application's six.
    struct Row {
      // Each value lies beside its own indicator, and the step from row to row is sizeof(Row),
      // padding included, for values and indicators alike.
      SQLINTEGER id;
      SQLLEN id_ind;
      char name[12];
      SQLLEN name_ind;
    } wide_rows[6];
    for (int r = 0; r < 6; ++r) {
      // Ids from 2000 stay clear of the 1 to 1000 already in the table, whose id is a primary key,
      // and let the check below select these rows alone.
      wide_rows[r] = Row{2000 + r, 0, "", SQL_NTS};
      snprintf(wide_rows[r].name, sizeof wide_rows[r].name, "row-%d", r);
    }
    // A distance in bytes that is added to each bound address, the indicators' too, at execution.
    // The bindings name wide_rows[0], so with three times sizeof(Row) the first row read is
    // wide_rows[3], with id 2003.
    SQLLEN offset = 3 * sizeof(Row);
    SQLUSMALLINT status[3];
    SQLULEN processed = 0;
    SQLHSTMT w = s.statement();
    ASSERT_EQ(SQLPrepare(w, sql_text("INSERT INTO pbatch VALUES (?, ?)"), SQL_NTS), SQL_SUCCESS) << stmt_diag(w);
    // A size other than SQL_PARAM_BIND_BY_COLUMN switches the statement to row-wise binding.
    // Without it the driver would look for the next id four bytes on, inside the same Row.
    ASSERT_EQ(SQLSetStmtAttr(w, SQL_ATTR_PARAM_BIND_TYPE, ulen(sizeof(Row)), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(w, SQL_ATTR_PARAMSET_SIZE, ulen(3), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(w, SQL_ATTR_PARAM_BIND_OFFSET_PTR, &offset, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(w, SQL_ATTR_PARAM_STATUS_PTR, status, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(w, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(w, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &wide_rows[0].id, 0,
                               &wide_rows[0].id_ind),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(w, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 12, 0, wide_rows[0].name,
                               sizeof wide_rows[0].name, &wide_rows[0].name_ind),
              SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(w), SQL_SUCCESS) << stmt_diag(w);
    EXPECT_EQ(processed, 3u);
    // Count, smallest and largest name in one text: three rows from row-3 to row-5 prove both that
    // the offset was applied and that rows 0 to 2 were not sent.
    EXPECT_EQ(query_text(s, "SELECT CAST(COUNT(*) AS VARCHAR) || ':' || MIN(name) || ':' || MAX(name) FROM pbatch "
                            "WHERE id >= 2000"),
              "3:row-3:row-5");
    SQLFreeHandle(SQL_HANDLE_STMT, w);
    SQLFreeHandle(SQL_HANDLE_STMT, h);
  }
}

// A row that violates the primary key in the middle of a batch is marked
// SQL_PARAM_ERROR with the database's record. H2 runs the rows after it
// and reports each. PostgreSQL's driver sends the batch as one
// transaction, which the server rolls back at the failed row: its
// BatchUpdateException reports EXECUTE_FAILED for every row, and indeed
// none of them is stored.
TEST(Parameters, FailingRowInTheMiddleOfABatch) {
  for (const DbTarget &t : all_databases("params_fail")) {
    SCOPED_TRACE(t.name);
    Session s;
    ASSERT_TRUE(s.open(t)) << s.error;
    s.run(t.create_table + "pfail (id INT PRIMARY KEY, name VARCHAR(20))");
    // Takes id 3 in advance, so the array's row at index 2 is the one that collides, with two good
    // rows on either side.
    s.run("INSERT INTO pfail VALUES (3, 'there')");
    SQLHSTMT h = s.statement();
    ASSERT_EQ(SQLPrepare(h, sql_text("INSERT INTO pfail VALUES (?, ?)"), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
    RowArray a(5);  // ids 1..5: row 2 (id 3) fails
    a.bind(h);
    EXPECT_EQ(SQLExecute(h), SQL_ERROR);
    // Read before the next call on the handle, since an ODBC call clears the records of the one
    // before. 23505 is the SQLSTATE for a unique violation in both databases.
    const std::string diag = stmt_diag(h);
    EXPECT_NE(diag.find("23505"), std::string::npos) << diag;
    EXPECT_EQ(a.status[2], SQL_PARAM_ERROR);
    if (is_pg(t)) {
      EXPECT_EQ(a.processed, 5u);
      EXPECT_EQ(a.status, std::vector<SQLUSMALLINT>(5, SQL_PARAM_ERROR));
      // The one row is the one inserted beforehand: the array left nothing behind.
      EXPECT_EQ(count_rows(s, "SELECT COUNT(*) FROM pfail"), 1);
    } else {
      EXPECT_EQ(a.processed, 5u);
      EXPECT_EQ(a.status, (std::vector<SQLUSMALLINT>{0, 0, SQL_PARAM_ERROR, 0, 0}));
      // The row inserted beforehand plus ids 1, 2, 4 and 5 from the array. SQLExecute still
      // returned SQL_ERROR, so a caller has to read the status array to learn what was stored.
      EXPECT_EQ(count_rows(s, "SELECT COUNT(*) FROM pfail"), 5);
    }
    // The statement stays usable.
    RowArray b(2, 10);
    // Binds over a's arrays and lowers the row count from 5 to 2 on the same prepared statement.
    // Ids 10 and 11 collide with nothing on either database.
    b.bind(h);
    EXPECT_EQ(SQLExecute(h), SQL_SUCCESS) << stmt_diag(h);
    EXPECT_EQ(b.status, (std::vector<SQLUSMALLINT>{0, 0}));
    SQLFreeHandle(SQL_HANDLE_STMT, h);
  }
}

// A query returns rows, so its array runs one execution per row; each
// row's result is reached in turn with SQLMoreResults.
TEST(Parameters, SelectArrayRunsRowByRow) {
  for (const DbTarget &t : all_databases("params_select")) {
    SCOPED_TRACE(t.name);
    Session s;
    ASSERT_TRUE(s.open(t)) << s.error;
    s.run(t.create_table + "psel (id INT, name VARCHAR(20))");
    s.run("INSERT INTO psel VALUES (1, 'one'), (2, 'two'), (3, 'three')");
    SQLHSTMT h = s.statement();
    ASSERT_EQ(SQLPrepare(h, sql_text("SELECT name FROM psel WHERE id = ?"), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
    SQLINTEGER ids[3] = {1, 2, 3};
    SQLUSMALLINT status[3] = {99, 99, 99};
    SQLULEN processed = 0;
    ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_PARAMSET_SIZE, ulen(3), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_PARAM_STATUS_PTR, status, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, ids, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(h), SQL_SUCCESS) << stmt_diag(h);
    // Already 3 before the first fetch, so the status array and this counter are complete once
    // SQLExecute returns, although the results are still to be read.
    EXPECT_EQ(processed, 3u);
    for (SQLUSMALLINT st : status) EXPECT_EQ(st, SQL_PARAM_SUCCESS);
    // One result per row, in row order.
    std::vector<char> buf(64);
    std::vector<std::string> names;
    SQLRETURN more = SQL_SUCCESS;
    // The first row's result is already open after SQLExecute, so the loop reads before it first
    // calls SQLMoreResults. It ends on SQL_NO_DATA or on an error, and the check after it tells
    // the two apart.
    for (; SQL_SUCCEEDED(more); more = SQLMoreResults(h)) {
      SQLLEN ind = 0;
      while (SQLFetch(h) == SQL_SUCCESS && SQL_SUCCEEDED(SQLGetData(h, 1, SQL_C_CHAR, buf.data(), 64, &ind)))
        names.push_back(buf.data());
    }
    EXPECT_EQ(more, SQL_NO_DATA);
    EXPECT_EQ(names, (std::vector<std::string>{"one", "two", "three"}));
    SQLFreeHandle(SQL_HANDLE_STMT, h);
  }
}

// The batch path at a size where a limit or a slip in the row arithmetic would show. The last row
// is checked by status and by content: id 100000 must carry its own name, which fails if ids and
// names drift apart along the array.
TEST(Parameters, HundredThousandRowArray) {
  for (const DbTarget &t : all_databases("params_large")) {
    SCOPED_TRACE(t.name);
    Session s;
    ASSERT_TRUE(s.open(t)) << s.error;
    s.run(t.create_table + "plarge (id INT, name VARCHAR(20))");
    SQLHSTMT h = s.statement();
    ASSERT_EQ(SQLPrepare(h, sql_text("INSERT INTO plarge VALUES (?, ?)"), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
    RowArray a(100000);
    a.bind(h);
    ASSERT_EQ(SQLExecute(h), SQL_SUCCESS) << stmt_diag(h);
    EXPECT_EQ(a.processed, 100000u);
    EXPECT_EQ(a.status[99999], SQL_PARAM_SUCCESS);
    EXPECT_EQ(count_rows(s, "SELECT COUNT(*) FROM plarge"), 100000);
    EXPECT_EQ(query_text(s, "SELECT name FROM plarge WHERE id = 100000"), "name-100000");
    SQLFreeHandle(SQL_HANDLE_STMT, h);
  }
}

// Two parameters sent at execution time in several pieces, after an
// ordinary one. The pieces serve the execution that asked for them: the
// application's indicators stay as it set them and the next execution asks
// for data again.
TEST(Parameters, DataAtExecutionInPieces) {
  for (const DbTarget &t : all_databases("params_dae")) {
    SCOPED_TRACE(t.name);
    Session s;
    ASSERT_TRUE(s.open(t)) << s.error;
    s.run(t.create_table + "pdae (id INT, a VARCHAR(100), b " + (is_pg(t) ? "BYTEA" : "VARBINARY(100)") + ")");
    SQLHSTMT h = s.statement();
    ASSERT_EQ(SQLPrepare(h, sql_text("INSERT INTO pdae VALUES (?, ?, ?)"), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
    SQLINTEGER id = 0;
    // The two ways to ask for data at execution: the macro with a length gives -100 for 0, and the
    // plain constant is -2. The driver must recognise both.
    SQLLEN ind_a = SQL_LEN_DATA_AT_EXEC(0), ind_b = SQL_DATA_AT_EXEC;
    ASSERT_EQ(SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &id, 0, nullptr), SQL_SUCCESS);
    // With such an indicator the value pointer is not an address but a token that SQLParamData
    // hands back. The numbers 2 and 3 are the parameters' positions and must not be dereferenced.
    ASSERT_EQ(SQLBindParameter(h, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 100, 0, reinterpret_cast<SQLPOINTER>(2),
                               0, &ind_a),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(h, 3, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_VARBINARY, 100, 0,
                               reinterpret_cast<SQLPOINTER>(3), 0, &ind_b),
              SQL_SUCCESS);
    struct Round {
      // The pieces for each parameter, as pointer and length in the order they are put.
      std::vector<std::pair<const char *, SQLLEN>> a, b;
      const char *stored;
    };
    // The first round mixes the forms of length: "hello " up to its NUL, 3 bytes of "wor" and 2 of
    // "ld!!" make "hello world", and the empty piece between the binary ones adds nothing. The
    // second sends NULL as a single piece. The third sends an empty text, which must not turn into
    // NULL, or the whole concatenated result would be NULL.
    const Round rounds[] = {
        {{{"hello ", SQL_NTS}, {"wor", 3}, {"ld!!", 2}}, {{"\x01\x02", 2}, {"", 0}, {"\xff", 1}},
         "1|hello world|0102ff"},
        {{{"second", SQL_NTS}}, {{nullptr, SQL_NULL_DATA}}, "2|second|<null>"},
        {{{"", 0}}, {{"\x10", 1}}, "3||10"},
    };
    for (const Round &r : rounds) {
      // Parameter 1 is bound to this variable's address, so counting up is enough to give the next
      // execution a new id without binding again.
      ++id;
      SCOPED_TRACE("execution " + std::to_string(id));
      ASSERT_EQ(SQLExecute(h), SQL_NEED_DATA) << stmt_diag(h);
      SQLPOINTER token = nullptr;
      // The first call asks for parameter 2, as parameter 1 has an ordinary value. The second call
      // ends that parameter's pieces and asks for parameter 3, and the third ends those and runs
      // the INSERT. A call too few would leave the row unsent.
      ASSERT_EQ(SQLParamData(h, &token), SQL_NEED_DATA) << stmt_diag(h);
      EXPECT_EQ(token, reinterpret_cast<SQLPOINTER>(2));
      for (const auto &[data, len] : r.a)
        ASSERT_EQ(SQLPutData(h, const_cast<char *>(data), len), SQL_SUCCESS) << stmt_diag(h);
      ASSERT_EQ(SQLParamData(h, &token), SQL_NEED_DATA) << stmt_diag(h);
      EXPECT_EQ(token, reinterpret_cast<SQLPOINTER>(3));
      for (const auto &[data, len] : r.b)
        ASSERT_EQ(SQLPutData(h, const_cast<char *>(data), len), SQL_SUCCESS) << stmt_diag(h);
      ASSERT_EQ(SQLParamData(h, &token), SQL_SUCCESS) << stmt_diag(h);
      EXPECT_EQ(ind_a, SQL_LEN_DATA_AT_EXEC(0));
      EXPECT_EQ(ind_b, SQL_DATA_AT_EXEC);
      const std::string hex = is_pg(t) ? "encode(b, 'hex')" : "LOWER(RAWTOHEX(b))";
      EXPECT_EQ(query_text(s, "SELECT CAST(id AS VARCHAR) || '|' || a || '|' || COALESCE(" + hex +
                                  ", '<null>') FROM pdae WHERE id = " + std::to_string(id)),
                r.stored);
    }
    // A value cut short by SQLCancel is not sent: the next execution asks
    // again from the first parameter.
    ++id;
    ASSERT_EQ(SQLExecute(h), SQL_NEED_DATA) << stmt_diag(h);
    SQLPOINTER token = nullptr;
    ASSERT_EQ(SQLParamData(h, &token), SQL_NEED_DATA) << stmt_diag(h);
    ASSERT_EQ(SQLPutData(h, const_cast<char *>("dropped"), SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(SQLCancel(h), SQL_SUCCESS) << stmt_diag(h);
    ASSERT_EQ(SQLExecute(h), SQL_NEED_DATA) << stmt_diag(h);
    ASSERT_EQ(SQLParamData(h, &token), SQL_NEED_DATA) << stmt_diag(h);
    EXPECT_EQ(token, reinterpret_cast<SQLPOINTER>(2));
    ASSERT_EQ(SQLPutData(h, const_cast<char *>("kept"), SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(SQLParamData(h, &token), SQL_NEED_DATA) << stmt_diag(h);
    // The NULL completes parameter 3; the SQLParamData after it then runs the INSERT.
    ASSERT_EQ(SQLPutData(h, nullptr, SQL_NULL_DATA), SQL_SUCCESS);
    ASSERT_EQ(SQLParamData(h, &token), SQL_SUCCESS) << stmt_diag(h);
    EXPECT_EQ(query_text(s, "SELECT a FROM pdae WHERE id = " + std::to_string(id)), "kept");
    // Three rounds and the row "kept". The cancelled execution used the same id 4, so a row stored
    // by it would make five here.
    EXPECT_EQ(count_rows(s, "SELECT COUNT(*) FROM pdae"), 4);
    SQLFreeHandle(SQL_HANDLE_STMT, h);
  }
}

// SQLPutData outside a sequence and SQLParamData with nothing pending: the
// driver manager refuses both itself; the driver, called directly, gives
// the same HY010.
TEST(Parameters, PutDataAndParamDataOutOfSequence) {
  Session s;
  ASSERT_TRUE(s.open(h2_database("params_seq"))) << s.error;
  SQLHSTMT h = s.statement();
  // A query that gives its parameter back as a row, so the test needs no table and can read at the
  // end what was sent.
  ASSERT_EQ(SQLPrepare(h, sql_text("VALUES (?)"), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
  SQLPOINTER token = nullptr;
  EXPECT_EQ(SQLPutData(h, const_cast<char *>("x"), 1), SQL_ERROR);
  EXPECT_EQ(first_state(SQL_HANDLE_STMT, h), "HY010");
  EXPECT_EQ(SQLParamData(h, &token), SQL_ERROR);
  EXPECT_EQ(first_state(SQL_HANDLE_STMT, h), "HY010");

  SQLHSTMT driver_stmt = h;  // in: the driver manager's handle; out: the driver's
  ASSERT_EQ(SQLGetInfo(s.dbc(), SQL_DRIVER_HSTMT, &driver_stmt, sizeof driver_stmt, nullptr), SQL_SUCCESS);
  // The driver's handle must differ from the driver manager's; otherwise the direct calls below
  // would be handed a handle the driver does not know.
  ASSERT_NE(driver_stmt, h);
  Driver d;
  auto put = d.fn<SQLRETURN (*)(SQLHSTMT, SQLPOINTER, SQLLEN)>("SQLPutData");
  auto param_data = d.fn<SQLRETURN (*)(SQLHSTMT, SQLPOINTER *)>("SQLParamData");
  auto diag = d.fn<GetDiagRecFn>("SQLGetDiagRec");
  ASSERT_TRUE(put && param_data && diag);
  EXPECT_EQ(put(driver_stmt, const_cast<char *>("x"), 1), SQL_ERROR);
  // diag_text begins with the SQLSTATE, whose length is five characters.
  EXPECT_EQ(diag_text(SQL_HANDLE_STMT, driver_stmt, diag).substr(0, 5), "HY010");
  EXPECT_EQ(param_data(driver_stmt, &token), SQL_ERROR);
  EXPECT_EQ(diag_text(SQL_HANDLE_STMT, driver_stmt, diag).substr(0, 5), "HY010");
  // After a completed sequence nothing is pending either.
  char value[] = "v";
  // With this indicator the address of value serves as the token, and the same buffer then
  // supplies the data for SQLPutData.
  SQLLEN ind = SQL_DATA_AT_EXEC;
  ASSERT_EQ(SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, value, 0, &ind), SQL_SUCCESS);
  ASSERT_EQ(SQLExecute(h), SQL_NEED_DATA);
  ASSERT_EQ(SQLParamData(h, &token), SQL_NEED_DATA);
  ASSERT_EQ(SQLPutData(h, value, SQL_NTS), SQL_SUCCESS);
  ASSERT_EQ(SQLParamData(h, &token), SQL_SUCCESS) << stmt_diag(h);
  EXPECT_EQ(fetch_text(h), "v");
  // Called on the driver directly again, so that the refusal comes from the driver's own state
  // after a finished sequence and not from the driver manager's.
  EXPECT_EQ(put(driver_stmt, value, 1), SQL_ERROR);
  EXPECT_EQ(diag_text(SQL_HANDLE_STMT, driver_stmt, diag).substr(0, 5), "HY010");
  EXPECT_EQ(param_data(driver_stmt, &token), SQL_ERROR);
  SQLFreeHandle(SQL_HANDLE_STMT, h);
}

// Parameters the driver cannot send give a record and leave the statement
// usable.
TEST(Parameters, BadParametersGiveARecord) {
  Session s;
  ASSERT_TRUE(s.open(h2_database("params_bad"))) << s.error;
  s.run("CREATE TABLE pbad (id INT, v VARCHAR(20), n NUMERIC(40,0), d DECIMAL(38,10), b VARBINARY(10))");
  SQLINTEGER id = 1;
  SQLHSTMT h = s.statement();

  // More markers than bound parameters.
  ASSERT_EQ(SQLPrepare(h, sql_text("INSERT INTO pbad (id, v) VALUES (?, ?)"), SQL_NTS), SQL_SUCCESS);
  ASSERT_EQ(SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &id, 0, nullptr), SQL_SUCCESS);
  // The second marker has no binding, which is found at execution and not when the statement is
  // prepared.
  EXPECT_EQ(SQLExecute(h), SQL_ERROR);
  EXPECT_EQ(first_state(SQL_HANDLE_STMT, h), "07002");
  EXPECT_NE(stmt_diag(h).find("]COUNT field incorrect"), std::string::npos) << stmt_diag(h);

  // A C type the driver does not send.
  SQL_INTERVAL_STRUCT interval{};
  // Binding the interval succeeds; the refusal comes from SQLExecute. 103 in the message is the
  // value of SQL_C_INTERVAL_DAY.
  ASSERT_EQ(SQLBindParameter(h, 2, SQL_PARAM_INPUT, SQL_C_INTERVAL_DAY, SQL_VARCHAR, 20, 0, &interval, 0, nullptr),
            SQL_SUCCESS);
  EXPECT_EQ(SQLExecute(h), SQL_ERROR);
  EXPECT_EQ(first_state(SQL_HANDLE_STMT, h), "HY000");
  EXPECT_NE(stmt_diag(h).find("]Unexpected parameter type encountered in driver_describe() type=103"),
            std::string::npos)
      << stmt_diag(h);

  // Text that is not UTF-8 is read by the driver's rule (bytes that begin
  // no UTF-8 character as Latin-1), with a warning naming the byte; every
  // row is stored.
  char texts[3][8] = {"caf\xC3\xA9", "ab\xFF\xFE", "ok"};
  SQLINTEGER ids[3] = {10, 11, 12};
  SQLUSMALLINT status[3];
  SQLULEN processed = 0;
  ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_PARAMSET_SIZE, ulen(3), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_PARAM_STATUS_PTR, status, 0), SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0), SQL_SUCCESS);
  // Replaces the single id bound above by the array; with the old binding left in place the driver
  // would read past one integer for rows 1 and 2.
  ASSERT_EQ(SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, ids, 0, nullptr), SQL_SUCCESS);
  // The step between texts is 8, the width of a slot. Without an indicator array each text is read
  // up to its NUL.
  ASSERT_EQ(SQLBindParameter(h, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, texts, 8, nullptr), SQL_SUCCESS);
  EXPECT_EQ(SQLExecute(h), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(first_state(SQL_HANDLE_STMT, h), "01000") << stmt_diag(h);
  // The byte is counted from 0: in "ab\xFF\xFE" the a and b are bytes 0 and 1, so the first byte
  // that fits no character is 2.
  EXPECT_NE(stmt_diag(h).find("Parameter 2 is not valid UTF-8 at byte 2"), std::string::npos) << stmt_diag(h);
  // Either status is accepted for each row, so the test does not settle whether the warning also
  // marks the row it came from.
  for (SQLUSMALLINT st : status) EXPECT_TRUE(st == SQL_PARAM_SUCCESS || st == SQL_PARAM_SUCCESS_WITH_INFO) << st;
  EXPECT_EQ(processed, 3u);
  EXPECT_EQ(query_text(s, "SELECT v FROM pbad WHERE id = 10"), "caf\xC3\xA9");
  // As Latin-1, 0xFF is U+00FF and 0xFE is U+00FE, which are C3 BF and C3 BE in UTF-8. The first
  // row was already valid and comes back unchanged.
  EXPECT_EQ(query_text(s, "SELECT v FROM pbad WHERE id = 11"), "ab\xC3\xBF\xC3\xBE");
  // Just the three rows of the array: the two executions refused above stored nothing.
  EXPECT_EQ(count_rows(s, "SELECT COUNT(*) FROM pbad"), 3);
  ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_PARAMSET_SIZE, ulen(1), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_PARAM_STATUS_PTR, nullptr, 0), SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_PARAMS_PROCESSED_PTR, nullptr, 0), SQL_SUCCESS);
  SQLFreeHandle(SQL_HANDLE_STMT, h);

  // A binary value needs its length.
  h = s.statement();
  unsigned char bytes[2] = {1, 2};
  ASSERT_EQ(SQLPrepare(h, sql_text("INSERT INTO pbad (id, b) VALUES (2, ?)"), SQL_NTS), SQL_SUCCESS);
  // Without an indicator a text would run to its NUL, but binary data has no end mark. The buffer
  // length of 2 is not taken as the length of the value.
  ASSERT_EQ(SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_VARBINARY, 10, 0, bytes, 2, nullptr),
            SQL_SUCCESS);
  EXPECT_EQ(SQLExecute(h), SQL_ERROR);
  EXPECT_EQ(first_state(SQL_HANDLE_STMT, h), "HY090") << stmt_diag(h);
  SQLFreeHandle(SQL_HANDLE_STMT, h);

  // Forty digits: exact in NUMERIC(40,0), the database's own error where
  // they do not fit; the largest NUMERIC structure is exact too.
  struct Numeric {
    const char *column;
    SQLSMALLINT c_type;
    std::string value;
    const char *stored;  // "!" for an error record
  };
  // Sixteen bytes of 0xFF are 2^128 - 1, a number of 39 digits, which NUMERIC(40,0) can still
  // hold.
  SQL_NUMERIC_STRUCT largest{};
  largest.precision = 39;
  largest.sign = 1;
  memset(largest.val, 0xFF, sizeof largest.val);
  // The last entry fails because DECIMAL(38,10) leaves 28 digits before the point, and the value
  // has 40.
  const Numeric numerics[] = {
      {"n", SQL_C_CHAR, "1234567890123456789012345678901234567890", "1234567890123456789012345678901234567890"},
      {"n", SQL_C_CHAR, "-9999999999999999999999999999999999999999", "-9999999999999999999999999999999999999999"},
      {"n", SQL_C_NUMERIC, raw(largest), "340282366920938463463374607431768211455"},
      {"d", SQL_C_CHAR, "1234567890123456789012345678901234567890", "!"},
  };
  // The key is written into the SQL as a literal, so the number is the only parameter. The loop
  // raises it first, giving ids from 101, clear of the 10 to 12 stored above.
  int key = 100;
  for (const Numeric &n : numerics) {
    SCOPED_TRACE(n.value.substr(0, 12));
    h = s.statement();
    ++key;
    ASSERT_EQ(SQLPrepare(h, sql_text("INSERT INTO pbad (id, " + std::string(n.column) + ") VALUES (" +
                                     std::to_string(key) + ", ?)"),
                         SQL_NTS),
              SQL_SUCCESS);
    std::string value = n.value;
    SQLLEN ind = n.c_type == SQL_C_CHAR ? SQL_NTS : 0;
    ASSERT_EQ(SQLBindParameter(h, 1, SQL_PARAM_INPUT, n.c_type, SQL_NUMERIC, 40, 0, value.data(), 0, &ind),
              SQL_SUCCESS);
    if (n.stored[0] == '!') {
      EXPECT_EQ(SQLExecute(h), SQL_ERROR);
      // Only the presence of a record is checked, as the SQLSTATE is the database's choice.
      EXPECT_FALSE(first_state(SQL_HANDLE_STMT, h).empty());
    } else {
      EXPECT_EQ(SQLExecute(h), SQL_SUCCESS) << stmt_diag(h);
      EXPECT_EQ(query_text(s, "SELECT CAST(" + std::string(n.column) + " AS VARCHAR) FROM pbad WHERE id = " +
                                  std::to_string(key)),
                n.stored);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, h);
  }
}

// With BIGINT2CHAR a BIGINT parameter of C type SQL_C_DEFAULT is text.
// (Output parameters take their markers like any other: out_params_test.)
TEST(Parameters, BigintAsText) {
  DbTarget t = h2_database("params_out");
  // Added to the connection string, so it must be in place before the session opens.
  t.connection += ";BIGINT2CHAR=1";
  Session s;
  ASSERT_TRUE(s.open(t)) << s.error;
  s.run("CREATE TABLE pout (a BIGINT, b INT)");
  SQLHSTMT h = s.statement();
  ASSERT_EQ(SQLPrepare(h, sql_text("INSERT INTO pout VALUES (?, ?)"), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
  SQLINTEGER b = 7;
  // Eleven digits do not fit in 32 bits, so the value also shows that the number is not narrowed
  // on its way. With no indicator the text is read up to its NUL.
  char big[] = "12345678901";
  ASSERT_EQ(SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_DEFAULT, SQL_BIGINT, 0, 0, big, sizeof big, nullptr),
            SQL_SUCCESS);
  ASSERT_EQ(SQLBindParameter(h, 2, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &b, 0, nullptr), SQL_SUCCESS);
  ASSERT_EQ(SQLExecute(h), SQL_SUCCESS) << stmt_diag(h);
  EXPECT_EQ(query_text(s, "SELECT CAST(a AS VARCHAR) || ':' || CAST(b AS VARCHAR) FROM pout"), "12345678901:7");
  SQLFreeHandle(SQL_HANDLE_STMT, h);
}

// The scripted JDBC driver logs every statement call: an INSERT array goes
// as addBatch per row and one executeBatch only when the driver says it
// supports batches, and row by row otherwise.
TEST(Parameters, BatchOnlyWhereTheJdbcDriverSupportsIt) {
  for (const char *batch : {"1", "0"}) {
    SCOPED_TRACE(std::string("batch=") + batch);
    // One log for each mode, so the calls of the first pass cannot be mistaken for those of the
    // second.
    const std::string log = g_dir + "/batch" + batch + ".log";
    DbTarget t;
    t.name = "scripted";
    // The URL is in braces because it contains semicolons, which would otherwise end the attribute
    // and turn log and batch into connection attributes of their own.
    t.connection = driver_keyword() + "DRIVERCLASS=org.stelvane.test.ScriptDriver;URL={jdbc:stvntest:ok;log=" + log +
                   ";batch=" + batch + "};CLASSPATH=" + STVN_TEST_JAR + ";";
    Session s;
    ASSERT_TRUE(s.open(t)) << s.error;
    SQLHSTMT h = s.statement();
    ASSERT_EQ(SQLPrepare(h, sql_text("INSERT INTO t VALUES (?)"), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
    SQLINTEGER ids[3] = {5, 6, 7};
    SQLUSMALLINT status[3] = {99, 99, 99};
    SQLULEN processed = 0;
    ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_PARAMSET_SIZE, ulen(3), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_PARAM_STATUS_PTR, status, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, ids, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(h), SQL_SUCCESS) << stmt_diag(h);
    // The results checked from here to the row count are the same in both modes: the application
    // cannot tell from them whether a batch was used. Only the log can.
    EXPECT_EQ(processed, 3u);
    for (SQLUSMALLINT st : status) EXPECT_EQ(st, SQL_PARAM_SUCCESS);
    SQLLEN count = 0;
    ASSERT_EQ(SQLRowCount(h, &count), SQL_SUCCESS);
    EXPECT_EQ(count, 3);
    SQLFreeHandle(SQL_HANDLE_STMT, h);

    std::vector<std::string> calls;
    // Read after the statement is freed, when its calls have been made; the filter below drops the
    // close that this adds.
    std::istringstream lines(read_file(log));
    // Keeps the statement calls that set, add, run or count, and drops warnings, metadata, close
    // and getMoreResults. Whatever is left is compared in full and in order, so a new kind of call
    // from the driver fails the test until it is added to the filter or to the lists.
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("PreparedStatement.", 0) == 0 && line.find("Warnings") == std::string::npos &&
          line != "PreparedStatement.getMetaData" && line != "PreparedStatement.close" &&
          line != "PreparedStatement.getMoreResults")
        calls.push_back(line);
    const std::vector<std::string> batched = {
        "PreparedStatement.setInt 1 5", "PreparedStatement.addBatch", "PreparedStatement.setInt 1 6",
        "PreparedStatement.addBatch",   "PreparedStatement.setInt 1 7", "PreparedStatement.addBatch",
        "PreparedStatement.executeBatch"};
    // Each row's update count is fetched before the next row is set, and the three add up to the 3
    // that SQLRowCount gave above.
    const std::vector<std::string> row_by_row = {
        "PreparedStatement.setInt 1 5", "PreparedStatement.execute", "PreparedStatement.getUpdateCount",
        "PreparedStatement.setInt 1 6", "PreparedStatement.execute", "PreparedStatement.getUpdateCount",
        "PreparedStatement.setInt 1 7", "PreparedStatement.execute", "PreparedStatement.getUpdateCount"};
    EXPECT_EQ(calls, batch[0] == '1' ? batched : row_by_row);
  }
}

// Each row of an array asks for its own data at execution time (the array
// then runs row by row); a fixed-size C type sent in pieces is read from
// the bytes received.
TEST(Parameters, DataAtExecutionInEveryRowOfAnArray) {
  Session s;
  ASSERT_TRUE(s.open(h2_database("params_dae_rows"))) << s.error;
  s.run("CREATE TABLE pdrows (id INT, v VARCHAR(20))");
  SQLHSTMT h = s.statement();
  ASSERT_EQ(SQLPrepare(h, sql_text("INSERT INTO pdrows VALUES (?, ?)"), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
  // Only the addresses matter: they are the tokens SQLParamData returns. The zeros are not sent,
  // since the ids come through SQLPutData.
  SQLINTEGER tokens[2] = {0, 0};
  // Only the id is asked for. The text in parameter 2 is taken from the bound array, so each row
  // combines both ways of supplying a value.
  SQLLEN id_ind[2] = {SQL_DATA_AT_EXEC, SQL_DATA_AT_EXEC};
  char values[2][20] = {"first", "second"};
  SQLLEN value_ind[2] = {SQL_NTS, SQL_NTS};
  SQLUSMALLINT status[2] = {99, 99};
  SQLULEN processed = 0;
  ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_PARAMSET_SIZE, ulen(2), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_PARAM_STATUS_PTR, status, 0), SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0), SQL_SUCCESS);
  ASSERT_EQ(SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, tokens, 0, id_ind), SQL_SUCCESS);
  ASSERT_EQ(SQLBindParameter(h, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, values, 20, value_ind),
            SQL_SUCCESS);
  // The SQLParamData that runs row 0 hands out row 1's parameter.
  ASSERT_EQ(SQLExecute(h), SQL_NEED_DATA) << stmt_diag(h);
  SQLPOINTER token = nullptr;
  ASSERT_EQ(SQLParamData(h, &token), SQL_NEED_DATA) << stmt_diag(h);
  for (SQLINTEGER row = 0; row < 2; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(token, static_cast<SQLPOINTER>(&tokens[row]));  // the row's own address
    const SQLINTEGER id = 1000 + row;
    const char *bytes = reinterpret_cast<const char *>(&id);
    // The four bytes of the integer are split 3 + 1, so no single piece is a usable value and the
    // driver has to join them before converting.
    ASSERT_EQ(SQLPutData(h, const_cast<char *>(bytes), 3), SQL_SUCCESS);
    ASSERT_EQ(SQLPutData(h, const_cast<char *>(bytes + 3), 1), SQL_SUCCESS);
    // For row 0 this runs the row and returns at once with the next row's token, which the
    // following pass checks. For row 1 nothing is left to ask, so it returns the final result.
    ASSERT_EQ(SQLParamData(h, &token), row == 0 ? SQL_NEED_DATA : SQL_SUCCESS) << stmt_diag(h);
  }
  EXPECT_EQ(processed, 2u);
  EXPECT_EQ(status[0], SQL_PARAM_SUCCESS);
  EXPECT_EQ(status[1], SQL_PARAM_SUCCESS);
  // Pairs each id with its text, which shows that the data sent for a row was stored with that
  // row's own name.
  EXPECT_EQ(query_text(s, "SELECT LISTAGG(CAST(id AS VARCHAR) || '=' || v, ',') WITHIN GROUP (ORDER BY id) "
                          "FROM pdrows"),
            "1000=first,1001=second");

  // Too few bytes for the C type: a record, not a read past the pieces.
  ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_PARAMSET_SIZE, ulen(1), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLExecute(h), SQL_NEED_DATA) << stmt_diag(h);
  ASSERT_EQ(SQLParamData(h, &token), SQL_NEED_DATA) << stmt_diag(h);
  // Two bytes where SQL_C_LONG needs four. The length can be judged only when the parameter is
  // finished, so SQLPutData succeeds and the next SQLParamData reports the error.
  ASSERT_EQ(SQLPutData(h, const_cast<char *>("ab"), 2), SQL_SUCCESS);
  EXPECT_EQ(SQLParamData(h, &token), SQL_ERROR);
  EXPECT_EQ(first_state(SQL_HANDLE_STMT, h), "HY090") << stmt_diag(h);
  SQLFreeHandle(SQL_HANDLE_STMT, h);
}
