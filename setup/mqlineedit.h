// The line edit of every text field of the setup dialog: a context menu
// with Cut, Copy and Paste that works on the whole text and never lets the
// text of a password field reach the clipboard.
#pragma once

#include <QLineEdit>

class QMenu;

class MQLineEdit : public QLineEdit {
  Q_OBJECT

 public:
  MQLineEdit(QWidget *parent, const char *name);
  ~MQLineEdit() override;
  MQLineEdit(const MQLineEdit &) = delete;
  MQLineEdit &operator=(const MQLineEdit &) = delete;

  QMenu *menu() const { return menu_; }

 public slots:
  // The whole text to the clipboard, then the field cleared; nothing for a
  // field whose text is not shown.
  void cut();
  // The whole text to the clipboard; nothing for a field whose text is not shown.
  void copy();
  void paste();

 protected:
  void mousePressEvent(QMouseEvent *event) override;
  void contextMenuEvent(QContextMenuEvent *event) override;

 private:
  bool text_may_leave() const { return echoMode() == QLineEdit::Normal; }
  QMenu *menu_;  // has no parent widget: deleted with the field
};

// Compares at most `length` bytes without regard to case.
extern "C" __attribute__((visibility("default"))) int qstrnicmp(const char *a, const char *b, unsigned length);
