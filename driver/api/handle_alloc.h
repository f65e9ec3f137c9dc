// Allocation and freeing of handle records.
#pragma once

#include "base/handles.h"

SQLRETURN _SQLAllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE *output);
STVN_EXPORT SQLRETURN api_alloc_stmt(SQLHDBC dbc, SQLHSTMT *output);
STVN_EXPORT SQLRETURN IB_SQLFreeHandle(JNIEnv *env, SQLSMALLINT type, SQLHANDLE handle);
// Unlinks a descriptor from its connection and frees it with its records.
void free_descriptor(desc_handle *desc);
// The newest statement / descriptor of the connection (the list heads, read
// under the connection's lock), or null.
stmt_handle *first_statement(dbc_handle *dbc);
desc_handle *first_descriptor(dbc_handle *dbc);
