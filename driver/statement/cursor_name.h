// Cursor names. The name lives in the statement; once a JDBC statement
// exists it is passed to it, and an open result set answers with its own.
#pragma once

#include "base/handles.h"

#include <string>
#include <string_view>

// Sets the statement's cursor name from UTF-8 text. A name longer than the
// field holds is kept cut at a character boundary, with 01004 and
// SQL_SUCCESS_WITH_INFO. With a JDBC statement the kept name goes to its
// setCursorName first (and is then passed again at each prepare); a Java
// failure there changes nothing and returns SQL_ERROR with its records.
SQLRETURN driver_set_cursor_name(JNIEnv *env, stmt_handle *stmt, std::string_view name);
// The statement's cursor name in UTF-8: the open result set's
// getCursorName() when there is one (a null answer is the empty text), else
// the stored name.
SQLRETURN driver_get_cursor_name(JNIEnv *env, stmt_handle *stmt, std::string &name);
