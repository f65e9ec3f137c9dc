// The wide entry points: UTF-16 texts in and out on the embedded database.
// Every text output is swept over buffer sizes (null buffer, zero length,
// each cut, exact fit) on names and messages holding U+00E9, U+20AC and
// U+1F600, with guard units after the buffer; lengths in characters or
// bytes as ODBC gives them; 01004 on the handle when cut. Run through
// unixODBC's driver manager and by direct calls into the library (the
// diagnostic readers only directly: the driver manager answers those from
// its own queue).
#include "odbc/support/fixture.h"
#include "odbc/support/session.h"

#include <dlfcn.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace stvn_test;

namespace {

// ---- UTF-8 / UTF-16 of the test's own, independent of the driver's ---------

std::string u8(const std::u16string &w) {
  std::string out;
  for (size_t i = 0; i < w.size(); ++i) {
    char32_t cp = w[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < w.size()) cp = 0x10000 + ((cp - 0xD800) << 10) + (w[++i] - 0xDC00);
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

// A NUL-terminated SQLWCHAR copy of a UTF-8 text.
struct W {
  explicit W(const std::string &s) : units(utf16(s)) { units.push_back(0); }
  SQLWCHAR *p() { return reinterpret_cast<SQLWCHAR *>(units.data()); }
  std::u16string units;
};

const std::string COLUMN = "pr\xC3\xA9nom\xE2\x82\xAC\xF0\x9F\x98\x80";        // prénom€😀
const std::string TABLE = "t\xC3\xA5" "ble\xF0\x9F\x98\x80";                    // tåble😀
const std::string VALUE = "x\xF0\x9F\x98\x80\xC3\xA9\xE2\x82\xAC";               // x😀é€
const std::string CURSOR = "c\xC3\xBCr\xF0\x9F\x98\x80";                        // cür😀
const std::string DB = "w\xC3\xAF" "de\xF0\x9F\x98\x80";                        // wïde😀

std::string connection_string() {
  return driver_keyword() + "DRIVERCLASS=org.h2.Driver;CLASSPATH=/usr/share/java/h2.jar;URL={jdbc:h2:mem:" + DB +
         ";DB_CLOSE_DELAY=-1};UID=sa";
}

// ---- the calls: the driver manager's or the library's own -------------------

#define API_FUNCTIONS(X)                                                                                     \
  X(SQLAllocHandle) X(SQLFreeHandle) X(SQLSetEnvAttr) X(SQLDriverConnectW) X(SQLDisconnect) X(SQLExecDirectW) \
  X(SQLPrepareW) X(SQLExecute) X(SQLFetch) X(SQLGetData) X(SQLFreeStmt) X(SQLDescribeColW) X(SQLColAttributeW) \
  X(SQLGetDescFieldW) X(SQLGetDescRecW) X(SQLGetStmtAttr) X(SQLTablesW) X(SQLColumnsW) X(SQLGetDiagRecW)      \
  X(SQLGetDiagFieldW) X(SQLGetDiagRec) X(SQLGetInfoW) X(SQLGetInfo) X(SQLNativeSqlW) X(SQLNativeSql)           \
  X(SQLSetCursorNameW) X(SQLGetCursorNameW) X(SQLCloseCursor) X(SQLSetConnectAttrW) X(SQLGetConnectAttrW)    \
  X(SQLPrimaryKeysW) X(SQLStatisticsW) X(SQLSpecialColumnsW) X(SQLForeignKeysW) X(SQLProceduresW)            \
  X(SQLProcedureColumnsW) X(SQLTablePrivilegesW) X(SQLColumnPrivilegesW) X(SQLGetTypeInfoW)

struct Api {
#define FIELD(name) decltype(&::name) name;
  API_FUNCTIONS(FIELD)
#undef FIELD
  bool direct;
};

Api dm_api() {
  Api a{};
#define DM(name) a.name = ::name;
  API_FUNCTIONS(DM)
#undef DM
  a.direct = false;
  return a;
}

const Driver &driver() {
  static Driver d;
  return d;
}

Api direct_api() {
  Api a{};
#define DIRECT(name) a.name = driver().fn<decltype(&::name)>(#name);
  API_FUNCTIONS(DIRECT)
#undef DIRECT
  a.direct = true;
  return a;
}

// The first record's SQLSTATE through the path's narrow reader.
std::string state_of(const Api &api, SQLSMALLINT type, SQLHANDLE h) {
  SQLCHAR state[6] = {0};
  SQLINTEGER native = 0;
  SQLCHAR msg[1024];
  SQLSMALLINT len = 0;
  if (!SQL_SUCCEEDED(api.SQLGetDiagRec(type, h, 1, state, &native, msg, sizeof msg, &len))) return "";
  return reinterpret_cast<char *>(state);
}

std::string diag_of(const Api &api, SQLSMALLINT type, SQLHANDLE h) {
  return diag_text(type, h, api.SQLGetDiagRec);
}

// One connection made through the wide connect.
struct Connection {
  explicit Connection(const Api &a, const std::string &connection = connection_string()) : api(a) {
    api.SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    api.SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    api.SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    W cs(connection);
    rc = api.SQLDriverConnectW(dbc, nullptr, cs.p(), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
  }
  ~Connection() {
    for (SQLHSTMT s : stmts) api.SQLFreeHandle(SQL_HANDLE_STMT, s);
    if (SQL_SUCCEEDED(rc)) api.SQLDisconnect(dbc);
    api.SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    api.SQLFreeHandle(SQL_HANDLE_ENV, env);
  }
  SQLHSTMT stmt() {
    SQLHSTMT s = nullptr;
    api.SQLAllocHandle(SQL_HANDLE_STMT, dbc, &s);
    stmts.push_back(s);
    return s;
  }
  SQLRETURN exec(SQLHSTMT s, const std::string &sql) {
    W text(sql);
    return api.SQLExecDirectW(s, text.p(), SQL_NTS);
  }
  Api api;
  SQLHENV env = nullptr;
  SQLHDBC dbc = nullptr;
  SQLRETURN rc = SQL_ERROR;
  std::vector<SQLHSTMT> stmts;
};

// The table every output test reads: a quoted table and column name with
// non-BMP characters, one row holding VALUE.
void make_table(Connection &c) {
  SQLHSTMT s = c.stmt();
  c.exec(s, "DROP TABLE IF EXISTS \"" + TABLE + "\"");
  ASSERT_TRUE(SQL_SUCCEEDED(c.exec(s, "CREATE TABLE \"" + TABLE + "\" (\"" + COLUMN + "\" VARCHAR(20) PRIMARY KEY)")))
      << diag_of(c.api, SQL_HANDLE_STMT, s);
  ASSERT_TRUE(SQL_SUCCEEDED(c.exec(s, "INSERT INTO \"" + TABLE + "\" VALUES ('" + VALUE + "')")))
      << diag_of(c.api, SQL_HANDLE_STMT, s);
}

// ---- the output rule --------------------------------------------------------

enum Units { CHARS = 1, BYTES = 2 };

// One string output: `call` runs the function with a buffer (or null) of
// `buflen` in the function's units and stores the length output.
struct Output {
  std::string what;
  std::string text;  // UTF-8 of the full text expected
  Units units;
  std::function<SQLRETURN(SQLWCHAR *, SQLLEN, SQLLEN *)> call;
  SQLSMALLINT type;  // handle on which 01004 is expected (0: none posted)
  SQLHANDLE handle;
};

constexpr char16_t GUARD = 0xABCD;
constexpr size_t GUARDS = 4;

// The largest prefix of `w` of at most `n` units that does not end on the
// first half of a surrogate pair.
size_t whole_prefix(const std::u16string &w, size_t n) {
  if (n >= w.size()) return w.size();
  if (n > 0 && w[n - 1] >= 0xD800 && w[n - 1] < 0xDC00) return n - 1;
  return n;
}

void check_output(const Api &api, const Output &o) {
  const std::u16string want = utf16(o.text);
  SCOPED_TRACE(o.what + (api.direct ? " (direct)" : " (driver manager)"));
  ASSERT_FALSE(want.empty());
  // The sizes: null, 0, every cut near a supplementary character or the
  // ends, exact fit.
  std::vector<size_t> sizes;
  for (size_t n = 0; n <= want.size() + 1; ++n) {
    bool near_pair = false;
    for (size_t k = n > 2 ? n - 2 : 0; k < n + 1 && k < want.size(); ++k)
      near_pair |= want[k] >= 0xD800 && want[k] < 0xDC00;
    if (want.size() <= 24 || n < 3 || n + 3 > want.size() || near_pair) sizes.push_back(n);
  }
  {
    SQLLEN len = -7;
    SQLRETURN rc = o.call(nullptr, 0, &len);
    EXPECT_EQ(rc, SQL_SUCCESS) << "null buffer";
    EXPECT_EQ(len, static_cast<SQLLEN>(want.size() * o.units)) << "null buffer: full length";
  }
  for (size_t n : sizes) {
    std::u16string buf(n + GUARDS, GUARD);
    SQLLEN len = -7;
    SQLRETURN rc = o.call(reinterpret_cast<SQLWCHAR *>(buf.data()), static_cast<SQLLEN>(n * o.units), &len);
    SCOPED_TRACE("buffer of " + std::to_string(n) + " units");
    EXPECT_EQ(len, static_cast<SQLLEN>(want.size() * o.units)) << "the full length, always";
    for (size_t g = n; g < buf.size(); ++g) EXPECT_EQ(buf[g], GUARD) << "guard unit " << g - n << " written";
    if (n > want.size()) {
      EXPECT_EQ(rc, SQL_SUCCESS);
      EXPECT_EQ(u8(buf.substr(0, want.size())), o.text);
      EXPECT_EQ(buf[want.size()], 0);
      continue;
    }
    EXPECT_EQ(rc, SQL_SUCCESS_WITH_INFO) << "cut";
    if (n > 0) {
      const size_t keep = whole_prefix(want, n - 1);
      EXPECT_EQ(buf.substr(0, keep), want.substr(0, keep)) << "whole characters";
      EXPECT_EQ(buf[keep], 0) << "a 0 unit after what fits";
    }
    if (o.type) EXPECT_EQ(state_of(api, o.type, o.handle), "01004");
  }
  // An odd byte count loses its last byte.
  if (o.units == BYTES) {
    std::u16string buf(2 + GUARDS, GUARD);
    SQLLEN len = -7;
    o.call(reinterpret_cast<SQLWCHAR *>(buf.data()), 5, &len);
    EXPECT_EQ(buf[2], GUARD) << "odd byte count";
  }
}

class WideOutputs : public ::testing::TestWithParam<bool> {
 protected:
  static void SetUpTestSuite() { write_ini_files(DriverSettings{}); }
  Api api() const { return GetParam() ? direct_api() : dm_api(); }
};

// The names of a result, its descriptor and the catalog, the cursor name,
// the translated SQL, an information text and the completed connection
// string.
TEST_P(WideOutputs, NamesTextsAndConnectString) {
  const Api a = api();
  Connection c(a);
  ASSERT_TRUE(SQL_SUCCEEDED(c.rc)) << diag_of(a, SQL_HANDLE_DBC, c.dbc);
  make_table(c);

  SQLHSTMT s = c.stmt();
  ASSERT_TRUE(SQL_SUCCEEDED(c.exec(s, "SELECT \"" + COLUMN + "\" FROM \"" + TABLE + "\"")))
      << diag_of(a, SQL_HANDLE_STMT, s);
  SQLHDESC ird = nullptr;
  a.SQLGetStmtAttr(s, SQL_ATTR_IMP_ROW_DESC, &ird, sizeof ird, nullptr);
  ASSERT_NE(ird, nullptr);
  W cursor(CURSOR);
  SQLHSTMT cs = c.stmt();
  ASSERT_EQ(a.SQLSetCursorNameW(cs, cursor.p(), SQL_NTS), SQL_SUCCESS) << diag_of(a, SQL_HANDLE_STMT, cs);

  // The narrow answers, which the wide ones must equal: the driver's own,
  // by direct calls (through the driver manager a narrow call on a
  // connection made wide is converted by the driver manager's own rules).
  const Api d = direct_api();
  Connection dc(d);
  ASSERT_TRUE(SQL_SUCCEEDED(dc.rc)) << diag_of(d, SQL_HANDLE_DBC, dc.dbc);
  SQLCHAR narrow[512];
  SQLSMALLINT nlen = 0;
  ASSERT_TRUE(SQL_SUCCEEDED(d.SQLGetInfo(dc.dbc, SQL_DATABASE_NAME, narrow, sizeof narrow, &nlen)));
  const std::string db_name(reinterpret_cast<char *>(narrow));
  EXPECT_EQ(db_name, "W\xC3\x8F" "DE\xF0\x9F\x98\x80");
  const std::string escaped = "SELECT '" + VALUE + "', {fn UCASE('" + VALUE + "')} FROM \"" + TABLE + "\"";
  SQLCHAR translated[512];
  SQLINTEGER tlen = 0;
  ASSERT_EQ(d.SQLNativeSql(dc.dbc, reinterpret_cast<SQLCHAR *>(const_cast<char *>(escaped.c_str())), SQL_NTS,
                           translated, sizeof translated, &tlen),
            SQL_SUCCESS);
  const std::string native(reinterpret_cast<char *>(translated));
  W escaped_w(escaped);

  const std::vector<Output> outputs = {
      {"SQLDescribeColW", COLUMN, CHARS,
       [&](SQLWCHAR *b, SQLLEN n, SQLLEN *len) {
         SQLSMALLINT l = -7, type = 0, digits = 0, nullable = 0;
         SQLULEN size = 0;
         SQLRETURN rc = a.SQLDescribeColW(s, 1, b, static_cast<SQLSMALLINT>(n), &l, &type, &size, &digits, &nullable);
         *len = l;
         return rc;
       },
       SQL_HANDLE_STMT, s},
      {"SQLColAttributeW(SQL_DESC_NAME)", COLUMN, BYTES,
       [&](SQLWCHAR *b, SQLLEN n, SQLLEN *len) {
         SQLSMALLINT l = -7;
         SQLRETURN rc = a.SQLColAttributeW(s, 1, SQL_DESC_NAME, b, static_cast<SQLSMALLINT>(n), &l, nullptr);
         *len = l;
         return rc;
       },
       SQL_HANDLE_STMT, s},
      {"SQLColAttributeW(SQL_DESC_BASE_TABLE_NAME)", TABLE, BYTES,
       [&](SQLWCHAR *b, SQLLEN n, SQLLEN *len) {
         SQLSMALLINT l = -7;
         SQLRETURN rc =
             a.SQLColAttributeW(s, 1, SQL_DESC_BASE_TABLE_NAME, b, static_cast<SQLSMALLINT>(n), &l, nullptr);
         *len = l;
         return rc;
       },
       SQL_HANDLE_STMT, s},
      {"SQLGetDescFieldW(SQL_DESC_NAME)", COLUMN, BYTES,
       [&](SQLWCHAR *b, SQLLEN n, SQLLEN *len) {
         SQLINTEGER l = -7;
         SQLRETURN rc = a.SQLGetDescFieldW(ird, 1, SQL_DESC_NAME, b, static_cast<SQLINTEGER>(n), &l);
         *len = l;
         return rc;
       },
       SQL_HANDLE_DESC, ird},
      {"SQLGetDescRecW", COLUMN, CHARS,
       [&](SQLWCHAR *b, SQLLEN n, SQLLEN *len) {
         SQLSMALLINT l = -7, type = 0, sub = 0, prec = 0, scale = 0, nullable = 0;
         SQLLEN length = 0;
         SQLRETURN rc = a.SQLGetDescRecW(ird, 1, b, static_cast<SQLSMALLINT>(n), &l, &type, &sub, &length, &prec,
                                         &scale, &nullable);
         *len = l;
         return rc;
       },
       SQL_HANDLE_DESC, ird},
      {"SQLGetCursorNameW", CURSOR, CHARS,
       [&](SQLWCHAR *b, SQLLEN n, SQLLEN *len) {
         SQLSMALLINT l = -7;
         SQLRETURN rc = a.SQLGetCursorNameW(cs, b, static_cast<SQLSMALLINT>(n), &l);
         *len = l;
         return rc;
       },
       SQL_HANDLE_STMT, cs},
      {"SQLNativeSqlW", native, CHARS,
       [&](SQLWCHAR *b, SQLLEN n, SQLLEN *len) {
         SQLINTEGER l = -7;
         SQLRETURN rc = a.SQLNativeSqlW(c.dbc, escaped_w.p(), SQL_NTS, b, static_cast<SQLINTEGER>(n), &l);
         *len = l;
         return rc;
       },
       SQL_HANDLE_DBC, c.dbc},
      {"SQLGetInfoW(SQL_DATABASE_NAME)", db_name, BYTES,
       [&](SQLWCHAR *b, SQLLEN n, SQLLEN *len) {
         SQLSMALLINT l = -7;
         SQLRETURN rc = a.SQLGetInfoW(c.dbc, SQL_DATABASE_NAME, b, static_cast<SQLSMALLINT>(n), &l);
         *len = l;
         return rc;
       },
       SQL_HANDLE_DBC, c.dbc},
  };
  for (const Output &o : outputs) check_output(a, o);

  // The completed connection string: a connection per buffer size.
  const std::string in = connection_string();
  W in_w(in);
  check_output(a, Output{"SQLDriverConnectW", in, CHARS,
                         [&](SQLWCHAR *b, SQLLEN n, SQLLEN *len) {
                           SQLHDBC dbc = nullptr;
                           a.SQLAllocHandle(SQL_HANDLE_DBC, c.env, &dbc);
                           SQLSMALLINT l = -7;
                           SQLRETURN rc = a.SQLDriverConnectW(dbc, nullptr, in_w.p(), SQL_NTS, b,
                                                              static_cast<SQLSMALLINT>(n), &l, SQL_DRIVER_NOPROMPT);
                           *len = l;
                           if (SQL_SUCCEEDED(rc)) {
                             if (rc == SQL_SUCCESS_WITH_INFO && b)
                               EXPECT_EQ(state_of(a, SQL_HANDLE_DBC, dbc), "01004");
                             a.SQLDisconnect(dbc);
                           }
                           a.SQLFreeHandle(SQL_HANDLE_DBC, dbc);
                           return rc;
                         },
                         0, nullptr});
}

// The catalog twins find the table and column by their wide names, and the
// names come back whole; the others run on the same arguments.
TEST_P(WideOutputs, CatalogCallsTakeAndGiveWideNames) {
  const Api a = api();
  Connection c(a);
  ASSERT_TRUE(SQL_SUCCEEDED(c.rc)) << diag_of(a, SQL_HANDLE_DBC, c.dbc);
  make_table(c);
  W table(TABLE), column(COLUMN);
  struct Case {
    const char *what;
    std::function<SQLRETURN(SQLHSTMT)> call;
    SQLUSMALLINT name_column;
    std::string name;
  };
  const Case cases[] = {
      {"SQLTablesW", [&](SQLHSTMT s) { return a.SQLTablesW(s, nullptr, 0, nullptr, 0, table.p(), SQL_NTS, nullptr, 0); },
       3, TABLE},
      {"SQLColumnsW",
       [&](SQLHSTMT s) { return a.SQLColumnsW(s, nullptr, 0, nullptr, 0, table.p(), SQL_NTS, column.p(), SQL_NTS); },
       4, COLUMN},
      {"SQLPrimaryKeysW", [&](SQLHSTMT s) { return a.SQLPrimaryKeysW(s, nullptr, 0, nullptr, 0, table.p(), SQL_NTS); },
       4, COLUMN},
      {"SQLSpecialColumnsW",
       [&](SQLHSTMT s) {
         return a.SQLSpecialColumnsW(s, SQL_BEST_ROWID, nullptr, 0, nullptr, 0, table.p(), SQL_NTS, SQL_SCOPE_SESSION,
                                     SQL_NULLABLE);
       },
       2, COLUMN},
      {"SQLStatisticsW",
       [&](SQLHSTMT s) {
         return a.SQLStatisticsW(s, nullptr, 0, nullptr, 0, table.p(), SQL_NTS, SQL_INDEX_UNIQUE, SQL_QUICK);
       },
       0, ""},
      {"SQLForeignKeysW",
       [&](SQLHSTMT s) {
         return a.SQLForeignKeysW(s, nullptr, 0, nullptr, 0, table.p(), SQL_NTS, nullptr, 0, nullptr, 0, nullptr, 0);
       },
       0, ""},
      {"SQLTablePrivilegesW",
       [&](SQLHSTMT s) { return a.SQLTablePrivilegesW(s, nullptr, 0, nullptr, 0, table.p(), SQL_NTS); }, 0, ""},
      {"SQLColumnPrivilegesW",
       [&](SQLHSTMT s) {
         return a.SQLColumnPrivilegesW(s, nullptr, 0, nullptr, 0, table.p(), SQL_NTS, column.p(), SQL_NTS);
       },
       0, ""},
      {"SQLProceduresW", [&](SQLHSTMT s) { return a.SQLProceduresW(s, nullptr, 0, nullptr, 0, table.p(), SQL_NTS); },
       0, ""},
      {"SQLProcedureColumnsW",
       [&](SQLHSTMT s) {
         return a.SQLProcedureColumnsW(s, nullptr, 0, nullptr, 0, table.p(), SQL_NTS, column.p(), SQL_NTS);
       },
       0, ""},
      {"SQLGetTypeInfoW", [&](SQLHSTMT s) { return a.SQLGetTypeInfoW(s, SQL_ALL_TYPES); }, 0, ""},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    SQLHSTMT s = c.stmt();
    ASSERT_TRUE(SQL_SUCCEEDED(k.call(s))) << diag_of(a, SQL_HANDLE_STMT, s);
    if (k.name_column == 0) continue;
    ASSERT_EQ(a.SQLFetch(s), SQL_SUCCESS) << diag_of(a, SQL_HANDLE_STMT, s);
    SQLWCHAR wide[64];
    SQLLEN ind = 0;
    ASSERT_TRUE(SQL_SUCCEEDED(a.SQLGetData(s, k.name_column, SQL_C_WCHAR, wide, sizeof wide, &ind)));
    const std::u16string got(reinterpret_cast<char16_t *>(wide), static_cast<size_t>(ind) / sizeof(SQLWCHAR));
    EXPECT_EQ(u8(got), k.name);
    EXPECT_EQ(a.SQLFetch(s), SQL_NO_DATA);
    // The column's name in the result's own description: an ASCII one.
    SQLWCHAR label[32];
    SQLSMALLINT llen = 0;
    a.SQLDescribeColW(s, k.name_column, label, 32, &llen, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(u8(std::u16string(reinterpret_cast<char16_t *>(label), static_cast<size_t>(llen))),
              k.name == TABLE ? "TABLE_NAME" : "COLUMN_NAME");
  }
}

// SQL text with U+1F600 in a quoted name and in a literal, run with
// SQLExecDirectW and SQLPrepareW, read back narrow and wide byte for byte.
TEST_P(WideOutputs, SupplementaryCharactersInTheStatementText) {
  const Api a = api();
  Connection c(a);
  ASSERT_TRUE(SQL_SUCCEEDED(c.rc)) << diag_of(a, SQL_HANDLE_DBC, c.dbc);
  make_table(c);
  const std::string sql = "SELECT \"" + COLUMN + "\", '" + VALUE + "' FROM \"" + TABLE + "\" WHERE \"" + COLUMN +
                          "\" = '" + VALUE + "'";
  W text(sql);
  for (bool prepared : {false, true}) {
    for (SQLSMALLINT ctype : {SQL_C_CHAR, SQL_C_WCHAR}) {
      SCOPED_TRACE(std::string(prepared ? "SQLPrepareW" : "SQLExecDirectW") +
                   (ctype == SQL_C_CHAR ? ", read narrow" : ", read wide"));
      SQLHSTMT s = c.stmt();
      SQLRETURN rc = prepared ? a.SQLPrepareW(s, text.p(), SQL_NTS) : a.SQLExecDirectW(s, text.p(), SQL_NTS);
      if (prepared && SQL_SUCCEEDED(rc)) rc = a.SQLExecute(s);
      ASSERT_TRUE(SQL_SUCCEEDED(rc)) << diag_of(a, SQL_HANDLE_STMT, s);
      ASSERT_EQ(a.SQLFetch(s), SQL_SUCCESS) << diag_of(a, SQL_HANDLE_STMT, s);
      for (SQLUSMALLINT col : {1, 2}) {
        char buf[64];
        std::memset(buf, 0x5A, sizeof buf);
        SQLLEN ind = 0;
        ASSERT_TRUE(SQL_SUCCEEDED(a.SQLGetData(s, col, ctype, buf, sizeof buf, &ind)))
            << diag_of(a, SQL_HANDLE_STMT, s);
        if (ctype == SQL_C_CHAR) {
          EXPECT_EQ(std::string(buf, static_cast<size_t>(ind)), VALUE) << "column " << col;
        } else {
          const std::u16string want = utf16(VALUE);
          ASSERT_EQ(ind, static_cast<SQLLEN>(want.size() * 2)) << "column " << col;
          EXPECT_EQ(std::memcmp(buf, want.data(), want.size() * 2), 0) << "column " << col;
        }
      }
      EXPECT_EQ(a.SQLFetch(s), SQL_NO_DATA);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, WideOutputs, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &i) { return i.param ? "Direct" : "DriverManager"; });

// ---- the diagnostic readers: the driver's own, by direct calls -------------

class WideDiagnostics : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { write_ini_files(DriverSettings{}); }
};

// A message holding the statement's supplementary characters, swept like
// every other output; the diagnostic readers post nothing about themselves.
TEST_F(WideDiagnostics, MessagesAndFieldsKeepSupplementaryCharacters) {
  const Api a = direct_api();
  Connection c(a);
  ASSERT_TRUE(SQL_SUCCEEDED(c.rc)) << diag_of(a, SQL_HANDLE_DBC, c.dbc);
  SQLHSTMT s = c.stmt();
  ASSERT_EQ(c.exec(s, "SELECT * FROM \"n\xC3\xB6ne\xF0\x9F\x98\x80\""), SQL_ERROR);
  SQLCHAR state[6] = {0}, msg[2048];
  SQLINTEGER native = 0;
  SQLSMALLINT mlen = 0;
  ASSERT_EQ(a.SQLGetDiagRec(SQL_HANDLE_STMT, s, 1, state, &native, msg, sizeof msg, &mlen), SQL_SUCCESS);
  const std::string message(reinterpret_cast<char *>(msg));
  ASSERT_NE(message.find("n\xC3\xB6ne\xF0\x9F\x98\x80"), std::string::npos) << message;

  {
    SQLWCHAR wstate[8];
    std::fill(std::begin(wstate), std::end(wstate), static_cast<SQLWCHAR>(GUARD));
    SQLINTEGER wnative = -1;
    SQLWCHAR wmsg[2048];
    SQLSMALLINT wlen = 0;
    ASSERT_EQ(a.SQLGetDiagRecW(SQL_HANDLE_STMT, s, 1, wstate, &wnative, wmsg, 2048, &wlen), SQL_SUCCESS);
    EXPECT_EQ(u8(std::u16string(reinterpret_cast<char16_t *>(wstate), 5)), std::string(reinterpret_cast<char *>(state)));
    EXPECT_EQ(wstate[5], 0);
    EXPECT_EQ(wstate[6], GUARD) << "the state takes 6 units";
    EXPECT_EQ(wnative, native);
  }
  const std::vector<Output> outputs = {
      {"SQLGetDiagRecW", message, CHARS,
       [&](SQLWCHAR *b, SQLLEN n, SQLLEN *len) {
         SQLWCHAR st[6];
         SQLINTEGER nat = 0;
         SQLSMALLINT l = -7;
         SQLRETURN rc = a.SQLGetDiagRecW(SQL_HANDLE_STMT, s, 1, st, &nat, b, static_cast<SQLSMALLINT>(n), &l);
         *len = l;
         return rc;
       },
       0, nullptr},
      {"SQLGetDiagFieldW(SQL_DIAG_MESSAGE_TEXT)", message, BYTES,
       [&](SQLWCHAR *b, SQLLEN n, SQLLEN *len) {
         SQLSMALLINT l = -7;
         SQLRETURN rc =
             a.SQLGetDiagFieldW(SQL_HANDLE_STMT, s, 1, SQL_DIAG_MESSAGE_TEXT, b, static_cast<SQLSMALLINT>(n), &l);
         *len = l;
         return rc;
       },
       0, nullptr},
      {"SQLGetDiagFieldW(SQL_DIAG_SQLSTATE)", reinterpret_cast<char *>(state), BYTES,
       [&](SQLWCHAR *b, SQLLEN n, SQLLEN *len) {
         SQLSMALLINT l = -7;
         SQLRETURN rc =
             a.SQLGetDiagFieldW(SQL_HANDLE_STMT, s, 1, SQL_DIAG_SQLSTATE, b, static_cast<SQLSMALLINT>(n), &l);
         *len = l;
         return rc;
       },
       0, nullptr},
  };
  for (const Output &o : outputs) check_output(a, o);
  // Reading posted nothing: the one record is still the only one.
  SQLINTEGER count = 0;
  ASSERT_EQ(a.SQLGetDiagFieldW(SQL_HANDLE_STMT, s, 0, SQL_DIAG_NUMBER, &count, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(count, 1);
}

// SQL_NO_DATA (no record after a successful call, or a record number past
// the last) leaves every output as it was.
TEST_F(WideDiagnostics, NoDataLeavesTheBuffersUntouched) {
  const Api a = direct_api();
  Connection c(a);
  ASSERT_TRUE(SQL_SUCCEEDED(c.rc)) << diag_of(a, SQL_HANDLE_DBC, c.dbc);
  SQLHSTMT s = c.stmt();
  ASSERT_EQ(c.exec(s, "SELECT 1"), SQL_SUCCESS);
  for (SQLSMALLINT rec : {1, 2}) {
    SCOPED_TRACE("record " + std::to_string(rec));
    SQLWCHAR st[6], msg[32];
    std::fill(std::begin(st), std::end(st), static_cast<SQLWCHAR>(GUARD));
    std::fill(std::begin(msg), std::end(msg), static_cast<SQLWCHAR>(GUARD));
    SQLINTEGER native = -5;
    SQLSMALLINT len = -5;
    EXPECT_EQ(a.SQLGetDiagRecW(SQL_HANDLE_STMT, s, rec, st, &native, msg, 32, &len), SQL_NO_DATA);
    for (SQLWCHAR u : st) EXPECT_EQ(u, GUARD);
    for (SQLWCHAR u : msg) EXPECT_EQ(u, GUARD);
    EXPECT_EQ(native, -5);
    EXPECT_EQ(len, -5);
    len = -5;
    EXPECT_EQ(a.SQLGetDiagFieldW(SQL_HANDLE_STMT, s, rec, SQL_DIAG_MESSAGE_TEXT, msg, sizeof msg, &len),
              SQL_NO_DATA);
    for (SQLWCHAR u : msg) EXPECT_EQ(u, GUARD);
    EXPECT_EQ(len, -5);
  }
}

// A text connection attribute set and read wide: its length counts bytes
// both ways. (The driver manager keeps the trace attributes to itself, so
// this runs directly.)
TEST_F(WideDiagnostics, TextConnectionAttributeInBytes) {
  const Api a = direct_api();
  Connection c(a);
  ASSERT_TRUE(SQL_SUCCEEDED(c.rc)) << diag_of(a, SQL_HANDLE_DBC, c.dbc);
  const std::string lib = "/tmp/l\xC3\xAF" "b\xF0\x9F\x98\x80.so";
  W value(lib + "-tail");
  // The byte length given leaves the tail out.
  ASSERT_EQ(a.SQLSetConnectAttrW(c.dbc, SQL_ATTR_TRANSLATE_LIB, value.p(),
                                 static_cast<SQLINTEGER>(utf16(lib).size() * sizeof(SQLWCHAR))),
            SQL_SUCCESS)
      << diag_of(a, SQL_HANDLE_DBC, c.dbc);
  check_output(a, Output{"SQLGetConnectAttrW(SQL_ATTR_TRANSLATE_LIB)", lib, BYTES,
                         [&](SQLWCHAR *b, SQLLEN n, SQLLEN *len) {
                           SQLINTEGER l = -7;
                           SQLRETURN rc = a.SQLGetConnectAttrW(c.dbc, SQL_ATTR_TRANSLATE_LIB, b,
                                                               static_cast<SQLINTEGER>(n), &l);
                           *len = l;
                           return rc;
                         },
                         SQL_HANDLE_DBC, c.dbc});
}

// Every InfoType, wide against narrow on each real database: the same
// number at the same width, or the same text with its length in bytes; an
// InfoType refused narrow is refused wide.
TEST_F(WideDiagnostics, EveryInfoTypeAnswersAsNarrowDoes) {
  const Api a = direct_api();
  std::vector<SQLUSMALLINT> ids;
  for (SQLUSMALLINT id = 0; id < 200; ++id) ids.push_back(id);
  for (SQLUSMALLINT id = 10000; id < 10030; ++id) ids.push_back(id);
  ids.push_back(SQL_ASYNC_DBC_FUNCTIONS);
  for (const DbTarget &t : all_databases("wide_info")) {
    SCOPED_TRACE(t.name);
    if (!t.available) continue;
    Connection c(a, t.connection);
    ASSERT_TRUE(SQL_SUCCEEDED(c.rc)) << diag_of(a, SQL_HANDLE_DBC, c.dbc);
    size_t texts = 0;
    for (SQLUSMALLINT id : ids) {
      SCOPED_TRACE("InfoType " + std::to_string(id));
      unsigned char narrow[8192] = {}, wide[16384] = {};
      SQLSMALLINT nlen = -7, wlen = -7;
      const SQLRETURN nrc = a.SQLGetInfo(c.dbc, id, narrow, sizeof narrow, &nlen);
      const SQLRETURN wrc = a.SQLGetInfoW(c.dbc, id, wide, sizeof wide, &wlen);
      ASSERT_EQ(wrc, nrc);
      if (!SQL_SUCCEEDED(nrc)) continue;
      const bool same_number = nlen == wlen && nlen > 0 && nlen <= 8 && std::memcmp(narrow, wide, nlen) == 0;
      const std::u16string text = utf16(std::string(reinterpret_cast<char *>(narrow), static_cast<size_t>(nlen)));
      const bool same_text = wlen == static_cast<SQLSMALLINT>(text.size() * 2) &&
                             std::memcmp(wide, text.data(), text.size() * 2) == 0 &&
                             wide[text.size() * 2] == 0 && wide[text.size() * 2 + 1] == 0;
      EXPECT_TRUE(same_number || same_text) << "narrow length " << nlen << ", wide length " << wlen;
      texts += same_text && !same_number;
    }
    EXPECT_GT(texts, 30u) << "the text answers";
  }
}

// SQLGetInfoW: a text answer in UTF-16 (the driver's file name), numbers
// written at their width whatever the buffer length says.
TEST_F(WideDiagnostics, InfoNumbersAreWrittenDirectly) {
  const Api a = direct_api();
  Connection c(a);
  ASSERT_TRUE(SQL_SUCCEEDED(c.rc)) << diag_of(a, SQL_HANDLE_DBC, c.dbc);
  SQLWCHAR name[64];
  SQLSMALLINT len = 0;
  ASSERT_EQ(a.SQLGetInfoW(c.dbc, SQL_DRIVER_NAME, name, sizeof name, &len), SQL_SUCCESS);
  EXPECT_EQ(u8(std::u16string(reinterpret_cast<char16_t *>(name), static_cast<size_t>(len) / 2)), "libstvn.so");
  unsigned char buf[8];
  std::memset(buf, 0x5A, sizeof buf);
  len = 0;
  ASSERT_EQ(a.SQLGetInfoW(c.dbc, SQL_MAX_CATALOG_NAME_LEN, buf, 0, &len), SQL_SUCCESS);
  EXPECT_EQ(len, 2);
  EXPECT_EQ(buf[2], 0x5A);
}

}  // namespace

namespace {

// An application's SQLConnectW reaches the driver through unixODBC although
// the driver exports no SQLConnectW (which would make iODBC pass 4-byte
// wchar_t text to it): the driver manager connects through SQLConnect, and
// the wide statement calls go to the driver's wide functions.
TEST(WideConnect, SqlConnectWThroughTheDriverManager) {
  stvn_test::write_ini_files(stvn_test::DriverSettings{},
                             "[h2wide]\nDriver = Tindrel Stelvane\ndriverclass = org.h2.Driver\n"
                             "classpath = /usr/share/java/h2.jar\nurl = jdbc:h2:mem:wideconnect\nuser = sa\n");
  stvn_test::Driver drv;
  EXPECT_EQ(dlsym(drv.handle(), "SQLConnectW"), nullptr);
  SQLHENV env = nullptr;
  SQLHDBC dbc = nullptr;
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &env), SQL_SUCCESS);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
  std::u16string dsn = u"h2wide", user = u"sa", password = u"";
  ASSERT_TRUE(SQL_SUCCEEDED(SQLConnectW(dbc, (SQLWCHAR *)dsn.c_str(), SQL_NTS, (SQLWCHAR *)user.c_str(), SQL_NTS,
                                        (SQLWCHAR *)password.c_str(), SQL_NTS)))
      << stvn_test::diag_text(SQL_HANDLE_DBC, dbc);
  SQLHSTMT stmt = nullptr;
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
  std::u16string sql = u"SELECT 'é😀' FROM DUAL";
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirectW(stmt, (SQLWCHAR *)sql.c_str(), SQL_NTS)))
      << stvn_test::diag_text(SQL_HANDLE_STMT, stmt);
  ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
  SQLWCHAR out[8] = {0};
  SQLLEN ind = 0;
  ASSERT_TRUE(SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_WCHAR, out, sizeof out, &ind)));
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(out)), u"é😀");
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
}

}  // namespace
