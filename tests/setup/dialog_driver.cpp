/*
 * Lets a test drive a dialog whose opening call blocks the GUI thread. A helper thread waits for
 * the application object and queues the test's steps to it, and the dialog's own event loop then
 * runs them. Within the steps, waiting means pumping events until a widget appears, and a click
 * that opens a further modal window is answered by a timer armed before the click. Except for that
 * helper thread's waiting and posting, everything here must run on the GUI thread.
 */
#include "setup/dialog_driver.h"

#include <QClipboard>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <chrono>

namespace dialog_test {

// The thread starts at once, so the script must be constructed before the blocking call that opens
// the dialog.
gui_script::gui_script(std::function<void()> steps)
    : poster_([steps = std::move(steps)] {
        using namespace std::chrono_literals;
        // Waits up to 30 s, 3000 turns of 10 ms, for the application object to appear.
        for (int i = 0; i < 3000 && !QCoreApplication::instance(); ++i) std::this_thread::sleep_for(10ms);
        QCoreApplication *app = QCoreApplication::instance();
        if (!app) return;  // the caller's own check reports it
        std::this_thread::sleep_for(200ms);  // let the construction finish
        // Queued, so the helper thread does not wait for the steps. The inner lambda owns a copy
        // of them, but whatever they capture by reference must still be alive when they run.
        QMetaObject::invokeMethod(
            app,
            [steps] {
              steps();
              // Closing one window can uncover another beneath it, so this repeats up to five
              // times, handling events in between so that each close takes effect.
              for (int i = 0; i < 5; ++i) {
                QWidget *w = QApplication::activeModalWidget();
                if (!w) break;
                ADD_FAILURE() << "a modal window was left open: " << w->windowTitle().toStdString();
                w->close();
                QCoreApplication::processEvents();
              }
            },
            Qt::QueuedConnection);
      }) {}

// Joins the posting thread only; it does not wait for the steps themselves to finish.
gui_script::~gui_script() { poster_.join(); }

QWidget *wait_for_widget(const std::function<QWidget *()> &pred) {
  QElapsedTimer t;
  t.start();
  while (true) {
    if (QWidget *w = pred()) return w;
    // The predicate is tried before the deadline is looked at, so a widget already present is
    // returned without pumping events.
    if (t.elapsed() > 20000) return nullptr;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
}

QDialog *setup_dialog() {
  return qobject_cast<QDialog *>(wait_for_widget([]() -> QWidget * {
    QWidget *w = QApplication::activeModalWidget();
    return w && QByteArray(w->metaObject()->className()) == "Setup" && w->isVisible() ? w : nullptr;
  }));
}

// The click may not return until the new window closes, so the answer is scheduled first and fires
// inside that window's loop. The window already on top is remembered in below, so it is not
// mistaken for the new one. If nothing opens, the timer gives up after the 20 s wait and the
// result is false.
bool click_answering(QAbstractButton *button, const std::function<void(QWidget *)> &answer) {
  struct state {
    bool done = false, opened = false;
  };
  auto s = std::make_shared<state>();
  QWidget *below = QApplication::activeModalWidget();
  QTimer::singleShot(0, [s, below, answer] {
    QWidget *w = wait_for_widget([below]() -> QWidget * {
      QWidget *top = QApplication::activeModalWidget();
      return top && top != below && top->isVisible() ? top : nullptr;
    });
    if (w) {
      s->opened = true;
      answer(w);
      if (w->isVisible()) w->close();
    }
    s->done = true;
  });
  button->click();
  while (!s->done) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return s->opened;
}

// Capturing m by reference works because click_answering returns only after the answer has run.
message click_for_message(QAbstractButton *button) {
  message m;
  const bool opened = click_answering(button, [&m](QWidget *w) {
    auto *box = qobject_cast<QMessageBox *>(w);
    if (!box) {
      ADD_FAILURE() << "not a message box: " << w->metaObject()->className();
      return;
    }
    m.title = box->windowTitle().toStdString();
    m.text = box->text().toStdString();
    if (QAbstractButton *ok = box->button(QMessageBox::Ok)) ok->click();
    else box->reject();
  });
  if (!opened) ADD_FAILURE() << "no message box opened";
  return m;
}

QLabel *label_of(QWidget *dialog, const char *text) {
  for (QLabel *l : dialog->findChildren<QLabel *>())
    if (l->text() == QString::fromUtf8(text)) return l;
  return nullptr;
}

QWidget *field_of(QWidget *dialog, const char *label) {
  QLabel *l = label_of(dialog, label);
  return l ? l->buddy() : nullptr;
}

QMenu *open_menu(QLineEdit *field) {
  QTest::mousePress(field, Qt::RightButton, {}, QPoint(5, 5));
  QMenu *menu = qobject_cast<QMenu *>(wait_for_widget([] { return QApplication::activePopupWidget(); }));
  QTest::mouseRelease(field, Qt::RightButton, {}, QPoint(5, 5));
  return menu;
}

// The menu is closed before the action is triggered, so the action runs with the popup out of the
// way.
bool choose_from_menu(QLineEdit *field, const char *entry) {
  QMenu *menu = open_menu(field);
  if (!menu) return false;
  bool found = false;
  for (QAction *a : menu->actions()) {
    if (a->text() != QString::fromUtf8(entry)) continue;
    menu->close();
    a->trigger();
    found = true;
    break;
  }
  if (menu->isVisible()) menu->close();
  QCoreApplication::processEvents();
  return found;
}

std::string text_of(const QLineEdit *e) { return e ? e->text().toStdString() : "<no field>"; }

bool save_screenshot(QWidget *window, const std::string &path) {
  // Pumps events for half a second so that pending painting reaches the screen before it is
  // grabbed.
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 500) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  QScreen *screen = window->screen();
  if (!screen) return false;
  const QPixmap shot = screen->grabWindow(window->winId());
  return !shot.isNull() && shot.save(QString::fromStdString(path), "PNG");
}

}  // namespace dialog_test
