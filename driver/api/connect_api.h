// Workers of the connect entry points, shared with their wide twins.
#pragma once

#include "base/handles.h"

// SQLConnect on a live connection: builds "DSN=..;UID=..;PWD=.." from the
// three texts (16-bit lengths, SQL_NTS allowed) and connects without
// prompting. The caller has cleared the handle's diagnostics.
SQLRETURN _SQLConnect(JNIEnv *env, dbc_handle *dbc, SQLCHAR *dsn, SQLSMALLINT dsn_length,
                      SQLCHAR *user, SQLSMALLINT user_length, SQLCHAR *password,
                      SQLSMALLINT password_length);
