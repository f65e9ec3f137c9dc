/*
 * Gives driver tests their common ground: a private ODBC configuration, direct access to the
 * driver library, and diagnostics and texts as plain strings. write_ini_files changes process-wide
 * environment variables, so it has to run before the driver manager first reads its configuration.
 * Driver looks up exports by name, while the diagnostic helpers take the SQLGetDiagRec to use as a
 * parameter and so work for both routes.
 */
#include "odbc/support/fixture.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace stvn_test {

IniFiles write_ini_files(const DriverSettings &s, const std::string &odbc_ini_text) {
  IniFiles f;
  char tmpl[] = "/tmp/stvn-test-XXXXXX";
  const char *dir = mkdtemp(tmpl);
  if (!dir) throw std::runtime_error("mkdtemp failed");
  f.dir = dir;
  f.odbcinst = f.dir + "/odbcinst.ini";
  f.odbcini = f.dir + "/odbc.ini";
  {
    std::ofstream out(f.odbcinst);
    out << "[Tindrel Stelvane]\n"
        << "Description = Stelvane ODBC-JDBC driver (tests)\n"
        << "Driver = " << STVN_DRIVER_PATH << "\n";
    if (!s.jvmpath.empty()) out << "JVMPATH = " << s.jvmpath << "\n";
    if (!s.jvmoptions.empty()) out << "JVMOPTIONS = " << s.jvmoptions << "\n";
    out << s.extra << "\n";
  }
  {
    std::ofstream out(f.odbcini);
    out << odbc_ini_text << "\n";
  }
  setenv("ODBCSYSINI", f.dir.c_str(), 1);
  setenv("ODBCINSTINI", "odbcinst.ini", 1);
  setenv("ODBCINI", f.odbcini.c_str(), 1);
  unsetenv("JVM_HOME");
  unsetenv("JVM_OPTIONS");
  return f;
}

std::string driver_keyword() { return std::string("DRIVER=") + STVN_DRIVER_PATH + ";"; }

std::vector<std::string> diagnostics(SQLSMALLINT type, SQLHANDLE h, GetDiagRecFn fn) {
  std::vector<std::string> out;
  // ODBC numbers records from 1 and returns SQL_NO_DATA past the last one, which ends the loop;
  // the bound caps it at 49 records. A message that does not fit the buffer comes back as
  // SQL_SUCCESS_WITH_INFO and is kept, cut short.
  for (SQLSMALLINT i = 1; i < 50; ++i) {
    SQLCHAR state[6] = {0};
    SQLINTEGER native = 0;
    SQLCHAR msg[2048] = {0};
    SQLSMALLINT len = 0;
    SQLRETURN rc = fn(type, h, i, state, &native, msg, sizeof msg, &len);
    if (!SQL_SUCCEEDED(rc)) break;
    out.push_back(std::string(reinterpret_cast<char *>(state)) + "|" + std::to_string(native) +
                  "|" + reinterpret_cast<char *>(msg));
  }
  return out;
}

std::string diag_text(SQLSMALLINT type, SQLHANDLE h, GetDiagRecFn fn) {
  std::string s;
  for (auto &line : diagnostics(type, h, fn)) s += line + "\n";
  return s.empty() ? "(no diagnostics)" : s;
}

// RTLD_LOCAL keeps the driver's SQL* functions out of the global scope, where the driver manager
// has functions of the same names. A failed load leaves lib_ null, and raw then returns null for
// every name.
Driver::Driver() : lib_(dlopen(STVN_DRIVER_PATH, RTLD_NOW | RTLD_LOCAL)) {
  if (!lib_) ADD_FAILURE() << "dlopen " << STVN_DRIVER_PATH << ": " << dlerror();
}

Driver::~Driver() {
  // The driver stays loaded: the VM it started lives for the process.
}

void *Driver::raw(const char *name) const {
  void *p = lib_ ? dlsym(lib_, name) : nullptr;
  if (!p) ADD_FAILURE() << "the driver does not export " << name;
  return p;
}

std::string pg_skip_reason(const std::string &records) {
  struct state {
    const char *code, *what;
  };
  static const state states[] = {
      {"28P01", "refuses the test login"}, {"28000", "refuses the test login"},
      {"3D000", "has no test database"},    {"08001", "cannot be reached"},
      {"08004", "refuses the connection"},
  };
  // When several codes occur, the order of the table decides, not the order of the records.
  for (const state &st : states)
    if (records.find(st.code) != std::string::npos)
      return std::string("PostgreSQL ") + st.what +
             " (run scripts/start-postgres.sh as root, or set STVN_PG_URL, STVN_PG_USER, "
             "STVN_PG_PASSWORD): " + records;
  return {};
}

std::string read_file(const std::string &path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::u16string utf16(const std::string &utf8) {
  std::u16string out;
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
    for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += n;
    // U+1F600 (F0 9F 98 80) less 0x10000 is 0xF600: the high ten bits, 0x3D, give D83D and the low
    // ten, 0x200, give DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

}  // namespace stvn_test
