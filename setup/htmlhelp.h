// The help window of the setup dialog: a text browser showing an HTML page
// installed with the driver, and an OK button.
#pragma once

#include <QDialog>
#include <QString>

class QGroupBox;
class QPushButton;
class QTextBrowser;
class QVBoxLayout;

class htmlhelp : public QDialog {
  Q_OBJECT

 public:
  htmlhelp(QWidget *parent = nullptr, const char *name = nullptr, bool modal = false,
           Qt::WindowFlags flags = {});

  // Loads a help page into the browser; page 0 is the dialog's help.
  void whichHelp(int page);

  // Where page 0 is looked for, in order: beside this library (a build or a
  // private install), then the installation directory.
  static QStringList page_paths(int page);

  QVBoxLayout *form4Layout;
  QTextBrowser *help_tb;
  QGroupBox *buttonGroup5;
  QPushButton *ok_pb;

 public slots:
  virtual void languageChange();
  virtual void ok_pb_clicked();

 protected:
  void init();
};

// The installation directory of the help files (PREFIX/share/stelvane/),
// cut to `size` bytes. Returns 0.
int do_strcpy(char *buffer, int size);
