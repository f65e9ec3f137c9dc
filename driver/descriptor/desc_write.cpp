/*
 * Keeps the concise type, verbose type and datetime or interval code of a record in step, and
 * changes the counts and bindings of descriptors. Whichever type field is set, the others are
 * derived by desc_set_concise_type or desc_set_verbose_type. Binding a parameter fills the
 * application record, then the implementation record, and finally copies the sizes back; binding a
 * column only copies them from the IRD. The two bind functions index the application records
 * directly, so the caller has to provide slot `n` beforehand.
 */
#include "descriptor/desc_write.h"

#include "base/diag.h"
#include "descriptor/desc_fields.h"
#include "descriptor/descriptors.h"

namespace {

// The datetime interval codes ODBC defines.
bool is_datetime_code(SQLSMALLINT code) { return code >= SQL_CODE_DATE && code <= SQL_CODE_TIMESTAMP; }
// These codes start at 1 like the datetime codes, so a code means something only together with the
// verbose type.
bool is_interval_code(SQLSMALLINT code) { return code >= SQL_CODE_YEAR && code <= SQL_CODE_MINUTE_TO_SECOND; }

// Concise types that are not their own verbose type: the ODBC 3 date and
// time types (SQL and C share the codes), the ODBC 2 ones (SQL_C_DATE is
// SQL_DATETIME's own code, 9), and the intervals.
bool concise_datetime(SQLSMALLINT t, SQLSMALLINT &code) {
  if (t >= SQL_TYPE_DATE && t <= SQL_TYPE_TIMESTAMP) {
    // SQL_TYPE_TIMESTAMP: 93 - 91 + 1 gives code 3.
    code = static_cast<SQLSMALLINT>(t - SQL_TYPE_DATE + SQL_CODE_DATE);
    return true;
  }
  if (t >= SQL_DATE && t <= SQL_TIMESTAMP) {  // ODBC 2: 9, 10, 11
    // SQL_TIMESTAMP: 11 - 9 + 1 gives code 3 as well, so both generations share one set of codes.
    code = static_cast<SQLSMALLINT>(t - SQL_DATE + SQL_CODE_DATE);
    return true;
  }
  // `code` is left as it was, which is why callers start it at 0.
  return false;
}
bool concise_interval(SQLSMALLINT t, SQLSMALLINT &code) {
  if (t >= SQL_INTERVAL_YEAR && t <= SQL_INTERVAL_MINUTE_TO_SECOND) {
    // SQL_INTERVAL_DAY_TO_SECOND: 110 - 101 + 1 gives code 10.
    code = static_cast<SQLSMALLINT>(t - SQL_INTERVAL_YEAR + SQL_CODE_YEAR);
    return true;
  }
  return false;
}

// A time, timestamp or interval with seconds: DecimalDigits is the
// precision of its seconds.
bool has_seconds(const desc_record &r) {
  const SQLSMALLINT code = r.datetime_interval_code;
  if (r.type == SQL_DATETIME) return code == SQL_CODE_TIME || code == SQL_CODE_TIMESTAMP;
  return r.type == SQL_INTERVAL && (code == SQL_CODE_SECOND || code == SQL_CODE_DAY_TO_SECOND ||
                                    code == SQL_CODE_HOUR_TO_SECOND || code == SQL_CODE_MINUTE_TO_SECOND);
}

// Length, precision, scale and interval precision of an implementation
// record that exists, else 0.
void copy_sizes(desc_record &to, const desc_handle *imp, int n) {
  // The cast only satisfies `desc_rec`'s parameter type; the record is just read.
  const desc_record *from =
      imp && imp->count >= n ? desc_rec(const_cast<desc_handle *>(imp), n) : nullptr;
  // Zeros replace the sizes when there is no source, so those of an earlier binding do not linger.
  to.length = from ? from->length : 0;
  to.precision = from ? from->precision : 0;
  to.scale = from ? from->scale : 0;
  to.datetime_interval_precision = from ? from->datetime_interval_precision : 0;
}

// The defaults ODBC gives when a record's type is set.
void type_defaults(desc_record &r) {
  // Needs the type and the code to be settled first, because the precision of a datetime depends
  // on both.
  switch (r.type) {
    case SQL_CHAR: case SQL_VARCHAR: case SQL_WCHAR: case SQL_WVARCHAR:
      r.length = 1;
      r.precision = 0;
      break;
    case SQL_DATETIME:
      // A timestamp gets 6 fractional digits, a date or time none; an undefined code leaves the
      // precision alone.
      if (r.datetime_interval_code == SQL_CODE_TIMESTAMP) r.precision = 6;
      else if (is_datetime_code(r.datetime_interval_code)) r.precision = 0;
      break;
    case SQL_DECIMAL: case SQL_NUMERIC:
      r.scale = 0;
      break;
    default: break;
  }
}

}  // namespace

// The concise type is stored as given: 93 yields type 9 and code 3, and the ODBC 2 value 11 yields
// the same pair but stays 11. A type that is neither datetime nor interval is its own verbose type
// with code 0.
void desc_set_concise_type(desc_record &r, SQLSMALLINT concise) {
  SQLSMALLINT code = 0;
  r.concise_type = concise;
  if (concise_datetime(concise, code)) {
    r.type = SQL_DATETIME;
  } else if (concise_interval(concise, code)) {
    r.type = SQL_INTERVAL;
  } else {
    r.type = concise;
  }
  r.datetime_interval_code = code;
}

void desc_set_verbose_type(desc_record &r, SQLSMALLINT type, SQLSMALLINT code) {
  SQLSMALLINT own = 0;
  // SQL_DATETIME is 9 and SQL_INTERVAL is 10, the same numbers as SQL_DATE and SQL_TIME. Without
  // the first two tests they would be taken for those ODBC 2 types. A concise type passed as a
  // verbose one, such as 93, is handed over instead.
  if (type != SQL_DATETIME && type != SQL_INTERVAL &&
      (concise_datetime(type, own) || concise_interval(type, own))) {
    desc_set_concise_type(r, type);
    return;
  }
  r.type = type;
  if (type == SQL_DATETIME) {
    r.datetime_interval_code = code;
    // Code 3 gives 91 + 3 - 1 = 93. An undefined code keeps the old concise type, and
    // `desc_types_consistent` then reports the mismatch.
    if (is_datetime_code(code)) r.concise_type = static_cast<SQLSMALLINT>(SQL_TYPE_DATE + code - SQL_CODE_DATE);
  } else if (type == SQL_INTERVAL) {
    r.datetime_interval_code = code;
    if (is_interval_code(code)) r.concise_type = static_cast<SQLSMALLINT>(SQL_INTERVAL_YEAR + code - SQL_CODE_YEAR);
  } else {
    r.concise_type = type;
    r.datetime_interval_code = 0;
  }
}

void desc_set_type_field(desc_record &r, SQLSMALLINT field, SQLSMALLINT value) {
  switch (field) {
    case SQL_DESC_CONCISE_TYPE:
      desc_set_concise_type(r, value);
      type_defaults(r);
      break;
    case SQL_DESC_TYPE:
      desc_set_verbose_type(r, value, r.datetime_interval_code);
      type_defaults(r);
      break;
    case SQL_DESC_DATETIME_INTERVAL_CODE:
      r.datetime_interval_code = value;
      // Lets the type and the code arrive in either order: type 9 with code 0 leaves the concise
      // type open, and a later code 3 makes it 93. For other types the code is merely stored.
      if (r.type == SQL_DATETIME || r.type == SQL_INTERVAL) desc_set_verbose_type(r, r.type, value);
      break;
    default: break;
  }
}

bool desc_types_consistent(const desc_record &r) {
  if (r.type == SQL_DATETIME) return is_datetime_code(r.datetime_interval_code);
  if (r.type == SQL_INTERVAL) return is_interval_code(r.datetime_interval_code);
  return true;
}

bool desc_set_count(desc_handle *desc, int n) {
  if (!desc || n < 0 || n > DESC_MAX_RECORD) return false;
  const int count = desc->count < 0 ? 0 : desc->count;
  // Raising the count is left wholly to `desc_grow_exact`, including its failure.
  if (n > count) return desc_grow_exact(desc, n);
  if (n < count) ++desc->records_epoch;
  // Going from 5 to 2 empties records 3, 4 and 5 but keeps the array. The capacity bound matters
  // because the count can exceed the slots.
  for (int i = n + 1; i <= count && i < desc->capacity; i++) desc_empty_record(desc->records[i]);
  desc->count = static_cast<SQLSMALLINT>(n);
  return true;
}

SQLRETURN desc_set_rec(desc_handle *desc, SQLSMALLINT rec, SQLSMALLINT type, SQLSMALLINT subtype, SQLLEN length,
                       SQLSMALLINT precision, SQLSMALLINT scale, SQLPOINTER data, SQLLEN *string_length,
                       SQLLEN *indicator) {
  if (desc_is_ird(desc)) {
    post_state_error(desc, "HY016", "Cannot modify an implementation row descriptor");
    return SQL_ERROR;
  }
  if (rec < 0 || rec > DESC_MAX_RECORD) {
    post_table_error(desc, ERR_07009);
    return SQL_ERROR;
  }
  // Record 0 is accepted and gets a slot like the others.
  if ((rec > desc->count || !desc_rec(desc, rec)) && !desc_grow_exact(desc, rec)) {
    post_table_error(desc, ERR_HY001);
    return SQL_ERROR;
  }
  desc_record &r = desc->records[rec];
  desc_set_verbose_type(r, type, subtype);
  r.octet_length = length;
  r.precision = precision;
  r.scale = scale;
  r.data_ptr = data;
  r.octet_length_ptr = string_length;
  r.indicator_ptr = indicator;
  // Checked after the fields are written, so on HY021 the record keeps its new types, lengths and
  // pointers except for the data pointer.
  if (!desc_types_consistent(r)) {
    r.data_ptr = nullptr;  // nothing is fetched into a buffer of no type
    post_state_error(desc, "HY021", "Inconsistent descriptor information");
    return SQL_ERROR;
  }
  return SQL_SUCCESS;
}

void desc_unbind(desc_handle *desc, int n) {
  desc_record *r = desc_rec(desc, n);
  if (!r) return;
  r->data_ptr = nullptr;
  r->indicator_ptr = nullptr;
  r->octet_length_ptr = nullptr;
  // Only unbinding the highest record can lower the count; record 0 and inner records leave it as
  // it is.
  if (n == 0 || n != desc->count) return;
  // Drops the whole unbound tail: with a count of 4 and only record 1 still bound, unbinding 4
  // brings the count to 1.
  for (int i = n; i >= 1; i--) {
    const desc_record &q = desc->records[i];
    // An indicator without data still holds a record, matching what `bind_parameters` accepts as a
    // binding.
    if (q.data_ptr || q.indicator_ptr) break;
    desc->count = static_cast<SQLSMALLINT>(i - 1);
  }
}

void desc_bind_column(desc_handle *ard, int n, SQLSMALLINT c_type, SQLPOINTER data, SQLLEN buffer_length,
                      SQLLEN *indicator, const desc_handle *ird) {
  desc_record &r = ard->records[n];
  desc_set_concise_type(r, c_type);
  r.octet_length = buffer_length;
  r.data_ptr = data;
  r.indicator_ptr = indicator;
  // One application buffer serves as both indicator and length.
  r.octet_length_ptr = indicator;
  copy_sizes(r, ird, n);
  // A NUMERIC structure takes the column's precision and scale, whenever
  // it was bound, until the application sets its own.
  if (c_type == SQL_C_NUMERIC) r.precision = r.scale = 0;
}

bool desc_bind_parameter(desc_handle *apd, desc_handle *ipd, int n, const param_binding &b, bool ipd_may_grow) {
  // The IPD's count may stand above its records (a prepared statement's
  // markers): the record gets its slot.
  const bool has_record = ipd && (ipd->count >= n || ipd_may_grow);
  // Grows the IPD before the APD record is touched, so a failure here leaves the application's
  // earlier binding intact.
  if (has_record && !desc_grow_binding(ipd, n)) return false;
  desc_record &r = apd->records[n];
  desc_set_concise_type(r, b.c_type);
  r.parameter_type = b.io_type;
  // The SQL type is kept on the application record too, where `jdbc_type_of` reads it when a NULL
  // is sent.
  r.parameter_sql_type = b.sql_type;
  r.octet_length = b.octet_length;
  r.data_ptr = b.data;
  r.indicator_ptr = b.indicator;
  r.octet_length_ptr = b.indicator;
  desc_record *imp = ipd && ipd->count >= n ? desc_rec(ipd, n) : nullptr;
  // When the IPD has no such record and may not grow, the application side alone is bound, and
  // that is a success.
  if (!imp) return true;
  // Has to precede the switch, which reads the verbose type, and `has_seconds`, which also reads
  // the code.
  desc_set_concise_type(*imp, b.sql_type);
  imp->parameter_type = b.io_type;
  // ColumnSize is a length for texts, binaries, dates, times and
  // intervals, a precision for numbers; DecimalDigits a scale for exact
  // numbers, the seconds' precision for times and timestamps.
  switch (imp->type) {
    case SQL_DECIMAL: case SQL_NUMERIC:
      // DECIMAL(10,2) arrives as column size 10 and 2 digits, giving precision 10 and scale 2.
      imp->precision = static_cast<SQLSMALLINT>(b.column_size);
      imp->scale = b.decimal_digits;
      break;
    case SQL_FLOAT: case SQL_REAL: case SQL_DOUBLE:
      imp->precision = static_cast<SQLSMALLINT>(b.column_size);
      break;
    case SQL_CHAR: case SQL_VARCHAR: case SQL_LONGVARCHAR: case SQL_WCHAR: case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR: case SQL_BINARY: case SQL_VARBINARY: case SQL_LONGVARBINARY:
      imp->length = b.column_size;
      break;
    case SQL_DATETIME: case SQL_INTERVAL:
      imp->length = b.column_size;
      // A timestamp of size 23 with 3 digits gets length 23 and precision 3; for a date the digits
      // are ignored.
      if (has_seconds(*imp)) imp->precision = b.decimal_digits;
      break;
    default: break;
  }
  // Runs last so that the application record receives the sizes just written above.
  copy_sizes(r, ipd, n);
  return true;
}
