// The results of a parameter array's rows, one per row in row order, for
// SQLMoreResults. JDBC keeps one open result set per statement, so a row's
// result is copied into memory (a javax.sql.rowset.CachedRowSet) before the
// next row runs; the last row's stays the live one.
#pragma once

#include "base/handles.h"

// Copies the current result set into memory, closes the live one and puts
// the copy at the end of the queue. SQL_ERROR with the records when the copy
// or the close failed.
SQLRETURN queue_current_result(JNIEnv *env, stmt_handle *stmt);
// After the array's last row: when results were queued, the current (live)
// one goes to the end of the queue and the first becomes current, described.
// SQL_SUCCESS when nothing was queued.
SQLRETURN present_first_queued_result(JNIEnv *env, stmt_handle *stmt);
// True when a queued result waits.
bool has_queued_result(const stmt_handle *stmt);
// Closes the current result and makes the next queued one current,
// described; its return code.
SQLRETURN next_queued_result(JNIEnv *env, stmt_handle *stmt);
// Closes and lets go of every queued result.
void drop_queued_results(JNIEnv *env, stmt_handle *stmt);
