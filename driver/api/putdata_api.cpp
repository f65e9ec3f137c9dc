// SQLParamData and SQLPutData: values sent at execution time.
#include "api/entry.h"
#include "statement/put_data.h"

STVN_EXPORT SQLRETURN SQLParamData(SQLHSTMT StatementHandle, SQLPOINTER *ValuePtrPtr) {
  return odbc_entry<stmt_handle>(StatementHandle, ENTRY_STD, [&](JNIEnv *env, stmt_handle *stmt) {
    const SQLRETURN rc = driver_param_data(env, stmt, ValuePtrPtr);
    // A warning of the execution it ended (a parameter's text read by the
    // rule for invalid text) is no SQL_SUCCESS.
    return rc == SQL_SUCCESS && stmt->header.diagnostic_count > 0 ? SQL_SUCCESS_WITH_INFO : rc;
  });
}

STVN_EXPORT SQLRETURN SQLPutData(SQLHSTMT StatementHandle, SQLPOINTER DataPtr, SQLLEN StrLen_or_Ind) {
  return odbc_entry<stmt_handle>(StatementHandle, ENTRY_STD | ENTRY_ENV_FIRST, [&](JNIEnv *, stmt_handle *stmt) {
    return driver_put_blob(stmt, DataPtr, StrLen_or_Ind);
  }, [&](trace_args &a) { a.num("StrLen_or_Ind", StrLen_or_Ind); });
}
