#include "connection/connection.h"

#include "java/exceptions.h"
#include "java/jni_ref.h"
#include "java/methods.h"

#include <climits>
#include <mutex>

SQLRETURN driver_allocate_dbc(dbc_handle *dbc) {
  // Not connected; no settings yet. The options hold what a connect without
  // any of them would give, for calls that read them before a connect.
  dbc->jconnection = nullptr;
  dbc->jmetadata = nullptr;
  dbc->dbms_name[0] = '\0';
  dbc->with_schema = 1;
  dbc->long_size = DEFAULT_LONG_SIZE;
  dbc->reusecl = 1;
  dbc->single_stmt = dbc->async_cancel = dbc->strip_quote = dbc->strip_escape = 0;
  dbc->clean_metadata = dbc->bigint2char = 0;
  dbc->enlist_in_xa = -1;  // not set: a connect takes the data source's option
  return SQL_SUCCESS;
}

namespace {

// The executor JDBC asks of setNetworkTimeout: one cached pool for the
// process, made on first use and kept.
jobject network_executor(JNIEnv *env) {
  static std::mutex lock;
  static jobject pool = nullptr;
  std::lock_guard<std::mutex> guard(lock);
  if (pool) return pool;
  jclass executors = java_class_by_name(env, "java/util/concurrent/Executors");
  if (!executors) return nullptr;
  jmethodID make = env->GetStaticMethodID(executors, "newCachedThreadPool", "()Ljava/util/concurrent/ExecutorService;");
  if (!make) return nullptr;
  LocalRef<jobject> made(env, env->CallStaticObjectMethod(executors, make));
  if (env->ExceptionCheck() || !made) return nullptr;
  pool = env->NewGlobalRef(made.get());
  return pool;
}

}  // namespace

SQLRETURN driver_apply_network_timeout(JNIEnv *env, dbc_handle *dbc) {
  if (!env || !dbc->jconnection) return SQL_SUCCESS;
  jobject executor = network_executor(env);
  jmethodID set = executor ? java_method(env, JM_Connection_setNetworkTimeout) : nullptr;
  if (set) {
    const SQLULEN seconds = dbc->connection_timeout > INT_MAX / 1000 ? INT_MAX / 1000 : dbc->connection_timeout;
    env->CallVoidMethod(dbc->jconnection, set, executor, static_cast<jint>(seconds * 1000));
  }
  if (!hasExceptionOccurred(env, dbc)) return set ? SQL_SUCCESS : SQL_ERROR;
  // A JDBC driver without network timeouts keeps the attribute stored; the
  // application learns that it has no effect.
  dbc_error(env, dbc, __FILE__, __LINE__);
  return SQL_SUCCESS_WITH_INFO;
}

SQLUINTEGER driver_connection_dead(dbc_handle *dbc) {
  return __atomic_load_n(&dbc->connection_dead, __ATOMIC_RELAXED) == SQL_CD_TRUE ? SQL_CD_TRUE : SQL_CD_FALSE;
}
