#include "core/connection.h"

SQLRETURN driver_allocate_dbc(dbc_handle *dbc) {
  dbc->enlist_in_xa = -1;  // not set: connect takes the data source's option
  dbc->reusecl = 1;
  return SQL_SUCCESS;
}
