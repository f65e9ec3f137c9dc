#include "statement/cursor_name.h"

#include "base/diag.h"
#include "base/text.h"
#include "java/exceptions.h"
#include "java/jni_ref.h"
#include "java/jstring.h"
#include "java/methods.h"

#include <cstring>
#include <utility>

namespace {

// A Java call failed: post the pending exception on the statement, or a
// general error when the failure left none (a method that cannot be found).
SQLRETURN java_failure(JNIEnv *env, stmt_handle *stmt, const char *file, int line) {
  if (hasExceptionOccurred(env, stmt->dbc)) return stmt_error(env, stmt, file, line);
  post_state_error(stmt, "HY000", "A JDBC method the driver needs was not found");
  return SQL_ERROR;
}

}  // namespace

SQLRETURN driver_set_cursor_name(JNIEnv *env, stmt_handle *stmt, std::string_view name) {
  char stored[CURSOR_NAME_LEN];
  size_t n = name.size();
  if (n > sizeof stored - 1) n = utf8_boundary(name.data(), name.size(), sizeof stored - 1);
  if (n) memcpy(stored, name.data(), n);
  stored[n] = '\0';
  if (stmt->jstmt) {
    LocalRef<jstring> jname(env, new_java_string(env, stored));
    if (hasExceptionOccurred(env, stmt->dbc)) return stmt_error(env, stmt, __FILE__, __LINE__);
    jmethodID mid = mid_setCursorName(env, stmt);
    if (!mid) return java_failure(env, stmt, __FILE__, __LINE__);
    env->CallVoidMethod(stmt->jstmt, mid, jname.get());
    if (hasExceptionOccurred(env, stmt->dbc)) return stmt_error(env, stmt, __FILE__, __LINE__);
    stmt->cursor_name_set = 1;
  }
  memcpy(stmt->cursor_name, stored, sizeof stored);
  if (n < name.size()) {
    post_table_error(stmt, ERR_01004);
    return SQL_SUCCESS_WITH_INFO;
  }
  return SQL_SUCCESS;
}

// With a result set open, the JDBC driver's name for its cursor; when it has
// none (a null or empty answer, as PostgreSQL gives) or does not support
// cursor names (H2 throws), the statement's own name: the one the
// application set or was given.
SQLRETURN driver_get_cursor_name(JNIEnv *env, stmt_handle *stmt, std::string &name) {
  name = stmt->cursor_name;
  if (!stmt->jresultset) return SQL_SUCCESS;
  jmethodID mid = mid_getCursorName(env, stmt);
  if (!mid) return java_failure(env, stmt, __FILE__, __LINE__);
  LocalRef<jstring> jname(env, static_cast<jstring>(env->CallObjectMethod(stmt->jresultset, mid)));
  if (hasExceptionOccurred(env, stmt->dbc)) {
    discard_stmt_error(env, stmt);
    return SQL_SUCCESS;
  }
  std::string jdbc_name = java_string_utf8(env, jname.get());  // "" for a null answer
  if (hasExceptionOccurred(env, stmt->dbc)) return stmt_error(env, stmt, __FILE__, __LINE__);
  if (!jdbc_name.empty()) {
    name = std::move(jdbc_name);
    // The application may name this cursor in a positioned statement: the
    // row path keeps the JDBC cursor on the application's row from now on.
    if (stmt->cursor_name_set == 0) stmt->cursor_name_set = 3;
  }
  return SQL_SUCCESS;
}
