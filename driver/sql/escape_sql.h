// Escape translation: the one walk the driver makes over an SQL text before a
// statement is prepared, and the core of SQLNativeSql.
//
// The walk counts the parameter markers, notices a procedure-call escape
// and, when the data-source options ask for it, removes the ODBC escape
// braces and keywords (STRIP_ESCAPE) and the double quotes of delimited
// identifiers (STRIP_QUOTE). The vendor-escape form
// --(*vendor(V),product(P) ... *)-- is always removed. Every other byte
// (blanks, tabs and newlines included) is written as it stands: a text
// without escapes comes out byte for byte.
//
// Quoted texts and comments, as the connection's dialect reads them (see
// sql_tokens.h: '...', "...", -- and /* */ everywhere, PostgreSQL's
// $tag$...$tag$ and E'...', MySQL's backslash escapes and backticks, ...),
// pass through byte for byte: no marker is counted and nothing is
// translated inside them. Bytes above 127 are never dropped or changed
// outside the skipped vendor prefix, so UTF-8 text passes through intact.
//
// Each input byte yields at most one output byte, so the output is never
// longer than the input. The walk reads only the `len` bytes it is given
// (no NUL is needed) and keeps all of its state in the call.
#pragma once

#include "base/common.h"
#include "sql/sql_tokens.h"

#include <string>
#include <string_view>

struct dbc_handle;

// The data-source options the walk obeys.
struct sql_options {
  // STRIP_QUOTE: drop the double quotes of delimited identifiers. It drops
  // every double quote outside other quoted texts and comments, also where
  // the dialect reads "..." as a string (MySQL): the option exists for
  // databases that take no double-quoted identifiers.
  bool strip_quote = false;
  bool strip_escape = false;  // STRIP_ESCAPE: drop escape braces and their keywords
  sql_dialect dialect = sql_dialect::standard;  // how quoted texts and comments are read
};

// The options held by a connection, and the dialect of its database (none,
// and the standard dialect, for a null connection).
sql_options sql_options_of(const dbc_handle *dbc);
// The dialect alone.
sql_dialect sql_dialect_of(const dbc_handle *dbc);

// Translates `len` bytes of `text` into `out`, writing at most `capacity`
// bytes followed by a NUL (`out` must hold capacity + 1 bytes); an output
// that reaches the capacity is cut there. Returns the number of bytes
// written. `*markers` (if given) receives the number of parameter markers,
// `*is_call` (if given) 1 when the text holds a procedure-call escape and 0
// otherwise. A capacity of `len` always holds the whole translation.
size_t driver_parse_sql(const char *text, size_t len, char *out, size_t capacity,
                        const sql_options &options, size_t *markers = nullptr,
                        int *is_call = nullptr);

// The same walk returning the whole translation: what SQLNativeSql answers.
std::string translate_sql(std::string_view text, const sql_options &options,
                          size_t *markers = nullptr, int *is_call = nullptr);

// Removes every occurrence of `c` from the NUL-terminated `text` in place;
// returns 0. A null text or a NUL character changes nothing.
STVN_EXPORT int remove_char(char *text, char c);
