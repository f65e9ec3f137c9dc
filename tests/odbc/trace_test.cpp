// The driver's trace (TRACE, TRACEFILE): what a traced connection writes
// through unixODBC's driver manager, that passwords never reach the file,
// that an untraced connection writes nothing, that threads sharing one
// connection write whole lines, and that a file the driver cannot open
// leaves the connect standing with a warning.
#include "odbc/support/fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace stvn_test;

namespace {

#define ASSERT_ODBC_OK(call, type, handle)                                                           \
  do {                                                                                               \
    const SQLRETURN rc_ = (call);                                                                    \
    ASSERT_TRUE(SQL_SUCCEEDED(rc_)) << #call << " returned " << rc_ << ": " << diag_text((type), (handle)); \
  } while (0)

SQLCHAR *text(const std::string &s) { return reinterpret_cast<SQLCHAR *>(const_cast<char *>(s.c_str())); }

const std::string H2_JDBC = "DRIVERCLASS=org.h2.Driver;CLASSPATH=/usr/share/java/h2.jar;";

// Every line of a trace: time to the microsecond, [process:thread], then an
// entry line, an exit line with its return code and time, or a JDBC line
// with its time.
const std::regex LINE(
    R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{6} \[(\d+):(\d+)\] )"
    R"((> SQL\w+\(0x[0-9a-f]+.*\)|< SQL\w+ = SQL_\w+( \(.*\))? \d+\.\d{3} ms.*|    JDBC (new )?\S+ \d+\.\d{3} ms( threw \S+)?))");

std::vector<std::string> lines_of(const std::string &path) {
  std::vector<std::string> out;
  std::istringstream in(read_file(path));
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

bool has_line(const std::vector<std::string> &lines, const std::string &pattern) {
  const std::regex re(pattern);
  for (const std::string &l : lines)
    if (std::regex_search(l, re)) return true;
  return false;
}

class Trace : public ::testing::Test {
 protected:
  void start(const std::string &odbc_ini = "", const std::string &driver_section = "") {
    DriverSettings s;
    s.extra = driver_section;
    ini = write_ini_files(s, odbc_ini);
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  }
  void TearDown() override {
    for (SQLHDBC d : dbcs) {
      SQLDisconnect(d);
      SQLFreeHandle(SQL_HANDLE_DBC, d);
    }
    if (env) SQLFreeHandle(SQL_HANDLE_ENV, env);
  }
  SQLHDBC new_dbc() {
    SQLHDBC d = nullptr;
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &d), SQL_SUCCESS);
    dbcs.push_back(d);
    return d;
  }
  SQLRETURN driver_connect(SQLHDBC d, const std::string &cs) {
    SQLCHAR out[2048];
    SQLSMALLINT len = 0;
    return SQLDriverConnect(d, nullptr, text(cs), SQL_NTS, out, sizeof out, &len, SQL_DRIVER_NOPROMPT);
  }
  // One query fetched to its end; the value of its first row.
  std::string query(SQLHDBC d, const std::string &sql) {
    SQLHSTMT st = nullptr;
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, d, &st), SQL_SUCCESS);
    EXPECT_ODBC_OK(SQLExecDirect(st, text(sql), SQL_NTS), SQL_HANDLE_STMT, st);
    std::string first;
    char buf[64];
    SQLLEN ind = 0;
    while (SQLFetch(st) == SQL_SUCCESS)
      if (first.empty() && SQL_SUCCEEDED(SQLGetData(st, 1, SQL_C_CHAR, buf, sizeof buf, &ind))) first = buf;
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    return first;
  }

  IniFiles ini;
  SQLHENV env = nullptr;
  std::vector<SQLHDBC> dbcs;
};

// A data source with TRACE on, connected with a password three ways (its
// odbc.ini section, SQLConnect's argument, a connection string), with one
// connect failing on a URL that carries a password: the ODBC calls, their
// key arguments and results and the JDBC calls with their times are there,
// every line whole, the file private, and no password anywhere in it.
TEST_F(Trace, ConnectQueryDisconnectWritesCallsWithoutPasswords) {
  const std::string log = "/tmp/stvn-trace-test-" + std::to_string(getpid()) + ".log";
  unlink(log.c_str());
  start("[traced]\nDriver = Tindrel Stelvane\ndriverclass = org.h2.Driver\nclasspath = /usr/share/java/h2.jar\n"
        "url = jdbc:h2:mem:tr1;DB_CLOSE_DELAY=-1\nuser = sa\npassword = ini-pw-31337\n"
        "Trace = yes\nTraceFile = " + log + "\n");

  SQLHDBC a = new_dbc();
  ASSERT_ODBC_OK(SQLConnect(a, text("traced"), SQL_NTS, text("sa"), SQL_NTS, text("ini-pw-31337"), SQL_NTS),
                 SQL_HANDLE_DBC, a);
  EXPECT_EQ(query(a, "SELECT 40 + 2\nAS answer"), "42");
  EXPECT_EQ(SQLDisconnect(a), SQL_SUCCESS);

  // The same file from a connection string, with its own password.
  SQLHDBC b = new_dbc();
  ASSERT_ODBC_OK(driver_connect(b, driver_keyword() + H2_JDBC + "URL={jdbc:h2:mem:tr2};UID=sa;PWD=cs-pw-4711;"
                                   "TRACE=1;TRACEFILE=" + log),
                 SQL_HANDLE_DBC, b);
  EXPECT_EQ(query(b, "SELECT 7"), "7");
  // A URL with a password of its own next to PWD: H2 refuses it and quotes
  // the URL in its message, which the exit line shows.
  SQLHDBC c = new_dbc();
  EXPECT_EQ(driver_connect(c, driver_keyword() + H2_JDBC + "URL={jdbc:h2:mem:tr3;PASSWORD=url-pw-2718};UID=sa;"
                              "PWD=cs-pw-4711;TRACE=on;TRACEFILE=" + log),
            SQL_ERROR);
  SQLFreeHandle(SQL_HANDLE_DBC, c);
  dbcs.pop_back();

  struct stat st {};
  ASSERT_EQ(stat(log.c_str(), &st), 0) << "no trace file " << log;
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string all = read_file(log);
  for (const char *secret : {"ini-pw-31337", "cs-pw-4711", "url-pw-2718"})
    EXPECT_EQ(all.find(secret), std::string::npos) << secret << " in the trace:\n" << all;

  const std::vector<std::string> lines = lines_of(log);
  for (const std::string &l : lines) EXPECT_TRUE(std::regex_match(l, LINE)) << "not a trace line: " << l;
  const char *expected[] = {
      R"(> SQLConnect\(0x[0-9a-f]+, ServerName="traced", UserName="sa", Authentication=\*\*\*\)$)",
      R"(< SQLConnect = SQL_SUCCESS \d+\.\d{3} ms$)",
      R"(    JDBC java\.sql\.Driver\.connect \d+\.\d{3} ms$)",
      // The statement's line break is written as an escape: one record, one line.
      R"(> SQLExecDirect\(0x[0-9a-f]+, StatementText="SELECT 40 \+ 2\\nAS answer"\)$)",
      R"(    JDBC java\.sql\.Statement\.execute \d+\.\d{3} ms$)",
      R"(< SQLExecDirect = SQL_SUCCESS \d+\.\d{3} ms$)",
      R"(> SQLFetch\(0x[0-9a-f]+\)$)",
      R"(< SQLFetch = SQL_SUCCESS \d+\.\d{3} ms$)",
      R"(< SQLFetch = SQL_NO_DATA \d+\.\d{3} ms$)",
      R"(< SQLGetData = SQL_SUCCESS \(StrLen_or_Ind=2\) \d+\.\d{3} ms$)",
      R"(< SQLAllocHandle = SQL_SUCCESS \(OutputHandle=0x[0-9a-f]+\) \d+\.\d{3} ms$)",
      R"(> SQLDisconnect\(0x[0-9a-f]+\)$)",
      R"(    JDBC java\.sql\.Connection\.close \d+\.\d{3} ms$)",
      R"(> SQLDriverConnect\(0x[0-9a-f]+, InConnectionString=".*PWD=\*\*\*;TRACE=1;.*", DriverCompletion=0\)$)",
      R"(    JDBC java\.sql\.Driver\.connect \d+\.\d{3} ms threw org\.h2\.jdbc\.\w+$)",
      R"(< SQLDriverConnect = SQL_ERROR \d+\.\d{3} ms \[\w{5}\] .*PASSWORD=\*\*\*)",
      R"(> SQLFreeHandle\(0x[0-9a-f]+, HandleType=2\)$)",
  };
  for (const char *e : expected) EXPECT_TRUE(has_line(lines, e)) << "no line like " << e << " in:\n" << all;
  unlink(log.c_str());
}

// No TRACE, TRACE=0 with a TRACEFILE, and a data source's TRACE = no over a
// driver-wide TRACE = 1: nothing is written. The driver-wide default alone
// traces.
TEST_F(Trace, OffWritesNothingAndTheDriverSectionGivesTheDefault) {
  const std::string dir = "/tmp/stvn-trace-off-" + std::to_string(getpid());
  mkdir(dir.c_str(), 0700);
  const std::string given = dir + "/given.log", fallback = dir + "/default.log";
  start("[off]\nDriver = Tindrel Stelvane\ndriverclass = org.h2.Driver\nclasspath = /usr/share/java/h2.jar\n"
        "url = jdbc:h2:mem:off\nuser = sa\nTRACE = no\nTRACEFILE = " + given + "\n",
        "TRACE = 1\nTRACEFILE = " + fallback + "\n");

  SQLHDBC a = new_dbc();
  ASSERT_ODBC_OK(driver_connect(a, "DSN=off"), SQL_HANDLE_DBC, a);
  EXPECT_EQ(query(a, "SELECT 1"), "1");
  SQLHDBC b = new_dbc();
  ASSERT_ODBC_OK(driver_connect(b, driver_keyword() + H2_JDBC + "URL={jdbc:h2:mem:off2};UID=sa;TRACE=0;TRACEFILE=" +
                                   given),
                 SQL_HANDLE_DBC, b);
  EXPECT_EQ(query(b, "SELECT 2"), "2");
  struct stat st {};
  EXPECT_NE(stat(given.c_str(), &st), 0) << "a trace was written with TRACE off";
  EXPECT_NE(stat(fallback.c_str(), &st), 0) << "TRACE of the data source did not win";

  // With no TRACE of its own, the connection takes the driver section's.
  SQLHDBC c = new_dbc();
  ASSERT_ODBC_OK(driver_connect(c, driver_keyword() + H2_JDBC + "URL={jdbc:h2:mem:off3};UID=sa"), SQL_HANDLE_DBC, c);
  EXPECT_EQ(query(c, "SELECT 3"), "3");
  const std::vector<std::string> lines = lines_of(fallback);
  EXPECT_TRUE(has_line(lines, R"(> SQLExecDirect\(0x[0-9a-f]+, StatementText="SELECT 3"\)$)")) << read_file(fallback);
  // Calls on the untraced connections stay out of it.
  EXPECT_FALSE(has_line(lines, "SELECT [12]")) << read_file(fallback);
  unlink(given.c_str());
  unlink(fallback.c_str());
  rmdir(dir.c_str());
}

// Two threads on one connection, each with statements of its own, fetching
// row by row: every line of the file is whole, each thread's entry lines
// are matched by its exit lines, and both threads are there.
TEST_F(Trace, ThreadsSharingAConnectionWriteWholeLines) {
  const std::string log = "/tmp/stvn-trace-threads-" + std::to_string(getpid()) + ".log";
  unlink(log.c_str());
  start();
  SQLHDBC d = new_dbc();
  ASSERT_ODBC_OK(driver_connect(d, driver_keyword() + H2_JDBC + "URL={jdbc:h2:mem:thr};UID=sa;TRACE=1;TRACEFILE=" +
                                   log),
                 SQL_HANDLE_DBC, d);
  constexpr int ROUNDS = 20;
  auto work = [&] {
    for (int i = 0; i < ROUNDS; ++i) EXPECT_EQ(query(d, "SELECT X FROM SYSTEM_RANGE(1, 50)"), "1");
  };
  std::thread t1(work), t2(work);
  t1.join();
  t2.join();
  EXPECT_EQ(SQLDisconnect(d), SQL_SUCCESS);

  std::map<std::string, int> open_fetches;  // per thread: entries minus exits of SQLFetch
  std::map<std::string, int> fetches;
  for (const std::string &l : lines_of(log)) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(l, m, LINE)) << "not a whole trace line: " << l;
    const std::string tid = m[2];
    if (l.find("> SQLFetch(") != std::string::npos) ++open_fetches[tid], ++fetches[tid];
    if (l.find("< SQLFetch = ") != std::string::npos) --open_fetches[tid];
  }
  int threads_fetching = 0;
  for (const auto &[tid, n] : fetches) {
    EXPECT_EQ(open_fetches[tid], 0) << "thread " << tid;
    if (n == ROUNDS * 51) ++threads_fetching;  // 50 rows and the end, each round
  }
  EXPECT_EQ(threads_fetching, 2) << read_file(log).substr(0, 4000);
  unlink(log.c_str());
}

// A trace file that cannot be opened (a missing directory, a directory)
// gives a warning naming the file and why; the connection works, untraced.
TEST_F(Trace, UnopenableFileWarnsAndTheConnectStands) {
  start();
  const std::string dir = "/tmp/stvn-trace-dir-" + std::to_string(getpid());
  mkdir(dir.c_str(), 0700);
  const std::string cases[] = {"/nonexistent-stvn-dir/trace.log", dir};
  for (const std::string &file : cases) {
    SCOPED_TRACE(file);
    SQLHDBC d = new_dbc();
    const SQLRETURN rc =
        driver_connect(d, driver_keyword() + H2_JDBC + "URL={jdbc:h2:mem:bad};UID=sa;TRACE=1;TRACEFILE=" + file);
    ASSERT_EQ(rc, SQL_SUCCESS_WITH_INFO) << diag_text(SQL_HANDLE_DBC, d);
    const std::string records = diag_text(SQL_HANDLE_DBC, d);
    EXPECT_NE(records.find("01000"), std::string::npos) << records;
    EXPECT_NE(records.find("The trace file '" + file + "' cannot be opened"), std::string::npos) << records;
    EXPECT_EQ(query(d, "SELECT 5"), "5");
  }
  rmdir(dir.c_str());
}

}  // namespace
