#include "show_setup.h"

#include <dlfcn.h>
#include <odbcinst.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <QApplication>
#include <QMessageBox>

#include "dsn_settings.h"
#include "setup_dialog.h"

namespace {

QApplication *own_app = nullptr;
int app_argc = 1;
char app_name[] = "setup";
char *app_argv[] = {app_name, nullptr};

bool set(const char *name) {
  const char *v = getenv(name);
  return v && *v;
}

// Whether an X server answers on $DISPLAY, asked through the X client
// library Qt's xcb platform itself loads, so that a missing server is found
// before Qt would end the process over it.
bool x_server_answers() {
  if (!set("DISPLAY")) return false;
  void *xcb = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!xcb) return false;
  using connect_fn = void *(*)(const char *, int *);
  using has_error_fn = int (*)(void *);
  using disconnect_fn = void (*)(void *);
  auto connect = reinterpret_cast<connect_fn>(dlsym(xcb, "xcb_connect"));
  auto has_error = reinterpret_cast<has_error_fn>(dlsym(xcb, "xcb_connection_has_error"));
  auto disconnect = reinterpret_cast<disconnect_fn>(dlsym(xcb, "xcb_disconnect"));
  bool ok = false;
  if (connect && has_error && disconnect) {
    void *c = connect(nullptr, nullptr);
    ok = c && has_error(c) == 0;
    if (c) disconnect(c);
  }
  return ok;  // the library stays loaded: Qt uses it next
}

// Whether a Qt GUI application can exist in this process without ending it.
bool gui_possible() {
  if (QCoreApplication *app = QCoreApplication::instance()) return qobject_cast<QApplication *>(app) != nullptr;
  const char *env = getenv("QT_QPA_PLATFORM");
  const std::string platform = env ? env : "";
  if (platform.empty() || platform.rfind("xcb", 0) == 0) return x_server_answers();
  if (platform.rfind("wayland", 0) == 0) return set("WAYLAND_DISPLAY");
  return true;  // offscreen, minimal, vnc and the like need no display server
}

// The application object for one call: the caller's when it has one, else
// one of ours that lives until the call that made it returns. (Kept until
// process exit and destroyed from an exit handler, it would be torn down
// after parts of Qt's own exit-time state and end the host in a crash.)
class app_scope {
 public:
  app_scope() {
    if (!gui_possible()) return;
    usable_ = true;
    if (!QCoreApplication::instance()) own_app = made_ = new QApplication(app_argc, app_argv);
  }
  ~app_scope() {
    if (made_ && own_app == made_) destroy_app();
  }
  app_scope(const app_scope &) = delete;
  app_scope &operator=(const app_scope &) = delete;
  bool usable() const { return usable_; }

 private:
  bool usable_ = false;
  QApplication *made_ = nullptr;
};

void post(int code, const char *text) { SQLPostInstallerError(DWORD(code), text); }

}  // namespace

void destroy_app(void) {
  delete own_app;
  own_app = nullptr;
}

int show_setup(const char *attrs, int, SQLHWND window, const char *driver, dsn_info *record, int message) {
  try {
    if (!driver) driver = STVN_DRIVER_NAME;
    if (message) {
      const char *text = attrs ? attrs : "";
      app_scope app;
      if (!app.usable()) {
        fprintf(stderr, "%s: %s\n", driver, text);
        return 0;
      }
      QMessageBox::information(nullptr, QString::fromUtf8(driver), QString::fromUtf8(text));
      return 0;
    }
    dsn_settings s;
    if (!read_settings(attrs, s)) return -1;
    if (!window) {
      // Silent operation: store what the attributes say, no widget made.
      if (record) {
        store_in_record(s, *record);
        return 0;
      }
      return store_in_odbc_ini(s, s.name, driver).ok ? 0 : -1;
    }
    app_scope app;
    if (!app.usable()) {
      post(ODBC_ERROR_GENERAL_ERR, "The setup dialog cannot be shown: no display is available");
      return -1;
    }
    std::unique_ptr<Setup> dialog(new Setup(nullptr, "DSN Properties", record, window));
    dialog->set_driver_name(driver);
    dialog->show_settings(s);
    dialog->exec();
    const int rv = dialog->return_value();
    dialog.reset();  // before the application object goes
    return rv;
  } catch (...) {
    post(ODBC_ERROR_OUT_OF_MEM, "Out of memory in the setup dialog");
    return -1;
  }
}
