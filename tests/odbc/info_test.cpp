// SQLGetInfo and SQLGetFunctions: every InfoType answered at the width
// ODBC gives it, texts written by the copy rule with guard bytes intact,
// unknown InfoTypes refused with a record, and the supported-function
// answers consistent with each other and with what the library exports.
// Run by direct calls into the library (the driver's own answers) and
// through unixODBC's driver manager, on the embedded database, PostgreSQL
// and the scripted JDBC driver for answers no real database gives.
#include "odbc/support/fixture.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

using namespace stvn_test;

namespace {

using AllocHandleFn = SQLRETURN (*)(SQLSMALLINT, SQLHANDLE, SQLHANDLE *);
using FreeHandleFn = SQLRETURN (*)(SQLSMALLINT, SQLHANDLE);
using SetEnvAttrFn = SQLRETURN (*)(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER);
using DriverConnectFn = SQLRETURN (*)(SQLHDBC, SQLHWND, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT,
                                      SQLSMALLINT *, SQLUSMALLINT);
using DisconnectFn = SQLRETURN (*)(SQLHDBC);
using GetInfoFn = SQLRETURN (*)(SQLHDBC, SQLUSMALLINT, SQLPOINTER, SQLSMALLINT, SQLSMALLINT *);
using GetFunctionsFn = SQLRETURN (*)(SQLHDBC, SQLUSMALLINT, SQLUSMALLINT *);

constexpr const char *H2_JAR = "/usr/share/java/h2.jar";
constexpr const char *PG_JAR = "/usr/share/java/postgresql.jar";

// The calls a session makes: the driver manager's, or the library's own.
struct Calls {
  // dm_calls and direct_calls fill these fields by position, so a field added or moved here must
  // be added or moved in both lists.
  AllocHandleFn alloc;
  FreeHandleFn free;
  SetEnvAttrFn set_env;
  DriverConnectFn driver_connect;
  DisconnectFn disconnect;
  // Session::connect compares this pointer with ::SQLGetInfo to tell the two routes apart, so the
  // driver manager's set has to hold the plain function.
  GetInfoFn get_info;
  GetFunctionsFn get_functions;
  // Records have to be read by the route that made the handle, which is why this travels with the
  // other calls.
  GetDiagRecFn get_diag_rec;
  const char *name;
};

// The :: names are the functions this program is linked with, the driver manager's, as opposed to
// the ones direct_calls looks up in the library.
Calls dm_calls() {
  return {::SQLAllocHandle, ::SQLFreeHandle, ::SQLSetEnvAttr, ::SQLDriverConnect, ::SQLDisconnect,
          ::SQLGetInfo,     ::SQLGetFunctions, ::SQLGetDiagRec, "driver manager"};
}

// A single Driver is built at first use and lives until exit, so the function pointers and
// handle() taken from it serve all tests of the process.
const Driver &driver() {
  static Driver d;
  return d;
}

// Handles made through this set are the driver's own objects, while the driver manager hands out
// handles of its own. The two kinds must not be mixed, so a Session keeps to one set for its whole
// life.
Calls direct_calls() {
  const Driver &d = driver();
  return {d.fn<AllocHandleFn>("SQLAllocHandle"),   d.fn<FreeHandleFn>("SQLFreeHandle"),
          d.fn<SetEnvAttrFn>("SQLSetEnvAttr"),     d.fn<DriverConnectFn>("SQLDriverConnect"),
          d.fn<DisconnectFn>("SQLDisconnect"),     d.fn<GetInfoFn>("SQLGetInfo"),
          d.fn<GetFunctionsFn>("SQLGetFunctions"), d.fn<GetDiagRecFn>("SQLGetDiagRec"),
          "direct calls"};
}

// ODBC declares its input texts without const, hence the cast. The pointer is good only while `s`
// lives: a temporary such as fits + "y" lasts until the end of the calling expression, which is
// enough for one call.
SQLCHAR *text(const std::string &s) { return reinterpret_cast<SQLCHAR *>(const_cast<char *>(s.c_str())); }

// H2 finds an in-memory database by its name within the JVM, so tests that pass different names do
// not share one.
std::string h2_string(const std::string &db = "info") {
  return std::string("DRIVERCLASS=org.h2.Driver;CLASSPATH=") + H2_JAR + ";URL={jdbc:h2:mem:" + db + "};UID=sa";
}

// url_options lands inside the braces and belongs to the JDBC URL, `more` lands after them and
// belongs to the connection string. For ";answer.getMaxStatements=50" and "SINGLESTMT=1" the end
// reads URL={jdbc:stvntest:ok;answer.getMaxStatements=50};SINGLESTMT=1.
std::string script_string(const std::string &url_options, const std::string &more = "") {
  return "DRIVERCLASS=org.stelvane.test.ScriptDriver;CLASSPATH=" + std::string(STVN_TEST_JAR) +
         ";URL={jdbc:stvntest:ok" + url_options + "};" + more;
}

// An environment and a connection, connected or not, freed at the end.
struct Session {
  // The version must be set between the two allocations, since a connection cannot be allocated on
  // an environment without one. EXPECT is used because ASSERT returns from its function, which a
  // constructor does not allow.
  explicit Session(const Calls &calls, SQLULEN version = SQL_OV_ODBC3) : c(calls) {
    EXPECT_EQ(c.alloc(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
    EXPECT_EQ(c.set_env(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(version), 0), SQL_SUCCESS);
    EXPECT_EQ(c.alloc(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
  }
  // Children go before parents: an open connection cannot be freed, nor an environment that still
  // has one. The null checks cover a constructor whose allocations failed.
  ~Session() {
    if (connected) c.disconnect(dbc);
    if (dbc) c.free(SQL_HANDLE_DBC, dbc);
    if (env) c.free(SQL_HANDLE_ENV, env);
  }
  // Connects with the connection string; the DRIVER keyword is added for
  // the driver manager.
  SQLRETURN connect(const std::string &cs) {
    const std::string full = (c.get_info == ::SQLGetInfo ? driver_keyword() : std::string()) + cs;
    SQLRETURN rc = c.driver_connect(dbc, nullptr, text(full), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    // Success with information counts as connected too, so the destructor disconnects in that case
    // as well.
    connected = SQL_SUCCEEDED(rc);
    return rc;
  }
  // A null `h` stands for this session's connection, so a caller asking about another handle has
  // to pass both its type and the handle.
  std::vector<std::string> diags(SQLSMALLINT type = SQL_HANDLE_DBC, SQLHANDLE h = nullptr) const {
    return diagnostics(type, h ? h : dbc, c.get_diag_rec);
  }
  std::string diag_all() const { return diag_text(SQL_HANDLE_DBC, dbc, c.get_diag_rec); }

  // A copy, because callers write Session s(direct_calls()) and that temporary is gone once the
  // declaration ends.
  Calls c;
  SQLHANDLE env = nullptr, dbc = nullptr;
  bool connected = false;
};

// 0xFF occurs in no UTF-8 text, so a byte that still holds it after a text answer was not written.
// A number may contain it, 65535 being FF FF, so for numbers the checks look at the bytes past the
// width.
constexpr unsigned char FILL = 0xFF;
// No real length is negative, so finding this value afterwards shows that the call left the length
// alone.
constexpr SQLSMALLINT LEN_UNSET = -7777;

struct Answer {
  SQLRETURN rc;
  SQLSMALLINT len;
  std::vector<unsigned char> bytes;  // the whole buffer, FILL where nothing was written
  // Reads up to the first NUL and so needs one in the buffer. check_text_outputs calls it only for
  // buffer sizes above 0, where the driver has room to write one.
  std::string text() const { return std::string(reinterpret_cast<const char *>(bytes.data())); }
  // Reads exactly `width` bytes, 2, 4 or 8, and gives 0 for another width. It cannot notice an
  // answer written too wide; the FILL check in sweep does that.
  SQLULEN number(size_t width) const {
    SQLULEN v = 0;
    if (width == 2) { SQLUSMALLINT x; std::memcpy(&x, bytes.data(), 2); v = x; }
    if (width == 4) { SQLUINTEGER x; std::memcpy(&x, bytes.data(), 4); v = x; }
    if (width == 8) std::memcpy(&v, bytes.data(), 8);
    return v;
  }
};

// SQLGetInfo into a FILL-prefilled buffer of `cap` bytes (BufferLength
// `buflen`); `input` is copied into the buffer first (a handle for
// SQL_DRIVER_HSTMT / SQL_DRIVER_HDESC).
Answer ask(const Session &s, SQLUSMALLINT type, SQLSMALLINT buflen = 512, size_t cap = 512,
           const SQLHANDLE *input = nullptr) {
  // `buflen` is what the driver is told and `cap` what is really allocated. Keeping them apart
  // lets a test pass a short or negative length and still inspect the bytes behind it. Numbers are
  // written whatever the length says, so `cap` must hold at least the widest answer, 8 bytes.
  Answer a{SQL_ERROR, LEN_UNSET, std::vector<unsigned char>(cap, FILL)};
  if (input) std::memcpy(a.bytes.data(), input, sizeof *input);
  a.rc = s.c.get_info(s.dbc, type, a.bytes.data(), buflen, &a.len);
  return a;
}

// ---- the widths ODBC gives each InfoType (sql.h / sqlext.h and the ODBC
// reference), independent of the driver's own table.
const std::set<SQLUSMALLINT> SMALLINT_TYPES = {
    SQL_MAX_DRIVER_CONNECTIONS, SQL_MAX_CONCURRENT_ACTIVITIES, SQL_ODBC_API_CONFORMANCE,
    SQL_ODBC_SAG_CLI_CONFORMANCE, SQL_ODBC_SQL_CONFORMANCE, SQL_CONCAT_NULL_BEHAVIOR,
    SQL_CURSOR_COMMIT_BEHAVIOR, SQL_CURSOR_ROLLBACK_BEHAVIOR, SQL_IDENTIFIER_CASE, SQL_MAX_COLUMN_NAME_LEN,
    SQL_MAX_CURSOR_NAME_LEN, SQL_MAX_SCHEMA_NAME_LEN, SQL_MAX_PROCEDURE_NAME_LEN, SQL_MAX_CATALOG_NAME_LEN,
    SQL_MAX_TABLE_NAME_LEN, SQL_TXN_CAPABLE, SQL_CORRELATION_NAME, SQL_NON_NULLABLE_COLUMNS, SQL_FILE_USAGE,
    SQL_NULL_COLLATION, SQL_GROUP_BY, SQL_QUOTED_IDENTIFIER_CASE, SQL_MAX_COLUMNS_IN_GROUP_BY,
    SQL_MAX_COLUMNS_IN_INDEX, SQL_MAX_COLUMNS_IN_ORDER_BY, SQL_MAX_COLUMNS_IN_SELECT, SQL_MAX_COLUMNS_IN_TABLE,
    SQL_MAX_TABLES_IN_SELECT, SQL_MAX_USER_NAME_LEN, SQL_CATALOG_LOCATION, SQL_ACTIVE_ENVIRONMENTS,
    SQL_MAX_IDENTIFIER_LEN};
// These answers are handles, as wide as a pointer; width_of takes that as 8 bytes, which ties the
// checks to a 64-bit build.
const std::set<SQLUSMALLINT> ULEN_TYPES = {SQL_DRIVER_HDBC, SQL_DRIVER_HENV, SQL_DRIVER_HSTMT, SQL_DRIVER_HLIB,
                                           SQL_DRIVER_HDESC};
const std::set<SQLUSMALLINT> TEXT_TYPES = {
    SQL_DATA_SOURCE_NAME, SQL_DRIVER_NAME, SQL_DRIVER_VER, SQL_ODBC_VER, SQL_ROW_UPDATES, SQL_SERVER_NAME,
    SQL_SEARCH_PATTERN_ESCAPE, SQL_DATABASE_NAME, SQL_DBMS_NAME, SQL_DBMS_VER, SQL_ACCESSIBLE_TABLES,
    SQL_ACCESSIBLE_PROCEDURES, SQL_PROCEDURES, SQL_DATA_SOURCE_READ_ONLY, SQL_EXPRESSIONS_IN_ORDERBY,
    SQL_IDENTIFIER_QUOTE_CHAR, SQL_MULT_RESULT_SETS, SQL_MULTIPLE_ACTIVE_TXN, SQL_OUTER_JOINS, SQL_SCHEMA_TERM,
    SQL_PROCEDURE_TERM, SQL_CATALOG_NAME_SEPARATOR, SQL_CATALOG_TERM, SQL_TABLE_TERM, SQL_USER_NAME,
    SQL_INTEGRITY, SQL_DRIVER_ODBC_VER, SQL_COLUMN_ALIAS, SQL_KEYWORDS, SQL_ORDER_BY_COLUMNS_IN_SELECT,
    SQL_SPECIAL_CHARACTERS, SQL_MAX_ROW_SIZE_INCLUDES_LONG, SQL_NEED_LONG_DATA_LEN, SQL_LIKE_ESCAPE_CLAUSE,
    SQL_XOPEN_CLI_YEAR, SQL_DESCRIBE_PARAMETER, SQL_CATALOG_NAME, SQL_COLLATION_SEQ};

// 0 for texts, else the byte width of the answer.
size_t width_of(SQLUSMALLINT type) {
  if (TEXT_TYPES.count(type)) return 0;
  if (SMALLINT_TYPES.count(type)) return 2;
  if (ULEN_TYPES.count(type)) return 8;
  // A type listed in none of the sets counts as a 32-bit number. A new text or 16-bit InfoType
  // therefore has to be added to its set, or the sweep will expect 4 bytes from it.
  return 4;
}

// Every InfoType the driver answers: the ODBC 3.51 types below 173 but
// SQL_DM_VER (the driver manager's own), and the X/Open ones.
std::vector<SQLUSMALLINT> answered_types() {
  std::vector<SQLUSMALLINT> v;
  for (SQLUSMALLINT t = 0; t <= SQL_INSERT_STATEMENT; ++t)
    if (t != SQL_DM_VER) v.push_back(t);
  // These are numbered from 10000 up, far outside the loop above, and with gaps between them, so
  // they are listed by name. A number in a gap, such as 10006, must be refused, as
  // AnswersTheDriverDerives checks.
  for (SQLUSMALLINT t : {SQL_XOPEN_CLI_YEAR, SQL_CURSOR_SENSITIVITY, SQL_DESCRIBE_PARAMETER, SQL_CATALOG_NAME,
                         SQL_COLLATION_SEQ, SQL_MAX_IDENTIFIER_LEN, SQL_ASYNC_MODE,
                         SQL_MAX_ASYNC_CONCURRENT_STATEMENTS})
    v.push_back(t);
  return v;
}

// Calls SQLGetInfo for every answered type and checks the width written:
// numbers fill exactly their width of a FILL-prefilled buffer and report it
// as the length; texts are NUL-terminated at the reported length with the
// byte after the NUL untouched. A failure must carry a record.
void sweep(const Session &s, SQLHANDLE stmt, SQLHANDLE desc, bool all_must_answer) {
  for (SQLUSMALLINT type : answered_types()) {
    SCOPED_TRACE(std::string(s.c.name) + ", InfoType " + std::to_string(type));
    // For these two InfoTypes the buffer is also an input: it must hold a statement or descriptor
    // handle when the call starts.
    const SQLHANDLE *input = type == SQL_DRIVER_HSTMT ? &stmt : type == SQL_DRIVER_HDESC ? &desc : nullptr;
    // The buffer is 8 bytes longer than the driver is told.
    const Answer a = ask(s, type, 8192, 8200, input);
    // With all_must_answer false an error merely needs a record and is printed as a note. The
    // sweeps in these tests pass true, so there an error ends the sweep at the ASSERT below.
    if (a.rc == SQL_ERROR && !all_must_answer) {
      EXPECT_FALSE(s.diags().empty()) << "an error without a record";
      std::cout << "[   NOTE   ] " << s.c.name << ": InfoType " << type << " fails: " << s.diag_all();
      continue;
    }
    ASSERT_EQ(a.rc, SQL_SUCCESS) << s.diag_all();
    const size_t width = width_of(type);
    if (width) {
      EXPECT_EQ(a.len, static_cast<SQLSMALLINT>(width));
      // Catches a 2-byte answer stored as 4 or 8 bytes, which would overwrite the neighbours of an
      // application's SQLUSMALLINT.
      for (size_t i = width; i < 16; ++i) ASSERT_EQ(a.bytes[i], FILL) << "byte " << i << " of a " << width << "-byte answer";
    } else {
      ASSERT_GE(a.len, 0);
      // Keeps the two index checks below inside the buffer: with the largest length allowed, 8190,
      // the NUL is at 8190 and the untouched byte at 8191.
      ASSERT_LT(a.len, 8191);
      EXPECT_EQ(a.bytes[a.len], 0);
      // The text read up to its first NUL must be as long as reported, so a NUL in the middle of
      // an answer fails here.
      EXPECT_EQ(a.text().size(), static_cast<size_t>(a.len));
      EXPECT_EQ(a.bytes[a.len + 1], FILL);
    }
  }
}

// The largest character boundary of the UTF-8 text `s` not above `limit`.
size_t boundary(const std::string &s, size_t limit) {
  // A text that fits is not cut. Otherwise the loop steps back over continuation bytes, which have
  // the form 10xxxxxx, until `limit` stands at the start of a character. In "Café" the last letter
  // takes bytes 3 and 4, so a limit of 4 becomes 3 and the whole letter is dropped.
  if (limit >= s.size()) return s.size();
  while (limit > 0 && (static_cast<unsigned char>(s[limit]) & 0xC0) == 0x80) --limit;
  return limit;
}

// A text answer through every buffer size from none to one past its length:
// the full length always, whole characters cut with 01004, a NUL after what
// was written and nothing beyond it.
void check_text_outputs(const Session &s, SQLUSMALLINT type, const std::string &expected) {
  SCOPED_TRACE(std::string(s.c.name) + ", InfoType " + std::to_string(type));
  SQLSMALLINT len = LEN_UNSET;
  // Asking with no buffer is the usual way to learn the length first, so it must succeed without a
  // truncation warning.
  EXPECT_EQ(s.c.get_info(s.dbc, type, nullptr, 0, &len), SQL_SUCCESS) << s.diag_all();
  EXPECT_EQ(len, static_cast<SQLSMALLINT>(expected.size())) << "null buffer";
  EXPECT_EQ(s.c.get_info(s.dbc, type, nullptr, 10, nullptr), SQL_SUCCESS) << "null buffer and length";
  constexpr size_t GUARD = 16;
  // The last size is the first one that fits, because the NUL needs a byte of its own: "03.51" is
  // cut at 5 and complete at 6.
  for (size_t size = 0; size <= expected.size() + 1; ++size) {
    SCOPED_TRACE("buffer of " + std::to_string(size));
    const Answer a = ask(s, type, static_cast<SQLSMALLINT>(size), size + GUARD);
    // The length is that of the full text even when the text was cut, so that the caller can
    // allocate enough and ask again.
    EXPECT_EQ(a.len, static_cast<SQLSMALLINT>(expected.size()));
    if (size > expected.size()) {
      ASSERT_EQ(a.rc, SQL_SUCCESS) << s.diag_all();
      EXPECT_EQ(a.text(), expected);
    } else {
      ASSERT_EQ(a.rc, SQL_SUCCESS_WITH_INFO) << s.diag_all();
      const auto records = s.diags();
      ASSERT_FALSE(records.empty());
      EXPECT_EQ(records.back().substr(0, 5), "01004");
    }
    size_t written = 0;
    if (size > 0) {
      // One byte is set aside for the NUL. A buffer of size 0 skips this block: nothing may be
      // written then, not even the NUL.
      written = boundary(expected, size - 1);
      ASSERT_EQ(a.text(), expected.substr(0, written));
      ++written;  // the NUL
    }
    // This covers the guard bytes and also room left inside the buffer when a character did not
    // fit. "Café" in 5 bytes gives "Caf" and a NUL, and byte 4 must keep its FILL.
    for (size_t i = written; i < a.bytes.size(); ++i) ASSERT_EQ(a.bytes[i], FILL) << "byte " << i;
  }
}

// ---- PostgreSQL target (as the connect tests find it)
struct PgTarget {
  std::string url, user, password, host;
  // Stays in force when the URL names no port.
  int port = 5432;
};

PgTarget pg_target() {
  // A variable that is set but empty counts as unset and gives the default.
  auto env_or = [](const char *name, const char *def) {
    const char *v = getenv(name);
    return std::string(v && *v ? v : def);
  };
  PgTarget t{env_or("STVN_PG_URL", "jdbc:postgresql://127.0.0.1:5432/stvn"), env_or("STVN_PG_USER", "stvn"),
             env_or("STVN_PG_PASSWORD", "stvn"), "127.0.0.1"};
  std::smatch m;
  if (std::regex_search(t.url, m, std::regex("//([^:/?]+)(:([0-9]+))?"))) {
    t.host = m[1];
    if (m[3].matched) t.port = std::stoi(m[3]);
  }
  return t;
}

// Tells whether something accepts TCP connections there, trying the resolved addresses in turn
// until one answers. It does not show that the listener is PostgreSQL or that the login works,
// hence the probe in the PostgreSQL test. A name that does not resolve counts as unreachable.
bool reachable(const std::string &host, int port) {
  addrinfo hints{}, *res = nullptr;
  hints.ai_socktype = SOCK_STREAM;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &res) != 0) return false;
  bool ok = false;
  for (addrinfo *p = res; p && !ok; p = p->ai_next) {
    int fd = socket(p->ai_family, p->ai_socktype, p->ai_protocol);
    if (fd < 0) continue;
    ok = ::connect(fd, p->ai_addr, p->ai_addrlen) == 0;
    close(fd);
  }
  freeaddrinfo(res);
  return ok;
}

// The braces let the URL contain semicolons without ending the setting. User and password are
// added without braces, so they must not contain a semicolon.
std::string pg_string(const PgTarget &pg) {
  return std::string("DRIVERCLASS=org.postgresql.Driver;CLASSPATH=") + PG_JAR + ";URL={" + pg.url +
         "};UID=" + pg.user + ";PWD=" + pg.password;
}

class Info : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite. The result is kept for the whole process
  // because ConversionMaskAsksEachTarget puts its log in the same directory.
  static void SetUpTestSuite() { ini = new IniFiles(write_ini_files({})); }
  static IniFiles *ini;
};
IniFiles *Info::ini = nullptr;

// ---- the sweep on real databases

void sweep_database(const Calls &calls, const std::string &cs, bool all_must_answer) {
  Session s(calls);
  ASSERT_TRUE(SQL_SUCCEEDED(s.connect(cs))) << s.diag_all();
  // The sweep needs a real statement and descriptor to hand in for SQL_DRIVER_HSTMT and
  // SQL_DRIVER_HDESC. Both are freed here, before the Session's destructor disconnects.
  SQLHANDLE stmt = nullptr, desc = nullptr;
  ASSERT_EQ(calls.alloc(SQL_HANDLE_STMT, s.dbc, &stmt), SQL_SUCCESS) << s.diag_all();
  ASSERT_EQ(calls.alloc(SQL_HANDLE_DESC, s.dbc, &desc), SQL_SUCCESS) << s.diag_all();
  sweep(s, stmt, desc, all_must_answer);
  calls.free(SQL_HANDLE_DESC, desc);
  calls.free(SQL_HANDLE_STMT, stmt);
}

TEST_F(Info, EveryInfoTypeAnswersAtItsWidthOnH2) {
  sweep_database(direct_calls(), h2_string("sweep1"), true);
  sweep_database(dm_calls(), h2_string("sweep2"), true);
}

TEST_F(Info, EveryInfoTypeAnswersAtItsWidthOnPostgres) {
  const PgTarget pg = pg_target();
  // A plain socket is tried first, so a machine without a server skips before a database
  // connection is attempted.
  if (!reachable(pg.host, pg.port)) GTEST_SKIP() << "no PostgreSQL server reachable at " << pg.host << ":" << pg.port;
  {
    // A server may be up and still refuse the test login, which is a reason to skip and not a
    // failure. The block closes the probe before the sweeps start; from there on a refused
    // connection fails the test.
    Session probe(dm_calls());
    if (!SQL_SUCCEEDED(probe.connect(pg_string(pg))))
      GTEST_SKIP() << "PostgreSQL refuses the test login " << pg.user << ": " << probe.diag_all();
  }
  sweep_database(direct_calls(), pg_string(pg), true);
  sweep_database(dm_calls(), pg_string(pg), true);
}

// The handles come back at full width: the connection and environment are
// the driver's own, a statement or descriptor handed in is returned as given.
TEST_F(Info, HandlesAreAnsweredAtPointerWidth) {
  // Only direct calls allow these comparisons: through the driver manager s.dbc and s.env would be
  // the manager's handles and not the ones the driver knows.
  const Calls calls = direct_calls();
  Session s(calls);
  ASSERT_TRUE(SQL_SUCCEEDED(s.connect(h2_string("handles")))) << s.diag_all();
  SQLHANDLE stmt = nullptr;
  ASSERT_EQ(calls.alloc(SQL_HANDLE_STMT, s.dbc, &stmt), SQL_SUCCESS);
  EXPECT_EQ(ask(s, SQL_DRIVER_HDBC).number(8), reinterpret_cast<SQLULEN>(s.dbc));
  EXPECT_EQ(ask(s, SQL_DRIVER_HENV).number(8), reinterpret_cast<SQLULEN>(s.env));
  // Told 8 bytes but given 16, with the statement handle copied into the first 8 as the question.
  EXPECT_EQ(ask(s, SQL_DRIVER_HSTMT, 8, 16, &stmt).number(8), reinterpret_cast<SQLULEN>(stmt));
  EXPECT_EQ(ask(s, SQL_DRIVER_HLIB).number(8), reinterpret_cast<SQLULEN>(driver().handle()));
  calls.free(SQL_HANDLE_STMT, stmt);
}

// ---- texts

TEST_F(Info, TextAnswersFollowTheCopyRule) {
  // Non-ASCII product name with a supplementary character, and a keyword
  // list longer than the metadata reader's first buffer.
  std::string keywords;
  // Builds KW0,KW1,KW2 and so on until the list has at least 3000 bytes.
  for (int i = 0; keywords.size() < 3000; ++i) keywords += (i ? "," : "") + std::string("KW") + std::to_string(i);
  // The three special characters take 2, 3 and 4 bytes in UTF-8, so cutting at each size lands
  // inside every length of multi-byte character. The reported length counts bytes: 17 for this
  // name.
  const std::string product = "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 db";
  const std::string cs = script_string(";product=" + product + ";answer.getSQLKeywords=" + keywords);
  // Through the driver manager the same lengths and cuts must arrive unchanged, so neither route
  // may count characters in place of bytes.
  for (const Calls &calls : {direct_calls(), dm_calls()}) {
    Session s(calls);
    ASSERT_TRUE(SQL_SUCCEEDED(s.connect(cs))) << s.diag_all();
    check_text_outputs(s, SQL_DRIVER_ODBC_VER, "03.51");
    check_text_outputs(s, SQL_DBMS_NAME, product);
    check_text_outputs(s, SQL_KEYWORDS, keywords);
  }
}

TEST_F(Info, DriverOdbcVersionInAThreeByteBuffer) {
  Session s(direct_calls());
  ASSERT_TRUE(SQL_SUCCEEDED(s.connect(script_string(""))));
  // Of the five characters two fit beside the NUL. The length still says 5, and byte 3, just past
  // the stated size, stays untouched.
  const Answer a = ask(s, SQL_DRIVER_ODBC_VER, 3, 8);
  EXPECT_EQ(a.rc, SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(a.text(), "03");
  EXPECT_EQ(a.len, 5);
  EXPECT_EQ(a.bytes[3], FILL);
}

// A negative BufferLength for a text is refused before anything is
// written; numbers ignore BufferLength; a null buffer receives nothing.
TEST_F(Info, BadBuffersNeverCrash) {
  Session s(direct_calls());
  ASSERT_TRUE(SQL_SUCCEEDED(s.connect(script_string(""))));
  Answer a = ask(s, SQL_DRIVER_NAME, -1, 16);
  EXPECT_EQ(a.rc, SQL_ERROR);
  ASSERT_EQ(s.diags().size(), 1u);
  EXPECT_EQ(s.diags()[0].substr(0, 5), "HY090");
  for (unsigned char b : a.bytes) ASSERT_EQ(b, FILL);

  // A number has a fixed width, so the same -1 that was refused for a text has no effect here.
  a = ask(s, SQL_MAX_COLUMN_NAME_LEN, -1, 16);
  EXPECT_EQ(a.rc, SQL_SUCCESS);
  EXPECT_EQ(a.len, 2);

  for (SQLUSMALLINT type : answered_types()) {
    SQLSMALLINT len = LEN_UNSET;
    // Goes through the whole list with a null buffer. SQL_DRIVER_HSTMT and SQL_DRIVER_HDESC, which
    // normally read their handle from that buffer, must cope with having none.
    const SQLRETURN rc = s.c.get_info(s.dbc, type, nullptr, 0, &len);
    EXPECT_TRUE(SQL_SUCCEEDED(rc)) << type << ": " << s.diag_all();
    if (size_t w = width_of(type)) EXPECT_EQ(len, static_cast<SQLSMALLINT>(w)) << type;
    // Here either outcome is accepted, since texts may refuse the negative length and numbers
    // ignore it, but an error has to leave a record.
    if (s.c.get_info(s.dbc, type, nullptr, -5, nullptr) == SQL_ERROR) EXPECT_FALSE(s.diags().empty()) << type;
  }
}

// ---- answers the driver decides

struct Case {
  const char *name;
  std::string url_options;  // more options for the scripted JDBC URL
  std::string settings;     // more connection-string settings
  SQLUSMALLINT type;
  SQLULEN number;           // expected number (numeric types)
  const char *text;         // expected text (text types)
  // An empty string still means that the call must fail, but it matches any first record; the
  // failing conversion probe uses it.
  const char *state;        // expected start of the first record; null: success
};

TEST_F(Info, AnswersTheDriverDerives) {
  // Each row sets what JDBC answers and gives the ODBC answer expected from it. Function lists
  // become bit masks: ABS, SIN and SIGN give 0x1 + 0x2000 + 0x1000 = 0x3001. Names match in any
  // case, unknown and empty ones are ignored, but " SIN" with its blank is not recognised, which
  // leaves 0x1. Limits are adjusted: 20000 statements read as 0, no stated limit, 50 stays 50, and
  // SINGLESTMT=1 gives 1. A table name limit of 70000 saturates at 65535. 0x7FFFF is 19 conversion
  // targets, one bit each.
  const Case cases[] = {
      {"driver name", "", "", SQL_DRIVER_NAME, 0, "libstvn.so", nullptr},
      {"driver version", "", "", SQL_DRIVER_VER, 0, "02.00.0000", nullptr},
      {"ODBC version", "", "", SQL_ODBC_VER, 0, "02.00.0000", nullptr},
      {"driver ODBC version", "", "", SQL_DRIVER_ODBC_VER, 0, "03.51", nullptr},
      {"statements: none reported", "", "", SQL_MAX_CONCURRENT_ACTIVITIES, 0, nullptr, nullptr},
      {"statements: none, SINGLESTMT", "", "SINGLESTMT=1", SQL_MAX_CONCURRENT_ACTIVITIES, 1, nullptr, nullptr},
      {"statements: 20000", ";answer.getMaxStatements=20000", "", SQL_MAX_CONCURRENT_ACTIVITIES, 0, nullptr, nullptr},
      {"statements: 20000, SINGLESTMT", ";answer.getMaxStatements=20000", "SINGLESTMT=1",
       SQL_MAX_CONCURRENT_ACTIVITIES, 1, nullptr, nullptr},
      {"statements: 50", ";answer.getMaxStatements=50", "", SQL_MAX_CONCURRENT_ACTIVITIES, 50, nullptr, nullptr},
      {"numeric functions", ";answer.getNumericFunctions=ABS,SIN,SIGN", "", SQL_NUMERIC_FUNCTIONS, 0x3001, nullptr,
       nullptr},
      {"numeric functions with a blank", ";answer.getNumericFunctions=ABS, SIN", "", SQL_NUMERIC_FUNCTIONS, 0x1,
       nullptr, nullptr},
      {"numeric functions in mixed case", ";answer.getNumericFunctions=abs,Truncate,nosuch,,", "",
       SQL_NUMERIC_FUNCTIONS, SQL_FN_NUM_ABS | SQL_FN_NUM_TRUNCATE, nullptr, nullptr},
      {"TRIM stands for three", ";answer.getStringFunctions=TRIM,LOWER", "", SQL_SQL92_STRING_FUNCTIONS,
       SQL_SSF_TRIM_BOTH | SQL_SSF_TRIM_LEADING | SQL_SSF_TRIM_TRAILING | SQL_SSF_LOWER, nullptr, nullptr},
      {"column names cut at 256", ";answer.getMaxColumnNameLength=1000", "", SQL_MAX_COLUMN_NAME_LEN, 256, nullptr,
       nullptr},
      {"identifiers not cut", ";answer.getMaxColumnNameLength=1000", "", SQL_MAX_IDENTIFIER_LEN, 1000, nullptr,
       nullptr},
      {"user names cut at 4095", ";answer.getMaxUserNameLength=5000", "", SQL_MAX_USER_NAME_LEN, 4095, nullptr,
       nullptr},
      {"16-bit answers saturate", ";answer.getMaxTableNameLength=70000", "", SQL_MAX_TABLE_NAME_LEN, 65535, nullptr,
       nullptr},
      {"negative limits read 0", ";answer.getMaxIndexLength=-1", "", SQL_MAX_INDEX_SIZE, 0, nullptr, nullptr},
      {"cursor names: no JDBC limit", "", "", SQL_MAX_CURSOR_NAME_LEN, 63, nullptr, nullptr},
      {"cursor names: JDBC's smaller limit", ";answer.getMaxCursorNameLength=30", "", SQL_MAX_CURSOR_NAME_LEN, 30,
       nullptr, nullptr},
      {"cursor names: the driver's own limit", ";answer.getMaxCursorNameLength=200", "", SQL_MAX_CURSOR_NAME_LEN,
       63, nullptr, nullptr},
      {"outer joins, ODBC 2 code", ";answer.supportsOuterJoins=true", "", 65003, 3, nullptr, nullptr},
      {"outer joins, full", ";answer.supportsOuterJoins=true;answer.supportsFullOuterJoins=true", "",
       SQL_OJ_CAPABILITIES, 127, nullptr, nullptr},
      {"outer joins text", ";answer.supportsOuterJoins=true;answer.supportsFullOuterJoins=true", "",
       SQL_OUTER_JOINS, 0, "F", nullptr},
      {"no outer joins", "", "", SQL_OUTER_JOINS, 0, "N", nullptr},
      {"schema term without schemas", ";answer.getSchemaTerm=owner", "SCHEMA=0", SQL_SCHEMA_TERM, 0, "schema",
       nullptr},
      {"schema term", ";answer.getSchemaTerm=owner", "", SQL_SCHEMA_TERM, 0, "owner", nullptr},
      {"create schema", "", "", SQL_CREATE_SCHEMA, SQL_CS_CREATE_SCHEMA, nullptr, nullptr},
      {"create schema without schemas", "", "SCHEMA=0", SQL_CREATE_SCHEMA, 0, nullptr, nullptr},
      {"timestampadd intervals", ";answer.getTimeDateFunctions=NOW,TIMESTAMPADD", "", SQL_TIMEDATE_ADD_INTERVALS,
       511, nullptr, nullptr},
      {"no timestampdiff", ";answer.getTimeDateFunctions=NOW,TIMESTAMPADD", "", SQL_TIMEDATE_DIFF_INTERVALS, 0,
       nullptr, nullptr},
      {"transactions", ";answer.supportsTransactions=true", "", SQL_TXN_CAPABLE, SQL_TC_ALL, nullptr, nullptr},
      {"DML transactions",
       ";answer.supportsTransactions=true;answer.supportsDataManipulationTransactionsOnly=true", "",
       SQL_TXN_CAPABLE, SQL_TC_DML, nullptr, nullptr},
      {"transactions question fails: none",
       ";DatabaseMetaData.supportsTransactions=HY000,3,cannot tell", "", SQL_TXN_CAPABLE, SQL_TC_NONE, nullptr,
       nullptr},
      {"default isolation", ";answer.getDefaultTransactionIsolation=8", "", SQL_DEFAULT_TXN_ISOLATION,
       SQL_TXN_SERIALIZABLE, nullptr, nullptr},
      {"isolation levels", ";answer.supportsTransactionIsolationLevel=true", "", SQL_TXN_ISOLATION_OPTION, 15,
       nullptr, nullptr},
      {"correlation names with CLEAN_METADATA", "", "CLEAN_METADATA=1", SQL_CORRELATION_NAME, SQL_CN_ANY, nullptr,
       nullptr},
      {"conversions", ";answer.supportsConvert=true", "", SQL_CONVERT_INTEGER, 0x7FFFF, nullptr, nullptr},
      {"CONVERT function", ";answer.supportsConvert=true", "", SQL_CONVERT_FUNCTIONS, SQL_FN_CVT_CONVERT, nullptr,
       nullptr},
      {"any column, any order", "", "", SQL_GETDATA_EXTENSIONS, SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER, nullptr,
       nullptr},
      {"order by unrelated", ";answer.supportsOrderByUnrelated=true", "", SQL_ORDER_BY_COLUMNS_IN_SELECT, 0, "N",
       nullptr},
      {"lost catalog: empty name", ";Connection.getCatalog=HY000,5,gone", "", SQL_DATABASE_NAME, 0, "", nullptr},
      {"keywords fail", ";DatabaseMetaData.getSQLKeywords=42000,7,no keywords", "", SQL_KEYWORDS, 0, nullptr,
       "42000|7|"},
      {"function list fails", ";DatabaseMetaData.getNumericFunctions=HY000,8,no list", "", SQL_NUMERIC_FUNCTIONS, 0,
       nullptr, "HY000|8|"},
      {"conversion probe fails", ";DatabaseMetaData.supportsConvert=runtime:probe", "", SQL_CONVERT_CHAR, 0, nullptr,
       ""},
      {"unknown: SQL_DM_VER", "", "", SQL_DM_VER, 0, nullptr, "HY096|"},
      {"unknown: SQL_CONVERT_GUID", "", "", SQL_CONVERT_GUID, 0, nullptr, "HY096|"},
      {"unknown: 9999", "", "", 9999, 0, nullptr, "HY096|"},
      {"unknown: 10006", "", "", 10006, 0, nullptr, "HY096|"},
  };
  // Direct calls only, because a driver manager gives some answers itself; SQL_DM_VER, which the
  // driver must refuse, is one of them.
  const Calls calls = direct_calls();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The scripted answers are part of the URL and so fixed at connect, which is why each case
    // needs a connection of its own.
    Session s(calls);
    ASSERT_TRUE(SQL_SUCCEEDED(s.connect(script_string(c.url_options, c.settings)))) << s.diag_all();
    const Answer a = ask(s, c.type, 256, 512);
    // Fetched right after the question, since the next call on the connection would replace the
    // records.
    const auto records = s.diags();
    if (c.state) {
      EXPECT_EQ(a.rc, SQL_ERROR);
      ASSERT_FALSE(records.empty());
      EXPECT_EQ(records[0].substr(0, strlen(c.state)), c.state) << records[0];
      // A failed call must leave both the buffer and the length as they were, so an application's
      // defaults survive it.
      for (unsigned char b : a.bytes) ASSERT_EQ(b, FILL);
      EXPECT_EQ(a.len, LEN_UNSET);
      continue;
    }
    ASSERT_EQ(a.rc, SQL_SUCCESS) << s.diag_all();
    // Plain success is not enough: a warning left behind by a JDBC call the driver recovered from
    // would show up here.
    EXPECT_TRUE(records.empty()) << s.diag_all();
    if (c.text) {
      EXPECT_EQ(a.text(), c.text);
    } else {
      // 65003 is the older number of SQL_OJ_CAPABILITIES, so its width is looked up under that
      // name.
      const size_t w = width_of(c.type == 65003 ? SQL_OJ_CAPABILITIES : c.type);
      EXPECT_EQ(a.len, static_cast<SQLSMALLINT>(w));
      EXPECT_EQ(a.number(w), c.number);
    }
  }
}

// The conversion mask asks JDBC about each target in order.
TEST_F(Info, ConversionMaskAsksEachTarget) {
  const std::string log = Info::ini->dir + "/convert.log";
  Session s(direct_calls());
  ASSERT_TRUE(SQL_SUCCEEDED(s.connect(script_string(";log=" + log))));
  // The URL scripts no answer for supportsConvert, and the mask is expected to be 0: every target
  // was asked about and none accepted.
  EXPECT_EQ(ask(s, SQL_CONVERT_BIGINT).number(4), 0u);
  const std::string calls = read_file(log);
  // The numbers are JDBC type codes: -5 is BIGINT, the source, and -7 and -6 are BIT and TINYINT,
  // the first two targets. Matching two adjacent lines fixes their order as well as their
  // presence.
  EXPECT_NE(calls.find("DatabaseMetaData.supportsConvert -5 -7\nDatabaseMetaData.supportsConvert -5 -6\n"),
            std::string::npos)
      << calls;
  size_t n = 0;
  // Counts the questions by searching on from one past each hit. The 19 found agree with the 19
  // bits of the full mask 0x7FFFF.
  for (size_t at = calls.find("supportsConvert -5 "); at != std::string::npos; at = calls.find("supportsConvert -5 ", at + 1))
    ++n;
  EXPECT_EQ(n, 19u);
}

// Without a connection the fixed answers stand and live ones fail with 08003.
TEST_F(Info, UnconnectedConnection) {
  Session s(direct_calls());
  Answer a = ask(s, SQL_DRIVER_NAME);
  EXPECT_EQ(a.rc, SQL_SUCCESS);
  EXPECT_EQ(a.text(), "libstvn.so");
  // The product name has to come from the database, so without a connection it fails. The driver's
  // own name above needs none.
  a = ask(s, SQL_DBMS_NAME);
  EXPECT_EQ(a.rc, SQL_ERROR);
  ASSERT_EQ(s.diags().size(), 1u);
  EXPECT_EQ(s.diags()[0].substr(0, 5), "08003");
  // The current database is the exception among the live answers: it reads as an empty text, as it
  // does when JDBC fails to name the catalog.
  a = ask(s, SQL_DATABASE_NAME);
  EXPECT_EQ(a.rc, SQL_SUCCESS);
  EXPECT_EQ(a.text(), "");
  // A null handle can hold no diagnostic records, so the return code is the whole answer.
  EXPECT_EQ(s.c.get_info(nullptr, SQL_DRIVER_NAME, nullptr, 0, nullptr), SQL_INVALID_HANDLE);
}

// ---- SQLGetFunctions

// The exported entry point of each ODBC function, by SQL_API_ code.
const std::vector<std::pair<SQLUSMALLINT, const char *>> &odbc_function_names() {
  static const std::vector<std::pair<SQLUSMALLINT, const char *>> names = {
      {1, "SQLAllocConnect"}, {2, "SQLAllocEnv"}, {3, "SQLAllocStmt"}, {4, "SQLBindCol"}, {5, "SQLCancel"},
      {6, "SQLColAttribute"}, {7, "SQLConnect"}, {8, "SQLDescribeCol"}, {9, "SQLDisconnect"}, {10, "SQLError"},
      {11, "SQLExecDirect"}, {12, "SQLExecute"}, {13, "SQLFetch"}, {14, "SQLFreeConnect"}, {15, "SQLFreeEnv"},
      {16, "SQLFreeStmt"}, {17, "SQLGetCursorName"}, {18, "SQLNumResultCols"}, {19, "SQLPrepare"},
      {20, "SQLRowCount"}, {21, "SQLSetCursorName"}, {22, "SQLSetParam"}, {23, "SQLTransact"},
      {24, "SQLBulkOperations"}, {40, "SQLColumns"}, {41, "SQLDriverConnect"}, {42, "SQLGetConnectOption"},
      {43, "SQLGetData"}, {44, "SQLGetFunctions"}, {45, "SQLGetInfo"}, {46, "SQLGetStmtOption"},
      {47, "SQLGetTypeInfo"}, {48, "SQLParamData"}, {49, "SQLPutData"}, {50, "SQLSetConnectOption"},
      {51, "SQLSetStmtOption"}, {52, "SQLSpecialColumns"}, {53, "SQLStatistics"}, {54, "SQLTables"},
      {55, "SQLBrowseConnect"}, {56, "SQLColumnPrivileges"}, {57, "SQLDataSources"}, {58, "SQLDescribeParam"},
      {59, "SQLExtendedFetch"}, {60, "SQLForeignKeys"}, {61, "SQLMoreResults"}, {62, "SQLNativeSql"},
      {63, "SQLNumParams"}, {64, "SQLParamOptions"}, {65, "SQLPrimaryKeys"}, {66, "SQLProcedureColumns"},
      {67, "SQLProcedures"}, {68, "SQLSetPos"}, {69, "SQLSetScrollOptions"}, {70, "SQLTablePrivileges"},
      {71, "SQLDrivers"}, {72, "SQLBindParameter"}, {1001, "SQLAllocHandle"}, {1002, "SQLBindParam"},
      {1003, "SQLCloseCursor"}, {1004, "SQLCopyDesc"}, {1005, "SQLEndTran"}, {1006, "SQLFreeHandle"},
      {1007, "SQLGetConnectAttr"}, {1008, "SQLGetDescField"}, {1009, "SQLGetDescRec"}, {1010, "SQLGetDiagField"},
      {1011, "SQLGetDiagRec"}, {1012, "SQLGetEnvAttr"}, {1014, "SQLGetStmtAttr"}, {1016, "SQLSetConnectAttr"},
      {1017, "SQLSetDescField"}, {1018, "SQLSetDescRec"}, {1019, "SQLSetEnvAttr"}, {1020, "SQLSetStmtAttr"},
      {1021, "SQLFetchScroll"}};
  return names;
}

// The bitmap packs 16 functions into a word, lowest bit first. Code 1001 is in word 62, since 62 *
// 16 = 992, at bit 9. The caller must keep `code` below 16 times the number of words.
bool bit(const SQLUSMALLINT *words, unsigned code) { return (words[code / 16] >> (code % 16)) & 1u; }

TEST_F(Info, FunctionAnswersAgree) {
  const Calls calls = direct_calls();
  Session s(calls);
  ASSERT_TRUE(SQL_SUCCEEDED(s.connect(h2_string("functions")))) << s.diag_all();

  constexpr size_t GUARD = 10;
  // 0xFFFF is neither SQL_TRUE nor SQL_FALSE and shows what was written. The ODBC 3 answer is a
  // bitmap, the ODBC 2 answer below an array of 100 elements with one function in each; the extra
  // words behind both must survive.
  std::vector<SQLUSMALLINT> odbc3(SQL_API_ODBC3_ALL_FUNCTIONS_SIZE + GUARD, 0xFFFF);
  ASSERT_EQ(calls.get_functions(s.dbc, SQL_API_ODBC3_ALL_FUNCTIONS, odbc3.data()), SQL_SUCCESS);
  std::vector<SQLUSMALLINT> odbc2(100 + GUARD, 0xFFFF);
  ASSERT_EQ(calls.get_functions(s.dbc, SQL_API_ALL_FUNCTIONS, odbc2.data()), SQL_SUCCESS);
  for (size_t i = 0; i < GUARD; ++i) {
    EXPECT_EQ(odbc3[SQL_API_ODBC3_ALL_FUNCTIONS_SIZE + i], 0xFFFF);
    EXPECT_EQ(odbc2[100 + i], 0xFFFF);
  }

  std::map<unsigned, const char *> names(odbc_function_names().begin(), odbc_function_names().end());
  // Starts at 1 because code 0 is SQL_API_ALL_FUNCTIONS, which writes 100 elements and would
  // overrun the single variable `one`.
  for (unsigned code = 1; code < SQL_API_ODBC3_ALL_FUNCTIONS_SIZE * 16; ++code) {
    // This code asks for the whole bitmap, which would also be written over `one` and the memory
    // behind it.
    if (code == SQL_API_ODBC3_ALL_FUNCTIONS) continue;
    SQLUSMALLINT one = 0xFFFF;
    ASSERT_EQ(calls.get_functions(s.dbc, static_cast<SQLUSMALLINT>(code), &one), SQL_SUCCESS);
    ASSERT_TRUE(one == SQL_TRUE || one == SQL_FALSE) << code;
    // The three forms of the question must agree for each code: the single answer, the bitmap and,
    // below 100, the ODBC 2 array.
    ASSERT_EQ(one == SQL_TRUE, bit(odbc3.data(), code)) << code;
    if (code < 100) ASSERT_EQ(odbc2[code], one) << code;
    if (one != SQL_TRUE) {
      // An exported function left out of the list never reaches the driver
      // through a driver manager: only the stubs that refuse may be left out,
      // and the parameter-metadata calls on a connection without it.
      static const std::set<std::string> stubs = {"SQLBrowseConnect", "SQLBulkOperations", "SQLCopyDesc",
                                                  "SQLSetPos", "SQLDescribeParam", "SQLNumParams"};
      // The count comes first because names[code] would insert a null name for an unknown code,
      // and dlsym would be handed that null.
      if (names.count(code) && dlsym(driver().handle(), names[code]) && !stubs.count(names[code]))
        ADD_FAILURE() << names[code] << " is exported but not reported: mark it implemented in the function table";
      continue;
    }
    // A supported function is an ODBC function the library exports.
    ASSERT_TRUE(names.count(code)) << code << " is not an ODBC function";
    EXPECT_NE(dlsym(driver().handle(), names[code]), nullptr) << names[code] << " is reported but not exported";
  }
  // What is built today, and what is not.
  for (SQLUSMALLINT id : {SQL_API_SQLGETINFO, SQL_API_SQLGETFUNCTIONS, SQL_API_SQLALLOCHANDLE,
                          SQL_API_SQLDRIVERCONNECT, SQL_API_SQLGETDIAGREC, SQL_API_SQLNATIVESQL,
                          SQL_API_SQLENDTRAN, SQL_API_SQLSETCURSORNAME, SQL_API_SQLDESCRIBEPARAM,
                          SQL_API_SQLNUMPARAMS})
    EXPECT_TRUE(bit(odbc3.data(), id)) << id;
  // These are in the stub list above, so exporting them is accepted as long as they are reported
  // as unsupported.
  for (SQLUSMALLINT id : {SQL_API_SQLBROWSECONNECT, SQL_API_SQLSETPOS, SQL_API_SQLBULKOPERATIONS, SQL_API_SQLCOPYDESC})
    EXPECT_FALSE(bit(odbc3.data(), id)) << id;

  SQLUSMALLINT *none = nullptr;
  // A null output pointer must give an error with exactly one record instead of a write through
  // it.
  EXPECT_EQ(calls.get_functions(s.dbc, SQL_API_SQLGETINFO, none), SQL_ERROR);
  EXPECT_EQ(s.diags().size(), 1u);
}

// The driver manager asks the driver at connect and hides what it does not
// support: the exported stubs are not called, what is built is.
TEST_F(Info, DriverManagerFollowsTheList) {
  // Repeated for an application that declares ODBC 3.80, since the manager may deal with the
  // driver differently then. The driver's own version must read 03.51 both times.
  for (SQLULEN version : {SQLULEN(SQL_OV_ODBC3), SQLULEN(SQL_OV_ODBC3_80)}) {
    SCOPED_TRACE("ODBC version " + std::to_string(version));
    Session s(dm_calls(), version);
    ASSERT_TRUE(SQL_SUCCEEDED(s.connect(h2_string("dm")))) << s.diag_all();
    const Answer a = ask(s, SQL_DRIVER_ODBC_VER);
    EXPECT_EQ(a.rc, SQL_SUCCESS) << s.diag_all();
    EXPECT_EQ(a.text(), "03.51");
    for (auto id : {SQL_API_SQLGETINFO, SQL_API_SQLNATIVESQL, SQL_API_SQLENDTRAN, SQL_API_SQLGETCURSORNAME}) {
      SQLUSMALLINT one = 0;
      EXPECT_EQ(::SQLGetFunctions(s.dbc, id, &one), SQL_SUCCESS);
      EXPECT_EQ(one, SQL_TRUE) << id;
    }
    // Starts as SQL_TRUE, the opposite of the expected answer, so a call that wrote nothing would
    // fail. The loop above starts from 0 for the same reason.
    SQLUSMALLINT one = SQL_TRUE;
    EXPECT_EQ(::SQLGetFunctions(s.dbc, SQL_API_SQLBROWSECONNECT, &one), SQL_SUCCESS);
    EXPECT_EQ(one, SQL_FALSE);
  }
}

// What SQLGetInfo claims holds for the statements the driver runs: columns
// read with SQLGetData in any order and around a bound column, cursor names
// as long as SQL_MAX_CURSOR_NAME_LEN kept whole and longer ones refused.
TEST_F(Info, ClaimsHoldForStatements) {
  Session s(dm_calls());
  ASSERT_TRUE(SQL_SUCCEEDED(s.connect(h2_string("claims")))) << s.diag_all();
  SQLUINTEGER extensions = 0;
  ASSERT_EQ(::SQLGetInfo(s.dbc, SQL_GETDATA_EXTENSIONS, &extensions, 0, nullptr), SQL_SUCCESS);
  // Checks that both claims are made before relying on them; the reads below are valid for an
  // application only because of these two bits.
  ASSERT_EQ(extensions & (SQL_GD_ANY_ORDER | SQL_GD_ANY_COLUMN), SQLUINTEGER(SQL_GD_ANY_ORDER | SQL_GD_ANY_COLUMN));

  SQLHSTMT stmt = nullptr;
  ASSERT_EQ(::SQLAllocHandle(SQL_HANDLE_STMT, s.dbc, &stmt), SQL_SUCCESS);
  ASSERT_TRUE(SQL_SUCCEEDED(::SQLExecDirect(stmt, text("SELECT 1 AS a, 'two' AS b, 3 AS c"), SQL_NTS)))
      << diag_text(SQL_HANDLE_STMT, stmt);
  SQLCHAR b[16] = {0};
  SQLLEN b_ind = 0;
  // Bound before the fetch, so SQLFetch itself fills `b`; columns 3 and 1 are left for SQLGetData.
  ASSERT_EQ(::SQLBindCol(stmt, 2, SQL_C_CHAR, b, sizeof b, &b_ind), SQL_SUCCESS);
  ASSERT_TRUE(SQL_SUCCEEDED(::SQLFetch(stmt))) << diag_text(SQL_HANDLE_STMT, stmt);
  SQLINTEGER c = 0, a = 0;
  SQLLEN ind = 0;
  // Column 3 is read before column 1, which needs SQL_GD_ANY_ORDER, and column 1 lies before the
  // bound column 2, which needs SQL_GD_ANY_COLUMN.
  EXPECT_EQ(::SQLGetData(stmt, 3, SQL_C_SLONG, &c, 0, &ind), SQL_SUCCESS) << diag_text(SQL_HANDLE_STMT, stmt);
  EXPECT_EQ(::SQLGetData(stmt, 1, SQL_C_SLONG, &a, 0, &ind), SQL_SUCCESS) << diag_text(SQL_HANDLE_STMT, stmt);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(c, 3);
  EXPECT_STREQ(reinterpret_cast<char *>(b), "two");
  ::SQLFreeStmt(stmt, SQL_CLOSE);

  SQLUSMALLINT max_name = 0;
  ASSERT_EQ(::SQLGetInfo(s.dbc, SQL_MAX_CURSOR_NAME_LEN, &max_name, 0, nullptr), SQL_SUCCESS);
  // Also protects the next line, where a limit of 0 would turn max_name - 1 into an enormous
  // string length.
  ASSERT_GT(max_name, 0);
  // Exactly as long as the limit: for 63 that is "C" and 62 times "x". One more character, below,
  // has to be refused.
  const std::string fits = "C" + std::string(max_name - 1, 'x');
  EXPECT_EQ(::SQLSetCursorName(stmt, text(fits), SQL_NTS), SQL_SUCCESS) << diag_text(SQL_HANDLE_STMT, stmt);
  SQLCHAR name[512] = {0};
  SQLSMALLINT len = 0;
  EXPECT_EQ(::SQLGetCursorName(stmt, name, sizeof name, &len), SQL_SUCCESS);
  EXPECT_EQ(reinterpret_cast<char *>(name), fits);
  EXPECT_EQ(::SQLSetCursorName(stmt, text(fits + "y"), SQL_NTS), SQL_ERROR);
  EXPECT_EQ(diag_text(SQL_HANDLE_STMT, stmt).substr(0, 5), "34000");
  // Asks again after the refusal: the earlier name must still be in force, so a failed call
  // changes nothing.
  EXPECT_EQ(::SQLGetCursorName(stmt, name, sizeof name, &len), SQL_SUCCESS);
  EXPECT_EQ(reinterpret_cast<char *>(name), fits) << "a longer name is refused, not cut";
  ::SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

}  // namespace
