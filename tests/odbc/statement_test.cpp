// The statement lifecycle through unixODBC on real databases: isql running
// queries, updates and DDL; prepare and execute, row counts, more results,
// closing, parameters; bad input that must leave the statement usable; a
// connection that dies mid-fetch; wide results.
#include "odbc/support/session.h"

#include <cstring>
#include <algorithm>
#include <functional>
#include <iostream>

using namespace stvn_test;

namespace {

class StatementEnvironment : public ::testing::Environment {
 public:
  // Both databases get an odbc.ini entry, so isql, a separate process, can find them by DSN.
  void SetUp() override {
    write_ini_files({}, h2_database("isql").odbc_ini + "\n" + pg_database().odbc_ini);
  }
};
// Registered during static initialisation, before the tests run; Google Test owns and deletes it.
const auto *g_env = ::testing::AddGlobalTestEnvironment(new StatementEnvironment);

bool contains(const std::string &hay, const std::string &needle) { return hay.find(needle) != std::string::npos; }

// The input is a printf format inside single quotes of a shell command. It must therefore write a
// line end as backslash n and a quote as \047, and must not hold a literal quote or a percent
// sign.
std::string run_isql(const std::string &dsn, const std::string &input) {
  // -b runs isql without prompts, -v makes it describe errors, and 2>&1 brings its error output
  // into the returned text.
  const std::string cmd = "printf '" + input + "' | isql -b -v " + dsn + " 2>&1";
  std::string out;
  // If the pipe cannot be opened, the result is empty and the caller's searches for expected text
  // fail.
  if (FILE *p = popen(cmd.c_str(), "r")) {
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

TEST(Statement, IsqlRunsQueriesUpdatesAndDdl) {
  // The shell's exit status tells whether isql is on the path.
  if (system("command -v isql >/dev/null 2>&1") != 0) GTEST_SKIP() << "isql is not installed";
  for (const DbTarget &t : all_databases("isql")) {
    SCOPED_TRACE(t.name);
    const std::string out = run_isql(
        t.dsn,
        t.create_table + "isql_t (id INT, name VARCHAR(20))\\n"
        "INSERT INTO isql_t VALUES (1, \\047one\\047), (2, \\047two\\047), (3, \\047three\\047)\\n"
        "UPDATE isql_t SET name = \\047TWO\\047 WHERE id = 2\\n"
        "DELETE FROM isql_t WHERE id = 3\\n"
        "SELECT id, name FROM isql_t ORDER BY id\\n"
        "DROP TABLE isql_t\\n");
    EXPECT_TRUE(contains(out, "SQLRowCount returns 3")) << out;  // the INSERT
    EXPECT_TRUE(contains(out, "SQLRowCount returns 1")) << out;  // UPDATE and DELETE
    EXPECT_TRUE(contains(out, "| 1 ") && contains(out, "| one ")) << out;
    EXPECT_TRUE(contains(out, "| TWO ")) << out;
    // The row was deleted before the SELECT, so its name must not be in the output. This relies on
    // isql not echoing the INSERT.
    EXPECT_FALSE(contains(out, "three")) << out;
    EXPECT_TRUE(contains(out, "2 rows fetched")) << out;
    EXPECT_FALSE(contains(out, "ERROR")) << out;
    // The JVM prints this when its JNI checks find a misuse by native code.
    EXPECT_FALSE(contains(out, "WARNING in native method")) << out;
  }
}

TEST(Statement, LifecycleRowCountsAndResults) {
  for (const DbTarget &t : all_databases("life")) {
    SCOPED_TRACE(t.name);
    Session s;
    ASSERT_TRUE(s.open(t)) << s.error;
    s.run(t.create_table + "life_t (id INT, name VARCHAR(20), amount DOUBLE PRECISION)");
    // One handle goes through the whole sequence, so whatever a step leaves behind meets the next
    // one.
    SQLHSTMT h = s.statement();
    // Starts at a value no step expects, so a call that succeeds without writing the count is
    // noticed; cols starts at -1 for the same reason.
    SQLLEN count = 7;

    ASSERT_EQ(SQLExecDirect(h, sql_text("INSERT INTO life_t VALUES (1, 'a', 1.5), (2, 'b', 2.5), (3, 'c', 3.5)"),
                            SQL_NTS),
              SQL_SUCCESS)
        << stmt_diag(h);
    EXPECT_EQ(SQLRowCount(h, &count), SQL_SUCCESS);
    EXPECT_EQ(count, 3);
    SQLSMALLINT cols = -1;
    EXPECT_EQ(SQLNumResultCols(h, &cols), SQL_SUCCESS);
    EXPECT_EQ(cols, 0);

    // A result set after an update count on the same handle: no stale count.
    ASSERT_EQ(SQLExecDirect(h, sql_text("SELECT id FROM life_t ORDER BY id"), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
    EXPECT_EQ(SQLRowCount(h, &count), SQL_SUCCESS);
    // A SELECT has no update count and answers -1. A 3 here would be the count left by the INSERT.
    EXPECT_EQ(count, -1);
    EXPECT_EQ(SQLMoreResults(h), SQL_NO_DATA);
    EXPECT_EQ(SQLFreeStmt(h, SQL_CLOSE), SQL_SUCCESS) << stmt_diag(h);

    // Prepared once, executed twice with other parameter values; closing the
    // cursor in between leaves no columns until the next execution.
    ASSERT_EQ(SQLPrepare(h, sql_text("SELECT name, amount FROM life_t WHERE id = ? OR name = ? OR amount = ?"),
                         SQL_NTS),
              SQL_SUCCESS)
        << stmt_diag(h);
    // The three variables are bound once below. The driver reads them at each SQLExecute, so
    // assigning new values is enough for the second run.
    SQLINTEGER id = 1;
    char name[8] = "zzz";
    SQLDOUBLE amount = -1;
    // SQL_NTS has the length found from the terminator at each execution, so the names may differ
    // in length.
    SQLLEN name_len = SQL_NTS;
    ASSERT_EQ(SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &id, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(h, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 8, 0, name, sizeof name, &name_len),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(h, 3, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &amount, 0, nullptr),
              SQL_SUCCESS);
    struct Run {
      SQLINTEGER id;
      const char *name;
      SQLDOUBLE amount;
      std::vector<std::string> names;
    };
    // Run 1 matches row 1 by id alone, as no row is named zzz or has amount -1. In run 2 no id is
    // 9, the name c finds row 3 and the amount 2.5 finds row 2, giving b and c.
    for (const Run &r : {Run{1, "zzz", -1, {"a"}}, Run{9, "c", 2.5, {"b", "c"}}}) {
      id = r.id;
      // Copied into the bound buffer, which has 8 bytes; the address must stay the one that was
      // bound.
      strcpy(name, r.name);
      amount = r.amount;
      ASSERT_EQ(SQLExecute(h), SQL_SUCCESS) << stmt_diag(h);
      EXPECT_EQ(SQLNumResultCols(h, &cols), SQL_SUCCESS);
      EXPECT_EQ(cols, 2);
      std::vector<std::string> got;
      char buf[16];
      SQLLEN ind;
      while (SQLFetch(h) == SQL_SUCCESS) {
        ASSERT_EQ(SQLGetData(h, 1, SQL_C_CHAR, buf, sizeof buf, &ind), SQL_SUCCESS);
        got.push_back(buf);
      }
      // The query has no ORDER BY, so the order of the rows is not part of the expectation.
      std::sort(got.begin(), got.end());
      EXPECT_EQ(got, r.names);
      // SQLCloseCursor fails when no cursor is open, so its success also shows that reading to the
      // end left the cursor open.
      EXPECT_EQ(SQLCloseCursor(h), SQL_SUCCESS);
      EXPECT_EQ(SQLNumResultCols(h, &cols), SQL_SUCCESS);
      EXPECT_EQ(cols, 0) << "after SQLCloseCursor";
    }

    // An UPDATE through parameters, then DDL on the same handle.
    ASSERT_EQ(SQLPrepare(h, sql_text("UPDATE life_t SET amount = ? WHERE id >= ?"), SQL_NTS), SQL_SUCCESS);
    // Drops the three bindings of the query before, whose third has no marker in this
    // two-parameter statement.
    SQLFreeStmt(h, SQL_RESET_PARAMS);
    amount = 9.5;
    id = 2;
    ASSERT_EQ(SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &amount, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(h, 2, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &id, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(h), SQL_SUCCESS) << stmt_diag(h);
    EXPECT_EQ(SQLRowCount(h, &count), SQL_SUCCESS);
    // id >= 2 matches rows 2 and 3.
    EXPECT_EQ(count, 2);
    SQLFreeStmt(h, SQL_RESET_PARAMS);
    ASSERT_EQ(SQLExecDirect(h, sql_text("DROP TABLE life_t"), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
    // SQL_DROP frees the handle itself, so no SQLFreeHandle follows and h must not be used again.
    EXPECT_EQ(SQLFreeStmt(h, SQL_DROP), SQL_SUCCESS);
  }
}

// Several results of one text, in order: a result set, an update count,
// another result set, then no more.
TEST(Statement, MoreResultsWalksEveryResult) {
  // The one text with several statements is run on PostgreSQL alone.
  const DbTarget pg = pg_database();
  if (!pg.available) GTEST_SKIP() << pg.skip_reason;
  Session s;
  ASSERT_TRUE(s.open(pg)) << s.error;
  s.run("CREATE TEMPORARY TABLE more_t (id INT)");
  SQLHSTMT h = s.statement();
  ASSERT_EQ(SQLExecDirect(h, sql_text("SELECT 1 AS a; INSERT INTO more_t VALUES (1), (2); SELECT 'two' AS b, 3 AS c"),
                          SQL_NTS),
            SQL_SUCCESS)
      << stmt_diag(h);
  SQLINTEGER v = 0;
  ASSERT_EQ(SQLFetch(h), SQL_SUCCESS);
  // For a fixed-size C type the buffer length is ignored, hence 0. The missing indicator is
  // allowed as long as the value is not NULL.
  EXPECT_EQ(SQLGetData(h, 1, SQL_C_LONG, &v, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(v, 1);
  // Moves on while the first cursor is still open; no SQLFreeStmt comes in between, because
  // closing would discard the results that follow.
  EXPECT_EQ(SQLMoreResults(h), SQL_SUCCESS) << stmt_diag(h);
  SQLLEN count = 0;
  SQLSMALLINT cols = -1;
  EXPECT_EQ(SQLRowCount(h, &count), SQL_SUCCESS);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(SQLNumResultCols(h, &cols), SQL_SUCCESS);
  // No columns tells an application that this result is an update count.
  EXPECT_EQ(cols, 0);
  EXPECT_EQ(SQLMoreResults(h), SQL_SUCCESS) << stmt_diag(h);
  EXPECT_EQ(SQLNumResultCols(h, &cols), SQL_SUCCESS);
  EXPECT_EQ(cols, 2);
  EXPECT_EQ(SQLRowCount(h, &count), SQL_SUCCESS);
  // Back to -1, so the INSERT's count of 2 has not been carried over to the next result set.
  EXPECT_EQ(count, -1);
  char text[8] = "";
  SQLLEN ind = 0;
  ASSERT_EQ(SQLFetch(h), SQL_SUCCESS) << stmt_diag(h);
  EXPECT_EQ(SQLGetData(h, 1, SQL_C_CHAR, text, sizeof text, &ind), SQL_SUCCESS);
  EXPECT_STREQ(text, "two");
  EXPECT_EQ(SQLGetData(h, 2, SQL_C_LONG, &v, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(v, 3);
  // The end of the rows and the end of the results are separate: SQLFetch reports the first,
  // SQLMoreResults the second.
  EXPECT_EQ(SQLFetch(h), SQL_NO_DATA);
  EXPECT_EQ(SQLMoreResults(h), SQL_NO_DATA);
  SQLFreeHandle(SQL_HANDLE_STMT, h);
}

// Each bad input gives a record and leaves the statement able to run the
// next query.
TEST(Statement, BadInputLeavesTheStatementUsable) {
  for (const DbTarget &t : all_databases("bad")) {
    SCOPED_TRACE(t.name);
    Session s;
    ASSERT_TRUE(s.open(t)) << s.error;
    SQLHSTMT h = s.statement();
    // The length of 14 is needed because the string would otherwise end at the NUL after 8
    // characters. The same length is passed to SQLExecDirect, so the driver sees the NUL inside
    // the text.
    const std::string nul_inside("SELECT 1\0 junk", 14);
    // A valid query followed by a comment of 10,485,760 characters; the line end closes the
    // comment.
    const std::string huge = "SELECT 1 AS one -- " + std::string(10 * 1024 * 1024, 'x') + "\n";
    struct Case {
      const char *name;
      // The calls capture h by reference. This matters because the loop replaces the handle for
      // some cases, and the call has to use the new one.
      std::function<SQLRETURN()> call;
      SQLRETURN rc;
      std::string state;  // a prefix of the first record's SQLSTATE
    };
    // An empty state accepts any SQLSTATE, since the comparison takes a prefix of length 0; a
    // record must still exist. The longer prefix 42601 is asked of PostgreSQL alone.
    const std::vector<Case> cases = {
        {"syntax error", [&] { return SQLExecDirect(h, sql_text("SELEC 1 FROM"), SQL_NTS); }, SQL_ERROR,
         t.name == "PostgreSQL" ? "42601" : "42"},
        {"execute before prepare", [&] { return SQLExecute(h); }, SQL_ERROR, "HY010"},
        {"fetch before execute", [&] { return SQLFetch(h); }, SQL_ERROR, "HY010"},
        {"NUL inside the length",
         [&] { return SQLExecDirect(h, sql_text(nul_inside), static_cast<SQLINTEGER>(nul_inside.size())); },
         SQL_ERROR, "42000"},
        {"negative length", [&] { return SQLExecDirect(h, sql_text("SELECT 1"), -5); }, SQL_ERROR, "HY090"},
        {"negative prepare length", [&] { return SQLPrepare(h, sql_text("SELECT 1"), -5); }, SQL_ERROR, "HY090"},
        {"unbalanced quote", [&] { return SQLExecDirect(h, sql_text("SELECT 'abc"), SQL_NTS); }, SQL_ERROR, "42"},
        {"unbalanced brace", [&] { return SQLExecDirect(h, sql_text("SELECT {fn ABS(-1) FROM"), SQL_NTS); },
         SQL_ERROR, ""},
        {"10 MB of SQL text", [&] { return SQLExecDirect(h, sql_text(huge), SQL_NTS); }, SQL_SUCCESS, ""},
    };
    for (const Case &c : cases) {
      SCOPED_TRACE(c.name);
      // Closes a cursor the previous turn's SELECT 1 left open, which would otherwise make the
      // next execution an invalid cursor state.
      SQLFreeStmt(h, SQL_CLOSE);
      // A fresh handle for the sequence errors the driver manager tracks.
      if (std::string(c.name).find("before") != std::string::npos) {
        SQLFreeHandle(SQL_HANDLE_STMT, h);
        h = s.statement();
      }
      const SQLRETURN rc = c.call();
      EXPECT_EQ(rc, c.rc) << stmt_diag(h);
      if (rc == SQL_ERROR) {
        const std::string state = first_state(SQL_HANDLE_STMT, h);
        EXPECT_FALSE(state.empty()) << "an error without a record";
        EXPECT_EQ(state.substr(0, c.state.size()), c.state) << stmt_diag(h);
      }
      // The 10 MB query succeeds and leaves a cursor, which has to be closed before the check
      // below. After an error there is nothing to close and the call does no harm.
      SQLFreeStmt(h, SQL_CLOSE);
      SQLINTEGER one = 0;
      // The real check of the test: the same handle runs a plain query right after the bad input.
      ASSERT_EQ(SQLExecDirect(h, sql_text("SELECT 1"), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
      ASSERT_EQ(SQLFetch(h), SQL_SUCCESS) << stmt_diag(h);
      EXPECT_EQ(SQLGetData(h, 1, SQL_C_LONG, &one, 0, nullptr), SQL_SUCCESS);
      EXPECT_EQ(one, 1);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, h);
  }
}

// A parameter array runs one execution per row: ignored rows are skipped,
// and a failing row stops the rest.
TEST(Statement, ParameterArraysRunRowByRow) {
  Session s;
  ASSERT_TRUE(s.open(h2_database("params"))) << s.error;
  s.run("CREATE TABLE params_t (id INT PRIMARY KEY, name VARCHAR(8))");
  SQLHSTMT h = s.statement();
  // The arrays are bound by column: row r takes ids[r], names[r] and name_len[r]. The names stay
  // the same for both executions, so a stored name tells which position a row came from.
  SQLINTEGER ids[3];
  char names[3][8] = {"one", "two", "three"};
  SQLLEN name_len[3] = {SQL_NTS, SQL_NTS, SQL_NTS};
  SQLUSMALLINT ops[3], status[3];
  SQLULEN processed = 0;
  ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_PARAMSET_SIZE, ulen(3), 0), SQL_SUCCESS);
  // These attributes store addresses. ops is read, and status and processed are written, during
  // SQLExecute, so they must live until the last execution.
  ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_PARAM_OPERATION_PTR, ops, 0), SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_PARAM_STATUS_PTR, status, 0), SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0), SQL_SUCCESS);
  ASSERT_EQ(SQLPrepare(h, sql_text("INSERT INTO params_t VALUES (?, ?)"), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
  ASSERT_EQ(SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, ids, 0, nullptr), SQL_SUCCESS);
  // The buffer length, 8, is also the distance from one row's name to the next.
  ASSERT_EQ(SQLBindParameter(h, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 8, 0, names, sizeof names[0], name_len),
            SQL_SUCCESS);
  struct Case {
    const char *name;
    SQLINTEGER ids[3];
    SQLUSMALLINT ops[3];
    SQLRETURN rc;
    SQLUSMALLINT status[3];
    SQLULEN processed;
  };
  // The order matters, as the second case relies on id 1 from the first: its middle row repeats
  // that key and fails, while 4 and 5 are inserted. An ignored row does not count as processed (2
  // of 3), a failed one does (3 of 3).
  const Case cases[] = {
      {"second row ignored", {1, 2, 3}, {SQL_PARAM_PROCEED, SQL_PARAM_IGNORE, SQL_PARAM_PROCEED}, SQL_SUCCESS,
       {SQL_PARAM_SUCCESS, SQL_PARAM_UNUSED, SQL_PARAM_SUCCESS}, 2},
      // An INSERT array goes to H2 as one batch, which runs the rows after
      // a failed one and reports each.
      {"second row fails", {4, 1, 5}, {SQL_PARAM_PROCEED, SQL_PARAM_PROCEED, SQL_PARAM_PROCEED}, SQL_ERROR,
       {SQL_PARAM_SUCCESS, SQL_PARAM_ERROR, SQL_PARAM_SUCCESS}, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Copied into the bound arrays, because the driver holds their addresses and not those of the
    // case.
    memcpy(ids, c.ids, sizeof ids);
    memcpy(ops, c.ops, sizeof ops);
    EXPECT_EQ(SQLExecute(h), c.rc) << stmt_diag(h);
    // Checked also when SQLExecute returned an error, since this array is how an application
    // learns which row failed.
    for (int r = 0; r < 3; ++r) EXPECT_EQ(status[r], c.status[r]) << "row " << r;
    EXPECT_EQ(processed, c.processed);
  }
  // A second handle, because h still has a parameter set size of 3 and its prepared INSERT.
  SQLHSTMT q = s.statement();
  ASSERT_EQ(SQLExecDirect(q, sql_text("SELECT id, name FROM params_t ORDER BY id"), SQL_NTS), SQL_SUCCESS);
  std::vector<std::string> rows;
  while (SQLFetch(q) == SQL_SUCCESS) {
    SQLINTEGER id = 0;
    char name[16];
    SQLLEN ind;
    SQLGetData(q, 1, SQL_C_LONG, &id, 0, nullptr);
    SQLGetData(q, 2, SQL_C_CHAR, name, sizeof name, &ind);
    rows.push_back(std::to_string(id) + ":" + name);
  }
  // "two" is missing because the middle position was ignored in the first execution and failed in
  // the second.
  EXPECT_EQ(rows, (std::vector<std::string>{"1:one", "3:three", "4:one", "5:three"}));
  // Cancel without the data source's ASYNCCANCEL option does nothing, and
  // says so without an error.
  EXPECT_EQ(SQLCancel(h), SQL_SUCCESS) << stmt_diag(h);
  SQLFreeHandle(SQL_HANDLE_STMT, q);
  SQLFreeHandle(SQL_HANDLE_STMT, h);
}

// The name the application set stays the cursor's name once the statement
// runs, also where the JDBC driver keeps none (PostgreSQL answers null) or
// refuses the question (H2).
TEST(Statement, CursorNameOnALiveStatement) {
  for (const DbTarget &t : all_databases("cursor")) {
    SCOPED_TRACE(t.name);
    Session s;
    ASSERT_TRUE(s.open(t)) << s.error;
    SQLHSTMT a = s.statement(), b = s.statement();
    char name_a[64] = "", name_b[64] = "";
    SQLSMALLINT len = 0;
    // Asked before anything was executed, so the driver must already have a name to give.
    ASSERT_EQ(SQLGetCursorName(a, reinterpret_cast<SQLCHAR *>(name_a), sizeof name_a, &len), SQL_SUCCESS);
    ASSERT_EQ(SQLGetCursorName(b, reinterpret_cast<SQLCHAR *>(name_b), sizeof name_b, &len), SQL_SUCCESS);
    EXPECT_STRNE(name_a, name_b) << "default names of two statements";
    ASSERT_EQ(SQLSetCursorName(a, sql_text("mycursor"), SQL_NTS), SQL_SUCCESS) << stmt_diag(a);
    ASSERT_EQ(SQLExecDirect(a, sql_text("SELECT 1"), SQL_NTS), SQL_SUCCESS) << stmt_diag(a);
    ASSERT_EQ(SQLExecDirect(b, sql_text("SELECT 2"), SQL_NTS), SQL_SUCCESS) << stmt_diag(b);
    char now[64] = "";
    EXPECT_EQ(SQLGetCursorName(a, reinterpret_cast<SQLCHAR *>(now), sizeof now, &len), SQL_SUCCESS) << stmt_diag(a);
    EXPECT_STREQ(now, "mycursor");
    EXPECT_EQ(SQLGetCursorName(b, reinterpret_cast<SQLCHAR *>(now), sizeof now, &len), SQL_SUCCESS) << stmt_diag(b);
    // The statement without a name of its own keeps the default it reported before it ran.
    EXPECT_STREQ(now, name_b);
    SQLFreeHandle(SQL_HANDLE_STMT, a);
    SQLFreeHandle(SQL_HANDLE_STMT, b);
  }
}

TEST(Statement, ThousandColumns) {
  Session s;
  ASSERT_TRUE(s.open(h2_database("wide"))) << s.error;
  // Each column holds its own number, SELECT 1 AS c1, 2 AS c2 and so on, so a value read from the
  // wrong column is recognised.
  std::string sql = "SELECT ";
  for (int i = 1; i <= 1000; ++i) sql += (i > 1 ? ", " : "") + std::to_string(i) + " AS c" + std::to_string(i);
  SQLHSTMT h = s.statement();
  ASSERT_EQ(SQLExecDirect(h, sql_text(sql), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
  SQLSMALLINT cols = 0;
  EXPECT_EQ(SQLNumResultCols(h, &cols), SQL_SUCCESS);
  EXPECT_EQ(cols, 1000);
  ASSERT_EQ(SQLFetch(h), SQL_SUCCESS) << stmt_diag(h);
  // The first, a middle and the last column stand for the rest.
  for (SQLUSMALLINT c : {SQLUSMALLINT(1), SQLUSMALLINT(500), SQLUSMALLINT(1000)}) {
    SQLINTEGER v = 0;
    EXPECT_EQ(SQLGetData(h, c, SQL_C_LONG, &v, 0, nullptr), SQL_SUCCESS) << stmt_diag(h);
    EXPECT_EQ(v, c);
  }
  SQLINTEGER v = 0;
  SQLLEN ind = 0;
  // One past the last column must give 07009, invalid descriptor index, and leave the cursor
  // usable for the fetch below.
  EXPECT_EQ(SQLGetData(h, 1001, SQL_C_LONG, &v, 0, &ind), SQL_ERROR);
  EXPECT_EQ(first_state(SQL_HANDLE_STMT, h), "07009");
  EXPECT_EQ(SQLFetch(h), SQL_NO_DATA);
  SQLFreeHandle(SQL_HANDLE_STMT, h);
}

// The server ends the session while a cursor still has rows to fetch from
// it: the fetch fails with the connection state, and everything can still
// be freed.
TEST(Statement, ConnectionDroppedMidFetch) {
  // defaultRowFetchSize is a URL setting of the PostgreSQL JDBC driver. Without it the driver
  // reads the whole result at once, and the loss of the connection would not show while fetching.
  const DbTarget pg = pg_database("?defaultRowFetchSize=10");
  if (!pg.available) GTEST_SKIP() << pg.skip_reason;
  // Two connections are needed, since the session that is ended cannot be the one that reports on
  // it.
  Session victim, killer;
  ASSERT_TRUE(victim.open(pg)) << victim.error;
  ASSERT_TRUE(killer.open(pg_database())) << killer.error;
  // Rows come in batches of 10 only inside a transaction.
  ASSERT_EQ(SQLSetConnectAttr(victim.dbc(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
            SQL_SUCCESS);
  SQLHSTMT h = victim.statement();
  // Asks for the process id of the victim's own server session, through the same connection that
  // will later be cut.
  ASSERT_EQ(SQLExecDirect(h, sql_text("SELECT pg_backend_pid()"), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
  ASSERT_EQ(SQLFetch(h), SQL_SUCCESS);
  SQLINTEGER pid = 0;
  ASSERT_EQ(SQLGetData(h, 1, SQL_C_LONG, &pid, 0, nullptr), SQL_SUCCESS);
  // The cursor must be closed before the handle can run the next query.
  SQLFreeStmt(h, SQL_CLOSE);
  // Far more rows than one batch, so the driver has to go back to the server after the first ones.
  ASSERT_EQ(SQLExecDirect(h, sql_text("SELECT g FROM generate_series(1, 100000) g"), SQL_NTS), SQL_SUCCESS)
      << stmt_diag(h);
  ASSERT_EQ(SQLFetch(h), SQL_SUCCESS) << stmt_diag(h);
  killer.run("SELECT pg_terminate_backend(" + std::to_string(pid) + ")");
  SQLRETURN rc;
  // Counts the row fetched above. Rows already in the driver's hands may still arrive after the
  // session has ended.
  int rows = 1;
  while ((rc = SQLFetch(h)) == SQL_SUCCESS && rows < 100000) ++rows;
  EXPECT_EQ(rc, SQL_ERROR) << "after " << rows << " rows";
  // The chain holds the server's reason and the connection state.
  bool connection_state = false;
  // Class 08 holds the connection errors. Any record may carry it, as the server's own reason may
  // come first.
  for (const std::string &rec : diagnostics(SQL_HANDLE_STMT, h)) connection_state |= rec.rfind("08", 0) == 0;
  EXPECT_TRUE(connection_state) << stmt_diag(h);
  // With batches of 10 the failure has to come soon; a larger count would mean that rows were read
  // far ahead.
  EXPECT_LT(rows, 100);
  EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, h), SQL_SUCCESS);
}

// Statements the application left open, and the child a description made,
// go with the connection.
TEST(Statement, DisconnectFreesEveryStatement) {
  // The test calls the driver directly. Through a driver manager, the calls on freed handles
  // further down would be answered by the manager and say nothing about the driver.
  Driver drv;
  using AllocFn = SQLRETURN (*)(SQLSMALLINT, SQLHANDLE, SQLHANDLE *);
  using ConnectFn = SQLRETURN (*)(SQLHDBC, SQLHWND, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT, SQLSMALLINT *,
                                  SQLUSMALLINT);
  using StmtFn = SQLRETURN (*)(SQLHSTMT, SQLCHAR *, SQLINTEGER);
  using ColsFn = SQLRETURN (*)(SQLHSTMT, SQLSMALLINT *);
  using RowCountFn = SQLRETURN (*)(SQLHSTMT, SQLLEN *);
  using HandleFn = SQLRETURN (*)(SQLHANDLE);
  using FreeFn = SQLRETURN (*)(SQLSMALLINT, SQLHANDLE);
  auto alloc = drv.fn<AllocFn>("SQLAllocHandle");
  auto free_handle = drv.fn<FreeFn>("SQLFreeHandle");
  auto connect = drv.fn<ConnectFn>("SQLDriverConnect");
  auto exec = drv.fn<StmtFn>("SQLExecDirect");
  auto prepare = drv.fn<StmtFn>("SQLPrepare");
  auto num_cols = drv.fn<ColsFn>("SQLNumResultCols");
  auto row_count = drv.fn<RowCountFn>("SQLRowCount");
  auto disconnect = drv.fn<HandleFn>("SQLDisconnect");
  SQLHANDLE env = nullptr, dbc = nullptr;
  ASSERT_EQ(alloc(SQL_HANDLE_ENV, nullptr, &env), SQL_SUCCESS);
  ASSERT_EQ(alloc(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
  const std::string cs = h2_database("drop").connection;
  ASSERT_TRUE(SQL_SUCCEEDED(connect(dbc, nullptr, sql_text(cs), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)));
  // Two statements have been executed and keep their cursors open; the third is just prepared.
  std::vector<SQLHANDLE> stmts(3);
  for (auto &h : stmts) ASSERT_EQ(alloc(SQL_HANDLE_STMT, dbc, &h), SQL_SUCCESS);
  EXPECT_EQ(exec(stmts[0], sql_text("SELECT 1"), SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(exec(stmts[1], sql_text("SELECT X FROM SYSTEM_RANGE(1, 10)"), SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(prepare(stmts[2], sql_text("SELECT X FROM SYSTEM_RANGE(1, 10) WHERE X > 2"), SQL_NTS), SQL_SUCCESS);
  SQLSMALLINT cols = 0;
  // Asking for the columns of a statement that has not been executed makes the driver describe it.
  EXPECT_EQ(num_cols(stmts[2], &cols), SQL_SUCCESS);
  EXPECT_EQ(cols, 1);
  // None of the three statements is freed first, which is the point of the test.
  EXPECT_EQ(disconnect(dbc), SQL_SUCCESS);
  SQLLEN n = 0;
  // The handles are used after the disconnect on purpose. The driver must recognise them as no
  // longer valid instead of following the pointers.
  for (auto h : stmts) EXPECT_EQ(row_count(h, &n), SQL_INVALID_HANDLE);
  // Freeing the connection and then the environment succeeds only if nothing is still registered
  // under them.
  EXPECT_EQ(free_handle(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
  EXPECT_EQ(free_handle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
}

}  // namespace

// A prepared query executed again keeps the description of its result, and
// one call into Java sets its parameter, executes it and reads the result's
// column count and types to check against the kept ones: a few calls per
// execution (with the fetches and the close), not the dozen per column a
// description takes or the one per column a check one by one takes. The
// result's metadata is not held then: counting and describing its columns
// answer from the description restored, with no call.
TEST(Statement, PreparedQueryExecutedAgainIsNotDescribedAgain) {
  Session s;
  ASSERT_TRUE(s.open(h2_database("kept"))) << s.error;
  s.run("CREATE TABLE kept_t (id INT PRIMARY KEY, name VARCHAR(20), amount DOUBLE, flag BOOLEAN, "
        "price DECIMAL(12, 2))");
  s.run("INSERT INTO kept_t SELECT X, CONCAT('name-', X), X * 1.5, MOD(X, 2) = 0, X + 0.25 "
        "FROM SYSTEM_RANGE(1, 50)");
  SQLHSTMT h = s.statement();
  ASSERT_EQ(SQLPrepare(h, sql_text("SELECT id, name, amount, flag, price FROM kept_t WHERE id = ?"), SQL_NTS),
            SQL_SUCCESS) << stmt_diag(h);
  SQLINTEGER key = 0, id = 0;
  char name[32], price[32];
  SQLDOUBLE amount = 0;
  SQLCHAR flag = 0;
  SQLLEN ind[5];
  ASSERT_EQ(SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &key, 0, nullptr), SQL_SUCCESS);
  ASSERT_EQ(SQLBindCol(h, 1, SQL_C_LONG, &id, 0, &ind[0]), SQL_SUCCESS);
  ASSERT_EQ(SQLBindCol(h, 2, SQL_C_CHAR, name, sizeof name, &ind[1]), SQL_SUCCESS);
  ASSERT_EQ(SQLBindCol(h, 3, SQL_C_DOUBLE, &amount, 0, &ind[2]), SQL_SUCCESS);
  ASSERT_EQ(SQLBindCol(h, 4, SQL_C_BIT, &flag, 0, &ind[3]), SQL_SUCCESS);
  ASSERT_EQ(SQLBindCol(h, 5, SQL_C_CHAR, price, sizeof price, &ind[4]), SQL_SUCCESS);
  const int executions = 1000;
  JavaCallCounter counter;
  ASSERT_TRUE(counter.installed());
  for (int n = 0; n < executions; ++n) {
    if (n == 1) counter.reset();  // the first execution describes the result
    key = n % 50 + 1;
    ASSERT_EQ(SQLExecute(h), SQL_SUCCESS) << stmt_diag(h);
    // The kept description restored stands for the result on its own.
    SQLSMALLINT cols = 0, type = 0, digits = 0, nullable = 0, name_length = 0;
    SQLULEN size = 0;
    SQLCHAR column[32];
    ASSERT_EQ(SQLNumResultCols(h, &cols), SQL_SUCCESS) << stmt_diag(h);
    ASSERT_EQ(cols, 5);
    ASSERT_EQ(SQLDescribeCol(h, 5, column, sizeof column, &name_length, &type, &size, &digits, &nullable),
              SQL_SUCCESS)
        << stmt_diag(h);
    ASSERT_STREQ(reinterpret_cast<char *>(column), "PRICE");
    ASSERT_EQ(type, SQL_DECIMAL);
    ASSERT_EQ(size, 12u);
    ASSERT_EQ(digits, 2);
    SQLLEN octets = 0;
    ASSERT_EQ(SQLColAttribute(h, 2, SQL_DESC_OCTET_LENGTH, nullptr, 0, nullptr, &octets), SQL_SUCCESS);
    ASSERT_GE(octets, 20);
    ASSERT_EQ(SQLFetch(h), SQL_SUCCESS) << stmt_diag(h);
    ASSERT_EQ(id, key);
    ASSERT_STREQ(name, ("name-" + std::to_string(key)).c_str());
    ASSERT_DOUBLE_EQ(amount, key * 1.5);
    ASSERT_EQ(flag, key % 2 == 0 ? 1 : 0);
    ASSERT_STREQ(price, (std::to_string(key) + ".25").c_str());
    ASSERT_EQ(SQLFreeStmt(h, SQL_CLOSE), SQL_SUCCESS) << stmt_diag(h);
  }
  const double per_execution = static_cast<double>(counter.calls()) / (executions - 1);
  std::cout << per_execution << " calls into Java per execution\n";
  // Describing five columns alone takes more than 60 calls; checking their
  // types one by one, more than 5. An execution that checks its result's
  // shape and reads its first rows makes one, the close (which also learns
  // that the statement holds no warnings) one; the fetch none.
  EXPECT_LE(per_execution, 2.0);
  SQLFreeHandle(SQL_HANDLE_STMT, h);
}

// The rows of a re-executed prepared query, whose first rows the execution
// reads ahead: every row of each result comes once, in order, whatever the
// count (none, one, the first block, past it), through SQLFetch and
// SQLGetData, after SQLDescribeCol, and when a result is closed before its
// end or left for SQLMoreResults.
TEST(Statement, PreparedQueryReExecutedGivesEveryRowOnce) {
  Session s;
  ASSERT_TRUE(s.open(h2_database("rereads"))) << s.error;
  s.run("CREATE TABLE rereads_t (id INT PRIMARY KEY, name VARCHAR(20))");
  s.run("INSERT INTO rereads_t SELECT X, CONCAT('n', X) FROM SYSTEM_RANGE(1, 40)");
  SQLHSTMT h = s.statement();
  ASSERT_EQ(SQLPrepare(h, sql_text("SELECT id, name FROM rereads_t WHERE id <= ? ORDER BY id"), SQL_NTS),
            SQL_SUCCESS) << stmt_diag(h);
  SQLINTEGER key = 0;
  ASSERT_EQ(SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &key, 0, nullptr), SQL_SUCCESS);
  struct Case {
    SQLINTEGER rows;
    int read;        // rows fetched before the close (-1: all, then SQL_NO_DATA)
    bool describe;   // SQLDescribeCol before the first fetch
    bool more;       // SQLMoreResults instead of SQLFreeStmt
  };
  const Case cases[] = {{3, -1, false, false}, {0, -1, false, false}, {1, -1, true, false}, {2, -1, false, false},
                        {3, -1, false, false}, {5, 1, false, false},  {40, -1, true, false}, {2, 0, false, true},
                        {4, -1, false, true},  {1, -1, false, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "rows " << c.rows << " read " << c.read);
    key = c.rows;
    ASSERT_EQ(SQLExecute(h), SQL_SUCCESS) << stmt_diag(h);
    if (c.describe) {
      SQLCHAR name[32];
      SQLSMALLINT len = 0, type = 0, digits = 0, nullable = 0;
      SQLULEN size = 0;
      ASSERT_EQ(SQLDescribeCol(h, 2, name, sizeof name, &len, &type, &size, &digits, &nullable), SQL_SUCCESS);
      EXPECT_STRCASEEQ(reinterpret_cast<char *>(name), "NAME");
    }
    const int want = c.read < 0 ? c.rows : c.read;
    for (int n = 1; n <= want; ++n) {
      ASSERT_EQ(SQLFetch(h), SQL_SUCCESS) << stmt_diag(h);
      SQLINTEGER id = 0;
      char name[32];
      SQLLEN ind = 0;
      ASSERT_EQ(SQLGetData(h, 1, SQL_C_LONG, &id, 0, &ind), SQL_SUCCESS) << stmt_diag(h);
      ASSERT_EQ(SQLGetData(h, 2, SQL_C_CHAR, name, sizeof name, &ind), SQL_SUCCESS) << stmt_diag(h);
      EXPECT_EQ(id, n);
      EXPECT_STREQ(name, ("n" + std::to_string(n)).c_str());
    }
    if (c.read < 0) EXPECT_EQ(SQLFetch(h), SQL_NO_DATA) << stmt_diag(h);
    if (c.more) EXPECT_EQ(SQLMoreResults(h), SQL_NO_DATA) << stmt_diag(h);
    else ASSERT_EQ(SQLFreeStmt(h, SQL_CLOSE), SQL_SUCCESS) << stmt_diag(h);
  }
  SQLFreeHandle(SQL_HANDLE_STMT, h);
}

// A prepared statement whose result changes shape between executions (its
// table altered under it, or a new text prepared) is described anew.
TEST(Statement, PreparedResultOfAnotherShapeIsDescribedAgain) {
  Session s;
  ASSERT_TRUE(s.open(h2_database("reshape"))) << s.error;
  s.run("CREATE TABLE reshape_t (a INT, b INT)");
  s.run("INSERT INTO reshape_t VALUES (1, 2)");
  SQLHSTMT h = s.statement();
  // The star is what lets an altered table change the shape of a result whose text stays the same.
  ASSERT_EQ(SQLPrepare(h, sql_text("SELECT * FROM reshape_t"), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
  struct Case {
    const char *name;
    const char *change;  // run before the execution; "" for none
    const char *prepare;  // prepared before the execution; "" for none
    SQLSMALLINT columns;
    SQLSMALLINT last_type;  // SQL type of the last column
    const char *last_name;
    const char *last_value;  // as text
  };
  // Each case starts from the state the one before left, so their order matters. The type change
  // keeps three columns and the text 1.5, so neither the count nor the value gives it away, only
  // the type. The last case executes the second text again without preparing it.
  const Case cases[] = {
      {"first execution", "", "", 2, SQL_INTEGER, "B", "2"},
      {"same shape", "UPDATE reshape_t SET b = 3", "", 2, SQL_INTEGER, "B", "3"},
      {"column added", "ALTER TABLE reshape_t ADD COLUMN c VARCHAR(10) DEFAULT '1.5'", "", 3, SQL_VARCHAR, "C", "1.5"},
      {"column type changed", "ALTER TABLE reshape_t ALTER COLUMN c DOUBLE", "", 3, SQL_DOUBLE, "C", "1.5"},
      {"another text", "", "SELECT a, 'text' AS t FROM reshape_t", 2, SQL_VARCHAR, "T", "text"},
      {"that text again", "", "", 2, SQL_VARCHAR, "T", "text"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Runs while h has no open cursor, since the previous turn closed it.
    if (*c.change) s.run(c.change);
    if (*c.prepare) ASSERT_EQ(SQLPrepare(h, sql_text(c.prepare), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
    ASSERT_EQ(SQLExecute(h), SQL_SUCCESS) << stmt_diag(h);
    SQLSMALLINT columns = 0;
    // The count also serves as the number of the last column in the calls below, the column in
    // which the shapes differ.
    ASSERT_EQ(SQLNumResultCols(h, &columns), SQL_SUCCESS) << stmt_diag(h);
    EXPECT_EQ(columns, c.columns);
    SQLCHAR name[64];
    SQLSMALLINT name_len = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    ASSERT_EQ(SQLDescribeCol(h, static_cast<SQLUSMALLINT>(columns), name, sizeof name, &name_len, &type, &size,
                             &digits, &nullable), SQL_SUCCESS) << stmt_diag(h);
    // The case of the letters is left open, as the database folds unquoted names.
    EXPECT_STRCASEEQ(reinterpret_cast<char *>(name), c.last_name);
    EXPECT_EQ(type, c.last_type);
    ASSERT_EQ(SQLFetch(h), SQL_SUCCESS) << stmt_diag(h);
    char value[32];
    SQLLEN ind = 0;
    ASSERT_EQ(SQLGetData(h, static_cast<SQLUSMALLINT>(columns), SQL_C_CHAR, value, sizeof value, &ind),
              SQL_SUCCESS) << stmt_diag(h);
    EXPECT_STREQ(value, c.last_value);
    // The table can be altered in the next turn, and h executed again, because this closes the
    // cursor.
    ASSERT_EQ(SQLFreeStmt(h, SQL_CLOSE), SQL_SUCCESS) << stmt_diag(h);
  }
  SQLFreeHandle(SQL_HANDLE_STMT, h);
}

// The question whether a parameter array may run as one JDBC batch is asked
// once per prepared statement: later array executions make fewer calls
// into Java than the first.
TEST(Statement, BatchDecisionIsAskedOncePerPrepare) {
  Session s;
  ASSERT_TRUE(s.open(h2_database("batchonce"))) << s.error;
  s.run("CREATE TABLE batchonce_t (id INT)");
  SQLHSTMT h = s.statement();
  SQLINTEGER ids[10];
  ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_PARAMSET_SIZE, ulen(10), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLPrepare(h, sql_text("INSERT INTO batchonce_t VALUES (?)"), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
  // Bound once; the loop refills the array at the same address.
  ASSERT_EQ(SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, ids, 0, nullptr), SQL_SUCCESS);
  JavaCallCounter counter;
  ASSERT_TRUE(counter.installed());
  std::vector<unsigned long> calls;
  for (int n = 0; n < 4; ++n) {
    // Gives 0 to 9, then 10 to 19, up to 39, so every execution sends different rows.
    for (int r = 0; r < 10; ++r) ids[r] = n * 10 + r;
    counter.reset();
    ASSERT_EQ(SQLExecute(h), SQL_SUCCESS) << stmt_diag(h);
    // Taken right after the execution, so the calls of SQLRowCount below are not included.
    calls.push_back(counter.calls());
    SQLLEN count = 0;
    ASSERT_EQ(SQLRowCount(h, &count), SQL_SUCCESS);
    // The row count is the total over the array, not that of its last row.
    EXPECT_EQ(count, 10);
  }
  std::cout << "calls into Java per array execution: " << calls[0] << ", then " << calls[1] << "\n";
  for (size_t n = 1; n < calls.size(); ++n) {
    // All later executions must cost the same as the second, so the saving is steady and does not
    // wear off.
    EXPECT_EQ(calls[n], calls[1]);
    // The 2 is added on the left because the counts are unsigned and a subtraction from a small
    // calls[0] would wrap around.
    EXPECT_LE(calls[n] + 2, calls[0]);  // the statement's and the connection's metadata
  }
  SQLFreeHandle(SQL_HANDLE_STMT, h);
}
