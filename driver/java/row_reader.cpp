#include "java/row_reader.h"

#include "java/jni_ref.h"
#include "java/methods.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

extern const unsigned char stvn_row_reader_class[];
extern const size_t stvn_row_reader_class_size;

namespace {

constexpr const char *kClassName = "org/stelvane/driver/RowReader";
constexpr const char *kFetchSignature =
    "(Ljava/sql/ResultSet;II[ILjava/nio/ByteBuffer;[Ljava/lang/Object;)I";
constexpr size_t kFirstCapacity = 4096;
constexpr size_t kMaxCapacity = 0x7fffffff;

std::mutex g_define_lock;
std::atomic<jclass> g_class{nullptr};
jmethodID g_fetch = nullptr;
std::atomic<unsigned long> g_calls{0};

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

// Defines the class, or finds it when another copy of the driver code in
// this process (the setup library carries one) defined it first.
jclass define_class(JNIEnv *env) {
  LocalRef<jobject> loader(env, system_loader(env));
  if (!loader) return nullptr;
  jclass cls = env->DefineClass(kClassName, loader.get(), reinterpret_cast<const jbyte *>(stvn_row_reader_class),
                                static_cast<jsize>(stvn_row_reader_class_size));
  if (cls) return cls;
  if (!env->ExceptionCheck()) return nullptr;
  env->ExceptionClear();  // LinkageError: already defined by that loader
  jmethodID load = get_method(env, "java/lang/ClassLoader", "loadClass", "(Ljava/lang/String;)Ljava/lang/Class;");
  if (!load) return nullptr;
  LocalRef<jstring> name(env, env->NewStringUTF("org.stelvane.driver.RowReader"));  // ASCII
  if (!name) return nullptr;
  jobject cls_found = env->CallObjectMethod(loader.get(), load, name.get());
  if (env->ExceptionCheck()) {
    if (cls_found) env->DeleteLocalRef(cls_found);
    return nullptr;
  }
  return static_cast<jclass>(cls_found);
}

jclass reader_class(JNIEnv *env) {
  if (jclass c = g_class.load(std::memory_order_acquire)) return c;
  std::lock_guard<std::mutex> g(g_define_lock);
  if (jclass c = g_class.load(std::memory_order_relaxed)) return c;
  LocalRef<jclass> local(env, define_class(env));
  if (!local) return nullptr;
  jmethodID version = env->GetStaticMethodID(local.get(), "version", "()I");
  if (!version) return nullptr;
  jint layout = env->CallStaticIntMethod(local.get(), version);
  if (env->ExceptionCheck() || layout != 1) return nullptr;
  jmethodID fetch = env->GetStaticMethodID(local.get(), "fetch", kFetchSignature);
  if (!fetch) return nullptr;
  auto global = static_cast<jclass>(env->NewGlobalRef(local.get()));
  if (!global) return nullptr;
  g_fetch = fetch;
  g_class.store(global, std::memory_order_release);
  return global;
}

void free_buffer(JNIEnv *env, row_reader &r) {
  drop_global(env, r.buffer);
  free(r.data);
  r.data = nullptr;
  r.capacity = 0;
}

// Gives the reader a buffer of at least `size` bytes; the old content is
// not kept. False when no memory or no buffer object could be had.
bool reserve(JNIEnv *env, row_reader &r, size_t size) {
  if (size <= r.capacity && r.buffer) return true;
  if (size > kMaxCapacity) return false;
  size_t capacity = r.capacity ? r.capacity : kFirstCapacity;
  while (capacity < size) capacity = capacity > kMaxCapacity / 2 ? kMaxCapacity : capacity * 2;
  auto *data = static_cast<unsigned char *>(malloc(capacity));
  if (!data) return false;
  LocalRef<jobject> buf(env, env->NewDirectByteBuffer(data, static_cast<jlong>(capacity)));
  jobject global = buf ? env->NewGlobalRef(buf.get()) : nullptr;
  if (!global) {
    free(data);
    return false;
  }
  free_buffer(env, r);
  r.buffer = global;
  r.data = data;
  r.capacity = capacity;
  return true;
}

int32_t read_i32(const unsigned char *p) {
  int32_t v;
  memcpy(&v, p, sizeof v);
  return v;
}

// Records where each column starts; stops after an error column.
void index_columns(row_reader &r) {
  size_t pos = 0;
  r.read = 0;
  for (int i = 0; i < r.columns; ++i) {
    if (pos + 4 > r.capacity) break;
    r.offsets[i] = static_cast<uint32_t>(pos);
    ++r.read;
    int32_t len = read_i32(r.data + pos);
    if (len == ROW_ERROR) break;
    pos += 4 + (len > 0 ? static_cast<size_t>(len) : 0);
  }
}

}  // namespace

bool row_reader_available(JNIEnv *env) { return env && reader_class(env) != nullptr; }

bool row_reader_open(JNIEnv *env, row_reader &r, const jint *kinds, int count) {
  row_reader_close(env, r);
  if (!env || count < 0 || (count > 0 && !kinds)) return false;
  if (!reader_class(env)) return false;
  jclass object_class = java_class_by_name(env, "java/lang/Object");
  if (!object_class) return false;
  LocalRef<jintArray> plan(env, env->NewIntArray(count));
  if (!plan) return false;
  if (count) env->SetIntArrayRegion(plan.get(), 0, count, kinds);
  LocalRef<jobjectArray> problems(env, env->NewObjectArray(count, object_class, nullptr));
  if (!problems || env->ExceptionCheck()) return false;
  try {
    r.offsets.assign(static_cast<size_t>(count), 0);
  } catch (...) {
    return false;
  }
  if (!keep_global(env, r.plan, plan.get()) || !keep_global(env, r.problems, problems.get()) ||
      !reserve(env, r, kFirstCapacity)) {
    row_reader_close(env, r);
    return false;
  }
  r.columns = count;
  r.read = 0;
  return true;
}

void row_reader_close(JNIEnv *env, row_reader &r) {
  drop_global(env, r.plan);
  drop_global(env, r.problems);
  free_buffer(env, r);
  r.columns = 0;
  r.read = 0;
  r.offsets.clear();
}

int row_reader_fetch(JNIEnv *env, row_reader &r, jobject resultset, jint move, jint offset) {
  r.read = 0;
  if (!env || !r.plan || !r.buffer || !resultset) return -1;
  jclass cls = g_class.load(std::memory_order_acquire);
  if (!cls) return -1;
  for (;;) {
    g_calls.fetch_add(1, std::memory_order_relaxed);
    jint rc = env->CallStaticIntMethod(cls, g_fetch, resultset, move, offset, r.plan, r.buffer, r.problems);
    if (env->ExceptionCheck()) return -1;
    if (rc >= 0) {
      if (rc & ROW_READ) index_columns(r);
      return rc;
    }
    // The row did not fit: a larger buffer, then the same row again.
    if (!reserve(env, r, static_cast<size_t>(-static_cast<int64_t>(rc)))) return -1;
    move = RM_STAY;
  }
}

row_column row_reader_column(const row_reader &r, int i) {
  if (i < 0 || i >= r.read) return {ROW_ERROR, nullptr};
  const unsigned char *p = r.data + r.offsets[i];
  return {read_i32(p), p + 4};
}

jthrowable row_reader_problem(JNIEnv *env, row_reader &r, int i) {
  if (!env || !r.problems || i < 0 || i >= r.columns) return nullptr;
  g_calls.fetch_add(1, std::memory_order_relaxed);
  auto arr = static_cast<jobjectArray>(r.problems);
  jobject e = env->GetObjectArrayElement(arr, i);
  if (env->ExceptionCheck()) return nullptr;
  return static_cast<jthrowable>(e);
}

unsigned long row_reader_java_calls() { return g_calls.load(std::memory_order_relaxed); }
