// Closing a statement's JDBC objects: beneath the statement's release
// (statement.h) and the queue of a parameter array's results
// (result_queue.h), which both close result sets.
#pragma once

#include "base/handles.h"

// Closes and releases the current result set (and forgets its metadata and
// row plan). `release_on_error`: let go of the reference even when close()
// failed.
SQLRETURN driver_close_jresultset(JNIEnv *env, stmt_handle *stmt, bool release_on_error);
// Drains the pending results of the JDBC statement, closes and releases it.
SQLRETURN driver_close_jstmt(JNIEnv *env, stmt_handle *stmt, bool release_on_error);
