// One data source's settings as the setup library reads and stores them:
// from an installer attribute list and odbc.ini, into odbc.ini or into a
// caller's dsn_info record. Nothing here needs a display.
#pragma once

#include "dsn_info.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct dsn_settings {
  std::string name;  // the data source name (section of odbc.ini)
  std::string description, user, password, driver_class, class_path, url;
  int strip_quote = 0, strip_escape = 0, clean_metadata = 0, reusecl = 1, bigint2char = 0,
      wchar_default = 0, with_schema = 1, single_stmt = 0, async_cancel = 0;
  // Attributes the dialog has no field for (FetchSize, XA_ENLIST, a JDBC
  // property such as ApplicationName), as given: stored in the section
  // beside the dialog's keys, since the driver reads them from there.
  std::vector<std::pair<std::string, std::string>> other;
};

// The driver's name in odbcinst.ini, used in record mode and by Test.
inline constexpr const char *STVN_DRIVER_NAME = "Tindrel Stelvane";
// The caption and driver name complete_info and complete_error use.
inline constexpr const char *COMPLETION_NAME = "Tindrel Corvelle";

// The entries of a NUL-separated attribute list ended by an empty entry;
// a null list has none.
std::vector<std::string_view> attribute_entries(const char *attrs);

// Text without leading and trailing white space.
std::string trimmed(std::string_view text);

// Reads the settings from an attribute list (keywords as the dialog knows
// them, case ignored) and, when the list names a data source, fills what the
// list left out from its odbc.ini section. false when the "DSN=" value is not
// a valid data source name (installer error 1 "Invalid DSN Supplied" posted).
bool read_settings(const char *attrs, dsn_settings &out);

// The outcome of storing settings.
struct store_result {
  bool ok = false;
  std::string message;  // for the user when !ok (never holds the password)
};

// Writes the settings to odbc.ini under s.name (trimmed) for the driver
// `driver`: the new section first, every key checked, and only then, when the
// name changed, removes the section `old_name`. On failure the installer's
// errors stay queued (an error of our own is posted when it queued none) and
// every section that existed before is left as it was.
store_result store_in_odbc_ini(const dsn_settings &s, const std::string &old_name, const char *driver);

// Copies the settings into a caller's record (texts trimmed and cut to fit);
// the name and the description are not copied.
void store_in_record(const dsn_settings &s, dsn_info &record);

// The attribute list complete_info hands to the dialog, sized to its contents.
std::string record_attributes(const dsn_info &record);

// The installer error queue: the errors queued now (code, text).
struct installer_error {
  int code;
  std::string text;
};
std::vector<installer_error> queued_installer_errors();
void post_installer_errors(const std::vector<installer_error> &errors);

// A text with every occurrence of `secret` replaced, so that a password never
// reaches a message box.
std::string without_secret(std::string text, const std::string &secret);
