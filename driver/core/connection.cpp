#include "core/connection.h"

SQLRETURN driver_allocate_dbc(dbc_handle *dbc) {
  // Not connected; no settings yet. The options hold what a connect without
  // any of them would give, for calls that read them before a connect.
  dbc->jconnection = nullptr;
  dbc->jmetadata = nullptr;
  dbc->pending_exception = nullptr;
  dbc->dbms_name[0] = '\0';
  dbc->with_schema = 1;
  dbc->reusecl = 1;
  dbc->single_stmt = dbc->async_cancel = dbc->strip_quote = dbc->strip_escape = 0;
  dbc->clean_metadata = dbc->bigint2char = 0;
  dbc->enlist_in_xa = -1;  // not set: a connect takes the data source's option
  return SQL_SUCCESS;
}
