// Connecting and disconnecting the JDBC connection behind a connection
// handle.
#pragma once

#include "base/handles.h"
#include "java/jdbc_connect.h"

// The work of SQLDriverConnect (and, with a string it builds, of
// SQLConnect): parses the connection string, merges it with the data
// source's odbc.ini settings and the defaults, completes missing settings
// as `completion` allows, connects, and writes the completed connection
// string. SQL_SUCCESS, SQL_SUCCESS_WITH_INFO (output cut: 01004),
// SQL_ERROR, SQL_NO_DATA (completion cancelled) or SQL_INVALID_HANDLE.
STVN_EXPORT SQLRETURN driver_connect_cs(JNIEnv *env, SQLHDBC hdbc, SQLHWND window, SQLCHAR *in,
                                        SQLSMALLINT in_length, SQLCHAR *out, SQLSMALLINT out_max,
                                        SQLSMALLINT *out_length, SQLUSMALLINT completion);

// Opens the JDBC connection for the settings already in the handle (with
// enlist_in_xa above 0 it takes the connection of the calling thread's open
// XA resource named by xa_connect instead), keeps its DatabaseMetaData and
// product name, and applies the connection attributes set before the
// connect. 0, or -1 after posting diagnostics
// (nothing of a half-made connection is kept).
STVN_EXPORT int driver_connect(JNIEnv *env, dbc_handle *dbc, extra_property *extras);

// Seconds past an execution's query timeout after which the driver's own
// timer (statement/watchdog.h) aborts a connection whose server answers
// neither the statement nor the JDBC driver's cancel. The JDBC drivers
// whose cancel waits on the server by a property of their own get it set
// to this, so that cancel gives up by the time the timer ends the call.
inline constexpr int QUERY_ABORT_MARGIN = 2;

// Closes the JDBC connection. 0; -1 when close() threw (its records are on
// the handle; the handle is disconnected all the same). A handle that is
// not connected is left alone and gives 0.
STVN_EXPORT int driver_disconnect(JNIEnv *env, dbc_handle *dbc);

// Completes missing settings interactively. The driver has no dialog and
// answers -1 (failed); the setup library supplies one of its own.
STVN_EXPORT int complete_info(dbc_handle *dbc, SQLHWND window);

// System.gc() and System.runFinalization(); 0, or -1 when the call failed.
// For applications and tools; the driver itself forces no collection.
STVN_EXPORT int run_gc(JNIEnv *env);
STVN_EXPORT int run_finalization(JNIEnv *env);
