#include "java/row_reader.h"

#include "java/jni_ref.h"
#include "java/methods.h"
#include "java/system_class.h"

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
constexpr const char *kFetchManySignature =
    "(Ljava/sql/ResultSet;ZI[ILjava/nio/ByteBuffer;[Ljava/lang/Object;)I";
constexpr size_t kFirstCapacity = 4096;
constexpr size_t kKeptCapacity = size_t{64} << 10;  // a larger buffer is freed at the end of its result
constexpr size_t kBatchCapacity = size_t{4} << 20;  // reading ahead stops growing the buffer here
// Bits of fetchMany's result beside the number of rows.
constexpr jint kManyRows = (1 << 24) - 1, kManyEnd = 1 << 24, kManyPending = 1 << 25, kManyRaised = 1 << 26;
constexpr size_t kMaxCapacity = 0x7fffffff;
constexpr int kFirstBlock = 2, kLargestBlock = 1000;  // rows of a growing read-ahead

std::mutex g_define_lock;
std::atomic<jclass> g_class{nullptr};
jmethodID g_fetch = nullptr;
jmethodID g_fetch_many = nullptr;
std::atomic<unsigned long> g_calls{0};

jclass reader_class(JNIEnv *env) {
  if (jclass c = g_class.load(std::memory_order_acquire)) return c;
  std::lock_guard<std::mutex> g(g_define_lock);
  if (jclass c = g_class.load(std::memory_order_relaxed)) return c;
  LocalRef<jclass> local(env, define_system_class(env, kClassName, stvn_row_reader_class, stvn_row_reader_class_size));
  if (!local) return nullptr;
  jmethodID version = env->GetStaticMethodID(local.get(), "version", "()I");
  if (!version) return nullptr;
  jint layout = env->CallStaticIntMethod(local.get(), version);
  if (env->ExceptionCheck() || layout != 1) return nullptr;
  jmethodID fetch = env->GetStaticMethodID(local.get(), "fetch", kFetchSignature);
  if (!fetch) return nullptr;
  jmethodID fetch_many = env->GetStaticMethodID(local.get(), "fetchMany", kFetchManySignature);
  if (!fetch_many) return nullptr;
  auto global = static_cast<jclass>(env->NewGlobalRef(local.get()));
  if (!global) return nullptr;
  g_fetch = fetch;
  g_fetch_many = fetch_many;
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

// Records where each column of the row at `pos` starts; stops after an
// error column. Returns where the row ends.
size_t index_columns(row_reader &r, size_t pos = 0) {
  r.read = 0;
  for (int i = 0; i < r.columns; ++i) {
    if (pos + 4 > r.capacity) break;
    r.offsets[i] = static_cast<uint32_t>(pos);
    ++r.read;
    int32_t len = read_i32(r.data + pos);
    if (len == ROW_ERROR) break;
    pos += 4 + (len > 0 ? static_cast<size_t>(len) : 0);
  }
  return pos;
}

// Bytes a row of these kinds is expected to take (text and bytes guessed).
size_t estimate_row(const jint *kinds, int count) {
  size_t n = 4;
  for (int i = 0; i < count; ++i) {
    switch (kinds[i] % 100) {
      case RK_SKIP: n += 4; break;
      case RK_INT: case RK_SHORT: case RK_BOOL: n += 8; break;
      case RK_DOUBLE: case RK_REAL: n += 12; break;
      case RK_DATE: case RK_TIME: n += 10; break;
      case RK_TIMESTAMP: n += 20; break;
      default: n += 36; break;
    }
  }
  return n;
}

void forget_ahead(row_reader &r) {
  r.queued = 0;
  r.queue_pos = 0;
  r.at_end = r.pending = r.raised = false;
}

// Hands out what an earlier call read ahead: the ROW_ bits of the next
// queued row, 0 at the end, -1 with the movement's exception pending;
// kNothingQueued when nothing is left to hand out.
constexpr int kNothingQueued = -2;

int from_queue(JNIEnv *env, row_reader &r) {
  if (r.queued > 0) {
    --r.queued;
    const size_t at = r.queue_pos;
    r.queue_pos = index_columns(r, at + 4);
    return read_i32(r.data + at);
  }
  if (r.at_end) {
    r.at_end = false;
    return 0;
  }
  if (r.raised) {
    r.raised = false;
    g_calls.fetch_add(1, std::memory_order_relaxed);
    auto arr = static_cast<jobjectArray>(r.problems);
    jobject e = env->GetObjectArrayElement(arr, r.columns);
    if (env->ExceptionCheck()) return -1;
    env->SetObjectArrayElement(arr, r.columns, nullptr);
    if (!e) return -1;
    env->Throw(static_cast<jthrowable>(e));
    env->DeleteLocalRef(e);
    return -1;
  }
  return kNothingQueued;
}

// The rows the next read ahead asks for, with the buffer grown for them.
int rows_to_read(JNIEnv *env, row_reader &r) {
  const int want = r.ahead < kManyRows ? r.ahead : kManyRows;
  size_t target = r.grow_to;
  r.grow_to = 0;
  const size_t guess = r.row_estimate * static_cast<size_t>(want);
  if (guess + guess / 4 > target) target = guess + guess / 4;
  if (target > kBatchCapacity) target = kBatchCapacity;
  if (target > r.capacity) reserve(env, r, target);  // on failure the rows come in smaller batches
  return want;
}

// Takes the answer of fetchMany (not negative) for `want` rows: the rows
// queued, and what the call found after them.
void take_many(row_reader &r, jint rc, int want) {
  r.queued = rc & kManyRows;
  r.queue_pos = 0;
  r.at_end = (rc & kManyEnd) != 0;
  r.pending = (rc & kManyPending) != 0;
  r.raised = (rc & kManyRaised) != 0;
  if (r.growing && r.block < kLargestBlock) {
    r.block = r.block > kLargestBlock / 2 ? kLargestBlock : r.block * 2;
    r.ahead = r.block;
  }
  if (r.pending && r.queued > 0 && r.queued < want) {
    // The buffer held fewer rows than asked: more room for the next call.
    const size_t per_row = r.capacity / static_cast<size_t>(r.queued) + 1;
    size_t next = per_row * static_cast<size_t>(want);
    if (next < r.capacity * 2) next = r.capacity * 2;
    r.grow_to = next;
  }
}

// Reads up to r.ahead rows forward in one call and hands out the first.
int fetch_many(JNIEnv *env, row_reader &r, jclass cls, jobject resultset) {
  const int want = rows_to_read(env, r);
  for (;;) {
    g_calls.fetch_add(1, std::memory_order_relaxed);
    jint rc = env->CallStaticIntMethod(cls, g_fetch_many, resultset, static_cast<jboolean>(r.pending), want,
                                       r.plan, r.buffer, r.problems);
    if (env->ExceptionCheck()) {
      r.pending = false;
      return -1;
    }
    if (rc < 0) {
      // The first row did not fit: a larger buffer, then that row again.
      r.pending = true;
      if (!reserve(env, r, static_cast<size_t>(-static_cast<int64_t>(rc)))) return -1;
      continue;
    }
    take_many(r, rc, want);
    return from_queue(env, r);
  }
}

}  // namespace

bool row_reader_available(JNIEnv *env) { return env && reader_class(env) != nullptr; }

namespace {

// Clears the exception slots an earlier result may have left set, so that
// they hold no object of it.
bool clear_slots(JNIEnv *env, row_reader &r) {
  if (!r.used_slots) return true;
  auto arr = static_cast<jobjectArray>(r.problems);
  for (int i = 0; i <= r.columns; ++i) env->SetObjectArrayElement(arr, i, nullptr);
  if (env->ExceptionCheck()) return false;
  r.used_slots = false;
  return true;
}

// Opens a reader kept from the last result for one of as many columns.
bool reopen(JNIEnv *env, row_reader &r, const jint *kinds, int count) {
  if (count) env->SetIntArrayRegion(static_cast<jintArray>(r.plan), 0, count, kinds);
  if (env->ExceptionCheck() || !clear_slots(env, r) || !reserve(env, r, kFirstCapacity)) {
    row_reader_close(env, r);
    return false;
  }
  r.read = 0;
  r.row_estimate = estimate_row(kinds, count);
  r.live = true;
  return true;
}

}  // namespace

bool row_reader_open(JNIEnv *env, row_reader &r, const jint *kinds, int count) {
  if (!env || count < 0 || (count > 0 && !kinds)) {
    row_reader_close(env, r);
    return false;
  }
  row_reader_end(env, r);
  if (r.plan && r.problems && r.columns == count) return reopen(env, r, kinds, count);
  row_reader_close(env, r);
  if (!reader_class(env)) return false;
  jclass object_class = java_class_by_name(env, "java/lang/Object");
  if (!object_class) return false;
  LocalRef<jintArray> plan(env, env->NewIntArray(count));
  if (!plan) return false;
  if (count) env->SetIntArrayRegion(plan.get(), 0, count, kinds);
  // A slot past the columns keeps the exception of a movement made ahead.
  LocalRef<jobjectArray> problems(env, env->NewObjectArray(count + 1, object_class, nullptr));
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
  r.row_estimate = estimate_row(kinds, count);
  r.live = true;
  return true;
}

void row_reader_end(JNIEnv *env, row_reader &r) {
  r.live = false;
  if (r.queued > 0 || r.raised) r.used_slots = true;  // rows not handed out may have left exceptions
  r.read = 0;
  if (r.capacity > kKeptCapacity) free_buffer(env, r);
  r.ahead = 0;
  r.block = 0;
  r.growing = false;
  r.stays_on_row = false;
  r.grow_to = 0;
  forget_ahead(r);
}

void row_reader_close(JNIEnv *env, row_reader &r) {
  r.live = false;
  r.used_slots = false;
  drop_global(env, r.plan);
  drop_global(env, r.problems);
  free_buffer(env, r);
  r.columns = 0;
  r.read = 0;
  r.offsets.clear();
  r.ahead = 0;
  r.block = 0;
  r.growing = false;
  r.stays_on_row = false;
  r.grow_to = 0;
  r.row_estimate = 0;
  forget_ahead(r);
}

void row_reader_read_ahead(row_reader &r, int rows) {
  r.ahead = rows > 1 ? rows : 0;
  r.growing = false;
}

void row_reader_read_ahead_growing(row_reader &r) {
  if (r.block < kFirstBlock) r.block = kFirstBlock;
  r.ahead = r.block;
  r.growing = true;
}

int row_reader_ahead_rows(JNIEnv *env, row_reader &r) {
  if (!r.live || !r.plan || !r.buffer || r.queued || r.pending || r.at_end || r.raised) return 0;
  row_reader_read_ahead_growing(r);
  const int want = rows_to_read(env, r);
  r.ahead_asked = want;
  return r.buffer ? want : 0;
}

void row_reader_took_ahead(row_reader &r, jint answer) {
  const int want = r.ahead_asked;
  r.ahead_asked = 0;
  if (answer < 0) {
    // The first row did not fit: the first fetch reads it again, with a
    // buffer of that size.
    r.pending = true;
    r.grow_to = static_cast<size_t>(-static_cast<int64_t>(answer));
    return;
  }
  take_many(r, answer, want);
}

namespace {

int fetch_row(JNIEnv *env, row_reader &r, jobject resultset, jint move, jint offset) {
  r.read = 0;
  if (!r.live || !r.plan || !r.buffer || !resultset) return -1;
  // Without a JNIEnv only rows already read are handed out.
  if (!env && !(move == RM_NEXT && row_reader_next_is_read(r))) return -1;
  if (move == RM_NEXT) {
    const int queued = from_queue(env, r);
    if (queued != kNothingQueued) return queued;
  }
  jclass cls = g_class.load(std::memory_order_acquire);
  if (!cls) return -1;
  if (move == RM_NEXT) {
    if (r.ahead > 1) return fetch_many(env, r, cls, resultset);
    if (r.pending) move = RM_STAY;  // the row a batch could not hold
  } else {
    forget_ahead(r);  // rows are read ahead on forward-only cursors only
  }
  r.pending = false;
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

}  // namespace

int row_reader_fetch(JNIEnv *env, row_reader &r, jobject resultset, jint move, jint offset) {
  const int rc = fetch_row(env, r, resultset, move, offset);
  if (rc < 0 || (rc & ROW_PROBLEMS)) r.used_slots = true;
  return rc;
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
