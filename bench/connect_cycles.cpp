// Connect/disconnect cycles on the embedded H2 database: one thread's
// cycles, then as many cycles on each of several threads at once, and the
// ratio of the two wall times. A disconnect that stops every Java thread (a
// full collection each) makes the ratio grow with the thread count; with
// nothing shared but the VM it stays near threads / CPUs.
//
// Two paths are measured:
//  - "direct": the driver's own SQLDriverConnect/SQLDisconnect, called in
//    the dlopened library: what the driver itself costs;
//  - "dm": the same through unixODBC's driver manager, what an application
//    sees. unixODBC looks up every driver function with dlsym at each
//    connect, under the dynamic linker's lock, so on this path the
//    threads also queue behind one another in the driver manager.
//
//   connect_cycles [threads=16] [cycles=100] [reusecl=1] [max_ratio=4] [keep_db=0]
//
// Each thread has its own in-memory database, which H2 creates at the
// connect and drops at the disconnect (its allocations take the VM's heap
// lock, which the threads share); keep_db=1 keeps it between cycles
// (DB_CLOSE_DELAY=-1), so a cycle is a session and no more.
//
// Exits 1 when the direct path's ratio reaches max_ratio or a connect
// fails, else 0. Not a ctest: timings depend on the machine and its load.
// One thread's 100 cycles last a few tens of milliseconds, so a busy
// machine moves the ratio a lot at the default count; 1000 cycles give
// steadier figures.
#include <sql.h>
#include <sqlext.h>

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The calls a cycle makes, from the driver manager or from the driver.
struct Api {
  const char *name;
  SQLRETURN (*alloc)(SQLSMALLINT, SQLHANDLE, SQLHANDLE *);
  SQLRETURN (*free)(SQLSMALLINT, SQLHANDLE);
  SQLRETURN (*set_env_attr)(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER);
  SQLRETURN (*driver_connect)(SQLHDBC, SQLHWND, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT,
                              SQLSMALLINT *, SQLUSMALLINT);
  SQLRETURN (*disconnect)(SQLHDBC);
  SQLRETURN (*diag)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLCHAR *, SQLINTEGER *, SQLCHAR *,
                    SQLSMALLINT, SQLSMALLINT *);
};

std::atomic<int> g_failures{0};
bool g_keep_db = false;

void report(const Api &api, SQLHANDLE dbc, const char *what) {
  SQLCHAR state[6] = "", message[1024] = "";
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  api.diag(SQL_HANDLE_DBC, dbc, 1, state, &native, message, sizeof message, &length);
  fprintf(stderr, "%s (%s) failed: %s %s\n", what, api.name, state, message);
  ++g_failures;
}

// `cycles` connects and disconnects on one connection handle.
void run_cycles(const Api &api, SQLHANDLE env, int id, int cycles, int reusecl) {
  SQLHANDLE dbc = nullptr;
  if (api.alloc(SQL_HANDLE_DBC, env, &dbc) != SQL_SUCCESS) {
    ++g_failures;
    return;
  }
  const std::string in = std::string("DRIVER=") + STVN_DRIVER_PATH +
                         ";DRIVERCLASS=org.h2.Driver;CLASSPATH=/usr/share/java/h2.jar;"
                         "URL={jdbc:h2:mem:cycles" + std::to_string(id) +
                         (g_keep_db ? ";DB_CLOSE_DELAY=-1" : "") + "};UID=sa;REUSECL=" +
                         std::to_string(reusecl);
  for (int i = 0; i < cycles; ++i) {
    SQLRETURN rc = api.driver_connect(dbc, nullptr, (SQLCHAR *)in.c_str(), SQL_NTS, nullptr, 0,
                                      nullptr, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
      report(api, dbc, "SQLDriverConnect");
      break;
    }
    if (!SQL_SUCCEEDED(api.disconnect(dbc))) {
      report(api, dbc, "SQLDisconnect");
      break;
    }
  }
  api.free(SQL_HANDLE_DBC, dbc);
}

// Seconds for `threads` threads running `cycles` cycles each.
double timed(const Api &api, SQLHANDLE env, int threads, int cycles, int reusecl) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back(run_cycles, std::cref(api), env, t, cycles, reusecl);
  for (auto &t : pool) t.join();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The ratio of `threads` x `cycles` to 1 x `cycles`, each the best of five
// runs after a warm-up (the VM starts, H2's classes load, the JIT compiles
// the hot paths).
double measure(const Api &api, int threads, int cycles, int reusecl) {
  SQLHANDLE env = nullptr;
  api.alloc(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  api.set_env_attr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
  timed(api, env, 1, cycles, reusecl);
  timed(api, env, threads, cycles / 4 + 1, reusecl);
  double one = 1e9, many = 1e9;
  for (int run = 0; run < 5; ++run) {
    one = std::min(one, timed(api, env, 1, cycles, reusecl));
    many = std::min(many, timed(api, env, threads, cycles, reusecl));
  }
  api.free(SQL_HANDLE_ENV, env);
  printf("%-6s  1 thread  x %d cycles: %7.3f s (%.2f ms per cycle)\n", api.name, cycles, one,
         one * 1000 / cycles);
  printf("%-6s %2d threads x %d cycles: %7.3f s (%.2f ms per cycle per thread)  ratio %.2f\n",
         api.name, threads, cycles, many, many * 1000 / cycles, many / one);
  return many / one;
}

// A private odbcinst.ini naming the built driver and the VM.
void private_ini() {
  char tmpl[] = "/tmp/stvn-bench-XXXXXX";
  const char *dir = mkdtemp(tmpl);
  if (!dir) return;
  std::ofstream(std::string(dir) + "/odbcinst.ini")
      << "[Tindrel Stelvane]\nDriver = " << STVN_DRIVER_PATH << "\nJVMPATH = " << STVN_LIBJVM
      << "\n";
  std::ofstream(std::string(dir) + "/odbc.ini") << "\n";
  setenv("ODBCSYSINI", dir, 1);
  setenv("ODBCINSTINI", "odbcinst.ini", 1);
  setenv("ODBCINI", (std::string(dir) + "/odbc.ini").c_str(), 1);
}

template <class F>
bool bind(void *lib, const char *name, F &f) {
  f = reinterpret_cast<F>(dlsym(lib, name));
  return f != nullptr;
}

}  // namespace

int main(int argc, char **argv) {
  const int threads = argc > 1 ? atoi(argv[1]) : 16;
  const int cycles = argc > 2 ? atoi(argv[2]) : 100;
  const int reusecl = argc > 3 ? atoi(argv[3]) : 1;
  const double max_ratio = argc > 4 ? atof(argv[4]) : 4.0;
  g_keep_db = argc > 5 && atoi(argv[5]) != 0;
  private_ini();

  Api direct{"direct", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  void *lib = dlopen(STVN_DRIVER_PATH, RTLD_NOW | RTLD_LOCAL);
  if (!lib || !bind(lib, "SQLAllocHandle", direct.alloc) || !bind(lib, "SQLFreeHandle", direct.free) ||
      !bind(lib, "SQLSetEnvAttr", direct.set_env_attr) ||
      !bind(lib, "SQLDriverConnect", direct.driver_connect) ||
      !bind(lib, "SQLDisconnect", direct.disconnect) || !bind(lib, "SQLGetDiagRec", direct.diag)) {
    fprintf(stderr, "cannot use %s: %s\n", STVN_DRIVER_PATH, dlerror());
    return 1;
  }
  const Api dm{"dm", SQLAllocHandle, SQLFreeHandle, SQLSetEnvAttr, SQLDriverConnect, SQLDisconnect,
               SQLGetDiagRec};

  printf("H2 in memory (%s), connect + disconnect, REUSECL=%d, %u CPUs\n",
         g_keep_db ? "database kept" : "database per connect", reusecl,
         std::thread::hardware_concurrency());
  const double ratio = measure(direct, threads, cycles, reusecl);
  measure(dm, threads, cycles, reusecl);
  printf("direct ratio %.2f, bound %.1f\n", ratio, max_ratio);
  if (g_failures) {
    printf("%d failure(s)\n", g_failures.load());
    return 1;
  }
  return ratio < max_ratio ? 0 : 1;
}
