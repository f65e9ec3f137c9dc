// What the driver tests share: private ini files for unixODBC and the
// driver, the driver library opened for direct calls, and diagnostics.
#pragma once

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "test_paths.h"

namespace stvn_test {

// Options every test VM gets: -Xcheck:jni reports JNI misuse, which fails
// the test through the ctest output check.
inline constexpr const char *TEST_JVM_OPTIONS = "-Xcheck:jni -Xmx256m -Xss1m";

struct IniFiles {
  std::string dir;
  std::string odbcinst;  // path of odbcinst.ini
  std::string odbcini;   // path of odbc.ini
};

// Writes odbcinst.ini (driver section with Driver, JVMPATH and JVMOPTIONS,
// each of which may be overridden or left out with an empty value) and an
// odbc.ini with the given text, in a fresh directory, and points unixODBC's
// ODBCSYSINI/ODBCINSTINI/ODBCINI at them. Call before the first ODBC call.
struct DriverSettings {
  std::string jvmpath = STVN_LIBJVM;
  std::string jvmoptions = TEST_JVM_OPTIONS;
  std::string extra;  // more lines for the driver section
};
IniFiles write_ini_files(const DriverSettings &settings, const std::string &odbc_ini_text = "");

// The connection string prefix that names the built driver.
std::string driver_keyword();

// All diagnostic records of a handle through the given SQLGetDiagRec, as
// "STATE|native|message" lines.
using GetDiagRecFn = SQLRETURN (*)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLCHAR *, SQLINTEGER *,
                                   SQLCHAR *, SQLSMALLINT, SQLSMALLINT *);
std::vector<std::string> diagnostics(SQLSMALLINT type, SQLHANDLE h, GetDiagRecFn fn = ::SQLGetDiagRec);
std::string diag_text(SQLSMALLINT type, SQLHANDLE h, GetDiagRecFn fn = ::SQLGetDiagRec);

// The built libstvn.so, opened for calls that bypass the driver manager.
class Driver {
 public:
  Driver();
  ~Driver();
  void *raw(const char *name) const;
  template <class F> F fn(const char *name) const { return reinterpret_cast<F>(raw(name)); }
  void *handle() const { return lib_; }

 private:
  void *lib_;
};

// When a PostgreSQL connect's records show that the server cannot serve
// the tests as configured (the login refused: 28P01, 28000; the database
// missing: 3D000; no server: 08001, 08004), the reason to skip with, naming
// what to set; "" for any other failure, which is the test's to report.
std::string pg_skip_reason(const std::string &records);

// Reads the whole of a file, or "" when it cannot be read.
std::string read_file(const std::string &path);

// Well-formed UTF-8 as UTF-16 code units (characters past U+FFFF as
// surrogate pairs), for the values wide calls send and expect.
std::u16string utf16(const std::string &utf8);

}  // namespace stvn_test

// Runs an ODBC call and fails the test with the handle's diagnostics unless
// it succeeded.
#define EXPECT_ODBC_OK(call, type, handle)                                                   \
  do {                                                                                       \
    SQLRETURN rc_ = (call);                                                                  \
    EXPECT_TRUE(SQL_SUCCEEDED(rc_)) << #call << " returned " << rc_ << ": "                 \
                                    << stvn_test::diag_text((type), (handle));               \
  } while (0)
