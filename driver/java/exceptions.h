// Java exceptions and warnings become diagnostic records.
#pragma once

#include "base/handles.h"

#include <string>

// Posts the connection's pending exception (taken out of pending_exception)
// as records, returns SQL_ERROR. An SQLException chain gives one record per
// exception in chain order, each with its own SQLSTATE (when exactly five
// characters, else 01000) and vendor code; any other Throwable one record
// with 01000 and native 0. The message is getMessage(), else toString(),
// else a fixed text naming file and line. Nothing pending: no record.
STVN_EXPORT SQLRETURN dbc_error(JNIEnv *env, dbc_handle *dbc, const char *file, int line);
// The same for the pending exception of the statement's connection, posted
// on the statement.
STVN_EXPORT SQLRETURN stmt_error(JNIEnv *env, stmt_handle *stmt, const char *file, int line);
// Drop the pending exception without posting it.
STVN_EXPORT void discard_dbc_error(JNIEnv *env, dbc_handle *dbc);
STVN_EXPORT void discard_stmt_error(JNIEnv *env, stmt_handle *stmt);
// Post a driver text with the given state and native error; SQL_ERROR.
STVN_EXPORT SQLRETURN post_dbc_error(dbc_handle *dbc, const char *message, const char *sqlstate,
                                     int native_error, const char *file, int line);
STVN_EXPORT SQLRETURN post_stmt_error(stmt_handle *stmt, const char *message, const char *sqlstate,
                                      int native_error, const char *file, int line);

// ---- shared with the warning walk ----------------------------------------

// What one Java exception or warning contributes to a diagnostic record.
struct java_problem {
  std::string message;
  bool has_message = false;  // getMessage() (or toString(), when asked) gave text
  std::string sqlstate;      // the exception's own state when exactly 5 characters, else "01000"
  int native_error = 0;
};
// Reads the message, and for an SQLException the state and vendor code, of
// `t`. `use_to_string`: fall back to toString() when getMessage() is null.
// Java exceptions raised while reading are cleared.
void read_java_problem(JNIEnv *env, jobject t, bool use_to_string, java_problem &out);
// The text used when a Java exception or warning has none.
inline constexpr const char *NO_MESSAGE_TEXT = "A Exception occured but there is no message text";
// Chains are walked at most this far, so a cyclic chain cannot hang a call.
inline constexpr int MAX_CHAIN = 100;
