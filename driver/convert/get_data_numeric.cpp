// Numeric targets: the integer C types, SQL_C_DOUBLE / SQL_C_FLOAT and
// SQL_C_NUMERIC. Every value is checked against the exact C type: a value
// that does not fit posts 22003 and the column fails (its row, in a
// rowset), text that is not a number posts 22018; decimal text is always
// read in base 10. A non-zero fraction dropped on the way to an integer type
// is cut toward zero with 01S07 (12.7 is 12, SQL_SUCCESS_WITH_INFO; 1.000 is
// 1, SQL_SUCCESS); NUMERIC fraction digits beyond the target scale are cut
// with 01S07 too.
#include "convert/get_data.h"

#include "base/diag.h"
#include "descriptor/descriptors.h"
#include "convert/numeric.h"
#include "convert/parameters_text.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

using i128 = __int128;
using u128 = unsigned __int128;
constexpr i128 I128_MAX = static_cast<i128>(~static_cast<u128>(0) >> 1);

bool is_blank(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v'; }

enum class got { value, unsupported, not_a_number, out_of_range };

SQLRETURN post_out_of_range(get_data_call &c) {
  post_table_error(c.stmt, ERR_22003, ORIGIN_ISO, c.column);
  return SQL_ERROR;
}
SQLRETURN post_not_a_number(get_data_call &c) {
  post_state_error(c.stmt, "22018", "Invalid character value for cast specification", c.column);
  return SQL_ERROR;
}
SQLRETURN failure(get_data_call &c, got g) {
  switch (g) {
    case got::not_a_number: return post_not_a_number(c);
    case got::out_of_range: return post_out_of_range(c);
    default: return CONVERT_UNSUPPORTED;
  }
}

const char *cached_text(const get_data_call &c) { return static_cast<const char *>(c.rec->data_ptr); }

// A double cut toward zero, when its whole part fits 127 bits; `fraction`
// is the sign of the non-zero fraction dropped (0 for none).
bool double_to_i128(double d, i128 &out, int &fraction) {
  if (!(d > -1.7e38 && d < 1.7e38)) return false;  // NaN fails too
  out = static_cast<i128>(d);
  const double whole = std::trunc(d);
  fraction = d > whole ? 1 : d < whole ? -1 : 0;
  return true;
}

// The column's value as an integer cut toward zero, and the sign of the
// non-zero fraction that cut dropped (0 for none).
got integer_of(const get_data_call &c, i128 &out, int &fraction) {
  fraction = 0;
  switch (c.group) {
    case VG_INT: out = cached_value<int32_t>(c.rec); return got::value;
    case VG_SHORT: out = cached_value<int16_t>(c.rec); return got::value;
    case VG_DOUBLE:
      return double_to_i128(cached_value<double>(c.rec), out, fraction) ? got::value : got::out_of_range;
    case VG_REAL:
      return double_to_i128(cached_value<float>(c.rec), out, fraction) ? got::value : got::out_of_range;
    case VG_TEXT:
      switch (text_to_integer(cached_text(c), out, &fraction)) {
        case TEXT_NUMBER_OK: return got::value;
        case TEXT_NOT_A_NUMBER: return got::not_a_number;
        default: return got::out_of_range;
      }
    default: return got::unsupported;  // dates, times and bytes are not numbers
  }
}

template <class T> SQLRETURN put_checked(get_data_call &c, i128 v) {
  if (v < static_cast<i128>(std::numeric_limits<T>::min()) || v > static_cast<i128>(std::numeric_limits<T>::max()))
    return post_out_of_range(c);
  return put_value(c, static_cast<T>(v));
}

SQLRETURN put_whole_part(get_data_call &c, i128 v, int fraction) {
  switch (c.c_type) {
    case SQL_C_LONG: case SQL_C_SLONG: return put_checked<SQLINTEGER>(c, v);
    case SQL_C_SHORT: case SQL_C_SSHORT: return put_checked<SQLSMALLINT>(c, v);
    case SQL_C_TINYINT: case SQL_C_STINYINT: return put_checked<SQLSCHAR>(c, v);
    case SQL_C_BIT:  // 0 and 1; above 0 and below 2 cut to them (01S07)
      if (v < 0 || v > 1 || (v == 0 && fraction < 0)) return post_out_of_range(c);
      return put_value(c, static_cast<SQLCHAR>(v));
    case SQL_C_ULONG: return put_checked<SQLUINTEGER>(c, v);
    case SQL_C_USHORT: return put_checked<SQLUSMALLINT>(c, v);
    case SQL_C_UTINYINT: return put_checked<SQLCHAR>(c, v);
    case SQL_C_SBIGINT: return put_checked<SQLBIGINT>(c, v);
    case SQL_C_UBIGINT: return put_checked<SQLUBIGINT>(c, v);
    default: return CONVERT_UNSUPPORTED;
  }
}

// The whole part written; a non-zero fraction dropped is 01S07.
SQLRETURN put_integer(get_data_call &c) {
  i128 v;
  int fraction;
  const got g = integer_of(c, v, fraction);
  if (g != got::value) return failure(c, g);
  const SQLRETURN rc = put_whole_part(c, v, fraction);
  if (rc != SQL_SUCCESS || !fraction) return rc;
  post_table_error(c.stmt, ERR_01S07, ORIGIN_ISO, c.column);
  c.warned = true;
  return SQL_SUCCESS_WITH_INFO;
}

got double_of(const get_data_call &c, double &out) {
  switch (c.group) {
    case VG_INT: out = cached_value<int32_t>(c.rec); return got::value;
    case VG_SHORT: out = cached_value<int16_t>(c.rec); return got::value;
    case VG_DOUBLE: out = cached_value<double>(c.rec); return got::value;
    case VG_REAL: out = cached_value<float>(c.rec); return got::value;
    case VG_TEXT:
      switch (text_to_double(cached_text(c), out)) {
        case TEXT_NUMBER_OK: return got::value;
        case TEXT_NOT_A_NUMBER: return got::not_a_number;
        default: return got::out_of_range;
      }
    default: return got::unsupported;
  }
}

// Magnitude of a NUMERIC struct.
u128 magnitude(const SQL_NUMERIC_STRUCT &ns) {
  u128 m = 0;
  for (int i = SQL_MAX_NUMERIC_LEN - 1; i >= 0; --i) m = (m << 8) | ns.val[i];
  return m;
}
void set_magnitude(SQL_NUMERIC_STRUCT &ns, u128 m) {
  for (int i = 0; i < SQL_MAX_NUMERIC_LEN; ++i) {
    ns.val[i] = static_cast<SQLCHAR>(m & 0xFF);
    m >>= 8;
  }
}
int digit_count(u128 m) {
  int n = 1;
  while (m >= 10) {
    m /= 10;
    ++n;
  }
  return n;
}

// Brings `ns` to `scale`: digits below it are cut (true: some were not 0);
// false in `fits` when the magnitude overflows 128 bits.
bool rescale(SQL_NUMERIC_STRUCT &ns, int scale, bool &fits) {
  u128 m = magnitude(ns);
  bool cut = false;
  fits = true;
  int s = static_cast<SQLSCHAR>(ns.scale);
  for (; s > scale; --s) {
    if (m % 10) cut = true;
    m /= 10;
  }
  for (; s < scale; ++s) {
    if (m > ~static_cast<u128>(0) / 10) {
      fits = false;
      return cut;
    }
    m *= 10;
  }
  set_magnitude(ns, m);
  ns.scale = static_cast<SQLSCHAR>(scale);
  if (m == 0) ns.sign = 1;
  return cut;
}

}  // namespace

// The common case read directly: blanks, a sign and up to 38 digits (a
// BIGINT column's text on every row). False for anything else.
bool plain_integer(const char *text, i128 &out) {
  const char *p = text;
  while (is_blank(*p)) ++p;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  u128 m = 0;
  int n = 0;
  for (; *p >= '0' && *p <= '9'; ++p, ++n) {
    if (n == 38) return false;
    m = m * 10 + static_cast<unsigned>(*p - '0');
  }
  while (is_blank(*p)) ++p;
  if (n == 0 || *p) return false;
  out = negative ? -static_cast<i128>(m) : static_cast<i128>(m);
  return true;
}

text_number_result text_to_integer(const char *text, __int128 &out, int *fraction) {
  if (fraction) *fraction = 0;
  if (text && plain_integer(text, out)) return TEXT_NUMBER_OK;
  SQL_NUMERIC_STRUCT ns{};
  bool cut = false;
  switch (string_to_numeric(text, &ns, 38, 0)) {
    case NUMERIC_OK: break;
    case NUMERIC_FRACTION_TRUNCATED: cut = true; break;
    case NUMERIC_NOT_A_NUMBER: case NUMERIC_BAD_ARGUMENT: return TEXT_NOT_A_NUMBER;
    default: return TEXT_NUMBER_TOO_BIG;
  }
  u128 m = magnitude(ns);
  for (int s = static_cast<SQLSCHAR>(ns.scale); s > 0 && m; --s) {
    if (m % 10) cut = true;
    m /= 10;
  }
  for (int s = static_cast<SQLSCHAR>(ns.scale); s < 0 && m; ++s) {
    if (m > static_cast<u128>(I128_MAX) / 10) return TEXT_NUMBER_TOO_BIG;
    m *= 10;
  }
  if (m > static_cast<u128>(I128_MAX)) return TEXT_NUMBER_TOO_BIG;
  out = ns.sign ? static_cast<i128>(m) : -static_cast<i128>(m);
  if (fraction && cut) *fraction = ns.sign ? 1 : -1;
  return TEXT_NUMBER_OK;
}

text_number_result text_to_double(const char *text, double &out) {
  if (!text) return TEXT_NOT_A_NUMBER;
  while (is_blank(*text)) ++text;
  size_t n = strlen(text);
  while (n > 0 && is_blank(text[n - 1])) --n;
  if ((n == 4 && !strncasecmp(text, "true", 4)) || (n == 5 && !strncasecmp(text, "false", 5))) {
    out = n == 4 ? 1.0 : 0.0;
    return TEXT_NUMBER_OK;
  }
  if (n == 0) return TEXT_NOT_A_NUMBER;
  // strtod also reads hexadecimal: only decimal text is a number here.
  const char *p = text + (text[0] == '+' || text[0] == '-');
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) return TEXT_NOT_A_NUMBER;
  char *end = nullptr;
  errno = 0;
  const double d = strtod(text, &end);
  if (end != text + n) return TEXT_NOT_A_NUMBER;
  if (errno == ERANGE && std::isinf(d)) return TEXT_NUMBER_TOO_BIG;
  out = d;
  return TEXT_NUMBER_OK;
}

SQLRETURN convert_to_long(get_data_call &c) { return put_integer(c); }
SQLRETURN convert_to_ulong(get_data_call &c) { return put_integer(c); }
SQLRETURN convert_to_sbigint(get_data_call &c) { return put_integer(c); }
SQLRETURN convert_to_ubigint(get_data_call &c) { return put_integer(c); }

SQLRETURN convert_to_double(get_data_call &c) {
  double d;
  const got g = double_of(c, d);
  if (g != got::value) return failure(c, g);
  if (c.c_type == SQL_C_DOUBLE) return put_value(c, d);
  if (std::isfinite(d) && std::fabs(d) > FLT_MAX) return post_out_of_range(c);
  return put_value(c, static_cast<SQLREAL>(d));
}

SQLRETURN convert_to_numeric(get_data_call &c) {
  // Precision and scale: the application's record when it describes a
  // NUMERIC target with a precision of its own (set on the ARD; a column
  // bound or SQL_ARD_TYPE without one has 0), else the column's own (an
  // output parameter's: column 0).
  int precision = c.rec->precision, scale = c.rec->scale;
  const desc_handle *ard = c.stmt->ard;
  if (ard && c.column >= 1 && c.column <= ard->count) {
    const desc_record *a = desc_rec(const_cast<desc_handle *>(ard), c.column);
    if (a && a->concise_type == SQL_C_NUMERIC && a->precision > 0) {
      precision = a->precision;
      scale = a->scale;
    }
  }
  if (precision <= 0 || precision > 38) precision = 38;
  SQL_NUMERIC_STRUCT ns{};
  int r;
  switch (c.group) {
    case VG_INT: r = int_to_numeric(cached_value<int32_t>(c.rec), &ns, precision, scale); break;
    case VG_SHORT: r = int_to_numeric(cached_value<int16_t>(c.rec), &ns, precision, scale); break;
    case VG_DOUBLE: r = double_to_numeric(cached_value<double>(c.rec), &ns, precision, scale); break;
    case VG_REAL: r = double_to_numeric(cached_value<float>(c.rec), &ns, precision, scale); break;
    case VG_TEXT: {
      r = string_to_numeric(cached_text(c), &ns, precision, 0);
      if (r >= 0 && r != NUMERIC_SCALE_LOSS) {
        bool fits;
        const bool cut = rescale(ns, scale, fits);
        if (!fits) r = NUMERIC_OUT_OF_RANGE;
        else if (cut) r = NUMERIC_FRACTION_TRUNCATED;
      }
      break;
    }
    default: return CONVERT_UNSUPPORTED;
  }
  switch (r) {
    case NUMERIC_OK: case NUMERIC_FRACTION_TRUNCATED: break;
    case NUMERIC_NOT_A_NUMBER: return post_not_a_number(c);
    case NUMERIC_NO_MEMORY: post_table_error(c.stmt, ERR_HY001); return SQL_ERROR;
    default: return post_out_of_range(c);
  }
  if (digit_count(magnitude(ns)) > precision) return post_out_of_range(c);
  put_value(c, ns);
  if (r == NUMERIC_FRACTION_TRUNCATED) {
    post_table_error(c.stmt, ERR_01S07, ORIGIN_ISO, c.column);
    c.warned = true;
    return SQL_SUCCESS_WITH_INFO;
  }
  return SQL_SUCCESS;
}

SQLRETURN convert_to_guid(get_data_call &c) {
  SQLGUID g;
  switch (c.group) {
    case VG_TEXT:
      if (!parse_guid(std::string_view(cached_text(c), static_cast<size_t>(c.rec->value_length)), g))
        return post_not_a_number(c);
      return put_value(c, g);
    case VG_BINARY:
      if (c.rec->value_length != 16) return post_not_a_number(c);
      return put_value(c, guid_from_bytes(static_cast<const unsigned char *>(c.rec->data_ptr)));
    default: return CONVERT_UNSUPPORTED;
  }
}
