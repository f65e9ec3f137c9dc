// Every write of an application or implementation descriptor field that
// ODBC ties to other fields goes through here: the count (records above it
// are unbound, records up to it exist), the verbose type, concise type and
// datetime interval code (one type, always consistent), unbinding, and the
// records SQLBindCol, SQLBindParameter and SQLSetDescRec fill. SQLSetDescField
// (desc_fields.cpp) stores the other fields as they are.
#pragma once

#include "base/desc_record.h"
#include "base/handles.h"

// The record's type as a concise type: the verbose type and the datetime
// interval code follow (SQL_TYPE_TIMESTAMP and SQL_C_TIMESTAMP: SQL_DATETIME
// with SQL_CODE_TIMESTAMP; SQL_INTERVAL_DAY: SQL_INTERVAL with
// SQL_CODE_DAY; any other type: itself, code 0).
void desc_set_concise_type(desc_record &r, SQLSMALLINT concise);

// The record's type as a verbose type and its subcode (SQLSetDescRec's Type
// and SubType): for SQL_DATETIME and SQL_INTERVAL the concise type follows
// from the code; any other verbose type is its own concise type (code 0).
// A concise datetime or interval type given as the verbose type is taken as
// that concise type.
void desc_set_verbose_type(desc_record &r, SQLSMALLINT type, SQLSMALLINT code);

// SQLSetDescField's SQL_DESC_TYPE, SQL_DESC_CONCISE_TYPE and
// SQL_DESC_DATETIME_INTERVAL_CODE: the field is set and the other two
// follow; setting a type also sets the fields ODBC gives defaults for
// (length 1 and precision 0 for character types, precision 0 or 6 for
// dates, times and timestamps, scale 0 for exact numbers).
void desc_set_type_field(desc_record &r, SQLSMALLINT field, SQLSMALLINT value);

// True when the type fields form a type: a verbose SQL_DATETIME with a
// date, time or timestamp code, an SQL_INTERVAL with an interval code, or
// any other verbose type. SQLSetDescField of SQL_DESC_DATA_PTR and
// SQLSetDescRec check it (HY021 when false).
bool desc_types_consistent(const desc_record &r);

// SQL_DESC_COUNT set to `n`: records above n are unbound and cleared (a
// bound bookmark record stays); records up to n exist, new ones empty.
// False when n is out of range or memory cannot be had (nothing changed).
bool desc_set_count(desc_handle *desc, int n);

// Unbinds record n (its data, indicator and octet length pointers) and,
// when it is the highest record, lowers the count over the unbound records
// below it.
void desc_unbind(desc_handle *desc, int n);

// SQLBindCol's record n of the ARD (grown by binding growth first by the
// caller): type from `c_type`, buffer, lengths; the sizes of the IRD
// record n when the result is described that far, else 0. A SQL_C_NUMERIC
// record gets precision and scale 0: the column's own, at every fetch.
void desc_bind_column(desc_handle *ard, int n, SQLSMALLINT c_type, SQLPOINTER data, SQLLEN buffer_length,
                      SQLLEN *indicator, const desc_handle *ird);

// SQLSetDescRec on record `rec` (an application descriptor or the IPD):
// Type and SubType as in desc_set_verbose_type, Length as the octet length,
// precision, scale and the three pointers; the record is grown by exact
// growth. Posts 07009, HY016 (the IRD), HY001, or HY021 when Type and
// SubType are no type.
SQLRETURN desc_set_rec(desc_handle *desc, SQLSMALLINT rec, SQLSMALLINT type, SQLSMALLINT subtype, SQLLEN length,
                       SQLSMALLINT precision, SQLSMALLINT scale, SQLPOINTER data, SQLLEN *string_length,
                       SQLLEN *indicator);

// What SQLBindParameter gives for one parameter.
struct param_binding {
  SQLSMALLINT io_type;     // SQL_PARAM_INPUT, _OUTPUT, _INPUT_OUTPUT
  SQLSMALLINT c_type;      // ValueType
  SQLSMALLINT sql_type;    // ParameterType
  SQLULEN column_size;
  SQLSMALLINT decimal_digits;
  SQLPOINTER data;
  SQLLEN octet_length;     // BufferLength, after the default for fixed C types
  SQLLEN *indicator;
};

// SQLBindParameter's records n of the APD (grown by binding growth first by
// the caller) and of the IPD: the APD gets the C type, buffer and lengths;
// the IPD record n the parameter type, SQL type and, by the SQL type, the
// column size as length or precision and the decimal digits as scale or
// precision. `ipd_may_grow`: the IPD's count may rise to n; it does not
// while the IPD counts a prepared statement's markers, and a parameter
// beyond them leaves the IPD as it is. The APD then takes the IPD record's
// sizes when the IPD has it. False when memory cannot be had.
bool desc_bind_parameter(desc_handle *apd, desc_handle *ipd, int n, const param_binding &b, bool ipd_may_grow);
