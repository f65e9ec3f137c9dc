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

// The newest kept URLClassLoader (global reference) or null. With REUSECL 1
// one loader is kept per distinct class path (class_loaders.h); this is
// set, under the loaders' lock, when a connect keeps a new one.
STVN_EXPORT jobject cloader;

// A global reference to a new java.sql.Connection for the connection's
// settings, or null after posting diagnostics on the connection: the Java
// exception's records, then the driver's own text (HY000), all shown with
// the URL (or "JNI Interface") as server component, which is cleared again
// afterwards. Sets has_param_metadata to 0. (A connection enlisted in XA
// comes from the XA resource instead; the connect flow makes that choice.)
STVN_EXPORT jobject sql_connect(JNIEnv *env, dbc_handle *dbc, extra_property *extras);
// 1 when the VM's java.version is 1.5 or later (any "1.x" from 1.5, 9, 11,
// 17, 21, 25, ...); else 0 after posting the refusal on the connection.
STVN_EXPORT int check_java_version(JNIEnv *env, dbc_handle *dbc);
// Releases every kept class loader and the drivers it registered.
STVN_EXPORT void shutdown_cl(JNIEnv *env);

// Size of the failure-message and server-component buffers of one attempt.
enum : size_t { CONNECT_TEXT = 512 };

// Loads the driver class through a class loader over `class_path` (with
// `reusecl`, the one kept for that class path, else a new one released
// again before the return: DriverManager keeps none of its drivers; the
// connection keeps its classes), checks the URL with acceptsURL and calls Driver.connect with
// "user", "password" (when not empty) and the extra properties. Returns a
// local reference to the connection, or null with `failure` (and `server`,
// the component to show with it) set, and possibly a Java exception pending
// for the caller to report. `failure` and `server` hold CONNECT_TEXT bytes.
STVN_EXPORT jobject load_jdbc_driver(JNIEnv *env, const char *driver_class, const char *url,
                                     const char *user, const char *password,
                                     const char *class_path, int reusecl, char *failure,
                                     char *server, extra_property *extras);
