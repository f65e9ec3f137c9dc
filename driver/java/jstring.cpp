// Java strings through UTF-16; see jstring.h.
#include "java/jstring.h"

#include "base/text.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Texts up to this many units convert without touching the heap.
constexpr size_t kStackUnits = 256;
// Lengths are cast to the signed jsize, so a count above this would no longer fit.
constexpr size_t kMaxJsize = size_t(std::numeric_limits<jsize>::max());

// Leaves an OutOfMemoryError pending (unless one already is).
void raise_out_of_memory(JNIEnv *env, const char *what) {
  // FindClass must not be called with an exception pending, and the first failure is the one worth
  // reporting.
  if (env->ExceptionCheck()) return;
  jclass cls = env->FindClass("java/lang/OutOfMemoryError");
  if (!cls) return;  // FindClass left its own exception pending
  env->ThrowNew(cls, what);
  env->DeleteLocalRef(cls);
}

}  // namespace

jstring new_java_string(JNIEnv *env, const char *utf8, size_t len) noexcept {
  if (!utf8) return nullptr;
  // The first pass, without a buffer, just counts units; the second fills a buffer of exactly that
  // size.
  const size_t units = utf8_to_utf16(utf8, len, nullptr, 0);
  if (units > kMaxJsize) {
    raise_out_of_memory(env, "text too long for a Java string");
    return nullptr;
  }
  SQLWCHAR stack[kStackUnits];
  SQLWCHAR *buf = stack;
  // 256 units still fit on the stack; 257 go to the heap.
  if (units > kStackUnits) {
    // malloc reports failure by null, whereas a C++ exception leaving this noexcept function would
    // end the process.
    buf = static_cast<SQLWCHAR *>(std::malloc(units * sizeof(SQLWCHAR)));
    if (!buf) {
      raise_out_of_memory(env, "no memory for a Java string");
      return nullptr;
    }
  }
  utf8_to_utf16(utf8, len, buf, units);
  // NewString copies the units, so the buffer can be freed right after, whether or not the call
  // succeeded.
  jstring result = env->NewString(reinterpret_cast<const jchar *>(buf), jsize(units));
  if (buf != stack) std::free(buf);
  return result;
}

jstring new_java_string(JNIEnv *env, const char *utf8) noexcept {
  // The null test comes first because strlen needs a real text.
  return utf8 ? new_java_string(env, utf8, std::strlen(utf8)) : nullptr;
}

jstring new_java_string_w(JNIEnv *env, const SQLWCHAR *w, size_t units) noexcept {
  if (!w) return nullptr;
  if (units > kMaxJsize) {
    raise_out_of_memory(env, "text too long for a Java string");
    return nullptr;
  }
  return env->NewString(reinterpret_cast<const jchar *>(w), jsize(units));
}

std::string java_string_utf8(JNIEnv *env, jstring s) noexcept {
  if (!s) return {};
  const jsize len = env->GetStringLength(s);
  if (len <= 0) return {};
  const size_t units = size_t(len);
  jchar stack[kStackUnits];
  jchar *buf = stack;
  if (units > kStackUnits) {
    buf = static_cast<jchar *>(std::malloc(units * sizeof(jchar)));
    if (!buf) {
      raise_out_of_memory(env, "no memory for a Java string's text");
      return {};
    }
  }
  std::string result;
  // The region is copied out, so there is no pinned string to release on the later paths.
  env->GetStringRegion(s, 0, len, buf);
  if (!env->ExceptionCheck()) {
    const auto *w = reinterpret_cast<const SQLWCHAR *>(buf);
    try {
      // Measured first, then written in place. The resize can throw, which the catch turns into a
      // pending Java error and an empty result.
      result.resize(utf16_to_utf8(w, units, nullptr, 0));
      utf16_to_utf8(w, units, result.data(), result.size());
    } catch (...) {
      result.clear();
      raise_out_of_memory(env, "no memory for a Java string's text");
    }
  }
  // Reached after a failed copy or conversion too, so a heap buffer is freed on each path.
  if (buf != stack) std::free(buf);
  return result;
}

std::u16string java_string_utf16(JNIEnv *env, jstring s) noexcept {
  if (!s) return {};
  const jsize len = env->GetStringLength(s);
  if (len <= 0) return {};
  std::u16string result;
  try {
    result.resize(size_t(len));
  } catch (...) {
    raise_out_of_memory(env, "no memory for a Java string's text");
    return {};
  }
  // Java writes straight into the result's storage, already sized to the string's length, so no
  // second buffer is needed.
  env->GetStringRegion(s, 0, len, reinterpret_cast<jchar *>(result.data()));
  if (env->ExceptionCheck()) result.clear();
  return result;
}
