/*
 * Turns a connection string and a data source's settings into one connect_options, and turns that
 * back into a completed string. Pairs of the string go through store_pair, those of the odbc.ini
 * section through merge_odbc_ini, and both look their key up in KEYWORDS and store known ones with
 * store_value; unknown keys become JDBC properties. The bits in from_string and from_ini record
 * who gave a value: the merge uses them for precedence, the completed string to decide what to
 * show. The order matters: parse, then merge, then apply_connect_defaults, since the merge takes a
 * number other than -1 as already given.
 */
#include "connection/connect_string.h"

#include "base/text.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <utility>

namespace {

// Selects how store_value reads a value and which member pointer of the keyword it uses: `text`
// for K_TEXT, K_FILEDSN and K_DRIVER, `number` for K_BOOL and K_COUNT, neither for K_IGNORED.
enum kind { K_TEXT, K_BOOL, K_COUNT, K_FILEDSN, K_DRIVER, K_IGNORED };

// Where a keyword is taken: a data source's odbc.ini section holds no DSN,
// FILEDSN or DRIVER of the driver's own.
enum place { BOTH, STRING_ONLY };

// One row of the table. Unused entries of `names` are null, so loops over them test each name
// first. `text` and `number` point to members of connect_options; at most one of them is set.
struct keyword {
  const char *names[3];  // every spelling, compared without regard to case
  unsigned bit;
  kind k;
  place where;
  std::string connect_options::*text;
  int connect_options::*number;
};

// Spellings in one row share one bit, which makes them the same key: "USER=a;UID=b" keeps a. A new
// keyword needs a bit of its own and a member pointer that suits its kind, because store_value
// follows that pointer without testing it.
constexpr keyword KEYWORDS[] = {
    {{"DSN"}, CS_DSN, K_TEXT, STRING_ONLY, &connect_options::dsn, nullptr},
    {{"UID", "USER"}, CS_UID, K_TEXT, BOTH, &connect_options::user, nullptr},
    {{"PWD", "PASSWORD"}, CS_PWD, K_TEXT, BOTH, &connect_options::password, nullptr},
    {{"CLASSPATH"}, CS_CLASSPATH, K_TEXT, BOTH, &connect_options::class_path, nullptr},
    {{"DRIVERCLASS"}, CS_DRIVERCLASS, K_TEXT, BOTH, &connect_options::driver_class, nullptr},
    {{"URL"}, CS_URL, K_TEXT, BOTH, &connect_options::url, nullptr},
    {{"STRIP_QUOTE"}, CS_STRIP_QUOTE, K_BOOL, BOTH, nullptr, &connect_options::strip_quote},
    {{"STRIP_ESCAPE"}, CS_STRIP_ESCAPE, K_BOOL, BOTH, nullptr, &connect_options::strip_escape},
    {{"CLEAN_METADATA"}, CS_CLEAN_METADATA, K_BOOL, BOTH, nullptr, &connect_options::clean_metadata},
    {{"REUSECL"}, CS_REUSECL, K_BOOL, BOTH, nullptr, &connect_options::reusecl},
    {{"BIGINT2CHAR"}, CS_BIGINT2CHAR, K_BOOL, BOTH, nullptr, &connect_options::bigint2char},
    {{"SCHEMA", "WITH_SCHEMA"}, CS_SCHEMA, K_BOOL, BOTH, nullptr, &connect_options::with_schema},
    {{"SINGLESTMT", "SINGLE_STATEMENT"}, CS_SINGLESTMT, K_BOOL, BOTH, nullptr, &connect_options::single_stmt},
    {{"ASYNCCANCEL", "ASYNC_CANCEL"}, CS_ASYNCCANCEL, K_BOOL, BOTH, nullptr, &connect_options::async_cancel},
    {{"ENLISTINXA", "XA_ENLIST"}, CS_ENLISTINXA, K_BOOL, BOTH, nullptr, &connect_options::enlist_in_xa},
    {{"XACONNECT", "XA_CONNECTION_STRING"}, CS_XACONNECT, K_TEXT, BOTH, &connect_options::xa_connect, nullptr},
    {{"FETCHSIZE"}, CS_FETCHSIZE, K_COUNT, BOTH, nullptr, &connect_options::fetch_size},
    {{"LONGSIZE", "MAX_LONG_SIZE"}, CS_LONGSIZE, K_COUNT, BOTH, nullptr, &connect_options::long_size},
    {{"TRACE"}, CS_TRACE, K_BOOL, BOTH, nullptr, &connect_options::trace},
    {{"TRACEFILE", "TRACE_FILE"}, CS_TRACEFILE, K_TEXT, BOTH, &connect_options::trace_file, nullptr},
    {{"FILEDSN"}, CS_FILEDSN, K_FILEDSN, STRING_ONLY, &connect_options::file_dsn, nullptr},
    {{"DRIVER"}, CS_DRIVER, K_DRIVER, STRING_ONLY, &connect_options::driver, nullptr},
    // Written into completed strings by the driver itself; no JDBC property.
    {{"DUMMYDSN"}, CS_DUMMYDSN, K_IGNORED, STRING_ONLY, nullptr, nullptr},
};

// Keys of a data source's section that are not JDBC properties: the driver
// manager's own, the XA open's (xa_open.cpp) and the setup dialog's. (Trace
// and TraceFile are the driver's own keywords.)
constexpr const char *NOT_PROPERTIES[] = {
    "Driver",      "Description", "Setup",
    "TraceLibrary", "CPTimeout",  "CPReuse",     "Threading",     "DontDLClose",
    "UsageCount",  "FileUsage",   "DisableGetFunctions", "UnicodeType", "ServerName",
    "xaclass",     "xidclass",    "wchardefaultc",
};

// The sizes are compared first because views need not end in a NUL and strncasecmp alone would
// accept a mere prefix of the longer key.
bool same_key(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The key is not trimmed, so " UID" with a leading blank matches no row and ends up as a JDBC
// property. The pointer returned is into the constant table and stays valid.
const keyword *find_keyword(std::string_view key) {
  for (const keyword &k : KEYWORDS)
    for (const char *name : k.names)
      if (name && same_key(key, name)) return &k;
  return nullptr;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Shortens the view only; the result still points into the caller's text and must not outlive it.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// A count that cannot be read is remembered (the first one only) and the
// option is left at 0.
void store_count(std::string_view name, std::string_view value, int &field, connect_options &o) {
  if (read_row_count(value, field)) return;
  // read_row_count leaves the field alone when it fails, so the 0 has to be set here.
  field = 0;
  // Later bad values do not replace the message. The quoted value is cut to 64 bytes, one less
  // than the size passed.
  if (o.bad_value.empty())
    o.bad_value = "The value of " + std::string(name) + " must be a whole number of rows, 0 or more, "
                  "at most " + std::to_string(INT_MAX) + " (given: '" + cut_to_field(value, 65) + "')";
}

// A switch that cannot be read is remembered as a count is; the option
// keeps its default.
void store_bool(std::string_view name, std::string_view value, int &field, connect_options &o) {
  // On failure the field stays at -1, which apply_connect_defaults later turns into the option's
  // default. An empty text fails too, whereas an empty count is read as 0.
  if (read_switch(value, field)) return;
  if (o.bad_value.empty())
    o.bad_value = "The value of " + std::string(name) + " must be one of 1, 0, yes, no, true, false, "
                  "on, off (given: '" + cut_to_field(value, 65) + "')";
}

// Stores one value of a keyword; `from_ini`: it comes from the data
// source's section (CLASSPATH is decoded only in a connection string).
void store_value(const keyword &k, std::string_view key, std::string_view value, connect_options &o,
                 bool from_ini) {
  switch (k.k) {
    case K_TEXT: {
      std::string &field = o.*(k.text);
      // A value from the string is kept whole so that oversize_value can report it. One from the
      // section is cut to what the field holds, and so passes that check.
      field = from_ini ? cut_to_field(value, DBC_TEXT) : std::string(value);
      if (k.bit == CS_CLASSPATH && !from_ini) decode_special(field.data(), static_cast<int>(field.size()));
      break;
    }
    case K_BOOL: store_bool(key, value, o.*(k.number), o); break;
    case K_COUNT: store_count(key, value, o.*(k.number), o); break;
    case K_FILEDSN:
      o.file_dsn = value;
      // Remembered apart from the text, so that a FILEDSN given with an empty value still appears
      // in the completed string.
      o.file_dsn_given = true;
      break;
    case K_DRIVER: o.driver = value; break;
    case K_IGNORED: break;
  }
}

// The first occurrence of a key is the one taken; later ones are dropped.
void store_pair(std::string_view key, std::string_view value, connect_options &o) {
  const keyword *k = find_keyword(key);
  if (!k) {
    // A linear search that ignores case keeps the names in `extras` unique;
    // completed_connect_string relies on this when it writes them in another order.
    for (const auto &extra : o.extras)
      if (same_key(extra.first, key)) return;
    o.extras.emplace_back(std::string(key), std::string(value));
    return;
  }
  if (o.from_string & k->bit) return;
  // Set before the value is read, so an empty or unreadable value also counts as given and a later
  // spelling in the string cannot replace it.
  o.from_string |= k->bit;
  store_value(*k, key, value, o, false);
}

// The value of a braced pair: `text` from just after its "{". Sets `end` to
// the offset after the closing "}"; false when there is none.
bool read_braced(std::string_view text, size_t from, std::string &value, size_t &end) {
  // The text "a}}b}" gives the value "a}b": the first brace is followed by another and stands for
  // itself, the last one stands alone and closes.
  value.clear();
  for (size_t i = from; i < text.size(); ++i) {
    if (text[i] != '}') {
      value += text[i];
    } else if (i + 1 < text.size() && text[i + 1] == '}') {
      value += '}';
      // Steps over the second brace of the pair, which would otherwise be taken as the closing
      // one.
      ++i;
    } else {
      // Parsing resumes right behind the brace; what stands there up to the next ";" or "=" is
      // treated as the start of a new pair.
      end = i + 1;
      return true;
    }
  }
  return false;
}

// The length is bounded by the field's size, so a field without a NUL is not read past its end.
std::string field_text(const char *field, size_t size) { return std::string(field, strnlen(field, size)); }

}  // namespace

// `out` is written only on a match. store_bool depends on this to keep the option's earlier value
// when the text is no switch.
bool read_switch(std::string_view text, int &out) {
  text = trimmed(text);
  static const char *const on[] = {"1", "yes", "true", "on"};
  static const char *const off[] = {"0", "no", "false", "off"};
  for (const char *w : on)
    if (same_key(text, w)) return out = 1, true;
  for (const char *w : off)
    if (same_key(text, w)) return out = 0, true;
  return false;
}

bool read_row_count(std::string_view text, int &out) {
  text = trimmed(text);
  // Wider than int so that the limit can be tested after each digit without overflow: "2147483648"
  // reaches 214748364 after nine digits, and the tenth makes it one more than INT_MAX, which is
  // refused.
  long long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
    if (v > INT_MAX) return false;
  }
  out = static_cast<int>(v);
  return true;
}

// Works in place and keeps the length. It is no URL decoding: "a%20b" becomes "a 20b".
void decode_special(char *text, int length) {
  if (!text) return;
  for (int i = 0; i < length && text[i]; ++i)
    if (text[i] == '%') text[i] = ' ';
}

std::string cut_to_field(std::string_view text, size_t size) {
  // Without this test `size` - 1 would wrap round to the largest size_t and nothing would be cut.
  if (size == 0) return {};
  return std::string(text.substr(0, utf8_boundary(text.data(), text.size(), size - 1)));
}

// Changes the caller's view: parse_connect_string goes on with the shortened text, so padding
// never becomes part of the last value.
size_t embedded_nul(std::string_view &text) {
  while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
  return text.find('\0');
}

std::string parse_connect_string(std::string_view text, connect_options &o) {
  if (size_t nul = embedded_nul(text); nul != std::string_view::npos)
    return "The connection string holds a NUL character at byte " + std::to_string(nul) +
           ", inside its given length of " + std::to_string(text.size()) + " bytes";
  size_t pos = 0;
  // Declared outside the loop because `value` may be a view of it; store_pair copies the text
  // before the next braced value overwrites it.
  std::string braced;
  // Each turn moves `pos` forward or leaves the loop. For "UID=a;PWD={x;}}y};URL=j" the first
  // value ends at the ";" at offset 5, the braced one reads as "x;}y" and leaves `pos` at 17, and
  // the last runs to the end of the text.
  while (pos < text.size()) {
    if (text[pos] == ';') {  // an empty pair
      ++pos;
      continue;
    }
    const size_t eq = text.find_first_of("=;", pos);
    if (eq == std::string_view::npos) break;  // a last pair without '=': dropped
    if (text[eq] == ';') {                    // a pair without '=': skipped
      pos = eq + 1;
      continue;
    }
    const std::string_view key = text.substr(pos, eq - pos);
    const size_t start = eq + 1;
    // Differs from "KEY=;", which stores an empty value and marks the key as given. So
    // "XACONNECT=;" keeps an empty text, while "XACONNECT=" at the very end leaves it to the data
    // source.
    if (start >= text.size()) break;  // "KEY=" at the end: dropped
    std::string_view value;
    // Only a brace directly after the "=" opens a braced value; with a blank between them the
    // value is plain and ends at the next ";".
    if (text[start] == '{') {
      // Pairs before the unclosed brace are already in `o` when this returns, so the caller must
      // go by the message and not by what was stored.
      if (!read_braced(text, start + 1, braced, pos))
        return "The value of " + std::string(key) + " opens a brace that is not closed";
      value = braced;
    } else {
      const size_t semi = text.find(';', start);
      value = text.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start);
      pos = semi == std::string_view::npos ? text.size() : semi;
    }
    store_pair(key, value, o);
  }
  return {};
}

// The inverse of read_braced: "a}b" is written as "{a}}b}".
std::string braced_value(std::string_view value) {
  std::string s = "{";
  for (char c : value) {
    s += c;
    if (c == '}') s += '}';
  }
  return s + "}";
}

std::string connect_value(std::string_view value) {
  // A ";" would end a plain value early and a leading "{" would be read as an opening brace. "p;w"
  // therefore becomes "{p;w}", and "{x}" becomes "{{x}}}".
  const bool needs = value.find_first_of(";{}") != std::string_view::npos ||
                     (!value.empty() && (is_blank(value.front()) || is_blank(value.back())));
  return needs ? braced_value(value) : std::string(value);
}

std::string oversize_value(const connect_options &o) {
  struct field {
    const char *key;
    const std::string &value;
    size_t size;
  };
  // The sizes must match those store_connect_options copies with. DRIVER and the JDBC properties
  // have no entry because they are not copied into the handle.
  const field fields[] = {
      {"DSN", o.dsn, DBC_TEXT},           {"UID", o.user, DBC_TEXT},
      {"PWD", o.password, DBC_TEXT},      {"DRIVERCLASS", o.driver_class, DBC_TEXT},
      {"URL", o.url, DBC_TEXT},           {"CLASSPATH", o.class_path, DBC_TEXT},
      {"XACONNECT", o.xa_connect, DBC_TEXT}, {"FILEDSN", o.file_dsn, SHORT_TEXT},
      {"TRACEFILE", o.trace_file, DBC_TEXT},
  };
  // One byte of each field is left for the NUL. The first entry that is too long, in the order of
  // the table, is the one reported.
  for (const field &f : fields)
    if (f.value.size() > f.size - 1)
      return "The value of " + std::string(f.key) + " is too long (" +
             std::to_string(f.value.size()) + " bytes, at most " + std::to_string(f.size - 1) + ")";
  return {};
}

void merge_odbc_ini(connect_options &o, const ini_section &section) {
  if (o.dsn.empty()) return;
  // Kept apart from from_string, which says what the string gave. Of "USER=a" and "UID=b" in a
  // section, a is taken.
  unsigned taken = 0;  // keywords already read from the section: the first spelling found wins
  for (const auto &[key, value] : section) {
    // Skipped before `taken` is set, so an empty "USER=" does not keep a later "UID=b" from being
    // read.
    if (value.empty()) continue;  // an empty value gives nothing
    const keyword *k = find_keyword(key);
    if (!k) {
      bool property = true;
      for (const char *name : NOT_PROPERTIES) property = property && !same_key(key, name);
      if (!property) continue;
      // Listed even when the string's property wins below, since the list is about the section's
      // keys and not about what was used.
      o.ini_properties.push_back(key);
      bool given = false;  // the string's property of the same name wins
      for (const auto &e : o.extras) given = given || same_key(e.first, key);
      // Properties added from the section are in `extras` as well, so a key repeated in the
      // section also keeps its first value.
      if (!given) o.extras.emplace_back(key, value);
      continue;
    }
    if (k->where == STRING_ONLY || (taken & k->bit)) continue;
    taken |= k->bit;
    // With "UID=;" in the string, a section's UID still fills the empty text, but "XACONNECT=;" in
    // the string stays empty. Switches and counts are taken only when the string did not give them
    // and the option is still -1.
    if (k->k == K_TEXT) {
      std::string &field = o.*(k->text);
      // A text the string left empty is filled; XACONNECT only when absent.
      if (k->bit == CS_XACONNECT ? (o.from_string & k->bit) != 0 : !field.empty()) continue;
    } else if ((o.from_string & k->bit) || (k->number && o.*(k->number) != -1)) {
      continue;  // given by the string (ENLISTINXA also by the handle)
    }
    store_value(*k, key, value, o, true);
    o.from_ini |= k->bit;
  }
  // Texts no one gave count as the data source's (the completed string
  // leaves them out as it leaves out what odbc.ini gave).
  for (const keyword &k : KEYWORDS)
    if (k.k == K_TEXT && k.where == BOTH && k.bit != CS_XACONNECT && (o.*(k.text)).empty())
      o.from_ini |= k.bit;
  // A data source's default XA text is "0" unless its section says
  // otherwise. (Schema names are on by default, for a data source as for a
  // connection string.)
  if (!(o.from_string & CS_XACONNECT) && !(taken & CS_XACONNECT)) {
    // An empty XACONNECT in the section does not set its bit in `taken`, so it ends up here too.
    // The from_ini bit keeps this default out of a completed string unless the dialog ran.
    o.xa_connect = "0";
    o.from_ini |= CS_XACONNECT;
  }
}

const std::vector<keyword_entry> &driver_keywords() {
  // Built once, on the first call; the language makes that initialization thread-safe. The
  // spellings are views of string literals, and the list is not changed afterwards, so references
  // and pointers into it stay valid.
  static const std::vector<keyword_entry> entries = [] {
    std::vector<keyword_entry> out;
    for (const keyword &k : KEYWORDS) {
      keyword_entry e;
      for (const char *name : k.names)
        if (name) e.spellings.emplace_back(name);
      e.value = k.k == K_TEXT ? keyword_value::text
                : k.k == K_BOOL ? keyword_value::flag
                : k.k == K_COUNT ? keyword_value::count
                                 : keyword_value::other;
      e.in_odbc_ini = k.where == BOTH;
      e.bit = k.bit;
      out.push_back(std::move(e));
    }
    return out;
  }();
  return entries;
}

const keyword_entry *find_driver_keyword(std::string_view key) {
  for (const keyword_entry &e : driver_keywords())
    for (std::string_view name : e.spellings)
      if (same_key(key, name)) return &e;
  return nullptr;
}

// An option not given yet reads as "-1", so the result depends on whether apply_connect_defaults
// has run.
std::string keyword_value_text(const connect_options &o, unsigned bit) {
  for (const keyword &k : KEYWORDS) {
    if (k.bit != bit) continue;
    if (k.text) return o.*(k.text);
    if (k.number) return std::to_string(o.*(k.number));
  }
  return {};
}

std::string unknown_ini_keys(const connect_options &o) {
  std::string s;
  for (const std::string &k : o.ini_properties) s += (s.empty() ? "" : ", ") + k;
  return s;
}

void apply_connect_defaults(connect_options &o) {
  // Only -1 is replaced; a 0 that was given stays as it is. Running this before merge_odbc_ini
  // would make the options look given and shut out the section's values.
  for (int *f : {&o.strip_quote, &o.strip_escape, &o.clean_metadata, &o.bigint2char,
                 &o.single_stmt, &o.async_cancel, &o.enlist_in_xa, &o.fetch_size})
    if (*f == -1) *f = 0;
  if (o.with_schema == -1) o.with_schema = 1;
  if (o.reusecl == -1) o.reusecl = 1;
  // Unlike the others, a given 0 is replaced too, so LONGSIZE=0 means the default size.
  if (o.long_size <= 0) o.long_size = DEFAULT_LONG_SIZE;
}

std::string completed_connect_string(const connect_options &o, bool prompted, bool dummy_dsn) {
  // Hides what came from the data source, since the next connect reads it from there again; after
  // the dialog everything may be shown.
  auto shown = [&](unsigned bit) { return prompted || !(o.from_ini & bit); };
  std::string s;
  auto text = [&](const char *name, const std::string &value) {
    s += std::string(name) + "=" + connect_value(value) + ";";
  };
  // Without a data source the string has to name the driver itself. The name is fixed here; the
  // DRIVER value that was parsed is not used.
  if (o.dsn.empty())
    s += "DRIVER={Tindrel Stelvane};";
  else
    text("DSN", o.dsn);
  if (!o.driver_class.empty() && shown(CS_DRIVERCLASS)) text("DRIVERCLASS", o.driver_class);
  // UID and PWD are written whatever their source and even when empty; `shown` is not asked for
  // them.
  text("UID", o.user);
  text("PWD", o.password);
  // Without a data source the merge sets no from_ini bits, so an empty class path is written as
  // "CLASSPATH={};".
  if (shown(CS_CLASSPATH)) s += "CLASSPATH=" + braced_value(o.class_path) + ";";
  // `cond` leaves out values equal to the default, so that the string stays short and reads back
  // to the same settings.
  auto number = [&](const char *name, int value, bool cond, unsigned bit) {
    if (cond && shown(bit)) s += std::string(name) + "=" + std::to_string(value) + ";";
  };
  // Schema names are on unless asked otherwise: SCHEMA is shown when off,
  // and by the dialog.
  number("SCHEMA", o.with_schema, o.with_schema != 1 || prompted, CS_SCHEMA);
  number("SINGLESTMT", o.single_stmt, o.single_stmt != 0, CS_SINGLESTMT);
  number("ASYNCCANCEL", o.async_cancel, o.async_cancel != 0, CS_ASYNCCANCEL);
  number("STRIP_QUOTE", o.strip_quote, o.strip_quote != 0, CS_STRIP_QUOTE);
  number("STRIP_ESCAPE", o.strip_escape, o.strip_escape != 0, CS_STRIP_ESCAPE);
  number("CLEAN_METADATA", o.clean_metadata, o.clean_metadata != 0, CS_CLEAN_METADATA);
  // The default is 1, so this one appears when it is off, as "REUSECL=0;".
  number("REUSECL", o.reusecl, o.reusecl != 1, CS_REUSECL);
  number("ENLISTINXA", o.enlist_in_xa, o.enlist_in_xa == 1, CS_ENLISTINXA);
  // An empty one given by the string is shown too: a data source would
  // otherwise give its default "0" on the next connect.
  if ((!o.xa_connect.empty() || (o.from_string & CS_XACONNECT)) && shown(CS_XACONNECT))
    text("XACONNECT", o.xa_connect);
  number("BIGINT2CHAR", o.bigint2char, o.bigint2char != 0, CS_BIGINT2CHAR);
  number("FETCHSIZE", o.fetch_size, o.fetch_size > 0, CS_FETCHSIZE);
  number("LONGSIZE", o.long_size, o.long_size > 0 && o.long_size != DEFAULT_LONG_SIZE, CS_LONGSIZE);
  // Here -1 is the default, so an explicit 0 is shown as well: it turns the trace off whatever the
  // driver-wide setting is.
  number("TRACE", o.trace, o.trace != -1, CS_TRACE);
  if (!o.trace_file.empty() && shown(CS_TRACEFILE)) text("TRACEFILE", o.trace_file);
  if (o.file_dsn_given) text("FILEDSN", o.file_dsn);
  // Reading the string back drops this pair, because its keyword is K_IGNORED.
  if (dummy_dsn && o.dsn.empty()) s += "DUMMYDSN=X;";
  if (!o.url.empty() && shown(CS_URL)) s += "URL=" + braced_value(o.url) + ";";
  // Properties carry no record of their source, so those from the section are written even without
  // the dialog. Names are unique, so the reversed order changes nothing when the string is read
  // back.
  for (auto it = o.extras.rbegin(); it != o.extras.rend(); ++it)
    s += it->first + "=" + braced_value(it->second) + ";";
  return s;
}

// The fields have fixed sizes, so oversize_value should have passed first. The extras, the source
// bits, bad_value and file_dsn_given are not stored and live only in `o`.
void store_connect_options(const connect_options &o, dbc_handle *dbc) {
  copy_fixed(dbc->user, DBC_TEXT, o.user);
  copy_fixed(dbc->password, DBC_TEXT, o.password);
  copy_fixed(dbc->dsn, DBC_TEXT, o.dsn);
  copy_fixed(dbc->driver_class, DBC_TEXT, o.driver_class);
  copy_fixed(dbc->url, DBC_TEXT, o.url);
  copy_fixed(dbc->class_path, DBC_TEXT, o.class_path);
  copy_fixed(dbc->xa_connect, DBC_TEXT, o.xa_connect);
  copy_fixed(dbc->file_dsn, SHORT_TEXT, o.file_dsn);
  dbc->with_schema = o.with_schema;
  dbc->single_stmt = o.single_stmt;
  dbc->async_cancel = o.async_cancel;
  dbc->strip_quote = o.strip_quote;
  dbc->strip_escape = o.strip_escape;
  dbc->clean_metadata = o.clean_metadata;
  dbc->reusecl = o.reusecl;
  dbc->bigint2char = o.bigint2char;
  dbc->enlist_in_xa = o.enlist_in_xa;
  dbc->fetch_size = o.fetch_size;
  dbc->long_size = o.long_size;
  dbc->driver_trace = o.trace;
  copy_fixed(dbc->driver_trace_file, DBC_TEXT, o.trace_file);
}

// Overwrites just the settings the handle holds. The extras and source bits in `o` stay as they
// were, so the same object must be used for store, dialog and load. A field added to one of the
// two functions belongs in the other too.
void load_connect_options(const dbc_handle *dbc, connect_options &o) {
  o.user = field_text(dbc->user, DBC_TEXT);
  o.password = field_text(dbc->password, DBC_TEXT);
  o.dsn = field_text(dbc->dsn, DBC_TEXT);
  o.driver_class = field_text(dbc->driver_class, DBC_TEXT);
  o.url = field_text(dbc->url, DBC_TEXT);
  o.class_path = field_text(dbc->class_path, DBC_TEXT);
  o.xa_connect = field_text(dbc->xa_connect, DBC_TEXT);
  o.file_dsn = field_text(dbc->file_dsn, SHORT_TEXT);
  o.with_schema = dbc->with_schema;
  o.single_stmt = dbc->single_stmt;
  o.async_cancel = dbc->async_cancel;
  o.strip_quote = dbc->strip_quote;
  o.strip_escape = dbc->strip_escape;
  o.clean_metadata = dbc->clean_metadata;
  o.reusecl = dbc->reusecl;
  o.bigint2char = dbc->bigint2char;
  o.enlist_in_xa = dbc->enlist_in_xa;
  o.fetch_size = dbc->fetch_size;
  o.long_size = dbc->long_size;
  o.trace = dbc->driver_trace;
  o.trace_file = field_text(dbc->driver_trace_file, DBC_TEXT);
}
