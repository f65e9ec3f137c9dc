// What the setup dialog must look like, as tables of its captions, fields,
// check boxes and buttons, and the checks the dialog tests run over them.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include <vector>

namespace dialog_test {

QLineEdit *edit(QWidget *dlg, const char *label);
QCheckBox *check(QWidget *dlg, const char *label);
QPushButton *push(QWidget *dlg, const char *text);

// Every caption, field, check box and button of the dialog, where it sits;
// ini_mode: opened by ConfigDSN (with the name fields), else by complete_info.
void check_layout(QDialog *dlg, bool ini_mode);
// The captions of the settings' text fields.
std::vector<const char *> setting_labels();
// Exactly the check boxes with these captions are checked.
void expect_boxes(QDialog *dlg, const std::vector<const char *> &on);
// Test against the embedded database reports success, and `secret` is not in its box.
void expect_test_succeeds(QDialog *dlg, const char *secret);

}  // namespace dialog_test
