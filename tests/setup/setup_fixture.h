// What the setup library's tests share: private ini files that register the
// built setup library, odbc.ini read back section by section, the installer
// error queue, and a read-only view of a directory.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "odbc/support/fixture.h"

namespace setup_test {

inline const std::string SETUP_LIBRARY = std::string(STVN_BUILD_DIR) + "/libstvnS.so";
inline constexpr const char *DRIVER = "Tindrel Stelvane";

// A private odbcinst.ini whose driver section names the built driver, its
// setup library and the test VM, and an odbc.ini with the given text.
stvn_test::IniFiles write_setup_ini(const std::string &odbc_ini_text = "");

// An attribute list: each entry ended by a NUL, the list by another.
std::string attributes(const std::vector<std::string> &entries);

// The keys of one section of an ini file, in file order (empty when the
// section is absent); `present` tells an empty section from an absent one.
using section = std::vector<std::pair<std::string, std::string>>;
section read_section(const std::string &file, const std::string &name, bool *present = nullptr);
std::string value_of(const section &s, const std::string &key);  // "<absent>" when missing

// The installer's queued errors as "code|text" lines.
std::vector<std::string> installer_errors();

// Makes `dir` read-only through a read-only bind mount of itself, for as
// long as the object lives. ok() is false when mounts are not allowed here.
class read_only_dir {
 public:
  explicit read_only_dir(const std::string &dir);
  ~read_only_dir();
  read_only_dir(const read_only_dir &) = delete;
  read_only_dir &operator=(const read_only_dir &) = delete;
  bool ok() const { return mounted_; }

 private:
  std::string dir_;
  bool mounted_ = false;
};

}  // namespace setup_test
