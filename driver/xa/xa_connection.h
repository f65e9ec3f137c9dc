// The connection an ODBC connection takes from an open XA resource.
#pragma once

#include "base/common.h"

// A local reference to the java.sql.Connection of the calling thread's open
// XA resource named `name`, or null when there is none.
STVN_EXPORT jobject get_xa_connection(JNIEnv *env, const char *name);
