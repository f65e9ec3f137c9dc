// Unloading the driver while a thread it attached to the VM still runs, as a
// driver manager that closes drivers on disconnect does: the thread's exit
// runs the driver's thread-exit hook after the dlclose.
#include "odbc/support/fixture.h"

#include <dlfcn.h>
#include <jni.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>

using namespace stvn_test;

namespace {

using GetEnvFn = JNIEnv *(*)();
using ReleaseFn = void (*)();

struct Shared {
  GetEnvFn get_env = nullptr;
  ReleaseFn release = nullptr;
  std::atomic<int> step{0};  // 1: the thread made its call; 2: the driver is closed
  bool ok = false;
};

void *second_thread(void *arg) {
  auto *s = static_cast<Shared *>(arg);
  // The first call on this thread attaches it and installs the exit hook.
  JNIEnv *env = s->get_env();
  s->ok = env && env->NewStringUTF("made on the second thread");
  s->release();
  s->step = 1;
  while (s->step != 2) usleep(1000);
  return nullptr;  // thread exit: the hook runs now
}

// What the child process does; its exit status says how far it got.
int load_use_close_exit() {
  void *lib = dlopen(STVN_DRIVER_PATH, RTLD_NOW | RTLD_LOCAL);
  if (!lib) return 10;
  Shared s;
  s.get_env = reinterpret_cast<GetEnvFn>(dlsym(lib, "get_current_jenv"));
  s.release = reinterpret_cast<ReleaseFn>(dlsym(lib, "release_vm"));
  if (!s.get_env || !s.release) return 11;
  pthread_t t;
  if (pthread_create(&t, nullptr, second_thread, &s) != 0) return 12;
  while (s.step != 1) usleep(1000);
  if (!s.ok) return 13;
  dlclose(lib);
  s.step = 2;
  pthread_join(t, nullptr);
  // The library is still mapped: nothing the VM or a later thread exit
  // might reach has gone.
  void *again = dlopen(STVN_DRIVER_PATH, RTLD_NOW | RTLD_NOLOAD);
  return again ? 0 : 14;
}

TEST(Unload, ThreadExitAfterTheDriverWasClosed) {
  write_ini_files({});
  // A fresh process, so that nothing else holds the library open.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) _exit(load_use_close_exit());
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_FALSE(WIFSIGNALED(status)) << "the child died of signal " << WTERMSIG(status);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10 load, 11 lookup, 12 thread, 13 call, 14 unloaded";
}

}  // namespace
