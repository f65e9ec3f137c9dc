// GUIDs both ways: an SQLGUID bound as SQL_C_GUID (what pyodbc binds for a
// uuid.UUID) reaches PostgreSQL's uuid, H2's UUID and a text column, and a
// column reads back into SQL_C_GUID from the database's text or 16 bytes.
#include "odbc/support/session.h"

#include <cstring>
#include <iostream>
#include <string>

using namespace stvn_test;

namespace {

class GuidEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { write_ini_files({}); }
};
const auto *g_env = ::testing::AddGlobalTestEnvironment(new GuidEnvironment);

const SQLGUID kGuid = {0xa0eebc99, 0x9c0b, 0x4ef8, {0xbb, 0x6d, 0x6b, 0xb9, 0xbd, 0x38, 0x0a, 0x11}};
const char *kText = "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11";

void insert_guid(Session &s, const std::string &sql, SQLSMALLINT sql_type, bool at_exec) {
  SQLHSTMT h = s.statement();
  SQLGUID g = kGuid;
  SQLLEN ind = at_exec ? SQL_DATA_AT_EXEC : sizeof g;
  ASSERT_TRUE(SQL_SUCCEEDED(SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_GUID, sql_type, 36, 0,
                                             at_exec ? reinterpret_cast<SQLPOINTER>(1) : &g, 0, &ind)))
      << stmt_diag(h);
  SQLRETURN rc = SQLExecDirect(h, sql_text(sql), SQL_NTS);
  if (at_exec) {
    ASSERT_EQ(rc, SQL_NEED_DATA) << stmt_diag(h);
    SQLPOINTER token = nullptr;
    ASSERT_EQ(SQLParamData(h, &token), SQL_NEED_DATA) << stmt_diag(h);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLPutData(h, &g, sizeof g))) << stmt_diag(h);
    rc = SQLParamData(h, &token);
  }
  ASSERT_TRUE(SQL_SUCCEEDED(rc)) << sql << ": " << stmt_diag(h);
}

TEST(Guid, BothWaysOnPostgreSqlAndH2) {
  for (DbTarget t : {h2_database("guid_test"), pg_database()}) {
    SCOPED_TRACE(t.name);
    if (!t.available) {
      std::cout << "[ SKIPPED  ] " << t.name << ": " << t.skip_reason << "\n";
      continue;
    }
    Session s;
    ASSERT_TRUE(s.open(t)) << s.error;
    s.run(t.create_table + "guid_t (id INT, u UUID, s VARCHAR(40))");
    for (bool at_exec : {false, true}) {
      s.run("DELETE FROM guid_t");
      insert_guid(s, "INSERT INTO guid_t (id, u) VALUES (1, ?)", SQL_GUID, at_exec);
      insert_guid(s, "INSERT INTO guid_t (id, s) VALUES (2, ?)", SQL_GUID, at_exec);
      insert_guid(s, "INSERT INTO guid_t (id, s) VALUES (3, ?)", SQL_VARCHAR, at_exec);
      SQLHSTMT h = s.statement();
      ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(
          h, sql_text("SELECT u, s FROM guid_t ORDER BY id"), SQL_NTS)))
          << stmt_diag(h);
      for (int row = 1; row <= 3; ++row) {
        SCOPED_TRACE(row);
        ASSERT_EQ(SQLFetch(h), SQL_SUCCESS) << stmt_diag(h);
        const SQLUSMALLINT col = row == 1 ? 1 : 2;
        SQLGUID got{};
        SQLLEN ind = 0;
        ASSERT_EQ(SQLGetData(h, col, SQL_C_GUID, &got, sizeof got, &ind), SQL_SUCCESS) << stmt_diag(h);
        EXPECT_EQ(ind, static_cast<SQLLEN>(sizeof got));
        EXPECT_EQ(memcmp(&got, &kGuid, sizeof got), 0);
      }
      SQLFreeHandle(SQL_HANDLE_STMT, h);
      // The text a GUID parameter leaves in a text column.
      h = s.statement();
      ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(h, sql_text("SELECT s FROM guid_t WHERE id = 2"), SQL_NTS)));
      ASSERT_EQ(SQLFetch(h), SQL_SUCCESS);
      char text[64] = "";
      SQLLEN ind = 0;
      ASSERT_TRUE(SQL_SUCCEEDED(SQLGetData(h, 1, SQL_C_CHAR, text, sizeof text, &ind))) << stmt_diag(h);
      EXPECT_STREQ(text, kText);
      SQLFreeHandle(SQL_HANDLE_STMT, h);
    }
    // Text that is no GUID does not read as one.
    SQLHSTMT h = s.statement();
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(h, sql_text("SELECT 'not a guid'"), SQL_NTS))) << stmt_diag(h);
    ASSERT_EQ(SQLFetch(h), SQL_SUCCESS);
    SQLGUID got{};
    SQLLEN ind = 0;
    EXPECT_EQ(SQLGetData(h, 1, SQL_C_GUID, &got, sizeof got, &ind), SQL_ERROR);
    EXPECT_EQ(first_state(SQL_HANDLE_STMT, h), "22018");
    // A GUID for an integer parameter is refused, not sent.
    SQLHSTMT i = s.statement();
    SQLGUID g = kGuid;
    SQLLEN len = sizeof g;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLBindParameter(i, 1, SQL_PARAM_INPUT, SQL_C_GUID, SQL_INTEGER, 0, 0, &g, 0, &len)));
    EXPECT_EQ(SQLExecDirect(i, sql_text("INSERT INTO guid_t (id) VALUES (?)"), SQL_NTS), SQL_ERROR);
    EXPECT_EQ(first_state(SQL_HANDLE_STMT, i), "07006");
  }
}

}  // namespace
