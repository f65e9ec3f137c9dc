// GUIDs both ways: an SQLGUID bound as SQL_C_GUID (what pyodbc binds for a
// uuid.UUID) reaches PostgreSQL's uuid, H2's UUID and a text column, and a
// column reads back into SQL_C_GUID from the database's text or 16 bytes.
#include "odbc/support/session.h"

#include <cstring>
#include <iostream>
#include <string>

using namespace stvn_test;

namespace {

// Sends one fixed GUID through the driver and compares what comes back with kGuid and kText.
// insert_guid binds and runs a single-parameter insert, with the value in a buffer or supplied
// during execution. The first test reads those rows back on H2 and PostgreSQL and then tries two
// conversions that must fail. The second stays on PostgreSQL and follows a uuid column through
// result description, catalog, type list and parameter. The environment writes the ini files
// before the tests run, and each test opens its own Session and leaves out a database that is not
// available.
class GuidEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { write_ini_files({}); }
};
// Registration has to happen before the tests start, so it hangs on a static initialiser.
// GoogleTest owns and deletes the object; the pointer just gives the call a place to run.
const auto *g_env = ::testing::AddGlobalTestEnvironment(new GuidEnvironment);

// The first three fields are integers in host byte order, so on a little-endian machine the struct
// starts 99 bc ee a0 where the text starts a0eebc99. A conversion that copied the 16 bytes in text
// order would fail the memcmp checks below.
const SQLGUID kGuid = {0xa0eebc99, 0x9c0b, 0x4ef8, {0xbb, 0x6d, 0x6b, 0xb9, 0xbd, 0x38, 0x0a, 0x11}};
// Must spell kGuid in lower case with hyphens, because the text checks compare it exactly.
const char *kText = "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11";

// Inserts kGuid through parameter 1 of `sql`, described to the driver as sql_type. A failed ASSERT
// returns from this helper alone; the caller carries on with its next step.
void insert_guid(Session &s, const std::string &sql, SQLSMALLINT sql_type, bool at_exec) {
  SQLHSTMT h = s.statement();
  SQLGUID g = kGuid;
  // The driver reads this variable at execution, not at the bind, so it has to live until
  // SQLExecDirect. SQL_DATA_AT_EXEC in it announces that the value comes later.
  SQLLEN ind = at_exec ? SQL_DATA_AT_EXEC : sizeof g;
  // With at_exec the address is no buffer but an arbitrary token, 1, which SQLParamData can hand
  // back to name the parameter. The size 36 is the length of a GUID as text.
  ASSERT_TRUE(SQL_SUCCEEDED(SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_GUID, sql_type, 36, 0,
                                             at_exec ? reinterpret_cast<SQLPOINTER>(1) : &g, 0, &ind)))
      << stmt_diag(h);
  SQLRETURN rc = SQLExecDirect(h, sql_text(sql), SQL_NTS);
  if (at_exec) {
    // The order is fixed: execution stops for data, the first SQLParamData selects the parameter,
    // SQLPutData delivers the 16 bytes, and the second SQLParamData finds nothing left to ask for
    // and runs the insert. Its return code is therefore the statement's result.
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
    // Prints and continues instead of using GTEST_SKIP, which would end the test before the other
    // database had its turn.
    if (!t.available) {
      std::cout << "[ SKIPPED  ] " << t.name << ": " << t.skip_reason << "\n";
      continue;
    }
    Session s;
    ASSERT_TRUE(s.open(t)) << s.error;
    s.run(t.create_table + "guid_t (id INT, u UUID, s VARCHAR(40))");
    for (bool at_exec : {false, true}) {
      // Both passes use the same ids, so the rows of the bound pass must go before the
      // data-at-execution pass inserts its own.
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
        // Row 1 holds its GUID in u, rows 2 and 3 hold theirs in s, and the other column is NULL.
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
    // The bind itself is accepted; the refusal is expected when the statement runs and the GUID
    // would have to become an integer.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLBindParameter(i, 1, SQL_PARAM_INPUT, SQL_C_GUID, SQL_INTEGER, 0, 0, &g, 0, &len)));
    EXPECT_EQ(SQLExecDirect(i, sql_text("INSERT INTO guid_t (id) VALUES (?)"), SQL_NTS), SQL_ERROR);
    EXPECT_EQ(first_state(SQL_HANDLE_STMT, i), "07006");
  }
}

// PostgreSQL's uuid (pgjdbc's OTHER named "uuid") is described as ODBC's
// GUID, as the server's native ODBC driver describes it: in a result, in
// SQLColumns, in SQLGetTypeInfo and as a parameter; a NULL bound with the
// described type reaches the column, and the value reads as text, wide
// text, an SQLGUID and by default as an SQLGUID.
TEST(Guid, PostgreSqlUuidIsDescribedAsGuid) {
  DbTarget t = pg_database();
  if (!t.available) GTEST_SKIP() << t.skip_reason;
  Session s;
  ASSERT_TRUE(s.open(t)) << s.error;
  // Removes a table left by a run that stopped before the DROP at the end.
  s.run("DROP TABLE IF EXISTS uuid_desc_t");
  s.run("CREATE TABLE uuid_desc_t (id INT, u UUID)");
  s.run(std::string("INSERT INTO uuid_desc_t VALUES (1, '") + kText + "')");

  SQLHSTMT h = s.statement();
  ASSERT_EQ(SQLExecDirect(h, sql_text("SELECT u FROM uuid_desc_t"), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
  // The start values differ from the expected ones (digits -1 against 0, size 0 against 36), so an
  // output the driver leaves untouched fails the checks.
  SQLSMALLINT type = 0, digits = -1, nullable = -1;
  SQLULEN size = 0;
  char name[16];
  ASSERT_EQ(SQLDescribeCol(h, 1, reinterpret_cast<SQLCHAR *>(name), sizeof name, nullptr, &type, &size, &digits,
                           &nullable),
            SQL_SUCCESS)
      << stmt_diag(h);
  EXPECT_EQ(type, SQL_GUID);
  // 36 counts 32 hexadecimal digits and 4 hyphens; the octet length below is the 16 bytes of the
  // binary value.
  EXPECT_EQ(size, 36u);
  EXPECT_EQ(digits, 0);
  SQLLEN octets = 0, display = 0;
  EXPECT_EQ(SQLColAttribute(h, 1, SQL_DESC_OCTET_LENGTH, nullptr, 0, nullptr, &octets), SQL_SUCCESS);
  EXPECT_EQ(SQLColAttribute(h, 1, SQL_DESC_DISPLAY_SIZE, nullptr, 0, nullptr, &display), SQL_SUCCESS);
  EXPECT_EQ(octets, 16);
  EXPECT_EQ(display, 36);
  ASSERT_EQ(SQLFetch(h), SQL_SUCCESS) << stmt_diag(h);
  char text[64] = "";
  SQLLEN ind = 0;
  ASSERT_EQ(SQLGetData(h, 1, SQL_C_CHAR, text, sizeof text, &ind), SQL_SUCCESS) << stmt_diag(h);
  EXPECT_STREQ(text, kText);
  SQLWCHAR wide[64] = {};
  // The column was read to its end as SQL_C_CHAR, so a second read gives SQL_NO_DATA even for
  // another C type. That is why the next query selects u three times, one column for each kind of
  // read.
  ASSERT_EQ(SQLGetData(h, 1, SQL_C_WCHAR, wide, sizeof wide, &ind), SQL_NO_DATA) << stmt_diag(h);
  SQLFreeHandle(SQL_HANDLE_STMT, h);
  h = s.statement();
  ASSERT_EQ(SQLExecDirect(h, sql_text("SELECT u, u, u FROM uuid_desc_t"), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
  ASSERT_EQ(SQLFetch(h), SQL_SUCCESS) << stmt_diag(h);
  ASSERT_EQ(SQLGetData(h, 1, SQL_C_WCHAR, wide, sizeof wide, &ind), SQL_SUCCESS) << stmt_diag(h);
  // The indicator counts bytes without the terminator: 36 characters of 2 bytes make 72.
  EXPECT_EQ(ind, 72);
  std::string narrowed;
  for (int i = 0; wide[i]; ++i) narrowed += static_cast<char>(wide[i]);
  EXPECT_EQ(narrowed, kText);
  for (SQLSMALLINT c_type : {SQL_C_GUID, SQL_C_DEFAULT}) {
    SCOPED_TRACE(c_type);
    SQLGUID got{};
    // SQL_C_DEFAULT takes the C type from the column's SQL type, so a column described as SQL_GUID
    // must fill an SQLGUID here.
    ASSERT_EQ(SQLGetData(h, c_type == SQL_C_GUID ? 2 : 3, c_type, &got, sizeof got, &ind), SQL_SUCCESS)
        << stmt_diag(h);
    EXPECT_EQ(ind, static_cast<SQLLEN>(sizeof got));
    EXPECT_EQ(memcmp(&got, &kGuid, sizeof got), 0);
  }
  SQLFreeHandle(SQL_HANDLE_STMT, h);

  // SQLColumns: DATA_TYPE, COLUMN_SIZE, BUFFER_LENGTH, SQL_DATA_TYPE.
  h = s.statement();
  ASSERT_EQ(SQLColumns(h, nullptr, 0, nullptr, 0, sql_text("uuid_desc_t"), SQL_NTS, sql_text("u"), SQL_NTS),
            SQL_SUCCESS)
      << stmt_diag(h);
  ASSERT_EQ(SQLFetch(h), SQL_SUCCESS) << stmt_diag(h);
  SQLSMALLINT data_type = 0, sql_data_type = 0;
  SQLINTEGER column_size = 0, buffer_length = 0;
  SQLLEN digits_ind = 0;
  SQLSMALLINT decimal_digits = 0;
  EXPECT_EQ(SQLGetData(h, 5, SQL_C_SSHORT, &data_type, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(SQLGetData(h, 7, SQL_C_SLONG, &column_size, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(SQLGetData(h, 8, SQL_C_SLONG, &buffer_length, 0, nullptr), SQL_SUCCESS);
  // DECIMAL_DIGITS is NULL for a GUID, and reading a NULL without an indicator is an error, so
  // this call passes one.
  EXPECT_EQ(SQLGetData(h, 9, SQL_C_SSHORT, &decimal_digits, 0, &digits_ind), SQL_SUCCESS);
  EXPECT_EQ(SQLGetData(h, 14, SQL_C_SSHORT, &sql_data_type, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(data_type, SQL_GUID);
  EXPECT_EQ(column_size, 36);
  EXPECT_EQ(buffer_length, 16);
  EXPECT_EQ(digits_ind, SQL_NULL_DATA);
  EXPECT_EQ(sql_data_type, SQL_GUID);
  SQLFreeHandle(SQL_HANDLE_STMT, h);

  // SQLGetTypeInfo offers uuid for SQL_GUID.
  h = s.statement();
  ASSERT_EQ(SQLGetTypeInfo(h, SQL_GUID), SQL_SUCCESS) << stmt_diag(h);
  ASSERT_EQ(SQLFetch(h), SQL_SUCCESS) << stmt_diag(h);
  char type_name[32] = "";
  EXPECT_EQ(SQLGetData(h, 1, SQL_C_CHAR, type_name, sizeof type_name, nullptr), SQL_SUCCESS);
  EXPECT_EQ(SQLGetData(h, 2, SQL_C_SSHORT, &data_type, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(SQLGetData(h, 3, SQL_C_SLONG, &column_size, 0, nullptr), SQL_SUCCESS);
  EXPECT_STREQ(type_name, "uuid");
  EXPECT_EQ(data_type, SQL_GUID);
  EXPECT_EQ(column_size, 36);
  SQLFreeHandle(SQL_HANDLE_STMT, h);

  // A parameter: described as a GUID; a NULL bound with that type (what
  // pyodbc does for None) and a text reach the column.
  h = s.statement();
  ASSERT_EQ(SQLPrepare(h, sql_text("INSERT INTO uuid_desc_t VALUES (?, ?)"), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
  ASSERT_EQ(SQLDescribeParam(h, 2, &type, &size, &digits, &nullable), SQL_SUCCESS) << stmt_diag(h);
  EXPECT_EQ(type, SQL_GUID);
  EXPECT_EQ(size, 36u);
  SQLINTEGER id = 2;
  char value[40] = "";
  SQLLEN value_ind = SQL_NULL_DATA;
  ASSERT_EQ(SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &id, 0, nullptr), SQL_SUCCESS);
  // Type and size come straight from SQLDescribeParam, as in an application that trusts the
  // description. The bound addresses are read at each execution, so changing id, value and
  // value_ind is enough for the second SQLExecute.
  ASSERT_EQ(SQLBindParameter(h, 2, SQL_PARAM_INPUT, SQL_C_CHAR, type, size, 0, value, sizeof value, &value_ind),
            SQL_SUCCESS);
  EXPECT_EQ(SQLExecute(h), SQL_SUCCESS) << stmt_diag(h);
  id = 3;
  snprintf(value, sizeof value, "%s", kText);
  value_ind = SQL_NTS;
  EXPECT_EQ(SQLExecute(h), SQL_SUCCESS) << stmt_diag(h);
  SQLFreeHandle(SQL_HANDLE_STMT, h);
  h = s.statement();
  // The count reaches 2 only if both executions stored their row correctly; row 1 came from a
  // literal and matches neither condition.
  ASSERT_EQ(SQLExecDirect(h, sql_text("SELECT count(*) FROM uuid_desc_t WHERE (id = 2 AND u IS NULL) OR "
                                      "(id = 3 AND u = 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11')"),
                          SQL_NTS),
            SQL_SUCCESS)
      << stmt_diag(h);
  ASSERT_EQ(SQLFetch(h), SQL_SUCCESS);
  SQLINTEGER rows = 0;
  EXPECT_EQ(SQLGetData(h, 1, SQL_C_SLONG, &rows, 0, nullptr), SQL_SUCCESS);
  EXPECT_EQ(rows, 2);
  SQLFreeHandle(SQL_HANDLE_STMT, h);
  s.run("DROP TABLE uuid_desc_t");
}

}  // namespace
