// SQLProcedures, SQLProcedureColumns, SQLTablePrivileges,
// SQLColumnPrivileges and SQLGetTypeInfo.
#include "catalog/catalog.h"
#include "catalog/catalog_call.h"
#include "catalog/catalog_rows.h"

#include "java/type_info.h"

namespace {

// Short names that keep the templates below readable as tables; they are the only three types used
// here, and complete_catalog_column knows how to size each.
constexpr SQLSMALLINT V = SQL_VARCHAR, S = SQL_SMALLINT, I = SQL_INTEGER;

// Order matters: entry i - 1 names and types IRD record i, whatever JDBC calls that column. JDBC's
// getProcedures has a ninth column, SPECIFIC_NAME, which falls after these eight and is therefore
// described from the result's own metadata.
const catalog_column PROCEDURES[] = {
    {"PROCEDURE_CAT", V},     {"PROCEDURE_SCHEM", V},  {"PROCEDURE_NAME", V}, {"NUM_INPUT_PARAMS", V},
    {"NUM_OUTPUT_PARAMS", V}, {"NUM_RESULT_SETS", V},  {"REMARKS", V},        {"PROCEDURE_TYPE", S}};

// Columns 8 to 11 come from JDBC as PRECISION, LENGTH, SCALE and RADIX; the application sees the
// ODBC names given here, matched by position alone.
const catalog_column PROCEDURE_COLUMNS[] = {
    {"PROCEDURE_CAT", V},  {"PROCEDURE_SCHEM", V},   {"PROCEDURE_NAME", V},   {"COLUMN_NAME", V},
    {"COLUMN_TYPE", S},    {"DATA_TYPE", S},         {"TYPE_NAME", V},        {"COLUMN_SIZE", I},
    {"BUFFER_LENGTH", I},  {"DECIMAL_DIGITS", S},    {"NUM_PREC_RADIX", S},   {"NULLABLE", S},
    {"REMARKS", V},        {"COLUMN_DEF", V},        {"SQL_DATA_TYPE", S},    {"SQL_DATETIME_SUB", S},
    {"CHAR_OCTET_LENGTH", I}, {"ORDINAL_POSITION", I}, {"IS_NULLABLE", V}};

const catalog_column TABLE_PRIVILEGES[] = {{"TABLE_CAT", V}, {"TABLE_SCHEM", V}, {"TABLE_NAME", V},
                                           {"GRANTOR", V},   {"GRANTEE", V},     {"PRIVILEGE", V},
                                           {"IS_GRANTABLE", V}};

const catalog_column COLUMN_PRIVILEGES[] = {{"TABLE_CAT", V}, {"TABLE_SCHEM", V}, {"TABLE_NAME", V},
                                            {"COLUMN_NAME", V}, {"GRANTOR", V},   {"GRANTEE", V},
                                            {"PRIVILEGE", V},   {"IS_GRANTABLE", V}};

// JDBC's getTypeInfo defines 18 columns, so with such a result INTERVAL_PRECISION, the nineteenth,
// is marked synthetic and reads as null.
const catalog_column TYPE_INFO[] = {
    {"TYPE_NAME", V},        {"DATA_TYPE", S},         {"COLUMN_SIZE", I},       {"LITERAL_PREFIX", V},
    {"LITERAL_SUFFIX", V},   {"CREATE_PARAMS", V},     {"NULLABLE", S},          {"CASE_SENSITIVE", S},
    {"SEARCHABLE", S},       {"UNSIGNED_ATTRIBUTE", S}, {"FIXED_PREC_SCALE", S}, {"AUTO_UNIQUE_VALUE", S},
    {"LOCAL_TYPE_NAME", V},  {"MINIMUM_SCALE", S},     {"MAXIMUM_SCALE", S},     {"SQL_DATA_TYPE", S},
    {"SQL_DATETIME_SUB", S}, {"NUM_PREC_RADIX", I},    {"INTERVAL_PRECISION", S}};

}  // namespace

// All three arguments are taken raw, so an empty string counts as absent and becomes a Java null,
// which JDBC reads as no restriction. The catalog is an exact name, the other two are patterns.
SQLRETURN driver_getProcedures(JNIEnv *env, stmt_handle *stmt, const catalog_arg &catalog,
                               const catalog_arg &schema, const catalog_arg &procedure) {
  // The old result and prepared statement go before the arguments are checked, so a call refused
  // with HY090 or HY009 has already lost them.
  SQLRETURN rc = begin_catalog_call(env, stmt);
  if (rc != SQL_SUCCESS) return rc;
  // Owns the local references stored in v, so it has to stay in scope until run_catalog_method has
  // returned.
  catalog_args args(env, stmt);
  jvalue v[3] = {};
  if (!catalog_strings(env, stmt, args,
                       {{&catalog, ARG_RAW, ARG_NAME, &v[0]},
                        {&schema, ARG_RAW, ARG_PATTERN, &v[1]},
                        {&procedure, ARG_RAW, ARG_PATTERN, &v[2]}}))
    return SQL_ERROR;
  return run_catalog_method(env, stmt, "getProcedures", SIG_3, v, CAT_PROCEDURES, PROCEDURES,
                            column_count(PROCEDURES));
}

// Works as driver_getProcedures does, with the column name as a fourth argument that is also a
// pattern.
SQLRETURN driver_getProcedureColumns(JNIEnv *env, stmt_handle *stmt, const catalog_arg &catalog,
                                     const catalog_arg &schema, const catalog_arg &procedure,
                                     const catalog_arg &column) {
  SQLRETURN rc = begin_catalog_call(env, stmt);
  if (rc != SQL_SUCCESS) return rc;
  catalog_args args(env, stmt);
  jvalue v[4] = {};
  if (!catalog_strings(env, stmt, args,
                       {{&catalog, ARG_RAW, ARG_NAME, &v[0]},
                        {&schema, ARG_RAW, ARG_PATTERN, &v[1]},
                        {&procedure, ARG_RAW, ARG_PATTERN, &v[2]},
                        {&column, ARG_RAW, ARG_PATTERN, &v[3]}}))
    return SQL_ERROR;
  return run_catalog_method(env, stmt, "getProcedureColumns", SIG_4, v, CAT_PROCEDURE_COLUMNS,
                            PROCEDURE_COLUMNS, column_count(PROCEDURE_COLUMNS));
}

// Unlike in the procedure calls, a length of 0 is not absent here: it reaches JDBC as an empty
// string, which for a catalog or schema means objects that have none. Only a null pointer lifts
// the restriction.
SQLRETURN driver_getTablePrivileges(JNIEnv *env, stmt_handle *stmt, const catalog_arg &catalog,
                                    const catalog_arg &schema, const catalog_arg &table) {
  SQLRETURN rc = begin_catalog_call(env, stmt);
  if (rc != SQL_SUCCESS) return rc;
  catalog_args args(env, stmt);
  jvalue v[3] = {};
  if (!catalog_strings(env, stmt, args,
                       {{&catalog, ARG_CONVERTED, ARG_NAME, &v[0]},
                        {&schema, ARG_CONVERTED, ARG_PATTERN, &v[1]},
                        {&table, ARG_CONVERTED, ARG_PATTERN, &v[2]}}))
    return SQL_ERROR;
  return run_catalog_method(env, stmt, "getTablePrivileges", SIG_3, v, CAT_TABLE_PRIVILEGES, TABLE_PRIVILEGES,
                            column_count(TABLE_PRIVILEGES));
}

// Schema and table are exact names here, not patterns as in driver_getTablePrivileges, because
// JDBC's getColumnPrivileges accepts a pattern for the column alone.
SQLRETURN driver_getColumnPrivileges(JNIEnv *env, stmt_handle *stmt, const catalog_arg &catalog,
                                     const catalog_arg &schema, const catalog_arg &table,
                                     const catalog_arg &column) {
  SQLRETURN rc = begin_catalog_call(env, stmt);
  if (rc != SQL_SUCCESS) return rc;
  catalog_args args(env, stmt);
  jvalue v[4] = {};
  if (!catalog_strings(env, stmt, args,
                       {{&catalog, ARG_CONVERTED, ARG_NAME, &v[0]},
                        {&schema, ARG_CONVERTED, ARG_NAME, &v[1]},
                        {&table, ARG_CONVERTED, ARG_NAME, &v[2]},
                        {&column, ARG_CONVERTED, ARG_PATTERN, &v[3]}}))
    return SQL_ERROR;
  return run_catalog_method(env, stmt, "getColumnPrivileges", SIG_4, v, CAT_COLUMN_PRIVILEGES,
                            COLUMN_PRIVILEGES, column_count(COLUMN_PRIVILEGES));
}

SQLRETURN driver_getTypeInfo(JNIEnv *env, stmt_handle *stmt, SQLSMALLINT data_type) {
  SQLRETURN rc = begin_catalog_call(env, stmt);
  if (rc != SQL_SUCCESS) return rc;
  stmt->typeinfo_type = data_type;
  // The driver's own ordering of JDBC's rows, which takes each JDBC code's
  // ODBC type from the driver's mapping.
  static constexpr int jdbc_codes[] = {-16, -15, -9, -8, -7, -6, -5, -4, -3, -2, -1, 1, 2, 3, 4, 5, 6, 7, 8,
                                       12, 16, 91, 92, 93, 2004, 2005, 2011, 2013, 2014};
  int pairs[2 * (sizeof jdbc_codes / sizeof *jdbc_codes)];
  size_t n = 0;
  for (int code : jdbc_codes) {
    pairs[n++] = code;
    pairs[n++] = catalog_type_code(code, SQL_OV_ODBC3);
  }
  jobject md = catalog_metadata(env, stmt);
  if (!md) return SQL_ERROR;
  jobject rs = type_info_result(env, md, pairs, n, stmt->dbc ? stmt->dbc->dbms_name : nullptr);
  if (rs || env->ExceptionCheck())
    return attach_catalog_result(env, stmt, rs, "getTypeInfo", CAT_TYPE_INFO, TYPE_INFO, column_count(TYPE_INFO));
  return run_catalog_method(env, stmt, "getTypeInfo", SIG_NONE, nullptr, CAT_TYPE_INFO, TYPE_INFO,
                            column_count(TYPE_INFO));
}
