// The dialog in which a user edits one data source of the driver: opened by
// ConfigDSN (settings from the attribute list and odbc.ini, stored in
// odbc.ini) or by complete_info (settings from and into a dsn_info record).
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include <sql.h>

#include "dsn_info.h"
#include "dsn_settings.h"

class MQLineEdit;
class QCheckBox;
class QGroupBox;
class QPushButton;

class Setup : public QDialog {
  Q_OBJECT

 public:
  // A null record selects odbc.ini mode. The window handle is not used.
  Setup(QWidget *parent, const char *name, dsn_info *record, SQLHWND window);

  // The driver name SQLWriteDSNToIni is given.
  void set_driver_name(const char *name);

  // Fills the fields from an attribute list (and odbc.ini); 0 when the list
  // names an invalid data source (installer error posted), else 1.
  int extract_from_dsn(const char *attrs);
  // Fills the fields from settings read already.
  void show_settings(const dsn_settings &s);

  // 0 after OK, 100 after Cancel or any other way of closing the dialog.
  int return_value() const { return return_value_; }

 public slots:
  void about();
  void Ok();
  void Cancel();
  void Test();
  void CPAdd();
  void reject() override;

 private:
  dsn_settings displayed() const;
  void add_to_class_path(const QStringList &files);

  // The widget of each entry of setting_keys() (null when the dialog does
  // not show it: a completion record has no field for it).
  QWidget *setting_widget(size_t index) const { return index < settings_.size() ? settings_[index] : nullptr; }
  MQLineEdit *text_of_setting(const char *keyword) const;

  std::string driver_name_;
  dsn_info *record_;
  std::string opened_name_;  // the section the dialog was opened with; after OK the one saved
  // What the dialog was opened with: the values it does not show and the
  // spellings the section had stay, attributes without a field are stored by OK.
  dsn_settings opened_;
  int return_value_ = 100;

  QGroupBox *dsn_box_ = nullptr, *settings_box_ = nullptr;
  MQLineEdit *dsn_ = nullptr, *description_ = nullptr;
  std::vector<QWidget *> settings_;  // a MQLineEdit or a QCheckBox, by entry of setting_keys()
  QPushButton *test_pb_, *ok_pb_, *cancel_pb_, *help_pb_, *add_pb_;
};
