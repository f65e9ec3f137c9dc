// The catalog calls: each answers one ODBC catalog function from the
// connection's DatabaseMetaData and leaves the JDBC result as the
// statement's result, under ODBC column names and types.
#pragma once

#include "catalog/catalog_args.h"

// Pointer and length travel together in each catalog_arg, so a null pointer, an empty text and a
// counted text without a NUL can still be told apart when catalog_args converts them.
SQLRETURN driver_getTables(JNIEnv *env, stmt_handle *stmt, const catalog_arg &catalog, const catalog_arg &schema,
                           const catalog_arg &table, const catalog_arg &types);
// This and the next two take no filters. ODBC has no separate functions for these lists and asks
// for them through special SQLTables arguments.
SQLRETURN driver_getSchemas(JNIEnv *env, stmt_handle *stmt);
SQLRETURN driver_getCatalogs(JNIEnv *env, stmt_handle *stmt);
SQLRETURN driver_getTableTypes(JNIEnv *env, stmt_handle *stmt);
SQLRETURN driver_columns(JNIEnv *env, stmt_handle *stmt, const catalog_arg &catalog, const catalog_arg &schema,
                         const catalog_arg &table, const catalog_arg &column);
// In ODBC `unique` and `reserved` are codes, such as SQL_INDEX_UNIQUE and SQL_QUICK, where JDBC's
// getIndexInfo takes booleans.
SQLRETURN driver_getStatistics(JNIEnv *env, stmt_handle *stmt, const catalog_arg &catalog,
                               const catalog_arg &schema, const catalog_arg &table, SQLUSMALLINT unique,
                               SQLUSMALLINT reserved);
// ODBC's `identifier_type` chooses between row identifier and row version columns, which JDBC
// serves through two separate methods.
SQLRETURN driver_specialColumns(JNIEnv *env, stmt_handle *stmt, SQLUSMALLINT identifier_type,
                                const catalog_arg &catalog, const catalog_arg &schema, const catalog_arg &table,
                                SQLUSMALLINT scope, SQLUSMALLINT nullable);
SQLRETURN driver_getPrimaryKeys(JNIEnv *env, stmt_handle *stmt, const catalog_arg &catalog,
                                const catalog_arg &schema, const catalog_arg &table);
// ODBC allows either table or both to be given, so an omitted table must stay distinct from an
// empty name.
SQLRETURN driver_getForeignKeys(JNIEnv *env, stmt_handle *stmt, const catalog_arg &pk_catalog,
                                const catalog_arg &pk_schema, const catalog_arg &pk_table,
                                const catalog_arg &fk_catalog, const catalog_arg &fk_schema,
                                const catalog_arg &fk_table);
SQLRETURN driver_getProcedures(JNIEnv *env, stmt_handle *stmt, const catalog_arg &catalog,
                               const catalog_arg &schema, const catalog_arg &procedure);
SQLRETURN driver_getProcedureColumns(JNIEnv *env, stmt_handle *stmt, const catalog_arg &catalog,
                                     const catalog_arg &schema, const catalog_arg &procedure,
                                     const catalog_arg &column);
SQLRETURN driver_getTablePrivileges(JNIEnv *env, stmt_handle *stmt, const catalog_arg &catalog,
                                    const catalog_arg &schema, const catalog_arg &table);
SQLRETURN driver_getColumnPrivileges(JNIEnv *env, stmt_handle *stmt, const catalog_arg &catalog,
                                     const catalog_arg &schema, const catalog_arg &table,
                                     const catalog_arg &column);
// `data_type` is one ODBC type code or SQL_ALL_TYPES. JDBC's getTypeInfo has no such filter.
SQLRETURN driver_getTypeInfo(JNIEnv *env, stmt_handle *stmt, SQLSMALLINT data_type);
