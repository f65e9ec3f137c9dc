// The java.sql.Connection an ODBC connection takes from an open XA resource.
#include "xa/xa_connection.h"

#include "java/jni_ref.h"
#include "java/methods.h"
#include "xa/xa_resource.h"

// Returns a local reference, or null on failure. The connection is also kept in r->logical, so
// later calls for the same name get the same one while it stays open.
jobject get_xa_connection(JNIEnv *env, const char *name) {
  if (!env || !name) return nullptr;
  try {
    xa_resource *r = xa_find_by_name(name);
    if (!r) return nullptr;
    if (r->logical) {
      // The kept connection, unless the data source closed it meanwhile.
      jmethodID closed = get_method(env, "java/sql/Connection", "isClosed", "()Z");
      // A missing method, a true answer and an exception all count as gone. The exception is
      // cleared before the next JNI call.
      const bool gone = !closed || env->CallBooleanMethod(r->logical, closed) || env->ExceptionCheck();
      clear_java_exception(env);
      if (!gone) return env->NewLocalRef(r->logical);
      drop_global(env, r->logical);
    }
    jmethodID get = get_method(env, "javax/sql/PooledConnection", "getConnection", "()Ljava/sql/Connection;");
    if (!get) {
      clear_java_exception(env);
      xa_log(r->log_file, "getConnection() method returned NULL");
      return nullptr;
    }
    jobject conn = env->CallObjectMethod(r->xa_connection, get);
    if (env->ExceptionCheck()) {
      if (conn) env->DeleteLocalRef(conn);
      xa_map_exception(env, nullptr, r->log_file);
      return nullptr;
    }
    if (!conn) {
      xa_log(r->log_file, "getConnect() returns NULL");
      return nullptr;
    }
    // A connection that could not be kept is not handed out either.
    if (!keep_global(env, r->logical, conn)) {
      clear_java_exception(env);
      env->DeleteLocalRef(conn);
      return nullptr;
    }
    return conn;
  } catch (...) {
    // No C++ exception leaves this function; the caller sees null with no Java exception pending.
    clear_java_exception(env);
    return nullptr;
  }
}

bool xa_owns_connection(JNIEnv *env, jobject conn) {
  if (!env || !conn) return false;
  return xa_find_handed_out(env, conn) != nullptr;
}
