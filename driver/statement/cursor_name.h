// Cursor names. The name lives in the statement; once a JDBC statement
// exists it is passed to it, and an open result set answers with its own.
#pragma once

#include "base/handles.h"

#include <string>
#include <string_view>

// Sets the statement's cursor name from UTF-8 text, and passes it to the
// JDBC statement when there is one (and to each one made at a later
// prepare). An empty name, one longer than the field holds (CURSOR_NAME_LEN
// - 1 bytes) or one starting with SQLCUR or SQL_CUR is refused with 34000;
// a name another statement of the connection carries (compared without
// regard to ASCII case) with 3C000. A refused name or a Java failure
// changes nothing.
SQLRETURN driver_set_cursor_name(JNIEnv *env, stmt_handle *stmt, std::string_view name);
// The statement's cursor name in UTF-8: the open result set's
// getCursorName() when there is one (a null answer is the empty text), else
// the stored name.
SQLRETURN driver_get_cursor_name(JNIEnv *env, stmt_handle *stmt, std::string &name);
