// Shared text routines; the rules are in text.h.
#include "base/text.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr bool is_cont(unsigned char b) { return (b & 0xC0) == 0x80; }
constexpr bool is_high(SQLWCHAR u) { return u >= 0xD800 && u <= 0xDBFF; }
constexpr bool is_low(SQLWCHAR u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Decodes one character from the n > 0 bytes at s: returns the bytes it takes
// (1..4, never more than n) and stores its code point. A byte that does not
// start a well-formed sequence stands for itself.
size_t decode_one(const unsigned char *s, size_t n, char32_t *cp) {
  const unsigned char b = s[0];
  *cp = b;
  if (b < 0x80) return 1;
  // C0 and C1 are left out because they could only encode values below 0x80 in two bytes. C3 A9
  // gives (0x03 << 6) | 0x29 = 0xE9.
  if (b >= 0xC2 && b <= 0xDF) {
    if (n >= 2 && is_cont(s[1])) {
      *cp = (char32_t(b & 0x1F) << 6) | (s[1] & 0x3F);
      return 2;
    }
    // *cp still holds the lead byte here, so a broken sequence costs one byte and decoding resumes
    // at the next one, which may start a good character.
    return 1;
  }
  if (b >= 0xE0 && b <= 0xEF) {
    // E0 needs A0..BF second (shorter forms are overlong). ED A0..BF, a
    // surrogate, is accepted so that unpaired surrogates round-trip.
    if (n >= 3 && is_cont(s[1]) && is_cont(s[2]) && !(b == 0xE0 && s[1] < 0xA0)) {
      *cp = (char32_t(b & 0x0F) << 12) | (char32_t(s[1] & 0x3F) << 6) | (s[2] & 0x3F);
      return 3;
    }
    return 1;
  }
  if (b >= 0xF0 && b <= 0xF4) {
    // After F0 a second byte below 90 would be an overlong form of a value under 0x10000; after F4
    // one above 8F would pass U+10FFFF. F0 9F 98 80 passes and gives U+1F600.
    if (n >= 4 && is_cont(s[1]) && is_cont(s[2]) && is_cont(s[3]) &&
        !(b == 0xF0 && s[1] < 0x90) && !(b == 0xF4 && s[1] > 0x8F)) {
      *cp = (char32_t(b & 0x07) << 18) | (char32_t(s[1] & 0x3F) << 12) |
            (char32_t(s[2] & 0x3F) << 6) | (s[3] & 0x3F);
      return 4;
    }
    return 1;
  }
  return 1;  // stray continuation byte, C0, C1, F5..FF
}

// Clamps a length to what T can report: 40000 becomes 32767 for a 16-bit signed type. The
// comparison is done in size_t, so nothing wraps before the test.
template <class T>
T saturate(size_t n) {
  return n > size_t(std::numeric_limits<T>::max()) ? std::numeric_limits<T>::max() : T(n);
}

// Measures first with a null output, then allocates exactly that plus one byte for the NUL and
// converts again. Both passes need the same w and units, or the second could be cut. *len is
// written only after the allocation succeeded.
template <class L>
char *to_utf_string(const SQLWCHAR *w, L *len) {
  const L given = len ? *len : L(SQL_NTS);
  size_t units;
  if (given == SQL_NTS) {
    if (!w) return nullptr;
    units = local_wcslen(w);
  } else if (given < 0) {
    return nullptr;
  } else if (!w) {
    // A null text is accepted only with length 0; the converter skips a null w, so the result is
    // an allocated "" and not null.
    if (given != 0) return nullptr;
    units = 0;
  } else {
    units = size_t(given);
  }
  const size_t bytes = utf16_to_utf8(w, units, nullptr, 0);
  char *result = static_cast<char *>(std::malloc(bytes + 1));
  if (!result) return nullptr;
  utf16_to_utf8(w, units, result, bytes);
  result[bytes] = '\0';
  if (len) *len = bytes <= size_t(std::numeric_limits<L>::max()) ? L(bytes) : L(SQL_NTS);
  return result;
}

SQLRETURN cut_code(SQLRETURN rc) { return rc == SQL_SUCCESS ? SQLRETURN(SQL_SUCCESS_WITH_INFO) : rc; }

template <class L>
SQLRETURN from_utf_string(const char *s, SQLWCHAR *out, L buflen, L *outlen, SQLRETURN rc) {
  const size_t n = s ? std::strlen(s) : 0;
  // Without usable space only the length is measured. buflen <= 0 must be caught here, since
  // size_t(buflen) - 1 below would turn into a huge capacity.
  if (!out || buflen <= 0) {
    if (outlen) *outlen = saturate<L>(utf8_to_utf16(s, n, nullptr, 0));
    return out ? cut_code(rc) : rc;
  }
  size_t written = 0;
  // One unit is kept back for the terminator: with buflen 1 the capacity is 0, written stays 0 and
  // out gets just the 0 unit.
  const size_t total = utf8_to_utf16(s, n, out, size_t(buflen) - 1, &written);
  out[written] = 0;
  if (outlen) *outlen = saturate<L>(total);
  return written < total ? cut_code(rc) : rc;
}

template <class L>
int copy_str(char *out, L buflen, L *outlen, const char *text) {
  const std::string_view t = text ? text : "";
  if (outlen) *outlen = saturate<L>(t.size());
  if (!out) return 0;
  if (buflen <= 0) return 1;
  return copy_fixed(out, size_t(buflen), t) ? 1 : 0;
}

}  // namespace

size_t utf16_to_utf8(const SQLWCHAR *w, size_t units, char *out, size_t cap, size_t *written) {
  size_t need = 0, wrote = 0;
  bool writing = out != nullptr;
  if (w) {
    for (size_t i = 0; i < units; ++i) {
      char32_t cp = w[i];
      size_t k;
      if (cp < 0x80) {
        k = 1;
      } else if (cp < 0x800) {
        k = 2;
      } else if (is_high(w[i]) && i + 1 < units && is_low(w[i + 1])) {
        // Joins the halves: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra
        // ++i below steps over the low half.
        cp = 0x10000 + ((cp - 0xD800) << 10) + (w[i + 1] - 0xDC00);
        k = 4;
        ++i;
      } else {
        k = 3;  // BMP character or unpaired surrogate
      }
      need += k;
      if (!writing) continue;
      // wrote never exceeds cap, so the subtraction cannot wrap. Writing is not resumed later,
      // because a shorter character that would still fit must not follow a gap; need goes on
      // counting.
      if (cap - wrote < k) {  // stop at the first character that does not fit
        writing = false;
        continue;
      }
      char *p = out + wrote;
      switch (k) {
        case 1:
          p[0] = char(cp);
          break;
        case 2:
          p[0] = char(0xC0 | (cp >> 6));
          p[1] = char(0x80 | (cp & 0x3F));
          break;
        case 3:
          p[0] = char(0xE0 | (cp >> 12));
          p[1] = char(0x80 | ((cp >> 6) & 0x3F));
          p[2] = char(0x80 | (cp & 0x3F));
          break;
        default:
          p[0] = char(0xF0 | (cp >> 18));
          p[1] = char(0x80 | ((cp >> 12) & 0x3F));
          p[2] = char(0x80 | ((cp >> 6) & 0x3F));
          p[3] = char(0x80 | (cp & 0x3F));
          break;
      }
      wrote += k;
    }
  }
  if (written) *written = wrote;
  return need;
}

size_t utf8_to_utf16(const char *s, size_t bytes, SQLWCHAR *out, size_t cap, size_t *written) {
  size_t need = 0, wrote = 0;
  bool writing = out != nullptr;
  if (s) {
    const auto *p = reinterpret_cast<const unsigned char *>(s);
    for (size_t i = 0; i < bytes;) {
      char32_t cp;
      // decode_one takes at least one byte and at most the bytes left, so the loop ends and does
      // not read past the input.
      i += decode_one(p + i, bytes - i, &cp);
      const size_t k = cp >= 0x10000 ? 2 : 1;
      need += k;
      if (!writing) continue;
      if (cap - wrote < k) {  // never write half a pair
        writing = false;
        continue;
      }
      if (k == 1) {
        out[wrote] = SQLWCHAR(cp);
      } else {
        // U+1F600 less 0x10000 is 0xF600: its upper ten bits, 0x3D, give D83D and its lower ten,
        // 0x200, give DE00.
        out[wrote] = SQLWCHAR(0xD800 + ((cp - 0x10000) >> 10));
        out[wrote + 1] = SQLWCHAR(0xDC00 + ((cp - 0x10000) & 0x3FF));
      }
      wrote += k;
    }
  }
  if (written) *written = wrote;
  return need;
}

// Walks forward from the start instead of backing up from limit, because a stray byte counts as a
// character of its own. For 61 C3 A9 with limit 2 the walk takes 61, sees that C3 A9 would reach
// 3, and returns 1.
size_t utf8_boundary(const char *s, size_t len, size_t limit) {
  if (len <= limit) return len;
  const auto *p = reinterpret_cast<const unsigned char *>(s);
  size_t i = 0;
  while (i < len) {
    char32_t cp;
    const size_t k = decode_one(p + i, len - i, &cp);
    if (i + k > limit) break;
    i += k;
  }
  return i;
}

bool copy_fixed(char *out, size_t size, std::string_view text, size_t *written) {
  size_t k = 0;
  if (out && size > 0) {
    k = utf8_boundary(text.data(), text.size(), size - 1);
    // An empty view may have a null data pointer, which memcpy must not be given even for 0 bytes.
    if (k) std::memcpy(out, text.data(), k);
    out[k] = '\0';
  }
  if (written) *written = k;
  return k < text.size();
}

STVN_EXPORT int WideCharToMultiByte(unsigned int, unsigned long, const SQLWCHAR *w, int units, char *out,
                                    int outsize, const char *, int *) {
  if (!w) return 0;
  const size_t n = units < 0 ? local_wcslen(w) + 1 : size_t(units);
  // A negative outsize cast to size_t would be a huge capacity, so such a call only measures.
  const bool can_write = out && outsize > 0;
  return saturate<int>(utf16_to_utf8(w, n, can_write ? out : nullptr, can_write ? size_t(outsize) : 0));
}

STVN_EXPORT int MultiByteToWideChar(unsigned int, unsigned long, const char *s, int bytes, SQLWCHAR *out,
                                    int outsize) {
  if (!s) return 0;
  const size_t n = bytes < 0 ? std::strlen(s) + 1 : size_t(bytes);
  if (!out) return saturate<int>(utf8_to_utf16(s, n, nullptr, 0));
  if (outsize <= 0) return 0;
  size_t written = 0;
  utf8_to_utf16(s, n, out, size_t(outsize), &written);
  return int(written);
}

STVN_EXPORT char *to_utf_string_s(const SQLWCHAR *w, SQLSMALLINT *len) { return to_utf_string(w, len); }
STVN_EXPORT char *to_utf_string_l(const SQLWCHAR *w, SQLINTEGER *len) { return to_utf_string(w, len); }

STVN_EXPORT SQLRETURN from_utf_string_s(const char *s, SQLWCHAR *out, SQLSMALLINT buflen, SQLSMALLINT *outlen,
                                        SQLRETURN rc) {
  return from_utf_string(s, out, buflen, outlen, rc);
}

STVN_EXPORT SQLRETURN from_utf_string_l(const char *s, SQLWCHAR *out, SQLINTEGER buflen, SQLINTEGER *outlen,
                                        SQLRETURN rc) {
  return from_utf_string(s, out, buflen, outlen, rc);
}

STVN_EXPORT size_t local_wcslen(const SQLWCHAR *w) {
  if (!w) return 0;
  size_t n = 0;
  while (w[n]) ++n;
  return n;
}

STVN_EXPORT char *xtoSQLNTS(const char *text, SQLINTEGER len) {
  if (!text) return nullptr;
  if (len == SQL_NTS) return const_cast<char *>(text);
  if (len < 0) return nullptr;
  char *copy = static_cast<char *>(std::malloc(size_t(len) + 1));
  if (!copy) return nullptr;
  // Copies by count, not by string length: text needs no NUL of its own, and zero bytes inside it
  // are kept.
  std::memcpy(copy, text, size_t(len));
  copy[len] = '\0';
  return copy;
}

STVN_EXPORT char *xtoSQLNTS_us(const char *text, SQLINTEGER len) {
  if (!text) return nullptr;
  size_t n;
  if (len == SQL_NTS) {
    if (!std::strchr(text, '\\')) return const_cast<char *>(text);
    n = std::strlen(text);
  } else if (len < 0) {
    return nullptr;
  } else {
    n = size_t(len);
  }
  // n + 1 is an upper bound, since dropping backslashes only shortens the text: the 7 bytes of
  // MY\_TAB become the 6 of MY_TAB.
  char *copy = static_cast<char *>(std::malloc(n + 1));
  if (!copy) return nullptr;
  size_t k = 0;
  for (size_t i = 0; i < n; ++i)
    if (text[i] != '\\') copy[k++] = text[i];
  copy[k] = '\0';
  return copy;
}

STVN_EXPORT int copy_str_buffer(char *out, SQLSMALLINT buflen, SQLSMALLINT *outlen, const char *text) {
  return copy_str(out, buflen, outlen, text);
}

STVN_EXPORT int copy_str_buffer_int(char *out, SQLINTEGER buflen, SQLINTEGER *outlen, const char *text) {
  return copy_str(out, buflen, outlen, text);
}

STVN_EXPORT char *fast_strcat(char *dest, const char *text, char *end) {
  if (!dest || !text) return nullptr;
  // A given end must be the address of the current NUL of dest; it is used unchecked, and dest is
  // then not scanned.
  char *at = end ? end : dest + std::strlen(dest);
  const size_t n = std::strlen(text);
  std::memcpy(at, text, n + 1);
  return at + n;
}

size_t utf8_invalid_at(const char *s, size_t n) {
  if (!s) return SIZE_MAX;
  const auto *p = reinterpret_cast<const unsigned char *>(s);
  for (size_t i = 0; i < n;) {
    // decode_one reads a byte that begins no well-formed sequence as itself,
    // and takes an encoded surrogate (for round trips): neither is valid here.
    char32_t cp;
    const size_t len = decode_one(p + i, n - i, &cp);
    // For 61 E9 the second byte comes back with length 1 and value E9, so the result is 1; ED A0
    // 80 is reported at its ED.
    if ((len == 1 && p[i] >= 0x80) || (cp >= 0xD800 && cp <= 0xDFFF)) return i;
    i += len;
  }
  return SIZE_MAX;
}

size_t replace_unpaired_surrogates(SQLWCHAR *w, size_t n) {
  size_t first = SIZE_MAX;
  if (!w) return first;
  for (size_t i = 0; i < n; ++i) {
    const SQLWCHAR u = w[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && w[i + 1] >= 0xDC00 && w[i + 1] <= 0xDFFF) {
      ++i;  // a pair
      continue;
    }
    if (u >= 0xD800 && u <= 0xDFFF) {
      // One unit replaces one unit, so n and later offsets stay valid: D800 0041 becomes FFFD 0041
      // and the result is 0.
      w[i] = 0xFFFD;
      if (first == SIZE_MAX) first = i;
    }
  }
  return first;
}
