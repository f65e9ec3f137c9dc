// The description of the columns a JDBC driver adds to a catalog result
// after the driver's template columns, kept per connection and
// DatabaseMetaData method: a JDBC driver gives every result of one method
// the same added columns, so they are described from its metadata once and
// only checked (count and JDBC types) on later calls.
#pragma once

#include "base/handles.h"

// Fills IRD records count+1 .. present (already reset) from the description
// kept for `method` on the statement's connection, when the JDBC result
// (its metadata in jrsmeta) has `present` columns and the same JDBC type in
// each added column. False when nothing fitting is kept (a Java exception
// the check raised is cleared: the caller describes anew).
bool restore_added_columns(JNIEnv *env, stmt_handle *stmt, const char *method, int count, int present);

// Keeps IRD records count+1 .. present, just described, for `method` on the
// statement's connection. Nothing is kept when memory runs out or a JDBC
// type cannot be read.
void keep_added_columns(JNIEnv *env, stmt_handle *stmt, const char *method, int count, int present);
