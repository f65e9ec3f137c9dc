// Java exception chains become diagnostic records: one record per exception,
// in chain order, with the exception's own SQLSTATE and vendor code.
#include "java/exceptions.h"

#include "base/diag.h"
#include "java/jni_ref.h"
#include "java/jstring.h"
#include "java/methods.h"

#include <cstdio>

namespace {

// The text a String-returning method of `obj` gives; false for null or a
// failed call (whose exception is cleared).
bool call_text(JNIEnv *env, jobject obj, java_method_id id, std::string &out) {
  jmethodID m = java_method(env, id);
  if (!m) {
    clear_java_exception(env);
    return false;
  }
  LocalRef<jstring> s(env, static_cast<jstring>(env->CallObjectMethod(obj, m)));
  if (clear_java_exception(env) || !s) return false;
  out = java_string_utf8(env, s.get());
  if (clear_java_exception(env)) {
    out.clear();
    return false;
  }
  return true;
}

bool is_sql_exception(JNIEnv *env, jobject t) {
  jclass c = java_class(env, JC_SQLException);
  if (!c) {
    clear_java_exception(env);
    return false;
  }
  return env->IsInstanceOf(t, c);
}

// The failure of the calling thread's current call: a global reference,
// released when it becomes records, is dropped, or the call returns.
thread_local jobject t_call_failure = nullptr;

bool is_instance_of(JNIEnv *env, jobject t, java_class_id id) {
  jclass c = java_class(env, id);
  if (!c) {
    clear_java_exception(env);
    return false;
  }
  return env->IsInstanceOf(t, c);
}

// Posts the chain that starts at the current call's failure on `target`
// (the connection `dbc` or one of its statements) and forgets the failure.
SQLRETURN post_call_failure(JNIEnv *env, dbc_handle *dbc, void *target, const char *file,
                            int line) noexcept {
  if (!env || !t_call_failure) return SQL_ERROR;
  clear_java_exception(env);
  LocalRef<jobject> cur(env, env->NewLocalRef(t_call_failure));
  drop_call_failure(env);
  // A JDBC driver that threw something other than an SQLException (a
  // RuntimeException, an Error) may have been stopped in the middle of its
  // exchange with the server: whether its connection still works is in
  // doubt, and Connection.isValid is asked once, here, so that
  // SQL_ATTR_CONNECTION_DEAD, answered without a round trip, stays true.
  const bool in_doubt = dbc && !is_sql_exception(env, cur.get());
  try {
    for (int n = 0; cur && n < MAX_CHAIN; ++n) {
      java_problem p;
      read_java_problem(env, cur.get(), true, p);
      if (!p.has_message) {
        char text[512];
        snprintf(text, sizeof text, "%s (%s:%d)", NO_MESSAGE_TEXT, file ? file : "", line);
        p.message = text;
      }
      const std::string state = error_state_of(env, cur.get(), p);
      post_error(target, error_origin[ORIGIN_ISO], 0, "", p.message.c_str(), p.native_error, 0,
                 "", state.c_str());
      // A call that failed with a connection-exception state (08xxx), or
      // with the server's report that it ended the session (57P01 to
      // 57P03), leaves the connection marked dead for
      // SQL_ATTR_CONNECTION_DEAD.
      if (dbc && (state.compare(0, 2, "08") == 0 || state == "57P01" || state == "57P02" ||
                  state == "57P03"))
        __atomic_store_n(&dbc->connection_dead, SQLULEN(SQL_CD_TRUE), __ATOMIC_RELAXED);
      if (!is_sql_exception(env, cur.get())) break;
      jmethodID next = java_method(env, JM_SQLException_getNextException);
      if (!next) break;
      jobject n_obj = env->CallObjectMethod(cur.get(), next);
      if (clear_java_exception(env)) break;
      cur = LocalRef<jobject>(env, n_obj);
    }
  } catch (...) {
    // Out of memory while building a text: what was posted stays.
  }
  clear_java_exception(env);
  if (in_doubt && dbc->jconnection &&
      __atomic_load_n(&dbc->connection_dead, __ATOMIC_RELAXED) != SQL_CD_TRUE) {
    // A JDBC driver that cannot answer either is taken at its last word.
    jmethodID valid = java_method(env, JM_Connection_isValid);
    const jboolean alive = valid ? env->CallBooleanMethod(dbc->jconnection, valid, jint(1)) : JNI_TRUE;
    if (!clear_java_exception(env) && !alive)
      __atomic_store_n(&dbc->connection_dead, SQLULEN(SQL_CD_TRUE), __ATOMIC_RELAXED);
  }
  return SQL_ERROR;
}

}  // namespace

void read_java_problem(JNIEnv *env, jobject t, bool use_to_string, java_problem &out) {
  out = java_problem{};
  out.sqlstate = "01000";
  out.has_message = call_text(env, t, JM_Throwable_getMessage, out.message);
  if (!out.has_message && use_to_string)
    out.has_message = call_text(env, t, JM_Throwable_toString, out.message);
  if (!is_sql_exception(env, t)) {
    // The VM ran out of memory (a result or a text too big for its heap):
    // a memory allocation error, as ODBC names it.
    jclass oom = java_class(env, JC_OutOfMemoryError);
    if (!oom) clear_java_exception(env);
    else if (env->IsInstanceOf(t, oom)) out.sqlstate = "HY001";
    return;
  }
  std::string state;
  if (call_text(env, t, JM_SQLException_getSQLState, state) && state.size() == 5) {
    out.sqlstate = state;
    out.has_state = true;
  }
  if (jmethodID code = java_method(env, JM_SQLException_getErrorCode)) {
    jint c = env->CallIntMethod(t, code);
    if (!clear_java_exception(env)) out.native_error = c;
  } else {
    clear_java_exception(env);
  }
}

std::string error_state_of(JNIEnv *env, jobject t, const java_problem &p) {
  if (p.has_state) return p.sqlstate;
  return is_instance_of(env, t, JC_OutOfMemoryError) ? "HY001" : "HY000";
}

jobject call_failure() { return t_call_failure; }

void keep_call_failure(JNIEnv *env, jobject t) {
  drop_call_failure(env);
  if (env && t) t_call_failure = env->NewGlobalRef(t);
}

void drop_call_failure(JNIEnv *env) {
  if (t_call_failure && env) env->DeleteGlobalRef(t_call_failure);
  t_call_failure = nullptr;
}

SQLRETURN dbc_error(JNIEnv *env, dbc_handle *dbc, const char *file, int line) {
  return post_call_failure(env, dbc, dbc, file, line);
}

SQLRETURN stmt_error(JNIEnv *env, stmt_handle *stmt, const char *file, int line) {
  if (!stmt) {
    drop_call_failure(env);
    return SQL_ERROR;
  }
  return post_call_failure(env, stmt->dbc, stmt, file, line);
}

// Dropping the head releases the driver's hold on the whole chain.
void discard_dbc_error(JNIEnv *env, dbc_handle *) { drop_call_failure(env); }

void discard_stmt_error(JNIEnv *env, stmt_handle *) { drop_call_failure(env); }

SQLRETURN post_dbc_error(dbc_handle *dbc, const char *message, const char *sqlstate,
                         int native_error, const char *, int) {
  post_error(dbc, error_origin[ORIGIN_ISO], 0, "", message, native_error, 0, "", sqlstate);
  return SQL_ERROR;
}

SQLRETURN post_stmt_error(stmt_handle *stmt, const char *message, const char *sqlstate,
                          int native_error, const char *, int) {
  post_error(stmt, error_origin[ORIGIN_ISO], 0, "", message, native_error, 0, "", sqlstate);
  return SQL_ERROR;
}
