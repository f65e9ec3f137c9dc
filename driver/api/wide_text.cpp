// The text rules of the wide entry points (api/wide_text.h).
#include "api/wide_text.h"

#include <vector>

#include "base/diag.h"
#include "base/text.h"

#include <climits>
#include <limits>
#include <cstring>

namespace {

// Clamps instead of casting, because a plain cast could turn a long length negative: 20000
// characters are 40000 bytes, which a 16-bit length reports as 32767, not -25536.
template <class L> L saturate(size_t n) {
  constexpr size_t max = static_cast<size_t>(std::numeric_limits<L>::max());
  return static_cast<L>(n > max ? max : n);
}

// Writes `utf8` as UTF-16 into `out` of `cap` units; returns the units of
// the whole text and sets `cut`.
size_t write_utf16(const char *utf8, SQLWCHAR *out, SQLLEN cap, bool &cut) {
  // A null text is written as an empty one: length 0 and a lone 0 unit.
  const char *s = utf8 ? utf8 : "";
  const size_t bytes = strlen(s);
  const size_t need = utf8_to_utf16(s, bytes, nullptr, 0);
  cut = false;
  if (!out) return need;
  // Without room for a 0 unit nothing is written; this also keeps `cap - 1` below from wrapping to
  // a huge size.
  if (cap <= 0) {
    cut = true;
    return need;
  }
  size_t written = 0;
  utf8_to_utf16(s, bytes, out, static_cast<size_t>(cap) - 1, &written);
  // `written` can be below cap - 1: with cap 3, "a" and a surrogate pair leave room for two units,
  // so only "a" goes out.
  out[written] = 0;
  cut = written < need;
  return need;
}

template <class L>
SQLRETURN write_wide(void *handle, const char *utf8, SQLPOINTER out, L buflen, L *outlen, size_t unit_size) {
  // Refused before anything is written, `*outlen` included.
  if (out && buflen < 0) {
    if (handle) post_table_error(handle, ERR_HY090);
    return SQL_ERROR;
  }
  bool cut = false;
  // Rounds down to whole units: 7 bytes hold 3.
  const SQLLEN cap = buflen < 0 ? 0 : static_cast<SQLLEN>(buflen) / static_cast<SQLLEN>(unit_size);
  const size_t units = write_utf16(utf8, static_cast<SQLWCHAR *>(out), cap, cut);
  if (outlen) *outlen = saturate<L>(units * unit_size);
  if (!cut) return SQL_SUCCESS;
  if (handle) post_table_error(handle, ERR_01004);
  return SQL_SUCCESS_WITH_INFO;
}

}  // namespace

SQLRETURN wide_chars_s(void *handle, const char *utf8, SQLPOINTER out, SQLSMALLINT buflen, SQLSMALLINT *outlen) {
  return write_wide<SQLSMALLINT>(handle, utf8, out, buflen, outlen, 1);
}
SQLRETURN wide_bytes_s(void *handle, const char *utf8, SQLPOINTER out, SQLSMALLINT buflen, SQLSMALLINT *outlen) {
  return write_wide<SQLSMALLINT>(handle, utf8, out, buflen, outlen, sizeof(SQLWCHAR));
}
SQLRETURN wide_chars_l(void *handle, const char *utf8, SQLPOINTER out, SQLINTEGER buflen, SQLINTEGER *outlen) {
  return write_wide<SQLINTEGER>(handle, utf8, out, buflen, outlen, 1);
}
SQLRETURN wide_bytes_l(void *handle, const char *utf8, SQLPOINTER out, SQLINTEGER buflen, SQLINTEGER *outlen) {
  return write_wide<SQLINTEGER>(handle, utf8, out, buflen, outlen, sizeof(SQLWCHAR));
}

wide_arg::wide_arg(const SQLWCHAR *w, SQLLEN units) : length_(units) {
  if (!w) {
    null_ = true;
    return;
  }
  // The length stays as given and `w` is not read.
  if (units < 0 && units != SQL_NTS) return;
  const size_t n = units == SQL_NTS ? local_wcslen(w) : static_cast<size_t>(units);
  // An unpaired surrogate is replaced by U+FFFD (the driver's rule for text
  // that is not what it should be, base/text.h); the caller warns.
  std::vector<SQLWCHAR> fixed;
  // The text is copied only from the first surrogate found; if all are paired, the application's
  // own buffer is converted. One pass repairs the whole copy, hence the break.
  for (size_t i = 0; i < n; ++i) {
    if (w[i] < 0xD800 || w[i] > 0xDFFF) continue;
    fixed.assign(w, w + n);
    const size_t at = replace_unpaired_surrogates(fixed.data(), n);
    if (at == SIZE_MAX) {
      fixed.clear();
    } else {
      replaced_at_ = at * sizeof(SQLWCHAR);
      w = fixed.data();
    }
    break;
  }
  // The first call measures, the second writes.
  utf8_.resize(utf16_to_utf8(w, n, nullptr, 0));
  utf16_to_utf8(w, n, utf8_.data(), utf8_.size());
  length_ = static_cast<SQLLEN>(utf8_.size());
}

SQLSMALLINT wide_arg::length_s() const {
  // SQL_NTS works because the string ends with a 0 byte.
  if (length_ > SHRT_MAX) return SQL_NTS;
  // A cast would turn -65539 into -3, which is SQL_NTS.
  if (length_ < SHRT_MIN) return SHRT_MIN;
  return static_cast<SQLSMALLINT>(length_);
}

SQLINTEGER wide_arg::length_l() const {
  if (length_ > INT_MAX) return SQL_NTS;
  if (length_ < INT_MIN) return INT_MIN;
  return static_cast<SQLINTEGER>(length_);
}
