// Closing what a statement holds on the JDBC side: its result set and its
// JDBC statement.
#include "statement/jdbc_close.h"

#include "base/diag.h"
#include "java/exceptions.h"
#include "java/jni_ref.h"
#include "java/methods.h"
#include "java/param_writer.h"
#include "java/row_reader.h"

namespace {

// Calls getMoreResults() until it answers false, so a statement with
// pending results can be closed; exceptions end the walk and are dropped.
void drain_results(JNIEnv *env, stmt_handle *stmt) {
  jmethodID more = mid_getMoreResults(env, stmt);
  if (!more) {
    clear_java_exception(env);
    return;
  }
  for (int guard = 0; guard < 100000; ++guard) {
    jboolean again = env->CallBooleanMethod(stmt->jstmt, more);
    if (clear_java_exception(env) || !again) return;
  }
}

// close() on a JDBC object; a failure goes to the connection's records.
bool close_java(JNIEnv *env, stmt_handle *stmt, jobject obj, jmethodID close) {
  if (!close) {
    clear_java_exception(env);
    post_dbc_error(stmt->dbc, "General error: close() of a JDBC object was not found", "HY000", 0,
                   __FILE__, __LINE__);
    return false;
  }
  env->CallVoidMethod(obj, close);
  if (hasExceptionOccurred(env, stmt->dbc)) {
    dbc_error(env, stmt->dbc, __FILE__, __LINE__);
    return false;
  }
  return true;
}

}  // namespace

SQLRETURN driver_close_jresultset(JNIEnv *env, stmt_handle *stmt, bool release_on_error) {
  drop_global(env, stmt->jrsmeta);
  stmt->kept_ird_only = 0;
  if (stmt->reader) row_reader_end(env, *stmt->reader);
  stmt->rowset_start = 0;  // before the first row
  stmt->rowset_rows = 0;
  stmt->rowset_span = 0;
  stmt->fetch_bits = 0;
  stmt->closed_clean = 0;
  if (!stmt->jresultset) return SQL_SUCCESS;
  // The close, and whether the statement then holds warnings, in one call.
  const int outcome = param_writer_close(env, stmt->jresultset, stmt->jstmt);
  bool closed;
  if (outcome == -2) {
    closed = close_java(env, stmt, stmt->jresultset, mid_rs_close(env, stmt));
  } else if (outcome == -1) {
    if (hasExceptionOccurred(env, stmt->dbc)) dbc_error(env, stmt->dbc, __FILE__, __LINE__);
    closed = false;
  } else {
    closed = true;
    stmt->closed_clean = outcome == 1;
  }
  if (closed || release_on_error) drop_global(env, stmt->jresultset);
  return closed ? SQL_SUCCESS : SQL_ERROR;
}

SQLRETURN driver_close_jstmt(JNIEnv *env, stmt_handle *stmt, bool release_on_error) {
  if (!stmt->jstmt) return SQL_SUCCESS;
  drain_results(env, stmt);
  const bool closed = close_java(env, stmt, stmt->jstmt, mid_Statement_close(env, stmt));
  if (closed || release_on_error) drop_global(env, stmt->jstmt);
  return closed ? SQL_SUCCESS : SQL_ERROR;
}
