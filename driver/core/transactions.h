// Transactions on the JDBC connection.
#pragma once

#include "base/handles.h"

STVN_EXPORT SQLRETURN driver_commit(JNIEnv *env, dbc_handle *dbc);
STVN_EXPORT SQLRETURN driver_rollback(JNIEnv *env, dbc_handle *dbc);
// Refreshes the connection's autocommit attribute from JDBC.
STVN_EXPORT SQLRETURN driver_getAutoCommit(JNIEnv *env, dbc_handle *dbc);
STVN_EXPORT SQLRETURN driver_setAutoCommit(JNIEnv *env, dbc_handle *dbc, int value);
STVN_EXPORT SQLRETURN driver_setTxnIsolation(JNIEnv *env, dbc_handle *dbc, int level);
// Refreshes the connection's txn_isolation attribute from JDBC.
STVN_EXPORT SQLRETURN driver_getTxnIsolation(JNIEnv *env, dbc_handle *dbc);
