// SQL text reaches the database as the application wrote it: blanks, tabs
// and newlines stay where they are, and quoted texts in the database's own
// forms (PostgreSQL's $tag$...$tag$, H2's $$...$$, both of which read $$ as
// a string) hide their markers.
#include "odbc/support/rows.h"
#include "odbc/support/session.h"

#include <string>

using namespace stvn_test;

namespace {

class SqlTextEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { write_ini_files({}); }
};
const auto *g_env = ::testing::AddGlobalTestEnvironment(new SqlTextEnvironment);

std::vector<TextRow> query(SQLHSTMT h, const std::string &sql) {
  EXPECT_ODBC_OK(SQLExecDirect(h, sql_text(sql), SQL_NTS), SQL_HANDLE_STMT, h);
  std::vector<TextRow> rows = fetch_all(h);
  SQLFreeStmt(h, SQL_CLOSE);
  return rows;
}

TEST(SqlText, DollarQuotedTextKeepsItsNewlines) {
  for (const DbTarget &t : all_databases("sqltext")) {
    SCOPED_TRACE(t.name);
    Session s;
    ASSERT_TRUE(s.open(t)) << s.error;
    SQLHSTMT h = s.statement();
    EXPECT_EQ(column_of(query(h, "SELECT $$a\nb$$"), 1), std::vector<std::string>{"a\nb"});
    // a tab and a newline in a plain literal, and between the words
    EXPECT_EQ(column_of(query(h, "SELECT\n\t'x\ty\nz'\r\n"), 1), std::vector<std::string>{"x\ty\nz"});
    // a quote inside the dollar-quoted text does not open a literal
    EXPECT_EQ(column_of(query(h, "SELECT $$it's\n$$, 'b'"), 1), std::vector<std::string>{"it's\n"});

    // SQLNativeSql answers the text as written
    const std::string in = "SELECT\t$$why?\n$$ -- done?\n FROM x";
    char out[128] = {};
    SQLINTEGER len = 0;
    EXPECT_ODBC_OK(SQLNativeSql(s.dbc(), sql_text(in), SQL_NTS, reinterpret_cast<SQLCHAR *>(out), sizeof out, &len),
                   SQL_HANDLE_DBC, s.dbc());
    EXPECT_EQ(std::string(out, len > 0 ? len : 0), in);
  }
}

// A marker inside a dollar-quoted text is not a parameter: the statement
// runs with none bound, and a real marker beside it takes its parameter.
TEST(SqlText, MarkerInsideDollarQuotesIsNoParameter) {
  for (const DbTarget &t : all_databases("sqltext")) {
    SCOPED_TRACE(t.name);
    Session s;
    ASSERT_TRUE(s.open(t)) << s.error;
    SQLHSTMT h = s.statement();
    EXPECT_EQ(column_of(query(h, "SELECT $$why?$$"), 1), std::vector<std::string>{"why?"});

    EXPECT_ODBC_OK(SQLPrepare(h, sql_text("SELECT $$why?$$ || CAST(? AS VARCHAR(10))"), SQL_NTS), SQL_HANDLE_STMT, h);
    SQLSMALLINT params = -1;
    EXPECT_ODBC_OK(SQLNumParams(h, &params), SQL_HANDLE_STMT, h);
    EXPECT_EQ(params, 1);
    char value[] = " yes";
    SQLLEN ind = SQL_NTS;
    EXPECT_ODBC_OK(SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, value, 0, &ind),
                   SQL_HANDLE_STMT, h);
    EXPECT_ODBC_OK(SQLExecute(h), SQL_HANDLE_STMT, h);
    EXPECT_EQ(column_of(fetch_all(h), 1), std::vector<std::string>{"why? yes"});
    SQLFreeStmt(h, SQL_CLOSE);
    SQLFreeStmt(h, SQL_RESET_PARAMS);
  }
}

// A function body between dollar quotes is stored as written: its newlines,
// its tab, and a line comment that must end at its line.
TEST(SqlText, FunctionBodyIsStoredAsWritten) {
  DbTarget t = pg_database();
  if (!t.available) GTEST_SKIP() << t.skip_reason;
  Session s;
  ASSERT_TRUE(s.open(t)) << s.error;
  SQLHSTMT h = s.statement();
  const std::string body = "\nBEGIN\n\tRETURN 'why?' -- {fn UCASE(x)}\n  || '!';\nEND\n";
  s.run("CREATE FUNCTION pg_temp.stvn_body() RETURNS text AS $fn$" + body + "$fn$ LANGUAGE plpgsql");
  EXPECT_EQ(column_of(query(h, "SELECT prosrc FROM pg_proc WHERE proname = 'stvn_body' AND pronamespace = "
                               "pg_my_temp_schema()"),
                      1),
            std::vector<std::string>{body});
  EXPECT_EQ(column_of(query(h, "SELECT pg_temp.stvn_body()"), 1), std::vector<std::string>{"why?!"});
}

// MariaDB reads a backslash in a string as an escape, `...` as an
// identifier and # as a comment: markers inside them are no parameters.
TEST(SqlText, MariaDbQuotesHideMarkers) {
  DbTarget t = mariadb_database();
  if (!t.available) GTEST_SKIP() << t.skip_reason;
  Session s;
  ASSERT_TRUE(s.open(t)) << s.error;
  SQLHSTMT h = s.statement();
  EXPECT_EQ(query(h, "SELECT 'it\\'s ?', 2 AS `why?` # no marker?\n"), (std::vector<TextRow>{{"it's ?", "2"}}));

  // one marker counted, so the one parameter bound is all the execution needs
  EXPECT_ODBC_OK(SQLPrepare(h, sql_text("SELECT CONCAT('\\'?', ?) -- ?\n"), SQL_NTS), SQL_HANDLE_STMT, h);
  char value[] = "x";
  SQLLEN ind = SQL_NTS;
  EXPECT_ODBC_OK(SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, value, 0, &ind),
                 SQL_HANDLE_STMT, h);
  EXPECT_ODBC_OK(SQLExecute(h), SQL_HANDLE_STMT, h);
  EXPECT_EQ(column_of(fetch_all(h), 1), std::vector<std::string>{"'?x"});
}

}  // namespace
