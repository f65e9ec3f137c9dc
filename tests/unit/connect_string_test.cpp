// Connection strings: the pair grammar, the keyword table, the merge with a
// data source's odbc.ini settings and the completed connection string.
#include "connection/connect_string.h"

#include "test_paths.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Extras = std::vector<std::pair<std::string, std::string>>;

connect_options parse(std::string_view text) {
  connect_options o;
  parse_connect_string(text, o);
  return o;
}

// A connect of `text` with a data source section of `ini`, in file order.
connect_options connect_in_order(std::string_view text, const ini_section &ini) {
  connect_options o = parse(text);
  merge_odbc_ini(o, ini);
  apply_connect_defaults(o);
  return o;
}

connect_options connect(std::string_view text, std::map<std::string, std::string> ini = {}) {
  return connect_in_order(text, ini_section(ini.begin(), ini.end()));
}

TEST(ConnectStringGrammar, PairsKeywordsAndOddInput) {
  struct Case {
    const char *input;
    const char *dsn, *url, *driver_class, *user, *password;
    Extras extras;
  };
  const Case cases[] = {
      // a braced value keeps its ';' and the ';;' after it are skipped
      {"DSN=x;URL={jdbc:a;b=c};;DRIVERCLASS=d", "x", "jdbc:a;b=c", "d", "", "", {}},
      // a pair whose '=' ends the text is dropped
      {"DSN=x;UID=", "x", "", "", "", "", {}},
      {"UID=;PWD=p", "", "", "", "", "p", {}},
      // keywords and other keys ignore case; the first occurrence wins
      {"dsn=x;Uid=u;pWd=p;DSN=y", "x", "", "", "u", "p", {}},
      {"UID=;UID=u;prop=1;PROP=2;Prop=3", "", "", "", "", "", {{"prop", "1"}}},
      {"URL={jdbc:a/first};url=jdbc:a/second", "", "jdbc:a/first", "", "", "", {}},
      // blanks stay part of the key: not a keyword
      {" DSN=x;DSN=y", "y", "", "", "", "", {{" DSN", "x"}}},
      {"DSN =x;my key=v", "", "", "", "", "", {{"DSN ", "x"}, {"my key", "v"}}},
      // the value runs to the next ';', '=' included
      {"DSN=a=b;URL=jdbc:x:y=1", "a=b", "jdbc:x:y=1", "", "", "", {}},
      // an empty key is a key like any other
      {"=x;DSN=y", "y", "", "", "", "", {{"", "x"}}},
      // empty pairs are skipped, after a plain value as after a braced one
      {"A=1;;B=2", "", "", "", "", "", {{"A", "1"}, {"B", "2"}}},
      {"URL=jdbc:a/one;;URL=jdbc:a/two", "", "jdbc:a/one", "", "", "", {}},
      {"UID=u;;PWD=x", "", "", "", "u", "x", {}},
      {";;UID=u;;;PWD={x};;;;DSN=d;;", "d", "", "", "u", "x", {}},
      // so is a pair without '=': it takes no part of the next key
      {"junk;PWD=x;more junk;UID=u", "", "", "", "u", "x", {}},
      // "}}" inside braces is one "}"
      {"URL={a}}b};DSN=d", "d", "a}b", "", "", "", {}},
      {"PWD={}}};UID={{}", "", "", "", "{", "}", {}},
      {"PWD={p;w}}{x}}}}};x={}}a}", "", "", "", "", "p;w}{x}}", {{"x", "}a"}}},
      // a blank outside the braces is no part of the value
      {"UID={ a };PWD= b ", "", "", "", " a ", " b ", {}},
      // text after a closing brace up to the next ';' is a pair without '='
      {"URL={u}x;DSN=d", "d", "u", "", "", "", {}},
      {"URL={};DSN=d", "d", "", "", "", "", {}},
      // nothing to parse
      {"", "", "", "", "", "", {}},
      {";;;", "", "", "", "", "", {}},
      {"no pairs at all", "", "", "", "", "", {}},
      {"=", "", "", "", "", "", {}},
      {"DRIVER={Tindrel Stelvane};DSN=x", "x", "", "", "", "", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.input);
    connect_options o;
    EXPECT_EQ(parse_connect_string(c.input, o), "");
    EXPECT_EQ(o.dsn, c.dsn);
    EXPECT_EQ(o.url, c.url);
    EXPECT_EQ(o.driver_class, c.driver_class);
    EXPECT_EQ(o.user, c.user);
    EXPECT_EQ(o.password, c.password);
    EXPECT_EQ(o.extras, c.extras);
  }
}

TEST(ConnectStringGrammar, TextsThatCannotBeTakenAsGivenAreRefused) {
  struct Case {
    std::string input;
    const char *problem;  // "" for none
    const char *dsn;      // what was parsed before the problem
  };
  const Case cases[] = {
      {"DSN=a;URL={jdbc:x;DRIVERCLASS=d", "The value of URL opens a brace that is not closed", "a"},
      {"URL={", "The value of URL opens a brace that is not closed", ""},
      {"DSN=a;my key={x}}", "The value of my key opens a brace that is not closed", "a"},
      {std::string("DSN=x\0UID=u", 11),
       "The connection string holds a NUL character at byte 5, inside its given length of 11 bytes",
       ""},
      {std::string("\0DSN=x", 6),
       "The connection string holds a NUL character at byte 0, inside its given length of 6 bytes", ""},
      // NULs that only pad the end are no part of the text
      {std::string("DSN=x\0\0\0", 8), "", "x"},
      {std::string("\0", 1), "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.input);
    connect_options o;
    EXPECT_EQ(parse_connect_string(c.input, o), c.problem);
    EXPECT_EQ(o.dsn, c.dsn);
    EXPECT_EQ(o.user, "");
    EXPECT_EQ(o.driver_class, "");
  }
}

TEST(ConnectStringGrammar, NeverReadsPastTheGivenLength) {
  // Each input is a prefix of a longer text; what lies beyond the length
  // (here, the closing brace or the rest of a value) must not be seen. The
  // prefix sits in a heap block of its exact size, so AddressSanitizer
  // builds catch any read past it.
  struct Case {
    const char *full;
    size_t length;
    const char *url;
    bool refused;
  };
  const Case cases[] = {
      {"URL={abc}", 8, "", true},  // "URL={abc": unclosed within the length
      {"URL={a}}}", 8, "", true},  // "URL={a}}": the "}}" is a "}", not the end
      {"URL=abc;DSN=x", 6, "ab", false},
      {"URL=", 4, "", false},
      {"URL=x", 4, "", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.full);
    std::unique_ptr<char[]> exact(new char[c.length]);
    memcpy(exact.get(), c.full, c.length);
    connect_options o;
    EXPECT_EQ(parse_connect_string(std::string_view(exact.get(), c.length), o).empty(), !c.refused);
    EXPECT_EQ(o.url, c.url);
    EXPECT_TRUE(o.dsn.empty());
  }
}

TEST(ConnectStringGrammar, OptionValuesAndClassPath) {
  connect_options o = parse(
      "STRIP_QUOTE=1;SCHEMA=no;REUSECL=0;SINGLESTMT=On;BIGINT2CHAR=TRUE;ENLISTINXA= off ;"
      "CLASSPATH=/opt/my%drivers/a.jar:b%.jar;FILEDSN=f.dsn;DRIVER=ignored");
  EXPECT_EQ(o.strip_quote, 1);
  EXPECT_EQ(o.with_schema, 0);
  EXPECT_EQ(o.reusecl, 0);
  EXPECT_EQ(o.single_stmt, 1);
  EXPECT_EQ(o.bigint2char, 1);
  EXPECT_EQ(o.enlist_in_xa, 0);
  EXPECT_EQ(o.class_path, "/opt/my drivers/a.jar:b .jar");
  EXPECT_TRUE(o.file_dsn_given);
  EXPECT_EQ(o.file_dsn, "f.dsn");
  EXPECT_TRUE(o.extras.empty());  // DRIVER is no property: it names the driver manager's entry
  EXPECT_EQ(o.driver, "ignored");
  EXPECT_EQ(o.strip_escape, -1);  // not given
  EXPECT_EQ(o.bad_value, "");
}

TEST(ConnectStringGrammar, ValuesLongerThanTheirFieldsAreRefusedNotCut) {
  // Each text keyword at the size of its field and one byte beyond. A value
  // is never cut: one that does not fit is named, and the connect fails.
  struct Case {
    const char *key;
    size_t limit;
  };
  const Case cases[] = {{"DSN", 4094},       {"UID", 4094},         {"PWD", 4094},
                        {"DRIVERCLASS", 4094}, {"URL", 4094},       {"CLASSPATH", 4094},
                        {"XACONNECT", 4094}, {"FILEDSN", 255}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.key);
    for (size_t n : {c.limit, c.limit + 1, size_t{100 * 1024}}) {
      connect_options o = parse(std::string(c.key) + "=" + std::string(n, 'a'));
      const std::string want =
          n <= c.limit ? ""
                       : "The value of " + std::string(c.key) + " is too long (" + std::to_string(n) +
                             " bytes, at most " + std::to_string(c.limit) + ")";
      EXPECT_EQ(oversize_value(o), want) << n;
    }
  }
  // A 4094-byte value of multi-byte characters fits; properties have no
  // field to fit.
  std::string e_acute;
  for (int i = 0; i < 2047; ++i) e_acute += "\xC3\xA9";
  connect_options o = parse("URL=" + e_acute + ";x=" + std::string(100 * 1024, 'x'));
  EXPECT_EQ(o.url, e_acute);
  EXPECT_EQ(oversize_value(o), "");
  ASSERT_EQ(o.extras.size(), 1u);
  EXPECT_EQ(o.extras[0].second.size(), 100u * 1024);

  // Copying into the handle cuts whatever the options hold (never past a
  // field), and leaves the neighbouring fields alone.
  const std::string long_text(5000, 'a');
  const std::string filedsn(300, 'f');
  auto *dbc = static_cast<dbc_handle *>(calloc(1, sizeof(dbc_handle)));
  connect_options raw;
  raw.dsn = long_text;
  raw.driver_class = "d";
  raw.file_dsn = filedsn;
  store_connect_options(raw, dbc);
  EXPECT_EQ(strlen(dbc->dsn), DBC_TEXT - 1);
  EXPECT_STREQ(dbc->driver_class, "d");
  EXPECT_EQ(strlen(dbc->file_dsn), SHORT_TEXT - 1);
  connect_options back;
  load_connect_options(dbc, back);
  EXPECT_EQ(back.dsn, long_text.substr(0, DBC_TEXT - 1));
  free(dbc);
}

TEST(ConnectStringMerge, OptionsFromOdbcIniAndDefaults) {
  struct Case {
    const char *input;
    std::map<std::string, std::string> ini;
    int strip_quote, reusecl, with_schema, bigint2char, single_stmt;
  };
  const Case cases[] = {
      // without a DSN nothing is read: SCHEMA and REUSECL default to 1
      {"URL=u", {{"STRIP_QUOTE", "1"}, {"WITH_SCHEMA", "0"}}, 0, 1, 1, 0, 0},
      // with a DSN the defaults are the same: schema names on
      {"DSN=x", {}, 0, 1, 1, 0, 0},
      // switches take the same words as in the string
      {"DSN=x", {{"STRIP_QUOTE", "yes"}, {"REUSECL", "no"}, {"BIGINT2CHAR", "true"}}, 1, 0, 1, 1, 0},
      {"DSN=x", {{"STRIP_QUOTE", "ON"}, {"REUSECL", "Off"}, {"WITH_SCHEMA", "1"}}, 1, 0, 1, 0, 0},
      // an empty value gives nothing
      {"DSN=x", {{"STRIP_QUOTE", ""}, {"REUSECL", ""}}, 0, 1, 1, 0, 0},
      // the string wins over odbc.ini
      {"DSN=x;SCHEMA=true;STRIP_QUOTE=0;REUSECL=1;SINGLESTMT=0",
       {{"WITH_SCHEMA", "0"}, {"STRIP_QUOTE", "1"}, {"REUSECL", "0"}, {"SINGLE_STATEMENT", "1"}},
       0, 1, 1, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.input);
    connect_options o = connect(c.input, c.ini);
    EXPECT_EQ(o.bad_value, "");
    EXPECT_EQ(o.strip_quote, c.strip_quote);
    EXPECT_EQ(o.reusecl, c.reusecl);
    EXPECT_EQ(o.with_schema, c.with_schema);
    EXPECT_EQ(o.bigint2char, c.bigint2char);
    EXPECT_EQ(o.single_stmt, c.single_stmt);
    EXPECT_EQ(o.strip_escape, 0);
    EXPECT_EQ(o.async_cancel, 0);
    EXPECT_EQ(o.enlist_in_xa, 0);
  }
}

// Every key of the README's table, under each of its spellings, from the
// connection string and from the data source's odbc.ini section.
TEST(ConnectStringKeys, EverySpellingIsReadInBothPlaces) {
  struct Key {
    std::vector<const char *> spellings;
    const char *value;
    std::function<std::string(const connect_options &)> read;
    std::string want;
  };
  auto num = [](int connect_options::*f) {
    return [f](const connect_options &o) { return std::to_string(o.*f); };
  };
  auto txt = [](std::string connect_options::*f) {
    return [f](const connect_options &o) { return o.*f; };
  };
  const std::vector<Key> keys = {
      {{"UID", "USER"}, "scott", txt(&connect_options::user), "scott"},
      {{"PWD", "PASSWORD"}, "tiger", txt(&connect_options::password), "tiger"},
      {{"DRIVERCLASS"}, "org.X", txt(&connect_options::driver_class), "org.X"},
      {{"URL"}, "jdbc:x", txt(&connect_options::url), "jdbc:x"},
      {{"CLASSPATH"}, "/a.jar", txt(&connect_options::class_path), "/a.jar"},
      {{"STRIP_QUOTE"}, "yes", num(&connect_options::strip_quote), "1"},
      {{"STRIP_ESCAPE"}, "yes", num(&connect_options::strip_escape), "1"},
      {{"CLEAN_METADATA"}, "yes", num(&connect_options::clean_metadata), "1"},
      {{"REUSECL"}, "no", num(&connect_options::reusecl), "0"},
      {{"BIGINT2CHAR"}, "yes", num(&connect_options::bigint2char), "1"},
      {{"SCHEMA", "with_schema"}, "no", num(&connect_options::with_schema), "0"},
      {{"SINGLESTMT", "Single_Statement"}, "yes", num(&connect_options::single_stmt), "1"},
      {{"ASYNCCANCEL", "Async_Cancel"}, "yes", num(&connect_options::async_cancel), "1"},
      {{"ENLISTINXA", "XA_ENLIST"}, "yes", num(&connect_options::enlist_in_xa), "1"},
      {{"XACONNECT", "XA_CONNECTION_STRING"}, "pool1", txt(&connect_options::xa_connect), "pool1"},
      {{"FETCHSIZE"}, "250", num(&connect_options::fetch_size), "250"},
      {{"LONGSIZE", "Max_Long_Size"}, "300", num(&connect_options::long_size), "300"},
      {{"TRACE"}, "on", num(&connect_options::trace), "1"},
      {{"TRACEFILE", "Trace_File"}, "/tmp/t.log", txt(&connect_options::trace_file), "/tmp/t.log"},
  };
  // The table covers every spelling of every key the driver reads from a
  // section, as its own keyword list names them.
  for (const keyword_entry &e : driver_keywords()) {
    if (!e.in_odbc_ini) continue;
    for (std::string_view spelling : e.spellings) {
      bool covered = false;
      for (const Key &k : keys)
        for (const char *s : k.spellings) covered = covered || strcasecmp(s, std::string(spelling).c_str()) == 0;
      EXPECT_TRUE(covered) << spelling << " is missing from this table";
    }
  }
  for (const Key &k : keys) {
    for (const char *spelling : k.spellings) {
      for (bool lower : {false, true}) {
        std::string name = spelling;
        if (lower)
          for (char &c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        SCOPED_TRACE(name);
        connect_options from_string = connect("DSN=x;" + name + "=" + k.value);
        EXPECT_EQ(k.read(from_string), k.want) << "in the connection string";
        connect_options from_ini = connect_in_order("DSN=x", {{name, k.value}});
        EXPECT_EQ(k.read(from_ini), k.want) << "in odbc.ini";
        EXPECT_TRUE(from_ini.extras.empty()) << "a keyword is no JDBC property";
        EXPECT_EQ(from_string.bad_value + from_ini.bad_value, "");
      }
    }
  }
  // DSN, FILEDSN and DRIVER belong to the string: in a section they are
  // neither settings nor properties.
  connect_options o = connect_in_order("DSN=x", {{"DSN", "y"}, {"FILEDSN", "f"}, {"Driver", "d"}});
  EXPECT_EQ(o.dsn, "x");
  EXPECT_FALSE(o.file_dsn_given);
  EXPECT_TRUE(o.extras.empty());
  // Two spellings in one section: the first wins.
  EXPECT_EQ(connect_in_order("DSN=x", {{"user", "a"}, {"UID", "b"}}).user, "a");
  EXPECT_EQ(connect_in_order("DSN=x", {{"UID", "b"}, {"user", "a"}}).user, "b");
}

// The README's table of keys names only keys the driver reads, and every
// key the test above covers is in it.
TEST(ConnectStringKeys, TheReadmeTableNamesTheDriversKeys) {
  std::ifstream in(std::string(STVN_SOURCE_DIR) + "/README.md");
  ASSERT_TRUE(in) << "README.md not found";
  std::string line;
  bool inside = false;
  std::vector<std::string> names;
  while (std::getline(in, line)) {
    if (line.rfind("### ", 0) == 0) inside = line == "### Every key";
    if (!inside || line.rfind("| `", 0) != 0) continue;
    // The first two cells: the key and its other spellings, each in backticks.
    const size_t second_end = line.find('|', line.find('|', 1) + 1);
    const std::string cells = line.substr(0, second_end);
    for (size_t at = cells.find('`'); at != std::string::npos; at = cells.find('`', at + 1)) {
      const size_t end = cells.find('`', at + 1);
      names.push_back(cells.substr(at + 1, end - at - 1));
      at = end;
    }
  }
  ASSERT_GE(names.size(), 20u) << "the table of keys was not found";
  for (const std::string &name : names) {
    SCOPED_TRACE(name);
    connect_options o = parse(name + "=1");
    EXPECT_TRUE(o.extras.empty()) << "the README names a key the driver does not read";
  }
  // Every spelling of every keyword of the driver is in it (DUMMYDSN, which
  // the driver writes into completed strings for itself, excepted), case ignored.
  for (const keyword_entry &e : driver_keywords()) {
    for (std::string_view spelling : e.spellings) {
      if (spelling == "DUMMYDSN") continue;
      bool listed = false;
      for (const std::string &n : names) listed = listed || strcasecmp(n.c_str(), std::string(spelling).c_str()) == 0;
      EXPECT_TRUE(listed) << spelling << " is not in the README's table";
    }
  }
}

TEST(ConnectStringKeys, SwitchesTakeTheListedWordsAndRefuseOthersNamingTheKey) {
  for (const char *on : {"1", "yes", "YES", "true", "True", "on", " On "}) {
    SCOPED_TRACE(on);
    EXPECT_EQ(connect(std::string("URL=u;ASYNCCANCEL=") + on).async_cancel, 1);
    EXPECT_EQ(connect("DSN=x", {{"Async_Cancel", on}}).async_cancel, 1);
  }
  for (const char *off : {"0", "no", "No", "false", "FALSE", "off", "OFF"}) {
    SCOPED_TRACE(off);
    EXPECT_EQ(connect(std::string("URL=u;REUSECL=") + off).reusecl, 0);
    EXPECT_EQ(connect("DSN=x", {{"ReuseCL", off}}).reusecl, 0);
  }
  const std::string words = " must be one of 1, 0, yes, no, true, false, on, off (given: '";
  struct Case {
    const char *input;
    std::map<std::string, std::string> ini;
    std::string problem;
  };
  const Case cases[] = {
      {"URL=u;ASYNCCANCEL=2", {}, "The value of ASYNCCANCEL" + words + "2')"},
      {"URL=u;strip_quote=1x", {}, "The value of strip_quote" + words + "1x')"},
      {"URL=u;SCHEMA=y", {}, "The value of SCHEMA" + words + "y')"},
      {"DSN=x", {{"Async_Cancel", "enabled"}}, "The value of Async_Cancel" + words + "enabled')"},
      {"DSN=x", {{"with_schema", "2"}}, "The value of with_schema" + words + "2')"},
      // the first bad value is the one named
      {"URL=u;STRIP_QUOTE=maybe;REUSECL=perhaps", {}, "The value of STRIP_QUOTE" + words + "maybe')"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(connect(c.input, c.ini).bad_value, c.problem);
  }
}

TEST(ConnectStringKeys, OtherSectionKeysAreJdbcPropertiesAsInTheString) {
  const ini_section section = {
      {"Driver", "Tindrel Stelvane"}, {"Description", "d"}, {"ApplicationName", "app"},
      {"url", "jdbc:x"}, {"ulr", "jdbc:typo"}, {"Trace", "yes"}, {"xaclass", "X"},
      {"loginTimeout", "5"}, {"wchardefaultc", "1"}, {"empty", ""}};
  connect_options o = connect_in_order("DSN=x;loginTimeout=9;ssl=true", section);
  const Extras want = {{"loginTimeout", "9"}, {"ssl", "true"}, {"ApplicationName", "app"},
                       {"ulr", "jdbc:typo"}};
  EXPECT_EQ(o.extras, want);  // the string's loginTimeout wins
  EXPECT_EQ(unknown_ini_keys(o), "ApplicationName, ulr, loginTimeout");
  EXPECT_EQ(o.url, "jdbc:x");
  // Without a data source nothing of a section is read.
  EXPECT_EQ(unknown_ini_keys(connect_in_order("URL=u", section)), "");
}

TEST(ConnectStringMerge, FetchSizeTakesOnlyACountOfRows) {
  // From the string or from odbc.ini alike: a count of rows, or a message
  // for the connect to fail with. The string wins over odbc.ini.
  const std::string limit = " 0 or more, at most 2147483647";
  struct Case {
    const char *input;
    std::map<std::string, std::string> ini;
    int fetch_size;
    std::string problem;  // "" for none
  };
  const Case cases[] = {
      {"URL=u;FETCHSIZE=100", {}, 100, ""},
      {"URL=u;fetchsize= 2500 ", {}, 2500, ""},
      {"URL=u;FETCHSIZE=0", {}, 0, ""},
      {"URL=u;FETCHSIZE=2147483647", {}, INT_MAX, ""},
      {"URL=u", {{"FETCHSIZE", "100"}}, 0, ""},  // no DSN: odbc.ini is not read
      {"DSN=x", {}, 0, ""},
      {"DSN=x", {{"FETCHSIZE", "10000"}}, 10000, ""},
      {"DSN=x", {{"FETCHSIZE", ""}}, 0, ""},
      {"DSN=x;FETCHSIZE=7", {{"FETCHSIZE", "bad"}}, 7, ""},
      {"URL=u;FETCHSIZE=-5", {}, 0, "The value of FETCHSIZE must be a whole number of rows," + limit + " (given: '-5')"},
      {"URL=u;FETCHSIZE=+5", {}, 0, "The value of FETCHSIZE must be a whole number of rows," + limit + " (given: '+5')"},
      {"URL=u;FETCHSIZE=many", {}, 0, "The value of FETCHSIZE must be a whole number of rows," + limit + " (given: 'many')"},
      {"URL=u;FETCHSIZE=10x", {}, 0, "The value of FETCHSIZE must be a whole number of rows," + limit + " (given: '10x')"},
      {"URL=u;FETCHSIZE=1 0", {}, 0, "The value of FETCHSIZE must be a whole number of rows," + limit + " (given: '1 0')"},
      {"URL=u;FETCHSIZE=2147483648", {}, 0,
       "The value of FETCHSIZE must be a whole number of rows," + limit + " (given: '2147483648')"},
      {"URL=u;FETCHSIZE=99999999999999999999999", {}, 0,
       "The value of FETCHSIZE must be a whole number of rows," + limit + " (given: '99999999999999999999999')"},
      {"DSN=x", {{"FetchSize", "-1"}}, 0, "The value of FetchSize must be a whole number of rows," + limit + " (given: '-1')"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.input);
    connect_options o = connect(c.input, c.ini);
    EXPECT_EQ(o.fetch_size, c.fetch_size);
    EXPECT_EQ(o.bad_value, c.problem);
  }
  // A long bad value is quoted cut short, on a character boundary.
  std::string euros;
  for (int i = 0; i < 100; ++i) euros += "\xE2\x82\xAC";
  connect_options o = connect("URL=u;FETCHSIZE=" + euros);
  EXPECT_EQ(o.bad_value, "The value of FETCHSIZE must be a whole number of rows," + limit + " (given: '" +
                             euros.substr(0, 63) + "')");
}

TEST(ConnectStringMerge, TextsAreReadOnlyWhenEmpty) {
  const std::map<std::string, std::string> ini = {
      {"DRIVERCLASS", "org.Ini"}, {"URL", "jdbc:ini"}, {"USER", "iniuser"},
      {"PASSWORD", "inipw"},      {"CLASSPATH", "/ini.jar"}, {"XA_CONNECTION_STRING", "xa"}};
  connect_options o = connect("DSN=x;UID=;URL=jdbc:mine;CLASSPATH=%", ini);
  EXPECT_EQ(o.driver_class, "org.Ini");
  EXPECT_EQ(o.url, "jdbc:mine");
  EXPECT_EQ(o.user, "iniuser");  // empty from the string: odbc.ini fills it
  EXPECT_EQ(o.password, "inipw");
  EXPECT_EQ(o.class_path, " ");  // decoded from the string, not read
  EXPECT_EQ(o.xa_connect, "xa");

  // A missing data source gives nothing, and the XA text its default "0".
  connect_options none = connect("DSN=nowhere", {});
  EXPECT_EQ(none.driver_class, "");
  EXPECT_EQ(none.url, "");
  EXPECT_EQ(none.xa_connect, "0");
}

TEST(CompletedConnectString, ItemsInOrderUnderTheirConditions) {
  struct Case {
    const char *name;
    const char *input;
    std::map<std::string, std::string> ini;
    bool prompted, dummy_dsn;
    const char *expected;
  };
  const std::map<std::string, std::string> dsn_ini = {
      {"DRIVERCLASS", "org.D"}, {"URL", "jdbc:x"}, {"USER", "u"}, {"PASSWORD", "pw"},
      {"CLASSPATH", "/d.jar"}, {"WITH_SCHEMA", "1"}, {"REUSECL", "0"}};
  const Case cases[] = {
      {"dsn-less, all defaults", "DRIVER={Tindrel Stelvane};DRIVERCLASS=d;URL=u", {}, false, false,
       "DRIVER={Tindrel Stelvane};DRIVERCLASS=d;UID=;PWD=;CLASSPATH={};URL={u};"},
      {"odbc.ini values stay hidden, UID and PWD always shown", "DSN=x", dsn_ini, false, false,
       "DSN=x;UID=u;PWD=pw;"},
      {"the dialog shows everything", "DSN=x", dsn_ini, true, false,
       "DSN=x;DRIVERCLASS=org.D;UID=u;PWD=pw;CLASSPATH={/d.jar};SCHEMA=1;REUSECL=0;XACONNECT=0;"
       "URL={jdbc:x};"},
      {"string values beside a DSN are shown", "DSN=x;URL=jdbc:mine;SCHEMA=0;REUSECL=0", dsn_ini,
       false, false, "DSN=x;UID=u;PWD=pw;SCHEMA=0;REUSECL=0;URL={jdbc:mine};"},
      {"every option, in order; extras reversed",
       "a=1;DRIVERCLASS=d;URL=jdbc:v;UID=me;PWD=se;CLASSPATH=c%d;SCHEMA=0;SINGLESTMT=1;"
       "ASYNCCANCEL=yes;STRIP_QUOTE=1;STRIP_ESCAPE=on;CLEAN_METADATA=true;REUSECL=0;ENLISTINXA=1;"
       "XACONNECT=xa;BIGINT2CHAR=1;FETCHSIZE=500;FILEDSN=f.dsn;b=2",
       {}, false, true,
       "DRIVER={Tindrel Stelvane};DRIVERCLASS=d;UID=me;PWD=se;CLASSPATH={c d};SCHEMA=0;SINGLESTMT=1;"
       "ASYNCCANCEL=1;STRIP_QUOTE=1;STRIP_ESCAPE=1;CLEAN_METADATA=1;REUSECL=0;ENLISTINXA=1;"
       "XACONNECT=xa;BIGINT2CHAR=1;FETCHSIZE=500;FILEDSN=f.dsn;DUMMYDSN=X;URL={jdbc:v};b={2};a={1};"},
      {"FETCHSIZE from odbc.ini stays hidden; 0 is never shown", "DSN=x",
       {{"FETCHSIZE", "300"}}, false, false, "DSN=x;UID=;PWD=;"},
      {"FETCHSIZE from odbc.ini is shown by the dialog", "DSN=x", {{"FETCHSIZE", "300"}}, true,
       false, "DSN=x;UID=;PWD=;CLASSPATH={};SCHEMA=1;XACONNECT=0;FETCHSIZE=300;"},
      {"FETCHSIZE=0 is not shown", "DRIVERCLASS=d;URL=u;FETCHSIZE=0", {}, false, false,
       "DRIVER={Tindrel Stelvane};DRIVERCLASS=d;UID=;PWD=;CLASSPATH={};URL={u};"},
      {"ENLISTINXA only when 1; DUMMYDSN only without a DSN", "DSN=x;ENLISTINXA=0;URL=u", {}, false,
       true, "DSN=x;UID=;PWD=;URL={u};"},
      {"values the grammar would misread are braced, '}' doubled",
       "DSN={a;b};UID= me;PWD={p;w}}{x};DRIVERCLASS={{d}}};URL={j}};x};XACONNECT={x }"
       ";FILEDSN={f}}};k={v}}}",
       {}, false, false,
       "DSN={a;b};DRIVERCLASS={{d}}};UID={ me};PWD={p;w}}{x};"
       "XACONNECT={x };FILEDSN={f}}};URL={j}};x};k={v}}};"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    connect_options o = connect(c.input, c.ini);
    EXPECT_EQ(completed_connect_string(o, c.prompted, c.dummy_dsn), c.expected);
  }
}

TEST(CompletedConnectString, EveryValueReadsBackAsItWas) {
  // parse(complete(x)) == x for every text the string can carry, in every
  // place it can carry one.
  const std::string values[] = {
      "plain", "", "p;w", "}", "{", "{a}", "a}}b", "}}}", "p;w}{x", "{;}", " lead", "trail ",
      "\tt", " ", "a=b;c=d", "x}", "{x", "caf\xC3\xA9;\xE2\x82\xAC}", "DSN=y;UID=z",
  };
  struct Place {
    const char *name;
    std::string connect_options::*field;  // null: an extra property
  };
  const Place places[] = {
      {"DSN", &connect_options::dsn},
      {"UID", &connect_options::user},
      {"PWD", &connect_options::password},
      {"DRIVERCLASS", &connect_options::driver_class},
      {"URL", &connect_options::url},
      {"CLASSPATH", &connect_options::class_path},
      {"XACONNECT", &connect_options::xa_connect},
      {"FILEDSN", &connect_options::file_dsn},
      {"extra property", nullptr},
  };
  for (const Place &p : places) {
    for (const std::string &v : values) {
      SCOPED_TRACE(std::string(p.name) + " = [" + v + "]");
      connect_options o = connect("");
      o.file_dsn_given = true;
      if (p.field)
        o.*(p.field) = v;
      else
        o.extras = {{"prop", v}};
      const std::string done = completed_connect_string(o, true, false);
      connect_options back;
      ASSERT_EQ(parse_connect_string(done, back), "") << done;
      if (p.field) {
        EXPECT_EQ(back.*(p.field), v) << done;
      } else {
        EXPECT_EQ(back.extras, o.extras) << done;
      }
    }
  }
}

TEST(ConnectStringDecodeSpecial, ReplacesPercentWithinTheLength) {
  char text[] = "a%b%c";
  decode_special(text, 2);
  EXPECT_STREQ(text, "a b%c");
  decode_special(text, 100);  // stops at the terminator
  EXPECT_STREQ(text, "a b c");
  decode_special(nullptr, 5);
}

}  // namespace
