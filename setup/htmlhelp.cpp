/*
 * Shows an HTML help page in a small dialog with an OK button. The caller constructs the window,
 * calls whichHelp() to load a page and then runs the dialog. whichHelp() gets its candidate paths
 * from page_paths() and shows the first file that opens. do_strcpy() supplies the configured
 * directory, and its own address serves to find out where the loaded library lies.
 */
#include "htmlhelp.h"

#include <dlfcn.h>

#include <cstdio>

#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QTextBrowser>
#include <QTextStream>
#include <QVBoxLayout>

namespace {
#ifndef STVN_HELP_PATH
#define STVN_HELP_PATH "/usr/local/share/stelvane/"
#endif
constexpr const char *HELP_DIRECTORY = STVN_HELP_PATH;
constexpr const char *PAGE0 = "dlg_help.html";

// The directory this library was loaded from, with a trailing slash.
QString library_directory() {
  Dl_info info{};
  // dladdr() names the object file that contains do_strcpy(), which is this library. On failure
  // the empty result makes page_paths() leave out the two paths built from it.
  if (!dladdr(reinterpret_cast<void *>(&do_strcpy), &info) || !info.dli_fname) return {};
  return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath() + QLatin1Char('/');
}
}  // namespace

int do_strcpy(char *buffer, int size) {
  // snprintf() cuts the path to fit and still ends it with a NUL; a null buffer or a size of 0 or
  // less writes nothing.
  if (buffer && size > 0) snprintf(buffer, size_t(size), "%s", HELP_DIRECTORY);
  return 0;
}

htmlhelp::htmlhelp(QWidget *parent, const char *name, bool modal, Qt::WindowFlags flags)
    : QDialog(parent, flags) {
  setObjectName(QString::fromUtf8(name ? name : "htmlhelp"));
  setModal(modal);
  setSizeGripEnabled(true);

  form4Layout = new QVBoxLayout(this);
  form4Layout->setObjectName(QStringLiteral("form4Layout"));
  form4Layout->setContentsMargins(11, 11, 11, 11);
  form4Layout->setSpacing(6);

  help_tb = new QTextBrowser(this);
  help_tb->setObjectName(QStringLiteral("help_tb"));
  form4Layout->addWidget(help_tb);

  buttonGroup5 = new QGroupBox(this);
  buttonGroup5->setObjectName(QStringLiteral("buttonGroup5"));
  auto *row = new QHBoxLayout(buttonGroup5);
  row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  ok_pb = new QPushButton(buttonGroup5);
  ok_pb->setObjectName(QStringLiteral("ok_pb"));
  row->addWidget(ok_pb);
  form4Layout->addWidget(buttonGroup5);

  // Needs ok_pb to exist, and runs before resize() so that the minimum size hint counts the
  // button's caption.
  languageChange();
  resize(QSize(528, 480).expandedTo(minimumSizeHint()));
  connect(ok_pb, &QPushButton::clicked, this, &htmlhelp::ok_pb_clicked);
  setTabOrder(ok_pb, help_tb);
  init();
}

void htmlhelp::languageChange() {
  setWindowTitle(tr("Help"));
  ok_pb->setText(tr("OK"));
}

void htmlhelp::ok_pb_clicked() { accept(); }

void htmlhelp::init() {}

QStringList htmlhelp::page_paths(int page) {
  if (page != 0) return {};
  char dir[1024];
  do_strcpy(dir, sizeof dir);
  QStringList paths;
  const QString here = library_directory();
  // Beside the library (the build tree), then under the prefix it was
  // installed in (PREFIX/lib/../share/stelvane), then the configured prefix.
  if (!here.isEmpty()) {
    paths << here + QLatin1String(PAGE0);
    paths << QFileInfo(here + QLatin1String("../share/stelvane/") + QLatin1String(PAGE0)).absoluteFilePath();
  }
  // Added even when the library's directory is unknown, so for page 0 the list has an entry and
  // paths.last() in whichHelp() is valid.
  paths << QString::fromLocal8Bit(dir) + QLatin1Char('/') + QLatin1String(PAGE0);
  return paths;
}

void htmlhelp::whichHelp(int page) {
  const QStringList paths = page_paths(page);
  if (paths.isEmpty()) {
    help_tb->setText(tr("There is no help page %1").arg(page));
    return;
  }
  for (const QString &path : paths) {
    QFile file(path);
    // A candidate that is missing or unreadable is passed over; the warning below comes after the
    // last one has failed.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) continue;
    QTextStream in(&file);
    help_tb->setHtml(in.readAll());
    return;
  }
  QMessageBox::warning(this, tr("Missing file"), tr("Failed to open help file"));
  help_tb->setText(tr("Failed to open help file %1").arg(paths.last()));
}
