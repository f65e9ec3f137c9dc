// SQLSetCursorName and SQLGetCursorName: argument checks and the copy to
// the application's buffer; the name itself is core's (core/cursor_name.h).
#include "api/attributes.h"
#include "api/entry.h"
#include "statement/cursor_name.h"

// An embedded NUL ends the name early because strnlen treats the length only as an upper bound:
// the bytes "CUR\0X" with length 5 give "CUR". A null name becomes an empty view, so strnlen is
// not called on a null pointer.
SQLRETURN _SQLSetCursorName(JNIEnv *env, stmt_handle *stmt, const char *name, size_t length) {
  return driver_set_cursor_name(env, stmt, std::string_view(name ? name : "", name ? strnlen(name, length) : 0));
}

SQLRETURN _SQLGetCursorName(JNIEnv *env, stmt_handle *stmt, std::string &name) {
  return driver_get_cursor_name(env, stmt, name);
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
  }, [&](trace_args &a) { a.text("CursorName", CursorName, NameLength); });
}

STVN_EXPORT SQLRETURN SQLGetCursorName(SQLHSTMT StatementHandle, SQLCHAR *CursorName, SQLSMALLINT BufferLength,
                                       SQLSMALLINT *NameLength) {
  return odbc_entry<stmt_handle>(StatementHandle, ENTRY_STD, [&](JNIEnv *env, stmt_handle *stmt) -> SQLRETURN {
    // Tested first, so a refused call does not reach core at all.
    if (BufferLength < 0) {
      post_table_error(stmt, ERR_HY090);
      return SQL_ERROR;
    }
    std::string name;
    SQLRETURN rc = _SQLGetCursorName(env, stmt, name);
    if (!SQL_SUCCEEDED(rc)) return rc;
    // Without a buffer the caller is only asking for the length, so nothing counts as cut and no
    // 01004 is posted.
    if (copy_str_buffer(reinterpret_cast<char *>(CursorName), BufferLength, NameLength, name.c_str()) &&
        CursorName) {
      post_table_error(stmt, ERR_01004);
      return SQL_SUCCESS_WITH_INFO;
    }
    return rc;
  });
}
