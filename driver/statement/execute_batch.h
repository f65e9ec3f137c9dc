// Parameter arrays as one JDBC batch: every row the application does not
// ignore is bound and added with addBatch, and one executeBatch runs them
// all, which saves a round trip per row.
#pragma once

#include "base/handles.h"

// True when the array may go as a batch: a prepared statement (not a
// procedure call) that returns no result set (its ResultSetMetaData is
// null or has no column), no parameter of any row asks for its value at
// execution time, and DatabaseMetaData.supportsBatchUpdates() is true. A
// JDBC exception while finding out is dropped and the answer is false.
bool batch_possible(JNIEnv *env, stmt_handle *stmt);

// Runs the array as a batch. The IPD status array gets SQL_PARAM_SUCCESS
// for each row the database counted, SQL_PARAM_ERROR for each row it
// reports failed (Statement.EXECUTE_FAILED, or the row a
// BatchUpdateException stopped at), and ignored or unreached rows keep
// SQL_PARAM_UNUSED; rows processed counts the rows the database reported
// on; row_count is the sum of the update counts. A failure posts the
// exception's records and returns SQL_ERROR. The caller has applied the
// statement's limits (apply_statement_limits, statement/execute.h) and
// gives how a failed executeBatch is reported, as for one execution: this
// file stands beneath execute.h.
using failure_report = SQLRETURN (*)(JNIEnv *env, stmt_handle *stmt);
SQLRETURN execute_batch(JNIEnv *env, stmt_handle *stmt, failure_report execution_error);
