// Reading and storing one data source's settings without any display.
#include "dsn_settings.h"

#include <odbcinst.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <utility>

#include "base/text.h"
#include "connection/connect_string.h"

namespace {

constexpr size_t TEXT_MAX = DSN_INFO_TEXT - 1;  // longest text a field keeps
constexpr const char *ODBC_INI = "odbc.ini";

// A text cut to what a 4095-byte field holds, never inside a character.
std::string fitted(std::string_view v) {
  if (v.size() <= TEXT_MAX) return std::string(v);
  return std::string(v.substr(0, utf8_boundary(v.data(), v.size(), TEXT_MAX)));
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// What an attribute keyword sets.
enum class target { name, description, user, password, driver_class, class_path, url, option };

struct keyword {
  const char *word;
  target what;
  int dsn_settings::*option;
};

// Compared in this order; the first keyword followed by "=" wins.
const keyword KEYWORDS[] = {
    {"dsn", target::name, nullptr},
    {"Description", target::description, nullptr},
    {"desc", target::description, nullptr},
    {"uid", target::user, nullptr},
    {"user", target::user, nullptr},
    {"pwd", target::password, nullptr},
    {"password", target::password, nullptr},
    {"dc", target::driver_class, nullptr},
    {"driverclass", target::driver_class, nullptr},
    {"classpath", target::class_path, nullptr},
    {"cp", target::class_path, nullptr},
    {"url", target::url, nullptr},
    {"strip_quote", target::option, &dsn_settings::strip_quote},
    {"strip_escape", target::option, &dsn_settings::strip_escape},
    {"clean_metadata", target::option, &dsn_settings::clean_metadata},
    {"reusecl", target::option, &dsn_settings::reusecl},
    {"BIGINT2CHAR", target::option, &dsn_settings::bigint2char},
    {"schema", target::option, &dsn_settings::with_schema},
    {"with_schema", target::option, &dsn_settings::with_schema},
    {"singlestmt", target::option, &dsn_settings::single_stmt},
    {"single_statement", target::option, &dsn_settings::single_stmt},
    {"asynccancel", target::option, &dsn_settings::async_cancel},
    {"async_cancel", target::option, &dsn_settings::async_cancel},
    {"WCHARDEFAULTC", target::option, &dsn_settings::wchar_default},
};

std::string *text_field(dsn_settings &s, target t) {
  switch (t) {
    case target::description: return &s.description;
    case target::user: return &s.user;
    case target::password: return &s.password;
    case target::driver_class: return &s.driver_class;
    case target::class_path: return &s.class_path;
    case target::url: return &s.url;
    default: return nullptr;
  }
}

// The odbc.ini keys, in the order they are written.
struct ini_text {
  const char *key;
  std::string dsn_settings::*field;
};
const ini_text INI_TEXTS[] = {
    {"Description", &dsn_settings::description}, {"DriverClass", &dsn_settings::driver_class},
    {"User", &dsn_settings::user},               {"Password", &dsn_settings::password},
    {"ClassPath", &dsn_settings::class_path},    {"URL", &dsn_settings::url},
};
struct ini_option {
  const char *key;
  int dsn_settings::*field;
  const char *fallback;  // read when odbc.ini has no value
};
const ini_option INI_OPTIONS[] = {
    {"Strip_Quote", &dsn_settings::strip_quote, ""},
    {"Strip_Escape", &dsn_settings::strip_escape, ""},
    {"Clean_Metadata", &dsn_settings::clean_metadata, ""},
    {"ReuseCL", &dsn_settings::reusecl, "1"},
    {"BIGINT2CHAR", &dsn_settings::bigint2char, ""},
    {"wchardefaultc", &dsn_settings::wchar_default, "0"},
    {"With_Schema", &dsn_settings::with_schema, "1"},
    {"Single_Statement", &dsn_settings::single_stmt, ""},
    {"Async_Cancel", &dsn_settings::async_cancel, ""},
};

// An option's value: the driver's switch words (1, yes, true, on; 0, no,
// false, off) or, for anything else, the number it begins with (only 1
// checks a box).
int decimal(const char *text) {
  int v = 0;
  if (read_switch(text, v)) return v;
  return int(strtol(text, nullptr, 10));
}

std::string ini_value(const std::string &section, const char *key, const char *fallback, int size) {
  std::vector<char> buf(size_t(size) + 1, '\0');
  SQLGetPrivateProfileString(section.c_str(), key, fallback, buf.data(), size, ODBC_INI);
  buf[size_t(size)] = '\0';
  return buf.data();
}

bool section_exists(const std::string &section) {
  // Without a key the installer lists the section's keys.
  char keys[256] = {0};
  return SQLGetPrivateProfileString(section.c_str(), nullptr, "", keys, sizeof keys, ODBC_INI) > 0 &&
         keys[0] != '\0';
}

}  // namespace

std::vector<std::string_view> attribute_entries(const char *attrs) {
  std::vector<std::string_view> out;
  for (const char *p = attrs; p && *p; p += strlen(p) + 1) out.emplace_back(p);
  return out;
}

std::string trimmed(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && is_blank(text[b])) ++b;
  while (e > b && is_blank(text[e - 1])) --e;
  return std::string(text.substr(b, e - b));
}

bool read_settings(const char *attrs, dsn_settings &out) {
  out = dsn_settings{};
  bool given[sizeof KEYWORDS / sizeof KEYWORDS[0]] = {};
  for (std::string_view entry : attribute_entries(attrs)) {
    bool known = false;
    for (size_t k = 0; k < sizeof KEYWORDS / sizeof KEYWORDS[0]; ++k) {
      const keyword &kw = KEYWORDS[k];
      const size_t len = strlen(kw.word);
      if (entry.size() <= len || entry[len] != '=' || strncasecmp(entry.data(), kw.word, len) != 0)
        continue;
      std::string_view value = entry.substr(len + 1);
      known = true;
      if (kw.what == target::name) {
        if (!value.empty() && value.back() == ';') value.remove_suffix(1);
        std::string name = fitted(value);
        if (!name.empty() && !SQLValidDSN(name.c_str())) {
          SQLPostInstallerError(ODBC_ERROR_GENERAL_ERR, "Invalid DSN Supplied");
          return false;
        }
        out.name = name;
      } else if (kw.what == target::option) {
        char digits[24] = {0};
        memcpy(digits, value.data(), std::min(value.size(), sizeof digits - 1));
        out.*kw.option = decimal(digits);
        given[k] = true;
      } else {
        *text_field(out, kw.what) = fitted(value);
      }
      break;
    }
    // Any other key=value is kept for the section (the driver manager's
    // Driver excepted: the installer writes that one).
    const size_t eq = entry.find('=');
    if (!known && eq != std::string_view::npos) {
      const std::string key = trimmed(entry.substr(0, eq));
      if (!key.empty() && strcasecmp(key.c_str(), "Driver") != 0)
        out.other.emplace_back(key, fitted(trimmed(entry.substr(eq + 1))));
    }
  }
  if (out.name.empty()) return true;
  for (const ini_text &t : INI_TEXTS)
    if ((out.*t.field).empty()) out.*t.field = ini_value(out.name, t.key, "", int(TEXT_MAX));
  for (const ini_option &o : INI_OPTIONS) {
    bool was_given = false;
    for (size_t k = 0; k < sizeof KEYWORDS / sizeof KEYWORDS[0]; ++k)
      if (given[k] && KEYWORDS[k].option == o.field) was_given = true;
    if (!was_given) out.*o.field = decimal(ini_value(out.name, o.key, o.fallback, 20).c_str());
  }
  return true;
}

std::vector<installer_error> queued_installer_errors() {
  std::vector<installer_error> out;
  for (WORD i = 1; i <= 8; ++i) {
    DWORD code = 0;
    char text[512] = {0};
    WORD len = 0;
    RETCODE rc = SQLInstallerError(i, &code, text, sizeof text, &len);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) break;
    out.push_back({int(code), text});
  }
  return out;
}

void post_installer_errors(const std::vector<installer_error> &errors) {
  for (const installer_error &e : errors) SQLPostInstallerError(DWORD(e.code), e.text.c_str());
}

store_result store_in_odbc_ini(const dsn_settings &s, const std::string &old_name, const char *driver) {
  store_result r;
  const std::string name = trimmed(s.name);
  if (name.empty() || !SQLValidDSN(name.c_str())) {
    r.message = "Sorry, this is not a valid DSN";
    SQLPostInstallerError(ODBC_ERROR_INVALID_DSN, r.message.c_str());
    return r;
  }
  const bool existed = section_exists(name);
  // A failure: keep the installer's errors (or post one of ours) and take
  // back a section this call created.
  auto fail = [&](bool created) {
    std::vector<installer_error> errors = queued_installer_errors();
    if (errors.empty()) {
      char text[600];
      snprintf(text, sizeof text, "Failed to write the data source %.500s to odbc.ini", name.c_str());
      errors.push_back({ODBC_ERROR_REQUEST_FAILED, text});
    }
    if (created) SQLRemoveDSNFromIni(name.c_str());
    if (created || queued_installer_errors().empty()) post_installer_errors(errors);
    r.message = errors.front().text.empty() ? "Failed to write odbc.ini" : errors.front().text;
    return r;
  };
  // An existing section is updated key by key, so keys this dialog does not
  // show (XA_ENLIST, XA_CONNECTION_STRING) stay and a failed write leaves the
  // previous values; a new one is created by the installer first.
  if (existed) {
    if (!SQLWritePrivateProfileString(name.c_str(), "Driver", driver, ODBC_INI)) return fail(false);
  } else if (!SQLWriteDSNToIni(name.c_str(), driver)) {
    return fail(false);
  }
  for (const ini_text &t : INI_TEXTS)
    if (!SQLWritePrivateProfileString(name.c_str(), t.key, trimmed(s.*t.field).c_str(), ODBC_INI))
      return fail(!existed);
  for (const ini_option &o : INI_OPTIONS)
    if (!SQLWritePrivateProfileString(name.c_str(), o.key, s.*o.field == 1 ? "1" : "0", ODBC_INI))
      return fail(!existed);
  for (const auto &[key, value] : s.other)
    if (!SQLWritePrivateProfileString(name.c_str(), key.c_str(), value.c_str(), ODBC_INI))
      return fail(!existed);
  // Only now, and only for a new name, does the old section go. Section
  // names compare without case, as the installer finds them.
  if (!old_name.empty() && strcasecmp(old_name.c_str(), name.c_str()) != 0 &&
      !SQLRemoveDSNFromIni(old_name.c_str())) {
    std::vector<installer_error> errors = queued_installer_errors();
    char text[1200];
    snprintf(text, sizeof text, "The data source was saved as %.500s, but its old section %.500s could not be removed",
             name.c_str(), old_name.c_str());
    errors.push_back({ODBC_ERROR_REQUEST_FAILED, text});
    if (queued_installer_errors().empty()) post_installer_errors(errors);
    else SQLPostInstallerError(ODBC_ERROR_REQUEST_FAILED, text);
    r.message = text;
    return r;
  }
  r.ok = true;
  return r;
}

void store_in_record(const dsn_settings &s, dsn_info &record) {
  auto put = [](char *field, const std::string &value) {
    std::string v = fitted(trimmed(value));
    memcpy(field, v.c_str(), v.size() + 1);
  };
  put(record.user, s.user);
  put(record.password, s.password);
  put(record.driver_class, s.driver_class);
  put(record.class_path, s.class_path);
  put(record.url, s.url);
  record.strip_quote = s.strip_quote == 1;
  record.strip_escape = s.strip_escape == 1;
  record.clean_metadata = s.clean_metadata == 1;
  record.reusecl = s.reusecl == 1;
  record.bigint2char = s.bigint2char == 1;
  record.schema = s.with_schema == 1;
  record.singlestmt = s.single_stmt == 1;
  record.asynccancel = s.async_cancel == 1;
  record.wchardefaultc = s.wchar_default == 1;
}

std::string record_attributes(const dsn_info &record) {
  std::string list;
  auto add = [&list](const char *key, std::string_view value) {
    list += key;
    list += value;
    list += '\0';
  };
  // A record's texts need not be terminated: read at most the field's size.
  auto text = [](const char *field) { return std::string_view(field, strnlen(field, DSN_INFO_TEXT)); };
  const std::pair<const char *, const char *> texts[] = {
      {"DSN=", record.dsn},       {"UID=", record.user},       {"PWD=", record.password},
      {"DRIVERCLASS=", record.driver_class}, {"CLASSPATH=", record.class_path}, {"URL=", record.url},
  };
  for (const auto &[key, field] : texts)
    if (field[0]) add(key, text(field));
  const std::pair<const char *, int32_t> options[] = {
      {"STRIP_QUOTE=", record.strip_quote}, {"STRIP_ESCAPE=", record.strip_escape},
      {"CLEAN_METADATA=", record.clean_metadata}, {"REUSECL=", record.reusecl},
      {"BIGINT2CHAR=", record.bigint2char}, {"SCHEMA=", record.schema},
      {"SINGLESTMT=", record.singlestmt}, {"ASYNCCANCEL=", record.asynccancel},
      {"WCHARDEFAULTC=", record.wchardefaultc},
  };
  for (const auto &[key, value] : options) add(key, std::to_string(value));
  list += '\0';
  return list;
}

std::string without_secret(std::string text, const std::string &secret) {
  if (secret.empty()) return text;
  for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 8))
    text.replace(at, secret.size(), "********");
  return text;
}
