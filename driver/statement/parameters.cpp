// Every C type a parameter may be bound with, to the JDBC setter its SQL
// type calls for. The value is read from the application's buffer (or from
// the pieces sent at execution time), then given to the setter that lets
// the database take it without a cast it might refuse: integers through
// setInt/setLong (unsigned values keep their value; above the signed range
// through setBigDecimal), decimal texts and NUMERIC structures through
// setBigDecimal, texts for typed parameters parsed first, dates and times
// as java.time values with every nanosecond.
#include "statement/parameters.h"

#include "base/diag.h"
#include "base/text.h"
#include "descriptor/descriptors.h"
#include "convert/numeric.h"
#include "convert/parameters_text.h"
#include "convert/type_traits.h"
#include "statement/put_data_pieces.h"
#include "java/exceptions.h"
#include "java/jni_ref.h"
#include "java/jstring.h"
#include "java/methods.h"
#include "java/param_writer.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// What a parameter's SQL type makes of a value.
enum family { F_TEXT, F_BOOL, F_INTEGER, F_DECIMAL, F_FLOAT, F_DATE, F_TIME, F_TIMESTAMP, F_BINARY, F_OTHER };

// The family of a parameter's SQL type as the setters see it: a parameter
// with no SQL type is sent as text.
family family_of(SQLSMALLINT t) {
  switch (sql_traits(t).family) {
    case TF_UNKNOWN: case TF_CHAR: case TF_WCHAR: return F_TEXT;
    case TF_BIT: return F_BOOL;
    case TF_TINYINT: case TF_SMALLINT: case TF_INTEGER: case TF_BIGINT: return F_INTEGER;
    case TF_DECIMAL: return F_DECIMAL;
    case TF_REAL: case TF_DOUBLE: return F_FLOAT;
    case TF_DATE: return F_DATE;
    case TF_TIME: return F_TIME;
    case TF_TIMESTAMP: return F_TIMESTAMP;
    case TF_BINARY: return F_BINARY;
    case TF_OTHER: return F_OTHER;
  }
  return F_OTHER;
}

// The java.sql.Types code setNull is given for an ODBC SQL type.
jint jdbc_type_of(SQLSMALLINT t) { return sql_traits(t).jdbc_type; }

// One parameter being set.
struct param {
  JNIEnv *env;
  stmt_handle *stmt;
  jint j;            // JDBC index
  int number;        // ODBC parameter number
  SQLSMALLINT sql_type;
  family fam;
  param_buffer *out;  // when set, values are written here instead of set one call at a time
};

// Starts an entry of `bytes` more bytes in p.out; false (the buffer could
// not grow) with HY001 posted.
bool entry(const param &p, param_entry kind, size_t bytes) {
  if (!p.out->room(p.env, 8 + bytes)) {
    post_table_error(p.stmt, ERR_HY001);
    return false;
  }
  p.out->put_i32(kind);
  p.out->put_i32(p.j);
  return true;
}

template <class... V> SQLRETURN put(const param &p, param_entry kind, V... words) {
  if (!entry(p, kind, 4 * sizeof...(V))) return SQL_ERROR;
  (p.out->put_i32(static_cast<int32_t>(words)), ...);
  return SQL_SUCCESS;
}

SQLRETURN java_failed(const param &p) {
  if (hasExceptionOccurred(p.env, p.stmt->dbc)) return stmt_error(p.env, p.stmt, __FILE__, __LINE__);
  return post_stmt_error(p.stmt, "General error: a JDBC method the driver needs was not found", "HY000", 0,
                         __FILE__, __LINE__);
}

SQLRETURN after_call(const param &p) { return p.env->ExceptionCheck() ? java_failed(p) : SQL_SUCCESS; }

SQLRETURN bad_value(const param &p, const char *state, const char *what) {
  const char *base = !strcmp(state, "22007")   ? "Invalid datetime format"
                     : !strcmp(state, "22008") ? "Datetime field overflow"
                                               : "Invalid character value for cast specification";
  char text[200];
  snprintf(text, sizeof text, "%s: parameter %d %s", base, p.number, what);
  return post_stmt_error(p.stmt, text, state, 0, __FILE__, __LINE__);
}

// A parameter's text read by the driver's rule for text that is not what it
// should be: the warning says where.
void text_warning(const param &p, size_t offset, bool wide) {
  const std::string what = "Parameter " + std::to_string(p.number);
  post_text_warning(p.stmt, what.c_str(), offset, wide);
}

bool has_unpaired_surrogate(const SQLWCHAR *w, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (w[i] < 0xD800 || w[i] > 0xDFFF) continue;
    if (w[i] <= 0xDBFF && i + 1 < n && w[i + 1] >= 0xDC00 && w[i + 1] <= 0xDFFF) {
      ++i;
      continue;
    }
    return true;
  }
  return false;
}

// ---- setters ---------------------------------------------------------------

template <class... A> SQLRETURN call(const param &p, jmethodID m, A... args) {
  if (!m) return java_failed(p);
  p.env->CallVoidMethod(p.stmt->jstmt, m, p.j, args...);
  return after_call(p);
}

// PostgreSQL takes text untyped (setObject with Types.OTHER): the server
// reads it as the type the statement gives the parameter, as it reads a
// quoted literal, so a text value reaches an integer, numeric, date,
// boolean, uuid or jsonb column (a VARCHAR one is refused: "column is of
// type integer but expression is of type character varying"), and where
// nothing gives the parameter a type it is text. Dates and times go the
// same way: pgjdbc turns a LocalDateTime into an instant in the VM's zone
// (02:30 of a day the zone skips becomes 03:30), their text is read as the
// parameter's own type, a timestamp with time zone in the session's zone.
bool sends_untyped_text(const dbc_handle *dbc) { return !strcmp(dbc->dbms_name, "PostgreSQL"); }

// Text for a parameter of a text SQL type (or none) goes untyped, and so
// does a GUID's (to a uuid column or a text one).
bool untyped(const param &p) {
  return (p.fam == F_TEXT || p.sql_type == SQL_GUID) && sends_untyped_text(p.stmt->dbc);
}

constexpr jint JDBC_OTHER = 1111;

// Text given to setString, or to setObject as Types.OTHER when `untyped`.
SQLRETURN set_java_string(const param &p, jstring str, bool as_untyped) {
  if (!str) return java_failed(p);
  if (as_untyped) return call(p, mid_setObject_typed(p.env), str, JDBC_OTHER);
  return call(p, mid_setString(p.env), str);
}

// A NULL of a text type goes untyped as its values do, so that it reaches
// a column of any type (DBD::ODBC binds undef as SQL_VARCHAR).
SQLRETURN set_null(const param &p) {
  const jint type = untyped(p) ? JDBC_OTHER : jdbc_type_of(p.sql_type);
  if (p.out) return put(p, PE_NULL, type);
  return call(p, mid_setNull(p.env), type);
}
SQLRETURN set_bool(const param &p, bool v) {
  if (p.out) return put(p, PE_BOOL, v ? 1 : 0);
  return call(p, mid_setBoolean(p.env), static_cast<jboolean>(v));
}
SQLRETURN set_int(const param &p, jint v) {
  if (p.out) return put(p, PE_INT, v);
  return call(p, mid_setInt(p.env), v);
}
SQLRETURN set_long(const param &p, jlong v) {
  if (p.out) {
    if (!entry(p, PE_LONG, 8)) return SQL_ERROR;
    p.out->put_i64(v);
    return SQL_SUCCESS;
  }
  return call(p, mid_setLong(p.env), v);
}
SQLRETURN set_double(const param &p, jdouble v) {
  if (p.out) {
    if (!entry(p, PE_DOUBLE, 8)) return SQL_ERROR;
    int64_t bits;
    memcpy(&bits, &v, sizeof bits);
    p.out->put_i64(bits);
    return SQL_SUCCESS;
  }
  return call(p, mid_setDouble(p.env), v);
}
SQLRETURN set_float(const param &p, jfloat v) {
  if (p.out) {
    int32_t bits;
    memcpy(&bits, &v, sizeof bits);
    return put(p, PE_FLOAT, bits);
  }
  return call(p, mid_setFloat(p.env), v);
}

// A counted run of bytes (or UTF-16 units) as an entry of p.out.
SQLRETURN put_counted(const param &p, param_entry kind, const void *data, size_t count, size_t unit) {
  if (count > static_cast<size_t>(INT32_MAX) / unit) {
    post_table_error(p.stmt, ERR_HY001);
    return SQL_ERROR;
  }
  if (!entry(p, kind, 4 + count * unit + 3)) return SQL_ERROR;
  p.out->put_i32(static_cast<int32_t>(count));
  p.out->put_bytes(data, count * unit);
  return SQL_SUCCESS;
}

// Text as a Java string would hold it: ASCII as it is, anything else as
// the UTF-16 units new_java_string makes.
SQLRETURN put_text(const param &p, const char *s, size_t n, bool as_untyped) {
  size_t i = 0;
  while (i < n && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  if (i == n) return put_counted(p, as_untyped ? PE_UNTYPED_TEXT : PE_ASCII, s, n, 1);
  const size_t units = utf8_to_utf16(s, n, nullptr, 0);
  if (units > static_cast<size_t>(INT32_MAX) / 2) {
    post_table_error(p.stmt, ERR_HY001);
    return SQL_ERROR;
  }
  if (!entry(p, as_untyped ? PE_UNTYPED_UTF16 : PE_UTF16, 4 + units * 2 + 3)) return SQL_ERROR;
  p.out->put_i32(static_cast<int32_t>(units));
  auto *w = reinterpret_cast<SQLWCHAR *>(p.out->data + p.out->length);
  utf8_to_utf16(s, n, w, units);
  p.out->length += units * 2;
  while (p.out->length % 4) p.out->data[p.out->length++] = 0;
  return SQL_SUCCESS;
}

SQLRETURN set_string(const param &p, const char *s, size_t n) {
  if (p.out) return put_text(p, s, n, untyped(p));
  LocalRef<jstring> str(p.env, new_java_string(p.env, s, n));
  return set_java_string(p, str.get(), untyped(p));
}
SQLRETURN set_string(const param &p, const std::string &s) { return set_string(p, s.data(), s.size()); }

SQLRETURN set_string_w(const param &p, const SQLWCHAR *w, size_t units) {
  static const SQLWCHAR empty = 0;
  if (p.out) return put_counted(p, untyped(p) ? PE_UNTYPED_UTF16 : PE_UTF16, w ? w : &empty, units, sizeof(SQLWCHAR));
  LocalRef<jstring> str(p.env, new_java_string_w(p.env, w ? w : &empty, units));
  return set_java_string(p, str.get(), untyped(p));
}

SQLRETURN set_bytes(const param &p, const void *data, size_t n) {
  if (n > static_cast<size_t>(INT_MAX))
    return post_stmt_error(p.stmt, "Memory allocation error: binary parameter too long", "HY001", 0, __FILE__,
                           __LINE__);
  if (p.out) return put_counted(p, PE_BYTES, data, n, 1);
  LocalRef<jbyteArray> bytes(p.env, p.env->NewByteArray(static_cast<jsize>(n)));
  if (!bytes) return java_failed(p);
  if (n) p.env->SetByteArrayRegion(bytes.get(), 0, static_cast<jsize>(n), static_cast<const jbyte *>(data));
  return call(p, mid_setBytes(p.env), bytes.get());
}

SQLRETURN set_big_decimal(const param &p, const std::string &text) {
  if (p.out) return put_counted(p, PE_DECIMAL, text.data(), text.size(), 1);
  LocalRef<jstring> str(p.env, new_java_string(p.env, text.data(), text.size()));
  jclass cls = str ? java_class(p.env, JC_BigDecimal) : nullptr;
  jmethodID init = cls ? java_method(p.env, JM_BigDecimal_init_string) : nullptr;
  if (!init) return java_failed(p);
  LocalRef<jobject> big(p.env, p.env->NewObject(cls, init, str.get()));
  if (!big || p.env->ExceptionCheck()) return java_failed(p);
  return call(p, mid_setBigDecimal(p.env), big.get());
}

// With an exception pending: true (and the exception cleared) when it is
// an SQLException, a value the JDBC driver refuses; false with it pending
// again otherwise.
bool refused_with_sql_exception(JNIEnv *env) {
  LocalRef<jthrowable> thrown(env, env->ExceptionOccurred());
  env->ExceptionClear();
  jclass sql_exception = java_class(env, JC_SQLException);
  if (sql_exception && env->IsInstanceOf(thrown.get(), sql_exception)) return true;
  env->ExceptionClear();
  env->Throw(thrown.get());
  return false;
}

// Dates and times go as the wall-clock values they are: java.time objects
// given to setObject, which no time zone of the VM moves (a java.sql.Timestamp
// of 02:30 on the day daylight saving starts would be 03:30, a
// java.sql.Date is midnight in the VM's zone). A JDBC driver that refuses
// them (Derby's) gets the same value as text, from then on for the
// connection.
// The text of a date, a time or a timestamp, as YYYY-MM-DD, hh:mm:ss and
// the fraction of a second without its trailing zeros (none for 0). Written
// digit by digit, with no heap, as a parameter array writes one for every
// row; a field wider than its digits is written whole as printf would.
struct clock_text {
  char s[64];
  size_t n = 0;

  void fixed(int v, int width) {
    if (v < 0 || v >= (width == 4 ? 10000 : 100)) {
      n += static_cast<size_t>(snprintf(s + n, sizeof s - n, "%0*d", width, v));
      return;
    }
    for (int i = width - 1; i >= 0; --i, v /= 10) s[n + static_cast<size_t>(i)] = static_cast<char>('0' + v % 10);
    n += static_cast<size_t>(width);
  }
  clock_text &date(int y, int m, int d) {
    fixed(y, 4);
    s[n++] = '-';
    fixed(m, 2);
    s[n++] = '-';
    fixed(d, 2);
    return *this;
  }
  clock_text &time(int h, int mi, int sec, SQLUINTEGER nanos) {
    fixed(h, 2);
    s[n++] = ':';
    fixed(mi, 2);
    s[n++] = ':';
    fixed(sec, 2);
    if (nanos == 0) return *this;
    if (nanos > 999999999) {
      n += static_cast<size_t>(snprintf(s + n, sizeof s - n, ".%09u", static_cast<unsigned>(nanos)));
    } else {
      s[n++] = '.';
      for (int i = 8; i >= 0; --i, nanos /= 10) s[n + static_cast<size_t>(i)] = static_cast<char>('0' + nanos % 10);
      n += 9;
    }
    while (s[n - 1] == '0') --n;
    return *this;
  }
  clock_text &timestamp(const SQL_TIMESTAMP_STRUCT &t) {
    date(t.year, t.month, t.day);
    s[n++] = ' ';
    return time(t.hour, t.minute, t.second, t.fraction);
  }
};

// Dates and times go as the wall-clock values they are: java.time objects
// given to setObject, which no time zone of the VM moves (a java.sql.Timestamp
// of 02:30 on the day daylight saving starts would be 03:30, a
// java.sql.Date is midnight in the VM's zone). A JDBC driver that refuses
// them (Derby's) gets the same value as text, from then on for the
// connection.
template <class... A>
SQLRETURN set_wall_clock(const param &p, java_class_id cls_id, java_method_id of, const clock_text &text,
                         A... fields) {
  dbc_handle *dbc = p.stmt->dbc;
  if (sends_untyped_text(dbc)) {
    if (p.out) return put_text(p, text.s, text.n, true);
    LocalRef<jstring> str(p.env, new_java_string(p.env, text.s, text.n));
    return set_java_string(p, str.get(), true);
  }
  if (!__atomic_load_n(&dbc->java_time_refused, __ATOMIC_ACQUIRE)) {
    jclass cls = java_class(p.env, cls_id);
    jmethodID factory = cls ? java_method(p.env, of) : nullptr;
    jmethodID set = factory ? mid_setObject(p.env) : nullptr;
    if (!set) return java_failed(p);
    LocalRef<jobject> v(p.env, p.env->CallStaticObjectMethod(cls, factory, static_cast<jint>(fields)...));
    if (!v || p.env->ExceptionCheck()) return java_failed(p);
    p.env->CallVoidMethod(p.stmt->jstmt, set, p.j, v.get());
    if (!p.env->ExceptionCheck()) return SQL_SUCCESS;
    // Refused: an SQLException (a type the driver does not take) sends the
    // text instead; anything else is the failure it is.
    if (!refused_with_sql_exception(p.env)) return java_failed(p);
    __atomic_store_n(&dbc->java_time_refused, 1, __ATOMIC_RELEASE);
  }
  return set_string(p, text.s, text.n);
}

SQLRETURN set_date(const param &p, int y, int m, int d) {
  if (p.out && !sends_untyped_text(p.stmt->dbc)) return put(p, PE_DATE, y, m, d);
  return set_wall_clock(p, JC_LocalDate, JM_LocalDate_of, clock_text{}.date(y, m, d), y, m, d);
}

SQLRETURN set_time(const param &p, int h, int mi, int s, SQLUINTEGER nanos) {
  if (p.out && !sends_untyped_text(p.stmt->dbc)) return put(p, PE_TIME, h, mi, s, static_cast<int32_t>(nanos));
  return set_wall_clock(p, JC_LocalTime, JM_LocalTime_of, clock_text{}.time(h, mi, s, nanos), h, mi, s,
                        static_cast<jint>(nanos));
}

SQLRETURN set_timestamp(const param &p, const SQL_TIMESTAMP_STRUCT &t) {
  if (p.out && !sends_untyped_text(p.stmt->dbc))
    return put(p, PE_TIMESTAMP, t.year, t.month, t.day, t.hour, t.minute, t.second,
               static_cast<int32_t>(t.fraction));
  return set_wall_clock(p, JC_LocalDateTime, JM_LocalDateTime_of, clock_text{}.timestamp(t), t.year, t.month,
                        t.day, t.hour, t.minute, t.second, static_cast<jint>(t.fraction));
}

// ---- values by kind, to the setter the SQL type calls for ------------------

SQLRETURN from_integer(const param &p, long long v) {
  if (p.fam == F_BOOL) return set_bool(p, v != 0);
  if (p.fam == F_TEXT) return set_string(p, std::to_string(v));
  if (v >= INT_MIN && v <= INT_MAX) return set_int(p, static_cast<jint>(v));
  return set_long(p, static_cast<jlong>(v));
}

SQLRETURN from_unsigned(const param &p, unsigned long long v) {
  if (v <= static_cast<unsigned long long>(LLONG_MAX)) return from_integer(p, static_cast<long long>(v));
  if (p.fam == F_BOOL) return set_bool(p, true);
  if (p.fam == F_TEXT) return set_string(p, std::to_string(v));
  return set_big_decimal(p, std::to_string(v));
}

SQLRETURN from_double(const param &p, double v, bool is_float) {
  if (p.fam == F_BOOL) return set_bool(p, v != 0);
  if (p.fam == F_TEXT)
    return set_string(p, is_float ? shortest_float_text(static_cast<float>(v)) : shortest_double_text(v));
  return is_float ? set_float(p, static_cast<jfloat>(v)) : set_double(p, v);
}

SQLRETURN from_timestamp(const param &p, const SQL_TIMESTAMP_STRUCT &t) {
  if (!valid_date(t.year, t.month, t.day) || !valid_time(t.hour, t.minute, t.second) || t.fraction > 999999999)
    return bad_value(p, "22008", "holds a date or time field out of range");
  switch (p.fam) {
    case F_DATE: return set_date(p, t.year, t.month, t.day);
    case F_TIME: return set_time(p, t.hour, t.minute, t.second, t.fraction);
    case F_TEXT: {
      const clock_text text = clock_text{}.timestamp(t);
      return set_string(p, text.s, text.n);
    }
    default: return set_timestamp(p, t);
  }
}

SQLRETURN from_date(const param &p, const SQL_DATE_STRUCT &d) {
  if (!valid_date(d.year, d.month, d.day)) return bad_value(p, "22008", "holds a date field out of range");
  if (p.fam == F_TIMESTAMP) return set_timestamp(p, SQL_TIMESTAMP_STRUCT{d.year, d.month, d.day, 0, 0, 0, 0});
  if (p.fam == F_TEXT) {
    const clock_text text = clock_text{}.date(d.year, d.month, d.day);
    return set_string(p, text.s, text.n);
  }
  return set_date(p, d.year, d.month, d.day);
}

SQLRETURN from_time(const param &p, const SQL_TIME_STRUCT &t) {
  if (!valid_time(t.hour, t.minute, t.second)) return bad_value(p, "22008", "holds a time field out of range");
  if (p.fam == F_TEXT) {
    const clock_text text = clock_text{}.time(t.hour, t.minute, t.second, 0);
    return set_string(p, text.s, text.n);
  }
  return set_time(p, t.hour, t.minute, t.second, 0);
}

// Text (valid UTF-8) for a parameter of any SQL type.
SQLRETURN from_text(const param &p, const char *s, size_t n) {
  const std::string_view t(s, n);
  std::string out;
  switch (p.fam) {
    case F_BOOL: {
      bool b;
      if (!parse_bool(t, b)) return bad_value(p, "22018", "is not a boolean (true, false or an integer)");
      return set_bool(p, b);
    }
    case F_INTEGER: {
      long long v;
      // setInt for an INTEGER, SMALLINT or TINYINT: a database that picks a
      // routine by its argument types (PostgreSQL's CALL) takes no BIGINT
      // for an INTEGER parameter.
      if (parse_int64(t, v) && p.sql_type != SQL_BIGINT && v >= INT_MIN && v <= INT_MAX)
        return set_int(p, static_cast<jint>(v));
      if (parse_int64(t, v)) return set_long(p, v);
      if (decimal_text(t, out)) return set_big_decimal(p, out);
      return bad_value(p, "22018", "is not a number");
    }
    case F_DECIMAL:
      if (!decimal_text(t, out)) return bad_value(p, "22018", "is not a number");
      return set_big_decimal(p, out);
    case F_FLOAT: {
      double v;
      if (!parse_double(t, v)) return bad_value(p, "22018", "is not a finite number");
      return set_double(p, v);
    }
    case F_DATE: {
      SQL_DATE_STRUCT d;
      SQL_TIMESTAMP_STRUCT ts;
      if (parse_date(t, d)) return set_date(p, d.year, d.month, d.day);
      if (parse_timestamp(t, ts)) return set_date(p, ts.year, ts.month, ts.day);
      return bad_value(p, "22007", "is not a date (YYYY-MM-DD)");
    }
    case F_TIME: {
      SQL_TIME_STRUCT tm;
      SQLUINTEGER nanos;
      if (parse_time(t, tm, nanos)) return set_time(p, tm.hour, tm.minute, tm.second, nanos);
      return bad_value(p, "22007", "is not a time (hh:mm:ss)");
    }
    case F_TIMESTAMP: {
      SQL_TIMESTAMP_STRUCT ts;
      if (!parse_timestamp(t, ts)) return bad_value(p, "22007", "is not a timestamp (YYYY-MM-DD hh:mm:ss.fffffffff)");
      return set_timestamp(p, ts);
    }
    case F_BINARY:
      if (!hex_to_bytes(t, out)) return bad_value(p, "22018", "is not hexadecimal text");
      return set_bytes(p, out.data(), out.size());
    default: return set_string(p, s, n);
  }
}

template <class T> T read(const void *data) {
  T v;
  memcpy(&v, data, sizeof v);
  return v;
}

// The value of C type `c_type` at `data`: `length` is the row's length or
// indicator value (SQL_NTS when there is none), `has_length` whether the
// application gave one, `available` how many bytes `data` holds (pieces
// sent at execution time; SIZE_MAX for a bound buffer).
SQLRETURN convert(const param &p, SQLSMALLINT c_type, const void *data, SQLLEN length, bool has_length,
                  size_t available) {
  const SQLLEN fixed = c_type_size(c_type);
  if (fixed > 0 && static_cast<size_t>(fixed) > available)
    return post_stmt_error(p.stmt, "Invalid string or buffer length: the value sent is shorter than its C type",
                           "HY090", 0, __FILE__, __LINE__);
  switch (c_type) {
    case SQL_C_CHAR: {
      if (length < 0 && length != SQL_NTS)
        return post_stmt_error(p.stmt, "Invalid string or buffer length", "HY090", 0, __FILE__, __LINE__);
      const char *s = static_cast<const char *>(data);
      const size_t n = length == SQL_NTS ? strnlen(s, available) : static_cast<size_t>(length);
      // Bytes that begin no UTF-8 character are read as Latin-1, with a
      // warning (the driver's one rule for text, base/text.h).
      if (const size_t bad = utf8_invalid_at(s, n); bad != SIZE_MAX) text_warning(p, bad, false);
      return from_text(p, s, n);
    }
    case SQL_C_WCHAR: {
      if (length < 0 && length != SQL_NTS)
        return post_stmt_error(p.stmt, "Invalid string or buffer length", "HY090", 0, __FILE__, __LINE__);
      const auto *w = static_cast<const SQLWCHAR *>(data);
      size_t units;
      if (length == SQL_NTS) {
        const size_t cap = available == SIZE_MAX ? SIZE_MAX : available / sizeof(SQLWCHAR);
        for (units = 0; units < cap && w[units]; ++units) {
        }
      } else {
        units = static_cast<size_t>(length) / sizeof(SQLWCHAR);
      }
      std::u16string fixed;  // the units with every unpaired surrogate replaced by U+FFFD
      if (has_unpaired_surrogate(w, units)) {
        fixed.assign(reinterpret_cast<const char16_t *>(w), units);
        const size_t at = replace_unpaired_surrogates(reinterpret_cast<SQLWCHAR *>(fixed.data()), units);
        text_warning(p, at * sizeof(SQLWCHAR), true);
        w = reinterpret_cast<const SQLWCHAR *>(fixed.data());
      }
      if (p.fam == F_TEXT || p.fam == F_OTHER) return set_string_w(p, w, units);
      std::string utf8(units * 3, '\0');
      size_t written = 0;
      utf16_to_utf8(w, units, utf8.data(), utf8.size(), &written);
      utf8.resize(written);
      return from_text(p, utf8.data(), utf8.size());
    }
    case SQL_C_BINARY:
      if (!has_length || length < 0)
        return post_stmt_error(p.stmt,
                               "Invalid string or buffer length: a binary parameter needs its length in the "
                               "length/indicator buffer",
                               "HY090", 0, __FILE__, __LINE__);
      return set_bytes(p, data, static_cast<size_t>(length));
    case SQL_C_LONG: case SQL_C_SLONG: return from_integer(p, read<SQLINTEGER>(data));
    case SQL_C_ULONG: return from_unsigned(p, read<SQLUINTEGER>(data));
    case SQL_C_SHORT: case SQL_C_SSHORT: return from_integer(p, read<SQLSMALLINT>(data));
    case SQL_C_USHORT: return from_unsigned(p, read<SQLUSMALLINT>(data));
    case SQL_C_TINYINT: case SQL_C_STINYINT: return from_integer(p, read<SQLSCHAR>(data));
    case SQL_C_UTINYINT: return from_unsigned(p, read<SQLCHAR>(data));
    case SQL_C_SBIGINT: return from_integer(p, read<SQLBIGINT>(data));
    case SQL_C_UBIGINT: return from_unsigned(p, read<SQLUBIGINT>(data));
    case SQL_C_BIT: {
      const bool v = read<SQLCHAR>(data) != 0;
      if (p.fam == F_INTEGER || p.fam == F_DECIMAL || p.fam == F_FLOAT) return set_int(p, v ? 1 : 0);
      if (p.fam == F_TEXT) return set_string(p, v ? "1" : "0", 1);
      return set_bool(p, v);
    }
    case SQL_C_NUMERIC: {
      const auto ns = read<SQL_NUMERIC_STRUCT>(data);
      char text[NUMERIC_TEXT_SIZE];
      if (numeric_to_string(&ns, text, sizeof text, p.stmt) != NUMERIC_OK)
        return bad_value(p, "22018", "holds a NUMERIC structure that is not a number");
      if (p.fam == F_TEXT) return set_string(p, text, strlen(text));
      return set_big_decimal(p, text);
    }
    case SQL_C_GUID: {
      // A GUID is its text (a uuid column reads it, so does a text one),
      // or its 16 bytes in the text's order for a binary parameter.
      const auto g = read<SQLGUID>(data);
      const std::string text = guid_text(g);
      if (p.fam == F_BINARY) {
        std::string bytes;
        hex_to_bytes(text.substr(0, 8) + text.substr(9, 4) + text.substr(14, 4) + text.substr(19, 4) + text.substr(24),
                     bytes);
        return set_bytes(p, bytes.data(), bytes.size());
      }
      if (p.fam == F_TEXT || p.fam == F_OTHER) return set_string(p, text);
      return post_stmt_error(p.stmt,
                             "Restricted data type attribute violation: a GUID goes to a GUID, character or "
                             "binary parameter only",
                             "07006", 0, __FILE__, __LINE__);
    }
    case SQL_C_FLOAT: return from_double(p, read<SQLREAL>(data), true);
    case SQL_C_DOUBLE: return from_double(p, read<SQLDOUBLE>(data), false);
    case SQL_C_DATE: case SQL_C_TYPE_DATE: return from_date(p, read<SQL_DATE_STRUCT>(data));
    case SQL_C_TIME: case SQL_C_TYPE_TIME: return from_time(p, read<SQL_TIME_STRUCT>(data));
    case SQL_C_TIMESTAMP: case SQL_C_TYPE_TIMESTAMP: return from_timestamp(p, read<SQL_TIMESTAMP_STRUCT>(data));
    default: {
      char text[120];
      snprintf(text, sizeof text, "Unexpected parameter type encountered in driver_describe() type=%d", c_type);
      return post_stmt_error(p.stmt, text, "HY000", c_type, __FILE__, __LINE__);
    }
  }
}

SQLRETURN set_one(JNIEnv *env, stmt_handle *stmt, int number, jint j, desc_record &rec, param_buffer *out) {
  const desc_handle *apd = stmt->apd;
  const SQLLEN row = stmt->param_row;
  const SQLSMALLINT sql_type = parameter_sql_type(stmt, number, rec);
  const param p{env, stmt, j, number, sql_type, family_of(sql_type), out};
  const SQLSMALLINT c_type = effective_c_type(stmt, rec);

  const auto *ind = static_cast<const SQLLEN *>(param_element(rec.indicator_ptr, apd, row, sizeof(SQLLEN)));
  const auto *len = static_cast<const SQLLEN *>(param_element(rec.octet_length_ptr, apd, row, sizeof(SQLLEN)));
  if (ind && *ind == SQL_NULL_DATA) return set_null(p);
  if (ind && is_data_at_exec(*ind)) {
    if (out) return PARAMS_ONE_BY_ONE;
    if (!stmt->dae_complete) {
      put_data_begin(stmt);
      stmt->dae_next = number;
      stmt->dae_current = 0;
      return SQL_NEED_DATA;
    }
    // The execution resumes after SQLParamData: the pieces received.
    if (rec.value_length == PUT_DATA_NONE) return SQL_SUCCESS;  // nothing sent: left unset
    if (rec.value_length == SQL_NULL_DATA) return set_null(p);
    static const unsigned char empty[sizeof(SQL_TIMESTAMP_STRUCT)] = {};
    const void *data = rec.value_buffer ? static_cast<const void *>(rec.value_buffer) : empty;
    return convert(p, c_type, data, rec.value_length, true, static_cast<size_t>(rec.value_length));
  }
  SQLLEN size = c_type_size(c_type);
  if (size == 0) size = rec.octet_length;
  const void *data = param_element(rec.data_ptr, apd, row, size);
  if (!data) return SQL_SUCCESS;  // no value: left unset
  const SQLLEN length = len ? *len : ind ? *ind : SQL_NTS;
  return convert(p, c_type, data, length, len || ind, SIZE_MAX);
}

}  // namespace

SQLSMALLINT parameter_sql_type(const stmt_handle *stmt, int number, const desc_record &rec) {
  SQLSMALLINT sql_type = rec.parameter_sql_type;
  if (sql_type == 0)
    if (const desc_record *imp = desc_rec(stmt->ipd, number)) sql_type = imp->concise_type ? imp->concise_type : imp->type;
  return sql_type;
}

void *param_element(SQLPOINTER base, const desc_handle *apd, SQLLEN row, SQLLEN size) {
  if (!base) return nullptr;
  auto *p = static_cast<unsigned char *>(base);
  if (apd->bind_offset_ptr) p += *static_cast<const SQLLEN *>(apd->bind_offset_ptr);
  const SQLLEN stride = apd->bind_type > 0 ? static_cast<SQLLEN>(apd->bind_type) : size;
  return p + row * stride;
}

SQLSMALLINT effective_c_type(const stmt_handle *stmt, const desc_record &rec) {
  return resolve_c_type(rec.concise_type, rec.parameter_sql_type, stmt->dbc && stmt->dbc->bigint2char > 0);
}

// The java.sql.Types code an output parameter is registered with: the one
// of its SQL type, with the national character types as their plain ones
// and DECIMAL as NUMERIC, as JDBC drivers report the parameters of
// procedures (PostgreSQL's refuses a registered type other than the one
// it reports).
jint out_jdbc_type(SQLSMALLINT t) {
  switch (t) {
    case 0: case SQL_WVARCHAR: return SQL_VARCHAR;
    case SQL_WCHAR: return SQL_CHAR;
    case SQL_WLONGVARCHAR: return SQL_LONGVARCHAR;
    case SQL_DECIMAL: return SQL_NUMERIC;
    default: return jdbc_type_of(t);
  }
}

namespace {

SQLRETURN register_output(JNIEnv *env, stmt_handle *stmt, int number, jint j, const desc_record &rec) {
  const param p{env, stmt, j, number, parameter_sql_type(stmt, number, rec), F_OTHER, nullptr};
  return call(p, mid_registerOutParameter(env), out_jdbc_type(p.sql_type));
}

// An input/output parameter sent as NULL in this row.
bool input_is_null(const stmt_handle *stmt, const desc_record &rec) {
  const auto *ind =
      static_cast<const SQLLEN *>(param_element(rec.indicator_ptr, stmt->apd, stmt->param_row, sizeof(SQLLEN)));
  return ind && *ind == SQL_NULL_DATA;
}

// Applications (DBD::ODBC) bind the OUT parameters of a procedure as
// input/output ones with a NULL value: a JDBC driver that refuses a value
// for a parameter of mode OUT (HSQLDB's) gets none, the parameter is only
// registered.
SQLRETURN set_output_null(JNIEnv *env, stmt_handle *stmt, int number, jint j, const desc_record &rec) {
  const SQLSMALLINT sql_type = parameter_sql_type(stmt, number, rec);
  const param p{env, stmt, j, number, sql_type, family_of(sql_type), nullptr};
  jmethodID set = mid_setNull(env);
  if (!set) return java_failed(p);
  env->CallVoidMethod(stmt->jstmt, set, j, jdbc_type_of(sql_type));
  if (!env->ExceptionCheck()) return SQL_SUCCESS;
  return refused_with_sql_exception(env) ? SQL_SUCCESS : java_failed(p);
}

// pgjdbc sends an output parameter of a call as void, and from the fifth
// execution of a statement on it prepares the statement on the server.
// Where another parameter goes untyped (text, a NULL of a text type), that
// preparation asks the server for the parameters' types, the server gives
// the output parameter the procedure's type (int4, not void), and pgjdbc
// throws "Can't change resolved type for param" and closes the connection.
// A call with output parameters on PostgreSQL is therefore sent unprepared
// on every execution (PGStatement.setPrepareThreshold(0)), as its first
// four are; a JDBC driver without the method is left as it is.
void keep_call_unprepared(JNIEnv *env, stmt_handle *stmt) {
  if (!stmt->jstmt || !sends_untyped_text(stmt->dbc)) return;
  jclass cls = env->GetObjectClass(stmt->jstmt);
  if (!cls) {
    clear_java_exception(env);
    return;
  }
  jmethodID set = env->GetMethodID(cls, "setPrepareThreshold", "(I)V");
  env->DeleteLocalRef(cls);
  if (!set) {
    clear_java_exception(env);
    return;
  }
  env->CallVoidMethod(stmt->jstmt, set, static_cast<jint>(0));
  clear_java_exception(env);
}

// Closes the row's entries in `out`.
SQLRETURN end_row(JNIEnv *env, stmt_handle *stmt, param_buffer *out) {
  if (!out) return SQL_SUCCESS;
  if (!out->room(env, 4)) {
    post_table_error(stmt, ERR_HY001);
    return SQL_ERROR;
  }
  out->put_i32(PE_ROW_END);
  return SQL_SUCCESS;
}

}  // namespace

SQLRETURN bind_parameters(JNIEnv *env, stmt_handle *stmt, param_buffer *out) {
  const int markers = stmt->ipd ? stmt->ipd->count : 0;
  if (markers <= 0 || !stmt->is_prepared) {
    stmt->dae_next = 0;
    return end_row(env, stmt, out);
  }
  // A function's value returned as a result: parameter 1 has no marker in
  // the JDBC statement.
  const int shift = stmt->call_value_as_result ? 1 : 0;
  bool registered = false;
  for (int i = 1; i <= markers; ++i) {
    const jint j = i - shift;
    desc_record *rec = i <= stmt->apd->count ? desc_rec(stmt->apd, i) : nullptr;
    if (!rec || (!rec->data_ptr && !rec->indicator_ptr)) {
      // A marker without a value to send (ODBC's "COUNT field incorrect").
      post_table_error(stmt, ERR_07002);
      return SQL_ERROR;
    }
    if (j < 1) continue;  // read from the result after the execution
    const bool returns_value = is_output_parameter(*rec);
    if (returns_value && out) return PARAMS_ONE_BY_ONE;  // a call: its values are set one at a time
    if (returns_value && !stmt->is_call)
      return post_stmt_error(stmt,
                             "Invalid parameter type: an output parameter needs a procedure call ({call ...} or "
                             "{? = call ...})",
                             "HY105", 0, __FILE__, __LINE__);
    if (rec->parameter_type == SQL_PARAM_INPUT_OUTPUT && input_is_null(stmt, *rec)) {
      SQLRETURN rc = set_output_null(env, stmt, i, j, *rec);
      if (rc != SQL_SUCCESS) return rc;
    } else if (rec->parameter_type != SQL_PARAM_OUTPUT) {
      SQLRETURN rc = set_one(env, stmt, i, j, *rec, out);
      if (rc != SQL_SUCCESS) return rc;
    }
    if (returns_value) {
      SQLRETURN rc = register_output(env, stmt, i, j, *rec);
      if (rc != SQL_SUCCESS) return rc;
      registered = true;
    }
  }
  if (registered) keep_call_unprepared(env, stmt);
  stmt->dae_next = 0;
  return end_row(env, stmt, out);
}
