#include "statement/cursor_name.h"

#include "base/diag.h"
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

namespace {

bool ascii_equal_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

bool starts_nocase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && ascii_equal_nocase(s.substr(0, prefix.size()), prefix);
}

// True when another statement of the connection carries the name. Other
// threads may be changing the list or their names: read under the
// connection's lock.
bool name_taken(const stmt_handle *stmt, std::string_view name) {
  if (!stmt->dbc) return false;
  std::lock_guard<std::mutex> g(connection_lock(stmt->dbc));
  for (const stmt_handle *s = stmt->dbc->statements; s; s = s->next_stmt)
    if (s != stmt && ascii_equal_nocase(s->cursor_name, name)) return true;
  return false;
}

}  // namespace

SQLRETURN driver_set_cursor_name(JNIEnv *env, stmt_handle *stmt, std::string_view name) {
  // Empty, longer than the statement keeps, or in the driver's own
  // SQLCUR / SQL_CUR space: refused (34000), the old name stays.
  if (name.empty() || name.size() > CURSOR_NAME_LEN - 1 || starts_nocase(name, "SQLCUR") ||
      starts_nocase(name, "SQL_CUR")) {
    post_table_error(stmt, ERR_34000);
    return SQL_ERROR;
  }
  if (name_taken(stmt, name)) {
    post_table_error(stmt, ERR_3C000);
    return SQL_ERROR;
  }
  char stored[CURSOR_NAME_LEN];
  memcpy(stored, name.data(), name.size());
  stored[name.size()] = '\0';
  if (stmt->jstmt) {
    LocalRef<jstring> jname(env, new_java_string(env, stored));
    if (hasExceptionOccurred(env, stmt->dbc)) return stmt_error(env, stmt, __FILE__, __LINE__);
    jmethodID mid = mid_setCursorName(env, stmt);
    if (!mid) return java_failure(env, stmt, __FILE__, __LINE__);
    env->CallVoidMethod(stmt->jstmt, mid, jname.get());
    if (hasExceptionOccurred(env, stmt->dbc)) return stmt_error(env, stmt, __FILE__, __LINE__);
  }
  if (stmt->dbc) {
    std::lock_guard<std::mutex> g(connection_lock(stmt->dbc));
    memcpy(stmt->cursor_name, stored, sizeof stored);
  } else {
    memcpy(stmt->cursor_name, stored, sizeof stored);
  }
  // The application's name from now on: every JDBC statement made for this
  // handle (at each prepare) gets it.
  stmt->cursor_name_set = 1;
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
