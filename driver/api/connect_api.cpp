// SQLConnect, SQLDriverConnect and SQLDisconnect.
#include "api/connect_api.h"

#include "api/entry.h"
#include "api/handle_alloc.h"
#include "base/text.h"
#include "connection/connect.h"
#include "connection/connect_string.h"
#include "info/info_functions.h"
#include "java/jvm.h"
#include "settings/installer.h"
#include "statement/statement.h"

#include <cstring>
#include <string>
#include <string_view>

namespace {

enum arg_result { ARG_OK, ARG_BAD_LENGTH, ARG_NUL };

// A counted argument text: by its length, or to its terminator for SQL_NTS.
// A negative length other than SQL_NTS is refused, and so is a NUL with
// more text after it within the length (NULs that only pad the end are
// dropped).
arg_result arg_text(const SQLCHAR *text, SQLSMALLINT length, std::string &out) {
  if (length < 0 && length != SQL_NTS) return ARG_BAD_LENGTH;
  const char *s = reinterpret_cast<const char *>(text);
  std::string_view v = length == SQL_NTS ? std::string_view(s) : std::string_view(s, length);
  if (embedded_nul(v) != std::string_view::npos) return ARG_NUL;
  out = v;
  return ARG_OK;
}

// Posts the record for an argument that arg_text refused.
bool arg_refused(dbc_handle *dbc, arg_result r, const char *name) {
  if (r == ARG_OK) return false;
  if (r == ARG_BAD_LENGTH) {
    post_table_error(dbc, ERR_HY090);
  } else {
    const std::string msg =
        std::string("The ") + name + " argument holds a NUL character inside its given length";
    post_state_error(dbc, "HY000", msg.c_str());
  }
  return true;
}

}  // namespace

connect_target::connect_target(const SQLCHAR *in, SQLSMALLINT in_length, bool is_dsn) {
  // Once the VM runs its settings have been read: nothing to look up.
  if (stvn_java_vm()) return;
  try {
    std::string text;
    if (in) arg_text(in, in_length, text);
    if (is_dsn) {
      note_connect_target(text, "");
    } else {
      connect_options o;
      parse_connect_string(text, o);
      note_connect_target(o.dsn, o.driver);
    }
    noted_ = true;
  } catch (...) {
  }
}

connect_target::~connect_target() {
  if (noted_) note_connect_target("", "");
}

SQLRETURN api_connect(JNIEnv *env, dbc_handle *dbc, SQLHWND window, SQLCHAR *in,
                      SQLSMALLINT in_length, SQLCHAR *out, SQLSMALLINT out_max,
                      SQLSMALLINT *out_length, SQLUSMALLINT completion) {
  const SQLRETURN rc =
      driver_connect_cs(env, dbc, window, in, in_length, out, out_max, out_length, completion);
  if (SQL_SUCCEEDED(rc)) update_getfunctions_for_parameters(dbc->has_param_metadata);
  return rc;
}

int api_disconnect(JNIEnv *env, dbc_handle *dbc) {
  const int closed = dbc->jconnection ? driver_close_connection_statements(env, dbc) : 0;
  const int rc = driver_disconnect(env, dbc);
  return closed || rc == -1 ? -1 : 0;
}

SQLRETURN _SQLConnect(JNIEnv *env, dbc_handle *dbc, SQLCHAR *dsn, SQLSMALLINT dsn_length,
                      SQLCHAR *user, SQLSMALLINT user_length, SQLCHAR *password,
                      SQLSMALLINT password_length) {
  std::string d, u, p;
  if (dsn && arg_refused(dbc, arg_text(dsn, dsn_length, d), "DSN")) return SQL_ERROR;
  if (!dsn || d.empty()) {
    post_state_error(dbc, "HY000", "A DSN is required", 79);
    return SQL_ERROR;
  }
  if (user && arg_refused(dbc, arg_text(user, user_length, u), "user name")) return SQL_ERROR;
  if (password && arg_refused(dbc, arg_text(password, password_length, p), "password"))
    return SQL_ERROR;
  const size_t bad[] = {utf8_invalid_at(d.data(), d.size()), utf8_invalid_at(u.data(), u.size()),
                        utf8_invalid_at(p.data(), p.size())};
  const char *const names[] = {"The DSN argument", "The user name argument", "The password argument"};
  // Each value is written so that the connection-string grammar reads it
  // back whole.
  std::string text = "DSN=" + connect_value(d);
  if (user) text += ";UID=" + connect_value(u);
  if (password) text += ";PWD=" + connect_value(p);
  // Without prompting the completed string is the input: nothing to hand back.
  SQLRETURN rc = api_connect(env, dbc, nullptr, reinterpret_cast<SQLCHAR *>(text.data()), SQL_NTS,
                             nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
  for (size_t i = 0; i < 3; ++i) rc = text_warned(dbc, names[i], bad[i], false, rc);
  return rc;
}

STVN_EXPORT SQLRETURN SQLConnect(SQLHDBC hdbc, SQLCHAR *dsn, SQLSMALLINT dsn_length, SQLCHAR *user,
                                 SQLSMALLINT user_length, SQLCHAR *password,
                                 SQLSMALLINT password_length) {
  connect_target target(dsn, dsn_length, true);
  return odbc_entry<dbc_handle>(
      hdbc, ENTRY_STD | ENTRY_TRACE_ALWAYS,
      [&](JNIEnv *env, dbc_handle *dbc) {
        return _SQLConnect(env, dbc, dsn, dsn_length, user, user_length, password, password_length);
      },
      [&](trace_args &a) { a.text("ServerName", dsn, dsn_length).text("UserName", user, user_length).password("Authentication", password); });
}

STVN_EXPORT SQLRETURN SQLDriverConnect(SQLHDBC hdbc, SQLHWND window, SQLCHAR *in,
                                       SQLSMALLINT in_length, SQLCHAR *out, SQLSMALLINT out_max,
                                       SQLSMALLINT *out_length, SQLUSMALLINT completion) {
  connect_target target(in, in_length, false);
  return odbc_entry<dbc_handle>(hdbc, ENTRY_STD | ENTRY_TRACE_ALWAYS, [&](JNIEnv *env, dbc_handle *dbc) {
    const char *s = reinterpret_cast<const char *>(in);
    const size_t bad = !s || (in_length < 0 && in_length != SQL_NTS)
                           ? SIZE_MAX
                           : utf8_invalid_at(s, in_length == SQL_NTS ? strlen(s) : size_t(in_length));
    return text_warned(dbc, "The connection string", bad, false,
                       api_connect(env, dbc, window, in, in_length, out, out_max, out_length, completion));
  }, [&](trace_args &a) { a.secret_text("InConnectionString", in, in_length).num("DriverCompletion", completion); });
}

STVN_EXPORT SQLRETURN SQLDisconnect(SQLHDBC hdbc) {
  return odbc_entry<dbc_handle>(hdbc, ENTRY_JAVA, [](JNIEnv *env, dbc_handle *dbc) {
    const int rc = api_disconnect(env, dbc);
    while (stmt_handle *s = first_statement(dbc))
      if (IB_SQLFreeHandle(env, SQL_HANDLE_STMT, s) != SQL_SUCCESS) break;
    while (desc_handle *d = first_descriptor(dbc)) {
      if (IB_SQLFreeHandle(env, SQL_HANDLE_DESC, d) != SQL_SUCCESS) free_descriptor(d);
    }
    return rc == -1 ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
  });
}
