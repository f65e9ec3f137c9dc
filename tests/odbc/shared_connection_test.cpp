// One connection shared by many threads, as ODBC allows: statements and
// descriptors allocated, used and freed on several threads at once, and
// failures that reach the thread whose call failed, with its own SQLSTATE.
// unixODBC serialises nothing for this driver (its odbcinst.ini section has
// no Threading key), so the driver itself must be safe.
#include "odbc/support/session.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

using namespace stvn_test;

namespace {

class SharedConnectionEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { write_ini_files({}); }
};
const auto *g_env = ::testing::AddGlobalTestEnvironment(new SharedConnectionEnvironment);

// The first problem each thread met; the test reports them all at the end.
class Problems {
 public:
  void add(int thread, const std::string &what) {
    std::lock_guard<std::mutex> g(lock_);
    if (seen_.insert(thread).second) list_.push_back("thread " + std::to_string(thread) + ": " + what);
  }
  std::string text() const {
    std::string out;
    for (const std::string &p : list_) out += p + "\n";
    return out;
  }
  bool empty() const { return list_.empty(); }

 private:
  std::mutex lock_;
  std::set<int> seen_;
  std::vector<std::string> list_;
};

std::string state_and_message(SQLHSTMT h) {
  SQLCHAR state[6] = "";
  SQLCHAR text[512] = "";
  SQLINTEGER native = 0;
  SQLSMALLINT len = 0;
  if (SQLGetDiagRec(SQL_HANDLE_STMT, h, 1, state, &native, text, sizeof text, &len) != SQL_SUCCESS)
    return "(no record)";
  return std::string(reinterpret_cast<char *>(state)) + " " + reinterpret_cast<char *>(text);
}

constexpr int ROWS = 50;

// One round of a worker: a few statements allocated and freed at once, an
// explicit descriptor that serves as the ARD and is freed while the
// statement lives, a prepared query whose parameter and result this thread
// alone knows, and now and then a catalog call. Returns "" or what went wrong.
std::string one_round(SQLHDBC dbc, const std::string &table_name, int thread, int round) {
  SQLHSTMT spare[3] = {};
  for (SQLHSTMT &s : spare)
    if (SQLAllocHandle(SQL_HANDLE_STMT, dbc, &s) != SQL_SUCCESS) return "SQLAllocHandle(STMT) failed";
  SQLHSTMT h = nullptr;
  if (SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h) != SQL_SUCCESS) return "SQLAllocHandle(STMT) failed";
  for (SQLHSTMT s : spare) SQLFreeHandle(SQL_HANDLE_STMT, s);
  SQLHDESC desc = nullptr;
  if (SQLAllocHandle(SQL_HANDLE_DESC, dbc, &desc) != SQL_SUCCESS) return "SQLAllocHandle(DESC) failed";
  std::string problem;
  auto fail = [&](const std::string &what) {
    if (problem.empty()) problem = what + ": " + state_and_message(h);
  };
  if (SQLSetStmtAttr(h, SQL_ATTR_APP_ROW_DESC, desc, 0) != SQL_SUCCESS) fail("SQL_ATTR_APP_ROW_DESC");
  // Freeing the descriptor gives the statement its own ARD back.
  SQLFreeHandle(SQL_HANDLE_DESC, desc);

  const SQLINTEGER id = (thread * 7 + round) % ROWS;
  SQLINTEGER param = id, got_id = -1;
  SQLCHAR got_name[32] = "";
  SQLLEN param_ind = 0, id_ind = 0, name_ind = 0;
  if (!SQL_SUCCEEDED(SQLPrepare(h, sql_text("SELECT id, name FROM shared_t WHERE id = ?"), SQL_NTS)))
    fail("SQLPrepare");
  else if (!SQL_SUCCEEDED(SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &param, 0,
                                           &param_ind)))
    fail("SQLBindParameter");
  else if (!SQL_SUCCEEDED(SQLBindCol(h, 1, SQL_C_SLONG, &got_id, 0, &id_ind)) ||
           !SQL_SUCCEEDED(SQLBindCol(h, 2, SQL_C_CHAR, got_name, sizeof got_name, &name_ind)))
    fail("SQLBindCol");
  else if (!SQL_SUCCEEDED(SQLExecute(h)))
    fail("SQLExecute");
  else if (!SQL_SUCCEEDED(SQLFetch(h)))
    fail("SQLFetch");
  else if (got_id != id || std::string(reinterpret_cast<char *>(got_name)) != "name " + std::to_string(id))
    problem = "row " + std::to_string(id) + " read as " + std::to_string(got_id) + " '" +
              reinterpret_cast<char *>(got_name) + "'";
  else if (SQLFetch(h) != SQL_NO_DATA)
    fail("a second row");
  if (problem.empty() && round % 5 == 0) {
    SQLCloseCursor(h);
    SQLFreeStmt(h, SQL_UNBIND);
    SQLFreeStmt(h, SQL_RESET_PARAMS);
    SQLLEN columns = 0;
    if (!SQL_SUCCEEDED(SQLColumns(h, nullptr, 0, nullptr, 0, sql_text(table_name), SQL_NTS, nullptr, 0)))
      fail("SQLColumns");
    while (problem.empty() && SQL_SUCCEEDED(SQLFetch(h))) ++columns;
    // A temporary table may show up in more than one session's schema.
    if (problem.empty() && columns < 2) problem = "SQLColumns gave " + std::to_string(columns) + " columns";
  }
  if (SQLFreeHandle(SQL_HANDLE_STMT, h) != SQL_SUCCESS && problem.empty()) problem = "SQLFreeHandle(STMT) failed";
  return problem;
}

TEST(SharedConnection, EightThreadsAllocateExecuteFetchAndFree) {
  for (const DbTarget &t : all_databases("shared")) {
    SCOPED_TRACE(t.name);
    Session s;
    ASSERT_TRUE(s.open(t)) << s.error;
    s.run(t.create_table + "shared_t (id INT, name VARCHAR(20))");
    for (int i = 0; i < ROWS; ++i)
      s.run("INSERT INTO shared_t VALUES (" + std::to_string(i) + ", 'name " + std::to_string(i) + "')");

    // The name as the database's catalog keeps it.
    const std::string table_name = t.name == "H2" ? "SHARED_T" : "shared_t";
    constexpr int THREADS = 8, ROUNDS = 150;
    Problems problems;
    std::atomic<int> rounds_done{0};
    std::vector<std::thread> workers;
    for (int th = 0; th < THREADS; ++th)
      workers.emplace_back([&, th] {
        for (int r = 0; r < ROUNDS; ++r) {
          std::string p = one_round(s.dbc(), table_name, th, r);
          if (!p.empty()) {
            problems.add(th, "round " + std::to_string(r) + ": " + p);
            return;
          }
          ++rounds_done;
        }
      });
    for (std::thread &w : workers) w.join();
    EXPECT_TRUE(problems.empty()) << problems.text();
    EXPECT_EQ(rounds_done.load(), THREADS * ROUNDS);
    // The connection still works, and its lists hold only what is live.
    SQLHSTMT h = s.statement();
    SQLINTEGER count = 0;
    SQLLEN ind = 0;
    ASSERT_EQ(SQLExecDirect(h, sql_text("SELECT COUNT(*) FROM shared_t"), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
    ASSERT_EQ(SQLFetch(h), SQL_SUCCESS);
    EXPECT_EQ(SQLGetData(h, 1, SQL_C_SLONG, &count, 0, &ind), SQL_SUCCESS);
    EXPECT_EQ(count, ROWS);
    SQLFreeHandle(SQL_HANDLE_STMT, h);
  }
}

// Four threads, each with its own statement of the one connection, each
// running a statement that fails in its own way, over and over. Every
// failure must come back as SQL_ERROR with a record carrying that thread's
// own SQLSTATE: never another thread's, never SQL_ERROR without a record.
TEST(SharedConnection, EachThreadGetsItsOwnError) {
  for (const DbTarget &t : all_databases("errors")) {
    SCOPED_TRACE(t.name);
    Session s;
    ASSERT_TRUE(s.open(t)) << s.error;
    s.run(t.create_table + "errors_t (id INT PRIMARY KEY)");
    s.run("INSERT INTO errors_t VALUES (1)");
    const std::vector<std::string> failing = {
        "SELECT 1/0 FROM errors_t",
        "SELECT * FROM errors_missing_table",
        "SELEC 1",
        "INSERT INTO errors_t VALUES (1)",
    };
    // Each statement's state, found alone first; the four must differ so a
    // record that went to the wrong thread shows.
    std::vector<std::string> expected;
    for (const std::string &sql : failing) {
      SQLHSTMT h = s.statement();
      EXPECT_EQ(SQLExecDirect(h, sql_text(sql), SQL_NTS), SQL_ERROR) << sql;
      expected.push_back(first_state(SQL_HANDLE_STMT, h));
      SQLFreeHandle(SQL_HANDLE_STMT, h);
    }
    ASSERT_EQ(std::set<std::string>(expected.begin(), expected.end()).size(), failing.size())
        << ::testing::PrintToString(expected);

    constexpr int CALLS = 5000;
    Problems problems;
    std::vector<std::thread> workers;
    for (size_t th = 0; th < failing.size(); ++th)
      workers.emplace_back([&, th] {
        SQLHSTMT h = nullptr;
        if (SQLAllocHandle(SQL_HANDLE_STMT, s.dbc(), &h) != SQL_SUCCESS) {
          problems.add(int(th), "SQLAllocHandle failed");
          return;
        }
        for (int i = 0; i < CALLS; ++i) {
          const SQLRETURN rc = SQLExecDirect(h, sql_text(failing[th]), SQL_NTS);
          SQLCHAR state[6] = "";
          SQLINTEGER native = 0;
          SQLCHAR text[512] = "";
          SQLSMALLINT len = 0;
          const SQLRETURN drc = SQLGetDiagRec(SQL_HANDLE_STMT, h, 1, state, &native, text, sizeof text, &len);
          const std::string got = reinterpret_cast<char *>(state);
          if (rc != SQL_ERROR || drc != SQL_SUCCESS || got != expected[th]) {
            problems.add(int(th), "call " + std::to_string(i) + " of '" + failing[th] + "' returned " +
                                      std::to_string(rc) + " with " +
                                      (drc == SQL_SUCCESS ? got + " " + reinterpret_cast<char *>(text)
                                                          : std::string("no record")) +
                                      ", expected " + expected[th]);
            break;
          }
          SQLINTEGER records = 0;
          SQLGetDiagField(SQL_HANDLE_STMT, h, 0, SQL_DIAG_NUMBER, &records, 0, nullptr);
          for (SQLSMALLINT r = 2; r <= records; ++r) {
            SQLGetDiagRec(SQL_HANDLE_STMT, h, r, state, &native, text, sizeof text, &len);
            if (std::find(expected.begin(), expected.end(), reinterpret_cast<char *>(state)) != expected.end() &&
                reinterpret_cast<char *>(state) != expected[th]) {
              problems.add(int(th), std::string("record ") + std::to_string(r) + " holds another thread's " +
                                        reinterpret_cast<char *>(state));
              break;
            }
          }
        }
        SQLFreeHandle(SQL_HANDLE_STMT, h);
      });
    for (std::thread &w : workers) w.join();
    EXPECT_TRUE(problems.empty()) << problems.text();
  }
}

// A statement's call may post about its connection (a JDBC close that
// failed goes on the connection's records) while other threads make calls
// on the connection itself, which clear and read those records. Every
// record read is whole; nothing is lost or freed twice.
TEST(SharedConnection, StatementsPostOnTheConnectionWhileItIsRead) {
  Session s;
  DbTarget t;
  t.name = "scripted";
  t.connection = driver_keyword() + "DRIVERCLASS=org.stelvane.test.ScriptDriver;CLASSPATH=" STVN_TEST_JAR
                 ";URL={jdbc:stvntest:ok;PreparedStatement.close=HY000,77,close failed}";
  ASSERT_TRUE(s.open(t)) << s.error;

  constexpr int THREADS = 4, ROUNDS = 400;
  Problems problems;
  std::atomic<bool> done{false};
  std::vector<std::thread> workers;
  for (int th = 0; th < THREADS; ++th)
    workers.emplace_back([&, th] {
      for (int r = 0; r < ROUNDS; ++r) {
        SQLHSTMT h = nullptr;
        if (SQLAllocHandle(SQL_HANDLE_STMT, s.dbc(), &h) != SQL_SUCCESS) {
          problems.add(th, "SQLAllocHandle failed");
          return;
        }
        if (!SQL_SUCCEEDED(SQLPrepare(h, sql_text("UPDATE t SET a = 1"), SQL_NTS))) {
          problems.add(th, "SQLPrepare: " + state_and_message(h));
          return;
        }
        SQLFreeHandle(SQL_HANDLE_STMT, h);  // the close fails: a record on the connection
      }
    });
  std::thread reader([&] {
    while (!done.load()) {
      SQLUINTEGER autocommit = 0;
      SQLGetConnectAttr(s.dbc(), SQL_ATTR_AUTOCOMMIT, &autocommit, 0, nullptr);  // clears the records
      for (SQLSMALLINT r = 1; r <= 3; ++r) {
        SQLCHAR state[6] = "";
        SQLCHAR text[512] = "";
        SQLINTEGER native = 0;
        SQLSMALLINT len = 0;
        if (SQLGetDiagRec(SQL_HANDLE_DBC, s.dbc(), r, state, &native, text, sizeof text, &len) != SQL_SUCCESS)
          break;
        const std::string got = std::string(reinterpret_cast<char *>(state)) + "|" + std::to_string(native) +
                                "|" + reinterpret_cast<char *>(text);
        if (got.find("HY000|77|") != 0 || got.find("close failed") == std::string::npos) {
          problems.add(THREADS, "record " + got);
          return;
        }
      }
    }
  });
  for (std::thread &w : workers) w.join();
  done = true;
  reader.join();
  EXPECT_TRUE(problems.empty()) << problems.text();
}

}  // namespace
