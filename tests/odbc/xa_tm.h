// What the XA tests share: a small transaction manager's own copy of the
// X/Open declarations (the switch record and XID as the standard header
// declares them), the driver opened and its `slv_xaosw` found by dlsym, the
// data sources (HSQLDB's JDBCXADataSource, embedded; PostgreSQL's
// PGXADataSource, skipped with a message when the server is not there or
// refuses prepared transactions; a scripted XA data source of the test jar),
// ODBC connections of the driver made by direct calls so that tests reach
// their handle records, and JDBC work through JNI on those connections.
//
// The enlisted connection's INSERT runs through the driver's SQLExecDirect
// on the java.sql.Connection the driver took from the XA resource, and rows
// are counted through a second, plain connection of the driver.
#pragma once

#include "odbc/support/fixture.h"

#include "base/handles.h"
#include "java/jvm.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace xa_test {

using namespace stvn_test;

// ---- the transaction manager's view: X/Open's declarations, written here
// independently of the driver's header.
struct tm_xid {
  // With 8-byte longs the three fields take 24 bytes and data takes 128, giving the 152 that the
  // static_assert below demands.
  long formatID;
  long gtrid_length;
  long bqual_length;
  // Holds the gtrid bytes followed at once by the bqual bytes, with no separator or terminator;
  // only the two lengths tell where each part ends.
  char data[128];
};
// The driver's record is read through this layout, so the order and width of the members are the
// contract: 32 + 2 * 8 + 10 * 8 = 128 bytes. Moving a member would make calls land in the wrong
// entry.
struct tm_switch {
  char name[32];
  long flags;
  long version;
  int (*open)(char *, int, long);
  int (*close)(char *, int, long);
  int (*start)(tm_xid *, int, long);
  int (*end)(tm_xid *, int, long);
  int (*rollback)(tm_xid *, int, long);
  int (*prepare)(tm_xid *, int, long);
  int (*commit)(tm_xid *, int, long);
  // Unlike its neighbours it takes an array and its capacity before the rmid, and a result of zero
  // or more is the number of XIDs written; a negative one is an error.
  int (*recover)(tm_xid *, long, int, long);
  int (*forget)(tm_xid *, int, long);
  int (*complete)(int *, int *, int, long);
};
static_assert(sizeof(tm_switch) == 128 && sizeof(tm_xid) == 152);

constexpr long TMNOFLAGS = 0, TMJOIN = 0x00200000L, TMENDRSCAN = 0x00800000L,
               TMSTARTRSCAN = 0x01000000L, TMSUSPEND = 0x02000000L, TMSUCCESS = 0x04000000L,
               TMRESUME = 0x08000000L, TMONEPHASE = 0x40000000L;
constexpr int XA_OK = 0, XAER_RMERR = -3, XAER_INVAL = -5;

constexpr const char *HSQL_JAR = "/usr/share/java/hsqldb.jar";
constexpr const char *PG_JAR = "/usr/share/java/postgresql.jar";
// Distinctive, so that a search of the trace finds it if it leaked.
constexpr const char *HSQL_PASSWORD = "Xa-S3cret-9f1q";

// Builds a branch identifier by laying bqual directly behind gtrid: "g-77-1" and "b1" give lengths
// 6 and 2 and data "g-77-1b1". The two strings together must fit into the 128 bytes of data; what
// they leave over stays zero.
inline tm_xid make_xid(long format, const std::string &gtrid, const std::string &bqual) {
  tm_xid x{};
  x.formatID = format;
  x.gtrid_length = long(gtrid.size());
  x.bqual_length = long(bqual.size());
  memcpy(x.data, gtrid.data(), gtrid.size());
  memcpy(x.data + gtrid.size(), bqual.data(), bqual.size());
  return x;
}
// Compares only the bytes the lengths cover, since what follows them in data is not part of the
// identifier. The lengths are compared first, so the sum taken from a also holds for b when memcmp
// runs.
inline bool same(const tm_xid &a, const tm_xid &b) {
  return a.formatID == b.formatID && a.gtrid_length == b.gtrid_length &&
         a.bqual_length == b.bqual_length &&
         memcmp(a.data, b.data, size_t(a.gtrid_length + a.bqual_length)) == 0;
}

// One database the scenarios run against.
struct Database {
  const char *label;
  bool postgres;
  bool locks = false;  // HSQLDB in its default (two-phase locking) mode, not MVCC
};
inline const Database kDatabases[] = {{"HSQLDB", false}, {"HSQLDB_locks", false, true}, {"PostgreSQL", true}};

// ---- JDBC through JNI on a connection the driver holds.
inline std::string describe(JNIEnv *env) {
  // The exception has to be fetched and cleared before anything else, because JNI does not allow
  // FindClass or method calls while one is pending.
  jthrowable t = env->ExceptionOccurred();
  env->ExceptionClear();
  if (!t) return "";
  jclass obj = env->FindClass("java/lang/Object");
  jmethodID ts = env->GetMethodID(obj, "toString", "()Ljava/lang/String;");
  auto s = static_cast<jstring>(env->CallObjectMethod(t, ts));
  // The fallback stays when toString itself throws or returns null, so a caller can still tell
  // this from the empty string that means no exception was pending.
  std::string r = "<exception>";
  if (s && !env->ExceptionCheck()) {
    const char *c = env->GetStringUTFChars(s, nullptr);
    r = c;
    env->ReleaseStringUTFChars(s, c);
  }
  // Drops an exception raised by toString, so callers can go on making JNI calls after describe.
  env->ExceptionClear();
  return r;
}

// Runs an update or DDL statement; false (with a failure) when it threw.
inline bool jdbc_execute(JNIEnv *env, jobject conn, const std::string &sql, bool quiet = false) {
  jclass c = env->FindClass("java/sql/Connection");
  jclass s = env->FindClass("java/sql/Statement");
  jobject st = env->CallObjectMethod(conn, env->GetMethodID(c, "createStatement", "()Ljava/sql/Statement;"));
  if (env->ExceptionCheck()) {
    std::string e = describe(env);
    if (!quiet) ADD_FAILURE() << "createStatement: " << e;
    return false;
  }
  jstring text = env->NewStringUTF(sql.c_str());
  env->CallBooleanMethod(st, env->GetMethodID(s, "execute", "(Ljava/lang/String;)Z"), text);
  // The boolean that execute returns only says whether there is a result set, so success is judged
  // by the absence of an exception.
  bool ok = !env->ExceptionCheck();
  if (!ok) {
    // Runs even when quiet, because describe also clears the pending exception that would
    // otherwise forbid the close call below.
    std::string e = describe(env);
    if (!quiet) ADD_FAILURE() << sql << ": " << e;
  }
  env->CallVoidMethod(st, env->GetMethodID(s, "close", "()V"));
  // An exception from close is swallowed on purpose: ok already holds the outcome of the statement
  // itself.
  env->ExceptionClear();
  env->DeleteLocalRef(text);
  env->DeleteLocalRef(st);
  return ok;
}

// The first column of the first row of a query as a long; -1 on failure.
inline long jdbc_long(JNIEnv *env, jobject conn, const std::string &sql) {
  jclass c = env->FindClass("java/sql/Connection");
  jclass s = env->FindClass("java/sql/Statement");
  jclass rs = env->FindClass("java/sql/ResultSet");
  jobject st = env->CallObjectMethod(conn, env->GetMethodID(c, "createStatement", "()Ljava/sql/Statement;"));
  if (env->ExceptionCheck()) {
    ADD_FAILURE() << "createStatement: " << describe(env);
    return -1;
  }
  jstring text = env->NewStringUTF(sql.c_str());
  jobject r = env->CallObjectMethod(st, env->GetMethodID(s, "executeQuery", "(Ljava/lang/String;)Ljava/sql/ResultSet;"), text);
  // Stays -1 for a query without rows too, and that case adds no test failure.
  long value = -1;
  // The order of the conditions matters: r is used only if executeQuery did not throw, and getLong
  // is called only after next returned true without an exception.
  if (!env->ExceptionCheck() && env->CallBooleanMethod(r, env->GetMethodID(rs, "next", "()Z")) &&
      !env->ExceptionCheck())
    value = long(env->CallLongMethod(r, env->GetMethodID(rs, "getLong", "(I)J"), 1));
  // Reporting through describe clears the exception, which the close below needs.
  if (env->ExceptionCheck()) ADD_FAILURE() << sql << ": " << describe(env);
  env->CallVoidMethod(st, env->GetMethodID(s, "close", "()V"));
  env->ExceptionClear();
  return value;
}

class XaTm : public ::testing::TestWithParam<Database> {
 protected:
  using AllocFn = SQLRETURN (*)(SQLSMALLINT, SQLHANDLE, SQLHANDLE *);
  using FreeFn = SQLRETURN (*)(SQLSMALLINT, SQLHANDLE);
  using ConnectFn = SQLRETURN (*)(SQLHDBC, SQLHWND, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT,
                                  SQLSMALLINT *, SQLUSMALLINT);
  using DisconnectFn = SQLRETURN (*)(SQLHDBC);

  void SetUp() override {
    const std::string test_jar = std::string(STVN_BUILD_DIR) + "/stvn-testdriver.jar";
    const std::string hsql_cp = std::string(HSQL_JAR) + ":" + test_jar;
    const std::string pg_cp = std::string(PG_JAR) + ":" + test_jar;
    const std::string hsql_url = GetParam().locks ? "jdbc:hsqldb:mem:xa_tm_locks" : "jdbc:hsqldb:mem:xa_tm;hsqldb.tx=mvcc";
    const std::string pg_url = "jdbc:postgresql://127.0.0.1:5432/stvn";
    auto hsql = [&](const std::string &extra) {
      return "url = " + hsql_url + "\nuser = SA\npassword = " + HSQL_PASSWORD + "\nclasspath = " + hsql_cp +
             "\n" + extra;
    };
    auto pgsec = [&](const std::string &extra) {
      return "url = " + pg_url + "\nuser = stvn\npassword = stvn\nclasspath = " + pg_cp + "\n" + extra;
    };
    script_log = "/tmp/stvn-xa-script-" + std::to_string(getpid()) + ".log";
    std::remove(script_log.c_str());
    auto script = [&](const std::string &options) {
      return "url = xa:log=" + script_log + ";" + options + "\nxaclass = org.stelvane.test.ScriptedXADataSource\n"
             "xidclass = org.stelvane.test.TestXid\nclasspath = " + test_jar + "\n";
    };
    const std::string ini_text =
        "[script_xa]\n" + script(std::string("start=runtime:boom;rollback=xa:100;prepare=3;forget=xa:42;recover=3;password=") + HSQL_PASSWORD) +
        "[script_noconn]\n" + script("getConnection=null") +
        "[script_zero]\n" + script("start=xa:0;commit=xa:0;end=xa:3;rollback=xa:-3") +
        "[script_ok]\n" + script("") +
        "[script_odbc]\ndriverclass = org.stelvane.test.ScriptDriver\nurl = jdbc:stvntest:ok\nclasspath = " + test_jar +
        "\nXA_ENLIST = 1\nXA_CONNECTION_STRING = sres\n" +
        "[hsql_xa]\n" + hsql("xaclass = org.hsqldb.jdbc.pool.JDBCXADataSource\nxidclass = org.hsqldb.jdbc.pool.JDBCXID\n") +
        "[hsql_odbc]\n" + hsql("driverclass = org.hsqldb.jdbc.JDBCDriver\nXA_ENLIST = 1\nXA_CONNECTION_STRING = res1\n") +
        "[hsql_plain]\n" + hsql("driverclass = org.hsqldb.jdbc.JDBCDriver\n") +
        "[pg_xa]\n" + pgsec("xaclass = org.postgresql.xa.PGXADataSource\nxidclass = org.stelvane.test.TestXid\n") +
        "[pg_odbc]\n" + pgsec("driverclass = org.postgresql.Driver\nXA_ENLIST = 1\nXA_CONNECTION_STRING = res1\n") +
        "[pg_plain]\n" + pgsec("driverclass = org.postgresql.Driver\n") +
        // Broken data sources for the bad-input cases.
        "[no_url]\nxaclass = org.hsqldb.jdbc.pool.JDBCXADataSource\nxidclass = org.hsqldb.jdbc.pool.JDBCXID\nclasspath = " + hsql_cp + "\n" +
        "[no_xaclass]\nurl = " + hsql_url + "\nxidclass = org.hsqldb.jdbc.pool.JDBCXID\nclasspath = " + hsql_cp + "\n" +
        "[no_xidclass]\nurl = " + hsql_url + "\nxaclass = org.hsqldb.jdbc.pool.JDBCXADataSource\nclasspath = " + hsql_cp + "\n" +
        "[not_on_path]\nurl = " + hsql_url + "\nxaclass = org.example.NoSuchXADataSource\nxidclass = org.hsqldb.jdbc.pool.JDBCXID\nclasspath = " + hsql_cp + "\n" +
        "[not_an_xid]\nurl = " + hsql_url + "\nxaclass = org.hsqldb.jdbc.pool.JDBCXADataSource\nxidclass = java.lang.String\nclasspath = " + hsql_cp + "\n" +
        "[wrong_password]\nurl = " + hsql_url + "\nuser = SA\npassword = not-the-password\nxaclass = org.hsqldb.jdbc.pool.JDBCXADataSource\nxidclass = org.hsqldb.jdbc.pool.JDBCXID\nclasspath = " + hsql_cp + "\n" +
        "[long_values]\nurl = " + hsql_url + std::string(1100, 'u') + "\nuser = " + std::string(300, 'n') +
        "\npassword = " + std::string(300, 'p') + "\nxaclass = org.hsqldb.jdbc.pool.JDBCXADataSource" + std::string(300, 'x') +
        "\nxidclass = org.hsqldb.jdbc.pool.JDBCXID\nclasspath = " + hsql_cp + ":" + std::string(4200, 'c') + "\n";
    ini = write_ini_files({}, ini_text);
    // The test jar again, in a directory whose name has blanks.
    blank_dir = ini.dir + "/jar dir with blanks";
    mkdir(blank_dir.c_str(), 0700);
    {
      std::ifstream in(test_jar, std::ios::binary);
      std::ofstream out(blank_dir + "/test driver.jar", std::ios::binary);
      out << in.rdbuf();
    }
    std::ofstream(ini.odbcini, std::ios::app)
        << "[script_blank]\nurl = xa:\nxaclass = org.stelvane.test.ScriptedXADataSource\n"
           "xidclass = org.stelvane.test.TestXid\nclasspath = " << blank_dir << "/test driver.jar\n";
    log = ini.dir + "/xa.log";
    sw = static_cast<tm_switch *>(drv.raw("slv_xaosw"));
    ASSERT_NE(sw, nullptr);
    alloc = drv.fn<AllocFn>("SQLAllocHandle");
    free_handle = drv.fn<FreeFn>("SQLFreeHandle");
    driver_connect = drv.fn<ConnectFn>("SQLDriverConnect");
    disconnect = drv.fn<DisconnectFn>("SQLDisconnect");
    get_diag_rec = drv.fn<GetDiagRecFn>("SQLGetDiagRec");
    get_jenv = drv.fn<decltype(&::get_current_jenv)>("get_current_jenv");
    release = drv.fn<decltype(&::release_vm)>("release_vm");
    ASSERT_EQ(alloc(SQL_HANDLE_ENV, nullptr, &henv), SQL_SUCCESS);
    pg = GetParam().postgres;
    tag = std::to_string(getpid());
    table = std::string("stvn_xa_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char &c : table)
      if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  }

  void TearDown() override {
    // The table goes first, while the plain connection that drops it is still connected; the loop
    // below disconnects that one as well.
    if (table_made && plain_dbc && plain_dbc->jconnection) {
      JNIEnv *env = get_jenv();
      jdbc_execute(env, plain_dbc->jconnection, "DROP TABLE " + table, true);
      release();
    }
    for (dbc_handle *d : dbcs) {
      // A non-null jconnection is the sign that a handle is still connected. Handles whose connect
      // failed are in the list too and only need freeing.
      if (d->jconnection) disconnect(d);
      free_handle(SQL_HANDLE_DBC, d);
    }
    // Holds just the rmids a test left open, since close takes its rmid off the list.
    for (int rmid : open_rmids) sw->close(const_cast<char *>(""), rmid, TMNOFLAGS);
    // The environment comes last: ODBC does not let it go while connection handles are allocated
    // on it.
    if (henv) free_handle(SQL_HANDLE_ENV, henv);
    std::remove(script_log.c_str());
  }

  std::string dsn(const char *role) const { return std::string(pg ? "pg_" : "hsql_") + role; }
  // For HSQLDB this gives "STELVANE_XA+DSN=hsql_xa+LogFile=<ini dir>/xa.log+DB=res1". The extra
  // text is appended as it is, so it has to bring its own leading "+".
  std::string open_string(const std::string &extra = "") const {
    return "STELVANE_XA+DSN=" + dsn("xa") + "+LogFile=" + log + "+DB=res1" + extra;
  }
  int open(int rmid, const std::string &info) {
    // The switch entry takes a writable char *, so it gets a terminated copy instead of the
    // caller's constant string.
    std::vector<char> buf(info.begin(), info.end());
    buf.push_back('\0');
    const int rc = sw->open(buf.data(), rmid, TMNOFLAGS);
    // Only a successful open is recorded; a refused one leaves nothing for TearDown to close.
    if (rc == XA_OK) open_rmids.push_back(rmid);
    return rc;
  }
  int close(int rmid) {
    // Removed before the call and whatever its result, so a test may close an rmid twice to see
    // the second answer without TearDown closing it again.
    std::erase(open_rmids, rmid);
    return sw->close(const_cast<char *>(""), rmid, TMNOFLAGS);
  }

  // A connection of the driver, by direct calls so that the test can reach
  // its handle record; null (with the records as a failure) when the connect fails.
  dbc_handle *odbc_connect(const std::string &cs, bool expect_ok = true) {
    SQLHANDLE h = nullptr;
    EXPECT_EQ(alloc(SQL_HANDLE_DBC, henv, &h), SQL_SUCCESS);
    auto *d = static_cast<dbc_handle *>(h);
    // Recorded before the connect, so the handle is freed even when the connect fails. The fixture
    // keeps ownership: callers may disconnect the returned handle but must not free it.
    dbcs.push_back(d);
    SQLRETURN rc = driver_connect(d, nullptr, (SQLCHAR *)cs.c_str(), SQL_NTS, nullptr, 0, nullptr,
                                  SQL_DRIVER_NOPROMPT);
    // Read straight after the connect and on success as well, because a later call on the handle
    // may replace its records.
    last_records = diagnostics(SQL_HANDLE_DBC, d, get_diag_rec);
    if (!SQL_SUCCEEDED(rc)) {
      if (expect_ok) {
        std::string all;
        for (auto &r : last_records) all += r + "\n";
        ADD_FAILURE() << "connect " << cs << ": " << rc << "\n" << all;
      }
      return nullptr;
    }
    return d;
  }

  // The plain connection that counts rows, made once per test.
  dbc_handle *plain() {
    // A failed connect leaves plain_dbc null, so the next call tries again. On PostgreSQL
    // skip_without_postgres may already have set it.
    if (!plain_dbc) plain_dbc = odbc_connect("DSN=" + dsn("plain"));
    return plain_dbc;
  }
  // The ASSERT inside returns only from this helper, not from the test that called it.
  void create_table() {
    JNIEnv *env = get_jenv();
    ASSERT_NE(plain(), nullptr);
    // Removes a table of the same name left by a run that ended before its TearDown; quiet,
    // because normally there is none.
    jdbc_execute(env, plain_dbc->jconnection, "DROP TABLE " + table, true);
    table_made = jdbc_execute(env, plain_dbc->jconnection, "CREATE TABLE " + table + " (id INT, tag VARCHAR(64))");
    release();
  }
  // Counts only rows carrying this run's tag. Without a plain connection it returns -1, which
  // cannot be mistaken for a real count of 0.
  long rows(int id) {
    JNIEnv *env = get_jenv();
    const long n = plain() ? jdbc_long(env, plain_dbc->jconnection,
                                       "SELECT COUNT(*) FROM " + table + " WHERE id = " + std::to_string(id) +
                                           " AND tag = '" + tag + "'")
                           : -1;
    release();
    return n;
  }
  // The INSERT of the enlisted ODBC connection, through the driver's own
  // SQLExecDirect on that connection.
  bool insert(dbc_handle *enlisted, int id) {
    auto exec_direct = drv.fn<SQLRETURN (*)(SQLHSTMT, SQLCHAR *, SQLINTEGER)>("SQLExecDirect");
    SQLHANDLE stmt = nullptr;
    if (alloc(SQL_HANDLE_STMT, enlisted, &stmt) != SQL_SUCCESS) return false;
    std::string sql = "INSERT INTO " + table + " VALUES (" + std::to_string(id) + ", '" + tag + "')";
    const SQLRETURN rc = exec_direct(stmt, reinterpret_cast<SQLCHAR *>(sql.data()), SQL_NTS);
    // The diagnostics belong to the statement handle and must be read before it is freed below.
    if (!SQL_SUCCEEDED(rc)) ADD_FAILURE() << sql << ": " << diag_text(SQL_HANDLE_STMT, stmt, get_diag_rec);
    free_handle(SQL_HANDLE_STMT, stmt);
    return SQL_SUCCEEDED(rc);
  }

  // PostgreSQL cases need a server that takes prepared transactions.
  bool skip_without_postgres() {
    if (!pg) return false;
    // An unreachable server is a reason to skip, so the connect is told not to count its failure
    // against the test.
    dbc_handle *d = odbc_connect("DSN=pg_plain", false);
    if (!d) {
      skip_reason = "PostgreSQL not reachable on 127.0.0.1:5432 (scripts/start-postgres.sh starts it)";
      return true;
    }
    // Kept as the plain connection, so that plain does not connect a second time.
    plain_dbc = d;
    JNIEnv *env = get_jenv();
    // The setting column is text, hence the cast. A failing query yields -1, which the test for
    // zero or less treats like a disabled feature.
    const long prepared = jdbc_long(env, d->jconnection,
                                    "SELECT setting::int FROM pg_settings WHERE name = 'max_prepared_transactions'");
    release();
    if (prepared <= 0) {
      skip_reason = "PostgreSQL refuses prepared transactions (max_prepared_transactions is 0; "
                    "scripts/start-postgres.sh sets it)";
      return true;
    }
    return false;
  }

  std::string trace() const { return read_file(log); }

  IniFiles ini;
  Driver drv;
  std::string log, tag, table, skip_reason, script_log, blank_dir;
  bool pg = false, table_made = false;
  // Points at the record inside the driver library; it is not freed here.
  tm_switch *sw = nullptr;
  AllocFn alloc = nullptr;
  FreeFn free_handle = nullptr;
  ConnectFn driver_connect = nullptr;
  DisconnectFn disconnect = nullptr;
  GetDiagRecFn get_diag_rec = nullptr;
  decltype(&::get_current_jenv) get_jenv = nullptr;
  decltype(&::release_vm) release = nullptr;
  SQLHANDLE henv = nullptr;
  std::vector<dbc_handle *> dbcs;
  // One of the entries of dbcs, not a further owner, so TearDown frees it through that list only.
  dbc_handle *plain_dbc = nullptr;
  std::vector<int> open_rmids;
  // Records of the latest odbc_connect, whether it succeeded or not; the next connect overwrites
  // them.
  std::vector<std::string> last_records;
};

// A macro because GTEST_SKIP returns from the function it stands in: inside a helper it would end
// the helper and let the test body go on.
#define SKIP_WITHOUT_POSTGRES()                               \
  do {                                                        \
    if (skip_without_postgres()) GTEST_SKIP() << skip_reason; \
  } while (0)

// Every XID a whole recovery scan returns, read `per_call` at a time:
// TMSTARTRSCAN, then TMNOFLAGS until a call returns fewer than asked, then
// TMENDRSCAN. Each call's count is recorded.
inline std::vector<tm_xid> scan(tm_switch *sw, int rmid, long per_call, std::vector<int> &counts) {
  std::vector<tm_xid> all;
  long flags = TMSTARTRSCAN;
  // Bounds a scan that never comes up short: after 100 calls the loop ends and returns what it has
  // gathered.
  for (int guard = 0; guard < 100; ++guard) {
    // One element more than recover is told about; the marker in it shows a write past the count.
    std::vector<tm_xid> buf(size_t(per_call) + 1);
    buf.back().formatID = 0x7777;  // must stay untouched
    const int n = sw->recover(buf.data(), per_call, rmid, flags);
    counts.push_back(n);
    EXPECT_EQ(buf.back().formatID, 0x7777) << "recover wrote past count";
    // A negative result is an error code, not a count. It stays in counts for the caller to see,
    // and the XIDs gathered so far are returned.
    if (n < 0) break;
    all.insert(all.end(), buf.begin(), buf.begin() + n);
    // Checked after the insert, so XIDs that the closing call itself returns are kept.
    if (flags == TMENDRSCAN) break;
    flags = n < per_call ? TMENDRSCAN : TMNOFLAGS;
  }
  return all;
}

// ---- bad input and the trace, on the embedded database.
class XaBadInput : public XaTm {
 protected:
  std::vector<std::string> trace_lines() const {
    std::vector<std::string> out;
    std::ifstream in(log);
    for (std::string l; std::getline(in, l);) {
      // Cuts the prefix up to the first ": " only, so "a: b: c" becomes "b: c"; a line without
      // that separator is kept whole.
      const size_t colon = l.find(": ");
      out.push_back(colon == std::string::npos ? l : l.substr(colon + 2));
    }
    return out;
  }
  bool traced(const std::string &line) const {
    // Reads the log afresh on each call, so lines written since the last check count. Searching
    // back from position 0 can match only at the start, which makes this a prefix test: "ab" finds
    // "abc" but not "cab".
    for (const std::string &l : trace_lines())
      if (l.rfind(line, 0) == 0) return true;
    return false;
  }
};

}  // namespace xa_test
