#include "settings/installer.h"

#include <dlfcn.h>
#include <odbcinst.h>
#include <stdlib.h>
#include <strings.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <vector>

namespace {

using profile_function = int (*)(const char *section, const char *key, const char *def, char *out,
                                 int size, const char *file);

// Null: unixODBC's installer library, linked. Set once, by the first
// environment that iODBC allocates.
std::atomic<profile_function> g_iodbc_profile{nullptr};

profile_function profile() {
  profile_function f = g_iodbc_profile.load(std::memory_order_acquire);
  return f ? f : reinterpret_cast<profile_function>(&::SQLGetPrivateProfileString);
}

std::string lookup(const char *section, const char *key, const char *def, size_t size,
                   const char *file) {
  if (size < 2) size = 2;
  std::vector<char> buf(size + 1, '\0');
  int n = profile()(section, key, def ? def : "", buf.data(), static_cast<int>(size), file);
  if (n < 0) return def ? def : "";
  buf[size] = '\0';
  return std::string(buf.data());
}

// The keys (or, for a null section, the sections) as the installer lists
// them: texts each ended by a NUL, the list by an empty one.
std::vector<std::string> list(const char *section, const char *file) {
  std::vector<std::string> out;
  for (size_t size = 4096; size <= (1u << 20); size *= 4) {
    std::vector<char> buf(size + 2, '\0');
    int n = profile()(section, nullptr, "", buf.data(), static_cast<int>(size), file);
    if (n <= 0) return out;
    if (static_cast<size_t>(n) >= size - 2) continue;  // may be cut: read again, larger
    for (const char *p = buf.data(); *p && p < buf.data() + n; p += strlen(p) + 1) out.emplace_back(p);
    return out;
  }
  return out;
}

thread_local std::string tl_dsn, tl_driver;

bool names_a_file(const std::string &driver) { return driver.find('/') != std::string::npos; }

std::string real_path(const std::string &path) {
  char buf[PATH_MAX];
  if (path.empty() || !realpath(path.c_str(), buf)) return path;
  return buf;
}

// The file this code was loaded from (the driver, or the setup library
// that links the driver's code).
std::string own_library() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<const void *>(&own_library), &info) || !info.dli_fname) return {};
  return real_path(info.dli_fname);
}

bool has_section(const std::string &name) {
  return !name.empty() && !lookup(name.c_str(), "Driver", "", 4096, "odbcinst.ini").empty();
}

// The section whose Driver (or Setup) is `file`; the default name first
// when it is one of them.
std::string section_for(const std::string &file) {
  if (file.empty()) return {};
  std::string found;
  for (const std::string &s : list(nullptr, "odbcinst.ini")) {
    if (strcasecmp(s.c_str(), "ODBC") == 0 || strcasecmp(s.c_str(), "ODBC Drivers") == 0) continue;
    bool match = false;
    for (const char *key : {"Driver", "Setup"}) {
      std::string v = lookup(s.c_str(), key, "", 4096, "odbcinst.ini");
      if (!v.empty() && real_path(v) == file) match = true;
    }
    if (!match) continue;
    if (strcasecmp(s.c_str(), DRIVER_SECTION) == 0) return s;
    if (found.empty()) found = s;
  }
  return found;
}

}  // namespace

std::string odbcinst_value(const char *key, const char *def, size_t size) {
  return lookup(driver_section().c_str(), key, def, size, "odbcinst.ini");
}

std::string odbc_ini_value(const char *dsn, const char *key, const char *def, size_t size) {
  return lookup(dsn, key, def, size, "odbc.ini");
}

std::vector<std::string> profile_keys(const char *section, const char *file) {
  return list(section, file);
}

std::vector<std::pair<std::string, std::string>> odbc_ini_section(const char *dsn, size_t size) {
  std::vector<std::pair<std::string, std::string>> out;
  if (!dsn || !*dsn) return out;
  for (std::string &key : list(dsn, "odbc.ini")) {
    std::string value = lookup(dsn, key.c_str(), "", size, "odbc.ini");
    out.emplace_back(std::move(key), std::move(value));
  }
  return out;
}

std::string driver_section() {
  std::string driver = tl_driver;
  if (driver.empty() && !tl_dsn.empty()) driver = lookup(tl_dsn.c_str(), "Driver", "", 4096, "odbc.ini");
  if (!driver.empty() && !names_a_file(driver) && has_section(driver)) return driver;
  std::string s;
  if (!driver.empty() && names_a_file(driver)) s = section_for(real_path(driver));
  if (s.empty()) s = section_for(own_library());
  return s.empty() ? std::string(DRIVER_SECTION) : s;
}

void note_connect_target(std::string_view dsn, std::string_view driver) {
  try {
    tl_dsn = dsn;
    tl_driver = driver;
  } catch (...) {
    tl_dsn.clear();
    tl_driver.clear();
  }
}

void note_driver_manager(const void *caller) {
  if (!caller || g_iodbc_profile.load(std::memory_order_acquire)) return;
  Dl_info info{};
  if (!dladdr(caller, &info) || !info.dli_fname || !strstr(info.dli_fname, "libiodbc")) return;
  void *lib = dlopen("libiodbcinst.so.2", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!lib) return;
  void *f = dlsym(lib, "SQLGetPrivateProfileString");
  if (f) g_iodbc_profile.store(reinterpret_cast<profile_function>(f), std::memory_order_release);
}

bool reading_through_iodbc() { return g_iodbc_profile.load(std::memory_order_acquire) != nullptr; }
