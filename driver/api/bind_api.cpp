// SQLBindCol and SQLBindParameter: bindings are stored in the application
// descriptors in use (ARD, APD) and, for parameters, the IPD; nothing
// reaches JDBC here.
#include "api/entry.h"
#include "convert/type_traits.h"
#include "descriptor/descriptors.h"
#include "descriptor/desc_write.h"

// Both entry points follow one course through a static worker: check the arguments, grow the
// application descriptor so that the record exists, then unbind when both the data and the
// indicator pointers are null, or store the binding. Columns go to the ARD with the IRD passed
// alongside, parameters to the APD and IPD in one step. The argument checks come before the
// descriptor is touched, so a call they reject leaves earlier bindings alone, and their order
// decides which SQLSTATE a call with several mistakes gets.
static SQLRETURN bind_column(stmt_handle *stmt, SQLUSMALLINT column, SQLSMALLINT c_type, SQLPOINTER data,
                      SQLLEN buffer_length, SQLLEN *indicator) {
  if (buffer_length < 0) {
    post_table_error(stmt, ERR_HY090);
    return SQL_ERROR;
  }
  // DESC_MAX_RECORD itself is still a valid column; only numbers above it are refused.
  if (column > DESC_MAX_RECORD) {
    post_table_error(stmt, ERR_07009);
    return SQL_ERROR;
  }
  if (column == 0) {
    // Column 0 is the bookmark: only a bookmark type binds it (the ODBC 2
    // 32-bit one included), and only with bookmarks on, which this driver
    // never has.
    if (c_type != SQL_C_BOOKMARK && c_type != SQL_C_ULONG && c_type != SQL_C_VARBOOKMARK) {
      post_table_error(stmt, ERR_07006);
      return SQL_ERROR;
    }
    // The type was tested first, so on column 0 SQL_C_CHAR gets 07006 while SQL_C_VARBOOKMARK gets
    // as far as this 07009.
    if (stmt->use_bookmarks == SQL_UB_OFF) {
      post_table_error(stmt, ERR_07009);
      return SQL_ERROR;
    }
  }
  desc_handle *ard = stmt->ard;
  // Growing comes before the unbind test, so even an unbinding call can end in HY001.
  if (!desc_grow_binding(ard, column)) {
    post_table_error(stmt, ERR_HY001);
    return SQL_ERROR;
  }
  // Both pointers must be null to unbind; a null buffer with an indicator is still stored as a
  // binding.
  if (!data && !indicator) {
    desc_unbind(ard, column);
    return SQL_SUCCESS;
  }
  desc_bind_column(ard, column, c_type, data, buffer_length, indicator, stmt->ird);
  return SQL_SUCCESS;
}

static SQLRETURN bind_parameter(stmt_handle *stmt, SQLUSMALLINT param, SQLSMALLINT io_type, SQLSMALLINT c_type,
                                SQLSMALLINT sql_type, SQLULEN column_size, SQLSMALLINT decimal_digits,
                                SQLPOINTER data, SQLLEN buffer_length, SQLLEN *indicator) {
  // A width of 0 is taken below to mean a type without a fixed size, whose buffer length must come
  // from the caller.
  const SQLLEN fixed = c_type_size(c_type);
  // A negative length is tolerated for fixed-size types, because their own width replaces it
  // further down.
  if (buffer_length < 0 && fixed == 0) {
    post_table_error(stmt, ERR_HY090);
    return SQL_ERROR;
  }
  // Parameters count from 1; there is no counterpart here to the bookmark column 0.
  if (param == 0 || param > DESC_MAX_RECORD) {
    post_table_error(stmt, ERR_07009);
    return SQL_ERROR;
  }
  desc_handle *apd = stmt->apd;
  if (!desc_grow_binding(apd, param)) {
    post_table_error(stmt, ERR_HY001);
    return SQL_ERROR;
  }
  // Only the APD record is unbound; the IPD is not touched on this path.
  if (!data && !indicator) {
    desc_unbind(apd, param);
    return SQL_SUCCESS;
  }
  // With a fixed width of 4, a length of 0 or -1 becomes 4, while 100 stays 100. With no fixed
  // width, 0 stays 0.
  const param_binding b{io_type, c_type, sql_type, column_size, decimal_digits, data,
                        buffer_length <= 0 && fixed > 0 ? fixed : buffer_length, indicator};
  // A prepared statement's IPD counts its markers.
  if (!desc_bind_parameter(apd, stmt->ipd, param, b, !stmt->is_prepared)) {
    post_table_error(stmt, ERR_HY001);
    return SQL_ERROR;
  }
  return SQL_SUCCESS;
}

STVN_EXPORT SQLRETURN SQLBindCol(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber, SQLSMALLINT TargetType,
                                 SQLPOINTER TargetValuePtr, SQLLEN BufferLength, SQLLEN *StrLen_or_IndPtr) {
  return odbc_entry<stmt_handle>(StatementHandle, 0, [&](JNIEnv *, stmt_handle *stmt) -> SQLRETURN {
    return bind_column(stmt, ColumnNumber, TargetType, TargetValuePtr, BufferLength, StrLen_or_IndPtr);
  }, [&](trace_args &a) { a.num("ColumnNumber", ColumnNumber).num("TargetType", TargetType).ptr("TargetValue", TargetValuePtr).num("BufferLength", BufferLength); });
}

STVN_EXPORT SQLRETURN SQLBindParameter(SQLHSTMT StatementHandle, SQLUSMALLINT ParameterNumber,
                                       SQLSMALLINT InputOutputType, SQLSMALLINT ValueType,
                                       SQLSMALLINT ParameterType, SQLULEN ColumnSize, SQLSMALLINT DecimalDigits,
                                       SQLPOINTER ParameterValuePtr, SQLLEN BufferLength,
                                       SQLLEN *StrLen_or_IndPtr) {
  return odbc_entry<stmt_handle>(StatementHandle, 0, [&](JNIEnv *, stmt_handle *stmt) -> SQLRETURN {
    return bind_parameter(stmt, ParameterNumber, InputOutputType, ValueType, ParameterType, ColumnSize,
                          DecimalDigits, ParameterValuePtr, BufferLength, StrLen_or_IndPtr);
  }, [&](trace_args &a) { a.num("ParameterNumber", ParameterNumber).num("InputOutputType", InputOutputType).num("ValueType", ValueType).num("ParameterType", ParameterType).num("ColumnSize", static_cast<long long>(ColumnSize)).num("DecimalDigits", DecimalDigits).num("BufferLength", BufferLength); });
}
