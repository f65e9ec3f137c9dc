#include "settings/installer.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <odbcinst.h>
#include <stdlib.h>
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <mutex>
#include <cstring>
#include <vector>

namespace {

using profile_function = int (*)(const char *section, const char *key, const char *def, char *out,
                                 int size, const char *file);

using get_mode_function = int (*)(unsigned short *mode);
using set_mode_function = int (*)(unsigned short mode);

// Null: unixODBC's installer library, linked. Set once, by the first
// environment that iODBC allocates (the mode functions before the lookup).
std::atomic<profile_function> g_iodbc_profile{nullptr};
std::atomic<get_mode_function> g_iodbc_get_mode{nullptr};
std::atomic<set_mode_function> g_iodbc_set_mode{nullptr};

profile_function profile() {
  profile_function f = g_iodbc_profile.load(std::memory_order_acquire);
  return f ? f : reinterpret_cast<profile_function>(&::SQLGetPrivateProfileString);
}

// Reads the installer's lookup gives for odbc.ini follow its configuration
// mode, which belongs to the process: an application (or a driver manager)
// that left it at ODBC_USER_DSN or ODBC_SYSTEM_DSN hides the data sources
// of the other file, though the driver manager found the data source and
// loaded the driver for it. A read of odbc.ini that finds nothing is made
// again in ODBC_BOTH_DSN, and the mode put back.
template <class Read> auto read_odbc_ini(const char *file, Read read) -> decltype(read()) {
  auto result = read();
  if (!result.empty() || !file || strcasecmp(file, "odbc.ini") != 0) return result;
  const bool iodbc = g_iodbc_profile.load(std::memory_order_acquire) != nullptr;
  get_mode_function get = iodbc ? g_iodbc_get_mode.load(std::memory_order_acquire)
                                : reinterpret_cast<get_mode_function>(&::SQLGetConfigMode);
  set_mode_function set = iodbc ? g_iodbc_set_mode.load(std::memory_order_acquire)
                                : reinterpret_cast<set_mode_function>(&::SQLSetConfigMode);
  static std::mutex mode_lock;  // one change of the mode at a time, from this driver
  std::lock_guard<std::mutex> hold(mode_lock);
  unsigned short mode = ODBC_BOTH_DSN;
  if (get && set && get(&mode) && mode != ODBC_BOTH_DSN) {
    set(ODBC_BOTH_DSN);
    result = read();
    set(mode);
    return result;
  }
  // iODBC's installer puts the mode back to ODBC_BOTH_DSN after each read:
  // the first one may have been made in another mode.
  if (iodbc) result = read();
  return result;
}

std::string lookup_once(const char *section, const char *key, const char *def, size_t size,
                        const char *file) {
  if (size < 2) size = 2;
  std::vector<char> buf(size + 1, '\0');
  int n = profile()(section, key, def ? def : "", buf.data(), static_cast<int>(size), file);
  if (n < 0) return def ? def : "";
  buf[size] = '\0';
  return std::string(buf.data());
}

std::string lookup(const char *section, const char *key, const char *def, size_t size,
                   const char *file) {
  // A default stands for "nothing found" only when it is empty.
  if (def && *def) return lookup_once(section, key, def, size, file);
  return read_odbc_ini(file, [&] { return lookup_once(section, key, def, size, file); });
}

// The keys (or, for a null section, the sections) as the installer lists
// them: texts each ended by a NUL, the list by an empty one.
std::vector<std::string> list_once(const char *section, const char *file) {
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

std::vector<std::string> list(const char *section, const char *file) {
  return read_odbc_ini(file, [&] { return list_once(section, file); });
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

std::vector<std::string> odbcinst_values(const std::vector<const char *> &keys, size_t size) {
  const std::string section = driver_section();
  std::vector<std::string> out;
  for (const char *key : keys) out.push_back(lookup(section.c_str(), key, "", size, "odbcinst.ini"));
  return out;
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

namespace {

// Whether the file holds `text` (read in pieces; a file beyond 256 MB is
// not looked at).
bool file_holds(const char *path, std::string_view text) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool found = false;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size < (256 << 20)) {
    std::vector<char> buf(1 << 16);
    size_t keep = 0;  // the end of the previous piece, for a text that spans two
    for (;;) {
      const ssize_t n = read(fd, buf.data() + keep, buf.size() - keep);
      if (n <= 0) break;
      const size_t have = keep + static_cast<size_t>(n);
      if (std::string_view(buf.data(), have).find(text) != std::string_view::npos) {
        found = true;
        break;
      }
      keep = std::min(have, text.size() - 1);
      std::memmove(buf.data(), buf.data() + have - keep, keep);
    }
  }
  close(fd);
  return found;
}

// The code that allocated the environment is iODBC's: its shared library,
// or a program that carries iODBC inside it (iODBC's own iodbctest links it
// statically), which loads no unixODBC driver manager and holds the name
// of iODBC's system-file variable.
bool is_iodbc(const char *file, const void *base) {
  if (strstr(file, "libiodbc")) return true;
  if (strstr(file, "libodbc")) return false;
  if (void *unixodbc = dlopen("libodbc.so.2", RTLD_NOW | RTLD_NOLOAD)) {
    dlclose(unixodbc);
    return false;
  }
  // A file is read once: the answer for the last one is kept.
  static std::mutex lock;
  static const void *last_base = nullptr;
  static bool last_answer = false;
  std::lock_guard<std::mutex> hold(lock);
  if (base && base == last_base) return last_answer;
  last_answer = file_holds(file, "SYSODBCINSTINI");
  last_base = base;
  return last_answer;
}

}  // namespace

void note_driver_manager(const void *caller) {
  if (!caller || g_iodbc_profile.load(std::memory_order_acquire)) return;
  Dl_info info{};
  if (!dladdr(caller, &info) || !info.dli_fname) return;
  // The program itself may come without a usable path (its name as run).
  const char *file = strchr(info.dli_fname, '/') ? info.dli_fname : "/proc/self/exe";
  if (!is_iodbc(file, info.dli_fbase)) return;
  void *lib = dlopen("libiodbcinst.so.2", RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!lib) return;
  g_iodbc_get_mode.store(reinterpret_cast<get_mode_function>(dlsym(lib, "SQLGetConfigMode")),
                         std::memory_order_release);
  g_iodbc_set_mode.store(reinterpret_cast<set_mode_function>(dlsym(lib, "SQLSetConfigMode")),
                         std::memory_order_release);
  void *f = dlsym(lib, "SQLGetPrivateProfileString");
  if (f) g_iodbc_profile.store(reinterpret_cast<profile_function>(f), std::memory_order_release);
}

bool reading_through_iodbc() { return g_iodbc_profile.load(std::memory_order_acquire) != nullptr; }
