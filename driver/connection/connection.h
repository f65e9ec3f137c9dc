// The driver_ layer of connections.
#pragma once

#include "base/handles.h"

STVN_EXPORT SQLRETURN driver_allocate_dbc(dbc_handle *dbc);

// SQL_ATTR_CONNECTION_TIMEOUT onto Connection.setNetworkTimeout (0: none).
// SQL_SUCCESS_WITH_INFO with the JDBC driver's records when it refuses.
// The network timeout is never shorter than a query timeout needs: the
// largest query timeout a statement of the connection has run with plus
// QUERY_ABORT_MARGIN and a second, so the JDBC driver's cancel and the
// driver's own timer end a long statement (HYT00, the connection usable
// after a cancel) before a socket timeout closes the connection.
SQLRETURN driver_apply_network_timeout(JNIEnv *env, dbc_handle *dbc);
// Raises the network timeout (when one is set) for an execution with
// `query_timeout` seconds; lowered again only by a new connection timeout.
void driver_network_timeout_for_query(JNIEnv *env, dbc_handle *dbc, SQLULEN query_timeout);
// SQL_ATTR_CONNECTION_DEAD: the connection's last known state, without a
// call to the server (a driver manager reads it each time it hands out a
// pooled connection). SQL_CD_TRUE once a call failed with a
// connection-exception state (08xxx), the server's report that it ended
// the session (57P01 to 57P03) or a network timeout; a connection stays
// dead until it is disconnected.
SQLUINTEGER driver_connection_dead(dbc_handle *dbc);
