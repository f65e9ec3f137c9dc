/*
 * Hands the connection's fetch size to the statement's JDBC object, and turns a failed method
 * lookup or a Java exception into a warning record.
 */
#include "statement/fetch_size.h"

#include "base/diag.h"
#include "java/exceptions.h"
#include "java/jni_ref.h"
#include "java/methods.h"

#include <string>

SQLRETURN apply_fetch_size(JNIEnv *env, stmt_handle *stmt) {
  const int rows = stmt->dbc ? stmt->dbc->fetch_size : 0;
  if (rows <= 0 || !stmt->jstmt) return SQL_SUCCESS;
  jmethodID set = java_method(env, JM_Statement_setFetchSize);
  if (set) env->CallVoidMethod(stmt->jstmt, set, static_cast<jint>(rows));
  // A null `set` also ends in the warning, even with no exception pending.
  if (!env->ExceptionCheck() && set) return SQL_SUCCESS;

  java_problem p;
  if (env->ExceptionCheck()) {
    LocalRef<jthrowable> thrown(env, env->ExceptionOccurred());
    // JNI allows few calls while an exception is pending, so it is cleared before being read;
    // `thrown` keeps the object.
    env->ExceptionClear();
    read_java_problem(env, thrown.get(), true, p);
  }
  std::string text = "The JDBC driver did not take the fetch size " + std::to_string(rows) +
                     "; the statement uses its default";
  if (p.has_message) text += ": " + p.message;
  post_state_error(stmt, "01000", text.c_str(), p.native_error);
  return SQL_SUCCESS_WITH_INFO;
}
