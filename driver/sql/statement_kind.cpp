/*
 * Finds a statement's first keyword and compares it with UPDATE and DELETE, leaving it to the
 * tokenizer to say where the dialect's comments end.
 */
#include "sql/statement_kind.h"

#include "sql/sql_tokens.h"

#include <cctype>
#include <cstddef>

namespace {

bool ident_char(unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80; }

// The offset of the first keyword: past blanks, -- and /* */ comments and
// opening parentheses.
size_t first_keyword(std::string_view t, sql_dialect d) {
  size_t i = 0;
  while (i < t.size()) {
    const unsigned char c = static_cast<unsigned char>(t[i]);
    if (std::isspace(c) || c == '(') {
      ++i;
      continue;
    }
    const sql_token q = sql_quoted_at(t, i, d);
    // Only comments are skipped: a quoted text stops the scan where it starts, so no keyword
    // inside it is matched.
    if (q.kind != sql_token_kind::comment) break;
    i = q.end;
  }
  return i;
}

// `at` may equal the text's size but not exceed it, or the unsigned subtraction wraps; `word` must
// be in capitals, as only the text is folded.
bool keyword_at(std::string_view t, size_t at, std::string_view word) {
  if (t.size() - at < word.size()) return false;
  for (size_t k = 0; k < word.size(); ++k)
    if (std::toupper(static_cast<unsigned char>(t[at + k])) != word[k]) return false;
  // The word must end here: "update t" matches UPDATE, "updated" does not.
  return at + word.size() == t.size() || !ident_char(static_cast<unsigned char>(t[at + word.size()]));
}

}  // namespace

bool changes_existing_rows(std::string_view text, sql_dialect dialect) {
  const size_t at = first_keyword(text, dialect);
  return keyword_at(text, at, "UPDATE") || keyword_at(text, at, "DELETE");
}
