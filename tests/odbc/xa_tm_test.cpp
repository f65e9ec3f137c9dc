// A small transaction manager driving the driver's XA switch: it opens the
// built library, finds `slv_xaosw` by dlsym and reads it with its own copy of
// the X/Open declarations (as a transaction manager compiled against the
// standard header does), then runs two-phase transactions in which an ODBC
// connection of the same thread, enlisted with XA_ENLIST and
// XA_CONNECTION_STRING, does the work. Against HSQLDB's JDBCXADataSource
// (embedded, every run) and PostgreSQL's PGXADataSource (skipped with a
// message when the server is not there or refuses prepared transactions).
//
// Until statements run through the driver, the enlisted connection's INSERT
// goes through JDBC on the java.sql.Connection the driver took from the XA
// resource (the handle's jconnection), and the rows are counted through a
// second, plain connection of the driver.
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
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace stvn_test;

// ---- the transaction manager's view: X/Open's declarations, written here
// independently of the driver's header.
struct tm_xid {
  long formatID;
  long gtrid_length;
  long bqual_length;
  char data[128];
};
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

tm_xid make_xid(long format, const std::string &gtrid, const std::string &bqual) {
  tm_xid x{};
  x.formatID = format;
  x.gtrid_length = long(gtrid.size());
  x.bqual_length = long(bqual.size());
  memcpy(x.data, gtrid.data(), gtrid.size());
  memcpy(x.data + gtrid.size(), bqual.data(), bqual.size());
  return x;
}
bool same(const tm_xid &a, const tm_xid &b) {
  return a.formatID == b.formatID && a.gtrid_length == b.gtrid_length &&
         a.bqual_length == b.bqual_length &&
         memcmp(a.data, b.data, size_t(a.gtrid_length + a.bqual_length)) == 0;
}

// One database the scenarios run against.
struct Database {
  const char *label;
  bool postgres;
};
const Database kDatabases[] = {{"HSQLDB", false}, {"PostgreSQL", true}};

// ---- JDBC through JNI on a connection the driver holds.
std::string describe(JNIEnv *env) {
  jthrowable t = env->ExceptionOccurred();
  env->ExceptionClear();
  if (!t) return "";
  jclass obj = env->FindClass("java/lang/Object");
  jmethodID ts = env->GetMethodID(obj, "toString", "()Ljava/lang/String;");
  auto s = static_cast<jstring>(env->CallObjectMethod(t, ts));
  std::string r = "<exception>";
  if (s && !env->ExceptionCheck()) {
    const char *c = env->GetStringUTFChars(s, nullptr);
    r = c;
    env->ReleaseStringUTFChars(s, c);
  }
  env->ExceptionClear();
  return r;
}

// Runs an update or DDL statement; false (with a failure) when it threw.
bool jdbc_execute(JNIEnv *env, jobject conn, const std::string &sql, bool quiet = false) {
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
  bool ok = !env->ExceptionCheck();
  if (!ok) {
    std::string e = describe(env);
    if (!quiet) ADD_FAILURE() << sql << ": " << e;
  }
  env->CallVoidMethod(st, env->GetMethodID(s, "close", "()V"));
  env->ExceptionClear();
  env->DeleteLocalRef(text);
  env->DeleteLocalRef(st);
  return ok;
}

// The first column of the first row of a query as a long; -1 on failure.
long jdbc_long(JNIEnv *env, jobject conn, const std::string &sql) {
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
  long value = -1;
  if (!env->ExceptionCheck() && env->CallBooleanMethod(r, env->GetMethodID(rs, "next", "()Z")) &&
      !env->ExceptionCheck())
    value = long(env->CallLongMethod(r, env->GetMethodID(rs, "getLong", "(I)J"), 1));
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
    const std::string hsql_url = "jdbc:hsqldb:mem:xa_tm;hsqldb.tx=mvcc";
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
    for (dbc_handle *d : dbcs) {
      if (d->jconnection) disconnect(d);
      free_handle(SQL_HANDLE_DBC, d);
    }
    for (int rmid : open_rmids) sw->close(const_cast<char *>(""), rmid, TMNOFLAGS);
    if (henv) free_handle(SQL_HANDLE_ENV, henv);
    std::remove(script_log.c_str());
  }

  std::string dsn(const char *role) const { return std::string(pg ? "pg_" : "hsql_") + role; }
  std::string open_string(const std::string &extra = "") const {
    return "STELVANE_XA+DSN=" + dsn("xa") + "+LogFile=" + log + "+DB=res1" + extra;
  }
  int open(int rmid, const std::string &info) {
    std::vector<char> buf(info.begin(), info.end());
    buf.push_back('\0');
    const int rc = sw->open(buf.data(), rmid, TMNOFLAGS);
    if (rc == XA_OK) open_rmids.push_back(rmid);
    return rc;
  }
  int close(int rmid) {
    std::erase(open_rmids, rmid);
    return sw->close(const_cast<char *>(""), rmid, TMNOFLAGS);
  }

  // A connection of the driver, by direct calls so that the test can reach
  // its handle record; null (with the records as a failure) when the connect fails.
  dbc_handle *odbc_connect(const std::string &cs, bool expect_ok = true) {
    SQLHANDLE h = nullptr;
    EXPECT_EQ(alloc(SQL_HANDLE_DBC, henv, &h), SQL_SUCCESS);
    auto *d = static_cast<dbc_handle *>(h);
    dbcs.push_back(d);
    SQLRETURN rc = driver_connect(d, nullptr, (SQLCHAR *)cs.c_str(), SQL_NTS, nullptr, 0, nullptr,
                                  SQL_DRIVER_NOPROMPT);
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
    if (!plain_dbc) plain_dbc = odbc_connect("DSN=" + dsn("plain"));
    return plain_dbc;
  }
  void create_table() {
    JNIEnv *env = get_jenv();
    ASSERT_NE(plain(), nullptr);
    jdbc_execute(env, plain_dbc->jconnection, "DROP TABLE " + table, true);
    jdbc_execute(env, plain_dbc->jconnection, "CREATE TABLE " + table + " (id INT, tag VARCHAR(64))");
    release();
  }
  long rows(int id) {
    JNIEnv *env = get_jenv();
    const long n = plain() ? jdbc_long(env, plain_dbc->jconnection,
                                       "SELECT COUNT(*) FROM " + table + " WHERE id = " + std::to_string(id) +
                                           " AND tag = '" + tag + "'")
                           : -1;
    release();
    return n;
  }
  // The INSERT of the enlisted ODBC connection, on its java.sql.Connection.
  bool insert(dbc_handle *enlisted, int id) {
    JNIEnv *env = get_jenv();
    const bool ok = jdbc_execute(env, enlisted->jconnection,
                                 "INSERT INTO " + table + " VALUES (" + std::to_string(id) + ", '" + tag + "')");
    release();
    return ok;
  }

  // PostgreSQL cases need a server that takes prepared transactions.
  bool skip_without_postgres() {
    if (!pg) return false;
    dbc_handle *d = odbc_connect("DSN=pg_plain", false);
    if (!d) {
      skip_reason = "PostgreSQL not reachable on 127.0.0.1:5432 (scripts/start-postgres.sh starts it)";
      return true;
    }
    plain_dbc = d;
    JNIEnv *env = get_jenv();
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
  bool pg = false;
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
  dbc_handle *plain_dbc = nullptr;
  std::vector<int> open_rmids;
  std::vector<std::string> last_records;
};

#define SKIP_WITHOUT_POSTGRES()                               \
  do {                                                        \
    if (skip_without_postgres()) GTEST_SKIP() << skip_reason; \
  } while (0)

TEST_P(XaTm, SwitchRecordReadsAsTheStandardHeaderDeclaresIt) {
  EXPECT_EQ(std::string(sw->name, 32), "STELVANE_XA" + std::string(21, ' '));
  EXPECT_EQ(sw->flags, 0);
  EXPECT_EQ(sw->version, 0);
  EXPECT_EQ(reinterpret_cast<void *>(sw->open), drv.raw("xa_open"));
  EXPECT_EQ(reinterpret_cast<void *>(sw->close), drv.raw("xa_close_entry"));
  EXPECT_EQ(reinterpret_cast<void *>(sw->start), drv.raw("xa_start"));
  EXPECT_EQ(reinterpret_cast<void *>(sw->recover), drv.raw("xa_recover"));
  EXPECT_EQ(reinterpret_cast<void *>(sw->complete), drv.raw("xa_complete"));
}

// Two-phase commit, rollback after prepare, and one-phase commit, each with
// the work done by the enlisted ODBC connection.
TEST_P(XaTm, BranchOutcomesReachTheDatabase) {
  SKIP_WITHOUT_POSTGRES();
  create_table();
  ASSERT_EQ(open(1, open_string()), XA_OK) << trace();
  dbc_handle *enlisted = odbc_connect("DSN=" + dsn("odbc"));
  ASSERT_NE(enlisted, nullptr);
  ASSERT_NE(enlisted->jconnection, nullptr);

  struct Case {
    const char *what;
    int id;
    bool prepare;
    long commit_flags;  // -1: roll back
    long visible;
  };
  const Case cases[] = {
      {"two-phase commit", 1, true, TMNOFLAGS, 1},
      {"rollback after prepare", 2, true, -1, 0},
      {"rollback without prepare", 3, false, -1, 0},
      {"one-phase commit", 4, false, TMONEPHASE, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    tm_xid xid = make_xid(0x5354, "g-" + tag + "-" + std::to_string(c.id), "b1");
    ASSERT_EQ(sw->start(&xid, 1, TMNOFLAGS), XA_OK) << trace();
    EXPECT_TRUE(insert(enlisted, c.id));
    ASSERT_EQ(sw->end(&xid, 1, TMSUCCESS), XA_OK) << trace();
    if (c.prepare) ASSERT_EQ(sw->prepare(&xid, 1, TMNOFLAGS), XA_OK) << trace();
    if (c.commit_flags < 0)
      EXPECT_EQ(sw->rollback(&xid, 1, TMNOFLAGS), XA_OK) << trace();
    else
      EXPECT_EQ(sw->commit(&xid, 1, c.commit_flags), XA_OK) << trace();
    EXPECT_EQ(rows(c.id), c.visible);
  }
  EXPECT_EQ(disconnect(enlisted), SQL_SUCCESS);
  EXPECT_EQ(close(1), XA_OK);
  EXPECT_EQ(close(1), XAER_INVAL) << "closed twice";
}

// TMSUSPEND/TMRESUME and TMJOIN go to XAResource unchanged: the work of the
// resumed and the joined association lands in the one branch. PostgreSQL's
// resource manager has no suspend: its refusal shows the flag arrived.
TEST_P(XaTm, SuspendResumeAndJoinFlagsPassThrough) {
  SKIP_WITHOUT_POSTGRES();
  create_table();
  ASSERT_EQ(open(2, open_string()), XA_OK) << trace();
  dbc_handle *enlisted = odbc_connect("DSN=" + dsn("odbc"));
  ASSERT_NE(enlisted, nullptr);
  tm_xid xid = make_xid(0x5354, "sr-" + tag, "b1");
  ASSERT_EQ(sw->start(&xid, 2, TMNOFLAGS), XA_OK) << trace();
  EXPECT_TRUE(insert(enlisted, 10));
  if (pg) {
    EXPECT_EQ(sw->end(&xid, 2, TMSUSPEND), XAER_RMERR);
    EXPECT_NE(trace().find("Exception: <suspend/resume not implemented>"), std::string::npos) << trace();
  } else {
    ASSERT_EQ(sw->end(&xid, 2, TMSUSPEND), XA_OK) << trace();
    ASSERT_EQ(sw->start(&xid, 2, TMRESUME), XA_OK) << trace();
  }
  EXPECT_TRUE(insert(enlisted, 11));
  ASSERT_EQ(sw->end(&xid, 2, TMSUCCESS), XA_OK) << trace();
  ASSERT_EQ(sw->start(&xid, 2, TMJOIN), XA_OK) << trace();
  EXPECT_TRUE(insert(enlisted, 12));
  ASSERT_EQ(sw->end(&xid, 2, TMSUCCESS), XA_OK) << trace();
  ASSERT_EQ(sw->prepare(&xid, 2, TMNOFLAGS), XA_OK) << trace();
  ASSERT_EQ(sw->commit(&xid, 2, TMNOFLAGS), XA_OK) << trace();
  for (int id : {10, 11, 12}) EXPECT_EQ(rows(id), 1) << id;
}

// Every XID a whole recovery scan returns, read `per_call` at a time:
// TMSTARTRSCAN, then TMNOFLAGS until a call returns fewer than asked, then
// TMENDRSCAN. Each call's count is recorded.
std::vector<tm_xid> scan(tm_switch *sw, int rmid, long per_call, std::vector<int> &counts) {
  std::vector<tm_xid> all;
  long flags = TMSTARTRSCAN;
  for (int guard = 0; guard < 100; ++guard) {
    std::vector<tm_xid> buf(size_t(per_call) + 1);
    buf.back().formatID = 0x7777;  // must stay untouched
    const int n = sw->recover(buf.data(), per_call, rmid, flags);
    counts.push_back(n);
    EXPECT_EQ(buf.back().formatID, 0x7777) << "recover wrote past count";
    if (n < 0) break;
    all.insert(all.end(), buf.begin(), buf.begin() + n);
    if (flags == TMENDRSCAN) break;
    flags = n < per_call ? TMENDRSCAN : TMNOFLAGS;
  }
  return all;
}

constexpr long RECOVERY_FORMAT = 0x5355;

// The recovery scan finds prepared branches and they can be finished by XID.
// On PostgreSQL the branches outlive the resource that prepared them: close
// without commit, open again, recover, commit one and roll back the other.
// HSQLDB keeps prepared branches in the data source object itself and drops
// them when the enlisted connection closes, so there the scan runs on the
// resource that prepared them, with the connection still open.
TEST_P(XaTm, RecoveryScanFindsPreparedBranches) {
  SKIP_WITHOUT_POSTGRES();
  create_table();
  ASSERT_EQ(open(3, open_string()), XA_OK) << trace();
  std::vector<int> counts;
  if (pg) {
    // Branches left prepared by earlier runs that died (their process is gone).
    for (tm_xid &x : scan(sw, 3, 50, counts)) {
      if (x.formatID != RECOVERY_FORMAT) continue;
      const std::string g(x.data, size_t(x.gtrid_length));
      const pid_t owner = pid_t(atoi(g.c_str() + 3));
      if (owner != getpid() && kill(owner, 0) != 0) sw->rollback(&x, 3, TMNOFLAGS);
    }
    counts.clear();
  }
  dbc_handle *enlisted = odbc_connect("DSN=" + dsn("odbc"));
  ASSERT_NE(enlisted, nullptr);
  std::vector<tm_xid> prepared;
  const int branches = pg ? 2 : 1;
  for (int i = 0; i < branches; ++i) {
    tm_xid x = make_xid(RECOVERY_FORMAT, "rc-" + tag + "-" + std::to_string(i), "q" + std::to_string(i));
    ASSERT_EQ(sw->start(&x, 3, TMNOFLAGS), XA_OK) << trace();
    EXPECT_TRUE(insert(enlisted, 20 + i));
    ASSERT_EQ(sw->end(&x, 3, TMSUCCESS), XA_OK) << trace();
    ASSERT_EQ(sw->prepare(&x, 3, TMNOFLAGS), XA_OK) << trace();
    prepared.push_back(x);
  }
  if (pg) {
    EXPECT_EQ(disconnect(enlisted), SQL_SUCCESS);
    ASSERT_EQ(close(3), XA_OK);
    ASSERT_EQ(open(3, open_string()), XA_OK) << trace();
  }

  // One XID a call: the scan keeps its place between calls.
  std::vector<tm_xid> found;
  for (const tm_xid &x : scan(sw, 3, 1, counts))
    if (x.formatID == RECOVERY_FORMAT && std::string(x.data, 3 + tag.size()) == "rc-" + tag) found.push_back(x);
  ASSERT_EQ(found.size(), prepared.size()) << trace();
  for (const tm_xid &p : prepared) {
    bool seen = false;
    for (const tm_xid &f : found) seen = seen || same(p, f);
    EXPECT_TRUE(seen) << "prepared branch missing from the scan";
  }
  for (int n : counts) EXPECT_TRUE(n == 0 || n == 1) << n;
  EXPECT_EQ(counts.back(), 0) << "the scan ends with an empty call";

  EXPECT_EQ(sw->commit(&found[0], 3, TMNOFLAGS), XA_OK) << trace();
  const int committed = int(found[0].data[found[0].gtrid_length - 1] - '0');
  if (found.size() > 1) EXPECT_EQ(sw->rollback(&found[1], 3, TMNOFLAGS), XA_OK) << trace();
  for (int i = 0; i < branches; ++i) EXPECT_EQ(rows(20 + i), i == committed ? 1 : 0) << i;

  // Nothing of ours is left prepared.
  counts.clear();
  for (const tm_xid &x : scan(sw, 3, 10, counts))
    EXPECT_FALSE(x.formatID == RECOVERY_FORMAT && std::string(x.data, 3 + tag.size()) == "rc-" + tag);
}

// ---- bad input and the trace, on the embedded database.
class XaBadInput : public XaTm {
 protected:
  std::vector<std::string> trace_lines() const {
    std::vector<std::string> out;
    std::ifstream in(log);
    for (std::string l; std::getline(in, l);) {
      const size_t colon = l.find(": ");
      out.push_back(colon == std::string::npos ? l : l.substr(colon + 2));
    }
    return out;
  }
  bool traced(const std::string &line) const {
    for (const std::string &l : trace_lines())
      if (l.rfind(line, 0) == 0) return true;
    return false;
  }
};

TEST_P(XaBadInput, OpenRefusesBadStringsAndDataSources) {
  // The database exists (made by this resource) before the wrong password is tried.
  ASSERT_EQ(open(90, "+DSN=hsql_xa+LogFile=" + log + "+DB=keep"), XA_OK) << "empty prefix" << trace();
  struct Case {
    std::string info;  // "@" stands for the trace file
    int code;
    const char *line;  // a trace line that must be there; null: no trace at all
  };
  const Case cases[] = {
      {"OTHER_XA+DSN=hsql_xa+LogFile=@", XAER_INVAL, nullptr},
      {"STELVANE_XAX+DSN=hsql_xa+LogFile=@", XAER_INVAL, nullptr},
      {"STELVANE_XA+LogFile=@", XAER_INVAL, "DSN not found in open string"},
      {"STELVANE_XA+DSN=no_url+LogFile=@", XAER_INVAL, "URL not found in DSN"},
      {"STELVANE_XA+DSN=no_xaclass+LogFile=@", XAER_INVAL, "XAClass not found in DSN"},
      {"STELVANE_XA+DSN=no_xidclass+LogFile=@", XAER_INVAL, "XIDClass not found in DSN"},
      {"STELVANE_XA+DSN=not_on_path+LogFile=@", XAER_INVAL, "Failed to load class ("},
      {"STELVANE_XA+DSN=not_an_xid+LogFile=@", XAER_INVAL, "XIDClass java.lang.String is not a javax.transaction.xa.Xid"},
      {"STELVANE_XA+DSN=wrong_password+LogFile=@", XAER_RMERR, "Exception: <invalid authorization specification"},
      // Values longer than their fields are cut: the DSN names no data source.
      {"STELVANE_XA+DSN=" + std::string(400, 'd') + "+LogFile=@", XAER_INVAL, "URL not found in DSN"},
      // odbc.ini values longer than their buffers are cut.
      {"STELVANE_XA+DSN=long_values+LogFile=@", XAER_INVAL, "Failed to load class ("},
  };
  int rmid = 100;
  for (const Case &c : cases) {
    std::string info = c.info;
    info.replace(info.find('@'), 1, log);
    SCOPED_TRACE(info.substr(0, 80));
    std::remove(log.c_str());
    EXPECT_EQ(open(++rmid, info), c.code);
    if (!c.line) {
      EXPECT_EQ(trace(), "");
      continue;
    }
    EXPECT_TRUE(traced(c.line)) << trace();
    const std::string last = "xa_open() return " + std::string(c.code == XAER_INVAL ? "XAER_INVAL" : "XAER_RMERR");
    EXPECT_TRUE(traced(last)) << trace();
    EXPECT_EQ(trace().find("not-the-password"), std::string::npos);
    EXPECT_EQ(trace().find("ppp"), std::string::npos);
  }
  // The long odbc.ini values were cut to their buffers.
  std::remove(log.c_str());
  open(200, "STELVANE_XA+DSN=long_values+LogFile=" + log);
  EXPECT_TRUE(traced("UID found <" + std::string(255, 'n') + ">")) << trace();
  for (const std::string &l : trace_lines()) {
    if (l.rfind("URL found <jdbc:hsqldb:mem:xa_tm;hsqldb.tx=mvccuuu", 0) == 0) EXPECT_LE(l.size(), 1023 + 12);
    if (l.rfind("Using classpath <", 0) == 0) EXPECT_LE(l.size(), 4095 + 18);
  }
  EXPECT_TRUE(traced("URL found <jdbc:hsqldb:mem:xa_tm;hsqldb.tx=mvccuuu")) << trace();
  EXPECT_TRUE(traced("XAClass found <org.hsqldb.jdbc.pool.JDBCXADataSource" +
                     std::string(255 - strlen("org.hsqldb.jdbc.pool.JDBCXADataSource"), 'x') + ">"))
      << trace();
}

TEST_P(XaBadInput, BranchCallsRefuseBadArguments) {
  ASSERT_EQ(open(1, open_string()), XA_OK) << trace();
  tm_xid good = make_xid(0x5354, "g-" + tag, "b");

  // An rmid nobody opened, and one opened by another thread.
  EXPECT_EQ(sw->start(&good, 2, TMNOFLAGS), XAER_INVAL);
  int other_start = 0, other_close = 0, other_recover = 0, other_commit = 0;
  std::thread([&] {
    other_start = sw->start(&good, 1, TMNOFLAGS);
    other_commit = sw->commit(&good, 1, TMONEPHASE);
    tm_xid buf[2];
    other_recover = sw->recover(buf, 2, 1, TMSTARTRSCAN);
    other_close = sw->close(const_cast<char *>(""), 1, TMNOFLAGS);
  }).join();
  EXPECT_EQ(other_start, XAER_INVAL);
  EXPECT_EQ(other_commit, XAER_INVAL);
  EXPECT_EQ(other_recover, XAER_INVAL);
  EXPECT_EQ(other_close, XAER_INVAL);

  // XIDs the X/Open limits do not allow, and no XID at all.
  struct XidCase {
    long gtrid, bqual;
    const char *line;
  };
  const XidCase xids[] = {
      {65, 0, "Invalid XID: gtrid_length=65, bqual_length=0"},
      {1, 65, "Invalid XID: gtrid_length=1, bqual_length=65"},
      {-1, 1, "Invalid XID: gtrid_length=-1, bqual_length=1"},
      {64, 64, nullptr},  // the largest XID is accepted
  };
  for (const XidCase &c : xids) {
    tm_xid x{};
    x.formatID = 1;
    x.gtrid_length = c.gtrid;
    x.bqual_length = c.bqual;
    memset(x.data, 'a', sizeof x.data);
    if (!c.line) {
      EXPECT_EQ(sw->start(&x, 1, TMNOFLAGS), XA_OK) << trace();
      EXPECT_EQ(sw->end(&x, 1, TMSUCCESS), XA_OK) << trace();
      EXPECT_EQ(sw->rollback(&x, 1, TMNOFLAGS), XA_OK) << trace();
      continue;
    }
    for (auto entry : {sw->start, sw->end, sw->prepare, sw->commit, sw->rollback, sw->forget})
      EXPECT_EQ(entry(&x, 1, TMNOFLAGS), XAER_INVAL) << c.line;
    EXPECT_TRUE(traced(c.line)) << trace();
  }
  EXPECT_EQ(sw->prepare(nullptr, 1, TMNOFLAGS), XAER_INVAL);
  EXPECT_TRUE(traced("No XID given"));
  EXPECT_TRUE(traced("xa_prepare() return XAER_INVAL"));

  // The trace shows the XID in hex; an empty qualifier leaves nothing after the last '-'.
  tm_xid shown{};
  shown.formatID = 0x1234;
  shown.gtrid_length = 2;
  shown.data[0] = 0x01;
  shown.data[1] = char(0xab);
  sw->forget(&shown, 1, TMNOFLAGS);
  EXPECT_TRUE(traced("Xid = 00001234-01ab-")) << trace();
  for (const std::string &l : trace_lines())
    if (l.rfind("Xid = 00001234", 0) == 0) EXPECT_EQ(l, "Xid = 00001234-01ab-");

  // Recovery arguments, asynchronous calls.
  tm_xid buf[4];
  EXPECT_EQ(sw->recover(buf, -1, 1, TMSTARTRSCAN), XAER_INVAL);
  EXPECT_EQ(sw->recover(nullptr, 1, 1, TMSTARTRSCAN), XAER_INVAL);
  EXPECT_EQ(sw->recover(buf, 4, 1, TMNOFLAGS), XAER_INVAL) << "no scan open";
  EXPECT_TRUE(traced("No recovery scan is open: TMSTARTRSCAN starts one"));
  EXPECT_EQ(sw->recover(nullptr, 0, 1, TMSTARTRSCAN | TMENDRSCAN), 0) << trace();
  int handle = 0, retval = 0;
  EXPECT_EQ(sw->complete(&handle, &retval, 1, TMNOFLAGS), XAER_INVAL);
  EXPECT_TRUE(traced("xa_complete() return XAER_INVAL"));
  EXPECT_EQ(sw->complete(&handle, &retval, 77, TMNOFLAGS), XAER_INVAL);
  EXPECT_EQ(sw->start(&good, 1, long(0x80000000L)), XAER_INVAL) << "TMASYNC";
}

// ODBC connections enlisted with a name no open resource of their thread carries.
TEST_P(XaBadInput, EnlistedConnectWithoutResourceIsRefused) {
  ASSERT_EQ(open(1, open_string()), XA_OK) << trace();
  auto refused = [&](const std::string &cs) {
    EXPECT_EQ(odbc_connect(cs, false), nullptr) << cs;
    bool found = false;
    for (auto &r : last_records) found = found || r.find("Unable to find active XA Transaction pool") != std::string::npos;
    EXPECT_TRUE(found) << cs << ": " << (last_records.empty() ? "" : last_records[0]);
  };
  refused("DSN=hsql_odbc;XACONNECT=nosuch");
  refused("DSN=hsql_odbc;XACONNECT=RES1");  // names compare with regard to case
  // The resource belongs to this thread; the same connect on another thread finds nothing.
  std::thread([&] { refused("DSN=hsql_odbc"); }).join();
  // And on this thread it connects.
  dbc_handle *d = odbc_connect("DSN=hsql_odbc");
  ASSERT_NE(d, nullptr);
  EXPECT_NE(d->jconnection, nullptr);
}

// The trace of a whole transaction: the lines of each step, and never the password.
TEST_P(XaBadInput, TraceShowsEachStepAndNoPassword) {
  create_table();
  ASSERT_EQ(open(1, open_string(std::string("+PWD=") + HSQL_PASSWORD)), XA_OK) << trace();
  dbc_handle *enlisted = odbc_connect("DSN=hsql_odbc");
  ASSERT_NE(enlisted, nullptr);
  tm_xid xid = make_xid(0x5354, "t-" + tag, "b");
  ASSERT_EQ(sw->start(&xid, 1, TMNOFLAGS), XA_OK);
  EXPECT_TRUE(insert(enlisted, 30));
  ASSERT_EQ(sw->end(&xid, 1, TMSUCCESS), XA_OK);
  ASSERT_EQ(sw->prepare(&xid, 1, TMNOFLAGS), XA_OK);
  ASSERT_EQ(sw->commit(&xid, 1, TMNOFLAGS), XA_OK);
  EXPECT_EQ(disconnect(enlisted), SQL_SUCCESS);
  ASSERT_EQ(close(1), XA_OK);

  const std::string expected[] = {
      "Tindrel Stelvane, XA Transaction interface xa_open( xa_info=\"STELVANE_XA+DSN=hsql_xa+LogFile=" + log +
          "+DB=res1+PWD=***\", rmid=1, flags=0 )",
      "URL found <jdbc:hsqldb:mem:xa_tm;hsqldb.tx=mvcc>",
      "UID found <SA>",
      "PWD found",
      "XAClass found <org.hsqldb.jdbc.pool.JDBCXADataSource>",
      "Using classpath <",
      "XIDClass found <org.hsqldb.jdbc.pool.JDBCXID>",
      "createXid method = ",
      "Got XAConnection.getXAConnection() method = ",
      "Created XAConnection ",
      "Allocated new xa_resource",
      "xa_open() return XA_OK",
      "",
      "xa_start( xid=\"",
      "Xid = 00005354-",
      "createXid() = ",
      "start() method = ",
      "xa_start() return XA_OK",
      "",
      "xa_end( xid=\"",
      "xa_end() return XA_OK",
      "xa_prepare( xid=\"",
      "prepare() method = ",
      "xa_prepare() return 0 (XA_OK: normal execution)",
      "xa_commit( xid=\"",
      "xa_commit() return XA_OK",
      "xa_close_entry( closeString=\"\", rmid=1, flags=0 )",
      "Got XAConnection.close() method = ",
      "xa_close() return XA_OK",
  };
  // The expected lines appear in this order (others may come between).
  const std::vector<std::string> lines = trace_lines();
  // An empty expected line: the line right after the previous one is empty.
  size_t at = 0;
  for (const std::string &e : expected) {
    if (e.empty()) {
      EXPECT_TRUE(at + 1 < lines.size() && lines[at + 1].empty()) << "no empty line after " << lines[at];
      continue;
    }
    while (at < lines.size() && lines[at].rfind(e, 0) != 0) ++at;
    ASSERT_LT(at, lines.size()) << "missing, or out of order: " << e << "\n" << trace();
  }
  const std::string raw = trace();
  EXPECT_EQ(raw.rfind("XA:" + std::to_string(getpid()) + ": ", 0), 0u);
  EXPECT_EQ(raw.find(HSQL_PASSWORD), std::string::npos) << "password in the trace";
  EXPECT_EQ(rows(30), 1);
}

// Outcomes only a scripted resource manager gives on demand: XAException
// codes, other exceptions, XA_RDONLY from prepare, the one-phase flag, and a
// recover that answers its whole list on every call.
TEST_P(XaBadInput, ScriptedResourceManagerOutcomes) {
  ASSERT_EQ(open(1, "STELVANE_XA+DSN=script_xa+LogFile=" + log + "+DB=sres"), XA_OK) << trace();
  tm_xid xid = make_xid(0x42, "s1", "b1");
  struct Case {
    const char *what;
    int (*tm_switch::*entry)(tm_xid *, int, long);
    long flags;
    int code;
    const char *line;        // trace line that must be there
    const char *script_line; // what the resource manager was called with, or null
  };
  const Case cases[] = {
      {"RuntimeException from start", &tm_switch::start, TMNOFLAGS, XAER_RMERR, "Exception: <boom>", "start xid=66:s1:b1 flags=0"},
      {"XAException 100 from rollback", &tm_switch::rollback, TMNOFLAGS, 100,
       "xa_rollback() return XA_RBROLLBACK: The rollback was caused by an unspecified reason",
       "rollback xid=66:s1:b1"},
      {"prepare answers XA_RDONLY", &tm_switch::prepare, TMNOFLAGS, 3,
       "xa_prepare() return 3 (XA_RDONLY: the transaction was read-only and has been committed)", "prepare xid=66:s1:b1"},
      {"one-phase commit", &tm_switch::commit, TMONEPHASE, XA_OK, "xa_commit() return XA_OK", "commit xid=66:s1:b1 onePhase=true"},
      {"two-phase commit", &tm_switch::commit, TMNOFLAGS, XA_OK, "xa_commit() return XA_OK", "commit xid=66:s1:b1 onePhase=false"},
      {"end flags pass through", &tm_switch::end, 0x20000000L /* TMFAIL */, XA_OK, "xa_end() return XA_OK",
       "end xid=66:s1:b1 flags=536870912"},
      {"unknown code from forget", &tm_switch::forget, TMNOFLAGS, 42, "xa_forget() return Unexpected return code 42",
       "forget xid=66:s1:b1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(log.c_str());
    std::remove(script_log.c_str());
    EXPECT_EQ((sw->*c.entry)(&xid, 1, c.flags), c.code) << trace();
    EXPECT_TRUE(traced(c.line)) << trace();
    EXPECT_EQ(read_file(script_log), std::string(c.script_line) + "\n");
  }
  std::remove(log.c_str());
  sw->rollback(&xid, 1, TMNOFLAGS);
  EXPECT_TRUE(traced("XAException() errroCode: XA_RBROLLBACK: The rollback was caused by an unspecified reason")) << trace();
  EXPECT_TRUE(traced("Exception: <scripted rollback failure>")) << trace();

  // The resource manager returns its three XIDs on every call: each is handed
  // out once, two a call.
  std::vector<int> counts;
  std::vector<tm_xid> found = scan(sw, 1, 2, counts);
  EXPECT_EQ(counts, (std::vector<int>{2, 1, 0}));
  ASSERT_EQ(found.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(same(found[size_t(i)], make_xid(7, "r" + std::to_string(i), "b"))) << i;
  std::ifstream calls(script_log);
  std::vector<std::string> recover_calls;
  for (std::string l; std::getline(calls, l);)
    if (l.rfind("recover", 0) == 0) recover_calls.push_back(l);
  EXPECT_EQ(recover_calls, (std::vector<std::string>{"recover flags=16777216", "recover flags=0", "recover flags=8388608"}));

  // A password in the data source's URL is hidden in the trace.
  std::remove(log.c_str());
  close(1);
  ASSERT_EQ(open(1, "STELVANE_XA+DSN=script_xa+LogFile=" + log), XA_OK);
  EXPECT_NE(trace().find(";password=***"), std::string::npos) << trace();
  EXPECT_EQ(trace().find(HSQL_PASSWORD), std::string::npos) << trace();
}

// Each entry runs in a local frame of its own and closes only that frame:
// many calls made while the thread is inside another call of the driver
// (the test's own frame here) leave that call's local references valid.
TEST_P(XaBadInput, EachCallRunsInItsOwnLocalFrame) {
  std::remove(script_log.c_str());
  JNIEnv *env = get_jenv();
  ASSERT_NE(env, nullptr);
  jstring marker = env->NewStringUTF("outer call's reference");
  ASSERT_EQ(open(1, "STELVANE_XA+DSN=script_ok+DB=sres"), XA_OK);
  tm_xid buf[4];
  for (int i = 0; i < 500; ++i) {
    tm_xid x = make_xid(9, "loop-" + std::to_string(i), "b");
    ASSERT_EQ(sw->start(&x, 1, TMNOFLAGS), XA_OK);
    ASSERT_EQ(sw->end(&x, 1, TMSUCCESS), XA_OK);
    ASSERT_EQ(sw->prepare(&x, 1, TMNOFLAGS), XA_OK);
    ASSERT_EQ(sw->commit(&x, 1, TMNOFLAGS), XA_OK);
    ASSERT_EQ(sw->recover(buf, 4, 1, TMSTARTRSCAN | TMENDRSCAN), 0);
  }
  EXPECT_EQ(close(1), XA_OK);
  EXPECT_EQ(env->GetObjectRefType(marker), JNILocalRefType);
  const char *text = env->GetStringUTFChars(marker, nullptr);
  EXPECT_STREQ(text, "outer call's reference");
  env->ReleaseStringUTFChars(marker, text);
  release();
}

// Class path elements become URLs through java.io.File, so a jar whose path
// holds blanks loads.
TEST_P(XaBadInput, ClassPathWithBlanksLoads) {
  EXPECT_EQ(open(1, "STELVANE_XA+DSN=script_blank+LogFile=" + log), XA_OK) << trace();
  EXPECT_TRUE(traced("Using classpath <" + blank_dir + "/test driver.jar>")) << trace();
}

// Several threads open and close resources of their own at once; the list
// of resources stays whole and each thread finds only its own.
TEST_P(XaBadInput, ThreadsOpenAndCloseAtOnce) {
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        std::string info = "STELVANE_XA+DSN=script_ok+DB=t" + std::to_string(t);
        const int rmid = 10 + t;
        if (sw->open(info.data(), rmid, TMNOFLAGS) != XA_OK) ++failures;
        tm_xid x = make_xid(9, "t" + std::to_string(t), "b");
        if (sw->start(&x, rmid, TMNOFLAGS) != XA_OK) ++failures;
        if (sw->end(&x, rmid, TMSUCCESS) != XA_OK) ++failures;
        if (sw->close(info.data(), rmid, TMNOFLAGS) != XA_OK) ++failures;
      }
    });
  for (auto &th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  tm_xid x = make_xid(9, "gone", "b");
  for (int t = 0; t < 4; ++t) EXPECT_EQ(sw->start(&x, 10 + t, TMNOFLAGS), XAER_INVAL);
}

// A data source that gives the enlisted connection nothing: the connect is
// refused, and the trace says why.
TEST_P(XaBadInput, EnlistedConnectWithoutJdbcConnection) {
  ASSERT_EQ(open(1, "STELVANE_XA+DSN=script_noconn+LogFile=" + log + "+DB=sres"), XA_OK) << trace();
  EXPECT_EQ(odbc_connect("DSN=script_odbc", false), nullptr);
  bool found = false;
  for (auto &r : last_records) found = found || r.find("Unable to find active XA Transaction pool") != std::string::npos;
  EXPECT_TRUE(found);
  EXPECT_TRUE(traced("getConnect() returns NULL")) << trace();
  close(1);
  // A resource whose getConnection throws: the exception is traced, none is left pending.
  ASSERT_EQ(open(2, "STELVANE_XA+DSN=script_xa+LogFile=" + log + "+DB=sres"), XA_OK) << trace();
  EXPECT_EQ(odbc_connect("DSN=script_odbc", false), nullptr);
  EXPECT_TRUE(traced("Exception: <the scripted XA data source has no connections>")) << trace();
}

INSTANTIATE_TEST_SUITE_P(Embedded, XaBadInput, ::testing::Values(kDatabases[0]),
                         [](const auto &info) { return std::string(info.param.label); });

INSTANTIATE_TEST_SUITE_P(Databases, XaTm, ::testing::ValuesIn(kDatabases),
                         [](const auto &info) { return std::string(info.param.label); });

}  // namespace
