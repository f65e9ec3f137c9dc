// Diagnostic records as the application reads them, on real handles of the
// driver library (direct calls: the driver manager adds records of its own).
#include "odbc/support/fixture.h"

#include "base/handles.h"

#include <cstring>

using namespace stvn_test;

namespace {

using AllocHandleFn = SQLRETURN (*)(SQLSMALLINT, SQLHANDLE, SQLHANDLE *);
using FreeHandleFn = SQLRETURN (*)(SQLSMALLINT, SQLHANDLE);
using GetDiagFieldFn = SQLRETURN (*)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLSMALLINT, SQLPOINTER,
                                     SQLSMALLINT, SQLSMALLINT *);
using PostErrorFn = void (*)(void *, const char *, int, const char *, const char *, int, int,
                             const char *, const char *);

class Diag : public ::testing::Test {
 protected:
  void SetUp() override {
    write_ini_files({});
    ASSERT_EQ(alloc(SQL_HANDLE_ENV, nullptr, &env), SQL_SUCCESS);
    ASSERT_EQ(alloc(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
    ASSERT_EQ(alloc(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
  }
  void TearDown() override {
    free_(SQL_HANDLE_DBC, dbc);
    free_(SQL_HANDLE_ENV, env);
  }
  // Posts HY009 on the connection through a failing call.
  void fail_on_dbc() { ASSERT_EQ(alloc(SQL_HANDLE_DESC, dbc, nullptr), SQL_ERROR); }
  std::string field_text(SQLHANDLE h, SQLSMALLINT type, SQLSMALLINT rec, SQLSMALLINT id) {
    char buf[600] = {0};
    SQLSMALLINT len = -1;
    EXPECT_EQ(get_field(type, h, rec, id, buf, sizeof buf, &len), SQL_SUCCESS);
    EXPECT_EQ(len, static_cast<SQLSMALLINT>(strlen(buf)));
    return buf;
  }

  Driver drv;
  AllocHandleFn alloc = drv.fn<AllocHandleFn>("SQLAllocHandle");
  FreeHandleFn free_ = drv.fn<FreeHandleFn>("SQLFreeHandle");
  GetDiagRecFn get_rec = drv.fn<GetDiagRecFn>("SQLGetDiagRec");
  GetDiagFieldFn get_field = drv.fn<GetDiagFieldFn>("SQLGetDiagField");
  PostErrorFn post = drv.fn<PostErrorFn>("post_error");
  SQLHANDLE env = nullptr, dbc = nullptr, stmt = nullptr;
};

TEST_F(Diag, MessageCarriesPrefixesAndProductName) {
  fail_on_dbc();
  EXPECT_EQ(diagnostics(SQL_HANDLE_DBC, dbc, get_rec),
            std::vector<std::string>{"HY009|229|[Tindrel][Stelvane]Invalid use of null pointer"});
  EXPECT_EQ(field_text(dbc, SQL_HANDLE_DBC, 1, SQL_DIAG_MESSAGE_TEXT), "Invalid use of null pointer");

  // Once connected, the product name stands in brackets after the prefixes,
  // on the connection and on its statements.
  strcpy(static_cast<dbc_handle *>(dbc)->dbms_name, "ProductP");
  fail_on_dbc();
  EXPECT_EQ(diagnostics(SQL_HANDLE_DBC, dbc, get_rec),
            std::vector<std::string>{"HY009|229|[Tindrel][Stelvane][ProductP]Invalid use of null pointer"});
  EXPECT_EQ(field_text(dbc, SQL_HANDLE_DBC, 1, SQL_DIAG_MESSAGE_TEXT), "[ProductP]Invalid use of null pointer");
  post(stmt, "ISO 9075", 0, "", "on the statement", 7, 0, "", "HY000");
  EXPECT_EQ(diagnostics(SQL_HANDLE_STMT, stmt, get_rec),
            std::vector<std::string>{"HY000|7|[Tindrel][Stelvane][ProductP]on the statement"});
}

TEST_F(Diag, RecordNumbersAndQueueOrder) {
  char **states = static_cast<char **>(drv.raw("error_state"));
  char **messages = static_cast<char **>(drv.raw("error_message"));
  post(stmt, "ISO 9075", 0, "", messages[32], 0, 0, "", states[32]);
  post(stmt, "ODBC 3.0", 2, "", "second", 5, 3, "srv", "01S02");
  SQLCHAR state[6];
  SQLINTEGER native = 0;
  SQLCHAR msg[100];
  SQLSMALLINT len = 0;
  ASSERT_EQ(get_rec(SQL_HANDLE_STMT, stmt, 1, state, &native, msg, sizeof msg, &len), SQL_SUCCESS);
  EXPECT_STREQ((char *)state, "42S02");
  EXPECT_STREQ((char *)msg, "[Tindrel][Stelvane]Stored Procedure not found");
  ASSERT_EQ(get_rec(SQL_HANDLE_STMT, stmt, -1, state, &native, msg, sizeof msg, &len), SQL_SUCCESS);
  EXPECT_STREQ((char *)state, "42S02");
  ASSERT_EQ(get_rec(SQL_HANDLE_STMT, stmt, 2, state, &native, msg, sizeof msg, &len), SQL_SUCCESS);
  EXPECT_STREQ((char *)state, "01S02");
  EXPECT_EQ(native, 5);
  EXPECT_EQ(get_rec(SQL_HANDLE_STMT, stmt, 0, state, &native, msg, sizeof msg, &len), SQL_NO_DATA);
  EXPECT_EQ(get_rec(SQL_HANDLE_STMT, stmt, 3, state, &native, msg, sizeof msg, &len), SQL_NO_DATA);

  SQLINTEGER count = -1;
  EXPECT_EQ(get_field(SQL_HANDLE_STMT, stmt, 0, SQL_DIAG_NUMBER, &count, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(count, 2);
  for (SQLSMALLINT rec : {1, 2})
    EXPECT_EQ(field_text(stmt, SQL_HANDLE_STMT, rec, SQL_DIAG_SUBCLASS_ORIGIN), "ODBC 3.0");
  EXPECT_EQ(field_text(stmt, SQL_HANDLE_STMT, 2, SQL_DIAG_CLASS_ORIGIN), "ODBC 3.0");
  EXPECT_EQ(field_text(stmt, SQL_HANDLE_STMT, 2, SQL_DIAG_SERVER_NAME), "srv");
  EXPECT_EQ(field_text(stmt, SQL_HANDLE_STMT, 2, SQL_DIAG_SQLSTATE), "01S02");
  SQLLEN row = 0;
  SQLINTEGER col = 0;
  EXPECT_EQ(get_field(SQL_HANDLE_STMT, stmt, 2, SQL_DIAG_ROW_NUMBER, &row, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(get_field(SQL_HANDLE_STMT, stmt, 2, SQL_DIAG_COLUMN_NUMBER, &col, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(row, 3);
  EXPECT_EQ(col, 2);
  EXPECT_EQ(get_field(SQL_HANDLE_STMT, stmt, 0, SQL_DIAG_SQLSTATE, msg, sizeof msg, &len), SQL_NO_DATA);
  EXPECT_EQ(get_field(SQL_HANDLE_STMT, stmt, 3, SQL_DIAG_SQLSTATE, msg, sizeof msg, &len), SQL_NO_DATA);
}

TEST_F(Diag, HeaderFields) {
  // The cursor row count is a full SQLLEN on a statement, none elsewhere.
  SQLLEN rows;
  memset(&rows, 0xFF, sizeof rows);
  EXPECT_EQ(get_field(SQL_HANDLE_STMT, stmt, 0, SQL_DIAG_CURSOR_ROW_COUNT, &rows, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(rows, -1);
  EXPECT_EQ(get_field(SQL_HANDLE_DBC, dbc, 0, SQL_DIAG_CURSOR_ROW_COUNT, &rows, 0, nullptr), SQL_NO_DATA);
  EXPECT_EQ(rows, 0);
  SQLINTEGER v = 9;
  EXPECT_EQ(get_field(SQL_HANDLE_DBC, dbc, 0, SQL_DIAG_DYNAMIC_FUNCTION_CODE, &v, 0, nullptr), SQL_NO_DATA);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(get_field(SQL_HANDLE_DBC, dbc, 0, SQL_DIAG_RETURNCODE, &v, 0, nullptr), SQL_NO_DATA);
  EXPECT_EQ(get_field(SQL_HANDLE_DBC, dbc, 0, SQL_DIAG_NUMBER, nullptr, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(get_field(SQL_HANDLE_DBC, nullptr, 0, SQL_DIAG_NUMBER, &v, 0, nullptr), SQL_INVALID_HANDLE);
  EXPECT_EQ(get_rec(SQL_HANDLE_DBC, dbc, 1, nullptr, nullptr, nullptr, 0, nullptr), SQL_NO_DATA);
}

TEST_F(Diag, TruncationRules) {
  fail_on_dbc();
  const std::string full = "[Tindrel][Stelvane]Invalid use of null pointer";
  struct Case {
    SQLSMALLINT size;
    SQLRETURN rc;
    std::string text;
  } cases[] = {
      {100, SQL_SUCCESS, full},
      {static_cast<SQLSMALLINT>(full.size() + 1), SQL_SUCCESS, full},
      {static_cast<SQLSMALLINT>(full.size()), SQL_SUCCESS_WITH_INFO, full.substr(0, full.size() - 1)},
      {20, SQL_SUCCESS_WITH_INFO, full.substr(0, 19)},
      {5, SQL_SUCCESS_WITH_INFO, "[Tin"},
      {1, SQL_SUCCESS_WITH_INFO, ""},
      {0, SQL_SUCCESS_WITH_INFO, "untouched"},
      {-4, SQL_SUCCESS_WITH_INFO, "untouched"},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.size);
    char buf[128];
    strcpy(buf, "untouched");
    memset(buf + 10, '#', sizeof buf - 10);
    SQLSMALLINT len = 0;
    EXPECT_EQ(get_rec(SQL_HANDLE_DBC, dbc, 1, nullptr, nullptr, (SQLCHAR *)buf, c.size, &len), c.rc);
    EXPECT_EQ(std::string(buf), c.text);
    EXPECT_EQ(len, static_cast<SQLSMALLINT>(full.size()));
    size_t end = std::max<size_t>(c.size > 0 ? c.size : 0, 10);
    for (size_t i = end; i < sizeof buf; ++i) ASSERT_EQ(buf[i], '#') << "written past the buffer at " << i;
  }

  // Text fields are cut silently and report what was written.
  char small[6];
  memset(small, '#', sizeof small);
  SQLSMALLINT len = 0;
  EXPECT_EQ(get_field(SQL_HANDLE_DBC, dbc, 1, SQL_DIAG_MESSAGE_TEXT, small, 5, &len), SQL_SUCCESS);
  EXPECT_STREQ(small, "Inva");
  EXPECT_EQ(len, 4);
  EXPECT_EQ(small[5], '#');
  EXPECT_EQ(get_field(SQL_HANDLE_DBC, dbc, 1, SQL_DIAG_MESSAGE_TEXT, nullptr, 5, &len), SQL_SUCCESS);
}

TEST_F(Diag, LongMessagesAreCutAt511Bytes) {
  std::string long_text(2000, 'x');
  long_text += "\xE2\x82\xAC";
  post(stmt, "ISO 9075", 0, "", long_text.c_str(), 0, 0, "", "HY000");
  EXPECT_EQ(field_text(stmt, SQL_HANDLE_STMT, 1, SQL_DIAG_MESSAGE_TEXT), std::string(511, 'x'));
  // A multi-byte character at the cut is not split.
  std::string euro = std::string(509, 'y') + "\xE2\x82\xAC" + "tail";
  post(stmt, "ISO 9075", 0, "", euro.c_str(), 0, 0, "", "HY000");
  EXPECT_EQ(field_text(stmt, SQL_HANDLE_STMT, 2, SQL_DIAG_MESSAGE_TEXT), std::string(509, 'y'));
  // Null texts and a null handle are harmless.
  post(nullptr, "ISO 9075", 0, "", "x", 0, 0, "", "HY000");
  post(stmt, nullptr, 0, nullptr, nullptr, 0, 0, nullptr, nullptr);
  EXPECT_EQ(field_text(stmt, SQL_HANDLE_STMT, 3, SQL_DIAG_MESSAGE_TEXT), "");
}

}  // namespace
