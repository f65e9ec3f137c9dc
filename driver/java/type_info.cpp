/*
 * Passes a list of type-code pairs and a product name to a static Java method and returns the
 * ResultSet it gives. The class is set up on first use and then shared by all threads through an
 * atomic pointer. A failed setup stores nothing, so the next call tries again.
 */
#include "java/type_info.h"

#include "java/jni_ref.h"
#include "java/jstring.h"
#include "java/system_class.h"

#include <atomic>
#include <mutex>

extern const unsigned char stvn_type_info_class[];
extern const size_t stvn_type_info_class_size;

namespace {

constexpr const char *kClassName = "org/stelvane/driver/TypeInfo";
constexpr const char *kOfSignature = "(Ljava/sql/DatabaseMetaData;[ILjava/lang/String;)Ljava/sql/ResultSet;";

std::mutex g_define_lock;
std::atomic<jclass> g_class{nullptr};
// Written before g_class is stored, so read it only after a non-null class came from
// type_info_class.
jmethodID g_of = nullptr;

jclass type_info_class(JNIEnv *env) {
  if (jclass c = g_class.load(std::memory_order_acquire)) return c;
  std::lock_guard<std::mutex> g(g_define_lock);
  // Another thread may have finished the setup while this one waited for the lock.
  if (jclass c = g_class.load(std::memory_order_relaxed)) return c;
  LocalRef<jclass> local(env, define_system_class(env, kClassName, stvn_type_info_class, stvn_type_info_class_size));
  if (!local) return nullptr;
  jmethodID version = env->GetStaticMethodID(local.get(), "version", "()I");
  if (!version) return nullptr;
  const jint layout = env->CallStaticIntMethod(local.get(), version);
  // A version other than 1 gives null with no exception pending.
  if (env->ExceptionCheck() || layout != 1) return nullptr;
  jmethodID of = env->GetStaticMethodID(local.get(), "of", kOfSignature);
  if (!of) return nullptr;
  // The global reference outlives this call and keeps the class loaded, which keeps g_of valid.
  auto global = static_cast<jclass>(env->NewGlobalRef(local.get()));
  if (!global) return nullptr;
  g_of = of;
  g_class.store(global, std::memory_order_release);
  return global;
}

}  // namespace

jobject type_info_result(JNIEnv *env, jobject metadata, const int *pairs, size_t count, const char *product) {
  jclass c = type_info_class(env);
  if (!c) {
    // A VM that refuses the class: the caller goes on without it.
    if (env->ExceptionCheck()) env->ExceptionClear();
    return nullptr;
  }
  // The array length is in ints, not pairs: three pairs make a count of 6.
  LocalRef<jintArray> codes(env, env->NewIntArray(static_cast<jsize>(count)));
  if (!codes) return nullptr;
  env->SetIntArrayRegion(codes.get(), 0, static_cast<jsize>(count), reinterpret_cast<const jint *>(pairs));
  if (env->ExceptionCheck()) return nullptr;
  // A null or empty product reaches Java as null.
  LocalRef<jstring> name(env, product && *product ? new_java_string(env, product) : nullptr);
  if (env->ExceptionCheck()) return nullptr;
  return env->CallStaticObjectMethod(c, g_of, metadata, codes.get(), name.get());
}
