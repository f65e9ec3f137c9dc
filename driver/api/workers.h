// Workers behind the narrow entry points that the wide twins share. Each
// takes UTF-8 arguments and writes its text outputs through a text writer,
// so one body serves both sides: the narrow writers copy UTF-8 by the copy
// rule, the wide ones (api/wide_text.h) write UTF-16.
#pragma once

#include "base/handles.h"

#include <string>

// Writes the UTF-8 text `utf8` to the application's buffer `out` of
// `buflen` (in the units the entry point counts), `*outlen` (if given)
// receiving the full length in those units. SQL_SUCCESS, or
// SQL_SUCCESS_WITH_INFO when it was cut; then 01004 is posted on `handle`
// unless `handle` is null.
using text_writer_s = SQLRETURN (*)(void *handle, const char *utf8, SQLPOINTER out, SQLSMALLINT buflen,
                                    SQLSMALLINT *outlen);
using text_writer_l = SQLRETURN (*)(void *handle, const char *utf8, SQLPOINTER out, SQLINTEGER buflen,
                                    SQLINTEGER *outlen);

// ---- api/colattr_api.cpp --------------------------------------------------
// SQLDescribeCol on a live statement (describing the result first when it
// is not yet), with the column name written by `write`.
SQLRETURN _SQLDescribeCol(stmt_handle *stmt, SQLUSMALLINT column, SQLPOINTER name, SQLSMALLINT buffer_length,
                          SQLSMALLINT *name_length, SQLSMALLINT *data_type, SQLULEN *size,
                          SQLSMALLINT *digits, SQLSMALLINT *nullable, text_writer_s write);
// SQLColAttribute (odbc2 false) and SQLColAttributes (odbc2 true); text
// attributes go through `write`, numbers to `number_out`.
SQLRETURN _SQLColAttribute(stmt_handle *stmt, SQLUSMALLINT column, SQLUSMALLINT field, SQLPOINTER text_out,
                           SQLSMALLINT buffer_length, SQLSMALLINT *text_length, SQLLEN *number_out, bool odbc2,
                           text_writer_s write);

// ---- api/desc_api.cpp -----------------------------------------------------
SQLRETURN _SQLGetDescField(desc_handle *desc, SQLSMALLINT rec, SQLSMALLINT field, SQLPOINTER value,
                           SQLINTEGER buffer_length, SQLINTEGER *length, text_writer_l write);
SQLRETURN _SQLGetDescRec(desc_handle *desc, SQLSMALLINT rec, SQLPOINTER name, SQLSMALLINT buffer_length,
                         SQLSMALLINT *name_length, SQLSMALLINT *type, SQLSMALLINT *subtype, SQLLEN *length,
                         SQLSMALLINT *precision, SQLSMALLINT *scale, SQLSMALLINT *nullable,
                         text_writer_s write);

// ---- api/native_sql_api.cpp -----------------------------------------------
// The checks of SQLNativeSql (null text HY009, bad lengths HY090) and the
// translated text in `out`.
SQLRETURN _SQLNativeSql(dbc_handle *dbc, const char *in, SQLINTEGER in_length, SQLINTEGER buffer_length,
                        std::string &out);

// ---- api/statement_api.cpp ------------------------------------------------
// SQLPrepare and SQLExecDirect on a live statement: `text` holds `length`
// bytes of UTF-8 (or SQL_NTS).
SQLRETURN _SQLPrepare(JNIEnv *env, stmt_handle *stmt, SQLCHAR *text, SQLINTEGER length);
SQLRETURN _SQLExecDirect(JNIEnv *env, stmt_handle *stmt, SQLCHAR *text, SQLINTEGER length);
