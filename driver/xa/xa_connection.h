// The connection an ODBC connection takes from an open XA resource.
#pragma once

#include "base/common.h"

// A local reference to the java.sql.Connection of the calling thread's open
// XA resource whose name (DB= of its open string) is `name`, compared with
// regard to case; null when there is none or the data source gives none
// (the reason is traced, no Java exception is left pending). The resource
// keeps the connection it hands out and hands the same one to every ODBC
// connection until it is closed: the work of a branch stays on it, and a
// second getConnection() would end the first (and its branch, on HSQLDB).
STVN_EXPORT jobject get_xa_connection(JNIEnv *env, const char *name);

// True when `conn` is the connection an open XA resource of the calling
// thread handed out. Its branch outlives the ODBC connection that used it:
// a disconnect lets go of it without closing it, and xa_commit later
// commits the work it did; xa_close closes it with the XAConnection.
bool xa_owns_connection(JNIEnv *env, jobject conn);
