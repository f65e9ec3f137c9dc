/*
 * Keeps the result sets of a parameter array in a queue of global references owned by the
 * statement. queue_current_result copies the live set into a cached row set and closes the
 * original; present_first_queued_result then rotates the live set to the back and makes the oldest
 * current. next_queued_result steps through the rest, and drop_queued_results closes whatever
 * remains. The queue is created on first use, so a null pointer means that nothing was queued.
 */
#include "statement/result_queue.h"

#include "base/diag.h"
#include "statement/describe.h"
#include "statement/fetch.h"
#include "statement/jdbc_close.h"
#include "java/exceptions.h"
#include "java/jni_ref.h"
#include "java/methods.h"
#include "java/row_reader.h"

#include <deque>
#include <utility>

struct queued_results {
  std::deque<jobject> sets;  // global references, oldest first
};

namespace {

// A pending Java exception supplies the error; a null without one gets a general HY000 record
// instead.
SQLRETURN java_failed(JNIEnv *env, stmt_handle *stmt) {
  if (hasExceptionOccurred(env, stmt->dbc)) return stmt_error(env, stmt, __FILE__, __LINE__);
  return post_stmt_error(stmt, "General error: the result of a parameter row could not be kept", "HY000", 0,
                         __FILE__, __LINE__);
}

queued_results &queue_of(stmt_handle *stmt) {
  if (!stmt->queued) stmt->queued = new queued_results;
  return *stmt->queued;
}

// The current result set leaves the statement (not closed) with its
// metadata, row plan and column caches.
jobject detach_current(JNIEnv *env, stmt_handle *stmt) {
  free_result_columns(stmt->ird);
  drop_global(env, stmt->jrsmeta);
  stmt->kept_ird_only = 0;
  if (stmt->reader) row_reader_end(env, *stmt->reader);
  stmt->rowset_start = 0;  // the next result starts before its first row
  stmt->rowset_rows = 0;
  stmt->rowset_span = 0;
  stmt->fetch_bits = 0;
  // The global reference passes to the caller, and the null left behind keeps the statement from
  // closing a set it no longer owns.
  return std::exchange(stmt->jresultset, nullptr);
}

SQLRETURN describe_current(JNIEnv *env, stmt_handle *stmt) {
  stmt->row_count = -1;
  stmt->result_described = 1;
  return my_describe_result(env, stmt, 0);
}

// Drops a failure of close(), clearing the exception so that the next queued set can still be
// handled.
void close_result(JNIEnv *env, jobject rs) {
  if (jmethodID close = java_method(env, JM_mid_rs_close)) env->CallVoidMethod(rs, close);
  clear_java_exception(env);
  env->DeleteGlobalRef(rs);
}

}  // namespace

SQLRETURN queue_current_result(JNIEnv *env, stmt_handle *stmt) {
  if (!stmt->jresultset) return SQL_SUCCESS;
  // Each lookup runs only if the one before it succeeded, so the single test of provider covers
  // them all and no JNI lookup is made with an exception pending.
  jmethodID new_factory = get_static_method(env, "javax/sql/rowset/RowSetProvider", "newFactory",
                                            "()Ljavax/sql/rowset/RowSetFactory;");
  jmethodID create = new_factory ? get_method(env, "javax/sql/rowset/RowSetFactory", "createCachedRowSet",
                                              "()Ljavax/sql/rowset/CachedRowSet;")
                                 : nullptr;
  jmethodID populate =
      create ? get_method(env, "javax/sql/rowset/CachedRowSet", "populate", "(Ljava/sql/ResultSet;)V") : nullptr;
  jclass provider = populate ? java_class_by_name(env, "javax/sql/rowset/RowSetProvider") : nullptr;
  if (!provider) return java_failed(env, stmt);
  LocalRef<jobject> factory(env, env->CallStaticObjectMethod(provider, new_factory));
  if (env->ExceptionCheck() || !factory) return java_failed(env, stmt);
  LocalRef<jobject> copy(env, env->CallObjectMethod(factory.get(), create));
  if (env->ExceptionCheck() || !copy) return java_failed(env, stmt);
  env->CallVoidMethod(copy.get(), populate, stmt->jresultset);
  if (env->ExceptionCheck()) return java_failed(env, stmt);
  jobject kept = env->NewGlobalRef(copy.get());
  if (!kept) return java_failed(env, stmt);
  // Creating the queue or growing it can throw; the copy has no owner until it is queued, so its
  // reference is released here first.
  try {
    queue_of(stmt).sets.push_back(kept);
  } catch (...) {
    env->DeleteGlobalRef(kept);
    throw;
  }
  // Closing comes last because populate reads its rows from the live set.
  return driver_close_jresultset(env, stmt, true);
}

SQLRETURN present_first_queued_result(JNIEnv *env, stmt_handle *stmt) {
  if (!has_queued_result(stmt)) return SQL_SUCCESS;
  queued_results &q = *stmt->queued;
  // With rows 1 and 2 queued and row 3 live, the queue becomes 1, 2, 3 and then row 1 is taken off
  // as current.
  if (stmt->jresultset) q.sets.push_back(detach_current(env, stmt));
  stmt->jresultset = q.sets.front();
  q.sets.pop_front();
  return describe_current(env, stmt);
}

bool has_queued_result(const stmt_handle *stmt) { return stmt->queued && !stmt->queued->sets.empty(); }

// Call only when has_queued_result is true, as front() on an empty queue is undefined. If the
// close fails, the queue is left as it was.
SQLRETURN next_queued_result(JNIEnv *env, stmt_handle *stmt) {
  free_result_columns(stmt->ird);
  if (driver_close_jresultset(env, stmt, true) == SQL_ERROR) return SQL_ERROR;
  queued_results &q = *stmt->queued;
  stmt->jresultset = q.sets.front();
  q.sets.pop_front();
  return describe_current(env, stmt);
}

void drop_queued_results(JNIEnv *env, stmt_handle *stmt) {
  if (!stmt->queued) return;
  for (jobject rs : stmt->queued->sets) {
    if (env) close_result(env, rs);
  }
  delete stmt->queued;
  stmt->queued = nullptr;
}
