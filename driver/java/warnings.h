// Java warnings of a handle's JDBC objects.
#pragma once

#include "base/common.h"

// Clears the pending warnings of the handle's Java objects.
STVN_EXPORT void reset_warnings(JNIEnv *env, void *handle);
// Posts the handle's pending warnings as diagnostic records; SQL_SUCCESS
// becomes SQL_SUCCESS_WITH_INFO when any was posted.
STVN_EXPORT SQLRETURN extract_warnings(JNIEnv *env, void *handle, SQLRETURN rc);
