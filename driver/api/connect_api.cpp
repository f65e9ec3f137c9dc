// SQLConnect, SQLDriverConnect and SQLDisconnect.
#include "api/connect_api.h"

#include "api/entry.h"
#include "api/handle_alloc.h"
#include "core/connect.h"

#include <cstring>
#include <string>

namespace {

// A counted argument text: false for a negative length other than SQL_NTS.
bool arg_text(const SQLCHAR *text, SQLSMALLINT length, std::string &out) {
  if (length < 0 && length != SQL_NTS) return false;
  const char *s = reinterpret_cast<const char *>(text);
  out = length == SQL_NTS ? std::string(s) : std::string(s, strnlen(s, length));
  return true;
}

// A value as the connection-string grammar reads it back: in braces when it
// holds ";" or starts with "{" (unless a "}" makes braces impossible).
std::string as_value(const std::string &v) {
  const bool needs = v.find(';') != std::string::npos || (!v.empty() && v[0] == '{');
  if (needs && v.find('}') == std::string::npos) return "{" + v + "}";
  return v;
}

}  // namespace

SQLRETURN _SQLConnect(JNIEnv *env, dbc_handle *dbc, SQLCHAR *dsn, SQLSMALLINT dsn_length,
                      SQLCHAR *user, SQLSMALLINT user_length, SQLCHAR *password,
                      SQLSMALLINT password_length) {
  std::string d, u, p;
  if (dsn && !arg_text(dsn, dsn_length, d)) {
    post_table_error(dbc, ERR_HY090);
    return SQL_ERROR;
  }
  if (!dsn || d.empty()) {
    post_state_error(dbc, "HY000", "A DSN is required", 79);
    return SQL_ERROR;
  }
  if ((user && !arg_text(user, user_length, u)) ||
      (password && !arg_text(password, password_length, p))) {
    post_table_error(dbc, ERR_HY090);
    return SQL_ERROR;
  }
  std::string text = "DSN=" + as_value(d);
  if (user) text += ";UID=" + as_value(u);
  if (password) text += ";PWD=" + as_value(p);
  // Without prompting the completed string is the input: nothing to hand back.
  return driver_connect_cs(env, dbc, nullptr, reinterpret_cast<SQLCHAR *>(text.data()), SQL_NTS,
                           nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
}

STVN_EXPORT SQLRETURN SQLConnect(SQLHDBC hdbc, SQLCHAR *dsn, SQLSMALLINT dsn_length, SQLCHAR *user,
                                 SQLSMALLINT user_length, SQLCHAR *password,
                                 SQLSMALLINT password_length) {
  return odbc_entry<dbc_handle>(hdbc, ENTRY_STD, [&](JNIEnv *env, dbc_handle *dbc) {
    return _SQLConnect(env, dbc, dsn, dsn_length, user, user_length, password, password_length);
  });
}

STVN_EXPORT SQLRETURN SQLDriverConnect(SQLHDBC hdbc, SQLHWND window, SQLCHAR *in,
                                       SQLSMALLINT in_length, SQLCHAR *out, SQLSMALLINT out_max,
                                       SQLSMALLINT *out_length, SQLUSMALLINT completion) {
  return odbc_entry<dbc_handle>(hdbc, ENTRY_STD, [&](JNIEnv *env, dbc_handle *dbc) {
    return driver_connect_cs(env, dbc, window, in, in_length, out, out_max, out_length,
                             completion);
  });
}

STVN_EXPORT SQLRETURN SQLDisconnect(SQLHDBC hdbc) {
  return odbc_entry<dbc_handle>(hdbc, ENTRY_JAVA, [](JNIEnv *env, dbc_handle *dbc) {
    const int rc = driver_disconnect(env, dbc);
    while (dbc->statements)
      if (IB_SQLFreeHandle(env, SQL_HANDLE_STMT, dbc->statements) != SQL_SUCCESS) break;
    while (dbc->descriptors) {
      desc_handle *d = dbc->descriptors;
      if (IB_SQLFreeHandle(env, SQL_HANDLE_DESC, d) != SQL_SUCCESS) free_descriptor(d);
    }
    return rc == -1 ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
  });
}
