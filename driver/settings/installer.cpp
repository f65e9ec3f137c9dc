#include "settings/installer.h"

#include <odbcinst.h>
#include <vector>

namespace {

std::string lookup(const char *section, const char *key, const char *def, size_t size,
                   const char *file) {
  if (size < 2) size = 2;
  std::vector<char> buf(size + 1, '\0');
  int n = SQLGetPrivateProfileString(section, key, def ? def : "", buf.data(),
                                     static_cast<int>(size), file);
  if (n < 0) return def ? def : "";
  buf[size] = '\0';
  return std::string(buf.data());
}

}  // namespace

std::string odbcinst_value(const char *key, const char *def, size_t size) {
  return lookup(DRIVER_SECTION, key, def, size, "odbcinst.ini");
}

std::string odbc_ini_value(const char *dsn, const char *key, const char *def, size_t size) {
  return lookup(dsn, key, def, size, "odbc.ini");
}
