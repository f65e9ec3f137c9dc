// Cutting UTF-8 text without splitting a character: the older routine, on
// its way out. New code uses utf8_boundary and copy_fixed (base/text.h);
// the remaining users are driver/java/jdbc_connect.cpp,
// driver/core/connection_test.cpp and driver/core/metadata.cpp. Unlike
// utf8_boundary it works on a text already cut at `n` (the rest unknown),
// which is what jdbc_connect.cpp's set_text needs until it formats into a
// string and copies with copy_fixed.
#pragma once
#include <cstddef>

// The largest length <= n at which `s` (at least n bytes long) can be cut
// without leaving part of a multi-byte character behind.
inline size_t utf8_cut(const char *s, size_t n) {
  size_t i = n;
  size_t back = 0;
  while (i > 0 && back < 4 && (static_cast<unsigned char>(s[i - 1]) & 0xC0) == 0x80) {
    --i;
    ++back;
  }
  if (i == 0) return n;  // not UTF-8 at all: cut where asked
  unsigned char lead = static_cast<unsigned char>(s[i - 1]);
  size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (need == 1) return n;  // plain byte or stray continuation bytes
  return (back + 1 >= need) ? n : i - 1;    // complete sequence, or cut before its lead
}
