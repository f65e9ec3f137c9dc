#include "statement/execute_batch.h"

#include "base/desc_record.h"
#include "base/diag.h"
#include "descriptor/descriptors.h"
#include "statement/execute_written.h"
#include "statement/parameters.h"
#include "java/exceptions.h"
#include "java/jni_ref.h"
#include "java/methods.h"
#include "java/param_writer.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {

constexpr jint EXECUTE_FAILED = -3;  // java.sql.Statement.EXECUTE_FAILED

bool any_data_at_exec(const stmt_handle *stmt) {
  const desc_handle *apd = stmt->apd;
  for (int i = 1; i <= apd->count; ++i) {
    const desc_record &rec = apd->records[i];
    if (!rec.indicator_ptr || rec.parameter_type == SQL_PARAM_OUTPUT) continue;
    for (SQLULEN r = 0; r < apd->array_size; ++r) {
      const auto *ind = static_cast<const SQLLEN *>(
          param_element(rec.indicator_ptr, apd, static_cast<SQLLEN>(r), sizeof(SQLLEN)));
      if (is_data_at_exec(*ind)) return true;
    }
  }
  return false;
}

// The update counts of a finished or failed executeBatch.
std::vector<jint> counts_of(JNIEnv *env, jintArray array) {
  std::vector<jint> counts;
  if (!array) return counts;
  const jsize n = env->GetArrayLength(array);
  counts.resize(static_cast<size_t>(n));
  if (n) env->GetIntArrayRegion(array, 0, n, counts.data());
  return counts;
}

// What binding and adding the rows came to.
struct added_rows {
  std::vector<SQLULEN> rows;  // added to the batch, in order
  bool bind_failed = false;   // the array ends at failed_row
  SQLULEN failed_row = 0;
};

// Binds and adds every row, one call into Java per value and per row; a
// row that cannot be bound ends the array there.
void add_one_by_one(JNIEnv *env, stmt_handle *stmt, jmethodID add, added_rows &out) {
  desc_handle *apd = stmt->apd;
  auto *operations = static_cast<const SQLUSMALLINT *>(apd->array_status_ptr);
  for (SQLULEN r = 0; r < apd->array_size; ++r) {
    if (operations && operations[r] != SQL_PARAM_PROCEED) continue;
    stmt->param_row = static_cast<SQLLEN>(r);
    SQLRETURN rc = bind_parameters(env, stmt);
    if (rc == SQL_SUCCESS) {
      env->CallVoidMethod(stmt->jstmt, add);
      if (hasExceptionOccurred(env, stmt->dbc)) rc = stmt_error(env, stmt, __FILE__, __LINE__);
    }
    if (rc != SQL_SUCCESS) {
      out.bind_failed = true;
      out.failed_row = r;
      return;
    }
    out.rows.push_back(r);
  }
}

// The same through the parameter writer: every row is converted into its
// buffer, then all are set and added in one call. The outcome is the one
// of add_one_by_one: when setting or adding a row fails before the row
// whose conversion failed, that row ends the array and the conversion's
// records go.
void add_written(JNIEnv *env, stmt_handle *stmt, param_buffer &b, added_rows &out) {
  desc_handle *apd = stmt->apd;
  auto *operations = static_cast<const SQLUSMALLINT *>(apd->array_status_ptr);
  std::vector<SQLULEN> written;
  written.reserve(static_cast<size_t>(apd->array_size));
  held_records held;
  bool refused = false;
  SQLULEN refused_row = 0;
  for (SQLULEN r = 0; r < apd->array_size; ++r) {
    if (operations && operations[r] != SQL_PARAM_PROCEED) continue;
    stmt->param_row = static_cast<SQLLEN>(r);
    const int before = stmt->header.diagnostic_count;
    if (bind_parameters(env, stmt, &b) != SQL_SUCCESS) {
      held = hold_records_after(stmt, before);
      refused = true;
      refused_row = r;
      break;
    }
    written.push_back(r);
  }
  if (b.length > param_buffer::kHeader && param_writer_set(env, stmt->jstmt, b, true) < 0) {
    const auto failed = static_cast<size_t>(b.word(0));  // the row being set or added
    drop_records(held);
    hasExceptionOccurred(env, stmt->dbc);
    stmt_error(env, stmt, __FILE__, __LINE__);
    out.rows.assign(written.begin(), written.begin() + static_cast<std::ptrdiff_t>(std::min(failed, written.size())));
    out.bind_failed = true;
    out.failed_row = failed < written.size() ? written[failed] : refused_row;
    stmt->param_row = static_cast<SQLLEN>(out.failed_row);
    return;
  }
  out.rows = std::move(written);
  if (refused) {
    restore_records(stmt, held);
    out.bind_failed = true;
    out.failed_row = refused_row;
  }
}

}  // namespace

bool batch_possible(JNIEnv *env, stmt_handle *stmt) {
  if (!stmt->is_prepared || stmt->is_call || !stmt->jstmt || !stmt->apd || !stmt->dbc->jconnection) return false;
  if (any_data_at_exec(stmt)) return false;
  // The answer from Java holds for the prepared statement until the next
  // prepare: asking for the result's metadata is a round trip on some
  // databases. A failed question is not kept.
  if (stmt->batch_answer) return stmt->batch_answer == 1;
  jmethodID meta = mid_ps_getMetaData(env);
  if (!meta) return clear_java_exception(env), false;
  LocalRef<jobject> rsmeta(env, env->CallObjectMethod(stmt->jstmt, meta));
  if (clear_java_exception(env)) return false;
  if (rsmeta) {
    jmethodID count = getColumnCount_void(env);
    if (!count) return clear_java_exception(env), false;
    const jint columns = env->CallIntMethod(rsmeta.get(), count);
    if (clear_java_exception(env)) return false;
    if (columns > 0) {
      stmt->batch_answer = 2;
      return false;
    }
  }
  jmethodID get_meta = mid_getMetaData(env);
  if (!get_meta) return clear_java_exception(env), false;
  LocalRef<jobject> dbmeta(env, env->CallObjectMethod(stmt->dbc->jconnection, get_meta));
  if (clear_java_exception(env) || !dbmeta) return false;
  jmethodID supports = mid_supportsBatchUpdates(env);
  if (!supports) return clear_java_exception(env), false;
  const jboolean yes = env->CallBooleanMethod(dbmeta.get(), supports);
  if (clear_java_exception(env)) return false;
  stmt->batch_answer = yes ? 1 : 2;
  return yes;
}

SQLRETURN execute_batch(JNIEnv *env, stmt_handle *stmt, failure_report execution_error) {
  desc_handle *ipd = stmt->ipd;
  auto *status = ipd ? static_cast<SQLUSMALLINT *>(ipd->array_status_ptr) : nullptr;
  auto *processed = ipd ? static_cast<SQLULEN *>(ipd->rows_processed_ptr) : nullptr;
  auto mark = [&](SQLULEN row, SQLUSMALLINT value) {
    if (status) status[row] = value;
  };
  if (stmt->ird) stmt->ird->count = 0;
  stmt->row_count = 0;

  jmethodID add = mid_addBatch(env), run = mid_executeBatch(env), clear = mid_clearBatch(env);
  if (!add || !run || !clear) {
    clear_java_exception(env);
    return post_stmt_error(stmt, "General error: a JDBC method the driver needs was not found", "HY000", 0,
                           __FILE__, __LINE__);
  }

  // Bind and add every row; a row that cannot be bound ends the array
  // there, after the rows before it were executed.
  added_rows bound;
  try {
    if (param_buffer *b = param_writer_buffer(env)) add_written(env, stmt, *b, bound);
    else add_one_by_one(env, stmt, add, bound);
  } catch (const std::bad_alloc &) {
    post_table_error(stmt, ERR_HY001);
    return SQL_ERROR;
  }
  const std::vector<SQLULEN> &added = bound.rows;
  const bool bind_failed = bound.bind_failed;
  const SQLULEN failed_row = bound.failed_row;

  SQLRETURN result = SQL_SUCCESS;
  SQLULEN reported = 0;
  if (!added.empty()) {
    __atomic_store_n(&stmt->cancel_requested, 0, __ATOMIC_RELEASE);
    __atomic_store_n(&stmt->executing, 1, __ATOMIC_RELEASE);
    LocalRef<jintArray> array(env, static_cast<jintArray>(env->CallObjectMethod(stmt->jstmt, run)));
    __atomic_store_n(&stmt->executing, 0, __ATOMIC_RELEASE);
    std::vector<jint> counts;
    bool failed = false, partial = false;
    if (hasExceptionOccurred(env, stmt->dbc)) {
      failed = true;
      // A BatchUpdateException tells which rows ran: its update counts
      // cover the rows up to the failed one, or (for drivers that go on
      // after a failure) every row with EXECUTE_FAILED for those that failed.
      jobject ex = call_failure();
      jclass batch = java_class(env, JC_BatchUpdateException);
      jmethodID get = batch ? java_method(env, JM_BatchUpdateException_getUpdateCounts) : nullptr;
      if (ex && get && env->IsInstanceOf(ex, batch)) {
        LocalRef<jintArray> ran(env, static_cast<jintArray>(env->CallObjectMethod(ex, get)));
        if (!clear_java_exception(env)) counts = counts_of(env, ran.get());
        partial = true;
      }
      clear_java_exception(env);
      result = execution_error(env, stmt);  // a timeout or SQLCancel, as for one row
      env->CallVoidMethod(stmt->jstmt, clear);
      clear_java_exception(env);
    } else {
      counts = counts_of(env, array.get());
    }
    const size_t known = counts.size() < added.size() ? counts.size() : added.size();
    for (size_t k = 0; k < known; ++k) {
      if (counts[k] == EXECUTE_FAILED) {
        mark(added[k], SQL_PARAM_ERROR);
        result = SQL_ERROR;
      } else {
        mark(added[k], SQL_PARAM_SUCCESS);
        if (counts[k] > 0) stmt->row_count += counts[k];
      }
    }
    reported = known;
    if (failed && partial && known < added.size()) {
      mark(added[known], SQL_PARAM_ERROR);  // the row the batch stopped at
      ++reported;
    } else if (failed && !partial) {
      for (SQLULEN row : added) mark(row, SQL_PARAM_ERROR);
      reported = added.size();
    }
  }
  if (bind_failed) {
    mark(failed_row, SQL_PARAM_ERROR);
    ++reported;
    result = SQL_ERROR;
  }
  if (processed) *processed = reported;
  return result;
}
