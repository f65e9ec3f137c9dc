/*
 * Describes test databases as targets, opens ODBC connections to them and counts JNI method calls
 * made on a thread. Each target carries the same database twice, as a connection string and as an
 * odbc.ini section. Server targets pass through check_server, which opens a Session of its own to
 * try the login, so their availability is only fully known once the ini files exist. The call
 * counter stands apart: it swaps the thread's JNI function table for one whose entries add to a
 * global count and forward to the real table.
 */
#include "odbc/support/session.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <jni.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <regex>

namespace stvn_test {

namespace {

// A variable that is set but empty counts as unset and gives the fallback.
std::string env_or(const char *name, const char *fallback) {
  const char *v = getenv(name);
  return v && *v ? v : fallback;
}

// Tries each address the name resolves to until one accepts, since a name may give both an IPv6
// and an IPv4 address. Only the TCP connection is tested; whether the login works is left to
// check_server.
bool reachable(const std::string &host, int port) {
  addrinfo hints{}, *res = nullptr;
  hints.ai_socktype = SOCK_STREAM;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &res) != 0) return false;
  bool ok = false;
  for (addrinfo *a = res; a && !ok; a = a->ai_next) {
    int fd = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (fd < 0) continue;
    ok = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0;
    close(fd);
  }
  freeaddrinfo(res);
  return ok;
}

}  // namespace

// The ODBC functions take non-const text even for input, hence the cast. The pointer is valid only
// while `s` lives and is unchanged; a temporary lasts to the end of the full call expression,
// which is enough for a direct SQLExecDirect.
SQLCHAR *sql_text(const std::string &s) { return reinterpret_cast<SQLCHAR *>(const_cast<char *>(s.c_str())); }

DbTarget h2_database(const std::string &db, const std::string &url_options) {
  DbTarget t;
  t.name = "H2";
  // H2 drops an in-memory database when its last connection closes; the delay of -1 prevents that,
  // so a second connection finds the first one's tables. H2 separates options with semicolons, so
  // `url_options` has to begin with one.
  const std::string url = "jdbc:h2:mem:" + db + ";DB_CLOSE_DELAY=-1" + url_options;
  // The braces keep the URL's own semicolons from ending the URL attribute.
  t.connection = driver_keyword() + "DRIVERCLASS=org.h2.Driver;CLASSPATH=/usr/share/java/h2.jar;URL={" + url +
                 "};UID=sa";
  t.dsn = "h2_" + db;
  t.odbc_ini = "[" + t.dsn + "]\nDriver = Tindrel Stelvane\ndriverclass = org.h2.Driver\n"
               "classpath = /usr/share/java/h2.jar\nurl = " + url + "\nuser = sa\n";
  return t;
}

namespace {

// A target on a server: reachable, and its login tried once per process
// (once the ini files are written); a refused login skips the cases with
// its reason. `login` keeps the answer of one kind of server.
void check_server(DbTarget &t, const std::string &host, int port, const std::string &user,
                  const std::string &how_to_start, int &login, std::string &refused) {
  t.available = reachable(host, port);
  if (!t.available) {
    t.skip_reason = "no " + t.name + " server reachable at " + host + ":" + std::to_string(port) + " (" +
                    how_to_start + ")";
    return;
  }
  // A set ODBCSYSINI is taken as the sign that the ini files are written. Without it no login is
  // tried, `login` stays -1 and the target remains available, so a later call can still make the
  // attempt.
  const char *sysini = getenv("ODBCSYSINI");
  if (login < 0 && sysini && *sysini) {
    // The probe's connection is closed at the end of this block, before the caller gets the
    // target.
    Session probe;
    login = probe.open(t) ? 1 : 0;
    if (!login) {
      // What the records say is missing (the role, the database, the server).
      if (t.name == "PostgreSQL") refused = pg_skip_reason(probe.error);
      // Reached with an empty reason for servers other than PostgreSQL, and for PostgreSQL
      // failures whose records hold none of the known codes.
      if (refused.empty())
        refused = t.name + " at " + host + ":" + std::to_string(port) + " does not connect for the test login " +
                  user + " (" + how_to_start + "): " + probe.error;
    }
  }
  // Also applies the kept answer: after one refusal, later targets of the same kind are skipped
  // with the same reason and no new attempt.
  if (login == 0) {
    t.available = false;
    t.skip_reason = refused;
  }
}

// Host and port of a JDBC URL's first host, or the fallbacks.
void url_host(const std::string &url, std::string &host, int &port) {
  std::smatch m;
  if (std::regex_search(url, m, std::regex("//([^:/?,]+)(:([0-9]+))?"))) {
    host = m[1];
    if (m[3].matched) port = std::stoi(m[3]);
  }
}

}  // namespace

DbTarget pg_database(const std::string &url_options) {
  DbTarget t;
  t.name = "PostgreSQL";
  const std::string url = env_or("STVN_PG_URL", "jdbc:postgresql://127.0.0.1:5432/stvn") + url_options;
  const std::string user = env_or("STVN_PG_USER", "stvn"), password = env_or("STVN_PG_PASSWORD", "stvn");
  std::string host = "127.0.0.1";
  int port = 5432;
  url_host(url, host, port);
  t.connection = driver_keyword() + "DRIVERCLASS=org.postgresql.Driver;CLASSPATH=/usr/share/java/postgresql.jar;URL={" +
                 url + "};UID=" + user + ";PWD=" + password;
  t.dsn = "pg_stmt";
  t.create_table = "CREATE TEMPORARY TABLE ";
  t.odbc_ini = "[" + t.dsn + "]\nDriver = Tindrel Stelvane\ndriverclass = org.postgresql.Driver\n"
               "classpath = /usr/share/java/postgresql.jar\nurl = " + url + "\nuser = " + user +
               "\npassword = " + password + "\n";
  // Static, so the first probe answers for all later calls, even those with other URL options.
  static int login = -1;  // -1 not tried, 0 refused, 1 works
  static std::string refused;
  check_server(t, host, port, user,
               "run scripts/start-postgres.sh as root, or set STVN_PG_URL, STVN_PG_USER, STVN_PG_PASSWORD", login,
               refused);
  return t;
}

DbTarget mariadb_database(const std::string &url_options) {
  DbTarget t;
  t.name = "MariaDB";
  const std::string url = env_or("STVN_MARIADB_URL", "jdbc:mariadb://127.0.0.1:3307/stvn") + url_options;
  const std::string user = env_or("STVN_MARIADB_USER", "stvn"),
                    password = env_or("STVN_MARIADB_PASSWORD", "stvn");
  std::string host = "127.0.0.1";
  int port = 3307;
  url_host(url, host, port);
  const std::string jar = "/usr/share/java/mariadb-java-client.jar";
  t.connection = driver_keyword() + "DRIVERCLASS=org.mariadb.jdbc.Driver;CLASSPATH=" + jar + ";URL={" + url +
                 "};UID=" + user + ";PWD=" + password;
  t.dsn = "mariadb_stmt";
  t.create_table = "CREATE TEMPORARY TABLE ";
  t.odbc_ini = "[" + t.dsn + "]\nDriver = Tindrel Stelvane\ndriverclass = org.mariadb.jdbc.Driver\n"
               "classpath = " + jar + "\nurl = " + url + "\nuser = " + user + "\npassword = " + password + "\n";
  // Without the jar the driver class cannot be loaded, so the target is given up before any login
  // is tried and `login` keeps its -1.
  if (access(jar.c_str(), R_OK) != 0) {
    t.available = false;
    t.skip_reason = "MariaDB Connector/J is not installed (" + jar + ", package libmariadb-java)";
    return t;
  }
  // Separate from PostgreSQL's pair, so a refusal by one server does not skip the other's cases.
  static int login = -1;
  static std::string refused;
  check_server(t, host, port, user,
               "run scripts/start-mariadb.sh as root, or set STVN_MARIADB_URL, STVN_MARIADB_USER, "
               "STVN_MARIADB_PASSWORD",
               login, refused);
  return t;
}

// H2 comes first and is always present. MariaDB is not in the list; a test that wants it calls
// mariadb_database.
std::vector<DbTarget> all_databases(const std::string &h2_db) {
  std::vector<DbTarget> out{h2_database(h2_db)};
  DbTarget pg = pg_database();
  if (pg.available) out.push_back(pg);
  else std::cout << "[ SKIPPED  ] PostgreSQL cases: " << pg.skip_reason << "\n";
  return out;
}

// ODBC requires this order: disconnect, free the connection, then free the environment.
// Disconnecting also frees statements still allocated on the connection. After a failed open dbc_
// is null and only the environment is left to free.
Session::~Session() {
  if (dbc_) {
    SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
  }
  if (env_) SQLFreeHandle(SQL_HANDLE_ENV, env_);
}

bool Session::open(const DbTarget &target) {
  if (SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_) != SQL_SUCCESS) {
    error = "SQLAllocHandle(ENV) failed";
    return false;
  }
  // The version has to be declared before a connection handle is allocated; the driver manager
  // otherwise refuses the allocation with a sequence error.
  SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
  SQLCHAR out[1024];
  SQLSMALLINT len = 0;
  SQLRETURN rc = SQLDriverConnect(dbc_, nullptr, sql_text(target.connection), SQL_NTS, out, sizeof out, &len,
                                  SQL_DRIVER_NOPROMPT);
  if (!SQL_SUCCEEDED(rc)) {
    // The records belong to the connection handle, so their text is taken before the handle is
    // freed.
    error = "connect to " + target.name + " failed: " + diag_text(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    // Nulled so that the destructor neither disconnects nor frees the handle again.
    dbc_ = nullptr;
    return false;
  }
  return true;
}

SQLHSTMT Session::statement() {
  // The caller may free the handle earlier, but must not use it after the Session is gone. A
  // failed allocation is recorded as a nonfatal test failure and null is returned.
  SQLHSTMT h = nullptr;
  EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &h), SQL_SUCCESS) << diag_text(SQL_HANDLE_DBC, dbc_);
  return h;
}

void Session::run(const std::string &sql) {
  SQLHSTMT h = statement();
  SQLRETURN rc = SQLExecDirect(h, sql_text(sql), SQL_NTS);
  // In ODBC 3 an UPDATE or DELETE that touches no rows returns SQL_NO_DATA, which is not an error
  // here.
  EXPECT_TRUE(SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) << sql << ": " << stmt_diag(h);
  SQLFreeHandle(SQL_HANDLE_STMT, h);
}

std::string first_state(SQLSMALLINT type, SQLHANDLE h) {
  SQLCHAR state[6] = {0};
  SQLINTEGER native = 0;
  SQLCHAR msg[1024];
  SQLSMALLINT len = 0;
  if (!SQL_SUCCEEDED(SQLGetDiagRec(type, h, 1, state, &native, msg, sizeof msg, &len))) return "";
  return reinterpret_cast<char *>(state);
}

// ---- counting the calls into Java -------------------------------------

namespace {

// Global because the JNI table holds plain function pointers, which have no place for a counter
// object.
std::atomic<unsigned long> g_java_calls{0};
// The table the wrappers forward to; it has to be set before g_counting is put in place.
const JNINativeInterface_ *g_real = nullptr;
JNINativeInterface_ g_counting;

// Makes six wrappers for one return type: virtual, nonvirtual and static calls, each with a
// va_list and a jvalue array. The variadic forms need none, because the C++ JNIEnv members with
// "..." call the V entries. For Void the `return` of a void expression is valid C++.
#define STVN_COUNT_V(Kind, Type)                                                                        \
  Type JNICALL count_Call##Kind##MethodV(JNIEnv *e, jobject o, jmethodID m, va_list a) {                \
    ++g_java_calls;                                                                                      \
    return g_real->Call##Kind##MethodV(e, o, m, a);                                                      \
  }                                                                                                      \
  Type JNICALL count_Call##Kind##MethodA(JNIEnv *e, jobject o, jmethodID m, const jvalue *a) {          \
    ++g_java_calls;                                                                                      \
    return g_real->Call##Kind##MethodA(e, o, m, a);                                                      \
  }                                                                                                      \
  Type JNICALL count_CallNonvirtual##Kind##MethodV(JNIEnv *e, jobject o, jclass c, jmethodID m, va_list a) { \
    ++g_java_calls;                                                                                      \
    return g_real->CallNonvirtual##Kind##MethodV(e, o, c, m, a);                                         \
  }                                                                                                      \
  Type JNICALL count_CallNonvirtual##Kind##MethodA(JNIEnv *e, jobject o, jclass c, jmethodID m,         \
                                                   const jvalue *a) {                                    \
    ++g_java_calls;                                                                                      \
    return g_real->CallNonvirtual##Kind##MethodA(e, o, c, m, a);                                         \
  }                                                                                                      \
  Type JNICALL count_CallStatic##Kind##MethodV(JNIEnv *e, jclass c, jmethodID m, va_list a) {           \
    ++g_java_calls;                                                                                      \
    return g_real->CallStatic##Kind##MethodV(e, c, m, a);                                                \
  }                                                                                                      \
  Type JNICALL count_CallStatic##Kind##MethodA(JNIEnv *e, jclass c, jmethodID m, const jvalue *a) {     \
    ++g_java_calls;                                                                                      \
    return g_real->CallStatic##Kind##MethodA(e, c, m, a);                                                \
  }

// One list drives both the definitions and the installation, so a kind added here is wrapped and
// installed together. Ten kinds with six wrappers each replace 60 table entries.
#define STVN_KINDS(X)  \
  X(Object, jobject)   \
  X(Boolean, jboolean) \
  X(Byte, jbyte)       \
  X(Char, jchar)       \
  X(Short, jshort)     \
  X(Int, jint)         \
  X(Long, jlong)       \
  X(Float, jfloat)     \
  X(Double, jdouble)   \
  X(Void, void)

STVN_KINDS(STVN_COUNT_V)

#define STVN_INSTALL(Kind, Type)                                            \
  g_counting.Call##Kind##MethodV = count_Call##Kind##MethodV;               \
  g_counting.Call##Kind##MethodA = count_Call##Kind##MethodA;               \
  g_counting.CallNonvirtual##Kind##MethodV = count_CallNonvirtual##Kind##MethodV; \
  g_counting.CallNonvirtual##Kind##MethodA = count_CallNonvirtual##Kind##MethodA; \
  g_counting.CallStatic##Kind##MethodV = count_CallStatic##Kind##MethodV;   \
  g_counting.CallStatic##Kind##MethodA = count_CallStatic##Kind##MethodA;

JNIEnv *thread_env() {
  // RTLD_NOLOAD finds the library only if it is already in the process, so asking for the
  // environment never loads a VM.
  void *lib = dlopen(STVN_LIBJVM, RTLD_NOW | RTLD_NOLOAD);
  if (!lib) return nullptr;
  auto created = reinterpret_cast<jint(JNICALL *)(JavaVM **, jsize, jsize *)>(dlsym(lib, "JNI_GetCreatedJavaVMs"));
  JavaVM *vm = nullptr;
  jsize n = 0;
  if (!created || created(&vm, 1, &n) != JNI_OK || n < 1) return nullptr;
  JNIEnv *env = nullptr;
  // GetEnv does not attach the thread: on an unattached one it reports JNI_EDETACHED, and the
  // result is null.
  if (vm->GetEnv(reinterpret_cast<void **>(&env), JNI_VERSION_1_8) != JNI_OK) return nullptr;
  return env;
}

}  // namespace

// Only one counter may be installed on a thread at a time: a second would take g_counting for the
// real table, and the wrappers would then call themselves. Without a VM or an attached thread
// nothing is installed, installed() is false and calls() does not advance.
JavaCallCounter::JavaCallCounter() {
  JNIEnv *env = thread_env();
  if (!env) return;
  saved_ = env->functions;
  g_real = env->functions;
  // The whole table is copied first, so entries without a wrapper keep working. The swap comes
  // last, when g_real and all wrappers are in place.
  g_counting = *env->functions;
  STVN_KINDS(STVN_INSTALL)
  env->functions = &g_counting;
  env_ = env;
  // The count is shared by all counters, so what an earlier one left is cleared here.
  reset();
}

// Writes through the JNIEnv kept by the constructor, so the thread must still be attached at this
// point.
JavaCallCounter::~JavaCallCounter() {
  if (env_) static_cast<JNIEnv *>(env_)->functions = static_cast<const JNINativeInterface_ *>(saved_);
}

unsigned long JavaCallCounter::calls() const { return g_java_calls.load(); }
void JavaCallCounter::reset() { g_java_calls = 0; }

}  // namespace stvn_test
