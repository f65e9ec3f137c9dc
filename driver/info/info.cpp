// The information worker: the table of InfoTypes, one rule each.
#include "info/info.h"

#include "base/diag.h"
#include "info/info_rules.h"

#include <algorithm>
#include <iterator>

using namespace info_detail;

namespace {

using K = info_answer;

// RULES has no row for this code. driver_get_info swaps it for SQL_OJ_CAPABILITIES before the
// lookup, so a row keyed on 65003 would never be reached.
constexpr SQLUSMALLINT OJ_CAPABILITIES_ODBC2 = 65003;

// Boolean methods and the bits they stand for.
constexpr flag_bit POSITIONED[] = {{"supportsPositionedDelete", SQL_PS_POSITIONED_DELETE},
                                   {"supportsPositionedUpdate", SQL_PS_POSITIONED_UPDATE},
                                   {"supportsSelectForUpdate", SQL_PS_SELECT_FOR_UPDATE},
                                   {nullptr, 0}};
// Asks the same three questions as POSITIONED but answers in SQL_CA1_ bits, whose values differ
// from the SQL_PS_ ones, so the two tables cannot be merged. The dynamic, forward-only and static
// ATTRIBUTES1 rows share it, each passing its own fetch bits beside it; a change here alters all
// three answers.
constexpr flag_bit CURSOR_POSITIONED[] = {{"supportsPositionedDelete", SQL_CA1_POSITIONED_DELETE},
                                          {"supportsPositionedUpdate", SQL_CA1_POSITIONED_UPDATE},
                                          {"supportsSelectForUpdate", SQL_CA1_SELECT_FOR_UPDATE},
                                          {nullptr, 0}};
// Each row pairs one yes/no metadata method with one bit, and the row with the null name ends the
// list, so new rows go before it. A database that takes schemas in data manipulation (1) and
// procedure calls (2) but nowhere else is reported as 3; all five together make 31.
constexpr flag_bit SCHEMA_USAGE[] = {{"supportsSchemasInDataManipulation", SQL_SU_DML_STATEMENTS},
                                     {"supportsSchemasInProcedureCalls", SQL_SU_PROCEDURE_INVOCATION},
                                     {"supportsSchemasInTableDefinitions", SQL_SU_TABLE_DEFINITION},
                                     {"supportsSchemasInIndexDefinitions", SQL_SU_INDEX_DEFINITION},
                                     {"supportsSchemasInPrivilegeDefinitions", SQL_SU_PRIVILEGE_DEFINITION},
                                     {nullptr, 0}};
// The data manipulation method here is also the one behind the SQL_CATALOG_NAME row, so that text
// and the SQL_CU_DML_STATEMENTS bit rest on the same question. Pointing one of them at another
// method could make the two answers contradict each other.
constexpr flag_bit CATALOG_USAGE[] = {{"supportsCatalogsInDataManipulation", SQL_CU_DML_STATEMENTS},
                                      {"supportsCatalogsInProcedureCalls", SQL_CU_PROCEDURE_INVOCATION},
                                      {"supportsCatalogsInTableDefinitions", SQL_CU_TABLE_DEFINITION},
                                      {"supportsCatalogsInIndexDefinitions", SQL_CU_INDEX_DEFINITION},
                                      {"supportsCatalogsInPrivilegeDefinitions", SQL_CU_PRIVILEGE_DEFINITION},
                                      {nullptr, 0}};
// The rows are not in the order of their bit values, which does no harm because each carries its
// own bit. Comparisons (1) and IN (4) without the other three, for example, give 5.
constexpr flag_bit SUBQUERIES[] = {{"supportsSubqueriesInComparisons", SQL_SQ_COMPARISON},
                                   {"supportsSubqueriesInIns", SQL_SQ_IN},
                                   {"supportsSubqueriesInQuantifieds", SQL_SQ_QUANTIFIED},
                                   {"supportsSubqueriesInExists", SQL_SQ_EXISTS},
                                   {"supportsCorrelatedSubqueries", SQL_SQ_CORRELATED_SUBQUERIES},
                                   {nullptr, 0}};
// The two questions are independent bits: both supported gives 3, UNION ALL alone gives 2.
constexpr flag_bit UNIONS[] = {{"supportsUnion", SQL_U_UNION}, {"supportsUnionAll", SQL_U_UNION_ALL}, {nullptr, 0}};

// A row holds the InfoType, the kind of its answer, the function that works it out and, where that
// function needs one, the metadata method to ask. The kind must fit the field the function fills:
// text for TEXT, number for the other kinds. One function can serve several rows, as handed_in and
// schema_option do. Row order has no effect on the answers, since lookup is by InfoType and no
// type occurs twice. Answers can also be turned round: with yes_no_inverse, a true
// supportsOrderByUnrelated makes SQL_ORDER_BY_COLUMNS_IN_SELECT "N".
constexpr rule RULES[] = {
    int16(SQL_MAX_DRIVER_CONNECTIONS, "getMaxConnections"),
    custom(SQL_MAX_CONCURRENT_ACTIVITIES, K::U16, max_concurrent_activities),
    custom(SQL_DATA_SOURCE_NAME, K::TEXT, data_source_name),
    custom(SQL_DRIVER_HDBC, K::ULEN, driver_hdbc),
    custom(SQL_DRIVER_HENV, K::ULEN, driver_henv),
    custom(SQL_DRIVER_HSTMT, K::ULEN, handed_in),
    literal(SQL_DRIVER_NAME, "libstvn.so"),
    literal(SQL_DRIVER_VER, "02.00.0000"),
    fixed32(SQL_FETCH_DIRECTION, SQL_FD_FETCH_NEXT),
    fixed16(SQL_ODBC_API_CONFORMANCE, SQL_OAC_LEVEL2),
    literal(SQL_ODBC_VER, "02.00.0000"),
    literal(SQL_ROW_UPDATES, "N"),
    fixed16(SQL_ODBC_SAG_CLI_CONFORMANCE, SQL_OSCC_COMPLIANT),
    literal(SQL_SERVER_NAME, "Tindrel Stelvane"),
    text(SQL_SEARCH_PATTERN_ESCAPE, "getSearchStringEscape"),
    custom(SQL_ODBC_SQL_CONFORMANCE, K::U16, sql_conformance_odbc),
    custom(SQL_DATABASE_NAME, K::TEXT, database_name),
    text(SQL_DBMS_NAME, "getDatabaseProductName"),
    text(SQL_DBMS_VER, "getDatabaseProductVersion"),
    yn(SQL_ACCESSIBLE_TABLES, "allTablesAreSelectable"),
    yn(SQL_ACCESSIBLE_PROCEDURES, "allProceduresAreCallable"),
    yn(SQL_PROCEDURES, "supportsStoredProcedures"),
    {SQL_CONCAT_NULL_BEHAVIOR, K::U16, choose<SQL_CB_NULL, SQL_CB_NON_NULL>, "nullPlusNonNullIsNull"},
    custom(SQL_CURSOR_COMMIT_BEHAVIOR, K::U16, cursor_commit_behavior),
    custom(SQL_CURSOR_ROLLBACK_BEHAVIOR, K::U16, cursor_rollback_behavior),
    yn(SQL_DATA_SOURCE_READ_ONLY, "isReadOnly"),
    custom(SQL_DEFAULT_TXN_ISOLATION, K::U32, default_txn_isolation),
    yn(SQL_EXPRESSIONS_IN_ORDERBY, "supportsExpressionsInOrderBy"),
    custom(SQL_IDENTIFIER_CASE, K::U16, identifier_case),
    text(SQL_IDENTIFIER_QUOTE_CHAR, "getIdentifierQuoteString"),
    int16(SQL_MAX_COLUMN_NAME_LEN, "getMaxColumnNameLength", 256),
    custom(SQL_MAX_CURSOR_NAME_LEN, K::U16, max_cursor_name_len),
    int16(SQL_MAX_SCHEMA_NAME_LEN, "getMaxSchemaNameLength"),
    int16(SQL_MAX_PROCEDURE_NAME_LEN, "getMaxProcedureNameLength"),
    int16(SQL_MAX_CATALOG_NAME_LEN, "getMaxCatalogNameLength"),
    int16(SQL_MAX_TABLE_NAME_LEN, "getMaxTableNameLength"),
    yn(SQL_MULT_RESULT_SETS, "supportsMultipleResultSets"),
    yn(SQL_MULTIPLE_ACTIVE_TXN, "supportsMultipleTransactions"),
    custom(SQL_OUTER_JOINS, K::TEXT, outer_joins),
    custom(SQL_SCHEMA_TERM, K::TEXT, schema_term),
    text(SQL_PROCEDURE_TERM, "getProcedureTerm"),
    text(SQL_CATALOG_NAME_SEPARATOR, "getCatalogSeparator"),
    text(SQL_CATALOG_TERM, "getCatalogTerm"),
    fixed32(SQL_SCROLL_CONCURRENCY, 0),
    fixed32(SQL_SCROLL_OPTIONS, SQL_SO_FORWARD_ONLY | SQL_SO_DYNAMIC | SQL_SO_STATIC),
    literal(SQL_TABLE_TERM, "table"),
    custom(SQL_TXN_CAPABLE, K::U16, txn_capable),
    text(SQL_USER_NAME, "getUserName"),
    custom(SQL_CONVERT_FUNCTIONS, K::U32, convert_functions),
    fn_mask(SQL_NUMERIC_FUNCTIONS, "getNumericFunctions", numeric_functions),
    fn_mask(SQL_STRING_FUNCTIONS, "getStringFunctions", string_functions),
    fn_mask(SQL_SYSTEM_FUNCTIONS, "getSystemFunctions", system_functions),
    fn_mask(SQL_TIMEDATE_FUNCTIONS, "getTimeDateFunctions", timedate_functions),
    convert(SQL_CONVERT_BIGINT, SQL_BIGINT),
    convert(SQL_CONVERT_BINARY, SQL_BINARY),
    convert(SQL_CONVERT_BIT, SQL_BIT),
    convert(SQL_CONVERT_CHAR, SQL_CHAR),
    convert(SQL_CONVERT_DATE, SQL_TYPE_DATE),
    convert(SQL_CONVERT_DECIMAL, SQL_DECIMAL),
    convert(SQL_CONVERT_DOUBLE, SQL_DOUBLE),
    convert(SQL_CONVERT_FLOAT, SQL_FLOAT),
    convert(SQL_CONVERT_INTEGER, SQL_INTEGER),
    convert(SQL_CONVERT_LONGVARCHAR, SQL_LONGVARCHAR),
    convert(SQL_CONVERT_NUMERIC, SQL_NUMERIC),
    convert(SQL_CONVERT_REAL, SQL_REAL),
    convert(SQL_CONVERT_SMALLINT, SQL_SMALLINT),
    convert(SQL_CONVERT_TIME, SQL_TYPE_TIME),
    convert(SQL_CONVERT_TIMESTAMP, SQL_TYPE_TIMESTAMP),
    convert(SQL_CONVERT_TINYINT, SQL_TINYINT),
    convert(SQL_CONVERT_VARBINARY, SQL_VARBINARY),
    convert(SQL_CONVERT_VARCHAR, SQL_VARCHAR),
    convert(SQL_CONVERT_LONGVARBINARY, SQL_LONGVARBINARY),
    custom(SQL_TXN_ISOLATION_OPTION, K::U32, txn_isolation_option),
    yn(SQL_INTEGRITY, "supportsIntegrityEnhancementFacility"),
    custom(SQL_CORRELATION_NAME, K::U16, correlation_name),
    {SQL_NON_NULLABLE_COLUMNS, K::U16, choose<SQL_NNC_NON_NULL, SQL_NNC_NULL>, "supportsNonNullableColumns"},
    custom(SQL_DRIVER_HLIB, K::ULEN, driver_hlib),
    literal(SQL_DRIVER_ODBC_VER, "03.51"),
    fixed32(SQL_LOCK_TYPES, 0),
    fixed32(SQL_POS_OPERATIONS, 0),
    bits(SQL_POSITIONED_STATEMENTS, 0, POSITIONED),
    // The value cache holds every column of the row: any column, any order.
    fixed32(SQL_GETDATA_EXTENSIONS, SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER),
    fixed32(SQL_BOOKMARK_PERSISTENCE, 0),
    fixed32(SQL_STATIC_SENSITIVITY, 0),
    fixed16(SQL_FILE_USAGE, SQL_FILE_NOT_SUPPORTED),
    custom(SQL_NULL_COLLATION, K::U16, null_collation),
    custom(SQL_ALTER_TABLE, K::U32, alter_table),
    yn(SQL_COLUMN_ALIAS, "supportsColumnAliasing"),
    custom(SQL_GROUP_BY, K::U16, group_by),
    text(SQL_KEYWORDS, "getSQLKeywords"),
    {SQL_ORDER_BY_COLUMNS_IN_SELECT, K::TEXT, yes_no_inverse, "supportsOrderByUnrelated"},
    bits(SQL_SCHEMA_USAGE, 0, SCHEMA_USAGE),
    bits(SQL_CATALOG_USAGE, 0, CATALOG_USAGE),
    custom(SQL_QUOTED_IDENTIFIER_CASE, K::U16, quoted_identifier_case),
    text(SQL_SPECIAL_CHARACTERS, "getExtraNameCharacters"),
    bits(SQL_SUBQUERIES, 0, SUBQUERIES),
    bits(SQL_UNION, 0, UNIONS),
    int16(SQL_MAX_COLUMNS_IN_GROUP_BY, "getMaxColumnsInGroupBy"),
    int16(SQL_MAX_COLUMNS_IN_INDEX, "getMaxColumnsInIndex"),
    int16(SQL_MAX_COLUMNS_IN_ORDER_BY, "getMaxColumnsInOrderBy"),
    int16(SQL_MAX_COLUMNS_IN_SELECT, "getMaxColumnsInSelect"),
    int16(SQL_MAX_COLUMNS_IN_TABLE, "getMaxColumnsInTable"),
    int32(SQL_MAX_INDEX_SIZE, "getMaxIndexLength"),
    yn(SQL_MAX_ROW_SIZE_INCLUDES_LONG, "doesMaxRowSizeIncludeBlobs"),
    int32(SQL_MAX_ROW_SIZE, "getMaxRowSize"),
    int32(SQL_MAX_STATEMENT_LEN, "getMaxStatementLength"),
    int16(SQL_MAX_TABLES_IN_SELECT, "getMaxTablesInSelect"),
    int16(SQL_MAX_USER_NAME_LEN, "getMaxUserNameLength", 4095),
    int32(SQL_MAX_CHAR_LITERAL_LEN, "getMaxCharLiteralLength"),
    custom(SQL_TIMEDATE_ADD_INTERVALS, K::U32, timedate_add_intervals),
    custom(SQL_TIMEDATE_DIFF_INTERVALS, K::U32, timedate_diff_intervals),
    literal(SQL_NEED_LONG_DATA_LEN, "N"),
    int32(SQL_MAX_BINARY_LITERAL_LEN, "getMaxBinaryLiteralLength"),
    yn(SQL_LIKE_ESCAPE_CLAUSE, "supportsLikeEscapeClause"),
    {SQL_CATALOG_LOCATION, K::U16, choose<SQL_CL_START, SQL_CL_END>, "isCatalogAtStart"},
    custom(SQL_OJ_CAPABILITIES, K::U32, oj_capabilities),
    fixed16(SQL_ACTIVE_ENVIRONMENTS, 0),
    fixed32(SQL_ALTER_DOMAIN, 0),
    custom(SQL_SQL_CONFORMANCE, K::U32, sql_conformance),
    fixed32(SQL_DATETIME_LITERALS, SQL_DL_SQL92_DATE | SQL_DL_SQL92_TIME | SQL_DL_SQL92_TIMESTAMP),
    fixed32(SQL_BATCH_ROW_COUNT, 0),
    fixed32(SQL_BATCH_SUPPORT, 0),
    convert(SQL_CONVERT_WCHAR, SQL_CHAR),
    fixed32(SQL_CONVERT_INTERVAL_DAY_TIME, 0),
    fixed32(SQL_CONVERT_INTERVAL_YEAR_MONTH, 0),
    convert(SQL_CONVERT_WLONGVARCHAR, SQL_LONGVARCHAR),
    convert(SQL_CONVERT_WVARCHAR, SQL_VARCHAR),
    fixed32(SQL_CREATE_ASSERTION, 0),
    fixed32(SQL_CREATE_CHARACTER_SET, 0),
    fixed32(SQL_CREATE_COLLATION, 0),
    fixed32(SQL_CREATE_DOMAIN, 0),
    custom(SQL_CREATE_SCHEMA, K::U32, schema_option),
    fixed32(SQL_CREATE_TABLE, SQL_CT_CREATE_TABLE | SQL_CT_COLUMN_CONSTRAINT | SQL_CT_TABLE_CONSTRAINT),
    fixed32(SQL_CREATE_TRANSLATION, 0),
    fixed32(SQL_CREATE_VIEW, SQL_CV_CREATE_VIEW),
    custom(SQL_DRIVER_HDESC, K::ULEN, handed_in),
    fixed32(SQL_DROP_ASSERTION, 0),
    fixed32(SQL_DROP_CHARACTER_SET, 0),
    fixed32(SQL_DROP_COLLATION, 0),
    fixed32(SQL_DROP_DOMAIN, 0),
    custom(SQL_DROP_SCHEMA, K::U32, schema_option),
    fixed32(SQL_DROP_TABLE, SQL_DT_DROP_TABLE | SQL_DT_RESTRICT | SQL_DT_CASCADE),
    fixed32(SQL_DROP_TRANSLATION, 0),
    fixed32(SQL_DROP_VIEW, SQL_DV_DROP_VIEW),
    bits(SQL_DYNAMIC_CURSOR_ATTRIBUTES1, SQL_CA1_NEXT | SQL_CA1_ABSOLUTE | SQL_CA1_RELATIVE, CURSOR_POSITIONED),
    fixed32(SQL_DYNAMIC_CURSOR_ATTRIBUTES2, SQL_CA2_READ_ONLY_CONCURRENCY | SQL_CA2_LOCK_CONCURRENCY),
    bits(SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1, SQL_CA1_NEXT, CURSOR_POSITIONED),
    fixed32(SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES2, SQL_CA2_READ_ONLY_CONCURRENCY | SQL_CA2_LOCK_CONCURRENCY),
    fixed32(SQL_INDEX_KEYWORDS, SQL_IK_ASC | SQL_IK_DESC),
    fixed32(SQL_INFO_SCHEMA_VIEWS, 0),
    fixed32(SQL_KEYSET_CURSOR_ATTRIBUTES1, 0),
    fixed32(SQL_KEYSET_CURSOR_ATTRIBUTES2, 0),
    fixed32(SQL_ODBC_INTERFACE_CONFORMANCE, SQL_OIC_CORE),
    fixed32(SQL_PARAM_ARRAY_ROW_COUNTS, SQL_PARC_NO_BATCH),
    fixed32(SQL_PARAM_ARRAY_SELECTS, SQL_PAS_BATCH),
    fn_mask(SQL_SQL92_DATETIME_FUNCTIONS, "getTimeDateFunctions", sql92_timedate_functions),
    fixed32(SQL_SQL92_FOREIGN_KEY_DELETE_RULE, 0),
    fixed32(SQL_SQL92_FOREIGN_KEY_UPDATE_RULE, 0),
    fixed32(SQL_SQL92_GRANT, 0),
    fn_mask(SQL_SQL92_NUMERIC_VALUE_FUNCTIONS, "getStringFunctions", sql92_numeric_functions),
    fixed32(SQL_SQL92_PREDICATES, 0),
    fixed32(SQL_SQL92_RELATIONAL_JOIN_OPERATORS, 0),
    fixed32(SQL_SQL92_REVOKE, 0),
    fixed32(SQL_SQL92_ROW_VALUE_CONSTRUCTOR, 0),
    fn_mask(SQL_SQL92_STRING_FUNCTIONS, "getStringFunctions", sql92_string_functions),
    fixed32(SQL_SQL92_VALUE_EXPRESSIONS, 0),
    fixed32(SQL_STANDARD_CLI_CONFORMANCE, SQL_SCC_XOPEN_CLI_VERSION1 | SQL_SCC_ISO92_CLI),
    bits(SQL_STATIC_CURSOR_ATTRIBUTES1, SQL_CA1_NEXT | SQL_CA1_ABSOLUTE | SQL_CA1_RELATIVE, CURSOR_POSITIONED),
    fixed32(SQL_STATIC_CURSOR_ATTRIBUTES2, SQL_CA2_READ_ONLY_CONCURRENCY | SQL_CA2_LOCK_CONCURRENCY),
    fixed32(SQL_AGGREGATE_FUNCTIONS, SQL_AF_ALL | SQL_AF_AVG | SQL_AF_COUNT | SQL_AF_DISTINCT | SQL_AF_MAX |
                                         SQL_AF_MIN | SQL_AF_SUM),
    fixed32(SQL_DDL_INDEX, SQL_DI_CREATE_INDEX | SQL_DI_DROP_INDEX),
    fixed32(SQL_INSERT_STATEMENT, SQL_IS_INSERT_LITERALS | SQL_IS_INSERT_SEARCHED | SQL_IS_SELECT_INTO),
    literal(SQL_XOPEN_CLI_YEAR, "1995"),
    fixed32(SQL_CURSOR_SENSITIVITY, SQL_UNSPECIFIED),
    {SQL_DESCRIBE_PARAMETER, info_answer::TEXT, h_describe_parameter},
    yn(SQL_CATALOG_NAME, "supportsCatalogsInDataManipulation"),
    literal(SQL_COLLATION_SEQ, "ISO 8859-1"),
    int16(SQL_MAX_IDENTIFIER_LEN, "getMaxColumnNameLength"),
    fixed32(SQL_ASYNC_MODE, SQL_AM_NONE),
    fixed32(SQL_MAX_ASYNC_CONCURRENT_STATEMENTS, 0),
};

// The lookup in driver_get_info stops at the first matching row, so a second row for the same
// InfoType would be silently ignored. Checking at compile time turns that mistake into a build
// error; it works because RULES is constexpr and the lambda is called on the spot.
static_assert([] {
  // Starting j at i + 1 compares each pair of rows once and never a row with itself, which would
  // always count as a duplicate. For the last row the inner loop does not run.
  for (size_t i = 0; i < std::size(RULES); ++i)
    for (size_t j = i + 1; j < std::size(RULES); ++j)
      if (RULES[i].type == RULES[j].type) return false;
  // Reached only when no pair matched.
  return true;
}(), "one rule per InfoType");

}  // namespace

// The request is turned into a table row, the row's function works the answer out in a local
// info_answer, and `out` is assigned only at the end. A caller therefore finds `out` as it left it
// after anything but SQL_SUCCESS. To support another InfoType, add a row to RULES; this function
// needs no change.
SQLRETURN driver_get_info(JNIEnv *env, dbc_handle *dbc, SQLUSMALLINT info_type, SQLULEN input, info_answer &out) {
  // Without a connection there is nowhere to post a record, so the return code is all the caller
  // gets. The check has to come first: rules such as data_source_name and schema_option use the
  // connection pointer without testing it.
  if (!dbc) return SQL_INVALID_HANDLE;
  // This must happen before the search, or 65003 would match no row and end in HY096. From here on
  // both codes take exactly the same path.
  if (info_type == OJ_CAPABILITIES_ODBC2) info_type = SQL_OJ_CAPABILITIES;
  // A plain linear scan. The lambda copies info_type after the swap above, so it compares the
  // replaced value.
  const auto found = std::find_if(std::begin(RULES), std::end(RULES),
                                  [info_type](const rule &r) { return r.type == info_type; });
  // The end iterator points at no row, so this return must stay ahead of the uses of `found`
  // below.
  if (found == std::end(RULES)) {
    post_table_error(dbc, ERR_HY096);
    return SQL_ERROR;
  }
  // The members are filled by position: environment, connection, then the caller's input value,
  // which handed_in gives back unchanged as the answer.
  ctx c{env, dbc, input};
  // A rule may already have changed its answer when it fails; schema_term, for one, lets read_text
  // write straight into the text. Working on a local keeps such leftovers from the caller. It
  // starts with number 0 and empty text, so the field a rule does not fill has a known value.
  info_answer a;
  // The rule functions set number or text and leave the kind alone, so it has to come from the
  // row. Left out, every answer would keep the default U32, and a text such as the DBMS name would
  // be labelled a number.
  a.kind = found->kind;
  // The row itself is passed along so that a shared function can read the method name from it, as
  // yes_no_inverse does. As an example, for SQL_MAX_CONCURRENT_ACTIVITIES a getMaxStatements of
  // 20000 is above 10000 and becomes 0, and that 0 becomes 1 if the connection has single_stmt
  // set.
  const SQLRETURN rc = found->fn(c, *found, a);
  // Only an exact SQL_SUCCESS hands the answer over; any other code is returned with `out`
  // unchanged. Success does not mean that every metadata call worked: database_name answers "" and
  // txn_capable counts a failed question as false, and both still return SQL_SUCCESS. The local is
  // not used again, so its text can be moved.
  if (rc == SQL_SUCCESS) out = std::move(a);
  return rc;
}
