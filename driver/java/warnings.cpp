// JDBC warnings of a handle's Java objects: posted as diagnostic records at
// the end of an ODBC call, cleared at its start. Both run on every call, so a
// handle without Java objects costs no Java call at all.
#include "java/warnings.h"

#include "base/call_hooks.h"
#include "base/diag.h"
#include "base/handles.h"
#include "java/exceptions.h"
#include "java/jni_ref.h"
#include "java/methods.h"

namespace {

enum class no_text { post_default, end_chain };

// Posts the warning chain `get` returns for `obj` on `target` and clears the
// object's warnings when there were any. Returns true when a record was
// posted.
bool post_warnings(JNIEnv *env, void *target, jobject obj, java_method_id get, java_method_id clear,
                   no_text rule) {
  jmethodID get_id = java_method(env, get);
  if (!get_id) {
    clear_java_exception(env);
    return false;
  }
  LocalRef<jobject> w(env, env->CallObjectMethod(obj, get_id));
  if (clear_java_exception(env) || !w) return false;

  bool posted = false;
  jmethodID next_id = java_method(env, JM_SQLWarning_getNextWarning);
  try {
    for (int n = 0; w && n < MAX_CHAIN; ++n) {
      java_problem p;
      read_java_problem(env, w.get(), false, p);
      if (!p.has_message) {
        if (rule == no_text::end_chain) break;
        p.message = NO_MESSAGE_TEXT;
      }
      post_error(target, error_origin[ORIGIN_ISO], 0, "", p.message.c_str(), p.native_error, 0, "",
                 p.sqlstate.c_str());
      posted = true;
      if (!next_id) break;
      jobject next = env->CallObjectMethod(w.get(), next_id);
      if (clear_java_exception(env)) break;
      w = LocalRef<jobject>(env, next);
    }
  } catch (...) {
    // Out of memory for a text: the records posted so far stay.
  }
  clear_java_exception(env);
  // Reported once: the next call must not see them again.
  if (jmethodID clear_id = java_method(env, clear)) env->CallVoidMethod(obj, clear_id);
  clear_java_exception(env);
  return posted;
}

void clear_warnings(JNIEnv *env, jobject obj, java_method_id clear) {
  if (!obj) return;
  if (jmethodID id = java_method(env, clear)) env->CallVoidMethod(obj, id);
  clear_java_exception(env);
}

// Installed once, when the library is loaded.
const bool hook_installed = (set_reset_warnings_hook(&reset_warnings), true);

}  // namespace

SQLRETURN extract_warnings(JNIEnv *env, void *handle, SQLRETURN rc) {
  if (!env || !handle) return rc;
  clear_java_exception(env);
  bool posted = false;
  switch (static_cast<hgeneric *>(handle)->handle_type) {
    case HT_DBC: {
      auto *dbc = static_cast<dbc_handle *>(handle);
      if (dbc->jconnection)
        posted = post_warnings(env, dbc, dbc->jconnection, JM_mid_Connection_getWarnings,
                               JM_mid_Connection_clearWarnings, no_text::post_default);
      break;
    }
    case HT_STMT: {
      auto *stmt = static_cast<stmt_handle *>(handle);
      if (stmt->jstmt)
        posted = post_warnings(env, stmt, stmt->jstmt, JM_mid_Statement_getWarnings,
                               JM_mid_Statement_clearWarnings, no_text::end_chain);
      if (stmt->jresultset)
        posted |= post_warnings(env, stmt, stmt->jresultset, JM_mid_ResultSet_getWarnings,
                                JM_mid_ResultSet_clearWarnings, no_text::end_chain);
      break;
    }
    default: break;
  }
  if (posted && rc == SQL_SUCCESS) rc = SQL_SUCCESS_WITH_INFO;
  return rc;
}

void reset_warnings(JNIEnv *env, void *handle) {
  if (!env || !handle) return;
  clear_java_exception(env);
  switch (static_cast<hgeneric *>(handle)->handle_type) {
    case HT_DBC:
      clear_warnings(env, static_cast<dbc_handle *>(handle)->jconnection,
                     JM_mid_Connection_clearWarnings);
      break;
    case HT_STMT: {
      auto *stmt = static_cast<stmt_handle *>(handle);
      clear_warnings(env, stmt->jresultset, JM_mid_ResultSet_clearWarnings);
      clear_warnings(env, stmt->jstmt, JM_mid_Statement_clearWarnings);
      break;
    }
    default: break;
  }
}
