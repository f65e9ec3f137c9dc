// SQLGetDiagRec and SQLGetDiagField. Reading diagnostics needs no Java,
// never disturbs the queue or the Java warnings, and allocates nothing.
// Text goes out by the one copy rule: cut on a character boundary, the full
// length reported, SQL_SUCCESS_WITH_INFO when cut.
#include "api/diag_api.h"
#include "api/entry.h"
#include "base/handles.h"
#include "base/text.h"

#include <cstring>

namespace {

// The diagnostic readers post nothing about themselves, whatever happens.
constexpr unsigned DIAG_ENTRY = ENTRY_NO_RESET | ENTRY_NO_POST;

// Copies a text field by the copy rule (or the given writer); `*length` receives the full length
// even when there is no buffer.
SQLRETURN put_text(const char *text, SQLCHAR *out, SQLSMALLINT size, SQLSMALLINT *length,
                   text_writer_s write) {
  // A negative buffer length is the caller's error (HY090 in ODBC's terms);
  // the readers say so by their return code alone.
  if (size < 0) return SQL_ERROR;
  if (write) return write(nullptr, text, out, size, length);
  return copy_str_buffer(reinterpret_cast<char *>(out), size, length, text) ? SQL_SUCCESS_WITH_INFO
                                                                            : SQL_SUCCESS;
}

}  // namespace

SQLRETURN _SQLGetDiagRec(SQLSMALLINT, SQLHANDLE handle, SQLSMALLINT number, SQLCHAR *state,
                         SQLINTEGER *native, SQLCHAR *message, SQLSMALLINT size,
                         SQLSMALLINT *length, text_writer_s write) {
  if (!handle_is_live(handle, 0)) return SQL_INVALID_HANDLE;
  int n = number < 0 ? -static_cast<int>(number) : number;
  std::lock_guard<std::mutex> g(diag_queue_lock(handle));
  diag_record *rec = diag_find(handle, n);
  if (!rec) return SQL_NO_DATA;
  if (state) memcpy(state, rec->sqlstate, 6);
  if (native) *native = rec->native_error;
  char full[DIAG_FULL_SIZE];
  diag_full_message(rec, full);
  return put_text(full, message, size, length, write);
}

SQLRETURN _SQLGetDiagField(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT number,
                           SQLSMALLINT id, SQLPOINTER info, SQLSMALLINT size,
                           SQLSMALLINT *length, text_writer_s write) {
  if (!handle_is_live(handle, 0)) return SQL_INVALID_HANDLE;
  auto *h = static_cast<hgeneric *>(handle);
  switch (id) {
    case SQL_DIAG_NUMBER:
      if (info) {
        std::lock_guard<std::mutex> g(diag_queue_lock(handle));
        *static_cast<SQLINTEGER *>(info) = h->diagnostic_count;
      }
      return SQL_SUCCESS;
    case SQL_DIAG_CURSOR_ROW_COUNT:
      if (type == SQL_HANDLE_STMT && handle_is_live(handle, HT_STMT)) {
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

  std::lock_guard<std::mutex> g(diag_queue_lock(handle));
  diag_record *rec = diag_find(handle, number);
  if (!rec) return SQL_NO_DATA;
  auto *out = static_cast<SQLCHAR *>(info);
  switch (id) {
    case SQL_DIAG_SQLSTATE: return put_text(rec->sqlstate, out, size, length, write);
    case SQL_DIAG_MESSAGE_TEXT: {
      // The same text SQLGetDiagRec gives.
      char full[DIAG_FULL_SIZE];
      diag_full_message(rec, full);
      return put_text(full, out, size, length, write);
    }
    case SQL_DIAG_CLASS_ORIGIN: return put_text(rec->class_origin, out, size, length, write);
    case SQL_DIAG_SUBCLASS_ORIGIN: return put_text("ODBC 3.0", out, size, length, write);
    case SQL_DIAG_CONNECTION_NAME: return put_text(rec->connection_name, out, size, length, write);
    case SQL_DIAG_SERVER_NAME: return put_text(rec->server_name, out, size, length, write);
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
}

STVN_EXPORT SQLRETURN SQLGetDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT number,
                                    SQLCHAR *state, SQLINTEGER *native, SQLCHAR *message,
                                    SQLSMALLINT size, SQLSMALLINT *length) {
  return odbc_entry<hgeneric>(handle, DIAG_ENTRY, [&](JNIEnv *, hgeneric *h) {
    return _SQLGetDiagRec(type, h, number, state, native, message, size, length);
  }, [&](trace_args &a) { a.num("HandleType", type).num("RecNumber", number); });
}

STVN_EXPORT SQLRETURN SQLGetDiagField(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT number,
                                      SQLSMALLINT id, SQLPOINTER info, SQLSMALLINT size,
                                      SQLSMALLINT *length) {
  return odbc_entry<hgeneric>(handle, DIAG_ENTRY, [&](JNIEnv *, hgeneric *h) {
    return _SQLGetDiagField(type, h, number, id, info, size, length);
  }, [&](trace_args &a) { a.num("HandleType", type).num("RecNumber", number).num("DiagIdentifier", id); });
}
