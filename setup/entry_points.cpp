// What the installer library and the driver's callers reach: ConfigDSN,
// ConfigDriver, ODBCINSTGetProperties, complete_info and complete_error.
#include <odbcinst.h>
#include <odbcinstext.h>
#include <strings.h>

#include <cstring>
#include <string>

#include "dsn_settings.h"
#include "show_setup.h"

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

namespace {

// The byte beyond the 2047 that dsn_of keeps leaves room for a terminator, so the name with its
// zero fits a buffer of this size.
constexpr size_t DSN_NAME_SIZE = 2048;  // the name ConfigDSN keeps: at most 2047 bytes

void post(int code, const char *text) { SQLPostInstallerError(DWORD(code), text); }

// The last "DSN=" entry's value, without a trailing ";".
std::string dsn_of(const char *attrs) {
  std::string name;
  for (std::string_view entry : attribute_entries(attrs)) {
    // The size test has to come first: a string_view has no terminator of its own, so comparing
    // four bytes of a shorter entry could read past its end.
    if (entry.size() < 4 || strncasecmp(entry.data(), "dsn=", 4) != 0) continue;
    std::string_view v = entry.substr(4);
    if (!v.empty() && v.back() == ';') v.remove_suffix(1);
    // Each match overwrites the one before, so "DSN=a" followed by "DSN=b" yields "b", and a final
    // bare "DSN=" yields an empty name, which config_dsn rejects for a removal.
    name.assign(v.substr(0, DSN_NAME_SIZE - 1));
  }
  return name;
}

BOOL config_dsn(SQLHWND window, WORD request, const char *driver, const char *attrs) {
  // The three request codes are consecutive (add 1, configure 2, remove 3), so a range test covers
  // them.
  if (request < ODBC_ADD_DSN || request > ODBC_REMOVE_DSN) {
    post(ODBC_ERROR_INVALID_REQUEST_TYPE, "Invalid type of request");
    return FALSE;
  }
  if (request != ODBC_ADD_DSN && (!attrs || !*attrs)) {
    post(ODBC_ERROR_INVALID_NAME, "Invalid lpszAttributes");
    return FALSE;
  }
  // Two zero bytes form an empty attribute list: one ends the entry, the other ends the list. An
  // add request without attributes thus reads valid memory.
  static const char empty_list[2] = {0, 0};
  if (!attrs) attrs = empty_list;
  if (request == ODBC_REMOVE_DSN) {
    const std::string name = dsn_of(attrs);
    if (name.empty()) {
      post(ODBC_ERROR_INVALID_NAME, "Invalid DSN specified to ODBC_REMOVE_DSN");
      return FALSE;
    }
    // On failure the installer's own errors stay queued for the caller.
    return SQLRemoveDSNFromIni(name.c_str()) ? TRUE : FALSE;
  }
  // show_setup gives 0 after storing, 100 when the user leaves and -1 on failure, so a cancelled
  // dialog also reports FALSE, without an error posted here.
  return show_setup(attrs, request, window, driver, nullptr, 0) == 0 ? TRUE : FALSE;
}

}  // namespace

// The callers use a C interface, which an exception must not cross; whatever is thrown becomes a
// posted error and FALSE.
SETUP_EXPORT BOOL INSTAPI ConfigDSN(HWND window, WORD request, LPCSTR driver, LPCSTR attrs) {
  try {
    return config_dsn(static_cast<SQLHWND>(window), request, driver, attrs);
  } catch (...) {
    post(ODBC_ERROR_OUT_OF_MEM, "Out of memory");
    return FALSE;
  }
}

SETUP_EXPORT BOOL INSTAPI ConfigDriver(HWND, WORD request, LPCSTR, LPCSTR, LPSTR message, WORD size,
                                       WORD *length) {
  if (request != ODBC_INSTALL_DRIVER && request != ODBC_REMOVE_DRIVER) {
    post(ODBC_ERROR_INVALID_REQUEST_TYPE, "Invalid type of request");
    return FALSE;
  }
  static const char text[] = "Bye Bye from the Tindrel Stelvane";
  const size_t len = sizeof text - 1;
  if (message && size > 0) {
    // One byte is kept for the terminator. The text has 33 characters, so a size of 10 copies 9 of
    // them and a size of 34 or more copies all.
    const size_t n = len < size ? len : size_t(size) - 1;
    memcpy(message, text, n);
    message[n] = '\0';
  }
  // This is the full length even when the copy was cut, so a caller can compare it with its buffer
  // size.
  if (length) *length = WORD(len);
  return TRUE;
}

SETUP_EXPORT int INSTAPI ODBCINSTGetProperties(HODBCINSTPROPERTY) { return TRUE; }

// The record is both source and target: its values travel as an attribute list, and show_setup
// stores the result back into it. Without a window that happens with no dialog. The result is 0
// when stored, 100 when cancelled and -1 on failure.
SETUP_EXPORT int complete_info(dsn_info *record, SQLHWND window) {
  if (!record) return -1;
  try {
    const std::string list = record_attributes(*record);
    return show_setup(list.c_str(), 0, window, COMPLETION_NAME, record, 0);
  } catch (...) {
    return -1;
  }
}

// The final argument 1 makes show_setup treat its first argument as message text instead of
// attributes. It then returns 0 even if the text could only go to stderr.
SETUP_EXPORT int complete_error(void *, const char *message, SQLHWND window) {
  try {
    return show_setup(message, 0, window, COMPLETION_NAME, nullptr, 1);
  } catch (...) {
    return -1;
  }
}
