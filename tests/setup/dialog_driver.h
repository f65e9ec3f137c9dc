// Driving the setup dialog from a test: the dialog runs modally inside
// ConfigDSN or complete_info, so the test's steps run as a script posted to
// the GUI thread's event loop, and each step that opens another modal window
// (a message box, the help window, the file browser) is answered from a
// timer inside that window's own loop.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace dialog_test {

// Runs `steps` on the GUI thread once the application object exists (the
// setup library makes its own) and an event loop runs. Every modal window
// still open when the steps end is closed, so a failed step never leaves the
// caller waiting.
class gui_script {
 public:
  explicit gui_script(std::function<void()> steps);
  ~gui_script();
  gui_script(const gui_script &) = delete;
  gui_script &operator=(const gui_script &) = delete;

 private:
  std::thread poster_;
};

// Spins the event loop until `pred` gives a non-null pointer or 20 s pass.
QWidget *wait_for_widget(const std::function<QWidget *()> &pred);
// The setup dialog, once it is shown.
QDialog *setup_dialog();

// Clicks `button`, which must open a modal window, and hands that window to
// `answer`, which closes it. false when no window opened.
bool click_answering(QAbstractButton *button, const std::function<void(QWidget *)> &answer);

struct message {
  std::string title, text;
};
// Clicks `button` and closes the message box it opens, returning its texts.
message click_for_message(QAbstractButton *button);

// The widget whose label has exactly this text, in `dialog`.
QWidget *field_of(QWidget *dialog, const char *label);
QLabel *label_of(QWidget *dialog, const char *text);
template <class T> T *find(QWidget *dialog, const char *object_name) {
  return dialog->findChild<T *>(QString::fromUtf8(object_name));
}

// Right-clicks the field and chooses an entry of its context menu.
bool choose_from_menu(QLineEdit *field, const char *entry);
// The context menu a right click on the field opens (left open).
QMenu *open_menu(QLineEdit *field);

std::string text_of(const QLineEdit *e);

// Saves a picture of the window as the X server shows it.
bool save_screenshot(QWidget *window, const std::string &path);

}  // namespace dialog_test
