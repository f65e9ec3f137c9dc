// The wide twins of the catalog calls: each name is converted to UTF-8 and
// handed to the same catalog function as the narrow call.
#include "api/entry.h"
#include "api/wide_text.h"
#include "catalog/catalog.h"

namespace {

// A name argument and its catalog form; the catalog_arg points into it.
struct wname {
  // `length` counts SQLWCHAR units or is SQL_NTS; the conversion to UTF-8 is done here, once. A
  // 4-unit "Café" becomes 5 bytes, and 5 is the length that arg() then hands on.
  wname(SQLWCHAR *w, SQLSMALLINT length) : text(w, length) {}
  // The pointer leads into the string that `text` owns, so the wname must stay alive until the
  // catalog call has returned. A name whose UTF-8 is longer than 32767 bytes gets SQL_NTS as its
  // length: 20000 units of U+20AC make 60000 bytes, and the reader must then find the end by the 0
  // byte that std::string keeps after its text.
  catalog_arg arg() { return catalog_arg{text.text(), text.length_s()}; }
  wide_arg text;
};

}  // namespace

// The names are converted inside the first lambda, where the statement is at hand, and live until
// driver_getTables returns. The second lambda gives the trace the application's own wide
// arguments, not the converted ones. Both lambdas capture the parameters by reference, so neither
// may be kept for use after this function has returned.
STVN_EXPORT SQLRETURN SQLTablesW(SQLHSTMT StatementHandle, SQLWCHAR *CatalogName, SQLSMALLINT NameLength1,
                                 SQLWCHAR *SchemaName, SQLSMALLINT NameLength2, SQLWCHAR *TableName,
                                 SQLSMALLINT NameLength3, SQLWCHAR *TableType, SQLSMALLINT NameLength4) {
  return odbc_entry<stmt_handle>(StatementHandle, ENTRY_STD, [&](JNIEnv *env, stmt_handle *stmt) {
    // A null argument stays null with its length as given, while a non-null one of length 0
    // becomes an empty text, so the catalog function can still tell a name not given from an empty
    // one.
    wname c(CatalogName, NameLength1), s(SchemaName, NameLength2), t(TableName, NameLength3),
        y(TableType, NameLength4);
    return driver_getTables(env, stmt, c.arg(), s.arg(), t.arg(), y.arg());
  }, [&](trace_args &a) { a.wtext("CatalogName", CatalogName, NameLength1).wtext("SchemaName", SchemaName, NameLength2).wtext("TableName", TableName, NameLength3).wtext("TableType", TableType, NameLength4); });
}

STVN_EXPORT SQLRETURN SQLColumnsW(SQLHSTMT StatementHandle, SQLWCHAR *CatalogName, SQLSMALLINT NameLength1,
                                  SQLWCHAR *SchemaName, SQLSMALLINT NameLength2, SQLWCHAR *TableName,
                                  SQLSMALLINT NameLength3, SQLWCHAR *ColumnName, SQLSMALLINT NameLength4) {
  return odbc_entry<stmt_handle>(StatementHandle, ENTRY_STD, [&](JNIEnv *env, stmt_handle *stmt) {
    // With a negative length other than SQL_NTS, say -5, no character is read: the name becomes an
    // empty, non-null text that still carries -5, which leaves the bad length for driver_columns
    // to judge.
    wname c(CatalogName, NameLength1), s(SchemaName, NameLength2), t(TableName, NameLength3),
        n(ColumnName, NameLength4);
    return driver_columns(env, stmt, c.arg(), s.arg(), t.arg(), n.arg());
  }, [&](trace_args &a) { a.wtext("CatalogName", CatalogName, NameLength1).wtext("SchemaName", SchemaName, NameLength2).wtext("TableName", TableName, NameLength3).wtext("ColumnName", ColumnName, NameLength4); });
}

STVN_EXPORT SQLRETURN SQLStatisticsW(SQLHSTMT StatementHandle, SQLWCHAR *CatalogName, SQLSMALLINT NameLength1,
                                     SQLWCHAR *SchemaName, SQLSMALLINT NameLength2, SQLWCHAR *TableName,
                                     SQLSMALLINT NameLength3, SQLUSMALLINT Unique, SQLUSMALLINT Reserved) {
  // ENTRY_ENV_FIRST is added here and in SQLGetTypeInfoW but in no other catalog twin, so the
  // flags need a look when one entry is used as the pattern for another.
  return odbc_entry<stmt_handle>(StatementHandle, ENTRY_STD | ENTRY_ENV_FIRST, [&](JNIEnv *env, stmt_handle *stmt) {
    wname c(CatalogName, NameLength1), s(SchemaName, NameLength2), t(TableName, NameLength3);
    // Unique and Reserved are numbers and go on as they came; nothing here limits their range.
    return driver_getStatistics(env, stmt, c.arg(), s.arg(), t.arg(), Unique, Reserved);
  }, [&](trace_args &a) { a.wtext("SchemaName", SchemaName, NameLength2).wtext("TableName", TableName, NameLength3).num("Unique", Unique); });
}

// A wide_arg keeps the length that came with a null pointer, so a null CatalogName with SQL_NTS
// would reach the catalog function as null with -3. Here the length is set to 0 first, and the
// function gets null with 0. A non-null name keeps its length, even a bad one.
STVN_EXPORT SQLRETURN SQLSpecialColumnsW(SQLHSTMT StatementHandle, SQLUSMALLINT IdentifierType,
                                         SQLWCHAR *CatalogName, SQLSMALLINT NameLength1, SQLWCHAR *SchemaName,
                                         SQLSMALLINT NameLength2, SQLWCHAR *TableName, SQLSMALLINT NameLength3,
                                         SQLUSMALLINT Scope, SQLUSMALLINT Nullable) {
  return odbc_entry<stmt_handle>(StatementHandle, ENTRY_STD, [&](JNIEnv *env, stmt_handle *stmt) {
    // A null name counts as absent whatever its length.
    wname c(CatalogName, CatalogName ? NameLength1 : 0), s(SchemaName, SchemaName ? NameLength2 : 0),
        t(TableName, TableName ? NameLength3 : 0);
    return driver_specialColumns(env, stmt, IdentifierType, c.arg(), s.arg(), t.arg(), Scope, Nullable);
  }, [&](trace_args &a) { a.num("IdentifierType", IdentifierType).wtext("SchemaName", SchemaName, NameLength2).wtext("TableName", TableName, NameLength3); });
}

STVN_EXPORT SQLRETURN SQLPrimaryKeysW(SQLHSTMT StatementHandle, SQLWCHAR *CatalogName, SQLSMALLINT NameLength1,
                                      SQLWCHAR *SchemaName, SQLSMALLINT NameLength2, SQLWCHAR *TableName,
                                      SQLSMALLINT NameLength3) {
  return odbc_entry<stmt_handle>(StatementHandle, ENTRY_STD, [&](JNIEnv *env, stmt_handle *stmt) {
    // SQL_NTS makes the conversion count up to the 0 unit; with an explicit length the name needs
    // no 0 unit, and just that many units are read.
    wname c(CatalogName, NameLength1), s(SchemaName, NameLength2), t(TableName, NameLength3);
    return driver_getPrimaryKeys(env, stmt, c.arg(), s.arg(), t.arg());
  }, [&](trace_args &a) { a.wtext("SchemaName", SchemaName, NameLength2).wtext("TableName", TableName, NameLength3); });
}

STVN_EXPORT SQLRETURN SQLForeignKeysW(SQLHSTMT StatementHandle, SQLWCHAR *PKCatalogName, SQLSMALLINT NameLength1,
                                      SQLWCHAR *PKSchemaName, SQLSMALLINT NameLength2, SQLWCHAR *PKTableName,
                                      SQLSMALLINT NameLength3, SQLWCHAR *FKCatalogName, SQLSMALLINT NameLength4,
                                      SQLWCHAR *FKSchemaName, SQLSMALLINT NameLength5, SQLWCHAR *FKTableName,
                                      SQLSMALLINT NameLength6) {
  return odbc_entry<stmt_handle>(StatementHandle, ENTRY_STD, [&](JNIEnv *env, stmt_handle *stmt) {
    // Six separate wname objects are needed because all six UTF-8 texts must exist at once during
    // the single call below.
    wname pc(PKCatalogName, NameLength1), ps(PKSchemaName, NameLength2), pt(PKTableName, NameLength3),
        fc(FKCatalogName, NameLength4), fs(FKSchemaName, NameLength5), ft(FKTableName, NameLength6);
    // The primary key table's names come first, then the foreign key table's. All six arguments
    // have the same type, so a swapped pair would still compile and ask about the wrong table.
    return driver_getForeignKeys(env, stmt, pc.arg(), ps.arg(), pt.arg(), fc.arg(), fs.arg(), ft.arg());
  }, [&](trace_args &a) { a.wtext("PKTableName", PKTableName, NameLength3).wtext("FKTableName", FKTableName, NameLength6); });
}

STVN_EXPORT SQLRETURN SQLProceduresW(SQLHSTMT StatementHandle, SQLWCHAR *CatalogName, SQLSMALLINT NameLength1,
                                     SQLWCHAR *SchemaName, SQLSMALLINT NameLength2, SQLWCHAR *ProcName,
                                     SQLSMALLINT NameLength3) {
  return odbc_entry<stmt_handle>(StatementHandle, ENTRY_STD, [&](JNIEnv *env, stmt_handle *stmt) {
    // The lengths pair with the names by number: NameLength3 belongs to ProcName here, where the
    // table calls use it for TableName.
    wname c(CatalogName, NameLength1), s(SchemaName, NameLength2), p(ProcName, NameLength3);
    return driver_getProcedures(env, stmt, c.arg(), s.arg(), p.arg());
  }, [&](trace_args &a) { a.wtext("SchemaName", SchemaName, NameLength2).wtext("ProcName", ProcName, NameLength3); });
}

STVN_EXPORT SQLRETURN SQLProcedureColumnsW(SQLHSTMT StatementHandle, SQLWCHAR *CatalogName,
                                           SQLSMALLINT NameLength1, SQLWCHAR *SchemaName, SQLSMALLINT NameLength2,
                                           SQLWCHAR *ProcName, SQLSMALLINT NameLength3, SQLWCHAR *ColumnName,
                                           SQLSMALLINT NameLength4) {
  return odbc_entry<stmt_handle>(StatementHandle, ENTRY_STD, [&](JNIEnv *env, stmt_handle *stmt) {
    wname c(CatalogName, NameLength1), s(SchemaName, NameLength2), p(ProcName, NameLength3),
        n(ColumnName, NameLength4);
    // The column name comes last, as in the parameter list; the four arguments share one type, so
    // only their order tells the callee which is which.
    return driver_getProcedureColumns(env, stmt, c.arg(), s.arg(), p.arg(), n.arg());
  }, [&](trace_args &a) { a.wtext("SchemaName", SchemaName, NameLength2).wtext("ProcName", ProcName, NameLength3).wtext("ColumnName", ColumnName, NameLength4); });
}

STVN_EXPORT SQLRETURN SQLTablePrivilegesW(SQLHSTMT StatementHandle, SQLWCHAR *CatalogName, SQLSMALLINT NameLength1,
                                          SQLWCHAR *SchemaName, SQLSMALLINT NameLength2, SQLWCHAR *TableName,
                                          SQLSMALLINT NameLength3) {
  return odbc_entry<stmt_handle>(StatementHandle, ENTRY_STD, [&](JNIEnv *env, stmt_handle *stmt) {
    // The three texts are freed when the lambda ends, so a result that needs the names later must
    // hold its own copies.
    wname c(CatalogName, NameLength1), s(SchemaName, NameLength2), t(TableName, NameLength3);
    return driver_getTablePrivileges(env, stmt, c.arg(), s.arg(), t.arg());
  }, [&](trace_args &a) { a.wtext("SchemaName", SchemaName, NameLength2).wtext("TableName", TableName, NameLength3); });
}

STVN_EXPORT SQLRETURN SQLColumnPrivilegesW(SQLHSTMT StatementHandle, SQLWCHAR *CatalogName,
                                           SQLSMALLINT NameLength1, SQLWCHAR *SchemaName, SQLSMALLINT NameLength2,
                                           SQLWCHAR *TableName, SQLSMALLINT NameLength3, SQLWCHAR *ColumnName,
                                           SQLSMALLINT NameLength4) {
  return odbc_entry<stmt_handle>(StatementHandle, ENTRY_STD, [&](JNIEnv *env, stmt_handle *stmt) {
    // Each name is converted on its own, so one may be null, another SQL_NTS and a third counted
    // in the same call.
    wname c(CatalogName, NameLength1), s(SchemaName, NameLength2), t(TableName, NameLength3),
        n(ColumnName, NameLength4);
    return driver_getColumnPrivileges(env, stmt, c.arg(), s.arg(), t.arg(), n.arg());
  }, [&](trace_args &a) { a.wtext("TableName", TableName, NameLength3).wtext("ColumnName", ColumnName, NameLength4); });
}

STVN_EXPORT SQLRETURN SQLGetTypeInfoW(SQLHSTMT StatementHandle, SQLSMALLINT DataType) {
  return odbc_entry<stmt_handle>(StatementHandle, ENTRY_STD | ENTRY_ENV_FIRST, [&](JNIEnv *env, stmt_handle *stmt) {
    // The only argument is a number, so there is no text to convert and no wname to keep alive.
    return driver_getTypeInfo(env, stmt, DataType);
  }, [&](trace_args &a) { a.num("DataType", DataType); });
}
