// Java strings from and to the driver's texts without JNI's modified UTF-8:
// every conversion goes through UTF-16 (NewString, GetStringRegion) with the
// shared text routines, so supplementary characters reach Java as surrogate
// pairs and come back as 4-byte UTF-8 sequences. Invalid UTF-8 is decoded by
// the lenient rules of base/text.h.
//
// None of these throws a C++ exception. Failures leave a Java exception
// pending (OutOfMemoryError when memory runs out or a text is too long for a
// Java string), which the caller finds with its usual exception check.
#pragma once

#include "base/common.h"
#include <cstddef>
#include <string>

// A new local reference to a Java string holding the `len` bytes of UTF-8 at
// `utf8`; null with an exception pending on failure. A null `utf8` gives a
// Java null and raises nothing.
jstring new_java_string(JNIEnv *env, const char *utf8, size_t len) noexcept;

// The same for a NUL-terminated UTF-8 text.
jstring new_java_string(JNIEnv *env, const char *utf8) noexcept;

// A Java string of `units` UTF-16 units taken as they are; null `w` gives a
// Java null and raises nothing.
jstring new_java_string_w(JNIEnv *env, const SQLWCHAR *w, size_t units) noexcept;

// The UTF-8 text of a Java string; "" for a null reference. On failure the
// result is "" with an exception pending.
std::string java_string_utf8(JNIEnv *env, jstring s) noexcept;

// The UTF-16 units of a Java string; empty for a null reference. On failure
// the result is empty with an exception pending.
std::u16string java_string_utf16(JNIEnv *env, jstring s) noexcept;
