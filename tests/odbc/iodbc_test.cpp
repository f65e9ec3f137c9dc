// The driver under iODBC's driver manager (Debian's libiodbc2), opened at run
// time: its development package conflicts with unixODBC's, so the few entry
// points used here are declared locally and looked up in libiodbc.so.2.
//
// What differs from unixODBC and matters here:
// - iODBC finds its files through ODBCINI (user odbc.ini, full path) and
//   SYSODBCINSTINI/ODBCINSTINI (odbcinst.ini, full path). The driver reads
//   its own settings (JVMPATH, JVMOPTIONS, DSN keys) through the installer
//   library of the driver manager that loaded it, iODBC's here, so the
//   test sets only iODBC's variables (ODBCINSTINI a full path, no
//   ODBCSYSINI), which unixODBC's installer library would not find.
// - iODBC unloads the driver when its last connection closes; the driver is
//   linked -z nodelete and keeps its VM, so a second connect in the same
//   process works.
// - iODBC's SQLWCHAR is wchar_t (4 bytes). It calls a driver's W functions
//   only when the driver exports SQLConnectW; otherwise it converts the
//   application's wide text to narrow text and calls the narrow functions.
#include <dlfcn.h>
#include <sql.h>
#include <sqlext.h>
#include <stdlib.h>

#include <cwchar>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "support/fixture.h"
#include "test_paths.h"

namespace {

using AllocHandleFn = SQLRETURN (*)(SQLSMALLINT, SQLHANDLE, SQLHANDLE *);
using FreeHandleFn = SQLRETURN (*)(SQLSMALLINT, SQLHANDLE);
using SetEnvAttrFn = SQLRETURN (*)(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER);
using ConnectFn = SQLRETURN (*)(SQLHDBC, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT, SQLCHAR *,
                                SQLSMALLINT);
using DriverConnectFn = SQLRETURN (*)(SQLHDBC, SQLHWND, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT,
                                      SQLSMALLINT *, SQLUSMALLINT);
using DisconnectFn = SQLRETURN (*)(SQLHDBC);
using ExecDirectFn = SQLRETURN (*)(SQLHSTMT, SQLCHAR *, SQLINTEGER);
using FetchFn = SQLRETURN (*)(SQLHSTMT);
using GetDataFn = SQLRETURN (*)(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN *);
using TablesFn = SQLRETURN (*)(SQLHSTMT, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT, SQLCHAR *,
                               SQLSMALLINT, SQLCHAR *, SQLSMALLINT);
using CloseCursorFn = SQLRETURN (*)(SQLHSTMT);
using GetInfoFn = SQLRETURN (*)(SQLHDBC, SQLUSMALLINT, SQLPOINTER, SQLSMALLINT, SQLSMALLINT *);
// iODBC's wide calls: wchar_t text, lengths in characters.
using ExecDirectWFn = SQLRETURN (*)(SQLHSTMT, wchar_t *, SQLINTEGER);
using DescribeColWFn = SQLRETURN (*)(SQLHSTMT, SQLUSMALLINT, wchar_t *, SQLSMALLINT, SQLSMALLINT *,
                                     SQLSMALLINT *, SQLULEN *, SQLSMALLINT *, SQLSMALLINT *);
using DriverConnectWFn = SQLRETURN (*)(SQLHDBC, SQLHWND, wchar_t *, SQLSMALLINT, wchar_t *, SQLSMALLINT,
                                       SQLSMALLINT *, SQLUSMALLINT);

constexpr SQLSMALLINT C_WCHAR = -8;  // SQL_C_WCHAR: wchar_t under iODBC

const char *const H2_DSN_KEYS =
    "DRIVERCLASS = org.h2.Driver\n"
    "CLASSPATH = /usr/share/java/h2.jar\n"
    "URL = jdbc:h2:mem:iodbc;DB_CLOSE_DELAY=-1\n"
    "UID = sa\n";

class Iodbc : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    lib_ = dlopen("libiodbc.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!lib_) return;
    char tmpl[] = "/tmp/stvn-iodbc-XXXXXX";
    dir_ = mkdtemp(tmpl);
    {
      std::ofstream out(dir_ + "/odbcinst.ini");
      out << "[ODBC Drivers]\nTindrel Stelvane = Installed\n\n"
          << "[Tindrel Stelvane]\nDriver = " << STVN_DRIVER_PATH << "\n"
          << "JVMPATH = " << STVN_LIBJVM << "\nJVMOPTIONS = " << stvn_test::TEST_JVM_OPTIONS << "\n";
    }
    {
      std::ofstream out(dir_ + "/odbc.ini");
      out << "[ODBC Data Sources]\nstvn_h2 = Tindrel Stelvane\n\n"
          << "[stvn_h2]\nDriver = Tindrel Stelvane\n" << H2_DSN_KEYS;
    }
    // iODBC's own variables only, full paths: the driver reads its
    // settings through iODBC's installer library, which takes them.
    setenv("ODBCINI", (dir_ + "/odbc.ini").c_str(), 1);
    setenv("ODBCINSTINI", (dir_ + "/odbcinst.ini").c_str(), 1);
    unsetenv("SYSODBCINSTINI");
    unsetenv("SYSODBCINI");
    unsetenv("ODBCSYSINI");
    // The VM comes from odbcinst.ini's JVMPATH alone (no search elsewhere).
    setenv("JVM_HOME", "", 1);
    unsetenv("JVM_OPTIONS");
  }

  void SetUp() override {
    if (!lib_) GTEST_SKIP() << "libiodbc.so.2 not found (Debian's libiodbc2 provides it)";
    ASSERT_EQ(SQL_SUCCESS, fn<AllocHandleFn>("SQLAllocHandle")(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_));
    ASSERT_EQ(SQL_SUCCESS, fn<SetEnvAttrFn>("SQLSetEnvAttr")(env_, SQL_ATTR_ODBC_VERSION,
                                                             (SQLPOINTER)SQL_OV_ODBC3, 0));
    ASSERT_EQ(SQL_SUCCESS, fn<AllocHandleFn>("SQLAllocHandle")(SQL_HANDLE_DBC, env_, &dbc_));
  }
  void TearDown() override {
    if (stmt_) fn<FreeHandleFn>("SQLFreeHandle")(SQL_HANDLE_STMT, stmt_);
    if (connected_) fn<DisconnectFn>("SQLDisconnect")(dbc_);
    if (dbc_) fn<FreeHandleFn>("SQLFreeHandle")(SQL_HANDLE_DBC, dbc_);
    if (env_) fn<FreeHandleFn>("SQLFreeHandle")(SQL_HANDLE_ENV, env_);
  }

  template <class F> static F fn(const char *name) {
    void *p = dlsym(lib_, name);
    if (!p) ADD_FAILURE() << name << " not in libiodbc.so.2";
    return reinterpret_cast<F>(p);
  }
  std::string diag(SQLSMALLINT type, SQLHANDLE h) {
    return stvn_test::diag_text(type, h, fn<stvn_test::GetDiagRecFn>("SQLGetDiagRec"));
  }
  void connect_dsn() {
    SQLRETURN rc = fn<ConnectFn>("SQLConnect")(dbc_, (SQLCHAR *)"stvn_h2", SQL_NTS, (SQLCHAR *)"sa",
                                               SQL_NTS, (SQLCHAR *)"", SQL_NTS);
    ASSERT_TRUE(SQL_SUCCEEDED(rc)) << diag(SQL_HANDLE_DBC, dbc_);
    connected_ = true;
    ASSERT_EQ(SQL_SUCCESS, fn<AllocHandleFn>("SQLAllocHandle")(SQL_HANDLE_STMT, dbc_, &stmt_));
  }
  void exec(const char *sql) {
    SQLRETURN rc = fn<ExecDirectFn>("SQLExecDirect")(stmt_, (SQLCHAR *)sql, SQL_NTS);
    ASSERT_TRUE(SQL_SUCCEEDED(rc)) << sql << ": " << diag(SQL_HANDLE_STMT, stmt_);
  }
  std::string column_text(SQLUSMALLINT col) {
    char buf[256] = {0};
    SQLLEN ind = 0;
    SQLRETURN rc = fn<GetDataFn>("SQLGetData")(stmt_, col, SQL_C_CHAR, buf, sizeof buf, &ind);
    EXPECT_TRUE(SQL_SUCCEEDED(rc)) << diag(SQL_HANDLE_STMT, stmt_);
    return ind == SQL_NULL_DATA ? "<null>" : buf;
  }

  static inline void *lib_ = nullptr;
  static inline std::string dir_;
  SQLHENV env_ = nullptr;
  SQLHDBC dbc_ = nullptr;
  SQLHSTMT stmt_ = nullptr;
  bool connected_ = false;
};

// Connect through a DSN, create, insert, query and fetch, a catalog call,
// disconnect: all through iODBC's narrow calls.
TEST_F(Iodbc, NarrowSmokeThroughDsn) {
  connect_dsn();
  exec("CREATE TABLE IODBC_T (ID INT PRIMARY KEY, NAME VARCHAR(20))");
  exec("INSERT INTO IODBC_T VALUES (1, 'one'), (2, 'two')");
  exec("SELECT ID, NAME FROM IODBC_T ORDER BY ID");
  auto fetch = fn<FetchFn>("SQLFetch");
  ASSERT_EQ(SQL_SUCCESS, fetch(stmt_)) << diag(SQL_HANDLE_STMT, stmt_);
  EXPECT_EQ("1", column_text(1));
  EXPECT_EQ("one", column_text(2));
  ASSERT_EQ(SQL_SUCCESS, fetch(stmt_));
  EXPECT_EQ("two", column_text(2));
  EXPECT_EQ(SQL_NO_DATA, fetch(stmt_));
  ASSERT_EQ(SQL_SUCCESS, fn<CloseCursorFn>("SQLCloseCursor")(stmt_));

  SQLRETURN rc = fn<TablesFn>("SQLTables")(stmt_, nullptr, 0, nullptr, 0, (SQLCHAR *)"IODBC_T", SQL_NTS,
                                           (SQLCHAR *)"TABLE", SQL_NTS);
  ASSERT_TRUE(SQL_SUCCEEDED(rc)) << diag(SQL_HANDLE_STMT, stmt_);
  ASSERT_EQ(SQL_SUCCESS, fetch(stmt_)) << diag(SQL_HANDLE_STMT, stmt_);
  EXPECT_EQ("IODBC_T", column_text(3));
  std::string kind = column_text(4);
  EXPECT_TRUE(kind == "TABLE" || kind == "BASE TABLE") << kind;
  EXPECT_EQ(SQL_NO_DATA, fetch(stmt_));
  // iODBC keeps the cursor open after SQL_NO_DATA, as ODBC says: the next
  // statement on the handle needs SQLCloseCursor (unixODBC lets it pass).
  ASSERT_EQ(SQL_SUCCESS, fn<CloseCursorFn>("SQLCloseCursor")(stmt_));

  exec("DROP TABLE IODBC_T");
  fn<FreeHandleFn>("SQLFreeHandle")(SQL_HANDLE_STMT, stmt_);
  stmt_ = nullptr;
  EXPECT_EQ(SQL_SUCCESS, fn<DisconnectFn>("SQLDisconnect")(dbc_)) << diag(SQL_HANDLE_DBC, dbc_);
  connected_ = false;
}

// iODBC unloads the driver after the last connection of an environment is
// freed: a later environment loads it again, and the VM it started before
// is still there.
TEST_F(Iodbc, ConnectsAgainAfterTheDriverWasUnloaded) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    if (round == 1) {
      TearDown();
      stmt_ = nullptr;
      dbc_ = env_ = nullptr;
      SetUp();
    }
    connect_dsn();
    exec("SELECT 40 + 2");
    ASSERT_EQ(SQL_SUCCESS, fn<FetchFn>("SQLFetch")(stmt_)) << diag(SQL_HANDLE_STMT, stmt_);
    EXPECT_EQ("42", column_text(1));
  }
}

// SQLDriverConnect with DRIVER={name} and the data source keys in the string.
TEST_F(Iodbc, DriverConnectByDriverName) {
  std::string cs = "DRIVER={Tindrel Stelvane};DRIVERCLASS=org.h2.Driver;CLASSPATH=/usr/share/java/h2.jar;"
                   "URL={jdbc:h2:mem:iodbc2};UID=sa";
  char out[1024] = {0};
  SQLSMALLINT out_len = 0;
  SQLRETURN rc = fn<DriverConnectFn>("SQLDriverConnect")(dbc_, nullptr, (SQLCHAR *)cs.c_str(), SQL_NTS,
                                                         (SQLCHAR *)out, sizeof out, &out_len,
                                                         SQL_DRIVER_NOPROMPT);
  ASSERT_TRUE(SQL_SUCCEEDED(rc)) << diag(SQL_HANDLE_DBC, dbc_);
  connected_ = true;
  EXPECT_NE(std::string(out).find("jdbc:h2:mem:iodbc2"), std::string::npos) << out;
  char name[64] = {0};
  rc = fn<GetInfoFn>("SQLGetInfo")(dbc_, SQL_DBMS_NAME, name, sizeof name, nullptr);
  ASSERT_TRUE(SQL_SUCCEEDED(rc)) << diag(SQL_HANDLE_DBC, dbc_);
  EXPECT_STREQ("H2", name);
}

// An application's wide calls under iODBC carry 4-byte wchar_t text. The
// text the database sees and the text that comes back must be what the
// application wrote, characters outside Latin-1 included: never the bytes
// of a 4-byte unit read as 2-byte units.
TEST_F(Iodbc, WideCallsAreNeverMisread) {
  std::wstring cs = L"DRIVER={Tindrel Stelvane};DRIVERCLASS=org.h2.Driver;CLASSPATH=/usr/share/java/h2.jar;"
                    L"URL={jdbc:h2:mem:iodbcw};UID=sa";
  wchar_t out[1024] = {0};
  SQLSMALLINT out_len = 0;
  SQLRETURN rc = fn<DriverConnectWFn>("SQLDriverConnectW")(dbc_, nullptr, cs.data(), SQL_NTS, out, 1024,
                                                           &out_len, SQL_DRIVER_NOPROMPT);
  ASSERT_TRUE(SQL_SUCCEEDED(rc)) << diag(SQL_HANDLE_DBC, dbc_);
  connected_ = true;
  EXPECT_NE(std::wstring(out).find(L"jdbc:h2:mem:iodbcw"), std::wstring::npos);
  ASSERT_EQ(SQL_SUCCESS, fn<AllocHandleFn>("SQLAllocHandle")(SQL_HANDLE_STMT, dbc_, &stmt_));

  // iODBC 3.52.9 converts wide text to UTF-8 for a driver without W
  // functions but passes the length in characters on as the byte count,
  // so wide statement text keeps to ASCII here; the non-ASCII value comes
  // from a narrow (UTF-8) statement and goes back out through SQL_C_WCHAR.
  std::wstring sql = L"SELECT 1 AS \"WIDE_COL\"";
  rc = fn<ExecDirectWFn>("SQLExecDirectW")(stmt_, sql.data(), SQL_NTS);
  ASSERT_TRUE(SQL_SUCCEEDED(rc)) << diag(SQL_HANDLE_STMT, stmt_);
  wchar_t col[64] = {0};
  SQLSMALLINT col_len = 0, type = 0, scale = 0, nullable = 0;
  SQLULEN size = 0;
  rc = fn<DescribeColWFn>("SQLDescribeColW")(stmt_, 1, col, 64, &col_len, &type, &size, &scale, &nullable);
  ASSERT_TRUE(SQL_SUCCEEDED(rc)) << diag(SQL_HANDLE_STMT, stmt_);
  EXPECT_EQ(std::wstring(L"WIDE_COL"), col);
  EXPECT_EQ(8, col_len);

  ASSERT_EQ(SQL_SUCCESS, fn<CloseCursorFn>("SQLCloseCursor")(stmt_));
  rc = fn<ExecDirectFn>("SQLExecDirect")(stmt_, (SQLCHAR *)u8"SELECT 'caf\u00e9 \u20ac'", SQL_NTS);
  ASSERT_TRUE(SQL_SUCCEEDED(rc)) << diag(SQL_HANDLE_STMT, stmt_);
  ASSERT_EQ(SQL_SUCCESS, fn<FetchFn>("SQLFetch")(stmt_)) << diag(SQL_HANDLE_STMT, stmt_);
  wchar_t value[32];
  wmemset(value, L'#', 32);
  SQLLEN ind = 0;
  rc = fn<GetDataFn>("SQLGetData")(stmt_, 1, C_WCHAR, value, sizeof value, &ind);
  ASSERT_TRUE(SQL_SUCCEEDED(rc)) << diag(SQL_HANDLE_STMT, stmt_);
  // For a driver without W functions iODBC asks for SQL_C_CHAR (UTF-8)
  // and widens the value to wchar_t itself; the length it reports is the
  // UTF-8 byte count times sizeof(wchar_t), not the characters written.
  EXPECT_EQ(std::wstring(L"caf\u00e9 \u20ac"), std::wstring(value, wcsnlen(value, 32)));
  EXPECT_EQ(SQLLEN(9 * sizeof(wchar_t)), ind);
}

// iODBC 3.52.14 and later ask SQLGetEnvAttr(SQL_ATTR_DRIVER_UNICODE_TYPE)
// and convert wide text to what the driver answers; the answer must be
// UTF-16 (SQL_DM_CP_UTF16 = 1), never an untouched buffer.
TEST(IodbcHandshake, DriverUnicodeTypeIsUtf16) {
  stvn_test::Driver drv;
  SQLHENV env = nullptr;
  ASSERT_EQ(SQL_SUCCESS, drv.fn<AllocHandleFn>("SQLAllocHandle")(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env));
  using GetEnvAttrFn = SQLRETURN (*)(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER, SQLINTEGER *);
  SQLINTEGER type = -77;
  EXPECT_EQ(SQL_SUCCESS, drv.fn<GetEnvAttrFn>("SQLGetEnvAttr")(env, 1065, &type, 0, nullptr));
  EXPECT_EQ(1, type);
  drv.fn<FreeHandleFn>("SQLFreeHandle")(SQL_HANDLE_ENV, env);
}

}  // namespace
