// What the description code shares around its Java calls.
#pragma once

#include "base/diag.h"
#include "base/handles.h"
#include "java/exceptions.h"
#include "java/methods.h"

namespace describe_java {

// A Java call failed: the pending exception goes on the statement, or a
// general error when the failure left none.
inline SQLRETURN java_failed(JNIEnv *env, stmt_handle *stmt) {
  if (hasExceptionOccurred(env, stmt->dbc)) return stmt_error(env, stmt, __FILE__, __LINE__);
  post_state_error(stmt, "HY000", "General error: a JDBC call the description needs failed");
  return SQL_ERROR;
}

inline bool pending(JNIEnv *env) { return env->ExceptionCheck(); }

// Makes `ref` a global reference in place when it is a local one.
inline bool make_global(JNIEnv *env, jobject &ref) {
  if (!ref || env->GetObjectRefType(ref) == JNIGlobalRefType) return true;
  ref = promote_local_ref(env, ref);
  return ref != nullptr && !pending(env);
}

inline bool is_instance(JNIEnv *env, jobject obj, java_class_id cls) {
  jclass c = java_class(env, cls);
  if (!c) {
    clear_java_exception(env);
    return false;
  }
  return obj && env->IsInstanceOf(obj, c);
}

}  // namespace describe_java
