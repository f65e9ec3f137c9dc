// The row path's fast paths against the general ones they stand for, the
// same cases through both: rows read ahead (in blocks for one-row fetches,
// a rowset in one call) against one call a row, and the plain copy of a
// bound column against SQLGetData's full conversion of the same value.
#include "odbc/support/session.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace stvn_test;

namespace {

class FastPathsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { write_ini_files({}); }
};
const auto *g_env = ::testing::AddGlobalTestEnvironment(new FastPathsEnvironment);

constexpr int kColumns = 6;
constexpr int kRows = 23;  // not a multiple of the rowset sizes

// A table of kRows rows whose values vary in kind: short and long texts
// (past the 64 bytes kept inline), text beyond the Basic Multilingual
// Plane, NULLs in every column, numbers, timestamps and bytes.
void make_table(Session &s, const DbTarget &t, const std::string &name) {
  const bool pg = t.name == "PostgreSQL";
  s.run(t.create_table + name + " (id INT, t VARCHAR(200), d DOUBLE PRECISION, n DECIMAL(10,2), ts TIMESTAMP, b " +
        (pg ? "BYTEA" : "VARBINARY(80)") + ")");
  for (int i = 1; i <= kRows; ++i) {
    const bool null = i % 5 == 0;
    std::string text = i % 3 == 0 ? std::string(70 + i, 'x') : i % 3 == 1 ? "r\xF0\x9F\x98\x80" + std::to_string(i)
                                                                           : "";
    const std::string bytes = pg ? "'\\x" + std::string(static_cast<size_t>(i % 4) * 2, 'a') + "0102'"
                                 : "X'" + std::string(static_cast<size_t>(i % 4) * 2, 'a') + "0102'";
    s.run("INSERT INTO " + name + " VALUES (" + std::to_string(i) + ", " + (null ? "NULL" : "'" + text + "'") + ", " +
          (null ? "NULL" : std::to_string(i) + ".25") + ", " + (null ? "NULL" : std::to_string(i * 7) + ".5") + ", " +
          (null ? "NULL" : "TIMESTAMP '2021-03-" + std::to_string(10 + i % 18) + " 12:34:56.789'") + ", " +
          (null ? "NULL" : bytes) + ")");
  }
}

// One row as text: each column read as SQL_C_CHAR, "NULL" for NULL.
using Dump = std::vector<std::string>;

std::string cell(const char *data, SQLLEN ind) { return ind == SQL_NULL_DATA ? "NULL" : std::string(data); }

// One SQLFetch a row, every column by SQLGetData.
Dump one_row_fetches(SQLHSTMT h, const std::string &sql) {
  Dump out;
  EXPECT_EQ(SQLExecDirect(h, sql_text(sql), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
  SQLRETURN rc;
  while ((rc = SQLFetch(h)) == SQL_SUCCESS) {
    std::string row;
    for (SQLUSMALLINT c = 1; c <= kColumns; ++c) {
      char data[512] = "";
      SQLLEN ind = 0;
      EXPECT_EQ(SQLGetData(h, c, SQL_C_CHAR, data, sizeof data, &ind), SQL_SUCCESS) << stmt_diag(h);
      row += cell(data, ind) + "|";
    }
    out.push_back(row);
  }
  EXPECT_EQ(rc, SQL_NO_DATA) << stmt_diag(h);
  return out;
}

// Rowsets of `size` rows, every column bound as SQL_C_CHAR.
Dump rowset_fetches(SQLHSTMT h, const std::string &sql, SQLULEN size) {
  Dump out;
  std::vector<char> data(kColumns * size * 512);
  std::vector<SQLLEN> ind(kColumns * size);
  SQLULEN fetched = 0;
  EXPECT_EQ(SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, ulen(size), 0), SQL_SUCCESS);
  EXPECT_EQ(SQLSetStmtAttr(h, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), SQL_SUCCESS);
  for (SQLUSMALLINT c = 1; c <= kColumns; ++c)
    EXPECT_EQ(SQLBindCol(h, c, SQL_C_CHAR, &data[(c - 1) * size * 512], 512, &ind[(c - 1) * size]), SQL_SUCCESS);
  EXPECT_EQ(SQLExecDirect(h, sql_text(sql), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
  SQLRETURN rc;
  while ((rc = SQLFetch(h)) == SQL_SUCCESS) {
    for (SQLULEN r = 0; r < fetched; ++r) {
      std::string row;
      for (int c = 0; c < kColumns; ++c) row += cell(&data[(c * size + r) * 512], ind[c * size + r]) + "|";
      out.push_back(row);
    }
  }
  EXPECT_EQ(rc, SQL_NO_DATA) << stmt_diag(h);
  return out;
}

// Every row and value comes out the same whether the driver reads rows
// ahead (a forward-only, read-only cursor) or makes one call a row (the
// same cursor with a name the application gave, which must stand on the
// application's row), for one-row fetches and for rowsets of 1, 4 and 7.
TEST(FastPaths, ReadingAheadGivesWhatOneCallARowGives) {
  for (const DbTarget &t : all_databases("fast_ahead")) {
    SCOPED_TRACE(t.name);
    Session s;
    ASSERT_TRUE(s.open(t)) << s.error;
    make_table(s, t, "fast_ahead");
    const std::string sql = "SELECT id, t, d, n, ts, b FROM fast_ahead ORDER BY id";
    struct Way {
      const char *name;
      bool named;  // a cursor name: no reading ahead
      SQLULEN rowset;  // 0: one SQLFetch a row with SQLGetData
    };
    const Way ways[] = {{"one row a call", true, 0}, {"one row, read ahead", false, 0},
                        {"rowset of 1, one call a row", true, 1}, {"rowset of 1, read ahead", false, 1},
                        {"rowset of 4, one call a row", true, 4}, {"rowset of 4, read ahead", false, 4},
                        {"rowset of 7, one call a row", true, 7}, {"rowset of 7, read ahead", false, 7}};
    Dump reference;
    for (const Way &w : ways) {
      SCOPED_TRACE(w.name);
      SQLHSTMT h = s.statement();
      if (w.named) {
        ASSERT_EQ(SQLPrepare(h, sql_text(sql), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
        ASSERT_EQ(SQLSetCursorName(h, sql_text("fast_cursor"), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
      }
      const Dump d = w.rowset ? rowset_fetches(h, sql, w.rowset) : one_row_fetches(h, sql);
      EXPECT_EQ(d.size(), static_cast<size_t>(kRows));
      if (reference.empty()) reference = d;
      else EXPECT_EQ(d, reference);
      SQLFreeHandle(SQL_HANDLE_STMT, h);
    }
  }
}

// What a conversion leaves: the return code, the first SQLSTATE, the
// indicator and the target's bytes (guard bytes after it included).
struct Outcome {
  SQLRETURN rc;
  std::string state;
  SQLLEN ind;
  std::vector<unsigned char> bytes;
  bool operator==(const Outcome &) const = default;
};

std::ostream &operator<<(std::ostream &o, const Outcome &x) {
  o << "rc " << x.rc << " state '" << x.state << "' ind " << x.ind << " bytes";
  for (unsigned char b : x.bytes) o << ' ' << static_cast<int>(b);
  return o;
}

// A bound column is converted by a plain copy where the value allows it
// (an INTEGER into SQL_C_SLONG, a DOUBLE into SQL_C_DOUBLE, a TIMESTAMP
// into its structure, 0 or 1 into SQL_C_BIT, NULL with an indicator, text
// that fits into SQL_C_CHAR, ASCII text that fits into SQL_C_WCHAR), and
// by the full conversion otherwise; each outcome is the one SQLGetData
// gives for the same value and target, in a one-row fetch and in a rowset.
TEST(FastPaths, ABoundPlainCopyIsWhatSQLGetDataGives) {
  struct Case {
    const char *name;
    const char *value;  // an SQL expression of the select list
    SQLSMALLINT c_type;
    SQLLEN buffer;      // BufferLength (the target holds 32 bytes)
  };
  const Case cases[] = {
      {"INTEGER into SQL_C_SLONG", "CAST(-123456 AS INTEGER)", SQL_C_SLONG, 0},
      {"INTEGER NULL into SQL_C_SLONG", "CAST(NULL AS INTEGER)", SQL_C_SLONG, 0},
      {"INTEGER into SQL_C_LONG", "CAST(7 AS INTEGER)", SQL_C_LONG, 0},
      {"DOUBLE into SQL_C_DOUBLE", "CAST(2.5 AS DOUBLE PRECISION)", SQL_C_DOUBLE, 0},
      {"TIMESTAMP into its structure", "TIMESTAMP '2021-03-14 02:30:00.125'", SQL_C_TYPE_TIMESTAMP, 0},
      {"TIMESTAMP into the ODBC 2 structure", "TIMESTAMP '1999-12-31 23:59:59'", SQL_C_TIMESTAMP, 0},
      {"BOOLEAN true into SQL_C_BIT", "TRUE", SQL_C_BIT, 0},
      {"BOOLEAN false into SQL_C_BIT", "FALSE", SQL_C_BIT, 0},
      {"SMALLINT 1 into SQL_C_BIT", "CAST(1 AS SMALLINT)", SQL_C_BIT, 0},
      {"SMALLINT 2 into SQL_C_BIT (out of range)", "CAST(2 AS SMALLINT)", SQL_C_BIT, 0},
      {"text that fits", "CAST('abc' AS VARCHAR(10))", SQL_C_CHAR, 16},
      {"text that just fits", "CAST('abcdefghijklmno' AS VARCHAR(20))", SQL_C_CHAR, 16},
      {"text one byte too long", "CAST('abcdefghijklmnop' AS VARCHAR(20))", SQL_C_CHAR, 16},
      {"text cut", "CAST('abcdefghijklmnopqrstuvwxyz' AS VARCHAR(30))", SQL_C_CHAR, 8},
      {"empty text", "CAST('' AS VARCHAR(10))", SQL_C_CHAR, 16},
      {"text NULL", "CAST(NULL AS VARCHAR(10))", SQL_C_CHAR, 16},
      {"text beyond the BMP", "CAST('a\xF0\x9F\x98\x80' AS VARCHAR(10))", SQL_C_CHAR, 16},
      {"INTEGER into SQL_C_CHAR", "CAST(42 AS INTEGER)", SQL_C_CHAR, 16},
      {"text into SQL_C_SLONG", "CAST('17' AS VARCHAR(10))", SQL_C_SLONG, 0},
      {"DOUBLE into SQL_C_SLONG", "CAST(3.75 AS DOUBLE PRECISION)", SQL_C_SLONG, 0},
      {"ASCII text into SQL_C_WCHAR", "CAST('abc' AS VARCHAR(10))", SQL_C_WCHAR, 16},
      {"ASCII text that just fits SQL_C_WCHAR", "CAST('abcdefg' AS VARCHAR(10))", SQL_C_WCHAR, 16},
      {"ASCII text one character too long for SQL_C_WCHAR", "CAST('abcdefgh' AS VARCHAR(10))", SQL_C_WCHAR, 16},
      {"text beyond the BMP into SQL_C_WCHAR", "CAST('a\xF0\x9F\x98\x80' AS VARCHAR(10))", SQL_C_WCHAR, 16},
      {"text NULL into SQL_C_WCHAR", "CAST(NULL AS VARCHAR(10))", SQL_C_WCHAR, 16},
  };
  for (const DbTarget &t : all_databases("fast_copy")) {
    SCOPED_TRACE(t.name);
    Session s;
    ASSERT_TRUE(s.open(t)) << s.error;
    for (const Case &c : cases) {
      SCOPED_TRACE(c.name);
      const std::string sql = std::string("SELECT ") + c.value;
      auto fresh = [] {
        Outcome o{SQL_ERROR, "", -99, std::vector<unsigned char>(40, 0xEE)};
        return o;
      };
      // Bound: converted by the fetch.
      Outcome bound = fresh();
      {
        SQLHSTMT h = s.statement();
        ASSERT_EQ(SQLBindCol(h, 1, c.c_type, bound.bytes.data(), c.buffer, &bound.ind), SQL_SUCCESS);
        ASSERT_EQ(SQLExecDirect(h, sql_text(sql), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
        bound.rc = SQLFetch(h);
        bound.state = first_state(SQL_HANDLE_STMT, h);
        SQLFreeHandle(SQL_HANDLE_STMT, h);
      }
      // SQLGetData of the same value into the same target.
      Outcome got = fresh();
      {
        SQLHSTMT h = s.statement();
        ASSERT_EQ(SQLExecDirect(h, sql_text(sql), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
        ASSERT_EQ(SQLFetch(h), SQL_SUCCESS) << stmt_diag(h);
        got.rc = SQLGetData(h, 1, c.c_type, got.bytes.data(), c.buffer, &got.ind);
        got.state = first_state(SQL_HANDLE_STMT, h);
        SQLFreeHandle(SQL_HANDLE_STMT, h);
      }
      EXPECT_EQ(bound, got);
      // Bound in a rowset of two rows (row-wise, 64 bytes a row, the
      // indicator after the target's 40 bytes): the second row's value
      // takes the same path from the reader's buffer.
      {
        std::vector<unsigned char> rows(128, 0xEE);
        SQLUSMALLINT status[2] = {99, 99};
        SQLHSTMT h = s.statement();
        ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_ROW_BIND_TYPE, ulen(64), 0), SQL_SUCCESS);
        ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, ulen(2), 0), SQL_SUCCESS);
        ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_ROW_STATUS_PTR, status, 0), SQL_SUCCESS);
        auto *ind = reinterpret_cast<SQLLEN *>(&rows[48]);
        const SQLLEN untouched = -99;
        memcpy(&rows[48], &untouched, sizeof untouched);
        memcpy(&rows[64 + 48], &untouched, sizeof untouched);
        ASSERT_EQ(SQLBindCol(h, 1, c.c_type, rows.data(), c.buffer, ind), SQL_SUCCESS);
        const std::string two = sql + " UNION ALL " + sql;
        ASSERT_EQ(SQLExecDirect(h, sql_text(two), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
        const SQLRETURN rc = SQLFetch(h);
        EXPECT_EQ(rc, got.rc == SQL_SUCCESS ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO);
        EXPECT_EQ(first_state(SQL_HANDLE_STMT, h), got.state);
        const SQLUSMALLINT want = got.rc == SQL_SUCCESS             ? SQL_ROW_SUCCESS
                                  : got.rc == SQL_SUCCESS_WITH_INFO ? SQL_ROW_SUCCESS_WITH_INFO
                                                                    : SQL_ROW_ERROR;
        EXPECT_EQ(status[0], want);
        EXPECT_EQ(status[1], want);
        SQLLEN second_ind;
        memcpy(&second_ind, &rows[64 + 48], sizeof second_ind);
        EXPECT_EQ(second_ind, got.ind);
        EXPECT_EQ(std::vector<unsigned char>(rows.begin() + 64, rows.begin() + 104), got.bytes);
        SQLFreeHandle(SQL_HANDLE_STMT, h);
      }
    }
  }
}

}  // namespace
