#include "java/warnings.h"

// No handle holds Java objects with warnings yet: connections and statements
// fill these in when they carry JDBC objects.
void reset_warnings(JNIEnv *, void *) {}

SQLRETURN extract_warnings(JNIEnv *, void *, SQLRETURN rc) { return rc; }
