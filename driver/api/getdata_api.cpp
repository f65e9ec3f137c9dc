// SQLGetData: the current row's value from the column's cache. No call
// into Java: the row was read whole by the fetch.
#include "api/entry.h"
#include "convert/get_data.h"

STVN_EXPORT SQLRETURN SQLGetData(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber, SQLSMALLINT TargetType,
                                 SQLPOINTER TargetValuePtr, SQLLEN BufferLength, SQLLEN *StrLen_or_IndPtr) {
  // No JNIEnv either: the thread's VM state (a local frame per call) is
  // not touched.
  return odbc_entry<stmt_handle>(StatementHandle, ENTRY_NO_RESET,
                                 [&](JNIEnv *env, stmt_handle *stmt) -> SQLRETURN {
                                   reset_errors(nullptr, stmt);
                                   if (BufferLength < 0) {
                                     post_table_error(stmt, ERR_HY090);
                                     return SQL_ERROR;
                                   }
                                   // The driver does not claim SQL_GD_BLOCK: after a rowset
                                   // of several rows there is no one row to read from.
                                   if (stmt->rowset_rows > 1) {
                                     post_state_error(stmt, "HYC00",
                                                      "Optional feature not implemented: SQLGetData after a "
                                                      "rowset of more than one row");
                                     return SQL_ERROR;
                                   }
                                   SQLLEN scratch = 0;
                                   SQLLEN *ind = StrLen_or_IndPtr ? StrLen_or_IndPtr : &scratch;
                                   SQLRETURN rc = driver_get_data(env, stmt, ColumnNumber, TargetType, TargetValuePtr,
                                                                  BufferLength, ind, 0, nullptr, 0);
                                   // Without an indicator a NULL cannot be told apart.
                                   if (!StrLen_or_IndPtr && rc == SQL_SUCCESS && scratch == SQL_NULL_DATA) {
                                     post_table_error(stmt, ERR_22002, ORIGIN_ISO, ColumnNumber);
                                     return SQL_ERROR;
                                   }
                                   return rc;
                                 }, [&](trace_args &a) { a.num("ColumnNumber", ColumnNumber).num("TargetType", TargetType).num("BufferLength", BufferLength).out_num("StrLen_or_Ind", StrLen_or_IndPtr); });
}
