// The one rule for text that is not what it should be, in SQL text and in
// parameters, narrow and wide, through unixODBC on the embedded database:
// bytes that begin no UTF-8 character are read as Latin-1, an unpaired
// surrogate becomes U+FFFD, and the call warns (01000) naming the byte.
#include "odbc/support/session.h"

#include <string>
#include <vector>

using namespace stvn_test;

namespace {

class InvalidTextEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { write_ini_files({}); }
};
const auto *g_env = ::testing::AddGlobalTestEnvironment(new InvalidTextEnvironment);

// The first column of the one row, as UTF-16 units.
std::u16string wide_value(SQLHSTMT h) {
  SQLWCHAR buf[64] = {};
  SQLLEN ind = 0;
  if (!SQL_SUCCEEDED(SQLFetch(h)) || !SQL_SUCCEEDED(SQLGetData(h, 1, SQL_C_WCHAR, buf, sizeof buf, &ind)))
    return u"<failed>";
  return std::u16string(reinterpret_cast<const char16_t *>(buf), size_t(ind) / sizeof(SQLWCHAR));
}

std::vector<SQLWCHAR> units(std::u16string_view s) {
  std::vector<SQLWCHAR> w(s.begin(), s.end());
  w.push_back(0);
  return w;
}

TEST(InvalidText, ReadByOneRuleWithAWarningThatNamesTheByte) {
  Session s;
  ASSERT_TRUE(s.open(h2_database("invalid_text"))) << s.error;
  struct Case {
    const char *name;
    bool wide_sql;
    std::string sql;          // narrow SQL text
    std::u16string sql_w;     // wide SQL text
    int param;                // 0: none, 1: narrow, 2: wide
    std::string narrow_value;
    std::u16string wide_value;
    std::u16string want;      // what the database returns
    const char *warning;      // a part of the 01000 record, null for none
  };
  const Case cases[] = {
      {"valid narrow text", false, "SELECT 'a\xC3\xA9' FROM (VALUES (1)) AS v(x)", u"", 0, "", u"", u"a\u00E9", nullptr},
      {"Latin-1 bytes in narrow SQL", false, "SELECT 'a\xFF\xFE" "b' FROM (VALUES (1)) AS v(x)", u"", 0, "", u"",
       u"a\u00FF\u00FEb", "The SQL text is not valid UTF-8 at byte 9"},
      {"a cut sequence in narrow SQL", false, "SELECT 'a\xE2\x82' FROM (VALUES (1)) AS v(x)", u"", 0, "", u"",
       u"a\u00E2\u0082", "The SQL text is not valid UTF-8 at byte 9"},
      {"an unpaired surrogate in wide SQL", true, "", u"SELECT 'a\xD800" "b' FROM (VALUES (1)) AS v(x)", 0, "",
       u"", u"a\uFFFDb", "The SQL text holds an unpaired UTF-16 surrogate at byte 18"},
      {"a pair in wide SQL", true, "", u"SELECT 'a\U0001F600' FROM (VALUES (1)) AS v(x)", 0, "", u"",
       u"a\U0001F600", nullptr},
      {"Latin-1 bytes in a narrow parameter", false, "SELECT CAST(? AS VARCHAR(20)) FROM (VALUES (1)) AS v(x)",
       u"", 1, "x\xE9y", u"", u"x\u00E9y", "Parameter 1 is not valid UTF-8 at byte 1"},
      {"an unpaired surrogate in a wide parameter", false,
       "SELECT CAST(? AS VARCHAR(20)) FROM (VALUES (1)) AS v(x)", u"", 2, "", u"xy\xDC00", u"xy\uFFFD",
       "Parameter 1 holds an unpaired UTF-16 surrogate at byte 4"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    for (bool prepared : {false, true}) {
      SCOPED_TRACE(prepared ? "prepared" : "direct");
      SQLHSTMT h = s.statement();
      std::string value = c.narrow_value;
      std::vector<SQLWCHAR> wvalue = units(c.wide_value);
      SQLLEN ind = c.param == 1 ? SQLLEN(value.size()) : SQLLEN((wvalue.size() - 1) * sizeof(SQLWCHAR));
      if (c.param == 1)
        ASSERT_EQ(SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, value.data(), 0, &ind),
                  SQL_SUCCESS);
      if (c.param == 2)
        ASSERT_EQ(SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 20, 0, wvalue.data(), 0, &ind),
                  SQL_SUCCESS);
      std::vector<SQLWCHAR> wsql = units(c.sql_w);
      SQLRETURN rc;
      if (prepared) {
        rc = c.wide_sql ? SQLPrepareW(h, wsql.data(), SQL_NTS) : SQLPrepare(h, sql_text(c.sql), SQL_NTS);
        // A warning of the text comes with the prepare, one of a
        // parameter with the execution.
        const bool text_warning = c.warning && c.param == 0;
        EXPECT_EQ(rc, text_warning ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS) << stmt_diag(h);
        if (text_warning) EXPECT_NE(stmt_diag(h).find(c.warning), std::string::npos) << stmt_diag(h);
        rc = SQLExecute(h);
        if (c.warning && c.param == 0) {
          EXPECT_EQ(rc, SQL_SUCCESS) << stmt_diag(h);
          EXPECT_EQ(wide_value(h), c.want);
          SQLFreeHandle(SQL_HANDLE_STMT, h);
          continue;
        }
      } else {
        rc = c.wide_sql ? SQLExecDirectW(h, wsql.data(), SQL_NTS) : SQLExecDirect(h, sql_text(c.sql), SQL_NTS);
      }
      EXPECT_EQ(rc, c.warning ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS) << stmt_diag(h);
      if (c.warning) {
        EXPECT_EQ(first_state(SQL_HANDLE_STMT, h), "01000");
        EXPECT_NE(stmt_diag(h).find(c.warning), std::string::npos) << stmt_diag(h);
      }
      EXPECT_EQ(wide_value(h), c.want);
      SQLFreeHandle(SQL_HANDLE_STMT, h);
    }
  }
}

}  // namespace
