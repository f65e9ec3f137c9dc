// Counting and describing results before or without execution: the
// prepared statement's metadata, the child statement that runs the query
// rewritten to return no rows, parameter metadata, and the widening of
// catalog results from a template.
#include "statement/describe.h"

#include "base/diag.h"
#include "statement/describe_java.h"
#include "descriptor/descriptors.h"
#include "statement/execute.h"
#include "statement/execute_written.h"
#include "statement/statement.h"
#include "java/exceptions.h"
#include "java/jni_ref.h"
#include "java/methods.h"
#include "sql/escape_sql.h"
#include "sql/no_rows.h"

#include <cstring>
#include <string_view>
#include <string>
#include <utility>

child_stmt_allocator describe_child_allocator = nullptr;

namespace {

using namespace describe_java;

// Runs `text` on a child statement of `stmt` and takes over the child's
// description and result.
SQLRETURN describe_through_child(JNIEnv *env, stmt_handle *stmt, const char *text) {
  if (!describe_child_allocator) {
    stmt->ird->count = -1;
    return SQL_SUCCESS;
  }
  stmt_handle *child = nullptr;
  SQLRETURN rc = describe_child_allocator(stmt->dbc, &child);
  if (!SQL_SUCCEEDED(rc)) return rc;
  if (!child) {
    post_state_error(stmt, "HY000", "General error: no statement to describe the result with");
    return SQL_ERROR;
  }
  stmt->child_stmt = child;
  // A child that failed hands its records to the statement and goes: the
  // next question about the columns asks again instead of finding a child
  // that described nothing.
  auto failed = [&](SQLRETURN code) {
    held_records held = hold_records_after(child, 0);
    restore_records(stmt, held);
    drop_child_stmt(env, stmt);
    stmt->ird->count = -1;
    return code == SQL_NO_DATA || code == SQL_NEED_DATA ? SQL_ERROR : code;
  };
  rc = driver_prepare(env, child, text, 1);
  if (!SQL_SUCCEEDED(rc)) return failed(rc);
  rc = driver_execute(env, child, stmt);
  if (!SQL_SUCCEEDED(rc)) return failed(rc);
  // The statement's IRD takes the child's records; each descriptor keeps
  // its own header (status array, rows-processed pointer, array size).
  desc_handle *mine = stmt->ird, *theirs = child->ird;
  std::swap(mine->records, theirs->records);
  std::swap(mine->count, theirs->count);
  std::swap(mine->capacity, theirs->capacity);
  ++mine->records_epoch;
  ++theirs->records_epoch;
  drop_global(env, stmt->jresultset);
  drop_global(env, stmt->jrsmeta);
  stmt->jresultset = std::exchange(child->jresultset, nullptr);
  stmt->jrsmeta = std::exchange(child->jrsmeta, nullptr);
  stmt->kept_ird_only = std::exchange(child->kept_ird_only, 0);
  stmt->result_described = 1;
  return rc;
}

// Widening step of the catalog results (the IRD is described).
SQLRETURN widen(stmt_handle *stmt, int columns, const desc_record *templ) {
  desc_handle *ird = stmt->ird;
  int n = ird->count < 0 ? 0 : ird->count;
  if (!templ || columns <= 0) return SQL_SUCCESS;
  if (n < columns) {
    if (!desc_grow_exact(ird, columns)) {
      post_table_error(stmt, ERR_HY001);
      return SQL_ERROR;
    }
    for (int i = n + 1; i <= columns; i++) {
      desc_record &r = ird->records[i];
      unsigned char *buf = r.value_buffer;
      SQLLEN cap = r.value_capacity;
      r = templ[i];
      r.value_buffer = buf;
      r.value_capacity = cap;
      r.value_length = SQL_NULL_DATA;
      r.value_offset = 0;
      complete_catalog_column(stmt, &r, i);
      r.synthetic = 1;
    }
  }
  for (int i = 1; i <= columns; i++) {
    desc_record &r = ird->records[i];
    memcpy(r.name, templ[i].name, sizeof r.name);
    r.name[sizeof r.name - 1] = '\0';
    memcpy(r.base_column_name, r.name, sizeof r.name);
    memcpy(r.label, r.name, sizeof r.name);
    r.concise_type = templ[i].concise_type;
    desc_point_at_cache(&r);
  }
  return SQL_SUCCESS;
}

}  // namespace

SQLRETURN driver_NumResultCols(JNIEnv *env, stmt_handle *stmt) {
  desc_handle *ird = stmt->ird;
  if (ird->count == 0) return SQL_SUCCESS;
  // A catalog call whose JDBC method returned no result set: the empty
  // result of its template columns (SQLSpecialColumns has 8, SQLStatistics
  // 13).
  if (!stmt->jresultset && stmt->result_kind == RESULT_CATALOG) {
    if (stmt->current_api == SQL_API_SQLSPECIALCOLUMNS) ird->count = 8;
    if (stmt->current_api == SQL_API_SQLSTATISTICS) ird->count = 13;
    return SQL_SUCCESS;
  }
  if (stmt->jrsmeta || (stmt->kept_ird_only && ird->count >= 0)) {
    if (ird->count == -1) {
      jmethodID m = java_method(env, JM_getColumnCount_void);
      if (!m) return java_failed(env, stmt);
      jint n = env->CallIntMethod(stmt->jrsmeta, m);
      if (pending(env)) return java_failed(env, stmt);
      ird->count = static_cast<SQLSMALLINT>(n < 0 ? -1 : n > DESC_MAX_RECORD ? DESC_MAX_RECORD : n);
    }
    return SQL_SUCCESS;
  }
  if (!stmt->sql_text) {
    ird->count = -1;
    return SQL_SUCCESS;
  }
  if (stmt->child_stmt) return SQL_SUCCESS;

  // Before execution: the prepared statement's own metadata first.
  if (is_instance(env, stmt->jstmt, JC_PreparedStatement)) {
    jmethodID m = java_method(env, JM_mid_ps_getMetaData);
    if (m) {
      LocalRef<jobject> meta(env, env->CallObjectMethod(stmt->jstmt, m));
      if (!pending(env) && meta) {
        if (!keep_global(env, stmt->jrsmeta, meta.get())) return java_failed(env, stmt);
        if (my_describe_result(env, stmt, 1) == SQL_SUCCESS) return SQL_SUCCESS;
        drop_global(env, stmt->jrsmeta);
      }
    }
    clear_java_exception(env);
  }
  // Then the query rewritten to return no rows, on a child statement. The
  // rewrite works on a copy: the statement still runs its own text.
  std::string text = stmt->sql_text;
  if (no_rows_rewrite(text, sql_dialect_of(stmt->dbc)) != 0) {
    ird->count = 0;
    return SQL_SUCCESS;
  }
  return describe_through_child(env, stmt, text.c_str());
}

SQLRETURN driver_NumParams(JNIEnv *env, stmt_handle *stmt) {
  desc_handle *ipd = stmt->ipd;
  if (!stmt->jresultset && stmt->current_api == SQL_API_SQLSPECIALCOLUMNS) {
    ipd->count = 0;
    return SQL_SUCCESS;
  }
  if (stmt->jpsmeta) return SQL_SUCCESS;
  if (!stmt->sql_text) {
    ipd->count = -1;
    return SQL_SUCCESS;
  }
  return get_psmeta(env, stmt) == SQL_SUCCESS ? SQL_SUCCESS : SQL_ERROR;
}

SQLRETURN describe_results_ex(JNIEnv *env, stmt_handle *stmt, int columns, const desc_record *templ) {
  SQLRETURN rc = my_describe_result(env, stmt, 0);
  if (!SQL_SUCCEEDED(rc)) return rc;
  SQLRETURN w = widen(stmt, columns, templ);
  return w == SQL_SUCCESS ? rc : w;
}

SQLRETURN expand_results_ex(stmt_handle *stmt, int columns, const desc_record *templ) {
  return widen(stmt, columns, templ);
}

SQLRETURN get_rsmeta(JNIEnv *env, stmt_handle *stmt) {
  jmethodID m = is_instance(env, stmt->jstmt, JC_PreparedStatement) ? java_method(env, JM_mid_ps_getMetaData)
                                                                     : nullptr;
  LocalRef<jobject> meta(env, m ? env->CallObjectMethod(stmt->jstmt, m) : nullptr);
  if (!meta) {
    clear_java_exception(env);
    post_state_error(stmt, "HY000", "General error: the statement cannot describe its result");
    return SQL_ERROR;
  }
  if (!keep_global(env, stmt->jrsmeta, meta.get())) return java_failed(env, stmt);
  return my_describe_result(env, stmt, 1);
}

namespace {

// True when the call's failure says the JDBC driver
// has no parameter metadata at all (rather than that this statement
// failed): anything but an SQLException (an UnsupportedOperationException,
// the AbstractMethodError of a driver older than the interface), an
// SQLFeatureNotSupportedException, or the states 0A000, HYC00 and IM001.
// An SQLException about the statement (a syntax error the server found)
// keeps its own records.
bool lacks_parameter_metadata(JNIEnv *env) {
  jobject e = call_failure();
  if (!e) return false;
  jclass sql = java_class(env, JC_SQLException), unsupported = java_class(env, JC_SQLFeatureNotSupportedException);
  if (!sql || !unsupported) {
    clear_java_exception(env);
    return false;
  }
  if (!env->IsInstanceOf(e, sql) || env->IsInstanceOf(e, unsupported)) return true;
  java_problem p;
  read_java_problem(env, e, false, p);
  return p.sqlstate == "0A000" || p.sqlstate == "HYC00" || p.sqlstate == "IM001";
}

}  // namespace

namespace {

// Every record posted since `before` is a refusal of the metadata call
// (0A000, HYC00, IM001, or a general error of a call that is no
// SQLException), not a failure of the statement itself.
bool refused_since(stmt_handle *stmt, int before) {
  const int now = stmt->header.diagnostic_count;
  if (now <= before) return false;
  for (int i = before + 1; i <= now; ++i) {
    const diag_record *r = diag_find(stmt, i);
    if (!r) return false;
    const std::string_view s(r->sqlstate);
    if (s != "0A000" && s != "HYC00" && s != "IM001" && s != "HY000") return false;
  }
  return true;
}

// The parameters a JDBC driver would not describe (MariaDB Connector/J
// refuses getParameterTypeName with 0A000): as many as the text has
// markers, of unknown types, which SQLDescribeParam gives as VARCHAR of no
// known size, as a driver that cannot tell does. The refusal's records
// are taken back: the statement itself did not fail.
SQLRETURN params_from_text(stmt_handle *stmt, int before) {
  diag_truncate(stmt, before);
  size_t markers = 0;
  translate_sql(stmt->sql_text ? stmt->sql_text : "", sql_options_of(stmt->dbc), &markers);
  const int count = markers > DESC_MAX_RECORD ? DESC_MAX_RECORD : static_cast<int>(markers);
  desc_handle *ipd = stmt->ipd;
  if (!desc_reset_records(ipd, count)) {
    post_table_error(stmt, ERR_HY001);
    return SQL_ERROR;
  }
  for (int i = 1; i <= count; ++i) {
    desc_record *r = desc_rec(ipd, i);
    if (!r) continue;
    r->concise_type = r->type = SQL_VARCHAR;
    r->length = 0;
    r->octet_length = 0;
    r->precision = 0;
    r->scale = 0;
    r->nullable = SQL_NULLABLE_UNKNOWN;
  }
  return SQL_SUCCESS;
}

}  // namespace

SQLRETURN get_psmeta(JNIEnv *env, stmt_handle *stmt) {
  jmethodID m = is_instance(env, stmt->jstmt, JC_PreparedStatement)
                    ? java_method(env, JM_mid_getParameterMetaData) : nullptr;
  if (!m) {
    if (pending(env)) return java_failed(env, stmt);
    post_state_error(stmt, "HY000", "General error: the statement has no parameter metadata");
    return SQL_ERROR;
  }
  stmt->jpsmeta = env->CallObjectMethod(stmt->jstmt, m);
  if (pending(env)) {
    stmt->jpsmeta = nullptr;
    hasExceptionOccurred(env, stmt->dbc);
    if (!lacks_parameter_metadata(env)) return stmt_error(env, stmt, __FILE__, __LINE__);
    // The connection stops offering what its JDBC driver does not have;
    // this statement's parameters are what its text says.
    discard_stmt_error(env, stmt);
    __atomic_store_n(&stmt->dbc->has_param_metadata, 0, __ATOMIC_RELAXED);
    return params_from_text(stmt, stmt->header.diagnostic_count);
  }
  if (!stmt->jpsmeta) {
    post_state_error(stmt, "HY000", "General error: the statement has no parameter metadata");
    return SQL_ERROR;
  }
  const int before = stmt->header.diagnostic_count;
  const SQLRETURN rc = my_describe_result_param(env, stmt, 0);
  if (rc == SQL_SUCCESS) return rc;
  if (refused_since(stmt, before)) return params_from_text(stmt, before);
  // A failure about the statement keeps its records, and leaves no
  // half-read description: the next question asks JDBC again, and an
  // execution still sends a value for each of the text's markers.
  drop_global(env, stmt->jpsmeta);
  const SQLRETURN counted = params_from_text(stmt, stmt->header.diagnostic_count);
  return counted == SQL_SUCCESS ? rc : counted;
}

SQLRETURN get_rsmeta_behind_the_scene(JNIEnv *env, stmt_handle *stmt) {
  if (!stmt->sql_text) return SQL_ERROR;
  std::string text = stmt->sql_text;
  return describe_through_child(env, stmt, text.c_str());
}

SQLRETURN driver_describe(void) { return SQL_SUCCESS; }
SQLRETURN driver_describe_param(void) { return SQL_SUCCESS; }

