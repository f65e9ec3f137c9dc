// SQLEndTran: commit or roll back the connection's transaction.
#include "api/entry.h"
#include "connection/transactions.h"

// The handle must be a connection (the handle type is not examined: a driver
// manager ends an environment's transactions with one call per connection);
// SQL_COMMIT commits, SQL_ROLLBACK rolls back, any other completion type is
// refused (HY012). A commit's warnings come back with it.
STVN_EXPORT SQLRETURN SQLEndTran(SQLSMALLINT, SQLHANDLE handle, SQLSMALLINT completion) {
  return odbc_entry<dbc_handle>(handle, ENTRY_STD, [&](JNIEnv *env, dbc_handle *dbc) -> SQLRETURN {
    if (completion != SQL_COMMIT && completion != SQL_ROLLBACK) {
      post_table_error(dbc, ERR_HY012);
      return SQL_ERROR;
    }
    if (!dbc->jconnection) {
      post_table_error(dbc, ERR_08003);
      return SQL_ERROR;
    }
    return driver_end_transaction(env, dbc, completion);
  }, [&](trace_args &a) { a.num("CompletionType", completion); });
}
