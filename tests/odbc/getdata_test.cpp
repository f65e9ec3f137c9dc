// SQLGetData and bound text through unixODBC on real databases: UTF-8 and
// UTF-16 byte for byte (supplementary characters included), values in
// pieces with SQL_NO_DATA at the end, the default C types, NULL and the
// column-number checks.
#include "odbc/support/session.h"

#include <cstring>

using namespace stvn_test;

namespace {

// Runs once before the first test in the program, so the ini files exist before a session is
// opened. The empty braces pass default settings.
class GetDataEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { write_ini_files({}); }
};
// Registration happens while globals are initialised, ahead of the test run. GoogleTest takes
// ownership of the environment, so nothing here may delete it; the pointer exists to give the call
// a place at namespace scope.
const auto *g_env = ::testing::AddGlobalTestEnvironment(new GetDataEnvironment);

// e-acute, euro sign, grinning face (outside the BMP), five times.
const std::string UNIT = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";
// UNIT is 1 + 2 + 3 + 4 + 1 = 11 bytes, one character of each UTF-8 length and a closing z, so
// this returns 55 bytes. The z also ends the \x80 escape: a letter from a to f there would be read
// as part of the hexadecimal number.
std::string text_value() {
  std::string s;
  for (int i = 0; i < 5; ++i) s += UNIT;
  return s;
}
// The same characters as text_value, written out independently instead of converted, so a
// conversion mistake cannot hide. Each repeat is 6 units because the face takes two, giving 30
// units or 60 bytes. A change to UNIT has to be made here too.
std::u16string wide_value() {
  std::u16string s;
  for (int i = 0; i < 5; ++i) s += u"a\u00E9\u20AC\U0001F600z";
  return s;
}

// A statement positioned on the one row of `query`.
SQLHSTMT on_row(Session &s, const std::string &query) {
  // The caller owns the returned handle and must free it. The checks are EXPECT because ASSERT
  // cannot be used in a function that returns a value, so a failed query still hands back its
  // handle and the caller's own checks run on it.
  SQLHSTMT h = s.statement();
  EXPECT_EQ(SQLExecDirect(h, sql_text(query), SQL_NTS), SQL_SUCCESS) << query << ": " << stmt_diag(h);
  EXPECT_EQ(SQLFetch(h), SQL_SUCCESS) << stmt_diag(h);
  return h;
}

TEST(GetData, TextOutsideTheBmpComesBackByteExact) {
  const std::string narrow = text_value();
  const std::u16string wide = wide_value();
  for (const DbTarget &t : all_databases("unicode")) {
    SCOPED_TRACE(t.name);
    Session s;
    ASSERT_TRUE(s.open(t)) << s.error;
    // 100 leaves room for the 55 bytes even where a database counts the length in bytes.
    s.run(t.create_table + "gd_unicode (t VARCHAR(100))");
    s.run("INSERT INTO gd_unicode VALUES ('" + narrow + "')");
    const std::string query = "SELECT t FROM gd_unicode";

    {  // bound, narrow and wide
      SQLHSTMT h = s.statement();
      // Both buffers hold the whole value and its terminator (55 + 1 bytes, 30 + 1 units), so the
      // fetch must return plain SQL_SUCCESS with no truncation warning.
      char c[128];
      SQLWCHAR w[128];
      SQLLEN cl = 0, wl = 0;
      ASSERT_EQ(SQLExecDirect(h, sql_text("SELECT t, t FROM gd_unicode"), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
      ASSERT_EQ(SQLBindCol(h, 1, SQL_C_CHAR, c, sizeof c, &cl), SQL_SUCCESS);
      ASSERT_EQ(SQLBindCol(h, 2, SQL_C_WCHAR, w, sizeof w, &wl), SQL_SUCCESS);
      ASSERT_EQ(SQLFetch(h), SQL_SUCCESS) << stmt_diag(h);
      EXPECT_EQ(std::string(c, static_cast<size_t>(cl)), narrow);
      EXPECT_EQ(cl, static_cast<SQLLEN>(narrow.size()));
      EXPECT_EQ(wl, static_cast<SQLLEN>(wide.size() * sizeof(SQLWCHAR)));
      // The indicator counts bytes, not characters: 60 bytes halve to 30 units. The cast relies on
      // SQLWCHAR being two bytes wide, like char16_t.
      EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(w), static_cast<size_t>(wl) / 2), wide);
      SQLFreeHandle(SQL_HANDLE_STMT, h);
    }

    // 16 is the full size in bytes of both buffers below, so a larger piece needs larger buffers.
    // 7 is chosen to be awkward: it leaves 6 bytes of narrow text beside the terminator, and as
    // wide text only two units and a terminator, with one byte over.
    for (SQLLEN piece : {7, 16}) {
      SCOPED_TRACE("pieces of " + std::to_string(piece) + " bytes");
      {  // SQL_C_CHAR: each piece ends on a whole character
        SQLHSTMT h = on_row(s, query);
        std::string got;
        char buf[16];
        SQLLEN ind = 0;
        SQLRETURN rc;
        int calls = 0;
        // With 7 bytes the pieces run 6, 6, 5: the first three characters, then the face with z
        // and a, then two characters because the next face needs 4 bytes and only 1 is free. The
        // limit of 100 calls stops the loop if SQL_NO_DATA never comes; 55 bytes need far fewer.
        while ((rc = SQLGetData(h, 1, SQL_C_CHAR, buf, piece, &ind)) != SQL_NO_DATA && ++calls < 100) {
          ASSERT_TRUE(SQL_SUCCEEDED(rc)) << stmt_diag(h);
          // Compared before the piece is appended, so the expected indicator falls from 55 to 49
          // to 43 as the pieces arrive.
          EXPECT_EQ(ind, static_cast<SQLLEN>(narrow.size() - got.size()));  // what was left before this piece
          got += buf;
          if (rc == SQL_SUCCESS_WITH_INFO) EXPECT_EQ(first_state(SQL_HANDLE_STMT, h), "01004");
        }
        EXPECT_EQ(got, narrow);
        SQLFreeHandle(SQL_HANDLE_STMT, h);
      }
      {  // SQL_C_WCHAR: a surrogate pair is never split across pieces
        SQLHSTMT h = on_row(s, query);
        std::u16string got;
        SQLWCHAR buf[8];
        SQLLEN ind = 0;
        SQLRETURN rc;
        int calls = 0;
        // With 7 bytes the first pieces are 2, 1 and 2 units: the euro sign travels alone, because
        // the free unit after it could take just half of the face.
        while ((rc = SQLGetData(h, 1, SQL_C_WCHAR, buf, piece, &ind)) != SQL_NO_DATA && ++calls < 100) {
          ASSERT_TRUE(SQL_SUCCEEDED(rc)) << stmt_diag(h);
          EXPECT_EQ(ind, static_cast<SQLLEN>((wide.size() - got.size()) * sizeof(SQLWCHAR)));
          std::u16string part(reinterpret_cast<char16_t *>(buf));
          // An empty piece makes no progress, and back() on an empty string is undefined, so the
          // test stops here before the next check.
          ASSERT_FALSE(part.empty());
          // D800 to DBFF are the first halves of surrogate pairs. The face is D83D DE00, so a
          // piece ending in D83D would have been cut in the middle.
          EXPECT_FALSE(part.back() >= 0xD800 && part.back() <= 0xDBFF) << "piece ends inside a pair";
          got += part;
        }
        EXPECT_EQ(got, wide);
        SQLFreeHandle(SQL_HANDLE_STMT, h);
      }
    }
  }
}

// Types outside the classic set read as text, narrow and wide.
TEST(GetData, NewerTypesReadAsText) {
  for (const DbTarget &t : all_databases("newer")) {
    SCOPED_TRACE(t.name);
    Session s;
    ASSERT_TRUE(s.open(t)) << s.error;
    const bool pg = t.name == "PostgreSQL";
    struct Case {
      std::string expr;
      std::string text;
    };
    std::vector<Case> cases = {
        {"TRUE", "1"},
        {"CAST('x\xC3\xA9' AS VARCHAR(10))", "x\xC3\xA9"},
    };
    // The :: casts and the uuid and json types are PostgreSQL's own, so the other databases get
    // different cases. AT TIME ZONE 'UTC' yields a timestamp without a zone, which keeps the
    // expected text independent of the session's time zone.
    if (pg) {
      cases.push_back({"'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'::uuid", "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"});
      cases.push_back({"'{\"k\": [1, 2]}'::json", "{\"k\": [1, 2]}"});
      cases.push_back({"TIMESTAMPTZ '2021-06-07 08:09:10+00' AT TIME ZONE 'UTC'", "2021-06-07 08:09:10"});
    } else {
      cases.push_back({"CAST(N'nv\xE2\x82\xAC' AS NVARCHAR(10))", "nv\xE2\x82\xAC"});
      cases.push_back({"CAST(TIMESTAMP '2021-06-07 08:09:10' AS TIMESTAMP)", "2021-06-07 08:09:10"});
    }
    for (const Case &c : cases) {
      SCOPED_TRACE(c.expr);
      // The expression is selected twice so that the narrow and the wide read each start on a
      // column not yet read; a second read of one column would answer SQL_NO_DATA.
      SQLHSTMT h = on_row(s, "SELECT " + c.expr + ", " + c.expr);
      char narrow[128] = "";
      SQLWCHAR wide[128] = {0};
      SQLLEN ind = 0;
      EXPECT_EQ(SQLGetData(h, 1, SQL_C_CHAR, narrow, sizeof narrow, &ind), SQL_SUCCESS) << stmt_diag(h);
      EXPECT_EQ(std::string(narrow), c.text);
      EXPECT_EQ(SQLGetData(h, 2, SQL_C_WCHAR, wide, sizeof wide, &ind), SQL_SUCCESS) << stmt_diag(h);
      std::u16string w(reinterpret_cast<char16_t *>(wide));
      // UTF-16 never needs more units than UTF-8 needs bytes, so the byte count plus one is always
      // enough.
      std::vector<SQLWCHAR> want(c.text.size() + 1);
      size_t n = 0;
      // The expected text in UTF-16, through the same rules as the driver.
      for (size_t i = 0; i < c.text.size();) {
        unsigned char b = static_cast<unsigned char>(c.text[i]);
        char32_t cp;
        // The lead byte gives the sequence length and the mask strips its marker bits. For the
        // euro sign E2 82 AC, k is 3 and the mask 0x0F leaves 2; adding six bits from each
        // following byte gives 0x82, then 0x20AC.
        size_t k = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        cp = k == 1 ? b : b & (0xFF >> (k + 1));
        for (size_t j = 1; j < k; ++j) cp = (cp << 6) | (static_cast<unsigned char>(c.text[i + j]) & 0x3F);
        // One unit per code point is enough because every text in the table lies inside the BMP. A
        // case with a supplementary character would need a surrogate pair built here.
        want[n++] = static_cast<SQLWCHAR>(cp);
        i += k;
      }
      EXPECT_EQ(w, std::u16string(reinterpret_cast<char16_t *>(want.data()), n));
      SQLFreeHandle(SQL_HANDLE_STMT, h);
    }
  }
}

// The expected answer to one SQLGetData call. The indicator is the length in bytes that was left
// before the call, not the length of the piece; -99 means the call must leave it untouched.
struct Piece {
  SQLRETURN rc;
  SQLLEN indicator;
  std::string bytes;  // what the buffer holds (text without its terminator)
};

// Calls SQLGetData on column 1 once per piece with a `buffer`-byte target
// and checks each answer.
void check_pieces(SQLHSTMT h, SQLSMALLINT c_type, SQLLEN buffer, const std::vector<Piece> &pieces) {
  int n = 0;
  for (const Piece &p : pieces) {
    SCOPED_TRACE("call " + std::to_string(++n));
    // Cleared for each call so that bytes of an earlier piece cannot pass for this one. A case's
    // buffer length must not exceed these 64 bytes.
    unsigned char buf[64];
    memset(buf, 0, sizeof buf);
    SQLLEN ind = -99;
    EXPECT_EQ(SQLGetData(h, 1, c_type, buf, buffer, &ind), p.rc) << stmt_diag(h);
    EXPECT_EQ(ind, p.indicator);
    // Goes on to the next piece instead of returning, so a case can list SQL_NO_DATA twice and
    // show that the answer stays the same when asked again.
    if (p.rc == SQL_NO_DATA) continue;
    std::string got;
    // Narrow text is read up to its terminator. Wide text keeps the first byte of each unit, which
    // suits ASCII on a little-endian machine. Other targets have no terminator, so as many bytes
    // as expected are compared and the indicator vouches for the length.
    if (c_type == SQL_C_CHAR) got = reinterpret_cast<char *>(buf);
    else if (c_type == SQL_C_WCHAR)
      for (size_t i = 0; i < sizeof buf / 2 && (buf[2 * i] || buf[2 * i + 1]); ++i) got += static_cast<char>(buf[2 * i]);
    else got.assign(reinterpret_cast<char *>(buf), p.bytes.size());
    EXPECT_EQ(got, p.bytes);
  }
}

TEST(GetData, PiecesThenNoData) {
  Session s;
  ASSERT_TRUE(s.open(h2_database("pieces"))) << s.error;
  struct Case {
    const char *name;
    std::string query;
    SQLSMALLINT c_type;
    SQLLEN buffer;
    std::vector<Piece> pieces;
  };
  // A text buffer of 5 carries 4 characters and the terminator, so ten characters report 10, 6 and
  // 2 bytes left. Binary has no terminator, so a 1-byte buffer still carries a byte. An empty
  // value must succeed once with length 0 before SQL_NO_DATA, which tells it apart from a value
  // already read.
  const std::vector<Case> cases = {
      {"10 characters into 5 bytes",
       "SELECT '0123456789'",
       SQL_C_CHAR,
       5,
       {{SQL_SUCCESS_WITH_INFO, 10, "0123"}, {SQL_SUCCESS_WITH_INFO, 6, "4567"}, {SQL_SUCCESS, 2, "89"},
        {SQL_NO_DATA, -99, ""}}},
      {"empty text once, then no data", "SELECT ''", SQL_C_CHAR, 5, {{SQL_SUCCESS, 0, ""}, {SQL_NO_DATA, -99, ""}}},
      {"empty text as wide text once", "SELECT ''", SQL_C_WCHAR, 8, {{SQL_SUCCESS, 0, ""}, {SQL_NO_DATA, -99, ""}}},
      {"empty binary once", "SELECT X''", SQL_C_BINARY, 8, {{SQL_SUCCESS, 0, ""}, {SQL_NO_DATA, -99, ""}}},
      {"empty binary as text once", "SELECT X''", SQL_C_CHAR, 8, {{SQL_SUCCESS, 0, ""}, {SQL_NO_DATA, -99, ""}}},
      {"binary as hexadecimal text", "SELECT X'0A1B'", SQL_C_CHAR, 16, {{SQL_SUCCESS, 4, "0A1B"}, {SQL_NO_DATA, -99, ""}}},
      {"binary in pieces of one byte",
       "SELECT X'0A1B'",
       SQL_C_BINARY,
       1,
       {{SQL_SUCCESS_WITH_INFO, 2, "\x0A"}, {SQL_SUCCESS, 1, "\x1B"}, {SQL_NO_DATA, -99, ""}}},
      {"text as binary", "SELECT 'abc'", SQL_C_BINARY, 8, {{SQL_SUCCESS, 3, "abc"}, {SQL_NO_DATA, -99, ""}}},
      {"a double as its shortest text", "SELECT CAST(1.5 AS DOUBLE)", SQL_C_CHAR, 16, {{SQL_SUCCESS, 3, "1.5"}}},
      {"a timestamp keeps its microseconds",
       "SELECT TIMESTAMP '2006-03-15 10:20:30.000005'",
       SQL_C_CHAR,
       40,
       {{SQL_SUCCESS, 26, "2006-03-15 10:20:30.000005"}}},
      {"a date as wide text", "SELECT DATE '2006-03-15'", SQL_C_WCHAR, 40, {{SQL_SUCCESS, 20, "2006-03-15"}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A new statement for each case, so the reading position starts at the beginning of the value.
    SQLHSTMT h = on_row(s, c.query);
    check_pieces(h, c.c_type, c.buffer, c.pieces);
    SQLFreeHandle(SQL_HANDLE_STMT, h);
  }
}

// Numbers, dates and times read by SQLGetData until SQL_NO_DATA: their
// text continues piece by piece, and a fixed-size target takes the value
// once, so a loop that reads until SQL_NO_DATA ends.
TEST(GetData, NumbersAndDatesEndWithNoData) {
  struct Case {
    const char *name;
    std::string expr;
    SQLSMALLINT c_type;
    SQLLEN buffer;
    std::vector<Piece> pieces;
  };
  const SQLINTEGER i42 = 42;
  const SQLDOUBLE d15 = 1.5;
  const SQL_DATE_STRUCT date{2006, 3, 15};
  // Copies the object's own memory, so the expected bytes follow the machine's byte order and
  // structure layout. The date is three 16-bit fields, hence the indicator of 6 below.
  const auto bytes = [](const auto &v) { return std::string(reinterpret_cast<const char *>(&v), sizeof v); };
  // The expressions must be valid in every database, which is why the type is spelled DOUBLE
  // PRECISION here: PostgreSQL has no type named DOUBLE. Fixed-size targets pass a buffer length
  // of 0, since their size follows from the C type. Wide text in 6 bytes is two characters and a
  // terminator, so 12345 reports 10, 6 and 2.
  const std::vector<Case> cases = {
      {"an integer as text in pieces", "12345", SQL_C_CHAR, 3,
       {{SQL_SUCCESS_WITH_INFO, 5, "12"}, {SQL_SUCCESS_WITH_INFO, 3, "34"}, {SQL_SUCCESS, 1, "5"},
        {SQL_NO_DATA, -99, ""}}},
      {"an integer as text at once", "42", SQL_C_CHAR, 8, {{SQL_SUCCESS, 2, "42"}, {SQL_NO_DATA, -99, ""}}},
      {"an integer as wide text in pieces", "12345", SQL_C_WCHAR, 6,
       {{SQL_SUCCESS_WITH_INFO, 10, "12"}, {SQL_SUCCESS_WITH_INFO, 6, "34"}, {SQL_SUCCESS, 2, "5"},
        {SQL_NO_DATA, -99, ""}}},
      {"a double in pieces", "CAST(1.5 AS DOUBLE PRECISION)", SQL_C_CHAR, 3,
       {{SQL_SUCCESS_WITH_INFO, 3, "1."}, {SQL_SUCCESS, 1, "5"}, {SQL_NO_DATA, -99, ""}}},
      {"a date in pieces", "DATE '2006-03-15'", SQL_C_CHAR, 6,
       {{SQL_SUCCESS_WITH_INFO, 10, "2006-"}, {SQL_SUCCESS, 5, "03-15"}, {SQL_NO_DATA, -99, ""}}},
      {"a timestamp in pieces", "TIMESTAMP '2006-03-15 10:20:30.5'", SQL_C_CHAR, 12,
       {{SQL_SUCCESS_WITH_INFO, 21, "2006-03-15 "}, {SQL_SUCCESS, 10, "10:20:30.5"}, {SQL_NO_DATA, -99, ""}}},
      {"an integer into SQL_C_LONG", "42", SQL_C_LONG, 0, {{SQL_SUCCESS, 4, bytes(i42)}, {SQL_NO_DATA, -99, ""},
                                                         {SQL_NO_DATA, -99, ""}}},
      {"a double into SQL_C_DOUBLE", "CAST(1.5 AS DOUBLE PRECISION)", SQL_C_DOUBLE, 0,
       {{SQL_SUCCESS, 8, bytes(d15)}, {SQL_NO_DATA, -99, ""}}},
      {"a date into its structure", "DATE '2006-03-15'", SQL_C_TYPE_DATE, 0,
       {{SQL_SUCCESS, 6, bytes(date)}, {SQL_NO_DATA, -99, ""}}},
      {"a text into SQL_C_LONG", "'42'", SQL_C_LONG, 0, {{SQL_SUCCESS, 4, bytes(i42)}, {SQL_NO_DATA, -99, ""}}},
  };
  for (const DbTarget &t : all_databases("pieces_numbers")) {
    SCOPED_TRACE(t.name);
    Session s;
    ASSERT_TRUE(s.open(t)) << s.error;
    for (const Case &c : cases) {
      SCOPED_TRACE(c.name);
      SQLHSTMT h = on_row(s, "SELECT " + c.expr);
      check_pieces(h, c.c_type, c.buffer, c.pieces);
      SQLFreeHandle(SQL_HANDLE_STMT, h);
    }
    // The next row starts each column anew.
    SQLHSTMT h = s.statement();
    // ORDER BY is needed because UNION ALL promises no row order, and the loop expects 7 before 8.
    ASSERT_EQ(SQLExecDirect(h, sql_text("SELECT 7 UNION ALL SELECT 8 ORDER BY 1"), SQL_NTS), SQL_SUCCESS)
        << stmt_diag(h);
    for (const char *want : {"7", "8"}) {
      ASSERT_EQ(SQLFetch(h), SQL_SUCCESS) << stmt_diag(h);
      check_pieces(h, SQL_C_CHAR, 8, {{SQL_SUCCESS, 1, want}, {SQL_NO_DATA, -99, ""}});
    }
    SQLFreeHandle(SQL_HANDLE_STMT, h);
  }
}

TEST(GetData, DefaultTypesNullsAndColumnNumbers) {
  Session s;
  ASSERT_TRUE(s.open(h2_database("defaults"))) << s.error;
  // The column numbers used below follow this list, 1 for the integer to 6 for TRUE. The BIGINT
  // value does not fit in 32 bits, so reading it through the wrong default type would show.
  SQLHSTMT h = on_row(s, "SELECT 42, CAST(9000000000 AS BIGINT), 'text', CAST(NULL AS VARCHAR(5)), "
                         "CAST(2.25 AS DOUBLE), TRUE");
  SQLINTEGER i = 0;
  SQLLEN ind = 0;
  EXPECT_EQ(SQLGetData(h, 1, SQL_C_DEFAULT, &i, 0, &ind), SQL_SUCCESS) << stmt_diag(h);
  EXPECT_EQ(i, 42);
  EXPECT_EQ(ind, 4);
  SQLBIGINT b = 0;
  EXPECT_EQ(SQLGetData(h, 2, SQL_C_DEFAULT, &b, 0, &ind), SQL_SUCCESS) << stmt_diag(h);
  EXPECT_EQ(b, 9000000000LL);
  EXPECT_EQ(ind, 8);
  char text[8] = {0};
  EXPECT_EQ(SQLGetData(h, 3, SQL_C_DEFAULT, text, sizeof text, &ind), SQL_SUCCESS) << stmt_diag(h);
  EXPECT_STREQ(text, "text");
  SQLDOUBLE d = 0;
  EXPECT_EQ(SQLGetData(h, 5, SQL_C_DEFAULT, &d, 0, &ind), SQL_SUCCESS) << stmt_diag(h);
  EXPECT_EQ(d, 2.25);
  // Starts at 7, neither of the two values a bit can have, so a call that writes nothing is
  // noticed.
  SQLCHAR bit = 7;
  EXPECT_EQ(SQLGetData(h, 6, SQL_C_DEFAULT, &bit, 0, &ind), SQL_SUCCESS) << stmt_diag(h);
  EXPECT_EQ(bit, 1);

  // NULL: the indicator says so and the buffer is left alone; without an
  // indicator the call fails.
  memcpy(text, "keep", 5);
  ind = 0;
  EXPECT_EQ(SQLGetData(h, 4, SQL_C_CHAR, text, sizeof text, &ind), SQL_SUCCESS);
  EXPECT_EQ(ind, SQL_NULL_DATA);
  EXPECT_STREQ(text, "keep");
  // The column was already read once, yet the expected answer is the missing-indicator error and
  // not SQL_NO_DATA.
  EXPECT_EQ(SQLGetData(h, 4, SQL_C_CHAR, text, sizeof text, nullptr), SQL_ERROR);
  EXPECT_EQ(first_state(SQL_HANDLE_STMT, h), "22002");

  // Column numbers outside 1 .. 6, and a negative buffer length.
  for (SQLUSMALLINT col : {SQLUSMALLINT(0), SQLUSMALLINT(7), SQLUSMALLINT(1000)}) {
    SCOPED_TRACE(col);
    EXPECT_EQ(SQLGetData(h, col, SQL_C_CHAR, text, sizeof text, &ind), SQL_ERROR);
    EXPECT_EQ(first_state(SQL_HANDLE_STMT, h), "07009") << stmt_diag(h);
  }
  // Column 3 was read to its end above, so this call and the next also show that a bad argument is
  // reported ahead of SQL_NO_DATA.
  EXPECT_EQ(SQLGetData(h, 3, SQL_C_CHAR, text, -1, &ind), SQL_ERROR);
  EXPECT_EQ(first_state(SQL_HANDLE_STMT, h), "HY090");
  // A C type no conversion reaches.
  EXPECT_EQ(SQLGetData(h, 3, SQL_C_INTERVAL_DAY, text, sizeof text, &ind), SQL_ERROR);
  EXPECT_EQ(first_state(SQL_HANDLE_STMT, h), "07006") << stmt_diag(h);
  // The statement is still usable: column 1 was returned whole already.
  EXPECT_EQ(SQLGetData(h, 1, SQL_C_CHAR, text, sizeof text, &ind), SQL_NO_DATA) << stmt_diag(h);
  SQLFreeHandle(SQL_HANDLE_STMT, h);
}

}  // namespace

// A time keeps what the database holds: its fraction of a second and its
// zone reach a text target as they are; SQL_TIME_STRUCT, which has no field
// for the fraction, gets it cut with 01S07, and the fields as written.
TEST(GetData, TimesKeepTheirFractionAndZone) {
  // The noon value has the hour as written with +05; a conversion to UTC would give 7.
  const SQL_TIME_STRUCT hms{12, 34, 56}, noon{12, 0, 0};
  const auto bytes = [](const auto &v) { return std::string(reinterpret_cast<const char *>(&v), sizeof v); };
  struct Case {
    const char *expr;
    SQLSMALLINT c_type;
    SQLLEN buffer;
    Piece piece;
  };
  // The structure is three 16-bit fields, so its indicator is 6 even when the fraction is cut; the
  // loss shows only in the return code and the state.
  const Case cases[] = {
      {"CAST('12:34:56.789' AS TIME(3))", SQL_C_CHAR, 40, {SQL_SUCCESS, 12, "12:34:56.789"}},
      {"CAST('12:34:56.789' AS TIME(3))", SQL_C_TYPE_TIME, 0, {SQL_SUCCESS_WITH_INFO, 6, bytes(hms)}},
      {"TIME WITH TIME ZONE '12:00:00+05'", SQL_C_CHAR, 40, {SQL_SUCCESS, 11, "12:00:00+05"}},
      {"TIME WITH TIME ZONE '12:00:00+05'", SQL_C_TYPE_TIME, 0, {SQL_SUCCESS, 6, bytes(noon)}},
  };
  for (const DbTarget &t : all_databases("times")) {
    SCOPED_TRACE(t.name);
    Session s;
    ASSERT_TRUE(s.open(t)) << s.error;
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.expr) + " as C type " + std::to_string(c.c_type));
      SQLHSTMT h = on_row(s, std::string("SELECT ") + c.expr);
      check_pieces(h, c.c_type, c.buffer, {c.piece});
      // Must directly follow check_pieces: the state belongs to the last call on the statement,
      // and another call on it would clear the diagnostics. That is also why each case here makes
      // a single read.
      if (c.piece.rc == SQL_SUCCESS_WITH_INFO) EXPECT_EQ(first_state(SQL_HANDLE_STMT, h), "01S07");
      SQLFreeHandle(SQL_HANDLE_STMT, h);
    }
  }
}
