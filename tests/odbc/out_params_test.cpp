// Output and input/output parameters of procedure calls, and the return
// value of a function called as {? = call f(?)}, on every database with
// routines: PostgreSQL (a function with OUT and INOUT parameters, and a
// procedure), H2 and Derby (routines written in Java, tests/java), HSQLDB
// (SQL routines). The values come back into the application's buffers with
// the rules of a result column: the length, NULL, a text cut to the buffer
// with 01004 and its full length, a number converted to text.
#include "odbc/support/session.h"

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

using namespace stvn_test;

namespace {

class OutParamsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { write_ini_files({}); }
};
const auto *g_env = ::testing::AddGlobalTestEnvironment(new OutParamsEnvironment);

bool exists(const char *path) {
  struct stat st {};
  return stat(path, &st) == 0;
}

// A database with its routines: proc(a IN INTEGER, b OUT INTEGER,
// c INOUT VARCHAR, d OUT NUMERIC, e OUT TIMESTAMP) sets b = a + 1,
// c = c || '!', d = a / 4, e = 2021-03-14 02:30:00 plus a seconds;
// twice(a) returns 2 * a.
struct RoutineDb {
  DbTarget target;
  std::vector<std::string> setup;
  std::string call_proc;   // {call ...(?, ?, ?, ?, ?)}
  std::string call_twice;  // {? = call ...(?)}
};

DbTarget embedded(const std::string &name, const std::string &driver_class, const std::string &jar,
                  const std::string &url, const std::string &extra = "") {
  DbTarget t;
  t.name = name;
  t.connection = driver_keyword() + "DRIVERCLASS=" + driver_class + ";CLASSPATH=" + jar + ":" + STVN_TEST_JAR +
                 ";URL={" + url + "};" + extra;
  return t;
}

// `db` names the embedded databases (each test has its own).
std::vector<RoutineDb> routine_databases(const std::string &db) {
  std::vector<RoutineDb> out;
  out.push_back({embedded("H2", "org.h2.Driver", "/usr/share/java/h2.jar", "jdbc:h2:mem:" + db + ";DB_CLOSE_DELAY=-1",
                          "UID=sa"),
                 {"CREATE ALIAS PROC FOR \"org.stelvane.test.Procedures.h2Proc\"",
                  "CREATE ALIAS TWICE FOR \"org.stelvane.test.Procedures.twice\""},
                 "{call PROC(?, ?, ?, ?, ?)}",
                 "{? = call TWICE(?)}"});
  if (exists("/usr/share/java/hsqldb.jar"))
    out.push_back({embedded("HSQLDB", "org.hsqldb.jdbc.JDBCDriver", "/usr/share/java/hsqldb.jar",
                            "jdbc:hsqldb:mem:" + db, "UID=SA;PWD="),
                   {"CREATE PROCEDURE proc(IN a INTEGER, OUT b INTEGER, INOUT c VARCHAR(40), OUT d NUMERIC(10,2), "
                    "OUT e TIMESTAMP) BEGIN ATOMIC SET b = a + 1; SET c = c || '!'; SET d = CAST(a AS NUMERIC(10,2)) / 4; "
                    "SET e = TIMESTAMP '2021-03-14 02:30:00' + a SECOND; END",
                    "CREATE FUNCTION twice(a INTEGER) RETURNS INTEGER RETURN 2 * a"},
                   "{call proc(?, ?, ?, ?, ?)}",
                   // (HSQLDB's JDBC driver has no {? = call ...}: its
                   // functions return their value as a result.)
                   "{? = call twice(?)}"});
  if (exists("/usr/share/java/derby.jar"))
    out.push_back({embedded("Derby", "org.apache.derby.jdbc.EmbeddedDriver", "/usr/share/java/derby.jar",
                            "jdbc:derby:memory:" + db + ";create=true"),
                   {"CREATE PROCEDURE PROC(IN A INTEGER, OUT B INTEGER, INOUT C VARCHAR(40), OUT D NUMERIC(10,2), "
                    "OUT E TIMESTAMP) PARAMETER STYLE JAVA NO SQL LANGUAGE JAVA "
                    "EXTERNAL NAME 'org.stelvane.test.Procedures.derbyProc'",
                    "CREATE FUNCTION TWICE(A INTEGER) RETURNS INTEGER PARAMETER STYLE JAVA NO SQL LANGUAGE JAVA "
                    "RETURNS NULL ON NULL INPUT "
                    "EXTERNAL NAME 'org.stelvane.test.Procedures.twice'"},
                   "{call PROC(?, ?, ?, ?, ?)}",
                   "{? = call TWICE(?)}"});
  const char *pg_body =
      " LANGUAGE plpgsql AS $$ BEGIN b := a + 1; c := c || '!'; d := (a / 4.0)::NUMERIC(10,2); "
      "e := TIMESTAMP '2021-03-14 02:30:00' + a * INTERVAL '1 second'; END $$";
  const std::string pg_args = "(a INTEGER, OUT b INTEGER, INOUT c TEXT, OUT d NUMERIC, OUT e TIMESTAMP)";
  // A function with OUT parameters, called as the JDBC driver calls
  // functions; a procedure, called with CALL (escapeSyntaxCallMode).
  out.push_back({pg_database(),
                 {"CREATE FUNCTION pg_temp.proc" + pg_args + pg_body,
                  "CREATE FUNCTION pg_temp.twice(a INTEGER) RETURNS INTEGER LANGUAGE sql AS $$ SELECT 2 * a $$"},
                 "{call pg_temp.proc(?, ?, ?, ?, ?)}",
                 "{? = call pg_temp.twice(?)}"});
  RoutineDb pg_proc{pg_database("?escapeSyntaxCallMode=callIfNoReturn"),
                    {"CREATE PROCEDURE pg_temp.proc(IN a INTEGER, OUT b INTEGER, INOUT c TEXT, OUT d NUMERIC, "
                     "OUT e TIMESTAMP)" + std::string(pg_body)},
                    "{call pg_temp.proc(?, ?, ?, ?, ?)}",
                    ""};
  pg_proc.target.name = "PostgreSQL procedure";
  out.push_back(pg_proc);
  return out;
}

bool open_or_skip(Session &s, const DbTarget &t) {
  if (!t.available) {
    std::cout << "[ SKIPPED  ] " << t.name << ": " << t.skip_reason << "\n";
    return false;
  }
  if (s.open(t)) return true;
  ADD_FAILURE() << t.name << ": " << s.error;
  return false;
}

}  // namespace

// IN, OUT and INOUT parameters of integer, text, numeric and timestamp
// types, in the C types an application reads them with; then the same call
// with a text buffer too small for the INOUT value, and with the numbers
// read as text.
TEST(OutParams, ProcedureParametersComeBack) {
  for (const RoutineDb &db : routine_databases("outproc")) {
    SCOPED_TRACE(db.target.name);
    Session s;
    if (!open_or_skip(s, db.target)) continue;
    for (const std::string &sql : db.setup) s.run(sql);
    SQLHSTMT h = s.statement();
    ASSERT_EQ(SQLPrepare(h, sql_text(db.call_proc), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
    SQLINTEGER a = 41, b = -1;
    char c[40] = "hi";
    SQL_NUMERIC_STRUCT d{};
    SQL_TIMESTAMP_STRUCT e{};
    SQLLEN a_ind = 0, b_ind = -99, c_ind = SQL_NTS, d_ind = -99, e_ind = -99;
    ASSERT_EQ(SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &a, 0, &a_ind), SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(h, 2, SQL_PARAM_OUTPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &b, 0, &b_ind), SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(h, 3, SQL_PARAM_INPUT_OUTPUT, SQL_C_CHAR, SQL_VARCHAR, 40, 0, c, sizeof c, &c_ind),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(h, 4, SQL_PARAM_OUTPUT, SQL_C_NUMERIC, SQL_NUMERIC, 10, 2, &d, sizeof d, &d_ind),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(h, 5, SQL_PARAM_OUTPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 19, 0, &e, sizeof e,
                               &e_ind),
              SQL_SUCCESS);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(h))) << stmt_diag(h);
    EXPECT_EQ(b, 42);
    EXPECT_EQ(b_ind, 4);
    EXPECT_STREQ(c, "hi!");
    EXPECT_EQ(c_ind, 3);
    // 41 / 4 = 10.25: NUMERIC 1025 at the scale SQLBindParameter gave, 2.
    EXPECT_EQ(d_ind, static_cast<SQLLEN>(sizeof d));
    EXPECT_EQ(d.sign, 1);
    EXPECT_EQ(d.scale, 2);
    EXPECT_EQ(d.val[0] | d.val[1] << 8, 1025);
    EXPECT_EQ(e_ind, static_cast<SQLLEN>(sizeof e));
    EXPECT_EQ(e.year, 2021);
    EXPECT_EQ(e.month, 3);
    EXPECT_EQ(e.day, 14);
    EXPECT_EQ(e.hour, 2);
    EXPECT_EQ(e.minute, 30);
    EXPECT_EQ(e.second, 41);

    // Executed again with other values: the buffers follow.
    a = 7;
    strcpy(c, "x");
    c_ind = SQL_NTS;  // the length the last execution returned is no longer the input's
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(h))) << stmt_diag(h);
    EXPECT_EQ(b, 8);
    EXPECT_STREQ(c, "x!");

    // The number and the timestamp as text; the INOUT text into 3 bytes:
    // cut with 01004 and its full length.
    char b_text[8], e_text[40], c_small[3] = {'a', 'b', 0};
    c_ind = SQL_NTS;
    a = 12;
    ASSERT_EQ(SQLBindParameter(h, 2, SQL_PARAM_OUTPUT, SQL_C_CHAR, SQL_INTEGER, 0, 0, b_text, sizeof b_text, &b_ind),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(h, 3, SQL_PARAM_INPUT_OUTPUT, SQL_C_CHAR, SQL_VARCHAR, 40, 0, c_small, sizeof c_small,
                               &c_ind),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(h, 5, SQL_PARAM_OUTPUT, SQL_C_CHAR, SQL_TYPE_TIMESTAMP, 19, 0, e_text, sizeof e_text,
                               &e_ind),
              SQL_SUCCESS);
    EXPECT_EQ(SQLExecute(h), SQL_SUCCESS_WITH_INFO) << stmt_diag(h);
    EXPECT_EQ(first_state(SQL_HANDLE_STMT, h), "01004") << stmt_diag(h);
    EXPECT_STREQ(b_text, "13");
    EXPECT_EQ(b_ind, 2);
    EXPECT_STREQ(c_small, "ab");
    EXPECT_EQ(c_ind, 3);  // "ab!"
    EXPECT_STREQ(e_text, "2021-03-14 02:30:12");
    EXPECT_EQ(e_ind, 19);

    // The NUMERIC read as SQL_C_SLONG: 41 / 4 = 10.25 keeps 10 with 01S07.
    SQLINTEGER d_long = -1;
    c_ind = SQL_NTS;
    strcpy(c, "x");
    ASSERT_EQ(SQLBindParameter(h, 3, SQL_PARAM_INPUT_OUTPUT, SQL_C_CHAR, SQL_VARCHAR, 40, 0, c, sizeof c, &c_ind),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(h, 4, SQL_PARAM_OUTPUT, SQL_C_SLONG, SQL_NUMERIC, 10, 2, &d_long, 0, &d_ind),
              SQL_SUCCESS);
    a = 41;
    EXPECT_EQ(SQLExecute(h), SQL_SUCCESS_WITH_INFO) << stmt_diag(h);
    EXPECT_EQ(first_state(SQL_HANDLE_STMT, h), "01S07") << stmt_diag(h);
    EXPECT_EQ(d_long, 10);
    SQLFreeHandle(SQL_HANDLE_STMT, h);
  }
}

// A function's return value through {? = call f(?)}, and a NULL result.
TEST(OutParams, FunctionReturnValue) {
  for (const RoutineDb &db : routine_databases("outfunc")) {
    if (db.call_twice.empty()) continue;
    SCOPED_TRACE(db.target.name);
    Session s;
    if (!open_or_skip(s, db.target)) continue;
    for (const std::string &sql : db.setup) s.run(sql);
    SQLHSTMT h = s.statement();
    ASSERT_EQ(SQLPrepare(h, sql_text(db.call_twice), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
    SQLINTEGER ret = -1, a = 21;
    SQLLEN ret_ind = -99, a_ind = 0;
    ASSERT_EQ(SQLBindParameter(h, 1, SQL_PARAM_OUTPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &ret, 0, &ret_ind), SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(h, 2, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &a, 0, &a_ind), SQL_SUCCESS);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(h))) << stmt_diag(h);
    EXPECT_EQ(ret, 42);
    EXPECT_EQ(ret_ind, 4);
    a = 5;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(h))) << stmt_diag(h);
    EXPECT_EQ(ret, 10);
    // The same through SQLExecDirect, and twice(NULL) is NULL.
    SQLFreeStmt(h, SQL_CLOSE);
    a_ind = SQL_NULL_DATA;
    ret = -1;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(h, sql_text(db.call_twice), SQL_NTS))) << stmt_diag(h);
    EXPECT_EQ(ret_ind, SQL_NULL_DATA);
    EXPECT_EQ(ret, -1);
    SQLFreeHandle(SQL_HANDLE_STMT, h);
  }
}

// An output parameter of a statement that is no procedure call has no
// value to receive: refused with a record, and the statement stays usable.
TEST(OutParams, OutputParameterOutsideACallIsRefused) {
  Session s;
  ASSERT_TRUE(s.open(h2_database("outparams_refused"))) << s.error;
  s.run("CREATE TABLE refused (a INT)");
  SQLHSTMT h = s.statement();
  ASSERT_EQ(SQLPrepare(h, sql_text("INSERT INTO refused VALUES (?)"), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
  SQLINTEGER v = 5;
  SQLLEN ind = 0;
  ASSERT_EQ(SQLBindParameter(h, 1, SQL_PARAM_OUTPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &v, 0, &ind), SQL_SUCCESS);
  EXPECT_EQ(SQLExecute(h), SQL_ERROR);
  EXPECT_EQ(first_state(SQL_HANDLE_STMT, h), "HY105") << stmt_diag(h);
  ASSERT_EQ(SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &v, 0, &ind), SQL_SUCCESS);
  EXPECT_EQ(SQLExecute(h), SQL_SUCCESS) << stmt_diag(h);
  SQLFreeHandle(SQL_HANDLE_STMT, h);
}

// One prepared statement executed ten times on PostgreSQL, past the fifth
// execution where pgjdbc starts to prepare a statement on the server: a
// call whose output parameter it sends as void, beside a text parameter
// it sends untyped, was refused there ("Can't change resolved type for
// param") and the connection closed. Each execution checks its own values.
// `rebind`: the parameters are bound again before each execution, the
// output integer (or the plain statement's value) alternately as
// SQL_C_SLONG and SQL_C_CHAR; `nulls`: the text (or the value) is NULL on
// every other execution, starting with the first.
TEST(OutParams, RepeatedExecutionsOnPostgreSQL) {
  struct Case {
    const char *name;
    const char *url_options;
    const char *setup;
    const char *sql;
    bool call;              // {call rep(a IN, b, c INOUT TEXT)}: b = a + 1, c = c || '!'
    SQLSMALLINT b_io;       // how b is bound
    bool rebind, nulls;
  };
  const char *body = " LANGUAGE plpgsql AS $$ BEGIN b := a + 1; c := c || '!'; END $$";
  const std::string out_proc = std::string("CREATE PROCEDURE pg_temp.rep(a INTEGER, OUT b INTEGER, INOUT c TEXT)") + body;
  const std::string inout_proc =
      std::string("CREATE PROCEDURE pg_temp.rep(a INTEGER, INOUT b INTEGER, INOUT c TEXT)") + body;
  const std::string out_func = std::string("CREATE FUNCTION pg_temp.rep(a INTEGER, OUT b INTEGER, INOUT c TEXT)") + body;
  const char *recommended = "?autosave=always&escapeSyntaxCallMode=callIfNoReturn";
  const std::vector<Case> cases = {
      {"procedure, OUT bound once", recommended, out_proc.c_str(), "{call pg_temp.rep(?, ?, ?)}", true,
       SQL_PARAM_OUTPUT, false, false},
      {"procedure, OUT rebound, NULL text in turn", recommended, out_proc.c_str(), "{call pg_temp.rep(?, ?, ?)}", true,
       SQL_PARAM_OUTPUT, true, true},
      {"procedure, OUT without autosave", "?escapeSyntaxCallMode=callIfNoReturn", out_proc.c_str(),
       "{call pg_temp.rep(?, ?, ?)}", true, SQL_PARAM_OUTPUT, false, true},
      {"procedure, INOUT rebound", recommended, inout_proc.c_str(), "{call pg_temp.rep(?, ?, ?)}", true,
       SQL_PARAM_INPUT_OUTPUT, true, true},
      {"function with OUT parameters", "", out_func.c_str(), "{call pg_temp.rep(?, ?, ?)}", true, SQL_PARAM_OUTPUT,
       true, true},
      {"SELECT, NULL then 5 then NULL", recommended, "", "SELECT ? + 1", false, 0, false, true},
      {"SELECT, SQL_C_CHAR then SQL_C_SLONG", "", "", "SELECT ? + 1", false, 0, true, false},
      {"INSERT, NULL and values, CHAR and SLONG", recommended, "CREATE TEMPORARY TABLE rep (n INTEGER, x INTEGER)",
       "INSERT INTO rep VALUES (?, ?)", false, 0, true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    if (!open_or_skip(s, pg_database(c.url_options))) return;
    if (*c.setup) s.run(c.setup);
    SQLHSTMT h = s.statement();
    ASSERT_EQ(SQLPrepare(h, sql_text(c.sql), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
    SQLINTEGER n = 0, b = 0, value = 0;
    char b_text[16], text[32], value_text[16];
    SQLLEN n_ind = 0, b_ind = 0, text_ind = 0, value_ind = 0;
    const bool insert = !c.call && strstr(c.sql, "INSERT");
    for (int i = 0; i < 10; ++i) {
      SCOPED_TRACE("execution " + std::to_string(i + 1));
      const bool as_char = c.rebind && i % 2 == 1;
      const bool null = c.nulls && i % 2 == 0;
      n = i * 10;
      if (i == 0 || c.rebind) {
        ASSERT_EQ(SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &n, 0, &n_ind), SQL_SUCCESS);
        if (c.call && as_char)
          ASSERT_EQ(SQLBindParameter(h, 2, c.b_io, SQL_C_CHAR, SQL_INTEGER, 0, 0, b_text, sizeof b_text, &b_ind),
                    SQL_SUCCESS);
        else if (c.call)
          ASSERT_EQ(SQLBindParameter(h, 2, c.b_io, SQL_C_SLONG, SQL_INTEGER, 0, 0, &b, 0, &b_ind), SQL_SUCCESS);
        if (c.call)
          ASSERT_EQ(SQLBindParameter(h, 3, SQL_PARAM_INPUT_OUTPUT, SQL_C_CHAR, SQL_VARCHAR, 30, 0, text, sizeof text,
                                     &text_ind),
                    SQL_SUCCESS);
        const SQLUSMALLINT v = insert ? 2 : 1;
        if (!c.call && as_char)
          ASSERT_EQ(SQLBindParameter(h, v, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 15, 0, value_text,
                                     sizeof value_text, &value_ind),
                    SQL_SUCCESS);
        else if (!c.call)
          ASSERT_EQ(SQLBindParameter(h, v, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &value, 0, &value_ind),
                    SQL_SUCCESS);
      }
      b = 0;  // b's input where it is INOUT (the procedure ignores it)
      strcpy(b_text, "0");
      b_ind = as_char ? SQL_NTS : 0;
      snprintf(text, sizeof text, "t%d", i);
      text_ind = null ? SQL_NULL_DATA : SQL_NTS;
      value = 5 + i;
      snprintf(value_text, sizeof value_text, "%d", value);
      value_ind = null ? SQL_NULL_DATA : as_char ? SQL_NTS : 0;
      if (!SQL_SUCCEEDED(SQLExecute(h))) {  // the next case has a connection of its own
        ADD_FAILURE() << stmt_diag(h);
        break;
      }
      if (c.call) {
        if (as_char) {
          EXPECT_EQ(std::string(b_text), std::to_string(n + 1));
        } else {
          EXPECT_EQ(b, n + 1);
          EXPECT_EQ(b_ind, 4);
        }
        if (null) {
          EXPECT_EQ(text_ind, SQL_NULL_DATA);
        } else {
          EXPECT_EQ(std::string(text), "t" + std::to_string(i) + "!");
          EXPECT_EQ(text_ind, static_cast<SQLLEN>(strlen(text)));
        }
      } else if (!insert) {
        char got[16] = "";
        SQLLEN got_ind = 0;
        ASSERT_EQ(SQLFetch(h), SQL_SUCCESS) << stmt_diag(h);
        ASSERT_EQ(SQLGetData(h, 1, SQL_C_CHAR, got, sizeof got, &got_ind), SQL_SUCCESS) << stmt_diag(h);
        if (null)
          EXPECT_EQ(got_ind, SQL_NULL_DATA);
        else
          EXPECT_EQ(std::string(got), std::to_string(value + 1));
      }
      SQLFreeStmt(h, SQL_CLOSE);
    }
    if (insert) {  // every row as it was sent: n, and x NULL or 5 + n / 10
      SQLHSTMT q = s.statement();
      ASSERT_EQ(SQLExecDirect(q, sql_text("SELECT count(*), count(x), sum(x), sum(n) FROM rep"), SQL_NTS), SQL_SUCCESS)
          << stmt_diag(q);
      ASSERT_EQ(SQLFetch(q), SQL_SUCCESS);
      SQLINTEGER got[4] = {};
      for (SQLUSMALLINT k = 0; k < 4; ++k)
        ASSERT_EQ(SQLGetData(q, static_cast<SQLUSMALLINT>(k + 1), SQL_C_SLONG, &got[k], 0, nullptr), SQL_SUCCESS);
      EXPECT_EQ(got[0], 10);
      EXPECT_EQ(got[1], 5);                        // executions 2, 4, ..., 10
      EXPECT_EQ(got[2], 6 + 8 + 10 + 12 + 14);     // 5 + i for i = 1, 3, 5, 7, 9
      EXPECT_EQ(got[3], 450);
      SQLFreeHandle(SQL_HANDLE_STMT, q);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, h);
  }
}
