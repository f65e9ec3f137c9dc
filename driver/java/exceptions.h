// Java exceptions and warnings become diagnostic records.
#pragma once

#include "base/handles.h"

// Posts the connection's pending exception chain, one record per exception;
// returns SQL_ERROR.
STVN_EXPORT SQLRETURN dbc_error(JNIEnv *env, dbc_handle *dbc, const char *file, int line);
STVN_EXPORT SQLRETURN stmt_error(JNIEnv *env, stmt_handle *stmt, const char *file, int line);
STVN_EXPORT void discard_dbc_error(JNIEnv *env, dbc_handle *dbc);
STVN_EXPORT void discard_stmt_error(JNIEnv *env, stmt_handle *stmt);
STVN_EXPORT SQLRETURN post_dbc_error(dbc_handle *dbc, const char *message, const char *sqlstate,
                                     int native_error, const char *file, int line);
STVN_EXPORT SQLRETURN post_stmt_error(stmt_handle *stmt, const char *message, const char *sqlstate,
                                      int native_error, const char *file, int line);
