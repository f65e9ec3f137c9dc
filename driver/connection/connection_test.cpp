// The setup dialog's connection test, on private handle records that the
// ODBC layer never sees.
#include "connection/connection_test.h"

#include "base/diag.h"
#include "base/handles.h"
#include "base/text.h"
#include "connection/connect.h"
#include "connection/connect_string.h"
#include "connection/metadata.h"
#include "java/jvm.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void put_message(char *message, size_t size, const std::string &text) { copy_fixed(message, size, text); }

// Stores one KEY=value setting in its field; unknown keys are ignored.
void apply_setting(dbc_handle *dbc, const char *setting) {
  struct text_key {
    const char *key;
    char *field;
  };
  const text_key texts[] = {
      {"DSN=", dbc->dsn},           {"UID=", dbc->user},
      {"PWD=", dbc->password},      {"CLASSPATH=", dbc->class_path},
      {"DRIVERCLASS=", dbc->driver_class}, {"URL=", dbc->url},
  };
  for (const auto &t : texts) {
    size_t len = strlen(t.key);
    if (strncasecmp(setting, t.key, len) != 0) continue;
    copy_fixed(t.field, DBC_TEXT, setting + len);
    if (t.field == dbc->class_path) decode_special(t.field, int(strlen(t.field)));
    return;
  }
  struct int_key {
    const char *key;
    int *field;
  };
  const int_key ints[] = {
      {"STRIP_QUOTE=", &dbc->strip_quote}, {"STRIP_ESCAPE=", &dbc->strip_escape},
      {"CLEAN_METADATA=", &dbc->clean_metadata}, {"SCHEMA=", &dbc->with_schema},
      {"SINGLESTMT=", &dbc->single_stmt}, {"REUSECL=", &dbc->reusecl},
      {"BIGINT2CHAR=", &dbc->bigint2char},
  };
  for (const auto &k : ints) {
    size_t len = strlen(k.key);
    if (strncasecmp(setting, k.key, len) != 0) continue;
    *k.field = int(strtol(setting + len, nullptr, 10));
    return;
  }
}

// Every record of the connection, one per line.
std::string all_records(dbc_handle *dbc) {
  std::string s;
  for (diag_record *r = dbc->header.diagnostics; r; r = r->next) {
    if (!s.empty()) s += '\n';
    s += r->message;
  }
  return s;
}

struct private_handles {
  env_handle *env = static_cast<env_handle *>(calloc(1, sizeof(env_handle)));
  dbc_handle *dbc = static_cast<dbc_handle *>(calloc(1, sizeof(dbc_handle)));
  private_handles() {
    if (!env || !dbc) return;
    init_hgeneric(env, HT_ENV);
    init_hgeneric(dbc, HT_DBC);
    dbc->env = env;
    // The attributes the connect hands to JDBC stay at JDBC's defaults.
    dbc->autocommit = SQL_AUTOCOMMIT_ON;
    dbc->txn_isolation = SQL_TXN_READ_COMMITTED;
  }
  ~private_handles() {
    if (dbc) free_errors(dbc);
    if (env) free_errors(env);
    free(dbc);
    free(env);
  }
  private_handles(const private_handles &) = delete;
  private_handles &operator=(const private_handles &) = delete;
};

int run_test(int n, char **settings, char *message, size_t message_size) {
  private_handles h;
  if (!h.env || !h.dbc) {
    put_message(message, message_size, error_message[ERR_HY001]);
    return -1;
  }
  dbc_handle *dbc = h.dbc;

  // The VM comes from JVMPATH or JVM_HOME as for every connect; the JVMDLL
  // variable is not needed (a test that refused without it would fail on a
  // machine where connects work).
  struct vm_call {
    JNIEnv *env = get_current_jenv();
    ~vm_call() {
      if (env) release_vm();
    }
  } call;
  JNIEnv *env = call.env;
  if (!env) {
    const std::string text = "Unable to initialise the JVM: " + vm_failure_text();
    post_state_error(dbc, "HY000", text.c_str());
    put_message(message, message_size, text);
    return -1;
  }

  for (int i = 1; settings && i <= n; ++i)
    if (settings[i]) apply_setting(dbc, settings[i]);

  int rc = driver_connect(env, dbc, nullptr);
  if (rc != 0) {
    std::string text = all_records(dbc);
    put_message(message, message_size, text.empty() ? "driver_connect failed\n" : text);
    return rc < 0 ? rc : -1;
  }

  char product[1024], driver[1024], version[1024];
  const char *const names[] = {"getDatabaseProductName", "getDriverName",
                               "getDatabaseProductVersion"};
  char *const outs[] = {product, driver, version};
  for (int i = 0; i < 3; ++i) {
    rc = slv_dmd_getDbMdString(env, dbc, names[i], outs[i], sizeof product);
    if (rc != SQL_SUCCESS) {
      diag_record *first = dbc->header.diagnostics;
      put_message(message, message_size, first ? first->message : " ERROR ");
      driver_disconnect(env, dbc);  // the test leaves no connection behind
      return rc;
    }
  }
  char text[3200];
  snprintf(text, sizeof text, "Connection to %s, %s (%s) - OK", product, driver, version);
  put_message(message, message_size, text);
  return driver_disconnect(env, dbc);
}

}  // namespace

int driver_test_new(int n, char **settings, char *message, size_t message_size) {
  try {
    return run_test(n, settings, message, message_size);
  } catch (...) {
    put_message(message, message_size, error_message[ERR_HY001]);
    return -1;
  }
}
