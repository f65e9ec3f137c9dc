#include "catalog/catalog_result.h"

#include "base/diag.h"
#include "catalog/catalog_kept.h"
#include "convert/type_traits.h"
#include "statement/describe.h"
#include "statement/describe_java.h"
#include "descriptor/descriptors.h"
#include "statement/statement.h"
#include "java/exceptions.h"
#include "java/jni_ref.h"
#include "java/methods.h"

#include "base/text.h"

#include <cstdlib>
#include <cstring>

namespace {

void copy_name(char *to, const char *from) { copy_fixed(to, DESC_NAME_LEN, from); }

// Leaves the statement without a result after a failed call.
SQLRETURN fail(JNIEnv *env, stmt_handle *stmt, SQLRETURN rc) {
  // The caller's code is returned, not that of the close, so the first failure is the one
  // reported.
  driver_free_stmt(env, stmt, SQL_CLOSE);
  return rc;
}

}  // namespace

bool is_catalog_api(int api) {
  switch (api) {
    case CAT_COLUMNS: case CAT_TYPE_INFO: case CAT_SPECIAL_COLUMNS: case CAT_STATISTICS:
    case CAT_TABLES: case CAT_COLUMN_PRIVILEGES: case CAT_KEYS: case CAT_PROCEDURE_COLUMNS:
    case CAT_PROCEDURES: case CAT_TABLE_PRIVILEGES:
      return true;
    default:
      return false;
  }
}

SQLRETURN begin_catalog_call(JNIEnv *env, stmt_handle *stmt) {
  if (driver_free_stmt(env, stmt, SQL_CLOSE) == SQL_ERROR) return SQL_ERROR;
  // A catalog result is not the result of the prepared text: the prepared
  // statement goes, so that SQLExecute cannot run it under catalog rules.
  if (stmt->jstmt) driver_close_jstmt(env, stmt, true);
  // The pointer is cleared right after the free, so a second catalog call on the same statement
  // frees null, which does nothing.
  free(stmt->sql_text);
  stmt->sql_text = nullptr;
  stmt->is_prepared = 0;
  stmt->is_call = 0;
  stmt->row_count = -1;
  if (stmt->ipd) stmt->ipd->count = 0;
  // is_catalog_api is false for this code, so a call that fails before attach_catalog_result does
  // not leave the statement marked as holding a catalog result.
  stmt->current_api = SQL_API_SQLFREESTMT;
  stmt->schema_listing = 0;
  return SQL_SUCCESS;
}

jobject catalog_metadata(JNIEnv *, stmt_handle *stmt) {
  jobject md = stmt->dbc ? stmt->dbc->jmetadata : nullptr;
  if (!md) post_state_error(stmt, "HY000", "General error: the connection has no database metadata");
  return md;
}

jmethodID catalog_method(JNIEnv *env, stmt_handle *stmt, const char *name, const char *signature) {
  jmethodID m = get_method(env, "java/sql/DatabaseMetaData", name, signature);
  if (!m) {
    if (hasExceptionOccurred(env, stmt->dbc)) discard_stmt_error(env, stmt);
    std::string text = std::string("General error: DatabaseMetaData.") + name + " was not found";
    post_state_error(stmt, "HY000", text.c_str());
  }
  return m;
}

namespace {

// The JDBC result's column count (its metadata kept in jrsmeta); -1 after
// posting the failure.
int jdbc_column_count(JNIEnv *env, stmt_handle *stmt) {
  using namespace describe_java;
  jmethodID m = java_method(env, JM_getMetaData_void);
  // The comma expression posts the failure first and then yields -1.
  if (!m) return java_failed(env, stmt), -1;
  LocalRef<jobject> meta(env, env->CallObjectMethod(stmt->jresultset, m));
  if (pending(env)) return java_failed(env, stmt), -1;
  if (!keep_global(env, stmt->jrsmeta, meta.get())) return java_failed(env, stmt), -1;
  // Reached when getMetaData returned null without throwing, so there is no Java exception to
  // report and a record is posted by hand.
  if (!stmt->jrsmeta) {
    post_state_error(stmt, "HY000", "General error: the result has no metadata");
    return -1;
  }
  jmethodID count_m = java_method(env, JM_getColumnCount_void);
  if (!count_m) return java_failed(env, stmt), -1;
  const jint n = env->CallIntMethod(stmt->jrsmeta, count_m);
  if (pending(env)) return java_failed(env, stmt), -1;
  // Clamped to 0 .. DESC_MAX_RECORD. A negative count from Java must not pass through, because the
  // caller takes a value below 0 as a failure already posted.
  return n < 0 ? 0 : n > DESC_MAX_RECORD ? DESC_MAX_RECORD : n;
}

// The IRD of a catalog result whose JDBC result has `present` columns: the
// template's columns described from the template alone (their names,
// types and sizes are fixed, so JDBC is not asked), those the JDBC result
// lacks marked synthetic, and any columns the JDBC driver adds after the
// template's described from its metadata (once per connection and method:
// see catalog_kept.h).
SQLRETURN describe_from_template(JNIEnv *env, stmt_handle *stmt, const char *method, int present,
                                 const catalog_column *columns, int count) {
  desc_handle *ird = stmt->ird;
  // The larger count wins: for a template of 8, a JDBC result of 9 columns gives 9 records, and
  // one of 6 gives 8, with records 7 and 8 synthetic.
  const int total = present > count ? present : count;
  if (!desc_reset_records(ird, total)) {
    post_table_error(stmt, ERR_HY001);
    return SQL_ERROR;
  }
  for (int i = 1; i <= count; ++i) {
    desc_record &r = ird->records[i];
    copy_name(r.name, columns[i - 1].name);
    r.concise_type = columns[i - 1].type;
    // Needs the name and concise type set just above, from which it derives the other fields.
    complete_catalog_column(stmt, &r, i);
    if (i > present) {
      r.synthetic = 1;
      // indicator_ptr points at value_length, so the column reads as null.
      r.value_length = SQL_NULL_DATA;
    }
  }
  if (present <= count || restore_added_columns(env, stmt, method, count, present)) return SQL_SUCCESS;
  for (int i = count + 1; i <= present; ++i) {
    SQLRETURN rc = driver_set_fieldforDescribeColumn(env, stmt, i);
    if (rc != SQL_SUCCESS) return rc;
  }
  // Reached only once every added column has been described, so a partial description is never
  // kept.
  keep_added_columns(env, stmt, method, count, present);
  return SQL_SUCCESS;
}

}  // namespace

SQLRETURN attach_catalog_result(JNIEnv *env, stmt_handle *stmt, jobject rs, const char *method, int api,
                                const catalog_column *columns, int count) {
  if (hasExceptionOccurred(env, stmt->dbc)) {
    if (rs) env->DeleteLocalRef(rs);
    return fail(env, stmt, stmt_error(env, stmt, __FILE__, __LINE__));
  }
  stmt->current_api = api;
  stmt->result_kind = RESULT_CATALOG;
  stmt->result_described = 1;
  int present = 0;
  if (rs) {
    stmt->jresultset = promote_local_ref(env, rs);
    if (!stmt->jresultset) return fail(env, stmt, describe_java::java_failed(env, stmt));
    present = jdbc_column_count(env, stmt);
    if (present < 0) return fail(env, stmt, SQL_ERROR);
    // SQLTables has ODBC's five columns only: JDBC's TYPE_CAT ...
    // REF_GENERATION are of no ODBC meaning, and applications check the
    // result's shape or size buffers from it.
    if (api == CAT_TABLES && present > count) present = count;
  }
  SQLRETURN rc = describe_from_template(env, stmt, method, present, columns, count);
  return rc == SQL_SUCCESS ? rc : fail(env, stmt, rc);
}

void complete_catalog_column(stmt_handle *, desc_record *rec, int) {
  rec->data_ptr = rec->value_inline;
  rec->indicator_ptr = &rec->value_length;
  const char *type_name, *local_name;
  SQLLEN size;
  switch (rec->concise_type) {
    case SQL_SMALLINT: type_name = "SMALLINT"; local_name = "SQL_SMALLINT"; size = 2; break;
    case SQL_INTEGER: type_name = "INTEGER"; local_name = "SQL_INTEGER"; size = 4; break;
    case SQL_VARCHAR: type_name = "VARCHAR"; local_name = "SQL_VARCHAR"; size = 255; break;
    case SQL_CHAR: type_name = "CHAR"; local_name = "SQL_CHAR"; size = 1; break;
    default: return;
  }
  const bool text = rec->concise_type == SQL_VARCHAR || rec->concise_type == SQL_CHAR;
  const odbc_sizes z = sizes_of(rec->concise_type, size, 0, size, false);
  rec->display_size = z.display_size;
  rec->length = z.column_size;
  rec->octet_length = z.octet_length;
  rec->num_prec_radix = text ? 0 : 10;
  copy_name(rec->type_name, type_name);
  copy_name(rec->local_type_name, local_name);
  strcpy(rec->literal_prefix, text ? "'" : "");
  strcpy(rec->literal_suffix, text ? "'" : "");
  rec->nullable = SQL_NULLABLE;
  copy_name(rec->base_column_name, rec->name);
  copy_name(rec->label, rec->name);
  rec->catalog_name[0] = rec->schema_name[0] = rec->table_name[0] = rec->base_table_name[0] = '\0';
  rec->datetime_interval_code = 0;
  rec->datetime_interval_precision = 0;
  rec->precision = 0;
  rec->scale = 0;
  rec->searchable = 0;
  rec->unsigned_ = 0;
  rec->updatable = 0;
  rec->type = rec->concise_type;
}
