// SQLFetch, SQLFetchScroll and SQLExtendedFetch. The fetch path makes one
// crossing into Java per row: JDBC warnings are looked for only when the
// row reader reported some, and the statement's records are cleared
// without a call into Java.
#include "api/entry.h"
#include "statement/fetch.h"
#include "java/row_reader.h"

namespace {

constexpr unsigned FETCH_ENTRY = ENTRY_JAVA | ENTRY_ENV_FIRST | ENTRY_NO_RESET;

SQLRETURN fetch(JNIEnv *env, stmt_handle *stmt, SQLSMALLINT orientation, SQLLEN offset) {
  reset_errors(nullptr, stmt);  // records only: no Java call
  SQLRETURN rc = SLV_SQLFetch(env, stmt, orientation, offset);
  if (stmt->fetch_bits & ROW_WARNINGS) {
    stmt->fetch_bits &= ~ROW_WARNINGS;
    rc = extract_warnings(env, stmt, rc);
  }
  return rc;
}

// Scrolling needs a scrollable cursor.
bool scroll_allowed(stmt_handle *stmt, SQLSMALLINT orientation) {
  if (stmt->cursor_scrollable != SQL_NONSCROLLABLE || orientation == SQL_FETCH_NEXT) return true;
  reset_errors(nullptr, stmt);
  post_state_error(stmt, "HY106", "Fetch type out of range");
  return false;
}

// A one-row fetch answered from rows read ahead needs no Java: it runs
// without the thread's JNIEnv and its local frame. False when it was not
// run (the fetch then takes the VM).
bool fetch_read_row(SQLHSTMT h, SQLRETURN &rc) {
  bool served = false;
  rc = run_entry<stmt_handle>(h, ENTRY_NO_RESET, [&](JNIEnv *, stmt_handle *stmt) -> SQLRETURN {
    if (fetch_needs_vm(stmt)) return SQL_SUCCESS;
    served = true;
    return fetch(nullptr, stmt, SQL_FETCH_NEXT, 0);
  });
  return served;
}

}  // namespace

STVN_EXPORT SQLRETURN SQLFetch(SQLHSTMT StatementHandle) {
  auto body = [](JNIEnv *env, stmt_handle *stmt) { return fetch(env, stmt, SQL_FETCH_NEXT, 0); };
  // Traced, the fetch is one call with the VM (which serves rows read
  // ahead as well), so that it makes one pair of lines.
  if (trace_active()) [[unlikely]]
    return traced_entry<stmt_handle>("SQLFetch", StatementHandle, FETCH_ENTRY, body, no_trace_args{});
  SQLRETURN rc;
  if (fetch_read_row(StatementHandle, rc)) return rc;
  return run_entry<stmt_handle>(StatementHandle, FETCH_ENTRY, body);
}

STVN_EXPORT SQLRETURN SQLFetchScroll(SQLHSTMT StatementHandle, SQLSMALLINT FetchOrientation, SQLLEN FetchOffset) {
  return odbc_entry<stmt_handle>(StatementHandle, FETCH_ENTRY, [&](JNIEnv *env, stmt_handle *stmt) -> SQLRETURN {
    if (!scroll_allowed(stmt, FetchOrientation)) return SQL_ERROR;
    return fetch(env, stmt, FetchOrientation, FetchOffset);
  }, [&](trace_args &a) { a.num("FetchOrientation", FetchOrientation).num("FetchOffset", FetchOffset); });
}

STVN_EXPORT SQLRETURN SQLExtendedFetch(SQLHSTMT StatementHandle, SQLUSMALLINT FetchOrientation, SQLLEN FetchOffset,
                                       SQLULEN *RowCountPtr, SQLUSMALLINT *RowStatusArray) {
  return odbc_entry<stmt_handle>(StatementHandle, FETCH_ENTRY, [&](JNIEnv *env, stmt_handle *stmt) -> SQLRETURN {
    const auto orientation = static_cast<SQLSMALLINT>(FetchOrientation);
    if (!scroll_allowed(stmt, orientation)) return SQL_ERROR;
    // For this call the caller's arrays and the ODBC 2 rowset size stand in
    // for the statement's own.
    desc_handle *ird = stmt->ird, *ard = stmt->ard;
    const SQLPOINTER status = ird->array_status_ptr, processed = ird->rows_processed_ptr;
    const SQLULEN ird_size = ird->array_size, ard_size = ard->array_size;
    ird->array_status_ptr = RowStatusArray;
    ird->rows_processed_ptr = RowCountPtr;
    if (stmt->rowset_size > 0) ird->array_size = ard->array_size = stmt->rowset_size;
    SQLRETURN rc = fetch(env, stmt, orientation, FetchOffset);
    ird->array_status_ptr = status;
    ird->rows_processed_ptr = processed;
    ird->array_size = ird_size;
    ard->array_size = ard_size;
    return rc;
  }, [&](trace_args &a) { a.num("FetchOrientation", FetchOrientation).num("FetchOffset", FetchOffset); });
}
