// Connection strings under random input. Strings written from a list of
// pairs, with empty pairs, braces and repeated keys anywhere, read back as
// that list says (the first occurrence of a key wins); any text at all
// parses without harm, and the completed string of what was read parses
// back to the same keys and values, each key once, none added.
//
// The rounds run for a bounded time in the suite; STVN_FUZZ_SECONDS asks
// for a longer run.
#include "connection/connect_string.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <strings.h>
#include <vector>

namespace {

double fuzz_seconds(double dflt) {
  const char *s = std::getenv("STVN_FUZZ_SECONDS");
  return s && *s ? std::atof(s) : dflt;
}

std::string upper(std::string s) {
  for (char &c : s) c = char(toupper(static_cast<unsigned char>(c)));
  return s;
}

// The text keywords and where the parser puts them (CLASSPATH is left out:
// its '%' become blanks by design).
struct TextKey {
  const char *name;
  std::string connect_options::*field;
  const char *alias;  // another spelling of the same keyword, or null
};
const TextKey text_keys[] = {
    {"DSN", &connect_options::dsn, nullptr},
    {"UID", &connect_options::user, "USER"},
    {"PWD", &connect_options::password, "PASSWORD"},
    {"DRIVERCLASS", &connect_options::driver_class, nullptr},
    {"URL", &connect_options::url, nullptr},
    {"XACONNECT", &connect_options::xa_connect, "XA_CONNECTION_STRING"},
    {"FILEDSN", &connect_options::file_dsn, nullptr},
};

// The keyword a key spells, or null.
const TextKey *keyword_of(const std::string &key) {
  for (const TextKey &t : text_keys)
    if (upper(key) == t.name || (t.alias && upper(key) == t.alias)) return &t;
  return nullptr;
}

const char *const key_pool[] = {"DSN", "dsn", "UID", "Uid", "PWD", "URL", "url", "DRIVERCLASS",
                                "XACONNECT", "FILEDSN", "prop", "Prop", "PROP", "ssl", " DSN",
                                "a b", "x.y", "user", "Password", "xa_connection_string", ""};
const char *const value_pool[] = {"", "x", "a=b", "p;w", "}", "{", "{a}", "a}}b", " lead", "trail ",
                                  "jdbc:h2:mem:one", "jdbc:x;y=1", "caf\xC3\xA9", "\xF0\x9F\x98\x80",
                                  ";", ";;", "=", "}{", "DSN=y;UID=z"};

// Every field and extra of `o` that a completed string carries (the
// connect reads odbc.ini anew, so what came from there is left out).
std::map<std::string, std::string> carried(const connect_options &o) {
  std::map<std::string, std::string> m;
  for (const TextKey &k : text_keys) m[k.name] = o.*(k.field);
  m["CLASSPATH"] = o.class_path;
  for (const auto &[key, value] : o.extras) m["extra:" + upper(key)] = key + "=" + value;
  const int numbers[] = {o.with_schema, o.single_stmt, o.async_cancel, o.strip_quote, o.strip_escape,
                         o.clean_metadata, o.reusecl, o.bigint2char, o.fetch_size};
  for (size_t i = 0; i < std::size(numbers); ++i) m["option" + std::to_string(i)] = std::to_string(numbers[i]);
  return m;
}

// Keys of a connection string, read the simple way: a key runs to the '=',
// a value is braced or runs to the next ';'.
std::vector<std::string> keys_of(const std::string &s) {
  std::vector<std::string> keys;
  size_t i = 0;
  while (i < s.size()) {
    const size_t eq = s.find('=', i);
    if (eq == std::string::npos) break;
    keys.push_back(upper(s.substr(i, eq - i)));
    i = eq + 1;
    if (i < s.size() && s[i] == '{') {
      for (++i; i < s.size(); ++i) {
        if (s[i] != '}') continue;
        if (i + 1 < s.size() && s[i + 1] == '}') { ++i; continue; }
        ++i;
        break;
      }
    } else {
      i = s.find(';', i);
      if (i == std::string::npos) break;
    }
    if (i < s.size() && s[i] == ';') ++i;
  }
  return keys;
}

// The completed string of `o` parses back to the same keys and values, and
// holds each key once.
void completed_reads_back(connect_options o) {
  o.file_dsn_given = true;
  for (bool prompted : {false, true}) {
    const std::string done = completed_connect_string(o, prompted, true);
    SCOPED_TRACE(done);
    connect_options back;
    ASSERT_EQ(parse_connect_string(done, back), "");
    merge_odbc_ini(back, {});
    apply_connect_defaults(back);
    EXPECT_EQ(carried(back), carried(o));
    std::vector<std::string> keys = keys_of(done);
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end()) << "a key twice";
  }
}

TEST(ConnectStringFuzz, PairsReadBackFirstOccurrenceFirst) {
  std::mt19937 rng(20270104);
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(fuzz_seconds(1.0));
  const char *const gaps[] = {";", ";", ";;", ";;;", "; ;"};  // "; ;": a pair " " without '='
  for (long round = 0; round < 3000 || std::chrono::steady_clock::now() < until; ++round) {
    std::vector<std::pair<std::string, std::string>> pairs;
    const int count = int(rng() % 8);
    for (int k = 0; k < count; ++k)
      pairs.emplace_back(key_pool[rng() % std::size(key_pool)], value_pool[rng() % std::size(value_pool)]);
    std::string text, last_value;
    if (rng() % 3 == 0) text += gaps[rng() % std::size(gaps)];
    for (size_t k = 0; k < pairs.size(); ++k) {
      if (k) text += gaps[rng() % std::size(gaps)];
      const std::string &v = pairs[k].second;
      last_value = rng() % 3 == 0 ? braced_value(v) : connect_value(v);
      text += pairs[k].first + "=" + last_value;
    }
    const bool trailing = rng() % 2;
    if (trailing) text += gaps[rng() % std::size(gaps)];
    SCOPED_TRACE(testing::Message() << "round " << round << ": " << text);

    // What the list says: the first occurrence of each key, compared without
    // regard to case; a last "KEY=" that ends the text is no pair.
    connect_options want;
    std::vector<std::string> seen;
    for (size_t k = 0; k < pairs.size(); ++k) {
      const auto &[key, value] = pairs[k];
      if (k + 1 == pairs.size() && !trailing && last_value.empty()) continue;
      const TextKey *kw = keyword_of(key);
      const std::string id = kw ? kw->name : upper(key);  // every spelling of a keyword is one key
      if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
      seen.push_back(id);
      if (kw)
        want.*(kw->field) = value;
      else
        want.extras.emplace_back(key, value);
    }
    connect_options got;
    ASSERT_EQ(parse_connect_string(text, got), "");
    for (const TextKey &t : text_keys) EXPECT_EQ(got.*(t.field), want.*(t.field)) << t.name;
    ASSERT_EQ(got.extras, want.extras);
    merge_odbc_ini(got, {});  // a data source without settings of its own
    apply_connect_defaults(got);
    completed_reads_back(got);
    if (HasFailure()) return;
  }
}

TEST(ConnectStringFuzz, AnyTextParsesAndItsCompletedStringReadsBack) {
  static const char *const pieces[] = {";", ";;", "=", "{", "}", "}}", "{}", " ", "DSN", "UID", "PWD",
                                       "URL", "CLASSPATH", "SCHEMA", "FETCHSIZE", "REUSECL", "x", "1",
                                       "-2", "%", "\xC3\xA9", "prop", "\t"};
  std::mt19937 rng(42);
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(fuzz_seconds(1.0));
  for (long round = 0; round < 3000 || std::chrono::steady_clock::now() < until; ++round) {
    std::string text;
    const int count = int(rng() % 24);
    for (int k = 0; k < count; ++k)
      text += rng() % 16 == 0 ? std::string(1, char(rng() % 255 + 1)) : pieces[rng() % std::size(pieces)];
    SCOPED_TRACE(testing::Message() << "round " << round << ": " << text);
    connect_options o;
    if (!parse_connect_string(text, o).empty()) continue;
    for (const auto &[key, value] : o.extras) {
      ASSERT_EQ(key.find(';'), std::string::npos) << "a key that swallowed a pair: " << key;
      ASSERT_EQ(key.find('='), std::string::npos);
    }
    merge_odbc_ini(o, {});
    apply_connect_defaults(o);
    if (!o.bad_value.empty()) continue;  // such a connect fails before any completed string
    completed_reads_back(o);
    if (HasFailure()) return;
  }
}

}  // namespace
