// The no-rows rewrite and its scanner (see no_rows.h).
#include "sql/no_rows.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <strings.h>

namespace {

// Makes a SELECT return no rows by editing it in place. yylex reads tokens from the private copy
// in lex_buffer and writes its edits into the caller's text; these keep each token's length, so
// st.cursor and the copy's read position stay at the same offset. no_rows_rewrite sets up the
// state, runs yylex once, then writes the false condition at the cut or, when no clause was found,
// at st.tail. The buffer must be set up before the scan and shut down after it.
enum token_kind { T_OTHER, T_WORD, T_BLANKS, T_COMMENT, T_OPEN, T_CLOSE, T_SEMICOLON };

// The blanks a token takes after it; carriage returns are tokens of their own.
bool is_trailing_blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n'; }

bool word_is(std::string_view w, const char *name) {
  return w.size() == strlen(name) && strncasecmp(w.data(), name, w.size()) == 0;
}

// The current token without its trailing blanks.
std::string_view current_word(const lex_state &st) {
  std::string_view w(st.yytext ? st.yytext : "", st.yytext ? st.yyleng : 0);
  while (!w.empty() && is_trailing_blank(static_cast<unsigned char>(w.back()))) w.remove_suffix(1);
  return w;
}

// An escape opener "{ INTERVAL" at `i`: returns its end, or 0.
size_t interval_opener_end(const std::string &s, size_t i) {
  ++i;
  while (i < s.size() && is_trailing_blank(static_cast<unsigned char>(s[i]))) ++i;
  if (s.size() - i >= 8 && strncasecmp(s.data() + i, "INTERVAL", 8) == 0) return i + 8;
  return 0;
}

// One token of the normal start condition at `i` (without trailing blanks).
size_t normal_token(lex_state &st, const std::string &s, size_t i, token_kind &kind) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  const sql_token t = sql_token_at(s, i, st.dialect);
  kind = T_OTHER;
  switch (t.kind) {
    case sql_token_kind::word:
      kind = T_WORD;
      return t.end;
    case sql_token_kind::comment:
      kind = T_COMMENT;
      return t.end;
    case sql_token_kind::number:  // numbers, exponents and 0x forms
    case sql_token_kind::string:
    case sql_token_kind::identifier:
      return t.end;
    case sql_token_kind::other:
      break;
  }
  if (c == '(') {
    kind = T_OPEN;
  } else if (c == ')') {
    kind = T_CLOSE;
  } else if (c == ';') {
    kind = T_SEMICOLON;
  } else if (is_trailing_blank(c)) {
    kind = T_BLANKS;
  } else if (c == '{') {
    if (size_t e = interval_opener_end(s, i)) {
      // From here yylex takes single bytes until the quoted literal closes or, before a literal
      // opens, a closing brace comes. Words and parentheses among those bytes change neither the
      // depth nor the clause flags.
      st.start = LEX_INTERVAL;
      return e;
    }
  }
  return t.end;
}

}  // namespace

lex_buffer *lex_setup_string(lex_state &st, char *text, size_t len, sql_dialect dialect) {
  auto buffer = std::make_unique<lex_buffer>();
  buffer->text.assign(text ? text : "", text ? len : 0);
  // Clears depth, flags and cursor of an earlier scan. The dialect, text and buffer have to be set
  // after it, or the reset would lose them.
  st = lex_state{};
  st.dialect = dialect;
  st.pstr = text;
  st.buffer = buffer.release();
  return st.buffer;
}

void lex_shutdown(lex_state &st, lex_buffer *buffer) {
  if (st.buffer == buffer) {
    st.buffer = nullptr;
    // yytext points into the copy that is about to be deleted.
    st.yytext = nullptr;
    st.yyleng = 0;
  }
  delete buffer;
}

void eat(lex_state &st, std::string_view token) {
  if (st.in_count) memset(st.pstr + st.cursor, ' ', token.size());
  st.cursor += token.size();
}

void blank(lex_state &st, std::string_view token, const char *replacement) {
  size_t r = std::min(strlen(replacement), token.size());
  memcpy(st.pstr + st.cursor, replacement, r);
  memset(st.pstr + st.cursor + r, ' ', token.size() - r);
  st.cursor += token.size();
}

int check_for_agg_function(const lex_state &st) {
  std::string_view w = current_word(st);
  if (word_is(w, "COUNT")) return AGG_COUNT;
  for (const char *name : {"AVG", "SUM", "MIN", "MAX"})
    if (word_is(w, name)) return AGG_OTHER;
  return AGG_NONE;
}

int check_for_where_or_order(const lex_state &st) {
  std::string_view w = current_word(st);
  for (const char *name : {"WHERE", "GROUP", "ORDER", "FOR"})
    if (word_is(w, name)) return 1;
  // Clauses that only end the outer query once its FROM has been seen.
  for (const char *name : {"LIMIT", "OFFSET", "FETCH", "UNION", "INTERSECT", "EXCEPT"})
    if (word_is(w, name)) return 2;
  return 0;
}

int yylex(lex_state &st) {
  lex_buffer *b = st.buffer;
  if (!b) return LEX_END;
  const std::string &s = b->text;
  const size_t n = s.size();
  while (b->pos < n) {
    const size_t start = b->pos;
    token_kind kind = T_OTHER;
    size_t end = start + 1;
    if (st.start == LEX_NORMAL) {
      end = normal_token(st, s, start, kind);
      while (end < n && is_trailing_blank(static_cast<unsigned char>(s[end]))) ++end;
    } else if (s[start] == '\'') {
      st.start = st.start == LEX_INTERVAL ? LEX_INTERVAL_LITERAL : LEX_NORMAL;
    } else if (s[start] == '}' && st.start == LEX_INTERVAL) {
      st.start = LEX_NORMAL;  // an interval escape without its literal ends with its brace
    }
    st.yytext = s.data() + start;
    st.yyleng = end - start;
    const std::string_view token(st.yytext, st.yyleng);
    b->pos = end;

    switch (kind) {
      case T_WORD: {
        int agg = check_for_agg_function(st);
        // An aggregate call (the name followed by its argument) in the select list.
        if (agg != AGG_NONE && !st.after_from && !st.in_count && end < n && s[end] == '(') {
          // COUNT(*) becomes "(1", five blanks and ")": the name gives "(1" and three blanks, then
          // eat blanks the original "(" and "*". AVG(x) becomes three blanks and "(x)". The end
          // offset lies past trailing blanks, so COUNT (*) matches too, while a column named count
          // does not.
          blank(st, token, agg == AGG_COUNT ? "(1" : "");
          if (agg == AGG_COUNT) {
            st.in_count = 1;
            // The depth outside the argument's own parenthesis, so COUNT((a)) ends at its outer
            // close, where pcount is count_depth + 1.
            st.count_depth = st.pcount;
          }
          st.tail = st.cursor;
          continue;
        }
        if (word_is(current_word(st), "FROM")) st.after_from = 1;
        int clause = check_for_where_or_order(st);
        // The depth test keeps a WHERE inside a subquery from cutting the outer query.
        if (st.pcount <= 0 && (clause == 1 || (clause == 2 && st.after_from))) {
          b->pos = start;  // the cut falls before the word
          return LEX_CUT;
        }
        break;
      }
      case T_OPEN:
        ++st.pcount;
        break;
      case T_CLOSE:
        // Cleared before eat runs, so the closing parenthesis survives and pairs with the one in
        // "(1".
        if (st.in_count && st.pcount == st.count_depth + 1) st.in_count = 0;
        --st.pcount;
        break;
      default:
        break;
    }
    eat(st, token);
    // Leaving comments and semicolons out of tail lets the condition overwrite a final "-- note"
    // or ";" instead of landing behind it, where it would be commented out or follow the end of
    // the statement.
    if (kind != T_BLANKS && kind != T_COMMENT && kind != T_SEMICOLON) st.tail = st.cursor;
  }
  return LEX_END;
}

ptrdiff_t no_rows_rewrite(char *text, size_t len, sql_dialect dialect) {
  if (!text || len < 6 || strncasecmp(text, "SELECT", 6) != 0) return -1;
  lex_state st;
  // Owned here until lex_shutdown takes it. A failed allocation throws before a byte of the text
  // changes, which tweak_sql relies on.
  std::unique_ptr<lex_buffer> buffer(lex_setup_string(st, text, len, dialect));
  size_t at = yylex(st) == LEX_CUT ? st.cursor : st.tail;
  lex_shutdown(st, buffer.release());
  // The offset is at most len, so the 11 bytes fit in len + NO_ROWS_ROOM. The NUL is copied but
  // not counted: "SELECT a FROM t;" gives offset 15 and length 25.
  memcpy(text + at, " WHERE 1=0", NO_ROWS_ROOM);
  return static_cast<ptrdiff_t>(at + NO_ROWS_ROOM - 1);
}

int no_rows_rewrite(std::string &sql, sql_dialect dialect) {
  const size_t len = sql.size();
  sql.resize(len + NO_ROWS_ROOM);
  ptrdiff_t n = no_rows_rewrite(sql.data(), len, dialect);
  sql.resize(n < 0 ? len : static_cast<size_t>(n));
  return n < 0 ? -1 : 0;
}

int tweak_sql(char *text) {
  if (!text) return -1;
  try {
    return no_rows_rewrite(text, strlen(text)) < 0 ? -1 : 0;
  } catch (...) {
    return -1;  // no memory for the scanner's copy: the text is left as it was
  }
}
