// The driver_ layer of connections.
#pragma once

#include "base/handles.h"

STVN_EXPORT SQLRETURN driver_allocate_dbc(dbc_handle *dbc);

// How long SQL_ATTR_CONNECTION_DEAD waits for Connection.isValid.
enum { DEAD_CHECK_SECONDS = 2 };

// SQL_ATTR_CONNECTION_TIMEOUT onto Connection.setNetworkTimeout (0: none).
// SQL_SUCCESS_WITH_INFO with the JDBC driver's records when it refuses.
SQLRETURN driver_apply_network_timeout(JNIEnv *env, dbc_handle *dbc);
// SQL_ATTR_CONNECTION_DEAD: SQL_CD_TRUE once a call failed with a
// connection-exception state (08xxx), or when Connection.isValid says so;
// a connection stays dead until it is disconnected.
SQLUINTEGER driver_connection_dead(JNIEnv *env, dbc_handle *dbc);
