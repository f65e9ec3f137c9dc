#include "statement/watchdog.h"

#include "java/jvm.h"

#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

namespace {

using clock_type = std::chrono::steady_clock;

struct armed {
  long id;
  const stmt_handle *stmt;
  jobject connection;  // global reference, deleted by the guard
  clock_type::time_point deadline;
  bool aborting = false, fired = false;
};

// Kept for the whole process and never destroyed: the timer thread may
// still wait on it while the process exits.
struct watchdog_state {
  std::mutex lock;
  std::condition_variable changed;
  std::list<armed> entries;
  long next_id = 1;
  bool running = false;
};

watchdog_state &state() {
  static watchdog_state *s = new watchdog_state;
  return *s;
}

// Connection.abort with the common pool as its executor; a failure is
// dropped (the call it should end ends some other way, or not at all).
void abort_connection(jobject connection) {
  JNIEnv *env = get_running_jenv();
  if (!env) return;
  // Each step is checked before the next: a JNI call with an exception
  // pending is a misuse.
  auto failed = [env] {
    if (!env->ExceptionCheck()) return false;
    env->ExceptionClear();
    return true;
  };
  jclass pool = env->FindClass("java/util/concurrent/ForkJoinPool");
  if (failed() || !pool) return release_vm();
  jmethodID common = env->GetStaticMethodID(pool, "commonPool", "()Ljava/util/concurrent/ForkJoinPool;");
  if (failed() || !common) return release_vm();
  jobject executor = env->CallStaticObjectMethod(pool, common);
  if (failed() || !executor) return release_vm();
  jclass conn_class = env->FindClass("java/sql/Connection");
  if (failed() || !conn_class) return release_vm();
  jmethodID abort = env->GetMethodID(conn_class, "abort", "(Ljava/util/concurrent/Executor;)V");
  if (failed() || !abort) return release_vm();
  env->CallVoidMethod(connection, abort, executor);
  failed();  // a JDBC driver without abort: the call ends some other way, or not at all
  release_vm();
}

void run_timer() {
  watchdog_state &s = state();
  std::unique_lock<std::mutex> g(s.lock);
  for (;;) {
    auto next = clock_type::time_point::max();
    armed *due = nullptr;
    for (armed &a : s.entries) {
      if (a.fired || a.aborting) continue;
      if (a.deadline <= clock_type::now()) {
        due = &a;
        break;
      }
      if (a.deadline < next) next = a.deadline;
    }
    if (!due) {
      if (next == clock_type::time_point::max())
        s.changed.wait(g);
      else
        s.changed.wait_until(g, next);
      continue;
    }
    due->aborting = true;
    jobject connection = due->connection;
    g.unlock();
    abort_connection(connection);
    g.lock();
    due->aborting = false;
    due->fired = true;
    s.changed.notify_all();
  }
}

}  // namespace

query_watchdog::query_watchdog(JNIEnv *env, stmt_handle *stmt) : env_(env) {
  if (!env || !stmt || stmt->query_timeout == 0 || !stmt->dbc || !stmt->dbc->jconnection) return;
  jobject connection = env->NewGlobalRef(stmt->dbc->jconnection);
  if (!connection) {
    env->ExceptionClear();
    return;
  }
  watchdog_state &s = state();
  std::lock_guard<std::mutex> g(s.lock);
  if (!s.running) {
    try {
      std::thread(run_timer).detach();
      s.running = true;
    } catch (...) {
      env->DeleteGlobalRef(connection);
      return;  // no timer: the JDBC driver's own timeout still applies
    }
  }
  id_ = s.next_id++;
  const auto deadline = clock_type::now() + std::chrono::seconds(stmt->query_timeout + QUERY_ABORT_MARGIN);
  s.entries.push_back(armed{id_, stmt, connection, deadline});
  s.changed.notify_all();
}

query_watchdog::~query_watchdog() {
  if (!id_) return;
  watchdog_state &s = state();
  jobject connection = nullptr;
  {
    std::unique_lock<std::mutex> g(s.lock);
    for (auto it = s.entries.begin(); it != s.entries.end(); ++it) {
      if (it->id != id_) continue;
      s.changed.wait(g, [&] { return !it->aborting; });  // an abort under way finishes first
      connection = it->connection;
      s.entries.erase(it);
      break;
    }
  }
  if (connection) env_->DeleteGlobalRef(connection);
}

bool query_watchdog_fired(const stmt_handle *stmt) {
  watchdog_state &s = state();
  std::lock_guard<std::mutex> g(s.lock);
  for (const armed &a : s.entries)
    if (a.stmt == stmt && a.fired) return true;
  return false;
}
