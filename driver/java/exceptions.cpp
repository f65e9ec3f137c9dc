// Java exception chains become diagnostic records: one record per exception,
// in chain order, with the exception's own SQLSTATE and vendor code.
#include "java/exceptions.h"

#include "base/diag.h"
#include "java/jni_ref.h"
#include "java/jstring.h"
#include "java/methods.h"

#include <chrono>
#include <cstdio>
#include <thread>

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

// The common pool, the executor handed to Connection.abort and
// setNetworkTimeout here; null (with nothing pending) when it cannot be had.
jobject common_pool(JNIEnv *env) {
  jclass pool = java_class_by_name(env, "java/util/concurrent/ForkJoinPool");
  jmethodID common = pool ? env->GetStaticMethodID(pool, "commonPool", "()Ljava/util/concurrent/ForkJoinPool;") : nullptr;
  jobject executor = common && !env->ExceptionCheck() ? env->CallStaticObjectMethod(pool, common) : nullptr;
  if (clear_java_exception(env)) return nullptr;
  return executor;
}

// Ends a JDBC connection that may hold the rest of a result it was stopped
// in: Connection.abort, which JDBC makes safe on a connection in any state
// (pgjdbc and MariaDB Connector/J close the link on the executor), waited
// for up to 2 seconds; then close() for a driver whose abort did not end it.
// Failures are dropped: the connection reads dead all the same.
void end_connection_in_doubt(JNIEnv *env, jobject connection) {
  LocalRef<jobject> executor(env, common_pool(env));
  jmethodID abort = executor ? java_method(env, JM_Connection_abort) : nullptr;
  if (abort) env->CallVoidMethod(connection, abort, executor.get());
  const bool aborted = abort && !clear_java_exception(env);
  jmethodID closed = aborted ? env->GetMethodID(java_class(env, JC_Connection), "isClosed", "()Z") : nullptr;
  for (int waited = 0; closed && waited < 200; ++waited) {
    const jboolean done = env->CallBooleanMethod(connection, closed);
    if (clear_java_exception(env) || done) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  clear_java_exception(env);
  if (jmethodID close = java_method(env, JM_Connection_close)) env->CallVoidMethod(connection, close);
  clear_java_exception(env);
}

// Whether a JDBC connection still answers a statement of the driver's own
// in step: "SELECT 1" gives one row of 1, or the database refuses the text
// itself (a syntax error, 42xxx, where a FROM is needed; an aborted
// transaction, 25xxx). A link that still holds the rest of an earlier
// result gives that result's rows instead, or fails reading them.
bool probe_in_step(JNIEnv *env, jobject connection);

// The probe, bounded: a link that holds the rest of a result can leave the
// JDBC driver waiting for bytes that never come, so the statement runs under
// a network timeout of 2 seconds (the connection's own, when shorter, stays),
// restored afterwards. A JDBC driver without network timeouts (the embedded
// ones, whose links cannot hold anything) is asked isValid instead.
bool answers_in_step(JNIEnv *env, jobject connection) {
  clear_java_exception(env);
  constexpr jint kProbeMillis = 2000;
  jclass conn_c = java_class(env, JC_Connection);
  jmethodID get = conn_c ? env->GetMethodID(conn_c, "getNetworkTimeout", "()I") : nullptr;
  jmethodID set = get ? java_method(env, JM_Connection_setNetworkTimeout) : nullptr;
  LocalRef<jobject> executor(env, set ? common_pool(env) : nullptr);
  const jint before = executor ? env->CallIntMethod(connection, get) : 0;
  bool bounded = executor && !clear_java_exception(env);
  if (bounded && (before == 0 || before > kProbeMillis)) {
    env->CallVoidMethod(connection, set, executor.get(), kProbeMillis);
    bounded = !clear_java_exception(env);
  }
  clear_java_exception(env);
  if (!bounded) {
    jmethodID valid = java_method(env, JM_Connection_isValid);
    const jboolean alive = valid ? env->CallBooleanMethod(connection, valid, jint(1)) : JNI_TRUE;
    return !clear_java_exception(env) && alive;
  }
  const bool in_step = probe_in_step(env, connection);
  if (before == 0 || before > kProbeMillis) env->CallVoidMethod(connection, set, executor.get(), before);
  clear_java_exception(env);
  return in_step;
}

bool probe_in_step(JNIEnv *env, jobject connection) {
  clear_java_exception(env);
  jclass conn_c = java_class(env, JC_Connection);
  jclass stmt_c = conn_c ? java_class_by_name(env, "java/sql/Statement") : nullptr;
  jclass rs_c = stmt_c ? java_class_by_name(env, "java/sql/ResultSet") : nullptr;
  jmethodID create = rs_c ? env->GetMethodID(conn_c, "createStatement", "()Ljava/sql/Statement;") : nullptr;
  jmethodID query = create ? env->GetMethodID(stmt_c, "executeQuery", "(Ljava/lang/String;)Ljava/sql/ResultSet;") : nullptr;
  jmethodID close = query ? env->GetMethodID(stmt_c, "close", "()V") : nullptr;
  jmethodID next = close ? env->GetMethodID(rs_c, "next", "()Z") : nullptr;
  jmethodID text = next ? env->GetMethodID(rs_c, "getString", "(I)Ljava/lang/String;") : nullptr;
  if (!text) {
    clear_java_exception(env);
    return false;
  }
  // The refusal of a database that answered: an SQLException of class 42 or 25.
  auto refused_in_step = [env]() {
    LocalRef<jthrowable> t(env, env->ExceptionOccurred());
    env->ExceptionClear();
    std::string state;
    return t && is_sql_exception(env, t.get()) && call_text(env, t.get(), JM_SQLException_getSQLState, state) &&
           (state.compare(0, 2, "42") == 0 || state.compare(0, 2, "25") == 0);
  };
  LocalRef<jobject> st(env, env->CallObjectMethod(connection, create));
  if (env->ExceptionCheck() || !st) return refused_in_step();
  LocalRef<jstring> sql(env, env->NewStringUTF("SELECT 1"));
  bool in_step = false;
  if (sql) {
    LocalRef<jobject> rs(env, env->CallObjectMethod(st.get(), query, sql.get()));
    if (env->ExceptionCheck()) {
      in_step = refused_in_step();
    } else if (rs && env->CallBooleanMethod(rs.get(), next) && !env->ExceptionCheck()) {
      LocalRef<jstring> v(env, static_cast<jstring>(env->CallObjectMethod(rs.get(), text, jint(1))));
      in_step = !env->ExceptionCheck() && v && java_string_utf8(env, v.get()) == "1" &&
                !env->ExceptionCheck() && !env->CallBooleanMethod(rs.get(), next) && !env->ExceptionCheck();
    }
  }
  clear_java_exception(env);
  env->CallVoidMethod(st.get(), close);
  clear_java_exception(env);
  return in_step;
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
  // The VM ran out of memory in a statement's call: the JDBC driver may have
  // been stopped while the rows of a result were arriving, with the rest of
  // them still on its link, where its next exchange would read them as its
  // own. isValid cannot tell: pgjdbc and MariaDB Connector/J, stopped by the
  // heap in the middle of a big result, answer true, and hand the next
  // query the failed one's remaining rows (or fail reading them). The
  // connection is asked a statement of the driver's own instead.
  const bool out_of_memory_in_statement =
      in_doubt && target != static_cast<void *>(dbc) && is_instance_of(env, cur.get(), JC_OutOfMemoryError);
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
  if (out_of_memory_in_statement && dbc->jconnection) {
    if (!answers_in_step(env, dbc->jconnection)) {
      post_error(target, error_origin[ORIGIN_ISO], 0, "",
                 "The Java VM ran out of memory during the statement, and the JDBC connection no longer "
                 "answers in step (the rest of a result is left on its link): it was ended, so that no "
                 "later statement reads that rest, and is dead; connect again",
                 0, 0, "", "08S01");
      __atomic_store_n(&dbc->connection_dead, SQLULEN(SQL_CD_TRUE), __ATOMIC_RELAXED);
      end_connection_in_doubt(env, dbc->jconnection);
    }
  } else if (in_doubt && dbc->jconnection &&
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
