// Bound parameters to the JDBC statement, for the parameter row being
// executed.
#pragma once

#include "base/handles.h"

// Sets every parameter marker of the prepared statement from its APD
// record (row `param_row` of the parameter array). SQL_SUCCESS, or
// SQL_ERROR with a record: 07002 for a marker without a binding, HYC00 for
// a C type or data-at-execution value not carried yet, the JDBC exception
// for a refused value.
SQLRETURN bind_parameters(JNIEnv *env, stmt_handle *stmt);
