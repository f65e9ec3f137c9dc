// One scalar answer of DatabaseMetaData (or Connection.getCatalog) per call.
#include "connection/metadata.h"

#include "base/diag.h"
#include "base/text.h"
#include "java/exceptions.h"
#include "java/jni_ref.h"
#include "java/jstring.h"
#include "java/methods.h"

#include <cstring>

namespace {

const char *const DMD_CLASS = "java/sql/DatabaseMetaData";
const char *const CONN_CLASS = "java/sql/Connection";

void post_general(dbc_handle *dbc, const char *text) { post_state_error(dbc, "HY000", text); }

// The object to call and the method by name and signature; null after
// posting the reason.
jmethodID prepare(JNIEnv *env, dbc_handle *dbc, bool on_connection, const char *method,
                  const char *signature, jobject &target) {
  target = on_connection ? dbc->jconnection : dbc->jmetadata;
  if (!target) {
    post_general(dbc, on_connection ? "General error: java.sql.Connection.getCatalog failed"
                                    : "General error: java.sql.Connection.getMetaData failed");
    return nullptr;
  }
  jmethodID m = method ? get_method(env, on_connection ? CONN_CLASS : DMD_CLASS, method, signature)
                       : nullptr;
  if (!m) {
    clear_java_exception(env);
    post_general(dbc, on_connection
                          ? "General error: Unable to extract method from java/sql/Connection"
                          : "General error: Unable to extract method from java/sql/DatabaseMetaData");
  }
  return m;
}

void copy_text(const std::string &s, char *out, size_t out_size) { copy_fixed(out, out_size, s); }

SQLRETURN read_string(JNIEnv *env, dbc_handle *dbc, bool on_connection, const char *method,
                      char *out, size_t out_size) {
  if (!env || !dbc) return SQL_ERROR;
  jobject target;
  jmethodID m = prepare(env, dbc, on_connection, method, "()Ljava/lang/String;", target);
  if (!m) return SQL_ERROR;
  LocalRef<jstring> s(env, static_cast<jstring>(env->CallObjectMethod(target, m)));
  if (hasExceptionOccurred(env, dbc)) return dbc_error(env, dbc, __FILE__, __LINE__);
  try {
    std::string text = java_string_utf8(env, s.get());
    if (hasExceptionOccurred(env, dbc)) return dbc_error(env, dbc, __FILE__, __LINE__);
    copy_text(text, out, out_size);
  } catch (...) {
    post_table_error(dbc, ERR_HY001);
    return SQL_ERROR;
  }
  return SQL_SUCCESS;
}

// Calls a boolean DatabaseMetaData method with the given int arguments.
template <class... Args>
SQLRETURN read_boolean(JNIEnv *env, dbc_handle *dbc, const char *method, const char *signature,
                       unsigned char *out, Args... args) {
  if (!env || !dbc) return SQL_ERROR;
  jobject target;
  jmethodID m = prepare(env, dbc, false, method, signature, target);
  if (!m) return SQL_ERROR;
  jboolean v = env->CallBooleanMethod(target, m, jint(args)...);
  if (hasExceptionOccurred(env, dbc)) return dbc_error(env, dbc, __FILE__, __LINE__);
  if (out) *out = v ? 1 : 0;
  return SQL_SUCCESS;
}

}  // namespace

SQLRETURN slv_dmd_getCatalog(JNIEnv *env, dbc_handle *dbc, char *out, size_t out_size) {
  return read_string(env, dbc, true, "getCatalog", out, out_size);
}

SQLRETURN slv_dmd_getDbMdString(JNIEnv *env, dbc_handle *dbc, const char *method, char *out,
                                size_t out_size) {
  return read_string(env, dbc, false, method, out, out_size);
}

SQLRETURN slv_dmd_getDbMdInt(JNIEnv *env, dbc_handle *dbc, const char *method, SQLINTEGER *out) {
  if (!env || !dbc) return SQL_ERROR;
  jobject target;
  jmethodID m = prepare(env, dbc, false, method, "()I", target);
  if (!m) return SQL_ERROR;
  jint v = env->CallIntMethod(target, m);
  if (hasExceptionOccurred(env, dbc)) return dbc_error(env, dbc, __FILE__, __LINE__);
  if (out) *out = v;
  return SQL_SUCCESS;
}

SQLRETURN slv_dmd_getDbMdBoolean(JNIEnv *env, dbc_handle *dbc, const char *method,
                                 unsigned char *out) {
  return read_boolean(env, dbc, method, "()Z", out);
}

SQLRETURN slv_dmd_getDbMdBooleanInt(JNIEnv *env, dbc_handle *dbc, const char *method,
                                    unsigned char *out, int arg) {
  return read_boolean(env, dbc, method, "(I)Z", out, arg);
}

SQLRETURN slv_dmd_getDbMdBooleanIntInt(JNIEnv *env, dbc_handle *dbc, const char *method,
                                       unsigned char *out, int arg1, int arg2) {
  return read_boolean(env, dbc, method, "(II)Z", out, arg1, arg2);
}

SQLRETURN slv_dmd_getDbMdYN(JNIEnv *env, dbc_handle *dbc, const char *method, char *out) {
  unsigned char v = 0;
  SQLRETURN rc = slv_dmd_getDbMdBoolean(env, dbc, method, &v);
  if (rc == SQL_SUCCESS && out) {
    out[0] = v ? 'Y' : 'N';
    out[1] = '\0';
  }
  return rc;
}
