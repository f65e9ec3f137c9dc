// The connection an ODBC connection takes from an open XA resource.
#pragma once

#include "base/common.h"

// A local reference to the java.sql.Connection of the calling thread's open
// XA resource whose name (DB= of its open string) is `name`, compared with
// regard to case; null when there is none or the data source gives none
// (the reason is traced, no Java exception is left pending).
STVN_EXPORT jobject get_xa_connection(JNIEnv *env, const char *name);
