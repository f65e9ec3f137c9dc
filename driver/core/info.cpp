// The information worker: the table of InfoTypes and the answers that take
// more than one question.
#include "core/info.h"

#include "base/diag.h"
#include "core/info_rules.h"
#include "core/metadata.h"

#include <dlfcn.h>

#include <algorithm>
#include <vector>

using namespace info_detail;

namespace {

using K = info_answer;

// driver_get_info turns this number into SQL_OJ_CAPABILITIES before the search, so RULES has no
// entry for it and info_types does not list it.
constexpr SQLUSMALLINT OJ_CAPABILITIES_ODBC2 = 65003;

// The driver's own library, as the loader knows it.
SQLULEN library_handle() {
  // dladdr is given this function's own address, so it names the library that contains this code,
  // whatever path it was loaded from. Failure gives 0.
  Dl_info where{};
  if (!dladdr(reinterpret_cast<void *>(&library_handle), &where) || !where.dli_fname) return 0;
  // RTLD_NOLOAD yields a handle only for a library that is already loaded, so no second copy can
  // be brought in.
  void *h = dlopen(where.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
  if (!h) return 0;
  dlclose(h);  // drops the reference dlopen added; the library stays loaded
  return reinterpret_cast<SQLULEN>(h);
}

// The order of the two adjustments matters. A negative count or one above 10000 first becomes 0,
// which ODBC reads as no known limit, and only a 0 is then raised to 1 for single_stmt. So 20000
// gives 1 on such a connection, while a reported 5 stays 5.
SQLRETURN max_concurrent_activities(ctx &c, const rule &, info_answer &out) {
  SQLINTEGER v = 0;
  const SQLRETURN rc = read_int(c, "getMaxStatements", v);
  if (rc != SQL_SUCCESS) return rc;
  if (v < 0 || v > 10000) v = 0;
  if (v == 0 && c.dbc->single_stmt) v = 1;
  out.number = static_cast<SQLULEN>(v);
  return SQL_SUCCESS;
}

// The grammar levels are tried from the highest down and the first yes wins.
SQLRETURN sql_conformance_odbc(ctx &c, const rule &, info_answer &out) {
  asker ask{c};
  // The last question's answer is discarded, since SQL_OSC_MINIMUM is the result either way;
  // asking it still lets a failure reach ask.rc.
  SQLULEN v = ask("supportsExtendedSQLGrammar") ? SQL_OSC_EXTENDED
              : ask("supportsCoreSQLGrammar")   ? SQL_OSC_CORE
                                                : (ask("supportsMinimumSQLGrammar"), SQL_OSC_MINIMUM);
  // The chosen value counts only if the questions succeeded. The other workers built on asker
  // follow the same rule: on failure they leave the answer alone and return ask.rc.
  if (ask.rc == SQL_SUCCESS) out.number = v;
  return ask.rc;
}

// The current catalog; no connection, or a Java exception, gives "".
SQLRETURN database_name(ctx &c, const rule &, info_answer &out) {
  out.text.clear();
  // Without a JNI environment or a Java connection there is nothing to ask, and the empty text
  // cleared above is the answer.
  if (!c.env || !c.dbc->jconnection) return SQL_SUCCESS;
  // The buffer starts zeroed, so it reads as an empty string until something is written to it.
  std::vector<char> buf(4096, '\0');
  // The count taken before the call shows whether the call added records of its own. A failure
  // that added none leaves the connection's earlier diagnostics in place.
  const int before = c.dbc->header.diagnostic_count;
  if (slv_dmd_getCatalog(c.env, c.dbc, buf.data(), buf.size()) == SQL_SUCCESS) {
    out.text = buf.data();
  } else if (c.dbc->header.diagnostic_count > before) {
    // The exception is discarded: the call's own records go.
    reset_errors(c.env, c.dbc);
  }
  return SQL_SUCCESS;
}

// JDBC and ODBC put this question the opposite way round. For SQL_ORDER_BY_COLUMNS_IN_SELECT, a
// true supportsOrderByUnrelated means the columns need not be in the select list, so the answer is
// "N".
SQLRETURN yes_no_inverse(ctx &c, const rule &r, info_answer &out) {
  bool v = false;
  const SQLRETURN rc = read_flag(c, r.method, v);
  if (rc == SQL_SUCCESS) out.text = v ? "N" : "Y";
  return rc;
}

// YES when the rule's boolean method says true, else NO.
template <SQLULEN YES, SQLULEN NO> SQLRETURN choose(ctx &c, const rule &r, info_answer &out) {
  // The two values are template arguments because a rule carries a function and a method name but
  // no result values. With choose<SQL_CL_START, SQL_CL_END>, a true isCatalogAtStart gives
  // SQL_CL_START.
  bool v = false;
  const SQLRETURN rc = read_flag(c, r.method, v);
  if (rc == SQL_SUCCESS) out.number = v ? YES : NO;
  return rc;
}

// Shared by the commit and rollback InfoTypes, which pass their own pair of method names. A yes to
// the first question settles the answer and the second is not asked.
SQLRETURN cursor_behavior(ctx &c, const char *cursors, const char *statements, info_answer &out) {
  asker ask{c};
  const SQLULEN v = ask(cursors) ? SQL_CB_PRESERVE : ask(statements) ? SQL_CB_DELETE : SQL_CB_CLOSE;
  if (ask.rc == SQL_SUCCESS) out.number = v;
  return ask.rc;
}

// Serves unquoted and quoted identifiers through different method names. Case sensitivity is asked
// first because it outranks how names are stored. Three noes mean names are stored as written but
// compared without regard to case, which is SQL_IC_MIXED.
SQLRETURN identifier_case(ctx &c, const char *mixed, const char *lower, const char *upper, info_answer &out) {
  asker ask{c};
  const SQLULEN v = ask(mixed) ? SQL_IC_SENSITIVE : ask(lower) ? SQL_IC_LOWER : ask(upper) ? SQL_IC_UPPER : SQL_IC_MIXED;
  if (ask.rc == SQL_SUCCESS) out.number = v;
  return ask.rc;
}

// Full outer joins are asked about only once outer joins as such are confirmed, so a plain no
// costs one question.
SQLRETURN outer_joins(ctx &c, const rule &, info_answer &out) {
  asker ask{c};
  const char *v = !ask("supportsOuterJoins") ? "N" : ask("supportsFullOuterJoins") ? "F" : "Y";
  if (ask.rc == SQL_SUCCESS) out.text = v;
  return ask.rc;
}

// Asks the same questions in the same order as outer_joins, so the two InfoTypes agree: "N" goes
// with 0, "Y" with 3 and "F" with 127. A change to one belongs in the other as well.
SQLRETURN oj_capabilities(ctx &c, const rule &, info_answer &out) {
  asker ask{c};
  const SQLULEN v = !ask("supportsOuterJoins") ? 0 : ask("supportsFullOuterJoins") ? 127 : 3;
  if (ask.rc == SQL_SUCCESS) out.number = v;
  return ask.rc;
}

// With with_schema off the word is fixed and no Java call is made, so this path cannot fail.
SQLRETURN schema_term(ctx &c, const rule &, info_answer &out) {
  if (!c.dbc->with_schema) {
    out.text = "schema";
    return SQL_SUCCESS;
  }
  return read_text(c, "getSchemaTerm", out.text);
}

// Each failing question counts as false: its exception and records are dropped.
SQLRETURN txn_capable(ctx &c, const rule &, info_answer &out) {
  // A closed connection has to be caught first. The questions below turn failures into false, so
  // without this test it would be reported as SQL_TC_NONE with success.
  if (!is_open(c)) return SQL_ERROR;
  // This local helper takes the place of asker because one failing question must not sink the
  // whole answer.
  auto ask = [&c](const char *method) {
    bool v = false;
    if (read_flag(c, method, v) == SQL_SUCCESS) return v;
    // Clearing here lets the next question start without the failed one's exception, and keeps its
    // records from being left behind by a call that returns success.
    reset_errors(c.env, c.dbc);
    return false;
  };
  // The restrictions are tried in turn and the first yes wins; SQL_TC_ALL is what remains when
  // none applies. With transactions supported, the data-manipulation-only question denied and a
  // commit caused by data definition, the result is SQL_TC_DDL_COMMIT.
  out.number = !ask("supportsTransactions")                         ? SQL_TC_NONE
               : ask("supportsDataManipulationTransactionsOnly")    ? SQL_TC_DML
               : ask("dataDefinitionCausesTransactionCommit")       ? SQL_TC_DDL_COMMIT
               : ask("dataDefinitionIgnoredInTransactions")         ? SQL_TC_DDL_IGNORE
                                                                    : SQL_TC_ALL;
  return SQL_SUCCESS;
}

// Each level serves both as the argument to the JDBC method and as its bit in the mask, which
// works because the two sets of constants are equal. A database with read committed (2) and
// serializable (8) gives 10.
SQLRETURN txn_isolation_option(ctx &c, const rule &, info_answer &out) {
  SQLULEN mask = 0;
  for (int level : {SQL_TXN_READ_UNCOMMITTED, SQL_TXN_READ_COMMITTED, SQL_TXN_REPEATABLE_READ, SQL_TXN_SERIALIZABLE}) {
    bool v = false;
    // The first failure ends the loop and returns its code. The partly built mask is never stored.
    if (SQLRETURN rc = read_flag_arg(c, "supportsTransactionIsolationLevel", level, v); rc != SQL_SUCCESS) return rc;
    if (v) mask |= static_cast<SQLULEN>(level);
  }
  out.number = mask;
  return SQL_SUCCESS;
}

// JDBC's isolation constants equal ODBC's SQL_TXN_ values.
SQLRETURN default_txn_isolation(ctx &c, const rule &, info_answer &out) {
  SQLINTEGER v = 0;
  const SQLRETURN rc = read_int(c, "getDefaultTransactionIsolation", v);
  // JDBC's 0 for no transactions passes through, and ODBC uses 0 for the same case. A negative
  // number is also turned into 0.
  if (rc == SQL_SUCCESS) out.number = v < 0 ? 0 : static_cast<SQLULEN>(v);
  return rc;
}

// The second question separates names that must differ from the table's own name from names that
// are unrestricted; it is asked only if correlation names exist at all.
SQLRETURN correlation_name(ctx &c, const rule &, info_answer &out) {
  asker ask{c};
  SQLULEN v = !ask("supportsTableCorrelationNames")               ? SQL_CN_NONE
              : ask("supportsDifferentTableCorrelationNames")     ? SQL_CN_DIFFERENT
                                                                  : SQL_CN_ANY;
  // The failure test stands before the clean_metadata override, which would otherwise turn a
  // failed question into SQL_CN_ANY.
  if (ask.rc != SQL_SUCCESS) return ask.rc;
  // The setting only lifts a no to SQL_CN_ANY; SQL_CN_DIFFERENT stays as it was reported.
  if (v == SQL_CN_NONE && c.dbc->clean_metadata) v = SQL_CN_ANY;
  out.number = v;
  return SQL_SUCCESS;
}

// JDBC has a fourth method, for nulls sorted at the start. It is not asked: three noes leave
// SQL_NC_START as the only remaining case.
SQLRETURN null_collation(ctx &c, const rule &, info_answer &out) {
  asker ask{c};
  const SQLULEN v = ask("nullsAreSortedHigh")    ? SQL_NC_HIGH
                    : ask("nullsAreSortedLow")   ? SQL_NC_LOW
                    : ask("nullsAreSortedAtEnd") ? SQL_NC_END
                                                 : SQL_NC_START;
  if (ask.rc == SQL_SUCCESS) out.number = v;
  return ask.rc;
}

// The two questions are independent, so both are asked and their masks combined. The masks share
// no bit: a database that can add and drop columns gives 0xE6B, and one that can do neither gives
// 0.
SQLRETURN alter_table(ctx &c, const rule &, info_answer &out) {
  asker ask{c};
  SQLULEN v = 0;
  if (ask("supportsAlterTableWithAddColumn")) v |= 0x69;
  if (ask("supportsAlterTableWithDropColumn")) v |= 0xE02;
  if (ask.rc == SQL_SUCCESS) out.number = v;
  return ask.rc;
}

// The tests run from the loosest rule to the strictest. A database that accepts unrelated columns
// is reported as SQL_GB_NO_RELATION without asking further, and SQL_GB_GROUP_BY_EQUALS_SELECT is
// left for one that supports GROUP BY but neither extension.
SQLRETURN group_by(ctx &c, const rule &, info_answer &out) {
  asker ask{c};
  const SQLULEN v = !ask("supportsGroupBy")               ? SQL_GB_NOT_SUPPORTED
                    : ask("supportsGroupByUnrelated")     ? SQL_GB_NO_RELATION
                    : ask("supportsGroupByBeyondSelect")  ? SQL_GB_GROUP_BY_CONTAINS_SELECT
                                                          : SQL_GB_GROUP_BY_EQUALS_SELECT;
  if (ask.rc == SQL_SUCCESS) out.number = v;
  return ask.rc;
}

// The levels are tried from full down to entry, so a database that claims several reports the
// highest. With no level claimed the answer is 0 and still a success.
SQLRETURN sql_conformance(ctx &c, const rule &, info_answer &out) {
  asker ask{c};
  const SQLULEN v = ask("supportsANSI92FullSQL")           ? SQL_SC_SQL92_FULL
                    : ask("supportsANSI92IntermediateSQL") ? SQL_SC_SQL92_INTERMEDIATE
                    : ask("supportsANSI92EntryLevelSQL")   ? SQL_SC_SQL92_ENTRY
                                                           : 0;
  if (ask.rc == SQL_SUCCESS) out.number = v;
  return ask.rc;
}

// Serves both the add and the difference InfoTypes, with fn_bit saying which function to look for.
SQLRETURN interval_mask(ctx &c, SQLUINTEGER fn_bit, info_answer &out) {
  std::string list;
  const SQLRETURN rc = read_text(c, "getTimeDateFunctions", list);
  if (rc != SQL_SUCCESS) return rc;
  // JDBC lists function names only and says nothing of intervals, so finding the function's bit
  // claims the whole set and missing it claims none.
  const bool named = get_functions(timedate_functions.entries, timedate_functions.count, list.c_str()) & fn_bit;
  out.number = named ? 511 : 0;  // every interval from SQL_FN_TSI_FRAC_SECOND to SQL_FN_TSI_YEAR
  return SQL_SUCCESS;
}

// Each pair ties a yes-or-no JDBC method to the bit its yes contributes. The entry with a null
// method closes the list, so new pairs go before it; the tables below have the same form.
constexpr flag_bit POSITIONED[] = {{"supportsPositionedDelete", SQL_PS_POSITIONED_DELETE},
                                   {"supportsPositionedUpdate", SQL_PS_POSITIONED_UPDATE},
                                   {"supportsSelectForUpdate", SQL_PS_SELECT_FOR_UPDATE},
                                   {nullptr, 0}};
// Asks the same methods as POSITIONED but yields bits of the cursor attribute masks, which are
// numbered differently. The dynamic, forward-only and static cursor rules share it and add their
// own fixed bits.
constexpr flag_bit CURSOR_POSITIONED[] = {{"supportsPositionedDelete", SQL_CA1_POSITIONED_DELETE},
                                          {"supportsPositionedUpdate", SQL_CA1_POSITIONED_UPDATE},
                                          {"supportsSelectForUpdate", SQL_CA1_SELECT_FOR_UPDATE},
                                          {nullptr, 0}};
// Each kind of statement is asked about separately, so a database may accept schema names in
// queries but not, say, in index definitions.
constexpr flag_bit SCHEMA_USAGE[] = {{"supportsSchemasInDataManipulation", SQL_SU_DML_STATEMENTS},
                                     {"supportsSchemasInProcedureCalls", SQL_SU_PROCEDURE_INVOCATION},
                                     {"supportsSchemasInTableDefinitions", SQL_SU_TABLE_DEFINITION},
                                     {"supportsSchemasInIndexDefinitions", SQL_SU_INDEX_DEFINITION},
                                     {"supportsSchemasInPrivilegeDefinitions", SQL_SU_PRIVILEGE_DEFINITION},
                                     {nullptr, 0}};
// The catalog counterpart of SCHEMA_USAGE. The SQL_CATALOG_NAME rule reuses the first method here,
// so that "Y" goes together with SQL_CU_DML_STATEMENTS.
constexpr flag_bit CATALOG_USAGE[] = {{"supportsCatalogsInDataManipulation", SQL_CU_DML_STATEMENTS},
                                      {"supportsCatalogsInProcedureCalls", SQL_CU_PROCEDURE_INVOCATION},
                                      {"supportsCatalogsInTableDefinitions", SQL_CU_TABLE_DEFINITION},
                                      {"supportsCatalogsInIndexDefinitions", SQL_CU_INDEX_DEFINITION},
                                      {"supportsCatalogsInPrivilegeDefinitions", SQL_CU_PRIVILEGE_DEFINITION},
                                      {nullptr, 0}};
// Correlated subqueries have a bit of their own beside the four places where a subquery may stand.
constexpr flag_bit SUBQUERIES[] = {{"supportsSubqueriesInComparisons", SQL_SQ_COMPARISON},
                                   {"supportsSubqueriesInIns", SQL_SQ_IN},
                                   {"supportsSubqueriesInQuantifieds", SQL_SQ_QUANTIFIED},
                                   {"supportsSubqueriesInExists", SQL_SQ_EXISTS},
                                   {"supportsCorrelatedSubqueries", SQL_SQ_CORRELATED_SUBQUERIES},
                                   {nullptr, 0}};
// The two forms are reported independently: a database with UNION but not UNION ALL sets only the
// first bit.
constexpr flag_bit UNIONS[] = {{"supportsUnion", SQL_U_UNION}, {"supportsUnionAll", SQL_U_UNION_ALL}, {nullptr, 0}};


// Comes from the connection handle itself, so it needs no Java call.
SQLRETURN data_source_name(ctx &c, const rule &, info_answer &out) {
  out.text = c.dbc->dsn;
  return SQL_SUCCESS;
}

// The driver keeps cursor names of up to CURSOR_NAME_LEN - 1 bytes and cuts
// longer ones, whatever the JDBC driver allows.
SQLRETURN max_cursor_name_len(ctx &c, const rule &, info_answer &out) {
  SQLINTEGER v = 0;
  const SQLRETURN rc = read_int(c, "getMaxCursorNameLength", v);
  if (rc != SQL_SUCCESS) return rc;
  constexpr SQLINTEGER KEPT = CURSOR_NAME_LEN - 1;
  // JDBC's 0 means no limit or an unknown one, so it gets the driver's own limit, as does anything
  // longer. If KEPT were 17, then 0 and 30 would both give 17, while 10 would stay 10.
  out.number = static_cast<SQLULEN>(v <= 0 || v > KEPT ? KEPT : v);
  return SQL_SUCCESS;
}

// The handle's address travels as a plain number in the answer. The caller gets no ownership with
// it.
SQLRETURN driver_hdbc(ctx &c, const rule &, info_answer &out) {
  out.number = reinterpret_cast<SQLULEN>(c.dbc);
  return SQL_SUCCESS;
}
// The environment is reached through the connection, which must therefore have its env pointer
// set.
SQLRETURN driver_henv(ctx &c, const rule &, info_answer &out) {
  out.number = reinterpret_cast<SQLULEN>(c.dbc->env);
  return SQL_SUCCESS;
}
// SQL_DRIVER_HSTMT and SQL_DRIVER_HDESC: the handle given is the driver's own.
SQLRETURN handed_in(ctx &c, const rule &, info_answer &out) {
  // driver_get_info stores its input argument in the context, and this worker returns it
  // unchanged.
  out.number = c.input;
  return SQL_SUCCESS;
}
// If the loader cannot name the library, the answer is 0 and the call still succeeds.
SQLRETURN driver_hlib(ctx &, const rule &, info_answer &out) {
  out.number = library_handle();
  return SQL_SUCCESS;
}
// Creating and dropping schemas share this worker, so the two InfoTypes cannot disagree. It
// depends on the connection's setting and does not ask the database.
SQLRETURN schema_option(ctx &c, const rule &, info_answer &out) {
  out.number = c.dbc->with_schema ? 1 : 0;
  return SQL_SUCCESS;
}

// Each entry joins an InfoType to the kind of its answer, the worker that finds it and, where one
// is needed, the JDBC method to ask. Order has no effect, since driver_get_info searches by type
// and info_types sorts its own copy. The wide character conversions ask about the matching narrow
// type, so SQL_CONVERT_WCHAR gives the answer for SQL_CHAR.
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
    custom(SQL_CURSOR_COMMIT_BEHAVIOR, K::U16,
           [](ctx &c, const rule &, info_answer &out) {
             // A lambda without captures converts to a plain function pointer, so a constexpr rule
             // can hold it while it supplies the commit pair of names.
             return cursor_behavior(c, "supportsOpenCursorsAcrossCommit", "supportsOpenStatementsAcrossCommit", out);
           }),
    custom(SQL_CURSOR_ROLLBACK_BEHAVIOR, K::U16,
           [](ctx &c, const rule &, info_answer &out) {
             // The same worker as for commit, asked about rollback. JDBC reports the two
             // separately and they may differ.
             return cursor_behavior(c, "supportsOpenCursorsAcrossRollback", "supportsOpenStatementsAcrossRollback",
                                    out);
           }),
    yn(SQL_DATA_SOURCE_READ_ONLY, "isReadOnly"),
    custom(SQL_DEFAULT_TXN_ISOLATION, K::U32, default_txn_isolation),
    yn(SQL_EXPRESSIONS_IN_ORDERBY, "supportsExpressionsInOrderBy"),
    custom(SQL_IDENTIFIER_CASE, K::U16,
           [](ctx &c, const rule &, info_answer &out) {
             // These methods describe identifiers written without quotes; the quoted ones have
             // their own rule further down.
             return identifier_case(c, "supportsMixedCaseIdentifiers", "storesLowerCaseIdentifiers",
                                    "storesUpperCaseIdentifiers", out);
           }),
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
    {SQL_CONVERT_FUNCTIONS, K::U32, choose<SQL_FN_CVT_CONVERT, 0>, "supportsConvert"},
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
    custom(SQL_QUOTED_IDENTIFIER_CASE, K::U16,
           [](ctx &c, const rule &, info_answer &out) {
             // Quoted names often keep their case where unquoted ones are folded, so the three
             // quoted variants are asked.
             return identifier_case(c, "supportsMixedCaseQuotedIdentifiers", "storesLowerCaseQuotedIdentifiers",
                                    "storesUpperCaseQuotedIdentifiers", out);
           }),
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
    custom(SQL_TIMEDATE_ADD_INTERVALS, K::U32,
           [](ctx &c, const rule &, info_answer &out) { return interval_mask(c, SQL_FN_TD_TIMESTAMPADD, out); }),
    custom(SQL_TIMEDATE_DIFF_INTERVALS, K::U32,
           [](ctx &c, const rule &, info_answer &out) { return interval_mask(c, SQL_FN_TD_TIMESTAMPDIFF, out); }),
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
    fixed32(SQL_PARAM_ARRAY_SELECTS, SQL_PAS_NO_BATCH),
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
    literal(SQL_DESCRIBE_PARAMETER, "N"),
    yn(SQL_CATALOG_NAME, "supportsCatalogsInDataManipulation"),
    literal(SQL_COLLATION_SEQ, "ISO 8859-1"),
    int16(SQL_MAX_IDENTIFIER_LEN, "getMaxColumnNameLength"),
    fixed32(SQL_ASYNC_MODE, SQL_AM_NONE),
    fixed32(SQL_MAX_ASYNC_CONCURRENT_STATEMENTS, 0),
};

// Compares every pair of entries at compile time. driver_get_info stops at the first match, so a
// second rule for the same number would otherwise be ignored without notice. Two differently named
// constants with equal values are caught as well.
static_assert([] {
  for (size_t i = 0; i < std::size(RULES); ++i)
    for (size_t j = i + 1; j < std::size(RULES); ++j)
      if (RULES[i].type == RULES[j].type) return false;
  return true;
}(), "one rule per InfoType");

}  // namespace

// Finds the rule for the InfoType, runs its worker on a fresh context and hands over the answer.
// The caller's out changes only on success.
SQLRETURN driver_get_info(JNIEnv *env, dbc_handle *dbc, SQLUSMALLINT info_type, SQLULEN input, info_answer &out) {
  // Without a connection there is nowhere to post a record, so the return code alone reports the
  // problem.
  if (!dbc) return SQL_INVALID_HANDLE;
  // The older number has to be replaced before the search, which would otherwise end in HY096.
  if (info_type == OJ_CAPABILITIES_ODBC2) info_type = SQL_OJ_CAPABILITIES;
  const auto found = std::find_if(std::begin(RULES), std::end(RULES),
                                  [info_type](const rule &r) { return r.type == info_type; });
  if (found == std::end(RULES)) {
    post_table_error(dbc, ERR_HY096);
    return SQL_ERROR;
  }
  ctx c{env, dbc, input};
  info_answer a;
  // The kind is set from the table before the worker runs, so workers fill in just the number or
  // the text and the caller knows which of them to read.
  a.kind = found->kind;
  const SQLRETURN rc = found->fn(c, *found, a);
  // The worker fills a local answer, so a failure halfway leaves nothing partial in out.
  if (rc == SQL_SUCCESS) out = std::move(a);
  return rc;
}

// Derives the list from RULES, so a new rule shows up here by itself, in ascending order.
const SQLUSMALLINT *info_types(size_t *count) {
  // Built once, on the first call, with the thread-safe initialisation C++ gives local statics.
  // The vector is not changed afterwards, so the returned pointer stays valid until the program
  // exits and must not be freed.
  static const std::vector<SQLUSMALLINT> types = [] {
    std::vector<SQLUSMALLINT> v;
    for (const rule &r : RULES) v.push_back(r.type);
    std::sort(v.begin(), v.end());
    return v;
  }();
  // A caller that does not need the length may pass null, but the array has no end marker to stop
  // at.
  if (count) *count = types.size();
  return types.data();
}
