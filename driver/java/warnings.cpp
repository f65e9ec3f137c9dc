// JDBC warnings of a handle's Java objects: posted and cleared at the end of
// an ODBC call. The start of a call clears them only when they may have
// been left since (see hgeneric::warnings_read), so a call on a handle with
// nothing pending costs one getWarnings per Java object and nothing more.
#include "java/warnings.h"

#include "base/call_hooks.h"
#include "base/diag.h"
#include "base/handles.h"
#include "java/exceptions.h"
#include "java/jni_ref.h"
#include "java/methods.h"

#include <atomic>

namespace {

// A statement's call may run on another thread than a call of its
// connection, and both touch the connection's flag.
std::atomic_ref<int> read_flag(void *handle) {
  return std::atomic_ref<int>(static_cast<hgeneric *>(handle)->warnings_read);
}

enum class no_text { post_default, end_chain };

struct walk {
  bool posted = false;  // a record was posted
  bool clean = true;    // the object holds no warnings now
};

// Posts the warning chain `get` returns for `obj` on `target` and clears the
// object's warnings when there were any.
walk post_warnings(JNIEnv *env, void *target, jobject obj, java_method_id get, java_method_id clear,
                   no_text rule) {
  walk out;
  jmethodID get_id = java_method(env, get);
  if (!get_id) {
    clear_java_exception(env);
    out.clean = false;
    return out;
  }
  LocalRef<jobject> w(env, env->CallObjectMethod(obj, get_id));
  if (clear_java_exception(env)) out.clean = false;
  if (!w) return out;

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
      out.posted = true;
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
  jmethodID clear_id = java_method(env, clear);
  if (clear_id) env->CallVoidMethod(obj, clear_id);
  if (clear_java_exception(env) || !clear_id) out.clean = false;
  return out;
}

void clear_warnings(JNIEnv *env, jobject obj, java_method_id clear) {
  if (!obj) return;
  if (jmethodID id = java_method(env, clear)) env->CallVoidMethod(obj, id);
  clear_java_exception(env);
}

// Installed once, when the library is loaded.
const bool hook_installed = (set_reset_warnings_hook(&reset_warnings), true);

}  // namespace

void java_objects_used(void *handle) {
  if (handle) read_flag(handle).store(0, std::memory_order_relaxed);
}

// 2: seen clear during the current call (its end makes it 1).
void java_warnings_seen_clear(void *handle) {
  if (handle) read_flag(handle).store(2, std::memory_order_relaxed);
}

SQLRETURN extract_warnings(JNIEnv *env, void *handle, SQLRETURN rc) {
  if (!env || !handle) return rc;
  clear_java_exception(env);
  walk w;
  switch (static_cast<hgeneric *>(handle)->handle_type) {
    case HT_DBC: {
      auto *dbc = static_cast<dbc_handle *>(handle);
      if (dbc->jconnection)
        w = post_warnings(env, dbc, dbc->jconnection, JM_mid_Connection_getWarnings,
                          JM_mid_Connection_clearWarnings, no_text::post_default);
      break;
    }
    case HT_STMT: {
      auto *stmt = static_cast<stmt_handle *>(handle);
      if (read_flag(handle).load(std::memory_order_relaxed) == 2) {
        java_objects_used(stmt->dbc);
        break;
      }
      if (stmt->jstmt)
        w = post_warnings(env, stmt, stmt->jstmt, JM_mid_Statement_getWarnings,
                          JM_mid_Statement_clearWarnings, no_text::end_chain);
      if (stmt->jresultset) {
        walk rs = post_warnings(env, stmt, stmt->jresultset, JM_mid_ResultSet_getWarnings,
                                JM_mid_ResultSet_clearWarnings, no_text::end_chain);
        w.posted |= rs.posted;
        w.clean &= rs.clean;
      }
      // What the call did to its connection's objects is not read here.
      java_objects_used(stmt->dbc);
      break;
    }
    default: break;
  }
  read_flag(handle).store(w.clean ? 1 : 0, std::memory_order_relaxed);
  if (w.posted && rc == SQL_SUCCESS) rc = SQL_SUCCESS_WITH_INFO;
  return rc;
}

void reset_warnings(JNIEnv *env, void *handle) {
  if (!env || !handle) return;
  clear_java_exception(env);
  const int type = static_cast<hgeneric *>(handle)->handle_type;
  if (type == HT_STMT) java_objects_used(static_cast<stmt_handle *>(handle)->dbc);
  // Until this call's end reads them, the objects may hold warnings again.
  if (read_flag(handle).exchange(0, std::memory_order_relaxed)) return;
  switch (type) {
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
