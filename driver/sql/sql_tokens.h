// The SQL tokenizer every reader of SQL text in the driver uses: escape
// translation and marker counting (escape_sql), the no-rows rewrite
// (no_rows), the statement's kind (statement_kind) and the row path's
// locking test. It knows where quoted texts and comments begin and end in
// the dialect of the connection's database, so that a marker, a brace or a
// clause word inside one is never taken for SQL.
//
// What every dialect reads:
//   '...'  a string, a doubled '' inside;
//   "..."  a delimited identifier, a doubled "" inside;
//   -- to the end of the line, and /* ... */, as comments.
// What the dialects add, chosen per connection from the database product
// name JDBC reports (DatabaseMetaData.getDatabaseProductName):
//   PostgreSQL  $tag$...$tag$ (the tag empty or an identifier that does not
//               start with a digit; a $ right after an identifier character
//               belongs to the identifier, and $1 is a positional
//               parameter); E'...' with backslash escapes; block comments
//               nest. Plain '...' has no backslash escapes: that is what
//               standard_conforming_strings=on (the server default since
//               9.1) means, and what the JDBC driver itself assumes unless
//               the server says otherwise.
//   MySQL, MariaDB
//               '...' and "..." are strings in which a backslash escapes the
//               next byte (the server's default sql_mode: neither
//               NO_BACKSLASH_ESCAPES nor ANSI_QUOTES); `...` is an
//               identifier; # starts a line comment, and -- starts one only
//               when a blank or control character follows.
//   H2          $$...$$ is a string; // starts a line comment as -- does.
//   SQLite      `...` and [...] are identifiers.
//   Anything else (HSQLDB, Derby, unknown products) reads the standard
//   forms only, which is also the safe reading when the product is unknown:
//   no byte is treated specially that the standard does not name.
//
// A quoted text or comment left open runs to the end of the text. Line
// comments end before their newline.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

enum class sql_dialect : uint8_t { standard, postgresql, mysql, h2, sqlite };

// The dialect of a database from its product name (any case); standard for
// a null, empty or unknown name.
sql_dialect sql_dialect_of_product(const char *product_name);

enum class sql_token_kind : uint8_t {
  word,        // a letter (or a byte above 127), then letters, digits, _ (and $ where the dialect allows)
  number,      // a digit and the word characters that follow it
  string,      // a quoted string in any of the dialect's forms
  identifier,  // a delimited identifier
  comment,     // a line or block comment
  other,       // any other single byte (blanks included)
};

struct sql_token {
  sql_token_kind kind;
  size_t end;  // one past the token's last byte
};

// Whether a quoted text or comment starts at `at`: its end and kind, or
// end == at when none does. Reads only the bytes of `text`.
sql_token sql_quoted_at(std::string_view text, size_t at, sql_dialect dialect);

// The token that starts at `at` (which must be inside the text).
sql_token sql_token_at(std::string_view text, size_t at, sql_dialect dialect);

// Whether the byte continues a word in the dialect.
bool sql_word_char(unsigned char c, sql_dialect dialect);

// Whether the byte can start a quoted text or comment in some dialect: a
// cheap first test before sql_quoted_at.
inline bool sql_may_open_quote(unsigned char c) {
  switch (c) {
    case '\'': case '"': case '`': case '[': case '-': case '/': case '#': case '$': case 'E': case 'e':
      return true;
    default:
      return false;
  }
}

// True for a query that locks its rows for positioned changes: the words
// FOR UPDATE outside quoted texts, with only blanks or comments between.
bool sql_locks_rows(std::string_view text, sql_dialect dialect);
