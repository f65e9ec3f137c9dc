// A host program whose own globals share names with the driver's exported
// data (status, debug, cloader). This executable exports its symbols, as an
// interpreter or any program linked with -rdynamic does, so a driver that
// reached its own data through the global symbol table would read and write
// these instead. The driver is loaded by unixODBC's driver manager.
#include "odbc/support/fixture.h"

#include <dlfcn.h>

#include <string>

// The host's own globals, with values the driver never writes.
extern "C" {
int status = 4242;
unsigned char debug = 0;
void *cloader = reinterpret_cast<void *>(0x5ca1ab1e);
}

using namespace stvn_test;

namespace {

SQLCHAR *text(const std::string &s) { return reinterpret_cast<SQLCHAR *>(const_cast<char *>(s.c_str())); }

// The driver's own copy of an exported variable, looked up in the loaded
// library rather than through this program's symbols.
template <class T> T driver_value(const char *name) {
  void *lib = dlopen(STVN_DRIVER_PATH, RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(lib, nullptr) << "the driver manager has not loaded the driver";
  T value{};
  if (lib) {
    if (void *p = dlsym(lib, name)) value = *static_cast<T *>(p);
    dlclose(lib);
  }
  return value;
}

struct DmConnection {
  SQLHENV env = nullptr;
  SQLHDBC dbc = nullptr;
  DmConnection() {
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
  }
  ~DmConnection() {
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
  }
  SQLRETURN connect(const std::string &s) {
    return SQLDriverConnect(dbc, nullptr, text(s), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
  }
};

// The tests run in this order in one process too: a failed start first,
// then a real one.
TEST(HostGlobals, FailedVmStartLeavesTheHostsStatusAndDebugAlone) {
  write_ini_files({.jvmpath = "/nonexistent/libjvm.so"});
  // The host's debug switch is on; the driver's is off, so it traces nothing.
  debug = 1;
  DmConnection c;
  testing::internal::CaptureStderr();
  EXPECT_EQ(c.connect(driver_keyword() + "DRIVERCLASS=org.h2.Driver;URL={jdbc:h2:mem:x}"), SQL_ERROR);
  const std::string err = testing::internal::GetCapturedStderr();
  debug = 0;
  EXPECT_EQ(status, 4242) << "the driver wrote the host's status";
  EXPECT_EQ(driver_value<int>("status"), 1) << "the driver's own status shows the failed load";
  EXPECT_EQ(err.find("JVM path is"), std::string::npos) << "the driver read the host's debug:\n" << err;
}

TEST(HostGlobals, ConnectKeepsItsClassLoaderInItsOwnVariable) {
  write_ini_files({});
  DmConnection c;
  const std::string cs = driver_keyword() + "DRIVERCLASS=org.h2.Driver;CLASSPATH=/usr/share/java/h2.jar;"
                                            "URL={jdbc:h2:mem:hostglobals};UID=sa;REUSECL=1";
  EXPECT_ODBC_OK(c.connect(cs), SQL_HANDLE_DBC, c.dbc);
  EXPECT_EQ(cloader, reinterpret_cast<void *>(0x5ca1ab1e)) << "the driver wrote the host's cloader";
  EXPECT_NE(driver_value<void *>("cloader"), nullptr) << "the driver keeps the reused loader";
  EXPECT_EQ(status, 4242);
  SQLDisconnect(c.dbc);
}

}  // namespace
