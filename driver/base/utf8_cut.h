// Cutting UTF-8 text without splitting a character.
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
