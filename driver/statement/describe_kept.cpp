// The description of a prepared statement's result kept between its
// executions, checked against each new result by column count and JDBC
// types (one call per column instead of a dozen).
#include "statement/describe.h"

#include "base/diag.h"
#include "statement/describe_java.h"
#include "descriptor/descriptors.h"
#include "java/jni_ref.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

using namespace describe_java;

// The JDBC types of columns 1 .. count of jrsmeta. False with the
// exception pending when a call failed.
bool jdbc_types_of(JNIEnv *env, jobject meta, int count, std::vector<jint> &out) {
  jmethodID m = java_method(env, JM_mid_getColumnType);
  if (!m) return false;
  out.clear();
  out.reserve(static_cast<size_t>(count));
  for (int i = 1; i <= count; i++) {
    const jint t = env->CallIntMethod(meta, m, jint(i));
    if (pending(env)) return false;
    out.push_back(t);
  }
  return true;
}

// Keeps the IRD just described, with `types`. Nothing is kept when memory
// runs out: the next execution describes again.
void keep_shape(stmt_handle *stmt, std::vector<jint> &&types) {
  forget_result_shape(stmt);
  const desc_handle *ird = stmt->ird;
  if (!ird->records || ird->count < 0 || ird->count >= ird->capacity) return;
  auto *shape = new (std::nothrow) result_shape;
  if (!shape) return;
  try {
    shape->records.assign(ird->records + 1, ird->records + 1 + ird->count);
    shape->jdbc_types = std::move(types);
    shape->plan = row_plan_for_result(stmt);
  } catch (...) {
    delete shape;
    return;
  }
  for (desc_record &r : shape->records) {
    r.value_buffer = nullptr;  // the IRD's own
    r.value_capacity = 0;
  }
  shape->ird_records = ird->records;
  shape->ird_epoch = ird->records_epoch;
  stmt->kept_shape = shape;
}

// Columns 1 .. count of the IRD still hold the kept records as restored
// (or kept) last: nothing emptied, moved or replaced them since, and a
// fetch changes only their value caches.
bool ird_holds_shape(const desc_handle *ird, const result_shape &shape, int count) {
  return shape.ird_records && ird->records == shape.ird_records && ird->records_epoch == shape.ird_epoch &&
         count + 1 <= ird->capacity;
}

// What a fetch changes in a record, as the kept record has it.
void reset_value_cache(desc_record &r, const desc_record &kept) {
  r.octet_length = kept.octet_length;
  r.value_length = kept.value_length;
  memcpy(r.value_inline, kept.value_inline, sizeof r.value_inline);
  r.value_offset = kept.value_offset;
  r.wide_units_left = kept.wide_units_left;
  r.wide_units_at = kept.wide_units_at;
  desc_point_at_cache(&r);
}

// The IRD from the kept records; each record keeps its own value buffer.
// The records the copy overwrites are not emptied first, nor are those
// above the count: a descriptor's records above its count are not in use,
// and start empty when the count rises over them.
bool restore_shape(stmt_handle *stmt, result_shape &shape) {
  desc_handle *ird = stmt->ird;
  const int count = static_cast<int>(shape.records.size());
  if (ird_holds_shape(ird, shape, count)) {
    // Only the value caches of the last result differ from the kept records.
    desc_empty_record(ird->records[0]);
    ird->count = static_cast<SQLSMALLINT>(count);
    for (int i = 1; i <= count; i++) reset_value_cache(ird->records[i], shape.records[static_cast<size_t>(i - 1)]);
    return true;
  }
  if (!ird->records || count + 1 > ird->capacity) {
    if (!desc_reset_records(ird, count)) return false;
  } else {
    desc_empty_record(ird->records[0]);
    ird->count = static_cast<SQLSMALLINT>(count);
  }
  for (int i = 1; i <= count; i++) {
    desc_record &r = ird->records[i];
    unsigned char *buf = r.value_buffer;
    const SQLLEN cap = r.value_capacity;
    r = shape.records[static_cast<size_t>(i - 1)];
    r.value_buffer = buf;
    r.value_capacity = cap;
    desc_point_at_cache(&r);
  }
  shape.ird_records = ird->records;
  shape.ird_epoch = ird->records_epoch;
  return true;
}

}  // namespace

void forget_result_shape(stmt_handle *stmt) {
  delete stmt->kept_shape;
  stmt->kept_shape = nullptr;
}

namespace {

// Checks the result against the kept description, from its metadata (in
// jrsmeta), its column count and, when known, its JDBC types (else read
// here).
SQLRETURN against_kept(JNIEnv *env, stmt_handle *stmt, jint n, const jint *known) {
  result_shape *kept = stmt->kept_shape;
  std::vector<jint> types;
  if (n == static_cast<jint>(kept->records.size()) && n == static_cast<jint>(kept->jdbc_types.size())) {
    try {
      if (!known && !jdbc_types_of(env, stmt->jrsmeta, n, types)) return java_failed(env, stmt);
    } catch (...) {
      post_table_error(stmt, ERR_HY001);
      return SQL_ERROR;
    }
    const jint *now = known ? known : types.data();
    if (n == 0 || std::equal(now, now + n, kept->jdbc_types.begin())) {
      if (!restore_shape(stmt, *kept)) {
        post_table_error(stmt, ERR_HY001);
        return SQL_ERROR;
      }
      return SQL_SUCCESS;
    }
  }
  // Another shape: described anew from the metadata just read, and kept.
  forget_result_shape(stmt);
  SQLRETURN rc = my_describe_result(env, stmt, 1);
  if (rc != SQL_SUCCESS) return rc;
  return SQL_NO_DATA;
}

// Keeps the description just made.
SQLRETURN keep_described(JNIEnv *env, stmt_handle *stmt) {
  std::vector<jint> types;
  try {
    if (!jdbc_types_of(env, stmt->jrsmeta, stmt->ird->count, types)) {
      clear_java_exception(env);  // the description stands; it is just not kept
      forget_result_shape(stmt);
      return SQL_SUCCESS;
    }
  } catch (...) {
    return SQL_SUCCESS;
  }
  keep_shape(stmt, std::move(types));
  return SQL_SUCCESS;
}

// The metadata read into jrsmeta; SQL_ERROR (posted) when there is none.
SQLRETURN take_metadata(JNIEnv *env, stmt_handle *stmt, jobject meta) {
  if (!keep_global(env, stmt->jrsmeta, meta)) return java_failed(env, stmt);
  if (!stmt->jrsmeta) {
    post_state_error(stmt, "HY000", "General error: the result has no metadata");
    return SQL_ERROR;
  }
  return SQL_SUCCESS;
}

}  // namespace

SQLRETURN describe_prepared_result(JNIEnv *env, stmt_handle *stmt) {
  if (stmt->kept_shape && stmt->jresultset) {
    stmt->result_described = 1;
    if (!make_global(env, stmt->jresultset)) return java_failed(env, stmt);
    jmethodID m = java_method(env, JM_getMetaData_void);
    if (!m) return java_failed(env, stmt);
    LocalRef<jobject> meta(env, env->CallObjectMethod(stmt->jresultset, m));
    if (pending(env)) return java_failed(env, stmt);
    if (take_metadata(env, stmt, meta.get()) != SQL_SUCCESS) return SQL_ERROR;
    jmethodID count_m = java_method(env, JM_getColumnCount_void);
    if (!count_m) return java_failed(env, stmt);
    const jint n = env->CallIntMethod(stmt->jrsmeta, count_m);
    if (pending(env)) return java_failed(env, stmt);
    const SQLRETURN rc = against_kept(env, stmt, n, nullptr);
    if (rc != SQL_NO_DATA) return rc;
  } else {
    SQLRETURN rc = my_describe_result(env, stmt, 0);
    if (rc != SQL_SUCCESS) return rc;
  }
  return keep_described(env, stmt);
}

SQLRETURN describe_prepared_result_kept(stmt_handle *stmt) {
  stmt->result_described = 1;
  if (!restore_shape(stmt, *stmt->kept_shape)) {
    post_table_error(stmt, ERR_HY001);
    return SQL_ERROR;
  }
  stmt->kept_ird_only = 1;
  return SQL_SUCCESS;
}

SQLRETURN describe_prepared_result_read(JNIEnv *env, stmt_handle *stmt, jobject meta, jint count,
                                        const jint *types, bool &restored) {
  restored = false;
  stmt->result_described = 1;
  if (take_metadata(env, stmt, meta) != SQL_SUCCESS) return SQL_ERROR;
  const SQLRETURN rc = against_kept(env, stmt, count, types);
  restored = rc == SQL_SUCCESS && types;
  if (rc != SQL_NO_DATA) return rc;
  return keep_described(env, stmt);
}
