// Loading the data source's JDBC driver through a class loader of its own
// and opening the java.sql.Connection.
#pragma once

#include "base/handles.h"

// Connection-string pairs outside the keyword table, handed to the JDBC
// driver as connection properties. Newest first.
struct extra_property {
  char *name;
  char *value;
  extra_property *next;
};

// The kept URLClassLoader (global reference) or null.
STVN_EXPORT jobject cloader;

// A global reference to a new java.sql.Connection for the connection's
// settings, or null after posting diagnostics on the connection.
STVN_EXPORT jobject sql_connect(JNIEnv *env, dbc_handle *dbc, extra_property *extras);
STVN_EXPORT int check_java_version(JNIEnv *env, dbc_handle *dbc);
STVN_EXPORT void shutdown_cl(JNIEnv *env);
