// SQL_NUMERIC_STRUCT conversions over decimal digit strings.
//
// A value on its way into a struct is held as a decimal: its digits without
// leading zeros ("0" for zero), a sign and a scale (value = digits x
// 10^-scale). It is brought to the scale the struct gets, checked against
// 2^128 - 1 and written bit by bit: from 2^127 down, each power of two that
// is not larger than the remaining digits is subtracted and its bit set. On
// the way out, the decimal texts of the set bits are added up.
#include "convert/numeric.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>

namespace {

// Decimal texts of 2^0 .. 2^127, made by doubling at compile time.
struct pow2_texts {
  char text[128][40];
  unsigned char len[128];
  constexpr std::string_view operator[](int k) const { return {text[k], len[k]}; }
};

constexpr pow2_texts make_pow2_texts() {
  pow2_texts t{};
  unsigned char digits[40] = {1};  // least significant first
  int len = 1;
  for (int k = 0; k < 128; ++k) {
    for (int i = 0; i < len; ++i) t.text[k][i] = char('0' + digits[len - 1 - i]);
    t.text[k][len] = 0;
    t.len[k] = (unsigned char)len;
    int carry = 0;
    for (int i = 0; i < len; ++i) {
      int v = digits[i] * 2 + carry;
      digits[i] = (unsigned char)(v % 10);
      carry = v / 10;
    }
    if (carry) digits[len++] = (unsigned char)carry;
  }
  return t;
}

constexpr pow2_texts kPow2 = make_pow2_texts();
static_assert(kPow2[127] == "170141183460469231731687303715884105728");

constexpr char kMax[] = "340282366920938463463374607431768211455";  // 2^128 - 1
constexpr size_t kMaxDigits = sizeof kMax - 1;
constexpr long long kMinScale = -128, kMaxScale = 127;

struct decimal {
  std::string digits = "0";  // no leading zeros
  bool negative = false;
  long long scale = 0;       // value = digits x 10^-scale
  bool zero() const { return digits == "0"; }
};

bool fits(const std::string &d) {
  return d.size() < kMaxDigits || (d.size() == kMaxDigits && decimal_compare(d.c_str(), kMax) <= 0);
}

// a -= b for unsigned integer texts with a >= b; leading zeros dropped.
void decimal_subtract(std::string &a, std::string_view b) {
  const size_t lb = b.size();
  int borrow = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const size_t pos = a.size() - 1 - i;
    int v = (a[pos] - '0') - borrow - (i < lb ? b[lb - 1 - i] - '0' : 0);
    borrow = v < 0;
    a[pos] = char('0' + (v < 0 ? v + 10 : v));
  }
  const size_t nz = a.find_first_not_of('0');
  a.erase(0, nz == std::string::npos ? a.size() - 1 : nz);
}

// Removes the last n digits; true when one of them was not zero.
bool drop_digits(decimal &d, long long n) {
  if (n <= 0) return false;
  if (size_t(n) >= d.digits.size()) {
    const bool lost = !d.zero();
    d.digits = "0";
    return lost;
  }
  const size_t keep = d.digits.size() - size_t(n);
  const bool lost = d.digits.find_first_not_of('0', keep) != std::string::npos;
  d.digits.resize(keep);
  return lost;
}

void store(const decimal &d, int precision, SQL_NUMERIC_STRUCT *ns) {
  SQL_NUMERIC_STRUCT out{};
  out.precision = SQLCHAR(std::clamp(precision, 0, 255));
  out.scale = SQLSCHAR(d.scale);
  out.sign = (d.negative && !d.zero()) ? 0 : 1;
  std::string rest = d.digits;
  for (int k = 127; k >= 0 && rest != "0"; --k) {
    const int c = decimal_compare(rest.c_str(), kPow2.text[k]);
    if (c < 0) continue;
    out.val[k / 8] |= SQLCHAR(1u << (k % 8));
    if (c == 0) break;
    decimal_subtract(rest, kPow2[k]);
  }
  *ns = out;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool is_word(std::string_view s, std::string_view word) {
  return s.size() == word.size() && std::equal(s.begin(), s.end(), word.begin(), [](char a, char b) {
           return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b;
         });
}

// Reads decimal text: blanks, sign, digits with one optional point, an
// optional exponent, blanks. Trailing zeros after the point are dropped;
// d.scale = scale0 + fraction digits - exponent.
int parse_decimal(const char *text, long long scale0, decimal &d) {
  const char *p = text;
  while (is_blank(*p)) ++p;
  const char *end = p + strlen(p);
  while (end > p && is_blank(end[-1])) --end;
  d.negative = false;
  if (p < end && (*p == '+' || *p == '-')) d.negative = *p++ == '-';
  const std::string_view body(p, size_t(end - p));
  if (is_word(body, "nan") || is_word(body, "inf") || is_word(body, "infinity")) return NUMERIC_OUT_OF_RANGE;

  constexpr long long kExpCap = 1000000000;  // beyond any scale the struct can hold
  std::string digits;
  long long frac = 0, exponent = 0;
  bool point = false, any_digit = false;
  for (; p < end; ++p) {
    if (*p >= '0' && *p <= '9') {
      any_digit = true;
      if (point) ++frac;
      if (*p != '0' || !digits.empty()) digits.push_back(*p);
    } else if (*p == '.' && !point) {
      point = true;
    } else if ((*p == 'e' || *p == 'E') && any_digit) {
      ++p;
      bool negexp = false;
      if (p < end && (*p == '+' || *p == '-')) negexp = *p++ == '-';
      if (p == end) return NUMERIC_NOT_A_NUMBER;
      for (; p < end; ++p) {
        if (*p < '0' || *p > '9') return NUMERIC_NOT_A_NUMBER;
        exponent = std::min(kExpCap, exponent * 10 + (*p - '0'));
      }
      if (negexp) exponent = -exponent;
      break;
    } else {
      return NUMERIC_NOT_A_NUMBER;
    }
  }
  if (!any_digit) return NUMERIC_NOT_A_NUMBER;

  // Zeros after the point that end the text carry no value.
  size_t keep = digits.size();
  while (frac > 0 && keep > 0 && digits[keep - 1] == '0') --keep, --frac;
  digits.resize(keep);
  if (digits.empty()) {
    d.digits = "0";
    d.scale = scale0;
  } else {
    d.digits = std::move(digits);
    d.scale = scale0 + frac - exponent;
  }
  return NUMERIC_OK;
}

// Brings d to scale S exactly, or cut toward zero where S is positive.
int rescale(decimal &d, long long S) {
  bool cut = false;
  if (!d.zero()) {
    if (S > d.scale) {
      const long long n = S - d.scale;
      if (d.digits.size() + size_t(n) > kMaxDigits) return NUMERIC_OUT_OF_RANGE;
      d.digits.append(size_t(n), '0');
    } else if (drop_digits(d, d.scale - S)) {
      if (S < 0) return NUMERIC_SCALE_LOSS;
      cut = true;
    }
    if (!fits(d.digits)) return NUMERIC_OUT_OF_RANGE;
  }
  d.scale = S;
  return cut ? NUMERIC_FRACTION_TRUNCATED : NUMERIC_OK;
}

int string_to_numeric_impl(const char *text, SQL_NUMERIC_STRUCT *ns, int precision, int scale0) {
  decimal d;
  if (int rc = parse_decimal(text, scale0, d)) return rc;
  const long long low = std::max(kMinScale, std::min(0LL, (long long)scale0));
  if (d.zero()) {
    d.scale = std::clamp(d.scale, kMinScale, kMaxScale);
    store(d, precision, ns);
    return NUMERIC_OK;
  }
  // An exponent's negative scale: zeros appended while they fit.
  while (d.scale < low) {
    d.digits.push_back('0');
    if (!fits(d.digits)) {
      d.digits.pop_back();
      break;
    }
    ++d.scale;
  }
  if (d.scale < kMinScale) return NUMERIC_OUT_OF_RANGE;
  bool cut = false;
  if (d.scale > kMaxScale) {
    cut = drop_digits(d, d.scale - kMaxScale);
    d.scale = kMaxScale;
  }
  if (!fits(d.digits)) {
    // Only fraction digits may go; the whole part must fit as it is.
    const long long whole = (long long)d.digits.size() - std::max(0LL, d.scale);
    if (whole > (long long)kMaxDigits) return NUMERIC_OUT_OF_RANGE;
    long long excess = (long long)d.digits.size() - (long long)kMaxDigits;
    if (excess > 0) {
      cut = drop_digits(d, excess) || cut;
      d.scale -= excess;
    }
    if (!fits(d.digits) && d.scale > 0) {
      cut = drop_digits(d, 1) || cut;
      d.scale -= 1;
    }
    if (!fits(d.digits)) return NUMERIC_OUT_OF_RANGE;
  }
  store(d, precision, ns);
  return cut ? NUMERIC_FRACTION_TRUNCATED : NUMERIC_OK;
}

int double_to_numeric_impl(double value, SQL_NUMERIC_STRUCT *ns, int precision, int scale) {
  if (!std::isfinite(value)) return NUMERIC_OUT_OF_RANGE;
  // The shortest text that reads back as this double: the digits it stands for.
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf - 1, value, std::chars_format::scientific);
  *res.ptr = 0;
  decimal d;
  if (parse_decimal(buf, 0, d) != NUMERIC_OK) return NUMERIC_OUT_OF_RANGE;
  const int rc = rescale(d, scale);
  if (rc == NUMERIC_OK || rc == NUMERIC_FRACTION_TRUNCATED) store(d, precision, ns);
  return rc;
}

}  // namespace

int decimal_compare(const char *a, const char *b) {
  const char *pa = strchr(a, '.'), *pb = strchr(b, '.');
  const size_t ia = pa ? size_t(pa - a) : strlen(a), ib = pb ? size_t(pb - b) : strlen(b);
  if (ia != ib) return ia < ib ? -1 : 1;
  if (int c = memcmp(a, b, ia)) return c < 0 ? -1 : 1;
  const char *fa = pa ? pa + 1 : "", *fb = pb ? pb + 1 : "";
  const size_t la = strlen(fa), lb = strlen(fb);
  for (size_t i = 0; i < std::max(la, lb); ++i) {
    const char ca = i < la ? fa[i] : '0', cb = i < lb ? fb[i] : '0';
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return 0;
}

void decimal_add(char *acc, const char *add) {
  const size_t la = strlen(acc), lb = strlen(add);
  if (la <= 6 && lb <= 6) {
    const long sum = strtol(acc, nullptr, 10) + strtol(add, nullptr, 10);
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, sum);
    memcpy(acc, buf, size_t(res.ptr - buf));
    acc[res.ptr - buf] = 0;
    return;
  }
  // Right-align the accumulator in n + 1 places, then add from the right.
  const size_t n = std::max(la, lb);
  memmove(acc + (n + 1 - la), acc, la);
  memset(acc, '0', n + 1 - la);
  int carry = 0;
  for (size_t i = 0; i <= n; ++i) {
    const size_t pos = n - i;
    int v = (acc[pos] - '0') + (i < lb ? add[lb - 1 - i] - '0' : 0) + carry;
    carry = v >= 10;
    acc[pos] = char('0' + v % 10);
  }
  acc[n + 1] = 0;
  if (acc[0] == '0') memmove(acc, acc + 1, n + 1);
}

STVN_EXPORT int string_to_numeric(const char *text, SQL_NUMERIC_STRUCT *ns, int precision, int scale) {
  if (!text || !ns) return NUMERIC_BAD_ARGUMENT;
  try {
    return string_to_numeric_impl(text, ns, precision, scale);
  } catch (...) {
    return NUMERIC_NO_MEMORY;
  }
}

STVN_EXPORT int numeric_to_string(const SQL_NUMERIC_STRUCT *ns, char *text, int text_size, stmt_handle *) {
  if (!ns || !text) return NUMERIC_BAD_ARGUMENT;
  char digits[kMaxDigits + 2] = "0";
  for (int k = 0; k < 128; ++k)
    if (ns->val[k / 8] & (1u << (k % 8))) decimal_add(digits, kPow2.text[k]);

  char out[NUMERIC_TEXT_SIZE];
  size_t len = 0;
  auto put = [&](char c, size_t count = 1) { memset(out + len, c, count), len += count; };
  auto put_text = [&](const char *s, size_t count) { memcpy(out + len, s, count), len += count; };
  const size_t n = strlen(digits);
  const int s = ns->scale;
  if (strcmp(digits, "0") == 0) {
    put('0');
  } else {
    if (ns->sign == 0) put('-');
    if (s <= 0) {
      put_text(digits, n);
      if (s < 0) put('0', size_t(-s));
    } else {
      if (size_t(s) < n) {
        put_text(digits, n - size_t(s));
        put('.');
        put_text(digits + n - size_t(s), size_t(s));
      } else {
        put_text("0.", 2);
        put('0', size_t(s) - n);
        put_text(digits, n);
      }
      while (out[len - 1] == '0') --len;
      if (out[len - 1] == '.') --len;
    }
  }
  const size_t cap = text_size > 0 ? size_t(text_size) : NUMERIC_TEXT_SIZE;
  if (len + 1 > cap) return NUMERIC_BAD_ARGUMENT;
  memcpy(text, out, len);
  text[len] = 0;
  return NUMERIC_OK;
}

STVN_EXPORT int double_to_numeric(double value, SQL_NUMERIC_STRUCT *ns, int precision, int scale) {
  if (!ns || scale < kMinScale || scale > kMaxScale) return NUMERIC_BAD_ARGUMENT;
  try {
    return double_to_numeric_impl(value, ns, precision, scale);
  } catch (...) {
    return NUMERIC_NO_MEMORY;
  }
}

STVN_EXPORT int int_to_numeric(int value, SQL_NUMERIC_STRUCT *ns, int precision, int scale) {
  return double_to_numeric(double(value), ns, precision, scale);
}

int numeric_to_double(const SQL_NUMERIC_STRUCT *ns, double *out) {
  if (!ns || !out) return NUMERIC_BAD_ARGUMENT;
  char text[NUMERIC_TEXT_SIZE];
  numeric_to_string(ns, text, sizeof text, nullptr);
  double v = 0;
  std::from_chars(text, text + strlen(text), v);
  *out = v;
  return NUMERIC_OK;
}

bool decimal_plain_text(const char *text, size_t n, std::string &out) {
  if (!text) return false;
  size_t k = 0;
  const bool negative = k < n && text[k] == '-';
  if (k < n && (text[k] == '-' || text[k] == '+')) ++k;
  std::string digits;
  long long fraction = 0;  // digits after the point
  bool point = false;
  for (; k < n; ++k) {
    const char c = text[k];
    if (c >= '0' && c <= '9') {
      digits += c;
      if (point) ++fraction;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits.empty() || k == n || (text[k] != 'e' && text[k] != 'E')) return false;
  ++k;
  const bool down = k < n && text[k] == '-';
  if (k < n && (text[k] == '-' || text[k] == '+')) ++k;
  if (k == n) return false;
  constexpr long long kMaxExponent = 1000000;
  long long exponent = 0;
  for (; k < n; ++k) {
    if (text[k] < '0' || text[k] > '9') return false;
    exponent = exponent * 10 + (text[k] - '0');
    if (exponent > kMaxExponent) return false;
  }
  // value = digits x 10^-scale
  const long long scale = fraction + (down ? exponent : -exponent);
  const size_t len = digits.size();
  std::string plain;
  if (negative) plain += '-';
  if (scale <= 0) {
    const size_t lead = std::min(digits.find_first_not_of('0'), len);
    if (lead == len) {
      plain += '0';  // a zero has no whole digits to scale up
    } else {
      plain.append(digits, lead, std::string::npos);
      plain.append(static_cast<size_t>(-scale), '0');
    }
  } else if (static_cast<size_t>(scale) >= len) {
    plain += "0.";
    plain.append(static_cast<size_t>(scale) - len, '0');
    plain += digits;
  } else {
    const size_t whole = len - static_cast<size_t>(scale);
    const size_t lead = std::min(digits.find_first_not_of('0'), whole - 1);
    plain.append(digits, lead, whole - lead);
    plain += '.';
    plain.append(digits, whole, std::string::npos);
  }
  out = std::move(plain);
  return true;
}
