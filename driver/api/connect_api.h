// Workers of the connect entry points, shared with their wide twins.
#pragma once

#include "base/handles.h"

// SQLConnect on a live connection: builds "DSN=..;UID=..;PWD=.." from the
// three texts (16-bit lengths, SQL_NTS allowed) and connects without
// prompting. The caller has cleared the handle's diagnostics.
SQLRETURN _SQLConnect(JNIEnv *env, dbc_handle *dbc, SQLCHAR *dsn, SQLSMALLINT dsn_length,
                      SQLCHAR *user, SQLSMALLINT user_length, SQLCHAR *password,
                      SQLSMALLINT password_length);

// Every connect entry point connects through this: the connect string's
// worker, then what the process-wide function list learns from the new
// connection (SQLGetFunctions answers for parameter metadata).
SQLRETURN api_connect(JNIEnv *env, dbc_handle *dbc, SQLHWND window, SQLCHAR *in,
                      SQLSMALLINT in_length, SQLCHAR *out, SQLSMALLINT out_max,
                      SQLSMALLINT *out_length, SQLUSMALLINT completion);

// Closes the connection's statements' JDBC objects while the connection is
// still open, then the JDBC connection. -1 when anything failed (the
// handle counts as disconnected all the same).
int api_disconnect(JNIEnv *env, dbc_handle *dbc);

// Tells the settings which driver section a connect goes through (its DSN
// or DRIVER= name), for the VM the connect may start; forgotten when the
// call ends. `is_dsn`: the text is a data source name (SQLConnect), else a
// connection string.
class connect_target {
 public:
  connect_target(const SQLCHAR *in, SQLSMALLINT in_length, bool is_dsn);
  ~connect_target();
  connect_target(const connect_target &) = delete;
  connect_target &operator=(const connect_target &) = delete;

 private:
  bool noted_ = false;
};
