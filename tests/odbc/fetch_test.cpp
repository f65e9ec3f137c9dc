// Fetching through unixODBC on real databases: rowsets, column-wise and
// row-wise binding, scrolling, the rowset result when a row warned, and the
// row path's cost in calls into Java.
#include "odbc/support/session.h"

#include <algorithm>
#include <cstring>
#include <vector>
#include <iostream>

using namespace stvn_test;

namespace {

class FetchEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { write_ini_files({}); }
};
const auto *g_env = ::testing::AddGlobalTestEnvironment(new FetchEnvironment);

// A session with a table `name` holding rows 1..n: (id INT, name VARCHAR(20)).
struct Numbered {
  Session s;
  bool open(const DbTarget &t, const std::string &name, int n) {
    if (!s.open(t)) return false;
    s.run(t.create_table + name + " (id INT, name VARCHAR(20))");
    for (int i = 1; i <= n; ++i)
      s.run("INSERT INTO " + name + " VALUES (" + std::to_string(i) + ", 'row" + std::to_string(i) + "')");
    return true;
  }
};

TEST(Fetch, RowsetOfTenOverThreeRows) {
  for (const DbTarget &t : all_databases("rowset")) {
    SCOPED_TRACE(t.name);
    Numbered db;
    ASSERT_TRUE(db.open(t, "fetch_three", 3)) << db.s.error;
    SQLHSTMT h = db.s.statement();
    SQLUSMALLINT status[10];
    memset(status, 0xEE, sizeof status);
    SQLULEN fetched = ~SQLULEN{0};
    SQLINTEGER ids[10] = {0};
    SQLLEN id_ind[10], name_ind[10];
    char names[10][8];
    ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, ulen(10), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_ROW_STATUS_PTR, status, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(h, 1, SQL_C_LONG, ids, 0, id_ind), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(h, 2, SQL_C_CHAR, names, sizeof names[0], name_ind), SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirect(h, sql_text("SELECT id, name FROM fetch_three ORDER BY id"), SQL_NTS), SQL_SUCCESS)
        << stmt_diag(h);
    EXPECT_EQ(SQLFetch(h), SQL_SUCCESS) << stmt_diag(h);
    EXPECT_EQ(fetched, 3u);  // the whole SQLULEN is written
    const SQLUSMALLINT want[10] = {0, 0, 0, 3, 3, 3, 3, 3, 3, 3};
    for (int r = 0; r < 10; ++r) EXPECT_EQ(status[r], want[r]) << "row " << r;
    for (int r = 0; r < 3; ++r) {
      EXPECT_EQ(ids[r], r + 1);
      EXPECT_EQ(id_ind[r], 4);  // row r's indicator at base + r * sizeof(SQLLEN)
      EXPECT_STREQ(names[r], ("row" + std::to_string(r + 1)).c_str());
      EXPECT_EQ(name_ind[r], 4);
    }
    EXPECT_EQ(SQLFetch(h), SQL_NO_DATA);
    EXPECT_EQ(fetched, 0u);
    SQLFreeHandle(SQL_HANDLE_STMT, h);
  }
}

// One row of a row-wise bound rowset: 40 bytes with 8-byte indicators.
struct Row40 {
  SQLINTEGER id;       // 0
  SQLINTEGER pad;      // 4
  SQLLEN id_ind;       // 8
  char name[16];       // 16
  SQLLEN name_ind;     // 32
};
static_assert(sizeof(Row40) == 40);

TEST(Fetch, RowWiseBindingWithBindTypeFortyAndOffsetEight) {
  for (const DbTarget &t : all_databases("rowwise")) {
    SCOPED_TRACE(t.name);
    Numbered db;
    ASSERT_TRUE(db.open(t, "fetch_rowwise", 3)) << db.s.error;
    SQLHSTMT h = db.s.statement();
    // The bindings name row 0 at `base`; the offset moves everything by 8.
    alignas(8) unsigned char area[8 + 3 * sizeof(Row40) + 16];
    memset(area, 0xAB, sizeof area);
    Row40 *base = reinterpret_cast<Row40 *>(area);
    SQLLEN offset = 8;
    ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_ROW_BIND_TYPE, ulen(sizeof(Row40)), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, ulen(3), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_ROW_BIND_OFFSET_PTR, &offset, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(h, 1, SQL_C_LONG, &base->id, 0, &base->id_ind), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(h, 2, SQL_C_CHAR, base->name, sizeof base->name, &base->name_ind), SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirect(h, sql_text("SELECT id, name FROM fetch_rowwise ORDER BY id"), SQL_NTS), SQL_SUCCESS)
        << stmt_diag(h);
    ASSERT_EQ(SQLFetch(h), SQL_SUCCESS) << stmt_diag(h);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(area[i], 0xAB) << "byte " << i << " before the offset";
    for (int r = 0; r < 3; ++r) {
      Row40 row;
      memcpy(&row, area + 8 + r * sizeof(Row40), sizeof row);
      EXPECT_EQ(row.id, r + 1) << "row " << r;
      EXPECT_EQ(row.id_ind, 4) << "row " << r;
      EXPECT_STREQ(row.name, ("row" + std::to_string(r + 1)).c_str());
      EXPECT_EQ(row.name_ind, 4) << "row " << r;
    }
    for (size_t i = 8 + 3 * sizeof(Row40); i < sizeof area; ++i) EXPECT_EQ(area[i], 0xAB) << "byte " << i;
    SQLFreeHandle(SQL_HANDLE_STMT, h);
  }
}

// Reads the id column of the rowset just fetched (rowset size 1 or 2).
TEST(Fetch, StaticCursorScrolls) {
  for (const DbTarget &t : all_databases("scroll")) {
    SCOPED_TRACE(t.name);
    Numbered db;
    ASSERT_TRUE(db.open(t, "fetch_scroll", 5)) << db.s.error;
    struct Step {
      SQLSMALLINT orientation;
      SQLLEN offset;
      SQLRETURN rc;
      int first_id;  // of the rowset
      int rows;
    };
    struct Case {
      const char *name;
      SQLULEN rowset;
      std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"one row",
         1,
         {{SQL_FETCH_FIRST, 0, SQL_SUCCESS, 1, 1},
          {SQL_FETCH_LAST, 0, SQL_SUCCESS, 5, 1},
          {SQL_FETCH_PRIOR, 0, SQL_SUCCESS, 4, 1},
          {SQL_FETCH_ABSOLUTE, 2, SQL_SUCCESS, 2, 1},
          {SQL_FETCH_RELATIVE, 2, SQL_SUCCESS, 4, 1},
          {SQL_FETCH_RELATIVE, -3, SQL_SUCCESS, 1, 1},
          {SQL_FETCH_NEXT, 0, SQL_SUCCESS, 2, 1},
          {SQL_FETCH_ABSOLUTE, -1, SQL_SUCCESS, 5, 1},
          {SQL_FETCH_NEXT, 0, SQL_NO_DATA, 0, 0},
          // beyond the end: counted from the end
          {SQL_FETCH_RELATIVE, -2, SQL_SUCCESS, 4, 1},
          {SQL_FETCH_PRIOR, 0, SQL_SUCCESS, 3, 1},
          {SQL_FETCH_ABSOLUTE, 0, SQL_NO_DATA, 0, 0},
          // before the start: counted from the start
          {SQL_FETCH_RELATIVE, 2, SQL_SUCCESS, 2, 1}}},
        {"two rows",
         2,
         {{SQL_FETCH_FIRST, 0, SQL_SUCCESS, 1, 2},
          {SQL_FETCH_NEXT, 0, SQL_SUCCESS, 3, 2},
          {SQL_FETCH_PRIOR, 0, SQL_SUCCESS, 1, 2},
          {SQL_FETCH_LAST, 0, SQL_SUCCESS, 4, 2},
          {SQL_FETCH_ABSOLUTE, 2, SQL_SUCCESS, 2, 2},
          {SQL_FETCH_RELATIVE, 1, SQL_SUCCESS, 3, 2},
          {SQL_FETCH_RELATIVE, 2, SQL_SUCCESS, 5, 1},
          // the rowset before one cut by the end starts two rows before it
          {SQL_FETCH_PRIOR, 0, SQL_SUCCESS, 3, 2},
          {SQL_FETCH_NEXT, 0, SQL_SUCCESS, 5, 1},
          {SQL_FETCH_NEXT, 0, SQL_NO_DATA, 0, 0},
          {SQL_FETCH_PRIOR, 0, SQL_SUCCESS, 4, 2}}},
    };
    for (const Case &c : cases) {
      SCOPED_TRACE(c.name);
      SQLHSTMT h = db.s.statement();
      ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_CURSOR_TYPE, ulen(SQL_CURSOR_STATIC), 0), SQL_SUCCESS) << stmt_diag(h);
      ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, ulen(c.rowset), 0), SQL_SUCCESS);
      SQLULEN fetched = 0;
      SQLINTEGER ids[2];
      SQLLEN ind[2];
      ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), SQL_SUCCESS);
      ASSERT_EQ(SQLBindCol(h, 1, SQL_C_LONG, ids, 0, ind), SQL_SUCCESS);
      ASSERT_EQ(SQLExecDirect(h, sql_text("SELECT id FROM fetch_scroll ORDER BY id"), SQL_NTS), SQL_SUCCESS)
          << stmt_diag(h);
      int n = 0;
      for (const Step &s : c.steps) {
        SCOPED_TRACE("step " + std::to_string(++n));
        ids[0] = ids[1] = -1;
        EXPECT_EQ(SQLFetchScroll(h, s.orientation, s.offset), s.rc) << stmt_diag(h);
        if (s.rc != SQL_SUCCESS) continue;
        EXPECT_EQ(fetched, static_cast<SQLULEN>(s.rows));
        for (int r = 0; r < s.rows; ++r) EXPECT_EQ(ids[r], s.first_id + r);
      }
      SQLFreeHandle(SQL_HANDLE_STMT, h);
    }
  }
}

// Where each rowset starts over a result of 10 rows, for every orientation
// and rowset sizes 1, 3 and 4, as ODBC's cursor positioning rules say: a
// rowset that would begin before row 1 but reaches into the result is the
// first rowset, with 01S06; rowsets cut by the end are partial; the row
// number is the rowset's first row.
TEST(Fetch, RowsetsStartWhereThePositioningRulesSay) {
  constexpr SQLRETURN W = SQL_SUCCESS_WITH_INFO, S = SQL_SUCCESS, N = SQL_NO_DATA;
  constexpr SQLSMALLINT NEXT = SQL_FETCH_NEXT, PRIOR = SQL_FETCH_PRIOR, FIRST = SQL_FETCH_FIRST,
                        LAST = SQL_FETCH_LAST, ABS = SQL_FETCH_ABSOLUTE, REL = SQL_FETCH_RELATIVE;
  struct Step {
    SQLSMALLINT orientation;
    SQLLEN offset;
    SQLRETURN rc;  // W: with 01S06
    int first;     // of the rowset; 0 with SQL_NO_DATA
    int rows;
  };
  struct Case {
    SQLULEN rowset;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases = {
      {1,
       {{FIRST, 0, S, 1, 1},    {PRIOR, 0, N, 0, 0},    {NEXT, 0, S, 1, 1},     {NEXT, 0, S, 2, 1},
        {PRIOR, 0, S, 1, 1},    {LAST, 0, S, 10, 1},    {NEXT, 0, N, 0, 0},     {PRIOR, 0, S, 10, 1},
        {ABS, -3, S, 8, 1},     {REL, -7, S, 1, 1},     {REL, -1, N, 0, 0},     {REL, 0, N, 0, 0},
        {NEXT, 0, S, 1, 1},     {ABS, 10, S, 10, 1},    {REL, 1, N, 0, 0},      {REL, -1, S, 10, 1},
        {ABS, -10, S, 1, 1},    {ABS, -11, N, 0, 0},    {REL, 4, S, 4, 1},      {ABS, 0, N, 0, 0},
        {ABS, 11, N, 0, 0},     {PRIOR, 0, S, 10, 1},   {REL, 0, S, 10, 1}}},
      {3,
       {{NEXT, 0, S, 1, 3},     {NEXT, 0, S, 4, 3},     {PRIOR, 0, S, 1, 3},    {PRIOR, 0, N, 0, 0},
        {NEXT, 0, S, 1, 3},     {ABS, 2, S, 2, 3},      {PRIOR, 0, W, 1, 3},    {ABS, 2, S, 2, 3},
        {REL, -2, W, 1, 3},     {REL, -1, N, 0, 0},     {REL, 3, S, 3, 3},      {REL, -4, N, 0, 0},
        {LAST, 0, S, 8, 3},     {NEXT, 0, N, 0, 0},     {PRIOR, 0, S, 8, 3},    {REL, 2, S, 10, 1},
        {NEXT, 0, N, 0, 0},     {REL, -2, S, 9, 2},     {ABS, -10, S, 1, 3},    {ABS, -11, N, 0, 0},
        {ABS, 0, N, 0, 0},      {ABS, 11, N, 0, 0},     {FIRST, 0, S, 1, 3},    {REL, 0, S, 1, 3},
        {ABS, 9, S, 9, 2},      {PRIOR, 0, S, 6, 3},    {REL, 3, S, 9, 2},      {NEXT, 0, N, 0, 0},
        {REL, -3, S, 8, 3}}},
      {4,
       {{NEXT, 0, S, 1, 4},     {NEXT, 0, S, 5, 4},     {NEXT, 0, S, 9, 2},     {NEXT, 0, N, 0, 0},
        {PRIOR, 0, S, 7, 4},    {PRIOR, 0, S, 3, 4},    {PRIOR, 0, W, 1, 4},    {ABS, 2, S, 2, 4},
        {REL, -3, W, 1, 4},     {ABS, 3, S, 3, 4},      {REL, -5, N, 0, 0},     {REL, -2, N, 0, 0},
        {LAST, 0, S, 7, 4},     {ABS, -4, S, 7, 4},     {ABS, -11, N, 0, 0},    {NEXT, 0, S, 1, 4},
        {REL, 8, S, 9, 2},      {PRIOR, 0, S, 5, 4},    {FIRST, 0, S, 1, 4},    {PRIOR, 0, N, 0, 0}}},
  };
  for (const DbTarget &t : all_databases("rowset_start")) {
    SCOPED_TRACE(t.name);
    Numbered db;
    ASSERT_TRUE(db.open(t, "fetch_ten", 10)) << db.s.error;
    for (const Case &c : cases) {
      SCOPED_TRACE("rowset of " + std::to_string(c.rowset));
      SQLHSTMT h = db.s.statement();
      ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_CURSOR_TYPE, ulen(SQL_CURSOR_STATIC), 0), SQL_SUCCESS) << stmt_diag(h);
      ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, ulen(c.rowset), 0), SQL_SUCCESS);
      SQLULEN fetched = 0;
      SQLUSMALLINT status[4];
      SQLINTEGER ids[4];
      SQLLEN ind[4];
      ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), SQL_SUCCESS);
      ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_ROW_STATUS_PTR, status, 0), SQL_SUCCESS);
      ASSERT_EQ(SQLBindCol(h, 1, SQL_C_LONG, ids, 0, ind), SQL_SUCCESS);
      ASSERT_EQ(SQLExecDirect(h, sql_text("SELECT id FROM fetch_ten ORDER BY id"), SQL_NTS), SQL_SUCCESS)
          << stmt_diag(h);
      int n = 0;
      for (const Step &s : c.steps) {
        SCOPED_TRACE("step " + std::to_string(++n) + " (" + std::to_string(s.orientation) + ", " +
                     std::to_string(s.offset) + ")");
        for (int r = 0; r < 4; ++r) ids[r] = -1;
        EXPECT_EQ(SQLFetchScroll(h, s.orientation, s.offset), s.rc) << stmt_diag(h);
        EXPECT_EQ(first_state(SQL_HANDLE_STMT, h), s.rc == W ? "01S06" : "") << stmt_diag(h);
        EXPECT_EQ(fetched, static_cast<SQLULEN>(s.rows));
        for (int r = 0; r < s.rows; ++r) {
          EXPECT_EQ(ids[r], s.first + r) << "row " << r;
          EXPECT_EQ(status[r], SQL_ROW_SUCCESS) << "row " << r;
        }
        for (int r = s.rows; r < static_cast<int>(c.rowset); ++r) EXPECT_EQ(status[r], SQL_ROW_NOROW) << "row " << r;
        if (s.rc == N) continue;  // no current row: the driver manager answers 24000 itself
        SQLULEN number = ~SQLULEN{0};
        EXPECT_EQ(SQLGetStmtAttr(h, SQL_ATTR_ROW_NUMBER, &number, 0, nullptr), SQL_SUCCESS) << stmt_diag(h);
        EXPECT_EQ(number, static_cast<SQLULEN>(s.first));
      }
      SQLFreeHandle(SQL_HANDLE_STMT, h);
    }
  }
}

// SQLGetData reads the one current row; the driver does not claim
// SQL_GD_BLOCK, so after a rowset of several rows it is refused (HYC00)
// instead of answering from the rowset's last row. One-row fetches read on.
TEST(Fetch, GetDataAfterARowsetOfSeveralRowsIsRefused) {
  const DbTarget t = h2_database("getdata_block");
  Numbered db;
  ASSERT_TRUE(db.open(t, "getdata_block", 5)) << db.s.error;
  SQLHSTMT h = db.s.statement();
  ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, ulen(3), 0), SQL_SUCCESS);
  SQLINTEGER ids[3] = {0};
  ASSERT_EQ(SQLBindCol(h, 1, SQL_C_LONG, ids, 0, nullptr), SQL_SUCCESS);
  ASSERT_EQ(SQLExecDirect(h, sql_text("SELECT id, name FROM getdata_block ORDER BY id"), SQL_NTS), SQL_SUCCESS)
      << stmt_diag(h);
  ASSERT_EQ(SQLFetch(h), SQL_SUCCESS) << stmt_diag(h);
  EXPECT_EQ(ids[0], 1);
  char name[16] = "";
  SQLLEN ind = 0;
  EXPECT_EQ(SQLGetData(h, 2, SQL_C_CHAR, name, sizeof name, &ind), SQL_ERROR);
  EXPECT_EQ(first_state(SQL_HANDLE_STMT, h), "HYC00") << stmt_diag(h);
  EXPECT_STREQ(name, "");
  // A rowset of one row: its row is the current one.
  ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, ulen(1), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLFetch(h), SQL_SUCCESS) << stmt_diag(h);
  EXPECT_EQ(ids[0], 4);
  EXPECT_EQ(SQLGetData(h, 2, SQL_C_CHAR, name, sizeof name, &ind), SQL_SUCCESS) << stmt_diag(h);
  EXPECT_STREQ(name, "row4");
  SQLFreeHandle(SQL_HANDLE_STMT, h);
}

TEST(Fetch, ScrollingAForwardOnlyCursorIsRefused) {
  const DbTarget t = h2_database("forward");
  Numbered db;
  ASSERT_TRUE(db.open(t, "fetch_forward", 2)) << db.s.error;
  SQLHSTMT h = db.s.statement();
  ASSERT_EQ(SQLExecDirect(h, sql_text("SELECT id FROM fetch_forward ORDER BY id"), SQL_NTS), SQL_SUCCESS);
  for (SQLSMALLINT o : {SQL_FETCH_LAST, SQL_FETCH_FIRST, SQL_FETCH_PRIOR, SQL_FETCH_ABSOLUTE}) {
    EXPECT_EQ(SQLFetchScroll(h, o, 1), SQL_ERROR);
    EXPECT_EQ(first_state(SQL_HANDLE_STMT, h), "HY106") << stmt_diag(h);
  }
  // The cursor is still usable forward.
  SQLINTEGER id = 0;
  EXPECT_EQ(SQLFetchScroll(h, SQL_FETCH_NEXT, 0), SQL_SUCCESS) << stmt_diag(h);
  EXPECT_EQ(SQLGetData(h, 1, SQL_C_LONG, &id, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(id, 1);
  SQLFreeHandle(SQL_HANDLE_STMT, h);
}

// A rowset in which one row was cut reports it: SQL_SUCCESS_WITH_INFO, the
// row's status, and the row number on its record.
TEST(Fetch, RowsetWithAWarnedRowReturnsSuccessWithInfo) {
  const DbTarget t = h2_database("warned");
  Session s;
  ASSERT_TRUE(s.open(t)) << s.error;
  s.run("CREATE TABLE warned (id INT, name VARCHAR(20))");
  s.run("INSERT INTO warned VALUES (1, 'ab'), (2, 'abcdefgh'), (3, 'cd')");
  SQLHSTMT h = s.statement();
  SQLUSMALLINT status[3];
  char names[3][4];
  SQLLEN ind[3];
  ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, ulen(3), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_ROW_STATUS_PTR, status, 0), SQL_SUCCESS);
  ASSERT_EQ(SQLBindCol(h, 1, SQL_C_CHAR, names, sizeof names[0], ind), SQL_SUCCESS);
  ASSERT_EQ(SQLExecDirect(h, sql_text("SELECT name FROM warned ORDER BY id"), SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(SQLFetch(h), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(status[0], SQL_ROW_SUCCESS);
  EXPECT_EQ(status[1], SQL_ROW_SUCCESS_WITH_INFO);
  EXPECT_EQ(status[2], SQL_ROW_SUCCESS);
  EXPECT_STREQ(names[1], "abc");
  EXPECT_EQ(ind[1], 8);
  EXPECT_EQ(first_state(SQL_HANDLE_STMT, h), "01004");
  SQLLEN row = 0;
  EXPECT_EQ(SQLGetDiagField(SQL_HANDLE_STMT, h, 1, SQL_DIAG_ROW_NUMBER, &row, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(row, 2);
  SQLFreeHandle(SQL_HANDLE_STMT, h);
}

// The ODBC 2 rowset call: its own row count and status array, the rowset
// size of SQL_ROWSET_SIZE.
TEST(Fetch, ExtendedFetchUsesTheCallersArrays) {
  const DbTarget t = h2_database("extended");
  Numbered db;
  ASSERT_TRUE(db.open(t, "fetch_extended", 3)) << db.s.error;
  SQLHSTMT h = db.s.statement();
  ASSERT_EQ(SQLSetStmtAttr(h, SQL_ROWSET_SIZE, ulen(2), 0), SQL_SUCCESS) << stmt_diag(h);
  SQLINTEGER ids[2];
  SQLLEN ind[2];
  ASSERT_EQ(SQLBindCol(h, 1, SQL_C_LONG, ids, 0, ind), SQL_SUCCESS);
  ASSERT_EQ(SQLExecDirect(h, sql_text("SELECT id FROM fetch_extended ORDER BY id"), SQL_NTS), SQL_SUCCESS);
  SQLULEN count = ~SQLULEN{0};
  SQLUSMALLINT status[2] = {99, 99};
  EXPECT_EQ(SQLExtendedFetch(h, SQL_FETCH_NEXT, 0, &count, status), SQL_SUCCESS) << stmt_diag(h);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(ids[0], 1);
  EXPECT_EQ(ids[1], 2);
  EXPECT_EQ(status[0], SQL_ROW_SUCCESS);
  EXPECT_EQ(SQLExtendedFetch(h, SQL_FETCH_NEXT, 0, &count, status), SQL_SUCCESS) << stmt_diag(h);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(ids[0], 3);
  EXPECT_EQ(status[1], SQL_ROW_NOROW);
  SQLFreeHandle(SQL_HANDLE_STMT, h);
}

// A NULL in a bound column without an indicator cannot be told: the row
// fails with 22002, the other rows are read.
TEST(Fetch, BoundNullWithoutIndicatorFailsTheRow) {
  Session s;
  ASSERT_TRUE(s.open(h2_database("nullbound"))) << s.error;
  SQLHSTMT h = s.statement();
  SQLUSMALLINT status[3];
  SQLINTEGER v[3] = {0, 0, 0};
  ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, ulen(3), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_ROW_STATUS_PTR, status, 0), SQL_SUCCESS);
  ASSERT_EQ(SQLBindCol(h, 1, SQL_C_LONG, v, 0, nullptr), SQL_SUCCESS);
  ASSERT_EQ(SQLExecDirect(h, sql_text("SELECT * FROM (VALUES (1), (CAST(NULL AS INT)), (3)) ORDER BY 1 NULLS FIRST"),
                         SQL_NTS),
            SQL_SUCCESS)
      << stmt_diag(h);
  EXPECT_EQ(SQLFetch(h), SQL_SUCCESS_WITH_INFO) << stmt_diag(h);
  EXPECT_EQ(status[0], SQL_ROW_ERROR);
  EXPECT_EQ(status[1], SQL_ROW_SUCCESS);
  EXPECT_EQ(status[2], SQL_ROW_SUCCESS);
  EXPECT_EQ(v[1], 1);
  EXPECT_EQ(v[2], 3);
  EXPECT_EQ(first_state(SQL_HANDLE_STMT, h), "22002");
  SQLFreeHandle(SQL_HANDLE_STMT, h);
}

// A warning the server sends while rows are fetched (PostgreSQL notices,
// with rows coming in batches of 10) is reported by the fetch that read it,
// once; the fetches between cost no look for warnings.
TEST(Fetch, WarningsRaisedWhileFetchingReachThatFetch) {
  const DbTarget pg = pg_database("?defaultRowFetchSize=10");
  if (!pg.available) GTEST_SKIP() << pg.skip_reason;
  Session s;
  ASSERT_TRUE(s.open(pg)) << s.error;
  s.run("CREATE OR REPLACE FUNCTION pg_temp.stvn_noisy(i int) RETURNS int AS $$ BEGIN IF i % 10 = 5 THEN "
        "RAISE NOTICE 'row %', i; END IF; RETURN i; END $$ LANGUAGE plpgsql");
  ASSERT_EQ(SQLSetConnectAttr(s.dbc(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
            SQL_SUCCESS);
  SQLHSTMT h = s.statement();
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(h, sql_text("SELECT pg_temp.stvn_noisy(g) FROM generate_series(1, 30) g"), SQL_NTS)))
      << stmt_diag(h);
  std::vector<int> warned;
  std::vector<std::string> texts;
  for (int row = 1; row <= 30; ++row) {
    const SQLRETURN rc = SQLFetch(h);
    ASSERT_TRUE(SQL_SUCCEEDED(rc)) << stmt_diag(h);
    if (rc == SQL_SUCCESS_WITH_INFO) {
      warned.push_back(row);
      texts.push_back(stmt_diag(h));
    }
  }
  EXPECT_EQ(SQLFetch(h), SQL_NO_DATA);
  // Rows 11 and 21 start the second and third batch, whose notices are
  // about rows 15 and 25.
  EXPECT_EQ(warned, (std::vector<int>{11, 21}));
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NE(texts[0].find("row 15"), std::string::npos) << texts[0];
  EXPECT_NE(texts[1].find("row 25"), std::string::npos) << texts[1];
  SQLFreeHandle(SQL_HANDLE_STMT, h);
  s.run("DROP FUNCTION pg_temp.stvn_noisy(int)");
}

// The row path: one-row fetches on a forward-only cursor are read ahead in
// blocks, one call into Java a block, whatever the number of columns,
// bound or read with SQLGetData; a long fetch under -Xcheck:jni keeps the
// local reference table flat (the harness fails on its warnings).
TEST(Fetch, OneRowFetchesTakeOneCallIntoJavaABlock) {
  const DbTarget t = h2_database("rowpath");
  Session s;
  ASSERT_TRUE(s.open(t)) << s.error;
  const std::string query =
      "SELECT CAST(X AS INT), CAST(X AS BIGINT), CAST(X AS DOUBLE) * 1.5, CONCAT('row-', X), "
      "MOD(X, 2) = 0, TIMESTAMP '2020-01-02 03:04:05', CAST(X AS DECIMAL(12, 2)) FROM SYSTEM_RANGE(1, ";
  struct Case {
    const char *name;
    bool bound;
    long rows;
  };
  for (const Case &c : {Case{"bound columns", true, 200000}, Case{"SQLGetData", false, 20000}}) {
    SCOPED_TRACE(c.name);
    SQLHSTMT h = s.statement();
    SQLINTEGER i = 0;
    SQLBIGINT b = 0;
    SQLDOUBLE d = 0;
    char text[32], number[32];
    SQLCHAR flag = 0;
    SQL_TIMESTAMP_STRUCT ts{};
    SQLLEN ind[7];
    auto bind_or_get = [&](bool bind) {
      SQLRETURN rc[7];
      if (bind) {
        rc[0] = SQLBindCol(h, 1, SQL_C_LONG, &i, 0, &ind[0]);
        rc[1] = SQLBindCol(h, 2, SQL_C_SBIGINT, &b, 0, &ind[1]);
        rc[2] = SQLBindCol(h, 3, SQL_C_DOUBLE, &d, 0, &ind[2]);
        rc[3] = SQLBindCol(h, 4, SQL_C_CHAR, text, sizeof text, &ind[3]);
        rc[4] = SQLBindCol(h, 5, SQL_C_BIT, &flag, 0, &ind[4]);
        rc[5] = SQLBindCol(h, 6, SQL_C_TYPE_TIMESTAMP, &ts, 0, &ind[5]);
        rc[6] = SQLBindCol(h, 7, SQL_C_CHAR, number, sizeof number, &ind[6]);
      } else {
        rc[0] = SQLGetData(h, 1, SQL_C_LONG, &i, 0, &ind[0]);
        rc[1] = SQLGetData(h, 2, SQL_C_SBIGINT, &b, 0, &ind[1]);
        rc[2] = SQLGetData(h, 3, SQL_C_DOUBLE, &d, 0, &ind[2]);
        rc[3] = SQLGetData(h, 4, SQL_C_CHAR, text, sizeof text, &ind[3]);
        rc[4] = SQLGetData(h, 5, SQL_C_BIT, &flag, 0, &ind[4]);
        rc[5] = SQLGetData(h, 6, SQL_C_TYPE_TIMESTAMP, &ts, 0, &ind[5]);
        rc[6] = SQLGetData(h, 7, SQL_C_CHAR, number, sizeof number, &ind[6]);
      }
      for (SQLRETURN r : rc) ASSERT_EQ(r, SQL_SUCCESS) << stmt_diag(h);
    };
    if (c.bound) bind_or_get(true);
    ASSERT_EQ(SQLExecDirect(h, sql_text(query + std::to_string(c.rows) + ")"), SQL_NTS), SQL_SUCCESS)
        << stmt_diag(h);
    JavaCallCounter counter;
    ASSERT_TRUE(counter.installed());
    long rows = 0;
    SQLRETURN rc;
    while ((rc = SQLFetch(h)) == SQL_SUCCESS) {
      ++rows;
      if (!c.bound) bind_or_get(false);
      // The first fetch also sets the reader up for the result (and, first
      // in the process, defines its class): counted from the second row on.
      if (rows == 1) counter.reset();
      if (rows <= 3000 || rows % 997 == 0 || rows == c.rows) {
        EXPECT_EQ(i, rows);
        EXPECT_EQ(b, rows);
        EXPECT_DOUBLE_EQ(d, rows * 1.5);
        EXPECT_STREQ(text, ("row-" + std::to_string(rows)).c_str());
        EXPECT_EQ(flag, rows % 2 == 0 ? 1 : 0);
        EXPECT_EQ(ts.year, 2020);
        EXPECT_EQ(ts.second, 5);
        EXPECT_STREQ(number, (std::to_string(rows) + ".00").c_str());
      }
    }
    const unsigned long calls = counter.calls();
    EXPECT_EQ(rc, SQL_NO_DATA) << stmt_diag(h);
    EXPECT_EQ(rows, c.rows);
    std::cout << c.name << ": " << calls << " calls into Java for " << rows << " rows\n";
    // Blocks of 2, 4, ... 512, then 1000 rows, and the fetch that finds no more.
    EXPECT_LE(calls, static_cast<unsigned long>(rows / 1000 + 12)) << "one-row fetches are not read ahead";
    SQLFreeHandle(SQL_HANDLE_STMT, h);
  }
}

// A forward-only rowset reads its rows ahead: a rowset of 1000 over 2500
// rows takes a few calls into Java, not one a row, and every value, NULL,
// status and count arrives as with one call a row; a long value now and
// then (a row the buffer cannot hold at the end of a batch, or at all)
// is neither lost nor read twice.
TEST(Fetch, ForwardOnlyRowsetReadsItsRowsAhead) {
  const DbTarget t = h2_database("rowahead");
  Session s;
  ASSERT_TRUE(s.open(t)) << s.error;
  constexpr int kRowset = 1000, kRows = 2500, kText = 12000;
  auto text_of = [](long x) -> std::string {
    if (x % 5 == 0) return "";  // NULL
    std::string v = "row-" + std::to_string(x) + std::string(static_cast<size_t>(x % 50), 'x');
    if (x % 701 == 0) v += std::string(9000, 'y');
    return v;
  };
  SQLHSTMT h = s.statement();
  std::vector<SQLINTEGER> ids(kRowset);
  std::vector<SQLDOUBLE> amounts(kRowset);
  std::vector<char> texts(static_cast<size_t>(kRowset) * kText);
  std::vector<SQLLEN> id_ind(kRowset), text_ind(kRowset), amount_ind(kRowset);
  std::vector<SQLUSMALLINT> status(kRowset);
  SQLULEN fetched = 0;
  ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, ulen(kRowset), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_ROW_STATUS_PTR, status.data(), 0), SQL_SUCCESS);
  ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), SQL_SUCCESS);
  ASSERT_EQ(SQLBindCol(h, 1, SQL_C_LONG, ids.data(), 0, id_ind.data()), SQL_SUCCESS);
  ASSERT_EQ(SQLBindCol(h, 2, SQL_C_CHAR, texts.data(), kText, text_ind.data()), SQL_SUCCESS);
  ASSERT_EQ(SQLBindCol(h, 3, SQL_C_DOUBLE, amounts.data(), 0, amount_ind.data()), SQL_SUCCESS);
  ASSERT_EQ(SQLExecDirect(h,
                          sql_text("SELECT CAST(X AS INT), CASE WHEN MOD(X, 5) = 0 THEN NULL ELSE CONCAT('row-', X, "
                                   "REPEAT('x', MOD(X, 50)), CASE WHEN MOD(X, 701) = 0 THEN REPEAT('y', 9000) "
                                   "ELSE '' END) END, CAST(X AS DOUBLE) / 4 FROM SYSTEM_RANGE(1, " +
                                   std::to_string(kRows) + ")"),
                          SQL_NTS),
            SQL_SUCCESS)
      << stmt_diag(h);
  JavaCallCounter counter;
  ASSERT_TRUE(counter.installed());
  long seen = 0;
  int rowsets = 0;
  SQLRETURN rc;
  while ((rc = SQLFetch(h)) == SQL_SUCCESS) {
    ++rowsets;
    const long want = std::min<long>(kRowset, kRows - seen);
    ASSERT_EQ(fetched, static_cast<SQLULEN>(want));
    for (long r = 0; r < kRowset; ++r) {
      if (r >= want) {
        EXPECT_EQ(status[r], SQL_ROW_NOROW) << "row " << r;
        continue;
      }
      const long x = seen + r + 1;
      ASSERT_EQ(status[r], SQL_ROW_SUCCESS) << "row " << x;
      ASSERT_EQ(ids[r], x);
      ASSERT_EQ(amounts[r], x / 4.0) << "row " << x;
      const std::string v = text_of(x);
      if (v.empty()) {
        ASSERT_EQ(text_ind[r], SQL_NULL_DATA) << "row " << x;
      } else {
        ASSERT_EQ(text_ind[r], static_cast<SQLLEN>(v.size())) << "row " << x;
        ASSERT_EQ(std::string(&texts[static_cast<size_t>(r) * kText]), v) << "row " << x;
      }
    }
    seen += want;
  }
  const unsigned long calls = counter.calls();
  EXPECT_EQ(rc, SQL_NO_DATA) << stmt_diag(h);
  EXPECT_EQ(seen, kRows);
  EXPECT_EQ(rowsets, 3);
  std::cout << "rowset of " << kRowset << ": " << calls << " calls into Java for " << seen << " rows\n";
  EXPECT_LE(calls, 12ul) << "the rows of a rowset are read one call a row";
  SQLFreeHandle(SQL_HANDLE_STMT, h);
}

}  // namespace
