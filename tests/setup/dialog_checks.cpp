/*
 * Checks the driver's Qt setup dialog against tables of expected labels, positions, limits and
 * tooltips. One dialog is tested in two shapes: the ConfigDSN one with data source name fields and
 * extra settings, and the shorter completion one, where those rows must be absent. Widgets are
 * found by their visible label or button text, ampersand included, so changing a mnemonic in the
 * dialog means changing the table too. The checks share no mutable state and report through
 * GoogleTest, so they belong inside a running test.
 */
#include "setup/dialog_checks.h"

#include <QGroupBox>
#include <QLabel>

#include <iterator>
#include <string>

#include "setup/dialog_driver.h"

namespace dialog_test {

namespace {

// x is not stored because these rows have one column: the label at 30 and the field at 130. y
// counts from the top of the enclosing group box, not of the dialog.
struct text_row {
  const char *label;
  int y, width, limit;
  const char *tip;
};
// right picks the column: label x 30 and box x 130 on the left, 210 and 340 on the right. Two rows
// can therefore share one y.
struct check_row {
  const char *label;
  bool right;
  int y;
  const char *tip;
  bool on_by_default;
};
// Holds no y, since the button row moves with the height of the dialog and is worked out in
// check_layout.
struct button_row {
  const char *text;
  int x;
  const char *tip;
};

const text_row NAME_ROWS[] = {
    {"&DSN:", 10, 250, 32, "The name of the data source"},
    {"D&escription:", 40, 250, 128, "A brief description of the data source"},
};
// Class Path is 40 narrower than its neighbours: from x 130 it ends at 340, just before the Add
// button expected at 345.
const text_row SETTING_ROWS[] = {
    {"&User Name:", 10, 250, 128, "Database user name"},
    {"&Password:", 40, 250, 4095, "Password for User Name"},
    {"D&river Class:", 70, 250, 4095, "Driver class name to use in JDBC driver"},
    {"Clas&s Path:", 100, 210, 4095, "Additional JAR files to use when loading JDBC driver"},
    {"UR&L:", 130, 250, 4095, "JDBC URL to connect with"},
};
// Tooltips are compared whole, so the trailing spaces in the two Strip rows are part of the
// expected text.
const check_row CHECK_ROWS[] = {
    {"Strip &Quote:", false, 160, "Remove double quotes from SQL statements ", false},
    {"Single Stateme&nt:", true, 160, "Report only one active statement per connection", false},
    {"&With Schema:", false, 190, "Enable Schema information from metadata calls", true},
    {"M&odify Metadata:", true, 190, "Complete metadata for less conformant drivers", false},
    {"Reuse CL O&bject:", false, 220, "Reuse CLASSLOADER when reconnecting", true},
    {"Str&ip Escape:", true, 220, "Remove ODBC escape sequence '{}' from SQL statements ", false},
    {"Bigint De&fault:", false, 250, "Return SQL_CHAR as default type conversion for SQL_BIGINT", false},
    {"As&ync Cancel:", true, 250, "Allow SQLCancel to call be called asyncronously", false},
};
// Shown by ConfigDSN only: a completion record has no field for them.
const check_row INI_CHECK_ROWS[] = {
    {"Enlist in &XA:", false, 280, "Take the connection from the XA resource the calling thread has open", false},
    {"Trace:", true, 280, "Write the connection's ODBC calls and the JDBC calls made for them to the trace file", false},
};
// Like text_row but with a column choice, because Fetch Size and Long Size stand side by side at y
// 340.
struct placed_text_row {
  const char *label;
  bool right;
  int y, width, limit;
  const char *tip;
};
const placed_text_row INI_TEXT_ROWS[] = {
    {"XA Na&me:", false, 310, 250, 4095, "Name (DB= of the XA open string) of the XA resource to enlist in"},
    {"Fetch Si&ze:", false, 340, 40, 10, "Rows the JDBC driver fetches per round trip; empty: its own default"},
    {"Lon&g Size:", true, 340, 40, 10, "Column size reported for text and binary columns without a bound of their own"},
    {"Trace File:", false, 370, 250, 4095,
     "File the trace is appended to; empty: the driver section's, else /tmp/stvn-trace-<uid>.log"},
};
const button_row BUTTON_ROWS[] = {
    {"&Test", 20, "Test connection"},
    {"&OK", 180, "Save changes and finish"},
    {"&Cancel", 260, "Exit without saving changes"},
    {"&Help", 340, "Display help information"},
};

}  // namespace

// Gives null both when no field is found and when the field is of another type, as qobject_cast
// passes null through.
QLineEdit *edit(QWidget *dlg, const char *label) { return qobject_cast<QLineEdit *>(field_of(dlg, label)); }
QCheckBox *check(QWidget *dlg, const char *label) { return qobject_cast<QCheckBox *>(field_of(dlg, label)); }
QPushButton *push(QWidget *dlg, const char *text) {
  // The comparison is exact and keeps the mnemonic: "&OK" matches, "OK" does not.
  for (QPushButton *b : dlg->findChildren<QPushButton *>())
    if (b->text() == QString::fromUtf8(text)) return b;
  return nullptr;
}

// Being void lets it use the ASSERT macros, which return from this function alone and not from its
// caller.
static void check_text_rows(QWidget *dlg, const text_row *rows, size_t n, QWidget *box) {
  for (size_t i = 0; i < n; ++i) {
    const text_row &r = rows[i];
    SCOPED_TRACE(r.label);
    QLabel *label = label_of(dlg, r.label);
    ASSERT_NE(label, nullptr);
    auto *e = qobject_cast<QLineEdit *>(label->buddy());
    ASSERT_NE(e, nullptr) << "the label's buddy is not a text field";
    // The cast above also accepts a plain QLineEdit; the meta-object name pins the actual class.
    EXPECT_STREQ(e->metaObject()->className(), "MQLineEdit");
    EXPECT_EQ(e->parentWidget(), box);
    EXPECT_EQ(label->geometry().topLeft(), QPoint(30, r.y));
    EXPECT_EQ(label->size(), QSize(100, 20));
    // Position and width are checked, but not the height of the field.
    EXPECT_EQ(e->geometry().topLeft(), QPoint(130, r.y));
    EXPECT_EQ(e->width(), r.width);
    EXPECT_EQ(e->maxLength(), r.limit);
    EXPECT_EQ(e->toolTip().toStdString(), r.tip);
    EXPECT_FALSE(e->whatsThis().isEmpty());
    // The password row alone must hide its input; every other row in these tables must echo
    // normally.
    EXPECT_EQ(e->echoMode(), std::string(r.label) == "&Password:" ? QLineEdit::Password : QLineEdit::Normal);
  }
}

void check_layout(QDialog *dlg, bool ini_mode) {
  EXPECT_EQ(dlg->windowTitle().toStdString(), "Tindrel Stelvane DSN Setup");
  // ConfigDSN: the name box and thirteen rows of settings; complete_info: nine.
  const int box_top = ini_mode ? 95 : 10, box_height = ini_mode ? 400 : 280, buttons = box_top + box_height + 5;
  // With the name box the buttons sit at 95 + 400 + 5 = 500 and the dialog is 535 high; without
  // it, 10 + 280 + 5 = 295 and 330. Equal minimum and maximum sizes below mean the user cannot
  // resize it.
  const QSize size(430, buttons + 35);
  EXPECT_EQ(dlg->size(), size);
  EXPECT_EQ(dlg->minimumSize(), size);
  EXPECT_EQ(dlg->maximumSize(), size);
  EXPECT_TRUE(dlg->isModal());
  const QList<QGroupBox *> boxes = dlg->findChildren<QGroupBox *>(Qt::FindDirectChildrenOnly);
  // Must be fatal: front() and back() below need a list that is not empty.
  ASSERT_EQ(boxes.size(), ini_mode ? 2 : 1);
  // findChildren follows child order, so the name box has to be created before the settings box.
  // With a single box, back() is that box.
  QGroupBox *settings = boxes.back();
  EXPECT_EQ(settings->geometry(), QRect(10, box_top, 410, box_height));
  if (ini_mode) {
    EXPECT_EQ(boxes.front()->geometry(), QRect(10, 10, 410, 75));
    check_text_rows(dlg, NAME_ROWS, 2, boxes.front());
    EXPECT_EQ(edit(dlg, "&DSN:")->whatsThis(), edit(dlg, "&DSN:")->toolTip());
  } else {
    EXPECT_EQ(label_of(dlg, "&DSN:"), nullptr);
    EXPECT_EQ(label_of(dlg, "D&escription:"), nullptr);
  }
  check_text_rows(dlg, SETTING_ROWS, 5, settings);
  EXPECT_TRUE(edit(dlg, "&User Name:")->whatsThis().startsWith("<b>User Name</b>"));
  EXPECT_TRUE(edit(dlg, "UR&L:")->whatsThis().startsWith("<b>URL</b>"));
  std::vector<check_row> checks(std::begin(CHECK_ROWS), std::end(CHECK_ROWS));
  // The extra rows start at y 280, which is the full height of the shorter settings box, so they
  // fit only in the taller one.
  if (ini_mode) checks.insert(checks.end(), std::begin(INI_CHECK_ROWS), std::end(INI_CHECK_ROWS));
  for (const check_row &r : INI_CHECK_ROWS)
    if (!ini_mode) EXPECT_EQ(label_of(dlg, r.label), nullptr) << r.label;
  for (const placed_text_row &r : INI_TEXT_ROWS) {
    SCOPED_TRACE(r.label);
    QLabel *label = label_of(dlg, r.label);
    // In the completion dialog the row passes by being absent, and there is no field left to
    // examine.
    if (!ini_mode) {
      EXPECT_EQ(label, nullptr);
      continue;
    }
    ASSERT_NE(label, nullptr);
    auto *e = qobject_cast<QLineEdit *>(label->buddy());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->parentWidget(), settings);
    EXPECT_EQ(label->geometry(), QRect(r.right ? 210 : 30, r.y, r.right ? 125 : 100, 20));
    EXPECT_EQ(e->geometry(), QRect(r.right ? 340 : 130, r.y, r.width, 22));
    EXPECT_EQ(e->maxLength(), r.limit);
    EXPECT_EQ(e->toolTip().toStdString(), r.tip);
    EXPECT_TRUE(e->whatsThis().startsWith("<b>"));
    EXPECT_EQ(e->echoMode(), QLineEdit::Normal);
  }
  for (const check_row &r : checks) {
    SCOPED_TRACE(r.label);
    QLabel *label = label_of(dlg, r.label);
    ASSERT_NE(label, nullptr);
    auto *c = qobject_cast<QCheckBox *>(label->buddy());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->text().toStdString(), "enable");
    EXPECT_EQ(label->geometry().topLeft(), QPoint(r.right ? 210 : 30, r.y));
    EXPECT_EQ(c->geometry().topLeft(), QPoint(r.right ? 340 : 130, r.y));
    EXPECT_EQ(c->toolTip().toStdString(), r.tip);
    EXPECT_TRUE(c->whatsThis().startsWith("<b>"));
    EXPECT_EQ(c->parentWidget(), settings);
  }
  QPushButton *add = push(dlg, "&Add");
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add->geometry(), QRect(345, 99, 35, 23));
  EXPECT_EQ(add->toolTip().toStdString(), "Add extra .JAR files to classpath");
  EXPECT_EQ(add->whatsThis().toStdString(), "Use this button to add new items to the CLASSPATH");
  for (const button_row &r : BUTTON_ROWS) {
    SCOPED_TRACE(r.text);
    QPushButton *b = push(dlg, r.text);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->geometry(), QRect(r.x, buttons, 70, 25));
    EXPECT_EQ(b->toolTip().toStdString(), r.tip);
  }
  EXPECT_EQ(push(dlg, "&Help")->whatsThis().toStdString(), "<b>Help</b><p>Displays help information");
}

// Checks both ways: boxes named in on must be ticked and all others in the tables clear. An empty
// list therefore expects every box to be off.
void expect_boxes(QDialog *dlg, const std::vector<const char *> &on) {
  std::vector<check_row> checks(std::begin(CHECK_ROWS), std::end(CHECK_ROWS));
  // The mode is read from the dialog itself: a DSN label means the ConfigDSN shape, with two more
  // boxes to check.
  if (label_of(dlg, "&DSN:")) checks.insert(checks.end(), std::begin(INI_CHECK_ROWS), std::end(INI_CHECK_ROWS));
  for (const check_row &r : checks) {
    bool want = false;
    // Compares the text, not the pointers, since equal literals in different source files may have
    // different addresses.
    for (const char *l : on) want = want || std::string(l) == r.label;
    QCheckBox *c = check(dlg, r.label);
    ASSERT_NE(c, nullptr) << r.label;
    EXPECT_EQ(c->isChecked(), want) << r.label;
  }
}

// Needs a dialog filled in for a reachable H2 database. secret must not be empty, because find
// reports an empty string at position 0 and the password check would then fail.
void expect_test_succeeds(QDialog *dlg, const char *secret) {
  const message m = click_for_message(push(dlg, "&Test"));
  EXPECT_EQ(m.title, "Stelvane Test");
  // rfind limited to position 0 is a starts-with test.
  EXPECT_EQ(m.text.rfind("Connection to H2, ", 0), 0u) << m.text;
  EXPECT_NE(m.text.find(") - OK"), std::string::npos) << m.text;
  EXPECT_EQ(m.text.find(secret), std::string::npos) << "the password reached the message box";
  EXPECT_TRUE(push(dlg, "&Test")->isEnabled());
}

// Returns labels in table order, top to bottom. The pointers refer to string literals, so they
// stay valid after the vector is gone.
std::vector<const char *> setting_labels() {
  std::vector<const char *> out;
  for (const text_row &r : SETTING_ROWS) out.push_back(r.label);
  return out;
}

}  // namespace dialog_test
