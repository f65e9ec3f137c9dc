// The rules the information worker answers by: one per InfoType, each a
// kind (width) and a handler with its arguments. Private to info*.cpp.
#pragma once

#include "info/info.h"
#include "info/info_tables.h"

namespace info_detail {

struct ctx {
  JNIEnv *env;
  dbc_handle *dbc;
  SQLULEN input;
};

struct flag_bit {
  const char *method;  // boolean DatabaseMetaData method; null ends a list
  SQLUINTEGER bit;
};

struct rule;
using handler = SQLRETURN (*)(ctx &, const rule &, info_answer &);

struct rule {
  SQLUSMALLINT type;
  info_answer::kind_t kind;
  handler fn;
  const char *method = nullptr;  // DatabaseMetaData method, or the fixed text
  SQLULEN value = 0;             // fixed value, upper bound or source SQL type
  const function_table *table = nullptr;
  const flag_bit *bits = nullptr;
};

// ---- reading DatabaseMetaData: each returns SQL_SUCCESS or the failing
// call's code with its records posted (08003 when the connection is not open).
bool is_open(ctx &c);
SQLRETURN read_flag(ctx &c, const char *method, bool &v);
SQLRETURN read_flag_arg(ctx &c, const char *method, int arg, bool &v);
SQLRETURN read_int(ctx &c, const char *method, SQLINTEGER &v);
SQLRETURN read_text(ctx &c, const char *method, std::string &v);

// Asks boolean methods in turn and remembers the first failure; after one,
// every further question answers false without calling Java.
struct asker {
  ctx &c;
  SQLRETURN rc = SQL_SUCCESS;
  bool operator()(const char *method) {
    bool v = false;
    if (rc == SQL_SUCCESS) rc = read_flag(c, method, v);
    return rc == SQL_SUCCESS && v;
  }
};

// ---- generic handlers
SQLRETURN h_fixed(ctx &, const rule &r, info_answer &out);
// "Y" while the connection offers parameter metadata (SQLDescribeParam).
SQLRETURN h_describe_parameter(ctx &c, const rule &r, info_answer &out);
SQLRETURN h_literal(ctx &, const rule &r, info_answer &out);
SQLRETURN h_yn(ctx &c, const rule &r, info_answer &out);
SQLRETURN h_text(ctx &c, const rule &r, info_answer &out);
SQLRETURN h_int(ctx &c, const rule &r, info_answer &out);  // clamped to [0, value]
SQLRETURN h_fn_mask(ctx &c, const rule &r, info_answer &out);
SQLRETURN h_convert(ctx &c, const rule &r, info_answer &out);
SQLRETURN h_bits(ctx &c, const rule &r, info_answer &out);  // value | the bits that hold

// ---- answers of their own (info_answers.cpp)
// The bits of a function mask (SQL_*_FUNCTIONS, SQL_TIMEDATE_*_INTERVALS)
// without those the connection's JDBC driver names but cannot run.
SQLUINTEGER runnable_functions(ctx &c, SQLUSMALLINT info_type, SQLUINTEGER mask);
SQLRETURN convert_functions(ctx &c, const rule &r, info_answer &out);
SQLRETURN max_concurrent_activities(ctx &c, const rule &r, info_answer &out);
SQLRETURN sql_conformance_odbc(ctx &c, const rule &r, info_answer &out);
SQLRETURN database_name(ctx &c, const rule &r, info_answer &out);
SQLRETURN yes_no_inverse(ctx &c, const rule &r, info_answer &out);
SQLRETURN outer_joins(ctx &c, const rule &r, info_answer &out);
SQLRETURN oj_capabilities(ctx &c, const rule &r, info_answer &out);
SQLRETURN schema_term(ctx &c, const rule &r, info_answer &out);
SQLRETURN txn_capable(ctx &c, const rule &r, info_answer &out);
SQLRETURN txn_isolation_option(ctx &c, const rule &r, info_answer &out);
SQLRETURN default_txn_isolation(ctx &c, const rule &r, info_answer &out);
SQLRETURN correlation_name(ctx &c, const rule &r, info_answer &out);
SQLRETURN null_collation(ctx &c, const rule &r, info_answer &out);
SQLRETURN alter_table(ctx &c, const rule &r, info_answer &out);
SQLRETURN group_by(ctx &c, const rule &r, info_answer &out);
SQLRETURN sql_conformance(ctx &c, const rule &r, info_answer &out);
SQLRETURN data_source_name(ctx &c, const rule &r, info_answer &out);
SQLRETURN max_cursor_name_len(ctx &c, const rule &r, info_answer &out);
SQLRETURN driver_hdbc(ctx &c, const rule &r, info_answer &out);
SQLRETURN driver_henv(ctx &c, const rule &r, info_answer &out);
SQLRETURN handed_in(ctx &c, const rule &r, info_answer &out);
SQLRETURN driver_hlib(ctx &c, const rule &r, info_answer &out);
SQLRETURN schema_option(ctx &c, const rule &r, info_answer &out);
SQLRETURN cursor_commit_behavior(ctx &c, const rule &r, info_answer &out);
SQLRETURN cursor_rollback_behavior(ctx &c, const rule &r, info_answer &out);
SQLRETURN identifier_case(ctx &c, const rule &r, info_answer &out);
SQLRETURN quoted_identifier_case(ctx &c, const rule &r, info_answer &out);
SQLRETURN timedate_add_intervals(ctx &c, const rule &r, info_answer &out);
SQLRETURN timedate_diff_intervals(ctx &c, const rule &r, info_answer &out);

// YES when the rule's boolean method says true, else NO.
template <SQLULEN YES, SQLULEN NO> SQLRETURN choose(ctx &c, const rule &r, info_answer &out) {
  bool v = false;
  const SQLRETURN rc = read_flag(c, r.method, v);
  if (rc == SQL_SUCCESS) out.number = v ? YES : NO;
  return rc;
}

constexpr SQLULEN MAX16 = 0xFFFF;
constexpr SQLULEN MAX32 = 0x7FFFFFFF;

constexpr rule fixed16(SQLUSMALLINT t, SQLULEN v) { return {t, info_answer::U16, h_fixed, nullptr, v}; }
constexpr rule fixed32(SQLUSMALLINT t, SQLULEN v) { return {t, info_answer::U32, h_fixed, nullptr, v}; }
constexpr rule literal(SQLUSMALLINT t, const char *text) { return {t, info_answer::TEXT, h_literal, text}; }
constexpr rule yn(SQLUSMALLINT t, const char *m) { return {t, info_answer::TEXT, h_yn, m}; }
constexpr rule text(SQLUSMALLINT t, const char *m) { return {t, info_answer::TEXT, h_text, m}; }
constexpr rule int16(SQLUSMALLINT t, const char *m, SQLULEN max = MAX16) {
  return {t, info_answer::U16, h_int, m, max};
}
constexpr rule int32(SQLUSMALLINT t, const char *m) { return {t, info_answer::U32, h_int, m, MAX32}; }
constexpr rule fn_mask(SQLUSMALLINT t, const char *m, const function_table &table) {
  return {t, info_answer::U32, h_fn_mask, m, 0, &table};
}
constexpr rule convert(SQLUSMALLINT t, int sql_type) {
  return {t, info_answer::U32, h_convert, nullptr, static_cast<SQLULEN>(static_cast<SQLLEN>(sql_type))};
}
constexpr rule bits(SQLUSMALLINT t, SQLULEN base, const flag_bit *list) {
  return {t, info_answer::U32, h_bits, nullptr, base, nullptr, list};
}
constexpr rule custom(SQLUSMALLINT t, info_answer::kind_t k, handler fn) { return {t, k, fn}; }

}  // namespace info_detail
