// Every key the driver reads from a data source's section, walked from the
// driver's own keyword list: under each of its spellings SQLConfigDataSource
// stores it so that the driver reads it back, the setup dialog (on Qt's
// offscreen platform) shows it in the field of that keyword and saves it
// unchanged; and every field of the dialog sets a key the driver reads.
#include <odbcinst.h>
#include <stdlib.h>
#include <unistd.h>

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <cctype>
#include <map>

#include "connection/connect_string.h"
#include "setup/dialog_checks.h"
#include "setup/dialog_driver.h"
#include "setup/setup_fixture.h"

using namespace dialog_test;
using namespace setup_test;

namespace {

int window_token = 0;
HWND const PARENT = &window_token;  // any window: the dialog does not use it

bool configure(HWND window, WORD request, const std::vector<std::string> &attrs) {
  const std::string list = attributes(attrs);
  return SQLConfigDataSource(window, request, DRIVER, list.c_str());
}

// The keys of the driver that a data source's section may hold.
std::vector<const keyword_entry *> section_keywords() {
  std::vector<const keyword_entry *> out;
  for (const keyword_entry &k : driver_keywords())
    if (k.in_odbc_ini) out.push_back(&k);
  return out;
}

std::string name_of(const keyword_entry &k) { return std::string(k.spellings.front()); }

// What the driver takes from the data source's section, keyword by keyword
// (only the values the section gave).
std::map<std::string, std::string> driver_reads(const section &s, const std::string &dsn) {
  connect_options o;
  o.dsn = dsn;
  merge_odbc_ini(o, s);
  EXPECT_EQ(o.bad_value, "");
  std::map<std::string, std::string> out;
  for (const keyword_entry *k : section_keywords())
    if (o.from_ini & k->bit) out[name_of(*k)] = keyword_value_text(o, k->bit);
  return out;
}

// A value for each key that differs from the driver's default, given in the
// words of round `round` (switches alternate between their word forms), and
// what the driver then holds.
struct key_value {
  std::string given, held;
};
key_value value_for(const keyword_entry &k, size_t round) {
  connect_options defaults;
  apply_connect_defaults(defaults);
  std::string lower = name_of(k);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  switch (k.value) {
    case keyword_value::flag: {
      const bool on = keyword_value_text(defaults, k.bit) != "1";
      const char *words[2][2] = {{"off", "No"}, {"yes", "TRUE"}};
      return {words[on][round % 2], on ? "1" : "0"};
    }
    case keyword_value::count: {
      const std::string n = std::to_string(1000 + 7 * int(round) + int(k.bit % 97));
      return {n, n};
    }
    default: {
      const std::string t = "v" + std::to_string(round) + "-" + lower + " x";
      return {t, t};
    }
  }
}

// The field of the dialog that sets `keyword`.
QWidget *field_for(QWidget *dlg, const std::string &keyword) {
  for (QWidget *w : dlg->findChildren<QWidget *>())
    if (w->property("keyword").toString().toStdString() == keyword) return w;
  return nullptr;
}

std::string shown(QWidget *w) {
  if (auto *c = qobject_cast<QCheckBox *>(w)) return c->isChecked() ? "1" : "0";
  if (auto *e = qobject_cast<QLineEdit *>(w)) return e->text().toStdString();
  return "<not a field>";
}

class SettingKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
  }
  stvn_test::IniFiles files_;
};

TEST_F(SettingKeys, EveryKeyUnderEverySpellingReachesTheDriverAndTheDialog) {
  files_ = write_setup_ini();
  const std::vector<const keyword_entry *> keys = section_keywords();
  ASSERT_GE(keys.size(), 15u);
  size_t rounds = 0;
  for (const keyword_entry *k : keys) rounds = std::max(rounds, k->spellings.size());
  for (size_t round = 0; round < rounds; ++round) {
    // One data source per round, every key under its spelling of the round
    // (its last one when it has fewer).
    const std::string dsn = "keys" + std::to_string(round);
    std::vector<std::string> attrs = {"DSN=" + dsn};
    std::map<std::string, std::string> expected;
    for (const keyword_entry *k : keys) {
      const std::string spelling(k->spellings[std::min(round, k->spellings.size() - 1)]);
      const key_value v = value_for(*k, round);
      attrs.push_back(spelling + "=" + v.given);
      expected[name_of(*k)] = v.held;
    }
    SCOPED_TRACE(::testing::PrintToString(attrs));
    ASSERT_TRUE(configure(nullptr, ODBC_ADD_DSN, attrs)) << ::testing::PrintToString(installer_errors());
    EXPECT_EQ(driver_reads(read_section(files_.odbcini, dsn), dsn), expected);

    // The dialog shows each in its field; OK stores them as they were.
    const std::string before = stvn_test::read_file(files_.odbcini);
    {
      gui_script script([&expected] {
        QDialog *dlg = setup_dialog();
        ASSERT_NE(dlg, nullptr);
        for (const auto &[keyword, value] : expected) {
          QWidget *field = field_for(dlg, keyword);
          ASSERT_NE(field, nullptr) << "the dialog has no field for " << keyword;
          EXPECT_EQ(shown(field), value) << keyword;
          EXPECT_TRUE(field->isVisibleTo(dlg)) << keyword;
        }
        // Every field sets a key the driver reads; only the name fields are
        // the driver manager's.
        for (QWidget *w : dlg->findChildren<QWidget *>()) {
          if (!qobject_cast<QLineEdit *>(w) && !qobject_cast<QCheckBox *>(w)) continue;
          const std::string keyword = w->property("keyword").toString().toStdString();
          const std::string name = w->objectName().toStdString();
          if (name == "dsn_le" || name == "description_le") continue;
          const keyword_entry *k = find_driver_keyword(keyword);
          EXPECT_TRUE(k && k->in_odbc_ini) << name << " sets '" << keyword << "', which the driver does not read";
        }
        push(dlg, "&OK")->click();
      });
      EXPECT_TRUE(configure(PARENT, ODBC_CONFIG_DSN, {"DSN=" + dsn})) << ::testing::PrintToString(installer_errors());
    }
    EXPECT_EQ(stvn_test::read_file(files_.odbcini), before);
  }
}

// A section written by hand, with the driver's other spellings, a key the
// driver ignores and a JDBC property, is shown as the driver reads it and
// saved with every key it had; a count the driver would refuse keeps the
// dialog open.
TEST_F(SettingKeys, HandWrittenSectionIsShownAndSavedAsTheDriverReadsIt) {
  files_ = write_setup_ini(
      "[hand]\nDriver = Tindrel Stelvane\nUID = scott\nPWD = tiger\nurl = jdbc:h2:mem:hand\n"
      "DriverClass = org.h2.Driver\nMax_Long_Size = 100\nasynccancel = on\nSCHEMA = no\n"
      "wchardefaultc = 1\nApplicationName = report\nXA_CONNECTION_STRING = db1\nFETCHSIZE =\n");
  const section before = read_section(files_.odbcini, "hand");
  {
    gui_script script([] {
      QDialog *dlg = setup_dialog();
      ASSERT_NE(dlg, nullptr);
      const std::pair<const char *, const char *> fields[] = {
          {"UID", "scott"}, {"PWD", "tiger"}, {"URL", "jdbc:h2:mem:hand"}, {"LONGSIZE", "100"},
          {"ASYNCCANCEL", "1"}, {"SCHEMA", "0"}, {"XACONNECT", "db1"}, {"FETCHSIZE", ""}, {"ENLISTINXA", "0"},
      };
      for (const auto &[keyword, value] : fields) {
        QWidget *field = field_for(dlg, keyword);
        ASSERT_NE(field, nullptr) << keyword;
        EXPECT_EQ(shown(field), value) << keyword;
      }
      auto *fetch = qobject_cast<QLineEdit *>(field_for(dlg, "FETCHSIZE"));
      ASSERT_NE(fetch, nullptr);
      fetch->setText("-5");
      const message m = click_for_message(push(dlg, "&OK"));
      EXPECT_NE(m.text.find("FETCHSIZE"), std::string::npos) << m.text;
      EXPECT_NE(m.text.find("'-5'"), std::string::npos) << m.text;
      EXPECT_TRUE(dlg->isVisible());
      fetch->setText("500");
      push(dlg, "&OK")->click();
    });
    EXPECT_TRUE(configure(PARENT, ODBC_CONFIG_DSN, {"DSN=hand"})) << ::testing::PrintToString(installer_errors());
  }
  const section after = read_section(files_.odbcini, "hand");
  // Every key the section had is there with its value (FETCHSIZE now set),
  // under its own spelling; no second spelling of a key was added.
  for (const auto &[key, value] : before) {
    SCOPED_TRACE(key);
    EXPECT_EQ(value_of(after, key), key == "FETCHSIZE" ? "500" : value);
  }
  for (const char *added : {"User", "Password", "URL", "LongSize", "Async_Cancel", "With_Schema", "FetchSize",
                            "XA_ENLIST", "WCHARDEFAULTC"})
    EXPECT_EQ(value_of(after, added), "<absent>") << added;
  const std::map<std::string, std::string> reads = driver_reads(after, "hand");
  EXPECT_EQ(reads.at("FETCHSIZE"), "500");
  EXPECT_EQ(reads.at("LONGSIZE"), "100");
  EXPECT_EQ(reads.at("UID"), "scott");
}

}  // namespace

int main(int argc, char **argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The dialog on Qt's offscreen platform: no display server needed.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  char runtime[] = "/tmp/stvn-xdg-XXXXXX";  // Qt wants a private runtime directory
  const bool own_runtime = mkdtemp(runtime) != nullptr;
  if (own_runtime) setenv("XDG_RUNTIME_DIR", runtime, 1);
  const int rc = RUN_ALL_TESTS();
  if (own_runtime) rmdir(runtime);
  return rc;
}
