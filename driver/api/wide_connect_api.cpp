// The wide twins of the connection family: SQLDriverConnectW,
// SQLSetConnectAttrW, SQLGetConnectAttrW, SQLNativeSqlW and SQLGetInfoW.
// Each converts its texts and runs the narrow function's worker.
#include "api/attributes.h"
#include "api/connect_api.h"
#include "api/entry.h"
#include "api/info_api.h"
#include "api/wide_text.h"
#include "connection/connect.h"

#include <climits>
#include <optional>
#include <string>

namespace {

constexpr unsigned CONNECT_ATTR_ENTRY = ENTRY_RUNNING_VM | ENTRY_WARNINGS;

// A text attribute's length counts bytes; SQL_NTS stays SQL_NTS.
SQLLEN attr_units(SQLINTEGER length) {
  return length >= 0 ? length / static_cast<SQLINTEGER>(sizeof(SQLWCHAR)) : length;
}

SQLRETURN write_info_text(dbc_handle *dbc, const std::string &utf8, SQLPOINTER out, SQLSMALLINT buflen,
                          SQLSMALLINT *outlen) {
  return wide_bytes_s(dbc, utf8.c_str(), out, buflen, outlen);
}

}  // namespace

// SQLConnectW is not exported. iODBC takes a driver that exports it for a
// driver whose wide functions read its 4-byte wchar_t, and would then pass
// UTF-32 to functions that read UTF-16; without it, iODBC converts wide
// calls to UTF-8 for the narrow functions. unixODBC passes an
// application's SQLConnectW on to SQLConnect, and still calls every other
// wide function the driver has.

STVN_EXPORT SQLRETURN SQLDriverConnectW(SQLHDBC hdbc, SQLHWND window, SQLWCHAR *in, SQLSMALLINT in_length,
                                        SQLWCHAR *out, SQLSMALLINT out_max, SQLSMALLINT *out_length,
                                        SQLUSMALLINT completion) {
  std::optional<connect_target> target;
  if (!stvn_java_vm()) {
    try {
      wide_arg text(in, in_length);
      target.emplace(text.text(), text.length_s(), false);
    } catch (...) {
    }
  }
  return odbc_entry<dbc_handle>(hdbc, ENTRY_STD | ENTRY_TRACE_ALWAYS, [&](JNIEnv *env, dbc_handle *dbc) -> SQLRETURN {
    wide_arg text(in, in_length);
    // The worker writes the whole completed string (a negative size is left
    // for it to refuse); it goes out by the wide rule.
    const bool wanted = out || out_length;
    std::string work(wanted && out_max >= 0 ? SHRT_MAX : 0, '\0');
    SQLSMALLINT work_length = 0;
    SQLRETURN rc = api_connect(env, dbc, window, text.text(), text.length_s(),
                               wanted ? reinterpret_cast<SQLCHAR *>(work.data()) : nullptr,
                               out_max < 0 ? out_max : static_cast<SQLSMALLINT>(work.size()),
                               wanted ? &work_length : nullptr, completion);
    rc = text_warned(dbc, "The connection string", text.replaced_at(), true, rc);
    if (!SQL_SUCCEEDED(rc) || !wanted) return rc;
    const SQLRETURN wrc = wide_chars_s(dbc, work.c_str(), out, out_max, out_length);
    return wrc == SQL_SUCCESS ? rc : wrc;
  }, [&](trace_args &a) {
    a.secret_wtext("InConnectionString", in, in_length).num("DriverCompletion", completion);
  });
}

STVN_EXPORT SQLRETURN SQLSetConnectAttrW(SQLHDBC ConnectionHandle, SQLINTEGER Attribute, SQLPOINTER Value,
                                         SQLINTEGER StringLength) {
  return odbc_entry<dbc_handle>(ConnectionHandle, CONNECT_ATTR_ENTRY, [&](JNIEnv *env, dbc_handle *dbc) {
    if (!connect_attr_text(dbc, Attribute)) return _SQLSetConnectAttr(env, dbc, Attribute, Value, StringLength);
    wide_arg text(static_cast<const SQLWCHAR *>(Value), attr_units(StringLength));
    return _SQLSetConnectAttr(env, dbc, Attribute, text.text(), text.length_l());
  }, [&](trace_args &a) { a.num("Attribute", Attribute).ptr("Value", Value); });
}

STVN_EXPORT SQLRETURN SQLGetConnectAttrW(SQLHDBC ConnectionHandle, SQLINTEGER Attribute, SQLPOINTER Value,
                                         SQLINTEGER BufferLength, SQLINTEGER *StringLength) {
  return odbc_entry<dbc_handle>(ConnectionHandle, CONNECT_ATTR_ENTRY, [&](JNIEnv *env, dbc_handle *dbc) {
    if (Attribute == SQL_ATTR_CURRENT_CATALOG) {
      std::string name;
      const SQLRETURN rc = current_catalog_text(env, dbc, name);
      if (!SQL_SUCCEEDED(rc)) return rc;
      return wide_bytes_l(dbc, name.c_str(), Value, BufferLength, StringLength);
    }
    if (const char *text = connect_attr_text(dbc, Attribute))
      return wide_bytes_l(dbc, text, Value, BufferLength, StringLength);
    return _SQLGetConnectAttr(env, dbc, Attribute, Value, BufferLength, StringLength);
  }, [&](trace_args &a) { a.num("Attribute", Attribute); });
}

STVN_EXPORT SQLRETURN SQLNativeSqlW(SQLHDBC ConnectionHandle, SQLWCHAR *InStatementText, SQLINTEGER TextLength1,
                                    SQLWCHAR *OutStatementText, SQLINTEGER BufferLength,
                                    SQLINTEGER *TextLength2Ptr) {
  return odbc_entry<dbc_handle>(ConnectionHandle, 0, [&](JNIEnv *, dbc_handle *dbc) -> SQLRETURN {
    wide_arg in(InStatementText, TextLength1);
    std::string out;
    const SQLRETURN rc = _SQLNativeSql(dbc, in.c_str(), in.length_l(), BufferLength, out);
    if (rc != SQL_SUCCESS) return rc;
    return wide_chars_l(dbc, out.c_str(), OutStatementText, BufferLength, TextLength2Ptr);
  }, [&](trace_args &a) { a.wtext("InStatementText", InStatementText, TextLength1); });
}

STVN_EXPORT SQLRETURN SQLGetInfoW(SQLHDBC ConnectionHandle, SQLUSMALLINT InfoType, SQLPOINTER InfoValuePtr,
                                  SQLSMALLINT BufferLength, SQLSMALLINT *StringLengthPtr) {
  return get_info_entry(ConnectionHandle, InfoType, InfoValuePtr, BufferLength, StringLengthPtr, write_info_text,
                        "SQLGetInfoW");
}
