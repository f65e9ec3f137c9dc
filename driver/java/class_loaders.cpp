// Class loaders of the data sources' JDBC drivers, kept per class path or
// made for one connect (class_loaders.h).
#include "java/class_loaders.h"

#include "java/class_archive.h"
#include "java/jdbc_connect.h"
#include "java/jni_ref.h"
#include "java/jstring.h"
#include "java/methods.h"

#include <sys/stat.h>

#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

jobject cloader = nullptr;

// The bytes of org.stelvane.driver.DriverRegistration (DriverRegistration.java),
// compiled and embedded by the build.
extern const unsigned char stvn_driver_registration_class[];
extern const size_t stvn_driver_registration_class_size;

namespace {

struct kept_driver {
  std::string class_name;
  jobject driver;  // global reference
};

struct kept_loader {
  std::string class_path;  // as the data source gives it
  jobject loader;          // global reference
  std::vector<kept_driver> drivers;
};

// The kept loaders (a handful at most: one per distinct class path) and
// `cloader`, the newest of them. Held while a kept loader is looked up or
// made and its driver class loaded, never while a driver connects.
std::mutex g_lock;
std::vector<kept_loader> g_kept;

// The class path elements: split at ";" under a VM whose file separator is a
// backslash, else at ":"; empty elements are skipped; each element is taken whole.
std::vector<std::string> split_class_path(JNIEnv *env, const char *class_path) {
  std::vector<std::string> out;
  if (!class_path || !*class_path) return out;
  const char sep = system_property(env, "file.separator") == "\\" ? ';' : ':';
  const char *p = class_path;
  while (*p) {
    const char *end = strchr(p, sep);
    size_t len = end ? size_t(end - p) : strlen(p);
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

// A new URLClassLoader over the elements, under the system class loader;
// null with an exception pending on failure.
jobject new_loader(JNIEnv *env, const std::vector<std::string> &elements) {
  LocalRef<jobjectArray> urls(env, class_path_urls(env, elements));
  jclass loader_class = java_class(env, JC_URLClassLoader);
  jmethodID init = java_method(env, JM_URLClassLoader_init);
  if (!urls || !loader_class || !init) return nullptr;
  jobject loader = env->NewObject(loader_class, init, urls.get());
  if (env->ExceptionCheck()) {
    if (loader) env->DeleteLocalRef(loader);
    return nullptr;
  }
  return loader;
}

// The toString() of a throwable; "" when it has none.
std::string throwable_text(JNIEnv *env, jobject t) {
  jmethodID to_string = java_method(env, JM_Throwable_toString);
  if (!t || !to_string) return {};
  LocalRef<jstring> s(env, static_cast<jstring>(env->CallObjectMethod(t, to_string)));
  if (env->ExceptionCheck() || !s) {
    env->ExceptionClear();
    return {};
  }
  return java_string_utf8(env, s.get());
}

// What stopped the driver's constructor, the pending exception taken: an
// initialiser's failure (ExceptionInInitializerError) names its cause.
std::string take_construction_failure(JNIEnv *env) {
  LocalRef<jthrowable> t(env, env->ExceptionOccurred());
  if (!t) return {};
  env->ExceptionClear();
  std::string text = throwable_text(env, t.get());
  if (jmethodID get_cause = java_method(env, JM_Throwable_getCause)) {
    LocalRef<jobject> cause(env, env->CallObjectMethod(t.get(), get_cause));
    if (env->ExceptionCheck()) env->ExceptionClear();
    else if (cause) text += ", caused by " + throwable_text(env, cause.get());
  }
  return text;
}

// The driver class loaded through `loader` and an instance of it; null on
// failure with `failure` set (and the ClassNotFoundException or the like
// pending when the class could not be had).
jobject new_driver(JNIEnv *env, jobject loader, const char *driver_class,
                   const std::vector<std::string> &elements, driver_failure &failure) {
  LocalRef<jstring> name(env, new_java_string(env, driver_class));
  if (!name || env->ExceptionCheck()) throw std::bad_alloc();
  LocalRef<jclass> cls(env, load_class(env, name.get(), loader));
  if (!cls) {
    clear_class_not_found(env);  // the caller's record says more
    failure.kind = driver_failure::class_not_found;
    failure.missing = first_missing(elements);
    return nullptr;
  }
  jmethodID ctor = env->GetMethodID(cls.get(), "<init>", "()V");
  LocalRef<jobject> driver(env, ctor ? env->NewObject(cls.get(), ctor) : nullptr);
  if (!driver || env->ExceptionCheck()) {
    failure.kind = driver_failure::no_instance;
    failure.detail = take_construction_failure(env);
    return nullptr;
  }
  jclass driver_iface = java_class(env, JC_Driver);
  if (!driver_iface) return nullptr;
  if (!env->IsInstanceOf(driver.get(), driver_iface)) {
    failure.kind = driver_failure::not_a_driver;
    return nullptr;
  }
  return driver.release();
}

// Runs the driver's DriverRegistration class, defined in `loader` for the
// purpose, to deregister the drivers of that loader.
void release_drivers(JNIEnv *env, jobject loader) {
  LocalRef<jclass> cls(env, env->DefineClass("org/stelvane/driver/DriverRegistration", loader,
                                             reinterpret_cast<const jbyte *>(stvn_driver_registration_class),
                                             jsize(stvn_driver_registration_class_size)));
  if (!cls || clear_java_exception(env)) return;
  jmethodID release = env->GetStaticMethodID(cls.get(), "releaseDrivers", "()I");
  if (release) env->CallStaticIntMethod(cls.get(), release);
  clear_java_exception(env);
}

kept_loader *find_kept(const std::string &class_path) {
  for (kept_loader &k : g_kept)
    if (k.class_path == class_path) return &k;
  return nullptr;
}

}  // namespace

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

jobject driver_instance(JNIEnv *env, const char *driver_class, const char *class_path, int reusecl,
                        driver_failure &failure, jobject *fresh_loader) {
  *fresh_loader = nullptr;
  if (class_archive_active()) note_jdbc_class_path(split_class_path(env, class_path));
  if (!reusecl) {
    const std::vector<std::string> elements = split_class_path(env, class_path);
    LocalRef<jobject> loader(env, new_loader(env, elements));
    if (!loader) return nullptr;
    jobject driver = new_driver(env, loader.get(), driver_class, elements, failure);
    *fresh_loader = loader.release();
    return driver;
  }

  const std::string path = class_path ? class_path : "";
  std::lock_guard<std::mutex> g(g_lock);
  kept_loader *entry = find_kept(path);
  if (entry)
    for (const kept_driver &k : entry->drivers)
      if (k.class_name == driver_class) return env->NewLocalRef(k.driver);

  const std::vector<std::string> elements = split_class_path(env, class_path);
  LocalRef<jobject> made(env, nullptr);
  if (!entry) {
    made.reset(new_loader(env, elements));
    if (!made) return nullptr;
  }
  jobject loader = entry ? entry->loader : made.get();
  LocalRef<jobject> driver(env, new_driver(env, loader, driver_class, elements, failure));
  if (!driver) {
    if (made) release_loader(env, made.release());  // not kept: nothing of it stays
    return nullptr;
  }
  kept_driver kept{driver_class, env->NewGlobalRef(driver.get())};
  if (!kept.driver) throw std::bad_alloc();
  if (!entry) {
    jobject global = env->NewGlobalRef(made.get());
    if (!global) {
      env->DeleteGlobalRef(kept.driver);
      throw std::bad_alloc();
    }
    g_kept.push_back(kept_loader{path, global, {}});
    entry = &g_kept.back();
    keep_global(env, cloader, made.get());
  }
  entry->drivers.push_back(std::move(kept));
  return driver.release();
}

jobject class_path_loader(JNIEnv *env, const char *class_path) {
  if (!env) return nullptr;
  const std::string path = class_path ? class_path : "";
  std::lock_guard<std::mutex> g(g_lock);
  if (kept_loader *entry = find_kept(path)) return env->NewLocalRef(entry->loader);
  LocalRef<jobject> made(env, new_loader(env, split_class_path(env, class_path)));
  if (!made) return nullptr;
  jobject global = env->NewGlobalRef(made.get());
  if (!global) throw std::bad_alloc();
  g_kept.push_back(kept_loader{path, global, {}});
  keep_global(env, cloader, made.get());
  return made.release();
}

void release_loader(JNIEnv *env, jobject loader) {
  if (!env || !loader) return;
  LocalRef<jthrowable> pending(env, env->ExceptionOccurred());
  if (pending) env->ExceptionClear();
  release_drivers(env, loader);
  env->DeleteLocalRef(loader);
  if (pending) env->Throw(pending.get());
}

void drop_kept_loaders(JNIEnv *env) {
  if (!env) return;
  clear_java_exception(env);
  std::lock_guard<std::mutex> g(g_lock);
  for (kept_loader &k : g_kept) {
    release_drivers(env, k.loader);
    for (kept_driver &d : k.drivers) drop_global(env, d.driver);
    drop_global(env, k.loader);
  }
  g_kept.clear();
  drop_global(env, cloader);
}
