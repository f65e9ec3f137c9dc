// The driver_ layer of statements: allocation and release.
#pragma once

#include "base/handles.h"
#include "statement/jdbc_close.h"

STVN_EXPORT SQLRETURN driver_allocate_stmt(stmt_handle *stmt);
// SQL_CLOSE: the result set, its metadata and the column caches go (the
// JDBC statement and the text stay); SQL_DROP: everything the statement
// holds on the JDBC side. A failed close() is posted on the connection;
// SQL_CLOSE then keeps the result set, SQL_DROP lets go of it anyway.
STVN_EXPORT SQLRETURN driver_free_stmt(JNIEnv *env, stmt_handle *stmt, int option);


// Frees a child statement's handle record with everything it holds. The
// entry-point layer, which owns handle records, installs it; while it is
// null a child keeps its record (freed with the connection) and only its
// JDBC side is released.
using child_stmt_releaser = void (*)(JNIEnv *env, stmt_handle *child);
extern child_stmt_releaser release_child_stmt;
// Lets go of the statement's child, if it has one.
void drop_child_stmt(JNIEnv *env, stmt_handle *stmt);

// Releases the JDBC side of every statement of the connection, before the
// connection itself is closed. Returns how many close() calls failed (their
// records are on the connection).
int driver_close_connection_statements(JNIEnv *env, dbc_handle *dbc);
