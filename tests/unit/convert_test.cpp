// Conversions of a cached column value to the numeric, date and time C
// types and to text, without a VM: range checks (22003), text that is not a
// number (22018), base-10 text, shortest round-trip text of doubles,
// fractions of seconds by position, forbidden pairs (07006).
#include "descriptor/descriptors.h"
#include "convert/get_data.h"

#include "base/diag.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace {

// A statement whose IRD column 1 caches `bytes` as the fetch would for
// `sql_type` (text with its terminator).
struct Column {
  stmt_handle stmt{};
  desc_handle ird{};

  // Stands in for the fetch: it fills by hand the record fields that the conversion reads. The
  // statement points into this object, so a Column has to stay where it was built and must not be
  // copied.
  Column(SQLSMALLINT sql_type, const void *bytes, size_t n) {
    init_hgeneric(&stmt, HT_STMT);
    init_hgeneric(&ird, HT_DESC);
    // Both pointers name the member descriptor, so the statement finds this IRD whether it is
    // looked up as the current or the implicit one.
    stmt.ird = stmt.implicit_ird = &ird;
    // Exact growth to a count of 1 allocates two records, 0 and 1, which makes index 1 valid on
    // the next line.
    EXPECT_TRUE(desc_grow_exact(&ird, 1));
    desc_record &r = ird.records[1];
    r.concise_type = sql_type;
    // These are defaults for a SQL_C_NUMERIC target: the expected structures in the numeric test
    // carry precision 38, and that test overrides the scale after construction.
    r.precision = 38;
    r.scale = 0;
    // The buffer comes from malloc because free_desc_records releases it with the array. The extra
    // byte holds the terminator and also keeps the allocation non-empty when n is 0.
    r.value_buffer = static_cast<unsigned char *>(malloc(n + 1));
    // An empty vector may hand over a null data pointer, which memcpy does not accept even for
    // zero bytes.
    if (n) memcpy(r.value_buffer, bytes, n);
    r.value_buffer[n] = 0;
    r.value_capacity = static_cast<SQLLEN>(n + 1);
    r.data_ptr = r.value_buffer;
    // The length leaves out the terminator, while the capacity above counts it: "123.456" has
    // length 7 and capacity 8.
    r.value_length = static_cast<SQLLEN>(n);
    // The indicator points at the record's own length field, as it does for a record that uses its
    // own cache.
    r.indicator_ptr = &r.value_length;
  }
  // Diagnostics hang off the statement, and the value buffer off the record array, so both need
  // releasing. The handles themselves are members and are not freed.
  ~Column() {
    free_errors(&stmt);
    free_desc_records(&ird);
  }
  // Old diagnostics are dropped first, so that state() afterwards reports this call alone. The 1
  // after `ind` marks the column as bound, which makes a call deliver the whole value instead of
  // continuing from an earlier piece.
  SQLRETURN get(SQLSMALLINT c_type, void *target, SQLLEN length, SQLLEN *ind) {
    reset_errors(nullptr, &stmt);
    return driver_get_data(nullptr, &stmt, 1, c_type, target, length, ind, 1, nullptr, 0);
  }
  // Gives the SQLSTATE of the first diagnostic record, or "" when there is none. Read it before
  // the next get(), which clears the records.
  std::string state() {
    diag_record *d = diag_find(&stmt, 1);
    return d ? d->sqlstate : "";
  }
};

// One cached source value.
struct Source {
  std::string label;
  SQLSMALLINT sql_type;
  std::vector<unsigned char> bytes;
  bool text;
};
// Copies the object representation of v, so T has to be the type the cache holds for sql_type:
// int32_t for SQL_INTEGER, float for SQL_REAL, double for SQL_DOUBLE. Nothing checks the match,
// and a bare 0.25 instead of 0.25f would cache eight bytes for a REAL.
template <class T> Source fixed(const std::string &label, SQLSMALLINT sql_type, T v) {
  std::vector<unsigned char> b(sizeof v);
  memcpy(b.data(), &v, sizeof v);
  return {label, sql_type, b, false};
}
// The bytes carry no terminator, since Column appends it. The quotes in the label keep an empty
// string visible in a failure trace.
Source text(SQLSMALLINT sql_type, const std::string &s) {
  return {"'" + s + "'", sql_type, std::vector<unsigned char>(s.begin(), s.end()), true};
}

struct Case {
  Source source;
  SQLSMALLINT c_type;
  std::string state;            // "" for SQL_SUCCESS
  // Its size doubles as the expected indicator. Left empty beside a warning state, it means that
  // the written value is not compared.
  std::vector<unsigned char> want;  // the target's bytes when it succeeded
};
// The result is compared byte for byte with the target, so T must be the exact C type asked for:
// SQLUSMALLINT{40000} gives two bytes, a plain 40000 would give four and fail on the indicator.
template <class T> std::vector<unsigned char> bytes_of(T v) {
  std::vector<unsigned char> b(sizeof v);
  memcpy(b.data(), &v, sizeof v);
  return b;
}
std::vector<unsigned char> none() { return {}; }

// Builds a fresh Column for every case, so no diagnostics or read position carry over from one
// case to the next.
void run_cases(const std::vector<Case> &cases) {
  for (const Case &c : cases) {
    SCOPED_TRACE(c.source.label + " as C type " + std::to_string(c.c_type));
    Column col(c.source.sql_type, c.source.bytes.data(), c.source.bytes.size());
    // Has room for the widest target in the tables, the 19-byte SQL_NUMERIC_STRUCT. The 0xCC fill
    // makes an untouched target recognisable below.
    unsigned char buf[64];
    memset(buf, 0xCC, sizeof buf);
    // No size equals -7, so an indicator that was not written cannot pass for a correct one.
    SQLLEN ind = -7;
    const SQLRETURN rc = col.get(c.c_type, buf, sizeof buf, &ind);
    if (c.state.empty()) {
      // ASSERT leaves run_cases at the first mismatch, so the remaining cases of the table do not
      // run; the EXPECT checks let the loop go on.
      ASSERT_EQ(rc, SQL_SUCCESS) << col.state();
      ASSERT_EQ(ind, static_cast<SQLLEN>(c.want.size()));
      EXPECT_EQ(std::vector<unsigned char>(buf, buf + c.want.size()), c.want);
    } else {
      EXPECT_EQ(col.state(), c.state);
      // The first two characters of a SQLSTATE are its class: "01S07" is class 01, a warning,
      // while "22003" and "07006" are errors.
      const bool warning = c.state[0] == '0' && c.state[1] == '1';
      EXPECT_EQ(rc, warning ? SQL_SUCCESS_WITH_INFO : SQL_ERROR);
      if (rc == SQL_ERROR) EXPECT_EQ(buf[0], 0xCC) << "a failed conversion leaves the target alone";
      if (warning && !c.want.empty()) {  // a warning still writes the value
        EXPECT_EQ(ind, static_cast<SQLLEN>(c.want.size()));
        EXPECT_EQ(std::vector<unsigned char>(buf, buf + c.want.size()), c.want);
      }
    }
  }
}

// Covers the order of the checks as well as the limits. For integer targets the fraction is cut
// before the range is judged, so -0.5 becomes an unsigned 0 with 01S07, but 300.5 as a TINYINT is
// 22003. BIT judges the uncut value, so there -0.5 is 22003.
TEST(ConvertRoutines, IntegersKeepTheirValueOrFail) {
  // The first row would yield 5000000000 - 4294967296 = 705032704 if only the low 32 bits were
  // kept, and 70000 as a SHORT would yield 4464. The decimals of 39 and 40 digits overflow, while
  // 44 digits made mostly of leading zeros still read as 42.
  run_cases({
      // a value that does not fit is an error, never its low bits
      {text(SQL_BIGINT, "5000000000"), SQL_C_LONG, "22003", none()},
      {fixed("INTEGER -1", SQL_INTEGER, int32_t{-1}), SQL_C_ULONG, "22003", none()},
      {fixed("INTEGER 70000", SQL_INTEGER, int32_t{70000}), SQL_C_SHORT, "22003", none()},
      {fixed("INTEGER 70000", SQL_INTEGER, int32_t{70000}), SQL_C_USHORT, "22003", none()},
      {fixed("INTEGER 40000", SQL_INTEGER, int32_t{40000}), SQL_C_USHORT, "", bytes_of(SQLUSMALLINT{40000})},
      {fixed("INTEGER 200", SQL_INTEGER, int32_t{200}), SQL_C_TINYINT, "22003", none()},
      {fixed("INTEGER 200", SQL_INTEGER, int32_t{200}), SQL_C_UTINYINT, "", bytes_of(SQLCHAR{200})},
      {fixed("INTEGER -128", SQL_INTEGER, int32_t{-128}), SQL_C_STINYINT, "", bytes_of(SQLSCHAR{-128})},
      {fixed("DOUBLE 1e30", SQL_DOUBLE, 1e30), SQL_C_SBIGINT, "22003", none()},
      {fixed("DOUBLE NaN", SQL_DOUBLE, static_cast<double>(NAN)), SQL_C_LONG, "22003", none()},
      {fixed("DOUBLE -1.7", SQL_DOUBLE, -1.7), SQL_C_SBIGINT, "01S07", bytes_of(SQLBIGINT{-1})},
      {fixed("DOUBLE -0.5", SQL_DOUBLE, -0.5), SQL_C_ULONG, "01S07", bytes_of(SQLUINTEGER{0})},
      {fixed("DOUBLE 1e15", SQL_DOUBLE, 1e15), SQL_C_SBIGINT, "", bytes_of(SQLBIGINT{1000000000000000})},
      {fixed("DOUBLE -0.0", SQL_DOUBLE, -0.0), SQL_C_LONG, "", bytes_of(SQLINTEGER{0})},
      {fixed("REAL 0.25", SQL_REAL, 0.25f), SQL_C_SHORT, "01S07", bytes_of(SQLSMALLINT{0})},
      {fixed("REAL 3", SQL_REAL, 3.0f), SQL_C_SHORT, "", bytes_of(SQLSMALLINT{3})},
      {fixed("REAL 2.5e9", SQL_REAL, 2.5e9f), SQL_C_LONG, "22003", none()},
      {fixed("REAL 2.5e9", SQL_REAL, 2.5e9f), SQL_C_ULONG, "", bytes_of(SQLUINTEGER{2500000000u})},
      {text(SQL_BIGINT, "9223372036854775807"), SQL_C_SBIGINT, "", bytes_of(SQLBIGINT{INT64_MAX})},
      {text(SQL_BIGINT, "-9223372036854775808"), SQL_C_SBIGINT, "", bytes_of(SQLBIGINT{INT64_MIN})},
      {text(SQL_BIGINT, "9223372036854775808"), SQL_C_SBIGINT, "22003", none()},
      {text(SQL_DECIMAL, "18446744073709551615"), SQL_C_UBIGINT, "", bytes_of(SQLUBIGINT{UINT64_MAX})},
      {text(SQL_DECIMAL, "18446744073709551616"), SQL_C_UBIGINT, "22003", none()},
      {text(SQL_BIGINT, "-1"), SQL_C_UBIGINT, "22003", none()},
      {text(SQL_BIGINT, " +42 "), SQL_C_SBIGINT, "", bytes_of(SQLBIGINT{42})},
      {text(SQL_BIGINT, "-0"), SQL_C_UBIGINT, "", bytes_of(SQLUBIGINT{0})},
      {text(SQL_DECIMAL, "123456789012345678901234567890123456789"), SQL_C_SBIGINT, "22003", none()},
      {text(SQL_DECIMAL, "1234567890123456789012345678901234567890"), SQL_C_LONG, "22003", none()},
      {text(SQL_DECIMAL, "00000000000000000000000000000000000000000042"), SQL_C_LONG, "", bytes_of(SQLINTEGER{42})},
      {text(SQL_VARCHAR, "- 1"), SQL_C_LONG, "22018", none()},
      // text is read in base 10; a non-zero fraction is cut toward zero
      // with 01S07, zeros after the point are no fraction
      {text(SQL_VARCHAR, "010"), SQL_C_SBIGINT, "", bytes_of(SQLBIGINT{10})},
      {text(SQL_VARCHAR, "0x10"), SQL_C_SBIGINT, "22018", none()},
      {text(SQL_VARCHAR, "12.7"), SQL_C_LONG, "01S07", bytes_of(SQLINTEGER{12})},
      {text(SQL_VARCHAR, "12.7"), SQL_C_SBIGINT, "01S07", bytes_of(SQLBIGINT{12})},
      {text(SQL_VARCHAR, " -12.7 "), SQL_C_SHORT, "01S07", bytes_of(SQLSMALLINT{-12})},
      {text(SQL_DECIMAL, "0.0000001"), SQL_C_LONG, "01S07", bytes_of(SQLINTEGER{0})},
      {text(SQL_DECIMAL, "-0.5"), SQL_C_UBIGINT, "01S07", bytes_of(SQLUBIGINT{0})},
      {text(SQL_DECIMAL, "300.5"), SQL_C_TINYINT, "22003", none()},
      {text(SQL_DECIMAL, "1.000"), SQL_C_LONG, "", bytes_of(SQLINTEGER{1})},
      {text(SQL_DECIMAL, "-7.000000"), SQL_C_STINYINT, "", bytes_of(SQLSCHAR{-7})},
      {text(SQL_DECIMAL, "0E-10"), SQL_C_ULONG, "", bytes_of(SQLUINTEGER{0})},
      {text(SQL_VARCHAR, "1.5E3"), SQL_C_LONG, "", bytes_of(SQLINTEGER{1500})},
      {text(SQL_VARCHAR, "1.2345E3"), SQL_C_LONG, "01S07", bytes_of(SQLINTEGER{1234})},
      {text(SQL_DECIMAL, "1." + std::string(150, '0') + "1"), SQL_C_LONG, "01S07", bytes_of(SQLINTEGER{1})},
      {text(SQL_DECIMAL, "123456789012345678901234567890.5"), SQL_C_SBIGINT, "22003", none()},
      // text that is not a number
      {text(SQL_VARCHAR, "abc"), SQL_C_LONG, "22018", none()},
      {text(SQL_VARCHAR, "12abc"), SQL_C_LONG, "22018", none()},
      {text(SQL_VARCHAR, ""), SQL_C_ULONG, "22018", none()},
      // BIT takes 0 and 1; above 0 and below 2 is cut to them with 01S07
      {fixed("SMALLINT 1", SQL_SMALLINT, int16_t{1}), SQL_C_BIT, "", bytes_of(SQLCHAR{1})},
      {fixed("INTEGER 5", SQL_INTEGER, int32_t{5}), SQL_C_BIT, "22003", none()},
      {text(SQL_VARCHAR, "0"), SQL_C_BIT, "", bytes_of(SQLCHAR{0})},
      {text(SQL_DECIMAL, "1.000"), SQL_C_BIT, "", bytes_of(SQLCHAR{1})},
      {text(SQL_DECIMAL, "0.5"), SQL_C_BIT, "01S07", bytes_of(SQLCHAR{0})},
      {fixed("DOUBLE 1.999", SQL_DOUBLE, 1.999), SQL_C_BIT, "01S07", bytes_of(SQLCHAR{1})},
      {fixed("DOUBLE -0.5", SQL_DOUBLE, -0.5), SQL_C_BIT, "22003", none()},
      {text(SQL_DECIMAL, "-0.5"), SQL_C_BIT, "22003", none()},
      {fixed("DOUBLE 2.5", SQL_DOUBLE, 2.5), SQL_C_BIT, "22003", none()},
      // no number in a date or in bytes
      {fixed("DATE", SQL_TYPE_DATE, SQL_DATE_STRUCT{2020, 1, 2}), SQL_C_LONG, "07006", none()},
      {Source{"bytes", SQL_VARBINARY, {1, 2, 3, 4}, false}, SQL_C_LONG, "07006", none()},
      {Source{"bytes", SQL_VARBINARY, {1, 2, 3, 4}, false}, SQL_C_DOUBLE, "07006", none()},
  });
}

TEST(ConvertRoutines, FloatingAndNumericTargets) {
  // Zero-filled because the comparison covers all 16 value bytes, including those above the
  // number's highest byte.
  SQL_NUMERIC_STRUCT n12345{};
  n12345.precision = 38;
  n12345.scale = 2;
  // In SQL_NUMERIC_STRUCT a sign of 1 is positive and 0 is negative.
  n12345.sign = 1;
  // The value is stored low byte first: 12345 is 57 + 48 * 256, so val[0] is 57 and val[1] is 48.
  // With scale 2 it stands for 123.45.
  n12345.val[0] = 12345 & 0xFF;
  n12345.val[1] = 12345 >> 8;
  SQL_NUMERIC_STRUCT minus42 = n12345;
  minus42.scale = 0;
  minus42.sign = 0;
  // The copy still holds 48 in val[1]; without clearing it the magnitude would be 42 + 12288 =
  // 12330.
  memset(minus42.val, 0, sizeof minus42.val);
  minus42.val[0] = 42;
  // The boolean words are read in either case but must make up the whole text, so "truest" fails.
  // The long decimal in the range row is 2 to the power 128, one more than 16 value bytes can
  // hold.
  run_cases({
      {text(SQL_VARCHAR, "TRUE"), SQL_C_DOUBLE, "", bytes_of(1.0)},
      {text(SQL_VARCHAR, "false"), SQL_C_DOUBLE, "", bytes_of(0.0)},
      {text(SQL_VARCHAR, "truest"), SQL_C_DOUBLE, "22018", none()},
      {text(SQL_DECIMAL, "3.141592653589793"), SQL_C_DOUBLE, "", bytes_of(3.141592653589793)},
      {text(SQL_DECIMAL, "1e400"), SQL_C_DOUBLE, "22003", none()},
      {text(SQL_VARCHAR, "0x1p3"), SQL_C_DOUBLE, "22018", none()},
      {fixed("DOUBLE 1e300", SQL_DOUBLE, 1e300), SQL_C_FLOAT, "22003", none()},
      {fixed("DOUBLE 0.5", SQL_DOUBLE, 0.5), SQL_C_FLOAT, "", bytes_of(0.5f)},
      {fixed("INTEGER -42", SQL_INTEGER, int32_t{-42}), SQL_C_NUMERIC, "", bytes_of(minus42)},
      {text(SQL_DECIMAL, "-42"), SQL_C_NUMERIC, "", bytes_of(minus42)},
      {text(SQL_VARCHAR, "abc"), SQL_C_NUMERIC, "22018", none()},
      {text(SQL_DECIMAL, "340282366920938463463374607431768211456"), SQL_C_NUMERIC, "22003", none()},
      {fixed("DATE", SQL_TYPE_DATE, SQL_DATE_STRUCT{2020, 1, 2}), SQL_C_NUMERIC, "07006", none()},
  });
  // The column's scale, and 01S07 for the digits below it.
  Column col(SQL_DECIMAL, "123.456", 7);
  // Replaces the constructor's scale of 0. At scale 2, 123.456 is stored as 12345 and the last
  // digit, 6, is lost, which is what the warning reports.
  col.ird.records[1].scale = 2;
  SQL_NUMERIC_STRUCT ns{};
  SQLLEN ind = 0;
  EXPECT_EQ(col.get(SQL_C_NUMERIC, &ns, sizeof ns, &ind), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(col.state(), "01S07");
  // A plain memcmp is enough because the structure consists of single-byte members and has no
  // padding: 3 bytes of header and 16 of value, the 19 expected in the indicator.
  EXPECT_EQ(memcmp(&ns, &n12345, sizeof ns), 0);
  EXPECT_EQ(ind, 19);
}

// Reads the source as SQL_C_CHAR and expects it to fit in one call without a warning. The
// indicator must equal the length of the text, terminator not counted.
std::string as_char(const Source &s) {
  Column col(s.sql_type, s.bytes.data(), s.bytes.size());
  char buf[128];
  SQLLEN ind = 0;
  EXPECT_EQ(col.get(SQL_C_CHAR, buf, sizeof buf, &ind), SQL_SUCCESS) << col.state();
  EXPECT_EQ(ind, static_cast<SQLLEN>(strlen(buf)));
  return buf;
}

TEST(ConvertRoutines, TextOfNumbersAndTimes) {
  struct Row {
    Source source;
    std::string want;
  };
  // A REAL is formatted at its own precision: widened to double first, 3.14f would print as
  // 3.1400001049041748. Timestamp fractions count nanoseconds, so 5000 prints as .000005; trailing
  // zeros are dropped, and a zero fraction drops the point too.
  const std::vector<Row> rows = {
      {fixed("DOUBLE pi", SQL_DOUBLE, 3.141592653589793), "3.141592653589793"},
      {fixed("DOUBLE 1.5", SQL_DOUBLE, 1.5), "1.5"},
      {fixed("DOUBLE 0.1", SQL_DOUBLE, 0.1), "0.1"},
      {fixed("DOUBLE 100", SQL_DOUBLE, 100.0), "100"},
      {fixed("DOUBLE 1e30", SQL_DOUBLE, 1e30), "1e+30"},
      {fixed("DOUBLE -2.5e-10", SQL_DOUBLE, -2.5e-10), "-2.5e-10"},
      {fixed("DOUBLE max", SQL_DOUBLE, 1.7976931348623157e308), "1.7976931348623157e+308"},
      {fixed("DOUBLE min", SQL_DOUBLE, 5e-324), "5e-324"},
      {fixed("DOUBLE inf", SQL_DOUBLE, -HUGE_VAL), "-Infinity"},
      {fixed("REAL 3.14", SQL_REAL, 3.14f), "3.14"},
      {fixed("REAL 0.1", SQL_REAL, 0.1f), "0.1"},
      {fixed("REAL max", SQL_REAL, 3.4028235e38f), "3.4028235e+38"},
      {fixed("INTEGER min", SQL_INTEGER, int32_t{INT32_MIN}), "-2147483648"},
      {fixed("TIMESTAMP 5000 ns", SQL_TYPE_TIMESTAMP, SQL_TIMESTAMP_STRUCT{2006, 3, 15, 10, 20, 30, 5000}),
       "2006-03-15 10:20:30.000005"},
      {fixed("TIMESTAMP 1 ns", SQL_TYPE_TIMESTAMP, SQL_TIMESTAMP_STRUCT{2006, 3, 15, 10, 20, 30, 1}),
       "2006-03-15 10:20:30.000000001"},
      {fixed("TIMESTAMP .5", SQL_TYPE_TIMESTAMP, SQL_TIMESTAMP_STRUCT{2006, 3, 15, 10, 20, 30, 500000000}),
       "2006-03-15 10:20:30.5"},
      {fixed("TIMESTAMP whole", SQL_TYPE_TIMESTAMP, SQL_TIMESTAMP_STRUCT{2006, 3, 15, 10, 20, 30, 0}),
       "2006-03-15 10:20:30"},
      {Source{"bytes", SQL_VARBINARY, {0x0A, 0x1B}, false}, "0A1B"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.source.label);
    EXPECT_EQ(as_char(r.source), r.want);
  }
}

TEST(ConvertRoutines, ShortestTextReadsBackAsTheSameValue) {
  // A fixed seed gives the same sequence of values on every run, so a failure can be reproduced.
  std::mt19937_64 gen(42);
  // The longest shortest-form double, such as -1.7976931348623157e+308, takes 24 characters plus
  // the terminator.
  char buf[32];
  for (int i = 0; i < 20000; ++i) {
    // Random bit patterns, unlike random numbers from a range, spread over all exponents and both
    // signs.
    uint64_t bits = gen();
    double d;
    memcpy(&d, &bits, sizeof d);
    // NaN compares unequal even to itself, and the infinities have their own text. Such a draw is
    // skipped for the float half as well.
    if (!std::isfinite(d)) continue;
    format_double(d, buf, sizeof buf);
    ASSERT_EQ(strtod(buf, nullptr), d) << buf;
    float f;
    // The low half of the same draw serves as the float's bits.
    uint32_t fbits = static_cast<uint32_t>(bits);
    memcpy(&f, &fbits, sizeof f);
    if (!std::isfinite(f)) continue;
    format_real(f, buf, sizeof buf);
    // The text has to be read back as a float: strtod("0.1") gives the double nearest to 0.1,
    // which differs from 0.1f.
    ASSERT_EQ(strtof(buf, nullptr), f) << buf;
  }
}

TEST(ConvertRoutines, DatesTimesAndTimestamps) {
  const SQL_TIMESTAMP_STRUCT ts{2006, 3, 15, 10, 20, 30, 123456789};
  // Fractions in text are scaled by position: ".5" becomes 500000000 nanoseconds and ".000005"
  // becomes 5000. A zone suffix is accepted in the text of a TIME column, but in a VARCHAR read as
  // a timestamp it gives 22018.
  run_cases({
      {fixed("TIMESTAMP", SQL_TYPE_TIMESTAMP, ts), SQL_C_TYPE_TIMESTAMP, "", bytes_of(ts)},
      {fixed("TIMESTAMP", SQL_TYPE_TIMESTAMP, ts), SQL_C_TYPE_DATE, "", bytes_of(SQL_DATE_STRUCT{2006, 3, 15})},
      // SQL_TIME_STRUCT has no fraction: cut with 01S07.
      {fixed("TIMESTAMP", SQL_TYPE_TIMESTAMP, ts), SQL_C_TYPE_TIME, "01S07", none()},
      {fixed("TIMESTAMP whole", SQL_TYPE_TIMESTAMP, SQL_TIMESTAMP_STRUCT{2006, 3, 15, 10, 20, 30, 0}),
       SQL_C_TYPE_TIME, "", bytes_of(SQL_TIME_STRUCT{10, 20, 30})},
      // A TIME holds the database's text: a text target gets it as it is,
      // the structures its fields (the fraction cut with 01S07, a zone set
      // aside).
      {text(SQL_TYPE_TIME, "12:34:56.789"), SQL_C_CHAR, "", {'1', '2', ':', '3', '4', ':', '5', '6', '.', '7', '8', '9'}},
      {text(SQL_TYPE_TIME, "12:00:00+05"), SQL_C_CHAR, "", {'1', '2', ':', '0', '0', ':', '0', '0', '+', '0', '5'}},
      {text(SQL_TYPE_TIME, "12:34:56.789"), SQL_C_TYPE_TIME, "01S07", none()},
      {text(SQL_TYPE_TIME, "12:00:00+05"), SQL_C_TYPE_TIME, "", bytes_of(SQL_TIME_STRUCT{12, 0, 0})},
      {text(SQL_TYPE_TIME, "23:59:59"), SQL_C_TYPE_TIME, "", bytes_of(SQL_TIME_STRUCT{23, 59, 59})},
      {text(SQL_TYPE_TIME, "noon"), SQL_C_TYPE_TIME, "22018", none()},
      {fixed("DATE", SQL_TYPE_DATE, SQL_DATE_STRUCT{2006, 3, 15}), SQL_C_TYPE_TIMESTAMP, "",
       bytes_of(SQL_TIMESTAMP_STRUCT{2006, 3, 15, 0, 0, 0, 0})},
      {fixed("DATE", SQL_TYPE_DATE, SQL_DATE_STRUCT{2006, 3, 15}), SQL_C_TYPE_TIME, "07006", none()},
      {text(SQL_TYPE_TIME, "01:02:03"), SQL_C_TYPE_DATE, "07006", none()},
      {fixed("INTEGER", SQL_INTEGER, int32_t{1}), SQL_C_TYPE_TIMESTAMP, "07006", none()},
      {text(SQL_VARCHAR, "2006-03-15 10:00:00.5"), SQL_C_TYPE_TIMESTAMP, "",
       bytes_of(SQL_TIMESTAMP_STRUCT{2006, 3, 15, 10, 0, 0, 500000000})},
      {text(SQL_VARCHAR, "2006-03-15T10:00:00.000005"), SQL_C_TYPE_TIMESTAMP, "",
       bytes_of(SQL_TIMESTAMP_STRUCT{2006, 3, 15, 10, 0, 0, 5000})},
      {text(SQL_VARCHAR, " 2006-03-15 "), SQL_C_TYPE_DATE, "", bytes_of(SQL_DATE_STRUCT{2006, 3, 15})},
      {text(SQL_VARCHAR, "23:59:59"), SQL_C_TYPE_TIME, "", bytes_of(SQL_TIME_STRUCT{23, 59, 59})},
      {text(SQL_VARCHAR, "2006-13-15"), SQL_C_TYPE_DATE, "22007", none()},  // a date literal, no such month
      {text(SQL_VARCHAR, "yesterday"), SQL_C_TYPE_TIMESTAMP, "22018", none()},
      {text(SQL_VARCHAR, "2006-03-15"), SQL_C_TYPE_TIME, "22018", none()},
      {text(SQL_VARCHAR, "2006-03-15 10:00:00+01"), SQL_C_TYPE_TIMESTAMP, "22018", none()},
  });
  // A time of day read as a timestamp is today at that time.
  for (SQLSMALLINT sql_type : {SQL_TYPE_TIME, SQL_VARCHAR}) {
    SCOPED_TRACE(sql_type);
    // Both column types cache the same eight characters, so the TIME path and the VARCHAR path
    // must agree on the result.
    Column col(sql_type, "10:20:30", 8);
    SQL_TIMESTAMP_STRUCT got{};
    SQLLEN ind = 0;
    const time_t now = time(nullptr);
    struct tm local {};
    // The expected day is the local one, not the UTC one; near midnight the two can differ.
    localtime_r(&now, &local);
    ASSERT_EQ(col.get(SQL_C_TYPE_TIMESTAMP, &got, sizeof got, &ind), SQL_SUCCESS) << col.state();
    // struct tm counts years from 1900 and months from 0, so March 2006 is held there as 106 and
    // 2.
    EXPECT_EQ(got.year, local.tm_year + 1900);
    EXPECT_EQ(got.month, local.tm_mon + 1);
    EXPECT_EQ(got.day, local.tm_mday);
    EXPECT_EQ(got.hour, 10);
    EXPECT_EQ(got.minute, 20);
    EXPECT_EQ(got.second, 30);
    // The text has no fraction, so the field must be zero.
    EXPECT_EQ(got.fraction, 0u);
  }
}

}  // namespace
