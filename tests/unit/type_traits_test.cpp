// The type traits: what SQL_C_DEFAULT stands for, the size of each C type
// and of a column-wise array element, the getter and the cache form of each
// SQL type, all from the one table.
#include "convert/type_map.h"
#include "convert/type_traits.h"

#include <gtest/gtest.h>

namespace {

// Every SQL type a column or parameter can have: its SQL_C_DEFAULT, and
// the step between two elements of a column-wise array bound as
// SQL_C_DEFAULT with BufferLength 8 and with 0 (allowed for fixed types).
TEST(TypeTraits, DefaultCTypeAndElementSizeOfEverySqlType) {
  struct {
    SQLSMALLINT sql, c_default;
    SQLLEN step8, step0;
  } cases[] = {
      {SQL_CHAR, SQL_C_CHAR, 8, 0},
      {SQL_VARCHAR, SQL_C_CHAR, 8, 0},
      {SQL_LONGVARCHAR, SQL_C_CHAR, 8, 0},
      {SQL_WCHAR, SQL_C_WCHAR, 8, 0},
      {SQL_WVARCHAR, SQL_C_WCHAR, 8, 0},
      {SQL_WLONGVARCHAR, SQL_C_WCHAR, 8, 0},
      {SQL_DECIMAL, SQL_C_CHAR, 8, 0},
      {SQL_NUMERIC, SQL_C_CHAR, 8, 0},  // not SQL_C_NUMERIC's 19 bytes
      {SQL_BIT, SQL_C_BIT, 1, 1},
      {SQL_TINYINT, SQL_C_TINYINT, 1, 1},
      {SQL_SMALLINT, SQL_C_SHORT, 2, 2},
      {SQL_INTEGER, SQL_C_LONG, 4, 4},
      {SQL_BIGINT, SQL_C_SBIGINT, 8, 8},  // not the buffer length
      {SQL_REAL, SQL_C_FLOAT, 4, 4},
      {SQL_FLOAT, SQL_C_DOUBLE, 8, 8},
      {SQL_DOUBLE, SQL_C_DOUBLE, 8, 8},
      {SQL_TYPE_DATE, SQL_C_TYPE_DATE, 6, 6},
      {SQL_TYPE_TIME, SQL_C_TYPE_TIME, 6, 6},
      {SQL_TYPE_TIMESTAMP, SQL_C_TYPE_TIMESTAMP, 16, 16},
      {SQL_DATE, SQL_C_DATE, 6, 6},
      {SQL_TIME, SQL_C_TIME, 6, 6},
      {SQL_TIMESTAMP, SQL_C_TIMESTAMP, 16, 16},
      {SQL_BINARY, SQL_C_BINARY, 8, 0},
      {SQL_VARBINARY, SQL_C_BINARY, 8, 0},
      {SQL_LONGVARBINARY, SQL_C_BINARY, 8, 0},
      {SQL_GUID, SQL_C_GUID, 16, 16},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE("SQL type " + std::to_string(c.sql));
    EXPECT_EQ(resolve_c_type(SQL_C_DEFAULT, c.sql, false), c.c_default);
    EXPECT_EQ(bound_element_size(SQL_C_DEFAULT, c.sql, 8, false), c.step8);
    EXPECT_EQ(bound_element_size(SQL_C_DEFAULT, c.sql, 0, false), c.step0);
    // A C type given is kept, and steps by its own size.
    EXPECT_EQ(resolve_c_type(SQL_C_LONG, c.sql, false), SQL_C_LONG);
    EXPECT_EQ(bound_element_size(SQL_C_NUMERIC, c.sql, 8, false), 19);
  }
  // BIGINT2CHAR: a BIGINT defaults to text, stepping by the buffer length.
  EXPECT_EQ(resolve_c_type(SQL_C_DEFAULT, SQL_BIGINT, true), SQL_C_CHAR);
  EXPECT_EQ(bound_element_size(SQL_C_DEFAULT, SQL_BIGINT, 21, true), 21);
  EXPECT_EQ(resolve_c_type(SQL_C_DEFAULT, SQL_INTEGER, true), SQL_C_LONG);
}

TEST(TypeTraits, CTypeSizes) {
  struct {
    SQLSMALLINT c_type;
    SQLLEN size;
  } cases[] = {
      {SQL_C_NUMERIC, 19}, {SQL_C_LONG, 4}, {SQL_C_FLOAT, 4}, {SQL_C_ULONG, 4}, {SQL_C_SLONG, 4},
      {SQL_C_SHORT, 2}, {SQL_C_USHORT, 2}, {SQL_C_SSHORT, 2}, {SQL_C_DOUBLE, 8}, {SQL_C_UBIGINT, 8},
      {SQL_C_SBIGINT, 8}, {SQL_C_DATE, 6}, {SQL_C_TIME, 6}, {SQL_C_TYPE_DATE, 6}, {SQL_C_TYPE_TIME, 6},
      {SQL_C_TIMESTAMP, 16}, {SQL_C_TYPE_TIMESTAMP, 16}, {SQL_C_UTINYINT, 1}, {SQL_C_STINYINT, 1},
      {SQL_C_BIT, 1}, {SQL_C_TINYINT, 1}, {SQL_C_CHAR, 0}, {SQL_C_WCHAR, 0}, {SQL_C_BINARY, 0},
      {SQL_C_DEFAULT, 0}, {SQL_C_GUID, 16}, {4242, 0}, {-4242, 0},
  };
  for (const auto &c : cases) EXPECT_EQ(c_type_size(c.c_type), c.size) << c.c_type;
}

TEST(TypeTraits, GetterAndCacheOfEachSqlType) {
  struct {
    SQLSMALLINT sql;
    row_kind getter;
    value_group cache;
  } cases[] = {
      {SQL_INTEGER, RK_INT, VG_INT},
      {SQL_SMALLINT, RK_SHORT, VG_SHORT},
      {SQL_TINYINT, RK_SHORT, VG_SHORT},
      {SQL_BIT, RK_BOOL, VG_SHORT},
      {SQL_FLOAT, RK_DOUBLE, VG_DOUBLE},
      {SQL_DOUBLE, RK_DOUBLE, VG_DOUBLE},
      {SQL_REAL, RK_REAL, VG_REAL},
      {SQL_DATE, RK_DATE, VG_DATE},
      {SQL_TYPE_DATE, RK_DATE, VG_DATE},
      {SQL_TIME, RK_STRING, VG_TIME},  // the database's text: fraction and zone kept
      {SQL_TYPE_TIME, RK_STRING, VG_TIME},
      {SQL_TIMESTAMP, RK_TIMESTAMP, VG_TIMESTAMP},
      {SQL_TYPE_TIMESTAMP, RK_TIMESTAMP, VG_TIMESTAMP},
      {SQL_BINARY, RK_BYTES, VG_BINARY},
      {SQL_VARBINARY, RK_BYTES, VG_BINARY},
      {SQL_LONGVARBINARY, RK_BLOB, VG_BINARY},
      {SQL_CHAR, RK_STRING, VG_TEXT},
      {SQL_VARCHAR, RK_STRING, VG_TEXT},
      {SQL_LONGVARCHAR, RK_STRING, VG_TEXT},
      {SQL_WCHAR, RK_STRING, VG_TEXT},
      {SQL_WVARCHAR, RK_STRING, VG_TEXT},
      {SQL_WLONGVARCHAR, RK_STRING, VG_TEXT},
      {SQL_NUMERIC, RK_STRING, VG_TEXT},
      {SQL_DECIMAL, RK_STRING, VG_TEXT},
      {SQL_BIGINT, RK_STRING, VG_TEXT},
      {SQL_GUID, RK_STRING, VG_TEXT},
      {4242, RK_STRING, VG_TEXT},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(sql_traits(c.sql).getter, c.getter) << "SQL type " << c.sql;
    EXPECT_EQ(sql_traits(c.sql).cache, c.cache) << "SQL type " << c.sql;
  }
}

// The mended codes read through a getter that works for them: BOOLEAN as a
// short (getInt, else getBoolean), the rest as text.
TEST(TypeTraits, MendedCodesReadWithAWorkingGetter) {
  EXPECT_EQ(sql_traits(odbc_type_for_jdbc(16, SQL_OV_ODBC3)).getter, RK_BOOL);
  for (int jdbc : {-15, -16, 2011, -8, 2009, 2003, 2002, 2006, 70, 2001, 2012, 1111, 2005, 2000})
    EXPECT_EQ(sql_traits(odbc_type_for_jdbc(jdbc, SQL_OV_ODBC3)).getter, RK_STRING) << jdbc;
  EXPECT_EQ(sql_traits(odbc_type_for_jdbc(2014, SQL_OV_ODBC3)).getter, RK_TIMESTAMP);
  EXPECT_EQ(sql_traits(odbc_type_for_jdbc(2013, SQL_OV_ODBC3)).getter, RK_STRING);
}

}  // namespace
