// JNI method IDs of the JDBC and platform methods the driver calls, and the
// small helpers used around every Java call.
//
// Platform classes (java.sql, java.lang, java.io, java.net, java.util) are
// found once per process and kept as global references; their method IDs
// are looked up once and kept, so no per-row or per-column call ever does a
// class or method lookup. A class the runtime lacks is reported once on
// standard error ("Tindrel Stelvane: FATAL, ...") and its methods stay
// missing; the connect refuses such a runtime with a diagnostic
// (check_jdbc_methods), the process goes on.
#pragma once

#include "base/handles.h"
#include "java/methods_table.h"

// Instance method ID of a method of a platform class (slash form, e.g.
// "java/sql/ResultSet"), looked up once and kept. Null when the class or
// the method does not exist: a NoClassDefFoundError or NoSuchMethodError is
// then left pending for the caller's exception check.
STVN_EXPORT jmethodID get_method(JNIEnv *env, const char *class_name, const char *name,
                                 const char *signature);
STVN_EXPORT jmethodID get_static_method(JNIEnv *env, const char *class_name, const char *name,
                                        const char *signature);

// One method the connect checks for.
struct jdbc_method_probe {
  const char *class_name;  // slash form
  const char *name;
  const char *signature;
};
// 0 when every method of the list exists; else posts "Failed to load method
// '%s:%s' from '%s'" (method, signature, class) for the first missing one
// with SQLSTATE HY000 and returns -1. No exception is left pending.
STVN_EXPORT int check_jdbc_method_list(JNIEnv *env, dbc_handle *dbc, const jdbc_method_probe *list,
                                       int count);
// The check run right after a JDBC connection was made: the JDBC methods
// the driver relies on, then every member of the mid_ family.
STVN_EXPORT int check_jdbc_methods(JNIEnv *env, dbc_handle *dbc);

// A new global reference to the object of `local`, which is deleted.
STVN_EXPORT jobject promote_local_ref(JNIEnv *env, jobject local);
// 1 when a Java exception was pending: it is cleared and kept as the
// failure of the calling thread's current call (replacing what was there;
// java/exceptions.h), for dbc_error or stmt_error to post; else 0. The
// connection names the call's connection only: nothing is kept on it. With a
// null connection the exception is cleared and dropped.
STVN_EXPORT int hasExceptionOccurred(JNIEnv *env, dbc_handle *dbc);
// Posts `message` on the connection with SQLSTATE HY000, native error 0.
STVN_EXPORT void obj_dbc_init_error(dbc_handle *dbc, const char *message, const char *file, int line);
// No effect; 0.
STVN_EXPORT int driver_trace(void *);
STVN_EXPORT int driver_traceFile(void *);
STVN_EXPORT int slv_init(void *);

// The mid_ family: each returns the kept method ID of one fixed method; the
// second argument is accepted and ignored. On a runtime that lacks the
// method the result is null with a NoSuchMethodError pending (a connected
// handle never sees this: check_jdbc_methods refused the connect).
#define STVN_MID_DECLARE(fn, cls, name, sig) \
  STVN_EXPORT jmethodID fn(JNIEnv *env, void *handle = nullptr);
STVN_MID_METHODS(STVN_MID_DECLARE)
#undef STVN_MID_DECLARE

// ---- the driver's own access to the kept table --------------------------

enum java_class_id : int {
#define STVN_CLASS_ENUM(id, name) JC_##id,
  STVN_JAVA_CLASSES(STVN_CLASS_ENUM)
#undef STVN_CLASS_ENUM
  JC_COUNT
};

enum java_method_id : int {
#define STVN_MID_ENUM(fn, cls, name, sig) JM_##fn,
  STVN_MID_METHODS(STVN_MID_ENUM)
#undef STVN_MID_ENUM
  JM_MID_COUNT,
  JM_INTERNAL_BEFORE_FIRST = JM_MID_COUNT - 1,
#define STVN_INTERNAL_ENUM(id, cls, name, sig, is_static) JM_##id,
  STVN_INTERNAL_METHODS(STVN_INTERNAL_ENUM)
#undef STVN_INTERNAL_ENUM
  JM_COUNT
};

// The kept global reference of a platform class; null when the runtime
// lacks it (a NoClassDefFoundError is then pending).
jclass java_class(JNIEnv *env, java_class_id id);
// A platform class by its slash-form name: from the table, else found once
// and kept. Null with a NoClassDefFoundError pending when it does not exist.
jclass java_class_by_name(JNIEnv *env, const char *name);
// The kept method ID; null with a NoSuchMethodError pending when missing.
jmethodID java_method(JNIEnv *env, java_method_id id);
// The name, signature and class of a table entry (for messages).
const char *java_method_name(java_method_id id);
const char *java_method_signature(java_method_id id);
const char *java_method_class(java_method_id id);

// Clears a pending Java exception; true when there was one. For the calls
// whose exceptions the driver does not report.
inline bool clear_java_exception(JNIEnv *env) {
  if (!env->ExceptionCheck()) return false;
  env->ExceptionClear();
  return true;
}
