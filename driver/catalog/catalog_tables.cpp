// SQLTables (with the schema, catalog and table-type lists), SQLColumns,
// SQLStatistics, SQLSpecialColumns, SQLPrimaryKeys and SQLForeignKeys.
#include "catalog/catalog.h"
#include "catalog/catalog_call.h"

#include "base/diag.h"
#include "java/exceptions.h"
#include "java/jni_ref.h"
#include "java/methods.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Maps each ODBC catalog call onto one DatabaseMetaData call. The path is mostly the same:
// begin_catalog_call ends the old result, the names are turned into Java strings in jvalue slots,
// and run_catalog_method gets the method, its signature, the api code and one of the column
// templates below. SQLTables first decides whether its arguments ask for a list instead of tables,
// and SQLForeignKeys chooses its method by which names are given. The values left in the statement
// (schema_listing, ordinal_table, next_ordinal) are read later by the row corrections, so they are
// set after begin_catalog_call and before a row is read.
constexpr SQLSMALLINT V = SQL_VARCHAR, S = SQL_SMALLINT, I = SQL_INTEGER;

// The row corrections count on this order: the schema list is moved from column 1 to column 2, and
// the table type list from column 1 to column 4.
const catalog_column TABLES[] = {
    {"TABLE_CAT", V}, {"TABLE_SCHEM", V}, {"TABLE_NAME", V}, {"TABLE_TYPE", V}, {"REMARKS", V}};

// fix_columns_row addresses these columns by number (5 DATA_TYPE, 7 COLUMN_SIZE, 17
// ORDINAL_POSITION), so a column moved or inserted here needs the same change there. The type
// matters too: cell stores 4 bytes for SQL_INTEGER and 2 bytes for SQL_SMALLINT.
const catalog_column COLUMNS[] = {
    {"TABLE_CAT", V},       {"TABLE_SCHEM", V},      {"TABLE_NAME", V},        {"COLUMN_NAME", V},
    {"DATA_TYPE", S},       {"TYPE_NAME", V},        {"COLUMN_SIZE", I},       {"BUFFER_LENGTH", I},
    {"DECIMAL_DIGITS", S},  {"NUM_PREC_RADIX", S},   {"NULLABLE", S},          {"REMARKS", V},
    {"COLUMN_DEF", V},      {"SQL_DATA_TYPE", S},    {"SQL_DATETIME_SUB", S},  {"CHAR_OCTET_LENGTH", I},
    {"ORDINAL_POSITION", I}, {"IS_NULLABLE", V}};

// TYPE must stay at 7: for a SQL_TABLE_STAT row fix_statistics_row makes columns 4, 5, 6, 8, 9, 10
// and 13 NULL, which leaves the table's names, TYPE, CARDINALITY and PAGES.
const catalog_column STATISTICS[] = {
    {"TABLE_CAT", V},        {"TABLE_SCHEM", V}, {"TABLE_NAME", V},       {"NON_UNIQUE", S},
    {"INDEX_QUALIFIER", V},  {"INDEX_NAME", V},  {"TYPE", S},             {"ORDINAL_POSITION", S},
    {"COLUMN_NAME", V},      {"ASC_OR_DESC", SQL_CHAR}, {"CARDINALITY", I}, {"PAGES", I},
    {"FILTER_CONDITION", V}};

// DATA_TYPE must be column 3 with TYPE_NAME right after it, because map_type_code reads the type
// name from the next column.
const catalog_column SPECIAL[] = {
    {"SCOPE", S},       {"COLUMN_NAME", V},   {"DATA_TYPE", S},      {"TYPE_NAME", V},
    {"COLUMN_SIZE", I}, {"BUFFER_LENGTH", I}, {"DECIMAL_DIGITS", S}, {"PSEUDO_COLUMN", S}};

const catalog_column PRIMARY_KEYS[] = {{"TABLE_CAT", V},   {"TABLE_SCHEM", V}, {"TABLE_NAME", V},
                                       {"COLUMN_NAME", V}, {"KEY_SEQ", S},     {"PK_NAME", V}};

// Shares CAT_KEYS with PRIMARY_KEYS, so both get the same row correction, which makes columns 1
// and 2 NULL under SCHEMA=0.
const catalog_column FOREIGN_KEYS[] = {
    {"PKTABLE_CAT", V},   {"PKTABLE_SCHEM", V}, {"PKTABLE_NAME", V}, {"PKCOLUMN_NAME", V}, {"FKTABLE_CAT", V},
    {"FKTABLE_SCHEM", V}, {"FKTABLE_NAME", V},  {"FKCOLUMN_NAME", V}, {"KEY_SEQ", S},      {"UPDATE_RULE", S},
    {"DELETE_RULE", S},   {"FK_NAME", V},       {"PK_NAME", V},       {"DEFERRABILITY", S}};

// The argument's text starts with a percent sign.
bool starts_with_percent(const catalog_arg &a) {
  // Only the first character is compared, so "%" and "%abc" both pass. A negative length such as
  // SQL_NTS passes the length test; length 0 means the text is not read.
  return a.text && a.length != 0 && a.text[0] == '%';
}

// An empty string (not a null pointer: a null argument means "any").
bool empty_arg(const catalog_arg &a) { return a.text && (a.length == 0 || a.text[0] == 0); }

// The argument's text is exactly `text`.
bool arg_equals(const catalog_arg &a, const char *text) {
  if (!a.text) return false;
  const char *t = reinterpret_cast<const char *>(a.text);
  // strnlen stops at the given length or at an earlier NUL, so a counted text needs no terminator:
  // "%" with length 1 and "%" plus a NUL with length 2 both give n = 1. A negative length other
  // than SQL_NTS counts as empty text.
  const size_t n = a.length == SQL_NTS ? strlen(t) : a.length < 0 ? 0 : strnlen(t, static_cast<size_t>(a.length));
  return n == strlen(text) && memcmp(t, text, n) == 0;
}

// The list of SQLTables that the arguments ask for: 1 schemas, 2 catalogs,
// 3 table types, 0 tables. For the schema and table-type lists a null
// catalog counts as an empty one: applications pass no catalog to a data
// source that reports no catalog names (Perl DBI's table_info('', '%', '')
// reaches PostgreSQL so), and the empty table name asks for no table.
int listing_of(const stmt_handle *stmt, const catalog_arg &catalog, const catalog_arg &schema,
               const catalog_arg &table, const catalog_arg &types) {
  // With SQL_ATTR_METADATA_ID on, the arguments are identifiers, so "%" is an ordinary character
  // and cannot ask for a list.
  if (stmt->metadata_id == SQL_TRUE) return 0;
  const bool no_catalog = !catalog.text || empty_arg(catalog);
  // Tested first, so it wins over the table types: a null catalog, schema "%", table "" and types
  // "%" give 1, not 3.
  if (starts_with_percent(schema) && no_catalog && empty_arg(table)) return 1;
  // Here the schema must be an empty string, not null: ("%", "", "") gives 2, while ("%", null,
  // "") means any schema and falls through to 0.
  if (starts_with_percent(catalog) && empty_arg(schema) && empty_arg(table)) return 2;
  if (arg_equals(types, "%") && no_catalog && empty_arg(schema) && empty_arg(table)) return 3;
  return 0;
}

// `listing` is the code that fix_tables_row tests, not the number from listing_of: 1 moves the
// value to TABLE_SCHEM, 2 moves it to TABLE_TYPE, and 0 leaves it in TABLE_CAT.
SQLRETURN list(JNIEnv *env, stmt_handle *stmt, const char *method, int listing) {
  SQLRETURN rc = begin_catalog_call(env, stmt);
  if (rc != SQL_SUCCESS) return rc;
  rc = run_catalog_method(env, stmt, method, SIG_NONE, nullptr, CAT_TABLES, TABLES, column_count(TABLES));
  // Set last because begin_catalog_call resets it to 0, and only on success, so that a failed call
  // leaves no listing mode behind.
  if (SQL_SUCCEEDED(rc)) stmt->schema_listing = listing;
  return rc;
}

// A String[] of the table types, or null for none.
bool type_array(JNIEnv *env, catalog_args &args, const catalog_arg &types, jobjectArray &out) {
  out = nullptr;
  if (!types.text || types.length == 0) return true;
  std::vector<std::string> list = split_table_types(reinterpret_cast<const char *>(types.text), types.length);
  if (list.empty()) return true;
  jclass string_class = java_class_by_name(env, "java/lang/String");
  if (!string_class) return false;
  out = env->NewObjectArray(static_cast<jsize>(list.size()), string_class, nullptr);
  if (!out) return false;
  for (size_t i = 0; i < list.size(); ++i) {
    jstring s = nullptr;
    if (!args.java_text(list[i], s)) return false;
    env->SetObjectArrayElement(out, static_cast<jsize>(i), s);
    // SetObjectArrayElement returns nothing, so a pending exception is the only sign that the
    // store failed.
    if (env->ExceptionCheck()) return false;
  }
  return true;
}

// Gives a failed Java step its diagnostic: the pending exception when there is one, otherwise
// HY001, as a JNI call or a conversion can fail without throwing.
SQLRETURN java_failure(JNIEnv *env, stmt_handle *stmt) {
  if (hasExceptionOccurred(env, stmt->dbc)) return stmt_error(env, stmt, __FILE__, __LINE__);
  post_table_error(stmt, ERR_HY001);
  return SQL_ERROR;
}

}  // namespace

SQLRETURN driver_getSchemas(JNIEnv *env, stmt_handle *stmt) { return list(env, stmt, "getSchemas", 1); }
// Code 0, because the catalog name is already in column 1, where TABLE_CAT belongs.
SQLRETURN driver_getCatalogs(JNIEnv *env, stmt_handle *stmt) { return list(env, stmt, "getCatalogs", 0); }
SQLRETURN driver_getTableTypes(JNIEnv *env, stmt_handle *stmt) { return list(env, stmt, "getTableTypes", 2); }

SQLRETURN driver_getTables(JNIEnv *env, stmt_handle *stmt, const catalog_arg &catalog, const catalog_arg &schema,
                           const catalog_arg &table, const catalog_arg &types) {
  // Decided before anything is cleared or converted, since list() makes its own
  // begin_catalog_call.
  switch (listing_of(stmt, catalog, schema, table, types)) {
    case 1: return driver_getSchemas(env, stmt);
    case 2: return driver_getCatalogs(env, stmt);
    case 3: return driver_getTableTypes(env, stmt);
    default: break;
  }
  SQLRETURN rc = begin_catalog_call(env, stmt);
  if (rc != SQL_SUCCESS) return rc;
  catalog_args args(env, stmt);
  jvalue v[4] = {};
  if (!catalog_strings(env, stmt, args,
                       {{&catalog, ARG_BY_LENGTH, ARG_NAME, &v[0]},
                        {&schema, ARG_BY_LENGTH, ARG_PATTERN, &v[1]},
                        {&table, ARG_BY_LENGTH, ARG_PATTERN, &v[2]}}))
    return SQL_ERROR;
  // "%" alone means every table.
  if (!args.identifiers() && arg_equals(table, "%")) v[2].l = nullptr;
  jobjectArray type_list = nullptr;
  if (!type_array(env, args, types, type_list)) return java_failure(env, stmt);
  // Owns the array's local reference until the function returns, so that v[3].l stays valid during
  // the JDBC call.
  LocalRef<jobjectArray> keep(env, type_list);
  v[3].l = type_list;
  return run_catalog_method(env, stmt, "getTables",
                            "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;[Ljava/lang/String;)"
                            "Ljava/sql/ResultSet;",
                            v, CAT_TABLES, TABLES, column_count(TABLES));
}

SQLRETURN driver_columns(JNIEnv *env, stmt_handle *stmt, const catalog_arg &catalog, const catalog_arg &schema,
                         const catalog_arg &table, const catalog_arg &column) {
  SQLRETURN rc = begin_catalog_call(env, stmt);
  if (rc != SQL_SUCCESS) return rc;
  catalog_args args(env, stmt);
  jvalue v[4] = {};
  if (!catalog_strings(env, stmt, args,
                       {{&catalog, ARG_BY_LENGTH, ARG_NAME, &v[0]},
                        {&schema, ARG_BY_LENGTH, ARG_PATTERN, &v[1]},
                        {&table, ARG_BY_LENGTH, ARG_PATTERN, &v[2]},
                        {&column, ARG_BY_LENGTH, ARG_PATTERN, &v[3]}}))
    return SQL_ERROR;
  // "%" alone asks for every name; any other pattern keeps its meaning.
  if (!args.identifiers()) {
    // Done after catalog_strings, which fills the slots. A null pattern does not narrow a JDBC
    // search; under identifiers "%" would be a literal name, hence the guard.
    if (arg_equals(table, "%")) v[2].l = nullptr;
    if (arg_equals(column, "%")) v[3].l = nullptr;
  }
  stmt->next_ordinal = 1;
  // table_key never returns 0, so the first row that lacks a position always starts a new count.
  // If the JDBC driver gives no positions, three columns of one table get 1, 2, 3 and the next
  // table starts at 1 again.
  stmt->ordinal_table = 0;
  return run_catalog_method(env, stmt, "getColumns", SIG_4, v, CAT_COLUMNS, COLUMNS, column_count(COLUMNS));
}

SQLRETURN driver_getStatistics(JNIEnv *env, stmt_handle *stmt, const catalog_arg &catalog,
                               const catalog_arg &schema, const catalog_arg &table, SQLUSMALLINT unique,
                               SQLUSMALLINT reserved) {
  SQLRETURN rc = begin_catalog_call(env, stmt);
  if (rc != SQL_SUCCESS) return rc;
  catalog_args args(env, stmt);
  jvalue v[5] = {};
  if (!catalog_strings(env, stmt, args,
                       {{&catalog, ARG_CONVERTED, ARG_NAME, &v[0]},
                        {&schema, ARG_CONVERTED, ARG_NAME, &v[1]},
                        {&table, ARG_CONVERTED, ARG_NAME, &v[2]}}))
    return SQL_ERROR;
  // Any value other than SQL_INDEX_UNIQUE asks for all indexes, unique or not.
  v[3].z = unique == SQL_INDEX_UNIQUE ? JNI_TRUE : JNI_FALSE;
  // This is JDBC's `approximate` flag: SQL_QUICK accepts statistics that may be out of date, and
  // any other value asks for accurate ones.
  v[4].z = reserved == SQL_QUICK ? JNI_TRUE : JNI_FALSE;
  return run_catalog_method(env, stmt, "getIndexInfo",
                            "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;ZZ)Ljava/sql/ResultSet;", v,
                            CAT_STATISTICS, STATISTICS, column_count(STATISTICS));
}

SQLRETURN driver_specialColumns(JNIEnv *env, stmt_handle *stmt, SQLUSMALLINT identifier_type,
                                const catalog_arg &catalog, const catalog_arg &schema, const catalog_arg &table,
                                SQLUSMALLINT scope, SQLUSMALLINT nullable) {
  // Checked before begin_catalog_call, so a bad identifier type leaves the statement's current
  // result and prepared text as they were.
  if (identifier_type != SQL_BEST_ROWID && identifier_type != SQL_ROWVER) {
    post_state_error(stmt, "HY097", "Column type out of range");
    return SQL_ERROR;
  }
  SQLRETURN rc = begin_catalog_call(env, stmt);
  if (rc != SQL_SUCCESS) return rc;
  catalog_args args(env, stmt);
  jvalue v[5] = {};
  if (!catalog_strings(env, stmt, args,
                       {{&catalog, ARG_CONVERTED, ARG_NAME, &v[0]},
                        {&schema, ARG_CONVERTED, ARG_NAME, &v[1]},
                        {&table, ARG_CONVERTED, ARG_NAME, &v[2]}}))
    return SQL_ERROR;
  // getVersionColumns takes just the three names, so scope and nullable have no effect for
  // SQL_ROWVER.
  if (identifier_type == SQL_ROWVER)
    return run_catalog_method(env, stmt, "getVersionColumns", SIG_3, v, CAT_SPECIAL_COLUMNS, SPECIAL,
                              column_count(SPECIAL));
  // Passed on unchanged because the ODBC and JDBC scope codes agree: 0 current row, 1 transaction,
  // 2 session.
  v[3].i = static_cast<jint>(scope);
  v[4].z = nullable == SQL_NULLABLE ? JNI_TRUE : JNI_FALSE;
  return run_catalog_method(env, stmt, "getBestRowIdentifier",
                            "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;IZ)Ljava/sql/ResultSet;", v,
                            CAT_SPECIAL_COLUMNS, SPECIAL, column_count(SPECIAL));
}

SQLRETURN driver_getPrimaryKeys(JNIEnv *env, stmt_handle *stmt, const catalog_arg &catalog,
                                const catalog_arg &schema, const catalog_arg &table) {
  SQLRETURN rc = begin_catalog_call(env, stmt);
  if (rc != SQL_SUCCESS) return rc;
  catalog_args args(env, stmt);
  jvalue v[3] = {};
  if (!catalog_strings(env, stmt, args,
                       {{&catalog, ARG_CONVERTED, ARG_NAME, &v[0]},
                        {&schema, ARG_CONVERTED, ARG_NAME, &v[1]},
                        {&table, ARG_CONVERTED, ARG_NAME, &v[2]}}))
    return SQL_ERROR;
  return run_catalog_method(env, stmt, "getPrimaryKeys", SIG_3, v, CAT_KEYS, PRIMARY_KEYS,
                            column_count(PRIMARY_KEYS));
}

SQLRETURN driver_getForeignKeys(JNIEnv *env, stmt_handle *stmt, const catalog_arg &pk_catalog_in,
                                const catalog_arg &pk_schema, const catalog_arg &pk_table,
                                const catalog_arg &fk_catalog, const catalog_arg &fk_schema_in,
                                const catalog_arg &fk_table) {
  SQLRETURN rc = begin_catalog_call(env, stmt);
  if (rc != SQL_SUCCESS) return rc;
  // Without schemas the primary key's catalog is not asked for.
  const catalog_arg pk_catalog =
      stmt->dbc && stmt->dbc->with_schema == 0 ? catalog_arg{nullptr, 0} : pk_catalog_in;
  // A foreign schema of length 0 counts as not given. Otherwise it would set any_fk, and a call
  // naming only the primary key table would go to getCrossReference instead of getExportedKeys.
  const catalog_arg fk_schema = fk_schema_in.length == 0 ? catalog_arg{nullptr, 0} : fk_schema_in;
  catalog_args args(env, stmt);
  // An absent name is not an error here even for identifiers: which names
  // are given chooses the method.
  jvalue pk[3] = {}, fk[3] = {};
  const catalog_arg *names[6] = {&pk_catalog, &pk_schema, &pk_table, &fk_catalog, &fk_schema, &fk_table};
  // Runs parallel to `names`: entry i of one belongs to entry i of the other, so both must change
  // together.
  jvalue *slots[6] = {&pk[0], &pk[1], &pk[2], &fk[0], &fk[1], &fk[2]};
  for (int i = 0; i < 6; ++i) {
    // A null name is skipped whatever its length; for a given name SQL_NTS is the only negative
    // length accepted.
    if (names[i]->text && names[i]->length < 0 && names[i]->length != SQL_NTS) {
      post_table_error(stmt, ERR_HY090);
      return SQL_ERROR;
    }
    jstring s = nullptr;
    if (!args.java(*names[i], ARG_CONVERTED, ARG_NAME, s)) return java_failure(env, stmt);
    slots[i]->l = s;
  }
  // Tests the arguments after the two adjustments above, so a name dropped there does not count as
  // given.
  const bool any_fk = fk_catalog.text || fk_schema.text || fk_table.text;
  const bool any_pk = pk_catalog.text || pk_schema.text || pk_table.text;
  // Also taken when no name at all is given. With only the primary key side known, the result is
  // the foreign keys that refer to that table.
  if (!any_fk)
    return run_catalog_method(env, stmt, "getExportedKeys", SIG_3, pk, CAT_KEYS, FOREIGN_KEYS,
                              column_count(FOREIGN_KEYS));
  // Only the foreign key side is known: the result is the primary keys which that table's foreign
  // keys refer to.
  if (!any_pk)
    return run_catalog_method(env, stmt, "getImportedKeys", SIG_3, fk, CAT_KEYS, FOREIGN_KEYS,
                              column_count(FOREIGN_KEYS));
  // getCrossReference takes the primary key table's three names first, then the foreign key
  // table's. Swapped halves would still match the signature, as all six are strings, but would ask
  // for the opposite relation.
  jvalue both[6] = {pk[0], pk[1], pk[2], fk[0], fk[1], fk[2]};
  return run_catalog_method(env, stmt, "getCrossReference",
                            "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;"
                            "Ljava/lang/String;Ljava/lang/String;)Ljava/sql/ResultSet;",
                            both, CAT_KEYS, FOREIGN_KEYS, column_count(FOREIGN_KEYS));
}
