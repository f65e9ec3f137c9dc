// A connect that fails shows its URL in the diagnostics (as the bracketed
// server component, in the driver's own texts and in the JDBC driver's
// messages); the password-like values of that URL must not show.
#include "odbc/support/fixture.h"

#include <dlfcn.h>

#include <string>
#include <vector>

using namespace stvn_test;

namespace {

using AllocHandleFn = SQLRETURN (*)(SQLSMALLINT, SQLHANDLE, SQLHANDLE *);
using FreeHandleFn = SQLRETURN (*)(SQLSMALLINT, SQLHANDLE);
using DriverConnectFn = SQLRETURN (*)(SQLHDBC, SQLHWND, SQLCHAR *, SQLSMALLINT, SQLCHAR *,
                                      SQLSMALLINT, SQLSMALLINT *, SQLUSMALLINT);
using GetDiagFieldFn = SQLRETURN (*)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLSMALLINT, SQLPOINTER,
                                     SQLSMALLINT, SQLSMALLINT *);

// A jar configured at build time wins; without one, the jar in the build directory is used.
std::string test_jar() {
  const std::string configured = STVN_TEST_JAR;
  return configured.empty() ? std::string(STVN_BUILD_DIR) + "/stvn-testdriver.jar" : configured;
}

// ODBC declares its input strings as non-const. The pointer leads into the string, which must
// outlive the call.
SQLCHAR *text(const std::string &s) { return reinterpret_cast<SQLCHAR *>(const_cast<char *>(s.c_str())); }

// Calls the driver's entry points through function pointers, with a new environment and connection
// for each test.
class Secrets : public ::testing::Test {
 protected:
  void SetUp() override {
    ini = write_ini_files({});
    alloc = drv.fn<AllocHandleFn>("SQLAllocHandle");
    free_handle = drv.fn<FreeHandleFn>("SQLFreeHandle");
    driver_connect = drv.fn<DriverConnectFn>("SQLDriverConnect");
    get_diag_rec = drv.fn<GetDiagRecFn>("SQLGetDiagRec");
    get_diag_field = drv.fn<GetDiagFieldFn>("SQLGetDiagField");
    ASSERT_EQ(alloc(SQL_HANDLE_ENV, nullptr, &henv), SQL_SUCCESS);
    ASSERT_EQ(alloc(SQL_HANDLE_DBC, henv, &hdbc), SQL_SUCCESS);
  }
  void TearDown() override {
    // Google Test runs TearDown even if an ASSERT stopped SetUp, hence the null checks. The
    // connection goes first, since it belongs to the environment.
    if (hdbc) free_handle(SQL_HANDLE_DBC, hdbc);
    if (henv) free_handle(SQL_HANDLE_ENV, henv);
  }

  std::string field(SQLSMALLINT record, SQLSMALLINT id) {
    // Starts empty, so a failed call returns an empty text besides recording the failure.
    char buffer[2048] = "";
    SQLSMALLINT length = 0;
    SQLRETURN rc = get_diag_field(SQL_HANDLE_DBC, hdbc, record, id, buffer, sizeof buffer, &length);
    EXPECT_TRUE(SQL_SUCCEEDED(rc)) << "field " << id << " of record " << record;
    return buffer;
  }

  // Declared before drv and therefore destroyed after it.
  IniFiles ini;
  Driver drv;
  AllocHandleFn alloc = nullptr;
  FreeHandleFn free_handle = nullptr;
  DriverConnectFn driver_connect = nullptr;
  GetDiagRecFn get_diag_rec = nullptr;
  GetDiagFieldFn get_diag_field = nullptr;
  SQLHANDLE henv = nullptr, hdbc = nullptr;
};

TEST_F(Secrets, FailedConnectsShowNoPassword) {
  struct Case {
    const char *name;
    std::string driver_class, class_path, url;
    // Without this check, a connect that reported nothing useful would pass as having shown no
    // password.
    std::string expect;  // a text the records must hold, masked
  };
  const std::string script = "org.stelvane.test.ScriptDriver";
  // In the second case, %3B is an encoded semicolon: the URL in brackets keeps it, the exception's
  // text has it decoded, and the token must be masked in both.
  const Case cases[] = {
      {"URL the driver refuses", script, test_jar(), "jdbc:stvntest:refuse;password=secret",
       "acceptURL( 'jdbc:stvntest:refuse;password=***' )"},
      {"driver's exception quotes the URL", script, test_jar(),
       "jdbc:stvntest:ok;Driver.connect=08001,7,cannot open jdbc:x:%3Btoken=secret",
       "08001|7|[Tindrel][Stelvane][jdbc:stvntest:ok;Driver.connect=08001,7,cannot open jdbc:x:%3Btoken=***]"
       "cannot open jdbc:x:;token=***"},
      {"user information", script, test_jar(), "jdbc:stvntest:refuse;at=//scott:secret@db",
       "//scott:***@db"},
      {"H2 refuses a setting", "org.h2.Driver", "/usr/share/java/h2.jar",
       "jdbc:h2:mem:masked;PASSWORD=secret;NO_SUCH_SETTING=1", "[jdbc:h2:mem:masked;PASSWORD=***;"},
      {"class not found", "no.such.Driver", test_jar(), "jdbc:none:;password=secret",
       "[jdbc:none:;password=***]"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The braces keep the semicolons inside the URL from ending the attribute. PWD carries the
    // same word as the URLs, so one search covers both.
    const std::string in = "DRIVERCLASS=" + c.driver_class + ";CLASSPATH=" + c.class_path +
                           ";URL={" + c.url + "};UID=sa;PWD=secret";
    // All cases use the same connection handle, so a failed connect must leave it ready for
    // another attempt.
    ASSERT_EQ(driver_connect(hdbc, nullptr, text(in), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
              SQL_ERROR);
    const std::vector<std::string> recs = diagnostics(SQL_HANDLE_DBC, hdbc, get_diag_rec);
    ASSERT_FALSE(recs.empty());
    std::string all;
    for (const std::string &r : recs) all += r + "\n";
    EXPECT_NE(all.find(c.expect), std::string::npos) << all;
    EXPECT_EQ(all.find("secret"), std::string::npos) << all;
    // Records count from 1. The fields are read one by one because SQLGetDiagRec does not return
    // the server and connection names separately.
    for (SQLSMALLINT i = 1; i <= SQLSMALLINT(recs.size()); ++i)
      for (SQLSMALLINT id : {SQL_DIAG_MESSAGE_TEXT, SQL_DIAG_SERVER_NAME, SQL_DIAG_CONNECTION_NAME})
        EXPECT_EQ(field(i, id).find("secret"), std::string::npos) << "record " << i << " field " << id;
  }
}

}  // namespace
