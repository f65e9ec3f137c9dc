// Parsing of parameter texts for the typed setters.
#include "convert/parameters_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

TEST(ParameterText, FractionsOfSecondsAreReadByPosition) {
  struct Case {
    const char *text;
    bool ok;
    // Expected fraction in billionths of a second, so a digit counts by its place: ".5" gives
    // 500000000 and ".000005" gives 5000. It is compared only where ok is true.
    SQLUINTEGER nanos;
  } cases[] = {
      {"2024-01-02 10:00:00.5", true, 500000000},
      {"2024-01-02 10:00:00.000005", true, 5000},
      {"2024-01-02T10:00:00.123456789", true, 123456789},
      {"2024-01-02 10:00:00", true, 0},
      {" 2024-01-02 ", true, 0},
      {"2024-01-02 10:00:00.1234567891", false, 0},  // a tenth digit
      {"2024-01-02 10:00:00.", false, 0},
      {"2024-02-30 10:00:00", false, 0},
      {"2024-01-02 24:00:00", false, 0},
      {"2024-1-02 10:00:00", false, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    // A zeroed struct for each case keeps a fraction read by one case from satisfying the next.
    SQL_TIMESTAMP_STRUCT ts{};
    ASSERT_EQ(parse_timestamp(c.text, ts), c.ok);
    if (c.ok) EXPECT_EQ(ts.fraction, c.nanos);
  }
  SQL_TIME_STRUCT t{};
  SQLUINTEGER nanos = 1;
  ASSERT_TRUE(parse_time("23:59:59.25", t, nanos));
  // Packs the three fields into one number, 23 * 10000 + 59 * 100 + 59 = 235959, so a single
  // comparison covers them.
  EXPECT_EQ(t.hour * 10000 + t.minute * 100 + t.second, 235959);
  EXPECT_EQ(nanos, 250000000u);
}

TEST(ParameterText, NumbersAreBaseTenAndWhole) {
  long long v = 0;
  EXPECT_TRUE(parse_int64("010", v));
  EXPECT_EQ(v, 10);
  EXPECT_TRUE(parse_int64(" +42 ", v));
  EXPECT_EQ(v, 42);
  EXPECT_TRUE(parse_int64("-9223372036854775808", v));
  EXPECT_EQ(v, LLONG_MIN);
  // The first entry is LLONG_MAX + 1; the same digits with a minus sign were accepted above as
  // LLONG_MIN.
  for (const char *bad : {"9223372036854775808", "0x10", "12abc", "", " ", "1 2", "1.5"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_int64(bad, v));
  }
  std::string d;
  EXPECT_TRUE(decimal_text(" +1.5e-3 ", d));
  EXPECT_EQ(d, "1.5e-3");
  EXPECT_TRUE(decimal_text(".5", d));
  for (const char *bad : {".", "1.2.3", "1e", "e5", "NaN", "Infinity", "1e1234567890"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(decimal_text(bad, d));
  }
  double x = 0;
  EXPECT_TRUE(parse_double("3.141592653589793", x));
  EXPECT_EQ(x, 3.141592653589793);
  // 1e400 lies beyond the largest finite double, about 1.8e308, and must be refused.
  EXPECT_FALSE(parse_double("1e400", x));
  EXPECT_EQ(shortest_double_text(0.1), "0.1");
  // Widened to double, 0.1f is about 0.100000001, so the text has to be made at float precision to
  // stay "0.1".
  EXPECT_EQ(shortest_float_text(0.1f), "0.1");
  bool b = false;
  // The && makes the parse run before b is looked at.
  EXPECT_TRUE(parse_bool("TRUE", b) && b);
  EXPECT_TRUE(parse_bool("0", b) && !b);
  EXPECT_TRUE(parse_bool("-3", b) && b);
  EXPECT_FALSE(parse_bool("yes", b));
  std::string bytes;
  EXPECT_TRUE(hex_to_bytes("0x00fF", bytes));
  // The length 2 is needed: the first byte is NUL, so the bare literal would build an empty
  // string.
  EXPECT_EQ(bytes, std::string("\x00\xff", 2));
  EXPECT_FALSE(hex_to_bytes("abc", bytes));
  EXPECT_FALSE(hex_to_bytes("zz", bytes));
}

TEST(ParameterText, Utf8Validation) {
  struct Case {
    std::string bytes;
    bool ok;
  } cases[] = {
      {"plain", true},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true},
      {"\xFF", false},                  // never a lead byte
      {"\xC0\xAF", false},              // overlong '/'
      {"\xE0\x80\xAF", false},          // overlong, three bytes
      {"\xED\xA0\x80", false},          // a surrogate
      {"\xF4\x90\x80\x80", false},      // above U+10FFFF
      {"ab\xE2\x82", false},            // cut by the end
      {"\x80", false},                  // stray continuation
      {std::string("a\0b", 3), true},   // NUL is a character
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bytes);
    // The size goes along with the pointer, so an embedded NUL is checked like another byte and
    // does not end the text.
    EXPECT_EQ(utf8_valid(c.bytes.data(), c.bytes.size()), c.ok);
  }
}

TEST(ParameterText, DateFields) {
  EXPECT_TRUE(valid_date(2024, 2, 29));
  EXPECT_FALSE(valid_date(2023, 2, 29));
  EXPECT_TRUE(valid_date(2000, 2, 29));
  // Century years are leap years only if divisible by 400: 2000 is, 1900 is not.
  EXPECT_FALSE(valid_date(1900, 2, 29));
  EXPECT_FALSE(valid_date(2024, 4, 31));
  EXPECT_FALSE(valid_date(0, 1, 1));
  EXPECT_FALSE(valid_time(12, 60, 0));
  SQL_DATE_STRUCT d{};
  EXPECT_TRUE(parse_date("9999-12-31", d));
  EXPECT_FALSE(parse_date("2024-01-02 10:00:00", d));
}
