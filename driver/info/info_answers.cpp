// The answers that take more than one question, or the connection's own
// state, for the information worker's table.
#include "info/info_rules.h"

#include "base/diag.h"
#include "connection/metadata.h"
#include "sql/sql_tokens.h"

#include <dlfcn.h>

#include <vector>

namespace info_detail {

namespace {

// The driver's own library, as the loader knows it.
SQLULEN library_handle() {
  Dl_info where{};
  if (!dladdr(reinterpret_cast<void *>(&library_handle), &where) || !where.dli_fname) return 0;
  void *h = dlopen(where.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
  if (!h) return 0;
  dlclose(h);  // drops the reference dlopen added; the library stays loaded
  return reinterpret_cast<SQLULEN>(h);
}

// What a commit or rollback leaves: cursors open (PRESERVE); statements
// prepared but their cursors closed (CLOSE); or nothing (DELETE), which makes
// a driver manager throw away every prepared statement of the connection.
SQLRETURN cursor_behavior(ctx &c, const char *cursors, const char *statements, info_answer &out) {
  asker ask{c};
  const SQLULEN v = ask(cursors) ? SQL_CB_PRESERVE : ask(statements) ? SQL_CB_CLOSE : SQL_CB_DELETE;
  if (ask.rc == SQL_SUCCESS) out.number = v;
  return ask.rc;
}

SQLRETURN case_rule(ctx &c, const char *mixed, const char *lower, const char *upper, info_answer &out) {
  asker ask{c};
  const SQLULEN v = ask(mixed)   ? SQL_IC_SENSITIVE
                    : ask(lower) ? SQL_IC_LOWER
                    : ask(upper) ? SQL_IC_UPPER
                                 : SQL_IC_MIXED;
  if (ask.rc == SQL_SUCCESS) out.number = v;
  return ask.rc;
}

SQLRETURN interval_mask(ctx &c, SQLUINTEGER fn_bit, info_answer &out) {
  std::string list;
  const SQLRETURN rc = read_text(c, "getTimeDateFunctions", list);
  if (rc != SQL_SUCCESS) return rc;
  const bool named = get_functions(timedate_functions.entries, timedate_functions.count, list.c_str()) & fn_bit;
  // every interval from SQL_FN_TSI_FRAC_SECOND to SQL_FN_TSI_YEAR
  out.number = runnable_functions(c, fn_bit == SQL_FN_TD_TIMESTAMPADD ? SQL_TIMEDATE_ADD_INTERVALS
                                                                      : SQL_TIMEDATE_DIFF_INTERVALS,
                                  named ? 511 : 0);
  return SQL_SUCCESS;
}

// Escape functions a JDBC driver names in DatabaseMetaData (or, for
// CONVERT, answers supportsConvert for) but cannot run as an ODBC
// application writes them, by the database's product name: they are not
// advertised. Each was found by running every advertised function through
// the driver (tests/odbc/escape_functions_test.cpp).
struct unrunnable {
  sql_dialect product;
  SQLUSMALLINT info_type;
  SQLUINTEGER bits;
};
constexpr unrunnable UNRUNNABLE[] = {
    // H2 passes {fn CONVERT(x, SQL_INTEGER)} on untranslated, and its own
    // CONVERT takes SQL type names, not ODBC's SQL_ constants.
    {sql_dialect::h2, SQL_CONVERT_FUNCTIONS, SQL_FN_CVT_CONVERT},
    // pgjdbc's TIMESTAMPADD refuses SQL_TSI_FRAC_SECOND ("not yet implemented").
    {sql_dialect::postgresql, SQL_TIMEDATE_ADD_INTERVALS, SQL_FN_TSI_FRAC_SECOND},
    // MariaDB's and MySQL's drivers pass SQL_TSI_FRAC_SECOND on as
    // FRAC_SECOND, a unit the servers no longer know (theirs is MICROSECOND).
    {sql_dialect::mysql, SQL_TIMEDATE_ADD_INTERVALS, SQL_FN_TSI_FRAC_SECOND},
    {sql_dialect::mysql, SQL_TIMEDATE_DIFF_INTERVALS, SQL_FN_TSI_FRAC_SECOND},
};

}  // namespace

SQLUINTEGER runnable_functions(ctx &c, SQLUSMALLINT info_type, SQLUINTEGER mask) {
  const sql_dialect product = sql_dialect_of_product(c.dbc ? c.dbc->dbms_name : nullptr);
  for (const unrunnable &u : UNRUNNABLE)
    if (u.product == product && u.info_type == info_type) mask &= ~u.bits;
  return mask;
}

SQLRETURN convert_functions(ctx &c, const rule &, info_answer &out) {
  bool v = false;
  const SQLRETURN rc = read_flag(c, "supportsConvert", v);
  if (rc == SQL_SUCCESS) out.number = runnable_functions(c, SQL_CONVERT_FUNCTIONS, v ? SQL_FN_CVT_CONVERT : 0);
  return rc;
}

SQLRETURN max_concurrent_activities(ctx &c, const rule &, info_answer &out) {
  SQLINTEGER v = 0;
  const SQLRETURN rc = read_int(c, "getMaxStatements", v);
  if (rc != SQL_SUCCESS) return rc;
  if (v < 0 || v > 10000) v = 0;
  if (v == 0 && c.dbc->single_stmt) v = 1;
  out.number = static_cast<SQLULEN>(v);
  return SQL_SUCCESS;
}

SQLRETURN sql_conformance_odbc(ctx &c, const rule &, info_answer &out) {
  asker ask{c};
  SQLULEN v = ask("supportsExtendedSQLGrammar") ? SQL_OSC_EXTENDED
              : ask("supportsCoreSQLGrammar")   ? SQL_OSC_CORE
                                                : (ask("supportsMinimumSQLGrammar"), SQL_OSC_MINIMUM);
  if (ask.rc == SQL_SUCCESS) out.number = v;
  return ask.rc;
}

// The current catalog; no connection, or a Java exception, gives "".
SQLRETURN database_name(ctx &c, const rule &, info_answer &out) {
  out.text.clear();
  if (!c.env || !c.dbc->jconnection) return SQL_SUCCESS;
  std::vector<char> buf(4096, '\0');
  const int before = c.dbc->header.diagnostic_count;
  if (slv_dmd_getCatalog(c.env, c.dbc, buf.data(), buf.size()) == SQL_SUCCESS) {
    out.text = buf.data();
  } else if (c.dbc->header.diagnostic_count > before) {
    // The exception is discarded: the call's own records go.
    reset_errors(c.env, c.dbc);
  }
  return SQL_SUCCESS;
}

SQLRETURN yes_no_inverse(ctx &c, const rule &r, info_answer &out) {
  bool v = false;
  const SQLRETURN rc = read_flag(c, r.method, v);
  if (rc == SQL_SUCCESS) out.text = v ? "N" : "Y";
  return rc;
}

SQLRETURN outer_joins(ctx &c, const rule &, info_answer &out) {
  asker ask{c};
  const char *v = !ask("supportsOuterJoins") ? "N" : ask("supportsFullOuterJoins") ? "F" : "Y";
  if (ask.rc == SQL_SUCCESS) out.text = v;
  return ask.rc;
}

SQLRETURN oj_capabilities(ctx &c, const rule &, info_answer &out) {
  asker ask{c};
  const SQLULEN v = !ask("supportsOuterJoins") ? 0 : ask("supportsFullOuterJoins") ? 127 : 3;
  if (ask.rc == SQL_SUCCESS) out.number = v;
  return ask.rc;
}

SQLRETURN schema_term(ctx &c, const rule &, info_answer &out) {
  if (!c.dbc->with_schema) {
    out.text = "schema";
    return SQL_SUCCESS;
  }
  return read_text(c, "getSchemaTerm", out.text);
}

// Each failing question counts as false: its exception and records are dropped.
SQLRETURN txn_capable(ctx &c, const rule &, info_answer &out) {
  if (!is_open(c)) return SQL_ERROR;
  auto ask = [&c](const char *method) {
    bool v = false;
    if (read_flag(c, method, v) == SQL_SUCCESS) return v;
    reset_errors(c.env, c.dbc);
    return false;
  };
  out.number = !ask("supportsTransactions")                         ? SQL_TC_NONE
               : ask("supportsDataManipulationTransactionsOnly")    ? SQL_TC_DML
               : ask("dataDefinitionCausesTransactionCommit")       ? SQL_TC_DDL_COMMIT
               : ask("dataDefinitionIgnoredInTransactions")         ? SQL_TC_DDL_IGNORE
                                                                    : SQL_TC_ALL;
  return SQL_SUCCESS;
}

SQLRETURN txn_isolation_option(ctx &c, const rule &, info_answer &out) {
  SQLULEN mask = 0;
  for (int level : {SQL_TXN_READ_UNCOMMITTED, SQL_TXN_READ_COMMITTED, SQL_TXN_REPEATABLE_READ, SQL_TXN_SERIALIZABLE}) {
    bool v = false;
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
  if (rc == SQL_SUCCESS) out.number = v < 0 ? 0 : static_cast<SQLULEN>(v);
  return rc;
}

SQLRETURN correlation_name(ctx &c, const rule &, info_answer &out) {
  asker ask{c};
  SQLULEN v = !ask("supportsTableCorrelationNames")               ? SQL_CN_NONE
              : ask("supportsDifferentTableCorrelationNames")     ? SQL_CN_DIFFERENT
                                                                  : SQL_CN_ANY;
  if (ask.rc != SQL_SUCCESS) return ask.rc;
  if (v == SQL_CN_NONE && c.dbc->clean_metadata) v = SQL_CN_ANY;
  out.number = v;
  return SQL_SUCCESS;
}

SQLRETURN null_collation(ctx &c, const rule &, info_answer &out) {
  asker ask{c};
  const SQLULEN v = ask("nullsAreSortedHigh")    ? SQL_NC_HIGH
                    : ask("nullsAreSortedLow")   ? SQL_NC_LOW
                    : ask("nullsAreSortedAtEnd") ? SQL_NC_END
                                                 : SQL_NC_START;
  if (ask.rc == SQL_SUCCESS) out.number = v;
  return ask.rc;
}

SQLRETURN alter_table(ctx &c, const rule &, info_answer &out) {
  asker ask{c};
  SQLULEN v = 0;
  if (ask("supportsAlterTableWithAddColumn")) v |= 0x69;
  if (ask("supportsAlterTableWithDropColumn")) v |= 0xE02;
  if (ask.rc == SQL_SUCCESS) out.number = v;
  return ask.rc;
}

SQLRETURN group_by(ctx &c, const rule &, info_answer &out) {
  asker ask{c};
  const SQLULEN v = !ask("supportsGroupBy")               ? SQL_GB_NOT_SUPPORTED
                    : ask("supportsGroupByUnrelated")     ? SQL_GB_NO_RELATION
                    : ask("supportsGroupByBeyondSelect")  ? SQL_GB_GROUP_BY_CONTAINS_SELECT
                                                          : SQL_GB_GROUP_BY_EQUALS_SELECT;
  if (ask.rc == SQL_SUCCESS) out.number = v;
  return ask.rc;
}

SQLRETURN sql_conformance(ctx &c, const rule &, info_answer &out) {
  asker ask{c};
  const SQLULEN v = ask("supportsANSI92FullSQL")           ? SQL_SC_SQL92_FULL
                    : ask("supportsANSI92IntermediateSQL") ? SQL_SC_SQL92_INTERMEDIATE
                    : ask("supportsANSI92EntryLevelSQL")   ? SQL_SC_SQL92_ENTRY
                                                           : 0;
  if (ask.rc == SQL_SUCCESS) out.number = v;
  return ask.rc;
}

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
  out.number = static_cast<SQLULEN>(v <= 0 || v > KEPT ? KEPT : v);
  return SQL_SUCCESS;
}

SQLRETURN driver_hdbc(ctx &c, const rule &, info_answer &out) {
  out.number = reinterpret_cast<SQLULEN>(c.dbc);
  return SQL_SUCCESS;
}
SQLRETURN driver_henv(ctx &c, const rule &, info_answer &out) {
  out.number = reinterpret_cast<SQLULEN>(c.dbc->env);
  return SQL_SUCCESS;
}
// SQL_DRIVER_HSTMT and SQL_DRIVER_HDESC: the handle given is the driver's own.
SQLRETURN handed_in(ctx &c, const rule &, info_answer &out) {
  out.number = c.input;
  return SQL_SUCCESS;
}
SQLRETURN driver_hlib(ctx &, const rule &, info_answer &out) {
  out.number = library_handle();
  return SQL_SUCCESS;
}
SQLRETURN schema_option(ctx &c, const rule &, info_answer &out) {
  out.number = c.dbc->with_schema ? 1 : 0;
  return SQL_SUCCESS;
}

SQLRETURN cursor_commit_behavior(ctx &c, const rule &, info_answer &out) {
  return cursor_behavior(c, "supportsOpenCursorsAcrossCommit", "supportsOpenStatementsAcrossCommit", out);
}

SQLRETURN cursor_rollback_behavior(ctx &c, const rule &, info_answer &out) {
  return cursor_behavior(c, "supportsOpenCursorsAcrossRollback", "supportsOpenStatementsAcrossRollback", out);
}

SQLRETURN identifier_case(ctx &c, const rule &, info_answer &out) {
  return case_rule(c, "supportsMixedCaseIdentifiers", "storesLowerCaseIdentifiers", "storesUpperCaseIdentifiers",
                   out);
}

SQLRETURN quoted_identifier_case(ctx &c, const rule &, info_answer &out) {
  return case_rule(c, "supportsMixedCaseQuotedIdentifiers", "storesLowerCaseQuotedIdentifiers",
                   "storesUpperCaseQuotedIdentifiers", out);
}

SQLRETURN timedate_add_intervals(ctx &c, const rule &, info_answer &out) {
  return interval_mask(c, SQL_FN_TD_TIMESTAMPADD, out);
}

SQLRETURN timedate_diff_intervals(ctx &c, const rule &, info_answer &out) {
  return interval_mask(c, SQL_FN_TD_TIMESTAMPDIFF, out);
}

}  // namespace info_detail
