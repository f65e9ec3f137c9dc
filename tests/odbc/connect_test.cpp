// Connect and disconnect: the driver's own answers by direct calls into the
// library (with the scripted JDBC driver, whose call log shows what
// Driver.connect received), then real databases through unixODBC's driver
// manager and its isql.
#include "odbc/support/fixture.h"

#include "base/handles.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <iostream>
#include <string>
#include <vector>

using namespace stvn_test;

namespace {

using AllocHandleFn = SQLRETURN (*)(SQLSMALLINT, SQLHANDLE, SQLHANDLE *);
using FreeHandleFn = SQLRETURN (*)(SQLSMALLINT, SQLHANDLE);
using DriverConnectFn = SQLRETURN (*)(SQLHDBC, SQLHWND, SQLCHAR *, SQLSMALLINT, SQLCHAR *,
                                      SQLSMALLINT, SQLSMALLINT *, SQLUSMALLINT);
using ConnectFn = SQLRETURN (*)(SQLHDBC, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT, SQLCHAR *,
                                SQLSMALLINT);
using DisconnectFn = SQLRETURN (*)(SQLHDBC);

// The scripted driver's class, found in the jar that test_jar() names. What it does is steered by
// the URL: the text after "jdbc:stvntest:" and the ';' parameters set the log file, the product
// name and the calls that throw.
constexpr const char *SCRIPT_CLASS = "org.stelvane.test.ScriptDriver";
// The H2 cases have no skip path, so they fail on a machine without a jar here. One bad-input case
// also uses it as a class path that exists but lacks the wanted class.
constexpr const char *H2_JAR = "/usr/share/java/h2.jar";

// The scripted driver's jar (the build dir's, should the configured path be
// empty).
std::string test_jar() {
  const std::string configured = STVN_TEST_JAR;
  return configured.empty() ? std::string(STVN_BUILD_DIR) + "/stvn-testdriver.jar" : configured;
}

// ODBC declares its input strings without const, hence the casts. The pointer lives only as long
// as `s`: a temporary is fine as a call argument, but a pointer that is kept in a variable needs a
// named string behind it.
SQLCHAR *text(const std::string &s) { return reinterpret_cast<SQLCHAR *>(const_cast<char *>(s.c_str())); }

bool contains(const std::string &hay, const std::string &needle) {
  return hay.find(needle) != std::string::npos;
}

// Steps on by one character after a hit, so overlapping matches count too: "aa" occurs twice in
// "aaa". `needle` must not be empty, as find would then match at every position.
int count_of(const std::string &hay, const std::string &needle) {
  int n = 0;
  for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

// mkdtemp writes the final name into the template, which therefore has to be a writable array. The
// result points into that local array and becomes a std::string before the function returns. If no
// directory can be made, the logs go straight into /tmp.
std::string make_dir() {
  char tmpl[] = "/tmp/stvn-connect-XXXXXX";
  const char *d = mkdtemp(tmpl);
  return d ? d : "/tmp";
}

// Direct calls into the driver, with data sources for the scripted driver.
class DirectConnect : public ::testing::Test {
 protected:
  // The data sources and CLASSPATH are in place before the first call into the driver. Each test
  // gets its own log directory, so a log read by a test holds nothing from another one.
  void SetUp() override {
    logs = make_dir();
    const std::string jar = test_jar();
    // [script] and [script2] log to different files and write the same switches in different
    // words. [spelt] uses the connection string's key names, [typo] misspells its keys on purpose
    // because a test expects them back in the message, [badswitch] holds one invalid switch value,
    // and [nokeys] has nothing for JDBC.
    ini = write_ini_files({}, "[script]\n"
                              "Driver = Tindrel Stelvane\n"
                              "driverclass = " + std::string(SCRIPT_CLASS) + "\n"
                              "classpath = " + jar + "\n"
                              "url = jdbc:stvntest:ok;log=" + logs + "/dsn.log;product=ScriptDB\n"
                              "user = iniuser\n"
                              "password = inipw\n"
                              "Strip_Quote = on\n"
                              "REUSECL = no\n"
                              "\n[script2]\n"
                              "Driver = Tindrel Stelvane\n"
                              "DriverClass = " + std::string(SCRIPT_CLASS) + "\n"
                              "ClassPath = " + jar + "\n"
                              "URL = jdbc:stvntest:ok;log=" + logs + "/dsn2.log\n"
                              "STRIP_QUOTE = yes\n"
                              "REUSECL = 0\n"
                              "with_schema = true\n"
                              "\n[spelt]\n"
                              "Driver = Tindrel Stelvane\n"
                              "DRIVERCLASS = " + std::string(SCRIPT_CLASS) + "\n"
                              "CLASSPATH = " + jar + "\n"
                              "URL = jdbc:stvntest:ok;log=" + logs + "/spelt.log\n"
                              "UID = iniuid\n"
                              "PWD = inipwd\n"
                              "ApplicationName = fromini\n"
                              "\n[typo]\n"
                              "Driver = Tindrel Stelvane\n"
                              "drivercalss = " + std::string(SCRIPT_CLASS) + "\n"
                              "ulr = jdbc:stvntest:ok\n"
                              "\n[badswitch]\n"
                              "Driver = Tindrel Stelvane\n"
                              "driverclass = " + std::string(SCRIPT_CLASS) + "\n"
                              "url = jdbc:stvntest:ok\n"
                              "Async_Cancel = enabled\n"
                              "\n[nokeys]\n"
                              "Driver = Tindrel Stelvane\n"
                              "Description = no JDBC settings\n");
    // Lets a connection string without CLASSPATH load the scripted driver.
    setenv("CLASSPATH", jar.c_str(), 1);
    // The entry points are looked up by name through the Driver object, because the plain ::SQL...
    // functions used further down belong to the driver manager, which would answer some calls
    // itself.
    alloc = drv.fn<AllocHandleFn>("SQLAllocHandle");
    free_ = drv.fn<FreeHandleFn>("SQLFreeHandle");
    driver_connect = drv.fn<DriverConnectFn>("SQLDriverConnect");
    connect = drv.fn<ConnectFn>("SQLConnect");
    disconnect = drv.fn<DisconnectFn>("SQLDisconnect");
    get_diag_rec = drv.fn<GetDiagRecFn>("SQLGetDiagRec");
    // A failed assertion here skips the test body but not TearDown, which is why the handles start
    // as null and are tested there.
    ASSERT_EQ(alloc(SQL_HANDLE_ENV, nullptr, &env), SQL_SUCCESS);
    ASSERT_EQ(alloc(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
  }
  // Tests may end connected or not, since disconnecting an unconnected handle also succeeds. A
  // test that frees `dbc` itself must set it to null, or it would be disconnected and freed a
  // second time here.
  void TearDown() override {
    if (dbc) {
      // A disconnect with a warning is accepted, because a test may leave behind a connection
      // whose close was scripted to complain.
      EXPECT_TRUE(SQL_SUCCEEDED(disconnect(dbc)));
      EXPECT_EQ(free_(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
    }
    // The environment goes last, as the connection handle was allocated from it.
    if (env) {
      EXPECT_EQ(free_(SQL_HANDLE_ENV, env), SQL_SUCCESS);
    }
  }

  // The driver's connection handle is a pointer to its own dbc_handle, so tests can read fields
  // that no ODBC call shows them. This holds only for handles the driver itself allocated, not for
  // those of the driver manager.
  dbc_handle *record() const { return static_cast<dbc_handle *>(dbc); }
  std::string log(const char *name = "conn.log") const { return logs + "/" + name; }
  // `more` is appended as it stands and so has to bring its own leading ';', as in
  // script_url(";product=Second").
  std::string script_url(const std::string &more = "") const {
    return "jdbc:stvntest:ok;log=" + log() + ";product=ScriptDB" + more;
  }
  // The URL is braced because its parameters are separated by ';', which would otherwise end the
  // value at the first one. It is not escaped, so it must hold no '}'. No ';' follows the closing
  // brace: callers append their own, as in ";UID=u".
  std::string script_string(const std::string &url) const {
    return std::string("DRIVERCLASS=") + SCRIPT_CLASS + ";CLASSPATH=" + test_jar() + ";URL={" +
           url + "}";
  }
  // Connects without an output buffer or length pointer, for tests that only care about the return
  // code and the records.
  SQLRETURN dc(const std::string &s, SQLUSMALLINT completion = SQL_DRIVER_NOPROMPT) {
    return driver_connect(dbc, nullptr, text(s), SQL_NTS, nullptr, 0, nullptr, completion);
  }
  // Reads the records through the driver's own SQLGetDiagRec. Each one comes as "state|native
  // code|message", for example "08002|0|[Tindrel][Stelvane]...", and the expectations below
  // compare against that form.
  std::vector<std::string> diags() const { return diagnostics(SQL_HANDLE_DBC, dbc, get_diag_rec); }
  std::string diag_all() const { return diag_text(SQL_HANDLE_DBC, dbc, get_diag_rec); }

  std::string logs;
  IniFiles ini;
  Driver drv;
  AllocHandleFn alloc = nullptr;
  FreeHandleFn free_ = nullptr;
  DriverConnectFn driver_connect = nullptr;
  ConnectFn connect = nullptr;
  DisconnectFn disconnect = nullptr;
  GetDiagRecFn get_diag_rec = nullptr;
  SQLHANDLE env = nullptr, dbc = nullptr;
};

// The input names no class path, so the class is found through the CLASSPATH variable that SetUp
// exports. Each case connects with the same input and changes only the output buffer and the
// completion mode.
TEST_F(DirectConnect, CompletedStringAndTheOutputBuffer) {
  const std::string input =
      std::string("DRIVER={Tindrel Stelvane};DRIVERCLASS=") + SCRIPT_CLASS + ";URL=jdbc:stvntest:ok";
  // The completed string has a fixed order, keeps UID and PWD even when they are empty, and braces
  // the class path and the URL although neither needs it here.
  const std::string completed = std::string("DRIVER={Tindrel Stelvane};DRIVERCLASS=") +
                                SCRIPT_CLASS + ";UID=;PWD=;CLASSPATH={};URL={jdbc:stvntest:ok};";
  // Counted without the terminating NUL, as ODBC reports lengths. A buffer of full + 1 bytes is
  // thus the smallest that holds everything.
  const SQLSMALLINT full = static_cast<SQLSMALLINT>(completed.size());
  struct Case {
    const char *name;
    SQLUSMALLINT completion;
    int buffer;  // -1: no buffer
    SQLRETURN rc;
    std::string out;
    SQLSMALLINT length;
  };
  // A buffer of `full` bytes holds full - 1 characters and the NUL, so the text is cut while the
  // reported length stays `full`. A buffer of size zero counts as truncation, but a null pointer
  // asks for the length only and is plain success.
  const Case cases[] = {
      {"room to spare", SQL_DRIVER_COMPLETE, 1024, SQL_SUCCESS, completed, full},
      {"exactly enough", SQL_DRIVER_COMPLETE_REQUIRED, full + 1, SQL_SUCCESS, completed, full},
      {"one byte short", SQL_DRIVER_COMPLETE, full, SQL_SUCCESS_WITH_INFO,
       completed.substr(0, full - 1), full},
      {"zero-length buffer", SQL_DRIVER_COMPLETE, 0, SQL_SUCCESS_WITH_INFO, "", full},
      {"length only", SQL_DRIVER_COMPLETE, -1, SQL_SUCCESS, "", full},
      {"no prompting returns the input", SQL_DRIVER_NOPROMPT, 1024, SQL_SUCCESS, input,
       static_cast<SQLSMALLINT>(input.size())},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Eight guard bytes sit in front of the buffer handed to the driver and the rest of the 2048
    // behind it. The length starts at -7, a value the driver cannot report, so a length that was
    // never written shows up.
    std::vector<char> buf(2048, '#');
    SQLSMALLINT length = -7;
    SQLCHAR *out = c.buffer < 0 ? nullptr : reinterpret_cast<SQLCHAR *>(buf.data() + 8);
    SQLRETURN rc = driver_connect(dbc, nullptr, text(input), SQL_NTS, out,
                                  static_cast<SQLSMALLINT>(c.buffer < 0 ? 0 : c.buffer), &length,
                                  c.completion);
    EXPECT_EQ(rc, c.rc) << diag_all();
    EXPECT_EQ(length, c.length);
    // With a size of zero not even a terminator may be written, so there is no string to compare.
    if (c.buffer > 0) {
      EXPECT_STREQ(buf.data() + 8, c.out.c_str());
    }
    for (int i = 0; i < 8; ++i) ASSERT_EQ(buf[i], '#') << "written before the buffer";
    // Starts at the first byte the driver may not touch: index 1032 for a buffer of 1024, and
    // index 8 for a size of zero or no buffer, where the whole array must still be '#'.
    for (size_t i = 8 + std::max(c.buffer, 0); i < buf.size(); ++i)
      ASSERT_EQ(buf[i], '#') << "written past the buffer at " << i - 8;
    // 01004 is ODBC's state for string data cut on the right.
    if (c.rc == SQL_SUCCESS_WITH_INFO) {
      EXPECT_TRUE(contains(diag_all(), "01004|")) << diag_all();
    }
    // The next case uses the same handle, and a handle that is still connected would refuse it.
    EXPECT_EQ(disconnect(dbc), SQL_SUCCESS) << diag_all();
  }
}

// Each data source is opened with the same extra keys, and the result is checked in three places:
// the driver's own record, the log of the JDBC driver and the completed string.
TEST_F(DirectConnect, SettingsFromOdbcIniAndTheString) {
  struct Case {
    const char *dsn;
    const char *log;
    // The values the driver must have stored, 1 or 0, whatever word odbc.ini used for them.
    int strip_quote, reusecl, with_schema;
    const char *user;
  };
  const Case cases[] = {
      {"script", "dsn.log", 1, 0, 1, "iniuser"},  // "on" sets it, "no" clears it; schemas on by default
      {"script2", "dsn2.log", 1, 0, 1, ""},       // "yes" sets it, "0" clears it, "true"
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.dsn);
    // The blank-led key and ssl are no keywords: they reach the JDBC driver.
    const std::string input = std::string("DSN=") + c.dsn + ";UID=; DSN=blank;ssl=true";
    char out[1024] = {0};
    SQLSMALLINT length = 0;
    ASSERT_EQ(driver_connect(dbc, nullptr, text(input), SQL_NTS, reinterpret_cast<SQLCHAR *>(out),
                             sizeof out, &length, SQL_DRIVER_COMPLETE),
              SQL_SUCCESS)
        << diag_all();
    EXPECT_EQ(record()->strip_quote, c.strip_quote);
    EXPECT_EQ(record()->reusecl, c.reusecl);
    EXPECT_EQ(record()->with_schema, c.with_schema);
    // The string says "UID=" with nothing behind it, yet [script] still yields iniuser: an empty
    // value does not override the one from odbc.ini.
    EXPECT_STREQ(record()->user, c.user);
    const std::string calls = read_file(log(c.log));
    // The two blanks are intended: one separates the word "property" in the log and the other is
    // the first character of the key. Had the blank been trimmed, the key would have been DSN and
    // named another data source.
    EXPECT_TRUE(contains(calls, "property  DSN=blank\n")) << calls;
    EXPECT_TRUE(contains(calls, "property ssl=true\n")) << calls;
    // Only [script] has a user and a password. Both do appear in the completed string, while
    // class, class path and URL are left for the DSN to supply again.
    if (*c.user) {
      EXPECT_TRUE(contains(calls, "property user=iniuser\n")) << calls;
      EXPECT_TRUE(contains(calls, "property password=<set>\n")) << calls;
      // odbc.ini values stay out of the completed string; extras come last,
      // in reverse order.
      EXPECT_STREQ(out, "DSN=script;UID=iniuser;PWD=inipw;ssl={true}; DSN={blank};");
    }
    EXPECT_EQ(disconnect(dbc), SQL_SUCCESS) << diag_all();
  }
}

// Every input is connected twice, first as written and then as the completed string that came
// back, and both times the record must show the same URL and user.
TEST_F(DirectConnect, EmptyPairsAndRepeatedKeysConnectWhereTheFirstOneSaid) {
  // ";;" after a plain value is an empty pair like any other: it neither
  // makes a JDBC property of the next key nor lets a second URL win, and the
  // completed string, connected with again, goes to the same place.
  const std::string first = "jdbc:stvntest:ok", second = script_url(";product=Second");
  struct Case {
    const char *name;
    std::string input;
    std::string url, user, properties;  // the properties the JDBC driver got ("" when not logged)
  };
  // The first case leaves its URL unbraced, so that the ';;' directly follows a plain value. That
  // URL names no log, hence the empty properties. In the second case "uid=later" repeats UID in
  // lower case and must not replace "u".
  const Case cases[] = {
      {"a second URL after ';;'",
       std::string("DRIVERCLASS=") + SCRIPT_CLASS + ";CLASSPATH=" + test_jar() + ";URL=" + first +
           ";;URL={" + second + "}",
       first, "", ""},
      {"the password after ';;'",
       script_string(script_url()) + ";UID=u;;PWD=x;;;uid=later;;",
       script_url(), "u", "property password=<set>\nproperty user=u\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one log path, so what an earlier connect wrote there is removed first.
    remove(log().c_str());
    char out[2048] = {0};
    SQLSMALLINT length = 0;
    ASSERT_EQ(driver_connect(dbc, nullptr, text(c.input), SQL_NTS, reinterpret_cast<SQLCHAR *>(out),
                             sizeof out, &length, SQL_DRIVER_COMPLETE),
              SQL_SUCCESS)
        << diag_all();
    EXPECT_STREQ(record()->url, c.url.c_str());
    EXPECT_STREQ(record()->user, c.user.c_str());
    const std::string calls = read_file(log());
    if (!c.properties.empty()) {
      // The two properties are compared as one piece of text, so they must stand in the log
      // directly after each other, password first.
      EXPECT_TRUE(contains(calls, c.properties)) << calls;
      // A parser that took the second ';' as the start of the next key would have passed on a
      // property named ";PWD".
      EXPECT_FALSE(contains(calls, "property ;")) << calls;
    }
    const std::string completed = out;
    // The repeated URL must be dropped from the completed string and not merely ignored. UID is
    // there once in either case, since it is written even when empty.
    EXPECT_EQ(count_of(completed, "URL="), 1) << completed;
    EXPECT_EQ(count_of(completed, "UID="), 1) << completed;
    EXPECT_FALSE(contains(completed, ";;")) << completed;
    EXPECT_EQ(disconnect(dbc), SQL_SUCCESS) << diag_all();

    // The completed string has to be a full connection string by itself. It is connected with here
    // just as it came, without any completion.
    ASSERT_EQ(dc(completed), SQL_SUCCESS) << completed << ": " << diag_all();
    EXPECT_STREQ(record()->url, c.url.c_str());
    EXPECT_STREQ(record()->user, c.user.c_str());
    EXPECT_EQ(disconnect(dbc), SQL_SUCCESS) << diag_all();
  }
}

// A connection string is read by the driver's one rule for text that is not
// what it should be: Latin-1 for bytes that begin no UTF-8 character, U+FFFD
// for an unpaired surrogate, and a warning naming the byte.
TEST_F(DirectConnect, InvalidTextInTheStringIsReadByTheRuleWithAWarning) {
  using DriverConnectWFn = SQLRETURN (*)(SQLHDBC, SQLHWND, SQLWCHAR *, SQLSMALLINT, SQLWCHAR *, SQLSMALLINT,
                                         SQLSMALLINT *, SQLUSMALLINT);
  // Only this test needs the wide entry point: an unpaired surrogate can occur in UTF-16 input but
  // cannot be passed as such through the narrow call.
  auto driver_connect_w = drv.fn<DriverConnectWFn>("SQLDriverConnectW");
  // Ends right behind "app=", so the tail of a case starts at byte base.size(), which the expected
  // offsets below build on. `app` is no keyword of the driver and reaches JDBC as a property,
  // where the text can be read back from the log.
  const std::string base = script_string(script_url()) + ";app=";
  struct Case {
    const char *name;
    bool wide;
    const char *tail;  // after "app=": narrow bytes, or (wide) ASCII with '~' for a lone surrogate
    const char *property, *warning;
  };
  // Both results are given as UTF-8 bytes: the Latin-1 byte E9 becomes C3 A9, and the lone
  // surrogate becomes EF BF BD, which is U+FFFD.
  const Case cases[] = {
      {"Latin-1 byte", false, "caf\xE9", "property app=caf\xC3\xA9\n",
       "The connection string is not valid UTF-8 at byte "},
      {"unpaired surrogate", true, "ab~", "property app=ab\xEF\xBF\xBD\n",
       "The connection string holds an unpaired UTF-16 surrogate at byte "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    remove(log().c_str());
    const std::string input = base + c.tail;
    SQLRETURN rc;
    if (c.wide) {
      // Widening character by character is correct because the wide case is pure ASCII; '~' only
      // marks the place where the surrogate goes.
      std::vector<SQLWCHAR> w(input.begin(), input.end());
      for (SQLWCHAR &u : w)
        if (u == '~') u = 0xD800;
      // The call passes SQL_NTS, so the vector needs its own terminator.
      w.push_back(0);
      rc = driver_connect_w(dbc, nullptr, w.data(), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    } else {
      rc = dc(input);
    }
    EXPECT_EQ(rc, SQL_SUCCESS_WITH_INFO) << diag_all();
    EXPECT_TRUE(contains(diag_all(), std::string("01000|0|") )) << diag_all();
    // Offsets count from zero and in bytes. In the narrow case three valid bytes, "caf", precede
    // the bad one, hence base.size() + 3. In the wide case the surrogate is the last unit, with
    // input.size() - 1 units of two bytes before it.
    EXPECT_TRUE(contains(diag_all(), c.warning + std::to_string(c.wide ? (input.size() - 1) * 2 : base.size() + 3)))
        << diag_all();
    EXPECT_TRUE(contains(read_file(log()), c.property)) << read_file(log());
    EXPECT_EQ(disconnect(dbc), SQL_SUCCESS) << diag_all();
  }
}

// A JDBC driver that cannot be loaded, returns null or throws leaves clear
// records, and the same handle then connects to another driver and works.
TEST_F(DirectConnect, FailingJdbcDriversLeaveTheHandleForTheNextDriver) {
  // Given to two cases in a row, and their order matters: the first time the static initialiser
  // runs and throws, the second time the class has already failed. The second case therefore asks
  // only for the class name in the message and not for the original cause.
  const std::string broken = std::string("DRIVERCLASS=org.stelvane.test.BrokenInitDriver;CLASSPATH=") + test_jar() +
                             ";URL=jdbc:stvntest:ok";
  struct Case {
    const char *name;
    std::string input;
    std::string message;  // a part of the first record
  };
  // In the scripted "Driver.connect=" values an exception is written as state, native code and
  // message, and '|' separates the links of a chain. For the chain, the first record must carry
  // the text of its first link.
  const Case cases[] = {
      {"static initialiser throws", broken, "stvntest: the driver's static initialiser failed"},
      {"static initialiser threw before", broken, "org.stelvane.test.BrokenInitDriver"},
      {"connect returns null", script_string("jdbc:stvntest:null"), "connection failed without an exception"},
      {"connect throws a runtime exception", script_string("jdbc:stvntest:ok;Driver.connect=runtime:boom"),
       "boom"},
      {"connect throws a chain", script_string("jdbc:stvntest:ok;Driver.connect=08001,1001,Network error|HY000,2,Login failed"),
       "Network error"},
  };
  // A real database, so that the connection made after each failure can be checked with a query
  // and not just by its return code.
  const std::string h2 = std::string("DRIVERCLASS=org.h2.Driver;CLASSPATH=") + H2_JAR + ";URL={jdbc:h2:mem:next};UID=sa";
  using AllocStmtFn = SQLRETURN (*)(SQLSMALLINT, SQLHANDLE, SQLHANDLE *);
  using ExecDirectFn = SQLRETURN (*)(SQLHSTMT, SQLCHAR *, SQLINTEGER);
  using FetchFn = SQLRETURN (*)(SQLHSTMT);
  using GetDataFn = SQLRETURN (*)(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN *);
  auto exec_direct = drv.fn<ExecDirectFn>("SQLExecDirect");
  auto fetch = drv.fn<FetchFn>("SQLFetch");
  auto get_data = drv.fn<GetDataFn>("SQLGetData");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dc(c.input), SQL_ERROR);
    // Read before the next connect on the same handle, whose records would take the place of
    // these.
    const std::vector<std::string> d = diags();
    ASSERT_FALSE(d.empty()) << "an error without a record";
    EXPECT_TRUE(contains(d[0], c.message)) << diag_all();
    // A failed connect must leave no Java connection in the record, since a set one is what makes
    // a handle count as connected.
    EXPECT_EQ(record()->jconnection, nullptr);

    // Uses another driver class and another class path than the failed attempt, so anything left
    // over from that attempt would be noticed here.
    ASSERT_EQ(dc(h2), SQL_SUCCESS) << diag_all();
    SQLHANDLE h = nullptr;
    ASSERT_EQ(alloc(SQL_HANDLE_STMT, dbc, &h), SQL_SUCCESS);
    ASSERT_EQ(exec_direct(h, text("SELECT 42"), SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(fetch(h), SQL_SUCCESS);
    char value[8] = "";
    SQLLEN ind = 0;
    // The value is fetched as text, which takes it through the conversion code as well; "42" and
    // its NUL fit the eight bytes easily.
    ASSERT_EQ(get_data(h, 1, SQL_C_CHAR, value, sizeof value, &ind), SQL_SUCCESS);
    EXPECT_STREQ(value, "42");
    EXPECT_EQ(free_(SQL_HANDLE_STMT, h), SQL_SUCCESS);
    EXPECT_EQ(disconnect(dbc), SQL_SUCCESS) << diag_all();
  }
}

TEST_F(DirectConnect, BadInputFailsWithARecordAndLeavesTheHandleUsable) {
  // A string that connects as it is. Cases built on it can fail only for the one thing they add or
  // change, and the last connect of the test uses it again.
  const std::string good = script_string(script_url());
  const std::string cls = std::string("DRIVERCLASS=") + SCRIPT_CLASS + ";";
  struct Case {
    const char *name;
    std::string input;
    // The first is passed as the input length, the second as the size of the output buffer.
    // SQL_NTS and 0 are the ordinary values for cases that test something else.
    SQLSMALLINT in_length, out_max;
    SQLUSMALLINT completion;
    const char *state;
    std::string message;  // a part of the first record's text
  };
  // Some lengths, worked out: the literal with the NUL is 12 bytes, the NUL and the 11 of
  // ";PWD=secret", so the NUL lies at byte good.size(). The case that cuts the URL away passes the
  // position of ";URL=" as the length and so ends after the class path. In "{a}}" the doubled
  // brace stands for one '}' of the value, which leaves the opening brace unclosed.
  const Case cases[] = {
      // What is missing is named; with neither given the message says so.
      {"no driver class", "URL={jdbc:stvntest:ok}", SQL_NTS, 0, SQL_DRIVER_NOPROMPT, "08001",
       "DSN not specified and no DRIVERCLASS supplied (a URL was given"},
      {"no URL", cls, SQL_NTS, 0, SQL_DRIVER_NOPROMPT, "08001",
       "DSN not specified and no URL supplied (a DRIVERCLASS was given"},
      {"no URL, completion asked", cls, SQL_NTS, 0, SQL_DRIVER_COMPLETE, "08001", "URL"},
      {"DSN not in odbc.ini", "DSN=nowhere", SQL_NTS, 0, SQL_DRIVER_NOPROMPT, "08001", "nowhere"},
      {"DSN without JDBC settings", "DSN=nokeys", SQL_NTS, 0, SQL_DRIVER_NOPROMPT, "08001", "nokeys"},
      {"unclosed brace", cls + "URL={jdbc:stvntest:ok", SQL_NTS, 0, SQL_DRIVER_NOPROMPT, "HY000",
       "The value of URL opens a brace that is not closed"},
      {"brace closed only by an escaped one", good + ";UID={a}}", SQL_NTS, 0, SQL_DRIVER_NOPROMPT,
       "HY000", "The value of UID opens a brace that is not closed"},
      {"NUL inside the length", good + std::string("\0;PWD=secret", 12),
       static_cast<SQLSMALLINT>(good.size() + 12), 0, SQL_DRIVER_NOPROMPT, "HY000",
       "The connection string holds a NUL character at byte " + std::to_string(good.size())},
      {"keys with blanks", std::string("DRIVERCLASS =") + SCRIPT_CLASS + "; URL=jdbc:stvntest:ok",
       SQL_NTS, 0, SQL_DRIVER_NOPROMPT, "08001", "URL"},
      {"only separators", ";;;", SQL_NTS, 0, SQL_DRIVER_NOPROMPT, "08001",
       "DSN not specified and neither DRIVERCLASS or URL supplied"},
      {"length cuts the URL away", good, static_cast<SQLSMALLINT>(good.find(";URL=")), 0,
       SQL_DRIVER_NOPROMPT, "08001", "URL"},
      {"negative input length", good, -5, 0, SQL_DRIVER_NOPROMPT, "HY090", "length"},
      {"negative output length", good, SQL_NTS, -1, SQL_DRIVER_NOPROMPT, "HY090", "length"},
      // The first record names the class and the class path, no bare
      // exception text before it.
      {"class not in the class path",
       "DRIVERCLASS=org.nowhere.Driver;CLASSPATH=" + std::string(H2_JAR) + ";URL=jdbc:stvntest:ok",
       SQL_NTS, 0, SQL_DRIVER_NOPROMPT, "HY000",
       "Unable to load class org.nowhere.Driver (not in CLASSPATH '" + std::string(H2_JAR) + "')"},
      {"prompting without a dialog", good, SQL_NTS, 0, SQL_DRIVER_PROMPT, "IM008", "Dialog"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    char out[256];
    SQLRETURN rc = driver_connect(dbc, nullptr, text(c.input), c.in_length,
                                  reinterpret_cast<SQLCHAR *>(out), c.out_max, nullptr, c.completion);
    EXPECT_EQ(rc, SQL_ERROR);
    std::vector<std::string> d = diags();
    ASSERT_FALSE(d.empty()) << "an error without a record";
    if (*c.state) {
      // Six characters cover the five of the SQLSTATE and the '|' behind it, for example "08001|".
      EXPECT_EQ(d[0].substr(0, 6), std::string(c.state) + "|") << d[0];
    }
    EXPECT_TRUE(contains(diag_all(), c.message)) << diag_all();
    // Checked after every case, because the next one has to find the handle unconnected; otherwise
    // it would be refused for that and not for its own input.
    EXPECT_EQ(record()->jconnection, nullptr);
  }
  // After all that, the handle connects, also with NULs that only pad the
  // end of the given length.
  const std::string padded = good + std::string(4, '\0');
  EXPECT_EQ(driver_connect(dbc, nullptr, text(padded), static_cast<SQLSMALLINT>(padded.size()),
                           nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
            SQL_SUCCESS)
      << diag_all();
}

TEST_F(DirectConnect, ValuesTooLongForTheirFieldsFailTheConnectNamingTheKey) {
  // A value is never cut to fit: the connect would reach another database,
  // user or driver. Nothing reaches the JDBC driver.
  const std::string url = script_url();
  const std::string base = script_string(url);
  // Has no CLASSPATH, unlike `base`. The first occurrence of a key counts, so an overlong class
  // path appended to `base` would never be looked at.
  const std::string prefix = std::string("DRIVERCLASS=") + SCRIPT_CLASS + ";URL={" + url + "};";
  struct Case {
    const char *key;
    std::string input;
    size_t length;
  };
  // The real jar comes first, so a class path cut to its field's size would still load the class
  // and connect. Only the length check can make this case fail.
  const std::string jar_path = test_jar() + ":/" + std::string(5000, 'j');
  // The URL is filled up to exactly 102400 bytes: url.size(), one ';' and the rest in 'u'. That is
  // more than a SQLSMALLINT can express, which is fine because dc() passes SQL_NTS. UID at 4095
  // and FILEDSN at 256 are each one byte over their limit.
  const Case cases[] = {
      {"URL", std::string("DRIVERCLASS=") + SCRIPT_CLASS + ";URL={" + url + ";" +
                  std::string(100 * 1024 - url.size() - 1, 'u') + "}",
       100 * 1024},
      {"UID", base + ";UID=" + std::string(4095, 'n'), 4095},
      {"PWD", base + ";PWD=" + std::string(6000, 'p'), 6000},
      {"CLASSPATH", prefix + "CLASSPATH=" + jar_path, jar_path.size()},
      {"DRIVERCLASS", "DRIVERCLASS=" + std::string(5000, 'c') + ";URL={" + url + "}", 5000},
      {"DSN", base + ";DSN=" + std::string(4100, 'd'), 4100},
      {"FILEDSN", base + ";FILEDSN=" + std::string(256, 'f'), 256},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(dc(c.input), SQL_ERROR);
    // The message gives the length found and the length allowed, for example "The value of UID is
    // too long (4095 bytes, at most 4094)". FILEDSN has a smaller limit than the others.
    const std::string want = std::string("HY000|0|[Tindrel][Stelvane]The value of ") + c.key +
                             " is too long (" + std::to_string(c.length) + " bytes, at most " +
                             (std::string(c.key) == "FILEDSN" ? "255" : "4094") + ")";
    // Compared as a whole list: there must be exactly one record, with nothing before or after it.
    EXPECT_EQ(diags(), std::vector<std::string>{want});
    EXPECT_EQ(record()->jconnection, nullptr);
  }
  // The URLs that name a log all name this one, so one look after the loop covers them.
  EXPECT_FALSE(contains(read_file(log()), "Driver.connect")) << read_file(log());
  // Values at the size of their fields connect, whole.
  const std::string user(4094, 'n');
  // 4094 bytes is the largest length the messages above allow. The record must hold it complete,
  // which shows that the limit is not off by one.
  ASSERT_EQ(dc(base + ";UID=" + user), SQL_SUCCESS) << diag_all();
  EXPECT_EQ(record()->user, user);
}

TEST_F(DirectConnect, LongValuesFitWholeAndTheProductNameIsCut) {
  // A URL of nearly its field's size is kept whole; the product name it
  // sets goes into the 128-byte field on a character boundary.
  struct Case {
    const char *name;
    std::string product;
    std::string expect_name;
  };
  std::string e_acute;
  // Gives 300 characters of two bytes each, 600 bytes in all, far more than the product name's
  // field holds.
  for (int i = 0; i < 300; ++i) e_acute += "\xC3\xA9";
  // The 128-byte field has room for 127 bytes and the NUL. ASCII fills all 127. With two-byte
  // characters the 127th byte would be half of the 64th character, so the name ends at 126 bytes,
  // after 63 whole ones. Both products are 4000 bytes long, which makes the URL 4025 bytes, just
  // below its limit of 4094.
  const Case cases[] = {
      {"ASCII", std::string(4000, 'p'), std::string(127, 'p')},
      {"two-byte characters", e_acute + std::string(3400, 'x'), e_acute.substr(0, 126)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string url = "jdbc:stvntest:ok;product=" + c.product;
    const std::string input = script_string(url) + ";FILEDSN=" + std::string(255, 'f');
    // Must hold the whole completed string, as a cut one would turn the expected plain success
    // into a warning.
    char out[8192];
    SQLSMALLINT length = 0;
    ASSERT_EQ(driver_connect(dbc, nullptr, text(input), SQL_NTS, reinterpret_cast<SQLCHAR *>(out),
                             sizeof out, &length, SQL_DRIVER_COMPLETE),
              SQL_SUCCESS)
        << diag_all();
    EXPECT_EQ(record()->url, url);
    EXPECT_EQ(std::string(record()->dbms_name), c.expect_name);
    // FILEDSN at its limit of 255 bytes must come back in the completed string uncut.
    EXPECT_TRUE(contains(out, ";FILEDSN=" + std::string(255, 'f') + ";")) << out;
    EXPECT_EQ(length, static_cast<SQLSMALLINT>(strlen(out)));
    EXPECT_EQ(disconnect(dbc), SQL_SUCCESS) << diag_all();
  }
}

TEST_F(DirectConnect, SecondConnectOnAConnectedHandleIsRefused) {
  ASSERT_EQ(dc(script_string(script_url())), SQL_SUCCESS) << diag_all();
  // Kept to compare with the reference in the record after the refusals. The same value means that
  // the driver neither closed nor replaced the first connection.
  jobject first = record()->jconnection;
  ASSERT_NE(first, nullptr);
  // Both connect paths refuse, with the product name in the message.
  EXPECT_EQ(dc(script_string(script_url())), SQL_ERROR);
  // The product name in brackets comes from the connection that is already open; records written
  // before a connection exists, as in the tests above, carry no such part.
  EXPECT_EQ(diags(), std::vector<std::string>{"08002|0|[Tindrel][Stelvane][ScriptDB]Connection name in use"});
  EXPECT_EQ(connect(dbc, text("script"), SQL_NTS, nullptr, 0, nullptr, 0), SQL_ERROR);
  EXPECT_EQ(diags(), std::vector<std::string>{"08002|0|[Tindrel][Stelvane][ScriptDB]Connection name in use"});
  EXPECT_EQ(record()->jconnection, first);
  EXPECT_STREQ(record()->dbms_name, "ScriptDB");

  EXPECT_EQ(disconnect(dbc), SQL_SUCCESS) << diag_all();
  const std::string calls = read_file(log());
  // The refusal has to come before JDBC is asked. A count of one shows that neither refused call
  // reached the scripted driver.
  EXPECT_EQ(count_of(calls, "Driver.connect "), 1) << calls;
  EXPECT_TRUE(contains(calls, "Connection.close\n")) << calls;
}

TEST_F(DirectConnect, DisconnectWithoutConnectSucceedsQuietly) {
  // The second round shows that the first left the handle as it was. TearDown relies on this
  // answer for tests that end unconnected.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(disconnect(dbc), SQL_SUCCESS);
    EXPECT_TRUE(diags().empty()) << diag_all();
  }
}

TEST_F(DirectConnect, DisconnectWhenCloseThrowsFreesEverything) {
  ASSERT_EQ(dc(script_string(script_url(";Connection.close=08003,17,close failed"))), SQL_SUCCESS)
      << diag_all();
  SQLHANDLE s1 = nullptr, s2 = nullptr, d1 = nullptr;
  // More than one statement and also a descriptor, so that the disconnect has to walk its lists to
  // the end and not just drop a first entry.
  ASSERT_EQ(alloc(SQL_HANDLE_STMT, dbc, &s1), SQL_SUCCESS);
  ASSERT_EQ(alloc(SQL_HANDLE_STMT, dbc, &s2), SQL_SUCCESS);
  ASSERT_EQ(alloc(SQL_HANDLE_DESC, dbc, &d1), SQL_SUCCESS);

  // The exception becomes a warning. An error would tell the application that it is still
  // connected, although everything below is already released.
  EXPECT_EQ(disconnect(dbc), SQL_SUCCESS_WITH_INFO);
  EXPECT_TRUE(contains(diag_all(), "08003|17|[Tindrel][Stelvane][ScriptDB]close failed")) << diag_all();
  EXPECT_EQ(record()->statements, nullptr);
  EXPECT_EQ(record()->descriptors, nullptr);
  EXPECT_EQ(record()->jconnection, nullptr);
  // Disconnecting freed the statements and descriptors along with the connection, so s1, s2 and d1
  // are dead from here on. The driver has to recognise such a handle and answer with an error
  // code.
  EXPECT_EQ(free_(SQL_HANDLE_STMT, s1), SQL_INVALID_HANDLE);  // already gone

  // The handle is disconnected: it connects again.
  EXPECT_EQ(dc(script_string(script_url())), SQL_SUCCESS) << diag_all();
}

// Called directly, the driver lets a connected handle be freed without a disconnect, and it must
// then close the JDBC connection and free the statements itself.
TEST_F(DirectConnect, FreeingAConnectedHandleClosesItsConnection) {
  ASSERT_EQ(dc(script_string(script_url())), SQL_SUCCESS) << diag_all();
  SQLHANDLE s1 = nullptr;
  ASSERT_EQ(alloc(SQL_HANDLE_STMT, dbc, &s1), SQL_SUCCESS);
  EXPECT_EQ(free_(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
  // Keeps TearDown from using the handle that was just freed.
  dbc = nullptr;
  EXPECT_TRUE(contains(read_file(log()), "Connection.close")) << read_file(log());
  EXPECT_EQ(free_(SQL_HANDLE_STMT, s1), SQL_INVALID_HANDLE);
}

TEST_F(DirectConnect, AttributesSetBeforeTheConnectReachJdbc) {
  using SetConnectAttrFn = SQLRETURN (*)(SQLHDBC, SQLINTEGER, SQLPOINTER, SQLINTEGER);
  auto set_attr = drv.fn<SetConnectAttrFn>("SQLSetConnectAttr");
  // There is no JDBC connection yet, so the driver can only note the value and apply it during the
  // connect. The integer travels inside the pointer argument, as ODBC passes integer attributes.
  ASSERT_EQ(set_attr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0), SQL_SUCCESS);
  ASSERT_EQ(set_attr(dbc, SQL_ATTR_TXN_ISOLATION, (SQLPOINTER)SQL_TXN_SERIALIZABLE, 0), SQL_SUCCESS);
  ASSERT_EQ(dc(script_string(script_url())), SQL_SUCCESS) << diag_all();
  const std::string calls = read_file(log());
  EXPECT_TRUE(contains(calls, "Connection.setAutoCommit false\n")) << calls;
  // 8 is the value of TRANSACTION_SERIALIZABLE in java.sql.Connection.
  EXPECT_TRUE(contains(calls, "Connection.setTransactionIsolation 8\n")) << calls;
  // The attributes belong to the handle and outlast the disconnect. The next connect applies the
  // isolation level again without another set_attr call, and that is how it runs into the scripted
  // refusal.
  EXPECT_EQ(disconnect(dbc), SQL_SUCCESS);

  // A JDBC driver that refuses one keeps the connection; the refusal is a
  // warning of the connect.
  ASSERT_EQ(dc(script_string(script_url(";Connection.setTransactionIsolation=HY024,4,bad level"))),
            SQL_SUCCESS_WITH_INFO);
  EXPECT_TRUE(contains(diag_all(), "HY024|4|[Tindrel][Stelvane][ScriptDB]bad level")) << diag_all();
  // The return code alone does not tell: the connection must be there in spite of the warning.
  EXPECT_NE(record()->jconnection, nullptr);
}

// The connection string's spellings work in odbc.ini (UID/PWD), other keys
// of the section reach the JDBC driver as properties, a bad switch fails
// the connect naming key and value, and a connect that lacks DRIVERCLASS or
// URL names the keys of the section the driver did not know.
TEST_F(DirectConnect, SectionKeysUnderEverySpellingAndTheUnknownOnes) {
  // All settings come from the section here; the string adds nothing but the data source's name.
  ASSERT_EQ(dc("DSN=spelt"), SQL_SUCCESS) << diag_all();
  const std::string calls = read_file(log("spelt.log"));
  // UID and PWD reach the JDBC driver under its own names, user and password, while
  // ApplicationName keeps its spelling.
  EXPECT_TRUE(contains(calls, "property user=iniuid\n")) << calls;
  EXPECT_TRUE(contains(calls, "property password=<set>\n")) << calls;
  EXPECT_TRUE(contains(calls, "property ApplicationName=fromini\n")) << calls;
  EXPECT_EQ(disconnect(dbc), SQL_SUCCESS);

  struct Case {
    const char *input, *record;
  };
  // Unknown keys are listed in the order of the section, and the Driver line is not among them. A
  // bad switch is reported with its key as written, whether it stands in odbc.ini or, as in the
  // last case, in the connection string on top of a valid section.
  const Case cases[] = {
      {"DSN=typo",
       "08001|0|[Tindrel][Stelvane]Data source 'typo' gives neither DRIVERCLASS nor URL; its section "
       "holds keys the driver does not know (passed on as JDBC properties): drivercalss, ulr"},
      {"DSN=badswitch",
       "HY000|0|[Tindrel][Stelvane]The value of Async_Cancel must be one of 1, 0, yes, no, true, "
       "false, on, off (given: 'enabled')"},
      {"DSN=script;STRIP_ESCAPE=2",
       "HY000|0|[Tindrel][Stelvane]The value of STRIP_ESCAPE must be one of 1, 0, yes, no, true, "
       "false, on, off (given: '2')"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(dc(c.input), SQL_ERROR);
    const std::string records = diag_all();
    EXPECT_TRUE(contains(records, c.record)) << records;
  }
}

TEST_F(DirectConnect, SQLConnectBuildsItsStringFromTheArguments) {
  // A user the connection-string grammar would misread reaches the JDBC
  // driver whole, and so does the password (the log shows only that it is
  // set, so it goes in as the user's twin).
  const char *users[] = {"me;you", "a;b}c", "{x}", "}", "{", " lead;", "p;w}{x", "a}}b"};
  // Each of these holds something with a meaning in a connection string: a separator, a brace or a
  // leading blank. Any quoting has to be undone exactly once: "a}}b" must arrive with both braces
  // and not as "a}b".
  for (const char *u : users) {
    SCOPED_TRACE(u);
    // The log grows with every connect, so what was there before is cut off below and the checks
    // see only the calls of this round.
    const std::string before = read_file(log("dsn2.log"));
    // The user goes in with SQL_NTS and the password with its real length, so both ways of giving
    // a length are covered.
    ASSERT_EQ(connect(dbc, text("script2"), SQL_NTS, text(u), SQL_NTS, text(u),
                      static_cast<SQLSMALLINT>(strlen(u))),
              SQL_SUCCESS)
        << diag_all();
    const std::string calls = read_file(log("dsn2.log")).substr(before.size());
    EXPECT_TRUE(contains(calls, std::string("property user=") + u + "\n")) << calls;
    EXPECT_TRUE(contains(calls, "property password=<set>\n")) << calls;
    EXPECT_EQ(disconnect(dbc), SQL_SUCCESS);
  }

  struct Case {
    const char *name;
    const char *dsn;
    SQLSMALLINT dsn_length, user_length;
    const char *record;
  };
  // The DSN with a NUL inside is 9 bytes: the 7 of "script2", the NUL and the 'x'. For the user, a
  // length of 3 takes in all of "u\0v", while SQL_NTS ends it at "u". For the negative lengths
  // only the state is compared.
  const Case cases[] = {
      // No product name after the disconnect.
      {"null DSN", nullptr, SQL_NTS, SQL_NTS, "HY000|79|[Tindrel][Stelvane]A DSN is required"},
      {"zero-length DSN", "script2", 0, SQL_NTS, "HY000|79|[Tindrel][Stelvane]A DSN is required"},
      {"empty DSN", "", SQL_NTS, SQL_NTS, "HY000|79|[Tindrel][Stelvane]A DSN is required"},
      {"negative DSN length", "script2", -5, SQL_NTS, "HY090|"},
      {"negative user length", "script2", SQL_NTS, -9, "HY090|"},
      {"NUL inside the DSN's length", "script2\0x", 9, SQL_NTS,
       "HY000|0|[Tindrel][Stelvane]The DSN argument holds a NUL character inside its given length"},
      {"NUL inside the user's length", "script2", SQL_NTS, 3,
       "HY000|0|[Tindrel][Stelvane]The user name argument holds a NUL character inside its given "
       "length"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A positive length is taken literally, so that bytes behind an embedded NUL are copied too.
    // Zero and the negative values, SQL_NTS among them, fall back to strlen; the driver still gets
    // the case's own length.
    const std::string dsn_text =
        !c.dsn ? "" : std::string(c.dsn, c.dsn_length > 0 ? c.dsn_length : strlen(c.dsn));
    // `text` keeps no copy, so the string behind this pointer has to be the named one above.
    SQLCHAR *dsn = c.dsn ? text(dsn_text) : nullptr;
    EXPECT_EQ(connect(dbc, dsn, c.dsn_length, text(std::string("u\0v", 3)), c.user_length,
                      nullptr, 0),
              SQL_ERROR);
    EXPECT_TRUE(contains(diag_all(), c.record)) << diag_all();
  }
}

// ---- real databases ------------------------------------------------------

std::string h2_ini() {
  return std::string("[h2demo]\nDriver = Tindrel Stelvane\ndriverclass = org.h2.Driver\nclasspath = ") +
         H2_JAR + "\nurl = jdbc:h2:mem:demo\nuser = sa\n";
}

// Starts with the driver keyword because, without a DSN, the driver manager needs it to choose a
// driver. The database name differs from the one in h2_ini(). The isql test puts this string
// between double quotes on a shell command line, so it must hold nothing the shell treats
// specially there.
std::string h2_string() {
  return driver_keyword() + "DRIVERCLASS=org.h2.Driver;CLASSPATH=" + H2_JAR +
         ";URL={jdbc:h2:mem:dsnless};UID=sa";
}

// The ::SQL... functions are the driver manager's, and so are the handles: they must not be passed
// to entry points taken from a Driver object or cast to dbc_handle.
class DriverManagerConnect : public ::testing::Test {
 protected:
  void SetUp() override {
    ini = write_ini_files({}, h2_ini());
    ASSERT_EQ(::SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
    // The driver manager wants to know the ODBC version before it allocates a connection handle.
    ASSERT_EQ(::SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0), SQL_SUCCESS);
    ASSERT_EQ(::SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
  }
  // Frees without disconnecting first, so a test here has to disconnect what it connected: ODBC
  // does not allow freeing a connection handle that is still connected.
  void TearDown() override {
    if (dbc) ::SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    if (env) ::SQLFreeHandle(SQL_HANDLE_ENV, env);
  }
  IniFiles ini;
  SQLHANDLE env = nullptr, dbc = nullptr;
};

TEST_F(DriverManagerConnect, H2ByDsnAndByDsnLessString) {
  struct Case {
    const char *name;
    bool driver_connect;
    std::string arg;
  };
  const Case cases[] = {
      {"SQLConnect with a DSN", false, "h2demo"},
      {"SQLDriverConnect with a DSN", true, "DSN=h2demo"},
      {"SQLDriverConnect without a DSN", true, h2_string()},
  };
  // All cases use the same handle one after the other, so each disconnect is also what makes the
  // next connect possible.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SQLRETURN rc;
    if (c.driver_connect) {
      SQLCHAR out[1024];
      SQLSMALLINT length = 0;
      rc = ::SQLDriverConnect(dbc, nullptr, text(c.arg), SQL_NTS, out, sizeof out, &length,
                              SQL_DRIVER_NOPROMPT);
    } else {
      rc = ::SQLConnect(dbc, text(c.arg), SQL_NTS, text("sa"), SQL_NTS, text(""), SQL_NTS);
    }
    EXPECT_EQ(rc, SQL_SUCCESS) << diag_text(SQL_HANDLE_DBC, dbc);
    EXPECT_EQ(::SQLDisconnect(dbc), SQL_SUCCESS) << diag_text(SQL_HANDLE_DBC, dbc);
  }
}

TEST_F(DriverManagerConnect, H2ProductNameInTheConnectionsDiagnostics) {
  // The driver manager answers a second connect itself, so ask the driver.
  Driver drv;
  auto alloc = drv.fn<AllocHandleFn>("SQLAllocHandle");
  auto driver_connect = drv.fn<DriverConnectFn>("SQLDriverConnect");
  auto disconnect = drv.fn<DisconnectFn>("SQLDisconnect");
  auto free_ = drv.fn<FreeHandleFn>("SQLFreeHandle");
  auto get_diag = drv.fn<GetDiagRecFn>("SQLGetDiagRec");
  // Separate handles from the driver itself; those of the fixture belong to the driver manager and
  // mean nothing to the driver's own functions.
  SQLHANDLE denv = nullptr, ddbc = nullptr;
  ASSERT_EQ(alloc(SQL_HANDLE_ENV, nullptr, &denv), SQL_SUCCESS);
  ASSERT_EQ(alloc(SQL_HANDLE_DBC, denv, &ddbc), SQL_SUCCESS);
  ASSERT_EQ(driver_connect(ddbc, nullptr, text("DSN=h2demo"), SQL_NTS, nullptr, 0, nullptr,
                           SQL_DRIVER_NOPROMPT),
            SQL_SUCCESS)
      << diag_text(SQL_HANDLE_DBC, ddbc, get_diag);
  EXPECT_EQ(driver_connect(ddbc, nullptr, text("DSN=h2demo"), SQL_NTS, nullptr, 0, nullptr,
                           SQL_DRIVER_NOPROMPT),
            SQL_ERROR);
  // The same refusal as with the scripted driver, but the name in brackets is now the one a real
  // database reports.
  EXPECT_EQ(diagnostics(SQL_HANDLE_DBC, ddbc, get_diag),
            std::vector<std::string>{"08002|0|[Tindrel][Stelvane][H2]Connection name in use"});
  EXPECT_EQ(disconnect(ddbc), SQL_SUCCESS);
  EXPECT_EQ(free_(SQL_HANDLE_DBC, ddbc), SQL_SUCCESS);
  EXPECT_EQ(free_(SQL_HANDLE_ENV, denv), SQL_SUCCESS);
}

// The order of the members matters, because pg_target() fills them by position. The port comes
// last and keeps its default there.
struct PgTarget {
  std::string url, user, password, host;
  int port = 5432;
};

PgTarget pg_target() {
  // A variable that is set but empty counts as not set.
  auto env_or = [](const char *name, const char *def) {
    const char *v = getenv(name);
    return std::string(v && *v ? v : def);
  };
  PgTarget t{env_or("STVN_PG_URL", "jdbc:postgresql://127.0.0.1:5432/stvn"),
             env_or("STVN_PG_USER", "stvn"), env_or("STVN_PG_PASSWORD", "stvn"), "127.0.0.1"};
  std::smatch m;
  if (std::regex_search(t.url, m, std::regex("//([^:/?]+)(:([0-9]+))?"))) {
    t.host = m[1];
    if (m[3].matched) t.port = std::stoi(m[3]);
  }
  return t;
}

// Only tries to open a TCP connection; it does not tell whether the server speaks PostgreSQL or
// accepts a login.
bool reachable(const std::string &host, int port) {
  addrinfo hints{}, *res = nullptr;
  hints.ai_socktype = SOCK_STREAM;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &res) != 0) return false;
  bool ok = false;
  // A name can have several addresses, for instance an IPv6 and an IPv4 one for localhost. They
  // are tried in turn until one answers, and a family for which no socket can be made is passed
  // over.
  for (addrinfo *a = res; a && !ok; a = a->ai_next) {
    int fd = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (fd < 0) continue;
    ok = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0;
    close(fd);
  }
  freeaddrinfo(res);
  return ok;
}

// True when the test login works: a server answers at the target and takes
// the test user and password. Otherwise `why` says what is missing (the
// PostgreSQL tests then skip: a machine may run a PostgreSQL of its own
// without the test role). Needs the ini files written.
bool pg_usable(const PgTarget &pg, std::string &why) {
  // Tried first, as it needs neither the driver nor a JVM and gives a clearer reason than a failed
  // login.
  if (!reachable(pg.host, pg.port)) {
    why = "no PostgreSQL server reachable at " + pg.host + ":" + std::to_string(pg.port) +
          " (set STVN_PG_URL, STVN_PG_USER, STVN_PG_PASSWORD)";
    return false;
  }
  SQLHENV e = nullptr;
  SQLHDBC d = nullptr;
  ::SQLAllocHandle(SQL_HANDLE_ENV, nullptr, &e);
  ::SQLSetEnvAttr(e, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  ::SQLAllocHandle(SQL_HANDLE_DBC, e, &d);
  // Built like the string in the test below, so a success here means that the same settings work
  // there.
  const std::string s = driver_keyword() +
                        "DRIVERCLASS=org.postgresql.Driver;CLASSPATH=/usr/share/java/postgresql.jar;URL={" +
                        pg.url + "};UID=" + pg.user + ";PWD=" + pg.password;
  SQLRETURN rc = ::SQLDriverConnect(d, nullptr, reinterpret_cast<SQLCHAR *>(const_cast<char *>(s.c_str())),
                                    SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
  if (SQL_SUCCEEDED(rc)) {
    ::SQLDisconnect(d);
  } else {
    // The records have to be read before the handle is freed below. On success `why` is left as it
    // was.
    why = "PostgreSQL at " + pg.host + ":" + std::to_string(pg.port) + " refuses the test login " + pg.user +
          " (run scripts/start-postgres.sh as root, or set STVN_PG_URL, STVN_PG_USER, STVN_PG_PASSWORD): " +
          diag_text(SQL_HANDLE_DBC, d);
  }
  ::SQLFreeHandle(SQL_HANDLE_DBC, d);
  ::SQLFreeHandle(SQL_HANDLE_ENV, e);
  return SQL_SUCCEEDED(rc);
}

TEST_F(DriverManagerConnect, PostgresByDsnLessString) {
  const PgTarget pg = pg_target();
  std::string why;
  // Skips when either the server or the test role is missing, so that only a target known to work
  // can make the test fail.
  if (!pg_usable(pg, why)) GTEST_SKIP() << why;
  const std::string s = driver_keyword() +
                        "DRIVERCLASS=org.postgresql.Driver;CLASSPATH=/usr/share/java/postgresql.jar;URL={" +
                        pg.url + "};UID=" + pg.user + ";PWD=" + pg.password;
  SQLCHAR out[1024];
  SQLSMALLINT length = 0;
  EXPECT_EQ(::SQLDriverConnect(dbc, nullptr, text(s), SQL_NTS, out, sizeof out, &length,
                               SQL_DRIVER_NOPROMPT),
            SQL_SUCCESS)
      << diag_text(SQL_HANDLE_DBC, dbc);
  EXPECT_EQ(::SQLDisconnect(dbc), SQL_SUCCESS) << diag_text(SQL_HANDLE_DBC, dbc);

  // A wrong password is the server's error, passed on as a record.
  const std::string bad = driver_keyword() +
                          "DRIVERCLASS=org.postgresql.Driver;CLASSPATH=/usr/share/java/postgresql.jar;URL={" +
                          pg.url + "};UID=" + pg.user + ";PWD=" + pg.password + "-wrong";
  EXPECT_EQ(::SQLDriverConnect(dbc, nullptr, text(bad), SQL_NTS, nullptr, 0, nullptr,
                               SQL_DRIVER_NOPROMPT),
            SQL_ERROR);
  // 28P01 is PostgreSQL's own state for a wrong password, so the server's code must come through
  // unchanged. This needs a server that really asks for one: with trust authentication the wrong
  // password would connect.
  EXPECT_TRUE(contains(diag_text(SQL_HANDLE_DBC, dbc), "28P01")) << diag_text(SQL_HANDLE_DBC, dbc);
}

// isql connects and reports "Connected!" (statements are other work).
TEST(IsqlConnect, ConnectsByDsnAndByString) {
  if (system("command -v isql >/dev/null 2>&1") != 0) GTEST_SKIP() << "isql is not installed";
  const PgTarget pg = pg_target();
  const std::string pg_settings = "driverclass = org.postgresql.Driver\nclasspath = /usr/share/java/postgresql.jar\n"
                                  "url = " + pg.url + "\nuser = " + pg.user + "\npassword = " + pg.password + "\n";
  // Both sections go into one file, written before pg_usable() because that connects by the
  // driver's name through the driver manager.
  IniFiles ini = write_ini_files({}, h2_ini() + "\n[pgdemo]\nDriver = Tindrel Stelvane\n" + pg_settings);
  std::string why;
  const bool have_pg = pg_usable(pg, why);
  struct Case {
    const char *name;
    std::string args;
  };
  // With a DSN, user and password can follow as arguments; -k makes isql take a whole connection
  // string instead. The string is in double quotes because the shell would otherwise end the
  // command at its first ';'.
  std::vector<Case> cases = {
      {"H2 by DSN", "-v h2demo sa"},
      {"H2 by connection string", "-v -k \"" + h2_string() + "\""},
  };
  if (have_pg) {
    // Gives no user here: it comes from the section together with the password.
    cases.push_back({"PostgreSQL by DSN", "-v pgdemo"});
    cases.push_back({"PostgreSQL by connection string",
                     "-v -k \"DRIVER={Tindrel Stelvane};DRIVERCLASS=org.postgresql.Driver;"
                     "CLASSPATH=/usr/share/java/postgresql.jar;URL={" + pg.url + "};UID=" + pg.user +
                         ";PWD=" + pg.password + "\""});
  } else {
    // Printed by hand, since GTEST_SKIP would leave the whole test and drop the H2 cases with it.
    std::cout << "[ SKIPPED  ] PostgreSQL cases: " << why << "\n";
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The piped "quit" ends the session, so that isql does not wait for input. popen hands over
    // standard output only, so errors are merged into it for the failure message.
    const std::string cmd = "echo quit | isql " + c.args + " 2>&1";
    FILE *p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string output;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) output += buf;
    // Waits for isql to end. Its exit status is not used; the output decides.
    pclose(p);
    EXPECT_TRUE(contains(output, "Connected!")) << cmd << "\n" << output;
    // The scripted failure patterns of the harness must not appear in the
    // child's output either.
    EXPECT_FALSE(contains(output, "WARNING in native method")) << output;
  }
}

// The role whose password holds what a connection string must brace and
// escape (scripts/start-postgres.sh makes it too).
constexpr const char *BRACE_ROLE = "stvn_brace";
// The plain password, as SQL and SQLConnect take it. Inside braces in a connection string only its
// '}' is doubled, which gives {b;r}}a{ce}.
constexpr const char *BRACE_PASSWORD = "b;r}a{ce";

// Creates the role, or sets its password again, when this process can run
// psql as the postgres OS user against a server on this machine. False
// when it cannot.
bool ensure_brace_role(const PgTarget &pg) {
  // psql is run without a host and reaches only a server on this machine; for any other target it
  // would change the wrong one.
  if (pg.host != "127.0.0.1" && pg.host != "localhost") return false;
  if (system("command -v psql >/dev/null 2>&1") != 0) return false;
  // ON_ERROR_STOP makes psql exit with an error when a statement fails, which the return value at
  // the end relies on. -X leaves out a personal start-up file that could change its behaviour.
  const std::string psql = "psql -q -X -v ON_ERROR_STOP=1 -p " + std::to_string(pg.port);
  std::string cmd;
  // Root changes to the postgres user, with a shell named outright in case the account has none
  // that can log in. The psql command stands between single quotes there, so it must hold none
  // itself.
  if (geteuid() == 0)
    cmd = "su postgres -s /bin/sh -c '" + psql + "' >/dev/null 2>&1";
  else if (const char *user = getenv("USER"); user && std::string(user) == "postgres")
    cmd = psql + " >/dev/null 2>&1";
  else
    return false;
  FILE *p = popen(cmd.c_str(), "w");
  if (!p) return false;
  // The statements go in through standard input, out of the shell's reach, which would otherwise
  // expand the "$$". ALTER ROLE runs whether or not the role was there, so an old password is
  // replaced. The name and password are inserted without escaping and must hold no single quote.
  fprintf(p,
          "DO $$ BEGIN\n"
          "  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '%s') THEN\n"
          "    CREATE ROLE %s LOGIN;\n"
          "  END IF;\n"
          "  ALTER ROLE %s LOGIN PASSWORD '%s';\n"
          "END $$;\n",
          BRACE_ROLE, BRACE_ROLE, BRACE_ROLE, BRACE_PASSWORD);
  // Zero means that psql ran and every statement succeeded.
  return pclose(p) == 0;
}

// A password holding ';', '}' and '{' connects, comes back in the completed
// connection string, and that string connects again; SQLConnect passes it
// whole too. All through unixODBC.
TEST_F(DriverManagerConnect, PostgresPasswordWithBracesSurvivesTheCompletedString) {
  const PgTarget pg = pg_target();
  // Asks only for a reachable server and not for the usual test login, because this test signs in
  // with a role of its own.
  if (!reachable(pg.host, pg.port))
    GTEST_SKIP() << "no PostgreSQL server reachable at " << pg.host << ":" << pg.port
                 << " (set STVN_PG_URL)";
  // A false result is no reason to skip yet: the role may have been made beforehand, and the
  // connect below will show it.
  const bool made = ensure_brace_role(pg);
  const std::string settings =
      "DRIVERCLASS=org.postgresql.Driver;CLASSPATH=/usr/share/java/postgresql.jar;URL={" + pg.url +
      "};UID=" + BRACE_ROLE + ";PWD={b;r}}a{ce}";
  SQLCHAR out[2048];
  SQLSMALLINT length = 0;
  // Asks for completion because without prompting the driver returns the input unchanged, which
  // would show nothing about how it escapes the password.
  SQLRETURN rc = ::SQLDriverConnect(dbc, nullptr, text(driver_keyword() + settings), SQL_NTS, out,
                                    sizeof out, &length, SQL_DRIVER_COMPLETE);
  // 3D000 is PostgreSQL's state for a database that does not exist, so the target is not set up
  // for this test.
  if (rc == SQL_ERROR && contains(diag_text(SQL_HANDLE_DBC, dbc), "3D000"))
    GTEST_SKIP() << pg_skip_reason(diag_text(SQL_HANDLE_DBC, dbc));
  // A refused login is excused only when the role could not be made here. If it was made, the same
  // error falls through to the assertion and fails the test.
  if (rc == SQL_ERROR && !made) {
    const std::string d = diag_text(SQL_HANDLE_DBC, dbc);
    if (!pg_skip_reason(d).empty())
      GTEST_SKIP() << "PostgreSQL at " << pg.host << ":" << pg.port << " has no role " << BRACE_ROLE
                   << " with the test password, and this process cannot run psql as the postgres "
                      "user to make it; run scripts/start-postgres.sh\n"
                   << d;
  }
  ASSERT_EQ(rc, SQL_SUCCESS) << diag_text(SQL_HANDLE_DBC, dbc);
  // `length` may be used as the size because plain success means that nothing was cut; after a
  // truncation it would be larger than the buffer's contents.
  const std::string completed(reinterpret_cast<char *>(out), length);
  // The brace must be doubled again on output. With a single '}' the value would end after "b;r"
  // when the string is read back.
  EXPECT_TRUE(contains(completed, ";PWD={b;r}}a{ce};")) << completed;
  EXPECT_EQ(::SQLDisconnect(dbc), SQL_SUCCESS) << diag_text(SQL_HANDLE_DBC, dbc);

  EXPECT_EQ(::SQLDriverConnect(dbc, nullptr, text(completed), SQL_NTS, nullptr, 0, nullptr,
                               SQL_DRIVER_NOPROMPT),
            SQL_SUCCESS)
      << completed << "\n" << diag_text(SQL_HANDLE_DBC, dbc);
  EXPECT_EQ(::SQLDisconnect(dbc), SQL_SUCCESS) << diag_text(SQL_HANDLE_DBC, dbc);

  // SQLConnect to a data source, the password as its argument.
  IniFiles pg_ini = write_ini_files(
      {}, "[pgbrace]\nDriver = Tindrel Stelvane\ndriverclass = org.postgresql.Driver\n"
          "classpath = /usr/share/java/postgresql.jar\nurl = " + pg.url + "\n");
  // The password is given plain here, without braces or doubling. The section names neither a user
  // nor a password, so the login can succeed only if both arguments arrive whole.
  EXPECT_EQ(::SQLConnect(dbc, text("pgbrace"), SQL_NTS, text(BRACE_ROLE), SQL_NTS,
                         text(BRACE_PASSWORD), SQL_NTS),
            SQL_SUCCESS)
      << diag_text(SQL_HANDLE_DBC, dbc);
  EXPECT_EQ(::SQLDisconnect(dbc), SQL_SUCCESS) << diag_text(SQL_HANDLE_DBC, dbc);
}

}  // namespace
