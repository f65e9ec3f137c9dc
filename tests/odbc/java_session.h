// What the tests of the Java layer share: the driver library opened for
// direct calls into its Java helpers, handles made through its own
// SQLAllocHandle, a call frame of the VM around each test's Java work, and
// readers for diagnostics and the scripted driver's call log.
#pragma once

#include "odbc/support/fixture.h"

#include "base/diag.h"
#include "base/handles.h"
#include "connection/metadata.h"
#include "connection/transactions.h"
#include "java/exceptions.h"
#include "java/jdbc_connect.h"
#include "java/jvm.h"
#include "java/methods.h"
#include "java/warnings.h"

#include <dlfcn.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace stvn_test {

// A driver export of the same type as its declaration.
#define STVN_FN(name) drv.fn<decltype(&::name)>(#name)

inline constexpr const char *H2_JAR = "/usr/share/java/h2.jar";
inline constexpr const char *PG_JAR = "/usr/share/java/postgresql.jar";
inline constexpr const char *SCRIPT_DRIVER = "org.stelvane.test.ScriptDriver";
// The scripted driver's jar (test_paths.h may be configured before the
// build names it).
inline const std::string TEST_JAR =
    std::string(STVN_TEST_JAR).empty() ? std::string(STVN_BUILD_DIR) + "/stvn-testdriver.jar"
                                       : std::string(STVN_TEST_JAR);

// Checks, as JNI wants after every Java call, that the last call raised
// nothing; a raised exception fails the test and is cleared.
inline void java_ok(JNIEnv *env, const char *what) {
  if (!env->ExceptionCheck()) return;
  ADD_FAILURE() << "Java exception from " << what;
  env->ExceptionDescribe();
  env->ExceptionClear();
}

class JavaSession : public ::testing::Test {
 protected:
  using AllocHandleFn = SQLRETURN (*)(SQLSMALLINT, SQLHANDLE, SQLHANDLE *);
  using FreeHandleFn = SQLRETURN (*)(SQLSMALLINT, SQLHANDLE);

  void SetUp() override {
    ini = write_ini_files({});
    alloc = drv.fn<AllocHandleFn>("SQLAllocHandle");
    free_handle = drv.fn<FreeHandleFn>("SQLFreeHandle");
    get_diag_rec = drv.fn<GetDiagRecFn>("SQLGetDiagRec");
    ASSERT_EQ(alloc(SQL_HANDLE_ENV, nullptr, &henv), SQL_SUCCESS);
    log_path = ini.dir + "/calls.log";
  }

  void TearDown() override {
    JNIEnv *env = begin();
    for (dbc_handle *d : dbcs) disconnect(env, d);
    end();
    for (dbc_handle *d : dbcs) free_handle(SQL_HANDLE_DBC, d);
    if (henv) free_handle(SQL_HANDLE_ENV, henv);
  }

  // A new connection handle; its settings are filled by the test.
  dbc_handle *new_dbc() {
    SQLHANDLE h = nullptr;
    EXPECT_EQ(alloc(SQL_HANDLE_DBC, henv, &h), SQL_SUCCESS);
    auto *d = static_cast<dbc_handle *>(h);
    d->enlist_in_xa = 0;  // what the connect flow leaves when ENLISTINXA is not given
    dbcs.push_back(d);
    return d;
  }

  stmt_handle *new_stmt(dbc_handle *d) {
    SQLHANDLE h = nullptr;
    EXPECT_EQ(alloc(SQL_HANDLE_STMT, d, &h), SQL_SUCCESS);
    return static_cast<stmt_handle *>(h);
  }

  static void set(char *field, const std::string &value) {
    snprintf(field, DBC_TEXT, "%s", value.c_str());
  }
  void settings(dbc_handle *d, const std::string &driver_class, const std::string &class_path,
                const std::string &url, const std::string &user = "",
                const std::string &password = "") {
    set(d->driver_class, driver_class);
    set(d->class_path, class_path);
    set(d->url, url);
    set(d->user, user);
    set(d->password, password);
  }
  // A scripted-driver URL that logs to this test's log file.
  std::string script_url(const std::string &scenario, const std::string &options = "") {
    return "jdbc:stvntest:" + scenario + ";log=" + log_path + (options.empty() ? "" : ";" + options);
  }

  // One ODBC-call-like frame of the VM; end() closes it. Driver entry
  // points called in between run in frames of their own inside it.
  JNIEnv *begin() {
    JNIEnv *env = get_current_jenv();
    EXPECT_NE(env, nullptr);
    return env;
  }
  void end() { release_vm(); }

  // sql_connect and, on success, the connection kept in the handle.
  bool connect(JNIEnv *env, dbc_handle *d, extra_property *extras = nullptr) {
    jobject c = sql_connect_fn(env, d, extras);
    EXPECT_FALSE(env->ExceptionCheck()) << "exception left pending by sql_connect";
    if (!c) return false;
    d->jconnection = c;
    return true;
  }
  // Connects and keeps the connection's DatabaseMetaData as the connect flow does.
  bool connect_with_metadata(JNIEnv *env, dbc_handle *d) {
    if (!connect(env, d)) return false;
    jobject meta = env->CallObjectMethod(d->jconnection, STVN_FN(mid_getMetaData)(env, nullptr));
    java_ok(env, "getMetaData");
    if (!meta) return false;
    d->jmetadata = env->NewGlobalRef(meta);
    env->DeleteLocalRef(meta);
    return true;
  }
  void disconnect(JNIEnv *env, dbc_handle *d) {
    if (d->jmetadata) env->DeleteGlobalRef(d->jmetadata);
    d->jmetadata = nullptr;
    if (d->jconnection) {
      env->CallVoidMethod(d->jconnection, STVN_FN(mid_connectionClose)(env, nullptr));
      if (env->ExceptionCheck()) env->ExceptionClear();
      env->DeleteGlobalRef(d->jconnection);
    }
    d->jconnection = nullptr;
  }

  // The handle's records as "STATE|native|message", without the fixed
  // "[Tindrel][Stelvane]" prefix.
  std::vector<std::string> records(void *h) {
    std::vector<std::string> out;
    for (std::string line : diagnostics(0, h, get_diag_rec)) {
      auto p = line.find("[Tindrel][Stelvane]");
      if (p != std::string::npos) line.erase(p, strlen("[Tindrel][Stelvane]"));
      out.push_back(line);
    }
    return out;
  }

  // A driver-made record, as earlier work of a call would leave it.
  // True when a Java failure was kept and never posted or dropped: posting
  // the current call's failure on `d` then adds a record (which stays).
  bool failure_left(JNIEnv *env, dbc_handle *d) {
    const size_t before = records(d).size();
    STVN_FN(dbc_error)(env, d, "", 0);
    return records(d).size() != before;
  }
  void post_state_error_fn(void *h, const char *state, const char *message) {
    STVN_FN(post_error)(h, "ISO 9075", 0, "", message, 0, 0, "", state);
  }

  std::vector<std::string> log_lines() {
    std::vector<std::string> out;
    std::ifstream in(log_path);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  // The log lines that begin with `prefix`, in order.
  std::vector<std::string> log_lines(const std::string &prefix) {
    std::vector<std::string> out;
    for (auto &l : log_lines())
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }
  void clear_log() { std::ofstream(log_path, std::ios::trunc); }

  IniFiles ini;
  Driver drv;
  AllocHandleFn alloc = nullptr;
  FreeHandleFn free_handle = nullptr;
  GetDiagRecFn get_diag_rec = nullptr;
  SQLHANDLE henv = nullptr;
  std::vector<dbc_handle *> dbcs;
  std::string log_path;
  decltype(&::get_current_jenv) get_current_jenv = STVN_FN(get_current_jenv);
  decltype(&::release_vm) release_vm = STVN_FN(release_vm);
  decltype(&::sql_connect) sql_connect_fn = STVN_FN(sql_connect);
};

// Calls a static Java method String -> String (System.getProperty and
// friends) from the test.
inline std::string java_string(JNIEnv *env, jstring s) {
  if (!s) return "<null>";
  const char *c = env->GetStringUTFChars(s, nullptr);
  std::string r = c ? c : "";
  env->ReleaseStringUTFChars(s, c);
  return r;
}

// Sets a system property of the VM; returns the old value ("" when unset).
inline std::string set_system_property(JNIEnv *env, const char *key, const char *value) {
  jclass sys = env->FindClass("java/lang/System");
  jmethodID set = env->GetStaticMethodID(sys, "setProperty",
                                         "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;");
  jstring k = env->NewStringUTF(key), v = env->NewStringUTF(value);
  auto old = static_cast<jstring>(env->CallStaticObjectMethod(sys, set, k, v));
  java_ok(env, "System.setProperty");
  std::string r = old ? java_string(env, old) : "";
  env->DeleteLocalRef(old);
  env->DeleteLocalRef(k);
  env->DeleteLocalRef(v);
  env->DeleteLocalRef(sys);
  return r;
}

}  // namespace stvn_test
