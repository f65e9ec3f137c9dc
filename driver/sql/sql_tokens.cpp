// The SQL tokenizer (see sql_tokens.h).
#include "sql/sql_tokens.h"

#include <cstring>
#include <strings.h>

namespace {

// Splits SQL text into tokens by the quoting and comment rules of one dialect, keeping no state
// between calls. sql_token_at first lets sql_quoted_at try for a quoted text or comment, whose end
// a helper finds, and otherwise takes a word, a number or a single byte. Ends are offsets just
// past the token, and an unterminated quote or comment runs to the end of the text. The caller
// passes an offset inside the text and goes on from the returned end, as sql_locks_rows does.
bool is_letter(unsigned char c) { return ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c >= 0x80; }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_blank_or_control(unsigned char c) { return c <= ' ' || c == 0x7f; }

// End of a text quoted by `q` from `at` (the opening quote): a doubled
// quote stays inside; with `backslash`, a backslash takes the next byte.
size_t quoted_end(std::string_view t, size_t at, char q, bool backslash) {
  // Starts past the opening quote. 'it''s' returns 7, because the quotes at 3 and 4 are stepped
  // over as a pair; 'a\'b' returns 6 with backslash set and 4 without.
  size_t i = at + 1;
  const size_t n = t.size();
  while (i < n) {
    const char c = t[i++];
    if (backslash && c == '\\') {
      if (i < n) ++i;
    } else if (c == q) {
      if (i < n && t[i] == q)
        ++i;
      else
        return i;
    }
  }
  return n;
}

// [...] of SQLite: no escape inside.
size_t bracket_end(std::string_view t, size_t at) {
  size_t close = t.find(']', at + 1);
  return close == std::string_view::npos ? t.size() : close + 1;
}

size_t line_end(std::string_view t, size_t at) {
  const void *nl = memchr(t.data() + at, '\n', t.size() - at);
  return nl ? static_cast<size_t>(static_cast<const char *>(nl) - t.data()) : t.size();
}

size_t block_end(std::string_view t, size_t at, bool nested) {
  const size_t n = t.size();
  size_t i = at + 2;
  if (!nested) {
    size_t close = t.find("*/", i);
    return close == std::string_view::npos ? n : close + 2;
  }
  int depth = 1;
  while (i < n) {
    if (t[i] == '*' && i + 1 < n && t[i + 1] == '/') {
      i += 2;
      if (--depth == 0) return i;
    } else if (t[i] == '/' && i + 1 < n && t[i + 1] == '*') {
      i += 2;
      ++depth;
    } else {
      ++i;
    }
  }
  return n;
}

// $tag$...$tag$ from `at`, or `at` when no dollar quote opens there. The tag
// is empty or an identifier not starting with a digit; `tagged` false
// allows only the empty tag.
size_t dollar_end(std::string_view t, size_t at, bool tagged) {
  const size_t n = t.size();
  size_t i = at + 1;
  if (tagged && i < n && !is_digit(static_cast<unsigned char>(t[i]))) {
    while (i < n && (is_letter(static_cast<unsigned char>(t[i])) || is_digit(static_cast<unsigned char>(t[i])) ||
                     t[i] == '_'))
      ++i;
  }
  if (i >= n || t[i] != '$') return at;
  // The delimiter holds both dollar signs, so "$a$x$$y$a$" closes only at the second "$a$". In
  // "$1" no "$" follows the empty tag, so no quote opens and the parameter stays plain text.
  const std::string_view delimiter = t.substr(at, i + 1 - at);
  size_t close = t.find(delimiter, i + 1);
  return close == std::string_view::npos ? n : close + delimiter.size();
}

// The escape walk steps byte by byte and can ask about the middle of a word. This test keeps the e
// of name'x' from being read as an E prefix, and the first "$" of a$b$ from opening a quote.
bool word_before(std::string_view t, size_t at, sql_dialect d) {
  return at > 0 && sql_word_char(static_cast<unsigned char>(t[at - 1]), d);
}

}  // namespace

sql_dialect sql_dialect_of_product(const char *name) {
  if (!name) return sql_dialect::standard;
  auto starts = [name](const char *prefix) { return strncasecmp(name, prefix, strlen(prefix)) == 0; };
  if (starts("PostgreSQL")) return sql_dialect::postgresql;
  if (starts("MySQL") || starts("MariaDB")) return sql_dialect::mysql;
  // Compared whole, unlike the prefixes around it, so a longer name that begins with H2 falls
  // through to standard.
  if (strcasecmp(name, "H2") == 0) return sql_dialect::h2;
  if (starts("SQLite")) return sql_dialect::sqlite;
  return sql_dialect::standard;
}

bool sql_word_char(unsigned char c, sql_dialect d) {
  return is_letter(c) || is_digit(c) || c == '_' || (c == '$' && (d == sql_dialect::postgresql || d == sql_dialect::mysql));
}

sql_token sql_quoted_at(std::string_view t, size_t at, sql_dialect d) {
  const size_t n = t.size();
  const unsigned char c = static_cast<unsigned char>(t[at]);
  const unsigned char next = at + 1 < n ? static_cast<unsigned char>(t[at + 1]) : 0;
  const bool mysql = d == sql_dialect::mysql;
  switch (c) {
    case '\'':
      return {sql_token_kind::string, quoted_end(t, at, '\'', mysql)};
    case '"':
      return mysql ? sql_token{sql_token_kind::string, quoted_end(t, at, '"', true)}
                   : sql_token{sql_token_kind::identifier, quoted_end(t, at, '"', false)};
    case '`':
      if (mysql || d == sql_dialect::sqlite) return {sql_token_kind::identifier, quoted_end(t, at, '`', false)};
      break;
    case '[':
      if (d == sql_dialect::sqlite) return {sql_token_kind::identifier, bracket_end(t, at)};
      break;
    case '-':
      // MySQL takes "--" as a comment only before a blank, a control byte or the end of the text,
      // so 5--1 stays arithmetic there; in the other dialects a comment starts after the 5.
      if (next == '-' && (!mysql || at + 2 >= n || is_blank_or_control(static_cast<unsigned char>(t[at + 2]))))
        return {sql_token_kind::comment, line_end(t, at)};
      break;
    case '#':
      if (mysql) return {sql_token_kind::comment, line_end(t, at)};
      break;
    case '/':
      if (next == '*') return {sql_token_kind::comment, block_end(t, at, d == sql_dialect::postgresql)};
      if (next == '/' && d == sql_dialect::h2) return {sql_token_kind::comment, line_end(t, at)};
      break;
    case '$':
      if ((d == sql_dialect::postgresql || d == sql_dialect::h2) && !word_before(t, at, d)) {
        size_t end = dollar_end(t, at, d == sql_dialect::postgresql);
        if (end != at) return {sql_token_kind::string, end};
      }
      break;
    case 'E':
    case 'e':
      if (d == sql_dialect::postgresql && next == '\'' && !word_before(t, at, d))
        return {sql_token_kind::string, quoted_end(t, at + 1, '\'', true)};
      break;
    default:
      break;
  }
  return {sql_token_kind::other, at};
}

sql_token sql_token_at(std::string_view t, size_t at, sql_dialect d) {
  const unsigned char c = static_cast<unsigned char>(t[at]);
  if (sql_may_open_quote(c)) {
    sql_token q = sql_quoted_at(t, at, d);
    if (q.end != at) return q;
  }
  const size_t n = t.size();
  size_t j = at + 1;
  if (is_letter(c) || is_digit(c)) {
    while (j < n && sql_word_char(static_cast<unsigned char>(t[j]), d)) ++j;
    // 0x1F and 1e5 are each one number token, so their letters never stand as words of their own;
    // 1.5 gives three tokens.
    return {is_digit(c) ? sql_token_kind::number : sql_token_kind::word, j};
  }
  return {sql_token_kind::other, j};
}

bool sql_locks_rows(std::string_view t, sql_dialect d) {
  // Whether the last word seen (with only blanks and comments after it) is FOR.
  bool after_for = false;
  for (size_t i = 0; i < t.size();) {
    const sql_token tok = sql_token_at(t, i, d);
    const std::string_view text = t.substr(i, tok.end - i);
    i = tok.end;
    if (tok.kind == sql_token_kind::comment) continue;
    if (tok.kind == sql_token_kind::other && is_blank_or_control(static_cast<unsigned char>(text[0]))) continue;
    if (tok.kind == sql_token_kind::word) {
      if (after_for && text.size() == 6 && strncasecmp(text.data(), "update", 6) == 0) return true;
      after_for = text.size() == 3 && strncasecmp(text.data(), "for", 3) == 0;
    } else {
      after_for = false;
    }
  }
  return false;
}
