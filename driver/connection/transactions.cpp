// Commit, rollback, autocommit and isolation level on the JDBC connection.
#include "connection/transactions.h"

#include "base/diag.h"
#include "java/exceptions.h"
#include "java/jni_ref.h"
#include "java/jstring.h"
#include "java/methods.h"

#include <cstdio>

namespace {

// Runs one void or value call on the connection; -1 after posting its exception.
template <class Call>
SQLRETURN on_connection(JNIEnv *env, dbc_handle *dbc, java_method_id id, Call &&call) {
  jmethodID m = java_method(env, id);
  if (m) call(m);
  if (hasExceptionOccurred(env, dbc)) return dbc_error(env, dbc, __FILE__, __LINE__);
  return SQL_SUCCESS;
}

int jdbc_isolation_level(int level) {
  switch (level) {
    case SQL_TXN_READ_UNCOMMITTED:
    case SQL_TXN_READ_COMMITTED:
    case SQL_TXN_REPEATABLE_READ:
    case SQL_TXN_SERIALIZABLE: return level;
    default: return 0;
  }
}

bool connected(JNIEnv *env, dbc_handle *dbc) { return env && dbc && dbc->jconnection; }

}  // namespace

SQLRETURN driver_end_transaction(JNIEnv *env, dbc_handle *dbc, int completion) {
  // JDBC's answer, not the stored attribute: a commit skipped on a stale
  // value would drop the application's work.
  SQLRETURN rc = driver_getAutoCommit(env, dbc);
  if (rc != SQL_SUCCESS) return rc;
  if (dbc->autocommit == SQL_AUTOCOMMIT_ON) return SQL_SUCCESS;
  return completion == SQL_COMMIT ? driver_commit(env, dbc) : driver_rollback(env, dbc);
}

// Not connected: there is no transaction to end.
SQLRETURN driver_commit(JNIEnv *env, dbc_handle *dbc) {
  if (!connected(env, dbc)) return SQL_SUCCESS;
  return on_connection(env, dbc, JM_mid_commit,
                       [&](jmethodID m) { env->CallVoidMethod(dbc->jconnection, m); });
}

SQLRETURN driver_rollback(JNIEnv *env, dbc_handle *dbc) {
  if (!connected(env, dbc)) return SQL_SUCCESS;
  return on_connection(env, dbc, JM_mid_rollback,
                       [&](jmethodID m) { env->CallVoidMethod(dbc->jconnection, m); });
}

SQLRETURN driver_getAutoCommit(JNIEnv *env, dbc_handle *dbc) {
  if (!connected(env, dbc)) return SQL_SUCCESS;
  jboolean on = JNI_TRUE;
  SQLRETURN rc = on_connection(env, dbc, JM_mid_getAutoCommit,
                               [&](jmethodID m) { on = env->CallBooleanMethod(dbc->jconnection, m); });
  if (rc == SQL_SUCCESS) dbc->autocommit = on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
  return rc;
}

SQLRETURN driver_setAutoCommit(JNIEnv *env, dbc_handle *dbc, int value) {
  if (!connected(env, dbc)) return SQL_SUCCESS;
  return on_connection(env, dbc, JM_mid_setAutoCommit, [&](jmethodID m) {
    env->CallVoidMethod(dbc->jconnection, m, value ? JNI_TRUE : JNI_FALSE);
  });
}

SQLRETURN driver_setTxnIsolation(JNIEnv *env, dbc_handle *dbc, int level) {
  if (!connected(env, dbc)) return SQL_SUCCESS;
  const jint jdbc_level = jdbc_isolation_level(level);
  return on_connection(env, dbc, JM_mid_setTransactionIsolation,
                       [&](jmethodID m) { env->CallVoidMethod(dbc->jconnection, m, jdbc_level); });
}

SQLRETURN driver_getTxnIsolation(JNIEnv *env, dbc_handle *dbc) {
  if (!connected(env, dbc)) return SQL_SUCCESS;
  jint level = 0;
  SQLRETURN rc = on_connection(env, dbc, JM_mid_getTransactionIsolation,
                               [&](jmethodID m) { level = env->CallIntMethod(dbc->jconnection, m); });
  if (rc == SQL_SUCCESS) dbc->txn_isolation = SQLULEN(SQLUINTEGER(level));
  return rc;
}

SQLRETURN apply_connection_attributes(JNIEnv *env, dbc_handle *dbc) {
  if (!connected(env, dbc)) return SQL_SUCCESS;
  SQLRETURN rc = SQL_SUCCESS;
  if (dbc->autocommit == SQL_AUTOCOMMIT_OFF && driver_setAutoCommit(env, dbc, 0) != SQL_SUCCESS)
    rc = SQL_ERROR;
  if (dbc->txn_isolation != SQL_TXN_READ_COMMITTED &&
      driver_setTxnIsolation(env, dbc, int(dbc->txn_isolation)) != SQL_SUCCESS)
    rc = SQL_ERROR;
  if (dbc->current_catalog[0] && driver_setCatalog(env, dbc, dbc->current_catalog) != SQL_SUCCESS) rc = SQL_ERROR;
  return rc;
}

SQLRETURN driver_setCatalog(JNIEnv *env, dbc_handle *dbc, const char *catalog) {
  if (!connected(env, dbc)) {
    snprintf(dbc->current_catalog, sizeof dbc->current_catalog, "%s", catalog);
    return SQL_SUCCESS;
  }
  LocalRef<jstring> name(env, new_java_string(env, catalog));
  jmethodID set = name ? get_method(env, "java/sql/Connection", "setCatalog", "(Ljava/lang/String;)V") : nullptr;
  if (set) env->CallVoidMethod(dbc->jconnection, set, name.get());
  if (hasExceptionOccurred(env, dbc)) return dbc_error(env, dbc, __FILE__, __LINE__);
  if (!set) {
    post_state_error(dbc, "HY000", "General error: java.sql.Connection.setCatalog was not found");
    return SQL_ERROR;
  }
  return SQL_SUCCESS;
}
