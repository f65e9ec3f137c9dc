// The process-wide table of platform classes and method IDs, filled once
// under a lock behind an atomic flag, and the mid_ family over it.
#include "java/methods.h"

#include "java/jni_ref.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {

struct class_entry {
  const char *name;
};

const class_entry kClasses[JC_COUNT] = {
#define STVN_CLASS_ROW(id, name) {name},
    STVN_JAVA_CLASSES(STVN_CLASS_ROW)
#undef STVN_CLASS_ROW
};

struct method_entry {
  java_class_id cls;
  const char *name;
  const char *signature;
  bool is_static;
};

const method_entry kMethods[JM_COUNT] = {
#define STVN_MID_ROW(fn, cls, name, sig) {JC_##cls, name, sig, false},
    STVN_MID_METHODS(STVN_MID_ROW)
#undef STVN_MID_ROW
#define STVN_INTERNAL_ROW(id, cls, name, sig, is_static) {JC_##cls, name, sig, is_static},
    STVN_INTERNAL_METHODS(STVN_INTERNAL_ROW)
#undef STVN_INTERNAL_ROW
};

std::atomic<bool> g_filled{false};
std::mutex g_fill_lock;
jclass g_classes[JC_COUNT];
jmethodID g_methods[JM_COUNT];

// Finds a class as the connect-time lookups always have: a second attempt
// after a failed first one, then the FATAL line and a null result with the
// NoClassDefFoundError pending. Returns a local reference.
jclass find_class_twice(JNIEnv *env, const char *name) {
  jclass c = env->FindClass(name);
  if (!c) {
    env->ExceptionClear();
    c = env->FindClass(name);
  }
  if (!c) {
    fprintf(stderr, "Tindrel Stelvane: FATAL, uncleared exception while finding class '%s'\n", name);
    fflush(stderr);
  }
  return c;
}

// The class as a global reference, or null with no exception pending.
jclass find_platform_class(JNIEnv *env, const char *name) {
  jclass c = find_class_twice(env, name);
  if (!c) {
    env->ExceptionClear();
    return nullptr;
  }
  auto *global = static_cast<jclass>(env->NewGlobalRef(c));
  env->DeleteLocalRef(c);
  return global;
}

// Fills the whole table with the calling thread's environment. An exception
// the caller had pending is set aside for the lookups and restored after.
void fill_table(JNIEnv *env) {
  std::lock_guard<std::mutex> g(g_fill_lock);
  if (g_filled.load(std::memory_order_relaxed)) return;
  jthrowable saved = env->ExceptionOccurred();
  if (saved) env->ExceptionClear();
  for (int i = 0; i < JC_COUNT; ++i) g_classes[i] = find_platform_class(env, kClasses[i].name);
  for (int i = 0; i < JM_COUNT; ++i) {
    const method_entry &m = kMethods[i];
    jclass c = g_classes[m.cls];
    if (!c) continue;
    g_methods[i] = m.is_static ? env->GetStaticMethodID(c, m.name, m.signature)
                               : env->GetMethodID(c, m.name, m.signature);
    if (!g_methods[i]) env->ExceptionClear();
  }
  if (saved) {
    env->Throw(saved);
    env->DeleteLocalRef(saved);
  }
  g_filled.store(true, std::memory_order_release);
}

inline void ensure_table(JNIEnv *env) {
  if (!g_filled.load(std::memory_order_acquire)) fill_table(env);
}

void raise(JNIEnv *env, jclass cls, const char *what) {
  if (!cls || env->ExceptionCheck()) return;
  env->ThrowNew(cls, what);
}

}  // namespace

jclass java_class(JNIEnv *env, java_class_id id) {
  ensure_table(env);
  jclass c = g_classes[id];
  if (!c && !env->ExceptionCheck()) {
    // The class is missing from this runtime: say which, as FindClass would.
    jclass err = env->FindClass("java/lang/NoClassDefFoundError");
    if (err) {
      env->ThrowNew(err, kClasses[id].name);
      env->DeleteLocalRef(err);
    }
  }
  return c;
}

jmethodID java_method(JNIEnv *env, java_method_id id) {
  ensure_table(env);
  jmethodID m = g_methods[id];
  if (!m) raise(env, g_classes[JC_NoSuchMethodError], kMethods[id].name);
  return m;
}

jclass java_class_by_name(JNIEnv *env, const char *name) {
  ensure_table(env);
  for (int i = 0; i < JC_COUNT; ++i)
    if (strcmp(kClasses[i].name, name) == 0) return java_class(env, java_class_id(i));

  // Other platform classes are found on first use and kept as well.
  static std::mutex lock;
  static std::unordered_map<std::string, jclass> *others = new std::unordered_map<std::string, jclass>;
  std::lock_guard<std::mutex> g(lock);
  auto it = others->find(name);
  if (it != others->end()) return it->second;
  jthrowable saved = env->ExceptionOccurred();
  if (saved) env->ExceptionClear();
  jclass c = find_class_twice(env, name);
  if (!c) {
    if (saved) {  // the caller's own exception stays the one it sees
      env->ExceptionClear();
      env->Throw(saved);
      env->DeleteLocalRef(saved);
    }
    return nullptr;  // NoClassDefFoundError pending
  }
  auto *global = static_cast<jclass>(env->NewGlobalRef(c));
  env->DeleteLocalRef(c);
  if (global) others->emplace(name, global);
  if (saved) {
    env->Throw(saved);
    env->DeleteLocalRef(saved);
  }
  return global;
}

const char *java_method_name(java_method_id id) { return kMethods[id].name; }
const char *java_method_signature(java_method_id id) { return kMethods[id].signature; }
const char *java_method_class(java_method_id id) { return kClasses[kMethods[id].cls].name; }

#define STVN_MID_DEFINE(fn, cls, name, sig) \
  jmethodID fn(JNIEnv *env, void *) { return java_method(env, JM_##fn); }
STVN_MID_METHODS(STVN_MID_DEFINE)
#undef STVN_MID_DEFINE
