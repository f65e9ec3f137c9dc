// Java warnings of a handle's JDBC objects.
#pragma once

#include "base/common.h"

// Start of a call (run by reset_errors through the hook this layer
// installs): clears pending Java exceptions, and the warnings of the
// handle's Java objects only when something may have left some there since
// they were last read. A statement's call marks its connection that way.
STVN_EXPORT void reset_warnings(JNIEnv *env, void *handle);
// End of a call: posts the handle's pending warnings as diagnostic records
// and clears them; SQL_SUCCESS becomes SQL_SUCCESS_WITH_INFO when any was
// posted.
STVN_EXPORT SQLRETURN extract_warnings(JNIEnv *env, void *handle, SQLRETURN rc);
// For code that uses a handle's Java objects outside that handle's own call
// (a parent statement working on a child): the handle's next call clears
// what that use may have left.
void java_objects_used(void *handle);
// A statement's Java objects were just found to hold no warnings, and the
// call makes no more use of them: its end need not look again.
void java_warnings_seen_clear(void *handle);
