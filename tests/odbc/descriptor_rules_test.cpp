// The descriptor rules fetches and executions rely on, through unixODBC on
// real databases: a column-wise SQL_C_DEFAULT array steps by the size of
// the C type the column's SQL type defaults to, never past the array;
// SQL_DESC_COUNT lowered unbinds; SQLSetDescRec's verbose type is the type
// the fetch writes; SQL_ROWSET_SIZE is SQLExtendedFetch's alone; and
// SQLBindParameter's IPD fields read back and execute.
#include "odbc/support/session.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace stvn_test;

namespace {

// Checks through live statements how descriptors, bindings and column sizes behave on each
// database that all_databases returns. Each test opens its own Session per database, builds a
// table or constant query, binds buffers, fetches and compares. Memory that a fetch must leave
// alone is filled beforehand with a pattern no row can produce, so a stray write shows as a
// changed value. Bound buffers are deferred: the driver writes or reads them at the fetch or
// execution, so they have to outlive that call. The tests share no data, just the ini files, which
// the environment writes before the first test runs.
class DescriptorRulesEnvironment : public ::testing::Environment {
 public:
  // GoogleTest calls this once, ahead of all tests, so the ini files exist before any Session
  // opens.
  void SetUp() override { write_ini_files({}); }
};
// The initializer does the work: it registers the environment during static initialization, before
// RUN_ALL_TESTS can start. GoogleTest takes ownership of the object, so nothing here may delete
// it.
const auto *g_env = ::testing::AddGlobalTestEnvironment(new DescriptorRulesEnvironment);

// Differs from the zeros the element area is cleared to, so guard bytes and untouched element
// bytes can be told apart.
constexpr unsigned char GUARD = 0xAB;
// The literal lists in the default-array test and the loop in date_case are written for 4 as well.
// With more rows, the higher ids would match no WHEN and read NULL, so these have to change
// together.
constexpr int ROWS = 4;

// A session with a table `name` holding ids 1..4.
bool four_rows(Session &s, const DbTarget &t, const std::string &name) {
  // False stands for a failed open; callers print s.error with it.
  if (!s.open(t)) return false;
  s.run(t.create_table + name + " (id INT)");
  // Ids are consecutive from 1, so under ORDER BY id the zero-based row r holds r + 1. The fetch
  // loops below count on that.
  for (int i = 1; i <= ROWS; ++i) s.run("INSERT INTO " + name + " VALUES (" + std::to_string(i) + ")");
  return true;
}

// The size ODBC gives the C type SQL_C_DEFAULT stands for on a column of
// `sql_type`; 0 for the types whose buffer length the application gives.
SQLLEN odbc_default_size(SQLSMALLINT sql_type) {
  // The structure sizes follow from their fields: a date or a time is three 16-bit fields, 6
  // bytes; a timestamp is six 16-bit fields and a 32-bit fraction, 12 + 4 = 16.
  switch (sql_type) {
    case SQL_BIT: case SQL_TINYINT: return 1;
    case SQL_SMALLINT: return 2;
    case SQL_INTEGER: case SQL_REAL: return 4;
    case SQL_BIGINT: case SQL_FLOAT: case SQL_DOUBLE: return 8;
    case SQL_TYPE_DATE: case SQL_TYPE_TIME: return 6;
    case SQL_TYPE_TIMESTAMP: return 16;
    default: return 0;  // text, NUMERIC and DECIMAL (as text), binary
  }
}

// Builds a typed literal per id, so one table of integers serves for temporal columns too. With
// kind DATE and the list below it starts CASE id WHEN 1 THEN DATE '2020-01-01' WHEN 2 THEN DATE
// '2021-02-02'. There is no ELSE: an id outside 1 to 4 gives NULL.
std::string date_case(const char *kind, const char *const values[4]) {
  std::string s = "CASE id";
  for (int i = 0; i < 4; ++i)
    s += " WHEN " + std::to_string(i + 1) + " THEN " + kind + " '" + values[i] + "'";
  return s + " END";
}

// Every SQL type the databases give, fetched as SQL_C_DEFAULT into a
// column-wise array of 4 with guard bytes after it: each element equals
// the same row fetched alone, and nothing lands past the array.
TEST(DescriptorRules, DefaultCTypeArraysStepByTheirElementAndStayInside) {
  const char *dates[] = {"2020-01-01", "2021-02-02", "2022-03-03", "2023-04-04"};
  const char *times[] = {"01:02:03", "04:05:06", "07:08:09", "10:11:12"};
  // Whole and fractional seconds alternate, so the structure's last four bytes, the fraction, are
  // zero in some rows and not in others: .5 is 500000000 and .25 is 250000000.
  const char *stamps[] = {"2020-01-01 01:02:03", "2021-02-02 04:05:06.5", "2022-03-03 07:08:09",
                          "2023-04-04 10:11:12.25"};
  struct Case {
    std::string h2, pg;  // the expression over id; "" where the database has no such type
  };
  // The values differ from row to row where the type allows it, so a wrong step shows as another
  // row's value. The BIGINT factor pushes each value past 32 bits, which makes the upper half of
  // the element count; id > 2 yields false, false, true, true.
  const Case cases[] = {
      {"CAST(id AS NUMERIC(10,2))", "CAST(id AS NUMERIC(10,2))"},
      {"CAST(id AS DECIMAL(12,3))", "CAST(id AS DECIMAL(12,3))"},
      {"CAST(id * 1000000000000 AS BIGINT)", "CAST(id * 1000000000000 AS BIGINT)"},
      {"CAST(id AS INTEGER)", "CAST(id AS INTEGER)"},
      {"CAST(id AS SMALLINT)", "CAST(id AS SMALLINT)"},
      {"CAST(id AS TINYINT)", ""},
      {"CAST(id AS REAL)", "CAST(id AS REAL)"},
      {"CAST(id AS DOUBLE PRECISION)", "CAST(id AS DOUBLE PRECISION)"},
      {"CAST(id AS VARCHAR(8))", "CAST(id AS VARCHAR(8))"},
      {"CAST(id AS CHAR(3))", "CAST(id AS CHAR(3))"},
      {"id > 2", "id > 2"},
      {date_case("DATE", dates), date_case("DATE", dates)},
      {date_case("TIME", times), date_case("TIME", times)},
      {date_case("TIMESTAMP", stamps), date_case("TIMESTAMP", stamps)},
      {"CAST(CAST(id AS VARCHAR(4)) AS VARBINARY(4))", "CAST(CAST(id AS VARCHAR(4)) AS BYTEA)"},
      {"CAST(id AS NVARCHAR(8))", ""},
  };
  for (const DbTarget &t : all_databases("defaultarrays")) {
    SCOPED_TRACE(t.name);
    Session s;
    ASSERT_TRUE(four_rows(s, t, "default_arrays")) << s.error;
    const bool pg = t.name != "H2";
    for (const Case &c : cases) {
      // A target with any name other than H2 gets PostgreSQL's expression.
      const std::string &expr = pg ? c.pg : c.h2;
      if (expr.empty()) continue;
      const std::string sql = "SELECT " + expr + " FROM default_arrays ORDER BY id";
      SCOPED_TRACE(sql);
      // The SQL type as described, and each row fetched alone.
      SQLHSTMT one = s.statement();
      // This statement is executed just to be described; no row is fetched from it. The rows come
      // from separate statements below, one set for each BufferLength.
      ASSERT_EQ(SQLExecDirect(one, sql_text(sql), SQL_NTS), SQL_SUCCESS) << stmt_diag(one);
      SQLSMALLINT sql_type = 0;
      ASSERT_EQ(SQLDescribeCol(one, 1, nullptr, 0, nullptr, &sql_type, nullptr, nullptr, nullptr), SQL_SUCCESS);
      SCOPED_TRACE("SQL type " + std::to_string(sql_type));
      const SQLLEN fixed = odbc_default_size(sql_type);
      // For a fixed-size type BufferLength must not influence the step, so both a wrong value, 8,
      // and none, 0, have to give the same layout. For text and binary the 8 is the real element
      // size.
      for (SQLLEN buffer_length : {SQLLEN{8}, SQLLEN{0}}) {
        if (buffer_length == 0 && fixed == 0) continue;  // a text of no room says nothing here
        SCOPED_TRACE("BufferLength " + std::to_string(buffer_length));
        // An INTEGER column steps by 4 whatever BufferLength says; a VARCHAR steps by the 8 given.
        const SQLLEN step = fixed ? fixed : buffer_length;
        std::vector<std::vector<unsigned char>> alone;
        std::vector<SQLLEN> alone_ind;
        SQLHSTMT h = s.statement();
        ASSERT_EQ(SQLExecDirect(h, sql_text(sql), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
        for (int r = 0; r < ROWS; ++r) {
          alignas(16) unsigned char buf[64];
          // Cleared for each row, so bytes the driver leaves unwritten are zero, as in the array
          // below, and no remains of the previous row enter the reference copy.
          memset(buf, 0, sizeof buf);
          SQLLEN ind = 0;
          // Bound anew in each pass because buf and ind live for one pass. After the last one the
          // binding points at ended locals, so the statement must be freed without another fetch.
          ASSERT_EQ(SQLBindCol(h, 1, SQL_C_DEFAULT, buf, buffer_length, &ind), SQL_SUCCESS);
          ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(h))) << stmt_diag(h);
          alone.emplace_back(buf, buf + step);
          alone_ind.push_back(ind);
        }
        SQLFreeHandle(SQL_HANDLE_STMT, h);

        h = s.statement();
        // The widest step is 16, so four elements take at most 64 bytes and at least 32 guard
        // bytes remain. The alignment suits any of the structures or numbers stored here.
        alignas(16) unsigned char array[ROWS * 16 + 32];
        memset(array, 0, sizeof array);
        // The guard starts right where the fourth element ends, at byte 16 for a step of 4 and at
        // byte 64 for a step of 16.
        memset(array + ROWS * step, GUARD, sizeof array - ROWS * step);
        SQLLEN ind[ROWS + 2];
        // An indicator the fetch skips keeps this pattern, a negative number unlike any length,
        // and fails the comparison with alone_ind.
        memset(ind, GUARD, sizeof ind);
        SQLULEN fetched = 0;
        // From here one SQLFetch fills four rows column-wise: element r goes to array + r * step
        // and its length to ind[r].
        ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, ulen(ROWS), 0), SQL_SUCCESS);
        ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), SQL_SUCCESS);
        ASSERT_EQ(SQLBindCol(h, 1, SQL_C_DEFAULT, array, buffer_length, ind), SQL_SUCCESS);
        ASSERT_EQ(SQLExecDirect(h, sql_text(sql), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
        ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(h))) << stmt_diag(h);
        EXPECT_EQ(fetched, static_cast<SQLULEN>(ROWS));
        // For an INTEGER the guard begins at byte 16. Stepping by a BufferLength of 8 would put
        // rows 2 and 3 at bytes 16 and 24, and this loop would stop at the first of them.
        for (size_t i = ROWS * step; i < sizeof array; ++i) ASSERT_EQ(array[i], GUARD) << "byte " << i;
        for (int r = 0; r < ROWS; ++r) {
          EXPECT_EQ(ind[r], alone_ind[r]) << "row " << r;
          // Text is compared up to and including its terminator: "1" has length 1, so 2 bytes
          // count and the rest of the element does not. Binary data has no terminator, but the
          // extra byte is zero on both sides because both buffers were cleared. The min keeps the
          // comparison inside the element.
          const SQLLEN n = fixed ? fixed : std::min(step, alone_ind[r] + 1);
          EXPECT_EQ(memcmp(array + r * step, alone[r].data(), static_cast<size_t>(n)), 0) << "row " << r;
        }
        SQLFreeHandle(SQL_HANDLE_STMT, h);
      }
      SQLFreeHandle(SQL_HANDLE_STMT, one);
    }
  }
}

// SQL_DESC_COUNT set to 0 on the ARD unbinds every column: the fetch leaves
// the buffers alone. Raised again, the records are there and empty.
TEST(DescriptorRules, LoweredCountUnbindsForTheFetch) {
  for (const DbTarget &t : all_databases("countunbinds")) {
    SCOPED_TRACE(t.name);
    Session s;
    ASSERT_TRUE(four_rows(s, t, "count_unbinds")) << s.error;
    SQLHSTMT h = s.statement();
    SQLHDESC ard = nullptr;
    // SQLBindCol writes its bindings into this descriptor's records, so a change made through the
    // handle acts on the same bindings the fetch uses.
    ASSERT_EQ(SQLGetStmtAttr(h, SQL_ATTR_APP_ROW_DESC, &ard, sizeof ard, nullptr), SQL_SUCCESS);
    // Neither an id from 1 to 4 nor ten times one can equal this pattern, and 77 is no length an
    // SQLINTEGER could report.
    SQLINTEGER a = 0x5A5A5A5A, b = 0x5A5A5A5A;
    SQLLEN ia = 77, ib = 77;
    ASSERT_EQ(SQLBindCol(h, 1, SQL_C_LONG, &a, 0, &ia), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(h, 2, SQL_C_LONG, &b, 0, &ib), SQL_SUCCESS);
    // Drops the record of column 2 and keeps that of column 1. The new count travels by value in
    // the pointer argument, not as an address.
    ASSERT_EQ(SQLSetDescField(ard, 0, SQL_DESC_COUNT, reinterpret_cast<SQLPOINTER>(1), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirect(h, sql_text("SELECT id, id * 10 FROM count_unbinds ORDER BY id"), SQL_NTS),
              SQL_SUCCESS) << stmt_diag(h);
    ASSERT_EQ(SQLFetch(h), SQL_SUCCESS) << stmt_diag(h);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0x5A5A5A5A) << "column 2 is above the count";
    EXPECT_EQ(ib, 77);
    // Changed while the cursor is open: the next SQLFetch has to honour it without a new
    // execution.
    ASSERT_EQ(SQLSetDescField(ard, 0, SQL_DESC_COUNT, reinterpret_cast<SQLPOINTER>(0), 0), SQL_SUCCESS);
    SQLSMALLINT count = -1;
    ASSERT_EQ(SQLGetDescField(ard, 0, SQL_DESC_COUNT, &count, SQL_IS_SMALLINT, nullptr), SQL_SUCCESS);
    EXPECT_EQ(count, 0);
    ASSERT_EQ(SQLFetch(h), SQL_SUCCESS) << stmt_diag(h);
    // The cursor has moved on to id 2, so a would read 2 if column 1 were still bound.
    EXPECT_EQ(a, 1) << "nothing is bound";
    // The length the first fetch stored, the 4 bytes of an SQLINTEGER.
    EXPECT_EQ(ia, 4);
    // Raised: two empty records, nothing fetched into them.
    ASSERT_EQ(SQLSetDescField(ard, 0, SQL_DESC_COUNT, reinterpret_cast<SQLPOINTER>(2), 0), SQL_SUCCESS);
    // Starts as a non-null address, so the null below can come from nowhere but the call.
    SQLPOINTER p = &a;
    ASSERT_EQ(SQLGetDescField(ard, 1, SQL_DESC_DATA_PTR, &p, SQL_IS_POINTER, nullptr), SQL_SUCCESS);
    EXPECT_EQ(p, nullptr);
    // The third row is fetched with two records present but no data pointer in either, so id 3 and
    // its 30 go nowhere.
    ASSERT_EQ(SQLFetch(h), SQL_SUCCESS) << stmt_diag(h);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0x5A5A5A5A);
    SQLFreeHandle(SQL_HANDLE_STMT, h);
  }
}

// SQLSetDescRec(ARD, ..., SQL_DATETIME, SQL_CODE_TIMESTAMP, ...) binds a
// timestamp structure: the fetch fills all of it (not a date's 6 bytes).
TEST(DescriptorRules, SetDescRecWithAVerboseTypeFetchesThatType) {
  for (const DbTarget &t : all_databases("descrecfetch")) {
    SCOPED_TRACE(t.name);
    Session s;
    ASSERT_TRUE(s.open(t)) << s.error;
    SQLHSTMT h = s.statement();
    SQLHDESC ard = nullptr;
    ASSERT_EQ(SQLGetStmtAttr(h, SQL_ATTR_APP_ROW_DESC, &ard, sizeof ard, nullptr), SQL_SUCCESS);
    // The guard directly follows the 16 bytes of the timestamp, so a write beyond the structure
    // lands in it.
    struct {
      SQL_TIMESTAMP_STRUCT ts;
      unsigned char guard[8];
    } out;
    // A pattern rather than zeros: a field the fetch leaves out then reads as nonsense instead of
    // a believable 0.
    memset(&out, GUARD, sizeof out);
    SQL_DATE_STRUCT day;
    memset(&day, GUARD, sizeof day);
    SQLLEN len = 0, ind = 0, day_len = 0, day_ind = 0;
    ASSERT_EQ(SQLSetDescRec(ard, 1, SQL_DATETIME, SQL_CODE_TIMESTAMP, sizeof out.ts, 0, 0, &out.ts, &len, &ind),
              SQL_SUCCESS);
    // Column 2 of the query is a timestamp too. Binding it as a date makes the fetch convert: the
    // day part lands in the 6 bytes of day.
    ASSERT_EQ(SQLSetDescRec(ard, 2, SQL_DATETIME, SQL_CODE_DATE, sizeof day, 0, 0, &day, &day_len, &day_ind),
              SQL_SUCCESS);
    SQLSMALLINT concise = 0;
    ASSERT_EQ(SQLGetDescField(ard, 1, SQL_DESC_CONCISE_TYPE, &concise, SQL_IS_SMALLINT, nullptr), SQL_SUCCESS);
    // The concise type is derived from the verbose pair: SQL_DATETIME is 9 and SQL_CODE_TIMESTAMP
    // is 3, which together give 93, SQL_C_TYPE_TIMESTAMP.
    EXPECT_EQ(concise, SQL_C_TYPE_TIMESTAMP);
    ASSERT_EQ(SQLExecDirect(h,
                            sql_text("SELECT TIMESTAMP '2021-03-04 05:06:07.5', TIMESTAMP '2022-11-12 13:14:15'"),
                            SQL_NTS),
              SQL_SUCCESS) << stmt_diag(h);
    ASSERT_EQ(SQLFetch(h), SQL_SUCCESS) << stmt_diag(h);
    EXPECT_EQ(out.ts.year, 2021);
    EXPECT_EQ(out.ts.month, 3);
    EXPECT_EQ(out.ts.day, 4);
    EXPECT_EQ(out.ts.hour, 5);
    EXPECT_EQ(out.ts.minute, 6);
    EXPECT_EQ(out.ts.second, 7);
    // The fraction counts nanoseconds, so the .5 of the literal is 500000000.
    EXPECT_EQ(out.ts.fraction, 500000000u);
    EXPECT_EQ(ind, static_cast<SQLLEN>(sizeof out.ts));
    for (unsigned char g : out.guard) EXPECT_EQ(g, GUARD);
    EXPECT_EQ(day.year, 2022);
    EXPECT_EQ(day.month, 11);
    EXPECT_EQ(day.day, 12);
    EXPECT_EQ(day_ind, static_cast<SQLLEN>(sizeof day));
    SQLFreeHandle(SQL_HANDLE_STMT, h);
  }
}

// SQL_ROWSET_SIZE is SQLExtendedFetch's rowset: SQLFetch after it still
// fills one row, and the row array size reads 1.
TEST(DescriptorRules, RowsetSizeLeavesSQLFetchOneRow) {
  for (const DbTarget &t : all_databases("rowsetsize")) {
    SCOPED_TRACE(t.name);
    Session s;
    ASSERT_TRUE(four_rows(s, t, "rowset_size")) << s.error;
    SQLHSTMT h = s.statement();
    ASSERT_EQ(SQLSetStmtAttr(h, SQL_ROWSET_SIZE, ulen(ROWS), 0), SQL_SUCCESS) << stmt_diag(h);
    SQLINTEGER ids[ROWS];
    SQLLEN ind[ROWS];
    // All four slots are filled, and the arrays have room for the full rowset, so a fetch of too
    // many rows shows in slots 1 to 3 without writing outside the arrays.
    for (int i = 0; i < ROWS; ++i) ids[i] = 0x5A5A5A5A, ind[i] = 0x5A5A5A5A;
    ASSERT_EQ(SQLBindCol(h, 1, SQL_C_LONG, ids, 0, ind), SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirect(h, sql_text("SELECT id FROM rowset_size ORDER BY id"), SQL_NTS), SQL_SUCCESS)
        << stmt_diag(h);
    ASSERT_EQ(SQLFetch(h), SQL_SUCCESS) << stmt_diag(h);
    EXPECT_EQ(ids[0], 1);
    for (int i = 1; i < ROWS; ++i) {
      EXPECT_EQ(ids[i], 0x5A5A5A5A) << "guard word " << i;
      EXPECT_EQ(ind[i], 0x5A5A5A5A) << "guard word " << i;
    }
    SQLULEN size = 0;
    ASSERT_EQ(SQLGetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, &size, sizeof size, nullptr), SQL_SUCCESS);
    EXPECT_EQ(size, 1u);
    // SQLExtendedFetch (on a cursor of its own: the driver manager keeps
    // the two calls apart) takes the rowset size for its own call.
    ASSERT_EQ(SQLFreeStmt(h, SQL_CLOSE), SQL_SUCCESS);
    // SQL_CLOSE ended the cursor but kept the binding of ids, so this run needs no new SQLBindCol
    // and starts again at id 1.
    ASSERT_EQ(SQLExecDirect(h, sql_text("SELECT id FROM rowset_size ORDER BY id"), SQL_NTS), SQL_SUCCESS)
        << stmt_diag(h);
    SQLULEN count = 0;
    SQLUSMALLINT status[ROWS];
    // The row count and the statuses come back through this call's own arguments rather than
    // through statement attributes.
    ASSERT_EQ(SQLExtendedFetch(h, SQL_FETCH_NEXT, 0, &count, status), SQL_SUCCESS) << stmt_diag(h);
    EXPECT_EQ(count, static_cast<SQLULEN>(ROWS));
    for (int i = 0; i < ROWS; ++i) EXPECT_EQ(ids[i], i + 1);
    EXPECT_EQ(SQLGetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, &size, sizeof size, nullptr), SQL_SUCCESS);
    // The row array size still reads 1 after a rowset of 4, so the two settings are stored apart.
    EXPECT_EQ(size, 1u);
    SQLFreeHandle(SQL_HANDLE_STMT, h);
  }
}

// SQLBindParameter's IPD record reads back through the descriptor calls,
// before and after SQLPrepare, and the statement executes with it.
TEST(DescriptorRules, BindParameterFieldsReadBackFromTheIpd) {
  for (const DbTarget &t : all_databases("bindipd")) {
    SCOPED_TRACE(t.name);
    Session s;
    ASSERT_TRUE(s.open(t)) << s.error;
    // Both passes of the loop insert into this one table; the totals checked at the end cover the
    // two rows together.
    s.run(t.create_table + "bind_ipd (n INT, amount DECIMAL(10,2), label VARCHAR(20))");
    for (bool prepare_first : {true, false}) {
      SCOPED_TRACE(prepare_first ? "prepared first" : "bound first");
      SQLHSTMT h = s.statement();
      SQLHDESC ipd = nullptr;
      // The handle is taken before anything is prepared or bound. It belongs to the statement, so
      // it shows what either call records later and ends with the statement.
      ASSERT_EQ(SQLGetStmtAttr(h, SQL_ATTR_IMP_PARAM_DESC, &ipd, sizeof ipd, nullptr), SQL_SUCCESS);
      const std::string insert = "INSERT INTO bind_ipd VALUES (?, ?, ?)";
      if (prepare_first) ASSERT_EQ(SQLPrepare(h, sql_text(insert), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
      SQLINTEGER n = prepare_first ? 1 : 2;
      char amount[] = "12.34", label[] = "first";
      // Tells the driver to measure the text up to its terminator. It is read at SQLExecute, like
      // n, amount and label, so all of them must stay in scope until then.
      SQLLEN nts = SQL_NTS;
      ASSERT_EQ(SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &n, 0, nullptr),
                SQL_SUCCESS);
      // Column size 10 and decimal digits 2 are what the IPD has to give back as precision and
      // scale.
      ASSERT_EQ(SQLBindParameter(h, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_DECIMAL, 10, 2, amount, 0, &nts),
                SQL_SUCCESS);
      ASSERT_EQ(SQLBindParameter(h, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, label, 0, &nts),
                SQL_SUCCESS);
      // In this order SQLPrepare comes after the bindings and must leave the three records as they
      // are.
      if (!prepare_first) ASSERT_EQ(SQLPrepare(h, sql_text(insert), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
      // Descriptor fields differ in width, so the reported length decides how v is read. A 2-byte
      // field is cut to 16 bits and its sign restored: 0xFFF7 becomes -9, not 65527. Wider ones
      // are returned as they stand. The outer cast gives both returns the same type, which the
      // lambda's deduced return type requires.
      auto field = [&](SQLSMALLINT rec, SQLSMALLINT id) {
        SQLLEN v = 0;
        SQLINTEGER len = 0;
        EXPECT_EQ(SQLGetDescField(ipd, rec, id, &v, sizeof v, &len), SQL_SUCCESS) << rec << "/" << id;
        if (len == 2) return static_cast<SQLLEN>(static_cast<SQLSMALLINT>(v & 0xFFFF));
        return v;
      };
      EXPECT_EQ(field(1, SQL_DESC_TYPE), SQL_INTEGER);
      EXPECT_EQ(field(1, SQL_DESC_PARAMETER_TYPE), SQL_PARAM_INPUT);
      EXPECT_EQ(field(2, SQL_DESC_CONCISE_TYPE), SQL_DECIMAL);
      EXPECT_EQ(field(2, SQL_DESC_PRECISION), 10);
      EXPECT_EQ(field(2, SQL_DESC_SCALE), 2);
      EXPECT_EQ(field(3, SQL_DESC_TYPE), SQL_VARCHAR);
      // For a character type the column size passed to SQLBindParameter becomes the length rather
      // than a precision.
      EXPECT_EQ(field(3, SQL_DESC_LENGTH), 20);
      EXPECT_EQ(SQLExecute(h), SQL_SUCCESS) << stmt_diag(h);
      SQLFreeHandle(SQL_HANDLE_STMT, h);
    }
    SQLHSTMT q = s.statement();
    // Each pass added 12.34, so two rows with a sum of 24.68 show that both executions used the
    // bound decimal with its scale.
    ASSERT_EQ(SQLExecDirect(q, sql_text("SELECT COUNT(*), SUM(amount) FROM bind_ipd"), SQL_NTS), SQL_SUCCESS)
        << stmt_diag(q);
    ASSERT_EQ(SQLFetch(q), SQL_SUCCESS);
    SQLINTEGER rows = 0;
    char sum[16] = {0};
    SQLGetData(q, 1, SQL_C_LONG, &rows, 0, nullptr);
    SQLGetData(q, 2, SQL_C_CHAR, sum, sizeof sum, nullptr);
    EXPECT_EQ(rows, 2);
    EXPECT_STREQ(sum, "24.68");
    SQLFreeHandle(SQL_HANDLE_STMT, q);
  }
}

}  // namespace

namespace {

// ODBC's sizes of a column: SQLDescribeCol's ColumnSize and DecimalDigits,
// and SQLColAttribute's octet length, display size and precision.
struct SizeCase {
  const char *type;       // the column's SQL type in CREATE TABLE
  // When it is empty, type is used on PostgreSQL too.
  const char *pg_type;    // PostgreSQL's spelling, "" for the same
  // Expected in three places: ColumnSize, SQL_DESC_LENGTH and the COLUMN_SIZE of SQLColumns.
  SQLULEN size;
  // Not compared for the character types in SQLColumns, where DECIMAL_DIGITS has to be NULL.
  SQLSMALLINT digits;
  // The octets are also the BUFFER_LENGTH of SQLColumns and, for character types, its
  // CHAR_OCTET_LENGTH.
  SQLLEN octets, display;
  SQLSMALLINT precision;
};

// Display adds what the digits need around them: INTEGER is 10 digits and a sign, 11;
// NUMERIC(10,2) has a sign and a point, 12. Temporal sizes count characters: TIMESTAMP(3) is 19 +
// 1 + 3 = 23, a plain TIMESTAMP with its 6 digits 26, TIME(3) 8 + 1 + 3 = 12. The order of the
// entries is the order of the table's columns, which the checks below rely on.
const SizeCase SIZE_CASES[] = {
    {"INTEGER", "", 10, 0, 4, 11, 10},
    {"SMALLINT", "", 5, 0, 2, 6, 5},
    {"BIGINT", "", 19, 0, 8, 20, 19},
    {"REAL", "", 7, 0, 4, 14, 7},
    {"DOUBLE PRECISION", "", 15, 0, 8, 24, 15},
    {"NUMERIC(10,2)", "", 10, 2, 12, 12, 10},
    {"VARCHAR(10)", "", 10, 0, 40, 10, 10},  // up to 4 bytes of UTF-8 a character
    {"CHAR(5)", "", 5, 0, 20, 5, 5},
    {"BOOLEAN", "", 1, 0, 1, 1, 1},
    {"DATE", "", 10, 0, 6, 10, 0},
    {"TIMESTAMP(0)", "", 19, 0, 16, 19, 0},
    {"TIMESTAMP(3)", "", 23, 3, 16, 23, 3},
    {"TIMESTAMP", "", 26, 6, 16, 26, 6},
    {"TIME(3)", "", 12, 3, 6, 12, 3},
};

}  // namespace

// A result's columns are described by ODBC's size rules, on both databases.
TEST(DescriptorRules, ColumnsAreDescribedByOdbcsSizeRules) {
  for (const DbTarget &t : all_databases("sizerules")) {
    SCOPED_TRACE(t.name);
    Session s;
    ASSERT_TRUE(s.open(t)) << s.error;
    const bool pg = t.name != "H2";
    std::string create = t.create_table + "size_rules (";
    int n = 0;
    for (const SizeCase &c : SIZE_CASES) {
      if (n) create += ", ";
      // Columns are named by position, so the list begins c1 INTEGER, c2 SMALLINT. The comma test
      // above reads n before this line raises it.
      create += "c" + std::to_string(++n) + " " + (pg && *c.pg_type ? c.pg_type : c.type);
    }
    s.run(create + ")");
    SQLHSTMT h = s.statement();
    // The table stays empty: a description needs no rows.
    ASSERT_EQ(SQLExecDirect(h, sql_text("SELECT * FROM size_rules"), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
    n = 0;
    for (const SizeCase &c : SIZE_CASES) {
      SCOPED_TRACE(c.type);
      const auto col = static_cast<SQLUSMALLINT>(++n);
      // No expected digit count is -1, so a value the call fails to set cannot pass for 0.
      SQLSMALLINT type = 0, digits = -1;
      SQLULEN size = 0;
      ASSERT_EQ(SQLDescribeCol(h, col, nullptr, 0, nullptr, &type, &size, &digits, nullptr), SQL_SUCCESS);
      EXPECT_EQ(size, c.size);
      EXPECT_EQ(digits, c.digits);
      SQLLEN octets = 0, display = 0, precision = 0, length = 0;
      SQLColAttribute(h, col, SQL_DESC_OCTET_LENGTH, nullptr, 0, nullptr, &octets);
      SQLColAttribute(h, col, SQL_DESC_DISPLAY_SIZE, nullptr, 0, nullptr, &display);
      SQLColAttribute(h, col, SQL_DESC_PRECISION, nullptr, 0, nullptr, &precision);
      SQLColAttribute(h, col, SQL_DESC_LENGTH, nullptr, 0, nullptr, &length);
      EXPECT_EQ(octets, c.octets);
      EXPECT_EQ(display, c.display);
      EXPECT_EQ(precision, c.precision);
      EXPECT_EQ(static_cast<SQLULEN>(length), c.size);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, h);

    // SQLColumns: COLUMN_SIZE, BUFFER_LENGTH, DECIMAL_DIGITS and
    // CHAR_OCTET_LENGTH by the same rules.
    h = s.statement();
    // The table was created with an unquoted name, which PostgreSQL folds to lower case and H2 to
    // upper case; the catalog is searched for the stored spelling.
    ASSERT_EQ(SQLColumns(h, nullptr, 0, nullptr, 0, sql_text(pg ? "size_rules" : "SIZE_RULES"), SQL_NTS, nullptr, 0),
              SQL_SUCCESS) << stmt_diag(h);
    n = 0;
    for (const SizeCase &c : SIZE_CASES) {
      SCOPED_TRACE(std::string("SQLColumns ") + c.type);
      ++n;
      // SQLColumns returns one row per column in ordinal order, so each fetch lines up with the
      // next entry of SIZE_CASES.
      ASSERT_EQ(SQLFetch(h), SQL_SUCCESS) << stmt_diag(h);
      SQLINTEGER size = -1, buffer = -1, octets = -1;
      SQLSMALLINT digits = -1;
      SQLLEN size_ind = 0, buffer_ind = 0, digits_ind = 0, octets_ind = 0;
      // The positions 7, 8, 9 and 16 are fixed by ODBC for this result set. They are read in
      // ascending order, because a driver may refuse SQLGetData on an earlier column.
      SQLGetData(h, 7, SQL_C_SLONG, &size, 0, &size_ind);
      SQLGetData(h, 8, SQL_C_SLONG, &buffer, 0, &buffer_ind);
      SQLGetData(h, 9, SQL_C_SSHORT, &digits, 0, &digits_ind);
      SQLGetData(h, 16, SQL_C_SLONG, &octets, 0, &octets_ind);
      EXPECT_EQ(size, static_cast<SQLINTEGER>(c.size));
      EXPECT_EQ(buffer, c.octets);
      // Matches VARCHAR(10) and CHAR(5) and no other entry of the table. Character types have an
      // octet length and no decimal digits; for the rest it is the other way round, and the
      // indicators tell the NULLs.
      const bool text = strstr(c.type, "CHAR") != nullptr;
      if (text) {
        EXPECT_EQ(digits_ind, SQL_NULL_DATA);
        EXPECT_EQ(octets, c.octets);
      } else {
        EXPECT_EQ(digits, c.digits);
        EXPECT_EQ(octets_ind, SQL_NULL_DATA);
      }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, h);
  }
}

namespace {

// The value of a NUMERIC structure as digits and a scale: "12345/2".
std::string numeric_text(const SQL_NUMERIC_STRUCT &n) {
  unsigned long long v = 0;
  // The magnitude is stored with its lowest byte first, so the loop runs from the top down: 12345
  // is 57 in val[0] and 48 in val[1], and 48 * 256 + 57 = 12345. Eight of the sixteen bytes are
  // read, enough for magnitudes below 2 to the 64th.
  for (int i = 7; i >= 0; --i) v = v * 256 + n.val[i];
  // A sign of 0 means negative. The scale is a character-sized integer, which to_string prints as
  // a number.
  return std::string(n.sign ? "" : "-") + std::to_string(v) + "/" + std::to_string(n.scale);
}

}  // namespace

// A bound SQL_C_NUMERIC takes the column's precision and scale whether it
// was bound before or after the execution, and SQLGetData the same; the
// application's own precision and scale, set on the ARD, win.
TEST(DescriptorRules, BoundNumericTakesTheColumnsScaleWheneverBound) {
  for (const DbTarget &t : all_databases("numericbind")) {
    SCOPED_TRACE(t.name);
    Session s;
    ASSERT_TRUE(s.open(t)) << s.error;
    // Both values have the digits 12345 and differ in scale, so a scale taken from the wrong
    // column, or a default one, changes the text.
    const char *query = "SELECT CAST(123.45 AS NUMERIC(5,2)), CAST(12.345 AS NUMERIC(6,3))";
    for (bool bind_first : {true, false}) {
      SCOPED_TRACE(bind_first ? "bound before the execution" : "bound after it");
      SQLHSTMT h = s.statement();
      SQL_NUMERIC_STRUCT a{}, b{};
      SQLLEN ia = 0, ib = 0;
      if (bind_first) {
        ASSERT_EQ(SQLBindCol(h, 1, SQL_C_NUMERIC, &a, sizeof a, &ia), SQL_SUCCESS);
        ASSERT_EQ(SQLBindCol(h, 2, SQL_C_NUMERIC, &b, sizeof b, &ib), SQL_SUCCESS);
      }
      ASSERT_EQ(SQLExecDirect(h, sql_text(query), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
      // The column's scale is already known here, while in the other order it becomes known after
      // the binding. The fetch must give the same result either way.
      if (!bind_first) {
        ASSERT_EQ(SQLBindCol(h, 1, SQL_C_NUMERIC, &a, sizeof a, &ia), SQL_SUCCESS);
        ASSERT_EQ(SQLBindCol(h, 2, SQL_C_NUMERIC, &b, sizeof b, &ib), SQL_SUCCESS);
      }
      ASSERT_EQ(SQLFetch(h), SQL_SUCCESS) << stmt_diag(h);
      EXPECT_EQ(numeric_text(a), "12345/2");
      EXPECT_EQ(a.precision, 5);
      EXPECT_EQ(numeric_text(b), "12345/3");
      SQL_NUMERIC_STRUCT g{};
      // Reads a column that is also bound, on the row just fetched, so both paths are compared on
      // one value.
      ASSERT_EQ(SQLGetData(h, 1, SQL_C_NUMERIC, &g, sizeof g, nullptr), SQL_SUCCESS) << stmt_diag(h);
      EXPECT_EQ(numeric_text(g), "12345/2");
      SQLFreeHandle(SQL_HANDLE_STMT, h);
    }
    // The application's own scale: 1 digit, the rest cut with 01S07.
    SQLHSTMT h = s.statement();
    SQLHDESC ard = nullptr;
    ASSERT_EQ(SQLGetStmtAttr(h, SQL_ATTR_APP_ROW_DESC, &ard, sizeof ard, nullptr), SQL_SUCCESS);
    SQL_NUMERIC_STRUCT a{};
    SQLLEN ia = 0;
    ASSERT_EQ(SQLBindCol(h, 1, SQL_C_NUMERIC, &a, sizeof a, &ia), SQL_SUCCESS);
    // Precision and scale come after SQLBindCol because setting the C type resets them to
    // defaults.
    ASSERT_EQ(SQLSetDescField(ard, 1, SQL_DESC_PRECISION, reinterpret_cast<SQLPOINTER>(10), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetDescField(ard, 1, SQL_DESC_SCALE, reinterpret_cast<SQLPOINTER>(1), 0), SQL_SUCCESS);
    // Has to come last: changing another field of an application record unbinds it, and setting
    // the data pointer binds it again.
    ASSERT_EQ(SQLSetDescField(ard, 1, SQL_DESC_DATA_PTR, &a, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirect(h, sql_text(query), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
    // 123.45 at one digit of scale is 1234 with scale 1. The 5 is lost, so the fetch returns
    // success with information instead of plain success.
    ASSERT_EQ(SQLFetch(h), SQL_SUCCESS_WITH_INFO) << stmt_diag(h);
    EXPECT_EQ(first_state(SQL_HANDLE_STMT, h), "01S07");
    EXPECT_EQ(numeric_text(a), "1234/1");
    EXPECT_EQ(a.precision, 10);
    SQLFreeHandle(SQL_HANDLE_STMT, h);
  }
}

// Columns bound beyond the result's are ignored: the fetch fills the
// result's columns and leaves the others' buffers as they were.
TEST(DescriptorRules, ColumnsBoundBeyondTheResultAreIgnored) {
  for (const DbTarget &t : all_databases("boundbeyond")) {
    SCOPED_TRACE(t.name);
    Session s;
    ASSERT_TRUE(four_rows(s, t, "bound_beyond")) << s.error;
    // Covers both the single-row and the block fetch, since each has to skip the surplus binding.
    for (SQLULEN rows : {SQLULEN{1}, SQLULEN{ROWS}}) {
      SCOPED_TRACE("rowset of " + std::to_string(rows));
      SQLHSTMT h = s.statement();
      ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, ulen(rows), 0), SQL_SUCCESS);
      SQLINTEGER ids[ROWS] = {0}, extra[ROWS];
      SQLLEN ind[ROWS], extra_ind[ROWS];
      for (int i = 0; i < ROWS; ++i) extra[i] = 0x5A5A5A5A, extra_ind[i] = 77;
      ASSERT_EQ(SQLBindCol(h, 1, SQL_C_LONG, ids, 0, ind), SQL_SUCCESS);
      // The result has one column, so 3 lies beyond it, and column 2 is left unbound to make a gap
      // between the two bindings.
      ASSERT_EQ(SQLBindCol(h, 3, SQL_C_LONG, extra, 0, extra_ind), SQL_SUCCESS);
      ASSERT_EQ(SQLExecDirect(h, sql_text("SELECT id FROM bound_beyond ORDER BY id"), SQL_NTS), SQL_SUCCESS)
          << stmt_diag(h);
      int seen = 0;
      SQLRETURN rc;
      // Anything but plain success ends the loop, and the check after it accepts the end of data
      // alone. With a rowset of 1 there are four fetches, each expecting seen + 1; with 4 there is
      // one, beginning at id 1.
      while ((rc = SQLFetch(h)) == SQL_SUCCESS) {
        EXPECT_EQ(ids[0], seen + 1);
        seen += static_cast<int>(rows);
      }
      EXPECT_EQ(rc, SQL_NO_DATA) << stmt_diag(h);
      EXPECT_EQ(seen, ROWS);
      // Looked at after the last fetch, so the one that found no data is covered as well.
      for (int i = 0; i < ROWS; ++i) {
        EXPECT_EQ(extra[i], 0x5A5A5A5A);
        EXPECT_EQ(extra_ind[i], 77);
      }
      SQLFreeHandle(SQL_HANDLE_STMT, h);
    }
  }
}
