// Workers of the connection, statement and cursor-name entry points (the
// wide twins call them with converted texts), and what they share: reading
// and writing attribute values at their ODBC widths, the cursor rules, and
// the diagnostics of rejected attributes.
#pragma once

#include "base/diag.h"
#include "base/handles.h"
#include "base/text.h"

#include <cstdint>
#include <cstring>
#include <string>

// ---- workers ----------------------------------------------------------------

// `length` is the byte length of a text value (or SQL_NTS); integer values
// travel in `value` itself.
SQLRETURN _SQLSetConnectAttr(JNIEnv *env, dbc_handle *dbc, SQLINTEGER attribute, SQLPOINTER value,
                             SQLINTEGER length);
SQLRETURN _SQLGetConnectAttr(JNIEnv *env, dbc_handle *dbc, SQLINTEGER attribute, SQLPOINTER value,
                             SQLINTEGER buffer_length, SQLINTEGER *string_length);
// The UTF-8 text a text connection attribute reads, or null when the
// attribute is not a text one.
const char *connect_attr_text(const dbc_handle *dbc, SQLINTEGER attribute);
// SQL_ATTR_CURRENT_CATALOG as the connection answers it (Connection.getCatalog
// once connected, the name set before the connect until then).
SQLRETURN current_catalog_text(JNIEnv *env, dbc_handle *dbc, std::string &out);

SQLRETURN _SQLSetStmtAttr(JNIEnv *env, stmt_handle *stmt, SQLINTEGER attribute, SQLPOINTER value);
SQLRETURN _SQLGetStmtAttr(JNIEnv *env, stmt_handle *stmt, SQLINTEGER attribute, SQLPOINTER value,
                          SQLINTEGER buffer_length, SQLINTEGER *string_length);

// `name` holds `length` bytes of UTF-8 (it stops early at a NUL).
SQLRETURN _SQLSetCursorName(JNIEnv *env, stmt_handle *stmt, const char *name, size_t length);
// The statement's cursor name in UTF-8: the open result set's name from JDBC
// when there is one, else the stored one.
SQLRETURN _SQLGetCursorName(JNIEnv *env, stmt_handle *stmt, std::string &name);

// ---- values -----------------------------------------------------------------

// An integer attribute value read from ValuePtr: at full width for the
// SQLULEN, SQLLEN and pointer attributes, the low 32 bits for the ones ODBC
// defines as SQLUINTEGER / SQLINTEGER.
inline SQLULEN attr_ulen(SQLPOINTER v) { return static_cast<SQLULEN>(reinterpret_cast<uintptr_t>(v)); }
inline SQLUINTEGER attr_u32(SQLPOINTER v) { return static_cast<SQLUINTEGER>(reinterpret_cast<uintptr_t>(v)); }

// Getter outputs. The value is written in exactly its width (nothing when
// `out` is null) and `*len` (if given) receives that width.
template <class T> inline void put_attr(SQLPOINTER out, SQLINTEGER *len, T value) {
  if (out) memcpy(out, &value, sizeof value);
  if (len) *len = static_cast<SQLINTEGER>(sizeof value);
}
inline void put_attr_ulen(SQLPOINTER out, SQLINTEGER *len, SQLULEN v) { put_attr<SQLULEN>(out, len, v); }
inline void put_attr_u32(SQLPOINTER out, SQLINTEGER *len, SQLULEN v) {
  put_attr<SQLUINTEGER>(out, len, static_cast<SQLUINTEGER>(v));
}
inline void put_attr_ptr(SQLPOINTER out, SQLINTEGER *len, const void *p) {
  put_attr<SQLPOINTER>(out, len, const_cast<void *>(p));
}

// Byte length of a counted text argument, or -1 when `length` is negative
// and not SQL_NTS. A null text has length 0.
inline SQLLEN attr_text_length(const char *text, SQLLEN length) {
  if (!text) return 0;
  if (length == SQL_NTS) return static_cast<SQLLEN>(strlen(text));
  if (length < 0) return -1;
  return static_cast<SQLLEN>(strnlen(text, static_cast<size_t>(length)));
}

// Copies a text attribute to the application's buffer by the copy rule;
// 01004 and SQL_SUCCESS_WITH_INFO when it was cut.
inline SQLRETURN put_attr_text(void *handle, SQLPOINTER out, SQLINTEGER buffer_length,
                               SQLINTEGER *len, const char *text) {
  if (out && buffer_length < 0) {
    post_table_error(handle, ERR_HY090);
    return SQL_ERROR;
  }
  if (copy_str_buffer_int(static_cast<char *>(out), buffer_length, len, text) && out) {
    post_table_error(handle, ERR_01004);
    return SQL_SUCCESS_WITH_INFO;
  }
  return SQL_SUCCESS;
}

// ---- diagnostics of rejected attributes --------------------------------------

inline SQLRETURN attr_not_implemented(void *handle) {
  post_table_error(handle, ERR_HYC00, ORIGIN_ODBC3);
  return SQL_ERROR;
}
inline SQLRETURN attr_value_changed(void *handle) {
  post_table_error(handle, ERR_01S02, ORIGIN_ODBC3);
  return SQL_SUCCESS_WITH_INFO;
}
inline SQLRETURN attr_unknown(void *handle) {
  post_table_error(handle, ERR_HY092, ORIGIN_ISO);
  return SQL_ERROR;
}

// ---- the query timeout --------------------------------------------------------

// The longest query timeout, in seconds, that every JDBC driver takes:
// Statement.setQueryTimeout has an int of seconds, and drivers that keep
// milliseconds multiply it by 1000 in an int (H2 then refuses every
// execution). A longer one is cut to this with 01S02 and reads back so.
inline constexpr SQLULEN MAX_QUERY_TIMEOUT = 2147483;

// Stores a query timeout in `field`; SQL_SUCCESS_WITH_INFO (01S02) when
// it had to be cut.
inline SQLRETURN set_query_timeout(void *handle, SQLULEN &field, SQLULEN value) {
  field = value > MAX_QUERY_TIMEOUT ? MAX_QUERY_TIMEOUT : value;
  return value > MAX_QUERY_TIMEOUT ? attr_value_changed(handle) : SQL_SUCCESS;
}

// ---- cursor rules -----------------------------------------------------------

// The cursor type, concurrency, scrollability and sensitivity depend on each
// other the same way on a connection (the defaults of its statements) and on
// a statement. Applies a new value of one of them to the handle's fields;
// returns SQL_SUCCESS_WITH_INFO with 01S02 when the cursor type asked for is
// not carried and forward-only was taken instead.
template <class H> SQLRETURN apply_cursor_rule(H *h, SQLINTEGER attribute, SQLULEN v) {
  switch (attribute) {
    case SQL_ATTR_CURSOR_TYPE:
      if (v == SQL_CURSOR_STATIC) {
        h->cursor_type = SQL_CURSOR_STATIC;
        h->cursor_scrollable = SQL_SCROLLABLE;
        h->cursor_sensitivity = h->concurrency == SQL_CONCUR_READ_ONLY ? SQL_INSENSITIVE : SQL_SENSITIVE;
        return SQL_SUCCESS;
      }
      if (v == SQL_CURSOR_DYNAMIC) {
        h->cursor_type = SQL_CURSOR_DYNAMIC;
        h->cursor_scrollable = SQL_SCROLLABLE;
        if (h->concurrency != SQL_CONCUR_READ_ONLY) h->cursor_sensitivity = SQL_SENSITIVE;
        return SQL_SUCCESS;
      }
      h->cursor_type = SQL_CURSOR_FORWARD_ONLY;
      h->cursor_scrollable = SQL_NONSCROLLABLE;
      return v == SQL_CURSOR_FORWARD_ONLY ? SQL_SUCCESS : attr_value_changed(h);
    case SQL_ATTR_CONCURRENCY:
      h->cursor_sensitivity = v == SQL_CONCUR_READ_ONLY ? SQL_INSENSITIVE : SQL_SENSITIVE;
      h->concurrency = v;
      return SQL_SUCCESS;
    case SQL_ATTR_CURSOR_SCROLLABLE:
      if (v == SQL_SCROLLABLE)
        h->cursor_type = h->cursor_sensitivity == SQL_SENSITIVE ? SQL_CURSOR_DYNAMIC : SQL_CURSOR_STATIC;
      else
        h->cursor_type = SQL_CURSOR_FORWARD_ONLY;
      h->cursor_scrollable = v;
      return SQL_SUCCESS;
    case SQL_ATTR_CURSOR_SENSITIVITY:
      if (v == SQL_SENSITIVE) {
        h->concurrency = SQL_CONCUR_LOCK;
        h->cursor_type = SQL_CURSOR_DYNAMIC;
      } else {
        h->concurrency = SQL_CONCUR_READ_ONLY;
        h->cursor_type = SQL_CURSOR_STATIC;
      }
      h->cursor_sensitivity = v;
      return SQL_SUCCESS;
    default:
      return attr_unknown(h);
  }
}

inline bool is_cursor_attribute(SQLINTEGER a) {
  return a == SQL_ATTR_CURSOR_TYPE || a == SQL_ATTR_CONCURRENCY || a == SQL_ATTR_CURSOR_SCROLLABLE ||
         a == SQL_ATTR_CURSOR_SENSITIVITY;
}
