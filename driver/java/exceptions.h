// Java exceptions and warnings become diagnostic records.
#pragma once

#include "base/handles.h"

#include <string>

// A failure belongs to the call that raised it. hasExceptionOccurred takes
// the Java exception off the thread and keeps it as the failure of the
// calling thread's current call (a thread runs one ODBC call at a time);
// dbc_error and stmt_error turn it into records on the handle the call
// works on, the discards drop it, and the entry wrapper drops whatever a
// call left when it returns. No handle holds it, so calls on other threads,
// on the same connection or not, never see it and never release it.

// Posts the current call's failure (and forgets it) as records on the
// connection, returns SQL_ERROR. An SQLException chain gives one record per
// exception in chain order, each with its own SQLSTATE and vendor code; a
// state that is null or not exactly five characters long becomes HY000, as
// does any other Throwable (native 0); an OutOfMemoryError is HY001. The
// message is getMessage(), else toString(), else a fixed text naming file
// and line. No failure: no record.
STVN_EXPORT SQLRETURN dbc_error(JNIEnv *env, dbc_handle *dbc, const char *file, int line);
// The same, posted on the statement.
STVN_EXPORT SQLRETURN stmt_error(JNIEnv *env, stmt_handle *stmt, const char *file, int line);
// Drop the current call's failure without posting it.
STVN_EXPORT void discard_dbc_error(JNIEnv *env, dbc_handle *dbc);
STVN_EXPORT void discard_stmt_error(JNIEnv *env, stmt_handle *stmt);
// Post a driver text with the given state and native error; SQL_ERROR.
STVN_EXPORT SQLRETURN post_dbc_error(dbc_handle *dbc, const char *message, const char *sqlstate,
                                     int native_error, const char *file, int line);
STVN_EXPORT SQLRETURN post_stmt_error(stmt_handle *stmt, const char *message, const char *sqlstate,
                                      int native_error, const char *file, int line);

// The current call's failure (a global reference the call owns; borrowed),
// or null.
jobject call_failure();
// Makes a new global reference to `t` the current call's failure, replacing
// (and releasing) the one before; null just drops it.
void keep_call_failure(JNIEnv *env, jobject t);
// Releases the current call's failure, if any.
void drop_call_failure(JNIEnv *env);

// ---- shared with the warning walk ----------------------------------------

// What one Java exception or warning contributes to a diagnostic record.
struct java_problem {
  std::string message;
  bool has_message = false;  // getMessage() (or toString(), when asked) gave text
  std::string sqlstate;      // the exception's own state when exactly 5 characters, else "01000"
  bool has_state = false;    // sqlstate is the exception's own
  int native_error = 0;
};
// Reads the message, and for an SQLException the state and vendor code, of
// `t`. `use_to_string`: fall back to toString() when getMessage() is null.
// Java exceptions raised while reading are cleared.
void read_java_problem(JNIEnv *env, jobject t, bool use_to_string, java_problem &out);
// The SQLSTATE a record made from `p` carries when it reports a failure:
// the exception's own, else HY001 for an OutOfMemoryError (`t`) and HY000
// for anything else. (A warning without a state is 01000.)
std::string error_state_of(JNIEnv *env, jobject t, const java_problem &p);
// The text used when a Java exception or warning has none.
inline constexpr const char *NO_MESSAGE_TEXT = "A Exception occured but there is no message text";
// Chains are walked at most this far, so a cyclic chain cannot hang a call.
inline constexpr int MAX_CHAIN = 100;
