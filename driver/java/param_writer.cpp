/*
 * Carries parameter values from native code to Java in one JNI call for each operation, by way of
 * a direct buffer owned by the calling thread. The caller gets the buffer from
 * param_writer_buffer, which also loads the Java class, then appends entries after securing room,
 * and then sets, runs or reads output values. Header words carry inputs to the Java side and hold
 * its answers afterwards, so they must be read before the buffer is reused. The class and its
 * method IDs are shared by all threads, while the buffer and its object slots need no lock.
 */
#include "java/param_writer.h"

#include "java/jni_ref.h"
#include "java/jvm.h"
#include "java/methods.h"
#include "java/system_class.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

extern const unsigned char stvn_param_writer_class[];
extern const size_t stvn_param_writer_class_size;

namespace {

constexpr const char *kClassName = "org/stelvane/driver/ParamWriter";
constexpr const char *kSetSignature = "(Ljava/sql/PreparedStatement;Ljava/nio/ByteBuffer;Z)I";
constexpr const char *kRunSignature =
    "(Ljava/sql/PreparedStatement;Ljava/nio/ByteBuffer;[Ljava/lang/Object;[ILjava/nio/ByteBuffer;"
    "[Ljava/lang/Object;I)Ljava/sql/ResultSet;";
constexpr const char *kReadOutSignature = "(Ljava/lang/Object;Ljava/nio/ByteBuffer;)I";
constexpr const char *kCloseSignature = "(Ljava/sql/ResultSet;Ljava/sql/Statement;)Z";
constexpr size_t kFirstCapacity = 4096;
constexpr size_t kMaxCapacity = size_t{1} << 30;
// Byte offsets of the five header words; the last ends at 20, which is param_buffer::kHeader.
constexpr size_t kProgress = 0, kLength = 4, kExpect = 8, kAnswer = 12, kClean = 16;
// Bits of the clean word (ParamWriter.CLEAN_NO_WARNINGS, CLEAN_SAME_TYPES).
constexpr int32_t kNoWarnings = 1, kSameTypes = 2;

std::mutex g_define_lock;
// Published last, after the method IDs: a thread that sees it non-null through an acquire load
// also sees the four plain IDs below.
std::atomic<jclass> g_class{nullptr};
std::atomic<bool> g_unavailable{false};
jmethodID g_set = nullptr;
jmethodID g_run = nullptr;
jmethodID g_read_out = nullptr;
jmethodID g_close = nullptr;

// Returns the shared class, defining it on first use under the lock. A failure is remembered for
// the whole process, so later calls return null at once instead of trying again.
jclass writer_class(JNIEnv *env) {
  if (jclass c = g_class.load(std::memory_order_acquire)) return c;
  if (g_unavailable.load(std::memory_order_acquire)) return nullptr;
  std::lock_guard<std::mutex> g(g_define_lock);
  if (jclass c = g_class.load(std::memory_order_relaxed)) return c;
  auto fail = [&]() -> jclass {
    env->ExceptionClear();
    g_unavailable.store(true, std::memory_order_release);
    return nullptr;
  };
  LocalRef<jclass> local(env, define_system_class(env, kClassName, stvn_param_writer_class, stvn_param_writer_class_size));
  if (!local) return fail();
  jmethodID version = env->GetStaticMethodID(local.get(), "version", "()I");
  if (!version) return fail();
  const jint layout = env->CallStaticIntMethod(local.get(), version);
  // The exception check comes first because the returned number means nothing after a throw. A
  // class with another layout number is refused, since both sides must agree on the buffer
  // offsets.
  if (env->ExceptionCheck() || layout != 5) return fail();
  jmethodID set = env->GetStaticMethodID(local.get(), "set", kSetSignature);
  // Each lookup runs only if the one before succeeded, because a failed one leaves an exception
  // pending. Testing the last ID therefore covers all four.
  jmethodID run = set ? env->GetStaticMethodID(local.get(), "run", kRunSignature) : nullptr;
  jmethodID read_out = run ? env->GetStaticMethodID(local.get(), "readOut", kReadOutSignature) : nullptr;
  jmethodID close = read_out ? env->GetStaticMethodID(local.get(), "close", kCloseSignature) : nullptr;
  if (!close) return fail();
  // The global reference keeps the class loaded, and the method IDs stay valid only as long as it
  // is.
  auto global = static_cast<jclass>(env->NewGlobalRef(local.get()));
  if (!global) return fail();
  g_set = set;
  g_run = run;
  g_read_out = read_out;
  g_close = close;
  g_class.store(global, std::memory_order_release);
  return global;
}

// The buffer of the thread; its memory goes when the thread ends (the Java
// objects, when the thread is still attached then).
struct thread_buffer {
  param_buffer b;
  ~thread_buffer() {
    JavaVM *vm = stvn_java_vm();
    JNIEnv *env = nullptr;
    if (vm && vm->GetEnv(reinterpret_cast<void **>(&env), JNI_VERSION_1_8) == JNI_OK && env) {
      drop_global(env, b.buffer);
      drop_global(env, b.slots);
    }
    free(b.data);
  }
};
thread_local thread_buffer t_buffer;

// Where run finds the answer word of its read ahead and the expected types:
// after the entries and after the column types it writes from the header.
size_t ahead_offset(const param_buffer &b, int32_t expect) {
  // The Java side may write one word per expected column after the header, so the answer word must
  // lie past both those and the entries. With expect 3 the types end at 20 + 12 = 32: entries
  // ending at 28 give 32, entries ending at 60 give 60.
  const size_t answers = param_buffer::kHeader + 4 * static_cast<size_t>(expect > 0 ? expect : 0);
  return b.length > answers ? b.length : answers;
}

}  // namespace

bool param_buffer::room(JNIEnv *env, size_t n) {
  if (broken) return false;
  // The 8 spare bytes cover the zero padding of put_bytes, at most 3 bytes, which callers need not
  // count in n.
  if (length + n + 8 <= capacity) return true;
  const size_t need = length + n + 8;
  if (need > kMaxCapacity) {
    broken = true;
    return false;
  }
  // Doubling from 4096 stays on powers of two, so a need of 5000 gives 8192 and the largest
  // permitted need gives exactly kMaxCapacity.
  size_t grown = capacity ? capacity : kFirstCapacity;
  while (grown < need) grown *= 2;
  auto *bigger = static_cast<unsigned char *>(malloc(grown));
  if (!bigger) {
    broken = true;
    return false;
  }
  // The new view is complete before the old one is released, so a failure leaves the old memory
  // and its view paired.
  LocalRef<jobject> view(env, env->NewDirectByteBuffer(bigger, static_cast<jlong>(grown)));
  jobject global = view ? env->NewGlobalRef(view.get()) : nullptr;
  if (!global) {
    env->ExceptionClear();
    free(bigger);
    broken = true;
    return false;
  }
  // Only bytes below length survive growth; anything set beyond it must be written again. Pointers
  // into the old memory become invalid here.
  if (data) memcpy(bigger, data, length);
  drop_global(env, buffer);
  free(data);
  buffer = global;
  data = bigger;
  capacity = grown;
  return true;
}

// Does no bounds check, like the other put methods: the caller must have had true from room for
// these bytes.
void param_buffer::put_i32(int32_t v) {
  memcpy(data + length, &v, sizeof v);
  length += sizeof v;
}

void param_buffer::put_i64(int64_t v) {
  memcpy(data + length, &v, sizeof v);
  length += sizeof v;
}

// Pads the end offset rather than n, which keeps later words aligned because the header is a
// multiple of 4. Five bytes written at 20 end at 25 and are padded to 28.
void param_buffer::put_bytes(const void *p, size_t n) {
  if (n) memcpy(data + length, p, n);
  length += n;
  while (length % 4) data[length++] = 0;
}

int32_t param_buffer::word(size_t at) const {
  int32_t v;
  memcpy(&v, data + at, sizeof v);
  return v;
}

void param_buffer::set_word(size_t at, int32_t v) { memcpy(data + at, &v, sizeof v); }

param_buffer *param_writer_buffer(JNIEnv *env) {
  if (!env || !writer_class(env)) return nullptr;
  param_buffer &b = t_buffer.b;
  if (!b.slots) {
    jclass object_class = java_class_by_name(env, "java/lang/Object");
    LocalRef<jobjectArray> slots(env, object_class ? env->NewObjectArray(2, object_class, nullptr) : nullptr);
    if (!slots || !keep_global(env, b.slots, slots.get())) {
      env->ExceptionClear();
      return nullptr;
    }
  }
  // The thread has a single buffer, so asking for it again discards the entries of an earlier
  // request.
  b.clear();
  // Asking for zero bytes still allocates the first block, so the header words can be written
  // afterwards.
  if (!b.room(env, 0)) {
    b.clear();
    return nullptr;
  }
  return &b;
}

jint param_writer_set(JNIEnv *env, jobject ps, param_buffer &b, bool batch) {
  b.set_word(kProgress, 0);
  b.set_word(kLength, static_cast<int32_t>(b.length));
  // The relaxed load is enough because this thread got its buffer from param_writer_buffer, which
  // had already loaded the class with acquire order.
  const jint rows = env->CallStaticIntMethod(g_class.load(std::memory_order_relaxed), g_set, ps, b.buffer,
                                             static_cast<jboolean>(batch));
  return env->ExceptionCheck() ? -1 : rows;
}

size_t param_writer_room(const param_buffer &b, int32_t expect) {
  // Counts the gap up to the answer word, that word, and the expected types. With entries ending
  // at 28 and expect 3 this is 4 + 4 + 12 = 20 bytes.
  return ahead_offset(b, expect) - b.length + 4 + 4 * static_cast<size_t>(expect > 0 ? expect : 0);
}

param_run param_writer_run(JNIEnv *env, jobject ps, param_buffer &b, int32_t expect, const jint *types,
                           const param_ahead *ahead) {
  b.set_word(kProgress, PS_SET);
  b.set_word(kLength, static_cast<int32_t>(b.length));
  b.set_word(kExpect, expect);
  b.set_word(kAnswer, 0);
  const size_t ahead_at = ahead_offset(b, expect);
  if (types && expect >= 0) {
    // On the way in this bit announces that types follow the answer word; on return the same word
    // holds the clean bits.
    b.set_word(kClean, kSameTypes);
    b.set_word(ahead_at, PARAM_NOT_READ);
    for (int32_t i = 0; i < expect; ++i) b.set_word(ahead_at + 4 + 4 * static_cast<size_t>(i), types[i]);
  } else {
    b.set_word(kClean, 0);
  }
  param_run out;
  jobject rs = env->CallStaticObjectMethod(g_class.load(std::memory_order_relaxed), g_run, ps, b.buffer,
                                           static_cast<jobjectArray>(b.slots), ahead ? ahead->plan : nullptr,
                                           ahead ? ahead->buffer : nullptr, ahead ? ahead->problems : nullptr,
                                           ahead ? ahead->rows : 0);
  out.raised = env->ExceptionCheck();
  // The word at ahead_at is initialised only when types were given, so a caller passing ahead must
  // pass types as well.
  out.ahead = ahead && !out.raised ? b.word(ahead_at) : PARAM_NOT_READ;
  out.step = b.word(kProgress);
  out.answer = b.word(kAnswer);
  // After an exception the word may still hold the input bit set above, so it counts as no answer.
  const int32_t clean = out.raised ? 0 : b.word(kClean);
  out.clean = (clean & kNoWarnings) != 0;
  out.same_types = (clean & kSameTypes) != 0;
  auto slots = static_cast<jobjectArray>(b.slots);
  if (out.raised) {
    // The slots are read with no exception pending: it is taken aside and
    // raised again for the caller.
    LocalRef<jthrowable> ex(env, env->ExceptionOccurred());
    env->ExceptionClear();
    if (rs) env->DeleteLocalRef(rs);
    if (out.step == PS_DESCRIBE) {
      // The result set was already obtained when describing it failed, so it goes to the caller
      // along with the exception. Emptying both slots stops the thread's long-lived array from
      // keeping the objects alive.
      out.rs = env->GetObjectArrayElement(slots, 0);
      env->SetObjectArrayElement(slots, 0, nullptr);
      env->SetObjectArrayElement(slots, 1, nullptr);
    }
    env->Throw(ex.get());
    return out;
  }
  out.rs = rs;
  // The run emptied slot 0; slot 1 holds the metadata of a result whose
  // description is not the kept one.
  if (out.step == PS_DONE && rs && expect >= 0 && !out.same_types) {
    out.meta = env->GetObjectArrayElement(slots, 1);
    if (out.meta) env->SetObjectArrayElement(slots, 1, nullptr);
  }
  return out;
}

int param_writer_close(JNIEnv *env, jobject rs, jobject stmt) {
  // Looks the class up itself, so closing needs no earlier param_writer_buffer call.
  jclass cls = writer_class(env);
  if (!cls) return -2;
  const jboolean clean = env->CallStaticBooleanMethod(cls, g_close, rs, stmt);
  if (env->ExceptionCheck()) return -1;
  return clean ? 1 : 0;
}

bool param_writer_read_out(JNIEnv *env, jobject cs, param_buffer &b, const std::vector<param_out> &wanted,
                           std::vector<row_column> &values) {
  values.clear();
  const size_t request = 4 + 8 * wanted.size();
  size_t need = request;
  for (int attempt = 0; attempt < 4; ++attempt) {
    b.clear();
    if (!b.room(env, need)) return false;
    // The request is a count word followed by index and kind pairs. It is rewritten on each
    // attempt because it lies beyond length, which clear has reset, and growth does not copy it.
    b.set_word(param_buffer::kHeader, static_cast<int32_t>(wanted.size()));
    for (size_t k = 0; k < wanted.size(); ++k) {
      b.set_word(param_buffer::kHeader + 4 + 8 * k, wanted[k].index);
      b.set_word(param_buffer::kHeader + 8 + 8 * k, wanted[k].kind);
    }
    const jint end = env->CallStaticIntMethod(g_class.load(std::memory_order_relaxed), g_read_out, cs, b.buffer);
    if (env->ExceptionCheck()) return false;
    if (end < 0) {  // the values need a larger buffer
      // The negated answer is the room needed after the header. Widening before negating keeps
      // INT32_MIN from overflowing.
      need = static_cast<size_t>(-static_cast<int64_t>(end));
      continue;
    }
    size_t pos = param_buffer::kHeader + request;
    for (size_t k = 0; k < wanted.size(); ++k) {
      // Values follow the request unpadded, each behind its length word. For two parameters the
      // first length is at 40; if it is 5, the data starts at 44 and the next length is at 49. A
      // length of zero or less has no data bytes.
      const int32_t length = b.word(pos);
      values.push_back(row_column{length, b.data + pos + 4});
      pos += 4 + (length > 0 ? static_cast<size_t>(length) : 0);
    }
    return true;
  }
  return false;
}
