/*
 * Prepares what a setup test needs and reads back what a call left behind: ini text, attribute
 * lists, sections and queued installer errors. The free functions keep no state between calls.
 * Only read_only_dir holds something, a mount its destructor undoes.
 */
#include "setup/setup_fixture.h"

#include <odbcinst.h>
#include <sys/mount.h>

#include <fstream>

namespace setup_test {

namespace {
std::string trim(const std::string &s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}
}  // namespace

stvn_test::IniFiles write_setup_ini(const std::string &odbc_ini_text) {
  stvn_test::DriverSettings settings;
  settings.extra = "Setup = " + SETUP_LIBRARY;
  return stvn_test::write_ini_files(settings, odbc_ini_text);
}

std::string attributes(const std::vector<std::string> &entries) {
  std::string list;
  for (const std::string &e : entries) {
    list += e;
    list += '\0';
  }
  // {"A=1", "B=2"} becomes nine bytes, A=1\0B=2\0\0; an empty vector gives a single NUL.
  list += '\0';
  return list;
}

section read_section(const std::string &file, const std::string &name, bool *present) {
  section out;
  bool inside = false, found = false;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    const std::string t = trim(line);
    if (!t.empty() && t.front() == '[') {
      // The name must match in case too; a section that occurs twice has its keys joined.
      inside = t == "[" + name + "]";
      found = found || inside;
      continue;
    }
    if (!inside || t.empty() || t[0] == '#' || t[0] == ';') continue;
    const size_t eq = t.find('=');
    if (eq == std::string::npos) continue;
    // Only the first '=' splits, so "URL=x;y=1" keeps "x;y=1" as its value.
    out.emplace_back(trim(t.substr(0, eq)), trim(t.substr(eq + 1)));
  }
  if (present) *present = found;
  return out;
}

std::string value_of(const section &s, const std::string &key) {
  for (const auto &[k, v] : s)
    if (k == key) return v;
  return "<absent>";
}

std::vector<std::string> installer_errors() {
  std::vector<std::string> out;
  // Installer error records are numbered 1 to 8.
  for (WORD i = 1; i <= 8; ++i) {
    DWORD code = 0;
    char text[512] = {0};
    WORD len = 0;
    RETCODE rc = SQLInstallerError(i, &code, text, sizeof text, &len);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) break;
    out.push_back(std::to_string(code) + "|" + text);
  }
  return out;
}

read_only_dir::read_only_dir(const std::string &dir) : dir_(dir) {
  if (mount(dir_.c_str(), dir_.c_str(), nullptr, MS_BIND, nullptr) != 0) return;
  // Linux ignores MS_RDONLY when a bind mount is created, so a remount must set it.
  if (mount(nullptr, dir_.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
    umount(dir_.c_str());
    return;
  }
  mounted_ = true;
}

read_only_dir::~read_only_dir() {
  if (mounted_) umount(dir_.c_str());
}

}  // namespace setup_test
