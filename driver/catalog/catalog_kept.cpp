#include "catalog/catalog_kept.h"

#include "base/desc_record.h"
#include "java/exceptions.h"
#include "java/methods.h"

#include <mutex>
#include <string>
#include <vector>

namespace {

// One kept description. The connection is known by a weak reference to its
// DatabaseMetaData, so that a kept entry never holds a connection's objects
// alive and never matches a later connection.
struct kept_columns {
  jweak metadata = nullptr;
  std::string method;
  int odbc_version = 0;
  int clean_metadata = 0;
  int count = 0;    // template columns
  int present = 0;  // columns of the JDBC result
  std::vector<jint> types;            // JDBC types of columns count+1 .. present
  std::vector<desc_record> records;   // their IRD records, without value buffers
};

// Entries for the most recent connections and methods; the oldest goes
// when the list is full.
constexpr size_t KEPT_MAX = 32;
std::mutex g_kept_lock;
std::vector<kept_columns> *g_kept = nullptr;  // never freed: lives with the process

int odbc_version_of(const stmt_handle *stmt) {
  return stmt->dbc && stmt->dbc->env ? stmt->dbc->env->odbc_version : SQL_OV_ODBC3;
}

bool same_key(JNIEnv *env, const kept_columns &k, const stmt_handle *stmt, const char *method, int count,
              int present) {
  return k.count == count && k.present == present && k.method == method &&
         k.odbc_version == odbc_version_of(stmt) && k.clean_metadata == stmt->dbc->clean_metadata &&
         env->IsSameObject(k.metadata, stmt->dbc->jmetadata);
}

// The JDBC types of columns count+1 .. present of jrsmeta; false (the
// exception cleared) when one cannot be read.
bool added_types(JNIEnv *env, stmt_handle *stmt, int count, int present, std::vector<jint> &out) {
  jmethodID m = java_method(env, JM_mid_getColumnType);
  if (!m) {
    clear_java_exception(env);
    return false;
  }
  out.clear();
  out.reserve(static_cast<size_t>(present - count));
  for (int i = count + 1; i <= present; ++i) {
    const jint t = env->CallIntMethod(stmt->jrsmeta, m, jint(i));
    if (clear_java_exception(env)) return false;
    out.push_back(t);
  }
  return true;
}

bool usable(const stmt_handle *stmt, int count, int present) {
  return stmt->dbc && stmt->dbc->jmetadata && stmt->jrsmeta && present > count && stmt->ird &&
         stmt->ird->records && present < stmt->ird->capacity;
}

}  // namespace

bool restore_added_columns(JNIEnv *env, stmt_handle *stmt, const char *method, int count, int present) {
  if (!usable(stmt, count, present)) return false;
  std::vector<jint> types;
  std::vector<desc_record> records;
  try {
    {
      std::lock_guard<std::mutex> g(g_kept_lock);
      if (!g_kept) return false;
      const kept_columns *found = nullptr;
      for (const kept_columns &k : *g_kept)
        if (same_key(env, k, stmt, method, count, present)) found = &k;
      if (!found) return false;
      types = found->types;
      records = found->records;
    }
    std::vector<jint> now;
    if (!added_types(env, stmt, count, present, now) || now != types) return false;
  } catch (...) {
    return false;
  }
  for (int i = count + 1; i <= present; ++i) {
    desc_record &r = stmt->ird->records[i];
    unsigned char *buf = r.value_buffer;
    const SQLLEN cap = r.value_capacity;
    r = records[static_cast<size_t>(i - count - 1)];
    r.value_buffer = buf;
    r.value_capacity = cap;
    r.data_ptr = r.value_inline;
    r.indicator_ptr = &r.value_length;
  }
  return true;
}

void keep_added_columns(JNIEnv *env, stmt_handle *stmt, const char *method, int count, int present) {
  if (!usable(stmt, count, present)) return;
  try {
    kept_columns k;
    if (!added_types(env, stmt, count, present, k.types)) return;
    k.method = method;
    k.odbc_version = odbc_version_of(stmt);
    k.clean_metadata = stmt->dbc->clean_metadata;
    k.count = count;
    k.present = present;
    k.records.assign(stmt->ird->records + count + 1, stmt->ird->records + present + 1);
    for (desc_record &r : k.records) {
      r.value_buffer = nullptr;  // the IRD's own
      r.value_capacity = 0;
    }
    std::lock_guard<std::mutex> g(g_kept_lock);
    if (!g_kept) {
      g_kept = new std::vector<kept_columns>;
      g_kept->reserve(KEPT_MAX);  // push_back below never allocates
    }
    for (auto it = g_kept->begin(); it != g_kept->end();) {
      // The entry this one replaces, and entries of connections gone.
      if (same_key(env, *it, stmt, method, count, present) || env->IsSameObject(it->metadata, nullptr)) {
        env->DeleteWeakGlobalRef(it->metadata);
        it = g_kept->erase(it);
      } else {
        ++it;
      }
    }
    if (g_kept->size() >= KEPT_MAX) {
      env->DeleteWeakGlobalRef(g_kept->front().metadata);
      g_kept->erase(g_kept->begin());
    }
    k.metadata = env->NewWeakGlobalRef(stmt->dbc->jmetadata);
    if (!k.metadata) {
      clear_java_exception(env);
      return;
    }
    g_kept->push_back(std::move(k));
  } catch (...) {
    // Not kept: the next call describes again.
  }
}
