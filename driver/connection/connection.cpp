#include "connection/connection.h"

#include "connection/connect.h"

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
  dbc->network_timeout_floor = dbc->network_timeout_applied = 0;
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

namespace {

std::mutex network_timeout_lock;  // one setNetworkTimeout at a time, and network_timeout_applied

// The network timeout the connection is to have, in milliseconds: the
// connection timeout, but never shorter than a query timeout needs (0:
// none).
jint network_timeout_ms(const dbc_handle *dbc) {
  if (dbc->connection_timeout == 0) return 0;
  SQLULEN seconds = dbc->connection_timeout;
  const SQLULEN floor = __atomic_load_n(&dbc->network_timeout_floor, __ATOMIC_ACQUIRE);
  if (floor > seconds) seconds = floor;
  if (seconds > INT_MAX / 1000) seconds = INT_MAX / 1000;
  return static_cast<jint>(seconds * 1000);
}

// Gives the JDBC connection the network timeout it is to have; true when
// it was set (or already was).
bool set_network_timeout(JNIEnv *env, dbc_handle *dbc, bool always) {
  std::lock_guard<std::mutex> guard(network_timeout_lock);
  const jint ms = network_timeout_ms(dbc);
  if (!always && static_cast<SQLULEN>(ms) == dbc->network_timeout_applied) return true;
  jobject executor = network_executor(env);
  jmethodID set = executor ? java_method(env, JM_Connection_setNetworkTimeout) : nullptr;
  if (!set) return false;
  env->CallVoidMethod(dbc->jconnection, set, executor, ms);
  if (env->ExceptionCheck()) return false;
  dbc->network_timeout_applied = static_cast<SQLULEN>(ms);
  return true;
}

}  // namespace

SQLRETURN driver_apply_network_timeout(JNIEnv *env, dbc_handle *dbc) {
  if (!env || !dbc->jconnection) return SQL_SUCCESS;
  const bool set = set_network_timeout(env, dbc, true);
  if (!env->ExceptionCheck()) return set ? SQL_SUCCESS : SQL_ERROR;
  hasExceptionOccurred(env, dbc);
  // A JDBC driver without network timeouts keeps the attribute stored; the
  // application learns that it has no effect.
  dbc_error(env, dbc, __FILE__, __LINE__);
  return SQL_SUCCESS_WITH_INFO;
}

void driver_network_timeout_for_query(JNIEnv *env, dbc_handle *dbc, SQLULEN query_timeout) {
  if (!env || !dbc->jconnection || dbc->connection_timeout == 0 || query_timeout == 0) return;
  const SQLULEN need = query_timeout + QUERY_ABORT_MARGIN + 1;
  SQLULEN floor = __atomic_load_n(&dbc->network_timeout_floor, __ATOMIC_ACQUIRE);
  while (floor < need && !__atomic_compare_exchange_n(&dbc->network_timeout_floor, &floor, need, false,
                                                      __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
  }
  if (floor >= need) return;
  // A JDBC driver that refuses network timeouts has none that could fire.
  if (!set_network_timeout(env, dbc, false)) env->ExceptionClear();
}

SQLUINTEGER driver_connection_dead(dbc_handle *dbc) {
  return __atomic_load_n(&dbc->connection_dead, __ATOMIC_RELAXED) == SQL_CD_TRUE ? SQL_CD_TRUE : SQL_CD_FALSE;
}
