/*
 * Builds the data source dialog, fills it from settings and tests or stores what it shows. Without
 * a dsn_info record it edits an odbc.ini section; with one it shows fewer fields and writes to the
 * record. FIELDS describes the widgets, and settings_ holds them in the order of setting_keys(),
 * so widgets and values are paired by index. extract_from_dsn() reads the settings and
 * show_settings() displays them, keeping a copy in opened_. displayed() lays the widgets' contents
 * over that copy, and both Ok() and Test() start from its result.
 */
#include "setup_dialog.h"

#include <odbcinst.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <vector>

#include "connection/connection_test.h"
#include "htmlhelp.h"
#include "mqlineedit.h"
#include "setup_texts.h"

namespace {

// Line edits count characters while a record's field counts bytes, so text beyond ASCII may pass
// this limit and still be too long; store_in_record() cuts it to fit.
constexpr int TEXT_LIMIT = int(DSN_INFO_TEXT);
constexpr int FIELD_WIDTH = 250, ROW_HEIGHT = 20, EDIT_HEIGHT = 22;

QString utf8(const std::string &s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
std::string utf8(const QString &s) { return s.toUtf8().toStdString(); }

// A field that is no entry of setting_keys(): the data source name or the description. y is in
// pixels, and a null whats_this falls back to the tip.
struct text_field_spec {
  const char *label, *name;
  int y, width, limit;
  const char *tip, *whats_this;
};

// A field of a setting (an entry of setting_keys()). Rows are 30 pixels
// apart from the top of the settings box; check boxes and counts sit in a
// left or a right column, texts span the box.
struct field_spec {
  const char *keyword;
  const char *label, *name;
  int row;
  bool right;
  int width, limit;  // text fields
  bool in_record;    // shown by complete_info too: its record holds the value
  const char *tip, *whats_this;
};

// The constructor looks up each keyword with find_setting_key() and skips an entry it does not
// find. Widgets are created in this order, which also gives the initial tab order: TRACE stands in
// row 9 but is reached after the counts of row 11. Entries with in_record set fill rows 0 to 8, so
// record mode leaves no gap in the box.
const field_spec FIELDS[] = {
    {"UID", "&User Name:", "user_le", 0, false, FIELD_WIDTH, 128, true, "Database user name", setup_text::USER},
    {"PWD", "&Password:", "password_le", 1, false, FIELD_WIDTH, TEXT_LIMIT, true, "Password for User Name",
     setup_text::PASSWORD},
    {"DRIVERCLASS", "D&river Class:", "driverclass_le", 2, false, FIELD_WIDTH, TEXT_LIMIT, true,
     "Driver class name to use in JDBC driver", setup_text::DRIVER_CLASS},
    {"CLASSPATH", "Clas&s Path:", "classpath_le", 3, false, 210, TEXT_LIMIT, true,
     "Additional JAR files to use when loading JDBC driver", setup_text::CLASS_PATH},
    {"URL", "UR&L:", "url_le", 4, false, FIELD_WIDTH, TEXT_LIMIT, true, "JDBC URL to connect with", setup_text::URL},
    {"STRIP_QUOTE", "Strip &Quote:", "strip_quote_cb", 5, false, 0, 0, true,
     "Remove double quotes from SQL statements ", setup_text::STRIP_QUOTE},
    {"SINGLESTMT", "Single Stateme&nt:", "single_stmt_cb", 5, true, 0, 0, true,
     "Report only one active statement per connection", setup_text::SINGLE_STATEMENT},
    {"SCHEMA", "&With Schema:", "with_schema_cb", 6, false, 0, 0, true,
     "Enable Schema information from metadata calls", setup_text::WITH_SCHEMA},
    {"CLEAN_METADATA", "M&odify Metadata:", "clean_metadata_cb", 6, true, 0, 0, true,
     "Complete metadata for less conformant drivers", setup_text::MODIFY_METADATA},
    {"REUSECL", "Reuse CL O&bject:", "reusecl_cb", 7, false, 0, 0, true, "Reuse CLASSLOADER when reconnecting",
     setup_text::REUSE_CL},
    {"STRIP_ESCAPE", "Str&ip Escape:", "strip_escape_cb", 7, true, 0, 0, true,
     "Remove ODBC escape sequence '{}' from SQL statements ", setup_text::STRIP_ESCAPE},
    {"BIGINT2CHAR", "Bigint De&fault:", "bigint2char_cb", 8, false, 0, 0, true,
     "Return SQL_CHAR as default type conversion for SQL_BIGINT", setup_text::BIGINT_DEFAULT},
    {"ASYNCCANCEL", "As&ync Cancel:", "async_cancel_cb", 8, true, 0, 0, true,
     "Allow SQLCancel to call be called asyncronously", setup_text::ASYNC_CANCEL},
    {"ENLISTINXA", "Enlist in &XA:", "enlist_in_xa_cb", 9, false, 0, 0, false,
     "Take the connection from the XA resource the calling thread has open", setup_text::ENLIST_IN_XA},
    {"XACONNECT", "XA Na&me:", "xa_connect_le", 10, false, FIELD_WIDTH, TEXT_LIMIT, false,
     "Name (DB= of the XA open string) of the XA resource to enlist in", setup_text::XA_NAME},
    {"FETCHSIZE", "Fetch Si&ze:", "fetch_size_le", 11, false, 40, 10, false,
     "Rows the JDBC driver fetches per round trip; empty: its own default", setup_text::FETCH_SIZE},
    {"LONGSIZE", "Lon&g Size:", "long_size_le", 11, true, 40, 10, false,
     "Column size reported for text and binary columns without a bound of their own", setup_text::LONG_SIZE},
    {"TRACE", "Trace:", "trace_cb", 9, true, 0, 0, false,
     "Write the connection's ODBC calls and the JDBC calls made for them to the trace file", setup_text::TRACE},
    {"TRACEFILE", "Trace File:", "trace_file_le", 12, false, FIELD_WIDTH, TEXT_LIMIT, false,
     "File the trace is appended to; empty: the driver section's, else /tmp/stvn-trace-<uid>.log",
     setup_text::TRACE_FILE},
};

MQLineEdit *text_field(QWidget *box, const text_field_spec &f) {
  auto *edit = new MQLineEdit(box, f.name);
  edit->setGeometry(130, f.y, f.width, EDIT_HEIGHT);
  edit->setMaxLength(f.limit);
  edit->setToolTip(QString::fromUtf8(f.tip));
  edit->setWhatsThis(QString::fromUtf8(f.whats_this ? f.whats_this : f.tip));
  auto *label = new QLabel(QString::fromUtf8(f.label), box);
  label->setGeometry(30, f.y, 100, ROW_HEIGHT);
  // The buddy link makes the letter after & in the caption a shortcut that moves the focus to the
  // edit.
  label->setBuddy(edit);
  return edit;
}

// The widget of a setting's field, with its label, at its row.
QWidget *setting_field(QWidget *box, const field_spec &f, setting_kind kind) {
  // Row 0 starts at y = 10 and row 3 at y = 100.
  const int y = 10 + 30 * f.row;
  QWidget *w = nullptr;
  // The kind comes from setting_keys(), not from FIELDS. Texts and counts both get a line edit;
  // what a count may hold is checked by invalid_count() when OK is pressed.
  if (kind == setting_kind::flag) {
    auto *check = new QCheckBox(QObject::tr("enable"), box);
    check->setObjectName(QString::fromUtf8(f.name));
    check->setGeometry(f.right ? 340 : 130, y, 65, ROW_HEIGHT);
    w = check;
  } else {
    auto *edit = new MQLineEdit(box, f.name);
    edit->setGeometry(f.right ? 340 : 130, y, f.width, EDIT_HEIGHT);
    edit->setMaxLength(f.limit);
    w = edit;
  }
  w->setToolTip(QString::fromUtf8(f.tip));
  w->setWhatsThis(QString::fromUtf8(f.whats_this));
  // Tells which of the driver's keywords the field sets.
  w->setProperty("keyword", QString::fromUtf8(f.keyword));
  auto *label = new QLabel(QString::fromUtf8(f.label), box);
  label->setGeometry(f.right ? 210 : 30, y, f.right ? 125 : 100, ROW_HEIGHT);
  label->setBuddy(w);
  return w;
}

QPushButton *button(QWidget *parent, const char *text, const char *name, int x, int y, const char *tip,
                    const char *whats_this) {
  auto *b = new QPushButton(QString::fromUtf8(text), parent);
  b->setObjectName(QString::fromUtf8(name));
  b->setGeometry(x, y, 70, 25);
  b->setToolTip(QString::fromUtf8(tip));
  b->setWhatsThis(QString::fromUtf8(whats_this));
  return b;
}

}  // namespace

// A null record selects odbc.ini mode. Otherwise the pointer is kept and Ok() writes through it,
// so the record must outlive the dialog. Its values are not read here: the fields stay empty until
// show_settings() runs.
Setup::Setup(QWidget *parent, const char *name, dsn_info *record, SQLHWND)
    : QDialog(parent), record_(record) {
  setObjectName(QString::fromUtf8(name ? name : "Setup"));
  setModal(true);
  setWindowTitle(tr("Tindrel Stelvane DSN Setup"));
  const bool ini_mode = record_ == nullptr;
  // The settings box holds the rows of the fields shown.
  int rows = 0;
  for (const field_spec &f : FIELDS)
    if (ini_mode || f.in_record) rows = std::max(rows, f.row + 1);
  // In odbc.ini mode 13 rows give a box of 400 pixels from y = 95, buttons at 500 and a window 535
  // high. In record mode 9 rows give 280 pixels from y = 10, buttons at 295 and a height of 330.
  const int box_top = ini_mode ? 95 : 10, box_height = 10 + 30 * rows, y = box_top + box_height + 5;
  setFixedSize(430, y + 35);
  // The fixed 100-pixel labels hold their captions at this size.
  QFont small = font();
  // A font sized in pixels reports a point size of -1 and is left as it is.
  if (small.pointSizeF() > 8.5) small.setPointSizeF(8.5);
  setFont(small);

  // Record mode creates neither of these two fields, so show_settings() and displayed() check them
  // for null.
  if (ini_mode) {
    dsn_box_ = new QGroupBox(this);
    dsn_box_->setObjectName(QStringLiteral("dsn_gb"));
    dsn_box_->setGeometry(10, 10, 410, 75);
    dsn_ = text_field(dsn_box_, {"&DSN:", "dsn_le", 10, FIELD_WIDTH, 32, "The name of the data source", nullptr});
    description_ = text_field(dsn_box_, {"D&escription:", "description_le", 40, FIELD_WIDTH, 128,
                                         "A brief description of the data source", nullptr});
  }
  settings_box_ = new QGroupBox(this);
  settings_box_->setObjectName(QStringLiteral("settings_gb"));
  settings_box_->setGeometry(10, box_top, 410, box_height);
  const std::vector<setting_key> &keys = setting_keys();
  // One slot per driver setting; a slot stays null when its setting has no field in this mode, and
  // code that walks settings_ must allow for that.
  settings_.assign(keys.size(), nullptr);
  for (const field_spec &f : FIELDS) {
    if (!ini_mode && !f.in_record) continue;
    const setting_key *k = find_setting_key(f.keyword);
    if (!k) continue;
    // find_setting_key() returns a pointer into setting_keys(), so the difference is the setting's
    // index. text_of_setting() finds the widget again by the same arithmetic.
    settings_[size_t(k - keys.data())] = setting_field(settings_box_, f, k->kind);
  }
  // Besides hiding the characters, an echo mode other than Normal makes MQLineEdit's cut() and
  // copy() do nothing.
  if (MQLineEdit *password = text_of_setting("PWD")) password->setEchoMode(QLineEdit::Password);
  // Placed by hand beside the class path: that edit is in row 3 (y = 100) and ends at 130 + 210 =
  // 340. Moving or widening it in FIELDS means changing these numbers too.
  add_pb_ = button(settings_box_, "&Add", "add_pb", 345, 99, "Add extra .JAR files to classpath", setup_text::ADD);
  add_pb_->setGeometry(345, 99, 35, 23);
  // Add follows the class path when tabbing, as it stands beside it.
  if (MQLineEdit *class_path = text_of_setting("CLASSPATH")) {
    QWidget::setTabOrder(class_path, add_pb_);
    // Add is created after all the fields, so without these calls tabbing would reach it after the
    // last of them.
    if (MQLineEdit *url = text_of_setting("URL")) QWidget::setTabOrder(add_pb_, url);
  }

  test_pb_ = button(this, "&Test", "test_pb", 20, y, "Test connection", setup_text::TEST);
  ok_pb_ = button(this, "&OK", "ok_pb", 180, y, "Save changes and finish", setup_text::OK);
  cancel_pb_ = button(this, "&Cancel", "cancel_pb", 260, y, "Exit without saving changes", setup_text::CANCEL);
  help_pb_ = button(this, "&Help", "help_pb", 340, y, "Display help information", setup_text::HELP);
  ok_pb_->setDefault(true);

  connect(test_pb_, &QPushButton::clicked, this, &Setup::Test);
  connect(ok_pb_, &QPushButton::clicked, this, &Setup::Ok);
  // Both slots run on a click, in the order connected. Cancel() just sets the return value;
  // reject() is what closes the dialog.
  connect(cancel_pb_, &QPushButton::clicked, this, &Setup::Cancel);
  connect(cancel_pb_, &QPushButton::clicked, this, &Setup::reject);
  connect(help_pb_, &QPushButton::clicked, this, &Setup::about);
  connect(add_pb_, &QPushButton::clicked, this, &Setup::CPAdd);
}

void Setup::set_driver_name(const char *name) { driver_name_ = name ? name : ""; }

// Returns 0 and leaves the widgets untouched when the list names an invalid data source, with the
// installer error already posted by read_settings(); otherwise 1.
int Setup::extract_from_dsn(const char *attrs) {
  dsn_settings s;
  if (!read_settings(attrs, s)) return 0;
  show_settings(s);
  return 1;
}

// Null for an unknown keyword, for a setting without a field in this mode and for one shown as a
// check box, since the cast fails on other widget types.
MQLineEdit *Setup::text_of_setting(const char *keyword) const {
  const setting_key *k = find_setting_key(keyword);
  return k ? qobject_cast<MQLineEdit *>(setting_widget(size_t(k - setting_keys().data()))) : nullptr;
}

void Setup::show_settings(const dsn_settings &s) {
  // The name as opened is kept apart from the editable field so that Ok() can tell a rename and
  // pass on the old section's name.
  opened_name_ = s.name;
  opened_ = s;
  // A stored value longer than a field's usual limit is shown whole, so that
  // OK never saves it cut.
  auto put = [](MQLineEdit *field, const std::string &value) {
    if (!field) return;
    const QString text = utf8(value);
    // The limit has to be raised before setText(), which would cut the text: a stored user name of
    // 200 characters lifts the limit from 128 to 200.
    if (text.size() > field->maxLength()) field->setMaxLength(int(text.size()));
    field->setText(text);
  };
  put(dsn_, s.name);
  put(description_, s.description);
  for (size_t i = 0; i < settings_.size() && i < s.values.size(); ++i) {
    if (auto *box = qobject_cast<QCheckBox *>(settings_[i]))
      box->setChecked(s.values[i] == "1");
    else
      put(qobject_cast<MQLineEdit *>(settings_[i]), s.values[i]);
  }
}

dsn_settings Setup::displayed() const {
  // Starting from the opened settings carries along what no widget shows: the other attributes,
  // the key spellings and texts of the section, and in record mode the settings without a field.
  dsn_settings s = opened_;
  s.name = dsn_ ? trimmed(utf8(dsn_->text())) : opened_name_;
  if (description_) s.description = utf8(description_->text());
  for (size_t i = 0; i < settings_.size() && i < s.values.size(); ++i) {
    if (auto *box = qobject_cast<QCheckBox *>(settings_[i]))
      s.values[i] = box->isChecked() ? "1" : "0";
    else if (auto *edit = qobject_cast<MQLineEdit *>(settings_[i]))
      s.values[i] = utf8(edit->text());
  }
  return s;
}

// Each failed check returns before accept(), so the dialog stays open with the user's entries and
// return_value_ is not set to 0.
void Setup::Ok() {
  const dsn_settings s = displayed();
  if (const std::string bad = invalid_count(s); !bad.empty()) {
    QMessageBox::warning(this, tr("Stelvane"), utf8(bad));
    return;
  }
  if (record_) {
    // No name check is needed here, as a record receives neither the name nor the description.
    store_in_record(s, *record_);
  } else {
    if (s.name.empty() || !SQLValidDSN(s.name.c_str())) {
      QMessageBox::warning(this, tr("Stelvane"), tr("Sorry, this is not a valid DSN"));
      return;
    }
    // The opened name goes along as the old section, which is removed after a rename once the new
    // section has been written.
    const store_result r = store_in_odbc_ini(s, opened_name_, driver_name_.c_str());
    if (!r.ok) {
      // The installer's errors stay queued for the caller; the user sees why.
      QMessageBox::warning(this, tr("Stelvane"),
                           tr("The data source could not be saved:\n%1").arg(utf8(without_secret(r.message, s.value("PWD")))));
      return;
    }
    // From here on the stored name is the old one, should Ok() run again on this dialog.
    opened_name_ = s.name;
  }
  return_value_ = 0;
  accept();
}

void Setup::Cancel() { return_value_ = 100; }

void Setup::reject() {
  // Escape and the window's close button leave without storing too.
  return_value_ = 100;
  QDialog::reject();
}

void Setup::Test() {
  test_pb_->setEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The destructor enables the button again on each way out, including the early return for a
  // missing value.
  struct restore {
    QPushButton *b;
    ~restore() { b->setEnabled(true); }
  } enable_again{test_pb_};
  const dsn_settings s = displayed();
  // Checked in this order, so with both fields empty the user is told about the URL first.
  const std::pair<const MQLineEdit *, const char *> required[] = {
      {text_of_setting("URL"), "A URL value MUST be supplied"},
      {text_of_setting("DRIVERCLASS"), "A Driver Class value MUST be supplied"}};
  for (const auto &[field, text] : required) {
    if (trimmed(utf8(field->text())).empty()) {
      // The wait cursor applies to the whole application, so it is taken back before a message box
      // opens, here and after the test.
      QApplication::restoreOverrideCursor();
      QMessageBox::warning(this, tr("Stelvane Test"), tr(text));
      return;
    }
  }
  // The first entry fills the place of a program name, as in main()'s argv. The second names the
  // target: record mode has no stored section and names the driver itself, in the braces of
  // connection string syntax. The values added below bring in edits that are not saved yet.
  std::vector<std::string> settings = {
      "program name",
      record_ ? std::string("DRIVER={") + STVN_DRIVER_NAME + "}" : "DSN=" + s.name,
  };
  // Every value shown, as a connection string gives it; the XA ones matter
  // only inside a transaction manager, and an empty count is the default.
  const std::vector<setting_key> &keys = setting_keys();
  for (size_t i = 0; i < keys.size(); ++i) {
    const std::string keyword = keys[i].keyword;
    if (!settings_[i] || keyword == "ENLISTINXA" || keyword == "XACONNECT") continue;
    // The password is sent trimmed, and the masking at the end trims it the same way so that it
    // searches for the text that was sent.
    const std::string value = trimmed(s.values[i]);
    if (keys[i].kind == setting_kind::count && value.empty()) continue;
    // A fetch size of 500 becomes FETCHSIZE=500. An empty text is still sent, as the keyword and
    // an equals sign.
    settings.push_back(keyword + "=" + value);
  }
  // The pointers are taken once the list is complete, because adding a string could move the
  // others and leave earlier pointers dangling.
  std::vector<char *> argv;
  for (std::string &t : settings) argv.push_back(t.data());
  std::vector<char> message(TEST_MESSAGE_SIZE, '\0');
  // The count passed leaves out the program name, though argv still begins with it.
  const int rc = driver_test_new(int(settings.size()) - 1, argv.data(), message.data(), message.size());
  // Ends the text within the buffer whatever the test wrote there.
  message.back() = '\0';
  QApplication::restoreOverrideCursor();
  std::string text = message.data();
  if (text.empty()) text = rc == 0 ? "Test succeeded - with no information" : "Test failed - with no information";
  // A JDBC driver's message may quote its URL or properties: no password in the box.
  QMessageBox::warning(this, tr("Stelvane Test"), utf8(without_secret(text, trimmed(s.value("PWD")))));
}

void Setup::add_to_class_path(const QStringList &files) {
  MQLineEdit *class_path = text_of_setting("CLASSPATH");
  QString path = class_path->text();
  // Adding b.jar and c.jar to a.jar gives a.jar:b.jar:c.jar; an empty class path takes the first
  // file without a leading colon.
  for (const QString &f : files) path = path.isEmpty() ? f : path + QLatin1Char(':') + f;
  class_path->setText(path);
}

void Setup::CPAdd() {
  QFileDialog dialog(this, tr("Tindrel Stelvane - Add to CLASSPATH"));
  dialog.setObjectName(QStringLiteral("classpath_fd"));
  dialog.setNameFilter(tr("All JAR files (*.jar *.zip)"));
  // Lets the user pick several existing files at once; they are appended in the order the dialog
  // returns them.
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setModal(true);
  if (dialog.exec() == QDialog::Accepted) add_to_class_path(dialog.selectedFiles());
}

void Setup::about() {
  htmlhelp help(nullptr, nullptr, true);
  // The page is loaded before the window is run, so if no help file opens, the warning box comes
  // up first and the window then shows the failure text.
  help.whichHelp(0);
  help.exec();
}
