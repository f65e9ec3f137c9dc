// The parameter writer (a row's values converted and set in one call into
// Java) against setting one value at a time, the same cases through both:
// a row with a value sent at execution time is set one value at a time, so
// each case runs once with its extra parameter bound and once with it sent
// by SQLPutData, and both must store the same and report the same.
#include "odbc/support/session.h"

#include <cstring>
#include <string>
#include <vector>

using namespace stvn_test;

namespace {

class ParameterPathsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { write_ini_files({}); }
};
const auto *g_env = ::testing::AddGlobalTestEnvironment(new ParameterPathsEnvironment);

struct Result {
  SQLRETURN rc;
  std::string state;
  std::string stored;  // the column read back as text; "NULL"; "" when nothing was stored
  bool operator==(const Result &) const = default;
};

std::ostream &operator<<(std::ostream &o, const Result &r) {
  return o << "rc " << r.rc << " state '" << r.state << "' stored '" << r.stored << "'";
}

TEST(ParameterPaths, TheWriterStoresAndReportsWhatOneValueAtATimeDoes) {
  SQL_TIMESTAMP_STRUCT ts{2021, 3, 14, 2, 30, 0, 125000000};
  SQL_DATE_STRUCT date{2006, 3, 15};
  SQLINTEGER i32 = -42;
  SQLBIGINT i64 = 4000000000000LL;
  double dbl = 2.5;
  unsigned char bit = 1, bits2 = 2;
  const unsigned char bytes[] = {0x00, 0xFF, 0x10};
  struct Case {
    const char *name;
    const char *column;  // its SQL type
    SQLSMALLINT c_type, sql_type;
    SQLULEN size;
    SQLSMALLINT digits;
    const void *value;   // null: a NUL-terminated text in `text`
    SQLLEN length;       // the indicator: SQL_NTS, SQL_NULL_DATA or a byte count
    const char *text;
  };
  const Case cases[] = {
      {"an integer", "INTEGER", SQL_C_SLONG, SQL_INTEGER, 0, 0, &i32, 0, nullptr},
      {"a bigint", "BIGINT", SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &i64, 0, nullptr},
      {"text for an integer", "INTEGER", SQL_C_CHAR, SQL_INTEGER, 0, 0, nullptr, SQL_NTS, " 17 "},
      {"text that is no integer", "INTEGER", SQL_C_CHAR, SQL_INTEGER, 0, 0, nullptr, SQL_NTS, "x1"},
      {"a double", "DOUBLE PRECISION", SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &dbl, 0, nullptr},
      {"text for a decimal", "DECIMAL(10,2)", SQL_C_CHAR, SQL_DECIMAL, 10, 2, nullptr, SQL_NTS, "12.34"},
      {"a timestamp", "TIMESTAMP", SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 23, 3, &ts, 0, nullptr},
      {"a date", "DATE", SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, 0, &date, 0, nullptr},
      {"text for a bad date", "DATE", SQL_C_CHAR, SQL_TYPE_DATE, 10, 0, nullptr, SQL_NTS, "2020-13-01"},
      {"text beyond the BMP", "VARCHAR(20)", SQL_C_CHAR, SQL_VARCHAR, 20, 0, nullptr, SQL_NTS, "a\xF0\x9F\x98\x80z"},
      {"text that is not UTF-8", "VARCHAR(20)", SQL_C_CHAR, SQL_VARCHAR, 20, 0, nullptr, SQL_NTS, "a\xC3"},
      {"NULL", "INTEGER", SQL_C_SLONG, SQL_INTEGER, 0, 0, &i32, SQL_NULL_DATA, nullptr},
      {"bytes", "VARBINARY(10)", SQL_C_BINARY, SQL_VARBINARY, 10, 0, bytes, 3, nullptr},
      {"a bit", "BOOLEAN", SQL_C_BIT, SQL_BIT, 0, 0, &bit, 0, nullptr},
      {"a bit out of range", "BOOLEAN", SQL_C_BIT, SQL_BIT, 0, 0, &bits2, 0, nullptr},
  };
  Session s;
  ASSERT_TRUE(s.open(h2_database("parameter_paths"))) << s.error;
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string table = "pp_" + std::to_string(++n);
    s.run("CREATE TABLE " + table + " (k INT, v " + c.column + ", x VARCHAR(10))");
    auto run = [&](int key, bool at_execution) {
      Result r{SQL_ERROR, "", ""};
      SQLHSTMT h = s.statement();
      EXPECT_EQ(SQLPrepare(h, sql_text("INSERT INTO " + table + " VALUES (?, ?, ?)"), SQL_NTS), SQL_SUCCESS)
          << stmt_diag(h);
      SQLINTEGER k = key;
      SQLLEN k_ind = 0, v_ind = c.length, x_ind = at_execution ? SQL_DATA_AT_EXEC : SQL_NTS;
      char x[] = "x";
      EXPECT_EQ(SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &k, 0, &k_ind), SQL_SUCCESS);
      SQLPOINTER v = c.value ? const_cast<void *>(c.value) : const_cast<char *>(c.text);
      const SQLLEN buffer = c.value ? (c.length > 0 ? c.length : 0) : static_cast<SQLLEN>(strlen(c.text) + 1);
      EXPECT_EQ(SQLBindParameter(h, 2, SQL_PARAM_INPUT, c.c_type, c.sql_type, c.size, c.digits, v, buffer, &v_ind),
                SQL_SUCCESS)
          << stmt_diag(h);
      EXPECT_EQ(SQLBindParameter(h, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, 0, x, sizeof x, &x_ind),
                SQL_SUCCESS);
      r.rc = SQLExecute(h);
      if (r.rc == SQL_NEED_DATA) {
        SQLPOINTER token = nullptr;
        r.rc = SQLParamData(h, &token);
        if (r.rc == SQL_NEED_DATA) {
          EXPECT_EQ(SQLPutData(h, x, SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
          r.rc = SQLParamData(h, &token);
        }
      }
      r.state = first_state(SQL_HANDLE_STMT, h);
      SQLFreeHandle(SQL_HANDLE_STMT, h);
      // What the row holds, read as text.
      h = s.statement();
      EXPECT_EQ(SQLExecDirect(h, sql_text("SELECT v FROM " + table + " WHERE k = " + std::to_string(key)), SQL_NTS),
                SQL_SUCCESS)
          << stmt_diag(h);
      if (SQLFetch(h) == SQL_SUCCESS) {
        char text[64] = "";
        SQLLEN ind = 0;
        EXPECT_TRUE(SQL_SUCCEEDED(SQLGetData(h, 1, SQL_C_CHAR, text, sizeof text, &ind))) << stmt_diag(h);
        r.stored = ind == SQL_NULL_DATA ? "NULL" : text;
      }
      SQLFreeHandle(SQL_HANDLE_STMT, h);
      return r;
    };
    const Result written = run(1, false), one_by_one = run(2, true);
    EXPECT_EQ(written, one_by_one);
  }
}

}  // namespace
