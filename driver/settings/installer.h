// Settings read through the ODBC installer library (odbc.ini, odbcinst.ini).
// Every lookup of a data-source or driver setting goes through here.
#pragma once

#include <cstddef>
#include <string>

// Section of odbcinst.ini that holds the driver-wide settings.
inline constexpr const char *DRIVER_SECTION = "Tindrel Stelvane";

// Value of `key` in the driver's section of odbcinst.ini, read into a buffer
// of `size` bytes; `def` when the key is missing.
std::string odbcinst_value(const char *key, const char *def, size_t size);

// Value of `key` in the section of data source `dsn` of odbc.ini.
std::string odbc_ini_value(const char *dsn, const char *key, const char *def, size_t size);
