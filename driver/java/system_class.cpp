#include "java/system_class.h"

#include "java/class_archive.h"
#include "java/jni_ref.h"
#include "java/methods.h"

#include <string>

namespace {

// The system class loader, or null with an exception pending.
jobject system_loader(JNIEnv *env) {
  jclass loader_class = java_class_by_name(env, "java/lang/ClassLoader");
  if (!loader_class) return nullptr;
  jmethodID get = env->GetStaticMethodID(loader_class, "getSystemClassLoader", "()Ljava/lang/ClassLoader;");
  if (!get) return nullptr;
  jobject loader = env->CallStaticObjectMethod(loader_class, get);
  if (env->ExceptionCheck()) {
    if (loader) env->DeleteLocalRef(loader);
    return nullptr;
  }
  return loader;
}

// The class `name` as the system class loader has it (loaded, or found on
// the class path); null with an exception pending when it has none.
jclass system_loaded(JNIEnv *env, jobject loader, const char *name) {
  jmethodID load = get_method(env, "java/lang/ClassLoader", "loadClass", "(Ljava/lang/String;)Ljava/lang/Class;");
  if (!load) return nullptr;
  std::string dotted(name);
  for (char &c : dotted)
    if (c == '/') c = '.';
  LocalRef<jstring> binary_name(env, env->NewStringUTF(dotted.c_str()));  // ASCII
  if (!binary_name) return nullptr;
  jobject found = env->CallObjectMethod(loader, load, binary_name.get());
  if (env->ExceptionCheck()) {
    if (found) env->DeleteLocalRef(found);
    return nullptr;
  }
  return static_cast<jclass>(found);
}

}  // namespace

jclass define_system_class(JNIEnv *env, const char *name, const unsigned char *bytes, size_t size) {
  LocalRef<jobject> loader(env, system_loader(env));
  if (!loader) return nullptr;
  // Under the class-data archive the helper's jar, first on the class path,
  // holds these classes: loaded from there, they come from the archive.
  if (class_archive_active()) {
    if (jclass cls = system_loaded(env, loader.get(), name)) return cls;
    env->ExceptionClear();  // not there: defined from the bytes below
  }
  jclass cls = env->DefineClass(name, loader.get(), reinterpret_cast<const jbyte *>(bytes), static_cast<jsize>(size));
  if (cls) return cls;
  if (!env->ExceptionCheck()) return nullptr;
  env->ExceptionClear();  // LinkageError: already defined by that loader
  return system_loaded(env, loader.get(), name);
}
