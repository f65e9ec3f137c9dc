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

#include <vector>

#include "connection/connection_test.h"
#include "htmlhelp.h"
#include "mqlineedit.h"
#include "setup_texts.h"

namespace {

constexpr int TEXT_LIMIT = int(DSN_INFO_TEXT);
constexpr int FIELD_WIDTH = 250, ROW_HEIGHT = 20, EDIT_HEIGHT = 22;

QString utf8(const std::string &s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
std::string utf8(const QString &s) { return s.toUtf8().toStdString(); }

struct text_field_spec {
  const char *label, *name;
  int y, width, limit;
  const char *tip, *whats_this;
};

struct check_spec {
  const char *label, *name;
  bool right;
  int y;
  const char *tip, *whats_this;
};

MQLineEdit *text_field(QWidget *box, const text_field_spec &f) {
  auto *edit = new MQLineEdit(box, f.name);
  edit->setGeometry(130, f.y, f.width, EDIT_HEIGHT);
  edit->setMaxLength(f.limit);
  edit->setToolTip(QString::fromUtf8(f.tip));
  edit->setWhatsThis(QString::fromUtf8(f.whats_this ? f.whats_this : f.tip));
  auto *label = new QLabel(QString::fromUtf8(f.label), box);
  label->setGeometry(30, f.y, 100, ROW_HEIGHT);
  label->setBuddy(edit);
  return edit;
}

QCheckBox *check_box(QWidget *box, const check_spec &c) {
  auto *check = new QCheckBox(QObject::tr("enable"), box);
  check->setObjectName(QString::fromUtf8(c.name));
  check->setGeometry(c.right ? 340 : 130, c.y, 65, ROW_HEIGHT);
  check->setToolTip(QString::fromUtf8(c.tip));
  check->setWhatsThis(QString::fromUtf8(c.whats_this));
  auto *label = new QLabel(QString::fromUtf8(c.label), box);
  label->setGeometry(c.right ? 210 : 30, c.y, c.right ? 125 : 100, ROW_HEIGHT);
  label->setBuddy(check);
  return check;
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

Setup::Setup(QWidget *parent, const char *name, dsn_info *record, SQLHWND)
    : QDialog(parent), record_(record) {
  setObjectName(QString::fromUtf8(name ? name : "Setup"));
  setModal(true);
  setWindowTitle(tr("Tindrel Stelvane DSN Setup"));
  const bool ini_mode = record_ == nullptr;
  setFixedSize(430, ini_mode ? 445 : 360);
  // The fixed 100-pixel labels hold their captions at this size.
  QFont small = font();
  if (small.pointSizeF() > 8.5) small.setPointSizeF(8.5);
  setFont(small);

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
  settings_box_->setGeometry(10, ini_mode ? 95 : 10, 410, 310);
  QWidget *box = settings_box_;
  user_ = text_field(box, {"&User Name:", "user_le", 10, FIELD_WIDTH, 128, "Database user name", setup_text::USER});
  password_ = text_field(box, {"&Password:", "password_le", 40, FIELD_WIDTH, TEXT_LIMIT,
                               "Password for User Name", setup_text::PASSWORD});
  password_->setEchoMode(QLineEdit::Password);
  driver_class_ = text_field(box, {"D&river Class:", "driverclass_le", 70, FIELD_WIDTH, TEXT_LIMIT,
                                   "Driver class name to use in JDBC driver", setup_text::DRIVER_CLASS});
  class_path_ = text_field(box, {"Clas&s Path:", "classpath_le", 100, 210, TEXT_LIMIT,
                                 "Additional JAR files to use when loading JDBC driver", setup_text::CLASS_PATH});
  add_pb_ = button(box, "&Add", "add_pb", 345, 99, "Add extra .JAR files to classpath", setup_text::ADD);
  add_pb_->setGeometry(345, 99, 35, 23);
  url_ = text_field(box, {"UR&L:", "url_le", 130, FIELD_WIDTH, TEXT_LIMIT, "JDBC URL to connect with", setup_text::URL});

  strip_quote_ = check_box(box, {"Strip &Quote:", "strip_quote_cb", false, 160,
                                 "Remove double quotes from SQL statements ", setup_text::STRIP_QUOTE});
  single_stmt_ = check_box(box, {"Single Stateme&nt:", "single_stmt_cb", true, 160,
                                 "Report only one active statement per connection", setup_text::SINGLE_STATEMENT});
  with_schema_ = check_box(box, {"&With Schema:", "with_schema_cb", false, 190,
                                 "Enable Schema information from metadata calls", setup_text::WITH_SCHEMA});
  clean_metadata_ = check_box(box, {"M&odify Metadata:", "clean_metadata_cb", true, 190,
                                    "Complete metadata for less conformant drivers", setup_text::MODIFY_METADATA});
  reusecl_ = check_box(box, {"Reuse CL O&bject:", "reusecl_cb", false, 220, "Reuse CLASSLOADER when reconnecting",
                             setup_text::REUSE_CL});
  strip_escape_ = check_box(box, {"Str&ip Escape:", "strip_escape_cb", true, 220,
                                  "Remove ODBC escape sequence '{}' from SQL statements ", setup_text::STRIP_ESCAPE});
  bigint2char_ = check_box(box, {"Bigint De&fault:", "bigint2char_cb", false, 250,
                                 "Return SQL_CHAR as default type conversion for SQL_BIGINT", setup_text::BIGINT_DEFAULT});
  async_cancel_ = check_box(box, {"As&ync Cancel:", "async_cancel_cb", true, 250,
                                  "Allow SQLCancel to call be called asyncronously", setup_text::ASYNC_CANCEL});
  wchar_default_ = check_box(box, {"&WCHAR Default:", "wchar_default_cb", false, 280,
                                   "When getting data as default from a UNICODE field, return as ASCII, required for MS ACCESS",
                                   setup_text::WCHAR_DEFAULT});

  const int y = ini_mode ? 410 : 330;
  test_pb_ = button(this, "&Test", "test_pb", 20, y, "Test connection", setup_text::TEST);
  ok_pb_ = button(this, "&OK", "ok_pb", 180, y, "Save changes and finish", setup_text::OK);
  cancel_pb_ = button(this, "&Cancel", "cancel_pb", 260, y, "Exit without saving changes", setup_text::CANCEL);
  help_pb_ = button(this, "&Help", "help_pb", 340, y, "Display help information", setup_text::HELP);
  ok_pb_->setDefault(true);

  connect(test_pb_, &QPushButton::clicked, this, &Setup::Test);
  connect(ok_pb_, &QPushButton::clicked, this, &Setup::Ok);
  connect(cancel_pb_, &QPushButton::clicked, this, &Setup::Cancel);
  connect(cancel_pb_, &QPushButton::clicked, this, &Setup::reject);
  connect(help_pb_, &QPushButton::clicked, this, &Setup::about);
  connect(add_pb_, &QPushButton::clicked, this, &Setup::CPAdd);
}

void Setup::set_driver_name(const char *name) { driver_name_ = name ? name : ""; }

int Setup::extract_from_dsn(const char *attrs) {
  dsn_settings s;
  if (!read_settings(attrs, s)) return 0;
  show_settings(s);
  return 1;
}

void Setup::show_settings(const dsn_settings &s) {
  opened_name_ = s.name;
  other_ = s.other;
  // A stored value longer than a field's usual limit is shown whole, so that
  // OK never saves it cut.
  auto put = [](MQLineEdit *field, const std::string &value) {
    if (!field) return;
    const QString text = utf8(value);
    if (text.size() > field->maxLength()) field->setMaxLength(int(text.size()));
    field->setText(text);
  };
  put(dsn_, s.name);
  put(description_, s.description);
  put(driver_class_, s.driver_class);
  put(user_, s.user);
  put(password_, s.password);
  put(class_path_, s.class_path);
  put(url_, s.url);
  const std::pair<QCheckBox *, int> boxes[] = {
      {strip_quote_, s.strip_quote},   {strip_escape_, s.strip_escape}, {clean_metadata_, s.clean_metadata},
      {reusecl_, s.reusecl},           {bigint2char_, s.bigint2char},   {wchar_default_, s.wchar_default},
      {with_schema_, s.with_schema},   {single_stmt_, s.single_stmt},   {async_cancel_, s.async_cancel},
  };
  for (const auto &[box, value] : boxes) box->setChecked(value == 1);
}

dsn_settings Setup::displayed() const {
  dsn_settings s;
  s.name = dsn_ ? trimmed(utf8(dsn_->text())) : opened_name_;
  if (description_) s.description = utf8(description_->text());
  s.user = utf8(user_->text());
  s.password = utf8(password_->text());
  s.driver_class = utf8(driver_class_->text());
  s.class_path = utf8(class_path_->text());
  s.url = utf8(url_->text());
  s.strip_quote = strip_quote_->isChecked();
  s.strip_escape = strip_escape_->isChecked();
  s.clean_metadata = clean_metadata_->isChecked();
  s.reusecl = reusecl_->isChecked();
  s.bigint2char = bigint2char_->isChecked();
  s.wchar_default = wchar_default_->isChecked();
  s.with_schema = with_schema_->isChecked();
  s.single_stmt = single_stmt_->isChecked();
  s.async_cancel = async_cancel_->isChecked();
  s.other = other_;
  return s;
}

void Setup::Ok() {
  const dsn_settings s = displayed();
  if (record_) {
    store_in_record(s, *record_);
  } else {
    if (s.name.empty() || !SQLValidDSN(s.name.c_str())) {
      QMessageBox::warning(this, tr("Stelvane"), tr("Sorry, this is not a valid DSN"));
      return;
    }
    const store_result r = store_in_odbc_ini(s, opened_name_, driver_name_.c_str());
    if (!r.ok) {
      // The installer's errors stay queued for the caller; the user sees why.
      QMessageBox::warning(this, tr("Stelvane"),
                           tr("The data source could not be saved:\n%1").arg(utf8(without_secret(r.message, s.password))));
      return;
    }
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
  struct restore {
    QPushButton *b;
    ~restore() { b->setEnabled(true); }
  } enable_again{test_pb_};
  const dsn_settings s = displayed();
  const std::pair<const MQLineEdit *, const char *> required[] = {
      {url_, "A URL value MUST be supplied"}, {driver_class_, "A Driver Class value MUST be supplied"}};
  for (const auto &[field, text] : required) {
    if (trimmed(utf8(field->text())).empty()) {
      QApplication::restoreOverrideCursor();
      QMessageBox::warning(this, tr("Stelvane Test"), tr(text));
      return;
    }
  }
  auto flag = [](const char *key, int on) { return std::string(key) + (on ? "1" : "0"); };
  std::vector<std::string> settings = {
      "program name",
      record_ ? std::string("DRIVER={") + STVN_DRIVER_NAME + "}" : "DSN=" + s.name,
      "UID=" + trimmed(s.user),
      "PWD=" + trimmed(s.password),
      "DRIVERCLASS=" + trimmed(s.driver_class),
      "CLASSPATH=" + trimmed(s.class_path),
      "URL=" + trimmed(s.url),
      flag("STRIP_QUOTE=", s.strip_quote),
      flag("SCHEMA=", s.with_schema),
      flag("SINGLESTMT=", s.single_stmt),
      flag("STRIP_ESCAPE=", s.strip_escape),
      flag("ASYNCCANCEL=", s.async_cancel),
  };
  std::vector<char *> argv;
  for (std::string &t : settings) argv.push_back(t.data());
  std::vector<char> message(TEST_MESSAGE_SIZE, '\0');
  const int rc = driver_test_new(int(settings.size()) - 1, argv.data(), message.data(), message.size());
  message.back() = '\0';
  QApplication::restoreOverrideCursor();
  std::string text = message.data();
  if (text.empty()) text = rc == 0 ? "Test succeeded - with no information" : "Test failed - with no information";
  // A JDBC driver's message may quote its URL or properties: no password in the box.
  QMessageBox::warning(this, tr("Stelvane Test"), utf8(without_secret(text, trimmed(s.password))));
}

void Setup::add_to_class_path(const QStringList &files) {
  QString path = class_path_->text();
  for (const QString &f : files) path = path.isEmpty() ? f : path + QLatin1Char(':') + f;
  class_path_->setText(path);
}

void Setup::CPAdd() {
  QFileDialog dialog(this, tr("Tindrel Stelvane - Add to CLASSPATH"));
  dialog.setObjectName(QStringLiteral("classpath_fd"));
  dialog.setNameFilter(tr("All JAR files (*.jar *.zip)"));
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setModal(true);
  if (dialog.exec() == QDialog::Accepted) add_to_class_path(dialog.selectedFiles());
}

void Setup::about() {
  htmlhelp help(nullptr, nullptr, true);
  help.whichHelp(0);
  help.exec();
}
