/*
 * Turns text into integers, doubles, booleans, bytes, dates, times and GUIDs, and writes
 * floating-point numbers and GUIDs back as text. The parsers drop spaces and tabs at both ends and
 * must then use up the whole text, so "12x" is refused rather than read as 12. Date and time
 * parsing moves one cursor through small field readers, which lets a timestamp run the date reader
 * and the time reader over the same view. A caller must test the result before using the output,
 * because some parsers write to it before their last check fails.
 */
#include "convert/parameters_text.h"

#include "base/text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

std::string_view trim(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  return t;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads exactly `count` digits at `pos`.
bool digits(std::string_view t, size_t &pos, size_t count, int &out) {
  // The cursor moves only on success, while `out` may already be overwritten when a later
  // character is not a digit.
  if (pos + count > t.size()) return false;
  out = 0;
  for (size_t i = 0; i < count; ++i) {
    if (!is_digit(t[pos + i])) return false;
    out = out * 10 + (t[pos + i] - '0');
  }
  pos += count;
  return true;
}

bool date_part(std::string_view t, size_t &pos, SQL_DATE_STRUCT &d) {
  int y, m, day;
  // The size test must come before `t[pos++]`, since the text can end right after the digits.
  if (!digits(t, pos, 4, y) || pos >= t.size() || t[pos++] != '-') return false;
  if (!digits(t, pos, 2, m) || pos >= t.size() || t[pos++] != '-') return false;
  if (!digits(t, pos, 2, day) || !valid_date(y, m, day)) return false;
  d.year = static_cast<SQLSMALLINT>(y);
  d.month = static_cast<SQLUSMALLINT>(m);
  d.day = static_cast<SQLUSMALLINT>(day);
  return true;
}

bool time_part(std::string_view t, size_t &pos, SQL_TIME_STRUCT &tm, SQLUINTEGER &nanos) {
  int h, mi, s;
  if (!digits(t, pos, 2, h) || pos >= t.size() || t[pos++] != ':') return false;
  if (!digits(t, pos, 2, mi) || pos >= t.size() || t[pos++] != ':') return false;
  if (!digits(t, pos, 2, s) || !valid_time(h, mi, s)) return false;
  nanos = 0;
  if (pos < t.size() && t[pos] == '.') {
    ++pos;
    // Weight of the first fraction digit in nanoseconds, divided by ten per digit: ".123" gives
    // 100000000 + 20000000 + 3000000 = 123000000. A tenth digit is refused even when it is zero,
    // and so is a point with no digit after it.
    SQLUINTEGER scale = 100000000;
    size_t n = 0;
    for (; pos < t.size() && is_digit(t[pos]); ++pos, ++n) {
      if (n >= 9) return false;
      nanos += static_cast<SQLUINTEGER>(t[pos] - '0') * scale;
      scale /= 10;
    }
    if (n == 0) return false;
  }
  tm.hour = static_cast<SQLUSMALLINT>(h);
  tm.minute = static_cast<SQLUSMALLINT>(mi);
  tm.second = static_cast<SQLUSMALLINT>(s);
  return true;
}

}  // namespace

bool utf8_valid(const char *s, size_t n) { return utf8_invalid_at(s, n) == SIZE_MAX; }

bool parse_int64(std::string_view text, long long &out) {
  std::string_view t = trim(text);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return false;
  // from_chars takes no leading '+', hence the removal above. A value beyond 64 bits comes back as
  // an error in `ec`.
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out, 10);
  return ec == std::errc() && end == t.data() + t.size();
}

// Checks the form only and copies the text without converting it, so digits and exponent stay as
// written; `out` is untouched on false. "5." and ".5" pass, a lone "." does not.
bool decimal_text(std::string_view text, std::string &out) {
  std::string_view t = trim(text);
  size_t i = 0, whole = 0, fraction = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  for (; i < t.size() && is_digit(t[i]); ++i) ++whole;
  if (i < t.size() && t[i] == '.')
    for (++i; i < t.size() && is_digit(t[i]); ++i) ++fraction;
  if (whole + fraction == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    size_t exp = 0;
    for (; i < t.size() && is_digit(t[i]); ++i) ++exp;
    // The limit counts exponent digits, not their value: leading zeros count too.
    if (exp == 0 || exp > 9) return false;
  }
  if (i != t.size()) return false;
  if (t.front() == '+') t.remove_prefix(1);
  out.assign(t);
  return true;
}

bool parse_double(std::string_view text, double &out) {
  std::string d;
  // This check keeps out "nan" and "inf", which from_chars would accept, and removes the '+' it
  // would refuse.
  if (!decimal_text(text, d)) return false;
  const auto [end, ec] = std::from_chars(d.data(), d.data() + d.size(), out);
  return ec == std::errc() && end == d.data() + d.size() && std::isfinite(out);
}

bool parse_bool(std::string_view text, bool &out) {
  std::string_view t = trim(text);
  auto equals = [&](const char *word) {
    if (t.size() != strlen(word)) return false;
    for (size_t i = 0; i < t.size(); ++i)
      if ((t[i] | 0x20) != word[i]) return false;
    return true;
  };
  if (equals("true")) return out = true, true;
  if (equals("false")) return out = false, true;
  // Otherwise an integer decides: "0" is false, and any other value, such as "-1" or "2", is true.
  long long v;
  if (!parse_int64(t, v)) return false;
  out = v != 0;
  return true;
}

bool hex_to_bytes(std::string_view text, std::string &out) {
  std::string_view t = trim(text);
  if (t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) t.remove_prefix(2);
  // An even length also keeps `t[i + 1]` in range below. "0x" alone passes and gives no bytes.
  if (t.size() % 2) return false;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  out.clear();
  out.reserve(t.size() / 2);
  for (size_t i = 0; i < t.size(); i += 2) {
    const int hi = nibble(t[i]), lo = nibble(t[i + 1]);
    // Bytes decoded before the bad digit stay in `out`.
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  return true;
}

bool parse_date(std::string_view text, SQL_DATE_STRUCT &out) {
  std::string_view t = trim(text);
  size_t pos = 0;
  return date_part(t, pos, out) && pos == t.size();
}

bool parse_time(std::string_view text, SQL_TIME_STRUCT &out, SQLUINTEGER &nanos) {
  std::string_view t = trim(text);
  size_t pos = 0;
  return time_part(t, pos, out, nanos) && pos == t.size();
}

bool parse_timestamp(std::string_view text, SQL_TIMESTAMP_STRUCT &out) {
  std::string_view t = trim(text);
  size_t pos = 0;
  SQL_DATE_STRUCT d;
  if (!date_part(t, pos, d)) return false;
  // A date without a time means midnight. Local structs hold both parts, so `out` is written only
  // once the whole text is accepted.
  SQL_TIME_STRUCT tm{0, 0, 0};
  SQLUINTEGER nanos = 0;
  if (pos < t.size()) {
    if (t[pos] != ' ' && t[pos] != 'T') return false;
    ++pos;
    if (!time_part(t, pos, tm, nanos) || pos != t.size()) return false;
  }
  out = SQL_TIMESTAMP_STRUCT{d.year, d.month, d.day, tm.hour, tm.minute, tm.second, nanos};
  return true;
}

std::string shortest_double_text(double v) {
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::string();
}

// Kept apart from the double version because widening first would show digits the float never had:
// 0.1f gives "0.1" here, but 0.10000000149011612 as a double.
std::string shortest_float_text(float v) {
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::string();
}

namespace {
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

bool parse_guid(std::string_view text, SQLGUID &out) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
  if (text.size() != 36) return false;
  unsigned char b[16];
  size_t k = 0;
  for (size_t i = 0; i < 36;) {
    // The groups between hyphens have even lengths, so a pair never straddles a hyphen or runs
    // past the end, and exactly 16 bytes are filled.
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (text[i++] != '-') return false;
      continue;
    }
    const int hi = hex_digit(text[i]), lo = hex_digit(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    b[k++] = static_cast<unsigned char>(hi << 4 | lo);
    i += 2;
  }
  out = guid_from_bytes(b);
  return true;
}

// Reads 16 bytes in the order the text shows them, high byte first: 00 11 22 33 becomes Data1
// 0x00112233 on any host. The DWORD casts keep a first byte of 0x80 or more from being shifted
// into the sign bit of an int.
SQLGUID guid_from_bytes(const unsigned char *b) {
  SQLGUID g;
  g.Data1 = static_cast<DWORD>(b[0]) << 24 | static_cast<DWORD>(b[1]) << 16 | static_cast<DWORD>(b[2]) << 8 | b[3];
  g.Data2 = static_cast<WORD>(b[4] << 8 | b[5]);
  g.Data3 = static_cast<WORD>(b[6] << 8 | b[7]);
  for (int i = 0; i < 8; ++i) g.Data4[i] = b[8 + i];
  return g;
}

std::string guid_text(const SQLGUID &g) {
  // The text takes 36 characters and a NUL. It is lower case without braces, a form parse_guid
  // reads back.
  char text[40];
  snprintf(text, sizeof text, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", static_cast<unsigned>(g.Data1),
           static_cast<unsigned>(g.Data2), static_cast<unsigned>(g.Data3), g.Data4[0], g.Data4[1], g.Data4[2],
           g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}
