// Preparing and executing statements: the JDBC statement object, one
// execution per parameter row, update counts, result sets and the results
// that follow them.
#pragma once

#include "base/handles.h"

// Makes the JDBC statement for `text` (NUL-terminated). `prepare` 1 (from
// SQLPrepare and the description of a prepared text) always makes a
// PreparedStatement or CallableStatement; 0 (from SQLExecDirect) makes a
// plain Statement for a text without markers or call escape.
STVN_EXPORT SQLRETURN driver_prepare(JNIEnv *env, stmt_handle *stmt, const char *text, int prepare);
// Executes the parameter array: as one JDBC batch when the statement
// returns no result set, no row sends data at execution time and the JDBC
// driver supports batches (core/execute_batch.h); otherwise once per row,
// stopping at the first row that fails or asks for data (SQL_NEED_DATA;
// SQLParamData resumes that row with dae_complete set). The update counts
// of an array's rows add up in row_count. `parent`: the statement a child
// runs for; diagnostics of a failed update count go there.
STVN_EXPORT SQLRETURN driver_execute(JNIEnv *env, stmt_handle *stmt, stmt_handle *parent);
STVN_EXPORT SQLRETURN driver_exec_direct(JNIEnv *env, stmt_handle *stmt, const char *text);
STVN_EXPORT SQLRETURN driver_moreresults(JNIEnv *env, stmt_handle *stmt);

// SQL_ATTR_QUERY_TIMEOUT and SQL_ATTR_MAX_ROWS onto the JDBC statement
// (setQueryTimeout, setMaxRows), before each execution: the application may
// change them between executions of a prepared statement.
SQLRETURN apply_statement_limits(JNIEnv *env, stmt_handle *stmt);
// The failure of an execution whose exception is the connection's pending
// one: HY008 when SQLCancel stopped it, HYT00 when a timeout did, else the
// exception's own records. SQL_ERROR.
SQLRETURN execution_error(JNIEnv *env, stmt_handle *stmt);
// One execution with the parameters of row `param_row`.
SQLRETURN execute_parameter_set(JNIEnv *env, stmt_handle *stmt, stmt_handle *parent);
// SQLCancel's work: an execution running on another thread is cancelled
// through JDBC (it fails with HY008); otherwise ends a data-at-execution
// sequence (the pieces received are not sent; the next execution asks
// again) and, when the data source's ASYNCCANCEL allows it, calls cancel()
// on the idle JDBC statement.
SQLRETURN driver_cancel(JNIEnv *env, stmt_handle *stmt);
