// Unbounded character and binary data (PostgreSQL's text, json and bytea,
// MariaDB's LONGTEXT, H2's varchar without a length) is described with the
// data source's LONGSIZE (8190 unless set), so that an application sizing a
// buffer per column by the description can allocate it; and nothing is cut
// by that: a bound buffer of that size gets 01004 and the full length,
// SQLGetData returns the whole value in pieces. Such data is of the long
// types (SQL_LONGVARCHAR, SQL_LONGVARBINARY), so that applications read it
// as long data.
#include "odbc/support/session.h"

using namespace stvn_test;

namespace {

class UnboundedEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { write_ini_files({}); }
};
const auto *g_env = ::testing::AddGlobalTestEnvironment(new UnboundedEnvironment);

struct Case {
  DbTarget target;
  const char *select;  // one unbounded text column, then one unbounded binary column
};

TEST(Unbounded, DescribedByLongSizeAndReadWhole) {
  const std::string big(20000, 'q');
  std::vector<Case> cases = {
      {h2_database("unbounded"), "SELECT CAST(REPEAT('q', 20000) AS VARCHAR), CAST(X'00ff' AS VARBINARY)"},
      {pg_database(), "SELECT repeat('q', 20000)::text, '\\x00ff'::bytea"},
      {mariadb_database(), "SELECT CAST(REPEAT('q', 20000) AS CHAR(4000000000)), CAST(X'00ff' AS BINARY(4000000000))"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.target.name);
    if (!c.target.available) {
      std::cout << "[ SKIPPED  ] " << c.target.name << ": " << c.target.skip_reason << "\n";
      continue;
    }
    for (const int long_size : {0, 300}) {
      SCOPED_TRACE(long_size);
      DbTarget t = c.target;
      if (long_size) t.connection += ";LONGSIZE=" + std::to_string(long_size);
      const SQLULEN want = long_size ? long_size : 8190;
      Session s;
      ASSERT_TRUE(s.open(t)) << s.error;
      SQLHSTMT h = s.statement();
      ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(h, sql_text(c.select), SQL_NTS))) << stmt_diag(h);
      for (SQLUSMALLINT col : {1, 2}) {
        SQLCHAR name[64];
        SQLSMALLINT len = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        ASSERT_EQ(SQLDescribeCol(h, col, name, sizeof name, &len, &type, &size, &digits, &nullable), SQL_SUCCESS);
        EXPECT_EQ(size, want) << "column " << col << " of type " << type;
        // Text of no bound is long text, as the native drivers describe it.
        if (col == 1) EXPECT_TRUE(type == SQL_LONGVARCHAR || type == SQL_WLONGVARCHAR) << type;
        if (col == 2) EXPECT_EQ(type, SQL_LONGVARBINARY);
      }
      // A buffer of the described size: 01004 and the full length.
      std::vector<char> bound(want + 1);
      SQLLEN ind = 0;
      ASSERT_EQ(SQLBindCol(h, 1, SQL_C_CHAR, bound.data(), static_cast<SQLLEN>(bound.size()), &ind), SQL_SUCCESS);
      ASSERT_EQ(SQLFetch(h), SQL_SUCCESS_WITH_INFO) << stmt_diag(h);
      EXPECT_EQ(first_state(SQL_HANDLE_STMT, h), "01004");
      EXPECT_EQ(ind, static_cast<SQLLEN>(big.size()));
      EXPECT_EQ(std::string(bound.data()), big.substr(0, want));
      SQLFreeHandle(SQL_HANDLE_STMT, h);

      // SQLGetData in pieces of the described size returns all of it.
      h = s.statement();
      ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(h, sql_text(c.select), SQL_NTS))) << stmt_diag(h);
      ASSERT_EQ(SQLFetch(h), SQL_SUCCESS);
      std::string read;
      std::vector<char> piece(want + 1);
      SQLRETURN rc;
      while ((rc = SQLGetData(h, 1, SQL_C_CHAR, piece.data(), static_cast<SQLLEN>(piece.size()), &ind)) !=
             SQL_NO_DATA) {
        ASSERT_TRUE(SQL_SUCCEEDED(rc)) << stmt_diag(h);
        read += piece.data();
      }
      EXPECT_EQ(read, big);
      SQLFreeHandle(SQL_HANDLE_STMT, h);
    }
  }
}

}  // namespace
