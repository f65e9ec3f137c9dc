// Loading the data source's JDBC driver through a URLClassLoader over its
// class path, and opening the java.sql.Connection.
#include "java/jdbc_connect.h"

#include "base/diag.h"
#include "base/utf8_cut.h"
#include "java/exceptions.h"
#include "java/jni_ref.h"
#include "java/jstring.h"
#include "java/methods.h"
#include "xa/xa_connection.h"

#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

jobject cloader = nullptr;

namespace {

// Guards every read and replacement of cloader.
std::mutex g_cloader_lock;

// Longest class path element turned into a URL.
constexpr size_t MAX_ELEMENT = 1023;

__attribute__((format(printf, 2, 3))) void set_text(char *buf, const char *fmt, ...) {
  if (!buf) return;
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(buf, CONNECT_TEXT, fmt, ap);
  va_end(ap);
  if (n >= int(CONNECT_TEXT)) buf[utf8_cut(buf, CONNECT_TEXT - 1)] = '\0';
}

// A new local reference to the kept loader (null when none), or, without
// reuse, drops the kept loader.
jobject take_kept_loader(JNIEnv *env, int reusecl) {
  std::lock_guard<std::mutex> g(g_cloader_lock);
  if (!cloader) return nullptr;
  if (reusecl) return env->NewLocalRef(cloader);
  drop_global(env, cloader);
  return nullptr;
}

void keep_loader(JNIEnv *env, jobject loader) {
  std::lock_guard<std::mutex> g(g_cloader_lock);
  keep_global(env, cloader, loader);
}

std::string system_property(JNIEnv *env, const char *name) {
  jclass sys = java_class(env, JC_System);
  jmethodID get = java_method(env, JM_System_getProperty);
  LocalRef<jstring> key(env, sys && get ? new_java_string(env, name) : nullptr);
  if (!key || env->ExceptionCheck()) {
    clear_java_exception(env);
    return {};
  }
  LocalRef<jstring> value(env, static_cast<jstring>(env->CallStaticObjectMethod(sys, get, key.get())));
  if (clear_java_exception(env) || !value) return {};
  std::string s = java_string_utf8(env, value.get());
  clear_java_exception(env);
  return s;
}

// The class path elements: split at ";" under a VM whose file separator is a
// backslash, else at ":"; empty elements are skipped, long ones cut.
std::vector<std::string> split_class_path(JNIEnv *env, const char *class_path) {
  std::vector<std::string> out;
  if (!class_path || !*class_path) return out;
  const char sep = system_property(env, "file.separator") == "\\" ? ';' : ':';
  const char *p = class_path;
  while (*p) {
    const char *end = strchr(p, sep);
    size_t len = end ? size_t(end - p) : strlen(p);
    if (len > MAX_ELEMENT) len = utf8_cut(p, MAX_ELEMENT);
    if (len) out.emplace_back(p, len);
    if (!end) break;
    p = end + 1;
  }
  return out;
}

// One file URL per element, made by java.io.File so that blanks, '%' and
// other characters in paths are encoded as URLs need them. Null with an
// exception pending on failure.
jobjectArray class_path_urls(JNIEnv *env, const std::vector<std::string> &elements) {
  jclass url_class = java_class(env, JC_URL);
  jclass file_class = java_class(env, JC_File);
  jmethodID file_init = java_method(env, JM_File_init);
  jmethodID to_uri = java_method(env, JM_File_toURI);
  jmethodID to_url = java_method(env, JM_URI_toURL);
  if (!url_class || !file_class || !file_init || !to_uri || !to_url) return nullptr;
  jobjectArray urls = env->NewObjectArray(jsize(elements.size()), url_class, nullptr);
  if (!urls || env->ExceptionCheck()) return nullptr;
  for (size_t i = 0; i < elements.size(); ++i) {
    LocalRef<jstring> path(env, new_java_string(env, elements[i].c_str()));
    if (!path || env->ExceptionCheck()) break;
    LocalRef<jobject> file(env, env->NewObject(file_class, file_init, path.get()));
    if (env->ExceptionCheck()) break;
    LocalRef<jobject> uri(env, env->CallObjectMethod(file.get(), to_uri));
    if (env->ExceptionCheck()) break;
    LocalRef<jobject> url(env, env->CallObjectMethod(uri.get(), to_url));
    if (env->ExceptionCheck()) break;
    env->SetObjectArrayElement(urls, jsize(i), url.get());
    if (env->ExceptionCheck()) break;
  }
  if (env->ExceptionCheck()) {
    env->DeleteLocalRef(urls);
    return nullptr;
  }
  return urls;
}

// A new URLClassLoader over the elements, under `parent` or, when that is
// null, the system class loader; null with an exception pending on failure.
jobject new_url_loader(JNIEnv *env, const std::vector<std::string> &elements, jobject parent) {
  LocalRef<jobjectArray> urls(env, class_path_urls(env, elements));
  jclass loader_class = java_class(env, JC_URLClassLoader);
  if (!urls || !loader_class) return nullptr;
  jmethodID init = java_method(env, parent ? JM_URLClassLoader_init_parent : JM_URLClassLoader_init);
  if (!init) return nullptr;
  jobject loader = parent ? env->NewObject(loader_class, init, urls.get(), parent)
                          : env->NewObject(loader_class, init, urls.get());
  if (env->ExceptionCheck()) {
    if (loader) env->DeleteLocalRef(loader);
    return nullptr;
  }
  return loader;
}

// The first element that names nothing on disk, or "".
std::string first_missing(const std::vector<std::string> &elements) {
  struct stat st;
  for (const auto &e : elements)
    if (stat(e.c_str(), &st) != 0) return e;
  return {};
}

// Clears a pending ClassNotFoundException, whose message is no more than
// the class name; any other throwable stays pending for the caller.
void clear_class_not_found(JNIEnv *env) {
  LocalRef<jthrowable> thrown(env, env->ExceptionOccurred());
  if (!thrown) return;
  env->ExceptionClear();
  jclass cnfe = java_class_by_name(env, "java/lang/ClassNotFoundException");
  if (cnfe && env->IsInstanceOf(thrown.get(), cnfe)) return;
  clear_java_exception(env);
  env->Throw(thrown.get());
}

jclass load_class(JNIEnv *env, jstring name, jobject loader) {
  jclass cls_class = java_class(env, JC_Class);
  jmethodID for_name = java_method(env, JM_Class_forName);
  if (!cls_class || !for_name) return nullptr;
  jobject cls = env->CallStaticObjectMethod(cls_class, for_name, name, JNI_FALSE, loader);
  if (env->ExceptionCheck()) {  // ClassNotFoundException and the like, for the caller
    if (cls) env->DeleteLocalRef(cls);
    return nullptr;
  }
  return static_cast<jclass>(cls);
}

bool set_property(JNIEnv *env, jobject props, const char *key, const char *value) {
  jmethodID put = java_method(env, JM_Properties_setProperty);
  if (!put) return false;
  LocalRef<jstring> k(env, new_java_string(env, key));
  if (!k || env->ExceptionCheck()) return false;
  LocalRef<jstring> v(env, new_java_string(env, value ? value : ""));
  if (!v || env->ExceptionCheck()) return false;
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
  for (extra_property *e = extras; e; e = e->next)
    if (e->name && !set_property(env, props.get(), e->name, e->value)) return nullptr;
  return props.release();
}

// The connect proper, once the class is known; null on failure.
jobject open_connection(JNIEnv *env, jclass cls, bool fresh, const char *driver_class,
                        const char *url, const char *user, const char *password, char *failure,
                        extra_property *extras) {
  jmethodID ctor = env->GetMethodID(cls, "<init>", "()V");
  LocalRef<jobject> driver(env, ctor ? env->NewObject(cls, ctor) : nullptr);
  if (!driver || env->ExceptionCheck()) {
    set_text(failure, "Stelvane Error: Unable to create an instance of %s", driver_class);
    return nullptr;
  }
  jclass driver_iface = java_class(env, JC_Driver);
  if (!driver_iface) return nullptr;
  if (!env->IsInstanceOf(driver.get(), driver_iface)) {
    set_text(failure, "Stelvane Error: %s is not a java.sql.Driver", driver_class);
    return nullptr;
  }
  // A newly loaded class is registered once; a reused one already was.
  if (fresh) {
    jclass dm = java_class(env, JC_DriverManager);
    jmethodID reg = java_method(env, JM_DriverManager_registerDriver);
    if (dm && reg) env->CallStaticVoidMethod(dm, reg, driver.get());
    clear_java_exception(env);
  }
  LocalRef<jstring> jurl(env, new_java_string(env, url));
  if (!jurl || env->ExceptionCheck()) return nullptr;
  jmethodID accepts = java_method(env, JM_Driver_acceptsURL);
  if (!accepts) return nullptr;
  jboolean ok = env->CallBooleanMethod(driver.get(), accepts, jurl.get());
  if (env->ExceptionCheck()) return nullptr;
  if (!ok) {
    set_text(failure, "Stelvane Error: acceptURL( '%s' ) returns false, No suitable driver", url);
    return nullptr;
  }
  LocalRef<jobject> props(env, connect_properties(env, user, password, extras));
  jmethodID connect = java_method(env, JM_Driver_connect);
  if (!props || !connect) return nullptr;
  jobject conn = env->CallObjectMethod(driver.get(), connect, jurl.get(), props.get());
  if (env->ExceptionCheck()) return nullptr;
  if (conn) {
    // The password does not stay behind in the properties.
    if (jmethodID clear = java_method(env, JM_Properties_clear)) env->CallVoidMethod(props.get(), clear);
    clear_java_exception(env);
  }
  return conn;
}

void set_dbms_name(dbc_handle *dbc, const char *text) {
  size_t n = strlen(text);
  if (n > DBMS_NAME_LEN - 1) n = utf8_cut(text, DBMS_NAME_LEN - 1);
  memcpy(dbc->dbms_name, text, n);
  dbc->dbms_name[n] = '\0';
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
  try {
    LocalRef<jstring> name(env, new_java_string(env, driver_class));
    if (!name || env->ExceptionCheck()) throw std::bad_alloc();
    LocalRef<jobject> kept(env, take_kept_loader(env, reusecl));
    LocalRef<jclass> cls(env, nullptr);
    bool fresh = false;
    if (kept) {
      cls.reset(load_class(env, name.get(), kept.get()));
      clear_java_exception(env);  // not there: a new loader is made below
    }
    if (!cls) {
      std::vector<std::string> elements = split_class_path(env, class_path);
      LocalRef<jobject> loader(env, new_url_loader(env, elements, kept.get()));
      if (loader && !env->ExceptionCheck()) {
        if (reusecl) keep_loader(env, loader.get());
        cls.reset(load_class(env, name.get(), loader.get()));
        fresh = true;
        if (!cls) {
          clear_class_not_found(env);  // the record below says more
          std::string missing = first_missing(elements);
          if (!missing.empty())
            set_text(failure, "Stelvane Error: Unable to load class %s (class path entry '%s' does not exist; check CLASSPATH)",
                     driver_class, missing.c_str());
          else if (!class_path || !*class_path)
            set_text(failure, "Stelvane Error: Unable to load class %s (no CLASSPATH given: set it to the JDBC driver's jar)",
                     driver_class);
          else
            set_text(failure, "Stelvane Error: Unable to load class %s (not in CLASSPATH '%s')",
                     driver_class, class_path);
        }
      }
    }
    if (cls)
      conn = open_connection(env, cls.get(), fresh, driver_class, url, user, password, failure,
                             extras);
  } catch (...) {
    set_text(failure, "Stelvane Error: out of memory while connecting");
  }
  if (!reusecl) {
    std::lock_guard<std::mutex> g(g_cloader_lock);
    drop_global(env, cloader);
  }
  return conn;
}

int check_java_version(JNIEnv *env, dbc_handle *dbc) {
  if (!env) return 0;
  std::string version;
  try {
    version = system_property(env, "java.version");
  } catch (...) {
    return 1;
  }
  // "1.x" up to 1.4 is refused; 1.5 and any later form ("1.8.0_402", "11.0.2",
  // "17", "21-ea", "25") is accepted. A text without a number is taken as new.
  const char *p = version.c_str();
  if (*p < '0' || *p > '9') return 1;
  char *end = nullptr;
  long major = strtol(p, &end, 10);
  long minor = 0;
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

void shutdown_cl(JNIEnv *env) {
  if (!env) return;
  std::lock_guard<std::mutex> g(g_cloader_lock);
  drop_global(env, cloader);
}

jobject sql_connect(JNIEnv *env, dbc_handle *dbc, extra_property *extras) {
  if (!env || !dbc) return nullptr;
  if (!check_java_version(env, dbc)) return nullptr;
  jobject conn = nullptr;
  if (dbc->enlist_in_xa > 0) {
    if (!dbc->xa_connect[0]) {
      post_connect_failure(dbc, dbc->url, "Enlist in XA set, but no XAConnection string supplied");
      return nullptr;
    }
    conn = get_xa_connection(env, dbc->xa_connect);
    clear_java_exception(env);
    if (!conn) {
      post_connect_failure(dbc, dbc->url, "Unable to find active XA Transaction pool");
      return nullptr;
    }
  } else {
    char failure[CONNECT_TEXT], server[CONNECT_TEXT];
    conn = load_jdbc_driver(env, dbc->driver_class, dbc->url, dbc->user, dbc->password,
                            dbc->class_path, dbc->reusecl, failure, server, extras);
    const char *component = server[0] ? server : dbc->url;
    if (hasExceptionOccurred(env, dbc)) {
      if (conn) env->DeleteLocalRef(conn);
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
  }
  dbc->has_param_metadata = 0;
  return promote_local_ref(env, conn);
}

jobject class_loader_for(JNIEnv *env, const char *class_path,
                         std::initializer_list<const char *> probe_classes) {
  if (!env) return nullptr;
  try {
    LocalRef<jobject> kept(env, take_kept_loader(env, 1));
    bool sees_all = kept && probe_classes.size() > 0;
    for (const char *probe : probe_classes) {
      if (!sees_all) break;
      LocalRef<jstring> name(env, new_java_string(env, probe ? probe : ""));
      if (!name || env->ExceptionCheck()) return nullptr;
      LocalRef<jclass> cls(env, load_class(env, name.get(), kept.get()));
      clear_java_exception(env);  // not there: a new loader is made below
      sees_all = cls.get() != nullptr;
    }
    if (sees_all) return kept.release();
    LocalRef<jobject> loader(env, new_url_loader(env, split_class_path(env, class_path), kept.get()));
    if (!loader) return nullptr;
    keep_loader(env, loader.get());
    return loader.release();
  } catch (...) {
    return nullptr;
  }
}
