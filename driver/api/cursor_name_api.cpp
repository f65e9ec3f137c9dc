// SQLSetCursorName and SQLGetCursorName. The name lives in the statement;
// once a JDBC statement exists it is passed to it, and an open result set
// answers with its own name.
#include "api/attributes.h"
#include "api/entry.h"
#include "java/exceptions.h"
#include "java/jni_ref.h"
#include "java/jstring.h"
#include "java/methods.h"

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

SQLRETURN _SQLSetCursorName(JNIEnv *env, stmt_handle *stmt, const char *name, size_t length) {
  char stored[CURSOR_NAME_LEN];
  bool cut = store_attr_text(stored, sizeof stored, name, name ? strnlen(name, length) : 0);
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
  if (cut) {
    post_table_error(stmt, ERR_01004);
    return SQL_SUCCESS_WITH_INFO;
  }
  return SQL_SUCCESS;
}

// With a result set open, the JDBC driver's name for its cursor; when it has
// none (a null or empty answer) or does not support cursor names (H2 throws),
// the statement's own name, which is the one the application set or got.
SQLRETURN _SQLGetCursorName(JNIEnv *env, stmt_handle *stmt, std::string &name) {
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
  if (!jdbc_name.empty()) name = std::move(jdbc_name);
  return SQL_SUCCESS;
}

STVN_EXPORT SQLRETURN SQLSetCursorName(SQLHSTMT StatementHandle, SQLCHAR *CursorName, SQLSMALLINT NameLength) {
  return odbc_entry<stmt_handle>(StatementHandle, ENTRY_STD, [&](JNIEnv *env, stmt_handle *stmt) -> SQLRETURN {
    const char *name = reinterpret_cast<const char *>(CursorName);
    if (!name) {
      post_table_error(stmt, ERR_HY009);
      return SQL_ERROR;
    }
    SQLLEN length = attr_text_length(name, NameLength);
    if (length < 0) {
      post_table_error(stmt, ERR_HY090);
      return SQL_ERROR;
    }
    return _SQLSetCursorName(env, stmt, name, static_cast<size_t>(length));
  });
}

STVN_EXPORT SQLRETURN SQLGetCursorName(SQLHSTMT StatementHandle, SQLCHAR *CursorName, SQLSMALLINT BufferLength,
                                       SQLSMALLINT *NameLength) {
  return odbc_entry<stmt_handle>(StatementHandle, ENTRY_STD, [&](JNIEnv *env, stmt_handle *stmt) -> SQLRETURN {
    if (BufferLength < 0) {
      post_table_error(stmt, ERR_HY090);
      return SQL_ERROR;
    }
    std::string name;
    SQLRETURN rc = _SQLGetCursorName(env, stmt, name);
    if (!SQL_SUCCEEDED(rc)) return rc;
    if (copy_str_buffer(reinterpret_cast<char *>(CursorName), BufferLength, NameLength, name.c_str()) &&
        CursorName) {
      post_table_error(stmt, ERR_01004);
      return SQL_SUCCESS_WITH_INFO;
    }
    return rc;
  });
}
