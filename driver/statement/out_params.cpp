// Output parameters: read in one call into Java (the parameter writer's
// reader of output values), each cached in a record of its own as the
// fetch caches a column, then converted by the conversions of result
// columns into the buffers SQLBindParameter gave.
#include "statement/out_params.h"

#include "base/diag.h"
#include "convert/get_data.h"
#include "convert/type_traits.h"
#include "descriptor/descriptors.h"
#include "java/exceptions.h"
#include "java/methods.h"
#include "java/param_writer.h"
#include "statement/fetch.h"
#include "statement/parameters.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// A record holding one value, its buffer freed with it.
struct value_record {
  desc_record *rec = static_cast<desc_record *>(calloc(1, sizeof(desc_record)));
  ~value_record() {
    if (rec) free(rec->value_buffer);
    free(rec);
  }
};

}  // namespace

bool has_output_parameters(const stmt_handle *stmt) {
  desc_handle *apd = stmt->apd;
  if (!apd) return false;
  for (int i = 1; i <= apd->count; ++i)
    if (const desc_record *rec = desc_rec(apd, i); rec && is_output_parameter(*rec)) return true;
  return false;
}

namespace {

// Converts the value `value` (laid out as `kind`) of parameter `number`
// into row param_row of the application's buffers.
SQLRETURN deliver(stmt_handle *stmt, int number, int32_t kind, const row_column &value) {
  desc_handle *apd = stmt->apd;
  desc_record &app = *desc_rec(apd, number);
  value_record v;
  if (!v.rec) {
    post_table_error(stmt, ERR_HY001);
    return SQL_ERROR;
  }
  // The value's SQL type, and the precision and scale SQLBindParameter
  // gave it (a SQL_C_NUMERIC target takes them).
  v.rec->concise_type = parameter_sql_type(stmt, number, app);
  v.rec->type = v.rec->concise_type;
  if (const desc_record *imp = number <= stmt->ipd->count ? desc_rec(stmt->ipd, number) : nullptr) {
    v.rec->precision = imp->precision;
    v.rec->scale = imp->scale;
  }
  if (app.concise_type == SQL_C_NUMERIC && app.precision > 0) {  // the application's own
    v.rec->precision = app.precision;
    v.rec->scale = app.scale;
  }
  if (!cache_value(v.rec, static_cast<row_kind>(kind), value)) {
    post_table_error(stmt, ERR_HY001);
    return SQL_ERROR;
  }
  if (v.rec->scale == 0 && value.length > 0 && kind == RK_STRING) {
    // No scale given: a NUMERIC target keeps the digits the value has.
    const auto *text = static_cast<const char *>(v.rec->data_ptr);
    const char *end = text + v.rec->value_length;
    if (const auto *point = static_cast<const char *>(memchr(text, '.', static_cast<size_t>(v.rec->value_length)))) {
      size_t digits = 0;
      while (point + 1 + digits < end && point[1 + digits] >= '0' && point[1 + digits] <= '9') ++digits;
      v.rec->scale = static_cast<SQLSMALLINT>(digits > 38 ? 38 : digits);
    }
  }
  const SQLSMALLINT c_type = effective_c_type(stmt, app);
  SQLLEN size = c_type_size(c_type);
  if (size == 0) size = app.octet_length;
  const SQLLEN row = stmt->param_row;
  SQLPOINTER data = param_element(app.data_ptr, apd, row, size);
  auto *ind = static_cast<SQLLEN *>(param_element(app.indicator_ptr, apd, row, sizeof(SQLLEN)));
  auto *len = static_cast<SQLLEN *>(param_element(app.octet_length_ptr, apd, row, sizeof(SQLLEN)));
  return convert_cached_value(stmt, v.rec, 0, c_type, data, app.octet_length, ind, true, len);
}

// Reads the values of `numbers` (their JDBC indexes and kinds in `wanted`)
// from `source` and delivers them.
SQLRETURN read_and_deliver(JNIEnv *env, stmt_handle *stmt, jobject source, const std::vector<param_out> &wanted,
                           const std::vector<int> &numbers) {
  if (wanted.empty()) return SQL_SUCCESS;
  param_buffer *b = param_writer_buffer(env);
  if (!b)
    return post_stmt_error(stmt, "General error: the driver's parameter class could not be set up", "HY000", 0,
                           __FILE__, __LINE__);
  std::vector<row_column> values;
  bool read;
  try {
    read = param_writer_read_out(env, source, *b, wanted, values);
  } catch (const std::bad_alloc &) {
    read = false;
  }
  if (!read) {
    if (hasExceptionOccurred(env, stmt->dbc)) return stmt_error(env, stmt, __FILE__, __LINE__);
    post_table_error(stmt, ERR_HY001);
    return SQL_ERROR;
  }
  SQLRETURN result = SQL_SUCCESS;
  for (size_t k = 0; k < wanted.size(); ++k) {
    const SQLRETURN rc = deliver(stmt, numbers[k], wanted[k].kind, values[k]);
    if (rc == SQL_ERROR) return rc;
    if (rc == SQL_SUCCESS_WITH_INFO) result = rc;
  }
  return result;
}

}  // namespace

SQLRETURN read_output_parameters(JNIEnv *env, stmt_handle *stmt, jobject value_row) {
  desc_handle *apd = stmt->apd;
  const int markers = stmt->ipd ? stmt->ipd->count : 0;
  const int shift = stmt->call_value_as_result ? 1 : 0;
  std::vector<param_out> from_call, from_row;
  std::vector<int> call_numbers, row_numbers;
  try {
    for (int i = 1; i <= apd->count && i <= markers; ++i) {
      const desc_record *rec = desc_rec(apd, i);
      if (!rec || !is_output_parameter(*rec)) continue;
      const int32_t kind = sql_traits(parameter_sql_type(stmt, i, *rec)).getter;
      if (i <= shift) {
        from_row.push_back(param_out{i, kind});
        row_numbers.push_back(i);
      } else {
        from_call.push_back(param_out{i - shift, kind});
        call_numbers.push_back(i);
      }
    }
  } catch (const std::bad_alloc &) {
    post_table_error(stmt, ERR_HY001);
    return SQL_ERROR;
  }
  SQLRETURN result = SQL_SUCCESS;
  if (!from_row.empty() && !value_row) {  // no row: the function's value is NULL
    result = deliver(stmt, row_numbers[0], from_row[0].kind, row_column{ROW_NULL, nullptr});
    if (result == SQL_ERROR) return result;
    from_row.clear();
  }
  const SQLRETURN a = read_and_deliver(env, stmt, value_row, from_row, row_numbers);
  if (a == SQL_ERROR) return a;
  const SQLRETURN b = read_and_deliver(env, stmt, stmt->jstmt, from_call, call_numbers);
  if (b == SQL_ERROR) return b;
  return a == SQL_SUCCESS_WITH_INFO || b == SQL_SUCCESS_WITH_INFO ? SQL_SUCCESS_WITH_INFO : result;
}
