// Bound columns at the edges of their conversions, on both databases: the
// common pairs are copied straight from the value cache and everything
// else takes the general conversion, so each case sits on one side of
// that line; and a statement's next result of as many columns, read with
// the kept row reader, gets its own values.
#include "odbc/support/session.h"

#include <cstring>
#include <string>

using namespace stvn_test;

namespace {

class FetchBoundEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { write_ini_files({}); }
};
const auto *g_env = ::testing::AddGlobalTestEnvironment(new FetchBoundEnvironment);

struct BoundCase {
  const char *expr;       // the selected value
  SQLSMALLINT c_type;
  SQLLEN room;            // buffer length given to SQLBindCol
  SQLULEN max_length;     // SQL_ATTR_MAX_LENGTH, 0 for none
  SQLRETURN rc;
  const char *state;      // the first record's state, "" for none
  SQLLEN length;          // what the indicator and the octet-length pointer read
  const char *value;      // the value as text ("" when not checked)
};

std::string shown(SQLSMALLINT c_type, const unsigned char *b) {
  switch (c_type) {
    case SQL_C_SLONG: { SQLINTEGER v; memcpy(&v, b, sizeof v); return std::to_string(v); }
    case SQL_C_DOUBLE: { double v; memcpy(&v, b, sizeof v); return std::to_string(v); }
    case SQL_C_BIT: return std::to_string(b[0]);
    case SQL_C_TYPE_TIMESTAMP: {
      SQL_TIMESTAMP_STRUCT t;
      memcpy(&t, b, sizeof t);
      char s[64];
      snprintf(s, sizeof s, "%04d-%02u-%02u %02u:%02u:%02u.%09u", t.year, t.month, t.day, t.hour, t.minute,
               t.second, static_cast<unsigned>(t.fraction));
      return s;
    }
    default: return reinterpret_cast<const char *>(b);
  }
}

TEST(FetchBound, EachValueTakesTheRulesOfItsConversion) {
  const BoundCase cases[] = {
      {"CAST(-7 AS INTEGER)", SQL_C_SLONG, 0, 0, SQL_SUCCESS, "", 4, "-7"},
      {"CAST(2.5 AS DOUBLE PRECISION)", SQL_C_DOUBLE, 0, 0, SQL_SUCCESS, "", 8, "2.500000"},
      {"TIMESTAMP '2001-02-03 04:05:06.000007'", SQL_C_TYPE_TIMESTAMP, 0, 0, SQL_SUCCESS, "", 16,
       "2001-02-03 04:05:06.000007000"},
      {"CAST(1 AS SMALLINT)", SQL_C_BIT, 0, 0, SQL_SUCCESS, "", 1, "1"},
      {"TRUE", SQL_C_BIT, 0, 0, SQL_SUCCESS, "", 1, "1"},
      {"CAST(2 AS SMALLINT)", SQL_C_BIT, 0, 0, SQL_ERROR, "22003", 0, ""},
      {"CAST(NULL AS INTEGER)", SQL_C_SLONG, 0, 0, SQL_SUCCESS, "", SQL_NULL_DATA, ""},
      {"CAST('abcd' AS VARCHAR(10))", SQL_C_CHAR, 5, 0, SQL_SUCCESS, "", 4, "abcd"},
      {"CAST('' AS VARCHAR(10))", SQL_C_CHAR, 1, 0, SQL_SUCCESS, "", 0, ""},
      {"CAST('abcde' AS VARCHAR(10))", SQL_C_CHAR, 5, 0, SQL_SUCCESS_WITH_INFO, "01004", 5, "abcd"},
      {"CAST('ab\xc3\xa9' AS VARCHAR(10))", SQL_C_CHAR, 4, 0, SQL_SUCCESS_WITH_INFO, "01004", 4, "ab"},
      {"CAST('abcdef' AS VARCHAR(10))", SQL_C_CHAR, 10, 3, SQL_SUCCESS, "", 3, "abc"},
      {"CAST(-7 AS INTEGER)", SQL_C_CHAR, 8, 0, SQL_SUCCESS, "", 2, "-7"},
      {"CAST('12' AS VARCHAR(10))", SQL_C_SLONG, 0, 0, SQL_SUCCESS, "", 4, "12"},
      {"CAST('x' AS VARCHAR(10))", SQL_C_SLONG, 0, 0, SQL_ERROR, "22018", 0, ""},
      {"CAST(3e9 AS DOUBLE PRECISION)", SQL_C_SLONG, 0, 0, SQL_ERROR, "22003", 0, ""},
      {"CAST(7 AS INTEGER)", SQL_C_DOUBLE, 0, 0, SQL_SUCCESS, "", 8, "7.000000"},
  };
  for (const DbTarget &t : all_databases("boundedges")) {
    SCOPED_TRACE(t.name);
    Session s;
    ASSERT_TRUE(s.open(t)) << s.error;
    for (const BoundCase &c : cases) {
      SCOPED_TRACE(c.expr + std::string(" as C type ") + std::to_string(c.c_type));
      SQLHSTMT h = s.statement();
      if (c.max_length)
        ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_MAX_LENGTH, reinterpret_cast<SQLPOINTER>(c.max_length), 0),
                  SQL_SUCCESS);
      alignas(8) unsigned char buf[32];
      memset(buf, 0, sizeof buf);
      SQLLEN ind = -99, octet = -99;
      ASSERT_EQ(SQLBindCol(h, 1, c.c_type, buf, c.room, &ind), SQL_SUCCESS);
      // The octet-length pointer apart from the indicator: both are written.
      SQLHDESC ard = nullptr;
      ASSERT_EQ(SQLGetStmtAttr(h, SQL_ATTR_APP_ROW_DESC, &ard, 0, nullptr), SQL_SUCCESS);
      ASSERT_EQ(SQLSetDescField(ard, 1, SQL_DESC_OCTET_LENGTH_PTR, &octet, 0), SQL_SUCCESS);
      ASSERT_EQ(SQLExecDirect(h, sql_text("SELECT " + std::string(c.expr)), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
      const SQLRETURN rc = SQLFetch(h);
      EXPECT_EQ(rc, c.rc) << stmt_diag(h);
      EXPECT_EQ(rc == SQL_SUCCESS ? std::string() : first_state(SQL_HANDLE_STMT, h), c.state);
      if (c.rc != SQL_ERROR) {
        EXPECT_EQ(ind, c.length);
        EXPECT_EQ(octet, c.length == SQL_NULL_DATA ? -99 : c.length) << "NULL leaves the octet length alone";
        if (*c.value) EXPECT_EQ(shown(c.c_type, buf), c.value);
      }
      SQLFreeHandle(SQL_HANDLE_STMT, h);
    }
  }
}

// One statement runs results of three columns one after the other, with
// other types in other places, an error between them and a cursor closed
// with rows left: every result reads its own values.
TEST(FetchBound, TheNextResultOfAsManyColumnsReadsItsOwnValues) {
  for (const DbTarget &t : all_databases("keptreader")) {
    SCOPED_TRACE(t.name);
    Session s;
    ASSERT_TRUE(s.open(t)) << s.error;
    s.run(t.create_table + "kept_rows (id INT, name VARCHAR(20), amount DOUBLE PRECISION)");
    s.run("INSERT INTO kept_rows VALUES (1, 'one', 1.5)");
    s.run("INSERT INTO kept_rows VALUES (2, 'two', 2.5)");
    SQLHSTMT h = s.statement();
    auto row = [&](const std::string &sql) {
      std::string out;
      if (!SQL_SUCCEEDED(SQLExecDirect(h, sql_text(sql), SQL_NTS))) return "exec: " + stmt_diag(h);
      const SQLRETURN rc = SQLFetch(h);
      if (rc != SQL_SUCCESS) return "fetch " + std::to_string(rc) + ": " + stmt_diag(h);
      for (SQLUSMALLINT i = 1; i <= 3; ++i) {
        char v[32] = "";
        SQLLEN ind = 0;
        if (SQLGetData(h, i, SQL_C_CHAR, v, sizeof v, &ind) != SQL_SUCCESS) return "getdata: " + stmt_diag(h);
        out += (i > 1 ? "|" : "") + std::string(ind == SQL_NULL_DATA ? "~" : v);
      }
      SQLCloseCursor(h);  // the second row, read ahead, is left behind
      return out;
    };
    EXPECT_EQ(row("SELECT id, name, amount FROM kept_rows ORDER BY id"), "1|one|1.5");
    EXPECT_EQ(row("SELECT name, amount, id FROM kept_rows ORDER BY id DESC"), "two|2.5|2");
    EXPECT_NE(SQLExecDirect(h, sql_text("SELECT no_such_column, 1, 2 FROM kept_rows"), SQL_NTS), SQL_SUCCESS);
    EXPECT_EQ(row("SELECT amount, CAST(NULL AS INTEGER), name FROM kept_rows ORDER BY id"), "1.5|~|one");
    EXPECT_EQ(row("SELECT id, name, amount FROM kept_rows WHERE id = 2"), "2|two|2.5");
    SQLFreeHandle(SQL_HANDLE_STMT, h);
  }
}

}  // namespace
