// Text and binary targets: UTF-8 (SQL_C_CHAR), UTF-16 (SQL_C_WCHAR) and
// the bytes as they are (SQL_C_BINARY). SQLGetData returns text and binary
// values, and the text form of numbers, dates and times, in pieces: each
// call goes on where the last one stopped, a piece
// ends on a whole character (a surrogate pair is never split), and the
// call after the last piece answers SQL_NO_DATA.
#include "convert/get_data.h"

#include "base/text.h"
#include "convert/datetime_check.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <cstring>

namespace {

template <class T> T cached(const desc_record *rec) { return cached_value<T>(rec); }

constexpr size_t FORMAT_OVERFLOW = SIZE_MAX;

// A date or timestamp that is an infinity reads as "infinity" or
// "-infinity", as the database writes it.
size_t infinity_text(int year, int month, int day, char *buf, size_t cap) {
  const datetime_special k = special_datetime(year, month, day);
  if (k != DT_PLUS_INFINITY && k != DT_MINUS_INFINITY) return FORMAT_OVERFLOW;
  const int n = snprintf(buf, cap, "%s", k == DT_PLUS_INFINITY ? "infinity" : "-infinity");
  return static_cast<size_t>(n) < cap ? static_cast<size_t>(n) : cap - 1;
}

// The text form of a value not cached as text; 0 when it has none,
// FORMAT_OVERFLOW for a date or time no text of its kind can show.
size_t format_value(const get_data_call &c, char *buf, size_t cap) {
  int n = -1;
  switch (c.group) {
    case VG_INT: n = snprintf(buf, cap, "%d", cached<int32_t>(c.rec)); break;
    case VG_SHORT: n = snprintf(buf, cap, "%d", cached<int16_t>(c.rec)); break;
    case VG_DOUBLE: return format_double(cached<double>(c.rec), buf, cap);
    case VG_REAL: return format_real(cached<float>(c.rec), buf, cap);
    case VG_DATE: {
      const auto d = cached<SQL_DATE_STRUCT>(c.rec);
      if (!valid_result_date(d)) return infinity_text(d.year, d.month, d.day, buf, cap);
      n = snprintf(buf, cap, "%04d-%02d-%02d", d.year, d.month, d.day);
      break;
    }
    case VG_TIME: {
      // A time is cached as the database's text of it, which a text target
      // gets as it is: its fraction of a second, its zone.
      const size_t len = static_cast<size_t>(c.rec->value_length);
      if (len == 0 || len >= cap) return 0;
      memcpy(buf, c.rec->data_ptr, len);
      buf[len] = 0;
      return len;
    }
    case VG_TIMESTAMP: {
      const auto t = cached<SQL_TIMESTAMP_STRUCT>(c.rec);
      if (!valid_result_timestamp(t)) return infinity_text(t.year, t.month, t.day, buf, cap);
      n = snprintf(buf, cap, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
      if (n > 0 && t.fraction != 0 && static_cast<size_t>(n) + 11 < cap) {
        // Nanoseconds as the digits after the point, trailing zeros dropped.
        char digits[16];
        snprintf(digits, sizeof digits, "%09u", static_cast<unsigned>(t.fraction % 1000000000u));
        size_t k = 9;
        while (k > 1 && digits[k - 1] == '0') --k;
        digits[k] = 0;
        n += snprintf(buf + n, cap - static_cast<size_t>(n), ".%s", digits);
      }
      break;
    }
    default: return 0;
  }
  return n > 0 ? (static_cast<size_t>(n) < cap ? static_cast<size_t>(n) : cap - 1) : 0;
}

// Where this call starts in a value of `total` bytes (the cached bytes, or
// the text form of a value not cached as text); false when an earlier
// SQLGetData call returned the last piece.
bool piece_start(const get_data_call &c, size_t total, size_t &offset) {
  const SQLLEN at = c.rec->value_offset;
  offset = c.bound ? 0 : static_cast<size_t>(at);
  if (offset > total) offset = total;
  return c.bound || !(at > 0 && static_cast<size_t>(at) >= total);
}
bool piece_start(const get_data_call &c, size_t &offset) {
  return piece_start(c, static_cast<size_t>(c.rec->value_length), offset);
}

// An empty value has nothing to advance over: once it went to a buffer, the
// offset goes past its end, so the next call answers SQL_NO_DATA as after
// the last piece of any other value (a loop reading until SQL_NO_DATA ends).
void empty_returned(get_data_call &c, size_t n) {
  if (!c.bound && n == 0 && c.target) c.rec->value_offset = 1;
}

void advance(get_data_call &c, size_t bytes) {
  if (c.bound) return;
  c.rec->value_offset += static_cast<SQLLEN>(bytes);
  c.rec->wide_units_at = -1;
}

// UTF-16 units of the text from the current offset: counted once per value,
// then carried from piece to piece (counting the rest on every call would
// make reading a long text in pieces quadratic).
size_t units_left(const get_data_call &c, const char *src, size_t n) {
  const desc_record *r = c.rec;
  if (!c.bound && r->value_offset > 0 && r->wide_units_at == r->value_offset && r->wide_units_left >= 0)
    return static_cast<size_t>(r->wide_units_left);
  return utf8_to_utf16(src, n, nullptr, 0);
}

// Bytes of the UTF-8 text `s` (n bytes) whose characters fit in `units`
// UTF-16 units.
size_t utf8_prefix_for_units(const char *s, size_t n, size_t units) {
  size_t pos = 0, used = 0;
  while (pos < n) {
    size_t k = 1;
    while (k < 4 && pos + k < n && utf8_boundary(s + pos, n - pos, k) != k) ++k;
    if (utf8_boundary(s + pos, n - pos, k) != k) k = n - pos < 4 ? n - pos : 1;
    const size_t u = utf8_to_utf16(s + pos, k, nullptr, 0);
    if (used + u > units) break;
    used += u;
    pos += k;
  }
  return pos;
}

const char HEX[] = "0123456789ABCDEF";

// Lays out the shortest digits of a floating value (as std::to_chars gives
// them in scientific form) in plain or exponent notation.
template <class F> size_t format_floating(F value, char *out, size_t cap) {
  if (!out || cap == 0) return 0;
  const char *special = nullptr;
  if (std::isnan(value)) special = "NaN";
  else if (std::isinf(value)) special = value < 0 ? "-Infinity" : "Infinity";
  char sci[64];
  std::string text;
  if (special) {
    text = special;
  } else {
    const auto r = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
    const std::string_view s(sci, static_cast<size_t>(r.ptr - sci));
    const size_t e_at = s.find('e');
    std::string digits;
    bool negative = false;
    for (size_t i = 0; i < e_at; ++i) {
      if (s[i] == '-') negative = true;
      else if (s[i] != '.') digits += s[i];
    }
    const int exp = atoi(std::string(s.substr(e_at + 1)).c_str());
    if (negative) text += '-';
    if (exp >= -7 && exp < 21) {
      if (exp < 0) {
        text += "0.";
        text.append(static_cast<size_t>(-exp - 1), '0');
        text += digits;
      } else if (digits.size() <= static_cast<size_t>(exp) + 1) {
        text += digits;
        text.append(static_cast<size_t>(exp) + 1 - digits.size(), '0');
      } else {
        text += digits.substr(0, static_cast<size_t>(exp) + 1);
        text += '.';
        text += digits.substr(static_cast<size_t>(exp) + 1);
      }
    } else {
      text += digits[0];
      if (digits.size() > 1) text += '.' + digits.substr(1);
      char e[16];
      snprintf(e, sizeof e, "e%c%02d", exp < 0 ? '-' : '+', exp < 0 ? -exp : exp);
      text += e;
    }
  }
  const size_t n = text.size() < cap ? text.size() : cap - 1;
  memcpy(out, text.data(), n);
  out[n] = 0;
  return n;
}

}  // namespace

size_t format_double(double value, char *out, size_t cap) { return format_floating(value, out, cap); }
size_t format_real(float value, char *out, size_t cap) { return format_floating(value, out, cap); }

SQLRETURN convert_to_char(get_data_call &c) {
  auto *out = static_cast<char *>(c.target);
  const SQLLEN room = c.buffer_length;  // bytes, with the terminator
  if (out && room >= 1) out[0] = 0;
  const auto *cache = static_cast<const char *>(c.rec->data_ptr);

  // Text, or the text form of any other value: both in pieces.
  char text[512];
  const char *whole = cache;
  size_t total = static_cast<size_t>(c.rec->value_length);
  if (c.group != VG_TEXT && c.group != VG_BINARY) {
    total = format_value(c, text, sizeof text);
    if (total == 0) return CONVERT_UNSUPPORTED;
    if (total == FORMAT_OVERFLOW) return post_datetime_overflow(c);
    whole = text;
  }
  if (c.group != VG_BINARY) {
    size_t off;
    if (!piece_start(c, total, off)) return SQL_NO_DATA;
    const size_t n = total - off;
    empty_returned(c, n);
    bool cut = false;
    if (out && n > 0) {
      if (room < 1) {
        cut = true;
      } else {
        size_t k = n;
        if (n > static_cast<size_t>(room - 1)) {
          k = utf8_boundary(whole + off, n, static_cast<size_t>(room - 1));
          cut = true;
        }
        memcpy(out, whole + off, k);
        out[k] = 0;
        advance(c, k);
      }
    } else if (!out && n > 0) {
      cut = true;
    }
    put_length(c, static_cast<SQLLEN>(n));
    return cut ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
  }

  if (c.group == VG_BINARY) {  // two hexadecimal digits per byte
    size_t off;
    if (!piece_start(c, off)) return SQL_NO_DATA;
    const size_t bytes = static_cast<size_t>(c.rec->value_length) - off;
    empty_returned(c, bytes);
    bool cut = false;
    if (out && bytes > 0) {
      size_t fit = room >= 1 ? static_cast<size_t>(room - 1) / 2 : 0;
      if (fit > bytes) fit = bytes;
      const auto *b = reinterpret_cast<const unsigned char *>(cache) + off;
      for (size_t i = 0; i < fit; ++i) {
        out[2 * i] = HEX[b[i] >> 4];
        out[2 * i + 1] = HEX[b[i] & 15];
      }
      if (room >= 1) out[2 * fit] = 0;
      advance(c, fit);
      cut = fit < bytes;
    }
    put_length(c, static_cast<SQLLEN>(2 * bytes));
    return cut ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
  }

  return CONVERT_UNSUPPORTED;
}

SQLRETURN convert_to_wchar(get_data_call &c) {
  auto *out = static_cast<SQLWCHAR *>(c.target);
  const size_t units_room = c.buffer_length > 0 ? static_cast<size_t>(c.buffer_length) / sizeof(SQLWCHAR) : 0;
  if (out && units_room >= 1) out[0] = 0;
  if (c.group == VG_BINARY) {  // two hexadecimal digits per byte, as 16-bit characters
    size_t off;
    if (!piece_start(c, off)) return SQL_NO_DATA;
    const size_t bytes = static_cast<size_t>(c.rec->value_length) - off;
    empty_returned(c, bytes);
    bool cut = false;
    if (out && bytes > 0) {
      size_t fit = units_room >= 1 ? (units_room - 1) / 2 : 0;
      if (fit > bytes) fit = bytes;
      const auto *b = static_cast<const unsigned char *>(c.rec->data_ptr) + off;
      for (size_t i = 0; i < fit; ++i) {
        out[2 * i] = static_cast<SQLWCHAR>(HEX[b[i] >> 4]);
        out[2 * i + 1] = static_cast<SQLWCHAR>(HEX[b[i] & 15]);
      }
      if (units_room >= 1) out[2 * fit] = 0;
      advance(c, fit);
      cut = fit < bytes;
    }
    put_length(c, static_cast<SQLLEN>(2 * bytes * sizeof(SQLWCHAR)));
    return cut ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
  }

  // Text, or the text form of any other value: both in pieces.
  char text[512];
  const char *whole = static_cast<const char *>(c.rec->data_ptr);
  size_t total = static_cast<size_t>(c.rec->value_length);
  if (c.group != VG_TEXT) {
    total = format_value(c, text, sizeof text);
    if (total == 0) return CONVERT_UNSUPPORTED;
    if (total == FORMAT_OVERFLOW) return post_datetime_overflow(c);
    whole = text;
  }
  size_t off;
  if (!piece_start(c, total, off)) return SQL_NO_DATA;
  const char *src = whole + off;
  const size_t n = total - off;
  empty_returned(c, n);
  const size_t total_units = units_left(c, src, n);
  bool cut = false;
  if (out && n > 0) {
    if (units_room < 1) {
      cut = true;
    } else {
      const size_t fit = units_room - 1;
      size_t take = n;
      if (total_units > fit) {
        take = utf8_prefix_for_units(src, n, fit);
        cut = true;
      }
      size_t written = 0;
      const size_t units = utf8_to_utf16(src, take, out, fit, &written);
      out[written] = 0;
      advance(c, take);
      c.rec->wide_units_left = static_cast<SQLLEN>(total_units - (units < total_units ? units : total_units));
      c.rec->wide_units_at = c.rec->value_offset;
    }
  }
  put_length(c, static_cast<SQLLEN>(total_units * sizeof(SQLWCHAR)));
  return cut ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

SQLRETURN convert_to_binary(get_data_call &c) {
  size_t off;
  if (!piece_start(c, off)) return SQL_NO_DATA;
  const size_t n = static_cast<size_t>(c.rec->value_length) - off;
  empty_returned(c, n);
  bool cut = false;
  if (c.target && n > 0) {
    size_t k = n;
    const size_t room = c.buffer_length > 0 ? static_cast<size_t>(c.buffer_length) : 0;
    if (n > room) {
      k = room;
      cut = true;
    }
    if (k) memcpy(c.target, static_cast<const unsigned char *>(c.rec->data_ptr) + off, k);
    advance(c, k);
  }
  put_length(c, static_cast<SQLLEN>(n));
  return cut ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}
