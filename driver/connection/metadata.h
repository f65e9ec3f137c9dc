// Scalar answers of the connection's java.sql.DatabaseMetaData (and
// Connection.getCatalog) read into C values, for the information calls, the
// catalog functions and the connect.
//
// Every reader returns 0 (SQL_SUCCESS) or -1 (SQL_ERROR) after posting a
// diagnostic on the connection: "General error: java.sql.Connection.getMetaData
// failed" (getCatalog: "...Connection.getCatalog failed") when the Java object
// is missing, "General error: Unable to extract method from
// java/sql/DatabaseMetaData" (or java/sql/Connection) when the method does not
// exist with the reader's signature, or the Java exception's records.
#pragma once

#include "base/handles.h"

#include <cstddef>

// Text readers copy the UTF-8 answer into `out` (out_size bytes, terminator
// included), cut on a character boundary when it does not fit; a null answer
// gives the empty text. out_size 0 (or a null out) stores nothing.
STVN_EXPORT SQLRETURN slv_dmd_getCatalog(JNIEnv *env, dbc_handle *dbc, char *out, size_t out_size);
// `method`: a DatabaseMetaData method without arguments returning String.
STVN_EXPORT SQLRETURN slv_dmd_getDbMdString(JNIEnv *env, dbc_handle *dbc, const char *method,
                                            char *out, size_t out_size);
// ... returning int.
STVN_EXPORT SQLRETURN slv_dmd_getDbMdInt(JNIEnv *env, dbc_handle *dbc, const char *method,
                                         SQLINTEGER *out);
// ... returning boolean; *out becomes 1 or 0.
STVN_EXPORT SQLRETURN slv_dmd_getDbMdBoolean(JNIEnv *env, dbc_handle *dbc, const char *method,
                                             unsigned char *out);
// ... with one int argument, returning boolean.
STVN_EXPORT SQLRETURN slv_dmd_getDbMdBooleanInt(JNIEnv *env, dbc_handle *dbc, const char *method,
                                                unsigned char *out, int arg);
// ... with two int arguments, returning boolean.
STVN_EXPORT SQLRETURN slv_dmd_getDbMdBooleanIntInt(JNIEnv *env, dbc_handle *dbc,
                                                   const char *method, unsigned char *out,
                                                   int arg1, int arg2);
// Like slv_dmd_getDbMdBoolean, then writes "Y" or "N" into out (2 bytes).
STVN_EXPORT SQLRETURN slv_dmd_getDbMdYN(JNIEnv *env, dbc_handle *dbc, const char *method,
                                        char *out);
