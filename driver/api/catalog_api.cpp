// The catalog entry points: SQLTables, SQLColumns, SQLStatistics,
// SQLSpecialColumns, SQLPrimaryKeys, SQLForeignKeys, SQLProcedures,
// SQLProcedureColumns, SQLTablePrivileges, SQLColumnPrivileges and
// SQLGetTypeInfo. Each passes its arguments to the catalog layer; JDBC
// warnings become SQL_SUCCESS_WITH_INFO records.
#include "api/entry.h"
#include "catalog/catalog.h"

namespace {

// Each entry point here gives odbc_entry two lambdas: one hands the call to a single driver_
// function and returns its code, the other lists arguments for the trace. Names travel as pairs of
// pointer and length built by this helper, which neither measures nor checks them, so SQL_NTS,
// negative lengths and null pointers reach the catalog layer as the application gave them.
// SQLSpecialColumns is the exception and settles the length of null names first. Under ODBC the
// answer of a catalog function is a result set on the same statement, fetched like that of a
// query.
catalog_arg arg(SQLCHAR *text, SQLSMALLINT length) { return catalog_arg{text, length}; }

}  // namespace

// The table type argument is a list rather than a name, yet it goes down as one unsplit text. The
// enumeration calls of ODBC, such as "%" for the catalog with an empty schema and table, get no
// special case here and take the same path to driver_getTables.
STVN_EXPORT SQLRETURN SQLTables(SQLHSTMT StatementHandle, SQLCHAR *CatalogName, SQLSMALLINT NameLength1,
                                SQLCHAR *SchemaName, SQLSMALLINT NameLength2, SQLCHAR *TableName,
                                SQLSMALLINT NameLength3, SQLCHAR *TableType, SQLSMALLINT NameLength4) {
  return odbc_entry<stmt_handle>(StatementHandle, ENTRY_STD, [&](JNIEnv *env, stmt_handle *stmt) {
    return driver_getTables(env, stmt, arg(CatalogName, NameLength1), arg(SchemaName, NameLength2),
                            arg(TableName, NameLength3), arg(TableType, NameLength4));
  }, [&](trace_args &a) { a.text("CatalogName", CatalogName, NameLength1).text("SchemaName", SchemaName, NameLength2).text("TableName", TableName, NameLength3).text("TableType", TableType, NameLength4); });
}

// A null name and an empty one mean different things to ODBC, and the pair keeps them apart: a
// null pointer in one case, a valid pointer with length 0 or SQL_NTS in the other. Code that
// merges the two here would change which columns are found.
STVN_EXPORT SQLRETURN SQLColumns(SQLHSTMT StatementHandle, SQLCHAR *CatalogName, SQLSMALLINT NameLength1,
                                 SQLCHAR *SchemaName, SQLSMALLINT NameLength2, SQLCHAR *TableName,
                                 SQLSMALLINT NameLength3, SQLCHAR *ColumnName, SQLSMALLINT NameLength4) {
  return odbc_entry<stmt_handle>(StatementHandle, ENTRY_STD, [&](JNIEnv *env, stmt_handle *stmt) {
    return driver_columns(env, stmt, arg(CatalogName, NameLength1), arg(SchemaName, NameLength2),
                          arg(TableName, NameLength3), arg(ColumnName, NameLength4));
  }, [&](trace_args &a) { a.text("CatalogName", CatalogName, NameLength1).text("SchemaName", SchemaName, NameLength2).text("TableName", TableName, NameLength3).text("ColumnName", ColumnName, NameLength4); });
}

// Unique and Reserved are passed on unchecked, so a value outside the ODBC constants is left to
// driver_getStatistics. The trace shows Unique but not Reserved.
STVN_EXPORT SQLRETURN SQLStatistics(SQLHSTMT StatementHandle, SQLCHAR *CatalogName, SQLSMALLINT NameLength1,
                                    SQLCHAR *SchemaName, SQLSMALLINT NameLength2, SQLCHAR *TableName,
                                    SQLSMALLINT NameLength3, SQLUSMALLINT Unique, SQLUSMALLINT Reserved) {
  // ENTRY_ENV_FIRST is added to the standard flags here and in SQLGetTypeInfo; the other catalog
  // functions run with ENTRY_STD alone.
  return odbc_entry<stmt_handle>(StatementHandle, ENTRY_STD | ENTRY_ENV_FIRST, [&](JNIEnv *env, stmt_handle *stmt) {
    return driver_getStatistics(env, stmt, arg(CatalogName, NameLength1), arg(SchemaName, NameLength2),
                                arg(TableName, NameLength3), Unique, Reserved);
  }, [&](trace_args &a) { a.text("CatalogName", CatalogName, NameLength1).text("SchemaName", SchemaName, NameLength2).text("TableName", TableName, NameLength3).num("Unique", Unique); });
}

// The identifier type, scope and nullability go to the catalog layer unchecked, and only the first
// of them appears in the trace.
STVN_EXPORT SQLRETURN SQLSpecialColumns(SQLHSTMT StatementHandle, SQLUSMALLINT IdentifierType,
                                        SQLCHAR *CatalogName, SQLSMALLINT NameLength1, SQLCHAR *SchemaName,
                                        SQLSMALLINT NameLength2, SQLCHAR *TableName, SQLSMALLINT NameLength3,
                                        SQLUSMALLINT Scope, SQLUSMALLINT Nullable) {
  // A null CatalogName with NameLength1 = -5 goes down as a null pointer with length 0, so the
  // stray length cannot be taken for a bad argument. The trace lambda still receives the length as
  // the application passed it.
  return odbc_entry<stmt_handle>(StatementHandle, ENTRY_STD, [&](JNIEnv *env, stmt_handle *stmt) {
    // A null name counts as absent whatever its length.
    return driver_specialColumns(env, stmt, IdentifierType, arg(CatalogName, CatalogName ? NameLength1 : 0),
                                 arg(SchemaName, SchemaName ? NameLength2 : 0),
                                 arg(TableName, TableName ? NameLength3 : 0), Scope, Nullable);
  }, [&](trace_args &a) { a.num("IdentifierType", IdentifierType).text("CatalogName", CatalogName, NameLength1).text("SchemaName", SchemaName, NameLength2).text("TableName", TableName, NameLength3); });
}

// ODBC takes these three as plain names, not as search patterns like those of SQLTables. Nothing
// in the call marks the difference, so it rests with driver_getPrimaryKeys.
STVN_EXPORT SQLRETURN SQLPrimaryKeys(SQLHSTMT StatementHandle, SQLCHAR *CatalogName, SQLSMALLINT NameLength1,
                                     SQLCHAR *SchemaName, SQLSMALLINT NameLength2, SQLCHAR *TableName,
                                     SQLSMALLINT NameLength3) {
  return odbc_entry<stmt_handle>(StatementHandle, ENTRY_STD, [&](JNIEnv *env, stmt_handle *stmt) {
    return driver_getPrimaryKeys(env, stmt, arg(CatalogName, NameLength1), arg(SchemaName, NameLength2),
                                 arg(TableName, NameLength3));
  }, [&](trace_args &a) { a.text("CatalogName", CatalogName, NameLength1).text("SchemaName", SchemaName, NameLength2).text("TableName", TableName, NameLength3); });
}

// The two triples must keep their order, primary key side first. All twelve name and length
// arguments alternate between the same two types, so the compiler would not notice a swap. In
// ODBC, giving only the primary key table asks for the foreign keys that refer to it, and giving
// only the foreign key table asks for the keys it contains. Only the two table names are traced.
STVN_EXPORT SQLRETURN SQLForeignKeys(SQLHSTMT StatementHandle, SQLCHAR *PKCatalogName, SQLSMALLINT NameLength1,
                                     SQLCHAR *PKSchemaName, SQLSMALLINT NameLength2, SQLCHAR *PKTableName,
                                     SQLSMALLINT NameLength3, SQLCHAR *FKCatalogName, SQLSMALLINT NameLength4,
                                     SQLCHAR *FKSchemaName, SQLSMALLINT NameLength5, SQLCHAR *FKTableName,
                                     SQLSMALLINT NameLength6) {
  return odbc_entry<stmt_handle>(StatementHandle, ENTRY_STD, [&](JNIEnv *env, stmt_handle *stmt) {
    return driver_getForeignKeys(env, stmt, arg(PKCatalogName, NameLength1), arg(PKSchemaName, NameLength2),
                                 arg(PKTableName, NameLength3), arg(FKCatalogName, NameLength4),
                                 arg(FKSchemaName, NameLength5), arg(FKTableName, NameLength6));
  }, [&](trace_args &a) { a.text("PKTableName", PKTableName, NameLength3).text("FKTableName", FKTableName, NameLength6); });
}

// The catalog name is passed to the driver but left out of the trace, so a trace alone does not
// show the full search.
STVN_EXPORT SQLRETURN SQLProcedures(SQLHSTMT StatementHandle, SQLCHAR *CatalogName, SQLSMALLINT NameLength1,
                                    SQLCHAR *SchemaName, SQLSMALLINT NameLength2, SQLCHAR *ProcName,
                                    SQLSMALLINT NameLength3) {
  return odbc_entry<stmt_handle>(StatementHandle, ENTRY_STD, [&](JNIEnv *env, stmt_handle *stmt) {
    return driver_getProcedures(env, stmt, arg(CatalogName, NameLength1), arg(SchemaName, NameLength2),
                                arg(ProcName, NameLength3));
  }, [&](trace_args &a) { a.text("SchemaName", SchemaName, NameLength2).text("ProcName", ProcName, NameLength3); });
}

// ColumnName selects among the parameters and result columns of the procedures found. As in
// SQLProcedures, the catalog name is not traced.
STVN_EXPORT SQLRETURN SQLProcedureColumns(SQLHSTMT StatementHandle, SQLCHAR *CatalogName,
                                          SQLSMALLINT NameLength1, SQLCHAR *SchemaName, SQLSMALLINT NameLength2,
                                          SQLCHAR *ProcName, SQLSMALLINT NameLength3, SQLCHAR *ColumnName,
                                          SQLSMALLINT NameLength4) {
  return odbc_entry<stmt_handle>(StatementHandle, ENTRY_STD, [&](JNIEnv *env, stmt_handle *stmt) {
    return driver_getProcedureColumns(env, stmt, arg(CatalogName, NameLength1), arg(SchemaName, NameLength2),
                                      arg(ProcName, NameLength3), arg(ColumnName, NameLength4));
  }, [&](trace_args &a) { a.text("SchemaName", SchemaName, NameLength2).text("ProcName", ProcName, NameLength3).text("ColumnName", ColumnName, NameLength4); });
}

// Arguments reach the driver in the order catalog, schema, table; the trace has just the last two.
STVN_EXPORT SQLRETURN SQLTablePrivileges(SQLHSTMT StatementHandle, SQLCHAR *CatalogName, SQLSMALLINT NameLength1,
                                         SQLCHAR *SchemaName, SQLSMALLINT NameLength2, SQLCHAR *TableName,
                                         SQLSMALLINT NameLength3) {
  return odbc_entry<stmt_handle>(StatementHandle, ENTRY_STD, [&](JNIEnv *env, stmt_handle *stmt) {
    return driver_getTablePrivileges(env, stmt, arg(CatalogName, NameLength1), arg(SchemaName, NameLength2),
                                     arg(TableName, NameLength3));
  }, [&](trace_args &a) { a.text("SchemaName", SchemaName, NameLength2).text("TableName", TableName, NameLength3); });
}

// Catalog and schema narrow the search without being traced, so two calls that look alike in the
// trace may have asked for different tables.
STVN_EXPORT SQLRETURN SQLColumnPrivileges(SQLHSTMT StatementHandle, SQLCHAR *CatalogName,
                                          SQLSMALLINT NameLength1, SQLCHAR *SchemaName, SQLSMALLINT NameLength2,
                                          SQLCHAR *TableName, SQLSMALLINT NameLength3, SQLCHAR *ColumnName,
                                          SQLSMALLINT NameLength4) {
  return odbc_entry<stmt_handle>(StatementHandle, ENTRY_STD, [&](JNIEnv *env, stmt_handle *stmt) {
    return driver_getColumnPrivileges(env, stmt, arg(CatalogName, NameLength1), arg(SchemaName, NameLength2),
                                      arg(TableName, NameLength3), arg(ColumnName, NameLength4));
  }, [&](trace_args &a) { a.text("TableName", TableName, NameLength3).text("ColumnName", ColumnName, NameLength4); });
}

// DataType is not checked against the known SQL types; SQL_ALL_TYPES and unknown codes alike go to
// driver_getTypeInfo.
STVN_EXPORT SQLRETURN SQLGetTypeInfo(SQLHSTMT StatementHandle, SQLSMALLINT DataType) {
  return odbc_entry<stmt_handle>(StatementHandle, ENTRY_STD | ENTRY_ENV_FIRST, [&](JNIEnv *env, stmt_handle *stmt) {
    return driver_getTypeInfo(env, stmt, DataType);
  }, [&](trace_args &a) { a.num("DataType", DataType); });
}
