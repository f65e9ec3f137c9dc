// The data source's FETCHSIZE on the JDBC statements the driver makes.
#pragma once

#include "base/handles.h"

// Statement.setFetchSize(n) on the statement's new JDBC statement when the
// connection's FETCHSIZE is n > 0; nothing otherwise. A JDBC driver that
// refuses the call leaves the statement with its own fetch size: the
// refusal is posted on the statement as a warning (01000) and the result
// is SQL_SUCCESS_WITH_INFO, never an error.
SQLRETURN apply_fetch_size(JNIEnv *env, stmt_handle *stmt);
