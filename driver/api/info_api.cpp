// SQLGetInfo and SQLGetFunctions.
#include "api/info_api.h"

#include "api/entry.h"
#include "base/text.h"
#include "info/info.h"
#include "info/info_functions.h"

#include <cstring>

namespace {

// Live answers need the connection's VM, which runs once it is connected;
// fixed answers need none, so the call never starts one.
constexpr unsigned INFO_ENTRY = ENTRY_RUNNING_VM;

// The value is narrowed to T and copied bytewise, so the caller's buffer needs no particular
// alignment. A U16 answer writes 2 bytes and sets *outlen to 2, even when value is null.
template <class T> void put_number(SQLPOINTER value, SQLSMALLINT *outlen, SQLULEN number) {
  const T v = static_cast<T>(number);
  if (value) std::memcpy(value, &v, sizeof v);
  if (outlen) *outlen = static_cast<SQLSMALLINT>(sizeof v);
}

// A nonzero result from copy_str_buffer means the text was cut, which becomes 01004 and
// SQL_SUCCESS_WITH_INFO.
SQLRETURN write_narrow(dbc_handle *dbc, const std::string &utf8, SQLPOINTER out, SQLSMALLINT buflen,
                       SQLSMALLINT *outlen) {
  if (!copy_str_buffer(static_cast<char *>(out), buflen, outlen, utf8.c_str())) return SQL_SUCCESS;
  post_table_error(dbc, ERR_01004);
  return SQL_SUCCESS_WITH_INFO;
}

}  // namespace

SQLRETURN get_info_entry(SQLHDBC hdbc, SQLUSMALLINT info_type, SQLPOINTER value, SQLSMALLINT buflen,
                         SQLSMALLINT *outlen, info_text_writer write_text, const char *name) {
  return odbc_entry<dbc_handle>(hdbc, INFO_ENTRY, [&](JNIEnv *env, dbc_handle *dbc) -> SQLRETURN {
    SQLULEN input = 0;
    if (value && (info_type == SQL_DRIVER_HSTMT || info_type == SQL_DRIVER_HDESC))
      std::memcpy(&input, value, sizeof input);
    info_answer a;
    const SQLRETURN rc = driver_get_info(env, dbc, info_type, input, a);
    if (rc != SQL_SUCCESS) return rc;
    switch (a.kind) {
      case info_answer::U16: put_number<SQLUSMALLINT>(value, outlen, a.number); break;
      case info_answer::U32: put_number<SQLUINTEGER>(value, outlen, a.number); break;
      case info_answer::ULEN: put_number<SQLULEN>(value, outlen, a.number); break;
      case info_answer::TEXT:
        if (buflen < 0) {
          post_table_error(dbc, ERR_HY090);
          return SQL_ERROR;
        }
        return write_text(dbc, a.text, value, buflen, outlen);
    }
    return SQL_SUCCESS;
  }, [&](trace_args &a) { a.num("InfoType", info_type).num("BufferLength", buflen); }, name);
}

STVN_EXPORT SQLRETURN SQLGetInfo(SQLHDBC ConnectionHandle, SQLUSMALLINT InfoType, SQLPOINTER InfoValuePtr,
                                 SQLSMALLINT BufferLength, SQLSMALLINT *StringLengthPtr) {
  return get_info_entry(ConnectionHandle, InfoType, InfoValuePtr, BufferLength, StringLengthPtr, write_narrow,
                        "SQLGetInfo");
}

STVN_EXPORT SQLRETURN SQLGetFunctions(SQLHDBC ConnectionHandle, SQLUSMALLINT FunctionId, SQLUSMALLINT *Supported) {
  return odbc_entry<dbc_handle>(ConnectionHandle, 0, [&](JNIEnv *, dbc_handle *dbc) -> SQLRETURN {
    if (!Supported) {
      post_table_error(dbc, ERR_HY009);
      return SQL_ERROR;
    }
    // SQLNumParams and SQLDescribeParam only while the connection offers
    // parameter metadata (a JDBC driver that refused it stops the offer).
    const bool params = __atomic_load_n(&dbc->has_param_metadata, __ATOMIC_RELAXED) != 0;
    auto param_call = [](SQLUSMALLINT id) { return id == SQL_API_SQLNUMPARAMS || id == SQL_API_SQLDESCRIBEPARAM; };
    if (FunctionId == SQL_API_ODBC3_ALL_FUNCTIONS) {
      SQLUSMALLINT words[SQL_API_ODBC3_ALL_FUNCTIONS_SIZE];
      supported_functions_bitmap(words);
      if (!params)
        for (SQLUSMALLINT id : {SQLUSMALLINT(SQL_API_SQLNUMPARAMS), SQLUSMALLINT(SQL_API_SQLDESCRIBEPARAM)})
          words[id / 16] &= SQLUSMALLINT(~(1u << (id % 16)));
      std::memcpy(Supported, words, sizeof words);
    } else if (FunctionId == SQL_API_ALL_FUNCTIONS) {
      SQLUSMALLINT words[100];
      supported_functions_odbc2(words);
      if (!params) words[SQL_API_SQLNUMPARAMS] = words[SQL_API_SQLDESCRIBEPARAM] = SQL_FALSE;
      std::memcpy(Supported, words, sizeof words);
    } else {
      *Supported = function_supported(FunctionId) && (params || !param_call(FunctionId)) ? SQL_TRUE : SQL_FALSE;
    }
    return SQL_SUCCESS;
  });
}
