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
#include "settings/installer.h"

namespace {

// Fills a settings struct from a NUL-separated attribute list, takes what is left out from the
// odbc.ini section the list names, and writes the result back to odbc.ini or into a fixed-size
// record. Static tables tie keywords and ini keys to struct members, so reading and storing loop
// over the same rows; the record functions name their fields one by one instead. A record comes
// back in as an attribute list with the keywords the reader knows. Storing reports failures both
// in its result and through the installer's error queue.
constexpr size_t TEXT_MAX = DSN_INFO_TEXT - 1;  // longest text a field keeps
constexpr const char *ODBC_INI = "odbc.ini";

// A text cut to what a 4095-byte field holds, never inside a character.
std::string fitted(std::string_view v) {
  if (v.size() <= TEXT_MAX) return std::string(v);
  return std::string(v.substr(0, utf8_boundary(v.data(), v.size(), TEXT_MAX)));
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// The keys, in the order a section gets them. The first ones are written
// to every section, as the setup library always wrote them; the rest only
// when they are set or the section has them already.
const std::vector<setting_key> KEYS = {
    {"DRIVERCLASS", "DriverClass", {"dc"}, setting_kind::text, "", true, &dsn_info::driver_class, nullptr},
    {"UID", "User", {}, setting_kind::text, "", true, &dsn_info::user, nullptr},
    {"PWD", "Password", {}, setting_kind::text, "", true, &dsn_info::password, nullptr},
    {"CLASSPATH", "ClassPath", {"cp"}, setting_kind::text, "", true, &dsn_info::class_path, nullptr},
    {"URL", "URL", {}, setting_kind::text, "", true, &dsn_info::url, nullptr},
    {"STRIP_QUOTE", "Strip_Quote", {}, setting_kind::flag, "0", true, nullptr, &dsn_info::strip_quote},
    {"STRIP_ESCAPE", "Strip_Escape", {}, setting_kind::flag, "0", true, nullptr, &dsn_info::strip_escape},
    {"CLEAN_METADATA", "Clean_Metadata", {}, setting_kind::flag, "0", true, nullptr, &dsn_info::clean_metadata},
    {"REUSECL", "ReuseCL", {}, setting_kind::flag, "1", true, nullptr, &dsn_info::reusecl},
    {"BIGINT2CHAR", "BIGINT2CHAR", {}, setting_kind::flag, "0", true, nullptr, &dsn_info::bigint2char},
    {"SCHEMA", "With_Schema", {}, setting_kind::flag, "1", true, nullptr, &dsn_info::schema},
    {"SINGLESTMT", "Single_Statement", {}, setting_kind::flag, "0", true, nullptr, &dsn_info::singlestmt},
    {"ASYNCCANCEL", "Async_Cancel", {}, setting_kind::flag, "0", true, nullptr, &dsn_info::asynccancel},
    {"ENLISTINXA", "XA_ENLIST", {}, setting_kind::flag, "0", false, nullptr, nullptr},
    {"XACONNECT", "XA_CONNECTION_STRING", {}, setting_kind::text, "", false, nullptr, nullptr},
    {"FETCHSIZE", "FetchSize", {}, setting_kind::count, "", false, nullptr, nullptr},
    {"LONGSIZE", "LongSize", {}, setting_kind::count, "", false, nullptr, nullptr},
    {"TRACE", "Trace", {}, setting_kind::flag, "0", false, nullptr, nullptr},
    {"TRACEFILE", "TraceFile", {}, setting_kind::text, "", false, nullptr, nullptr},
};

size_t key_index(std::string_view keyword) {
  for (size_t i = 0; i < KEYS.size(); ++i)
    if (keyword.size() == strlen(KEYS[i].keyword) && strncasecmp(keyword.data(), KEYS[i].keyword, keyword.size()) == 0)
      return i;
  return KEYS.size();
}

// The entry of KEYS that attribute or section key `key` sets: one of the
// driver's spellings of its keyword, or (attributes only) an alias.
size_t index_of_key(std::string_view key, bool aliases) {
  if (const keyword_entry *k = find_driver_keyword(key)) {
    const size_t i = key_index(k->spellings.front());
    if (i < KEYS.size()) return i;
  }
  if (aliases)
    for (size_t i = 0; i < KEYS.size(); ++i)
      for (const char *a : KEYS[i].aliases)
        if (a && key.size() == strlen(a) && strncasecmp(key.data(), a, key.size()) == 0) return i;
  return KEYS.size();
}

bool same_word(std::string_view a, const char *b) {
  return a.size() == strlen(b) && strncasecmp(a.data(), b, a.size()) == 0;
}

// An option's value: the driver's switch words (1, yes, true, on; 0, no,
// false, off) or, for anything else, the number it begins with; only 1
// checks a box.
std::string switch_value(std::string_view text) {
  int v = 0;
  if (!read_switch(text, v)) {
    char digits[24] = {0};
    memcpy(digits, text.data(), std::min(text.size(), sizeof digits - 1));
    v = int(strtol(digits, nullptr, 10));
  }
  return v == 1 ? "1" : "0";
}

// A value as the settings keep it.
std::string kept_value(const setting_key &k, std::string_view value) {
  switch (k.kind) {
    case setting_kind::flag: return switch_value(value);
    case setting_kind::count: return trimmed(value);
    case setting_kind::text: break;
  }
  return fitted(value);
}

bool section_exists(const std::string &section) {
  // Without a key the installer lists the section's keys.
  char keys[256] = {0};
  // Only whether there is a key matters, so a list cut at 256 bytes is good enough. A section
  // without keys counts as absent.
  return SQLGetPrivateProfileString(section.c_str(), nullptr, "", keys, sizeof keys, ODBC_INI) > 0 &&
         keys[0] != '\0';
}

}  // namespace

std::vector<std::string_view> attribute_entries(const char *attrs) {
  std::vector<std::string_view> out;
  // Each step passes an entry and its NUL; an empty entry stops the loop, so "DSN=a", NUL,
  // "UID=b", NUL, NUL gives two entries. The views point into the caller's list, which must
  // outlive them.
  for (const char *p = attrs; p && *p; p += strlen(p) + 1) out.emplace_back(p);
  return out;
}

std::string trimmed(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && is_blank(text[b])) ++b;
  while (e > b && is_blank(text[e - 1])) --e;
  return std::string(text.substr(b, e - b));
}

const std::vector<setting_key> &setting_keys() { return KEYS; }

const setting_key *find_setting_key(std::string_view keyword) {
  const size_t i = key_index(keyword);
  return i < KEYS.size() ? &KEYS[i] : nullptr;
}

dsn_settings::dsn_settings() : values(KEYS.size()), ini_spellings(KEYS.size()), ini_texts(KEYS.size()) {
  for (size_t i = 0; i < KEYS.size(); ++i) values[i] = KEYS[i].fallback;
}

const std::string &dsn_settings::value(std::string_view keyword) const {
  static const std::string none;
  const size_t i = key_index(keyword);
  return i < values.size() ? values[i] : none;
}

void dsn_settings::set(std::string_view keyword, std::string value) {
  const size_t i = key_index(keyword);
  if (i < values.size()) values[i] = std::move(value);
}

bool read_settings(const char *attrs, dsn_settings &out) {
  out = dsn_settings{};
  std::vector<bool> given(KEYS.size(), false);
  for (std::string_view entry : attribute_entries(attrs)) {
    const size_t eq = entry.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string key = trimmed(entry.substr(0, eq));
    std::string_view value = entry.substr(eq + 1);
    if (same_word(key, "dsn")) {
      if (!value.empty() && value.back() == ';') value.remove_suffix(1);
      std::string name = fitted(value);
      if (!name.empty() && !SQLValidDSN(name.c_str())) {
        SQLPostInstallerError(ODBC_ERROR_GENERAL_ERR, "Invalid DSN Supplied");
        return false;
      }
      out.name = name;
    } else if (same_word(key, "Description") || same_word(key, "desc")) {
      out.description = fitted(value);
    } else if (const size_t i = index_of_key(key, true); i < KEYS.size()) {
      out.values[i] = kept_value(KEYS[i], value);
      given[i] = true;
    } else if (!key.empty() && !same_word(key, "Driver")) {
      // Any other key=value is kept for the section (the driver manager's
      // Driver excepted: the installer writes that one).
      out.other.emplace_back(key, fitted(trimmed(value)));
    }
  }
  if (out.name.empty()) return true;
  // The section as the driver reads it: the first spelling with a value
  // gives it; an empty one gives nothing, but is where the value goes back.
  bool described = !out.description.empty();
  std::vector<bool> found(KEYS.size(), false);
  for (const auto &[key, value] : odbc_ini_section(out.name.c_str(), TEXT_MAX + 1)) {
    if (!described && same_word(key, "Description")) {
      out.description = value;
      described = true;
      continue;
    }
    const size_t i = index_of_key(key, false);
    if (i == KEYS.size() || found[i]) continue;
    if (out.ini_spellings[i].empty()) out.ini_spellings[i] = key;
    if (value.empty()) continue;
    out.ini_spellings[i] = key;
    out.ini_texts[i] = value;
    if (!given[i]) out.values[i] = kept_value(KEYS[i], value);
    found[i] = true;
  }
  return true;
}

std::string invalid_count(const dsn_settings &s) {
  for (size_t i = 0; i < KEYS.size(); ++i) {
    int rows = 0;
    if (KEYS[i].kind == setting_kind::count && !read_row_count(s.values[i], rows))
      return std::string("The value of ") + KEYS[i].keyword + " must be a whole number of rows, 0 or more (given: '" +
             s.values[i] + "')";
  }
  return {};
}

std::vector<installer_error> queued_installer_errors() {
  std::vector<installer_error> out;
  // The installer numbers its errors from 1 and keeps at most eight; the first call that returns
  // no error ends the loop.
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
  // show (JDBC properties, an old WCHARDEFAULTC) stay and a failed write leaves the
  // previous values; a new one is created by the installer first.
  if (existed) {
    if (!SQLWritePrivateProfileString(name.c_str(), "Driver", driver, ODBC_INI)) return fail(false);
  } else if (!SQLWriteDSNToIni(name.c_str(), driver)) {
    return fail(false);
  }
  if (!SQLWritePrivateProfileString(name.c_str(), "Description", trimmed(s.description).c_str(), ODBC_INI))
    return fail(!existed);
  // A key of the section being saved whose value did not change stays as
  // its user wrote it.
  const bool same_section = existed && (old_name.empty() || strcasecmp(old_name.c_str(), name.c_str()) == 0);
  for (size_t i = 0; i < KEYS.size(); ++i) {
    const setting_key &k = KEYS[i];
    const std::string &spelling = i < s.ini_spellings.size() ? s.ini_spellings[i] : std::string();
    const std::string value = k.kind == setting_kind::flag ? switch_value(s.values[i]) : trimmed(s.values[i]);
    if (!k.always_written && spelling.empty() && value == k.fallback) continue;
    if (same_section && !spelling.empty() && i < s.ini_texts.size() && !s.ini_texts[i].empty() &&
        kept_value(k, s.ini_texts[i]) == value)
      continue;
    if (!SQLWritePrivateProfileString(name.c_str(), spelling.empty() ? k.ini_key : spelling.c_str(), value.c_str(),
                                      ODBC_INI))
      return fail(!existed);
  }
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
  for (size_t i = 0; i < KEYS.size(); ++i) {
    const setting_key &k = KEYS[i];
    if (k.record_text) {
      std::string v = fitted(trimmed(s.values[i]));
      memcpy(record.*k.record_text, v.c_str(), v.size() + 1);
    } else if (k.record_flag) {
      record.*k.record_flag = s.values[i] == "1";
    }
  }
}

std::string record_attributes(const dsn_info &record) {
  std::string list;
  auto add = [&list](const char *key, std::string_view value) {
    list += key;
    list += '=';
    list += value;
    list += '\0';
  };
  // A record's texts need not be terminated: read at most the field's size.
  auto text = [](const char *field) { return std::string_view(field, strnlen(field, DSN_INFO_TEXT)); };
  if (record.dsn[0]) add("DSN", text(record.dsn));
  for (const setting_key &k : KEYS) {
    if (k.record_text && (record.*k.record_text)[0]) add(k.keyword, text(record.*k.record_text));
    if (k.record_flag) add(k.keyword, std::to_string(record.*k.record_flag));
  }
  list += '\0';
  return list;
}

std::string without_secret(std::string text, const std::string &secret) {
  // An empty secret would be found at every position and fill the text with asterisks.
  if (secret.empty()) return text;
  // The search resumes behind the eight asterisks just inserted. With the secret "*" it would
  // otherwise find its own mask again and never end. For "abc" in "x=abc,abc", the first hit is at
  // 2, the next search starts at 10 and finds 11.
  for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 8))
    text.replace(at, secret.size(), "********");
  return text;
}
