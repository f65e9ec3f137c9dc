#include "xa/xa_connection.h"

// No XA resource is ever open yet: every lookup finds none.
jobject get_xa_connection(JNIEnv *, const char *) { return nullptr; }
