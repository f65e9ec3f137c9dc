// Shared text routines: UTF-8 <-> UTF-16 conversion, wide-text length,
// NUL-termination of counted texts and the one copy rule for text outputs.
//
// Internally every text is NUL-terminated UTF-8; the wide API speaks UTF-16
// in SQLWCHAR units. Every character survives both directions: a surrogate
// pair is one 4-byte UTF-8 sequence and a 4-byte sequence is one pair.
// Invalid input is accepted leniently and never read or written out of
// bounds:
//   - UTF-8 in: a byte that does not start a well-formed sequence (stray
//     continuation byte, bad or missing continuation, overlong form, lead
//     byte 0xF5..0xFF, a sequence cut by the end of the input) decodes to a
//     unit of its own value and decoding resumes at the next byte. A 3-byte
//     encoding of a surrogate decodes to that surrogate unit.
//   - UTF-16 in: an unpaired surrogate encodes to its 3-byte form.
// With these rules any UTF-16 input survives UTF-16 -> UTF-8 -> UTF-16
// unchanged, and well-formed UTF-8 survives UTF-8 -> UTF-16 -> UTF-8.
//
// Outputs that must be cut end on a character boundary: a wide output never
// ends on the first half of a surrogate pair and a narrow output never ends
// inside a multi-byte sequence.
//
// Heap results are allocated with malloc; callers release them with free().
// All routines work on their arguments only and are safe from any thread.
#pragma once

#include "base/common.h"

#include <string_view>

// ---- exported C routines -------------------------------------------------

// Encodes `units` UTF-16 units of `w` as UTF-8 into `out`. A negative count
// (SQL_NTS, -1) means the text up to and including its 0 unit. Only whole
// characters are written, and only while they fit in `outsize` bytes (a null
// `out` or `outsize` <= 0 writes nothing); no NUL is added beyond the units
// given. Returns the number of bytes the whole conversion needs (saturated
// at INT_MAX); 0 for a null `w`. Code page, flags and the last two arguments
// are ignored.
STVN_EXPORT int WideCharToMultiByte(unsigned int codepage, unsigned long flags,
                                    const SQLWCHAR *w, int units, char *out, int outsize,
                                    const char *unused1, int *unused2);

// Decodes `bytes` bytes of UTF-8 `s` into UTF-16. A negative count (SQL_NTS,
// -1) means the text plus its NUL, so the terminator is converted too. With a
// null `out` nothing is written and the result is the number of units the
// whole text decodes to; otherwise whole characters are written while they
// fit in `outsize` units and the result is the number of units written
// (0 when `outsize` <= 0). A null `s` gives 0. Code page and flags are ignored.
STVN_EXPORT int MultiByteToWideChar(unsigned int codepage, unsigned long flags,
                                    const char *s, int bytes, SQLWCHAR *out, int outsize);

// Converts a wide text argument to a new NUL-terminated UTF-8 text (free()).
// `*len` gives the length in units, SQL_NTS for up to the 0 unit; a null
// `len` means SQL_NTS. On success `*len` (if given) becomes the UTF-8 byte
// count, or SQL_NTS when that count does not fit the length type (the result
// is NUL-terminated either way). A null `w` with length 0 gives an empty
// text; a null `w` with any other length, a negative length other than
// SQL_NTS, or a failed allocation gives null and leaves `*len` unchanged.
STVN_EXPORT char *to_utf_string_s(const SQLWCHAR *w, SQLSMALLINT *len);
STVN_EXPORT char *to_utf_string_l(const SQLWCHAR *w, SQLINTEGER *len);

// Converts the UTF-8 text `s` (null counts as empty) into the wide buffer
// `out` of `buflen` SQLWCHAR units with a terminating 0 unit. Callers whose
// ODBC buffer length counts bytes pass bytes / sizeof(SQLWCHAR).
// `*outlen` (if given) receives the units of the whole text without the
// terminator (0 for an empty text), saturated at the type's maximum. When
// the text with its terminator does not fit, as many whole characters as fit
// in buflen - 1 units and a 0 unit are written (nothing when buflen <= 0)
// and the result is SQL_SUCCESS_WITH_INFO if `rc` was SQL_SUCCESS; any other
// `rc` is returned unchanged. So an empty text gives a 0 unit and `rc` when
// buflen > 0, and counts as cut when buflen <= 0, as in the narrow copy
// rule. A null `out` writes nothing and is no truncation.
STVN_EXPORT SQLRETURN from_utf_string_s(const char *s, SQLWCHAR *out, SQLSMALLINT buflen,
                                        SQLSMALLINT *outlen, SQLRETURN rc);
STVN_EXPORT SQLRETURN from_utf_string_l(const char *s, SQLWCHAR *out, SQLINTEGER buflen,
                                        SQLINTEGER *outlen, SQLRETURN rc);

// Number of units before the first 0 unit; 0 for null.
STVN_EXPORT size_t local_wcslen(const SQLWCHAR *w);

// NUL-terminated form of a counted text. SQL_NTS returns `text` itself; a
// null text or another negative length returns null; a length >= 0 returns
// a new copy (free()) of exactly `len` bytes plus a NUL, or null when the
// allocation fails. The caller frees the result only when it differs from
// `text`, and never writes through it when it is `text`.
STVN_EXPORT char *xtoSQLNTS(const char *text, SQLINTEGER len);

// Like xtoSQLNTS, with every backslash removed (the catalog calls drop the
// search-pattern escape this way). SQL_NTS on a text without a backslash
// returns `text` itself; SQL_NTS on a text holding one, or any length >= 0,
// returns a new copy without backslashes. Null text, a negative length other
// than SQL_NTS, or a failed allocation: null.
STVN_EXPORT char *xtoSQLNTS_us(const char *text, SQLINTEGER len);

// The copy rule for every narrow text output to an application buffer. A
// null `text` counts as "". `*outlen` (if given) receives the full byte
// length of the text (saturated at the type's maximum). With a null `out`,
// or when the text is shorter than `buflen`, the text is copied whole with
// its NUL (if `out`) and the result is 0. Otherwise the result is 1 (the
// caller reports the cut) and, when buflen > 0, the text is cut as
// copy_fixed cuts it; buflen <= 0 writes nothing.
STVN_EXPORT int copy_str_buffer(char *out, SQLSMALLINT buflen, SQLSMALLINT *outlen, const char *text);
STVN_EXPORT int copy_str_buffer_int(char *out, SQLINTEGER buflen, SQLINTEGER *outlen, const char *text);

// Appends `text` with its NUL at `end` (or at the NUL of `dest` when `end`
// is null) and returns the new end, the address of the new NUL, so repeated
// appends need no rescans. The caller guarantees the room. A null `dest` or
// `text` returns null and writes nothing.
STVN_EXPORT char *fast_strcat(char *dest, const char *text, char *end);

// ---- C++ helpers for driver code (not exported) --------------------------

// Size-typed converters behind the exported ones, for callers that hold
// size_t lengths (JNI strings, cached column values).
//
// utf16_to_utf8: encodes `units` units; writes whole characters while they
// fit in `cap` bytes (`out` may be null); returns the bytes the whole
// conversion needs; `*written` (if given) receives the bytes written.
size_t utf16_to_utf8(const SQLWCHAR *w, size_t units, char *out, size_t cap, size_t *written = nullptr);

// utf8_to_utf16: decodes `bytes` bytes; writes whole characters while they
// fit in `cap` units (`out` may be null); returns the units the whole text
// decodes to; `*written` (if given) receives the units written.
size_t utf8_to_utf16(const char *s, size_t bytes, SQLWCHAR *out, size_t cap, size_t *written = nullptr);

// The one boundary rule: the largest character boundary <= `limit` in the
// `len`-byte UTF-8 text `s` (`len` when len <= limit), using the decoding
// rules above. The whole text is given, so a character that starts before
// `limit` and ends after it is seen whole and left out.
size_t utf8_boundary(const char *s, size_t len, size_t limit);

// ---- text that is not what it should be ---------------------------------------
//
// One rule for every text an application hands the driver (SQL text,
// connection strings, character parameters, names): bytes of narrow text
// that begin no well-formed UTF-8 character are read as the Latin-1
// character of their value (so text of older applications that send
// Latin-1 keeps every character), and an unpaired surrogate of wide text is
// replaced by U+FFFD. Either way the call leaves a warning (01000) that
// names the byte where it happened; see post_text_warning (base/diag.h).

// The offset of the first byte that is not part of well-formed UTF-8 (no
// overlong forms, no surrogates, nothing above U+10FFFF, no sequence cut by
// the end), or SIZE_MAX when the text is well-formed.
size_t utf8_invalid_at(const char *s, size_t n);
// Replaces every unpaired surrogate of the `n` units by U+FFFD; the unit
// offset of the first one, or SIZE_MAX when there was none.
size_t replace_unpaired_surrogates(SQLWCHAR *w, size_t n);

// The one routine for a text going into a fixed-size buffer or field:
// copies `text` into `out` of `size` bytes, whole when it fits with its NUL,
// else the longest prefix of at most size - 1 bytes that ends on a character
// boundary (utf8_boundary), and always a NUL after what was copied. Nothing
// is written when `out` is null or `size` is 0. `*written` (if given)
// receives the bytes copied, without the NUL. Returns true when the text was
// cut (when not all of it was copied).
bool copy_fixed(char *out, size_t size, std::string_view text, size_t *written = nullptr);
