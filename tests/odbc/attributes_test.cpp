// Environment, connection and statement attributes and the cursor name,
// called directly on the driver library: the driver manager answers many of
// these calls itself (environment attributes, trace settings, connection
// attributes before connect), and the driver's own answers are what is
// tested here. Getter outputs are prefilled with 0xFF so that every byte the
// driver writes, and every byte it must leave alone, is seen.
#include "odbc/support/fixture.h"

#include "base/handles.h"

#include <cstring>
#include <string>
#include <vector>

using namespace stvn_test;

namespace {

using AllocHandleFn = SQLRETURN (*)(SQLSMALLINT, SQLHANDLE, SQLHANDLE *);
using FreeHandleFn = SQLRETURN (*)(SQLSMALLINT, SQLHANDLE);
using SetAttrFn = SQLRETURN (*)(SQLHANDLE, SQLINTEGER, SQLPOINTER, SQLINTEGER);
using GetAttrFn = SQLRETURN (*)(SQLHANDLE, SQLINTEGER, SQLPOINTER, SQLINTEGER, SQLINTEGER *);
using GetDiagFieldFn = SQLRETURN (*)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLSMALLINT, SQLPOINTER,
                                     SQLSMALLINT, SQLSMALLINT *);
using SetCursorNameFn = SQLRETURN (*)(SQLHSTMT, SQLCHAR *, SQLSMALLINT);
using GetCursorNameFn = SQLRETURN (*)(SQLHSTMT, SQLCHAR *, SQLSMALLINT, SQLSMALLINT *);

// ODBC passes integer attribute values in the pointer argument itself, so the number becomes the
// pointer's bits and is not an address to read from. Going through uintptr_t keeps all 64 bits,
// which the tests with values above 32 bits rely on.
SQLPOINTER as_value(SQLULEN v) { return reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(v)); }

// What a getter left in a 16-byte buffer that was full of 0xFF.
struct Output {
  // Starts as a failure, so an Output that no getter has filled cannot pass expect_value.
  SQLRETURN rc = SQL_ERROR;
  unsigned char bytes[16];
  // No attribute width is -99, so a getter that returns success but forgets the length fails the
  // width comparison.
  SQLINTEGER length = -99;
};

// Expects `width` bytes holding `want`, nothing written after them, and the
// width reported as the length.
void expect_value(const Output &o, int width, SQLULEN want, const std::string &what) {
  EXPECT_EQ(o.rc, SQL_SUCCESS) << what;
  EXPECT_EQ(o.length, width) << what;
  // Zeroed first because a 4-byte value fills only half of it: with width 4 and the bytes 03 00 00
  // 00, got becomes 3 on a little-endian machine. The 0xFF bytes behind the value are left out
  // here and checked below.
  SQLULEN got = 0;
  memcpy(&got, o.bytes, width);
  EXPECT_EQ(got, want) << what;
  // For a 4-byte value this checks bytes 4 to 15, for an 8-byte value bytes 8 to 15. That is how a
  // driver that writes a full SQLULEN where ODBC defines an SQLUINTEGER is noticed. The ASSERT
  // returns from this helper alone; the calling test goes on with its next check.
  for (int i = width; i < 16; ++i)
    ASSERT_EQ(o.bytes[i], 0xFF) << what << ": byte " << i << " written past the " << width << "-byte value";
}

// Gives each test an environment, a connection that is never connected and a statement on it, all
// allocated by the driver's own functions. The handles are therefore the driver's own structures,
// which lets the tests compare what a getter returns with the field behind it.
class Attributes : public ::testing::Test {
 protected:
  // Looks up the entry points first, since the handle allocations below already call through them.
  // The ODBC version is set before the connection is allocated, the order ODBC asks for.
  void SetUp() override {
    ini = write_ini_files({});
    alloc = drv.fn<AllocHandleFn>("SQLAllocHandle");
    free_ = drv.fn<FreeHandleFn>("SQLFreeHandle");
    set_env = drv.fn<SetAttrFn>("SQLSetEnvAttr");
    get_env = drv.fn<GetAttrFn>("SQLGetEnvAttr");
    set_conn = drv.fn<SetAttrFn>("SQLSetConnectAttr");
    get_conn = drv.fn<GetAttrFn>("SQLGetConnectAttr");
    set_stmt = drv.fn<SetAttrFn>("SQLSetStmtAttr");
    get_stmt = drv.fn<GetAttrFn>("SQLGetStmtAttr");
    set_cursor_name = drv.fn<SetCursorNameFn>("SQLSetCursorName");
    get_cursor_name = drv.fn<GetCursorNameFn>("SQLGetCursorName");
    get_diag_field = drv.fn<GetDiagFieldFn>("SQLGetDiagField");
    // A failed ASSERT ends SetUp, and the test body is then not run, but TearDown still is.
    // Handles not reached stay null, which is why TearDown tests for null.
    ASSERT_EQ(alloc(SQL_HANDLE_ENV, nullptr, &env), SQL_SUCCESS);
    ASSERT_EQ(set_env(env, SQL_ATTR_ODBC_VERSION, as_value(SQL_OV_ODBC3), 0), SQL_SUCCESS);
    dbc = new_dbc();
    stmt = new_stmt(dbc);
  }
  // Frees connections before the environment they were allocated on. Statements and descriptors
  // are not freed one by one here; they are left to the freeing of their connection. A test that
  // allocates another connection has to put it into extra_dbcs for it to be freed.
  void TearDown() override {
    for (SQLHANDLE h : extra_dbcs) free_(SQL_HANDLE_DBC, h);
    if (dbc) free_(SQL_HANDLE_DBC, dbc);
    if (env) free_(SQL_HANDLE_ENV, env);
  }

  // Uses EXPECT because an ASSERT can only stand in a function returning void. If the allocation
  // fails, the failure is recorded and the caller gets whatever is in h, which starts as null.
  SQLHANDLE new_dbc() {
    SQLHANDLE h = nullptr;
    EXPECT_EQ(alloc(SQL_HANDLE_DBC, env, &h), SQL_SUCCESS);
    return h;
  }
  SQLHANDLE new_stmt(SQLHANDLE on) {
    SQLHANDLE h = nullptr;
    EXPECT_EQ(alloc(SQL_HANDLE_STMT, on, &h), SQL_SUCCESS);
    return h;
  }
  // The cast holds only for a statement handle that came straight from the driver. A handle from
  // the driver manager points to the manager's own structure, and reading fields through it would
  // give nonsense.
  stmt_handle *rec(SQLHANDLE s) { return static_cast<stmt_handle *>(s); }

  // Performs one getter call and keeps everything it left behind, without judging it. Callers pass
  // the result to expect_value, or look at the raw bytes when the getter is supposed to write
  // nothing.
  Output read(GetAttrFn get, SQLHANDLE h, SQLINTEGER attribute) {
    Output o;
    memset(o.bytes, 0xFF, sizeof o.bytes);
    o.rc = get(h, attribute, o.bytes, sizeof o.bytes, &o.length);
    return o;
  }
  // The full 8-byte value of an SQLULEN or pointer attribute.
  SQLULEN ulen(GetAttrFn get, SQLHANDLE h, SQLINTEGER attribute) {
    Output o = read(get, h, attribute);
    // The expected value is taken from the same bytes, so the comparison of values cannot fail
    // here. What this call checks is the return code, a reported length of 8 and that bytes 8 to
    // 15 are untouched; the value itself is compared by the caller.
    expect_value(o, 8, *reinterpret_cast<SQLULEN *>(o.bytes), "attribute " + std::to_string(attribute));
    SQLULEN v;
    memcpy(&v, o.bytes, 8);
    return v;
  }

  // Every diagnostic record as "STATE|class origin|native|row|column".
  std::vector<std::string> records(SQLSMALLINT type, SQLHANDLE h) {
    std::vector<std::string> out;
    // Stays 0 if the header cannot be read, so the result is then an empty list.
    SQLINTEGER count = 0;
    // Record number 0 addresses the diagnostic header, which holds the number of records; the
    // records themselves count from 1. Reading diagnostics posts none of its own, so this method
    // can run after a call without disturbing what that call left.
    get_diag_field(type, h, 0, SQL_DIAG_NUMBER, &count, 0, nullptr);
    for (SQLSMALLINT i = 1; i <= count; ++i) {
      char state[8] = {0}, origin[32] = {0};
      // The -99 shows up in the text if the driver leaves a numeric field unfilled. Zero would
      // hide that, because most expected records have 0 in these places, and -1 is itself an
      // expected row and column in the environment test.
      SQLINTEGER native = -99, column = -99;
      // The row number is an SQLLEN while the column number is an SQLINTEGER; the widths must
      // match what SQLGetDiagField stores, or the call would write past the variable or fill half
      // of it.
      SQLLEN row = -99;
      get_diag_field(type, h, i, SQL_DIAG_SQLSTATE, state, sizeof state, nullptr);
      get_diag_field(type, h, i, SQL_DIAG_CLASS_ORIGIN, origin, sizeof origin, nullptr);
      get_diag_field(type, h, i, SQL_DIAG_NATIVE, &native, 0, nullptr);
      get_diag_field(type, h, i, SQL_DIAG_ROW_NUMBER, &row, 0, nullptr);
      get_diag_field(type, h, i, SQL_DIAG_COLUMN_NUMBER, &column, 0, nullptr);
      out.push_back(std::string(state) + "|" + origin + "|" + std::to_string(native) + "|" +
                    std::to_string(row) + "|" + std::to_string(column));
    }
    return out;
  }
  // This and none() give record lists a type, because a bare brace list can be neither an
  // EXPECT_EQ argument nor a branch of a conditional expression such as the one in CursorRules.
  std::vector<std::string> one(const std::string &line) { return {line}; }
  std::vector<std::string> none() { return {}; }

  IniFiles ini;
  // Source of the function pointers below. TearDown still calls through them, which works because
  // it runs before the members are destroyed.
  Driver drv;
  AllocHandleFn alloc = nullptr;
  FreeHandleFn free_ = nullptr;
  // One signature serves the environment, connection and statement setters, and likewise the
  // getters below. That is what lets read() take any getter and lets a test choose between two
  // functions with a conditional expression.
  SetAttrFn set_env = nullptr, set_conn = nullptr, set_stmt = nullptr;
  GetAttrFn get_env = nullptr, get_conn = nullptr, get_stmt = nullptr;
  SetCursorNameFn set_cursor_name = nullptr;
  GetCursorNameFn get_cursor_name = nullptr;
  GetDiagFieldFn get_diag_field = nullptr;
  SQLHANDLE env = nullptr, dbc = nullptr, stmt = nullptr;
  // Connections allocated by a test besides dbc, freed in TearDown even if the test ended early at
  // an ASSERT.
  std::vector<SQLHANDLE> extra_dbcs;
};

constexpr const char *ISO = "ISO 9075";
constexpr const char *ODBC3 = "ODBC 3.0";

// Of the four versions tried, only 2 reads back as 2; 380 and 0 are accepted as well but read as
// 3. SQL_ATTR_OUTPUT_NTS can be read but not set, so it appears both in a successful read and
// among the rejected attributes.
TEST_F(Attributes, EnvironmentVersionAndRejectedAttributes) {
  struct {
    SQLULEN set;
    SQLULEN reads;
  } versions[] = {{SQL_OV_ODBC2, 2}, {380, 3}, {SQL_OV_ODBC3, 3}, {0, 3}};
  // The order of the rows matters for the end of the test: the last one leaves the environment at
  // 3, the value looked for again after the rejected calls.
  for (auto v : versions) {
    EXPECT_EQ(set_env(env, SQL_ATTR_ODBC_VERSION, as_value(v.set), 0), SQL_SUCCESS);
    expect_value(read(get_env, env, SQL_ATTR_ODBC_VERSION), 4, v.reads, "version set to " + std::to_string(v.set));
  }
  expect_value(read(get_env, env, SQL_ATTR_OUTPUT_NTS), 4, SQL_TRUE, "SQL_ATTR_OUTPUT_NTS");

  struct {
    SQLINTEGER attribute;
    const char *record;
  } rejected[] = {
      {SQL_ATTR_CONNECTION_POOLING, "HYC00|ODBC 3.0|60|0|0"},
      {SQL_ATTR_CP_MATCH, "HYC00|ODBC 3.0|67|0|0"},
      {SQL_ATTR_OUTPUT_NTS, "HYC00|ODBC 3.0|83|-1|-1"},
      {4711, "HYC00|ODBC 3.0|90|0|0"},
  };
  // Each failed call must leave exactly one record. As the calls follow each other on the same
  // handle, this also shows that a new call drops the record of the one before instead of adding
  // to it.
  for (auto r : rejected) {
    EXPECT_EQ(set_env(env, r.attribute, as_value(SQL_TRUE), 0), SQL_ERROR) << r.attribute;
    EXPECT_EQ(records(SQL_HANDLE_ENV, env), one(r.record)) << r.attribute;
  }
  expect_value(read(get_env, env, SQL_ATTR_ODBC_VERSION), 4, 3, "version after the rejections");

  // An attribute the environment does not hold stores nothing.
  Output o = read(get_env, env, SQL_ATTR_CONNECTION_POOLING);
  // Unlike the connection and statement getters, which answer SQL_ERROR for an attribute they do
  // not know, the environment getter reports success here. A caller cannot tell from the return
  // code that its buffer was left alone.
  EXPECT_EQ(o.rc, SQL_SUCCESS);
  for (unsigned char b : o.bytes) ASSERT_EQ(b, 0xFF);
  EXPECT_EQ(get_env(env, SQL_ATTR_ODBC_VERSION, nullptr, 0, nullptr), SQL_SUCCESS);
}

// The connection has not been connected, so none of these values can come from JDBC; read
// committed, for one, is the driver's own starting value. The width is part of what is tested: too
// few bytes leave 0xFF in the caller's variable, too many overwrite what lies behind it.
TEST_F(Attributes, NewConnectionDefaultsAtTheirWidths) {
  struct {
    SQLINTEGER attribute;
    int width;
    SQLULEN value;
  } defaults[] = {
      // Statement options kept by the connection, and the window handle: SQLULEN.
      {SQL_ATTR_QUERY_TIMEOUT, 8, 0},      {SQL_ATTR_MAX_ROWS, 8, 0},
      {SQL_ATTR_NOSCAN, 8, 0},             {SQL_ATTR_MAX_LENGTH, 8, 0},
      {SQL_ATTR_ASYNC_ENABLE, 8, 0},       {SQL_ATTR_ROW_BIND_TYPE, 8, SQL_BIND_BY_COLUMN},
      {SQL_ATTR_CURSOR_TYPE, 8, SQL_CURSOR_FORWARD_ONLY},
      {SQL_ATTR_CONCURRENCY, 8, SQL_CONCUR_READ_ONLY},
      {SQL_ATTR_KEYSET_SIZE, 8, 0},        {SQL_ATTR_SIMULATE_CURSOR, 8, 0},
      {SQL_ATTR_USE_BOOKMARKS, 8, 0},      {SQL_ATTR_CURSOR_SCROLLABLE, 8, 0},
      {SQL_ATTR_CURSOR_SENSITIVITY, 8, 0}, {SQL_ATTR_QUIET_MODE, 8, 0},
      // Connection attributes proper: SQLUINTEGER.
      {SQL_ATTR_ACCESS_MODE, 4, SQL_MODE_READ_WRITE},
      {SQL_ATTR_AUTOCOMMIT, 4, SQL_AUTOCOMMIT_ON},
      {SQL_ATTR_LOGIN_TIMEOUT, 4, 0},      {SQL_ATTR_TRACE, 4, SQL_OPT_TRACE_OFF},
      {SQL_ATTR_TRANSLATE_OPTION, 4, 0},   {SQL_ATTR_TXN_ISOLATION, 4, SQL_TXN_READ_COMMITTED},
      {SQL_ATTR_PACKET_SIZE, 4, 0},        {SQL_ATTR_CONNECTION_TIMEOUT, 4, 0},
      {SQL_ATTR_ENLIST_IN_XA, 4, 0xFFFFFFFFu},  // -1: not set
      {SQL_ATTR_CONNECTION_DEAD, 4, 0},    {SQL_ATTR_AUTO_IPD, 4, SQL_TRUE},
      {SQL_ATTR_METADATA_ID, 4, 0},
  };
  // For SQL_ATTR_ENLIST_IN_XA the default has the same bytes as the prefilled buffer, so there it
  // is the reported length of 4 that shows the getter answered.
  for (auto d : defaults)
    expect_value(read(get_conn, dbc, d.attribute), d.width, d.value, "connection attribute " + std::to_string(d.attribute));
  EXPECT_EQ(records(SQL_HANDLE_DBC, dbc), none());
}

TEST_F(Attributes, NewStatementDefaultsFillTheWholeSQLULEN) {
  stmt_handle *s = rec(stmt);
  // Turns a descriptor pointer into the number a getter returns for it. A descriptor handle handed
  // out by the driver is the address of its desc_handle, so the two can be compared directly.
  auto addr = [](const void *p) { return static_cast<SQLULEN>(reinterpret_cast<uintptr_t>(p)); };
  struct {
    SQLINTEGER attribute;
    SQLULEN value;
  } defaults[] = {
      {SQL_ATTR_QUERY_TIMEOUT, 0}, {SQL_ATTR_MAX_ROWS, 0}, {SQL_ATTR_NOSCAN, SQL_NOSCAN_OFF},
      {SQL_ATTR_MAX_LENGTH, 0}, {SQL_ATTR_ROW_BIND_TYPE, SQL_BIND_BY_COLUMN},
      {SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_FORWARD_ONLY}, {SQL_ATTR_CONCURRENCY, SQL_CONCUR_READ_ONLY},
      {SQL_ATTR_KEYSET_SIZE, 0}, {SQL_ROWSET_SIZE, 0}, {SQL_ATTR_SIMULATE_CURSOR, 0},
      {SQL_ATTR_RETRIEVE_DATA, SQL_RD_ON}, {SQL_ATTR_USE_BOOKMARKS, SQL_UB_OFF},
      {SQL_ATTR_ROW_NUMBER, 0}, {SQL_ATTR_ENABLE_AUTO_IPD, SQL_TRUE}, {SQL_ATTR_FETCH_BOOKMARK_PTR, 0},
      {SQL_ATTR_PARAM_BIND_OFFSET_PTR, 0}, {SQL_ATTR_PARAM_BIND_TYPE, SQL_PARAM_BIND_BY_COLUMN},
      {SQL_ATTR_PARAM_OPERATION_PTR, 0}, {SQL_ATTR_PARAM_STATUS_PTR, 0},
      {SQL_ATTR_PARAMS_PROCESSED_PTR, 0}, {SQL_ATTR_PARAMSET_SIZE, 1},
      {SQL_ATTR_ROW_BIND_OFFSET_PTR, 0}, {SQL_ATTR_ROW_OPERATION_PTR, 0}, {SQL_ATTR_ROW_STATUS_PTR, 0},
      {SQL_ATTR_ROWS_FETCHED_PTR, 0}, {SQL_ATTR_ROW_ARRAY_SIZE, 1}, {SQL_ATTR_METADATA_ID, SQL_FALSE},
      {SQL_ATTR_CURSOR_SCROLLABLE, SQL_NONSCROLLABLE}, {SQL_ATTR_CURSOR_SENSITIVITY, SQL_UNSPECIFIED},
      {SQL_ATTR_APP_ROW_DESC, addr(s->implicit_ard)}, {SQL_ATTR_APP_PARAM_DESC, addr(s->implicit_apd)},
      {SQL_ATTR_IMP_ROW_DESC, addr(s->implicit_ird)}, {SQL_ATTR_IMP_PARAM_DESC, addr(s->implicit_ipd)},
  };
  // All statement attributes here are 8 bytes wide, even where the connection's attribute of the
  // same name is not: SQL_ATTR_METADATA_ID fills 8 bytes on a statement and 4 on a connection.
  for (auto d : defaults)
    expect_value(read(get_stmt, stmt, d.attribute), 8, d.value, "statement attribute " + std::to_string(d.attribute));
  EXPECT_EQ(records(SQL_HANDLE_STMT, stmt), none());
  // A null output pointer is allowed and stores nothing.
  EXPECT_EQ(get_stmt(stmt, SQL_ATTR_MAX_ROWS, nullptr, 0, nullptr), SQL_SUCCESS);
}

TEST_F(Attributes, ConnectionAttributesReadBackWhatWasSet) {
  // Cut to 32 bits this would read back as 5. The rows below use big + 1 and big + 2, so that the
  // row limit and the length limit also differ from each other.
  const SQLULEN big = 0x0000000700000005ull;  // the upper half must survive
  struct {
    SQLINTEGER attribute;
    SQLULEN value;
    int width;
    SQLULEN reads;
  } cases[] = {
      {SQL_ATTR_QUERY_TIMEOUT, 2147483, 8, 2147483},  // the longest JDBC takes; more is cut (timeouts_test)
      {SQL_ATTR_MAX_ROWS, big + 1, 8, big + 1},
      {SQL_ATTR_MAX_LENGTH, big + 2, 8, big + 2},
      {SQL_ATTR_ROW_BIND_TYPE, 48, 8, 48},
      {SQL_ATTR_SIMULATE_CURSOR, SQL_SC_UNIQUE, 8, SQL_SC_UNIQUE},
      {SQL_ATTR_QUIET_MODE, 0x00007F0012345678ull, 8, 0x00007F0012345678ull},
      {SQL_ATTR_ACCESS_MODE, SQL_MODE_READ_ONLY, 4, SQL_MODE_READ_ONLY},
      {SQL_ATTR_LOGIN_TIMEOUT, 11, 4, 11},
      {SQL_ATTR_TRACE, SQL_OPT_TRACE_ON, 4, SQL_OPT_TRACE_ON},
      {SQL_ATTR_TRANSLATE_OPTION, 13, 4, 13},
      {SQL_ATTR_PACKET_SIZE, 4096, 4, 4096},
      {SQL_ATTR_CONNECTION_TIMEOUT, 15, 4, 15},
      {SQL_ATTR_ENLIST_IN_XA, 1, 4, 1},
      {SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF, 4, SQL_AUTOCOMMIT_OFF},
      {SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_ON, 4, SQL_AUTOCOMMIT_ON},
      {SQL_ATTR_TXN_ISOLATION, SQL_TXN_SERIALIZABLE, 4, SQL_TXN_SERIALIZABLE},
      {SQL_ATTR_METADATA_ID, SQL_TRUE, 4, SQL_TRUE},
      // Accepted without being kept: the getters answer as before.
      {SQL_ATTR_ASYNC_ENABLE, SQL_ASYNC_ENABLE_OFF, 8, 0},
      {SQL_ATTR_USE_BOOKMARKS, SQL_UB_OFF, 8, 0},
      {SQL_ATTR_KEYSET_SIZE, 0, 8, 0},
      {SQL_ATTR_AUTO_IPD, SQL_TRUE, 4, SQL_TRUE},
  };
  // Every value is read back directly after it is set, which finds a setter that stores nothing or
  // a getter that cuts the value. It cannot find a later setter that overwrites an earlier
  // attribute; the second loop is for that.
  for (auto c : cases) {
    std::string what = "attribute " + std::to_string(c.attribute) + " set to " + std::to_string(c.value);
    EXPECT_EQ(set_conn(dbc, c.attribute, as_value(c.value), 0), SQL_SUCCESS) << what;
    expect_value(read(get_conn, dbc, c.attribute), c.width, c.reads, what);
  }
  EXPECT_EQ(records(SQL_HANDLE_DBC, dbc), none());
  // Read again once all are set, so that two attributes sharing a field show.
  for (size_t i = 0; i < std::size(cases); ++i) {
    bool set_again = false;
    // Only the last row of an attribute still holds at this point. SQL_ATTR_AUTOCOMMIT is set to
    // off and then to on, so its first row is passed over and its second is read again.
    for (size_t j = i + 1; j < std::size(cases); ++j) set_again |= cases[j].attribute == cases[i].attribute;
    if (!set_again)
      expect_value(read(get_conn, dbc, cases[i].attribute), cases[i].width, cases[i].reads,
                   "attribute " + std::to_string(cases[i].attribute) + " after all were set");
  }

  // The current catalog set before the connect is kept for it (and read
  // back until then); the driver attribute 30002 asks for a dummy data
  // source name in completed connection strings.
  EXPECT_EQ(set_conn(dbc, SQL_ATTR_CURRENT_CATALOG, (SQLPOINTER) "sales", SQL_NTS), SQL_SUCCESS);
  char text[8] = "xxxxxxx";
  SQLINTEGER len = -1;
  EXPECT_EQ(get_conn(dbc, SQL_ATTR_CURRENT_CATALOG, text, sizeof text, &len), SQL_SUCCESS);
  EXPECT_STREQ(text, "sales");
  // The length counts the text without its terminating null, here 5 bytes for "sales".
  EXPECT_EQ(len, 5);
  EXPECT_EQ(static_cast<dbc_handle *>(dbc)->dummy_dsn, 0);
  EXPECT_EQ(set_conn(dbc, 30002, as_value(0), 0), SQL_SUCCESS);
  // The value passed was 0, yet the flag is now 1: setting the attribute is enough to turn it on,
  // whatever one might expect from a zero.
  EXPECT_EQ(static_cast<dbc_handle *>(dbc)->dummy_dsn, 1);
}

// Shows that a statement copies the connection's options when it is allocated and is not tied to
// them afterwards. Each option gets a different value, so that a copy into the wrong field shows.
TEST_F(Attributes, NewStatementTakesTheConnectionsStatementOptions) {
  const SQLULEN timeout = 2147483;
  ASSERT_EQ(set_conn(dbc, SQL_ATTR_QUERY_TIMEOUT, as_value(timeout), 0), SQL_SUCCESS);
  ASSERT_EQ(set_conn(dbc, SQL_ATTR_MAX_ROWS, as_value(100), 0), SQL_SUCCESS);
  ASSERT_EQ(set_conn(dbc, SQL_ATTR_MAX_LENGTH, as_value(4000), 0), SQL_SUCCESS);
  ASSERT_EQ(set_conn(dbc, SQL_ATTR_SIMULATE_CURSOR, as_value(SQL_SC_TRY_UNIQUE), 0), SQL_SUCCESS);
  ASSERT_EQ(set_conn(dbc, SQL_ATTR_ROW_BIND_TYPE, as_value(24), 0), SQL_SUCCESS);
  // The connection's SQL_ATTR_NOSCAN is its SQL_ATTR_METADATA_ID.
  ASSERT_EQ(set_conn(dbc, SQL_ATTR_NOSCAN, as_value(SQL_NOSCAN_ON), 0), SQL_SUCCESS);
  expect_value(read(get_conn, dbc, SQL_ATTR_METADATA_ID), 4, SQL_TRUE, "connection METADATA_ID after NOSCAN");

  // Has to be allocated after all the settings above. The fixture's own statement was allocated in
  // SetUp, before them, and serves at the end as the one that must not have changed.
  SQLHANDLE s = new_stmt(dbc);
  EXPECT_EQ(ulen(get_stmt, s, SQL_ATTR_QUERY_TIMEOUT), timeout);
  EXPECT_EQ(ulen(get_stmt, s, SQL_ATTR_MAX_ROWS), 100u);
  EXPECT_EQ(ulen(get_stmt, s, SQL_ATTR_MAX_LENGTH), 4000u);
  EXPECT_EQ(ulen(get_stmt, s, SQL_ATTR_SIMULATE_CURSOR), static_cast<SQLULEN>(SQL_SC_TRY_UNIQUE));
  EXPECT_EQ(ulen(get_stmt, s, SQL_ATTR_ROW_BIND_TYPE), 24u);
  EXPECT_EQ(ulen(get_stmt, s, SQL_ATTR_METADATA_ID), static_cast<SQLULEN>(SQL_TRUE));
  // SQL_NOSCAN_ON on the connection arrives in the new statement as SQL_ATTR_METADATA_ID being
  // true; the statement's own NOSCAN stays off. On a statement the two are separate.
  EXPECT_EQ(ulen(get_stmt, s, SQL_ATTR_NOSCAN), static_cast<SQLULEN>(SQL_NOSCAN_OFF));
  // The statement allocated before keeps what it had.
  EXPECT_EQ(ulen(get_stmt, stmt, SQL_ATTR_QUERY_TIMEOUT), 0u);
  EXPECT_EQ(ulen(get_stmt, stmt, SQL_ATTR_METADATA_ID), 0u);
}

// The dependent cursor fields after a series of settings, applied to a
// statement and to the defaults of a connection.
TEST_F(Attributes, CursorRules) {
  using Set = std::pair<SQLINTEGER, SQLULEN>;
  struct {
    const char *name;
    // Applied in this order, and the order counts. Setting static first makes the cursor
    // insensitive; the fallback from keyset-driven then resets type and scrollable but keeps that,
    // so the first case ends insensitive while the second, with no static step, ends unspecified.
    std::vector<Set> sets;
    bool changed;  // the last setting gave 01S02
    // The state expected after the last setting. Setting the type also moves scrollable, setting
    // the sensitivity moves type and concurrency but not scrollable, and setting the concurrency
    // leaves type and scrollable alone. That is why a sensitive cursor is dynamic and still reads
    // as not scrollable.
    SQLULEN type, concurrency, scrollable, sensitivity;
  } cases[] = {
      {"keyset-driven falls back to forward-only",
       {{SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_STATIC}, {SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_KEYSET_DRIVEN}},
       true, SQL_CURSOR_FORWARD_ONLY, SQL_CONCUR_READ_ONLY, SQL_NONSCROLLABLE, SQL_INSENSITIVE},
      {"an unknown cursor type falls back too", {{SQL_ATTR_CURSOR_TYPE, 9}}, true,
       SQL_CURSOR_FORWARD_ONLY, SQL_CONCUR_READ_ONLY, SQL_NONSCROLLABLE, SQL_UNSPECIFIED},
      {"forward-only clears scrollable",
       {{SQL_ATTR_CURSOR_SCROLLABLE, SQL_SCROLLABLE}, {SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_FORWARD_ONLY}},
       false, SQL_CURSOR_FORWARD_ONLY, SQL_CONCUR_READ_ONLY, SQL_NONSCROLLABLE, SQL_UNSPECIFIED},
      {"sensitive means locking and dynamic", {{SQL_ATTR_CURSOR_SENSITIVITY, SQL_SENSITIVE}}, false,
       SQL_CURSOR_DYNAMIC, SQL_CONCUR_LOCK, SQL_NONSCROLLABLE, SQL_SENSITIVE},
      {"insensitive means read-only and static",
       {{SQL_ATTR_CONCURRENCY, SQL_CONCUR_LOCK}, {SQL_ATTR_CURSOR_SENSITIVITY, SQL_INSENSITIVE}}, false,
       SQL_CURSOR_STATIC, SQL_CONCUR_READ_ONLY, SQL_NONSCROLLABLE, SQL_INSENSITIVE},
      {"static read-only is insensitive", {{SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_STATIC}}, false,
       SQL_CURSOR_STATIC, SQL_CONCUR_READ_ONLY, SQL_SCROLLABLE, SQL_INSENSITIVE},
      {"static updatable is sensitive",
       {{SQL_ATTR_CONCURRENCY, SQL_CONCUR_ROWVER}, {SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_STATIC}}, false,
       SQL_CURSOR_STATIC, SQL_CONCUR_ROWVER, SQL_SCROLLABLE, SQL_SENSITIVE},
      {"dynamic read-only keeps the sensitivity", {{SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_DYNAMIC}}, false,
       SQL_CURSOR_DYNAMIC, SQL_CONCUR_READ_ONLY, SQL_SCROLLABLE, SQL_UNSPECIFIED},
      {"updatable concurrency is sensitive", {{SQL_ATTR_CONCURRENCY, SQL_CONCUR_VALUES}}, false,
       SQL_CURSOR_FORWARD_ONLY, SQL_CONCUR_VALUES, SQL_NONSCROLLABLE, SQL_SENSITIVE},
      {"scrollable and sensitive is dynamic",
       {{SQL_ATTR_CURSOR_SENSITIVITY, SQL_SENSITIVE}, {SQL_ATTR_CURSOR_SCROLLABLE, SQL_SCROLLABLE}}, false,
       SQL_CURSOR_DYNAMIC, SQL_CONCUR_LOCK, SQL_SCROLLABLE, SQL_SENSITIVE},
      {"scrollable otherwise is static", {{SQL_ATTR_CURSOR_SCROLLABLE, SQL_SCROLLABLE}}, false,
       SQL_CURSOR_STATIC, SQL_CONCUR_READ_ONLY, SQL_SCROLLABLE, SQL_UNSPECIFIED},
      {"not scrollable is forward-only",
       {{SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_STATIC}, {SQL_ATTR_CURSOR_SCROLLABLE, SQL_NONSCROLLABLE}}, false,
       SQL_CURSOR_FORWARD_ONLY, SQL_CONCUR_READ_ONLY, SQL_NONSCROLLABLE, SQL_INSENSITIVE},
  };
  // Takes the case as auto because the table's struct has no name that a parameter could be
  // declared with. The text in where tells which of the three uses of the case failed.
  auto expect_fields = [&](SQLHANDLE s, const auto &c, const std::string &where) {
    EXPECT_EQ(ulen(get_stmt, s, SQL_ATTR_CURSOR_TYPE), c.type) << c.name << where;
    EXPECT_EQ(ulen(get_stmt, s, SQL_ATTR_CONCURRENCY), c.concurrency) << c.name << where;
    EXPECT_EQ(ulen(get_stmt, s, SQL_ATTR_CURSOR_SCROLLABLE), c.scrollable) << c.name << where;
    EXPECT_EQ(ulen(get_stmt, s, SQL_ATTR_CURSOR_SENSITIVITY), c.sensitivity) << c.name << where;
  };
  // Judges the last setting alone. Earlier return codes have been overwritten in rc by then, and
  // the records are those of the latest call.
  auto expect_last = [&](SQLRETURN rc, SQLSMALLINT type, SQLHANDLE h, const auto &c, const std::string &where) {
    EXPECT_EQ(rc, c.changed ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS) << c.name << where;
    EXPECT_EQ(records(type, h), c.changed ? one("01S02|ODBC 3.0|0|0|0") : none()) << c.name << where;
  };
  for (const auto &c : cases) {
    // A new statement for each case, since the settings build on one another. It starts from the
    // defaults of dbc, which this test must leave untouched; setting the options on dbc instead of
    // on a connection of its own would change the starting point of the later cases.
    SQLHANDLE s = new_stmt(dbc);
    SQLRETURN rc = SQL_ERROR;
    // Example: for scrollable and sensitive, the first setting gives a dynamic, locking cursor
    // that is not scrollable, and the second makes it scrollable and keeps it dynamic. Scrollable
    // on its own gives a static cursor, so the outcome depends on the sensitivity already there.
    for (auto [attribute, value] : c.sets) rc = set_stmt(s, attribute, as_value(value), 0);
    expect_last(rc, SQL_HANDLE_STMT, s, c, " (statement)");
    expect_fields(s, c, " (statement)");

    // The same rules on a connection; its statements start with the result,
    // while the connection itself always reads type and scrollable as 0.
    SQLHANDLE d = new_dbc();
    // Registered at once, so that the connection is freed whatever happens in the checks that
    // follow.
    extra_dbcs.push_back(d);
    for (auto [attribute, value] : c.sets) rc = set_conn(d, attribute, as_value(value), 0);
    expect_last(rc, SQL_HANDLE_DBC, d, c, " (connection)");
    EXPECT_EQ(ulen(get_conn, d, SQL_ATTR_CURSOR_TYPE), 0u) << c.name;
    EXPECT_EQ(ulen(get_conn, d, SQL_ATTR_CURSOR_SCROLLABLE), 0u) << c.name;
    EXPECT_EQ(ulen(get_conn, d, SQL_ATTR_CONCURRENCY), c.concurrency) << c.name;
    EXPECT_EQ(ulen(get_conn, d, SQL_ATTR_CURSOR_SENSITIVITY), c.sensitivity) << c.name;
    // The connection reads type and scrollable as 0, so a new statement is the way to see what it
    // really keeps. After setting scrollable alone, the connection answers 0 for both while its
    // statement starts as static and scrollable.
    expect_fields(new_stmt(d), c, " (statement of the connection)");
  }
}

// SQL_ROWSET_SIZE is SQLExtendedFetch's alone: SQLFetch and
// SQLFetchScroll keep the row array size.
TEST_F(Attributes, RowsetSizeAndRowArraySizeAreApart) {
  ASSERT_EQ(set_stmt(stmt, SQL_ROWSET_SIZE, as_value(10), 0), SQL_SUCCESS);
  EXPECT_EQ(ulen(get_stmt, stmt, SQL_ROWSET_SIZE), 10u);
  EXPECT_EQ(ulen(get_stmt, stmt, SQL_ATTR_ROW_ARRAY_SIZE), 1u);
  // Reads the descriptor itself: the array size in it is the one behind SQL_ATTR_ROW_ARRAY_SIZE,
  // and the rowset size of 10 must not have reached it.
  EXPECT_EQ(rec(stmt)->ard->array_size, 1u);
  // The row array size leaves the ODBC 2 rowset size as it was.
  ASSERT_EQ(set_stmt(stmt, SQL_ATTR_ROW_ARRAY_SIZE, as_value(5), 0), SQL_SUCCESS);
  // The other direction: 10 and 5 stand side by side, so neither setter writes the other's field.
  EXPECT_EQ(ulen(get_stmt, stmt, SQL_ROWSET_SIZE), 10u);
  EXPECT_EQ(ulen(get_stmt, stmt, SQL_ATTR_ROW_ARRAY_SIZE), 5u);
  EXPECT_EQ(rec(stmt)->ard->array_size, 5u);
}

TEST_F(Attributes, DescriptorHeldAttributesLiveInTheDescriptorsInUse) {
  stmt_handle *s = rec(stmt);
  using Field = SQLULEN (*)(const desc_handle *);
  // These lambdas capture nothing and so convert to the Field function pointer used in the table.
  // There is one for each descriptor field, and pointers are returned as numbers so that one
  // comparison fits all.
  auto size = [](const desc_handle *d) { return d->array_size; };
  auto type = [](const desc_handle *d) { return d->bind_type; };
  // One field serves two attributes, depending on the descriptor: in an application descriptor it
  // is the operation array the application fills, in an implementation descriptor the status array
  // the driver fills.
  auto status = [](const desc_handle *d) { return (SQLULEN)(uintptr_t)d->array_status_ptr; };
  auto offset = [](const desc_handle *d) { return (SQLULEN)(uintptr_t)d->bind_offset_ptr; };
  auto processed = [](const desc_handle *d) { return (SQLULEN)(uintptr_t)d->rows_processed_ptr; };
  struct {
    SQLINTEGER attribute;
    // A pointer to a member and not to a descriptor, so that the check below looks at whichever
    // descriptor the statement is using at that moment.
    desc_handle *stmt_handle::*desc;
    Field field;
  } cases[] = {
      {SQL_ATTR_ROW_BIND_TYPE, &stmt_handle::ard, type},
      {SQL_ATTR_ROW_ARRAY_SIZE, &stmt_handle::ard, size},
      {SQL_ATTR_ROW_BIND_OFFSET_PTR, &stmt_handle::ard, offset},
      {SQL_ATTR_ROW_OPERATION_PTR, &stmt_handle::ard, status},
      {SQL_ATTR_ROW_STATUS_PTR, &stmt_handle::ird, status},
      {SQL_ATTR_ROWS_FETCHED_PTR, &stmt_handle::ird, processed},
      {SQL_ATTR_PARAM_BIND_TYPE, &stmt_handle::apd, type},
      {SQL_ATTR_PARAMSET_SIZE, &stmt_handle::apd, size},
      {SQL_ATTR_PARAM_BIND_OFFSET_PTR, &stmt_handle::apd, offset},
      {SQL_ATTR_PARAM_OPERATION_PTR, &stmt_handle::apd, status},
      {SQL_ATTR_PARAM_STATUS_PTR, &stmt_handle::ipd, status},
      {SQL_ATTR_PARAMS_PROCESSED_PTR, &stmt_handle::ipd, processed},
  };
  // Each attribute gets its own value, from 0x7F0000001010 for the first to 0x7F00000010C0 for the
  // twelfth, so two attributes sharing a field would show. The values need more than 32 bits, so a
  // cut pointer shows as well. Nothing is executed in this test, and the made-up addresses are
  // just stored and read back.
  SQLULEN value = 0x00007F0000001000ull;
  for (auto c : cases) {
    value += 0x10;
    ASSERT_EQ(set_stmt(stmt, c.attribute, as_value(value), 0), SQL_SUCCESS) << c.attribute;
    EXPECT_EQ(ulen(get_stmt, stmt, c.attribute), value) << c.attribute;
    EXPECT_EQ(c.field(s->*(c.desc)), value) << c.attribute << " is not in its descriptor";
  }

  // An explicit descriptor takes the application descriptor's place, and its
  // attributes with it; a null handle gives the statement its own back.
  SQLHANDLE ard = nullptr, apd = nullptr;
  // Explicit descriptors are allocated on a connection, not on a statement, and any statement of
  // that connection may use them.
  ASSERT_EQ(alloc(SQL_HANDLE_DESC, dbc, &ard), SQL_SUCCESS);
  ASSERT_EQ(alloc(SQL_HANDLE_DESC, dbc, &apd), SQL_SUCCESS);
  ASSERT_EQ(set_stmt(stmt, SQL_ATTR_APP_ROW_DESC, ard, SQL_IS_POINTER), SQL_SUCCESS);
  ASSERT_EQ(set_stmt(stmt, SQL_ATTR_APP_PARAM_DESC, apd, SQL_IS_POINTER), SQL_SUCCESS);
  EXPECT_EQ(ulen(get_stmt, stmt, SQL_ATTR_APP_ROW_DESC), (SQLULEN)(uintptr_t)ard);
  EXPECT_EQ(ulen(get_stmt, stmt, SQL_ATTR_APP_PARAM_DESC), (SQLULEN)(uintptr_t)apd);
  ASSERT_EQ(set_stmt(stmt, SQL_ATTR_ROW_ARRAY_SIZE, as_value(12), 0), SQL_SUCCESS);
  ASSERT_EQ(set_stmt(stmt, SQL_ATTR_PARAMSET_SIZE, as_value(7), 0), SQL_SUCCESS);
  EXPECT_EQ(static_cast<desc_handle *>(ard)->array_size, 12u);
  EXPECT_EQ(static_cast<desc_handle *>(apd)->array_size, 7u);
  // The statement's own descriptor still holds the large value from the loop above, so finding 12
  // in it would mean that the setter bypassed the descriptor in use.
  EXPECT_NE(s->implicit_ard->array_size, 12u);
  ASSERT_EQ(set_stmt(stmt, SQL_ATTR_APP_ROW_DESC, nullptr, SQL_IS_POINTER), SQL_SUCCESS);
  // The second way back: naming the statement's own implicit descriptor is accepted just like the
  // null handle used for the row descriptor. Both must be undone before the refusals below, whose
  // final checks expect the implicit descriptors to be in use.
  ASSERT_EQ(set_stmt(stmt, SQL_ATTR_APP_PARAM_DESC, s->implicit_apd, SQL_IS_POINTER), SQL_SUCCESS);
  EXPECT_EQ(ulen(get_stmt, stmt, SQL_ATTR_APP_ROW_DESC), (SQLULEN)(uintptr_t)s->implicit_ard);
  EXPECT_EQ(ulen(get_stmt, stmt, SQL_ATTR_APP_PARAM_DESC), (SQLULEN)(uintptr_t)s->implicit_apd);

  // What cannot be an application descriptor of this statement.
  SQLHANDLE other_dbc = new_dbc();
  extra_dbcs.push_back(other_dbc);
  SQLHANDLE foreign = nullptr;
  ASSERT_EQ(alloc(SQL_HANDLE_DESC, other_dbc, &foreign), SQL_SUCCESS);
  SQLHANDLE other_stmt = new_stmt(dbc);
  struct {
    SQLINTEGER attribute;
    SQLPOINTER value;
    // The state tells the reasons apart. HY017 is for an implicitly allocated descriptor that is
    // not this statement's own for that use, HY024 for a descriptor of another connection or a
    // handle that is no descriptor, and HYC00 for trying to replace an implementation descriptor.
    const char *record;
  } refused[] = {
      {SQL_ATTR_APP_ROW_DESC, rec(other_stmt)->implicit_ard, "HY017|ISO 9075|0|0|0"},
      {SQL_ATTR_APP_PARAM_DESC, s->implicit_ird, "HY017|ISO 9075|0|0|0"},
      {SQL_ATTR_APP_ROW_DESC, foreign, "HY024|ISO 9075|0|0|0"},
      {SQL_ATTR_APP_PARAM_DESC, other_stmt, "HY024|ISO 9075|0|0|0"},
      {SQL_ATTR_IMP_ROW_DESC, ard, "HYC00|ODBC 3.0|0|0|0"},
      {SQL_ATTR_IMP_PARAM_DESC, apd, "HYC00|ODBC 3.0|0|0|0"},
  };
  for (auto r : refused) {
    EXPECT_EQ(set_stmt(stmt, r.attribute, r.value, SQL_IS_POINTER), SQL_ERROR) << r.record;
    EXPECT_EQ(records(SQL_HANDLE_STMT, stmt), one(r.record));
  }
  // A refused call must not have switched anything: all four descriptors in use are still the
  // statement's own.
  EXPECT_EQ(s->ard, s->implicit_ard);
  EXPECT_EQ(s->apd, s->implicit_apd);
  EXPECT_EQ(s->ird, s->implicit_ird);
  EXPECT_EQ(s->ipd, s->implicit_ipd);
}

// Three kinds of answer are told apart. HYC00 means the attribute is known but this use is not
// supported, HY092 that it does not belong to this kind of handle, and 01S02 with
// SQL_SUCCESS_WITH_INFO that the call went through but the value was replaced by the one the
// driver keeps.
TEST_F(Attributes, RejectedAttributesAndTheirDiagnostics) {
  enum Call { SET_CONN, GET_CONN, SET_STMT, GET_STMT };
  struct {
    Call call;
    SQLINTEGER attribute;
    // Used by the setters; for the getter rows it is a filler.
    SQLULEN value;
    SQLRETURN rc;
    const char *record;
  } cases[] = {
      {SET_CONN, SQL_ATTR_RETRIEVE_DATA, SQL_RD_ON, SQL_ERROR, "HYC00|ODBC 3.0|0|0|0"},
      {GET_CONN, SQL_ATTR_RETRIEVE_DATA, 0, SQL_ERROR, "HYC00|ODBC 3.0|0|0|0"},
      {SET_CONN, SQL_ATTR_ASYNC_ENABLE, SQL_ASYNC_ENABLE_ON, SQL_ERROR, "HYC00|ODBC 3.0|0|0|0"},
      {SET_CONN, SQL_ATTR_USE_BOOKMARKS, SQL_UB_VARIABLE, SQL_ERROR, "HYC00|ODBC 3.0|0|0|0"},
      {SET_CONN, SQL_ATTR_KEYSET_SIZE, 100, SQL_SUCCESS_WITH_INFO, "01S02|ODBC 3.0|0|0|0"},
      {SET_CONN, SQL_ATTR_AUTO_IPD, SQL_FALSE, SQL_SUCCESS_WITH_INFO, "01S02|ODBC 3.0|0|0|0"},
      {SET_CONN, SQL_ROWSET_SIZE, 5, SQL_ERROR, "HY092|ISO 9075|0|0|0"},
      {SET_CONN, 4242, 1, SQL_ERROR, "HY092|ISO 9075|0|0|0"},
      {GET_CONN, 4242, 0, SQL_ERROR, "HY092|ISO 9075|0|0|0"},
      {SET_STMT, SQL_ATTR_ROW_NUMBER, 1, SQL_ERROR, "HYC00|ODBC 3.0|0|0|0"},
      {SET_STMT, SQL_ATTR_ASYNC_ENABLE, SQL_ASYNC_ENABLE_ON, SQL_ERROR, "HYC00|ODBC 3.0|0|0|0"},
      {SET_STMT, SQL_ATTR_USE_BOOKMARKS, SQL_UB_VARIABLE, SQL_ERROR, "HYC00|ODBC 3.0|0|0|0"},
      {SET_STMT, SQL_ATTR_ENABLE_AUTO_IPD, SQL_FALSE, SQL_ERROR, "HYC00|ODBC 3.0|0|0|0"},
      {SET_STMT, SQL_ATTR_KEYSET_SIZE, 100, SQL_SUCCESS_WITH_INFO, "01S02|ODBC 3.0|0|0|0"},
      {GET_STMT, SQL_ATTR_ASYNC_ENABLE, 0, SQL_ERROR, "HYC00|ODBC 3.0|0|0|0"},
      {SET_STMT, SQL_GET_BOOKMARK, 0, SQL_ERROR, "HY092|ISO 9075|0|0|0"},
      {GET_STMT, SQL_GET_BOOKMARK, 0, SQL_ERROR, "HY092|ISO 9075|0|0|0"},
      {SET_STMT, 4242, 1, SQL_ERROR, "HY092|ISO 9075|0|0|0"},
      {GET_STMT, SQL_ATTR_AUTOCOMMIT, 0, SQL_ERROR, "HY092|ISO 9075|0|0|0"},
  };
  for (auto c : cases) {
    // The call appears in the message as its position in the enum: 0 and 1 are the connection's
    // setter and getter, 2 and 3 the statement's.
    std::string what = std::to_string(c.call) + ": attribute " + std::to_string(c.attribute);
    bool on_stmt = c.call == SET_STMT || c.call == GET_STMT;
    SQLHANDLE h = on_stmt ? stmt : dbc;
    SQLRETURN rc;
    if (c.call == SET_CONN || c.call == SET_STMT) {
      rc = (on_stmt ? set_stmt : set_conn)(h, c.attribute, as_value(c.value), 0);
    } else {
      Output o = read(on_stmt ? get_stmt : get_conn, h, c.attribute);
      rc = o.rc;
      // Holds for all getter rows of the table because each of them is expected to fail, and a
      // failing getter must leave the caller's buffer as it was.
      for (unsigned char b : o.bytes) ASSERT_EQ(b, 0xFF) << what << ": a failed getter wrote";
    }
    EXPECT_EQ(rc, c.rc) << what;
    EXPECT_EQ(records(on_stmt ? SQL_HANDLE_STMT : SQL_HANDLE_DBC, h), one(c.record)) << what;
  }
  // Refused values left the attributes as they were.
  EXPECT_EQ(ulen(get_stmt, stmt, SQL_ATTR_USE_BOOKMARKS), static_cast<SQLULEN>(SQL_UB_OFF));
  EXPECT_EQ(ulen(get_stmt, stmt, SQL_ATTR_ENABLE_AUTO_IPD), static_cast<SQLULEN>(SQL_TRUE));
  // The keyset size of 100 was answered with 01S02, not an error, and still reads as 0. An
  // application that ignores the warning would not notice.
  EXPECT_EQ(ulen(get_stmt, stmt, SQL_ATTR_KEYSET_SIZE), 0u);
  expect_value(read(get_conn, dbc, SQL_ATTR_AUTO_IPD), 4, SQL_TRUE, "AUTO_IPD after 01S02");
  // The next call clears the records.
  EXPECT_EQ(set_stmt(stmt, SQL_ATTR_MAX_ROWS, as_value(1), 0), SQL_SUCCESS);
  EXPECT_EQ(records(SQL_HANDLE_STMT, stmt), none());
}

TEST_F(Attributes, TextAttributesAreCutNeverOverflow) {
  const std::string path = "/var/log/stvn/trace.log";  // 23 bytes
  // The driver keeps 127 bytes of such a text, so 200 bytes are cut to 127 with a warning.
  const std::string long_text(200, 'a');
  // 128 bytes in all. A plain cut at 127 would keep the first half of the last character, so the
  // driver has to step back and keep 126.
  const std::string utf8_at_end = std::string(126, 'b') + "\xC3\xA9";  // the 2-byte character does not fit
  // An unterminated text: the driver must stop at the length it was given.
  struct {
    char text[3];
    // Lies directly behind the three bytes, so a driver that ignores the length would return
    // "xyzQQQQ". The terminating null at its end stops such a read inside the struct.
    char after[5];
  } unterminated = {{'x', 'y', 'z'}, "QQQQ"};

  for (SQLINTEGER attribute : {SQL_ATTR_TRACEFILE, SQL_ATTR_TRANSLATE_LIB}) {
    struct {
      const char *text;
      SQLINTEGER length;
      SQLRETURN rc;
      std::string reads;
    } cases[] = {
        {path.c_str(), SQL_NTS, SQL_SUCCESS, path},
        {"abcdef", 3, SQL_SUCCESS, "abc"},
        {unterminated.text, 3, SQL_SUCCESS, "xyz"},
        {long_text.c_str(), SQL_NTS, SQL_SUCCESS_WITH_INFO, long_text.substr(0, 127)},
        {utf8_at_end.c_str(), SQL_NTS, SQL_SUCCESS_WITH_INFO, utf8_at_end.substr(0, 126)},
        {"", SQL_NTS, SQL_SUCCESS, ""},
    };
    // The cases run one after the other on the same connection, each replacing the text before it.
    // A short text after a long one therefore also shows that nothing of the old text remains,
    // down to the empty text at the end.
    for (const auto &c : cases) {
      std::string what = "attribute " + std::to_string(attribute) + " set to " + c.text;
      EXPECT_EQ(set_conn(dbc, attribute, (SQLPOINTER)c.text, c.length), c.rc) << what;
      EXPECT_EQ(records(SQL_HANDLE_DBC, dbc), c.rc == SQL_SUCCESS ? none() : one("01S02|ODBC 3.0|0|0|0")) << what;
      char out[300];
      memset(out, 0x7E, sizeof out);
      SQLINTEGER len = -1;
      EXPECT_EQ(get_conn(dbc, attribute, out, sizeof out, &len), SQL_SUCCESS) << what;
      EXPECT_EQ(std::string(out), c.reads) << what;
      EXPECT_EQ(len, static_cast<SQLINTEGER>(c.reads.size())) << what;
    }

    // A buffer too small for the text: cut, 01004, the full length.
    ASSERT_EQ(set_conn(dbc, attribute, (SQLPOINTER)path.c_str(), SQL_NTS), SQL_SUCCESS);
    char small[10];
    memset(small, 0x7E, sizeof small);
    SQLINTEGER len = -1;
    EXPECT_EQ(get_conn(dbc, attribute, small, 5, &len), SQL_SUCCESS_WITH_INFO);
    // The 5 bytes hold four characters and the terminating null. The length still reports all 23,
    // so that the application can allocate enough and ask again.
    EXPECT_STREQ(small, "/var");
    EXPECT_EQ(small[5], 0x7E) << "written past the buffer";
    EXPECT_EQ(len, static_cast<SQLINTEGER>(path.size()));
    EXPECT_EQ(records(SQL_HANDLE_DBC, dbc), one("01004|ISO 9075|0|0|0"));
    // No buffer: only the length.
    EXPECT_EQ(get_conn(dbc, attribute, nullptr, 0, &len), SQL_SUCCESS);
    EXPECT_EQ(len, static_cast<SQLINTEGER>(path.size()));
    // Bad arguments change nothing.
    EXPECT_EQ(set_conn(dbc, attribute, nullptr, SQL_NTS), SQL_ERROR);
    // HY009 stands for a null text and HY090 for a bad length. The -7 used next is bad because
    // SQL_NTS is the only negative length with a meaning here.
    EXPECT_EQ(records(SQL_HANDLE_DBC, dbc), one("HY009|ISO 9075|0|0|0"));
    EXPECT_EQ(set_conn(dbc, attribute, (SQLPOINTER) "x", -7), SQL_ERROR);
    EXPECT_EQ(records(SQL_HANDLE_DBC, dbc), one("HY090|ISO 9075|0|0|0"));
    EXPECT_EQ(get_conn(dbc, attribute, small, -1, &len), SQL_ERROR);
    EXPECT_EQ(records(SQL_HANDLE_DBC, dbc), one("HY090|ISO 9075|0|0|0"));
    // Reads the attribute once more after the refused calls. The path of 23 bytes does not fit in
    // 10, hence the warning; had the "x" been stored, the call would have succeeded with a length
    // of 1.
    EXPECT_EQ(get_conn(dbc, attribute, small, sizeof small, &len), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(len, static_cast<SQLINTEGER>(path.size()));
  }
}

TEST_F(Attributes, CursorNameDefaultAndSet) {
  SQLCHAR name[80];
  SQLSMALLINT len = -1;
  ASSERT_EQ(get_cursor_name(stmt, name, sizeof name, &len), SQL_SUCCESS);
  std::string first(reinterpret_cast<char *>(name));
  EXPECT_EQ(first, rec(stmt)->cursor_name);
  EXPECT_EQ(first.rfind("SQLCUR", 0), 0u) << first;
  EXPECT_EQ(len, static_cast<SQLSMALLINT>(first.size()));
  SQLHANDLE second = new_stmt(dbc);
  ASSERT_EQ(get_cursor_name(second, name, sizeof name, &len), SQL_SUCCESS);
  // ODBC wants cursor names to be unique within a connection, so two statements left at their
  // defaults must differ.
  EXPECT_NE(first, reinterpret_cast<char *>(name)) << "two statements share a default name";

  // 63 bytes is the longest name that is kept. The next test refuses one of 64 bytes, so the two
  // together fix the limit.
  const std::string exact_fit(63, 'c');
  struct {
    const char *text;
    SQLSMALLINT length;
    SQLRETURN rc;
    std::string reads;
  } cases[] = {
      {"orders_cursor", SQL_NTS, SQL_SUCCESS, "orders_cursor"},
      {"curseur_\xC3\xA9t\xC3\xA9", SQL_NTS, SQL_SUCCESS, "curseur_\xC3\xA9t\xC3\xA9"},
      {"abcdef", 3, SQL_SUCCESS, "abc"},
      {exact_fit.c_str(), SQL_NTS, SQL_SUCCESS, exact_fit},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(set_cursor_name(stmt, (SQLCHAR *)c.text, c.length), c.rc) << c.text;
    EXPECT_EQ(records(SQL_HANDLE_STMT, stmt), none()) << c.text;
    memset(name, 0x7E, sizeof name);
    ASSERT_EQ(get_cursor_name(stmt, name, sizeof name, &len), SQL_SUCCESS) << c.text;
    EXPECT_EQ(std::string(reinterpret_cast<char *>(name)), c.reads);
    EXPECT_EQ(len, static_cast<SQLSMALLINT>(c.reads.size()));
  }
  // Set before any JDBC statement exists, the name is the application's:
  // each JDBC statement made for the handle gets it.
  EXPECT_EQ(rec(stmt)->cursor_name_set, 1);
}

// Truncation is treated differently by direction: reading a name into a small buffer cuts it with
// a warning, while setting a name that is too long fails. A cut name would no longer be the one
// the application uses in its SQL.
TEST_F(Attributes, CursorNameSmallBuffersLongNamesAndBadArguments) {
  ASSERT_EQ(set_cursor_name(stmt, (SQLCHAR *)"cursor7", SQL_NTS), SQL_SUCCESS);
  struct {
    SQLSMALLINT buffer;
    SQLRETURN rc;
    // The name has 7 bytes and needs 8 with its null. A buffer of 7 therefore gets six characters,
    // one of 4 gets three, and one of 1 just the null.
    const char *written;  // null: nothing written
  } cuts[] = {
      {8, SQL_SUCCESS, "cursor7"}, {7, SQL_SUCCESS_WITH_INFO, "cursor"},
      {4, SQL_SUCCESS_WITH_INFO, "cur"}, {1, SQL_SUCCESS_WITH_INFO, ""},
      {0, SQL_SUCCESS_WITH_INFO, nullptr},
  };
  for (auto c : cuts) {
    SQLCHAR out[16];
    memset(out, 0x7E, sizeof out);
    SQLSMALLINT len = -1;
    EXPECT_EQ(get_cursor_name(stmt, out, c.buffer, &len), c.rc) << c.buffer;
    if (c.written) {
      EXPECT_STREQ(reinterpret_cast<char *>(out), c.written) << c.buffer;
    } else {
      EXPECT_EQ(out[0], 0x7E) << "a 0-byte buffer was written";
    }
    // Starts at the size the driver was told, not at the end of the text, since inside that size
    // it may write what it likes.
    for (int i = c.buffer; i < 16; ++i) ASSERT_EQ(out[i], 0x7E) << "written past a buffer of " << c.buffer;
    EXPECT_EQ(len, 7) << c.buffer;
    EXPECT_EQ(records(SQL_HANDLE_STMT, stmt), c.rc == SQL_SUCCESS ? none() : one("01004|ISO 9075|0|0|0"));
  }
  SQLSMALLINT len = -1;
  // With no buffer at all this is a question for the length and succeeds without a warning. A
  // buffer that exists but has size 0 is a truncation, as the last row above shows.
  EXPECT_EQ(get_cursor_name(stmt, nullptr, 0, &len), SQL_SUCCESS);
  EXPECT_EQ(len, 7);

  // A non-ASCII name cut for a small buffer ends on a character boundary.
  ASSERT_EQ(set_cursor_name(stmt, (SQLCHAR *)"a\xC3\xA9", SQL_NTS), SQL_SUCCESS);
  SQLCHAR out[4];
  // The name takes 3 bytes and its null a fourth. Two bytes are free for text, but the second
  // would be half a character, so just the "a" is returned; the length reports the full 3 bytes.
  EXPECT_EQ(get_cursor_name(stmt, out, 3, &len), SQL_SUCCESS_WITH_INFO);
  EXPECT_STREQ(reinterpret_cast<char *>(out), "a");
  EXPECT_EQ(len, 3);

  // Names longer than the statement keeps are refused, not cut; so are an
  // empty name and the driver's own prefixes. The name before stays.
  const std::string long_name(100, 'n'), utf8_name = std::string(62, 'u') + "\xC3\xA9";
  // The second name is 64 bytes long, one more than fits, though it has only 63 characters: the
  // limit counts bytes. The last one shows that the reserved prefixes are compared without regard
  // to case.
  for (const std::string &bad : {long_name, utf8_name, std::string(), std::string("SQLCUR1"), std::string("Sql_Cur")}) {
    EXPECT_EQ(set_cursor_name(stmt, (SQLCHAR *)bad.c_str(), SQL_NTS), SQL_ERROR) << bad;
    EXPECT_EQ(records(SQL_HANDLE_STMT, stmt), one("34000|ISO 9075|0|0|0")) << bad;
    SQLCHAR kept[128];
    ASSERT_EQ(get_cursor_name(stmt, kept, sizeof kept, &len), SQL_SUCCESS);
    // Checked after each refusal, so a setter that stores the name first and tests it afterwards
    // fails here.
    EXPECT_STREQ(reinterpret_cast<char *>(kept), "a\xC3\xA9");
  }

  ASSERT_EQ(set_cursor_name(stmt, (SQLCHAR *)"kept", SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(set_cursor_name(stmt, nullptr, SQL_NTS), SQL_ERROR);
  EXPECT_EQ(records(SQL_HANDLE_STMT, stmt), one("HY009|ISO 9075|0|0|0"));
  EXPECT_EQ(set_cursor_name(stmt, (SQLCHAR *)"x", -5), SQL_ERROR);
  EXPECT_EQ(records(SQL_HANDLE_STMT, stmt), one("HY090|ISO 9075|0|0|0"));
  SQLCHAR buf[8];
  EXPECT_EQ(get_cursor_name(stmt, buf, -1, &len), SQL_ERROR);
  EXPECT_EQ(records(SQL_HANDLE_STMT, stmt), one("HY090|ISO 9075|0|0|0"));
  ASSERT_EQ(get_cursor_name(stmt, buf, sizeof buf, &len), SQL_SUCCESS);
  EXPECT_STREQ(reinterpret_cast<char *>(buf), "kept");

  // Handles of another kind are refused without a record.
  EXPECT_EQ(set_cursor_name(dbc, (SQLCHAR *)"x", SQL_NTS), SQL_INVALID_HANDLE);
  // Null and a live handle of the wrong kind get the same answer. The calls below mix up the kinds
  // for the statement, connection and environment functions in turn, because each has to check the
  // kind of handle before using any of its fields.
  EXPECT_EQ(get_cursor_name(nullptr, buf, sizeof buf, &len), SQL_INVALID_HANDLE);
  EXPECT_EQ(set_stmt(dbc, SQL_ATTR_MAX_ROWS, as_value(1), 0), SQL_INVALID_HANDLE);
  EXPECT_EQ(get_conn(stmt, SQL_ATTR_AUTOCOMMIT, buf, 0, nullptr), SQL_INVALID_HANDLE);
  EXPECT_EQ(set_env(dbc, SQL_ATTR_ODBC_VERSION, as_value(3), 0), SQL_INVALID_HANDLE);
}

}  // namespace
