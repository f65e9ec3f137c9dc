// Where the driver-wide settings (JVMPATH, JVMOPTIONS) come from: the
// odbcinst.ini section the driver manager loaded the driver through, and,
// with no VM configured, the standard places of a Java installation. Each
// case starts a VM, so each runs in a child process of its own and connects
// to embedded H2 through unixODBC.
#include "odbc/support/fixture.h"

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

using namespace stvn_test;

namespace {

SQLCHAR *text(const std::string &s) { return reinterpret_cast<SQLCHAR *>(const_cast<char *>(s.c_str())); }

const std::string H2 = "DRIVERCLASS=org.h2.Driver;CLASSPATH=/usr/share/java/h2.jar;URL={jdbc:h2:mem:s};UID=sa";
const std::string H2_INI =
    "driverclass = org.h2.Driver\nclasspath = /usr/share/java/h2.jar\nurl = jdbc:h2:mem:s\nuser = sa\n";

struct Case {
  const char *name;
  std::string odbcinst, odbcini;
  std::string connect;  // a connection string, or "DSN:" and a name for SQLConnect
  const char *trace;    // expected on standard error with the loader's trace on, or null
};

// In a child: private files, no VM in the environment, a connect through
// unixODBC. The child's exit status is 0 when it connected; its standard
// error carries the diagnostics otherwise.
void run_case(const Case &c, const char *java_home, const char *path) {
  char tmpl[] = "/tmp/stvn-section-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  std::ofstream(dir + "/odbcinst.ini") << c.odbcinst;
  std::ofstream(dir + "/odbc.ini") << c.odbcini;
  const std::string err = dir + "/stderr";
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    freopen(err.c_str(), "w", stderr);
    setenv("ODBCSYSINI", dir.c_str(), 1);
    setenv("ODBCINSTINI", "odbcinst.ini", 1);
    setenv("ODBCINI", (dir + "/odbc.ini").c_str(), 1);
    unsetenv("JVM_HOME");
    unsetenv("JVM_OPTIONS");
    if (java_home) setenv("JAVA_HOME", java_home, 1); else unsetenv("JAVA_HOME");
    setenv("PATH", path, 1);
    // The loader's trace says where the VM came from.
    Driver drv;
    *static_cast<unsigned char *>(drv.raw("debug")) = 1;
    SQLHENV env = nullptr;
    SQLHDBC dbc = nullptr;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    SQLRETURN rc;
    if (c.connect.rfind("DSN:", 0) == 0)
      rc = SQLConnect(dbc, text(c.connect.substr(4)), SQL_NTS, nullptr, 0, nullptr, 0);
    else
      rc = SQLDriverConnect(dbc, nullptr, text(c.connect), SQL_NTS, nullptr, 0, nullptr,
                            SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) fprintf(stderr, "connect failed: %s\n", diag_text(SQL_HANDLE_DBC, dbc).c_str());
    fflush(stderr);
    _exit(SQL_SUCCEEDED(rc) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  const std::string out = read_file(err);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  if (c.trace) EXPECT_NE(out.find(c.trace), std::string::npos) << out;
}

std::string section(const std::string &name, const std::string &jvmpath) {
  std::string s = "[" + name + "]\nDriver = " + STVN_DRIVER_PATH + "\n";
  if (!jvmpath.empty()) s += "JVMPATH = " + jvmpath + "\n";
  return s + "JVMOPTIONS = " + TEST_JVM_OPTIONS + "\n\n";
}

TEST(DriverSection, SettingsComeFromTheSectionTheDriverWasLoadedThrough) {
  const std::string jvm = STVN_LIBJVM;
  const Case cases[] = {
      {"a driver registered under another name", section("My Bridge", jvm), "",
       "DRIVER={My Bridge};" + H2, nullptr},
      {"a DSN whose Driver is the library's path", section("My Bridge", jvm),
       "[bypath]\nDriver = " + std::string(STVN_DRIVER_PATH) + "\n" + H2_INI, "DSN:bypath", nullptr},
      {"a DSN-less string naming the library's path", section("Elsewhere", jvm), "",
       driver_keyword() + H2, nullptr},
      // Two sections load the same library: the DSN's Driver picks the one.
      {"the DSN's Driver among two registrations",
       section("Broken", "/nonexistent/libjvm.so") + section("Working", jvm),
       "[picked]\nDriver = Working\n" + H2_INI, "DSN:picked", nullptr},
      {"the DRIVER= name among two registrations",
       section("Broken", "/nonexistent/libjvm.so") + section("Working", jvm), "",
       "DRIVER={Working};" + H2, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    run_case(c, nullptr, "/usr/bin:/bin");
  }
}

TEST(DriverSection, WithoutJvmPathOrJvmHomeTheStandardPlacesAreSearched) {
  const std::string odbcinst = section("Tindrel Stelvane", "");
  const Case from_home = {"JAVA_HOME", odbcinst, "", driver_keyword() + H2,
                          "JVM found by looking: JAVA_HOME, "};
  run_case(from_home, STVN_JDK_HOME, "/nonexistent");
  const Case from_path = {"the java on PATH", odbcinst, "", driver_keyword() + H2,
                          "JVM found by looking: the java on PATH, "};
  run_case(from_path, nullptr, "/usr/bin:/bin");
  if (access("/usr/lib/jvm/default-java", F_OK) != 0) GTEST_SKIP() << "no /usr/lib/jvm/default-java here";
  const Case debian = {"Debian's default JDK", odbcinst, "", driver_keyword() + H2,
                       "JVM found by looking: /usr/lib/jvm/default-java, "};
  run_case(debian, nullptr, "/nonexistent");
}

}  // namespace
