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

SQLRETURN read_output_parameters(JNIEnv *env, stmt_handle *stmt) {
  desc_handle *apd = stmt->apd;
  const int markers = stmt->ipd ? stmt->ipd->count : 0;
  std::vector<param_out> wanted;
  std::vector<int> numbers;
  try {
    for (int i = 1; i <= apd->count && i <= markers; ++i) {
      const desc_record *rec = desc_rec(apd, i);
      if (!rec || !is_output_parameter(*rec)) continue;
      wanted.push_back(param_out{i, sql_traits(parameter_sql_type(stmt, i, *rec)).getter});
      numbers.push_back(i);
    }
  } catch (const std::bad_alloc &) {
    post_table_error(stmt, ERR_HY001);
    return SQL_ERROR;
  }
  if (wanted.empty()) return SQL_SUCCESS;
  param_buffer *b = param_writer_buffer(env);
  if (!b)
    return post_stmt_error(stmt, "General error: the driver's parameter class could not be set up", "HY000", 0,
                           __FILE__, __LINE__);
  std::vector<row_column> values;
  bool read;
  try {
    read = param_writer_read_out(env, stmt->jstmt, *b, wanted, values);
  } catch (const std::bad_alloc &) {
    read = false;
  }
  if (!read) {
    if (hasExceptionOccurred(env, stmt->dbc)) return stmt_error(env, stmt, __FILE__, __LINE__);
    post_table_error(stmt, ERR_HY001);
    return SQL_ERROR;
  }
  SQLRETURN result = SQL_SUCCESS;
  const SQLLEN row = stmt->param_row;
  for (size_t k = 0; k < wanted.size(); ++k) {
    const int number = numbers[k];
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
    if (!cache_value(v.rec, static_cast<row_kind>(wanted[k].kind), values[k])) {
      post_table_error(stmt, ERR_HY001);
      return SQL_ERROR;
    }
    if (v.rec->scale == 0 && values[k].length > 0 && wanted[k].kind == RK_STRING) {
      // No scale given: a NUMERIC target keeps the digits the value has.
      const auto *text = static_cast<const char *>(v.rec->data_ptr);
      const char *point = static_cast<const char *>(memchr(text, '.', static_cast<size_t>(v.rec->value_length)));
      if (point) {
        size_t digits = 0;
        while (point + 1 + digits < text + v.rec->value_length && point[1 + digits] >= '0' && point[1 + digits] <= '9')
          ++digits;
        v.rec->scale = static_cast<SQLSMALLINT>(digits > 38 ? 38 : digits);
      }
    }
    const SQLSMALLINT c_type = effective_c_type(stmt, app);
    SQLLEN size = c_type_size(c_type);
    if (size == 0) size = app.octet_length;
    SQLPOINTER data = param_element(app.data_ptr, apd, row, size);
    auto *ind = static_cast<SQLLEN *>(param_element(app.indicator_ptr, apd, row, sizeof(SQLLEN)));
    auto *len = static_cast<SQLLEN *>(param_element(app.octet_length_ptr, apd, row, sizeof(SQLLEN)));
    const SQLRETURN rc = convert_cached_value(stmt, v.rec, 0, c_type, data, app.octet_length, ind, true, len);
    if (rc == SQL_ERROR) return rc;
    if (rc == SQL_SUCCESS_WITH_INFO) result = rc;
  }
  return result;
}
