// Conversion of a column's cached value into the application's C type:
// bound columns at fetch time and SQLGetData, which returns long text and
// binary values in pieces.
#pragma once

#include "base/desc_record.h"
#include "base/handles.h"
#include "convert/type_traits.h"

#include <cstring>

// Column `column` (from 1) of the current row into `target` as C type
// `c_type`. `bound` 1: a bound column (the whole value every time); 0:
// SQLGetData (text targets, including the text form of numbers and dates,
// and binary targets continue where the last call stopped, and SQL_NO_DATA
// follows the last piece; a fixed-size target takes the value once, and
// SQL_NO_DATA follows). SQL_SUCCESS, SQL_SUCCESS_WITH_INFO
// (01004 for a value cut to the buffer, 01S07 for fraction digits dropped
// on the way to an integer or NUMERIC target), SQL_NO_DATA or SQL_ERROR (07009, 07006, 22002, 24000; 22003 for
// a value the target type cannot hold, 22018 for text that is not a value
// of the target type). No value is narrowed to its low bits.
STVN_EXPORT SQLRETURN driver_get_data(JNIEnv *env, stmt_handle *stmt, int column, SQLSMALLINT c_type,
                                      SQLPOINTER target, SQLLEN buffer_length, SQLLEN *indicator, int bound,
                                      SQLLEN *octet_length, int unused);
// The same conversion of any cached value `rec` (a column's, or an output
// parameter's read into a record of its own); `column` numbers the
// diagnostics it posts. SQL_C_DEFAULT is the C type of rec's SQL type.
SQLRETURN convert_cached_value(stmt_handle *stmt, desc_record *rec, int column, SQLSMALLINT c_type,
                               SQLPOINTER target, SQLLEN buffer_length, SQLLEN *indicator, bool bound,
                               SQLLEN *octet_length);
// The column reads as NULL in the current row.
STVN_EXPORT SQLRETURN driver_get_empty_data(stmt_handle *stmt, int column);
// Asks the statement's JDBC result set whether the column read last was
// NULL; stores SQL_NULL_DATA through `indicator` when it was. A Java
// exception is posted on the statement (SQL_ERROR).
STVN_EXPORT SQLRETURN check_for_null(SQLLEN *indicator, stmt_handle *stmt, JNIEnv *env);

// value_offset of a column whose value SQLGetData returned whole into a
// fixed-size target: every later call for it answers SQL_NO_DATA.
inline constexpr SQLLEN VALUE_ALL_RETURNED = SQLLEN{1} << 62;

// One conversion's arguments. Routines write the target and the lengths
// and return an SQLRETURN, or CONVERT_UNSUPPORTED for a pair of types they
// do not carry (the caller posts 07006).
struct get_data_call {
  stmt_handle *stmt;
  desc_record *rec;  // the IRD record with the cached value
  value_group group;
  SQLSMALLINT c_type;
  SQLPOINTER target;
  SQLLEN buffer_length;
  SQLLEN *indicator;
  SQLLEN *octet_length;
  bool bound;
  int column;
  bool warned = false;  // the routine posted its own warning record
};
inline constexpr SQLRETURN CONVERT_UNSUPPORTED = -1000;

// Shared by the routines: the written length, the cached value, a
// fixed-size result.
inline void put_length(get_data_call &c, SQLLEN n) {
  if (c.indicator) *c.indicator = n;
  if (c.octet_length) *c.octet_length = n;
}
template <class T> T cached_value(const desc_record *rec) {
  T v;
  memcpy(&v, rec->data_ptr, sizeof v);
  return v;
}
template <class T> SQLRETURN put_value(get_data_call &c, const T &v) {
  if (c.target) memcpy(c.target, &v, sizeof v);
  put_length(c, sizeof v);
  return SQL_SUCCESS;
}

using get_data_routine = SQLRETURN (*)(get_data_call &call);
// The routine for a C type, or null when no conversion to it exists.
get_data_routine get_data_routine_for(SQLSMALLINT c_type);

// Text and binary targets (get_data_text.cpp).
SQLRETURN convert_to_char(get_data_call &call);
SQLRETURN convert_to_wchar(get_data_call &call);
SQLRETURN convert_to_binary(get_data_call &call);
// Numbers (get_data_numeric.cpp). convert_to_long serves SQL_C_LONG,
// SHORT, TINYINT and BIT, convert_to_ulong the unsigned 32, 16 and 8-bit
// types, convert_to_double SQL_C_DOUBLE and SQL_C_FLOAT; each checks the
// range of the exact C type.
SQLRETURN convert_to_long(get_data_call &call);
SQLRETURN convert_to_ulong(get_data_call &call);
SQLRETURN convert_to_sbigint(get_data_call &call);
SQLRETURN convert_to_ubigint(get_data_call &call);
SQLRETURN convert_to_double(get_data_call &call);
SQLRETURN convert_to_numeric(get_data_call &call);
// SQL_C_GUID from a GUID's text or its 16 bytes (get_data_numeric.cpp).
SQLRETURN convert_to_guid(get_data_call &call);
// Dates and times (get_data_datetime.cpp).
SQLRETURN convert_to_date(get_data_call &call);
SQLRETURN convert_to_time(get_data_call &call);
SQLRETURN convert_to_timestamp(get_data_call &call);

// ---- pure helpers of the conversions (unit-tested) -------------------------

// What reading a text as a number found.
enum text_number_result : int { TEXT_NUMBER_OK, TEXT_NOT_A_NUMBER, TEXT_NUMBER_TOO_BIG };
// Decimal text (blanks around it, a sign, digits with one optional point, an
// optional exponent; always base 10) as an integer cut toward zero.
// TEXT_NUMBER_TOO_BIG when the whole part does not fit 127 bits.
// `fraction` (if given) is the sign of the non-zero fraction dropped: 1 for
// "12.7", -1 for "-0.5", 0 for "12" or "1.000".
text_number_result text_to_integer(const char *text, __int128 &out, int *fraction = nullptr);
// Decimal text as a double: also "true" / "false" (any case) as 1 and 0,
// "NaN", "Infinity", "-Infinity". TEXT_NUMBER_TOO_BIG beyond the doubles.
text_number_result text_to_double(const char *text, double &out);
// The shortest text that reads back as the same value: plain digits from
// 1e-7 up to 1e21 ("0.1", "3.141592653589793", "100"), else an exponent
// ("1e+30", "5e-324"); "NaN", "Infinity", "-Infinity". Returns its length
// (the text is NUL-terminated; `cap` of 32 always suffices).
size_t format_double(double value, char *out, size_t cap);
size_t format_real(float value, char *out, size_t cap);
// A date, time or timestamp text: "YYYY-MM-DD", "HH:MM:SS" or
// "YYYY-MM-DD HH:MM:SS" (or 'T' between), seconds optionally followed by a
// point and up to nine digits read by position (".5" is 500000000 ns),
// blanks around. Fields not in the text are 0. False when the text is none
// of these or a field is out of its range (the one date/time check of
// datetime_check.h); `bad_field` (if given) then tells the second case.
// 22008 for a cached date, time or timestamp that no C structure holds
// (an infinity, a year beyond 32767, fields no date has).
SQLRETURN post_datetime_overflow(get_data_call &c);
bool parse_datetime_text(const char *text, size_t length, SQL_TIMESTAMP_STRUCT &out, bool &has_date,
                         bool &has_time, bool *bad_field = nullptr);
