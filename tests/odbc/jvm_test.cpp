// Starting the VM, attaching threads and releasing each call's local
// references, by direct calls into the driver library.
#include "odbc/support/fixture.h"

#include <jni.h>
#include <dlfcn.h>

#include <atomic>
#include <string>
#include <vector>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

using namespace stvn_test;

namespace {

using GetEnvFn = JNIEnv *(*)();
using ReleaseFn = void (*)();
using AllocHandleFn = SQLRETURN (*)(SQLSMALLINT, SQLHANDLE, SQLHANDLE *);
using FreeHandleFn = SQLRETURN (*)(SQLSMALLINT, SQLHANDLE);
using InitJvmFn = JNIEnv *(*)(const char *, JavaVM **, int *);

struct Vm {
  Driver drv;
  GetEnvFn get_env = drv.fn<GetEnvFn>("get_current_jenv");
  ReleaseFn release = drv.fn<ReleaseFn>("release_vm");
};

std::string system_property(JNIEnv *env, const char *name) {
  jclass sys = env->FindClass("java/lang/System");
  jmethodID get = env->GetStaticMethodID(sys, "getProperty", "(Ljava/lang/String;)Ljava/lang/String;");
  jstring key = env->NewStringUTF(name);
  auto value = static_cast<jstring>(env->CallStaticObjectMethod(sys, get, key));
  EXPECT_FALSE(env->ExceptionCheck());
  std::string out;
  if (value) {
    const char *c = env->GetStringUTFChars(value, nullptr);
    out = c;
    env->ReleaseStringUTFChars(value, c);
  }
  return out;
}

int live_java_threads(JNIEnv *env) {
  jclass thread = env->FindClass("java/lang/Thread");
  jmethodID all = env->GetStaticMethodID(thread, "getAllStackTraces", "()Ljava/util/Map;");
  jobject map = env->CallStaticObjectMethod(thread, all);
  EXPECT_FALSE(env->ExceptionCheck());
  jclass map_class = env->FindClass("java/util/Map");
  jint n = env->CallIntMethod(map, env->GetMethodID(map_class, "size", "()I"));
  EXPECT_FALSE(env->ExceptionCheck());
  return n;
}

TEST(Jvm, StartsOnceFromJvmPathWithConfiguredOptions) {
  write_ini_files({.jvmoptions = std::string(TEST_JVM_OPTIONS) + "  -Dstvn.first=1 -Dstvn.second=two"});
  Vm vm;
  JNIEnv *env = vm.get_env();
  ASSERT_NE(env, nullptr);
  EXPECT_EQ(system_property(env, "stvn.first"), "1");
  EXPECT_EQ(system_property(env, "stvn.second"), "two");
  // The VM's own class path comes from CLASSPATH, or "." without it.
  const char *cp = getenv("CLASSPATH");
  EXPECT_EQ(system_property(env, "java.class.path"), cp ? cp : ".");
  JavaVM *first = nullptr;
  env->GetJavaVM(&first);
  vm.release();

  // Later starts find the VM of the process.
  JavaVM *again = nullptr;
  int existed = 0;
  JNIEnv *env2 = vm.drv.fn<InitJvmFn>("init_jvm")("", &again, &existed);
  EXPECT_NE(env2, nullptr);
  EXPECT_EQ(existed, 1);
  EXPECT_EQ(again, first);
}

TEST(Jvm, StartsFromJvmHomeFileOrJavaHomeDirectory) {
  for (std::string home : {std::string(STVN_LIBJVM), std::string(STVN_JDK_HOME)}) {
    SCOPED_TRACE(home);
    // Each start needs a process without a VM yet: a child of this one.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      write_ini_files({.jvmpath = ""});
      setenv("JVM_HOME", home.c_str(), 1);
      void *lib = dlopen(STVN_DRIVER_PATH, RTLD_NOW | RTLD_LOCAL);
      auto get_env = lib ? reinterpret_cast<GetEnvFn>(dlsym(lib, "get_current_jenv")) : nullptr;
      _exit(get_env && get_env() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
}

using DriverConnectFn = SQLRETURN (*)(SQLHDBC, SQLHWND, SQLCHAR *, SQLSMALLINT, SQLCHAR *,
                                      SQLSMALLINT, SQLSMALLINT *, SQLUSMALLINT);

SQLCHAR *text(const std::string &s) { return reinterpret_cast<SQLCHAR *>(const_cast<char *>(s.c_str())); }

int count_of(const std::string &hay, const std::string &needle) {
  int n = 0;
  for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

// What an application that connects through unixODBC (as isql does: env
// and connection handles, then SQLDriverConnect) reads when the connect fails.
std::string connect_through_driver_manager(const std::string &cs) {
  SQLHENV env = nullptr;
  SQLHDBC dbc = nullptr;
  EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
  EXPECT_EQ(SQLDriverConnect(dbc, nullptr, text(cs), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
            SQL_ERROR);
  const std::string records = diag_text(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return records;
}

const std::string SET_JVMPATH = "set JVMPATH in the [Tindrel Stelvane] section of odbcinst.ini";
const std::string H2_STRING = "DRIVERCLASS=org.h2.Driver;URL={jdbc:h2:mem:x}";

// A VM library that cannot be had: handles are still allocated and freed,
// the connect fails with a record that says what to set (naming the path
// and the loader's reason when one was tried), and the reason goes to
// standard error once per process, not once per call.
TEST(Jvm, MissingLibraryGivesTheApplicationARecordSayingWhatToSet) {
  struct Case {
    const char *name;
    const char *jvm_home;  // null: unset
    std::vector<std::string> record;  // the record holds each of these
  };
  const Case cases[] = {
      // (an empty JVM_HOME also turns off the search of the standard places)
      {"neither JVMPATH nor JVM_HOME", "",
       {"HY000|", "neither JVMPATH nor JVM_HOME is set", SET_JVMPATH}},
      {"JVM_HOME names no file", "/nonexistent/jdk",
       {"HY000|", SET_JVMPATH, "failed loading /nonexistent/jdk (from JVM_HOME)",
        "cannot open shared object file"}},
      {"JVM_HOME names a library that is no VM", "/lib/x86_64-linux-gnu/libc.so.6",
       {"HY000|", SET_JVMPATH, "failed loading /lib/x86_64-linux-gnu/libc.so.6 (from JVM_HOME)",
        "lacks JNI_CreateJavaVM"}},
  };
  // The installer library caches what it read: one settings file for all cases.
  write_ini_files({.jvmpath = ""});
  Driver drv;
  auto alloc = drv.fn<AllocHandleFn>("SQLAllocHandle");
  auto free_ = drv.fn<FreeHandleFn>("SQLFreeHandle");
  auto connect = drv.fn<DriverConnectFn>("SQLDriverConnect");
  auto get_diag_rec = drv.fn<GetDiagRecFn>("SQLGetDiagRec");
  const std::string cs = driver_keyword() + H2_STRING;
  testing::internal::CaptureStderr();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    setenv("JVM_HOME", c.jvm_home, 1);
    for (int attempt = 0; attempt < 2; ++attempt) {
      // By direct calls: allocation needs no VM, the connect does.
      SQLHANDLE env = nullptr, dbc = nullptr;
      ASSERT_EQ(alloc(SQL_HANDLE_ENV, nullptr, &env), SQL_SUCCESS);
      ASSERT_EQ(alloc(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
      EXPECT_EQ(connect(dbc, nullptr, text(cs), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
                SQL_ERROR);
      auto records = diagnostics(SQL_HANDLE_DBC, dbc, get_diag_rec);
      ASSERT_EQ(records.size(), 1u) << diag_text(SQL_HANDLE_DBC, dbc, get_diag_rec);
      for (const std::string &part : c.record)
        EXPECT_NE(records[0].find(part), std::string::npos) << part << " not in " << records[0];
      EXPECT_EQ(free_(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
      EXPECT_EQ(free_(SQL_HANDLE_ENV, env), SQL_SUCCESS);
    }
    EXPECT_EQ(*static_cast<int *>(drv.raw("status")), 1);

    // Through unixODBC: the record reaches the application in place of IM004.
    const std::string dm = connect_through_driver_manager(cs);
    for (const std::string &part : c.record) EXPECT_NE(dm.find(part), std::string::npos) << dm;
    EXPECT_EQ(dm.find("IM004"), std::string::npos) << dm;
  }
  unsetenv("JVM_HOME");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(count_of(err, "Stelvane: "), 1) << err;
  EXPECT_NE(err.find("Stelvane: Java VM not found (neither JVMPATH nor JVM_HOME is set"),
            std::string::npos)
      << err;
}

// Environment and connection attributes set before the connect need no VM:
// with none to be had they still succeed, and the connect is the call that
// tries (and fails, with its record).
TEST(Jvm, AttributesBeforeTheConnectStartNoVm) {
  write_ini_files({.jvmpath = ""});
  setenv("JVM_HOME", "", 1);  // and no search of the standard places
  Driver drv;
  auto alloc = drv.fn<AllocHandleFn>("SQLAllocHandle");
  auto free_ = drv.fn<FreeHandleFn>("SQLFreeHandle");
  auto set_env = drv.fn<decltype(&::SQLSetEnvAttr)>("SQLSetEnvAttr");
  auto get_env = drv.fn<decltype(&::SQLGetEnvAttr)>("SQLGetEnvAttr");
  auto set_conn = drv.fn<decltype(&::SQLSetConnectAttr)>("SQLSetConnectAttr");
  auto get_conn = drv.fn<decltype(&::SQLGetConnectAttr)>("SQLGetConnectAttr");
  auto connect = drv.fn<DriverConnectFn>("SQLDriverConnect");
  int *status = static_cast<int *>(drv.raw("status"));
  testing::internal::CaptureStderr();
  SQLHANDLE env = nullptr, dbc = nullptr;
  ASSERT_EQ(alloc(SQL_HANDLE_ENV, nullptr, &env), SQL_SUCCESS);
  EXPECT_EQ(set_env(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0), SQL_SUCCESS);
  SQLINTEGER version = 0;
  EXPECT_EQ(get_env(env, SQL_ATTR_ODBC_VERSION, &version, 0, nullptr), SQL_SUCCESS);
  ASSERT_EQ(alloc(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
  EXPECT_EQ(set_conn(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0), SQL_SUCCESS);
  EXPECT_EQ(set_conn(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(5), 0), SQL_SUCCESS);
  SQLUINTEGER autocommit = 99;
  EXPECT_EQ(get_conn(dbc, SQL_ATTR_AUTOCOMMIT, &autocommit, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(autocommit, SQLUINTEGER(SQL_AUTOCOMMIT_OFF));
  EXPECT_EQ(*status, 0) << "no VM start was tried";
  EXPECT_EQ(connect(dbc, nullptr, text(driver_keyword() + H2_STRING), SQL_NTS, nullptr, 0, nullptr,
                    SQL_DRIVER_NOPROMPT),
            SQL_ERROR);
  EXPECT_EQ(*status, 1);
  EXPECT_EQ(free_(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
  EXPECT_EQ(free_(SQL_HANDLE_ENV, env), SQL_SUCCESS);
  testing::internal::GetCapturedStderr();
}

TEST(Jvm, FailedJvmPathIsNamedInTheRecord) {
  write_ini_files({.jvmpath = "/nonexistent/libjvm.so"});
  testing::internal::CaptureStderr();
  const std::string dm = connect_through_driver_manager(driver_keyword() + H2_STRING);
  const std::string err = testing::internal::GetCapturedStderr();
  for (const std::string &part :
       {SET_JVMPATH, std::string("failed loading /nonexistent/libjvm.so (from JVMPATH)"),
        std::string("No such file or directory")})
    EXPECT_NE(dm.find(part), std::string::npos) << dm;
  EXPECT_EQ(count_of(err, "Stelvane: "), 1) << err;
}

TEST(Jvm, ThreadsStayAttachedUntilTheyExit) {
  write_ini_files({});
  Vm vm;
  JNIEnv *main_env = vm.get_env();
  ASSERT_NE(main_env, nullptr);
  int before = live_java_threads(main_env);
  vm.release();

  std::atomic<int> during{0};
  std::atomic<bool> same_env{false}, attached_between{false};
  std::thread t([&] {
    JNIEnv *e1 = vm.get_env();
    if (!e1) return;
    vm.release();
    // Between calls the thread is still attached: no new attachment later.
    JavaVM *jvm = nullptr;
    e1->GetJavaVM(&jvm);
    void *cur = nullptr;
    attached_between = jvm->GetEnv(&cur, JNI_VERSION_1_2) == JNI_OK && cur == e1;
    JNIEnv *e2 = vm.get_env();
    same_env = e2 == e1;
    during = live_java_threads(e2);
    vm.release();
  });
  t.join();
  EXPECT_TRUE(attached_between);
  EXPECT_TRUE(same_env);
  EXPECT_EQ(during, before + 1);

  main_env = vm.get_env();
  // The exited thread was detached by the exit hook.
  EXPECT_EQ(live_java_threads(main_env), before);
  vm.release();
}

TEST(Jvm, ConcurrentFirstCallsStartOneVm) {
  write_ini_files({});
  Vm vm;
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  std::vector<JavaVM *> vms(8, nullptr);
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      JNIEnv *e = vm.get_env();
      if (e) {
        e->GetJavaVM(&vms[i]);
        ++ok;
      }
      vm.release();
    });
  for (auto &t : threads) t.join();
  EXPECT_EQ(ok, 8);
  for (JavaVM *v : vms) EXPECT_EQ(v, vms[0]);
}

TEST(Jvm, EachCallReleasesItsLocalReferences) {
  write_ini_files({});
  Vm vm;
  auto alloc = vm.drv.fn<AllocHandleFn>("SQLAllocHandle");
  auto free_ = vm.drv.fn<FreeHandleFn>("SQLFreeHandle");
  ASSERT_NE(vm.get_env(), nullptr);
  vm.release();
  for (int i = 0; i < 1000000; ++i) {
    // A call that leaves a local reference behind: the end of the call
    // must release it (-Xcheck:jni reports a frame that outgrows its
    // capacity, which fails the test).
    JNIEnv *env = vm.get_env();
    ASSERT_NE(env, nullptr);
    env->NewStringUTF("a string the call does not delete");
    vm.release();
    if (i % 100000 == 0) {
      SQLHANDLE h = nullptr;
      ASSERT_EQ(alloc(SQL_HANDLE_ENV, nullptr, &h), SQL_SUCCESS);
      ASSERT_EQ(free_(SQL_HANDLE_ENV, h), SQL_SUCCESS);
    }
  }
}

// Calls made inside a call (a child statement's work inside its parent's
// call, an entry point called by driver code) run in frames of their own:
// what they leave is released when they end, and the outer call's local
// references stay valid. -Xcheck:jni fails the test on a freed reference
// used, or on a frame that outgrows its capacity.
TEST(Jvm, CallFramesNest) {
  write_ini_files({});
  Vm vm;
  auto alloc = vm.drv.fn<AllocHandleFn>("SQLAllocHandle");
  auto free_ = vm.drv.fn<FreeHandleFn>("SQLFreeHandle");
  JNIEnv *outer = vm.get_env();
  ASSERT_NE(outer, nullptr);
  auto kept = static_cast<jstring>(outer->NewStringUTF("outer"));

  JNIEnv *inner = vm.get_env();
  EXPECT_EQ(inner, outer);
  inner->NewStringUTF("left behind by the inner call");
  vm.release();
  EXPECT_EQ(outer->GetObjectRefType(kept), JNILocalRefType);

  // An entry point inside the outer call opens and closes its own frame.
  SQLHANDLE h = nullptr;
  ASSERT_EQ(alloc(SQL_HANDLE_ENV, nullptr, &h), SQL_SUCCESS);
  SQLHANDLE dbc = nullptr;
  ASSERT_EQ(alloc(SQL_HANDLE_DBC, h, &dbc), SQL_SUCCESS);
  ASSERT_EQ(free_(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
  ASSERT_EQ(free_(SQL_HANDLE_ENV, h), SQL_SUCCESS);
  EXPECT_EQ(outer->GetObjectRefType(kept), JNILocalRefType);

  // Inner calls that each leave a reference behind, many more than the
  // outer frame holds: none of them stays in the outer frame.
  for (int i = 0; i < 1000000; ++i) {
    JNIEnv *e = vm.get_env();
    ASSERT_NE(e, nullptr);
    e->NewStringUTF("released when the inner call ends");
    vm.release();
  }
  EXPECT_EQ(outer->GetStringUTFLength(kept), 5);
  vm.release();
  // Unbalanced ends do nothing.
  vm.release();
  JNIEnv *again = vm.get_env();
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again->NewStringUTF("a fresh frame"), nullptr);
  vm.release();
}

// A host that runs a VM of its own: the driver uses it. A thread the driver
// attached (its first call came before the host attached it) is detached
// when it exits; threads the host attached stay as the host left them.
TEST(Jvm, UsesTheVmTheHostAlreadyRuns) {
  write_ini_files({});
  void *lib = dlopen(STVN_LIBJVM, RTLD_NOW | RTLD_GLOBAL);
  ASSERT_NE(lib, nullptr);
  auto create = reinterpret_cast<jint(JNICALL *)(JavaVM **, void **, void *)>(dlsym(lib, "JNI_CreateJavaVM"));
  JavaVMOption opt[2] = {{(char *)"-Xcheck:jni", nullptr}, {(char *)"-Dstvn.host=yes", nullptr}};
  JavaVMInitArgs args{JNI_VERSION_1_2, 2, opt, JNI_FALSE};
  JavaVM *host_vm = nullptr;
  JNIEnv *host_env = nullptr;
  ASSERT_EQ(create(&host_vm, reinterpret_cast<void **>(&host_env), &args), JNI_OK);
  const int before = live_java_threads(host_env);

  Vm vm;
  // The driver's very first call, from a thread the host never attached.
  std::thread first([&] {
    JNIEnv *e = vm.get_env();
    JavaVM *v = nullptr;
    if (e) e->GetJavaVM(&v);
    EXPECT_EQ(v, host_vm);
    if (e) EXPECT_EQ(system_property(e, "stvn.host"), "yes");
    vm.release();
  });
  first.join();
  EXPECT_EQ(live_java_threads(host_env), before) << "the thread the driver attached was left attached";

  // The host's own threads: the driver uses their environment and never
  // detaches them.
  JNIEnv *env = vm.get_env();
  EXPECT_EQ(env, host_env);
  vm.release();
  void *cur = nullptr;
  EXPECT_EQ(host_vm->GetEnv(&cur, JNI_VERSION_1_2), JNI_OK);
  std::thread hosts([&] {
    JNIEnv *mine = nullptr;
    ASSERT_EQ(host_vm->AttachCurrentThread(reinterpret_cast<void **>(&mine), nullptr), JNI_OK);
    EXPECT_EQ(vm.get_env(), mine);
    vm.release();
    void *now = nullptr;
    EXPECT_EQ(host_vm->GetEnv(&now, JNI_VERSION_1_2), JNI_OK);
    EXPECT_EQ(now, mine);
    host_vm->DetachCurrentThread();
  });
  hosts.join();
  EXPECT_EQ(live_java_threads(host_env), before);
}

}  // namespace
