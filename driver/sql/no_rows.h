// The no-rows rewrite: turns a SELECT into a query that returns the same
// columns and no rows, so a statement can be described before it runs.
//
// A hand-written scanner splits the text into tokens; the text is cut at
// its outer WHERE, GROUP, ORDER or FOR clause (or, after the outer FROM, at
// LIMIT, OFFSET, FETCH, UNION, INTERSECT or EXCEPT) and " WHERE 1=0" is
// appended. Aggregates in the select list lose their function name so that
// no grouping is needed: COUNT(...) becomes "(1" and blanks up to its
// closing parenthesis, AVG/SUM/MIN/MAX(x) become a parenthesised (x).
// Literals, delimited identifiers and comments, as the dialect reads them
// (sql_tokens.h), are single tokens, so words inside them are never taken
// for clauses.
//
// All scanner state lives in a lex_state the caller owns: rewrites on
// different threads never share anything.
#pragma once

#include "base/common.h"
#include "sql/sql_tokens.h"

#include <string>
#include <string_view>

// Bytes a rewrite may add beyond the end of the text: " WHERE 1=0" and a NUL.
inline constexpr size_t NO_ROWS_ROOM = 11;

// The scanner's private copy of the text and its read position.
struct lex_buffer {
  std::string text;
  size_t pos = 0;
};

enum lex_start : int { LEX_NORMAL, LEX_INTERVAL, LEX_INTERVAL_LITERAL };

struct lex_state {
  char *pstr = nullptr;   // the text being rewritten, changed in place
  size_t cursor = 0;      // offset in pstr of the next token
  int in_count = 0;       // inside a COUNT argument that is being blanked
  int count_depth = 0;    // parenthesis depth at which that COUNT stands
  int pcount = 0;         // parenthesis depth
  int after_from = 0;     // a FROM has been seen
  size_t tail = 0;        // end of the last token that is not a blank, comment or ';'
  int start = LEX_NORMAL; // start condition
  sql_dialect dialect = sql_dialect::standard;
  lex_buffer *buffer = nullptr;
  const char *yytext = nullptr;  // the current token, with its trailing blanks
  size_t yyleng = 0;
};

// Resets the state for a rewrite of the `len` bytes at `text` and gives the
// scanner a copy of them. Returns the new scanner buffer (release it with
// lex_shutdown); throws std::bad_alloc when no copy can be made.
lex_buffer *lex_setup_string(lex_state &st, char *text, size_t len,
                             sql_dialect dialect = sql_dialect::standard);
// Releases a scanner buffer, and forgets it if it is the current one.
void lex_shutdown(lex_state &st, lex_buffer *buffer);

enum : int { LEX_END = 0, LEX_CUT = 2 };
// Scans the current buffer: LEX_CUT with st.cursor at the start of the word
// where the text is to be cut, LEX_END at the end of the text.
int yylex(lex_state &st);

// The two token actions. eat advances the cursor over the token, writing
// blanks over it in pstr while a COUNT argument is being blanked. blank
// writes `replacement` over the token, padded with blanks to the token's
// length (a longer replacement is cut), and advances the cursor.
void eat(lex_state &st, std::string_view token);
void blank(lex_state &st, std::string_view token, const char *replacement);

enum : int { AGG_NONE = 0, AGG_COUNT = 1, AGG_OTHER = 2 };
// The word tests on the current token without its trailing blanks: which
// aggregate name it is, and whether it is a word that ends the scan.
int check_for_agg_function(const lex_state &st);
int check_for_where_or_order(const lex_state &st);

// Rewrites the `len` bytes at `text` in place; the buffer must hold
// len + NO_ROWS_ROOM bytes. Returns the new length (the text is then
// NUL-terminated), or -1 without touching the text when it is shorter than
// six bytes or does not begin with SELECT (any case, no leading blanks).
ptrdiff_t no_rows_rewrite(char *text, size_t len, sql_dialect dialect = sql_dialect::standard);
// The same on a string, which grows as needed. Returns 0, or -1 as above.
int no_rows_rewrite(std::string &sql, sql_dialect dialect = sql_dialect::standard);

// The C entry used by the setup library: the NUL-terminated `text` must have
// room for NO_ROWS_ROOM bytes beyond its length. Returns 0 or -1 as above.
STVN_EXPORT int tweak_sql(char *text);
