// Loading the data source's JDBC driver through a class loader of its own
// and opening the java.sql.Connection.
#pragma once

#include "base/handles.h"

#include <initializer_list>

// Connection-string pairs outside the keyword table, handed to the JDBC
// driver as connection properties. Newest first.
struct extra_property {
  char *name;
  char *value;
  extra_property *next;
};

// The kept URLClassLoader (global reference) or null; replaced only under
// the loader's lock during a connect.
STVN_EXPORT jobject cloader;

// A global reference to a new java.sql.Connection for the connection's
// settings, or null after posting diagnostics on the connection: the Java
// exception's records, then the driver's own text (HY000), all shown with
// the URL (or "JNI Interface") as server component, which is cleared again
// afterwards. With enlist_in_xa above 0 the connection comes from the open
// XA resource named by xa_connect. Sets has_param_metadata to 0.
STVN_EXPORT jobject sql_connect(JNIEnv *env, dbc_handle *dbc, extra_property *extras);
// 1 when the VM's java.version is 1.5 or later (any "1.x" from 1.5, 9, 11,
// 17, 21, 25, ...); else 0 after posting the refusal on the connection.
STVN_EXPORT int check_java_version(JNIEnv *env, dbc_handle *dbc);
// Releases the kept class loader, if any.
STVN_EXPORT void shutdown_cl(JNIEnv *env);

// Size of the failure-message and server-component buffers of one attempt.
enum : size_t { CONNECT_TEXT = 512 };

// Loads the driver class through the class loader (kept or new, by
// `reusecl`), checks the URL with acceptsURL and calls Driver.connect with
// "user", "password" (when not empty) and the extra properties. Returns a
// local reference to the connection, or null with `failure` (and `server`,
// the component to show with it) set, and possibly a Java exception pending
// for the caller to report. `failure` and `server` hold CONNECT_TEXT bytes.
STVN_EXPORT jobject load_jdbc_driver(JNIEnv *env, const char *driver_class, const char *url,
                                     const char *user, const char *password,
                                     const char *class_path, int reusecl, char *failure,
                                     char *server, extra_property *extras);

// A local reference to a class loader for classes of `class_path`: the kept
// loader when every class of `probe_classes` loads through it, else a new URLClassLoader over
// the class path (elements made into URLs by java.io.File, as for a connect)
// whose parent is the kept loader, if any; the new loader is kept. Null on
// failure, possibly with a Java exception pending. Used by the XA switch.
jobject class_loader_for(JNIEnv *env, const char *class_path,
                         std::initializer_list<const char *> probe_classes);
