// Conversion of a column's cached value into the application's C type:
// bound columns at fetch time and SQLGetData, which returns long text and
// binary values in pieces.
#pragma once

#include "base/desc_record.h"
#include "base/handles.h"

// Column `column` (from 1) of the current row into `target` as C type
// `c_type`. `bound` 1: a bound column (the whole value every time); 0:
// SQLGetData (text and binary continue where the last call stopped, and
// SQL_NO_DATA follows the last piece). SQL_SUCCESS, SQL_SUCCESS_WITH_INFO
// (01004 posted), SQL_NO_DATA or SQL_ERROR (07009, 07006, 22002, 24000).
STVN_EXPORT SQLRETURN driver_get_data(JNIEnv *env, stmt_handle *stmt, int column, SQLSMALLINT c_type,
                                      SQLPOINTER target, SQLLEN buffer_length, SQLLEN *indicator, int bound,
                                      SQLLEN *octet_length, int unused);
// The column reads as NULL in the current row.
STVN_EXPORT SQLRETURN driver_get_empty_data(stmt_handle *stmt, int column);

// How a column's value is cached, by its SQL type.
enum value_group : int { VG_TEXT, VG_INT, VG_SHORT, VG_DOUBLE, VG_REAL, VG_DATE, VG_TIME, VG_TIMESTAMP, VG_BINARY };
value_group value_group_of(SQLSMALLINT sql_type);

// The C type SQL_C_DEFAULT stands for on a column of `sql_type`.
SQLSMALLINT default_c_type(SQLSMALLINT sql_type, bool bigint_as_char);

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
};
inline constexpr SQLRETURN CONVERT_UNSUPPORTED = -1000;

using get_data_routine = SQLRETURN (*)(get_data_call &call);
// The routine for a C type, or null when no conversion to it exists.
get_data_routine get_data_routine_for(SQLSMALLINT c_type);

// Text and binary targets (get_data_text.cpp).
SQLRETURN convert_to_char(get_data_call &call);
SQLRETURN convert_to_wchar(get_data_call &call);
SQLRETURN convert_to_binary(get_data_call &call);
// Fixed-size targets read from a cache of the same shape.
SQLRETURN convert_to_native(get_data_call &call);
