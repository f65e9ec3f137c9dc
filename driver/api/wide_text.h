// What every wide entry point shares: its text arguments in UTF-8 and its
// text outputs in UTF-16.
//
// Outputs follow one rule, in the units the entry point counts (characters
// for names, messages and statement texts; bytes where the buffer is a
// SQLPOINTER: attribute, descriptor field, column attribute, information
// and diagnostic field texts). The length output always gets the full
// length of the text in those units; a null buffer receives nothing and is
// no truncation; a text that does not fit with its 0 unit is cut on a
// character boundary (never between the halves of a surrogate pair), ends
// with a 0 unit when there is room for one, and gives SQL_SUCCESS_WITH_INFO
// with 01004. A zero-length buffer receives nothing and counts as cut.
#pragma once

#include "api/workers.h"

#include <string>

// Text writers for the workers (see api/workers.h). The *_chars writers
// count `buflen` and `*outlen` in SQLWCHAR units, the *_bytes writers in
// bytes (an odd byte count loses its last byte). A negative `buflen` with a
// buffer gives HY090.
SQLRETURN wide_chars_s(void *handle, const char *utf8, SQLPOINTER out, SQLSMALLINT buflen, SQLSMALLINT *outlen);
SQLRETURN wide_bytes_s(void *handle, const char *utf8, SQLPOINTER out, SQLSMALLINT buflen, SQLSMALLINT *outlen);
SQLRETURN wide_chars_l(void *handle, const char *utf8, SQLPOINTER out, SQLINTEGER buflen, SQLINTEGER *outlen);
SQLRETURN wide_bytes_l(void *handle, const char *utf8, SQLPOINTER out, SQLINTEGER buflen, SQLINTEGER *outlen);

// A wide text argument as UTF-8, with the length to hand to the narrow
// worker. A null text stays null with its length as given, and so does a
// negative length other than SQL_NTS (over a non-null, empty text), so the
// worker refuses or ignores it exactly as it does a narrow one. Otherwise
// the length is the UTF-8 byte count (SQL_NTS where that does not fit a
// 16-bit length). `units` counts SQLWCHAR units or is SQL_NTS.
class wide_arg {
 public:
  wide_arg(const SQLWCHAR *w, SQLLEN units);
  SQLCHAR *text() { return null_ ? nullptr : reinterpret_cast<SQLCHAR *>(utf8_.data()); }
  const char *c_str() const { return null_ ? nullptr : utf8_.c_str(); }
  SQLSMALLINT length_s() const;
  SQLINTEGER length_l() const;
  const std::string &utf8() const { return utf8_; }
  // The byte offset of the first unpaired surrogate, replaced by U+FFFD
  // in the text; SIZE_MAX when there was none.
  size_t replaced_at() const { return replaced_at_; }

 private:
  std::string utf8_;
  SQLLEN length_;
  bool null_ = false;
  size_t replaced_at_ = SIZE_MAX;
};
