// The setup dialog on a real X server (Xvfb on Qt's xcb platform, started by
// this test's main): opened through unixODBC's SQLConfigDataSource with a
// parent window, and through complete_info, and driven like a user would.
#include <dlfcn.h>
#include <odbcinst.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFileDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>

#include <cstring>
#include <fstream>
#include <memory>

#include "../../setup/dsn_info.h"
#include "setup/dialog_checks.h"
#include "setup/dialog_driver.h"
#include "setup/setup_fixture.h"

using namespace dialog_test;
using namespace setup_test;

namespace {

// Exercises a modal setup dialog end to end, each time in the same shape: write the ini files,
// post a script of user steps, then make the call that opens the dialog. That call blocks until
// the script clicks OK or Cancel, so the script object must exist before it. What the dialog shows
// is checked inside the script; what it stored is checked after the script's block has ended,
// against odbc.ini or the caller's record. Some tests go through the driver manager, others load
// the setup library and call its entry points directly.
int window_token = 0;
HWND const PARENT = &window_token;  // any window: the dialog does not use it

constexpr const char *H2_JAR = "/usr/share/java/h2.jar";
// Where a field or a stored value is compared with this, the tests use EXPECT_TRUE on the
// comparison instead of EXPECT_EQ, so a failure prints a fixed sentence and not the password.
constexpr const char *SECRET = "pw-Never-Shown-42";

// Blocks while the dialog is open; a cancelled dialog comes back as false. The attribute list
// stays in a local string because the installer gets a bare pointer into it, which must live until
// the call returns.
bool configure(WORD request, const std::vector<std::string> &attrs) {
  const std::string list = attributes(attrs);
  return SQLConfigDataSource(PARENT, request, DRIVER, list.c_str());
}

class SetupDialog : public ::testing::Test {
 protected:
  // Has to be the first call of each test: files_ is filled only here, and the later reads of
  // odbc.ini go through it. Without an argument the test begins with no data source text of its
  // own.
  void start(const std::string &odbc_ini = "") {
    files_ = write_setup_ini(odbc_ini);
    // The Test button's VM comes from JVMPATH in odbcinst.ini alone.
    unsetenv("JVMDLL");
  }
  stvn_test::IniFiles files_;
};

// Two dialog sessions over one odbc.ini: the first creates the data source, the second must show
// exactly what the first stored and then leave the file alone.
TEST_F(SetupDialog, AddTestSaveReopenAndCancel) {
  start();
  {
    // An ASSERT that fails in here returns from the lambda alone, not from the test. The dialog is
    // then closed by gui_script, so the blocked configure call below still returns.
    gui_script script([] {
      QDialog *dlg = setup_dialog();
      ASSERT_NE(dlg, nullptr);
      check_layout(dlg, true);
      EXPECT_EQ(text_of(edit(dlg, "&DSN:")), "h2demo");
      for (const char *label : setting_labels()) EXPECT_EQ(text_of(edit(dlg, label)), "") << label;
      expect_boxes(dlg, {"&With Schema:", "Reuse CL O&bject:"});

      // Test refuses to start without a URL, then without a driver class.
      message m = click_for_message(push(dlg, "&Test"));
      // The URL is checked before the driver class. With both empty only the URL message appears,
      // and filling in the URL alone brings up the second one.
      EXPECT_EQ(m.title, "Stelvane Test");
      EXPECT_EQ(m.text, "A URL value MUST be supplied");
      edit(dlg, "UR&L:")->setText("jdbc:h2:mem:setupdialog");
      m = click_for_message(push(dlg, "&Test"));
      EXPECT_EQ(m.text, "A Driver Class value MUST be supplied");

      edit(dlg, "D&escription:")->setText("The demo");
      edit(dlg, "&User Name:")->setText("sa");
      edit(dlg, "&Password:")->setText(SECRET);
      // The blanks around the class name are deliberate: the connection test must succeed with
      // them, and the section must later hold the trimmed "org.h2.Driver".
      edit(dlg, "D&river Class:")->setText("  org.h2.Driver  ");
      edit(dlg, "Clas&s Path:")->setText(H2_JAR);
      expect_test_succeeds(dlg, SECRET);

      // Each of these three flips its default, so the saved values show that both directions are
      // stored: Strip_Quote and Async_Cancel go from 0 to 1, ReuseCL from 1 to 0. With_Schema is
      // left alone and must stay 1.
      check(dlg, "Strip &Quote:")->setChecked(true);
      check(dlg, "As&ync Cancel:")->setChecked(true);
      check(dlg, "Reuse CL O&bject:")->setChecked(false);
      push(dlg, "&OK")->click();
    });
    EXPECT_TRUE(configure(ODBC_ADD_DSN, {"DSN=h2demo"})) << ::testing::PrintToString(installer_errors());
  }
  const section s = read_section(files_.odbcini, "h2demo");
  // Boxes left unchecked are still written, as "0". The exception is wchardefaultc, which must not
  // appear in the section at all; "<absent>" is what value_of gives for a missing key.
  const std::pair<const char *, const char *> expected[] = {
      {"Driver", DRIVER},          {"Description", "The demo"},        {"DriverClass", "org.h2.Driver"},
      {"User", "sa"},              {"ClassPath", H2_JAR},              {"URL", "jdbc:h2:mem:setupdialog"},
      {"Strip_Quote", "1"},        {"Strip_Escape", "0"},              {"Clean_Metadata", "0"},
      {"ReuseCL", "0"},            {"BIGINT2CHAR", "0"},               {"wchardefaultc", "<absent>"},
      {"With_Schema", "1"},        {"Single_Statement", "0"},          {"Async_Cancel", "1"},
  };
  for (const auto &[key, value] : expected) EXPECT_EQ(value_of(s, key), value) << key;
  EXPECT_TRUE(value_of(s, "Password") == SECRET) << "the password was not stored as typed";

  // Opened again, the dialog shows what was saved; Cancel writes nothing.
  const std::string before = stvn_test::read_file(files_.odbcini);
  {
    gui_script script([] {
      QDialog *dlg = setup_dialog();
      ASSERT_NE(dlg, nullptr);
      EXPECT_EQ(text_of(edit(dlg, "&DSN:")), "h2demo");
      EXPECT_EQ(text_of(edit(dlg, "D&escription:")), "The demo");
      EXPECT_EQ(text_of(edit(dlg, "&User Name:")), "sa");
      EXPECT_TRUE(edit(dlg, "&Password:")->text() == SECRET) << "the password was not read back";
      EXPECT_EQ(text_of(edit(dlg, "D&river Class:")), "org.h2.Driver");
      EXPECT_EQ(text_of(edit(dlg, "Clas&s Path:")), H2_JAR);
      EXPECT_EQ(text_of(edit(dlg, "UR&L:")), "jdbc:h2:mem:setupdialog");
      expect_boxes(dlg, {"Strip &Quote:", "As&ync Cancel:", "&With Schema:"});
      // Taken before the edits below, so the picture shows the values as they were read back.
      EXPECT_TRUE(save_screenshot(dlg, std::string(STVN_BUILD_DIR) + "/setup_dialog.png"));
      // One text field and one check box are changed before Cancel; without these edits the
      // unchanged file would not prove that Cancel discards anything.
      edit(dlg, "UR&L:")->setText("jdbc:h2:mem:changed");
      check(dlg, "Bigint De&fault:")->setChecked(true);
      push(dlg, "&Cancel")->click();
    });
    EXPECT_FALSE(configure(ODBC_CONFIG_DSN, {"DSN=h2demo"})) << "Cancel reported as success";
  }
  EXPECT_EQ(stvn_test::read_file(files_.odbcini), before);
}

TEST_F(SetupDialog, HelpClipboardAndClassPath) {
  // The URL contains a semicolon on purpose: the Copy check further down expects the text after it
  // too, so the value must survive the reading of odbc.ini uncut.
  start(std::string("[clip]\nDriver = Tindrel Stelvane\nURL = jdbc:h2:mem:clipboard;DB_CLOSE_DELAY=-1\n") +
        "Password = " + SECRET + "\nDescription = Sales\nUser = " + std::string(200, 'u') + "\n");
  // mkdtemp writes the generated name over the X characters, so this must be a writable array and
  // not a pointer to a literal.
  char tmpl[] = "/tmp/stvn-jars-XXXXXX";
  const std::string jars = mkdtemp(tmpl);
  // The jars only need to exist, because the file dialog accepts existing files only; their
  // content is never loaded here.
  for (const char *j : {"/a.jar", "/b.jar"}) std::ofstream(jars + j) << "PK";
  const std::string before = stvn_test::read_file(files_.odbcini);
  {
    gui_script script([&jars] {
      QDialog *dlg = setup_dialog();
      ASSERT_NE(dlg, nullptr);
      // A stored user name longer than the field's usual limit is shown whole.
      EXPECT_EQ(text_of(edit(dlg, "&User Name:")), std::string(200, 'u'));

      // Help shows the installed page in a help window of its own.
      const bool opened = click_answering(push(dlg, "&Help"), [](QWidget *w) {
        EXPECT_EQ(w->objectName().toStdString(), "htmlhelp");
        EXPECT_EQ(w->windowTitle().toStdString(), "Help");
        EXPECT_GE(w->width(), 528);
        EXPECT_GE(w->height(), 480);
        auto *browser = w->findChild<QTextBrowser *>("help_tb");
        ASSERT_NE(browser, nullptr);
        const QString text = browser->toPlainText();
        EXPECT_TRUE(text.contains("Tindrel Stelvane DSN Setup")) << text.left(200).toStdString();
        EXPECT_TRUE(text.contains("Reuse CL Object"));
        EXPECT_FALSE(text.contains("Failed to open help file"));
        auto *ok = w->findChild<QPushButton *>("ok_pb");
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(ok->text().toStdString(), "OK");
        ok->click();
      });
      EXPECT_TRUE(opened);

      // The context menu: three entries with pictures and their keys.
      QLineEdit *url = edit(dlg, "UR&L:");
      // open_menu leaves the menu on screen, so it is closed again below before the next steps
      // open menus of their own.
      QMenu *menu = open_menu(url);
      ASSERT_NE(menu, nullptr);
      const char *const names[] = {"Cut", "Copy", "Paste"};
      const QKeySequence keys[] = {QKeySequence("Ctrl+X"), QKeySequence("Ctrl+C"), QKeySequence("Ctrl+V")};
      // An ASSERT, since the loop indexes three actions and must not run on a shorter menu.
      ASSERT_EQ(menu->actions().size(), 3);
      for (int i = 0; i < 3; ++i) {
        QAction *a = menu->actions()[i];
        EXPECT_EQ(a->text().toStdString(), names[i]);
        EXPECT_FALSE(a->icon().isNull()) << names[i];
        EXPECT_EQ(a->shortcut(), keys[i]) << names[i];
      }
      menu->close();

      // The password never reaches the clipboard, by Cut or by Copy.
      QClipboard *clipboard = QGuiApplication::clipboard();
      // A known text put there first makes a refused Copy or Cut visible: the clipboard must still
      // hold it afterwards.
      clipboard->setText("sentinel");
      QLineEdit *password = edit(dlg, "&Password:");
      ASSERT_TRUE(choose_from_menu(password, "Copy"));
      EXPECT_EQ(clipboard->text().toStdString(), "sentinel");
      ASSERT_TRUE(choose_from_menu(password, "Cut"));
      EXPECT_EQ(clipboard->text().toStdString(), "sentinel");
      EXPECT_TRUE(password->text() == SECRET) << "Cut changed the password field";

      // Copy takes the whole text, not the selection.
      url->setSelection(0, 4);
      ASSERT_TRUE(choose_from_menu(url, "Copy"));
      EXPECT_EQ(clipboard->text().toStdString(), "jdbc:h2:mem:clipboard;DB_CLOSE_DELAY=-1");
      // Cut empties the field; Paste brings the text back.
      QLineEdit *description = edit(dlg, "D&escription:");
      ASSERT_TRUE(choose_from_menu(description, "Cut"));
      EXPECT_EQ(text_of(description), "");
      EXPECT_EQ(clipboard->text().toStdString(), "Sales");
      ASSERT_TRUE(choose_from_menu(description, "Paste"));
      EXPECT_EQ(text_of(description), "Sales");

      // Add appends each chosen jar to the class path.
      for (const char *jar : {"/a.jar", "/b.jar"}) {
        // Every pass opens a new file dialog, so the second one shows that a jar is added behind
        // the existing path instead of replacing it.
        const bool chose = click_answering(push(dlg, "&Add"), [&jars, jar](QWidget *w) {
          auto *files = qobject_cast<QFileDialog *>(w);
          ASSERT_NE(files, nullptr) << w->metaObject()->className();
          EXPECT_EQ(files->windowTitle().toStdString(), "Tindrel Stelvane - Add to CLASSPATH");
          EXPECT_EQ(files->fileMode(), QFileDialog::ExistingFiles);
          EXPECT_TRUE(files->nameFilters().contains("All JAR files (*.jar *.zip)"));
          files->setDirectory(QString::fromStdString(jars));
          files->selectFile(QString::fromStdString(jars + jar));
          // The call goes through QDialog because accept is protected in QFileDialog; being
          // virtual, it still runs the QFileDialog version.
          static_cast<QDialog *>(files)->accept();  // QFileDialog::accept checks the choice
        });
        EXPECT_TRUE(chose);
      }
      // The section had no ClassPath, so the first Add gives just the path of a.jar, with no
      // leading colon, and the second adds ":" and the path of b.jar.
      EXPECT_EQ(text_of(edit(dlg, "Clas&s Path:")), jars + "/a.jar:" + jars + "/b.jar");
      push(dlg, "&Cancel")->click();
    });
    EXPECT_FALSE(configure(ODBC_CONFIG_DSN, {"DSN=clip"}));
  }
  // The Cut, Paste and Add steps all changed fields, yet the file must be identical because the
  // session ended with Cancel.
  EXPECT_EQ(stvn_test::read_file(files_.odbcini), before);
}

// A new name is written first; the old section goes only after that.
TEST_F(SetupDialog, RenameWritesTheNewSectionBeforeRemovingTheOld) {
  // The second section is a bystander: renaming its neighbour must not disturb it.
  start("[before]\nDriver = Tindrel Stelvane\nURL = jdbc:h2:mem:r\nDriverClass = org.h2.Driver\nXA_ENLIST = 1\n\n"
        "[other]\nDriver = Tindrel Stelvane\nURL = jdbc:h2:mem:other\n");
  {
    gui_script script([] {
      QDialog *dlg = setup_dialog();
      ASSERT_NE(dlg, nullptr);
      // An invalid name keeps the dialog open with its values.
      edit(dlg, "&DSN:")->setText("bad[name");
      // A bracket delimits section headers in an ini file, so such a name cannot be stored. After
      // the message the same dialog has to stay usable, which the next steps rely on.
      message m = click_for_message(push(dlg, "&OK"));
      EXPECT_EQ(m.title, "Stelvane");
      EXPECT_EQ(m.text, "Sorry, this is not a valid DSN");
      ASSERT_TRUE(dlg->isVisible());
      edit(dlg, "&DSN:")->setText("after");
      push(dlg, "&OK")->click();
    });
    EXPECT_TRUE(configure(ODBC_CONFIG_DSN, {"DSN=before"})) << ::testing::PrintToString(installer_errors());
  }
  // Starts as true, so the check below passes only if read_section itself reports the section as
  // missing.
  bool present = true;
  read_section(files_.odbcini, "before", &present);
  EXPECT_FALSE(present);
  EXPECT_EQ(value_of(read_section(files_.odbcini, "after"), "URL"), "jdbc:h2:mem:r");
  EXPECT_EQ(value_of(read_section(files_.odbcini, "other"), "URL"), "jdbc:h2:mem:other");

  // The installer refuses the new section (here: no driver name for it):
  // the old section is still there, and the user is told.
  const std::string before = stvn_test::read_file(files_.odbcini);
  // Calling ConfigDSN directly, without the driver manager in between, lets the test pass an empty
  // driver name.
  void *lib = dlopen(SETUP_LIBRARY.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  using config_fn = BOOL (*)(HWND, WORD, LPCSTR, LPCSTR);
  auto config_dsn = reinterpret_cast<config_fn>(dlsym(lib, "ConfigDSN"));
  ASSERT_NE(config_dsn, nullptr);
  // Shared by both failure cases below. It captures nothing, so it can be handed to two scripts.
  // OK must leave the dialog open after the error, and only the Cancel at the end lets the blocked
  // call return, hence false both times.
  auto refused_rename = [] {
    QDialog *dlg = setup_dialog();
    ASSERT_NE(dlg, nullptr);
    edit(dlg, "&DSN:")->setText("renamed");
    const message m = click_for_message(push(dlg, "&OK"));
    EXPECT_EQ(m.title, "Stelvane");
    // rfind with position 0 is a "starts with" test; whatever follows the fixed sentence may
    // differ between the two causes.
    EXPECT_EQ(m.text.rfind("The data source could not be saved", 0), 0u) << m.text;
    EXPECT_TRUE(dlg->isVisible());
    push(dlg, "&Cancel")->click();
  };
  {
    gui_script script(refused_rename);
    const std::string list = attributes({"DSN=after"});
    EXPECT_FALSE(config_dsn(PARENT, ODBC_CONFIG_DSN, "", list.c_str()));
    EXPECT_FALSE(installer_errors().empty());
  }
  EXPECT_EQ(stvn_test::read_file(files_.odbcini), before);

  // The same when odbc.ini cannot be written at all.
  read_only_dir ro(files_.dir);
  if (!ro.ok()) GTEST_SKIP() << "read-only bind mounts are not allowed here";
  {
    gui_script script(refused_rename);
    EXPECT_FALSE(configure(ODBC_CONFIG_DSN, {"DSN=after"}));
  }
  EXPECT_EQ(stvn_test::read_file(files_.odbcini), before);
}

// complete_info: the dialog without the name fields, its values from and
// back into the caller's record; odbc.ini untouched.
TEST_F(SetupDialog, CompletionEditsTheRecord) {
  start("[untouched]\nDriver = Tindrel Stelvane\n");
  const std::string before = stvn_test::read_file(files_.odbcini);
  void *lib = dlopen(SETUP_LIBRARY.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  using complete_fn = int (*)(dsn_info *, SQLHWND);
  auto complete_info = reinterpret_cast<complete_fn>(dlsym(lib, "complete_info"));
  ASSERT_NE(complete_info, nullptr);

  auto record = std::make_unique<dsn_info>();
  // Leaves every field not set below as an empty string or a zero flag, among them the password
  // and the data source name.
  memset(record.get(), 0, sizeof *record);
  strcpy(record->user, "scott");
  strcpy(record->driver_class, "org.h2.Driver");
  strcpy(record->class_path, H2_JAR);
  strcpy(record->url, "jdbc:h2:mem:record");
  record->reusecl = 1;
  record->schema = 1;
  record->strip_quote = 1;
  {
    gui_script script([] {
      QDialog *dlg = setup_dialog();
      ASSERT_NE(dlg, nullptr);
      check_layout(dlg, false);
      EXPECT_EQ(text_of(edit(dlg, "&User Name:")), "scott");
      EXPECT_EQ(text_of(edit(dlg, "UR&L:")), "jdbc:h2:mem:record");
      expect_boxes(dlg, {"Strip &Quote:", "&With Schema:", "Reuse CL O&bject:"});
      expect_test_succeeds(dlg, SECRET);
      // A failure whose message quotes the password shows it masked.
      edit(dlg, "&Password:")->setText("PWQUOTED42");
      // The URL carries the same word as the password field, as a connection setting H2 does not
      // know. Its error message names that setting, and the word must come out as asterisks.
      edit(dlg, "UR&L:")->setText("jdbc:h2:mem:record;PWQUOTED42=1");
      const message m = click_for_message(push(dlg, "&Test"));
      EXPECT_EQ(m.text.find("PWQUOTED42"), std::string::npos) << "the password reached the message box";
      EXPECT_NE(m.text.find("********"), std::string::npos) << m.text;
      // OK copies the fields into the record, so the working URL has to be put back before it is
      // clicked.
      edit(dlg, "UR&L:")->setText("jdbc:h2:mem:record");
      edit(dlg, "&User Name:")->setText(" tiger ");
      edit(dlg, "&Password:")->setText(SECRET);
      check(dlg, "As&ync Cancel:")->setChecked(true);
      check(dlg, "Strip &Quote:")->setChecked(false);
      push(dlg, "&OK")->click();
    });
    // complete_info returns 0 after OK and 100 after Cancel.
    EXPECT_EQ(complete_info(record.get(), PARENT), 0);
  }
  // Typed as " tiger ", so the blanks are trimmed on the way into the record.
  EXPECT_STREQ(record->user, "tiger");
  EXPECT_TRUE(strcmp(record->password, SECRET) == 0) << "the password did not reach the record";
  EXPECT_STREQ(record->url, "jdbc:h2:mem:record");
  // Three cases of a flag: switched on in the dialog, switched off there, and left as the caller
  // set it.
  EXPECT_EQ(record->asynccancel, 1);
  EXPECT_EQ(record->strip_quote, 0);
  EXPECT_EQ(record->reusecl, 1);
  EXPECT_EQ(record->dsn[0], '\0');

  const dsn_info copy = *record;
  {
    gui_script script([] {
      QDialog *dlg = setup_dialog();
      ASSERT_NE(dlg, nullptr);
      edit(dlg, "&User Name:")->setText("nobody");
      push(dlg, "&Cancel")->click();
    });
    EXPECT_EQ(complete_info(record.get(), PARENT), 100);
  }
  // Compares the record as a whole instead of field by field, so Cancel is caught changing any
  // part of it, not just the user name edited above.
  EXPECT_EQ(memcmp(record.get(), &copy, sizeof copy), 0);
  EXPECT_EQ(stvn_test::read_file(files_.odbcini), before);
}

using complete_fn = int (*)(dsn_info *, SQLHWND);

// The caller owns the result. The user and password stay empty, and reusecl and schema are on,
// like the boxes a new data source starts with. strcpy does not check lengths, so url must fit the
// record's field including its terminator.
std::unique_ptr<dsn_info> h2_record(const char *url) {
  auto record = std::make_unique<dsn_info>();
  memset(record.get(), 0, sizeof *record);
  strcpy(record->driver_class, "org.h2.Driver");
  strcpy(record->class_path, H2_JAR);
  strcpy(record->url, url);
  record->reusecl = 1;
  record->schema = 1;
  return record;
}

// Without its page beside the library or in the installation directory,
// Help warns and the help window names the path it looked for.
TEST_F(SetupDialog, HelpWithoutItsPageSaysWhereItLooked) {
  start();
  if (access(STVN_HELP_PATH "dlg_help.html", F_OK) == 0)
    GTEST_SKIP() << "the help page is installed on this machine";
  // A copy of the library in a directory without the page.
  char tmpl[] = "/tmp/stvn-nohelp-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string copy = dir + "/libstvnS.so";
  {
    // The inner block closes both streams, so the copy is completely written to disk before dlopen
    // reads it.
    std::ifstream in(SETUP_LIBRARY, std::ios::binary);
    std::ofstream out(copy, std::ios::binary);
    out << in.rdbuf();
  }
  // The copy is a different file, so the loader maps it as a library of its own, located in the
  // directory without the page, even if the original is already loaded.
  void *lib = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto complete_info = reinterpret_cast<complete_fn>(dlsym(lib, "complete_info"));
  ASSERT_NE(complete_info, nullptr);
  auto record = h2_record("jdbc:h2:mem:nohelp");
  {
    gui_script script([] {
      QDialog *dlg = setup_dialog();
      ASSERT_NE(dlg, nullptr);
      // Filled by the timer further down while the Help click is still being handled, and read
      // once that click has returned. It stays empty if the help window never appears, which fails
      // the comparison.
      std::string browser_text;
      const bool opened = click_answering(push(dlg, "&Help"), [&browser_text](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        ASSERT_NE(box, nullptr) << w->metaObject()->className();
        EXPECT_EQ(box->windowTitle().toStdString(), "Missing file");
        EXPECT_EQ(box->text().toStdString(), "Failed to open help file");
        // The help window opens once the warning is closed.
        QWidget *below = QApplication::activeModalWidget();
        // Queued before OK is clicked: the help window runs its own modal loop inside the Help
        // click, so nothing after that click could close it. The timer fires from an event loop,
        // waits for the window, takes its text and closes it.
        QTimer::singleShot(0, [&browser_text, below] {
          QWidget *help = wait_for_widget([below]() -> QWidget * {
            QWidget *top = QApplication::activeModalWidget();
            return top && top != below && top->objectName() == "htmlhelp" ? top : nullptr;
          });
          if (!help) return;
          if (auto *tb = help->findChild<QTextBrowser *>("help_tb")) browser_text = tb->toPlainText().toStdString();
          if (auto *ok = help->findChild<QPushButton *>("ok_pb")) ok->click();
        });
        box->button(QMessageBox::Ok)->click();
      });
      EXPECT_TRUE(opened);
      EXPECT_EQ(browser_text, "Failed to open help file " STVN_HELP_PATH "/dlg_help.html");
      push(dlg, "&Cancel")->click();
    });
    EXPECT_EQ(complete_info(record.get(), PARENT), 100);
  }
}

// The setup library's connection test and the driver share the process's
// one VM: whichever starts it, the other one uses it.
TEST_F(SetupDialog, DriverConnectsAfterTheDialogStartedTheVm) {
  start();
  // The dialog's successful connection test starts the VM in this process, so the driver
  // connection below has to work with a VM it did not start.
  void *lib = dlopen(SETUP_LIBRARY.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto complete_info = reinterpret_cast<complete_fn>(dlsym(lib, "complete_info"));
  ASSERT_NE(complete_info, nullptr);
  auto record = h2_record("jdbc:h2:mem:shared");
  {
    gui_script script([] {
      QDialog *dlg = setup_dialog();
      ASSERT_NE(dlg, nullptr);
      expect_test_succeeds(dlg, SECRET);
      push(dlg, "&OK")->click();
    });
    EXPECT_EQ(complete_info(record.get(), PARENT), 0);
  }
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
  // The ODBC version must be set before a connection handle can be allocated from the environment.
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
  // Not const, because SQLDriverConnect takes a pointer to modifiable characters. The database
  // name differs from the dialog's, so the connection does not rest on the one opened there.
  std::string in = stvn_test::driver_keyword() + "DRIVERCLASS=org.h2.Driver;CLASSPATH=" + H2_JAR +
                   ";URL=jdbc:h2:mem:shared2;";
  SQLCHAR out[1024];
  SQLSMALLINT out_len = 0;
  // No window and no prompting: a dialog opened here would wait for ever, as no script is running
  // to answer it.
  const SQLRETURN rc = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR *>(in.data()), SQL_NTS, out,
                                        sizeof out, &out_len, SQL_DRIVER_NOPROMPT);
  // EXPECT and not ASSERT, so that a failed connection still reaches the lines that free the
  // handles.
  EXPECT_TRUE(SQL_SUCCEEDED(rc)) << stvn_test::diag_text(SQL_HANDLE_DBC, dbc);
  // A connection handle cannot be freed while it is connected, and the environment only after its
  // connection handles are gone, which fixes the order of these calls.
  if (SQL_SUCCEEDED(rc)) SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
}

}  // namespace
