#include "connection/connect.h"

#include "base/diag.h"
#include "base/text.h"
#include "connection/connect_string.h"
#include "connection/connection.h"
#include "connection/connection_trace.h"
#include "connection/metadata.h"
#include "connection/transactions.h"
#include "java/exceptions.h"
#include "settings/installer.h"
#include "java/jni_ref.h"
#include "java/methods.h"
#include "xa/xa_connection.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

void free_extras(extra_property *p) {
  while (p) {
    extra_property *next = p->next;
    free(p->name);
    free(p->value);
    free(p);
    p = next;
  }
}

// The extra property list of a connect, freed when the connect ends.
class extras_list {
 public:
  // Newest first: the list holds the pairs in reverse order of the string.
  explicit extras_list(const connect_options &o) {
    for (const auto &[name, value] : o.extras) {
      auto *p = static_cast<extra_property *>(calloc(1, sizeof(extra_property)));
      if (!p) throw std::bad_alloc();
      p->next = head_;
      head_ = p;
      p->name = strdup(name.c_str());
      p->value = strdup(value.c_str());
      if (!p->name || !p->value) throw std::bad_alloc();
    }
  }
  extras_list(const extras_list &) = delete;
  extras_list &operator=(const extras_list &) = delete;
  ~extras_list() { free_extras(head_); }
  extra_property *get() const { return head_; }

 private:
  extra_property *head_ = nullptr;
};

// Drops what a failed connect made after the JDBC connection was opened.
void abandon_connection(JNIEnv *env, dbc_handle *dbc) {
  drop_global(env, dbc->jmetadata);
  if (dbc->jconnection) {
    jmethodID close = mid_connectionClose(env);
    if (close && !env->ExceptionCheck()) env->CallVoidMethod(dbc->jconnection, close);
    if (env->ExceptionCheck()) env->ExceptionClear();
  }
  drop_global(env, dbc->jconnection);
}

// Calls a static void method of java.lang.System, a kept platform class.
int call_system(JNIEnv *env, jmethodID id) {
  jclass system = java_class(env, JC_System);
  if (!system || !id || env->ExceptionCheck()) {
    clear_java_exception(env);
    return -1;
  }
  env->CallStaticVoidMethod(system, id);
  return clear_java_exception(env) ? -1 : 0;
}

// Says which of DRIVERCLASS and URL is missing, and where it was looked for;
// `unknown`: the keys of the data source's section the driver does not know.
void post_missing_settings(dbc_handle *dbc, const std::string &unknown) {
  const bool no_class = !dbc->driver_class[0], no_url = !dbc->url[0];
  std::string msg;
  if (!dbc->dsn[0]) {
    if (no_class && no_url)
      msg = "DSN not specified and neither DRIVERCLASS or URL supplied";
    else if (no_class)
      msg = "DSN not specified and no DRIVERCLASS supplied (a URL was given; DRIVERCLASS names "
            "the JDBC driver's class)";
    else
      msg = "DSN not specified and no URL supplied (a DRIVERCLASS was given; URL names the "
            "database to connect to)";
  } else {
    const char *what = no_class && no_url ? "neither DRIVERCLASS nor URL"
                       : no_class         ? "no DRIVERCLASS"
                                          : "no URL";
    msg = std::string("Data source '") + dbc->dsn + "' gives " + what;
    if (unknown.empty())
      msg += " (is it defined in odbc.ini?)";
    else
      msg += "; its section holds keys the driver does not know (passed on as JDBC properties): " +
             unknown;
  }
  post_state_error(dbc, "08001", msg.c_str());
}

// `trace_problem` receives why the trace the settings ask for could not
// start (posted after everything else the connect says).
SQLRETURN connect_cs(JNIEnv *env, dbc_handle *dbc, SQLHWND window, SQLCHAR *in,
                     SQLSMALLINT in_length, SQLCHAR *out, SQLSMALLINT out_max,
                     SQLSMALLINT *out_length, SQLUSMALLINT completion, std::string &trace_problem) {
  if (dbc->jconnection) {
    post_table_error(dbc, ERR_08002);
    return SQL_ERROR;
  }
  if ((in_length < 0 && in_length != SQL_NTS) || out_max < 0) {
    post_table_error(dbc, ERR_HY090);
    return SQL_ERROR;
  }
  std::string_view input;
  if (in) {
    const char *text = reinterpret_cast<const char *>(in);
    input = in_length == SQL_NTS ? std::string_view(text) : std::string_view(text, in_length);
  }

  dbc->dbms_name[0] = '\0';
  connect_options opts;
  opts.enlist_in_xa = dbc->enlist_in_xa;  // a new connect keeps it
  // A string that cannot be taken as given, or a value that would have to be
  // cut, connects to nothing.
  std::string problem = parse_connect_string(input, opts);
  if (problem.empty()) problem = oversize_value(opts);
  if (!problem.empty()) {
    post_state_error(dbc, "HY000", problem.c_str());
    return SQL_ERROR;
  }
  embedded_nul(input);  // NUL padding is no part of the completed string
  if (!opts.dsn.empty()) merge_odbc_ini(opts, odbc_ini_section(opts.dsn.c_str(), DBC_TEXT));
  apply_connect_defaults(opts);
  if (!opts.bad_value.empty()) {
    post_state_error(dbc, "HY000", opts.bad_value.c_str());
    return SQL_ERROR;
  }
  store_connect_options(opts, dbc);
  // The trace begins before anything can fail for lack of a setting.
  trace_problem = connection_trace_start(env, dbc);
  const std::string unknown = unknown_ini_keys(opts);

  bool prompted = false;
  auto complete = [&]() -> SQLRETURN {
    prompted = true;
    const int before = dbc->header.diagnostic_count;
    const int r = complete_info(dbc, window);
    if (r == 0) return SQL_SUCCESS;
    if (r != -1) return SQL_NO_DATA;  // cancelled
    if (dbc->header.diagnostic_count == before) {
      if (!dbc->driver_class[0] || !dbc->url[0])
        post_missing_settings(dbc, unknown);
      else
        post_table_error(dbc, ERR_IM008);
    }
    return SQL_ERROR;
  };
  if (completion == SQL_DRIVER_PROMPT) {
    if (SQLRETURN r = complete(); r != SQL_SUCCESS) return r;
  }
  if (!dbc->driver_class[0] || !dbc->url[0]) {
    if (completion == SQL_DRIVER_NOPROMPT) {
      post_missing_settings(dbc, unknown);
      return SQL_ERROR;
    }
    if (SQLRETURN r = complete(); r != SQL_SUCCESS) return r;
  }
  if (prompted) {
    load_connect_options(dbc, opts);  // the dialog may have changed them
    trace_problem = connection_trace_start(env, dbc);
  }

  extras_list extras(opts);
  const int before = dbc->header.diagnostic_count;
  if (driver_connect(env, dbc, extras.get()) == -1) {
    // A misspelt key of the data source may be why (a password not given).
    if (!unknown.empty())
      post_state_error(dbc, "HY000",
                       ("The data source's section holds keys the driver does not know (passed on "
                        "as JDBC properties): " + unknown).c_str());
    return SQL_ERROR;
  }

  // Records of a connect that stands (product name, attributes) are warnings.
  SQLRETURN rc = dbc->header.diagnostic_count > before ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
  if (out || out_length) {
    const std::string done = completion == SQL_DRIVER_NOPROMPT
                                 ? std::string(input)
                                 : completed_connect_string(opts, prompted, dbc->dummy_dsn != 0);
    if (copy_str_buffer(reinterpret_cast<char *>(out), out_max, out_length, done.c_str())) {
      post_table_error(dbc, ERR_01004);
      rc = SQL_SUCCESS_WITH_INFO;
    }
  }
  return rc;
}

}  // namespace

SQLRETURN driver_connect_cs(JNIEnv *env, SQLHDBC hdbc, SQLHWND window, SQLCHAR *in,
                            SQLSMALLINT in_length, SQLCHAR *out, SQLSMALLINT out_max,
                            SQLSMALLINT *out_length, SQLUSMALLINT completion) {
  dbc_handle *dbc = as_handle<dbc_handle>(hdbc);
  if (!dbc) return SQL_INVALID_HANDLE;
  reset_errors(env, dbc);
  std::string trace_problem;
  try {
    SQLRETURN rc = connect_cs(env, dbc, window, in, in_length, out, out_max, out_length, completion, trace_problem);
    if (!trace_problem.empty()) {
      post_state_error(dbc, "01000", trace_problem.c_str());
      if (rc == SQL_SUCCESS) rc = SQL_SUCCESS_WITH_INFO;
    }
    return rc;
  } catch (const std::bad_alloc &) {
    post_table_error(dbc, ERR_HY001);
  } catch (...) {
    post_state_error(dbc, "HY000", "Internal error in the driver");
  }
  if (env && dbc->jconnection) abandon_connection(env, dbc);
  return SQL_ERROR;
}

namespace {

// With ENLISTINXA the connection comes from the calling thread's open XA
// resource named by XACONNECT instead of a JDBC driver: a global reference,
// or null after posting a record shown with the URL.
jobject xa_connection(JNIEnv *env, dbc_handle *dbc) {
  auto fail = [dbc](const char *message) -> jobject {
    copy_str_buffer(dbc->dbms_name, SQLSMALLINT(sizeof dbc->dbms_name), nullptr, dbc->url);
    post_state_error(dbc, "HY000", message);
    dbc->dbms_name[0] = '\0';
    return nullptr;
  };
  if (!check_java_version(env, dbc)) return nullptr;
  if (!dbc->xa_connect[0]) return fail("Enlist in XA set, but no XAConnection string supplied");
  jobject conn = get_xa_connection(env, dbc->xa_connect);
  if (clear_java_exception(env) && conn) {
    env->DeleteLocalRef(conn);
    conn = nullptr;
  }
  if (!conn) return fail("Unable to find active XA Transaction pool");
  dbc->has_param_metadata = 0;
  return promote_local_ref(env, conn);
}

}  // namespace

namespace {

// SQL_ATTR_LOGIN_TIMEOUT as the JDBC driver's own per-connection login
// properties, ahead of the data source's extra properties (which win when
// they name the same one). DriverManager.setLoginTimeout would reach every
// connection of the process, and Driver.connect, which the driver calls,
// need not read it at all. The JDBC drivers whose properties are known:
struct login_timeout_properties {
  const char *url_prefix;
  const char *names[2];  // properties that take the timeout in seconds
};
constexpr login_timeout_properties LOGIN_TIMEOUTS[] = {
    {"jdbc:postgresql:", {"loginTimeout", "connectTimeout"}},
};

class login_timeout_extras {
 public:
  login_timeout_extras(const dbc_handle *dbc, extra_property *rest) : head_(rest) {
    if (dbc->login_timeout == 0) return;
    value_ = std::to_string(dbc->login_timeout);
    for (const login_timeout_properties &d : LOGIN_TIMEOUTS) {
      if (strncmp(dbc->url, d.url_prefix, strlen(d.url_prefix)) != 0) continue;
      for (size_t i = 0; i < 2; ++i) {
        bool named = false;
        for (extra_property *e = rest; e; e = e->next) named = named || (e->name && strcmp(e->name, d.names[i]) == 0);
        if (named) continue;
        names_[i] = d.names[i];
        nodes_[i] = extra_property{names_[i].data(), value_.data(), head_};
        head_ = &nodes_[i];
      }
    }
  }
  extra_property *get() { return head_; }

 private:
  std::string value_, names_[2];
  extra_property nodes_[2]{};
  extra_property *head_;
};

// How long the JDBC driver's own cancel (of a query timeout, or SQLCancel)
// waits for the server, where a property says so: pgjdbc's
// cancelSignalTimeout (10 s by default) would otherwise hold an execution
// that its query timeout ended past the driver's own timer. The data
// source's property of that name wins.
class cancel_wait_extras {
 public:
  cancel_wait_extras(const dbc_handle *dbc, extra_property *rest) : head_(rest) {
    static const char prefix[] = "jdbc:postgresql:";
    if (strncmp(dbc->url, prefix, sizeof prefix - 1) != 0) return;
    for (extra_property *e = rest; e; e = e->next)
      if (e->name && strcmp(e->name, "cancelSignalTimeout") == 0) return;
    node_ = extra_property{name_.data(), value_.data(), head_};
    head_ = &node_;
  }
  extra_property *get() { return head_; }

 private:
  std::string name_ = "cancelSignalTimeout", value_ = std::to_string(QUERY_ABORT_MARGIN);
  extra_property node_{};
  extra_property *head_;
};

}  // namespace

int driver_connect(JNIEnv *env, dbc_handle *dbc, extra_property *extras) {
  if (!dbc) return -1;
  if (!env) {
    post_state_error(dbc, "HY000", "No Java virtual machine for this thread");
    return -1;
  }
  try {
    slv_init(dbc);
    driver_traceFile(dbc);
    cancel_wait_extras with_cancel_wait(dbc, extras);
    login_timeout_extras with_timeout(dbc, with_cancel_wait.get());
    const auto started = std::chrono::steady_clock::now();
    jobject connection =
        dbc->enlist_in_xa > 0 ? xa_connection(env, dbc) : sql_connect(env, dbc, with_timeout.get());
    if (!connection) {
      // A connect that failed once the login timeout had run out was
      // stopped by it, whatever the JDBC driver called its failure.
      const auto took = std::chrono::steady_clock::now() - started;
      if (dbc->login_timeout > 0 &&
          took >= std::chrono::seconds(dbc->login_timeout) - std::chrono::milliseconds(500))
        post_state_error(dbc, "HYT00", "Login timeout expired");
      return -1;
    }
    dbc->jconnection = connection;
    dbc->connection_dead = SQL_CD_FALSE;
    // Every JDBC connection may describe parameters: whether its driver
    // really can is learned from the first statement that asks
    // (describe_count.cpp), so a connect costs nothing for it.
    dbc->has_param_metadata = 1;

    // The methods checked are those of the platform's java.sql interfaces,
    // the same for every connection while the VM lives: once all were
    // found, later connects do not look again (the look-ups share a lock).
    static std::atomic<bool> methods_found{false};
    if (!methods_found.load(std::memory_order_acquire)) {
      if (check_jdbc_methods(env, dbc) == -1) {
        abandon_connection(env, dbc);
        return -1;
      }
      methods_found.store(true, std::memory_order_release);
    }

    jmethodID get_meta = mid_getMetaData(env);
    jobject meta = nullptr;
    if (get_meta && !env->ExceptionCheck()) meta = env->CallObjectMethod(connection, get_meta);
    const bool thrown = hasExceptionOccurred(env, dbc) != 0;
    if (thrown || !meta) {
      if (meta) env->DeleteLocalRef(meta);
      obj_dbc_init_error(dbc, "Unable to get connection MetaData", __FILE__, __LINE__);
      if (thrown) dbc_error(env, dbc, __FILE__, __LINE__);
      abandon_connection(env, dbc);
      return -1;
    }
    dbc->jmetadata = promote_local_ref(env, meta);
    if (!dbc->jmetadata) {
      if (env->ExceptionCheck()) env->ExceptionClear();
      post_table_error(dbc, ERR_HY001);
      abandon_connection(env, dbc);
      return -1;
    }

    // The product name only decorates diagnostics: a failure here leaves it
    // empty and the connect stands.
    if (slv_dmd_getDbMdString(env, dbc, "getDatabaseProductName", dbc->dbms_name,
                              sizeof dbc->dbms_name) != SQL_SUCCESS)
      dbc->dbms_name[0] = '\0';

    // Autocommit and isolation set before the connect reach JDBC now. A
    // refusal leaves the connection as the JDBC driver made it; its records
    // turn the connect's result into SQL_SUCCESS_WITH_INFO.
    apply_connection_attributes(env, dbc);
    dbc->network_timeout_floor = dbc->network_timeout_applied = 0;
    if (dbc->connection_timeout > 0) driver_apply_network_timeout(env, dbc);
    return 0;
  } catch (...) {
    if (env->ExceptionCheck()) env->ExceptionClear();
    post_table_error(dbc, ERR_HY001);
    abandon_connection(env, dbc);
    return -1;
  }
}

int driver_disconnect(JNIEnv *env, dbc_handle *dbc) {
  if (!env || !dbc) return -1;
  drop_global(env, dbc->jmetadata);
  if (!dbc->jconnection) return 0;
  int rc = 0;
  // A connection taken from an XA resource is the resource's: its branch
  // goes on after this disconnect, and xa_close closes it.
  const bool owned_by_xa = xa_owns_connection(env, dbc->jconnection);
  jmethodID close = owned_by_xa ? nullptr : mid_connectionClose(env);
  if (close && !env->ExceptionCheck()) env->CallVoidMethod(dbc->jconnection, close);
  if (hasExceptionOccurred(env, dbc)) {
    dbc_error(env, dbc, __FILE__, __LINE__);
    post_state_error(dbc, "01002", "Disconnect error");
    rc = -1;
  }
  // ODBC counts the handle as disconnected even when close() failed.
  // Deleting the references is what releases the connection's Java objects
  // (and, with REUSECL=0, its class loader, which nothing else holds): the
  // collector takes them when it next runs. No collection is forced here: a
  // full one per disconnect stops every Java thread of the process.
  drop_global(env, dbc->jconnection);
  // Nor does a failure of this call that was never posted hold them.
  drop_call_failure(env);
  dbc->dbms_name[0] = '\0';  // later records of the handle name no database
  return rc;
}

__attribute__((weak)) int complete_info(dbc_handle *, SQLHWND) { return -1; }

int run_gc(JNIEnv *env) {
  if (!env) return -1;
  return call_system(env, java_method(env, JM_System_gc));
}

int run_finalization(JNIEnv *env) {
  if (!env) return -1;
  // Not in the driver's method table (nothing else calls it): found once.
  static std::atomic<jmethodID> id{nullptr};
  jmethodID m = id.load(std::memory_order_acquire);
  if (!m) {
    jclass system = java_class(env, JC_System);
    if (system) m = env->GetStaticMethodID(system, "runFinalization", "()V");
    if (!m) {
      clear_java_exception(env);
      return -1;
    }
    id.store(m, std::memory_order_release);
  }
  return call_system(env, m);
}
