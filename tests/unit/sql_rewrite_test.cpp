// Escape translation, SQLNativeSql and the no-rows rewrite.
//
// Inputs are copied into heap buffers of exactly their size (no NUL after
// them), so any read past the text shows up under AddressSanitizer.
#include "base/diag.h"
#include "base/handles.h"
#include "sql/escape_sql.h"
#include "sql/no_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// The fields are filled by position: strip_quote first, then strip_escape. Swapping them in
// sql_options would silently swap the meaning of SE and SQ. The dialect isn't given here and keeps
// its default.
const sql_options NONE{};
const sql_options SE{false, true};
const sql_options SQ{true, false};
const sql_options BOTH{true, true};

// What one driver_parse_sql call yields, gathered so that a test can compare the parts separately.
struct walked {
  std::string text;
  size_t markers;
  int is_call;
};

// The capacity passed is the input's length, which is enough because a translation doesn't grow
// the text: even {oj ...} becomes a shorter (...). The extra byte in the buffer is for the NUL,
// which the capacity doesn't count.
walked walk(std::string_view in, const sql_options &o) {
  std::vector<char> exact(in.begin(), in.end());
  // Filled with '#' so that a NUL found at out[n] must have been written by the parser.
  std::vector<char> out(in.size() + 1, '#');
  walked w{};
  size_t n = driver_parse_sql(exact.data(), exact.size(), out.data(), in.size(), o, &w.markers, &w.is_call);
  EXPECT_LE(n, in.size());
  EXPECT_EQ(out[n], '\0');
  // Assigned by length, not up to the first NUL, so a NUL byte within the text would show up in
  // the comparison.
  w.text.assign(out.data(), n);
  return w;
}

// ---- escape translation ----------------------------------------------------

struct escape_case {
  const char *in;
  sql_options opt;
  const char *out;
  // Markers count whether or not escapes are translated: {call p(?, ?)} has 2 with NONE and with
  // SE.
  size_t markers;
  int is_call;
};

TEST(EscapeTranslation, Table) {
  // With SE, {?=call p(?)} loses just its braces, and the marker for the return value counts,
  // giving 2. A blank before a closing brace stays, so { FN ucase(x) } FROM ends up with two
  // blanks before FROM. A cut {c is already taken as a call and its c is dropped, while {calls} is
  // not a call. A closing brace without an opening one goes with SE and stays with NONE.
  const escape_case cases[] = {
      // options off: unchanged
      {"SELECT \"a\" FROM t WHERE b = ?", NONE, "SELECT \"a\" FROM t WHERE b = ?", 1, 0},
      {"SELECT \"a\" FROM t WHERE b = ?", SQ, "SELECT a FROM t WHERE b = ?", 1, 0},
      {"SELECT {fn UCASE(x)} FROM t", NONE, "SELECT {fn UCASE(x)} FROM t", 0, 0},
      // each escape kind
      {"SELECT {fn UCASE(x)} FROM t", SE, "SELECT UCASE(x) FROM t", 0, 0},
      {"SELECT { FN ucase(x) } FROM t", SE, "SELECT ucase(x)  FROM t", 0, 0},
      {"WHERE d = {d '2001-01-31'}", SE, "WHERE d = '2001-01-31'", 0, 0},
      {"WHERE t = {t '12:30:00'}", SE, "WHERE t = '12:30:00'", 0, 0},
      {"WHERE s = {ts '2001-01-31 12:30:00'}", SE, "WHERE s = '2001-01-31 12:30:00'", 0, 0},
      {"SELECT * FROM {oj a LEFT OUTER JOIN b ON a.x = b.x}", SE,
       "SELECT * FROM (a LEFT OUTER JOIN b ON a.x = b.x)", 0, 0},
      {"{call p(?, ?)}", SE, "p(?, ?)", 2, 1},
      {"{call p(?, ?)}", NONE, "{call p(?, ?)}", 2, 1},
      {"{CALL p}", SE, "p", 0, 1},
      // A call that returns a value, and any spelling of the keyword, is a call.
      {"{?=call p(?)}", SE, "?=call p(?)", 2, 1},
      {"{? = call p(?)}", NONE, "{? = call p(?)}", 2, 1},
      {"{CALL p}", NONE, "{CALL p}", 0, 1},
      {"{ Call p}", NONE, "{ Call p}", 0, 1},
      {"{?=CALL p}", SE, "?=CALL p", 1, 1},
      {"{calls}", NONE, "{calls}", 0, 0},
      {"{? = x}", NONE, "{? = x}", 1, 0},
      {"WHERE a LIKE 'x\\_%' {escape '\\'}", SE, "WHERE a LIKE 'x\\_%' escape '\\'", 0, 0},
      {"SELECT {INTERVAL '1' DAY}", SE, "SELECT INTERVAL '1' DAY", 0, 0},
      // nesting
      {"{fn UCASE({fn LCASE(x)})}", SE, "UCASE(LCASE(x))", 0, 0},
      {"{fn CONCAT({oj a LEFT JOIN b ON c}, x)}", SE, "CONCAT((a LEFT JOIN b ON c), x)", 0, 0},
      {"{oj {oj a LEFT JOIN b ON c} LEFT JOIN d ON e}", SE, "((a LEFT JOIN b ON c) LEFT JOIN d ON e)", 0, 0},
      // quotes hide markers and braces
      {"SELECT '{fn x}?', \"a?{\" FROM t", SE, "SELECT '{fn x}?', \"a?{\" FROM t", 0, 0},
      {"SELECT 'it''s ?', \"x\"\"?\" , ?", NONE, "SELECT 'it''s ?', \"x\"\"?\" , ?", 1, 0},
      // blanks, tabs, newlines and other control bytes stay as written, in
      // quotes or not; inside an escape the blanks after its keyword go
      {"SELECT\ta,\n'x\ty\n' FROM\r\nt\x01", BOTH, "SELECT\ta,\n'x\ty\n' FROM\r\nt\x01", 0, 0},
      {"{fn\n\tUCASE(\nx)}", SE, "UCASE(\nx)", 0, 0},
      {"SELECT a }", SE, "SELECT a ", 0, 0},
      {"SELECT a }", NONE, "SELECT a }", 0, 0},
      // the vendor-escape form, whatever the options
      {"--(*vendor(Microsoft),product(ODBC) fn UCASE(x)*)--", NONE, "UCASE(x)", 0, 0},
      {"SELECT * FROM --(*vendor(Microsoft),product(ODBC) oj a LEFT JOIN b ON c*)-- WHERE ?", NONE,
       "SELECT * FROM (a LEFT JOIN b ON c) WHERE ?", 1, 0},
      {"--(*vendor(V),product(P) call p(?)*)--", SE, "p(?)", 1, 1},
      // comments: nothing counted or translated, the line end kept
      {"SELECT a -- what? {fn x}\tnow\nFROM t WHERE b = ?", SE,
       "SELECT a -- what? {fn x}\tnow\nFROM t WHERE b = ?", 1, 0},
      {"SELECT /* ? {d x}\n 'it */ a, ? FROM t", BOTH, "SELECT /* ? {d x}\n 'it */ a, ? FROM t", 1, 0},
      {"SELECT count(*)-- total?\nFROM t", SE, "SELECT count(*)-- total?\nFROM t", 0, 0},
      {"SELECT a -- note", SE, "SELECT a -- note", 0, 0},
      {"SELECT a - -1, b/2 FROM t", NONE, "SELECT a - -1, b/2 FROM t", 0, 0},
      // unbalanced and cut texts
      {"SELECT 'abc ?", NONE, "SELECT 'abc ?", 0, 0},
      {"SELECT \"abc ?", NONE, "SELECT \"abc ?", 0, 0},
      {"SELECT {fn x(", SE, "SELECT x(", 0, 0},
      {"SELECT {", SE, "SELECT ", 0, 0},
      {"SELECT {c", SE, "SELECT ", 0, 1},
      {"SELECT {", NONE, "SELECT {", 0, 0},
      {"SELECT --(*vendor(a", NONE, "SELECT ", 0, 0},
      {"SELECT /* ? ", NONE, "SELECT /* ? ", 0, 0},
      {"}}}{{{", SE, "", 0, 0},
      {"*)--", SE, "*)--", 0, 0},
      // multibyte text passes through
      {"SELECT '\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80', \"\xc3\xbc\" FROM t WHERE x = ?", SQ,
       "SELECT '\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80', \xc3\xbc FROM t WHERE x = ?", 1, 0},
      {"{c\xf0\x9f\x98\x80}", SE, "\xf0\x9f\x98\x80", 0, 1},
      {"{fn\xc3\xa9(x)}", SE, "\xc3\xa9(x)", 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.in);
    walked w = walk(c.in, c.opt);
    EXPECT_EQ(w.text, c.out);
    EXPECT_EQ(w.markers, c.markers);
    EXPECT_EQ(w.is_call, c.is_call);
    // translate_sql returns the text as a string of its own and must agree with the caller-buffer
    // form on every row.
    EXPECT_EQ(translate_sql(c.in, c.opt), c.out);
  }
}

// Of the 200 nested clauses, 128 get a pair of parentheses and the 72 innermost get none. The
// input of 1001 bytes therefore shrinks to 128 + 1 + 128 = 257.
TEST(EscapeTranslation, DeepNestingStaysBalanced) {
  std::string in, expect_open;
  for (int i = 0; i < 200; ++i) in += "{oj ";
  in += "x";
  for (int i = 0; i < 200; ++i) in += "}";
  std::string out = walk(in, SE).text;
  // open clauses beyond the tracked depth write no parenthesis, and neither do their ends
  EXPECT_EQ(std::count(out.begin(), out.end(), '('), 128);
  EXPECT_EQ(std::count(out.begin(), out.end(), ')'), 128);
  // The counts above would also pass with the parentheses in the wrong places; this pins their
  // order around the x.
  EXPECT_EQ(out, std::string(128, '(') + "x" + std::string(128, ')'));
}

// The input has 39 bytes and its translation 34, as {fn with its blank and the closing brace go.
// Capacities 0 to 33 cut the text and 34 to 39 hold all of it. The return value is the length
// written, not the length needed.
TEST(EscapeTranslation, OutputCutAtCapacity) {
  const std::string in = "SELECT {fn UCASE(?)} FROM t WHERE a = ?";
  const std::string full = walk(in, SE).text;
  for (size_t cap = 0; cap <= in.size(); ++cap) {
    std::vector<char> out(cap + 1, '#');  // exactly capacity + 1
    size_t n = driver_parse_sql(in.data(), in.size(), out.data(), cap, SE);
    // ASSERT, because n is used to index the buffer in the lines below.
    ASSERT_EQ(n, std::min(cap, full.size()));
    EXPECT_EQ(std::string(out.data(), n), full.substr(0, n));
    EXPECT_EQ(out[n], '\0');
  }
}

// Zeroed fields mean both options are off, and a null connection also yields options that are off
// instead of a crash.
TEST(EscapeTranslation, OptionsFromConnection) {
  dbc_handle dbc{};
  EXPECT_FALSE(sql_options_of(&dbc).strip_quote);
  dbc.strip_quote = 5;  // any non-zero value turns an option on
  dbc.strip_escape = 1;
  EXPECT_TRUE(sql_options_of(&dbc).strip_quote);
  EXPECT_TRUE(sql_options_of(&dbc).strip_escape);
  EXPECT_FALSE(sql_options_of(nullptr).strip_escape);
}

// Works in place and covers two neighbouring matches and one at the very end. Removing '\0' leaves
// the text as it is, terminator included, and a null text returns 0 like any other.
TEST(RemoveChar, RemovesEveryOccurrence) {
  char text[] = "a\\b\\\\c\\";
  EXPECT_EQ(remove_char(text, '\\'), 0);
  EXPECT_STREQ(text, "abc");
  char same[] = "abc";
  remove_char(same, '\0');
  EXPECT_STREQ(same, "abc");
  EXPECT_EQ(remove_char(nullptr, 'x'), 0);
}

// ---- SQLNativeSql ------------------------------------------------------------

struct fake_dbc {
  // Zeroed memory leaves both strip options off until a test sets them. It comes from calloc, so
  // the destructor has to release it with free.
  dbc_handle *dbc = static_cast<dbc_handle *>(calloc(1, sizeof(dbc_handle)));
  // Registration is what makes SQLNativeSql accept the pointer; an address that was not registered
  // gets SQL_INVALID_HANDLE, as BadArguments shows.
  fake_dbc() {
    init_hgeneric(dbc, HT_DBC);
    handle_register(dbc);
  }
  // The order matters: the error records hang off the handle and must go while it is still alive,
  // and the address must leave the registry before free, since the allocator may hand the same
  // address out again.
  ~fake_dbc() {
    free_errors(dbc);
    handle_unregister(dbc);
    free(dbc);
  }
  // SQLSTATE of the first diagnostic record, or an empty string when the last call left none.
  std::string state() const {
    diag_record *r = diag_find(dbc, 1);
    return r ? r->sqlstate : "";
  }
};

// The ODBC prototype takes a non-const SQLCHAR pointer for its input. Casting const away from a
// literal works as long as the callee only reads it.
SQLCHAR *U(const char *s) { return reinterpret_cast<SQLCHAR *>(const_cast<char *>(s)); }

TEST(NativeSql, TranslatesWithTheConnectionsOptions) {
  fake_dbc f;
  f.dbc->strip_escape = 1;
  char out[64];
  // A length no call can return, so a call that leaves len unset is noticed. It is set again
  // before each later call for the same reason.
  SQLINTEGER len = -7;
  EXPECT_EQ(SQLNativeSql(f.dbc, U("{fn UCASE(x)}"), SQL_NTS, reinterpret_cast<SQLCHAR *>(out), sizeof out, &len),
            SQL_SUCCESS);
  EXPECT_STREQ(out, "UCASE(x)");
  // The length leaves out the NUL: UCASE(x) has 8 characters.
  EXPECT_EQ(len, 8);

  // a counted text needs no NUL: the first 9 bytes only
  std::vector<char> counted = {'{', 'd', ' ', '\'', 'x', '\'', '}', '?', '?'};
  len = -7;
  // The length 8 covers the 7 bytes of {d 'x'} and one ? of the two. Had the call read on to the
  // ninth byte, the result would end in two question marks.
  EXPECT_EQ(SQLNativeSql(f.dbc, reinterpret_cast<SQLCHAR *>(counted.data()), 8, reinterpret_cast<SQLCHAR *>(out),
                         sizeof out, &len),
            SQL_SUCCESS);
  EXPECT_STREQ(out, "'x'?");
  EXPECT_EQ(len, 4);

  // A null output buffer just asks for the length and is plain success, not a truncation. Compare
  // the zero-sized but non-null buffer in the next test.
  len = -7;
  EXPECT_EQ(SQLNativeSql(f.dbc, U("{fn UCASE(x)}"), SQL_NTS, nullptr, 0, &len), SQL_SUCCESS);
  EXPECT_EQ(len, 8);
}

TEST(NativeSql, ShortBufferCutsOnACharacter) {
  fake_dbc f;
  char out[16];
  SQLINTEGER len = 0;
  memset(out, '#', sizeof out);
  // SELECT 1 needs 9 bytes with its NUL. The 8 given hold 7 characters and the NUL, while len
  // still reports the full 8 so that the caller can allocate enough and ask again.
  EXPECT_EQ(SQLNativeSql(f.dbc, U("SELECT 1"), SQL_NTS, reinterpret_cast<SQLCHAR *>(out), 8, &len),
            SQL_SUCCESS_WITH_INFO);
  EXPECT_STREQ(out, "SELECT ");
  EXPECT_EQ(len, 8);
  EXPECT_EQ(f.state(), "01004");
  // The first byte past the size the caller gave must keep its fill.
  EXPECT_EQ(out[8], '#');

  // "é€": 5 bytes; 4 bytes of room hold the é and a NUL, never half of the €
  memset(out, '#', sizeof out);
  // Three bytes of text would fit beside the NUL, but the third would be the first byte of the
  // second character, so the cut moves back to 2 bytes.
  EXPECT_EQ(SQLNativeSql(f.dbc, U("\xc3\xa9\xe2\x82\xac"), SQL_NTS, reinterpret_cast<SQLCHAR *>(out), 4, &len),
            SQL_SUCCESS_WITH_INFO);
  EXPECT_STREQ(out, "\xc3\xa9");
  EXPECT_EQ(len, 5);

  memset(out, '#', sizeof out);
  // With no room even for the NUL nothing may be written, yet the call still reports the
  // truncation.
  EXPECT_EQ(SQLNativeSql(f.dbc, U("abc"), SQL_NTS, reinterpret_cast<SQLCHAR *>(out), 0, &len), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(out[0], '#');
}

// state() reads record 1. ODBC functions clear a handle's old diagnostics when they start, so
// after each call it shows the error of that call and not the one before.
TEST(NativeSql, BadArguments) {
  fake_dbc f;
  char out[8];
  EXPECT_EQ(SQLNativeSql(f.dbc, nullptr, SQL_NTS, reinterpret_cast<SQLCHAR *>(out), 8, nullptr), SQL_ERROR);
  EXPECT_EQ(f.state(), "HY009");
  EXPECT_EQ(SQLNativeSql(f.dbc, U("x"), -5, reinterpret_cast<SQLCHAR *>(out), 8, nullptr), SQL_ERROR);
  EXPECT_EQ(f.state(), "HY090");
  EXPECT_EQ(SQLNativeSql(f.dbc, U("x"), SQL_NTS, reinterpret_cast<SQLCHAR *>(out), -1, nullptr), SQL_ERROR);
  EXPECT_EQ(f.state(), "HY090");
  // A readable address that isn't a handle. It has to be refused by its address, since an int has
  // no handle fields to look at.
  int not_a_handle = 0;
  EXPECT_EQ(SQLNativeSql(&not_a_handle, U("x"), SQL_NTS, reinterpret_cast<SQLCHAR *>(out), 8, nullptr),
            SQL_INVALID_HANDLE);
  EXPECT_EQ(SQLNativeSql(nullptr, U("x"), SQL_NTS, reinterpret_cast<SQLCHAR *>(out), 8, nullptr),
            SQL_INVALID_HANDLE);
}

// ---- the no-rows rewrite ---------------------------------------------------

// Runs tweak_sql on a buffer of exactly the room it asks for.
std::string tweaked(std::string_view in, int *rc = nullptr) {
  // NO_ROWS_ROOM is the most the rewrite may add, the terminating NUL included. A rewrite that
  // wrote more would run off the heap block, where AddressSanitizer sees it.
  std::vector<char> buf(in.size() + NO_ROWS_ROOM, '#');
  memcpy(buf.data(), in.data(), in.size());
  // A string_view promises no NUL at its end, and tweak_sql takes a bare pointer, so the end must
  // be marked by hand.
  buf[in.size()] = '\0';
  int r = tweak_sql(buf.data());
  if (rc) *rc = r;
  // The std::string is built up to the first NUL before the buffer is destroyed.
  return buf.data();
}

// An aggregate without GROUP BY returns a row even when WHERE lets nothing through, so the
// condition alone isn't enough and aggregates before FROM are overwritten too. They are replaced
// at equal length: COUNT(*) has 8 characters and so has (1     ), while avg(x) keeps its argument
// behind three blanks. The blank ahead of a cut clause stays and the new clause brings its own,
// hence the two blanks before WHERE.
TEST(NoRowsRewrite, Table) {
  struct row {
    const char *in;
    const char *out;
  } rows[] = {
      {"SELECT a FROM t", "SELECT a FROM t WHERE 1=0"},
      {"SELECT a FROM t WHERE b = 1", "SELECT a FROM t  WHERE 1=0"},
      {"select a from t where b = 1", "select a from t  WHERE 1=0"},
      {"SELECT a FROM t ORDER BY a", "SELECT a FROM t  WHERE 1=0"},
      {"SELECT a FROM t FOR UPDATE", "SELECT a FROM t  WHERE 1=0"},
      {"SELECT a, COUNT(*) FROM t GROUP BY a", "SELECT a, (1     ) FROM t  WHERE 1=0"},
      {"SELECT a, count (DISTINCT (b)) FROM t GROUP BY a", "SELECT a, (1                 ) FROM t  WHERE 1=0"},
      {"SELECT avg(x) FROM t WHERE z > 1 ORDER BY 1", "SELECT    (x) FROM t  WHERE 1=0"},
      {"SELECT SUM(x), Max(y) FROM t GROUP BY z", "SELECT    (x),    (y) FROM t  WHERE 1=0"},
      // a COUNT inside parentheses keeps them balanced
      {"SELECT (COUNT(*) + 1) FROM t", "SELECT ((1     ) + 1) FROM t WHERE 1=0"},
      // aggregates after FROM stay, and a subquery's WHERE does not end the scan
      {"SELECT x FROM (SELECT y FROM u WHERE z = 1) v WHERE w = 2",
       "SELECT x FROM (SELECT y FROM u WHERE z = 1) v  WHERE 1=0"},
      {"SELECT x FROM t WHERE y IN (SELECT max(y) FROM u)", "SELECT x FROM t  WHERE 1=0"},
      {"SELECT a FROM t GROUP BY a HAVING COUNT(*) > 1", "SELECT a FROM t  WHERE 1=0"},
      // a word named like an aggregate is not a call
      {"SELECT count, sum FROM t", "SELECT count, sum FROM t WHERE 1=0"},
      // clause words inside parentheses before FROM (windows, filters) do not cut
      {"SELECT row_number() OVER (ORDER BY a) FROM t ORDER BY a",
       "SELECT row_number() OVER (ORDER BY a) FROM t  WHERE 1=0"},
      // words in literals, identifiers and comments are never clauses
      {"SELECT 'where' AS \"order\", 'it''s group' FROM t", "SELECT 'where' AS \"order\", 'it''s group' FROM t WHERE 1=0"},
      {"SELECT a -- where\nFROM t /* group */ WHERE b", "SELECT a -- where\nFROM t /* group */  WHERE 1=0"},
      // a trailing comment or semicolon does not swallow the appended clause
      {"SELECT a FROM t -- note", "SELECT a FROM t  WHERE 1=0"},
      {"SELECT a FROM t /* note", "SELECT a FROM t  WHERE 1=0"},
      {"SELECT a FROM t;", "SELECT a FROM t WHERE 1=0"},
      // clauses that follow FROM
      {"SELECT a FROM t LIMIT 5", "SELECT a FROM t  WHERE 1=0"},
      {"SELECT a FROM t UNION SELECT b FROM u", "SELECT a FROM t  WHERE 1=0"},
      {"SELECT a AS limit_x FROM t", "SELECT a AS limit_x FROM t WHERE 1=0"},
      // other tokens
      {"SELECT 1.5e3, 0x1F, B'01', X'AF', a||b, a<>b FROM t WHERE 1",
       "SELECT 1.5e3, 0x1F, B'01', X'AF', a||b, a<>b FROM t  WHERE 1=0"},
      {"SELECT {fn UCASE(a)}, {d '2001-01-01'} FROM t WHERE ?", "SELECT {fn UCASE(a)}, {d '2001-01-01'} FROM t  WHERE 1=0"},
      {"SELECT {INTERVAL '1' DAY} FROM t WHERE a", "SELECT {INTERVAL '1' DAY} FROM t  WHERE 1=0"},
      {"SELECT {interval 5 DAY} FROM t WHERE a", "SELECT {interval 5 DAY} FROM t  WHERE 1=0"},
      {"SELECT a) FROM t WHERE b", "SELECT a) FROM t  WHERE 1=0"},
      {"SELECT\r\na FROM t\tWHERE b", "SELECT\r\na FROM t\t WHERE 1=0"},
      {"select", "select WHERE 1=0"},
      // multibyte text
      {"SELECT \xc3\xa9, COUNT(\xc3\xbc) FROM t WHERE x = '\xc3\xb6'", "SELECT \xc3\xa9, (1      ) FROM t  WHERE 1=0"},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.in);
    // Neither of the two results, 0 and -1, so a value that was never stored can't pass.
    int rc = -2;
    EXPECT_EQ(tweaked(r.in, &rc), r.out);
    EXPECT_EQ(rc, 0);
    // The std::string form does its own sizing and must give the same text as the buffer form.
    std::string s = r.in;
    EXPECT_EQ(no_rows_rewrite(s), 0);
    EXPECT_EQ(s, r.out);
  }
}

// SELECT must start at the first byte, so a leading blank or parenthesis is refused. The cut words
// check that a text shorter than the keyword is handled. A refusal returns -1 and leaves the text
// as it was.
TEST(NoRowsRewrite, RefusesWhatIsNotASelect) {
  for (const char *in : {" SELECT a FROM t", "selec", "sel", "", "UPDATE t SET a = 1", "(SELECT a FROM t)"}) {
    SCOPED_TRACE(in);
    // Starts as the success value, so the check for -1 fails if nothing is stored.
    int rc = 0;
    EXPECT_EQ(tweaked(in, &rc), in);
    EXPECT_EQ(rc, -1);
    std::string s = in;
    EXPECT_EQ(no_rows_rewrite(s), -1);
    EXPECT_EQ(s, in);
  }
  EXPECT_EQ(tweak_sql(nullptr), -1);
}

// Drives the scanner's actions by hand, token by token from the front. They overwrite the caller's
// text at equal length and move the cursor on, whether or not a token is changed.
TEST(NoRowsRewrite, TokenActions) {
  char text[] = "COUNT(x) rest";
  lex_state st;
  lex_buffer *b = lex_setup_string(st, text, strlen(text));
  ASSERT_EQ(st.buffer, b);
  blank(st, std::string_view(text, 2), "(1xyz");  // a longer replacement is cut
  EXPECT_EQ(std::string(text, 2), "(1");
  // While in_count is set, eat turns the token into blanks; at 0 it leaves the token alone. So UNT
  // disappears here and (x) survives below.
  st.in_count = 1;
  eat(st, std::string_view(text + 2, 3));
  EXPECT_EQ(std::string(text, 5), "(1   ");
  st.in_count = 0;
  eat(st, std::string_view(text + 5, 3));
  EXPECT_STREQ(text, "(1   (x) rest");
  // 2 + 3 + 3 bytes have been passed over.
  EXPECT_EQ(st.cursor, 8u);
  // the scanner still reads its own copy of the text
  st.yytext = b->text.data();
  st.yyleng = 5;
  // COUNT is already overwritten in text, but the token is looked up in the buffer's copy, so it
  // is still recognised.
  EXPECT_EQ(check_for_agg_function(st), AGG_COUNT);
  lex_shutdown(st, b);
  EXPECT_EQ(st.buffer, nullptr);
  // Without a buffer the scanner reports the end of input instead of reading.
  EXPECT_EQ(yylex(st), LEX_END);
}

// Two threads rewriting at once never see each other's text.
TEST(NoRowsRewrite, ConcurrentRewritesAreIndependent) {
  const std::string in[2] = {"SELECT a, COUNT(*) FROM t GROUP BY a", "SELECT x FROM (SELECT y FROM u WHERE z) v ORDER BY x"};
  // Worked out before any thread starts, so the expected texts can't be disturbed by a concurrent
  // rewrite.
  const std::string want[2] = {tweaked(in[0]), tweaked(in[1])};
  std::atomic<int> bad{0};
  std::vector<std::thread> threads;
  // Four threads, two on each text. t is captured by value because the loop changes it while the
  // threads run; the rest is captured by reference and outlives them thanks to the joins below.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 3000; ++i) {
        std::string s = in[t % 2];
        no_rows_rewrite(s);
        if (s != want[t % 2]) ++bad;
      }
    });
  for (auto &th : threads) th.join();
  EXPECT_EQ(bad.load(), 0);
}

// ---- large texts -------------------------------------------------------------

TEST(LargeText, TenMegabytesInOnePass) {
  // Five question marks, of which one counts: the one in UCASE(?). The others sit in a literal, a
  // line comment, a block comment and a quoted identifier. The newline is needed to end the line
  // comment, or the rest of the text would be hidden.
  const std::string unit = "a, '{?}', {fn UCASE(?)} -- ?\n /* ? */ \xc3\xa9\"?\", ";
  std::string text = "SELECT ";
  size_t units = 0;
  while (text.size() < 10u * 1024 * 1024) {
    text += unit;
    ++units;
  }
  text += "z FROM t WHERE b = ?";
  size_t markers = 0;
  std::string out = translate_sql(text, SE, &markers);
  // One for each unit plus the one in the closing WHERE b = ?.
  EXPECT_EQ(markers, units + 1);
  EXPECT_LT(out.size(), text.size());
  EXPECT_EQ(out.substr(out.size() - 20), "z FROM t WHERE b = ?");

  // The rewrite changes its argument, and the original size is needed for the check below.
  std::string cut = text;
  ASSERT_EQ(no_rows_rewrite(cut), 0);
  // The 11 characters of WHERE b = ? go and the 10 of the new clause come, so the text ends up one
  // byte shorter.
  EXPECT_EQ(cut.size(), text.size() - strlen("WHERE b = ?") + 10);
  EXPECT_EQ(cut.substr(cut.size() - 20), " z FROM t  WHERE 1=0");
}

// ---- fuzz --------------------------------------------------------------------

// Parameter markers outside literals, identifiers, comments and the skipped
// vendor prefix, counted the simple way.
size_t reference_markers(std::string_view s, bool strip_quote) {
  enum { N, LIT, IDENT, LINE, BLOCK } m = N;
  size_t count = 0, vendors = 0, i = 0;
  // substr stops at the end of the text, so a token cut off there compares unequal instead of
  // reading past it.
  auto starts = [&](const char *p) { return s.substr(i, strlen(p)) == p; };
  while (i < s.size()) {
    char c = s[i];
    switch (m) {
      case N:
        if (c == '\'') {
          m = LIT;
        } else if (c == '"') {
          // When quotes are stripped, a double quote hides nothing, and a ? after it counts.
          if (!strip_quote) m = IDENT;
        } else if (c == '?') {
          ++count;
        } else if (starts("--(*")) {
          // This test has to come before the one for --, which the opener also starts with. The
          // skip runs through the second closing parenthesis, so a ? in --(*vendor(a),product(b)
          // isn't counted. Without a second one the rest of the text is skipped.
          ++vendors;
          i += 4;
          for (int closes = 0; i < s.size() && closes < 2; ++i)
            if (s[i] == ')') ++closes;
          continue;
        } else if (starts("--")) {
          m = LINE;
        } else if (starts("/*")) {
          m = BLOCK;
          i += 2;
          continue;
        } else if (vendors && starts("*)--")) {
          // The end mark counts as one only while an opener is pending. Otherwise the * and ) are
          // plain characters and the -- after them starts a line comment that hides later markers.
          --vendors;
          i += 4;
          continue;
        }
        break;
      case LIT:
        // A doubled quote needs no case of its own: in 'it''s ?' the first of the pair leaves the
        // literal, the second enters it again, and the ? stays hidden.
        if (c == '\'') m = N;
        break;
      case IDENT:
        if (c == '"') m = N;
        break;
      case LINE:
        if (c == '\n') m = N;
        break;
      case BLOCK:
        if (starts("*/")) {
          m = N;
          // Together with the ++i below this passes both characters of the end mark.
          ++i;
        }
        break;
    }
    ++i;
  }
  return count;
}

// Checks the shape alone: a lead byte followed by the right number of continuation bytes. That is
// enough to notice a character that was cut or lost a byte.
bool valid_utf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    // The lead byte's high bits give the length: 0xE2 >> 4 is 14, so 3 bytes follow as one
    // character. A stray continuation byte matches nothing and gives 0.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (!n || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

TEST(Fuzz, RandomSqlLikeText) {
  // Many pieces are halves, such as an opener without its end, so that random joins produce
  // unbalanced and overlapping constructs.
  static const char *const pieces[] = {
      "'", "\"", "''", "{", "}", "{fn ", "{FN ", "{d ", "{ts ", "{t ", "{oj ", "{call ", "{CALL ", "{?=call ",
      "{escape ", "{INTERVAL ", "{c", "--", "/*", "*/", "\n", "\r", "\t", "?", "?", "--(*vendor(a),product(b) ",
      "--(*", "*)--", ")", "(", "SELECT ", "select ", "FROM ", "WHERE ", "GROUP BY ", "ORDER ", "FOR ", "LIMIT ",
      "UNION ", "COUNT(", "count (", "sum(", "max", " ", "  ", ",", ";", "x", "abc", "a_1", "12", "1e5", "0x1f",
      "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "=", "<>", "||", ".", "*", "-", "/", "B'01'", "X'a'",
      // what the dialects quote or comment differently
      "$$", "$a$", "$1", "E'", "e'", "\\", "\\'", "`", "#", "[", "]", "//", "-- ", "/* /* ", "a$",
  };
  const sql_dialect dialects[] = {sql_dialect::standard, sql_dialect::postgresql, sql_dialect::mysql,
                                  sql_dialect::h2, sql_dialect::sqlite};
  // The fixed seed and the plain % make every run produce the same texts, so a round number in a
  // failure can be replayed. An added or removed rng() call changes all texts after it.
  std::mt19937 rng(20261218);
  const sql_options opts[] = {NONE, SE, SQ, BOTH};
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    // Half of the texts start as a SELECT, so that the rewrite at the end of the round gets texts
    // it accepts as well as texts it refuses.
    if (rng() % 2) text = "SELECT ";
    const int count = static_cast<int>(rng() % 40);
    for (int k = 0; k < count; ++k) {
      if (rng() % 25 == 0)
        text += static_cast<char>(rng() % 256);  // any byte at all
      else
        text += pieces[rng() % std::size(pieces)];
    }
    // The new size is strictly smaller and may be 0. The cut can fall inside a token or a
    // multibyte character.
    if (rng() % 4 == 0 && !text.empty()) text.resize(rng() % text.size());  // cut anywhere
    SCOPED_TRACE(testing::Message() << "round " << round << ": " << text);
    // Noted beforehand, because valid output can be asked for only when the input was valid.
    const bool utf8 = valid_utf8(text);
    std::vector<char> exact(text.begin(), text.end());

    const sql_options &o = opts[round % 4];
    // In about a third of the rounds the capacity is drawn from 0 up to the text's size, to
    // exercise cut output.
    const size_t cap = rng() % 3 == 0 ? rng() % (text.size() + 1) : text.size();
    std::vector<char> out(cap + 1);
    size_t markers = 0;
    int call = -1;
    size_t n = driver_parse_sql(exact.data(), exact.size(), out.data(), cap, o, &markers, &call);
    ASSERT_LE(n, cap);
    ASSERT_EQ(out[n], '\0');
    ASSERT_TRUE(call == 0 || call == 1);
    std::string full = translate_sql(text, o);
    ASSERT_LE(full.size(), text.size());
    // Whatever was written must be the beginning of the full translation.
    ASSERT_EQ(std::string(out.data(), n), full.substr(0, n));
    // The marker count is compared with the simple counter only when the output had full room.
    if (cap == text.size()) ASSERT_EQ(markers, reference_markers(text, o.strip_quote));
    if (utf8) ASSERT_TRUE(valid_utf8(full));

    // In every dialect, a text without escapes comes out byte for byte:
    // the same text with its braces and vendor-escape openers taken out,
    // with and without STRIP_ESCAPE.
    std::string plain;
    for (char ch : text)
      if (ch != '{' && ch != '}') plain += ch;
    // Takes out the star, and searches from the start again because a new opener can form: --(**
    // becomes --(* and then --(.
    for (size_t p; (p = plain.find("--(*")) != std::string::npos;) plain.erase(p + 3, 1);
    for (sql_dialect d : dialects) {
      // Quote stripping stays off here, since it changes the text even without escapes.
      sql_options po = round % 2 ? SE : NONE;
      po.dialect = d;
      ASSERT_EQ(translate_sql(plain, po), plain) << "dialect " << static_cast<int>(d) << ": " << plain;
    }

    std::vector<char> buf(text.size() + NO_ROWS_ROOM, '#');
    memcpy(buf.data(), text.data(), text.size());
    buf[text.size()] = '\0';
    const size_t len = strlen(buf.data());  // a random NUL byte ends the text early
    int rc = tweak_sql(buf.data());
    std::string got = buf.data();
    if (rc != 0) {
      // A refused text must be unchanged up to its NUL, and the checks below apply to rewritten
      // texts only.
      ASSERT_EQ(got, std::string(text.data(), len));
      continue;
    }
    ASSERT_LE(got.size(), len + NO_ROWS_ROOM - 1);
    ASSERT_EQ(got.substr(got.size() - 10), " WHERE 1=0");
    // Ahead of the 10 appended characters, each byte is either the original at the same position
    // or one the rewrite puts in. This catches a rewrite that shifts text instead of overwriting
    // it.
    for (size_t i = 0; i + 10 < got.size(); ++i) {
      char g = got[i];
      ASSERT_TRUE(g == text[i] || g == ' ' || g == '(' || g == '1') << "at " << i;
    }
    // Replacing part of a multibyte character would show up here.
    if (utf8) ASSERT_TRUE(valid_utf8(got));
  }
}

}  // namespace
