// SQLSetConnectAttr and SQLGetConnectAttr. Most connection attributes are
// only stored; the statement options among them are the defaults of new
// statements. Autocommit and the isolation level go to JDBC at once.
#include "api/attributes.h"
#include "api/entry.h"
#include "connection/connection.h"
#include "connection/metadata.h"
#include "connection/transactions.h"

#include <string>

namespace {

enum class width { u32, ulen };

// The attributes kept in a connection field. `settable` false: read here,
// set by the cursor rules or not at all.
struct dbc_field {
  SQLINTEGER attribute;
  SQLULEN dbc_handle::*field;
  width w;
  bool settable;
};

// ODBC 2 statement options and pointer-valued attributes (the quiet-mode
// window handle) are SQLULEN wide; the connection attributes proper are
// SQLUINTEGER.
constexpr dbc_field DBC_FIELDS[] = {
    {SQL_ATTR_QUERY_TIMEOUT, &dbc_handle::query_timeout, width::ulen, true},
    {SQL_ATTR_MAX_ROWS, &dbc_handle::max_rows, width::ulen, true},
    {SQL_ATTR_NOSCAN, &dbc_handle::metadata_id, width::ulen, true},
    {SQL_ATTR_MAX_LENGTH, &dbc_handle::max_length, width::ulen, true},
    {SQL_ATTR_ROW_BIND_TYPE, &dbc_handle::row_bind_type, width::ulen, true},
    {SQL_ATTR_SIMULATE_CURSOR, &dbc_handle::simulate_cursor, width::ulen, true},
    {SQL_ATTR_QUIET_MODE, &dbc_handle::quiet_mode, width::ulen, true},
    {SQL_ATTR_ACCESS_MODE, &dbc_handle::access_mode, width::u32, true},
    {SQL_ATTR_LOGIN_TIMEOUT, &dbc_handle::login_timeout, width::u32, true},
    {SQL_ATTR_TRACE, &dbc_handle::trace, width::u32, true},
    {SQL_ATTR_TRANSLATE_OPTION, &dbc_handle::translate_option, width::u32, true},
    {SQL_ATTR_PACKET_SIZE, &dbc_handle::packet_size, width::u32, true},
    {SQL_ATTR_CONNECTION_TIMEOUT, &dbc_handle::connection_timeout, width::u32, true},
    {SQL_ATTR_METADATA_ID, &dbc_handle::metadata_id, width::u32, true},
    {SQL_ATTR_CONCURRENCY, &dbc_handle::concurrency, width::ulen, false},
    {SQL_ATTR_CURSOR_SENSITIVITY, &dbc_handle::cursor_sensitivity, width::ulen, false},
    {SQL_ATTR_AUTO_IPD, &dbc_handle::enable_auto_ipd, width::u32, false},
};

const dbc_field *find_field(SQLINTEGER attribute) {
  for (const dbc_field &f : DBC_FIELDS)
    if (f.attribute == attribute) return &f;
  return nullptr;
}

// The driver attribute that makes a completed connection string name a
// dummy data source when it has none.
constexpr SQLINTEGER ATTR_DUMMY_DSN = 30002;

SQLRETURN set_text(dbc_handle *dbc, char *field, SQLPOINTER value, SQLINTEGER length) {
  const char *text = static_cast<const char *>(value);
  if (!text) {
    post_table_error(dbc, ERR_HY009);
    return SQL_ERROR;
  }
  SQLLEN n = attr_text_length(text, length);
  if (n < 0) {
    post_table_error(dbc, ERR_HY090);
    return SQL_ERROR;
  }
  // A name too long for the field is kept cut, and the caller told so.
  return copy_fixed(field, ATTR_TEXT, std::string_view(text, static_cast<size_t>(n))) ? attr_value_changed(dbc)
                                                                                      : SQL_SUCCESS;
}

SQLRETURN set_autocommit(JNIEnv *env, dbc_handle *dbc, SQLUINTEGER value) {
  SQLRETURN rc = driver_getAutoCommit(env, dbc);
  if (!SQL_SUCCEEDED(rc)) return rc;
  if (dbc->autocommit == SQL_AUTOCOMMIT_OFF && value == SQL_AUTOCOMMIT_ON) {
    // The open transaction is committed before autocommit takes over; if
    // that fails the connection stays as it was.
    rc = driver_commit(env, dbc);
    if (!SQL_SUCCEEDED(rc)) return rc;
  }
  rc = driver_setAutoCommit(env, dbc, static_cast<int>(value));
  if (SQL_SUCCEEDED(rc)) dbc->autocommit = value != SQL_AUTOCOMMIT_OFF ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
  return rc;
}

}  // namespace

const char *connect_attr_text(const dbc_handle *dbc, SQLINTEGER attribute) {
  switch (attribute) {
    case SQL_ATTR_TRACEFILE: return dbc->trace_file;
    case SQL_ATTR_TRANSLATE_LIB: return dbc->translate_lib;
    case SQL_ATTR_CURRENT_CATALOG: return dbc->current_catalog;
    default: return nullptr;
  }
}

SQLRETURN _SQLSetConnectAttr(JNIEnv *env, dbc_handle *dbc, SQLINTEGER attribute, SQLPOINTER value,
                             SQLINTEGER length) {
  if (attribute == SQL_ATTR_QUERY_TIMEOUT) return set_query_timeout(dbc, dbc->query_timeout, attr_ulen(value));
  if (const dbc_field *f = find_field(attribute); f && f->settable) {
    dbc->*(f->field) = f->w == width::ulen ? attr_ulen(value) : attr_u32(value);
    // The network timeout of an open connection changes at once.
    if (attribute == SQL_ATTR_CONNECTION_TIMEOUT && dbc->jconnection)
      return driver_apply_network_timeout(env, dbc);
    return SQL_SUCCESS;
  }
  if (is_cursor_attribute(attribute)) return apply_cursor_rule(dbc, attribute, attr_ulen(value));
  switch (attribute) {
    case SQL_ATTR_ENLIST_IN_XA:
      dbc->enlist_in_xa = static_cast<SQLINTEGER>(attr_u32(value));
      return SQL_SUCCESS;
    case SQL_ATTR_TRACEFILE: return set_text(dbc, dbc->trace_file, value, length);
    case SQL_ATTR_TRANSLATE_LIB: return set_text(dbc, dbc->translate_lib, value, length);
    case SQL_ATTR_CURRENT_CATALOG: {
      const char *text = static_cast<const char *>(value);
      if (!text) {
        post_table_error(dbc, ERR_HY009);
        return SQL_ERROR;
      }
      const SQLLEN n = attr_text_length(text, length);
      if (n < 0) {
        post_table_error(dbc, ERR_HY090);
        return SQL_ERROR;
      }
      if (static_cast<size_t>(n) >= ATTR_TEXT && !dbc->jconnection) {
        post_table_error(dbc, ERR_HY024);  // not kept cut: a cut name would name another catalog
        return SQL_ERROR;
      }
      return driver_setCatalog(env, dbc, std::string(text, static_cast<size_t>(n)).c_str());
    }
    case SQL_ATTR_ASYNC_ENABLE:
    case SQL_ATTR_USE_BOOKMARKS: return attr_ulen(value) == 0 ? SQL_SUCCESS : attr_not_implemented(dbc);
    case SQL_ATTR_RETRIEVE_DATA: return attr_not_implemented(dbc);
    case SQL_ATTR_KEYSET_SIZE: return attr_ulen(value) == 0 ? SQL_SUCCESS : attr_value_changed(dbc);
    case SQL_ATTR_AUTO_IPD: return attr_u32(value) == SQL_TRUE ? SQL_SUCCESS : attr_value_changed(dbc);
    case SQL_ATTR_AUTOCOMMIT: return set_autocommit(env, dbc, attr_u32(value));
    case SQL_ATTR_TXN_ISOLATION:
      dbc->txn_isolation = attr_u32(value);
      // A level the database refuses does not fail the call, but the
      // application is told: the refusal's records come back as a warning.
      return SQL_SUCCEEDED(driver_setTxnIsolation(env, dbc, static_cast<int>(dbc->txn_isolation)))
                 ? SQL_SUCCESS
                 : SQL_SUCCESS_WITH_INFO;
    case ATTR_DUMMY_DSN: dbc->dummy_dsn = 1; return SQL_SUCCESS;
    default: return attr_unknown(dbc);
  }
}

SQLRETURN current_catalog_text(JNIEnv *env, dbc_handle *dbc, std::string &out) {
  if (!dbc->jconnection || !env) {
    out = dbc->current_catalog;
    return SQL_SUCCESS;
  }
  std::string name(4096, '\0');
  const SQLRETURN rc = slv_dmd_getCatalog(env, dbc, name.data(), name.size());
  if (SQL_SUCCEEDED(rc)) out = name.c_str();
  return rc;
}

SQLRETURN _SQLGetConnectAttr(JNIEnv *env, dbc_handle *dbc, SQLINTEGER attribute, SQLPOINTER value,
                             SQLINTEGER buffer_length, SQLINTEGER *string_length) {
  SQLRETURN rc;
  if (const dbc_field *f = find_field(attribute)) {
    if (f->w == width::ulen)
      put_attr_ulen(value, string_length, dbc->*(f->field));
    else
      put_attr_u32(value, string_length, dbc->*(f->field));
    return SQL_SUCCESS;
  }
  if (attribute == SQL_ATTR_CURRENT_CATALOG) {
    std::string name;
    rc = current_catalog_text(env, dbc, name);
    if (!SQL_SUCCEEDED(rc)) return rc;
    return put_attr_text(dbc, value, buffer_length, string_length, name.c_str());
  }
  if (const char *text = connect_attr_text(dbc, attribute))
    return put_attr_text(dbc, value, buffer_length, string_length, text);
  switch (attribute) {
    case SQL_ATTR_ENLIST_IN_XA: put_attr<SQLINTEGER>(value, string_length, dbc->enlist_in_xa); return SQL_SUCCESS;
    case SQL_ATTR_CONNECTION_DEAD:
      put_attr_u32(value, string_length, driver_connection_dead(dbc));
      return SQL_SUCCESS;
    // Statement options the connection does not keep: each new statement
    // starts without them.
    case SQL_ATTR_ASYNC_ENABLE:
    case SQL_ATTR_CURSOR_TYPE:
    case SQL_ATTR_KEYSET_SIZE:
    case SQL_ATTR_USE_BOOKMARKS:
    case SQL_ATTR_CURSOR_SCROLLABLE: put_attr_ulen(value, string_length, 0); return SQL_SUCCESS;
    case SQL_ATTR_RETRIEVE_DATA: return attr_not_implemented(dbc);
    case SQL_ATTR_AUTOCOMMIT:
      rc = driver_getAutoCommit(env, dbc);
      if (!SQL_SUCCEEDED(rc)) return rc;
      put_attr_u32(value, string_length, dbc->autocommit);
      return rc;
    case SQL_ATTR_TXN_ISOLATION:
      rc = driver_getTxnIsolation(env, dbc);
      if (!SQL_SUCCEEDED(rc)) return rc;
      put_attr_u32(value, string_length, dbc->txn_isolation);
      return rc;
    default: return attr_unknown(dbc);
  }
}

// Connection attributes reach Java only on a connected handle, where the VM
// runs: before the connect they start none.
constexpr unsigned CONNECT_ATTR_ENTRY = ENTRY_RUNNING_VM | ENTRY_WARNINGS;

STVN_EXPORT SQLRETURN SQLSetConnectAttr(SQLHDBC ConnectionHandle, SQLINTEGER Attribute, SQLPOINTER Value,
                                        SQLINTEGER StringLength) {
  return odbc_entry<dbc_handle>(ConnectionHandle, CONNECT_ATTR_ENTRY,
                                [&](JNIEnv *env, dbc_handle *dbc) {
                                  return _SQLSetConnectAttr(env, dbc, Attribute, Value, StringLength);
                                }, [&](trace_args &a) { a.num("Attribute", Attribute).ptr("Value", Value).num("StringLength", StringLength); });
}

STVN_EXPORT SQLRETURN SQLGetConnectAttr(SQLHDBC ConnectionHandle, SQLINTEGER Attribute, SQLPOINTER Value,
                                        SQLINTEGER BufferLength, SQLINTEGER *StringLength) {
  return odbc_entry<dbc_handle>(ConnectionHandle, CONNECT_ATTR_ENTRY,
                                [&](JNIEnv *env, dbc_handle *dbc) {
                                  return _SQLGetConnectAttr(env, dbc, Attribute, Value, BufferLength,
                                                            StringLength);
                                }, [&](trace_args &a) { a.num("Attribute", Attribute); });
}
