// driver_get_data: the checks every conversion shares, the dispatch by C
// type, and the fixed-size targets.
#include "core/get_data.h"

#include "base/diag.h"
#include "core/descriptors.h"
#include "java/exceptions.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// get_data_routine_for scans these pairs in order and takes the first match, so each C type needs
// just one entry.
struct routine_entry {
  SQLSMALLINT c_type;
  get_data_routine routine;
};

// Every C type a column converts to. A conversion added later is one more
// entry (or a replaced routine).
constexpr routine_entry ROUTINES[] = {
    {SQL_C_CHAR, convert_to_char},         {SQL_C_WCHAR, convert_to_wchar},
    {SQL_C_BINARY, convert_to_binary},     {SQL_C_LONG, convert_to_native},
    {SQL_C_SLONG, convert_to_native},      {SQL_C_ULONG, convert_to_native},
    {SQL_C_SHORT, convert_to_native},      {SQL_C_SSHORT, convert_to_native},
    {SQL_C_USHORT, convert_to_native},     {SQL_C_TINYINT, convert_to_native},
    {SQL_C_STINYINT, convert_to_native},   {SQL_C_UTINYINT, convert_to_native},
    {SQL_C_BIT, convert_to_native},        {SQL_C_SBIGINT, convert_to_native},
    {SQL_C_UBIGINT, convert_to_native},    {SQL_C_DOUBLE, convert_to_native},
    {SQL_C_FLOAT, convert_to_native},      {SQL_C_DATE, convert_to_native},
    {SQL_C_TYPE_DATE, convert_to_native},  {SQL_C_TIME, convert_to_native},
    {SQL_C_TYPE_TIME, convert_to_native},  {SQL_C_TIMESTAMP, convert_to_native},
    {SQL_C_TYPE_TIMESTAMP, convert_to_native},
};

// Either pointer may be null. driver_get_data nulls octet_length when it equals indicator, so a
// shared address is written once.
void put_length(get_data_call &c, SQLLEN n) {
  if (c.indicator) *c.indicator = n;
  if (c.octet_length) *c.octet_length = n;
}

// memcpy lets data_ptr have any alignment. T must match what the cache holds for the column's
// value_group, and data_ptr must not be null, which driver_get_data checks before any routine
// runs.
template <class T> T cached(const desc_record *rec) {
  T v;
  memcpy(&v, rec->data_ptr, sizeof v);
  return v;
}

// The type of v fixes both the bytes written and the length reported, so the casts in
// convert_to_native pick the target's width: an SQLSMALLINT writes and reports 2 bytes. A null
// target still gets its length reported.
template <class T> SQLRETURN put(get_data_call &c, T v) {
  if (c.target) memcpy(c.target, &v, sizeof v);
  put_length(c, sizeof v);
  return SQL_SUCCESS;
}

// The value as a 64-bit integer, or false when the cache holds none.
bool integer_value(const get_data_call &c, bool auto_base, int64_t &out) {
  switch (c.group) {
    case VG_INT: out = cached<int32_t>(c.rec); return true;
    case VG_SHORT: out = cached<int16_t>(c.rec); return true;
    // The cast drops the fraction toward zero: 3.9 gives 3 and -3.9 gives -3.
    case VG_DOUBLE: out = static_cast<int64_t>(cached<double>(c.rec)); return true;
    case VG_REAL: out = static_cast<int64_t>(cached<float>(c.rec)); return true;
    case VG_TEXT: {
      const char *s = static_cast<const char *>(c.rec->data_ptr);
      // Base 0 lets the text's prefix choose the base: "0x1F" gives 31, while base 10 stops at the
      // x and gives 0. Parsing ends at the first character that does not fit, so "12.7" gives 12.
      out = auto_base ? strtoll(s, nullptr, 0) : strtol(s, nullptr, 10);
      return true;
    }
    // Dates, times, timestamps and binary values have no integer reading; the false ends as
    // CONVERT_UNSUPPORTED and then 07006.
    default: return false;
  }
}

// Accepts the same groups as integer_value. Widening an int32_t, int16_t or float to double loses
// nothing.
bool double_value(const get_data_call &c, double &out) {
  switch (c.group) {
    case VG_INT: out = cached<int32_t>(c.rec); return true;
    case VG_SHORT: out = cached<int16_t>(c.rec); return true;
    case VG_DOUBLE: out = cached<double>(c.rec); return true;
    case VG_REAL: out = cached<float>(c.rec); return true;
    case VG_TEXT: {
      const char *s = static_cast<const char *>(c.rec->data_ptr);
      // The words are compared as prefixes, so "true" followed by blanks still gives 1.0. They are
      // tested before strtod, which would read either word as 0.
      if (!strncmp(s, "true", 4) || !strncmp(s, "TRUE", 4)) out = 1.0;
      else if (!strncmp(s, "false", 5) || !strncmp(s, "FALSE", 5)) out = 0.0;
      else out = strtod(s, nullptr);
      return true;
    }
    default: return false;
  }
}

}  // namespace

// The group decides which type cached() copies out, so this mapping has to agree with the code
// that fills the cache.
value_group value_group_of(SQLSMALLINT sql_type) {
  switch (sql_type) {
    case SQL_INTEGER: return VG_INT;
    case SQL_SMALLINT: case SQL_TINYINT: case SQL_BIT: case 16: return VG_SHORT;
    case SQL_FLOAT: case SQL_DOUBLE: return VG_DOUBLE;
    case SQL_REAL: return VG_REAL;
    case SQL_DATE: case SQL_TYPE_DATE: return VG_DATE;
    case SQL_TIME: case SQL_TYPE_TIME: return VG_TIME;
    case SQL_TIMESTAMP: case SQL_TYPE_TIMESTAMP: return VG_TIMESTAMP;
    case SQL_BINARY: case SQL_VARBINARY: case SQL_LONGVARBINARY: return VG_BINARY;
    // SQL_BIGINT, SQL_DECIMAL and SQL_NUMERIC land here too, so their numbers are parsed from
    // text.
    default: return VG_TEXT;
  }
}

SQLSMALLINT default_c_type(SQLSMALLINT sql_type, bool bigint_as_char) {
  switch (sql_type) {
    case SQL_INTEGER: return SQL_C_LONG;
    case SQL_SMALLINT: return SQL_C_SHORT;
    case SQL_FLOAT: case SQL_DOUBLE: return SQL_C_DOUBLE;
    case SQL_REAL: return SQL_C_FLOAT;
    case SQL_DATE: return SQL_C_DATE;
    case SQL_TIME: case SQL_TYPE_TIME: return SQL_C_TIME;
    case SQL_TIMESTAMP: case SQL_TYPE_TIMESTAMP: return SQL_C_TIMESTAMP;
    case SQL_TYPE_DATE: return SQL_C_TYPE_DATE;
    case 16: case SQL_BIT: return SQL_C_BIT;
    case SQL_TINYINT: return SQL_C_TINYINT;
    case SQL_BINARY: case SQL_VARBINARY: case SQL_LONGVARBINARY: case 2004: return SQL_C_BINARY;
    case SQL_WCHAR: case SQL_WVARCHAR: case SQL_WLONGVARCHAR: return SQL_C_WCHAR;
    case SQL_CHAR: case SQL_NUMERIC: case SQL_DECIMAL: case SQL_VARCHAR: case 100: case 2000: case 2005:
    case SQL_LONGVARCHAR:
      return SQL_C_CHAR;
    // The connection's bigint2char setting arrives as this flag and makes default reads of the
    // type return text.
    case SQL_BIGINT: return bigint_as_char ? SQL_C_CHAR : SQL_C_SBIGINT;
    // An unlisted type is handed back unchanged. If ROUTINES has no such C type, driver_get_data
    // posts 07006.
    default: return sql_type;
  }
}

get_data_routine get_data_routine_for(SQLSMALLINT c_type) {
  for (const routine_entry &e : ROUTINES)
    if (e.c_type == c_type) return e.routine;
  return nullptr;
}

// The C type picks integer_value, double_value or a date and time struct, and put stores the
// result. A false from either reader means the cached group cannot give a number.
SQLRETURN convert_to_native(get_data_call &c) {
  int64_t i;
  double d;
  switch (c.c_type) {
    case SQL_C_LONG: case SQL_C_SLONG:
      if (!integer_value(c, false, i)) return CONVERT_UNSUPPORTED;
      return put(c, static_cast<SQLINTEGER>(i));
    case SQL_C_ULONG:
      if (!integer_value(c, false, i)) return CONVERT_UNSUPPORTED;
      return put(c, static_cast<SQLUINTEGER>(i));
    case SQL_C_SHORT: case SQL_C_SSHORT:
      if (!integer_value(c, false, i)) return CONVERT_UNSUPPORTED;
      return put(c, static_cast<SQLSMALLINT>(i));
    case SQL_C_USHORT:
      if (!integer_value(c, false, i)) return CONVERT_UNSUPPORTED;
      return put(c, static_cast<SQLUSMALLINT>(i));
    case SQL_C_TINYINT: case SQL_C_STINYINT:
      if (!integer_value(c, false, i)) return CONVERT_UNSUPPORTED;
      return put(c, static_cast<SQLSCHAR>(i));
    case SQL_C_UTINYINT:
      if (!integer_value(c, false, i)) return CONVERT_UNSUPPORTED;
      return put(c, static_cast<SQLCHAR>(i));
    case SQL_C_BIT:
      if (!integer_value(c, false, i)) return CONVERT_UNSUPPORTED;
      // The comparison folds every nonzero integer to 1, so 5 is stored as 1.
      return put(c, static_cast<SQLCHAR>(i != 0));
    case SQL_C_SBIGINT:
      // The 64-bit targets ask for the automatic base; the narrower integers above parse text as
      // decimal.
      if (!integer_value(c, true, i)) return CONVERT_UNSUPPORTED;
      return put(c, static_cast<SQLBIGINT>(i));
    case SQL_C_UBIGINT:
      if (!integer_value(c, true, i)) return CONVERT_UNSUPPORTED;
      return put(c, static_cast<SQLUBIGINT>(i));
    case SQL_C_DOUBLE:
      if (!double_value(c, d)) return CONVERT_UNSUPPORTED;
      return put(c, d);
    case SQL_C_FLOAT:
      if (!double_value(c, d)) return CONVERT_UNSUPPORTED;
      return put(c, static_cast<SQLREAL>(d));
    case SQL_C_DATE: case SQL_C_TYPE_DATE:
      if (c.group != VG_DATE && c.group != VG_TIMESTAMP) return CONVERT_UNSUPPORTED;
      return put(c, cached<SQL_DATE_STRUCT>(c.rec));  // a timestamp starts with its date
    case SQL_C_TIME: case SQL_C_TYPE_TIME:
      if (c.group == VG_TIME) return put(c, cached<SQL_TIME_STRUCT>(c.rec));
      // The time fields sit behind the date in a timestamp, so they are picked out one by one; the
      // fraction is dropped.
      if (c.group == VG_TIMESTAMP) {
        const auto ts = cached<SQL_TIMESTAMP_STRUCT>(c.rec);
        return put(c, SQL_TIME_STRUCT{ts.hour, ts.minute, ts.second});
      }
      return CONVERT_UNSUPPORTED;
    case SQL_C_TIMESTAMP: case SQL_C_TYPE_TIMESTAMP:
      if (c.group == VG_TIMESTAMP) return put(c, cached<SQL_TIMESTAMP_STRUCT>(c.rec));
      // A date becomes midnight of that day with a zero fraction. A time alone has no date to
      // supply and is refused.
      if (c.group == VG_DATE) {
        const auto dt = cached<SQL_DATE_STRUCT>(c.rec);
        return put(c, SQL_TIMESTAMP_STRUCT{dt.year, dt.month, dt.day, 0, 0, 0, 0});
      }
      return CONVERT_UNSUPPORTED;
    default: return CONVERT_UNSUPPORTED;
  }
}

// Leaves data_ptr set, so driver_get_data sees a row that has been read and takes its NULL branch
// instead of posting 24000.
SQLRETURN driver_get_empty_data(stmt_handle *stmt, int column) {
  desc_record *rec = desc_rec(stmt->ird, column);
  if (!rec) return SQL_ERROR;
  rec->value_offset = 0;
  rec->value_length = SQL_NULL_DATA;
  // The zero byte makes the inline buffer an empty string for code that reads data_ptr as text.
  rec->value_inline[0] = 0;
  rec->data_ptr = rec->value_inline;
  rec->indicator_ptr = &rec->value_length;
  return SQL_SUCCESS;
}

SQLRETURN driver_get_data(JNIEnv *, stmt_handle *stmt, int column, SQLSMALLINT c_type, SQLPOINTER target,
                          SQLLEN buffer_length, SQLLEN *indicator, int bound, SQLLEN *octet_length, int) {
  desc_handle *ird = stmt->ird;
  // The range test comes before desc_rec, so column 0 and columns past the count end in 07009.
  desc_record *rec = ird && column >= 1 && column <= ird->count ? desc_rec(ird, column) : nullptr;
  if (!rec) {
    post_table_error(stmt, ERR_07009, ORIGIN_ISO, column);
    return SQL_ERROR;
  }
  if (!rec->data_ptr) {  // no row has been read into the cache
    post_table_error(stmt, ERR_24000);
    return SQL_ERROR;
  }
  if (indicator == octet_length) octet_length = nullptr;
  // NULL is settled before the type lookup, so a NULL column succeeds even for a C type with no
  // routine. The target is left untouched.
  if (rec->value_length == SQL_NULL_DATA) {
    if (!indicator) {
      post_table_error(stmt, ERR_22002, ORIGIN_ISO, column);
      return SQL_ERROR;
    }
    *indicator = SQL_NULL_DATA;
    return SQL_SUCCESS;
  }
  const SQLSMALLINT sql_type = rec->concise_type;
  // This runs before the SQL_C_DEFAULT test because the application's descriptor may itself hold
  // SQL_C_DEFAULT. A column beyond that descriptor's count falls back to the column's own type.
  if (c_type == SQL_ARD_TYPE) {
    const desc_record *a = desc_rec(stmt->ard, column);
    c_type = a && column <= stmt->ard->count ? a->concise_type : sql_type;
  }
  if (c_type == SQL_C_DEFAULT) c_type = default_c_type(sql_type, stmt->dbc && stmt->dbc->bigint2char);
  get_data_call call{stmt, rec, value_group_of(sql_type), c_type, target, buffer_length, indicator, octet_length,
                     bound != 0};
  get_data_routine routine = get_data_routine_for(c_type);
  // A missing routine and a routine that refuses the pair meet in the same code, so 07006 is
  // posted in one place.
  SQLRETURN rc = routine ? routine(call) : CONVERT_UNSUPPORTED;
  if (rc == CONVERT_UNSUPPORTED) {
    post_table_error(stmt, ERR_07006, ORIGIN_ISO, c_type);
    return SQL_ERROR;
  }
  // Routines only return the warning code; its record is posted here. SQL_NO_DATA and SQL_ERROR
  // pass through as they are.
  if (rc == SQL_SUCCESS_WITH_INFO) post_table_error(stmt, ERR_01004, ORIGIN_ISO, column);
  return rc;
}
