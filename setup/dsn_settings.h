// One data source's settings as the setup library reads and stores them:
// from an installer attribute list and odbc.ini, into odbc.ini or into a
// caller's dsn_info record. Nothing here needs a display.
#pragma once

#include "dsn_info.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// How a setting is shown and stored.
enum class setting_kind {
  text,   // a text field
  flag,   // a check box; stored as 1 or 0
  count,  // a short text field for a whole number of rows; empty: the driver's default
};

// One key of a data source that the driver reads (setting_keys() holds them
// all, in the order they are written to odbc.ini). The keys a value is
// taken under are the driver's spellings of `keyword` and `aliases`.
struct setting_key {
  const char *keyword;     // the driver's keyword, as its connection strings spell it
  const char *ini_key;     // the spelling a section the setup library writes gets
  const char *aliases[2];  // attribute spellings the setup library takes besides the driver's
  setting_kind kind;
  const char *fallback;    // shown when neither the attributes nor the section give a value
  bool always_written;     // written to every section; the others only when set or present
  char (dsn_info::*record_text)[DSN_INFO_TEXT];  // its field of a dsn_info record, if any
  int32_t dsn_info::*record_flag;
};
const std::vector<setting_key> &setting_keys();
// The entry of setting_keys() for the driver's keyword `keyword`; null for none.
const setting_key *find_setting_key(std::string_view keyword);

struct dsn_settings {
  std::string name;  // the data source name (section of odbc.ini)
  std::string description;
  // One value per entry of setting_keys(), in its order: texts as given,
  // switches "1" or "0", counts as given.
  std::vector<std::string> values;
  // The key of the data source's section each value was read from ("" when
  // it had none), so that storing writes it back under the same spelling.
  std::vector<std::string> ini_spellings;
  // The text each value had there, for keeping a key its user wrote ("on",
  // "yes") as written while its value stays.
  std::vector<std::string> ini_texts;
  // Attributes that are no setting of the driver (a JDBC property such as
  // ApplicationName), as given: stored in the section beside the settings,
  // since the driver passes them on from there.
  std::vector<std::pair<std::string, std::string>> other;

  dsn_settings();
  const std::string &value(std::string_view keyword) const;  // "" for an unknown keyword
  void set(std::string_view keyword, std::string value);
  bool flag(std::string_view keyword) const { return value(keyword) == "1"; }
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

// Reads the settings from an attribute list (any spelling the driver takes,
// case ignored) and, when the list names a data source, fills what the list
// left out from its odbc.ini section as the driver reads it (the first
// spelling with a value wins). false when the "DSN=" value is not a valid
// data source name (installer error 1 "Invalid DSN Supplied" posted).
bool read_settings(const char *attrs, dsn_settings &out);

// "" when every count is a whole number of rows the driver takes (or
// empty), else the message naming the first that is not.
std::string invalid_count(const dsn_settings &s);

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

// Copies the settings a dsn_info record holds into a caller's record (texts
// trimmed and cut to fit); the name and the description are not copied.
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
