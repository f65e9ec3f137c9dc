// The values a procedure call returns through its output and input/output
// parameters, copied into the application's buffers.
#pragma once

#include "base/handles.h"

// True when a parameter of the statement returns a value.
bool has_output_parameters(const stmt_handle *stmt);

// After an execution of the call: reads every output and input/output
// parameter from the JDBC call statement and converts it into row
// `param_row` of the application's buffers, with the rules of a result
// column (length/indicator, 01004 with the full length for a value cut to
// the buffer, 22003, 22018, 07006 ...). SQL_SUCCESS, SQL_SUCCESS_WITH_INFO
// or SQL_ERROR with records. With call_value_as_result, parameter 1 is
// column 1 of `value_row` (a result set on its row; null: NULL) and
// parameter i the call's i - 1.
SQLRETURN read_output_parameters(JNIEnv *env, stmt_handle *stmt, jobject value_row);
