// Text parameters of a text SQL type (what pyodbc binds for a str, what
// Perl DBI binds by default) on PostgreSQL: the server reads them as the
// type the statement gives the parameter, so they reach integer, numeric,
// date, time, timestamp, boolean, uuid and jsonb columns, while the usual
// text uses (a bare marker, =, LIKE, ||, length) stay text. Each case runs
// through the parameter writer (a bound value) and one value at a time
// (data at execution), narrow and wide.
#include "odbc/support/session.h"

#include <string>
#include <vector>

using namespace stvn_test;

namespace {

class UntypedTextEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { write_ini_files({}); }
};
const auto *g_env = ::testing::AddGlobalTestEnvironment(new UntypedTextEnvironment);

enum class Way { Bound, Bound_wide, At_execution, At_execution_wide };
const char *name_of(Way w) {
  switch (w) {
    case Way::Bound: return "bound SQL_C_CHAR/SQL_VARCHAR";
    case Way::Bound_wide: return "bound SQL_C_WCHAR/SQL_WVARCHAR";
    case Way::At_execution: return "data at execution SQL_C_CHAR/SQL_LONGVARCHAR";
    default: return "data at execution SQL_C_WCHAR/SQL_WLONGVARCHAR";
  }
}

// Runs `sql` with `value` as its one parameter the way `w` says; the first
// column of the first row as text ("" for no result), or "!" and the
// diagnostics.
std::string run_with_text(Session &s, const std::string &sql, const std::string &value, Way w) {
  SQLHSTMT h = s.statement();
  const bool wide = w == Way::Bound_wide || w == Way::At_execution_wide;
  const bool at_exec = w == Way::At_execution || w == Way::At_execution_wide;
  const std::u16string wvalue = utf16(value);
  const SQLSMALLINT c_type = wide ? SQL_C_WCHAR : SQL_C_CHAR;
  const SQLSMALLINT sql_type =
      at_exec ? (wide ? SQL_WLONGVARCHAR : SQL_LONGVARCHAR) : (wide ? SQL_WVARCHAR : SQL_VARCHAR);
  const void *data = wide ? static_cast<const void *>(wvalue.data()) : value.data();
  const SQLLEN bytes = wide ? static_cast<SQLLEN>(wvalue.size() * 2) : static_cast<SQLLEN>(value.size());
  SQLLEN ind = at_exec ? SQL_LEN_DATA_AT_EXEC(bytes) : bytes;
  if (!SQL_SUCCEEDED(SQLBindParameter(h, 1, SQL_PARAM_INPUT, c_type, sql_type, 100, 0,
                                      at_exec ? reinterpret_cast<SQLPOINTER>(1) : const_cast<void *>(data), bytes,
                                      &ind)))
    return "!bind " + stmt_diag(h);
  SQLRETURN rc = SQLExecDirect(h, sql_text(sql), SQL_NTS);
  if (at_exec && rc == SQL_NEED_DATA) {
    SQLPOINTER token = nullptr;
    rc = SQLParamData(h, &token);
    if (rc == SQL_NEED_DATA) {
      if (!SQL_SUCCEEDED(SQLPutData(h, const_cast<void *>(data), bytes))) return "!put " + stmt_diag(h);
      rc = SQLParamData(h, &token);
    }
  }
  if (!SQL_SUCCEEDED(rc)) return "!" + stmt_diag(h);
  SQLSMALLINT cols = 0;
  SQLNumResultCols(h, &cols);
  if (cols == 0) return "";
  if (SQLFetch(h) != SQL_SUCCESS) return "!fetch " + stmt_diag(h);
  char buf[256] = "";
  SQLLEN got = 0;
  if (!SQL_SUCCEEDED(SQLGetData(h, 1, SQL_C_CHAR, buf, sizeof buf, &got))) return "!get " + stmt_diag(h);
  return got == SQL_NULL_DATA ? "NULL" : std::string(buf);
}

TEST(UntypedText, TextReachesColumnsOfOtherTypesOnPostgreSql) {
  DbTarget t = pg_database();
  if (!t.available) GTEST_SKIP() << t.skip_reason;
  Session s;
  ASSERT_TRUE(s.open(t)) << s.error;
  struct Case {
    const char *type;
    std::string value;
    std::string stored;  // the column's value as PostgreSQL's text
  };
  const std::vector<Case> cases = {
      {"integer", "42", "42"},
      {"bigint", "9000000000", "9000000000"},
      {"smallint", "-7", "-7"},
      {"numeric(10,2)", "1.25", "1.25"},
      {"double precision", "2.5", "2.5"},
      {"money", "12.34", "$12.34"},
      {"timestamp", "2024-02-29 12:34:56.123456", "2024-02-29 12:34:56.123456"},
      {"date", "2024-02-29", "2024-02-29"},
      {"time", "23:59:58.5", "23:59:58.5"},
      {"boolean", "true", "true"},
      {"uuid", "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11", "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"},
      {"jsonb", "{\"k\": \"Gr\xc3\xbc\xc3\x9f" "e\"}", "{\"k\": \"Gr\xc3\xbc\xc3\x9f" "e\"}"},
      {"varchar(20)", "Gr\xc3\xbc\xc3\x9f" "e \xf0\x9f\x98\x80", "Gr\xc3\xbc\xc3\x9f" "e \xf0\x9f\x98\x80"},
      {"text", "plain", "plain"},
  };
  s.run("SET lc_monetary = 'C'");
  for (Way w : {Way::Bound, Way::Bound_wide, Way::At_execution, Way::At_execution_wide}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.type) + ", " + name_of(w));
      s.run("DROP TABLE IF EXISTS untyped_t");
      s.run(t.create_table + "untyped_t (v " + c.type + ")");
      ASSERT_EQ(run_with_text(s, "INSERT INTO untyped_t VALUES (?)", c.value, w), "");
      EXPECT_EQ(run_with_text(s, "SELECT v::text FROM untyped_t WHERE v = ?", c.value, w), c.stored);
    }
  }
}

// A NULL bound as text (DBD::ODBC binds undef as SQL_VARCHAR where the
// parameter's description gives it no better type) reaches columns of
// other types as a NULL of the column's type, through the parameter writer
// and, beside a value sent at execution, one value at a time.
TEST(UntypedText, TextNullReachesColumnsOfOtherTypesOnPostgreSql) {
  DbTarget t = pg_database();
  if (!t.available) GTEST_SKIP() << t.skip_reason;
  Session s;
  ASSERT_TRUE(s.open(t)) << s.error;
  for (const char *type : {"integer", "numeric(10,2)", "date", "timestamp", "boolean", "uuid", "jsonb"}) {
    for (SQLSMALLINT sql_type : {SQL_VARCHAR, SQL_WVARCHAR, SQL_LONGVARCHAR}) {
      for (bool beside_data_at_execution : {false, true}) {
        SCOPED_TRACE(std::string(type) + ", SQL type " + std::to_string(sql_type) +
                     (beside_data_at_execution ? ", beside data at execution" : ""));
        s.run("DROP TABLE IF EXISTS untyped_null");
        s.run(t.create_table + "untyped_null (v " + type + ", note text)");
        SQLHSTMT h = s.statement();
        SQLLEN null_ind = SQL_NULL_DATA, note_ind = SQL_LEN_DATA_AT_EXEC(1);
        ASSERT_TRUE(SQL_SUCCEEDED(
            SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_CHAR, sql_type, 0, 0, nullptr, 0, &null_ind)));
        std::string sql = "INSERT INTO untyped_null (v) VALUES (?)";
        if (beside_data_at_execution) {
          sql = "INSERT INTO untyped_null (v, note) VALUES (?, ?)";
          ASSERT_TRUE(SQL_SUCCEEDED(SQLBindParameter(h, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, 10, 0,
                                                     reinterpret_cast<SQLPOINTER>(2), 0, &note_ind)));
        }
        SQLRETURN rc = SQLExecDirect(h, sql_text(sql), SQL_NTS);
        if (rc == SQL_NEED_DATA) {
          SQLPOINTER token = nullptr;
          ASSERT_EQ(SQLParamData(h, &token), SQL_NEED_DATA) << stmt_diag(h);
          ASSERT_TRUE(SQL_SUCCEEDED(SQLPutData(h, const_cast<char *>("x"), 1))) << stmt_diag(h);
          rc = SQLParamData(h, &token);
        }
        ASSERT_TRUE(SQL_SUCCEEDED(rc)) << stmt_diag(h);
        EXPECT_EQ(run_with_text(s, "SELECT count(*) FROM untyped_null WHERE v IS NULL AND note IS " +
                                       std::string(beside_data_at_execution ? "NOT NULL" : "NULL") + " AND ? = 'y'",
                                "y", Way::Bound),
                  "1");
      }
    }
  }
}

TEST(UntypedText, TextUsesStayTextOnPostgreSql) {
  DbTarget t = pg_database();
  if (!t.available) GTEST_SKIP() << t.skip_reason;
  Session s;
  ASSERT_TRUE(s.open(t)) << s.error;
  s.run(t.create_table + "untyped_names (name varchar(20), note text)");
  s.run("INSERT INTO untyped_names VALUES ('abc', 'x'), ('Gr\xc3\xbc\xc3\x9f" "e', 'y')");
  struct Case {
    const char *sql;
    std::string value;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"SELECT ?", "007", "007"},
      {"SELECT length(?)", "Gr\xc3\xbc\xc3\x9f" "e", "5"},
      {"SELECT upper(?)", "abc", "ABC"},
      {"SELECT 'a' || ?", "b", "ab"},
      {"SELECT ? || 'a'", "b", "ba"},
      {"SELECT coalesce(?, 'z')", "b", "b"},
      {"SELECT substr(?, 2)", "abcd", "bcd"},
      {"SELECT count(*) FROM untyped_names WHERE name = ?", "Gr\xc3\xbc\xc3\x9f" "e", "1"},
      {"SELECT count(*) FROM untyped_names WHERE name LIKE ?", "a%", "1"},
      {"SELECT count(*) FROM untyped_names WHERE note = ?", "y", "1"},
      {"SELECT name FROM untyped_names WHERE name || note = ?", "abcx", "abc"},
      {"SELECT CASE WHEN ? = 'x' THEN 1 ELSE 0 END", "x", "1"},
      {"SELECT ?::int + 1", "41", "42"},
  };
  for (Way w : {Way::Bound, Way::Bound_wide, Way::At_execution, Way::At_execution_wide})
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.sql) + ", " + name_of(w));
      EXPECT_EQ(run_with_text(s, c.sql, c.value, w), c.want);
    }
}

}  // namespace
