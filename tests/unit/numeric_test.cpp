// SQL_NUMERIC_STRUCT conversions. Expected magnitudes are written as decimal
// texts and compared through an independent 128-bit integer reference; the
// random round trips check the digit-string arithmetic against it.
#include "convert/numeric.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using u128 = unsigned __int128;
// Complementing zero sets all 128 bits, which gives 2^128 - 1, the largest magnitude the 16 val
// bytes can hold. kMaxText below is the same number in decimal, 39 digits long.
constexpr u128 kU128Max = ~u128(0);
const std::string kMaxText = "340282366920938463463374607431768211455";

// Expects digits only and does not check for anything else. An empty string gives 0, and a number
// above 2^128 - 1 gives nullopt, which the reference rules below read as "does not fit".
std::optional<u128> parse_u128(const std::string &digits) {
  u128 v = 0;
  for (char c : digits) {
    const unsigned d = unsigned(c - '0');
    // The test comes before the multiplication because unsigned arithmetic would wrap silently. v
    // * 10 + d fits exactly when v <= (kU128Max - d) / 10. For 2^128 the last step has v =
    // 34028236692093846346337460743176821145 and d = 6, where the limit ends in 144, so it is
    // refused; with d = 5 the limit ends in 145 and kMaxText passes.
    if (v > (kU128Max - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

std::string u128_text(u128 v) {
  std::string s;
  // The body runs once even for 0, so zero becomes "0" and not an empty string. Digits come out
  // lowest first, hence the insertion at the front.
  do {
    s.insert(s.begin(), char('0' + unsigned(v % 10)));
    v /= 10;
  } while (v);
  return s;
}

// The magnitude is stored least significant byte first, so the loop starts at val[15]. 12345 is
// 0x3039: val[0] is 0x39, val[1] is 0x30 and the rest are 0. Sign and scale are not looked at.
u128 val_of(const SQL_NUMERIC_STRUCT &ns) {
  u128 v = 0;
  for (int i = 15; i >= 0; --i) v = (v << 8) | ns.val[i];
  return v;
}

// Builds the struct without the code under test, so a test of the output side does not depend on
// the input side. The sign field is 1 for plus and 0 for minus. A negative zero can be built on
// purpose, to check that no "-0" is written.
SQL_NUMERIC_STRUCT make(u128 v, bool negative, int scale, int precision = 38) {
  SQL_NUMERIC_STRUCT ns{};
  ns.precision = SQLCHAR(precision);
  ns.scale = SQLSCHAR(scale);
  ns.sign = negative ? 0 : 1;
  for (int i = 0; i < 16; ++i) ns.val[i] = SQLCHAR(v >> (8 * i));
  return ns;
}

std::string ten_to(int n) { return "1" + std::string(size_t(n), '0'); }

// Fills every byte with one pattern, so that untouched() can tell whether a refused conversion
// wrote to any field, not just to the magnitude.
SQL_NUMERIC_STRUCT poisoned() {
  SQL_NUMERIC_STRUCT ns;
  memset(&ns, 0x5A, sizeof ns);
  return ns;
}

// Holds only for a struct that came from poisoned(). The tests call it after an error code, where
// the output must be left exactly as it was.
bool untouched(const SQL_NUMERIC_STRUCT &ns) {
  const SQL_NUMERIC_STRUCT p = poisoned();
  return memcmp(&ns, &p, sizeof ns) == 0;
}

// Canonical decimal text of sign x v x 10^-scale, by long division.
std::string ref_text(u128 v, bool negative, int scale) {
  // Zero has a single text: sign and scale are dropped, so a negative zero at scale 5 is also "0".
  if (v == 0) return "0";
  std::string digits = u128_text(v);
  if (scale < 0) digits.append(size_t(-scale), '0');
  if (scale > 0) {
    // Pads with zeros until one digit stands before the point. For 12345 at scale 7, five digits
    // get 7 + 1 - 5 = 3 zeros, giving 00012345, and the point then goes in at index 1: 0.0012345.
    if (digits.size() <= size_t(scale)) digits.insert(0, size_t(scale) + 1 - digits.size(), '0');
    digits.insert(digits.size() - size_t(scale), ".");
    // The point has just been inserted, so trimming zeros stops there at the latest and cannot eat
    // whole digits: 12300 at scale 2 goes 123.00, then 123., then 123.
    digits.erase(digits.find_last_not_of('0') + 1);
    if (digits.back() == '.') digits.pop_back();
  }
  return negative ? "-" + digits : digits;
}

std::string to_text(const SQL_NUMERIC_STRUCT &ns) {
  char buf[NUMERIC_TEXT_SIZE];
  // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot be used in a
  // function that returns a string.
  EXPECT_EQ(numeric_to_string(&ns, buf, sizeof buf, nullptr), NUMERIC_OK);
  return buf;
}

// ---- the digit-string helpers ----------------------------------------------

TEST(DecimalHelpers, CompareOrdersAsNumbers) {
  struct Case {
    const char *a, *b;
    int expected;
  } cases[] = {
      {"0", "0", 0},       {"9", "10", -1},      {"10", "9", 1},       {"123", "124", -1},
      {"1.5", "1.50", 0},  {"1.5", "10", -1},    {"2", "1.999", 1},    {"0.001", "0.01", -1},
      {"12.", "12", 0},    {kMaxText.c_str(), "170141183460469231731687303715884105728", 1},
      {kMaxText.c_str(), kMaxText.c_str(), 0},
  };
  // Each pair is compared both ways round, and the swapped call must give the negated result. The
  // results are compared for equality, so decimal_compare has to return exactly -1, 0 or 1, not
  // just a value of the right sign.
  for (const Case &c : cases) {
    EXPECT_EQ(decimal_compare(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    EXPECT_EQ(decimal_compare(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
  }
}

TEST(DecimalHelpers, AddCarriesAcrossLengths) {
  struct Case {
    const char *acc, *add, *sum;
  } cases[] = {
      {"0", "1", "1"},
      {"999999", "1", "1000000"},
      {"999999999999", "1", "1000000000000"},
      {"1", "99999999999999999999", "100000000000000000000"},
      {"170141183460469231731687303715884105728", "170141183460469231731687303715884105727", kMaxText.c_str()},
      {"12345678", "87654322", "100000000"},
  };
  for (const Case &c : cases) {
    // decimal_add writes the sum over its first argument, so that buffer needs room for the
    // result, including a digit gained by a carry. The longest sum here is the 39 digits of
    // kMaxText plus the terminator.
    char acc[64];
    strcpy(acc, c.acc);
    decimal_add(acc, c.add);
    EXPECT_STREQ(acc, c.sum) << c.acc << " + " << c.add;
  }
}

// ---- text in -------------------------------------------------------------------

// The texts getString of a BigDecimal gives in exponent notation (unscaled
// value and scale as a database sent them), and texts that are left alone.
TEST(DecimalHelpers, PlainTextOfExponentNotation) {
  const struct {
    const char *text;
    const char *plain;  // nullptr: refused, the text stays as it is
  } cases[] = {
      {"0E-10", "0.0000000000"},
      {"1.000E-7", "0.0000001000"},
      {"-1.000E-7", "-0.0000001000"},
      {"1E-10", "0.0000000001"},
      {"1.2345E-7", "0.00000012345"},
      {"1E+3", "1000"},
      {"1.5E+3", "1500"},
      {"1.23456E+3", "1234.56"},
      {"1.0e-07", "0.00000010"},     // a double's text, lower case
      {"1.23e2", "123"},
      {"+2.5E0", "2.5"},
      {"0E+3", "0"},
      {"00.50E1", "5.0"},
      {"-9.99999999999999999999999999999999999999E+37", "-99999999999999999999999999999999999999.9"},
      {"1.2345678901234567890123456789012345678E-2", "0.012345678901234567890123456789012345678"},
      {"1E-1000001", nullptr},  // past any database's decimal
      {"1000", nullptr},
      {"0.0000000000", nullptr},
      {"NaN", nullptr},
      {"Infinity", nullptr},
      {"1E", nullptr},
      {"E5", nullptr},
      {".E5", nullptr},
      {"1E+", nullptr},
      {"1E5x", nullptr},
      {"1.2.3E4", nullptr},
      {"1E5 ", nullptr},
      {"", nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    // A value that no case produces, so a refused text that still changed the output would show.
    std::string out = "kept";
    const bool done = decimal_plain_text(c.text, strlen(c.text), out);
    if (!c.plain) {
      EXPECT_FALSE(done) << out;
      EXPECT_EQ(out, "kept");
    } else {
      EXPECT_TRUE(done);
      EXPECT_EQ(out, c.plain);
    }
  }
  std::string out;
  ASSERT_TRUE(decimal_plain_text("1E-100000", 9, out));
  // The point and the zero before it, then 100000 fraction digits, of which the last is the 1: 2 +
  // 100000 characters. This exponent is still written out, while 1E-1000001 in the table is
  // refused.
  EXPECT_EQ(out.size(), 100002u);
  EXPECT_EQ(out.substr(0, 4), "0.00");
  EXPECT_EQ(out.back(), '1');
  EXPECT_FALSE(decimal_plain_text(nullptr, 0, out));
}

TEST(StringToNumeric, ReadsDecimalText) {
  // Forty digits starting with 1 are about 1.2 x 10^39, beyond the limit of about 3.4 x 10^38. As
  // whole digits they are out of range; behind a point the final zero is dropped and the remaining
  // 39 fit.
  const std::string forty = "1234567890123456789012345678901234567890";
  const std::string long_fraction = "0." + forty;
  // 39 nines are already above 2^128 - 1, so only 38 of the 40 can be kept and the stored scale is
  // 38.
  const std::string nines = "0." + std::string(40, '9');
  // These two stand on either side of the largest scale, 127. 125 zeros and "15" are 127 fraction
  // digits and fit exactly; with one more zero the 5 would be digit 128, so it is cut and only the
  // 1 stays.
  const std::string frac127 = "0." + std::string(125, '0') + "15";
  const std::string frac128 = "0." + std::string(126, '0') + "15";
  const std::string max_point_nine = kMaxText + ".9";
  // scale0 is the initial scale handed to the call, and scale the one expected in the struct. The
  // first is added to the number of fraction digits kept: "12.5" with 2 gives digits 125 at scale
  // 1 + 2 = 3. For refused texts the last three fields are only placeholders.
  struct Case {
    std::string text;
    int scale0, rc;
    int sign, scale;
    std::string digits;
  } cases[] = {
      {"123.4500", 0, NUMERIC_OK, 1, 2, "12345"},
      {"-0.001", 0, NUMERIC_OK, 0, 3, "1"},
      {"1000", 0, NUMERIC_OK, 1, 0, "1000"},
      {"0", 0, NUMERIC_OK, 1, 0, "0"},
      {"-0", 0, NUMERIC_OK, 1, 0, "0"},
      {"-0.000", 0, NUMERIC_OK, 1, 0, "0"},
      {"+5", 0, NUMERIC_OK, 1, 0, "5"},
      {"010", 0, NUMERIC_OK, 1, 0, "10"},
      {"-007.50", 0, NUMERIC_OK, 0, 1, "75"},
      {"  42 \t", 0, NUMERIC_OK, 1, 0, "42"},
      {".5", 0, NUMERIC_OK, 1, 1, "5"},
      {"5.", 0, NUMERIC_OK, 1, 0, "5"},
      {kMaxText, 0, NUMERIC_OK, 1, 0, kMaxText},
      {"-" + kMaxText, 0, NUMERIC_OK, 0, 0, kMaxText},
      {"3.40282366920938463463374607431768211455", 0, NUMERIC_OK, 1, 38, kMaxText},
      {"0.00000000000000000000000000000000000001", 0, NUMERIC_OK, 1, 38, "1"},
      // the initial scale shifts the point
      {"1500", -2, NUMERIC_OK, 1, -2, "1500"},
      {"12.5", 2, NUMERIC_OK, 1, 3, "125"},
      // exponents
      {"1.5E-3", 0, NUMERIC_OK, 1, 4, "15"},
      {"1.500e3", 0, NUMERIC_OK, 1, 0, "1500"},
      {"1E+50", 0, NUMERIC_OK, 1, -12, ten_to(38)},
      {"-2e-2", 0, NUMERIC_OK, 0, 2, "2"},
      {"0e-999", 0, NUMERIC_OK, 1, 0, "0"},
      // fraction digits beyond what fits are cut toward zero, and say so
      {nines, 0, NUMERIC_FRACTION_TRUNCATED, 1, 38, std::string(38, '9')},
      {"-" + nines, 0, NUMERIC_FRACTION_TRUNCATED, 0, 38, std::string(38, '9')},
      {long_fraction, 0, NUMERIC_OK, 1, 39, forty.substr(0, 39)},  // its last digit is a trailing zero
      {max_point_nine, 0, NUMERIC_FRACTION_TRUNCATED, 1, 0, kMaxText},
      // 40 digits whose last one is a fraction digit: the 39 that are left fit.
      {"34028236692093846346337460743176821145.59", 0, NUMERIC_FRACTION_TRUNCATED, 1, 1, kMaxText},
      {"34028236692093846346337460743176821145.6", 0, NUMERIC_FRACTION_TRUNCATED, 1, 0,
       "34028236692093846346337460743176821145"},
      {frac127, 0, NUMERIC_OK, 1, 127, "15"},
      {frac128, 0, NUMERIC_FRACTION_TRUNCATED, 1, 127, "1"},
      {"1e-500", 0, NUMERIC_FRACTION_TRUNCATED, 1, 127, "0"},
      {"1." + std::string(1 << 20, '3'), 0, NUMERIC_FRACTION_TRUNCATED, 1, 38, "1" + std::string(38, '3')},
      {"1" + std::string(1 << 20, '0'), 0, NUMERIC_OUT_OF_RANGE, 0, 0, ""},
      {std::string(1 << 20, '0') + "7", 0, NUMERIC_OK, 1, 0, "7"},
      {"-1e-500", 0, NUMERIC_FRACTION_TRUNCATED, 1, 127, "0"},
      // whole digits beyond 2^128 - 1
      {"340282366920938463463374607431768211456", 0, NUMERIC_OUT_OF_RANGE, 0, 0, ""},
      {forty, 0, NUMERIC_OUT_OF_RANGE, 0, 0, ""},
      {forty + ".5", 0, NUMERIC_OUT_OF_RANGE, 0, 0, ""},
      {"1e500", 0, NUMERIC_OUT_OF_RANGE, 0, 0, ""},
      {"1e99999999999999999999", 0, NUMERIC_OUT_OF_RANGE, 0, 0, ""},
      {"NaN", 0, NUMERIC_OUT_OF_RANGE, 0, 0, ""},
      {"-Infinity", 0, NUMERIC_OUT_OF_RANGE, 0, 0, ""},
      {"inf", 0, NUMERIC_OUT_OF_RANGE, 0, 0, ""},
      // not numbers
      {"abc", 0, NUMERIC_NOT_A_NUMBER, 0, 0, ""},
      {"", 0, NUMERIC_NOT_A_NUMBER, 0, 0, ""},
      {"   ", 0, NUMERIC_NOT_A_NUMBER, 0, 0, ""},
      {"-", 0, NUMERIC_NOT_A_NUMBER, 0, 0, ""},
      {".", 0, NUMERIC_NOT_A_NUMBER, 0, 0, ""},
      {"1.2.3", 0, NUMERIC_NOT_A_NUMBER, 0, 0, ""},
      {"12a", 0, NUMERIC_NOT_A_NUMBER, 0, 0, ""},
      {"0x10", 0, NUMERIC_NOT_A_NUMBER, 0, 0, ""},
      {"1 2", 0, NUMERIC_NOT_A_NUMBER, 0, 0, ""},
      {"--1", 0, NUMERIC_NOT_A_NUMBER, 0, 0, ""},
      {"1e", 0, NUMERIC_NOT_A_NUMBER, 0, 0, ""},
      {"1e+", 0, NUMERIC_NOT_A_NUMBER, 0, 0, ""},
      {"e5", 0, NUMERIC_NOT_A_NUMBER, 0, 0, ""},
      {"1,5", 0, NUMERIC_NOT_A_NUMBER, 0, 0, ""},
      {"nan1", 0, NUMERIC_NOT_A_NUMBER, 0, 0, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("text \"" + c.text + "\" scale " + std::to_string(c.scale0));
    SQL_NUMERIC_STRUCT ns = poisoned();
    ASSERT_EQ(string_to_numeric(c.text.c_str(), &ns, 38, c.scale0), c.rc);
    // The refusal codes are the negative ones. Truncation is not among them: it is a success with
    // a warning, so its struct is checked in full like any other result.
    if (c.rc < 0) {
      EXPECT_TRUE(untouched(ns));
      continue;
    }
    // The precision is stored as given and does not limit the digits: kMaxText has 39 of them and
    // is accepted with 38.
    EXPECT_EQ(ns.precision, 38);
    EXPECT_EQ(ns.sign, c.sign);
    EXPECT_EQ(ns.scale, c.scale);
    // The magnitude is compared as text so that a failure prints readable digits.
    EXPECT_EQ(u128_text(val_of(ns)), c.digits);
  }
}

TEST(StringToNumeric, KeepsThePrecisionGivenSaturated) {
  struct Case {
    int given, stored;
  } cases[] = {{0, 0}, {1, 1}, {38, 38}, {255, 255}, {256, 255}, {100000, 255}, {-1, 0}};
  // The precision field is one unsigned byte, so values outside 0 to 255 are clamped to the nearer
  // end. A plain conversion would wrap them, turning 256 into 0 and -1 into 255.
  for (const Case &c : cases) {
    SQL_NUMERIC_STRUCT ns{};
    ASSERT_EQ(string_to_numeric("123456", &ns, c.given, 0), NUMERIC_OK);
    EXPECT_EQ(ns.precision, c.stored) << c.given;
    // 1.5 at scale 1 is exactly 15, so nothing is cut and the return code stays NUMERIC_OK
    // whatever the precision.
    ASSERT_EQ(double_to_numeric(1.5, &ns, c.given, 1), NUMERIC_OK);
    EXPECT_EQ(ns.precision, c.stored) << c.given;
  }
}

TEST(StringToNumeric, EveryScaleFromZeroTo38RoundTrips) {
  // The last digit is an 8 on purpose. A trailing fraction zero would be dropped on input, and the
  // stored scale would then be smaller than s.
  const std::string digits = "12345678901234567890123456789012345678";
  for (int s = 0; s <= 38; ++s) {
    std::string text = digits;
    if (s > 0) text.insert(text.size() - size_t(s), ".");
    // At scale 38 the point lands in front of all the digits. The output always has a digit before
    // the point, so the input needs the zero too for the texts to match.
    if (s == 38) text.insert(0, "0");
    SCOPED_TRACE(text);
    SQL_NUMERIC_STRUCT ns{};
    ASSERT_EQ(string_to_numeric(text.c_str(), &ns, 38, 0), NUMERIC_OK);
    EXPECT_EQ(ns.scale, s);
    EXPECT_EQ(u128_text(val_of(ns)), digits);
    EXPECT_EQ(to_text(ns), text);
  }
}

// ---- text out ----------------------------------------------------------------

TEST(NumericToString, WritesTheValue) {
  struct Case {
    u128 val;
    bool negative;
    int scale;
    std::string text;
  } cases[] = {
      {12345, false, 2, "123.45"},
      {12345, false, 7, "0.0012345"},
      {12345, false, 5, "0.12345"},
      {12345, false, -2, "1234500"},
      {12300, false, 2, "123"},
      {12340, false, 3, "12.34"},
      {5, true, 0, "-5"},
      {5, true, 1, "-0.5"},
      {0, false, 0, "0"},
      {0, true, 0, "0"},
      {0, false, 5, "0"},
      {0, true, -5, "0"},
      {kU128Max, false, 0, kMaxText},
      {kU128Max, true, 38, "-3.40282366920938463463374607431768211455"},
      {kU128Max, false, 39, "0.340282366920938463463374607431768211455"},
      {1, false, 127, "0." + std::string(126, '0') + "1"},
      {kU128Max, true, -128, "-" + kMaxText + std::string(128, '0')},
      {u128(1) << 127, false, 0, "170141183460469231731687303715884105728"},
  };
  // The structs come from make() and the expected texts are literals, so this checks the output
  // direction without string_to_numeric.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(to_text(make(c.val, c.negative, c.scale)), c.text);
  }
}

TEST(NumericToString, NeverWritesPastTheBufferItIsGiven) {
  const SQL_NUMERIC_STRUCT longest = make(kU128Max, true, -128);
  // The longest text there can be: a minus sign, the 39 digits of 2^128 - 1, the 128 zeros that
  // scale -128 adds, and the terminator, 169 bytes in all.
  const size_t need = 1 + 39 + 128 + 1;
  ASSERT_LE(need, NUMERIC_TEXT_SIZE);

  // Size 0: the buffer is NUMERIC_TEXT_SIZE bytes.
  std::vector<char> buf(NUMERIC_TEXT_SIZE + 8, '#');
  ASSERT_EQ(numeric_to_string(&longest, buf.data(), 0, nullptr), NUMERIC_OK);
  EXPECT_EQ(strlen(buf.data()) + 1, need);
  // Covers the rest of the declared size as well as the 8 guard bytes behind it: nothing after the
  // terminator may be written, not even padding.
  for (size_t i = need; i < buf.size(); ++i) EXPECT_EQ(buf[i], '#') << i;

  // An exact size fits; one byte less is refused and nothing is written.
  std::fill(buf.begin(), buf.end(), '#');
  EXPECT_EQ(numeric_to_string(&longest, buf.data(), int(need), nullptr), NUMERIC_OK);
  std::fill(buf.begin(), buf.end(), '#');
  EXPECT_EQ(numeric_to_string(&longest, buf.data(), int(need - 1), nullptr), NUMERIC_BAD_ARGUMENT);
  // Every byte must still be the filler, so a refusal may not leave a partial text or even a
  // terminator.
  EXPECT_EQ(std::count(buf.begin(), buf.end(), '#'), ptrdiff_t(buf.size()));
}

// ---- doubles and integers in -----------------------------------------------------

TEST(DoubleToNumeric, ScalesExactlyAndSaysWhenItCuts) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Here the caller fixes the scale, unlike with text, where the digits decide it: 0.1 at scale 30
  // is stored as 10^29, not as 1 at scale 1. Fraction digits that do not fit are cut with a
  // warning, but losing whole digits is an error: 1500 at scale -2 is 15, while 150 would need 1.5
  // and gives NUMERIC_SCALE_LOSS. A negative value cut to zero gets the plus sign.
  struct Case {
    double x;
    int scale, rc, sign;
    std::string digits;
  } cases[] = {
      {123.45, 2, NUMERIC_OK, 1, "12345"},
      {0.29, 2, NUMERIC_OK, 1, "29"},  // 0.29 x 100 is 28.999... as a double product
      {0.1, 30, NUMERIC_OK, 1, ten_to(29)},
      {1.239, 2, NUMERIC_FRACTION_TRUNCATED, 1, "123"},
      {-2.5, 0, NUMERIC_FRACTION_TRUNCATED, 0, "2"},
      {-0.5, 0, NUMERIC_FRACTION_TRUNCATED, 1, "0"},
      {1500, -2, NUMERIC_OK, 1, "15"},
      {150, -2, NUMERIC_SCALE_LOSS, 0, ""},
      {1500.5, -2, NUMERIC_SCALE_LOSS, 0, ""},
      {0.0, 0, NUMERIC_OK, 1, "0"},
      {-0.0, 3, NUMERIC_OK, 1, "0"},
      {1e38, 0, NUMERIC_OK, 1, ten_to(38)},
      {3.4e38, 0, NUMERIC_OK, 1, "34" + std::string(37, '0')},
      {1e20, 17, NUMERIC_OK, 1, ten_to(37)},
      {1e300, -290, NUMERIC_BAD_ARGUMENT, 0, ""},
      {1e300, -128, NUMERIC_OUT_OF_RANGE, 0, ""},
      {1e160, -128, NUMERIC_OK, 1, ten_to(32)},
      {3.5e38, 0, NUMERIC_OUT_OF_RANGE, 0, ""},
      {1e22, 17, NUMERIC_OUT_OF_RANGE, 0, ""},
      {std::numeric_limits<double>::max(), 0, NUMERIC_OUT_OF_RANGE, 0, ""},
      {1e-300, 0, NUMERIC_FRACTION_TRUNCATED, 1, "0"},
      {1e-100, 127, NUMERIC_OK, 1, ten_to(27)},
      {std::numeric_limits<double>::denorm_min(), 127, NUMERIC_FRACTION_TRUNCATED, 1, "0"},
      {nan, 0, NUMERIC_OUT_OF_RANGE, 0, ""},
      {inf, 0, NUMERIC_OUT_OF_RANGE, 0, ""},
      {-inf, 2, NUMERIC_OUT_OF_RANGE, 0, ""},
      {1.5, 128, NUMERIC_BAD_ARGUMENT, 0, ""},
      {1.5, -129, NUMERIC_BAD_ARGUMENT, 0, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " at scale " << c.scale);
    SQL_NUMERIC_STRUCT ns = poisoned();
    ASSERT_EQ(double_to_numeric(c.x, &ns, 20, c.scale), c.rc);
    // Only these two codes come with a filled struct. After all the others it must still hold the
    // poison pattern.
    if (c.rc != NUMERIC_OK && c.rc != NUMERIC_FRACTION_TRUNCATED) {
      EXPECT_TRUE(untouched(ns));
      continue;
    }
    EXPECT_EQ(ns.precision, 20);
    EXPECT_EQ(ns.scale, c.scale);
    EXPECT_EQ(ns.sign, c.sign);
    EXPECT_EQ(u128_text(val_of(ns)), c.digits);
  }
}

TEST(IntToNumeric, EveryIntegerAtEveryScale) {
  const int values[] = {0, 1, -1, 7, 12345, -12345, 1500, INT_MAX, INT_MIN};
  for (int v : values) {
    for (int s = -10; s <= 40; ++s) {
      SCOPED_TRACE(testing::Message() << v << " at scale " << s);
      // Widened before the negation, since -INT_MIN does not fit an int and would be undefined.
      const u128 mag = v < 0 ? u128(-(long long)v) : u128(v);
      int rc = NUMERIC_OK;
      u128 expected = mag;
      // The reference works step by step in 128 bits, and at most one of the two loops runs for a
      // given s. This one checks before it multiplies: 7 reaches 7 x 10^37 at scale 37, which is
      // above kU128Max / 10, so scale 38 is out of range. Zero fits at every scale.
      for (int i = 0; i < s; ++i) {
        if (expected > kU128Max / 10) {
          rc = NUMERIC_OUT_OF_RANGE;
          break;
        }
        expected *= 10;
      }
      for (int i = 0; i < -s; ++i) {
        // One nonzero digit dropped is enough, and the code stays set for the remaining steps.
        // 1500 passes at scale -2 as 15, but at -3 the 5 would be lost.
        if (expected % 10) rc = NUMERIC_SCALE_LOSS;
        expected /= 10;
      }
      SQL_NUMERIC_STRUCT ns = poisoned();
      ASSERT_EQ(int_to_numeric(v, &ns, 10, s), rc);
      if (rc != NUMERIC_OK) {
        EXPECT_TRUE(untouched(ns));
        continue;
      }
      EXPECT_EQ(u128_text(val_of(ns)), u128_text(expected));
      EXPECT_EQ(ns.sign, v < 0 ? 0 : 1);
      EXPECT_EQ(ns.scale, s);
      double back = 0;
      ASSERT_EQ(numeric_to_double(&ns, &back), NUMERIC_OK);
      // Exact comparison is right here, because a double holds every 32-bit int exactly and the
      // scale was applied without loss.
      EXPECT_EQ(back, double(v));
    }
  }
}

// ---- doubles out -------------------------------------------------------------------

TEST(NumericToDouble, GivesTheNearestDouble) {
  struct Case {
    u128 val;
    bool negative;
    int scale;
    double expected;
  } cases[] = {
      {12345, false, 2, 123.45},
      {12345, true, 2, -123.45},
      {1, false, 1, 0.1},
      {3, false, 1, 0.3},
      {0, true, 0, 0.0},
      {kU128Max, false, 0, 340282366920938463463374607431768211455.0},
      {kU128Max, false, 38, 3.40282366920938463463374607431768211455},
      {1, false, 127, 1e-127},
      {7, false, -128, 7e128},
      {kU128Max, true, -128, -3.40282366920938463463374607431768211455e166},
  };
  for (const Case &c : cases) {
    // No case expects -1, so an output that was never written would fail the comparison.
    double d = -1;
    const SQL_NUMERIC_STRUCT ns = make(c.val, c.negative, c.scale);
    ASSERT_EQ(numeric_to_double(&ns, &d), NUMERIC_OK);
    // Compared for equality with no tolerance: each literal is itself rounded to a double, and the
    // conversion must land on the same one. For the negative zero case the comparison accepts 0.0
    // and -0.0 alike.
    EXPECT_EQ(d, c.expected) << ref_text(c.val, c.negative, c.scale);
  }
}

TEST(NumericConversions, NullArgumentsAreRefused) {
  // Zeroed and therefore a valid number, so the calls that pass it can only be refused for their
  // other argument, the null one.
  SQL_NUMERIC_STRUCT ns{};
  char text[NUMERIC_TEXT_SIZE];
  double d;
  EXPECT_EQ(string_to_numeric(nullptr, &ns, 0, 0), NUMERIC_BAD_ARGUMENT);
  EXPECT_EQ(string_to_numeric("1", nullptr, 0, 0), NUMERIC_BAD_ARGUMENT);
  EXPECT_EQ(numeric_to_string(nullptr, text, 0, nullptr), NUMERIC_BAD_ARGUMENT);
  EXPECT_EQ(numeric_to_string(&ns, nullptr, 0, nullptr), NUMERIC_BAD_ARGUMENT);
  EXPECT_EQ(double_to_numeric(1.0, nullptr, 0, 0), NUMERIC_BAD_ARGUMENT);
  EXPECT_EQ(int_to_numeric(1, nullptr, 0, 0), NUMERIC_BAD_ARGUMENT);
  EXPECT_EQ(numeric_to_double(nullptr, &d), NUMERIC_BAD_ARGUMENT);
  EXPECT_EQ(numeric_to_double(&ns, nullptr), NUMERIC_BAD_ARGUMENT);
}

// ---- random round trips against the 128-bit reference -------------------------------

u128 random_u128(std::mt19937_64 &rng) {
  // The width is drawn first, from 0 to 128 bits, so short numbers turn up as often as long ones.
  // Drawing all 128 bits evenly would hardly ever give a small value.
  const int bits = int(rng() % 129);
  u128 v = (u128(rng()) << 64) | rng();
  // Width 128 has to be handled apart, because shifting a 128-bit value by 128 is undefined.
  return bits == 0 ? 0 : bits == 128 ? v : v & ((u128(1) << bits) - 1);
}

TEST(NumericRoundTrip, StructToTextAndBack) {
  // Fixed seeds here and below, so that a failing round comes back on the next run.
  std::mt19937_64 rng(20261218);
  for (int i = 0; i < 20000; ++i) {
    const u128 v = random_u128(rng);
    const bool negative = rng() & 1;
    // -128 to 127, the whole range of the signed byte that holds the scale.
    const int scale = int(rng() % 256) - 128;
    const std::string expected = ref_text(v, negative, scale);
    SCOPED_TRACE(expected + " scale " + std::to_string(scale));
    const SQL_NUMERIC_STRUCT ns = make(v, negative, scale);
    ASSERT_EQ(to_text(ns), expected);

    // Back: the same value, with trailing fraction zeros dropped and a
    // negative scale written out as zeros (refused where that overflows).
    SQL_NUMERIC_STRUCT back{};
    const int rc = string_to_numeric(expected.c_str(), &back, 38, 0);
    std::optional<u128> whole = v;
    // Works out the whole number that the text spells when the scale is negative, one factor of
    // ten at a time, and becomes empty once that passes 2^128 - 1. 4 at scale -38 would be 4 x
    // 10^38 and has to be refused. For a scale of 0 or more the loop does not run, and the text
    // always fits.
    for (int k = 0; whole && k < -scale; ++k) whole = *whole > kU128Max / 10 ? std::nullopt : std::optional(*whole * 10);
    if (!whole) {
      ASSERT_EQ(rc, NUMERIC_OUT_OF_RANGE);
      continue;
    }
    ASSERT_EQ(rc, NUMERIC_OK);
    // The texts are compared and not the structs, since the same value may come back with another
    // scale: 12300 at scale 2 is written as 123 and read as 123 at scale 0.
    EXPECT_EQ(to_text(back), expected);
    EXPECT_EQ(back.sign, negative && v != 0 ? 0 : 1);
  }
}

TEST(NumericRoundTrip, RandomTextAgainstReference) {
  std::mt19937_64 rng(4242);
  for (int i = 0; i < 20000; ++i) {
    // Up to 45 digits with leading zeros and a point anywhere.
    const int ndigits = 1 + int(rng() % 45);
    std::string digits;
    for (int k = 0; k < ndigits; ++k) digits.push_back(char('0' + rng() % 10));
    // Runs from 0, no point at all, to ndigits, which puts the point before the first digit as in
    // "-.123". At most 45 fraction digits keep the scale far below its limit of 127, so only the
    // size of the magnitude can force a cut.
    const int point = int(rng() % (ndigits + 1));  // digits after the point
    const bool negative = rng() & 1;
    std::string text = (negative ? "-" : "") + digits;
    if (point > 0) text.insert(text.size() - size_t(point), ".");
    SCOPED_TRACE(text);

    // Reference rule: leading zeros and trailing fraction zeros go; while the
    // digits exceed 2^128 - 1, fraction digits are cut; whole digits never.
    std::string ref = digits;
    int scale = point;
    while (scale > 0 && ref.back() == '0') ref.pop_back(), --scale;
    // For a string of zeros, or one already emptied, the search returns npos; min() turns that
    // into the full length, so the whole string goes and the next line makes it "0".
    ref.erase(0, std::min(ref.find_first_not_of('0'), ref.size()));
    if (ref.empty()) ref = "0", scale = 0;
    bool cut = false;
    // Drops fraction digits one by one until the rest fits. Zeros that become last through the cut
    // are kept, so the expected scale still counts them. At scale 0 the loop stops even if the
    // number is too big, and that is the out-of-range case below.
    while (!parse_u128(ref) && scale > 0) {
      cut = cut || ref.back() != '0';
      ref.pop_back(), --scale;
    }
    SQL_NUMERIC_STRUCT ns = poisoned();
    const int rc = string_to_numeric(text.c_str(), &ns, 38, 0);
    const std::optional<u128> v = parse_u128(ref);
    if (!v) {
      ASSERT_EQ(rc, NUMERIC_OUT_OF_RANGE);
      EXPECT_TRUE(untouched(ns));
      continue;
    }
    ASSERT_EQ(rc, cut ? NUMERIC_FRACTION_TRUNCATED : NUMERIC_OK);
    EXPECT_EQ(ns.scale, scale);
    EXPECT_TRUE(val_of(ns) == *v) << u128_text(val_of(ns)) << " != " << ref;
    // A minus sign survives only on a nonzero result; a value that is zero, or was cut to zero, is
    // stored as plus.
    EXPECT_EQ(ns.sign, negative && *v != 0 ? 0 : 1);
    // Both sides drop trailing fraction zeros, so they agree even where the cut left some in the
    // struct.
    EXPECT_EQ(to_text(ns), ref_text(*v, negative, scale));
  }
}

TEST(NumericRoundTrip, IntegersAndDoubles) {
  std::mt19937_64 rng(77);
  for (int i = 0; i < 20000; ++i) {
    // Going through uint32_t spreads the values over the full int range, negative ones included.
    const int v = int(uint32_t(rng()));
    // 29 is the highest scale at which any int fits: 2^31 x 10^29 is about 2.1 x 10^38, while one
    // more factor of ten would pass 2^128. That is why the call below must succeed every time.
    const int scale = int(rng() % 30);
    SQL_NUMERIC_STRUCT ns{};
    ASSERT_EQ(int_to_numeric(v, &ns, 10, scale), NUMERIC_OK);
    double d = 0;
    ASSERT_EQ(numeric_to_double(&ns, &d), NUMERIC_OK);
    ASSERT_EQ(d, double(v)) << v << " at scale " << scale;
  }
  for (int i = 0; i < 20000; ++i) {
    // Doubles of every magnitude from 1e-30 to 1e38.
    const double x = (rng() & 1 ? -1 : 1) * std::ldexp(double(rng() >> 11), int(rng() % 230) - 152);
    const int scale = int(rng() % 40);
    SCOPED_TRACE(testing::Message() << x << " at scale " << scale);
    SQL_NUMERIC_STRUCT ns{};
    const int rc = double_to_numeric(x, &ns, 38, scale);
    if (rc == NUMERIC_OUT_OF_RANGE) {
      // An out-of-range answer is accepted only if the scaled value really is that big. The bound
      // is a little under 2^128, about 3.403 x 10^38, to leave room for rounding in the product.
      ASSERT_GT(std::fabs(x) * std::pow(10.0L, scale), 3.4e38L);
      continue;
    }
    double back = 0;
    ASSERT_EQ(numeric_to_double(&ns, &back), NUMERIC_OK);
    if (rc == NUMERIC_OK) {
      // NUMERIC_OK says that no digit was cut, so reading the value back must give the very same
      // double, not just a close one.
      ASSERT_EQ(back, x);
      continue;
    }
    ASSERT_EQ(rc, NUMERIC_FRACTION_TRUNCATED);
    // A cut value is the shortest text of x with its tail removed.
    char buf[512];
    *std::to_chars(buf, buf + sizeof buf - 1, std::fabs(x), std::chars_format::fixed).ptr = 0;
    std::string text = to_text(ns);
    // The reference text is made from the absolute value, so the sign is taken off here and
    // checked separately at the end.
    if (text[0] == '-') text.erase(0, 1);
    // A prefix test works although to_text drops trailing zeros: 1.2003 cut to three places is
    // written as 1.2, which the full text still starts with. A value cut to nothing gives "0", the
    // start of "0.00...".
    EXPECT_EQ(std::string(buf).compare(0, text.size(), text), 0) << buf << " vs " << text;
    // The full text would mean that nothing was lost, and then the truncation code would be wrong.
    EXPECT_NE(text, buf);
    // A result cut down to zero has lost its sign, so there is nothing to compare it with.
    if (text != "0") EXPECT_EQ(ns.sign, x < 0 ? 0 : 1);
  }
}

}  // namespace
