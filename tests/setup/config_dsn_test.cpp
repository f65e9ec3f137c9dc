// ConfigDSN and ConfigDriver of the built setup library, reached through
// unixODBC's installer (SQLConfigDataSource, SQLConfigDriver) and by direct
// calls, with no window and no display: silent operation stores the
// attributes without any GUI.
#include <dlfcn.h>
#include <odbcinst.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <cstring>
#include <memory>

#include "setup/setup_fixture.h"
#include "../../setup/dsn_info.h"

using namespace setup_test;

namespace {

class ConfigDsn : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char *v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(v);
  }
  void start(const std::string &odbc_ini) { files_ = write_setup_ini(odbc_ini); }
  // Through the installer, as an ODBC administrator tool would call it.
  bool config(WORD request, const std::vector<std::string> &attrs) {
    const std::string list = attributes(attrs);
    return SQLConfigDataSource(nullptr, request, DRIVER, list.c_str());
  }
  section dsn(const std::string &name, bool *present = nullptr) {
    return read_section(files_.odbcini, name, present);
  }
  // The setup library itself, for what the installer answers on its own.
  template <class F> F direct(const char *name) {
    if (!lib_) lib_ = dlopen(SETUP_LIBRARY.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib_) {
      ADD_FAILURE() << dlerror();
      return nullptr;
    }
    return reinterpret_cast<F>(dlsym(lib_, name));
  }
  void TearDown() override {
    EXPECT_EQ(QCoreApplication::instance(), nullptr) << "silent operation made an application object";
  }

  stvn_test::IniFiles files_;
  void *lib_ = nullptr;
};

const char *const DEMO_INI =
    "[old]\nDriver = Tindrel Stelvane\nURL = jdbc:h2:mem:old\nDriverClass = org.h2.Driver\n"
    "User = scott\nStrip_Quote = 1\nXA_ENLIST = 1\n\n"
    "[keep]\nDriver = Tindrel Stelvane\nURL = jdbc:h2:mem:keep\n";

TEST_F(ConfigDsn, AddWithoutWindowWritesEveryKeyInOrder) {
  start("");
  ASSERT_TRUE(config(ODBC_ADD_DSN, {"DSN=test", "URL=jdbc:x", "DriverClass=a.B"})) << ::testing::PrintToString(installer_errors());
  bool present = false;
  const section s = dsn("test", &present);
  ASSERT_TRUE(present);
  const section expected = {
      {"Driver", DRIVER},       {"Description", ""},      {"DriverClass", "a.B"},     {"User", ""},
      {"Password", ""},         {"ClassPath", ""},        {"URL", "jdbc:x"},          {"Strip_Quote", "0"},
      {"Strip_Escape", "0"},    {"Clean_Metadata", "0"},  {"ReuseCL", "1"},           {"BIGINT2CHAR", "0"},
      {"With_Schema", "1"},     {"Single_Statement", "0"},  {"Async_Cancel", "0"},
  };
  EXPECT_EQ(s, expected);
}

// A change reads what the attributes leave out from the section, keeps the
// keys the dialog does not show, and stores only 0 or 1.
TEST_F(ConfigDsn, ChangeMergesAttributesWithTheSection) {
  struct row {
    std::vector<std::string> attrs;
    std::vector<std::pair<std::string, std::string>> expect;
  };
  const row rows[] = {
      {{"DSN=old", "UID=tiger"}, {{"User", "tiger"}, {"URL", "jdbc:h2:mem:old"}, {"Strip_Quote", "1"}}},
      {{"DSN=old", "Description=Sales"}, {{"Description", "Sales"}, {"User", "scott"}}},
      {{"DSN=old", "desc=Sales"}, {{"Description", "Sales"}}},
      {{"DSN=old", "uid=scott2", "pwd=pw", "cp=/a.jar", "dc=x.Y"},
       {{"User", "scott2"}, {"Password", "pw"}, {"ClassPath", "/a.jar"}, {"DriverClass", "x.Y"}}},
      {{"DSN=old", "STRIP_QUOTE=0"}, {{"Strip_Quote", "0"}}},
      {{"DSN=old", "STRIP_QUOTE=2"}, {{"Strip_Quote", "0"}}},
      {{"DSN=old", "REUSECL=0", "SCHEMA=0", "SINGLESTMT=1", "ASYNCCANCEL=1", "WCHARDEFAULTC=1", "BIGINT2CHAR=1",
        "CLEAN_METADATA=1", "STRIP_ESCAPE=1"},
       {{"ReuseCL", "0"}, {"With_Schema", "0"}, {"Single_Statement", "1"}, {"Async_Cancel", "1"},
        {"WCHARDEFAULTC", "1"}, {"BIGINT2CHAR", "1"}, {"Clean_Metadata", "1"}, {"Strip_Escape", "1"}}},
      // No ReuseCL or With_Schema in the section: both on.
      {{"DSN=old"}, {{"ReuseCL", "1"}, {"With_Schema", "1"}, {"Async_Cancel", "0"}, {"XA_ENLIST", "1"}}},
      {{"DSN=old", "URL=  jdbc:h2:mem:trimmed  "}, {{"URL", "jdbc:h2:mem:trimmed"}}},
      // The driver's spellings and switch words; a key that is no setting of
      // the driver (a JDBC property, WCHARDEFAULTC above) is stored as given.
      {{"DSN=old", "user=u2", "password=p2", "Async_Cancel=yes", "with_schema=off", "Single_Statement=true"},
       {{"User", "u2"}, {"Password", "p2"}, {"Async_Cancel", "1"}, {"With_Schema", "0"}, {"Single_Statement", "1"}}},
      {{"DSN=old", "FetchSize=100", "ApplicationName=report", "XA_ENLIST=0"},
       {{"FetchSize", "100"}, {"ApplicationName", "report"}, {"XA_ENLIST", "0"}, {"URL", "jdbc:h2:mem:old"}}},
  };
  for (const row &r : rows) {
    start(DEMO_INI);
    SCOPED_TRACE(::testing::PrintToString(r.attrs));
    ASSERT_TRUE(config(ODBC_CONFIG_DSN, r.attrs)) << ::testing::PrintToString(installer_errors());
    const section s = dsn("old");
    for (const auto &[key, value] : r.expect) EXPECT_EQ(value_of(s, key), value) << key;
    EXPECT_EQ(value_of(dsn("keep"), "URL"), "jdbc:h2:mem:keep");
  }
}

TEST_F(ConfigDsn, RemoveTakesTheNamedSectionOnly) {
  start(DEMO_INI);
  ASSERT_TRUE(config(ODBC_REMOVE_DSN, {"DSN=old;"}));
  bool present = true;
  dsn("old", &present);
  EXPECT_FALSE(present);
  EXPECT_EQ(value_of(dsn("keep"), "URL"), "jdbc:h2:mem:keep");
}

TEST_F(ConfigDsn, RefusedRequestsPostTheirInstallerError) {
  start(DEMO_INI);
  using config_fn = BOOL (*)(HWND, WORD, LPCSTR, LPCSTR);
  auto config_dsn = direct<config_fn>("ConfigDSN");
  ASSERT_NE(config_dsn, nullptr);
  struct row {
    WORD request;
    std::string attrs;
    std::string error;
  };
  const row rows[] = {
      {4, attributes({"DSN=old"}), "5|Invalid type of request"},
      {0, attributes({"DSN=old"}), "5|Invalid type of request"},
      {ODBC_CONFIG_DSN, attributes({}), "7|Invalid lpszAttributes"},
      {ODBC_REMOVE_DSN, attributes({"UID=x"}), "7|Invalid DSN specified to ODBC_REMOVE_DSN"},
      {ODBC_ADD_DSN, attributes({"DSN=a[b", "URL=jdbc:x"}), "1|Invalid DSN Supplied"},
      {ODBC_CONFIG_DSN, attributes({"DSN=bad;name", "URL=jdbc:x"}), "1|Invalid DSN Supplied"},
  };
  const std::string before = stvn_test::read_file(files_.odbcini);
  for (const row &r : rows) {
    SCOPED_TRACE(r.error);
    EXPECT_FALSE(config_dsn(nullptr, r.request, DRIVER, r.attrs.c_str()));
    const std::vector<std::string> errors = installer_errors();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), r.error);
  }
  EXPECT_EQ(stvn_test::read_file(files_.odbcini), before);
  // A null list is refused for a change; for an add it counts as empty, and
  // a silent add then has no name to store.
  EXPECT_FALSE(config_dsn(nullptr, ODBC_CONFIG_DSN, DRIVER, nullptr));
  EXPECT_EQ(installer_errors().back(), "7|Invalid lpszAttributes");
  EXPECT_FALSE(config_dsn(nullptr, ODBC_ADD_DSN, DRIVER, nullptr));
  EXPECT_EQ(installer_errors().back(), "9|Sorry, this is not a valid DSN");
  EXPECT_EQ(stvn_test::read_file(files_.odbcini), before);
}

// When odbc.ini cannot be written, every request says so and the sections
// stay as they were.
TEST_F(ConfigDsn, FailedWriteKeepsTheSectionsAndReportsFalse) {
  start(DEMO_INI);
  const std::string before = stvn_test::read_file(files_.odbcini);
  read_only_dir ro(files_.dir);
  if (!ro.ok()) GTEST_SKIP() << "read-only bind mounts are not allowed here";
  struct row {
    WORD request;
    std::vector<std::string> attrs;
  };
  const row rows[] = {
      {ODBC_CONFIG_DSN, {"DSN=old", "URL=jdbc:h2:mem:new"}},
      {ODBC_ADD_DSN, {"DSN=fresh", "URL=jdbc:h2:mem:new"}},
      {ODBC_REMOVE_DSN, {"DSN=old"}},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.attrs.front());
    EXPECT_FALSE(config(r.request, r.attrs));
    EXPECT_FALSE(installer_errors().empty()) << "no installer error for a failed write";
    EXPECT_EQ(stvn_test::read_file(files_.odbcini), before);
  }
}

TEST_F(ConfigDsn, ConfigDriverAnswersAndCutsItsMessage) {
  start("");
  using driver_fn = BOOL (*)(HWND, WORD, LPCSTR, LPCSTR, LPSTR, WORD, WORD *);
  auto config_driver = direct<driver_fn>("ConfigDriver");
  ASSERT_NE(config_driver, nullptr);
  char msg[10];
  memset(msg, 'x', sizeof msg);
  WORD len = 0;
  ASSERT_TRUE(config_driver(nullptr, ODBC_INSTALL_DRIVER, DRIVER, "", msg, sizeof msg, &len));
  EXPECT_STREQ(msg, "Bye Bye f");
  EXPECT_EQ(len, strlen("Bye Bye from the Tindrel Stelvane"));
  char big[64];
  EXPECT_TRUE(config_driver(nullptr, ODBC_REMOVE_DRIVER, DRIVER, nullptr, big, sizeof big, nullptr));
  EXPECT_STREQ(big, "Bye Bye from the Tindrel Stelvane");
  char untouched = 'u';
  EXPECT_TRUE(config_driver(nullptr, ODBC_INSTALL_DRIVER, DRIVER, nullptr, &untouched, 0, &len));
  EXPECT_EQ(untouched, 'u');
  EXPECT_FALSE(config_driver(nullptr, ODBC_CONFIG_DRIVER, DRIVER, nullptr, big, sizeof big, &len));
  ASSERT_FALSE(installer_errors().empty());
  EXPECT_EQ(installer_errors().back(), "5|Invalid type of request");
}

// complete_info without a window keeps the record's values; a record whose
// texts fill every field is handed over whole, and odbc.ini is not touched.
TEST_F(ConfigDsn, CompletionWithoutWindowKeepsFullRecords) {
  start(DEMO_INI);
  const std::string before = stvn_test::read_file(files_.odbcini);
  using complete_fn = int (*)(dsn_info *, SQLHWND);
  auto complete_info = direct<complete_fn>("complete_info");
  ASSERT_NE(complete_info, nullptr);
  auto record = std::make_unique<dsn_info>();
  memset(record.get(), 0, sizeof *record);
  char *texts[] = {record->user, record->password, record->driver_class, record->class_path, record->url};
  for (size_t i = 0; i < 5; ++i) {
    memset(texts[i], 'a' + int(i), DSN_INFO_TEXT - 1);
    texts[i][DSN_INFO_TEXT - 1] = '\0';
  }
  record->reusecl = 1;
  record->strip_quote = 1;
  const dsn_info copy = *record;
  EXPECT_EQ(complete_info(record.get(), nullptr), 0);
  EXPECT_EQ(memcmp(record.get(), &copy, sizeof copy), 0);

  // With an empty URL no URL reaches the dialog, and none comes back.
  record->url[0] = '\0';
  record->schema = 1;
  EXPECT_EQ(complete_info(record.get(), nullptr), 0);
  EXPECT_EQ(record->url[0], '\0');
  EXPECT_EQ(record->schema, 1);
  EXPECT_EQ(stvn_test::read_file(files_.odbcini), before);

  using error_fn = int (*)(void *, const char *, SQLHWND);
  auto complete_error = direct<error_fn>("complete_error");
  ASSERT_NE(complete_error, nullptr);
  EXPECT_EQ(complete_error(nullptr, "shown on standard error without a display", nullptr), 0);
}

// A parent window where no display can be reached: the dialog cannot be
// shown, ConfigDSN says so, and the host process goes on.
TEST_F(ConfigDsn, WindowWithoutDisplayFailsWithoutEndingTheProcess) {
  start(DEMO_INI);
  const std::string before = stvn_test::read_file(files_.odbcini);
  int window = 0;
  struct row {
    const char *display, *platform, *wayland;
  };
  const row rows[] = {
      {nullptr, nullptr, nullptr},     // nothing set
      {":4242", nullptr, nullptr},     // an X display nobody serves
      {":4242", "xcb", nullptr},
      {nullptr, "wayland", nullptr},   // Wayland asked for, no compositor named
  };
  for (const row &r : rows) {
    SCOPED_TRACE(std::string(r.display ? r.display : "-") + " " + (r.platform ? r.platform : "-"));
    auto put = [](const char *name, const char *value) { value ? setenv(name, value, 1) : unsetenv(name); };
    put("DISPLAY", r.display);
    put("QT_QPA_PLATFORM", r.platform);
    put("WAYLAND_DISPLAY", r.wayland);
    const std::string list = attributes({"DSN=old", "URL=jdbc:h2:mem:changed"});
    EXPECT_FALSE(SQLConfigDataSource(&window, ODBC_CONFIG_DSN, DRIVER, list.c_str()));
    const std::vector<std::string> errors = installer_errors();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), "1|The setup dialog cannot be shown: no display is available");
    EXPECT_EQ(stvn_test::read_file(files_.odbcini), before);
  }
  for (const char *v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) unsetenv(v);
}

// With the setup library loaded for everyone to see, the driver's connect
// still calls its own completion hook (which has no dialog), never the setup
// library's, whose record is laid out differently.
TEST_F(ConfigDsn, DriverKeepsItsOwnCompletionHookBesideTheSetupLibrary) {
  start("");
  void *setup = dlopen(SETUP_LIBRARY.c_str(), RTLD_NOW | RTLD_GLOBAL);
  ASSERT_NE(setup, nullptr) << dlerror();
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
  std::string in = stvn_test::driver_keyword();
  SQLCHAR out[512];
  SQLSMALLINT out_len = 0;
  const SQLRETURN rc = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR *>(in.data()), SQL_NTS, out,
                                        sizeof out, &out_len, SQL_DRIVER_COMPLETE);
  EXPECT_EQ(rc, SQL_ERROR);
  const std::string diag = stvn_test::diag_text(SQL_HANDLE_DBC, dbc);
  EXPECT_NE(diag.find("neither DRIVERCLASS or URL supplied"), std::string::npos) << diag;
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
}

}  // namespace
