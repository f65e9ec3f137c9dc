// Transactions on the JDBC connection.
#pragma once

#include "base/handles.h"

// SQLEndTran's work: SQL_COMMIT commits, any other completion type rolls
// back. In autocommit mode (as JDBC reports it) there is no transaction to
// end: nothing is sent to JDBC, whose drivers may refuse a commit then, and
// the result is SQL_SUCCESS.
SQLRETURN driver_end_transaction(JNIEnv *env, dbc_handle *dbc, int completion);

STVN_EXPORT SQLRETURN driver_commit(JNIEnv *env, dbc_handle *dbc);
STVN_EXPORT SQLRETURN driver_rollback(JNIEnv *env, dbc_handle *dbc);
// Refreshes the connection's autocommit attribute from JDBC.
STVN_EXPORT SQLRETURN driver_getAutoCommit(JNIEnv *env, dbc_handle *dbc);
STVN_EXPORT SQLRETURN driver_setAutoCommit(JNIEnv *env, dbc_handle *dbc, int value);
// Levels 1, 2, 4 and 8 are the same in ODBC and JDBC and pass unchanged;
// any other level is passed as TRANSACTION_NONE (0).
STVN_EXPORT SQLRETURN driver_setTxnIsolation(JNIEnv *env, dbc_handle *dbc, int level);
// Refreshes the connection's txn_isolation attribute from JDBC.
STVN_EXPORT SQLRETURN driver_getTxnIsolation(JNIEnv *env, dbc_handle *dbc);

// Without a JDBC connection (not connected yet) none of these calls Java:
// commit and rollback have nothing to end and succeed, the setters succeed (the attribute
// layer keeps the value and apply_connection_attributes hands it to JDBC at
// connect), the getters leave the stored value.

// Called by the connect right after the JDBC connection is made: hands the
// attributes set before the connect to JDBC. Autocommit off is set when the
// connection's autocommit attribute is off; the isolation level when it
// differs from the allocation default (SQL_TXN_READ_COMMITTED); the catalog
// when one was set. 0, or -1
// with the Java exception's records posted on the connection.
STVN_EXPORT SQLRETURN apply_connection_attributes(JNIEnv *env, dbc_handle *dbc);

// SQL_ATTR_CURRENT_CATALOG: Connection.setCatalog on a connected handle
// (its exception's records on the connection, -1), else kept in
// current_catalog for apply_connection_attributes. A JDBC driver without
// catalogs ignores the call, as JDBC lets it.
SQLRETURN driver_setCatalog(JNIEnv *env, dbc_handle *dbc, const char *catalog);
