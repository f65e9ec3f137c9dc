// Ownership of Java references: a local reference deleted at scope exit, and
// the helpers for the global references that handle records keep.
#pragma once

#include "base/common.h"
#include <utility>

template <class T = jobject>
class LocalRef {
 public:
  LocalRef(JNIEnv *env, T obj) : env_(env), obj_(obj) {}
  LocalRef(const LocalRef &) = delete;
  LocalRef &operator=(const LocalRef &) = delete;
  LocalRef(LocalRef &&o) noexcept : env_(o.env_), obj_(std::exchange(o.obj_, nullptr)) {}
  LocalRef &operator=(LocalRef &&o) noexcept {
    if (this != &o) {
      reset();
      env_ = o.env_;
      obj_ = std::exchange(o.obj_, nullptr);
    }
    return *this;
  }
  ~LocalRef() { reset(); }

  T get() const { return obj_; }
  explicit operator bool() const { return obj_ != nullptr; }
  // Gives up ownership.
  T release() { return std::exchange(obj_, nullptr); }
  void reset(T obj = nullptr) {
    if (obj_ && env_) env_->DeleteLocalRef(obj_);
    obj_ = obj;
  }

 private:
  JNIEnv *env_;
  T obj_;
};

// Deletes a global reference held in a handle field and clears the field.
inline void drop_global(JNIEnv *env, jobject &ref) {
  if (ref && env) env->DeleteGlobalRef(ref);
  ref = nullptr;
}

// Replaces a handle field with a new global reference to `local`.
inline bool keep_global(JNIEnv *env, jobject &field, jobject local) {
  drop_global(env, field);
  if (!local) return true;
  field = env->NewGlobalRef(local);
  return field != nullptr;
}
