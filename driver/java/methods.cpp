// General method lookup, the connect-time method check and the helpers
// used around every Java call.
#include "java/methods.h"

#include "java/exceptions.h"

#include "base/diag.h"
#include "java/jni_ref.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {

// Method IDs found by get_method / get_static_method, by class, name,
// signature and kind. Never cleared: the classes are kept for the process.
std::mutex g_lookup_lock;
// Null until the first successful lookup stores an ID; each read and write of the pointer and the
// map happens under g_lookup_lock.
std::unordered_map<std::string, jmethodID> *g_lookups = nullptr;

// Tries the kept IDs first and asks the VM on a miss. The lock is held for the map search and
// again for the insert, but not across the JNI calls between them, so a slow class load does not
// block other threads' lookups. Two threads may therefore resolve the same method at once, which
// is harmless because both get the same ID.
jmethodID lookup(JNIEnv *env, const char *class_name, const char *name, const char *signature,
                 bool is_static) noexcept {
  if (!env || !class_name || !name || !signature) return nullptr;
  try {
    // Newlines keep the parts apart, and the last one gives the kind: ResultSet.getInt becomes
    // "java/sql/ResultSet\ngetInt\n(I)I\ni". Without the kind, an instance ID kept earlier would
    // answer a static request that the VM itself would refuse.
    std::string key = std::string(class_name) + '\n' + name + '\n' + signature + (is_static ? "\ns" : "\ni");
    {
      std::lock_guard<std::mutex> g(g_lookup_lock);
      if (g_lookups) {
        auto it = g_lookups->find(key);
        if (it != g_lookups->end()) return it->second;
      }
    }
    // Comes after the map search on purpose: a kept ID needs no JNI call and is returned even
    // while an exception is pending. On a miss the caller's exception stays as it was.
    if (env->ExceptionCheck()) return nullptr;  // no lookup with an exception pending
    // This is the kept global reference, not a local one, so it must not be deleted here.
    jclass cls = java_class_by_name(env, class_name);
    if (!cls) return nullptr;
    jmethodID id = is_static ? env->GetStaticMethodID(cls, name, signature)
                             : env->GetMethodID(cls, name, signature);
    // Failures are not stored, so asking again for a missing method goes to the VM again and
    // raises the error anew.
    if (!id) return nullptr;  // NoSuchMethodError pending
    std::lock_guard<std::mutex> g(g_lookup_lock);
    if (!g_lookups) g_lookups = new std::unordered_map<std::string, jmethodID>;
    // If another thread stored the key in the meantime, emplace leaves that entry alone.
    g_lookups->emplace(std::move(key), id);
    return id;
  } catch (...) {
    // The string and map work can throw, for example when memory runs out; letting that leave a
    // noexcept function would end the process.
    return nullptr;
  }
}

// The JDBC methods a connection must offer before the driver uses it.
const jdbc_method_probe kProbes[] = {
    {"java/sql/ResultSet", "getBigDecimal", "(I)Ljava/math/BigDecimal;"},
    {"java/sql/ResultSet", "getBoolean", "(I)Z"},
    {"java/sql/ResultSet", "getByte", "(I)B"},
    {"java/sql/ResultSet", "getBytes", "(I)[B"},
    {"java/sql/ResultSet", "getDate", "(I)Ljava/sql/Date;"},
    {"java/sql/ResultSet", "getDouble", "(I)D"},
    {"java/sql/ResultSet", "getFloat", "(I)F"},
    {"java/sql/ResultSet", "getInt", "(I)I"},
    {"java/sql/ResultSet", "getLong", "(I)J"},
    {"java/sql/ResultSet", "getShort", "(I)S"},
    {"java/sql/ResultSet", "getString", "(I)Ljava/lang/String;"},
    {"java/sql/ResultSet", "getTime", "(I)Ljava/sql/Time;"},
    {"java/sql/ResultSet", "getTimestamp", "(I)Ljava/sql/Timestamp;"},
    {"java/sql/ResultSet", "close", "()V"},
    {"java/sql/DatabaseMetaData", "getBestRowIdentifier", "(" STVN_S STVN_S STVN_S "IZ)" STVN_RS},
    {"java/sql/DatabaseMetaData", "getColumns", "(" STVN_S STVN_S STVN_S STVN_S ")" STVN_RS},
    {"java/sql/DatabaseMetaData", "getCrossReference",
     "(" STVN_S STVN_S STVN_S STVN_S STVN_S STVN_S ")" STVN_RS},
    {"java/sql/DatabaseMetaData", "getExportedKeys", "(" STVN_S STVN_S STVN_S ")" STVN_RS},
    {"java/sql/DatabaseMetaData", "getImportedKeys", "(" STVN_S STVN_S STVN_S ")" STVN_RS},
    {"java/sql/DatabaseMetaData", "getIndexInfo", "(" STVN_S STVN_S STVN_S "ZZ)" STVN_RS},
    {"java/sql/DatabaseMetaData", "getPrimaryKeys", "(" STVN_S STVN_S STVN_S ")" STVN_RS},
    {"java/sql/DatabaseMetaData", "getProcedures", "(" STVN_S STVN_S STVN_S ")" STVN_RS},
    {"java/sql/DatabaseMetaData", "getTables", "(" STVN_S STVN_S STVN_S "[" STVN_S ")" STVN_RS},
    {"java/sql/DatabaseMetaData", "getTypeInfo", "()" STVN_RS},
    {"java/sql/DatabaseMetaData", "getVersionColumns", "(" STVN_S STVN_S STVN_S ")" STVN_RS},
    {"java/sql/Date", "getYear", "()I"},
    {"java/sql/Date", "getMonth", "()I"},
    {"java/sql/Date", "getDate", "()I"},
    {"java/sql/Time", "getHours", "()I"},
    {"java/sql/Time", "getMinutes", "()I"},
    {"java/sql/Time", "getSeconds", "()I"},
    {"java/sql/Timestamp", "getYear", "()I"},
    {"java/sql/Timestamp", "getMonth", "()I"},
    {"java/sql/Timestamp", "getDate", "()I"},
    {"java/sql/Timestamp", "getHours", "()I"},
    {"java/sql/Timestamp", "getMinutes", "()I"},
    {"java/sql/Timestamp", "getSeconds", "()I"},
    {"java/sql/Timestamp", "getNanos", "()I"},
    {"java/sql/Connection", "prepareStatement", "(" STVN_S ")Ljava/sql/PreparedStatement;"},
    {"java/sql/Connection", "getMetaData", "()Ljava/sql/DatabaseMetaData;"},
    {"java/sql/Connection", "close", "()V"},
    {"java/sql/Connection", "commit", "()V"},
    {"java/sql/Connection", "rollback", "()V"},
    {"java/sql/Connection", "setAutoCommit", "(Z)V"},
    {"java/sql/Connection", "getAutoCommit", "()Z"},
    {"java/sql/PreparedStatement", "executeQuery", "()" STVN_RS},
    {"java/sql/PreparedStatement", "execute", "()Z"},
    {"java/sql/PreparedStatement", "setInt", "(II)V"},
    {"java/sql/PreparedStatement", "setFloat", "(IF)V"},
    {"java/sql/PreparedStatement", "setDouble", "(ID)V"},
    {"java/sql/PreparedStatement", "setString", "(I" STVN_S ")V"},
    {"java/sql/PreparedStatement", "setTimestamp", "(ILjava/sql/Timestamp;)V"},
    {"java/sql/PreparedStatement", "setBytes", "(I[B)V"},
    {"java/sql/PreparedStatement", "setNull", "(II)V"},
    {"java/sql/Statement", "getUpdateCount", "()I"},
    {"java/sql/Statement", "getResultSet", "()" STVN_RS},
    {"java/sql/Statement", "close", "()V"},
};
// Adding or removing a probe row must change this number too, otherwise the build stops.
static_assert(sizeof kProbes / sizeof kProbes[0] == 57);

// The text puts method and signature before the class, unlike the parameters: "Failed to load
// method 'getInt:(I)I' from 'java/sql/ResultSet'". Longer texts are cut to 511 characters.
void post_missing(dbc_handle *dbc, const char *cls, const char *name, const char *sig) {
  char text[512];
  snprintf(text, sizeof text, "Failed to load method '%s:%s' from '%s'", name, sig, cls);
  post_state_error(dbc, "HY000", text);
}

}  // namespace

jmethodID get_method(JNIEnv *env, const char *class_name, const char *name, const char *signature) {
  return lookup(env, class_name, name, signature, false);
}

jmethodID get_static_method(JNIEnv *env, const char *class_name, const char *name,
                            const char *signature) {
  return lookup(env, class_name, name, signature, true);
}

// Call it with no Java exception pending: get_method returns null for an ID not yet kept while one
// is pending, and the method would then be reported as missing. Each method that passes stays in
// the lookup map for later get_method calls.
int check_jdbc_method_list(JNIEnv *env, dbc_handle *dbc, const jdbc_method_probe *list, int count) {
  // This failure posts no diagnostic, unlike a missing method.
  if (!env) return -1;
  // A null list or a count of zero passes as nothing to check.
  for (int i = 0; i < count && list; ++i) {
    const jdbc_method_probe &p = list[i];
    if (get_method(env, p.class_name, p.name, p.signature)) continue;
    clear_java_exception(env);
    // A probe with a null field also ends up here, because lookup rejects it; the empty strings
    // keep null pointers away from the %s formats.
    post_missing(dbc, p.class_name ? p.class_name : "", p.name ? p.name : "",
                 p.signature ? p.signature : "");
    return -1;
  }
  return 0;
}

int check_jdbc_methods(JNIEnv *env, dbc_handle *dbc) {
  if (check_jdbc_method_list(env, dbc, kProbes, int(sizeof kProbes / sizeof kProbes[0])) != 0)
    return -1;
  // JM_COUNT takes in the internal methods as well as the mid_ family; the enum numbers them
  // without a gap, so one loop covers both.
  for (int i = 0; i < JM_COUNT; ++i) {
    auto id = java_method_id(i);
    if (java_method(env, id)) continue;
    // java_method raises NoSuchMethodError for a missing entry; it is cleared so that the
    // diagnostic alone carries the failure.
    clear_java_exception(env);
    post_missing(dbc, java_method_class(id), java_method_name(id), java_method_signature(id));
    return -1;
  }
  return 0;
}

// The local reference is gone afterwards even if NewGlobalRef fails and the result is null. The
// caller owns the global reference and has to release it.
jobject promote_local_ref(JNIEnv *env, jobject local) {
  if (!env || !local) return nullptr;
  jobject global = env->NewGlobalRef(local);
  env->DeleteLocalRef(local);
  return global;
}

int hasExceptionOccurred(JNIEnv *env, dbc_handle *dbc) {
  if (!env || !env->ExceptionCheck()) return 0;
  jthrowable e = env->ExceptionOccurred();
  env->ExceptionClear();
  if (dbc) keep_call_failure(env, e);
  env->DeleteLocalRef(e);
  return 1;
}

void obj_dbc_init_error(dbc_handle *dbc, const char *message, const char *, int) {
  post_state_error(dbc, "HY000", message);
}

int driver_trace(void *) { return 0; }
int driver_traceFile(void *) { return 0; }
int slv_init(void *) { return 0; }
