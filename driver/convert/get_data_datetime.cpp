// Date, time and timestamp targets. Timestamps keep their nanoseconds; a
// TIME read as a timestamp takes today's date from the local clock; text
// is read as a date, time or timestamp literal (fractions of seconds by
// position): text that is none posts 22018, a literal with a field no
// date or time has (2025-02-29, 24:00:00) 22007. A cached value the C
// structure cannot hold (an infinite timestamp, a year beyond 32767) or
// with fields no date has posts 22008.
#include "convert/get_data.h"

#include "base/diag.h"
#include "convert/datetime_check.h"

#include <cstring>
#include <ctime>

namespace {

bool is_blank(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; }

// Exactly `width` decimal digits at `p`.
bool digits(const char *p, const char *end, int width, int &out) {
  if (end - p < width) return false;
  out = 0;
  for (int i = 0; i < width; ++i) {
    if (p[i] < '0' || p[i] > '9') return false;
    out = out * 10 + (p[i] - '0');
  }
  return true;
}

bool read_date(const char *&p, const char *end, SQL_TIMESTAMP_STRUCT &ts) {
  int y, m, d;
  if (!digits(p, end, 4, y) || end - p < 10 || p[4] != '-' || !digits(p + 5, end, 2, m) || p[7] != '-' ||
      !digits(p + 8, end, 2, d))
    return false;
  ts.year = static_cast<SQLSMALLINT>(y);
  ts.month = static_cast<SQLUSMALLINT>(m);
  ts.day = static_cast<SQLUSMALLINT>(d);
  p += 10;
  return true;
}

bool read_time(const char *&p, const char *end, SQL_TIMESTAMP_STRUCT &ts) {
  int h, mi, s;
  if (end - p < 8 || !digits(p, end, 2, h) || p[2] != ':' || !digits(p + 3, end, 2, mi) || p[5] != ':' ||
      !digits(p + 6, end, 2, s))
    return false;
  ts.hour = static_cast<SQLUSMALLINT>(h);
  ts.minute = static_cast<SQLUSMALLINT>(mi);
  ts.second = static_cast<SQLUSMALLINT>(s);
  p += 8;
  if (p < end && *p == '.') {  // nanoseconds by position: ".5" is half a second
    ++p;
    SQLUINTEGER f = 0;
    int k = 0;
    while (p < end && *p >= '0' && *p <= '9') {
      if (k < 9) f = f * 10 + static_cast<SQLUINTEGER>(*p - '0');
      ++k;
      ++p;
    }
    if (k == 0) return false;
    for (int i = k; i < 9; ++i) f *= 10;
    ts.fraction = f;
  }
  return true;
}

// Today's date from the local clock.
void set_today(SQL_TIMESTAMP_STRUCT &ts) {
  const time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  ts.year = static_cast<SQLSMALLINT>(local.tm_year + 1900);
  ts.month = static_cast<SQLUSMALLINT>(local.tm_mon + 1);
  ts.day = static_cast<SQLUSMALLINT>(local.tm_mday);
}

SQLRETURN post_not_a_datetime(get_data_call &c) {
  post_state_error(c.stmt, "22018", "Invalid character value for cast specification", c.column);
  return SQL_ERROR;
}

SQLRETURN post_impossible_datetime(get_data_call &c) {
  post_state_error(c.stmt, "22007", "Invalid datetime format: the text names a date or time no calendar has",
                   c.column);
  return SQL_ERROR;
}

SQLRETURN post_unrepresentable(get_data_call &c, int year, int month, int day) {
  const datetime_special k = special_datetime(year, month, day);
  post_state_error(c.stmt, "22008",
                   k == DT_PLUS_INFINITY    ? "Datetime field overflow: the value is infinity, which the C structure cannot hold"
                   : k == DT_MINUS_INFINITY ? "Datetime field overflow: the value is -infinity, which the C structure cannot hold"
                   : k == DT_OUT_OF_RANGE   ? "Datetime field overflow: the value's year does not fit the C structure"
                                            : "Datetime field overflow: the value has a field no date or time has",
                   c.column);
  return SQL_ERROR;
}

// The cached value as a timestamp; CONVERT_UNSUPPORTED or SQL_ERROR
// (posted) when it has none.
SQLRETURN timestamp_of(get_data_call &c, SQL_TIMESTAMP_STRUCT &ts, bool &has_date, bool &has_time) {
  ts = SQL_TIMESTAMP_STRUCT{};
  has_date = has_time = true;
  switch (c.group) {
    case VG_TIMESTAMP:
      ts = cached_value<SQL_TIMESTAMP_STRUCT>(c.rec);
      if (!valid_result_timestamp(ts)) return post_unrepresentable(c, ts.year, ts.month, ts.day);
      return SQL_SUCCESS;
    case VG_DATE: {
      const auto d = cached_value<SQL_DATE_STRUCT>(c.rec);
      if (!valid_result_date(d)) return post_unrepresentable(c, d.year, d.month, d.day);
      ts.year = d.year;
      ts.month = d.month;
      ts.day = d.day;
      has_time = false;
      return SQL_SUCCESS;
    }
    case VG_TIME: {
      // The database's text of a time: "12:34:56", "12:34:56.789", with a
      // zone "12:00:00+05" (its fields as written, the zone set aside).
      const char *s = static_cast<const char *>(c.rec->data_ptr);
      size_t n = static_cast<size_t>(c.rec->value_length);
      for (size_t k = 8; k < n; ++k)
        if (s[k] == '+' || s[k] == '-' || s[k] == 'Z' || s[k] == ' ') {
          n = k;
          break;
        }
      bool bad_field = false;
      if (!parse_datetime_text(s, n, ts, has_date, has_time, &bad_field) || has_date)
        return bad_field ? post_impossible_datetime(c) : post_not_a_datetime(c);
      return SQL_SUCCESS;
    }
    case VG_TEXT: {
      const char *s = static_cast<const char *>(c.rec->data_ptr);
      bool bad_field = false;
      if (!parse_datetime_text(s, static_cast<size_t>(c.rec->value_length), ts, has_date, has_time, &bad_field))
        return bad_field ? post_impossible_datetime(c) : post_not_a_datetime(c);
      return SQL_SUCCESS;
    }
    default: return CONVERT_UNSUPPORTED;
  }
}

}  // namespace

SQLRETURN post_datetime_overflow(get_data_call &c) {
  if (c.group == VG_TIME) return post_unrepresentable(c, 1, 1, 1);
  if (c.group == VG_DATE) {
    const auto d = cached_value<SQL_DATE_STRUCT>(c.rec);
    return post_unrepresentable(c, d.year, d.month, d.day);
  }
  const auto t = cached_value<SQL_TIMESTAMP_STRUCT>(c.rec);
  return post_unrepresentable(c, t.year, t.month, t.day);
}

bool parse_datetime_text(const char *text, size_t length, SQL_TIMESTAMP_STRUCT &out, bool &has_date,
                         bool &has_time, bool *bad_field) {
  if (bad_field) *bad_field = false;
  if (!text) return false;
  const char *p = text, *end = text + length;
  while (p < end && is_blank(*p)) ++p;
  while (end > p && is_blank(end[-1])) --end;
  SQL_TIMESTAMP_STRUCT ts{};
  has_date = end - p >= 10 && p[4] == '-';
  has_time = false;
  if (has_date) {
    if (!read_date(p, end, ts)) return false;
    if (p < end && (*p == ' ' || *p == 'T')) {
      ++p;
      if (!read_time(p, end, ts)) return false;
      has_time = true;
    }
  } else {
    if (!read_time(p, end, ts)) return false;
    has_time = true;
  }
  if (p != end) return false;
  if ((has_date && !valid_date(ts.year, ts.month, ts.day)) || (has_time && !valid_time(ts.hour, ts.minute, ts.second))) {
    if (bad_field) *bad_field = true;
    return false;
  }
  out = ts;
  return true;
}

SQLRETURN convert_to_date(get_data_call &c) {
  if (c.group != VG_DATE && c.group != VG_TIMESTAMP && c.group != VG_TEXT) return CONVERT_UNSUPPORTED;
  SQL_TIMESTAMP_STRUCT ts;
  bool has_date, has_time;
  const SQLRETURN rc = timestamp_of(c, ts, has_date, has_time);
  if (rc != SQL_SUCCESS) return rc;
  if (!has_date) return post_not_a_datetime(c);  // a text holding only a time
  return put_value(c, SQL_DATE_STRUCT{ts.year, ts.month, ts.day});
}

SQLRETURN convert_to_time(get_data_call &c) {
  if (c.group != VG_TIME && c.group != VG_TIMESTAMP && c.group != VG_TEXT) return CONVERT_UNSUPPORTED;
  SQL_TIMESTAMP_STRUCT ts;
  bool has_date, has_time;
  const SQLRETURN rc = timestamp_of(c, ts, has_date, has_time);
  if (rc != SQL_SUCCESS) return rc;
  if (!has_time) return post_not_a_datetime(c);  // a text holding only a date
  put_value(c, SQL_TIME_STRUCT{ts.hour, ts.minute, ts.second});
  if (ts.fraction == 0) return SQL_SUCCESS;
  // The structure has no field for the fraction of a second: cut, said so.
  post_table_error(c.stmt, ERR_01S07, ORIGIN_ISO, c.column);
  c.warned = true;
  return SQL_SUCCESS_WITH_INFO;
}

SQLRETURN convert_to_timestamp(get_data_call &c) {
  SQL_TIMESTAMP_STRUCT ts;
  bool has_date, has_time;
  const SQLRETURN rc = timestamp_of(c, ts, has_date, has_time);
  if (rc != SQL_SUCCESS) return rc;
  if (!has_date) set_today(ts);  // a time of day alone is today at that time
  return put_value(c, ts);
}
