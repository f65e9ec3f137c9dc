// Diagnostic records as the application reads them, on real handles of the
// driver library (direct calls: the driver manager adds records of its own).
#include "odbc/support/fixture.h"

#include "base/handles.h"

#include <cstring>
#include <functional>

using namespace stvn_test;

namespace {

using AllocHandleFn = SQLRETURN (*)(SQLSMALLINT, SQLHANDLE, SQLHANDLE *);
using FreeHandleFn = SQLRETURN (*)(SQLSMALLINT, SQLHANDLE);
using GetDiagFieldFn = SQLRETURN (*)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLSMALLINT, SQLPOINTER,
                                     SQLSMALLINT, SQLSMALLINT *);
using PostErrorFn = void (*)(void *, const char *, int, const char *, const char *, int, int,
                             const char *, const char *);
using DriverConnectFn = SQLRETURN (*)(SQLHDBC, SQLHWND, SQLCHAR *, SQLSMALLINT, SQLCHAR *,
                                      SQLSMALLINT, SQLSMALLINT *, SQLUSMALLINT);

// These 19 bytes stand in front of the message text that is read back. Texts given to post() go in
// without them.
const std::string PREFIX = "[Tindrel][Stelvane]";
// Two-, three- and four-byte characters.
const std::string NON_ASCII = "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80";

// A non-empty STVN_TEST_JAR wins; otherwise the jar is looked for in the build directory.
std::string test_jar() {
  const std::string configured = STVN_TEST_JAR;
  return configured.empty() ? std::string(STVN_BUILD_DIR) + "/stvn-testdriver.jar" : configured;
}

bool valid_utf8(const std::string &s) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    // The top bits of the lead byte give the sequence length: 0xC3 >> 5 is 6 (two bytes), 0xE2 >>
    // 4 is 14 (three), 0xF0 >> 3 is 30 (four). A continuation byte such as 0xA9 matches none of
    // them and yields 0.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // Checking the end here keeps s[i + k] below in range, and a character cut off at the end of
    // the text counts as invalid.
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

// The longest prefix of the valid UTF-8 text `full` that ends on a
// character boundary and fits in `limit` bytes.
std::string whole_prefix(const std::string &full, size_t limit) {
  // full[k] is the first byte left out. While it is a continuation byte the cut lies inside a
  // character, so k moves back: for C3 A9 with limit 1, full[1] is A9 and k becomes 0. When the
  // limit covers the whole text, k equals its size and nothing is dropped.
  size_t k = std::min(limit, full.size());
  while (k > 0 && k < full.size() && (static_cast<unsigned char>(full[k]) & 0xC0) == 0x80) --k;
  return full.substr(0, k);
}

// Reads one text through `read` for every buffer size from 0 to past its
// length, between guard bytes: the output is the longest whole-character
// prefix that fits with its NUL, never part of a character, nothing is
// written past the buffer, the full length comes back every time, and
// SQL_SUCCESS_WITH_INFO says exactly when the text was cut.
using TextReader = std::function<SQLRETURN(SQLCHAR *, SQLSMALLINT, SQLSMALLINT *)>;
void sweep_buffer_sizes(const std::string &full, const TextReader &read) {
  // whole_prefix() relies on valid input, and the validity check on each cut text would mean
  // nothing if the whole text were already broken.
  ASSERT_TRUE(valid_utf8(full));
  constexpr size_t GUARD = 8;
  // The upper end takes in the exact fit, full.size() + 1 with the NUL, and one byte more.
  for (size_t size = 0; size <= full.size() + 2; ++size) {
    SCOPED_TRACE("buffer of " + std::to_string(size) + " bytes");
    // The buffer handed out starts at index 8 and has 8 guard bytes on each side, so writes before
    // it show up as well as writes after it.
    std::vector<unsigned char> mem(size + 2 * GUARD, 0xEE);
    SQLCHAR *buf = mem.data() + GUARD;
    SQLSMALLINT len = -1;
    const SQLRETURN rc = read(buf, static_cast<SQLSMALLINT>(size), &len);
    EXPECT_EQ(len, static_cast<SQLSMALLINT>(full.size()));
    // Strictly greater, because the NUL needs a byte too: a 46-byte text fits in 47 bytes but is
    // cut at 46.
    const bool fits = size > full.size();
    EXPECT_EQ(rc, fits ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO);
    size_t used = 0;
    if (size > 0) {
      const std::string want = fits ? full : whole_prefix(full, size - 1);
      // strnlen stops at the buffer size, so a missing NUL shows up as a text that differs from
      // `want` instead of a read that runs on.
      const std::string got(reinterpret_cast<char *>(buf), strnlen(reinterpret_cast<char *>(buf), size));
      EXPECT_EQ(got, want);
      EXPECT_TRUE(valid_utf8(got));
      used = got.size() + 1;
    }
    // This is stricter than a check of the guards: bytes inside the buffer but behind the NUL must
    // also keep 0xEE. With size 0, `used` stays 0 and no byte at all may change.
    for (size_t i = 0; i < mem.size(); ++i)
      if (i < GUARD || i >= GUARD + used) ASSERT_EQ(mem[i], 0xEE) << "byte " << i << " written";
  }
}

// Gives each test a fresh environment, connection and statement from the driver library, with
// helpers that read records back. The connection is allocated but not connected; tests that need a
// connection call connect_script().
class Diag : public ::testing::Test {
 protected:
  void SetUp() override {
    write_ini_files({});
    // Each handle is the parent of the next, so the order is fixed. A failed assertion ends SetUp
    // and the test body is skipped.
    ASSERT_EQ(alloc(SQL_HANDLE_ENV, nullptr, &env), SQL_SUCCESS);
    ASSERT_EQ(alloc(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
    ASSERT_EQ(alloc(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
  }
  void TearDown() override {
    // The connection has to go before the environment it was allocated from.
    free_(SQL_HANDLE_DBC, dbc);
    free_(SQL_HANDLE_ENV, env);
  }
  // Posts HY009 on the connection through a failing call.
  void fail_on_dbc() { ASSERT_EQ(alloc(SQL_HANDLE_DESC, dbc, nullptr), SQL_ERROR); }
  std::string field_text(SQLHANDLE h, SQLSMALLINT type, SQLSMALLINT rec, SQLSMALLINT id) {
    // Large enough for the longest message the tests expect, 19 bytes of prefix plus 511 of text
    // and the NUL, so a return of SQL_SUCCESS means the text is whole.
    char buf[600] = {0};
    SQLSMALLINT len = -1;
    EXPECT_EQ(get_field(type, h, rec, id, buf, sizeof buf, &len), SQL_SUCCESS);
    EXPECT_EQ(len, static_cast<SQLSMALLINT>(strlen(buf)));
    return buf;
  }
  // The message of record `rec` as SQLGetDiagRec gives it whole.
  std::string rec_text(SQLHANDLE h, SQLSMALLINT type, SQLSMALLINT rec) {
    // Zero-filled so that the result is still a proper, empty string if the read fails.
    char buf[600] = {0};
    SQLSMALLINT len = -1;
    EXPECT_EQ(get_rec(type, h, rec, nullptr, nullptr, reinterpret_cast<SQLCHAR *>(buf), sizeof buf, &len),
              SQL_SUCCESS);
    return buf;
  }
  // Both readers of a record's message, swept over buffer sizes.
  void sweep_message(SQLHANDLE h, SQLSMALLINT type, SQLSMALLINT rec) {
    // One text serves as the expectation for both functions, so the two sweeps also prove that
    // they agree with each other.
    const std::string full = rec_text(h, type, rec);
    {
      SCOPED_TRACE("SQLGetDiagRec");
      sweep_buffer_sizes(full, [&](SQLCHAR *buf, SQLSMALLINT size, SQLSMALLINT *len) {
        return get_rec(type, h, rec, nullptr, nullptr, buf, size, len);
      });
    }
    {
      SCOPED_TRACE("SQLGetDiagField(SQL_DIAG_MESSAGE_TEXT)");
      sweep_buffer_sizes(full, [&](SQLCHAR *buf, SQLSMALLINT size, SQLSMALLINT *len) {
        return get_field(type, h, rec, SQL_DIAG_MESSAGE_TEXT, buf, size, len);
      });
    }
  }
  // A connection to the scripted driver with the given URL.
  SQLRETURN connect_script(const std::string &url) {
    // The braces keep the semicolons inside the URL from ending the attribute.
    const std::string s = "DRIVERCLASS=org.stelvane.test.ScriptDriver;CLASSPATH=" + test_jar() + ";URL={" + url + "}";
    // The return code goes back unchecked, since one test wants SQL_ERROR and another
    // SQL_SUCCESS_WITH_INFO.
    return driver_connect(dbc, nullptr, reinterpret_cast<SQLCHAR *>(const_cast<char *>(s.c_str())), SQL_NTS,
                          nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
  }

  // Must stay the first member: the initialisers below look their functions up through it, and
  // members are initialised in order of declaration.
  Driver drv;
  AllocHandleFn alloc = drv.fn<AllocHandleFn>("SQLAllocHandle");
  FreeHandleFn free_ = drv.fn<FreeHandleFn>("SQLFreeHandle");
  GetDiagRecFn get_rec = drv.fn<GetDiagRecFn>("SQLGetDiagRec");
  GetDiagFieldFn get_field = drv.fn<GetDiagFieldFn>("SQLGetDiagField");
  // Arguments after the handle, as the tests read them back: class origin, column, connection
  // name, message, native error, row, server name, SQLSTATE.
  PostErrorFn post = drv.fn<PostErrorFn>("post_error");
  DriverConnectFn driver_connect = drv.fn<DriverConnectFn>("SQLDriverConnect");
  SQLHANDLE env = nullptr, dbc = nullptr, stmt = nullptr;
};

// SQLGetDiagRec and SQL_DIAG_MESSAGE_TEXT give the same text.
TEST_F(Diag, MessageCarriesPrefixesAndProductName) {
  fail_on_dbc();
  // Each string is SQLSTATE, native error and message joined by bars.
  EXPECT_EQ(diagnostics(SQL_HANDLE_DBC, dbc, get_rec),
            std::vector<std::string>{"HY009|229|[Tindrel][Stelvane]Invalid use of null pointer"});
  EXPECT_EQ(field_text(dbc, SQL_HANDLE_DBC, 1, SQL_DIAG_MESSAGE_TEXT),
            "[Tindrel][Stelvane]Invalid use of null pointer");

  // Once connected, the product name stands in brackets after the prefixes,
  // on the connection and on its statements.
  strcpy(static_cast<dbc_handle *>(dbc)->dbms_name, "ProductP");
  // Writing the name into the handle takes the place of a real connection. The list below still
  // holds a single record, so the second failing call has replaced the first one's record instead
  // of adding to it.
  fail_on_dbc();
  EXPECT_EQ(diagnostics(SQL_HANDLE_DBC, dbc, get_rec),
            std::vector<std::string>{"HY009|229|[Tindrel][Stelvane][ProductP]Invalid use of null pointer"});
  EXPECT_EQ(field_text(dbc, SQL_HANDLE_DBC, 1, SQL_DIAG_MESSAGE_TEXT),
            "[Tindrel][Stelvane][ProductP]Invalid use of null pointer");
  // The name was set on the connection only; the statement's message picks it up from there.
  post(stmt, "ISO 9075", 0, "", "on the statement", 7, 0, "", "HY000");
  EXPECT_EQ(diagnostics(SQL_HANDLE_STMT, stmt, get_rec),
            std::vector<std::string>{"HY000|7|[Tindrel][Stelvane][ProductP]on the statement"});
}

TEST_F(Diag, RecordNumbersAndQueueOrder) {
  // The driver's own tables of states and texts are parallel: index 32 must give a matching pair
  // in both.
  char **states = static_cast<char **>(drv.raw("error_state"));
  char **messages = static_cast<char **>(drv.raw("error_message"));
  post(stmt, "ISO 9075", 0, "", messages[32], 0, 0, "", states[32]);
  post(stmt, "ODBC 3.0", 2, "", "second", 5, 3, "srv", "01S02");
  SQLCHAR state[6];
  SQLINTEGER native = 0;
  SQLCHAR msg[100];
  SQLSMALLINT len = 0;
  ASSERT_EQ(get_rec(SQL_HANDLE_STMT, stmt, 1, state, &native, msg, sizeof msg, &len), SQL_SUCCESS);
  EXPECT_STREQ((char *)state, "42S02");
  EXPECT_STREQ((char *)msg, "[Tindrel][Stelvane]Stored Procedure not found");
  // Record number -1 is accepted and answers with the first record, whereas 0 and a number past
  // the last one, checked below, give SQL_NO_DATA.
  ASSERT_EQ(get_rec(SQL_HANDLE_STMT, stmt, -1, state, &native, msg, sizeof msg, &len), SQL_SUCCESS);
  EXPECT_STREQ((char *)state, "42S02");
  ASSERT_EQ(get_rec(SQL_HANDLE_STMT, stmt, 2, state, &native, msg, sizeof msg, &len), SQL_SUCCESS);
  EXPECT_STREQ((char *)state, "01S02");
  EXPECT_EQ(native, 5);
  EXPECT_EQ(get_rec(SQL_HANDLE_STMT, stmt, 0, state, &native, msg, sizeof msg, &len), SQL_NO_DATA);
  EXPECT_EQ(get_rec(SQL_HANDLE_STMT, stmt, 3, state, &native, msg, sizeof msg, &len), SQL_NO_DATA);

  SQLINTEGER count = -1;
  EXPECT_EQ(get_field(SQL_HANDLE_STMT, stmt, 0, SQL_DIAG_NUMBER, &count, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(count, 2);
  // Record 1 was posted with class origin "ISO 9075", yet its subclass origin reads "ODBC 3.0":
  // the subclass origin is not a copy of the posted value.
  for (SQLSMALLINT rec : {1, 2})
    EXPECT_EQ(field_text(stmt, SQL_HANDLE_STMT, rec, SQL_DIAG_SUBCLASS_ORIGIN), "ODBC 3.0");
  EXPECT_EQ(field_text(stmt, SQL_HANDLE_STMT, 2, SQL_DIAG_CLASS_ORIGIN), "ODBC 3.0");
  EXPECT_EQ(field_text(stmt, SQL_HANDLE_STMT, 2, SQL_DIAG_SERVER_NAME), "srv");
  EXPECT_EQ(field_text(stmt, SQL_HANDLE_STMT, 2, SQL_DIAG_SQLSTATE), "01S02");
  // The row number is written as an SQLLEN and the column number as an SQLINTEGER, so the
  // variables must have these widths.
  SQLLEN row = 0;
  SQLINTEGER col = 0;
  EXPECT_EQ(get_field(SQL_HANDLE_STMT, stmt, 2, SQL_DIAG_ROW_NUMBER, &row, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(get_field(SQL_HANDLE_STMT, stmt, 2, SQL_DIAG_COLUMN_NUMBER, &col, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(row, 3);
  EXPECT_EQ(col, 2);
  EXPECT_EQ(get_field(SQL_HANDLE_STMT, stmt, 0, SQL_DIAG_SQLSTATE, msg, sizeof msg, &len), SQL_NO_DATA);
  EXPECT_EQ(get_field(SQL_HANDLE_STMT, stmt, 3, SQL_DIAG_SQLSTATE, msg, sizeof msg, &len), SQL_NO_DATA);
}

TEST_F(Diag, HeaderFields) {
  // The cursor row count is a full SQLLEN on a statement, none elsewhere.
  SQLLEN rows;
  memset(&rows, 0xFF, sizeof rows);
  EXPECT_EQ(get_field(SQL_HANDLE_STMT, stmt, 0, SQL_DIAG_CURSOR_ROW_COUNT, &rows, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(rows, -1);
  // SQL_NO_DATA still sets the output. `rows` had all bits set, so reading 0 shows that its full
  // width was written.
  EXPECT_EQ(get_field(SQL_HANDLE_DBC, dbc, 0, SQL_DIAG_CURSOR_ROW_COUNT, &rows, 0, nullptr), SQL_NO_DATA);
  EXPECT_EQ(rows, 0);
  // Starts at a value other than 0 so that the reset by the driver can be seen.
  SQLINTEGER v = 9;
  EXPECT_EQ(get_field(SQL_HANDLE_DBC, dbc, 0, SQL_DIAG_DYNAMIC_FUNCTION_CODE, &v, 0, nullptr), SQL_NO_DATA);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(get_field(SQL_HANDLE_DBC, dbc, 0, SQL_DIAG_RETURNCODE, &v, 0, nullptr), SQL_NO_DATA);
  // A null output pointer is accepted for a number field, while a null handle is refused.
  EXPECT_EQ(get_field(SQL_HANDLE_DBC, dbc, 0, SQL_DIAG_NUMBER, nullptr, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(get_field(SQL_HANDLE_DBC, nullptr, 0, SQL_DIAG_NUMBER, &v, 0, nullptr), SQL_INVALID_HANDLE);
  // The header reads above, including those without data, have left no record on the connection.
  EXPECT_EQ(get_rec(SQL_HANDLE_DBC, dbc, 1, nullptr, nullptr, nullptr, 0, nullptr), SQL_NO_DATA);
}

TEST_F(Diag, TruncationRules) {
  fail_on_dbc();
  const std::string full = "[Tindrel][Stelvane]Invalid use of null pointer";
  struct Case {
    SQLSMALLINT size;
    SQLRETURN rc;
    std::string text;
  } cases[] = {
      {100, SQL_SUCCESS, full},
      {static_cast<SQLSMALLINT>(full.size() + 1), SQL_SUCCESS, full},
      {static_cast<SQLSMALLINT>(full.size()), SQL_SUCCESS_WITH_INFO, full.substr(0, full.size() - 1)},
      {20, SQL_SUCCESS_WITH_INFO, full.substr(0, 19)},
      {5, SQL_SUCCESS_WITH_INFO, "[Tin"},
      {1, SQL_SUCCESS_WITH_INFO, ""},
      {0, SQL_SUCCESS_WITH_INFO, "untouched"},
      {-4, SQL_ERROR, "untouched"},  // a negative length is the caller's error
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.size);
    char buf[128];
    strcpy(buf, "untouched");
    memset(buf + 10, '#', sizeof buf - 10);
    SQLSMALLINT len = 0;
    EXPECT_EQ(get_rec(SQL_HANDLE_DBC, dbc, 1, nullptr, nullptr, (SQLCHAR *)buf, c.size, &len), c.rc);
    EXPECT_EQ(std::string(buf), c.text);
    EXPECT_EQ(len, c.rc == SQL_ERROR ? 0 : static_cast<SQLSMALLINT>(full.size()));
    size_t end = std::max<size_t>(c.size > 0 ? c.size : 0, 10);
    for (size_t i = end; i < sizeof buf; ++i) ASSERT_EQ(buf[i], '#') << "written past the buffer at " << i;
  }
  // SQLGetDiagField's text fields the same; the record stays, and nothing
  // is posted about the reader's own error.
  for (SQLSMALLINT field : {SQL_DIAG_MESSAGE_TEXT, SQL_DIAG_SQLSTATE, SQL_DIAG_CLASS_ORIGIN}) {
    char buf[64] = "untouched";
    SQLSMALLINT len = 0;
    EXPECT_EQ(get_field(SQL_HANDLE_DBC, dbc, 1, field, buf, -1, &len), SQL_ERROR) << field;
    EXPECT_STREQ(buf, "untouched");
  }
  SQLINTEGER count = 0;
  EXPECT_EQ(get_field(SQL_HANDLE_DBC, dbc, 0, SQL_DIAG_NUMBER, &count, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(count, 1);
}

// Text fields follow the ODBC length rules: cut on a character boundary,
// SQL_SUCCESS_WITH_INFO when cut, and always the full length, with or
// without a buffer.
TEST_F(Diag, TextFieldsReportCutsAndFullLengths) {
  post(dbc, "ISO 9075", 0, "conn", "Invalid use of null pointer", 229, 0, "srv", "HY009");
  const std::string message = PREFIX + "Invalid use of null pointer";
  const SQLSMALLINT mlen = static_cast<SQLSMALLINT>(message.size());
  struct Case {
    SQLSMALLINT id;
    // False passes a null pointer, which asks for the length alone: SQL_SUCCESS whatever the size.
    // A real buffer of size 0 counts as cut instead.
    bool buffer;
    SQLSMALLINT size;
    SQLRETURN rc;
    std::string text;  // what the buffer holds afterwards
    SQLSMALLINT len;
  } cases[] = {
      {SQL_DIAG_SQLSTATE, true, 6, SQL_SUCCESS, "HY009", 5},
      {SQL_DIAG_SQLSTATE, true, 5, SQL_SUCCESS_WITH_INFO, "HY00", 5},
      {SQL_DIAG_SQLSTATE, true, 3, SQL_SUCCESS_WITH_INFO, "HY", 5},
      {SQL_DIAG_SQLSTATE, true, 0, SQL_SUCCESS_WITH_INFO, "untouched", 5},
      {SQL_DIAG_SQLSTATE, false, 6, SQL_SUCCESS, "untouched", 5},
      {SQL_DIAG_MESSAGE_TEXT, true, 100, SQL_SUCCESS, message, mlen},
      {SQL_DIAG_MESSAGE_TEXT, true, static_cast<SQLSMALLINT>(mlen + 1), SQL_SUCCESS, message, mlen},
      {SQL_DIAG_MESSAGE_TEXT, true, mlen, SQL_SUCCESS_WITH_INFO, message.substr(0, mlen - 1), mlen},
      {SQL_DIAG_MESSAGE_TEXT, true, 10, SQL_SUCCESS_WITH_INFO, "[Tindrel]", mlen},
      {SQL_DIAG_MESSAGE_TEXT, true, 1, SQL_SUCCESS_WITH_INFO, "", mlen},
      {SQL_DIAG_MESSAGE_TEXT, false, 0, SQL_SUCCESS, "untouched", mlen},
      {SQL_DIAG_CLASS_ORIGIN, true, 9, SQL_SUCCESS, "ISO 9075", 8},
      {SQL_DIAG_CLASS_ORIGIN, true, 8, SQL_SUCCESS_WITH_INFO, "ISO 907", 8},
      {SQL_DIAG_SUBCLASS_ORIGIN, true, 4, SQL_SUCCESS_WITH_INFO, "ODB", 8},
      {SQL_DIAG_SUBCLASS_ORIGIN, false, 0, SQL_SUCCESS, "untouched", 8},
      {SQL_DIAG_CONNECTION_NAME, true, 3, SQL_SUCCESS_WITH_INFO, "co", 4},
      {SQL_DIAG_SERVER_NAME, true, 4, SQL_SUCCESS, "srv", 3},
      {SQL_DIAG_SERVER_NAME, false, 0, SQL_SUCCESS, "untouched", 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("field " + std::to_string(c.id) + (c.buffer ? " size " + std::to_string(c.size) : " no buffer"));
    char buf[128];
    strcpy(buf, "untouched");
    memset(buf + 10, '#', sizeof buf - 10);
    SQLSMALLINT len = -1;
    EXPECT_EQ(get_field(SQL_HANDLE_DBC, dbc, 1, c.id, c.buffer ? buf : nullptr, c.size, &len), c.rc);
    EXPECT_EQ(std::string(buf), c.text);
    EXPECT_EQ(len, c.len);
    // Without a buffer the size is ignored, so all the filler after the marker text must survive.
    const size_t end = std::max<size_t>(c.buffer && c.size > 0 ? c.size : 0, 10);
    for (size_t i = end; i < sizeof buf; ++i) ASSERT_EQ(buf[i], '#') << "written past the buffer at " << i;
  }
}

// Non-ASCII messages are never cut inside a character, whatever the buffer
// size: a message posted by the driver, and one from a JDBC exception.
TEST_F(Diag, NonAsciiMessagesAreCutOnCharacters) {
  post(stmt, "ISO 9075", 0, "", ("Fehler " + NON_ASCII + " / " + NON_ASCII).c_str(), 0, 0, "", "HY000");
  {
    SCOPED_TRACE("posted by the driver");
    sweep_message(stmt, SQL_HANDLE_STMT, 1);
  }

  ASSERT_EQ(connect_script("jdbc:stvntest:ok;Driver.connect=08001,1001,refused " + NON_ASCII + " " + NON_ASCII),
            SQL_ERROR);
  bool found = false;
  // The number of records is not assumed. The call without a message buffer only asks whether the
  // record exists.
  for (SQLSMALLINT rec = 1;; ++rec) {
    SQLCHAR state[6];
    if (get_rec(SQL_HANDLE_DBC, dbc, rec, state, nullptr, nullptr, 0, nullptr) == SQL_NO_DATA) break;
    const std::string text = rec_text(dbc, SQL_HANDLE_DBC, rec);
    // Without this check the loop would also pass if the exception's text never reached a record.
    found = found || text.find("refused " + NON_ASCII) != std::string::npos;
    SCOPED_TRACE("from JDBC: " + text);
    sweep_message(dbc, SQL_HANDLE_DBC, rec);
  }
  EXPECT_TRUE(found) << diag_text(SQL_HANDLE_DBC, dbc, get_rec);
}

// A failed statement is an error record, whatever the exception: one
// without an SQLSTATE (a RuntimeException, an SQLException whose state is
// null or not five characters) gives HY000, an OutOfMemoryError HY001; a
// warning's 01000 never reports an error.
TEST_F(Diag, FailuresWithoutStateAreGeneralErrors) {
  using PrepareFn = SQLRETURN (*)(SQLHSTMT, SQLCHAR *, SQLINTEGER);
  using ExecuteFn = SQLRETURN (*)(SQLHSTMT);
  using DisconnectFn = SQLRETURN (*)(SQLHDBC);
  auto prepare = drv.fn<PrepareFn>("SQLPrepare");
  auto execute = drv.fn<ExecuteFn>("SQLExecute");
  auto disconnect = drv.fn<DisconnectFn>("SQLDisconnect");
  struct Case {
    const char *fault;
    const char *want;  // "STATE|native|message"
    const char *then = nullptr;  // the state of a second record of the driver's own
  };
  // Out of memory in a statement's call ends the connection, which the
  // driver's own 08S01 record after the VM's says.
  const Case cases[] = {
      {"runtime:boom", "HY000|0|boom"},
      {"oom:Java heap space", "HY001|0|Java heap space", "08S01"},
      {",7,no state", "HY000|7|no state"},
      {"0100,8,four characters", "HY000|8|four characters"},
      {"42S02,9,own state", "42S02|9|own state"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.fault);
    const std::string f = c.fault;
    ASSERT_TRUE(SQL_SUCCEEDED(connect_script("jdbc:stvntest:ok;PreparedStatement.execute=" + f +
                                             ";PreparedStatement.executeQuery=" + f +
                                             ";PreparedStatement.executeUpdate=" + f)))
        << diag_text(SQL_HANDLE_DBC, dbc, get_rec);
    SQLHANDLE h = nullptr;
    ASSERT_EQ(alloc(SQL_HANDLE_STMT, dbc, &h), SQL_SUCCESS);
    ASSERT_EQ(prepare(h, reinterpret_cast<SQLCHAR *>(const_cast<char *>("UPDATE t SET a = 1")), SQL_NTS),
              SQL_SUCCESS) << diag_text(SQL_HANDLE_STMT, h, get_rec);
    EXPECT_EQ(execute(h), SQL_ERROR);
    const std::vector<std::string> records = diagnostics(SQL_HANDLE_STMT, h, get_rec);
    ASSERT_EQ(records.size(), c.then ? 2u : 1u) << ::testing::PrintToString(records);
    if (c.then) EXPECT_EQ(records[1].substr(0, 6), std::string(c.then) + "|") << records[1];
    const std::string want = c.want;
    const size_t bar = want.find('|', want.find('|') + 1);
    EXPECT_EQ(records[0], want.substr(0, bar + 1) + "[Tindrel][Stelvane][StvnTestDB]" + want.substr(bar + 1));
    free_(SQL_HANDLE_STMT, h);
    EXPECT_EQ(disconnect(dbc), SQL_SUCCESS);
  }
}

// Reading diagnostics leaves the queue and the JDBC objects alone: no
// record is added or dropped, and no call reaches the connection's warnings.
TEST_F(Diag, ReadingLeavesRecordsAndJavaWarningsAlone) {
  char dir[] = "/tmp/stvn-diag-XXXXXX";
  // mkdtemp fills in the X characters in place, hence a writable array and not a string literal.
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string log = std::string(dir) + "/calls.log";
  ASSERT_EQ(connect_script("jdbc:stvntest:ok;log=" + log + ";warnings=01S02,5," + NON_ASCII), SQL_SUCCESS_WITH_INFO);
  const auto before = diagnostics(SQL_HANDLE_DBC, dbc, get_rec);
  ASSERT_FALSE(before.empty());
  // Taken after connecting, so any JDBC call logged during the later reads would show up as a
  // difference.
  const std::string calls = read_file(log);
  for (int i = 0; i < 3; ++i) {
    SQLINTEGER count = 0;
    EXPECT_EQ(get_field(SQL_HANDLE_DBC, dbc, 0, SQL_DIAG_NUMBER, &count, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(count, static_cast<SQLINTEGER>(before.size()));
    // Shorter than the 19-byte prefix, so each read is cut. The unchanged count and list show that
    // a cut read posts no record of its own.
    char text[16];
    SQLSMALLINT len = 0;
    EXPECT_EQ(get_field(SQL_HANDLE_DBC, dbc, 1, SQL_DIAG_MESSAGE_TEXT, text, sizeof text, &len),
              SQL_SUCCESS_WITH_INFO);
  }
  EXPECT_EQ(diagnostics(SQL_HANDLE_DBC, dbc, get_rec), before);
  EXPECT_EQ(read_file(log), calls);
}

TEST_F(Diag, LongMessagesAreCutAt511Bytes) {
  std::string long_text(2000, 'x');
  long_text += "\xE2\x82\xAC";
  post(stmt, "ISO 9075", 0, "", long_text.c_str(), 0, 0, "", "HY000");
  // The limit of 511 bytes does not include the 19-byte prefix.
  EXPECT_EQ(field_text(stmt, SQL_HANDLE_STMT, 1, SQL_DIAG_MESSAGE_TEXT), PREFIX + std::string(511, 'x'));
  // A multi-byte character at the cut is not split.
  std::string euro = std::string(509, 'y') + "\xE2\x82\xAC" + "tail";
  // 509 + 3 is 512, one byte over the limit, so the whole character goes, and "tail" with it.
  // post() adds to the queue, which makes this record 2.
  post(stmt, "ISO 9075", 0, "", euro.c_str(), 0, 0, "", "HY000");
  EXPECT_EQ(field_text(stmt, SQL_HANDLE_STMT, 2, SQL_DIAG_MESSAGE_TEXT), PREFIX + std::string(509, 'y'));
  // The same with the product name in front of the text.
  strcpy(static_cast<dbc_handle *>(dbc)->dbms_name, "P\xC3\xA9");
  // The bracketed product name counts towards the 511 bytes: its 5 bytes and 505 of text make 510,
  // and the 4-byte character would reach 514. Text alone would be 509 and would fit.
  post(stmt, "ISO 9075", 0, "", (std::string(505, 'z') + "\xF0\x9F\x98\x80").c_str(), 0, 0, "", "HY000");
  EXPECT_EQ(field_text(stmt, SQL_HANDLE_STMT, 3, SQL_DIAG_MESSAGE_TEXT),
            PREFIX + "[P\xC3\xA9]" + std::string(505, 'z'));
  // Null texts and a null handle are harmless.
  post(nullptr, "ISO 9075", 0, "", "x", 0, 0, "", "HY000");
  // This still queues a record, made of the prefixes and product name only. It is number 4, so the
  // post on the null handle added nothing to the statement.
  post(stmt, nullptr, 0, nullptr, nullptr, 0, 0, nullptr, nullptr);
  EXPECT_EQ(field_text(stmt, SQL_HANDLE_STMT, 4, SQL_DIAG_MESSAGE_TEXT), PREFIX + "[P\xC3\xA9]");
}

}  // namespace
