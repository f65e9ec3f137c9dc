/*
 * Runs the data-at-execution exchange as a small state machine held in the statement.
 * driver_param_data hands out one waiting parameter per call, driver_put_blob appends pieces to
 * that parameter's APD record, and the driver_param_data call that finds none left runs
 * driver_execute. dae_current names the parameter now receiving data (0 for none) and dae_next the
 * position where the search resumes. Calls that arrive outside this order get HY010.
 */
#include "statement/put_data.h"

#include "base/diag.h"
#include "base/text.h"
#include "convert/type_traits.h"
#include "descriptor/descriptors.h"
#include "statement/execute.h"
#include "statement/parameters.h"
#include "java/exceptions.h"

#include <cstdlib>
#include <cstring>

namespace {

// Null unless dae_current, counted from 1, lies within the APD's present count, so callers must
// test the result.
desc_record *current_record(stmt_handle *stmt) {
  if (!stmt->apd || stmt->dae_current <= 0 || stmt->dae_current > stmt->apd->count) return nullptr;
  return desc_rec(stmt->apd, stmt->dae_current);
}

// Makes room for `total` bytes of pieces.
bool reserve(desc_record &rec, SQLLEN total) {
  if (rec.value_buffer && rec.value_capacity >= total) return true;
  // Capacity doubles from 64, so many small pieces cost few reallocations: a total of 200 goes 64,
  // 128, 256. Near PTRDIFF_MAX it takes the exact total, since doubling would overflow. A total of
  // 0 still allocates, which gives an empty value a non-null buffer.
  SQLLEN capacity = rec.value_capacity > 0 ? rec.value_capacity : 64;
  while (capacity < total) capacity = capacity > PTRDIFF_MAX / 2 ? total : capacity * 2;
  auto *grown = static_cast<unsigned char *>(realloc(rec.value_buffer, static_cast<size_t>(capacity)));
  // A failed realloc leaves the old block valid, so the record keeps its buffer and capacity
  // unchanged.
  if (!grown) return false;
  rec.value_buffer = grown;
  rec.value_capacity = capacity;
  return true;
}

SQLRETURN sequence_error(stmt_handle *stmt) {
  post_table_error(stmt, ERR_HY010);
  return SQL_ERROR;
}

}  // namespace

SQLRETURN driver_open_blob(stmt_handle *stmt) {
  if (desc_record *rec = current_record(stmt)) rec->value_length = PUT_DATA_NONE;
  return SQL_SUCCESS;
}

SQLRETURN driver_close_blob(stmt_handle *) { return SQL_SUCCESS; }

SQLRETURN driver_put_blob(stmt_handle *stmt, const void *data, SQLLEN length) {
  desc_record *rec = current_record(stmt);
  if (!rec) return sequence_error(stmt);
  if (length == SQL_NULL_DATA) {
    if (rec->value_length > 0) {
      post_table_error(stmt, ERR_HY020);
      return SQL_ERROR;
    }
    rec->value_length = SQL_NULL_DATA;
    return SQL_SUCCESS;
  }
  if (rec->value_length == SQL_NULL_DATA) {
    post_table_error(stmt, ERR_HY020);  // data after a NULL
    return SQL_ERROR;
  }
  // Only character C types have a terminator to search for; the length found is in bytes and
  // leaves the terminator out.
  if (length == SQL_NTS) {
    if (!data) return post_table_error(stmt, ERR_HY009), SQL_ERROR;
    const SQLSMALLINT c_type = effective_c_type(stmt, *rec);
    if (c_type == SQL_C_CHAR) length = static_cast<SQLLEN>(strlen(static_cast<const char *>(data)));
    else if (c_type == SQL_C_WCHAR)
      length = static_cast<SQLLEN>(local_wcslen(static_cast<const SQLWCHAR *>(data)) * sizeof(SQLWCHAR));
    else return post_table_error(stmt, ERR_HY090), SQL_ERROR;
  }
  if (length < 0) return post_table_error(stmt, ERR_HY090), SQL_ERROR;
  if (length > 0 && !data) return post_table_error(stmt, ERR_HY009), SQL_ERROR;
  // PUT_DATA_NONE is negative and counts as nothing received. After an empty piece value_length is
  // 0, which stays distinct from it.
  const SQLLEN have = rec->value_length > 0 ? rec->value_length : 0;
  // The subtraction tests for overflow before the sum is formed.
  if (length > PTRDIFF_MAX - have || !reserve(*rec, have + length)) {
    post_stmt_error(stmt, "Memory Allocation Error", "HY001", 0, __FILE__, __LINE__);
    return SQL_ERROR;
  }
  if (length > 0) memcpy(rec->value_buffer + have, data, static_cast<size_t>(length));
  rec->value_length = have + length;
  return SQL_SUCCESS;
}

namespace {

// Hands out the next parameter of the current row that waits for its data:
// its token in *token, SQL_NEED_DATA. SQL_SUCCESS when none is left.
SQLRETURN hand_out(stmt_handle *stmt, SQLPOINTER *token) {
  desc_handle *apd = stmt->apd;
  // With dae_next at 1 and parameters 1 and 3 waiting, successive calls hand out 1, then 3, then
  // return SQL_SUCCESS.
  for (int c = stmt->dae_next; c <= apd->count; ++c) {
    desc_record *rec = desc_rec(apd, c);
    if (!rec || rec->parameter_type == SQL_PARAM_OUTPUT) continue;
    const auto *ind =
        static_cast<const SQLLEN *>(param_element(rec->indicator_ptr, apd, stmt->param_row, sizeof(SQLLEN)));
    if (!ind || !is_data_at_exec(*ind)) continue;
    if (token) {
      SQLLEN size = c_type_size(effective_c_type(stmt, *rec));
      if (size == 0) size = rec->octet_length;
      *token = param_element(rec->data_ptr, apd, stmt->param_row, size);
    }
    stmt->dae_current = c;
    // Must follow the assignment of dae_current, through which driver_open_blob finds the record
    // to empty.
    driver_open_blob(stmt);
    stmt->dae_next = c + 1;
    return SQL_NEED_DATA;
  }
  return SQL_SUCCESS;
}

}  // namespace

SQLRETURN driver_param_data(JNIEnv *env, stmt_handle *stmt, SQLPOINTER *token) {
  if (stmt->dae_next <= 0 || !stmt->apd) return sequence_error(stmt);
  if (stmt->dae_current > 0) driver_close_blob(stmt);
  if (hand_out(stmt, token) == SQL_NEED_DATA) return SQL_NEED_DATA;
  // Every value is in: run the execution that asked for them. When a later
  // row of the array asks for data in its turn, its first parameter is
  // handed out at once.
  stmt->dae_current = 0;
  // The sequence state is reset before the execution because driver_execute may start a new round,
  // whose state the second hand_out then reads.
  stmt->dae_next = 0;
  stmt->dae_complete = 1;
  SQLRETURN rc = driver_execute(env, stmt, nullptr);
  if (rc == SQL_NEED_DATA && hand_out(stmt, token) != SQL_NEED_DATA) {
    return post_stmt_error(stmt, "General error: a parameter asked for data that is not data at execution",
                           "HY000", 0, __FILE__, __LINE__);
  }
  return rc;
}
