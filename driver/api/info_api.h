// SQLGetInfo's shape shared by its narrow and wide forms: the worker's
// answer, numbers written at their widths, texts by the side's copy rule.
#pragma once

#include "base/handles.h"

#include <string>

// Writes a text answer to the application's buffer (`buflen` >= 0, in the
// units the entry point counts) and returns SQL_SUCCESS, or
// SQL_SUCCESS_WITH_INFO after posting 01004 on `dbc` when it was cut.
using info_text_writer = SQLRETURN (*)(dbc_handle *dbc, const std::string &utf8, SQLPOINTER out,
                                       SQLSMALLINT buflen, SQLSMALLINT *outlen);

// The whole of SQLGetInfo around the given text writer: the entry wrapper,
// the information worker, and numeric answers written as SQLUSMALLINT,
// SQLUINTEGER or SQLULEN with *outlen set to their size. A null `value`
// receives nothing (lengths are still reported); a text answer with a
// negative `buflen` gives HY090.
SQLRETURN get_info_entry(SQLHDBC hdbc, SQLUSMALLINT info_type, SQLPOINTER value, SQLSMALLINT buflen,
                         SQLSMALLINT *outlen, info_text_writer write_text, const char *name);
