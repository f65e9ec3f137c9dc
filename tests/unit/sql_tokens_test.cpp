// The SQL tokenizer and the dialects of the readers built on it: escape
// translation (markers counted only outside quotes and comments), the
// no-rows rewrite, the statement kind and the row-locking test.
//
// Inputs are copied into heap buffers of exactly their size, so a read past
// the text shows up under AddressSanitizer.
#include "sql/escape_sql.h"
#include "sql/no_rows.h"
#include "sql/sql_tokens.h"
#include "sql/statement_kind.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using D = sql_dialect;
using K = sql_token_kind;

// An exact-size copy of a text (no NUL after it).
struct exact {
  // Owns the copied bytes. view() points into them, so the object must outlive any view taken from
  // it.
  std::unique_ptr<char[]> bytes;
  size_t size;
  // An empty text still gets a one-byte allocation while size stays 0, so view() is then an empty
  // view with a non-null pointer.
  explicit exact(std::string_view s) : bytes(new char[s.size() ? s.size() : 1]), size(s.size()) {
    // copy() adds no terminator, so the bytes must be passed on with their size, never as a C
    // string.
    s.copy(bytes.get(), s.size());
  }
  std::string_view view() const { return {bytes.get(), size}; }
};

// The whole name has to match: "H2" gives h2 but "H2X" falls back to standard, as do unlisted
// products, the empty name and null. Letter case does not matter for PostgreSQL, and MariaDB
// shares the mysql dialect.
TEST(SqlDialect, FromTheProductName) {
  const struct {
    const char *name;
    D dialect;
  } cases[] = {
      {"PostgreSQL", D::postgresql}, {"postgresql", D::postgresql}, {"MySQL", D::mysql},
      {"MariaDB", D::mysql},         {"H2", D::h2},                 {"SQLite", D::sqlite},
      {"HSQL Database Engine", D::standard}, {"Apache Derby", D::standard},
      {"H2X", D::standard},          {"", D::standard},             {nullptr, D::standard},
  };
  // The null row is printed as the word "null" instead of streaming a null pointer into the
  // message.
  for (const auto &c : cases) EXPECT_EQ(sql_dialect_of_product(c.name), c.dialect) << (c.name ? c.name : "null");
}

// What starts at offset 0 of each text: the kind and length of the quoted
// text or comment, or length 0 when none starts there.
TEST(SqlTokens, QuotedTextsAndCommentsPerDialect) {
  const struct {
    D dialect;
    const char *text;
    K kind;
    size_t length;
  } cases[] = {
      // every dialect
      {D::standard, "'it''s' x", K::string, 7},
      {D::standard, "'a\\' x'", K::string, 4},  // no backslash escape in standard strings
      {D::standard, "\"a\"\"b\" x", K::identifier, 6},
      {D::standard, "-- c ? \n x", K::comment, 7},  // up to the newline
      {D::standard, "--x", K::comment, 3},
      {D::standard, "/* a /* b */ c */", K::comment, 12},
      {D::standard, "/* open", K::comment, 7},
      {D::standard, "'open", K::string, 5},
      {D::standard, "$$a$$", K::other, 0},
      {D::standard, "E'a\\'b'", K::other, 0},
      {D::standard, "`a`", K::other, 0},
      {D::standard, "#x", K::other, 0},
      {D::standard, "//x", K::other, 0},
      {D::standard, "[a]", K::other, 0},
      // PostgreSQL
      {D::postgresql, "$$a\n'b?$$ x", K::string, 9},
      {D::postgresql, "$fn$ $$ ? $fn$ x", K::string, 14},
      {D::postgresql, "$a_1$x$a_1$", K::string, 11},
      {D::postgresql, "$ab$ $a$ $ab", K::string, 12},  // unclosed: to the end
      {D::postgresql, "$1 + $2", K::other, 0},          // positional parameters
      {D::postgresql, "$1a$ x $1a$", K::other, 0},      // a tag does not start with a digit
      {D::postgresql, "$ x", K::other, 0},
      {D::postgresql, "E'a\\'b' x", K::string, 7},
      {D::postgresql, "e'a''b\\\\' x", K::string, 9},
      {D::postgresql, "'a\\' x", K::string, 4},
      {D::postgresql, "/* a /* b */ c */ x", K::comment, 17},
      {D::postgresql, "/* a /* b */ c", K::comment, 14},
      {D::postgresql, "/*/ */ x", K::comment, 6},
      // MySQL and MariaDB
      {D::mysql, "'a\\'b' x", K::string, 6},
      {D::mysql, "\"a\\\"b\" x", K::string, 6},
      {D::mysql, "'a''b' x", K::string, 6},
      {D::mysql, "`a``b` x", K::identifier, 6},
      {D::mysql, "# c\nx", K::comment, 3},
      {D::mysql, "-- c\nx", K::comment, 4},
      {D::mysql, "--\tc\nx", K::comment, 4},
      {D::mysql, "--", K::comment, 2},
      {D::mysql, "--1", K::other, 0},  // a - -1
      {D::mysql, "$$a$$", K::other, 0},
      // H2
      {D::h2, "$$a ? ' b$$ x", K::string, 11},
      {D::h2, "$a$ x $a$", K::other, 0},  // only the empty tag
      {D::h2, "// c\nx", K::comment, 4},
      {D::h2, "/* a /* b */ c */", K::comment, 12},
      // SQLite
      {D::sqlite, "[a ? b] x", K::identifier, 7},
      {D::sqlite, "`a?` x", K::identifier, 4},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.dialect) << ": " << c.text);
    exact e(c.text);
    const sql_token t = sql_quoted_at(e.view(), 0, c.dialect);
    // The scan starts at offset 0, so the end offset is also the length. When nothing quoted
    // starts there, the end equals the start.
    EXPECT_EQ(t.end, c.length);
    // Rows with length 0 carry K::other only to fill the column; their kind is not checked.
    if (c.length) EXPECT_EQ(t.kind, c.kind);
  }
}

// The result depends on the character before the offset as well as the one at it, so these calls
// pass the whole text and a position instead of a cut-off tail.
TEST(SqlTokens, DollarAndEscapeStringsNeedATokenStart) {
  // After an identifier character a $ continues the identifier, and E' is
  // the end of a word followed by a plain string.
  exact ident("foo$$ x $$");
  // Taken as a dollar quote, the $$ at 3 would run to the closing $$ and end at 10. An end of 3
  // means nothing starts here.
  EXPECT_EQ(sql_quoted_at(ident.view(), 3, D::postgresql).end, 3u);
  EXPECT_EQ(sql_token_at(ident.view(), 0, D::postgresql).end, 5u);  // foo$$ is one word
  exact word("nae'x\\' y");
  // The e at 2 ends the word nae. Read as an escape string, \' would not close it and it would run
  // to the end of the text, 9.
  EXPECT_EQ(sql_quoted_at(word.view(), 2, D::postgresql).end, 2u);
  EXPECT_EQ(sql_token_at(word.view(), 0, D::postgresql).end, 3u);
  // From the quote itself it is a plain string: the backslash is an ordinary character, so the
  // quote at 6 closes it and the end is 7.
  EXPECT_EQ(sql_quoted_at(word.view(), 3, D::postgresql).end, 7u);
  exact after("($$x$$)");
  // A parenthesis is not an identifier character, so the dollar quote may start right after it and
  // covers offsets 1 to 5.
  EXPECT_EQ(sql_quoted_at(after.view(), 1, D::postgresql).end, 6u);
}

TEST(SqlTokens, WordsAndNumbers) {
  exact e("abc_1 12e5 x");
  EXPECT_EQ(sql_token_at(e.view(), 0, D::standard).kind, K::word);
  EXPECT_EQ(sql_token_at(e.view(), 0, D::standard).end, 5u);
  // The exponent letter stays inside the number: 12e5 is one token over offsets 6 to 9, not a
  // number followed by a word.
  EXPECT_EQ(sql_token_at(e.view(), 6, D::standard).kind, K::number);
  EXPECT_EQ(sql_token_at(e.view(), 6, D::standard).end, 10u);
  // The space between the tokens comes back as a one-character token of kind other.
  EXPECT_EQ(sql_token_at(e.view(), 5, D::standard).kind, K::other);
  EXPECT_EQ(sql_token_at(e.view(), 5, D::standard).end, 6u);
}

// Markers are counted, and escapes translated, only outside the dialect's
// quoted texts and comments; everything else is written as it stands.
TEST(SqlTokens, EscapeTranslationPerDialect) {
  // Here quotes are kept and escapes translated; the strip-quote test below sets the two flags the
  // other way round.
  const sql_options se{false, true};
  const struct {
    D dialect;
    const char *in;
    const char *out;
    size_t markers;
  } cases[] = {
      {D::postgresql, "SELECT $$why?$$", "SELECT $$why?$$", 0},
      {D::postgresql, "SELECT $$a\nb$$, ?", "SELECT $$a\nb$$, ?", 1},
      {D::postgresql, "CREATE FUNCTION f() RETURNS int AS $body$\nBEGIN\n\tRETURN 1; -- {fn x}?\nEND\n$body$ LANGUAGE plpgsql",
       "CREATE FUNCTION f() RETURNS int AS $body$\nBEGIN\n\tRETURN 1; -- {fn x}?\nEND\n$body$ LANGUAGE plpgsql", 0},
      {D::postgresql, "SELECT E'it\\'s ?', ?", "SELECT E'it\\'s ?', ?", 1},
      {D::postgresql, "SELECT '\\', ?", "SELECT '\\', ?", 1},
      {D::postgresql, "SELECT /* /* ? */ ? */ ?, {fn UCASE(?)}", "SELECT /* /* ? */ ? */ ?, UCASE(?)", 2},
      {D::postgresql, "SELECT $1, a$b, ?", "SELECT $1, a$b, ?", 1},
      {D::standard, "SELECT $$why?$$", "SELECT $$why?$$", 1},
      {D::standard, "SELECT '\\', ?", "SELECT '\\', ?", 1},
      {D::standard, "SELECT /* /* ? */ ? */ ?", "SELECT /* /* ? */ ? */ ?", 2},
      {D::mysql, "SELECT 'it\\'s ?', \"\\\"?\", `a?`, ? # what?\n", "SELECT 'it\\'s ?', \"\\\"?\", `a?`, ? # what?\n", 1},
      {D::mysql, "SELECT a--?\n", "SELECT a--?\n", 1},
      {D::h2, "SELECT $$why? {fn x}$$, ? // ok?\n", "SELECT $$why? {fn x}$$, ? // ok?\n", 1},
      {D::sqlite, "SELECT [a?], `b?`, ?", "SELECT [a?], `b?`, ?", 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.dialect) << ": " << c.in);
    sql_options o = se;
    o.dialect = c.dialect;
    exact e(c.in);
    // The capacity passed below is e.size, without the spare cell. That is enough because no
    // expected output is longer than its input: {fn UCASE(?)} shrinks to UCASE(?).
    std::vector<char> out(e.size + 1);
    // No row expects 99, so a count that was never stored fails even where 0 markers are expected.
    size_t markers = 99;
    size_t n = driver_parse_sql(e.bytes.get(), e.size, out.data(), e.size, o, &markers);
    EXPECT_EQ(std::string(out.data(), n), c.out);
    EXPECT_EQ(markers, c.markers);
  }
}

// With its quotes dropped, the ? of "a?" stands in the open and counts as a marker, hence 1. The
// double quote inside the single-quoted string stays. MySQL gives the same result although it
// reads double quotes as strings.
TEST(SqlTokens, StripQuoteDropsDoubleQuotesInEveryDialect) {
  for (D d : {D::standard, D::postgresql, D::mysql, D::h2, D::sqlite}) {
    sql_options o{true, false};
    o.dialect = d;
    size_t markers = 0;
    EXPECT_EQ(translate_sql("SELECT \"a?\" FROM t WHERE b = '\"'", o, &markers), "SELECT a? FROM t WHERE b = '\"'");
    EXPECT_EQ(markers, 1u);
  }
}

TEST(SqlTokens, NoRowsRewriteSeesNoWordsInDialectQuotes) {
  // A real WHERE is cut off together with what follows, and the space before it stays, which
  // explains the two spaces in some results. Without one, the condition goes at the end, and a
  // trailing comment is dropped. In standard, $$ quotes nothing, so the where between the marks is
  // taken as the clause and the text is cut there.
  const struct {
    D dialect;
    const char *in;
    const char *out;
  } cases[] = {
      {D::postgresql, "SELECT $$ where $$ FROM t WHERE x", "SELECT $$ where $$ FROM t  WHERE 1=0"},
      {D::postgresql, "SELECT E'\\' where' FROM t", "SELECT E'\\' where' FROM t WHERE 1=0"},
      {D::postgresql, "SELECT a /* /* */ where */ FROM t", "SELECT a /* /* */ where */ FROM t WHERE 1=0"},
      {D::mysql, "SELECT 'a\\' where', `order` FROM t # group\n", "SELECT 'a\\' where', `order` FROM t  WHERE 1=0"},
      {D::h2, "SELECT $$ order $$ FROM t // where\n", "SELECT $$ order $$ FROM t  WHERE 1=0"},
      {D::standard, "SELECT $$ where $$ FROM t", "SELECT $$  WHERE 1=0"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.in);
    // The rewrite works in place, so each row needs its own string.
    std::string s = c.in;
    ASSERT_EQ(no_rows_rewrite(s, c.dialect), 0);
    EXPECT_EQ(s, c.out);
  }
}

TEST(SqlTokens, StatementKindAndRowLocks) {
  // The nested comment hides SELECT from PostgreSQL, which finds DELETE first. Standard ends the
  // comment at the first closing mark and finds SELECT.
  EXPECT_TRUE(changes_existing_rows("/* a /* b */ SELECT */ DELETE FROM t", D::postgresql));
  EXPECT_FALSE(changes_existing_rows("/* a /* b */ SELECT */ DELETE FROM t", D::standard));
  EXPECT_TRUE(changes_existing_rows("# x\nUPDATE t SET a = 1", D::mysql));
  // Standard has no # comment, so the text starts with a # token and UPDATE is not its first
  // keyword.
  EXPECT_FALSE(changes_existing_rows("# x\nUPDATE t SET a = 1", D::standard));

  // A lock needs FOR and UPDATE as two separate words in that order, with nothing but white space
  // or comments between them. for_update and FORUPDATE are single words, and words in strings or
  // comments do not count.
  const struct {
    const char *text;
    bool locks;
  } cases[] = {
      {"SELECT a FROM t FOR UPDATE", true},
      {"select a from t for\n\tupdate of a", true},
      {"SELECT a FROM t FOR /* x */ UPDATE", true},
      {"SELECT a FROM t FOR READ ONLY", false},
      {"SELECT 'for update' FROM t", false},
      {"SELECT a FROM t -- for update", false},
      {"SELECT for_update FROM t", false},
      {"SELECT a FROM t FORUPDATE", false},
      {"", false},
  };
  for (const auto &c : cases) {
    exact e(c.text);
    EXPECT_EQ(sql_locks_rows(e.view(), D::standard), c.locks) << c.text;
  }
  // The same words inside a PostgreSQL dollar quote are string content and lock nothing.
  EXPECT_FALSE(sql_locks_rows("SELECT $$for update$$ FROM t", D::postgresql));
}

}  // namespace
