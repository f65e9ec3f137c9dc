// SQLBindCol and SQLBindParameter: bindings are stored in the application
// descriptors in use (ARD, APD); nothing reaches JDBC here.
#include "api/entry.h"
#include "descriptor/descriptors.h"

namespace {

// The ODBC 2 date and time C types, and the ODBC 3 ones, are datetime
// types: their verbose type is SQL_DATETIME with a subcode.
void set_c_type(desc_record &r, SQLSMALLINT c_type) {
  r.concise_type = c_type;
  r.type = c_type;
  r.datetime_interval_code = 0;
  switch (c_type) {
    case SQL_C_DATE: case SQL_C_TYPE_DATE: r.type = SQL_DATETIME; r.datetime_interval_code = SQL_CODE_DATE; break;
    case SQL_C_TIME: case SQL_C_TYPE_TIME: r.type = SQL_DATETIME; r.datetime_interval_code = SQL_CODE_TIME; break;
    case SQL_C_TIMESTAMP: case SQL_C_TYPE_TIMESTAMP:
      r.type = SQL_DATETIME;
      r.datetime_interval_code = SQL_CODE_TIMESTAMP;
      break;
    default: break;
  }
}

// Unbinds record n and lowers the count over trailing unbound records.
void unbind(desc_handle *desc, int n) {
  desc_record &r = desc->records[n];
  r.data_ptr = nullptr;
  r.indicator_ptr = nullptr;
  r.octet_length_ptr = nullptr;
  if (n == 0 || n != desc->count) return;
  for (int i = n; i >= 1; i--) {
    const desc_record &q = desc->records[i];
    if (q.data_ptr || q.indicator_ptr) break;
    desc->count = static_cast<SQLSMALLINT>(i - 1);
  }
}

// Length, precision, scale and interval precision of an implementation
// record that already exists.
void copy_sizes(desc_record &to, const desc_handle *imp, int n) {
  const desc_record *from = imp && imp->count >= n ? desc_rec(const_cast<desc_handle *>(imp), n) : nullptr;
  to.length = from ? from->length : 0;
  to.precision = from ? from->precision : 0;
  to.scale = from ? from->scale : 0;
  to.datetime_interval_precision = from ? from->datetime_interval_precision : 0;
}

}  // namespace

static SQLRETURN bind_column(stmt_handle *stmt, SQLUSMALLINT column, SQLSMALLINT c_type, SQLPOINTER data,
                      SQLLEN buffer_length, SQLLEN *indicator) {
  if (buffer_length < 0) {
    post_table_error(stmt, ERR_HY090);
    return SQL_ERROR;
  }
  if (column > DESC_MAX_RECORD) {
    post_table_error(stmt, ERR_07009);
    return SQL_ERROR;
  }
  desc_handle *ard = stmt->ard;
  if (!desc_grow_binding(ard, column)) {
    post_table_error(stmt, ERR_HY001);
    return SQL_ERROR;
  }
  if (!data && !indicator) {
    unbind(ard, column);
    return SQL_SUCCESS;
  }
  desc_record &r = ard->records[column];
  set_c_type(r, c_type);
  r.octet_length = buffer_length;
  r.data_ptr = data;
  r.indicator_ptr = indicator;
  r.octet_length_ptr = indicator;
  desc_handle *ird = stmt->ird;
  if (ird && ird->count >= static_cast<int>(column)) {
    copy_sizes(r, ird, column);
  } else {
    r.length = 0;
    r.precision = 0;
    r.scale = 0;
    r.datetime_interval_precision = 0;
  }
  return SQL_SUCCESS;
}

static SQLRETURN bind_parameter(stmt_handle *stmt, SQLUSMALLINT param, SQLSMALLINT io_type, SQLSMALLINT c_type,
                            SQLSMALLINT sql_type, SQLPOINTER data, SQLLEN buffer_length, SQLLEN *indicator) {
  if (buffer_length < 0 && desc_default_buffer_length(c_type) == 0) {
    post_table_error(stmt, ERR_HY090);
    return SQL_ERROR;
  }
  if (param == 0 || param > DESC_MAX_RECORD) {
    post_table_error(stmt, ERR_07009);
    return SQL_ERROR;
  }
  desc_handle *apd = stmt->apd;
  if (!desc_grow_binding(apd, param)) {
    post_table_error(stmt, ERR_HY001);
    return SQL_ERROR;
  }
  if (!data && !indicator) {
    unbind(apd, param);
    return SQL_SUCCESS;
  }
  desc_record &r = apd->records[param];
  set_c_type(r, c_type);
  r.parameter_type = io_type;
  r.parameter_sql_type = sql_type;
  const SQLLEN fixed = desc_default_buffer_length(c_type);
  r.octet_length = buffer_length <= 0 && fixed > 0 ? fixed : buffer_length;
  r.data_ptr = data;
  r.indicator_ptr = indicator;
  r.octet_length_ptr = indicator;
  desc_handle *ipd = stmt->ipd;
  if (ipd && ipd->count >= static_cast<int>(param)) {
    if (desc_record *imp = desc_rec(ipd, param)) {
      imp->type = sql_type;
      copy_sizes(r, ipd, param);
    }
  }
  return SQL_SUCCESS;
}

STVN_EXPORT SQLRETURN SQLBindCol(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber, SQLSMALLINT TargetType,
                                 SQLPOINTER TargetValuePtr, SQLLEN BufferLength, SQLLEN *StrLen_or_IndPtr) {
  return odbc_entry<stmt_handle>(StatementHandle, 0, [&](JNIEnv *, stmt_handle *stmt) -> SQLRETURN {
    return bind_column(stmt, ColumnNumber, TargetType, TargetValuePtr, BufferLength, StrLen_or_IndPtr);
  });
}

STVN_EXPORT SQLRETURN SQLBindParameter(SQLHSTMT StatementHandle, SQLUSMALLINT ParameterNumber,
                                       SQLSMALLINT InputOutputType, SQLSMALLINT ValueType,
                                       SQLSMALLINT ParameterType, SQLULEN, SQLSMALLINT,
                                       SQLPOINTER ParameterValuePtr, SQLLEN BufferLength,
                                       SQLLEN *StrLen_or_IndPtr) {
  return odbc_entry<stmt_handle>(StatementHandle, 0, [&](JNIEnv *, stmt_handle *stmt) -> SQLRETURN {
    return bind_parameter(stmt, ParameterNumber, InputOutputType, ValueType, ParameterType,
                             ParameterValuePtr, BufferLength, StrLen_or_IndPtr);
  });
}
