// Settings read through the ODBC installer library (odbc.ini, odbcinst.ini).
// Every lookup of a data-source or driver setting goes through here.
//
// The installer library is that of the driver manager that loaded the
// driver: unixODBC's libodbcinst (linked), or iODBC's libiodbcinst when
// iODBC made the first environment, so each manager's own file variables
// (unixODBC: ODBCSYSINI and an ODBCINSTINI file name; iODBC: ODBCINSTINI or
// SYSODBCINSTINI as full paths) find the files.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Section of odbcinst.ini that holds the driver-wide settings when no
// other section names this library.
inline constexpr const char *DRIVER_SECTION = "Tindrel Stelvane";

// Value of `key` in the driver's section of odbcinst.ini (driver_section),
// read into a buffer of `size` bytes; `def` when the key is missing.
std::string odbcinst_value(const char *key, const char *def, size_t size);
// The values of several keys of that section (each read into `size`
// bytes, "" when missing), the section found once for all.
std::vector<std::string> odbcinst_values(const std::vector<const char *> &keys, size_t size);

// Value of `key` in the section of data source `dsn` of odbc.ini.
std::string odbc_ini_value(const char *dsn, const char *key, const char *def, size_t size);

// Every key of `section` of `file` ("odbc.ini" or "odbcinst.ini"), in the
// file's order; a null section lists the sections themselves.
std::vector<std::string> profile_keys(const char *section, const char *file);

// Every key of the data source's odbc.ini section with its value (values
// read into `size` bytes), in the file's order; empty for a missing section.
std::vector<std::pair<std::string, std::string>> odbc_ini_section(const char *dsn, size_t size);

// The section of odbcinst.ini the driver-wide settings (JVMPATH, JVMOPTIONS,
// the trace default) come from, the first that applies:
//   1. the driver name of the connect in progress on this thread: the
//      DRIVER= name of its connection string, or the Driver= name of its
//      data source in odbc.ini, when odbcinst.ini has that section;
//   2. the odbcinst.ini section whose Driver (or Setup) is this library
//      (the same file, symbolic links followed), or, when the data source
//      names the driver by path, the section whose Driver is that file;
//   3. DRIVER_SECTION.
std::string driver_section();

// Tells driver_section about the connect this thread is starting (before it
// may start the VM): its data source name and/or DRIVER= value. Empty texts
// clear it.
void note_connect_target(std::string_view dsn, std::string_view driver);

// Called with a return address in the code that allocated the first
// environment: when that code belongs to iODBC's driver manager, settings
// are read through iODBC's installer library from then on.
void note_driver_manager(const void *caller);

// True when settings are read through iODBC's installer library.
bool reading_through_iodbc();
