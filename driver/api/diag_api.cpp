// SQLGetDiagRec and SQLGetDiagField. Reading diagnostics needs no Java and
// never disturbs the queue.
#include "api/diag_api.h"
#include "base/handles.h"

#include <cstdlib>
#include <cstring>

namespace {

// Copies `text` into `out` of `size` bytes, cut to size - 1 and terminated;
// returns the number of bytes written (without the terminator).
size_t copy_cut(char *out, SQLSMALLINT size, const char *text) {
  if (!out || size <= 0) return 0;
  size_t n = strlen(text);
  if (n > static_cast<size_t>(size) - 1) n = static_cast<size_t>(size) - 1;
  memcpy(out, text, n);
  out[n] = '\0';
  return n;
}

}  // namespace

SQLRETURN _SQLGetDiagRec(SQLSMALLINT, SQLHANDLE handle, SQLSMALLINT number, SQLCHAR *state,
                         SQLINTEGER *native, SQLCHAR *message, SQLSMALLINT size,
                         SQLSMALLINT *length) {
  if (!handle_is_live(handle, 0)) return SQL_INVALID_HANDLE;
  int n = number < 0 ? -static_cast<int>(number) : number;
  diag_record *rec = diag_find(handle, n);
  if (!rec) return SQL_NO_DATA;
  if (state) memcpy(state, rec->sqlstate, 6);
  if (native) *native = rec->native_error;
  std::string full = diag_full_message(rec);
  SQLRETURN rc = SQL_SUCCESS;
  if (message) {
    if (size <= 0 || full.size() > static_cast<size_t>(size) - 1) rc = SQL_SUCCESS_WITH_INFO;
    copy_cut(reinterpret_cast<char *>(message), size, full.c_str());
  }
  if (length) *length = static_cast<SQLSMALLINT>(full.size());
  return rc;
}

SQLRETURN _SQLGetDiagField(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT number,
                           SQLSMALLINT id, SQLPOINTER info, SQLSMALLINT size,
                           SQLSMALLINT *length) {
  if (!handle_is_live(handle, 0)) return SQL_INVALID_HANDLE;
  auto *h = static_cast<hgeneric *>(handle);
  switch (id) {
    case SQL_DIAG_NUMBER:
      if (info) *static_cast<SQLINTEGER *>(info) = h->diagnostic_count;
      return SQL_SUCCESS;
    case SQL_DIAG_CURSOR_ROW_COUNT:
      if (type == SQL_HANDLE_STMT && h->handle_type == HT_STMT) {
        if (info) *static_cast<SQLLEN *>(info) = static_cast<stmt_handle *>(handle)->row_count;
        return SQL_SUCCESS;
      }
      if (info) *static_cast<SQLLEN *>(info) = 0;
      return SQL_NO_DATA;
    case SQL_DIAG_DYNAMIC_FUNCTION:
    case SQL_DIAG_DYNAMIC_FUNCTION_CODE:
      if (info) *static_cast<SQLINTEGER *>(info) = 0;
      return SQL_NO_DATA;
    case SQL_DIAG_RETURNCODE:
    case SQL_DIAG_ROW_COUNT:
      return SQL_NO_DATA;
    default:
      break;
  }

  diag_record *rec = diag_find(handle, number);
  if (!rec) return SQL_NO_DATA;
  const char *text = nullptr;
  switch (id) {
    case SQL_DIAG_SQLSTATE: text = rec->sqlstate; break;
    case SQL_DIAG_MESSAGE_TEXT: text = rec->message; break;
    case SQL_DIAG_CLASS_ORIGIN: text = rec->class_origin; break;
    case SQL_DIAG_SUBCLASS_ORIGIN: text = "ODBC 3.0"; break;
    case SQL_DIAG_CONNECTION_NAME: text = rec->connection_name; break;
    case SQL_DIAG_SERVER_NAME: text = rec->server_name; break;
    case SQL_DIAG_NATIVE:
      if (info) *static_cast<SQLINTEGER *>(info) = rec->native_error;
      return SQL_SUCCESS;
    case SQL_DIAG_ROW_NUMBER:
      if (info) *static_cast<SQLLEN *>(info) = rec->row_number;
      return SQL_SUCCESS;
    case SQL_DIAG_COLUMN_NUMBER:
      if (info) *static_cast<SQLINTEGER *>(info) = rec->column_number;
      return SQL_SUCCESS;
    default:
      return SQL_NO_DATA;
  }
  if (info) {
    size_t n = copy_cut(static_cast<char *>(info), size, text ? text : "");
    if (length) *length = static_cast<SQLSMALLINT>(n);
  }
  return SQL_SUCCESS;
}

STVN_EXPORT SQLRETURN SQLGetDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT number,
                                    SQLCHAR *state, SQLINTEGER *native, SQLCHAR *message,
                                    SQLSMALLINT size, SQLSMALLINT *length) {
  try {
    return _SQLGetDiagRec(type, handle, number, state, native, message, size, length);
  } catch (...) {
    return SQL_ERROR;
  }
}

STVN_EXPORT SQLRETURN SQLGetDiagField(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT number,
                                      SQLSMALLINT id, SQLPOINTER info, SQLSMALLINT size,
                                      SQLSMALLINT *length) {
  try {
    return _SQLGetDiagField(type, handle, number, id, info, size, length);
  } catch (...) {
    return SQL_ERROR;
  }
}
