// Prepare, execute, the next result and cancel.
#include "statement/execute.h"

#include "base/diag.h"
#include "descriptor/descriptors.h"
#include "connection/connection.h"
#include "statement/describe.h"
#include "statement/execute_batch.h"
#include "statement/execute_written.h"
#include "statement/fetch.h"
#include "statement/fetch_size.h"
#include "statement/out_params.h"
#include "statement/parameters.h"
#include "statement/result_queue.h"
#include "statement/statement.h"
#include "statement/watchdog.h"
#include "java/exceptions.h"
#include "java/jni_ref.h"
#include "java/jstring.h"
#include "java/jvm.h"
#include "java/methods.h"
#include "java/param_writer.h"
#include "java/warnings.h"
#include "sql/escape_sql.h"
#include "sql/statement_kind.h"

#include <climits>
#include <thread>
#include <mutex>
#include <memory>
#include <condition_variable>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

// JDBC result-set types and concurrencies.
enum : jint {
  TYPE_FORWARD_ONLY = 1003,
  TYPE_SCROLL_INSENSITIVE = 1004,
  TYPE_SCROLL_SENSITIVE = 1005,
  CONCUR_READ_ONLY = 1007,
  CONCUR_UPDATABLE = 1008,
};

// A Java call left an exception (or a method was missing): the statement
// gets the records, SQL_ERROR.
SQLRETURN java_error(JNIEnv *env, stmt_handle *target) {
  if (hasExceptionOccurred(env, target->dbc)) return stmt_error(env, target, __FILE__, __LINE__);
  return post_stmt_error(target, "General error: a JDBC method the driver needs was not found", "HY000", 0,
                         __FILE__, __LINE__);
}

// True (with the exception kept as the call's failure) when the last Java
// call raised.
bool raised(JNIEnv *env, stmt_handle *stmt) { return hasExceptionOccurred(env, stmt->dbc) != 0; }

// JDBC takes the limits as int: larger values are the largest int.
jint as_jint(SQLULEN v) { return v > static_cast<SQLULEN>(INT_MAX) ? INT_MAX : static_cast<jint>(v); }

// True when the call's failure says a timeout the
// application set stopped the call: the network timeout (a socket timeout
// among the causes), or the query timeout: a java.sql.SQLTimeoutException,
// or the cancel state 57014 that PostgreSQL and H2 report for a statement
// their own timer stopped.
// True when a java.net.SocketTimeoutException is among the causes of
// `t`: the network timeout (SQL_ATTR_CONNECTION_TIMEOUT) fired.
bool network_timed_out(JNIEnv *env, jobject t) {
  jclass timeout = java_class(env, JC_SocketTimeoutException);
  jmethodID cause = java_method(env, JM_Throwable_getCause);
  if (!timeout || !cause) {
    clear_java_exception(env);
    return false;
  }
  LocalRef<jobject> cur(env, env->NewLocalRef(t));
  for (int depth = 0; cur && depth < 16; ++depth) {
    if (env->IsInstanceOf(cur.get(), timeout)) return true;
    jobject next = env->CallObjectMethod(cur.get(), cause);
    if (clear_java_exception(env)) return false;
    if (env->IsSameObject(next, cur.get())) {
      env->DeleteLocalRef(next);
      return false;
    }
    cur = LocalRef<jobject>(env, next);
  }
  return false;
}

bool timed_out(JNIEnv *env, stmt_handle *stmt) {
  jobject pending = call_failure();
  if (!pending) return false;
  if (stmt->dbc->connection_timeout > 0 && network_timed_out(env, pending)) {
    // The JDBC driver closes a connection whose socket timed out.
    __atomic_store_n(&stmt->dbc->connection_dead, SQLULEN(SQL_CD_TRUE), __ATOMIC_RELAXED);
    return true;
  }
  if (stmt->query_timeout == 0) return false;
  if (jclass c = java_class(env, JC_SQLTimeoutException); c && env->IsInstanceOf(pending, c)) return true;
  clear_java_exception(env);
  java_problem p;
  read_java_problem(env, pending, false, p);
  return p.sqlstate == "57014";
}

}  // namespace

// The execution's failure: HYT00 when the query timeout stopped it, else
// the exception's own records.
SQLRETURN execution_error(JNIEnv *env, stmt_handle *stmt) {
  if (__atomic_exchange_n(&stmt->cancel_requested, 0, __ATOMIC_ACQ_REL) && call_failure()) {
    // SQLCancel from another thread stopped the statement.
    java_problem p;
    read_java_problem(env, call_failure(), true, p);
    discard_stmt_error(env, stmt);
    std::string text = "Operation canceled";
    if (p.has_message) text += ": " + p.message;
    return post_stmt_error(stmt, text.c_str(), "HY008", p.native_error, __FILE__, __LINE__);
  }
  if (query_watchdog_fired(stmt)) {
    // The server did not answer even the JDBC driver's cancel: the
    // driver's own timer aborted the connection to end the call.
    discard_stmt_error(env, stmt);
    __atomic_store_n(&stmt->dbc->connection_dead, SQLULEN(SQL_CD_TRUE), __ATOMIC_RELAXED);
    const std::string text = "Timeout expired: the server did not answer within the query timeout of " +
                             std::to_string(stmt->query_timeout) +
                             " s, nor the cancel; the connection was aborted and is dead";
    return post_stmt_error(stmt, text.c_str(), "HYT00", 0, __FILE__, __LINE__);
  }
  if (!timed_out(env, stmt)) return stmt_error(env, stmt, __FILE__, __LINE__);
  java_problem p;
  read_java_problem(env, call_failure(), true, p);
  discard_stmt_error(env, stmt);
  std::string text = "Timeout expired";
  if (p.has_message) text += ": " + p.message;
  return post_stmt_error(stmt, text.c_str(), "HYT00", p.native_error, __FILE__, __LINE__);
}

namespace {

SQLRETURN no_result_set(stmt_handle *stmt) {
  return post_stmt_error(stmt, "General error: No Result Set available", "HY001", 0, __FILE__, __LINE__);
}

// Takes the current result set of the JDBC statement and describes it.
// The first result of a prepared statement's execution is checked against
// the description kept from its last execution (`first`).
SQLRETURN take_result_set(JNIEnv *env, stmt_handle *stmt, bool first) {
  stmt->result_described = 1;
  jmethodID get = mid_getResultSet(env, stmt);
  if (!get) return java_error(env, stmt);
  LocalRef<jobject> rs(env, env->CallObjectMethod(stmt->jstmt, get));
  if (raised(env, stmt)) return stmt_error(env, stmt, __FILE__, __LINE__);
  if (!rs) return no_result_set(stmt);
  if (!keep_global(env, stmt->jresultset, rs.get())) return java_error(env, stmt);
  stmt->row_count = -1;  // a result set has no update count
  if (first && stmt->is_prepared) return describe_prepared_result(env, stmt);
  return my_describe_result(env, stmt, 0);
}

// The JDBC update count into row_count; diagnostics go to `target`.
SQLRETURN take_update_count(JNIEnv *env, stmt_handle *stmt, stmt_handle *target) {
  if (stmt->ird) stmt->ird->count = 0;
  jmethodID get = mid_getUpdateCount(env, stmt);
  if (!get) return java_error(env, target);
  jint n = env->CallIntMethod(stmt->jstmt, get);
  if (raised(env, stmt)) return stmt_error(env, target, __FILE__, __LINE__);
  stmt->row_count = n;
  return SQL_SUCCESS;
}

// Makes the JDBC statement object for sql_text.
SQLRETURN create_jstmt(JNIEnv *env, stmt_handle *stmt, int prepare) {
  LocalRef<jstring> sql(env, new_java_string(env, stmt->sql_text));
  if (!sql) return java_error(env, stmt);
  jint type = TYPE_FORWARD_ONLY;
  if (stmt->cursor_type == SQL_CURSOR_STATIC) type = TYPE_SCROLL_INSENSITIVE;
  if (stmt->cursor_type == SQL_CURSOR_DYNAMIC) type = TYPE_SCROLL_SENSITIVE;
  const jint concurrency = stmt->concurrency == SQL_CONCUR_READ_ONLY ? CONCUR_READ_ONLY : CONCUR_UPDATABLE;
  const bool plain = type == TYPE_FORWARD_ONLY && concurrency == CONCUR_READ_ONLY;
  jobject conn = stmt->dbc->jconnection;
  if (!conn) return post_stmt_error(stmt, "Connection not open", "08003", 0, __FILE__, __LINE__);

  // The JDBC statement of the kind the text needs, with the cursor type and
  // concurrency the attributes ask for (`plain`: the JDBC defaults).
  auto make = [&](bool plain_kind, jint t, jint c, jobject &out) -> SQLRETURN {
    jmethodID m;
    if (stmt->is_call) {
      stmt->is_prepared = 1;
      m = plain_kind ? mid_CallStatement_sql(env, stmt) : mid_CallStatementEx_sql(env, stmt);
      if (!m) return java_error(env, stmt);
      out = plain_kind ? env->CallObjectMethod(conn, m, sql.get()) : env->CallObjectMethod(conn, m, sql.get(), t, c);
    } else if (prepare || (stmt->ipd && stmt->ipd->count > 0)) {
      stmt->is_prepared = 1;
      m = plain_kind ? mid_PrepareStatement_sql(env, stmt) : mid_PrepareStatementEx_sql(env, stmt);
      if (!m) return java_error(env, stmt);
      out = plain_kind ? env->CallObjectMethod(conn, m, sql.get()) : env->CallObjectMethod(conn, m, sql.get(), t, c);
    } else {
      stmt->is_prepared = 0;
      m = plain_kind ? mid_CreateStatement_sql(env, stmt) : mid_CreateStatementEx_sql(env, stmt);
      if (!m) return java_error(env, stmt);
      out = plain_kind ? env->CallObjectMethod(conn, m) : env->CallObjectMethod(conn, m, t, c);
    }
    return SQL_SUCCESS;
  };
  jobject made = nullptr;
  SQLRETURN made_rc = make(plain, type, concurrency, made);
  if (made_rc != SQL_SUCCESS) return made_rc;
  bool downgraded = false;
  if (!plain && env->ExceptionCheck()) {
    // A JDBC driver without scrollable or updatable cursors (SQLite's)
    // refuses the kind asked for: the statement gets the forward-only,
    // read-only cursor it offers, and the application is told (01S02).
    if (made) env->DeleteLocalRef(made);
    made = nullptr;
    env->ExceptionClear();
    made_rc = make(true, TYPE_FORWARD_ONLY, CONCUR_READ_ONLY, made);
    if (made_rc != SQL_SUCCESS) return made_rc;
    downgraded = !env->ExceptionCheck() && made;
  }
  LocalRef<jobject> obj(env, made);
  if (raised(env, stmt)) return stmt_error(env, stmt, __FILE__, __LINE__);
  if (!obj) return post_stmt_error(stmt, "General error: the JDBC driver made no statement", "HY000", 0,
                                   __FILE__, __LINE__);
  if (!keep_global(env, stmt->jstmt, obj.get())) return java_error(env, stmt);
  stmt->limits_set = 0;
  const SQLRETURN sized = apply_fetch_size(env, stmt);

  if (stmt->cursor_name[0] && stmt->cursor_name_set == 1) {
    LocalRef<jstring> name(env, new_java_string(env, stmt->cursor_name));
    jmethodID set = name ? mid_setCursorName(env, stmt) : nullptr;
    if (!set) return java_error(env, stmt);
    env->CallVoidMethod(stmt->jstmt, set, name.get());
    if (raised(env, stmt)) return stmt_error(env, stmt, __FILE__, __LINE__);
  }
  if (downgraded) {
    stmt->cursor_type = SQL_CURSOR_FORWARD_ONLY;
    stmt->concurrency = SQL_CONCUR_READ_ONLY;
    stmt->cursor_scrollable = SQL_NONSCROLLABLE;
    post_table_error(stmt, ERR_01S02, ORIGIN_ODBC3);
    return SQL_SUCCESS_WITH_INFO;
  }
  return sized;
}

// "{? = call f(...)}" (blanks around "?" and "=", "call" in any case):
// true with `out` the same call without the value, "{call f(...)}".
bool call_without_value(const char *sql, std::string &out) {
  auto blanks = [](const char *p) {
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
    return p;
  };
  const char *brace = blanks(sql);
  if (*brace != '{') return false;
  const char *q = blanks(brace + 1);
  if (*q != '?') return false;
  q = blanks(q + 1);
  if (*q != '=') return false;
  q = blanks(q + 1);
  if (strncasecmp(q, "call", 4) != 0) return false;
  out.assign(sql, static_cast<size_t>(brace + 1 - sql));
  out += q;
  return true;
}

// At the first execution of a prepared {? = call f(...)} whose parameter 1
// returns the value: a JDBC driver that has no such form (HSQLDB's refuses
// parameter 1 as an output) gets {call f(...)}, whose result's first column
// is the value (call_value_as_result).
SQLRETURN check_call_form(JNIEnv *env, stmt_handle *stmt) {
  if (stmt->call_form_checked) return SQL_SUCCESS;
  stmt->call_form_checked = 1;
  desc_record *first = stmt->apd && stmt->apd->count >= 1 ? desc_rec(stmt->apd, 1) : nullptr;
  std::string plain;
  if (!first || !is_output_parameter(*first) || !stmt->sql_text || !call_without_value(stmt->sql_text, plain))
    return SQL_SUCCESS;
  jmethodID reg = mid_registerOutParameter(env);
  if (!reg) return java_error(env, stmt);
  env->CallVoidMethod(stmt->jstmt, reg, 1, out_jdbc_type(parameter_sql_type(stmt, 1, *first)));
  if (!env->ExceptionCheck()) return SQL_SUCCESS;
  env->ExceptionClear();
  auto *text = static_cast<char *>(calloc(plain.size() + 20, 1));
  if (!text) {
    post_table_error(stmt, ERR_HY001);
    return SQL_ERROR;
  }
  memcpy(text, plain.data(), plain.size());
  if (driver_close_jstmt(env, stmt, false) == SQL_ERROR) {
    free(text);
    return SQL_ERROR;
  }
  free(stmt->sql_text);
  stmt->sql_text = text;
  stmt->text_locks_rows = sql_locks_rows(text, sql_dialect_of(stmt->dbc));
  stmt->call_value_as_result = 1;
  const SQLRETURN rc = create_jstmt(env, stmt, 1);
  return SQL_SUCCEEDED(rc) ? SQL_SUCCESS : rc;
}

// The row holding a function's value that call_value_as_result returns
// as a result: the current result set, moved onto its first row (null,
// with nothing pending, when there is none).
jobject call_value_row(JNIEnv *env, stmt_handle *stmt, bool has_result) {
  if (!has_result) return nullptr;
  jmethodID get = mid_getResultSet(env, stmt), next = next_void(env);
  if (!get || !next) return nullptr;
  jobject rs = env->CallObjectMethod(stmt->jstmt, get);
  if (env->ExceptionCheck() || !rs) return rs;
  if (!env->CallBooleanMethod(rs, next) && !env->ExceptionCheck()) {
    env->DeleteLocalRef(rs);
    return nullptr;
  }
  return rs;
}

// True when apply_statement_limits would call into Java.
bool limits_to_apply(const stmt_handle *stmt) { return stmt->query_timeout || stmt->max_rows || stmt->limits_set; }

// Sets the row's parameters and executes the prepared statement in one call
// into Java (the parameter writer), with the result's column count and
// types read in the same call when a description is kept. Every outcome is
// the one execute_parameter_set gives when it sets each value on its own;
// PARAMS_ONE_BY_ONE (nothing done) for a row with values sent at execution
// time.
SQLRETURN execute_written(JNIEnv *env, stmt_handle *stmt, param_buffer &b) {
  const int before = stmt->header.diagnostic_count;
  SQLRETURN rc = bind_parameters(env, stmt, &b);
  if (rc == PARAMS_ONE_BY_ONE) return rc;
  if (rc != SQL_SUCCESS) {
    // The values before the one refused are set, as one at a time; when
    // setting them fails, that failure is the one reported.
    held_records held = hold_records_after(stmt, before);
    if (param_writer_set(env, stmt->jstmt, b, false) < 0) {
      drop_records(held);
      if (raised(env, stmt)) return stmt_error(env, stmt, __FILE__, __LINE__);
    }
    restore_records(stmt, held);
    return rc;
  }
  stmt->dae_complete = 0;
  __atomic_store_n(&stmt->cancel_requested, 0, __ATOMIC_RELEASE);
  const result_shape *kept = stmt->kept_shape;
  jint expect = kept ? static_cast<jint>(kept->records.size()) : -1;
  if (expect >= 0 && !b.room(env, param_writer_room(b, expect))) expect = -1;
  // A result of the kept shape has its first rows read in the same call,
  // as the first fetch would read them ahead; not the results of a
  // parameter array's rows, which wait in a queue without the reader.
  const bool one_row = !stmt->apd || stmt->apd->array_size <= 1;
  row_reader *reader = expect > 0 && one_row ? reader_for_first_rows(env, stmt, kept->plan) : nullptr;
  // The kept JDBC types, for the result to be checked against in the call.
  const jint *types = expect >= 0 && static_cast<jint>(kept->jdbc_types.size()) == expect &&
                              static_cast<jint>(kept->records.size()) == expect
                          ? kept->jdbc_types.data()
                          : nullptr;
  param_ahead ahead{};
  if (reader) {
    ahead = {reader->plan, reader->buffer, reader->problems, row_reader_ahead_rows(env, *reader)};
    if (ahead.rows <= 0 || !types) {
      row_reader_end(env, *reader);
      reader = nullptr;
    }
  }
  __atomic_store_n(&stmt->executing, 1, __ATOMIC_RELEASE);
  const param_run run = param_writer_run(env, stmt->jstmt, b, expect, types, reader ? &ahead : nullptr);
  __atomic_store_n(&stmt->executing, 0, __ATOMIC_RELEASE);
  LocalRef<jobject> rs(env, run.rs), meta(env, run.meta);
  // The rows read ahead stand only for the result of the kept shape.
  auto rows_read = [&](bool taken) {
    if (!reader) return;
    if (taken && run.ahead != PARAM_NOT_READ) row_reader_took_ahead(*reader, run.ahead);
    else row_reader_end(env, *reader);
  };
  if (run.raised || run.step == PS_COUNTED || !rs) rows_read(false);
  if (run.raised) {
    raised(env, stmt);
    switch (run.step) {
      case PS_EXECUTE: return execution_error(env, stmt);
      case PS_COUNT:
        if (stmt->ird) stmt->ird->count = 0;
        return stmt_error(env, stmt, __FILE__, __LINE__);
      case PS_DESCRIBE:
        // The result set stands; its description failed.
        if (!keep_global(env, stmt->jresultset, rs.get())) return java_error(env, stmt);
        stmt->row_count = -1;
        [[fallthrough]];
      case PS_RESULT: stmt->result_described = 1; [[fallthrough]];
      default: return stmt_error(env, stmt, __FILE__, __LINE__);
    }
  }
  if (run.step == PS_COUNTED) {
    if (stmt->ird) stmt->ird->count = 0;
    stmt->row_count = run.answer;
    if (run.clean) java_warnings_seen_clear(stmt);
    return SQL_SUCCESS;
  }
  stmt->result_described = 1;
  if (!rs) return no_result_set(stmt);
  if (!keep_global(env, stmt->jresultset, rs.get())) return java_error(env, stmt);
  stmt->row_count = -1;
  if (expect < 0) return describe_prepared_result(env, stmt);
  if (run.same_types) {
    // The kept description stands for this result: restored without its
    // metadata.
    rc = describe_prepared_result_kept(stmt);
    rows_read(rc == SQL_SUCCESS);
    if (rc == SQL_SUCCESS && run.clean) java_warnings_seen_clear(stmt);
    return rc;
  }
  const bool typed = run.answer == expect;
  bool restored = false;
  rc = describe_prepared_result_read(env, stmt, meta.get(), run.answer,
                                     typed ? reinterpret_cast<const jint *>(b.data + param_buffer::kHeader)
                                           : nullptr,
                                     restored);
  rows_read(rc == SQL_SUCCESS && restored);
  if (rc == SQL_SUCCESS && restored && run.clean) java_warnings_seen_clear(stmt);
  return rc;
}

}  // namespace

SQLRETURN apply_statement_limits(JNIEnv *env, stmt_handle *stmt) {
  if (!stmt->jstmt) return SQL_SUCCESS;
  driver_network_timeout_for_query(env, stmt->dbc, stmt->query_timeout);
  // A new JDBC statement has no limits: only a value other than 0, or a
  // return to 0 from one, makes a call.
  enum { TIMEOUT = 1, MAX_ROWS = 2 };
  const struct {
    int bit;
    SQLULEN value;
    java_method_id method;
  } limits[] = {{TIMEOUT, stmt->query_timeout, JM_Statement_setQueryTimeout},
                {MAX_ROWS, stmt->max_rows, JM_Statement_setMaxRows}};
  for (const auto &l : limits) {
    if (l.value == 0 && !(stmt->limits_set & l.bit)) continue;
    jmethodID set = java_method(env, l.method);
    if (!set) return java_error(env, stmt);
    env->CallVoidMethod(stmt->jstmt, set, as_jint(l.value));
    if (raised(env, stmt)) return stmt_error(env, stmt, __FILE__, __LINE__);
    if (l.value) stmt->limits_set |= l.bit;
    else stmt->limits_set &= ~l.bit;
  }
  return SQL_SUCCESS;
}

SQLRETURN driver_prepare(JNIEnv *env, stmt_handle *stmt, const char *text, int prepare) {
  if (!text) text = "";
  const size_t length = strlen(text);
  auto *buffer = static_cast<char *>(calloc(length + 20, 1));
  if (!buffer) {
    post_table_error(stmt, ERR_HY001);
    return SQL_ERROR;
  }
  size_t markers = 0;
  int is_call = 0;
  driver_parse_sql(text, length, buffer, length, sql_options_of(stmt->dbc), &markers, &is_call);
  if (markers > SHRT_MAX) {
    // Parameters are numbered by an SQLUSMALLINT and counted in the
    // descriptor's SQLSMALLINT: the ones past 32767 could never be bound.
    // The statement keeps what it had.
    free(buffer);
    post_state_error(stmt, "07009",
                     ("Invalid descriptor index: the statement holds " + std::to_string(markers) +
                      " parameter markers; ODBC numbers at most " + std::to_string(SHRT_MAX))
                         .c_str());
    return SQL_ERROR;
  }
  stmt->is_prepared = 1;
  stmt->is_call = is_call;
  if (stmt->ird) stmt->ird->count = -1;
  if (stmt->ipd) stmt->ipd->count = static_cast<SQLSMALLINT>(markers);

  if (driver_free_stmt(env, stmt, SQL_CLOSE) == SQL_ERROR) {
    free(buffer);
    return SQL_ERROR;
  }
  if (stmt->jstmt && driver_close_jstmt(env, stmt, false) == SQL_ERROR) {
    free(buffer);
    return SQL_ERROR;
  }
  free(stmt->sql_text);
  stmt->result_described = 0;
  stmt->sql_text = buffer;
  stmt->text_locks_rows = sql_locks_rows(buffer, sql_dialect_of(stmt->dbc));
  // What was kept about the last prepared text goes with it.
  forget_result_shape(stmt);
  stmt->batch_answer = 0;
  stmt->call_value_as_result = stmt->call_form_checked = 0;
  SQLRETURN rc = create_jstmt(env, stmt, prepare);
  if (rc == SQL_ERROR) {
    drop_global(env, stmt->jstmt);
    free(stmt->sql_text);
    stmt->sql_text = nullptr;
  }
  return rc;
}

SQLRETURN execute_parameter_set(JNIEnv *env, stmt_handle *stmt, stmt_handle *parent) {
  // Whatever an earlier row of the array found, this execution uses the
  // statement's Java objects again.
  java_objects_used(stmt);
  if (!parent && stmt->is_prepared && !stmt->is_call && !limits_to_apply(stmt)) {
    if (param_buffer *b = param_writer_buffer(env)) {
      const SQLRETURN written = execute_written(env, stmt, *b);
      if (written != PARAMS_ONE_BY_ONE) return written;
    }
  }
  SQLRETURN rc = stmt->is_call ? check_call_form(env, stmt) : SQL_SUCCESS;
  if (rc != SQL_SUCCESS) return rc;
  rc = bind_parameters(env, stmt);
  if (rc != SQL_SUCCESS) return rc;
  rc = apply_statement_limits(env, stmt);
  if (rc != SQL_SUCCESS) return rc;
  stmt->dae_complete = 0;
  __atomic_store_n(&stmt->cancel_requested, 0, __ATOMIC_RELEASE);
  stmt_handle *target = parent ? parent : stmt;

  jboolean has_result;
  if (stmt->is_prepared) {
    jmethodID ex = mid_execute(env, stmt);
    if (!ex) return java_error(env, stmt);
    __atomic_store_n(&stmt->executing, 1, __ATOMIC_RELEASE);
    has_result = env->CallBooleanMethod(stmt->jstmt, ex);
  } else {
    LocalRef<jstring> sql(env, new_java_string(env, stmt->sql_text));
    if (!sql) return java_error(env, stmt);
    jmethodID ex = mid_execute_sql(env, stmt);
    if (!ex) return java_error(env, stmt);
    __atomic_store_n(&stmt->executing, 1, __ATOMIC_RELEASE);
    has_result = env->CallBooleanMethod(stmt->jstmt, ex, sql.get());
  }
  __atomic_store_n(&stmt->executing, 0, __ATOMIC_RELEASE);
  if (raised(env, stmt)) return execution_error(env, stmt);
  // A call's output values are read first: JDBC drivers that return them
  // as a row (H2) read that row for them.
  SQLRETURN outputs = SQL_SUCCESS;
  if (stmt->call_value_as_result) {
    // The function's value is the result's: read, and the result closed.
    LocalRef<jobject> row(env, call_value_row(env, stmt, has_result));
    if (raised(env, stmt)) return stmt_error(env, stmt, __FILE__, __LINE__);
    outputs = read_output_parameters(env, stmt, row.get());
    if (row) {
      if (jmethodID close = mid_rs_close(env)) env->CallVoidMethod(row.get(), close);
      if (raised(env, stmt)) return stmt_error(env, stmt, __FILE__, __LINE__);
    }
    if (stmt->ird) stmt->ird->count = 0;
    stmt->row_count = -1;
    return outputs;
  }
  if (stmt->is_call && has_output_parameters(stmt)) {
    outputs = read_output_parameters(env, stmt, nullptr);
    if (outputs == SQL_ERROR) return outputs;
  }
  rc = has_result ? take_result_set(env, stmt, true) : take_update_count(env, stmt, target);
  return rc == SQL_SUCCESS ? outputs : rc;
}

namespace {

// ODBC 3: a searched UPDATE or DELETE (or an array of them) that touched no
// row answers SQL_NO_DATA. ODBC 2 knew no such answer, and a statement
// whose count of 0 means no count (DDL) succeeds.
SQLRETURN no_row_touched(const stmt_handle *stmt, SQLRETURN rc) {
  if (rc != SQL_SUCCESS || stmt->jresultset || stmt->row_count != 0 || !stmt->sql_text) return rc;
  const env_handle *env = stmt->dbc ? stmt->dbc->env : nullptr;
  if (!env || env->odbc_version < static_cast<int>(SQL_OV_ODBC3)) return rc;
  // An array whose every row was ignored ran nothing.
  const desc_handle *apd = stmt->apd;
  if (const auto *operations = static_cast<const SQLUSMALLINT *>(apd->array_status_ptr)) {
    bool any = false;
    for (SQLULEN r = 0; r < apd->array_size && !any; ++r) any = operations[r] == SQL_PARAM_PROCEED;
    if (!any) return rc;
  }
  return changes_existing_rows(stmt->sql_text, sql_dialect_of(stmt->dbc)) ? SQL_NO_DATA : rc;
}

SQLRETURN execute_rows(JNIEnv *env, stmt_handle *stmt, stmt_handle *parent);

}  // namespace

SQLRETURN driver_execute(JNIEnv *env, stmt_handle *stmt, stmt_handle *parent) {
  const query_watchdog watch(env, stmt);
  const SQLRETURN rc = execute_rows(env, stmt, parent);
  return parent ? rc : no_row_touched(stmt, rc);
}

namespace {

SQLRETURN execute_rows(JNIEnv *env, stmt_handle *stmt, stmt_handle *parent) {
  if (!stmt->jstmt || !stmt->sql_text) {
    post_table_error(stmt, ERR_HY010);
    return SQL_ERROR;
  }
  desc_handle *apd = stmt->apd, *ipd = stmt->ipd;
  if (apd->array_size == 0) apd->array_size = 1;
  const SQLULEN rows = apd->array_size;
  auto *status = ipd ? static_cast<SQLUSMALLINT *>(ipd->array_status_ptr) : nullptr;
  auto *processed = ipd ? static_cast<SQLULEN *>(ipd->rows_processed_ptr) : nullptr;
  auto *operations = static_cast<const SQLUSMALLINT *>(apd->array_status_ptr);

  // SQLParamData resumes the row that asked for data; anything else starts
  // the array from its first row.
  const bool resume = stmt->dae_complete != 0 && stmt->param_row >= 0 &&
                      static_cast<SQLULEN>(stmt->param_row) < rows;
  SQLULEN first = 0;
  if (resume) {
    first = static_cast<SQLULEN>(stmt->param_row);
  } else {
    stmt->dae_complete = stmt->dae_next = stmt->dae_current = 0;
    if (processed) *processed = 0;
    if (status)
      for (SQLULEN r = 0; r < rows; ++r) status[r] = SQL_PARAM_UNUSED;
    // A new execution replaces the result of the last one.
    if (driver_free_stmt(env, stmt, SQL_CLOSE) == SQL_ERROR) return SQL_ERROR;
    if (rows > 1 && !parent && batch_possible(env, stmt)) {
      if (apply_statement_limits(env, stmt) != SQL_SUCCESS) return SQL_ERROR;
      return execute_batch(env, stmt, execution_error);
    }
  }

  SQLRETURN rc = SQL_SUCCESS;
  SQLLEN total = 0;
  bool counted = false;
  for (SQLULEN r = first; r < rows && (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO); ++r) {
    stmt->param_row = static_cast<SQLLEN>(r);
    if (operations && operations[r] != SQL_PARAM_PROCEED) continue;
    // The result of the row before waits for SQLMoreResults.
    if (rows > 1 && stmt->jresultset && queue_current_result(env, stmt) == SQL_ERROR) return SQL_ERROR;
    rc = execute_parameter_set(env, stmt, parent);
    stmt->dae_complete = 0;  // the pieces served this row; the next one asks again
    if (rc == SQL_NEED_DATA) return rc;
    if (processed) ++*processed;
    if (SQL_SUCCEEDED(rc) && !stmt->jresultset && stmt->row_count > 0) total += stmt->row_count;
    if (SQL_SUCCEEDED(rc) && !stmt->jresultset) counted = true;
    if (!status) continue;
    if (rc == SQL_SUCCESS) status[r] = SQL_PARAM_SUCCESS;
    else if (rc == SQL_SUCCESS_WITH_INFO) status[r] = SQL_PARAM_SUCCESS_WITH_INFO;
    else if (rc == SQL_ERROR) status[r] = SQL_PARAM_ERROR;
  }
  // The rows of an array add up their update counts; results come one per
  // row, the first row's first.
  if (rows > 1 && counted && !stmt->jresultset) stmt->row_count = total;
  if (rows > 1 && SQL_SUCCEEDED(rc)) {
    const SQLRETURN first_result = present_first_queued_result(env, stmt);
    if (first_result != SQL_SUCCESS) rc = first_result;
  }
  return rc;
}

}  // namespace

SQLRETURN driver_exec_direct(JNIEnv *env, stmt_handle *stmt, const char *text) {
  const SQLRETURN prepared = driver_prepare(env, stmt, text, 0);
  if (!SQL_SUCCEEDED(prepared)) return prepared;
  const SQLRETURN rc = driver_execute(env, stmt, nullptr);
  // A warning of the prepare (a cursor the JDBC driver does not offer) stays.
  return rc == SQL_SUCCESS ? prepared : rc;
}

SQLRETURN driver_moreresults(JNIEnv *env, stmt_handle *stmt) {
  if (has_queued_result(stmt)) return next_queued_result(env, stmt);
  if (!stmt->jstmt) return SQL_NO_DATA;
  jmethodID more = mid_moreResults(env, stmt);
  if (!more) {
    clear_java_exception(env);
    return SQL_NO_DATA;
  }
  // getMoreResults() closes the current result set on the JDBC side.
  const jboolean has_result = env->CallBooleanMethod(stmt->jstmt, more);
  if (raised(env, stmt)) {
    // A later statement of the batch failed: its records, SQL_ERROR. Only a
    // JDBC driver without multiple results (SQLFeatureNotSupportedException)
    // has simply none.
    jclass unsupported = java_class(env, JC_SQLFeatureNotSupportedException);
    if (!unsupported || env->IsInstanceOf(call_failure(), unsupported)) {
      clear_java_exception(env);
      discard_stmt_error(env, stmt);
      return SQL_NO_DATA;
    }
    const SQLRETURN rc = stmt_error(env, stmt, __FILE__, __LINE__);
    // The result before it is gone on the JDBC side.
    free_result_columns(stmt->ird);
    driver_close_jresultset(env, stmt, true);
    stmt->result_described = 0;
    return rc;
  }
  free_result_columns(stmt->ird);
  if (driver_close_jresultset(env, stmt, false) == SQL_ERROR) return SQL_ERROR;
  if (has_result) {
    stmt->row_count = -1;
    return take_result_set(env, stmt, false);
  }
  SQLRETURN rc = take_update_count(env, stmt, stmt);
  if (rc != SQL_SUCCESS) return rc;
  stmt->result_described = 0;
  return stmt->row_count == -1 ? SQL_NO_DATA : SQL_SUCCESS;
}

namespace {

// What Statement.cancel answered within the wait; nothing when it had not
// answered yet (it goes on, and its answer is dropped).
struct cancel_outcome {
  bool failed = false;
  std::string message, sqlstate;
  int native_error = 0;
};

struct cancel_job {
  std::mutex lock;
  std::condition_variable done_changed;
  bool done = false;
  cancel_outcome outcome;
};

constexpr auto CANCEL_WAIT = std::chrono::milliseconds(1000);

cancel_outcome cancel_in_background(JNIEnv *env, jobject jstmt, jmethodID cancel) {
  auto job = std::make_shared<cancel_job>();
  jobject target = env->NewGlobalRef(jstmt);
  if (!target) {
    env->ExceptionClear();
    return {};
  }
  try {
    std::thread([job, target, cancel] {
      JNIEnv *e = get_running_jenv();
      cancel_outcome out;
      if (e) {
        e->CallVoidMethod(target, cancel);
        if (jthrowable t = e->ExceptionOccurred()) {
          e->ExceptionClear();
          java_problem p;
          read_java_problem(e, t, true, p);
          out.failed = true;
          out.message = p.has_message ? p.message : "Statement.cancel failed";
          out.sqlstate = p.sqlstate;
          out.native_error = p.native_error;
          e->DeleteLocalRef(t);
        }
        e->DeleteGlobalRef(target);
        release_vm();
      }
      std::lock_guard<std::mutex> g(job->lock);
      job->outcome = out;
      job->done = true;
      job->done_changed.notify_all();
    }).detach();
  } catch (...) {
    env->DeleteGlobalRef(target);
    return {};
  }
  std::unique_lock<std::mutex> g(job->lock);
  if (!job->done_changed.wait_for(g, CANCEL_WAIT, [&] { return job->done; })) return {};
  return job->outcome;
}

}  // namespace

SQLRETURN driver_cancel(JNIEnv *env, stmt_handle *stmt) {
  // An execution running on another thread is stopped through JDBC's
  // cancel() from this one, as ODBC has SQLCancel do; the execution then
  // fails with HY008. Nothing else of the statement is touched.
  if (__atomic_load_n(&stmt->executing, __ATOMIC_ACQUIRE)) {
    jmethodID cancel = mid_cancel_stmt(env, stmt);
    if (!cancel) return java_error(env, stmt);
    __atomic_store_n(&stmt->cancel_requested, 1, __ATOMIC_RELEASE);
    env->CallVoidMethod(stmt->jstmt, cancel);
    if (raised(env, stmt)) return stmt_error(env, stmt, __FILE__, __LINE__);
    return SQL_SUCCESS;
  }
  // A data-at-execution sequence ends here; its pieces are dropped with
  // the next execution.
  stmt->dae_next = stmt->dae_current = stmt->dae_complete = 0;
  // Nothing runs: JDBC is asked only when the data source says so.
  if (stmt->dbc->async_cancel == 0) return SQL_SUCCESS;
  if (stmt->jstmt) {
    jmethodID cancel = mid_cancel_stmt(env, stmt);
    if (!cancel) return java_error(env, stmt);
    __atomic_store_n(&stmt->cancel_requested, 1, __ATOMIC_RELEASE);
    // Statement.cancel may need the server (pgjdbc opens a connection to
    // send it): it runs on a thread of its own, and SQLCancel waits for it
    // only a moment, so a server that does not answer cannot hold it.
    const cancel_outcome outcome = cancel_in_background(env, stmt->jstmt, cancel);
    if (outcome.failed) return post_stmt_error(stmt, outcome.message.c_str(), outcome.sqlstate.c_str(),
                                               outcome.native_error, __FILE__, __LINE__);
  }
  // Pending row changes exist only on an updatable cursor; a read-only one
  // would refuse the call.
  if (stmt->jresultset && stmt->concurrency != SQL_CONCUR_READ_ONLY) {
    jmethodID cancel = mid_cancel_rs(env, stmt);
    if (!cancel) return java_error(env, stmt);
    env->CallVoidMethod(stmt->jresultset, cancel);
    if (raised(env, stmt)) return stmt_error(env, stmt, __FILE__, __LINE__);
  }
  return SQL_SUCCESS;
}
