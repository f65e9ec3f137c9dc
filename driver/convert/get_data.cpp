// driver_get_data: the checks every conversion shares, the dispatch by C
// type and check_for_null.
#include "convert/get_data.h"

#include "base/diag.h"
#include "base/text.h"
#include "descriptor/descriptors.h"
#include "java/exceptions.h"
#include "java/methods.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

struct routine_entry {
  SQLSMALLINT c_type;
  get_data_routine routine;
};

// Every C type a column converts to. A conversion added later is one more
// entry (or a replaced routine).
constexpr routine_entry ROUTINES[] = {
    {SQL_C_CHAR, convert_to_char},
    {SQL_C_WCHAR, convert_to_wchar},
    {SQL_C_BINARY, convert_to_binary},
    {SQL_C_LONG, convert_to_long},
    {SQL_C_SLONG, convert_to_long},
    {SQL_C_SHORT, convert_to_long},
    {SQL_C_SSHORT, convert_to_long},
    {SQL_C_TINYINT, convert_to_long},
    {SQL_C_STINYINT, convert_to_long},
    {SQL_C_BIT, convert_to_long},
    {SQL_C_ULONG, convert_to_ulong},
    {SQL_C_USHORT, convert_to_ulong},
    {SQL_C_UTINYINT, convert_to_ulong},
    {SQL_C_SBIGINT, convert_to_sbigint},
    {SQL_C_UBIGINT, convert_to_ubigint},
    {SQL_C_DOUBLE, convert_to_double},
    {SQL_C_FLOAT, convert_to_double},
    {SQL_C_NUMERIC, convert_to_numeric},
    {SQL_C_GUID, convert_to_guid},
    {SQL_C_DATE, convert_to_date},
    {SQL_C_TYPE_DATE, convert_to_date},
    {SQL_C_TIME, convert_to_time},
    {SQL_C_TYPE_TIME, convert_to_time},
    {SQL_C_TIMESTAMP, convert_to_timestamp},
    {SQL_C_TYPE_TIMESTAMP, convert_to_timestamp},
};

}  // namespace

get_data_routine get_data_routine_for(SQLSMALLINT c_type) {
  for (const routine_entry &e : ROUTINES)
    if (e.c_type == c_type) return e.routine;
  return nullptr;
}

SQLRETURN driver_get_empty_data(stmt_handle *stmt, int column) {
  desc_record *rec = desc_rec(stmt->ird, column);
  if (!rec) return SQL_ERROR;
  rec->value_offset = 0;
  rec->value_length = SQL_NULL_DATA;
  rec->value_inline[0] = 0;
  rec->data_ptr = rec->value_inline;
  rec->indicator_ptr = &rec->value_length;
  return SQL_SUCCESS;
}

SQLRETURN driver_get_data(JNIEnv *, stmt_handle *stmt, int column, SQLSMALLINT c_type, SQLPOINTER target,
                          SQLLEN buffer_length, SQLLEN *indicator, int bound, SQLLEN *octet_length, int) {
  desc_handle *ird = stmt->ird;
  desc_record *rec = ird && column >= 1 && column <= ird->count ? desc_rec(ird, column) : nullptr;
  if (!rec) {
    post_table_error(stmt, ERR_07009, ORIGIN_ISO, column);
    return SQL_ERROR;
  }
  if (!rec->data_ptr) {  // no row has been read into the cache
    post_table_error(stmt, ERR_24000);
    return SQL_ERROR;
  }
  if (c_type == SQL_ARD_TYPE) {
    const desc_record *a = desc_rec(stmt->ard, column);
    c_type = a && column <= stmt->ard->count ? a->concise_type : rec->concise_type;
  }
  return convert_cached_value(stmt, rec, column, c_type, target, buffer_length, indicator, bound != 0,
                              octet_length);
}

SQLRETURN convert_cached_value(stmt_handle *stmt, desc_record *rec, int column, SQLSMALLINT c_type,
                               SQLPOINTER target, SQLLEN buffer_length, SQLLEN *indicator, bool bound,
                               SQLLEN *octet_length) {
  if (indicator == octet_length) octet_length = nullptr;
  if (rec->value_length == SQL_NULL_DATA) {
    if (!indicator) {
      post_table_error(stmt, ERR_22002, ORIGIN_ISO, column);
      return SQL_ERROR;
    }
    *indicator = SQL_NULL_DATA;
    return SQL_SUCCESS;
  }
  const SQLSMALLINT sql_type = rec->concise_type;
  c_type = resolve_c_type(c_type, sql_type, stmt->dbc && stmt->dbc->bigint2char > 0);
  const value_group group = sql_traits(sql_type).cache;
  // SQL_ATTR_MAX_LENGTH: a character or binary value is no longer than
  // that many bytes (text cut on a character boundary), with no warning;
  // the cached value itself is cut, so every later piece agrees.
  if (stmt->max_length > 0 && (group == VG_TEXT || group == VG_BINARY) &&
      rec->value_length > static_cast<SQLLEN>(stmt->max_length)) {
    const size_t cap = static_cast<size_t>(stmt->max_length);
    rec->value_length = static_cast<SQLLEN>(
        group == VG_TEXT ? utf8_boundary(static_cast<const char *>(rec->data_ptr), size_t(rec->value_length), cap)
                         : cap);
  }
  get_data_call call{stmt, rec, group, c_type, target, buffer_length, indicator, octet_length, bound, column};
  get_data_routine routine = get_data_routine_for(c_type);
  // A fixed-size target takes the whole value at once: SQLGetData's next
  // call for the column finds nothing more (text and binary targets keep
  // their own place in the value).
  const bool whole_value = routine && routine != convert_to_char && routine != convert_to_wchar &&
                           routine != convert_to_binary;
  if (whole_value && !bound && rec->value_offset == VALUE_ALL_RETURNED) return SQL_NO_DATA;
  SQLRETURN rc = routine ? routine(call) : CONVERT_UNSUPPORTED;
  if (rc == CONVERT_UNSUPPORTED) {
    post_table_error(stmt, ERR_07006, ORIGIN_ISO, c_type);
    return SQL_ERROR;
  }
  if (whole_value && !bound && SQL_SUCCEEDED(rc)) rec->value_offset = VALUE_ALL_RETURNED;
  if (rc == SQL_SUCCESS_WITH_INFO && !call.warned) post_table_error(stmt, ERR_01004, ORIGIN_ISO, column);
  return rc;
}

SQLRETURN check_for_null(SQLLEN *indicator, stmt_handle *stmt, JNIEnv *env) {
  if (!stmt) return SQL_INVALID_HANDLE;
  if (!env || !stmt->jresultset) {
    post_table_error(stmt, ERR_24000);
    return SQL_ERROR;
  }
  jmethodID was_null = mid_wasNull(env);
  const jboolean null_value = was_null ? env->CallBooleanMethod(stmt->jresultset, was_null) : JNI_FALSE;
  if (hasExceptionOccurred(env, stmt->dbc)) return stmt_error(env, stmt, __FILE__, __LINE__);
  if (null_value && indicator) *indicator = SQL_NULL_DATA;
  return SQL_SUCCESS;
}
