// What every catalog call shares: the statement made ready for a new
// result, the column template, and the JDBC result attached with the ODBC
// column names and types (an empty result of the same shape when the JDBC
// driver returned none).
#pragma once

#include "base/desc_record.h"
#include "base/handles.h"

// One column of a catalog result: its ODBC name and concise type
// (SQL_CHAR, SQL_INTEGER, SQL_SMALLINT or SQL_VARCHAR).
struct catalog_column {
  const char *name;
  SQLSMALLINT type;
};

// The current_api codes of the catalog results (the SQL_API_ codes of the
// calls that made them; SQLForeignKeys shares the code of SQLPrimaryKeys).
enum catalog_api : int {
  CAT_COLUMNS = SQL_API_SQLCOLUMNS,                    // 40
  CAT_TYPE_INFO = SQL_API_SQLGETTYPEINFO,              // 47
  CAT_SPECIAL_COLUMNS = SQL_API_SQLSPECIALCOLUMNS,     // 52
  CAT_STATISTICS = SQL_API_SQLSTATISTICS,              // 53
  CAT_TABLES = SQL_API_SQLTABLES,                      // 54
  CAT_COLUMN_PRIVILEGES = SQL_API_SQLCOLUMNPRIVILEGES, // 56
  CAT_KEYS = SQL_API_SQLPRIMARYKEYS,                   // 65
  CAT_PROCEDURE_COLUMNS = SQL_API_SQLPROCEDURECOLUMNS, // 66
  CAT_PROCEDURES = SQL_API_SQLPROCEDURES,              // 67
  CAT_TABLE_PRIVILEGES = SQL_API_SQLTABLEPRIVILEGES,   // 70
};

// True for the codes above.
bool is_catalog_api(int api);

// Ends the statement's current result and what it had prepared: a catalog
// call replaces both. SQL_ERROR (with records) when the old result could
// not be closed.
SQLRETURN begin_catalog_call(JNIEnv *env, stmt_handle *stmt);

// The connection's DatabaseMetaData and the method `name` of that
// interface; null after posting why (HY000, or the Java exception).
jobject catalog_metadata(JNIEnv *env, stmt_handle *stmt);
jmethodID catalog_method(JNIEnv *env, stmt_handle *stmt, const char *name, const char *signature);

// Takes the result of the DatabaseMetaData call `method` (`rs`, a local
// reference or null) as the statement's result under `api`, shaped by the
// `count` columns of `columns`. A pending Java exception is posted and
// gives SQL_ERROR with no result attached. A null result gives an empty
// result of the template's columns.
SQLRETURN attach_catalog_result(JNIEnv *env, stmt_handle *stmt, jobject rs, const char *method, int api,
                                const catalog_column *columns, int count);
