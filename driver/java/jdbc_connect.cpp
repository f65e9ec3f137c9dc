// Opening the java.sql.Connection through the data source's JDBC driver,
// loaded by a class loader over its class path (class_loaders.h).
#include "java/jdbc_connect.h"

#include "base/diag.h"
#include "base/text.h"
#include "java/class_loaders.h"
#include "java/exceptions.h"
#include "java/jni_ref.h"
#include "java/jstring.h"
#include "java/methods.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The buffer must hold CONNECT_TEXT bytes, because that size goes to copy_fixed whatever the
// caller's array is. A null buffer is skipped, so a caller may decline the text.
__attribute__((format(printf, 2, 3))) void set_text(char *buf, const char *fmt, ...) {
  if (!buf) return;
  // Formatted whole, then cut on a character boundary.
  va_list ap, again;
  va_start(ap, fmt);
  // The measuring pass uses up ap, so the second pass needs its own copy.
  va_copy(again, ap);
  int n = vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  std::string text(n > 0 ? size_t(n) : 0, '\0');
  // The extra byte is the string's own terminator, where vsnprintf puts its NUL.
  if (n > 0) vsnprintf(text.data(), text.size() + 1, fmt, again);
  va_end(again);
  copy_fixed(buf, CONNECT_TEXT, text);
}

// On false, an exception raised by the strings or by setProperty stays pending for the caller to
// report. A null value is stored as an empty string.
bool set_property(JNIEnv *env, jobject props, const char *key, const char *value) {
  jmethodID put = java_method(env, JM_Properties_setProperty);
  if (!put) return false;
  LocalRef<jstring> k(env, new_java_string(env, key));
  if (!k || env->ExceptionCheck()) return false;
  LocalRef<jstring> v(env, new_java_string(env, value ? value : ""));
  if (!v || env->ExceptionCheck()) return false;
  // setProperty returns the key's previous value; holding it here deletes that local reference at
  // once instead of letting one pile up per property.
  LocalRef<jobject> old(env, env->CallObjectMethod(props, put, k.get(), v.get()));
  return !env->ExceptionCheck();
}

// Builds the driver's Properties; null with an exception pending on failure.
jobject connect_properties(JNIEnv *env, const char *user, const char *password,
                           extra_property *extras) {
  jclass cls = java_class(env, JC_Properties);
  jmethodID init = java_method(env, JM_Properties_init);
  if (!cls || !init) return nullptr;
  LocalRef<jobject> props(env, env->NewObject(cls, init));
  if (!props || env->ExceptionCheck()) return nullptr;
  if (user && *user && !set_property(env, props.get(), "user", user)) return nullptr;
  if (password && *password && !set_property(env, props.get(), "password", password)) return nullptr;
  // The list runs newest first and setProperty replaces, so of two pairs with the same name the
  // older one, set last, wins. A pair named "user" or "password" likewise replaces the value set
  // above.
  for (extra_property *e = extras; e; e = e->next)
    if (e->name && !set_property(env, props.get(), e->name, e->value)) return nullptr;
  return props.release();
}

// The connect proper, once the driver is known; null on failure.
jobject open_connection(JNIEnv *env, jobject driver, const char *url, const char *user,
                        const char *password, char *failure, extra_property *extras) {
  LocalRef<jstring> jurl(env, new_java_string(env, url));
  if (!jurl || env->ExceptionCheck()) return nullptr;
  jmethodID accepts = java_method(env, JM_Driver_acceptsURL);
  if (!accepts) return nullptr;
  jboolean ok = env->CallBooleanMethod(driver, accepts, jurl.get());
  if (env->ExceptionCheck()) return nullptr;
  if (!ok) {
    // No exception accompanies this refusal, so the text is the sole explanation the caller gets.
    set_text(failure, "Stelvane Error: acceptURL( '%s' ) returns false, No suitable driver", url);
    return nullptr;
  }
  LocalRef<jobject> props(env, connect_properties(env, user, password, extras));
  jmethodID connect = java_method(env, JM_Driver_connect);
  if (!props || !connect) return nullptr;
  // Driver.connect may return null without throwing. The failure text then stays empty and
  // sql_connect supplies a general one.
  jobject conn = env->CallObjectMethod(driver, connect, jurl.get(), props.get());
  if (env->ExceptionCheck()) return nullptr;
  if (conn) {
    // The password does not stay behind in the properties.
    if (jmethodID clear = java_method(env, JM_Properties_clear)) env->CallVoidMethod(props.get(), clear);
    // An exception from the clear must not spoil an open connection: sql_connect checks for
    // exceptions afterwards and would drop it.
    clear_java_exception(env);
  }
  return conn;
}

void set_dbms_name(dbc_handle *dbc, const char *text) {
  copy_fixed(dbc->dbms_name, DBMS_NAME_LEN, text);
}

// Posts a failure of the connect with `component` shown, then clears it.
void post_connect_failure(dbc_handle *dbc, const char *component, const char *message) {
  set_dbms_name(dbc, component);
  post_state_error(dbc, "HY000", message);
  dbc->dbms_name[0] = '\0';
}

}  // namespace

jobject load_jdbc_driver(JNIEnv *env, const char *driver_class, const char *url, const char *user,
                         const char *password, const char *class_path, int reusecl, char *failure,
                         char *server, extra_property *extras) {
  if (failure) failure[0] = '\0';
  if (server) server[0] = '\0';
  if (!env) return nullptr;
  if (!url || !*url) {
    set_text(failure, "A URL must be specified to attempt a connection");
    return nullptr;
  }
  if (!driver_class || !*driver_class) {
    set_text(server, "JNI Interface");
    set_text(failure, "A Driver Class must be specified to attempt a connection");
    return nullptr;
  }
  jobject conn = nullptr;
  jobject fresh_loader = nullptr;
  try {
    driver_failure why;
    LocalRef<jobject> driver(env, driver_instance(env, driver_class, class_path, reusecl, why,
                                                  &fresh_loader));
    if (driver) {
      conn = open_connection(env, driver.get(), url, user, password, failure, extras);
    } else if (why.kind == driver_failure::class_not_found) {
      const std::string &missing = why.missing;
      if (!missing.empty())
        set_text(failure, "Stelvane Error: Unable to load class %s (class path entry '%s' does not exist; check CLASSPATH)",
                 driver_class, missing.c_str());
      else if (!class_path || !*class_path)
        set_text(failure, "Stelvane Error: Unable to load class %s (no CLASSPATH given: set it to the JDBC driver's jar)",
                 driver_class);
      else
        set_text(failure, "Stelvane Error: Unable to load class %s (not in CLASSPATH '%s')", driver_class,
                 class_path);
    } else if (why.kind == driver_failure::no_instance) {
      if (!why.detail.empty())
        set_text(failure, "Stelvane Error: Unable to create an instance of %s (%s)", driver_class,
                 why.detail.c_str());
      else
        set_text(failure, "Stelvane Error: Unable to create an instance of %s", driver_class);
    } else if (why.kind == driver_failure::not_a_driver) {
      set_text(failure, "Stelvane Error: %s is not a java.sql.Driver", driver_class);
    }
  } catch (...) {
    set_text(failure, "Stelvane Error: out of memory while connecting");
  }
  // A loader of this connect alone: the connection, while open, keeps its
  // classes; nothing else may (JDBC drivers register themselves with
  // DriverManager).
  release_loader(env, fresh_loader);
  return conn;
}

int check_java_version(JNIEnv *env, dbc_handle *dbc) {
  if (!env) return 0;
  std::string version;
  try {
    version = system_property(env, "java.version");
  } catch (...) {
    // A version that could not be read for want of memory does not block the connect.
    return 1;
  }
  // "1.x" up to 1.4 is refused; 1.5 and any later form ("1.8.0_402", "11.0.2",
  // "17", "21-ea", "25") is accepted. A text without a number is taken as new.
  const char *p = version.c_str();
  // This also covers an empty version, whose first character is the terminator.
  if (*p < '0' || *p > '9') return 1;
  char *end = nullptr;
  long major = strtol(p, &end, 10);
  long minor = 0;
  // strtol leaves end at the first character after the major number. "1.8.0_402" gives 1 and 8,
  // "21-ea" stops at the hyphen and gives 21 and 0, and "1.4.2" gives 1 and 4, which fails the
  // test below.
  if (*end == '.' && end[1] >= '0' && end[1] <= '9') minor = strtol(end + 1, nullptr, 10);
  if (major > 1 || (major == 1 && minor >= 5)) return 1;
  char text[CONNECT_TEXT];
  snprintf(text, sizeof text,
           "The Stelvane is not certified by Tindrel for use with JAVA version %ld.%ld. Contact "
           "Tindrel for upgrade details",
           major, minor);
  post_state_error(dbc, "HY000", text);
  return 0;
}

void shutdown_cl(JNIEnv *env) { drop_kept_loaders(env); }

// Runs the version check, the load and connect, then turns the outcome into records.
// load_jdbc_driver posts nothing itself: it hands back texts and perhaps a pending exception, and
// the reporting happens here.
jobject sql_connect(JNIEnv *env, dbc_handle *dbc, extra_property *extras) {
  if (!env || !dbc) return nullptr;
  // The check has already posted its refusal, so nothing is added.
  if (!check_java_version(env, dbc)) return nullptr;
  char failure[CONNECT_TEXT], server[CONNECT_TEXT];
  jobject conn = load_jdbc_driver(env, dbc->driver_class, dbc->url, dbc->user, dbc->password,
                                  dbc->class_path, dbc->reusecl, failure, server, extras);
  const char *component = server[0] ? server : dbc->url;
  // Tested before conn, so an exception outweighs a connection returned with it, and that
  // reference is deleted rather than kept.
  if (hasExceptionOccurred(env, dbc)) {
    if (conn) env->DeleteLocalRef(conn);
    // The component is set before the records are posted and emptied after the last, so it covers
    // both the exception chain and the driver's text.
    set_dbms_name(dbc, component);
    dbc_error(env, dbc, __FILE__, __LINE__);
    if (failure[0]) post_state_error(dbc, "HY000", failure);
    dbc->dbms_name[0] = '\0';
    return nullptr;
  }
  if (!conn) {
    post_connect_failure(dbc, component,
                         failure[0] ? failure : "Stelvane Error: connection failed without an exception");
    return nullptr;
  }
  dbc->has_param_metadata = 0;
  // A local reference ends with the call's frame, while the connection must outlive it, so the
  // caller receives a global one.
  return promote_local_ref(env, conn);
}
