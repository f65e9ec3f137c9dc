// Bound parameters to the JDBC statement, for the parameter row being
// executed.
#pragma once

#include "base/desc_record.h"
#include "base/handles.h"

// Sets every parameter marker of the prepared statement from its APD
// record, reading row `param_row` of the parameter array (column-wise: the
// value at data + row x buffer length, the indicator at indicator + row x
// sizeof(SQLLEN); row-wise: both at + row x SQL_ATTR_PARAM_BIND_TYPE; the
// bind offset added to each). Every marker has its parameter: output and
// input/output parameters are registered on the JDBC call statement with
// their SQL type (HY105 on a statement that is no call), input/output ones
// set as well.
// Returns SQL_SUCCESS; SQL_NEED_DATA at the first parameter whose value is
// sent at execution time (dae_next names its record), unless the statement
// resumes with the pieces it received (dae_complete); or SQL_ERROR with a
// record: 07002 "COUNT field incorrect" for a marker without a binding, HY000 for an unsupported C type, HY090 for a binary
// value without a length, 22018 for text that is not UTF-8 or not a value
// of the parameter's SQL type, 22007/22008 for bad dates and times, the
// JDBC exception for a value the driver refuses.
//
// With `out`, nothing is set yet: the row's values are written to the
// buffer (closed by a row end) for the parameter writer to set in one call,
// and errors of the conversion are posted as above; a value sent at
// execution time gives PARAMS_ONE_BY_ONE with nothing posted, and the row
// must be set without the buffer.
SQLRETURN bind_parameters(JNIEnv *env, stmt_handle *stmt, struct param_buffer *out = nullptr);
inline constexpr SQLRETURN PARAMS_ONE_BY_ONE = -100;

// True for a parameter whose value the statement returns (SQL_PARAM_OUTPUT,
// SQL_PARAM_INPUT_OUTPUT): bind_parameters registers it on the JDBC call
// with its SQL type, read_output_parameters copies its value back.
inline bool is_output_parameter(const desc_record &rec) {
  return rec.parameter_type == SQL_PARAM_OUTPUT || rec.parameter_type == SQL_PARAM_INPUT_OUTPUT;
}

// The java.sql.Types code an output parameter of SQL type `t` is
// registered with.
jint out_jdbc_type(SQLSMALLINT t);

// A parameter's SQL type: the one given to SQLBindParameter, else the
// IPD's.
SQLSMALLINT parameter_sql_type(const stmt_handle *stmt, int number, const desc_record &rec);

// The C type a record's value is read as: its own, or for SQL_C_DEFAULT the
// one its parameter SQL type calls for (BIGINT as text when the data source
// sets BIGINT2CHAR).
SQLSMALLINT effective_c_type(const stmt_handle *stmt, const desc_record &rec);

// Row `row`'s address of a bound parameter buffer whose elements are
// `size` bytes apart in column-wise binding; null for a null base.
void *param_element(SQLPOINTER base, const desc_handle *apd, SQLLEN row, SQLLEN size);

// True for an indicator that asks for the value at execution time
// (SQL_DATA_AT_EXEC or SQL_LEN_DATA_AT_EXEC(n)).
inline bool is_data_at_exec(SQLLEN indicator) {
  return indicator == SQL_DATA_AT_EXEC || indicator <= SQL_LEN_DATA_AT_EXEC_OFFSET;
}
