// SQLSetEnvAttr and SQLGetEnvAttr. The environment holds one attribute, the
// ODBC version; connection pooling and the NUL-termination switch are not
// carried. Neither function posts Java warnings.
#include "api/attributes.h"
#include "api/entry.h"

namespace {

// iODBC (3.52.14 and later) asks a driver with W functions which encoding
// its SQLWCHAR text has, and converts its own 4-byte wchar_t text to it;
// this driver's is 2-byte UTF-16 (SQL_DM_CP_UTF16 in iODBC's iodbcext.h).
constexpr SQLINTEGER ATTR_DRIVER_UNICODE_TYPE = 1065;
constexpr SQLINTEGER DM_CP_UTF16 = 1;

// Environment attributes never reach Java: they start no VM.
constexpr unsigned ENV_ENTRY = 0;

// Rejects an environment attribute with HYC00 and the native error that
// names it.
SQLRETURN env_not_implemented(env_handle *env, int native_error, int row_and_column) {
  post_error(env, error_origin[ORIGIN_ODBC3], row_and_column, "", error_message[ERR_HYC00], native_error,
             row_and_column, "", error_state[ERR_HYC00]);
  return SQL_ERROR;
}

}  // namespace

STVN_EXPORT SQLRETURN SQLSetEnvAttr(SQLHENV EnvironmentHandle, SQLINTEGER Attribute, SQLPOINTER Value,
                                    SQLINTEGER) {
  return odbc_entry<env_handle>(EnvironmentHandle, ENV_ENTRY, [&](JNIEnv *, env_handle *env) -> SQLRETURN {
    switch (Attribute) {
      case SQL_ATTR_ODBC_VERSION:
        // An ODBC 3.8 application (SQL_OV_ODBC3_80) is served as an ODBC 3 one.
        env->odbc_version = attr_u32(Value) == SQL_OV_ODBC2 ? SQL_OV_ODBC2 : SQL_OV_ODBC3;
        return SQL_SUCCESS;
      case SQL_ATTR_CONNECTION_POOLING: return env_not_implemented(env, 60, 0);
      case SQL_ATTR_CP_MATCH: return env_not_implemented(env, 67, 0);
      case SQL_ATTR_OUTPUT_NTS: return env_not_implemented(env, 83, -1);
      default: return env_not_implemented(env, 90, 0);
    }
  });
}

STVN_EXPORT SQLRETURN SQLGetEnvAttr(SQLHENV EnvironmentHandle, SQLINTEGER Attribute, SQLPOINTER Value,
                                    SQLINTEGER, SQLINTEGER *StringLength) {
  return odbc_entry<env_handle>(EnvironmentHandle, ENV_ENTRY, [&](JNIEnv *, env_handle *env) -> SQLRETURN {
    switch (Attribute) {
      case SQL_ATTR_ODBC_VERSION: put_attr<SQLINTEGER>(Value, StringLength, env->odbc_version); break;
      case SQL_ATTR_OUTPUT_NTS: put_attr<SQLINTEGER>(Value, StringLength, SQL_TRUE); break;
      case ATTR_DRIVER_UNICODE_TYPE: put_attr<SQLINTEGER>(Value, StringLength, DM_CP_UTF16); break;
      default: break;  // nothing stored
    }
    return SQL_SUCCESS;
  });
}
