// The parameter values the common C types carry: text (narrow and wide),
// integers and floating-point numbers, and NULL. Other C types and values
// sent at execution time are refused with a record for now.
#include "core/parameters.h"

#include "base/desc_record.h"
#include "base/diag.h"
#include "core/descriptors.h"
#include "java/exceptions.h"
#include "java/jni_ref.h"
#include "java/jstring.h"
#include "java/methods.h"

#include <cstring>

namespace {

// The address of row `row`'s element of a bound buffer.
template <class T> T *element(SQLPOINTER base, const desc_handle *apd, SQLLEN row, SQLLEN size) {
  // A null base stays null even when a bind offset is set, so callers can test the result to learn
  // that nothing was bound.
  if (!base) return nullptr;
  auto *p = static_cast<unsigned char *>(base);
  if (apd->bind_offset_ptr) p += *static_cast<const SQLLEN *>(apd->bind_offset_ptr);
  // A positive bind_type is the byte size of the application's row structure; otherwise the
  // elements lie side by side. With size 4, row 3 starts 12 bytes in; with bind_type 40 it starts
  // 120 bytes in.
  const SQLLEN stride = apd->bind_type > 0 ? static_cast<SQLLEN>(apd->bind_type) : size;
  return reinterpret_cast<T *>(p + row * stride);
}

SQLSMALLINT jdbc_type_of(const desc_record &rec) {
  switch (rec.parameter_sql_type) {
    // No SQL type was recorded for the parameter, but setNull still needs one.
    case 0: return SQL_VARCHAR;
    case SQL_WCHAR: return -15;          // NCHAR
    case SQL_WLONGVARCHAR: return -16;   // LONGNVARCHAR
    default: return rec.parameter_sql_type;
  }
}

// Looks for a Java exception first, so that the cause JDBC gives takes precedence; the HY000 text
// is left for a method lookup that failed without one.
SQLRETURN refused(JNIEnv *env, stmt_handle *stmt) {
  if (hasExceptionOccurred(env, stmt->dbc)) return stmt_error(env, stmt, __FILE__, __LINE__);
  return post_stmt_error(stmt, "General error: a JDBC method the driver needs was not found", "HY000", 0,
                         __FILE__, __LINE__);
}

SQLRETURN set_one(JNIEnv *env, stmt_handle *stmt, int i, const desc_record &rec) {
  const desc_handle *apd = stmt->apd;
  const SQLLEN row = stmt->param_row;
  const SQLSMALLINT c_type = rec.concise_type;
  SQLLEN size = desc_default_buffer_length(c_type);
  // A type without a default length takes the application's buffer length as its element size,
  // which is the step between rows in column-wise binding.
  if (size == 0) size = rec.octet_length;
  const SQLLEN *ind = element<const SQLLEN>(rec.indicator_ptr, apd, row, sizeof(SQLLEN));
  const SQLLEN *len = element<const SQLLEN>(rec.octet_length_ptr, apd, row, sizeof(SQLLEN));
  const void *data = element<const void>(rec.data_ptr, apd, row, size);
  jobject ps = stmt->jstmt;

  // This test comes before any read through `data`, so the conversions below can dereference it.
  if ((ind && *ind == SQL_NULL_DATA) || !data) {
    jmethodID m = mid_setNull(env, stmt);
    if (!m) return refused(env, stmt);
    env->CallVoidMethod(ps, m, i, static_cast<jint>(jdbc_type_of(rec)));
    return env->ExceptionCheck() ? refused(env, stmt) : SQL_SUCCESS;
  }
  // SQL_LEN_DATA_AT_EXEC(n) is encoded as -100 - n, so an announced 20 bytes arrive as -120. Both
  // pointers are checked because a descriptor can hold separate indicator and length buffers.
  if ((ind && (*ind == SQL_DATA_AT_EXEC || *ind <= SQL_LEN_DATA_AT_EXEC_OFFSET)) ||
      (len && (*len == SQL_DATA_AT_EXEC || *len <= SQL_LEN_DATA_AT_EXEC_OFFSET)))
    return post_stmt_error(stmt, "Optional feature not implemented: values sent at execution time", "HYC00",
                           0, __FILE__, __LINE__);

  switch (c_type) {
    case SQL_C_CHAR:
    case SQL_C_WCHAR: {
      const bool wide = c_type == SQL_C_WCHAR;
      // Without a length buffer the text is taken as NUL-terminated.
      SQLLEN n = len ? *len : SQL_NTS;
      LocalRef<jstring> s(env, nullptr);
      if (wide) {
        auto *w = static_cast<const SQLWCHAR *>(data);
        // Lengths are counted in bytes: 10 bytes are 5 units when SQLWCHAR has 2. A negative
        // length starts at 0 units and the loop below counts up to the terminator.
        size_t units = n == SQL_NTS || n < 0 ? 0 : static_cast<size_t>(n) / sizeof(SQLWCHAR);
        if (n == SQL_NTS || n < 0) while (w[units]) ++units;
        s.reset(new_java_string_w(env, w, units));
      } else {
        auto *t = static_cast<const char *>(data);
        s.reset(new_java_string(env, t, n == SQL_NTS || n < 0 ? strlen(t) : static_cast<size_t>(n)));
      }
      // If the string could not be made, the method lookup is skipped and `refused` reports the
      // failure.
      jmethodID m = s ? mid_setString(env, stmt) : nullptr;
      if (!m) return refused(env, stmt);
      env->CallVoidMethod(ps, m, i, s.get());
      break;
    }
    case SQL_C_LONG:
    case SQL_C_SLONG:
    case SQL_C_SHORT:
    case SQL_C_SSHORT: {
      jint v = c_type == SQL_C_SHORT || c_type == SQL_C_SSHORT ? *static_cast<const SQLSMALLINT *>(data)
                                                               : *static_cast<const SQLINTEGER *>(data);
      jmethodID m = mid_setInt(env, stmt);
      if (!m) return refused(env, stmt);
      env->CallVoidMethod(ps, m, i, v);
      break;
    }
    case SQL_C_DOUBLE:
    case SQL_C_FLOAT: {
      // A float widens to a double without loss, so setDouble serves both types.
      jdouble v = c_type == SQL_C_FLOAT ? *static_cast<const SQLREAL *>(data) : *static_cast<const SQLDOUBLE *>(data);
      jmethodID m = mid_setDouble(env, stmt);
      if (!m) return refused(env, stmt);
      env->CallVoidMethod(ps, m, i, v);
      break;
    }
    default:
      return post_stmt_error(stmt, "Optional feature not implemented: parameters of this C type", "HYC00",
                             c_type, __FILE__, __LINE__);
  }
  // The setters return nothing, so a value JDBC rejected shows only as a pending exception.
  return env->ExceptionCheck() ? refused(env, stmt) : SQL_SUCCESS;
}

}  // namespace

// The number of markers comes from the IPD and the values from the APD. It stops at the first
// failure, and parameters already set on the JDBC statement stay set.
SQLRETURN bind_parameters(JNIEnv *env, stmt_handle *stmt) {
  const int markers = stmt->ipd ? stmt->ipd->count : 0;
  if (markers <= 0 || !stmt->is_prepared) return SQL_SUCCESS;
  for (int i = 1; i <= markers; ++i) {
    const desc_record *rec = i <= stmt->apd->count ? desc_rec(stmt->apd, i) : nullptr;
    // An indicator alone counts as a binding: `set_one` then sends NULL for the missing data
    // pointer.
    if (!rec || (!rec->data_ptr && !rec->indicator_ptr)) {
      post_table_error(stmt, ERR_07002, ORIGIN_ISO, i);
      return SQL_ERROR;
    }
    SQLRETURN rc = set_one(env, stmt, i, *rec);
    if (rc != SQL_SUCCESS) return rc;
  }
  return SQL_SUCCESS;
}
