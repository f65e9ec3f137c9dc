// Binding and descriptors, called directly on the driver library (no
// statement is executed: the records are what matters), and the same
// paths through unixODBC on a connection to the embedded database.
#include "odbc/support/fixture.h"

#include "base/desc_record.h"
#include "base/handles.h"

#include <cstring>
#include <functional>
#include <string>

using namespace stvn_test;

namespace {

using AllocHandleFn = SQLRETURN (*)(SQLSMALLINT, SQLHANDLE, SQLHANDLE *);
using FreeHandleFn = SQLRETURN (*)(SQLSMALLINT, SQLHANDLE);
using GetStmtAttrFn = SQLRETURN (*)(SQLHSTMT, SQLINTEGER, SQLPOINTER, SQLINTEGER, SQLINTEGER *);
using BindColFn = SQLRETURN (*)(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN *);
using BindParameterFn = SQLRETURN (*)(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLULEN,
                                      SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN *);
using GetDescFieldFn = SQLRETURN (*)(SQLHDESC, SQLSMALLINT, SQLSMALLINT, SQLPOINTER, SQLINTEGER, SQLINTEGER *);
using SetDescFieldFn = SQLRETURN (*)(SQLHDESC, SQLSMALLINT, SQLSMALLINT, SQLPOINTER, SQLINTEGER);
using GetDescRecFn = SQLRETURN (*)(SQLHDESC, SQLSMALLINT, SQLCHAR *, SQLSMALLINT, SQLSMALLINT *, SQLSMALLINT *,
                                   SQLSMALLINT *, SQLLEN *, SQLSMALLINT *, SQLSMALLINT *, SQLSMALLINT *);
using SetDescRecFn = SQLRETURN (*)(SQLHDESC, SQLSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLLEN, SQLSMALLINT,
                                   SQLSMALLINT, SQLPOINTER, SQLLEN *, SQLLEN *);
using DescribeColFn = SQLRETURN (*)(SQLHSTMT, SQLUSMALLINT, SQLCHAR *, SQLSMALLINT, SQLSMALLINT *, SQLSMALLINT *,
                                    SQLULEN *, SQLSMALLINT *, SQLSMALLINT *);
using ColAttributeFn = SQLRETURN (*)(SQLHSTMT, SQLUSMALLINT, SQLUSMALLINT, SQLPOINTER, SQLSMALLINT, SQLSMALLINT *,
                                     SQLLEN *);
using DescribeParamFn = SQLRETURN (*)(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT *, SQLULEN *, SQLSMALLINT *,
                                      SQLSMALLINT *);
using NumParamsFn = SQLRETURN (*)(SQLHSTMT, SQLSMALLINT *);
using GetDiagFieldFn = SQLRETURN (*)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLSMALLINT, SQLPOINTER, SQLSMALLINT,
                                     SQLSMALLINT *);

// Filler for output buffers before a call. A byte the driver leaves alone stays 0xFF, so a write
// that is too short or too long shows. 0xFF never occurs in UTF-8, so no character of a text
// result can be mistaken for it.
constexpr unsigned char GUARD = 0xFF;

// Fixture that calls the driver library's entry points through function pointers, with no driver
// manager in between. One environment, one connection that is never opened and one statement carry
// every test, and the statement's four implicit descriptors are fetched once in SetUp. Tests bind
// or set through one call and read back through SQLGetDescField, or look into the desc_handle
// behind the handle where no field shows the value.
class Descriptors : public ::testing::Test {
 protected:
  // The handles nest, so the order is environment, connection, statement. A statement on an
  // unopened connection is expected to succeed here, which is what lets these tests run without a
  // database. A failed ASSERT_EQ leaves SetUp at once with the later handles still null, which
  // TearDown relies on.
  void SetUp() override {
    ini = write_ini_files({});
    alloc = drv.fn<AllocHandleFn>("SQLAllocHandle");
    free_ = drv.fn<FreeHandleFn>("SQLFreeHandle");
    get_stmt_attr = drv.fn<GetStmtAttrFn>("SQLGetStmtAttr");
    bind_col = drv.fn<BindColFn>("SQLBindCol");
    bind_param = drv.fn<BindParameterFn>("SQLBindParameter");
    get_field = drv.fn<GetDescFieldFn>("SQLGetDescField");
    set_field = drv.fn<SetDescFieldFn>("SQLSetDescField");
    get_rec = drv.fn<GetDescRecFn>("SQLGetDescRec");
    set_rec = drv.fn<SetDescRecFn>("SQLSetDescRec");
    describe_col = drv.fn<DescribeColFn>("SQLDescribeCol");
    col_attribute = drv.fn<ColAttributeFn>("SQLColAttribute");
    col_attributes = drv.fn<ColAttributeFn>("SQLColAttributes");
    describe_param = drv.fn<DescribeParamFn>("SQLDescribeParam");
    num_params = drv.fn<NumParamsFn>("SQLNumParams");
    get_diag_rec = drv.fn<GetDiagRecFn>("SQLGetDiagRec");
    get_diag_field = drv.fn<GetDiagFieldFn>("SQLGetDiagField");
    ASSERT_EQ(alloc(SQL_HANDLE_ENV, nullptr, &env), SQL_SUCCESS);
    ASSERT_EQ(alloc(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
    ASSERT_EQ(alloc(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
    // The statement owns these four, so the fixture does not free them. They stay usable only as
    // long as stmt does.
    ard = desc_attr(SQL_ATTR_APP_ROW_DESC);
    apd = desc_attr(SQL_ATTR_APP_PARAM_DESC);
    ird = desc_attr(SQL_ATTR_IMP_ROW_DESC);
    ipd = desc_attr(SQL_ATTR_IMP_PARAM_DESC);
  }
  // Frees child before parent. Google Test runs this even after a fatal failure in SetUp, hence
  // the null checks. No disconnect is needed, since the connection was never opened.
  void TearDown() override {
    if (stmt) EXPECT_EQ(free_(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
    if (dbc) EXPECT_EQ(free_(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
    if (env) EXPECT_EQ(free_(SQL_HANDLE_ENV, env), SQL_SUCCESS);
  }

  SQLHDESC desc_attr(SQLINTEGER attr) {
    SQLHDESC d = nullptr;
    EXPECT_EQ(get_stmt_attr(stmt, attr, &d, sizeof d, nullptr), SQL_SUCCESS);
    return d;
  }
  // Works because a descriptor handle given out by the driver is the address of its desc_handle.
  // That holds for handles taken straight from the library, as in this fixture, and not for ones a
  // driver manager has wrapped.
  desc_handle *rec_of(SQLHDESC d) { return static_cast<desc_handle *>(d); }
  // Reads a numeric field of any width as one signed number, using the length the driver reports
  // to decide how many bytes count. A failed call is recorded with its SQLSTATE, but the test goes
  // on.
  SQLLEN field_num(SQLHDESC d, SQLSMALLINT rec, SQLSMALLINT field) {
    SQLLEN v = 0;  // every width fits; the width test checks the sizes
    SQLSMALLINT s = 0;
    SQLINTEGER len = 0;
    SQLRETURN rc = get_field(d, rec, field, &v, sizeof v, &len);
    EXPECT_EQ(rc, SQL_SUCCESS) << "field " << field << ": " << state(SQL_HANDLE_DESC, d);
    // Narrow values must be sign-extended. An undescribed IRD's count of -1 arrives as two 0xFF
    // bytes, which v alone would show as 65535; through the 16-bit copy it is -1 again.
    if (len == 2) {
      memcpy(&s, &v, 2);
      return s;
    }
    if (len == 4) return static_cast<SQLINTEGER>(v);
    return v;
  }
  SQLPOINTER field_ptr(SQLHDESC d, SQLSMALLINT rec, SQLSMALLINT field) {
    SQLPOINTER p = nullptr;
    EXPECT_EQ(get_field(d, rec, field, &p, sizeof p, nullptr), SQL_SUCCESS);
    return p;
  }
  // SQLSTATE of the first diagnostic record, five characters and a terminator, or an empty string
  // when there is none. Ask for it before the next call on the same handle, because a new call
  // replaces the diagnostics.
  std::string state(SQLSMALLINT type, SQLHANDLE h) {
    SQLCHAR st[6] = {0};
    if (!SQL_SUCCEEDED(get_diag_rec(type, h, 1, st, nullptr, nullptr, 0, nullptr))) return "";
    return reinterpret_cast<char *>(st);
  }
  // Reads which standard defines the class of the first diagnostic's SQLSTATE. The return code is
  // ignored, as a failed read leaves the text empty and the caller's comparison then fails.
  std::string origin(SQLSMALLINT type, SQLHANDLE h) {
    char text[64] = {0};
    SQLSMALLINT len = 0;
    get_diag_field(type, h, 1, SQL_DIAG_CLASS_ORIGIN, text, sizeof text, &len);
    return text;
  }
  // Fills IRD record `n` as a description would, with count `count`.
  desc_record &ird_record(int n, int count) {
    // Stands in for preparing a query: the driver refuses record fields set on the IRD with HY016,
    // so the tests write its memory directly.
    desc_handle *d = rec_of(ird);
    // Index 0 is the bookmark record, so holding record n takes n + 1 entries: n = 1 with a
    // capacity of 0 allocates two. The old array is released, so a reference from an earlier call
    // dangles once a later call needs a larger n. Fill each record before asking for the next.
    if (d->capacity <= n) {
      // calloc leaves the new records zeroed, so fields a test does not set read as 0 or empty
      // text. The array comes from the C heap because it replaces, and may later be replaced as, a
      // block given to free().
      auto *fresh = static_cast<desc_record *>(calloc(n + 1, sizeof(desc_record)));
      if (d->records) memcpy(fresh, d->records, d->capacity * sizeof(desc_record));
      free(d->records);
      d->records = fresh;
      d->capacity = static_cast<SQLSMALLINT>(n + 1);
    }
    // The count is set apart from n, so a test can announce three columns while filling the first.
    // Records above the count are treated as absent however large the array is.
    d->count = static_cast<SQLSMALLINT>(count);
    return d->records[n];
  }

  IniFiles ini;
  Driver drv;
  AllocHandleFn alloc = nullptr;
  // The trailing underscore keeps this member from hiding the C library's free(), which ird_record
  // calls.
  FreeHandleFn free_ = nullptr;
  GetStmtAttrFn get_stmt_attr = nullptr;
  BindColFn bind_col = nullptr;
  BindParameterFn bind_param = nullptr;
  GetDescFieldFn get_field = nullptr;
  SetDescFieldFn set_field = nullptr;
  GetDescRecFn get_rec = nullptr;
  SetDescRecFn set_rec = nullptr;
  DescribeColFn describe_col = nullptr;
  ColAttributeFn col_attribute = nullptr;
  // The ODBC 2 entry point. It has the same signature as SQLColAttribute but gives different
  // answers for some fields, so both are kept.
  ColAttributeFn col_attributes = nullptr;
  DescribeParamFn describe_param = nullptr;
  NumParamsFn num_params = nullptr;
  GetDiagRecFn get_diag_rec = nullptr;
  GetDiagFieldFn get_diag_field = nullptr;
  SQLHANDLE env = nullptr, dbc = nullptr, stmt = nullptr;
  SQLHDESC ard = nullptr, apd = nullptr, ird = nullptr, ipd = nullptr;
};

// Tracks how the ARD's count follows bindings: it rises to the highest column bound, and falls
// only when the topmost one is unbound, down to the next column that still has a buffer.
TEST_F(Descriptors, BindColGrowsByBindingAndUnbindTrimsTheCount) {
  SQLINTEGER v[6];
  SQLLEN ind[6];
  ASSERT_EQ(bind_col(stmt, 5, SQL_C_LONG, &v[5], 0, &ind[5]), SQL_SUCCESS);
  // SQLBindCol takes room in large steps, 32 records here and 64 once column 40 is bound.
  // SQLSetDescField instead grows to just the record asked for.
  EXPECT_EQ(rec_of(ard)->capacity, 32);
  EXPECT_EQ(field_num(ard, 0, SQL_DESC_COUNT), 5);
  EXPECT_EQ(field_ptr(ard, 5, SQL_DESC_DATA_PTR), &v[5]);
  // The single length/indicator argument of SQLBindCol fills both pointer fields, so the two must
  // read back as the same address.
  EXPECT_EQ(field_ptr(ard, 5, SQL_DESC_INDICATOR_PTR), &ind[5]);
  EXPECT_EQ(field_ptr(ard, 5, SQL_DESC_OCTET_LENGTH_PTR), &ind[5]);

  // Unbinding the last column with 1..4 unbound brings the count to 0.
  ASSERT_EQ(bind_col(stmt, 5, SQL_C_LONG, nullptr, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(field_num(ard, 0, SQL_DESC_COUNT), 0);

  // Unbinding a column below a bound one leaves the count.
  ASSERT_EQ(bind_col(stmt, 5, SQL_C_LONG, &v[5], 0, &ind[5]), SQL_SUCCESS);
  ASSERT_EQ(bind_col(stmt, 3, SQL_C_LONG, &v[3], 0, &ind[3]), SQL_SUCCESS);
  ASSERT_EQ(bind_col(stmt, 3, SQL_C_LONG, nullptr, 0, nullptr), SQL_SUCCESS);
  // Column 3 was not the topmost, so nothing is trimmed. Column 5 is still bound and the count has
  // to keep covering it.
  EXPECT_EQ(field_num(ard, 0, SQL_DESC_COUNT), 5);
  // Unbinding 5 now walks down to the highest bound record, none: 0.
  ASSERT_EQ(bind_col(stmt, 2, SQL_C_LONG, &v[2], 0, nullptr), SQL_SUCCESS);
  ASSERT_EQ(bind_col(stmt, 5, SQL_C_LONG, nullptr, 0, nullptr), SQL_SUCCESS);
  // The walk down from 5 passes 4 and 3, both without a buffer, and stops at 2, which was bound
  // just before.
  EXPECT_EQ(field_num(ard, 0, SQL_DESC_COUNT), 2);

  // Growing past 32 keeps what was bound.
  ASSERT_EQ(bind_col(stmt, 40, SQL_C_CHAR, &v[1], 4, nullptr), SQL_SUCCESS);
  EXPECT_EQ(rec_of(ard)->capacity, 64);
  // The records move to a larger array, so this shows that the old bindings were copied along with
  // it.
  EXPECT_EQ(field_ptr(ard, 2, SQL_DESC_DATA_PTR), &v[2]);
  // For character data the buffer length given to SQLBindCol is what SQL_DESC_OCTET_LENGTH
  // reports.
  EXPECT_EQ(field_num(ard, 40, SQL_DESC_OCTET_LENGTH), 4);
}

// A C type given to SQLBindCol is split into the concise type, kept as given, and the verbose type
// with its datetime code. The wrong arguments that follow must fail with their own SQLSTATE.
TEST_F(Descriptors, BindColTypes) {
  // The first three rows use the ODBC 2 datetime types. They get the same verbose type and code as
  // the ODBC 3 ones, yet the concise type stays the number the caller passed. Types that are not
  // datetime are their own verbose type, with code 0.
  struct {
    SQLSMALLINT c_type;
    SQLSMALLINT type, code;
  } cases[] = {
      {SQL_C_TIMESTAMP, SQL_DATETIME, SQL_CODE_TIMESTAMP}, {SQL_C_DATE, SQL_DATETIME, SQL_CODE_DATE},
      {SQL_C_TIME, SQL_DATETIME, SQL_CODE_TIME},           {SQL_C_TYPE_TIMESTAMP, SQL_DATETIME, SQL_CODE_TIMESTAMP},
      {SQL_C_LONG, SQL_C_LONG, 0},                         {SQL_C_CHAR, SQL_C_CHAR, 0},
  };
  char buf[32];
  for (const auto &c : cases) {
    // Every pass rebinds column 1, so a code left over from a datetime row would show in the
    // SQL_C_LONG and SQL_C_CHAR rows that come last.
    ASSERT_EQ(bind_col(stmt, 1, c.c_type, buf, sizeof buf, nullptr), SQL_SUCCESS);
    EXPECT_EQ(field_num(ard, 1, SQL_DESC_CONCISE_TYPE), c.c_type);
    EXPECT_EQ(field_num(ard, 1, SQL_DESC_TYPE), c.type) << c.c_type;
    EXPECT_EQ(field_num(ard, 1, SQL_DESC_DATETIME_INTERVAL_CODE), c.code) << c.c_type;
  }
  // Errors: a negative buffer length, a column number beyond any record.
  EXPECT_EQ(bind_col(stmt, 1, SQL_C_CHAR, buf, -1, nullptr), SQL_ERROR);
  EXPECT_EQ(state(SQL_HANDLE_STMT, stmt), "HY090");
  // The column number is an unsigned 16-bit value, while descriptor record numbers are signed and
  // end at 32767. 40000 must be refused rather than wrap to a negative record.
  EXPECT_EQ(bind_col(stmt, 40000, SQL_C_CHAR, buf, 1, nullptr), SQL_ERROR);
  EXPECT_EQ(state(SQL_HANDLE_STMT, stmt), "07009");
  // Column 0 is the bookmark: a type that is none is 07006; a bookmark
  // type is 07009, bookmarks being off (the only setting there is). No
  // binding is made either way.
  const struct {
    SQLSMALLINT c_type;
    const char *state;
  } bookmark[] = {{SQL_C_LONG, "07006"}, {SQL_C_CHAR, "07006"}, {SQL_C_BOOKMARK, "07009"},
                  {SQL_C_ULONG, "07009"}, {SQL_C_VARBOOKMARK, "07009"}};
  for (const auto &c : bookmark) {
    EXPECT_EQ(bind_col(stmt, 0, c.c_type, buf, sizeof buf, nullptr), SQL_ERROR) << c.c_type;
    EXPECT_EQ(state(SQL_HANDLE_STMT, stmt), c.state) << c.c_type;
    // Record 0 can be read although the count does not include it, and its data pointer must still
    // be null after each refused bind.
    EXPECT_EQ(field_ptr(ard, 0, SQL_DESC_DATA_PTR), nullptr);
  }
}

// The sizes a described column has are copied into the binding.
TEST_F(Descriptors, BindColTakesSizesOfADescribedColumn) {
  // Describes one column before anything is bound. The order matters, since the sizes are taken
  // over at the moment of the bind.
  desc_record &r = ird_record(1, 1);
  r.length = 12;
  r.precision = 10;
  r.scale = 2;
  char buf[16];
  ASSERT_EQ(bind_col(stmt, 1, SQL_C_CHAR, buf, sizeof buf, nullptr), SQL_SUCCESS);
  EXPECT_EQ(field_num(ard, 1, SQL_DESC_LENGTH), 12);
  EXPECT_EQ(field_num(ard, 1, SQL_DESC_PRECISION), 10);
  EXPECT_EQ(field_num(ard, 1, SQL_DESC_SCALE), 2);
  // Column 2 lies beyond the IRD's count of 1, so there is no description to copy from and the
  // precision stays 0.
  ASSERT_EQ(bind_col(stmt, 2, SQL_C_CHAR, buf, sizeof buf, nullptr), SQL_SUCCESS);
  EXPECT_EQ(field_num(ard, 2, SQL_DESC_PRECISION), 0);
}

// The APD stores the buffer length given, except that a fixed-size C type given 0 gets its own
// size. The second half covers the count, the parameter direction and the refused arguments.
TEST_F(Descriptors, BindParameterStoresWithDefaultLengths) {
  // SQL_C_LONG with 0 is stored as 4 and SQL_C_TYPE_TIMESTAMP as 16, the size of its structure.
  // SQL_C_CHAR has no size of its own, so 0 stays 0. A positive length is kept even where it does
  // not fit the type: SQL_C_LONG with 99 stays 99.
  struct {
    SQLSMALLINT c_type;
    SQLLEN given, stored;
  } cases[] = {
      {SQL_C_LONG, 0, 4},    {SQL_C_TYPE_TIMESTAMP, 0, 16}, {SQL_C_CHAR, 0, 0},  {SQL_C_NUMERIC, -1, 19},
      {SQL_C_DOUBLE, 0, 8},  {SQL_C_SHORT, 0, 2},           {SQL_C_BIT, 0, 1},   {SQL_C_CHAR, 50, 50},
      {SQL_C_LONG, 99, 99},  {SQL_C_DATE, 0, 6},
  };
  char buf[64];
  SQLLEN ind = 0;
  for (const auto &c : cases) {
    ASSERT_EQ(bind_param(stmt, 1, SQL_PARAM_INPUT, c.c_type, SQL_VARCHAR, 10, 0, buf, c.given, &ind),
              SQL_SUCCESS);
    EXPECT_EQ(field_num(apd, 1, SQL_DESC_OCTET_LENGTH), c.stored) << c.c_type << " " << c.given;
  }
  ASSERT_EQ(bind_param(stmt, 2, SQL_PARAM_INPUT_OUTPUT, SQL_C_CHAR, SQL_INTEGER, 0, 0, buf, 8, &ind),
            SQL_SUCCESS);
  EXPECT_EQ(field_num(apd, 0, SQL_DESC_COUNT), 2);
  EXPECT_EQ(field_num(apd, 2, SQL_DESC_PARAMETER_TYPE), SQL_PARAM_INPUT_OUTPUT);
  // Read from the record itself, because on the APD the concise type field holds the C type and so
  // cannot show the SQL type.
  EXPECT_EQ(rec_of(apd)->records[2].parameter_sql_type, SQL_INTEGER);
  EXPECT_EQ(field_ptr(apd, 2, SQL_DESC_INDICATOR_PTR), &ind);

  // Parameters are numbered from 1, and unlike column 0 there is no bookmark meaning for 0.
  EXPECT_EQ(bind_param(stmt, 0, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 0, 0, buf, 8, &ind), SQL_ERROR);
  EXPECT_EQ(state(SQL_HANDLE_STMT, stmt), "07009");
  // A negative length for character data is an error, while the table above has SQL_C_NUMERIC
  // accept -1 and store the type's size of 19.
  EXPECT_EQ(bind_param(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 0, 0, buf, -3, &ind), SQL_ERROR);
  EXPECT_EQ(state(SQL_HANDLE_STMT, stmt), "HY090");
  // Unbinding the last parameter trims the count.
  ASSERT_EQ(bind_param(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 0, 0, nullptr, 0, nullptr), SQL_SUCCESS);
  // Null for both the buffer and the indicator unbinds parameter 2. Parameter 1 is still bound
  // from the table above, so the count stops at 1.
  EXPECT_EQ(field_num(apd, 0, SQL_DESC_COUNT), 1);
}

// Each field is written in exactly its width (64-bit ODBC): 0xFF guard
// bytes after it stay, and nothing of the value is left in the upper half.
TEST_F(Descriptors, FieldWidths) {
  SQLINTEGER v = 0;
  SQLLEN ind = 0;
  // The bind makes record 1 exist. Without it the record fields in the table would return
  // SQL_NO_DATA.
  ASSERT_EQ(bind_col(stmt, 1, SQL_C_LONG, &v, 0, &ind), SQL_SUCCESS);
  // Width is the size of the field's ODBC type: 2 for SQLSMALLINT, 4 for SQLINTEGER, 8 for SQLLEN,
  // SQLULEN and pointers. An application passes a variable of just that type, so a wider write
  // would overrun it and a narrower one would leave old bytes in it.
  struct {
    const char *name;
    SQLHDESC *desc;
    SQLSMALLINT rec, field;
    SQLINTEGER width;
  } cases[] = {
      {"COUNT", &ard, 0, SQL_DESC_COUNT, 2},
      {"ALLOC_TYPE", &ard, 0, SQL_DESC_ALLOC_TYPE, 2},
      {"ARRAY_SIZE", &ard, 0, SQL_DESC_ARRAY_SIZE, 8},
      {"BIND_TYPE", &ard, 0, SQL_DESC_BIND_TYPE, 4},
      {"ARRAY_STATUS_PTR", &ard, 0, SQL_DESC_ARRAY_STATUS_PTR, 8},
      {"BIND_OFFSET_PTR", &ard, 0, SQL_DESC_BIND_OFFSET_PTR, 8},
      {"ROWS_PROCESSED_PTR", &ird, 0, SQL_DESC_ROWS_PROCESSED_PTR, 8},
      {"CONCISE_TYPE", &ard, 1, SQL_DESC_CONCISE_TYPE, 2},
      {"TYPE", &ard, 1, SQL_DESC_TYPE, 2},
      {"PRECISION", &ard, 1, SQL_DESC_PRECISION, 2},
      {"NULLABLE", &ard, 1, SQL_DESC_NULLABLE, 2},
      {"UNNAMED", &ard, 1, SQL_DESC_UNNAMED, 2},
      {"AUTO_UNIQUE_VALUE", &ard, 1, SQL_DESC_AUTO_UNIQUE_VALUE, 4},
      {"CASE_SENSITIVE", &ard, 1, SQL_DESC_CASE_SENSITIVE, 4},
      {"NUM_PREC_RADIX", &ard, 1, SQL_DESC_NUM_PREC_RADIX, 4},
      {"DATETIME_INTERVAL_PRECISION", &ard, 1, SQL_DESC_DATETIME_INTERVAL_PRECISION, 4},
      {"LENGTH", &ard, 1, SQL_DESC_LENGTH, 8},
      {"OCTET_LENGTH", &ard, 1, SQL_DESC_OCTET_LENGTH, 8},
      {"DISPLAY_SIZE", &ard, 1, SQL_DESC_DISPLAY_SIZE, 8},
      {"DATA_PTR", &ard, 1, SQL_DESC_DATA_PTR, 8},
      {"INDICATOR_PTR", &ard, 1, SQL_DESC_INDICATOR_PTR, 8},
      {"OCTET_LENGTH_PTR", &ard, 1, SQL_DESC_OCTET_LENGTH_PTR, 8},
  };
  for (const auto &c : cases) {
    // Twice the widest field, so that even an 8-byte value has eight guard bytes behind it.
    unsigned char out[16];
    memset(out, GUARD, sizeof out);
    // No field can have this length, so a call that forgets to report one is caught.
    SQLINTEGER len = -7;
    ASSERT_EQ(get_field(*c.desc, c.rec, c.field, out, sizeof out, &len), SQL_SUCCESS) << c.name;
    EXPECT_EQ(len, c.width) << c.name;
    for (size_t i = c.width; i < sizeof out; i++) EXPECT_EQ(out[i], GUARD) << c.name << " byte " << i;
  }
  // A value that needs the upper half travels whole, both ways.
  const SQLLEN big = (SQLLEN{1} << 40) + 5;
  // SQLSetDescField takes integers in the pointer argument itself, not through an address, hence
  // the cast of the number to SQLPOINTER.
  ASSERT_EQ(set_field(ard, 1, SQL_DESC_OCTET_LENGTH, reinterpret_cast<SQLPOINTER>(big), 0), SQL_SUCCESS);
  EXPECT_EQ(field_num(ard, 1, SQL_DESC_OCTET_LENGTH), big);
  ASSERT_EQ(set_field(ard, 0, SQL_DESC_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(big), 0), SQL_SUCCESS);
  EXPECT_EQ(field_num(ard, 0, SQL_DESC_ARRAY_SIZE), big);
  // The ARD's array size 1 (a fresh statement's) reads as 1 in all 8 bytes.
  SQLULEN size;
  // With all bytes set beforehand, a 4-byte write of 1 would leave the upper half at 0xFF and size
  // would be far from 1. The APD is read because the ARD's array size now holds the large value.
  memset(&size, GUARD, sizeof size);
  ASSERT_EQ(get_field(apd, 0, SQL_DESC_ARRAY_SIZE, &size, sizeof size, nullptr), SQL_SUCCESS);
  EXPECT_EQ(size, 1u);
  // A 16-bit field set takes the low 16 bits of the value.
  ASSERT_EQ(set_field(ard, 1, SQL_DESC_PRECISION, reinterpret_cast<SQLPOINTER>(SQLLEN{0x10007}), 0), SQL_SUCCESS);
  // 0x10007 without its bits above the lowest 16 is 7.
  EXPECT_EQ(field_num(ard, 1, SQL_DESC_PRECISION), 7);
}

// Covers how SQLSetDescField makes records on a descriptor the application allocated, then which
// fields may change on a bound record without losing the buffer.
TEST_F(Descriptors, SetDescFieldGrowsExactlyAndUnbinds) {
  SQLHDESC d = nullptr;
  ASSERT_EQ(alloc(SQL_HANDLE_DESC, dbc, &d), SQL_SUCCESS);
  ASSERT_EQ(set_field(d, 3, SQL_DESC_PRECISION, reinterpret_cast<SQLPOINTER>(9), 0), SQL_SUCCESS);
  EXPECT_EQ(field_num(d, 0, SQL_DESC_COUNT), 3);
  // Record 3 needs entries 0 to 3, and there are exactly four, with none spare as SQLBindCol would
  // leave.
  EXPECT_EQ(rec_of(d)->capacity, 4);
  EXPECT_EQ(field_num(d, 3, SQL_DESC_PRECISION), 9);
  EXPECT_EQ(field_num(d, 0, SQL_DESC_ALLOC_TYPE), SQL_DESC_ALLOC_USER);
  EXPECT_EQ(free_(SQL_HANDLE_DESC, d), SQL_SUCCESS);

  SQLINTEGER v = 0;
  SQLLEN ind = 0, ind2 = 0;
  ASSERT_EQ(bind_col(stmt, 1, SQL_C_LONG, &v, 0, &ind), SQL_SUCCESS);
  ASSERT_EQ(set_field(ard, 1, SQL_DESC_INDICATOR_PTR, &ind2, 0), SQL_SUCCESS);
  EXPECT_EQ(field_ptr(ard, 1, SQL_DESC_DATA_PTR), &v) << "setting a pointer field keeps the binding";
  // A type or size change could make the bound buffer the wrong kind, so the data pointer is
  // dropped. The indicator pointer set earlier survives, as the last check shows.
  ASSERT_EQ(set_field(ard, 1, SQL_DESC_CONCISE_TYPE, reinterpret_cast<SQLPOINTER>(SQL_C_SHORT), 0), SQL_SUCCESS);
  EXPECT_EQ(field_ptr(ard, 1, SQL_DESC_DATA_PTR), nullptr) << "setting any other field unbinds";
  EXPECT_EQ(field_num(ard, 1, SQL_DESC_TYPE), SQL_C_SHORT) << "the verbose type follows the concise type";
  EXPECT_EQ(field_ptr(ard, 1, SQL_DESC_INDICATOR_PTR), &ind2);
}

// The verbose type, the concise type and the datetime code are one type:
// setting one sets the others as ODBC says.
TEST_F(Descriptors, TypeFieldsStayConsistent) {
  struct Case {
    SQLSMALLINT field;
    SQLLEN value;
    SQLSMALLINT type, concise, code;
  };
  // The rows run in order on one record, and the last two need what came before. SQL_DATETIME set
  // as the verbose type leaves the concise type at SQL_C_CHAR from the row above, with code 0,
  // because no code is known yet. Setting SQL_CODE_DATE then completes the pair and the concise
  // type becomes SQL_C_TYPE_DATE.
  const Case cases[] = {
      {SQL_DESC_TYPE, SQL_C_LONG, SQL_C_LONG, SQL_C_LONG, 0},
      {SQL_DESC_CONCISE_TYPE, SQL_C_TYPE_TIMESTAMP, SQL_DATETIME, SQL_C_TYPE_TIMESTAMP, SQL_CODE_TIMESTAMP},
      {SQL_DESC_CONCISE_TYPE, SQL_C_CHAR, SQL_C_CHAR, SQL_C_CHAR, 0},
      {SQL_DESC_TYPE, SQL_DATETIME, SQL_DATETIME, SQL_C_CHAR, 0},
      {SQL_DESC_DATETIME_INTERVAL_CODE, SQL_CODE_DATE, SQL_DATETIME, SQL_C_TYPE_DATE, SQL_CODE_DATE},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.field) + "=" + std::to_string(c.value));
    ASSERT_EQ(set_field(ard, 2, c.field, reinterpret_cast<SQLPOINTER>(c.value), 0), SQL_SUCCESS);
    EXPECT_EQ(field_num(ard, 2, SQL_DESC_TYPE), c.type);
    EXPECT_EQ(field_num(ard, 2, SQL_DESC_CONCISE_TYPE), c.concise);
    EXPECT_EQ(field_num(ard, 2, SQL_DESC_DATETIME_INTERVAL_CODE), c.code);
  }
}

// SQL_DESC_COUNT set lower unbinds the records above it; set higher, it
// adds empty records.
TEST_F(Descriptors, SettingTheCountUnbindsAboveItAndAddsEmptyRecords) {
  SQLINTEGER v[4];
  SQLLEN ind[4];
  // Element 0 of both arrays is unused, so the index equals the column number.
  for (SQLUSMALLINT c = 1; c <= 3; ++c) ASSERT_EQ(bind_col(stmt, c, SQL_C_LONG, &v[c], 0, &ind[c]), SQL_SUCCESS);
  ASSERT_EQ(set_field(ard, 0, SQL_DESC_COUNT, reinterpret_cast<SQLPOINTER>(1), 0), SQL_SUCCESS);
  EXPECT_EQ(field_num(ard, 0, SQL_DESC_COUNT), 1);
  EXPECT_EQ(field_ptr(ard, 1, SQL_DESC_DATA_PTR), &v[1]) << "records up to the count keep their binding";
  SQLPOINTER p = nullptr;
  // Reading past the count gives SQL_NO_DATA, not an error, even though the record still has
  // memory behind it.
  EXPECT_EQ(get_field(ard, 2, SQL_DESC_DATA_PTR, &p, sizeof p, nullptr), SQL_NO_DATA);
  // Raised again: records 2 and 3 are there, empty.
  ASSERT_EQ(set_field(ard, 0, SQL_DESC_COUNT, reinterpret_cast<SQLPOINTER>(3), 0), SQL_SUCCESS);
  EXPECT_EQ(field_num(ard, 0, SQL_DESC_COUNT), 3);
  for (SQLSMALLINT r : {2, 3}) {
    EXPECT_EQ(field_ptr(ard, r, SQL_DESC_DATA_PTR), nullptr) << r;
    EXPECT_EQ(field_ptr(ard, r, SQL_DESC_INDICATOR_PTR), nullptr) << r;
    // Record 2 was bound as SQL_C_LONG before the count was lowered. A type of 0 shows that
    // records are cleared on the way, not just hidden and brought back.
    EXPECT_EQ(field_num(ard, r, SQL_DESC_CONCISE_TYPE), 0) << r;
  }
  // Beyond the records it has, and 0.
  ASSERT_EQ(set_field(ard, 0, SQL_DESC_COUNT, reinterpret_cast<SQLPOINTER>(40), 0), SQL_SUCCESS);
  // 40 is beyond the 32 records SQLBindCol made room for, so raising the count has to enlarge the
  // array and not just store the number.
  EXPECT_EQ(field_num(ard, 0, SQL_DESC_COUNT), 40);
  EXPECT_EQ(field_ptr(ard, 40, SQL_DESC_DATA_PTR), nullptr);
  ASSERT_EQ(set_field(ard, 0, SQL_DESC_COUNT, reinterpret_cast<SQLPOINTER>(0), 0), SQL_SUCCESS);
  EXPECT_EQ(field_num(ard, 0, SQL_DESC_COUNT), 0);
  EXPECT_EQ(get_field(ard, 1, SQL_DESC_DATA_PTR, &p, sizeof p, nullptr), SQL_NO_DATA);
  // Out of range, and on the IRD.
  EXPECT_EQ(set_field(ard, 0, SQL_DESC_COUNT, reinterpret_cast<SQLPOINTER>(SQLLEN{-1}), 0), SQL_ERROR);
  EXPECT_EQ(state(SQL_HANDLE_DESC, ard), "07009");
  // The IRD's count belongs to the driver, so even a valid value is refused, and with a different
  // SQLSTATE than a value out of range.
  EXPECT_EQ(set_field(ird, 0, SQL_DESC_COUNT, reinterpret_cast<SQLPOINTER>(1), 0), SQL_ERROR);
  EXPECT_EQ(state(SQL_HANDLE_DESC, ird), "HY016");
}

// SQLSetDescRec's Type is the verbose type and SubType its code: the
// concise type follows from both; a type they do not make is HY021.
TEST_F(Descriptors, SetDescRecTakesVerboseTypes) {
  struct Case {
    SQLSMALLINT type, subtype;
    SQLRETURN rc;
    SQLSMALLINT concise, verbose, code;
  };
  // The verbose type and subtype together pick the concise type: SQL_DATETIME with SQL_CODE_DATE
  // gives SQL_C_TYPE_DATE. A subtype on SQL_C_CHAR is dropped, 7 becoming 0. SQL_DATETIME with 0
  // or 9 names no type, and the zeros in those two rows are not compared.
  const Case cases[] = {
      {SQL_DATETIME, SQL_CODE_TIMESTAMP, SQL_SUCCESS, SQL_C_TYPE_TIMESTAMP, SQL_DATETIME, SQL_CODE_TIMESTAMP},
      {SQL_DATETIME, SQL_CODE_DATE, SQL_SUCCESS, SQL_C_TYPE_DATE, SQL_DATETIME, SQL_CODE_DATE},
      {SQL_DATETIME, SQL_CODE_TIME, SQL_SUCCESS, SQL_C_TYPE_TIME, SQL_DATETIME, SQL_CODE_TIME},
      {SQL_INTERVAL, SQL_CODE_DAY_TO_SECOND, SQL_SUCCESS, SQL_C_INTERVAL_DAY_TO_SECOND, SQL_INTERVAL,
       SQL_CODE_DAY_TO_SECOND},
      {SQL_C_LONG, 0, SQL_SUCCESS, SQL_C_LONG, SQL_C_LONG, 0},
      {SQL_C_CHAR, 7, SQL_SUCCESS, SQL_C_CHAR, SQL_C_CHAR, 0},  // no subcode for other types
      // A concise type where the verbose one belongs is taken as that type.
      {SQL_C_TYPE_TIMESTAMP, 0, SQL_SUCCESS, SQL_C_TYPE_TIMESTAMP, SQL_DATETIME, SQL_CODE_TIMESTAMP},
      {SQL_DATETIME, 0, SQL_ERROR, 0, 0, 0},
      {SQL_DATETIME, 9, SQL_ERROR, 0, 0, 0},
  };
  alignas(8) unsigned char buf[32];
  SQLLEN len = 0, ind = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.subtype));
    ASSERT_EQ(set_rec(ard, 1, c.type, c.subtype, 16, 0, 0, buf, &len, &ind), c.rc);
    if (c.rc != SQL_SUCCESS) {
      EXPECT_EQ(state(SQL_HANDLE_DESC, ard), "HY021");
      // The row before the first error bound buf to this same record, so a null pointer here means
      // the failed call removed the old binding and did not merely skip the new one.
      EXPECT_EQ(field_ptr(ard, 1, SQL_DESC_DATA_PTR), nullptr) << "no buffer of no type is kept";
      continue;
    }
    EXPECT_EQ(field_num(ard, 1, SQL_DESC_CONCISE_TYPE), c.concise);
    EXPECT_EQ(field_num(ard, 1, SQL_DESC_TYPE), c.verbose);
    EXPECT_EQ(field_num(ard, 1, SQL_DESC_DATETIME_INTERVAL_CODE), c.code);
    EXPECT_EQ(field_ptr(ard, 1, SQL_DESC_DATA_PTR), buf);
  }
  // SQLSetDescField of SQL_DESC_DATA_PTR checks the same.
  ASSERT_EQ(set_field(ard, 2, SQL_DESC_TYPE, reinterpret_cast<SQLPOINTER>(SQL_DATETIME), 0), SQL_SUCCESS);
  // The verbose type alone, with code 0, does not say which datetime structure the buffer holds,
  // so binding is refused until the code is set just below.
  EXPECT_EQ(set_field(ard, 2, SQL_DESC_DATA_PTR, buf, 0), SQL_ERROR);
  EXPECT_EQ(state(SQL_HANDLE_DESC, ard), "HY021");
  ASSERT_EQ(set_field(ard, 2, SQL_DESC_DATETIME_INTERVAL_CODE, reinterpret_cast<SQLPOINTER>(SQL_CODE_DATE), 0),
            SQL_SUCCESS);
  EXPECT_EQ(set_field(ard, 2, SQL_DESC_DATA_PTR, buf, 0), SQL_SUCCESS);
  EXPECT_EQ(field_num(ard, 2, SQL_DESC_CONCISE_TYPE), SQL_C_TYPE_DATE);
}

// SQLBindParameter fills the IPD record too: parameter type, SQL type,
// and ColumnSize and DecimalDigits where the SQL type keeps them.
TEST_F(Descriptors, BindParameterFillsTheImplementationRecord) {
  struct Case {
    SQLSMALLINT io, sql_type;
    SQLULEN size;
    SQLSMALLINT digits;
    SQLSMALLINT type, code;
    SQLULEN length;
    SQLSMALLINT precision, scale;
  };
  // Where ColumnSize and DecimalDigits go depends on the SQL type. SQL_DECIMAL 10 and 2 become
  // precision 10 and scale 2 with length 0. A timestamp's 23 and 3 become length 23 and precision
  // 3, the digits of its seconds, with scale 0. SQL_INTEGER has a fixed size, so its 10 is
  // dropped.
  const Case cases[] = {
      {SQL_PARAM_INPUT, SQL_INTEGER, 10, 0, SQL_INTEGER, 0, 0, 0, 0},
      {SQL_PARAM_INPUT_OUTPUT, SQL_VARCHAR, 20, 0, SQL_VARCHAR, 0, 20, 0, 0},
      {SQL_PARAM_INPUT, SQL_DECIMAL, 10, 2, SQL_DECIMAL, 0, 0, 10, 2},
      {SQL_PARAM_OUTPUT, SQL_TYPE_TIMESTAMP, 23, 3, SQL_DATETIME, SQL_CODE_TIMESTAMP, 23, 3, 0},
      {SQL_PARAM_INPUT, SQL_TYPE_DATE, 10, 0, SQL_DATETIME, SQL_CODE_DATE, 10, 0, 0},
      {SQL_PARAM_INPUT, SQL_DOUBLE, 15, 0, SQL_DOUBLE, 0, 0, 15, 0},
      {SQL_PARAM_INPUT, SQL_VARBINARY, 16, 0, SQL_VARBINARY, 0, 16, 0, 0},
  };
  char buf[64];
  SQLLEN ind = 0;
  SQLUSMALLINT n = 0;
  for (const Case &c : cases) {
    ++n;
    SCOPED_TRACE("parameter " + std::to_string(n));
    ASSERT_EQ(bind_param(stmt, n, c.io, SQL_C_CHAR, c.sql_type, c.size, c.digits, buf, sizeof buf, &ind),
              SQL_SUCCESS);
    // Parameters are bound in ascending order, so the count always equals the number just bound.
    EXPECT_EQ(field_num(ipd, 0, SQL_DESC_COUNT), n);
    EXPECT_EQ(field_num(ipd, n, SQL_DESC_CONCISE_TYPE), c.sql_type);
    EXPECT_EQ(field_num(ipd, n, SQL_DESC_TYPE), c.type);
    EXPECT_EQ(field_num(ipd, n, SQL_DESC_DATETIME_INTERVAL_CODE), c.code);
    EXPECT_EQ(field_num(ipd, n, SQL_DESC_PARAMETER_TYPE), c.io);
    EXPECT_EQ(static_cast<SQLULEN>(field_num(ipd, n, SQL_DESC_LENGTH)), c.length);
    EXPECT_EQ(field_num(ipd, n, SQL_DESC_PRECISION), c.precision);
    EXPECT_EQ(field_num(ipd, n, SQL_DESC_SCALE), c.scale);
    // The application record keeps the C type.
    EXPECT_EQ(field_num(apd, n, SQL_DESC_CONCISE_TYPE), SQL_C_CHAR);
    // The direction is kept in both descriptors, while the types are split: the C type in the APD
    // and the SQL type in the IPD.
    EXPECT_EQ(field_num(apd, n, SQL_DESC_PARAMETER_TYPE), c.io);
  }
}

// SQLSetDescRec fills a whole record in one call. SQLGetDescRec reads it back, including a name
// too long for its buffer.
TEST_F(Descriptors, SetAndGetDescRec) {
  SQLINTEGER v = 0;
  SQLLEN len = 0, ind = 0;
  ASSERT_EQ(set_rec(ard, 2, SQL_C_LONG, 0, 4, 5, 1, &v, &len, &ind), SQL_SUCCESS);
  EXPECT_EQ(field_num(ard, 0, SQL_DESC_COUNT), 2);
  EXPECT_EQ(field_ptr(ard, 2, SQL_DESC_DATA_PTR), &v);
  EXPECT_EQ(field_ptr(ard, 2, SQL_DESC_OCTET_LENGTH_PTR), &len);
  EXPECT_EQ(field_ptr(ard, 2, SQL_DESC_INDICATOR_PTR), &ind);
  // Written straight into the record, since SQLSetDescField refuses text fields. The name
  // SQLGetDescRec returns is expected to come from this label.
  strcpy(rec_of(ard)->records[2].label, "LABEL2");
  SQLCHAR name[4];
  // The subtype starts at -1 because its expected value is 0, so an output that was never written
  // cannot pass.
  SQLSMALLINT name_len = 0, type = 0, sub = -1, prec = 0, scale = 0, nullable = -1;
  SQLLEN length;
  memset(&length, GUARD, sizeof length);
  EXPECT_EQ(get_rec(ard, 2, name, sizeof name, &name_len, &type, &sub, &length, &prec, &scale, &nullable),
            SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(state(SQL_HANDLE_DESC, ard), "01004");
  EXPECT_STREQ(reinterpret_cast<char *>(name), "LAB");
  // Four bytes hold three characters and the terminator, but the length reported is that of the
  // whole name, so a caller can size a second buffer from it.
  EXPECT_EQ(name_len, 6);
  EXPECT_EQ(type, SQL_C_LONG);
  EXPECT_EQ(sub, 0);
  EXPECT_EQ(length, 4);
  EXPECT_EQ(prec, 5);
  EXPECT_EQ(scale, 1);
  // The count is 2, so record 3 is past the end, which is no error for this call.
  EXPECT_EQ(get_rec(ard, 3, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            SQL_NO_DATA);
  EXPECT_EQ(get_rec(ard, 2, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            SQL_SUCCESS) << "null outputs are skipped";
}

// The errors of the descriptor calls, each on a fresh statement's descriptors.
TEST_F(Descriptors, Errors) {
  // One row per call: the call, the descriptor whose diagnostics it should leave, the return code
  // and the SQLSTATE. The lambdas capture by reference and run in the loop below.
  struct Case {
    const char *name;
    std::function<SQLRETURN()> call;
    SQLHDESC *desc;
    SQLRETURN rc;
    const char *state;
  };
  SQLSMALLINT out16 = 0;
  char text[16];
  SQLUSMALLINT status[4];
  // All rows share one statement. The row that reads record 1 as missing depends on the ARD still
  // having a count of 0, so a new row that successfully adds an ARD record belongs after it.
  const Case cases[] = {
      {"get, negative record", [&] { return get_field(ard, -1, SQL_DESC_TYPE, &out16, 2, nullptr); }, &ard,
       SQL_ERROR, "07009"},
      {"get, record beyond count", [&] { return get_field(ard, 1, SQL_DESC_TYPE, &out16, 2, nullptr); }, &ard,
       SQL_NO_DATA, ""},
      {"get, header field ignores the record", [&] { return get_field(ard, 9, SQL_DESC_COUNT, &out16, 2, nullptr); },
       &ard, SQL_SUCCESS, ""},
      {"get, unknown field", [&] { return get_field(ard, 0, 4242, &out16, 2, nullptr); }, &ard, SQL_ERROR, "HY091"},
      {"get, no maximum scale field", [&] { return get_field(ard, 0, SQL_DESC_MAXIMUM_SCALE, &out16, 2, nullptr); },
       &ard, SQL_ERROR, "HY091"},
      {"get, negative text buffer", [&] { return get_field(ard, 0, SQL_DESC_NAME, text, -1, nullptr); }, &ard,
       SQL_ERROR, "HY090"},
      {"get, bookmark record of an undescribed IRD",
       [&] { return get_field(ird, 0, SQL_DESC_NAME, text, sizeof text, nullptr); }, &ird, SQL_NO_DATA, ""},
      {"set, negative record", [&] { return set_field(ard, -2, SQL_DESC_TYPE, nullptr, 0); }, &ard, SQL_ERROR,
       "07009"},
      {"set, text field", [&] { return set_field(ard, 1, SQL_DESC_NAME, text, SQL_NTS); }, &ard, SQL_ERROR,
       "HY091"},
      {"set, read-only field", [&] { return set_field(ard, 1, SQL_DESC_AUTO_UNIQUE_VALUE, nullptr, 0); }, &ard,
       SQL_ERROR, "HY091"},
      {"set, record too high", [&] { return set_field(ard, 32767, SQL_DESC_TYPE, nullptr, 0); }, &ard, SQL_ERROR,
       "07009"},
      {"set, IRD record field", [&] { return set_field(ird, 1, SQL_DESC_CONCISE_TYPE, nullptr, 0); }, &ird,
       SQL_ERROR, "HY016"},
      {"set, IRD array size", [&] { return set_field(ird, 0, SQL_DESC_ARRAY_SIZE, nullptr, 0); }, &ird,
       SQL_ERROR, "HY016"},
      {"set, IRD status array", [&] { return set_field(ird, 0, SQL_DESC_ARRAY_STATUS_PTR, status, 0); }, &ird,
       SQL_SUCCESS, ""},
      {"set, IRD rows processed", [&] { return set_field(ird, 0, SQL_DESC_ROWS_PROCESSED_PTR, status, 0); },
       &ird, SQL_SUCCESS, ""},
      {"set rec, IRD", [&] { return set_rec(ird, 1, SQL_CHAR, 0, 1, 0, 0, nullptr, nullptr, nullptr); }, &ird,
       SQL_ERROR, "HY016"},
      {"set rec, negative record", [&] { return set_rec(ard, -1, SQL_CHAR, 0, 1, 0, 0, nullptr, nullptr, nullptr); },
       &ard, SQL_ERROR, "07009"},
      {"get rec, negative record",
       [&] { return get_rec(ard, -1, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); },
       &ard, SQL_ERROR, "07009"},
      {"get rec, undescribed IRD",
       [&] { return get_rec(ird, 1, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr); },
       &ird, SQL_NO_DATA, ""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.call(), c.rc) << c.name;
    // An empty state means no diagnostic at all. This also checks that a call clears what the row
    // before left: the second row must show nothing after the first one's 07009.
    EXPECT_EQ(state(SQL_HANDLE_DESC, *c.desc), c.state) << c.name;
  }
  // The status array and rows processed pointers are the IRD fields an application does set. The
  // driver keeps the address, and nothing is written to the array in this test.
  EXPECT_EQ(field_ptr(ird, 0, SQL_DESC_ARRAY_STATUS_PTR), status);
  // -1 sets "not described" apart from 0, a statement that returns no columns. SQLColAttribute
  // must not let it out and reports 0.
  EXPECT_EQ(field_num(ird, 0, SQL_DESC_COUNT), -1) << "a new statement's IRD is not described";
}

// Text fields by the one copy rule, swept over buffer sizes with guard
// bytes: whole characters only, 01004 when cut, the full length always.
TEST_F(Descriptors, TextFieldsFollowTheCopyRule) {
  const std::string text = "n\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80x";  // n é € 😀 x: 11 bytes
  desc_record &r = ird_record(1, 1);
  strcpy(r.name, text.c_str());
  strcpy(r.base_column_name, text.c_str());
  // Byte offsets at which a whole character ends: n is 1 byte, é 2, € 3 and the emoji 4, then x. A
  // cut at any other offset would leave a broken UTF-8 sequence.
  const size_t boundaries[] = {0, 1, 3, 6, 10, 11};
  // Longest whole-character prefix that fits with its terminator. A buffer of 8 has room for 7
  // bytes, so the cut is at 6, after the euro sign; the emoji would need 10.
  auto expected_cut = [&](SQLINTEGER buf) {
    size_t best = 0;
    for (size_t b : boundaries)
      if (static_cast<SQLINTEGER>(b) <= buf - 1) best = b;
    return best;
  };
  // Runs from no room at all, through each place a cut can fall, to buffers larger than needed. 12
  // is the first size that fits, 11 bytes and the terminator.
  for (SQLINTEGER buf = 0; buf <= 14; buf++) {
    unsigned char out[32];
    memset(out, GUARD, sizeof out);
    SQLINTEGER len = -1;
    SQLRETURN rc = get_field(ird, 1, SQL_DESC_NAME, out, buf, &len);
    EXPECT_EQ(len, 11) << buf;
    if (buf > 11) {
      EXPECT_EQ(rc, SQL_SUCCESS) << buf;
      EXPECT_EQ(std::string(reinterpret_cast<char *>(out)), text);
    } else {
      EXPECT_EQ(rc, SQL_SUCCESS_WITH_INFO) << buf;
      EXPECT_EQ(state(SQL_HANDLE_DESC, ird), "01004") << buf;
      // With size 0 not even a terminator is written, so out holds no string to compare; the guard
      // loop checks that it was left alone.
      if (buf > 0) {
        size_t cut = expected_cut(buf);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(out)), text.substr(0, cut)) << buf;
      }
    }
    // Starts at the buffer's stated size, so a terminator written one byte too far is caught.
    for (size_t i = buf; i < sizeof out; i++) ASSERT_EQ(out[i], GUARD) << "buffer " << buf << " byte " << i;

    // The same rule in SQLColAttribute and SQLDescribeCol (16-bit lengths).
    memset(out, GUARD, sizeof out);
    SQLSMALLINT len16 = -1;
    rc = col_attribute(stmt, 1, SQL_DESC_NAME, out, static_cast<SQLSMALLINT>(buf), &len16, nullptr);
    EXPECT_EQ(len16, 11);
    EXPECT_EQ(rc, buf > 11 ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO) << buf;
    for (size_t i = buf; i < sizeof out; i++) ASSERT_EQ(out[i], GUARD) << "attribute buffer " << buf;
    memset(out, GUARD, sizeof out);
    // Both calls read the same IRD record, so the 16-bit interfaces have to succeed and cut at the
    // same sizes as the descriptor call.
    rc = describe_col(stmt, 1, out, static_cast<SQLSMALLINT>(buf), &len16, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(rc, buf > 11 ? SQL_SUCCESS : SQL_SUCCESS_WITH_INFO) << buf;
    for (size_t i = buf; i < sizeof out; i++) ASSERT_EQ(out[i], GUARD) << "describe buffer " << buf;
  }
  // A null buffer writes nothing and is no truncation.
  SQLINTEGER len = 0;
  // Differs from a real buffer of size 0, which returned SQL_SUCCESS_WITH_INFO above. A null
  // pointer only asks for the length.
  EXPECT_EQ(get_field(ird, 1, SQL_DESC_NAME, nullptr, 0, &len), SQL_SUCCESS);
  EXPECT_EQ(len, 11);
}

// Attributes are read from the IRD, so a statement without a description has no columns to ask
// about. After one is filled in, the ODBC 3 and ODBC 2 calls are compared on the same record.
TEST_F(Descriptors, ColumnAttributesBeforeAndAfterDescription) {
  SQLLEN n;
  memset(&n, GUARD, sizeof n);
  // Nothing prepared: no columns (never the internal "unknown" count).
  EXPECT_EQ(col_attribute(stmt, 0, SQL_DESC_COUNT, nullptr, 0, nullptr, &n), SQL_SUCCESS);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(col_attribute(stmt, 1, SQL_DESC_TYPE, nullptr, 0, nullptr, &n), SQL_ERROR);
  EXPECT_EQ(state(SQL_HANDLE_STMT, stmt), "07009");

  // Name, base name and label all differ, so each result shows which of the three it was taken
  // from.
  desc_record &r = ird_record(1, 1);
  strcpy(r.name, "NAME");
  strcpy(r.base_column_name, "BASE");
  strcpy(r.label, "LABEL");
  r.concise_type = SQL_BIGINT;
  r.unsigned_ = SQL_TRUE;
  r.fixed_prec_scale = SQL_TRUE;
  r.display_size = 20;
  r.octet_length = 8;
  // Holds the expected answer of each entry point. SQL_DESC_NAME gives the name in ODBC 3 but the
  // label in ODBC 2, and SQL_COLUMN_NAME the base name and the name. The unsigned and
  // fixed-precision flags, stored as true, come back as 1 and 0. A null text marks a numeric
  // attribute.
  struct {
    SQLUSMALLINT field;
    const char *odbc3_text, *odbc2_text;
    SQLLEN odbc3, odbc2;
  } cases[] = {
      {SQL_COLUMN_NAME, "BASE", "NAME", 0, 0},
      {SQL_DESC_NAME, "NAME", "LABEL", 0, 0},
      {SQL_DESC_LABEL, "LABEL", "LABEL", 0, 0},
      {SQL_DESC_BASE_COLUMN_NAME, "BASE", "BASE", 0, 0},
      {SQL_DESC_CATALOG_NAME, "", "", 0, 0},
      {SQL_DESC_UNSIGNED, nullptr, nullptr, 1, 0},
      {SQL_DESC_FIXED_PREC_SCALE, nullptr, nullptr, 1, 0},
      {SQL_DESC_CONCISE_TYPE, nullptr, nullptr, SQL_BIGINT, SQL_BIGINT},
      {SQL_DESC_DISPLAY_SIZE, nullptr, nullptr, 20, 20},
      {SQL_DESC_OCTET_LENGTH, nullptr, nullptr, 8, 8},
      {SQL_COLUMN_COUNT, nullptr, nullptr, 1, 1},
      {SQL_DESC_COUNT, nullptr, nullptr, 1, 1},
  };
  for (const auto &c : cases) {
    for (bool odbc2 : {false, true}) {
      ColAttributeFn fn = odbc2 ? col_attributes : col_attribute;
      char text[32];
      SQLSMALLINT len = -1;
      SQLLEN num;
      // The numeric result is an SQLLEN. If just part of it were written, the remaining 0xFF bytes
      // would spoil the comparison.
      memset(&num, GUARD, sizeof num);
      ASSERT_EQ(fn(stmt, 1, c.field, text, sizeof text, &len, &num), SQL_SUCCESS) << c.field;
      const char *want = odbc2 ? c.odbc2_text : c.odbc3_text;
      if (want) {
        EXPECT_STREQ(text, want) << c.field << (odbc2 ? " (ODBC 2)" : "");
      } else {
        EXPECT_EQ(num, odbc2 ? c.odbc2 : c.odbc3) << c.field << (odbc2 ? " (ODBC 2)" : "");
      }
    }
  }
  EXPECT_EQ(col_attribute(stmt, 1, 4242, nullptr, 0, nullptr, &n), SQL_ERROR);
  EXPECT_EQ(state(SQL_HANDLE_STMT, stmt), "HY091");
  // The count is 1, so column 2 is an error here, while a descriptor read past the count gives
  // SQL_NO_DATA.
  EXPECT_EQ(col_attribute(stmt, 2, SQL_DESC_TYPE, nullptr, 0, nullptr, &n), SQL_ERROR);
  EXPECT_EQ(state(SQL_HANDLE_STMT, stmt), "07009");
}

// The column size is the record's length (ODBC's column size, as the
// description stores it); the decimal digits its scale, or for a time or
// timestamp the digits of its seconds.
TEST_F(Descriptors, DescribeColReportsColumnSizeByType) {
  // Complete this record before the next ird_record call, which may move the array and leave dec
  // pointing at freed memory.
  desc_record &dec = ird_record(1, 3);
  strcpy(dec.name, "AMOUNT");
  dec.concise_type = SQL_DECIMAL;
  dec.length = 10;
  dec.precision = 10;
  dec.scale = 2;
  dec.display_size = 12;
  dec.nullable = SQL_NULLABLE;
  desc_record &vc = ird_record(2, 3);
  strcpy(vc.name, "TXT");
  vc.concise_type = SQL_VARCHAR;
  vc.length = 40;
  // Precision 0 beside length 40 shows that the column size comes from the length.
  vc.precision = 0;
  vc.display_size = 40;
  desc_record &ts = ird_record(3, 3);
  ts.concise_type = SQL_TYPE_TIMESTAMP;
  ts.length = 23;
  // Scale is left at 0, so the 3 decimal digits expected below can come only from the precision.
  ts.precision = 3;
  ts.display_size = 23;
  SQLSMALLINT type = 0, digits = -1, nullable = -1, len = 0;
  SQLULEN size;
  memset(&size, GUARD, sizeof size);
  SQLCHAR name[4];
  EXPECT_EQ(describe_col(stmt, 1, name, sizeof name, &len, &type, &size, &digits, &nullable),
            SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(state(SQL_HANDLE_STMT, stmt), "01004");
  EXPECT_STREQ(reinterpret_cast<char *>(name), "AMO");
  // The full length of AMOUNT, although the buffer of four takes just AMO.
  EXPECT_EQ(len, 6);
  EXPECT_EQ(type, SQL_DECIMAL);
  EXPECT_EQ(size, 10u);
  EXPECT_EQ(digits, 2);
  EXPECT_EQ(nullable, SQL_NULLABLE);
  memset(&size, GUARD, sizeof size);
  EXPECT_EQ(describe_col(stmt, 2, nullptr, 0, nullptr, &type, &size, nullptr, nullptr), SQL_SUCCESS);
  EXPECT_EQ(size, 40u);
  EXPECT_EQ(describe_col(stmt, 3, nullptr, 0, nullptr, &type, &size, &digits, nullptr), SQL_SUCCESS);
  EXPECT_EQ(size, 23u);
  EXPECT_EQ(digits, 3) << "digits of the seconds";
  // 0 is the bookmark column and 4 is one past the count of 3, the nearest wrong number on either
  // side.
  for (SQLUSMALLINT bad : {0, 4}) {
    EXPECT_EQ(describe_col(stmt, bad, nullptr, 0, nullptr, &type, nullptr, nullptr, nullptr), SQL_ERROR);
    EXPECT_EQ(state(SQL_HANDLE_STMT, stmt), "07009") << bad;
  }
  EXPECT_EQ(describe_col(stmt, 1, name, -1, nullptr, nullptr, nullptr, nullptr, nullptr), SQL_ERROR);
  EXPECT_EQ(state(SQL_HANDLE_STMT, stmt), "HY090");
}

// The driver itself must answer IM001, driver does not support this function, for both calls. The
// origin must read ODBC 3.0, as that class is defined by ODBC and not by the ISO standard.
TEST_F(Descriptors, ParameterDescriptionIsNotOffered) {
  SQLSMALLINT type = 0, n = 0;
  EXPECT_EQ(describe_param(stmt, 1, &type, nullptr, nullptr, nullptr), SQL_ERROR);
  EXPECT_EQ(state(SQL_HANDLE_STMT, stmt), "IM001");
  EXPECT_EQ(origin(SQL_HANDLE_STMT, stmt), "ODBC 3.0");
  EXPECT_EQ(num_params(stmt, &n), SQL_ERROR);
  EXPECT_EQ(state(SQL_HANDLE_STMT, stmt), "IM001");
  EXPECT_EQ(origin(SQL_HANDLE_STMT, stmt), "ODBC 3.0");
}

// ---- through unixODBC, on a connection to the embedded database --------

class DescriptorsThroughDriverManager : public ::testing::Test {
 protected:
  void SetUp() override {
    ini = write_ini_files({});
    ASSERT_EQ(::SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
    // The version must be declared before a connection handle can be allocated, and with ODBC 3
    // SQLSTATEs reach the application in their ODBC 3 form.
    ASSERT_EQ(::SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0), SQL_SUCCESS);
    ASSERT_EQ(::SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
    // The braces quote the URL, so that everything up to the closing one is taken as its value.
    std::string cs = driver_keyword() + "DRIVERCLASS=org.h2.Driver;CLASSPATH=/usr/share/java/h2.jar;"
                                        "URL={jdbc:h2:mem:descdm};UID=sa";
    SQLRETURN rc = ::SQLDriverConnect(dbc, nullptr, (SQLCHAR *)cs.c_str(), SQL_NTS, nullptr, 0, nullptr,
                                      SQL_DRIVER_NOPROMPT);
    ASSERT_TRUE(SQL_SUCCEEDED(rc)) << diag_text(SQL_HANDLE_DBC, dbc);
    ASSERT_EQ(::SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
    ASSERT_EQ(::SQLGetStmtAttr(stmt, SQL_ATTR_APP_ROW_DESC, &ard, sizeof ard, nullptr), SQL_SUCCESS);
    ASSERT_EQ(::SQLGetStmtAttr(stmt, SQL_ATTR_IMP_ROW_DESC, &ird, sizeof ird, nullptr), SQL_SUCCESS);
  }
  // A connection must be closed before its handle can be freed. Return codes are ignored because
  // SetUp may have stopped before connecting, and SQLDisconnect then just fails.
  void TearDown() override {
    if (stmt) ::SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    if (dbc) {
      ::SQLDisconnect(dbc);
      ::SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    }
    if (env) ::SQLFreeHandle(SQL_HANDLE_ENV, env);
  }
  std::string state(SQLSMALLINT type, SQLHANDLE h) {
    SQLCHAR st[6] = {0};
    if (!SQL_SUCCEEDED(::SQLGetDiagRec(type, h, 1, st, nullptr, nullptr, 0, nullptr))) return "";
    return reinterpret_cast<char *>(st);
  }
  IniFiles ini;
  SQLHENV env = nullptr;
  SQLHDBC dbc = nullptr;
  SQLHSTMT stmt = nullptr;
  SQLHDESC ard = nullptr, ird = nullptr;
};

TEST_F(DescriptorsThroughDriverManager, BindingsAndFieldsArriveAtFullWidth) {
  SQLINTEGER v[3];
  SQLLEN ind[3];
  // The bookmark column with bookmarks off, as the application sees it.
  EXPECT_EQ(::SQLBindCol(stmt, 0, SQL_C_BOOKMARK, &v[0], 0, &ind[0]), SQL_ERROR);
  // The driver's own SQLSTATE has to come through the manager unchanged, the same pair as in the
  // direct test: 07009 for a bookmark type and 07006 for another.
  EXPECT_EQ(state(SQL_HANDLE_STMT, stmt), "07009");
  EXPECT_EQ(::SQLBindCol(stmt, 0, SQL_C_LONG, &v[0], 0, &ind[0]), SQL_ERROR);
  EXPECT_EQ(state(SQL_HANDLE_STMT, stmt), "07006");
  ASSERT_EQ(::SQLBindCol(stmt, 2, SQL_C_LONG, &v[2], 0, &ind[2]), SQL_SUCCESS);
  SQLSMALLINT count = 0;
  ASSERT_EQ(::SQLGetDescField(ard, 0, SQL_DESC_COUNT, &count, SQL_IS_SMALLINT, nullptr), SQL_SUCCESS);
  EXPECT_EQ(count, 2);
  SQLPOINTER p = nullptr;
  ASSERT_EQ(::SQLGetDescField(ard, 2, SQL_DESC_INDICATOR_PTR, &p, SQL_IS_POINTER, nullptr), SQL_SUCCESS);
  EXPECT_EQ(p, &ind[2]);
  SQLLEN octets;
  memset(&octets, GUARD, sizeof octets);
  // The low 32 bits of 2 to the power 36 are all zero, so a value cut to 32 bits would read back
  // as 0.
  ASSERT_EQ(::SQLSetDescField(ard, 2, SQL_DESC_OCTET_LENGTH, reinterpret_cast<SQLPOINTER>(SQLLEN{1} << 36), 0),
            SQL_SUCCESS);
  // All 8 bytes are expected although the length argument says SQL_IS_INTEGER. The field's own
  // type decides the width, so octets must be a full SQLLEN.
  ASSERT_EQ(::SQLGetDescField(ard, 2, SQL_DESC_OCTET_LENGTH, &octets, SQL_IS_INTEGER, nullptr), SQL_SUCCESS);
  EXPECT_EQ(octets, SQLLEN{1} << 36);

  // An explicit descriptor as the ARD: SQLBindCol lands in it.
  SQLHDESC mine = nullptr;
  // Allocated on the connection and not on the statement, so it belongs to the application, which
  // has to free it.
  ASSERT_EQ(::SQLAllocHandle(SQL_HANDLE_DESC, dbc, &mine), SQL_SUCCESS);
  ASSERT_EQ(::SQLSetStmtAttr(stmt, SQL_ATTR_APP_ROW_DESC, mine, 0), SQL_SUCCESS);
  ASSERT_EQ(::SQLBindCol(stmt, 1, SQL_C_CHAR, &v[0], 4, &ind[0]), SQL_SUCCESS);
  ASSERT_EQ(::SQLGetDescField(mine, 0, SQL_DESC_COUNT, &count, SQL_IS_SMALLINT, nullptr), SQL_SUCCESS);
  // The implicit ARD had a count of 2 from the earlier bind. Reading 1 here shows that the new
  // binding went to the explicit descriptor, which started empty.
  EXPECT_EQ(count, 1);
  // A null descriptor puts the statement back on its implicit ARD. Doing so before the free keeps
  // the statement from still using the descriptor being released.
  ASSERT_EQ(::SQLSetStmtAttr(stmt, SQL_ATTR_APP_ROW_DESC, nullptr, 0), SQL_SUCCESS);
  ASSERT_EQ(::SQLFreeHandle(SQL_HANDLE_DESC, mine), SQL_SUCCESS);

  // The IRD refuses record fields.
  EXPECT_EQ(::SQLSetDescField(ird, 1, SQL_DESC_CONCISE_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CHAR), 0), SQL_ERROR);
  EXPECT_EQ(state(SQL_HANDLE_DESC, ird), "HY016");
  // Binding parameters is stored without reaching the database.
  SQLINTEGER param = 7;
  EXPECT_EQ(::SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &param, 0, nullptr),
            SQL_SUCCESS);
  SQLHDESC apd = nullptr;
  ASSERT_EQ(::SQLGetStmtAttr(stmt, SQL_ATTR_APP_PARAM_DESC, &apd, sizeof apd, nullptr), SQL_SUCCESS);
  SQLLEN octets_param = 0;
  ASSERT_EQ(::SQLGetDescField(apd, 1, SQL_DESC_OCTET_LENGTH, &octets_param, SQL_IS_INTEGER, nullptr), SQL_SUCCESS);
  // The bind gave a buffer length of 0, and the stored 4 is the size of SQL_C_LONG, so the default
  // is also filled in when the call comes through the manager.
  EXPECT_EQ(octets_param, 4);
}

}  // namespace
