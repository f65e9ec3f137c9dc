// Connections to the real databases through unixODBC's driver manager, for
// the statement, fetch and SQLGetData tests: the embedded H2 database every
// run, PostgreSQL when a server is reachable.
#pragma once

#include "odbc/support/fixture.h"

#include <string>
#include <vector>

namespace stvn_test {

struct DbTarget {
  std::string name;        // "H2", "PostgreSQL"
  std::string connection;  // connection string naming the built driver
  std::string odbc_ini;    // an odbc.ini section [dsn] for the same database
  std::string dsn;         // its name
  bool available = true;
  std::string skip_reason;
  // How a test makes a table: a session's own temporary table on the shared
  // server (so test runs never meet), a plain one in the private database.
  std::string create_table = "CREATE TABLE ";
};

// A private in-memory H2 database `db` (kept while the VM lives).
DbTarget h2_database(const std::string &db, const std::string &url_options = "");
// The PostgreSQL test database (STVN_PG_URL, STVN_PG_USER, STVN_PG_PASSWORD
// override 127.0.0.1:5432/stvn as stvn/stvn); `url_options` are appended to
// the JDBC URL ("?a=b&c=d").
DbTarget pg_database(const std::string &url_options = "");
// The MariaDB test database (STVN_MARIADB_URL, STVN_MARIADB_USER,
// STVN_MARIADB_PASSWORD override 127.0.0.1:3307/stvn as stvn/stvn, the
// server scripts/start-mariadb.sh starts), through MariaDB Connector/J.
DbTarget mariadb_database(const std::string &url_options = "");
// H2 always, PostgreSQL when reachable (a note is printed when not).
std::vector<DbTarget> all_databases(const std::string &h2_db);

// One connection with its environment; statements freed with it.
class Session {
 public:
  Session() = default;
  ~Session();
  Session(const Session &) = delete;
  Session &operator=(const Session &) = delete;

  // Connects; false with the reason in `error`.
  bool open(const DbTarget &target);
  SQLHSTMT statement();  // a new statement handle
  // SQLExecDirect on a fresh statement that is freed again; fails the test
  // on an error.
  void run(const std::string &sql);
  SQLHDBC dbc() const { return dbc_; }
  SQLHENV env() const { return env_; }
  std::string error;

 private:
  SQLHENV env_ = nullptr;
  SQLHDBC dbc_ = nullptr;
};

// An integer attribute value as the pointer SQLSetStmtAttr takes.
inline SQLPOINTER ulen(SQLULEN v) { return reinterpret_cast<SQLPOINTER>(v); }

// Diagnostics of a statement as text.
inline std::string stmt_diag(SQLHSTMT h) { return diag_text(SQL_HANDLE_STMT, h); }
// The first record's SQLSTATE, "" when none.
std::string first_state(SQLSMALLINT type, SQLHANDLE h);

SQLCHAR *sql_text(const std::string &s);

// Counts the calls into Java (every Call*Method of JNI) that the driver
// makes on this thread, by wrapping the thread's JNI function table. The
// driver must have attached the thread already (any call after a connect).
class JavaCallCounter {
 public:
  JavaCallCounter();   // installs the counting table
  ~JavaCallCounter();  // restores the VM's table
  JavaCallCounter(const JavaCallCounter &) = delete;
  JavaCallCounter &operator=(const JavaCallCounter &) = delete;
  bool installed() const { return env_ != nullptr; }
  unsigned long calls() const;
  void reset();

 private:
  void *env_ = nullptr;
  const void *saved_ = nullptr;
};

}  // namespace stvn_test
