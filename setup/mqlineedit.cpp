/*
 * Gives a line edit its own Cut, Copy and Paste menu, opened by a right click or the menu key. The
 * menu entries call this class's slots: cut() and copy() first ask text_may_leave(), so a field
 * with hidden text puts nothing on the clipboard, while paste() is left to QLineEdit.
 */
#include "mqlineedit.h"

#include <strings.h>

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>

#include "icons.h"

MQLineEdit::MQLineEdit(QWidget *parent, const char *name) : QLineEdit(parent), menu_(new QMenu()) {
  if (name) setObjectName(QString::fromUtf8(name));
  menu_->setObjectName(QStringLiteral("edit_menu"));
  struct entry {
    const char *const *picture;
    const char *text;
    void (MQLineEdit::*slot)();
    QKeySequence::StandardKey keys;
  };
  const entry entries[] = {
      {icons::cut, "Cut", &MQLineEdit::cut, QKeySequence::Cut},
      {icons::copy, "Copy", &MQLineEdit::copy, QKeySequence::Copy},
      {icons::paste, "Paste", &MQLineEdit::paste, QKeySequence::Paste},
  };
  // These pointers name this class's slots, which hide the QLineEdit ones of the same name; with
  // the base slots the menu would act on the selection and not on the whole text.
  for (const entry &e : entries) {
    QAction *action = menu_->addAction(QIcon(QPixmap(e.picture)), tr(e.text), this, e.slot);
    action->setShortcut(QKeySequence(e.keys));
  }
}

MQLineEdit::~MQLineEdit() { delete menu_; }

void MQLineEdit::cut() {
  if (!text_may_leave()) return;
  QGuiApplication::clipboard()->setText(text());
  clear();
}

void MQLineEdit::copy() {
  if (!text_may_leave()) return;
  QGuiApplication::clipboard()->setText(text());
}

// The base class inserts at the cursor, replaces a selection and respects the maximum length.
void MQLineEdit::paste() { QLineEdit::paste(); }

void MQLineEdit::mousePressEvent(QMouseEvent *event) {
  QLineEdit::mousePressEvent(event);
  if (event->button() == Qt::RightButton) menu_->popup(event->globalPosition().toPoint());
}

void MQLineEdit::contextMenuEvent(QContextMenuEvent *event) {
  // A right click has opened the menu already; the menu key opens it here.
  if (event->reason() != QContextMenuEvent::Mouse) menu_->popup(event->globalPos());
  event->accept();
}

int qstrnicmp(const char *a, const char *b, unsigned length) {
  // A null sorts before a string and equals another null, so strncasecmp gets two real strings.
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  return strncasecmp(a, b, length);
}
