// JDBC type codes to ODBC SQL types.
#include "convert/type_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace {

// One row of the expectation table: a JDBC type code and what the mapping must return for it. The
// two ODBC columns differ only in the date and time rows, because ODBC 3 renumbered those types.
// The interval code has a single column since its lookup takes no version, and it is 0 for a type
// that is not a date or time.
struct TypeCase {
  const char *name;
  int jdbc;
  SQLSMALLINT odbc3;  // with an ODBC 3 environment
  SQLSMALLINT odbc2;  // with an ODBC 2 environment
  SQLSMALLINT code;   // datetime interval code
};

// The numbers are written out as literals, so the expectations do not depend on constants from the
// code under test. A shared number does not always mean a shared type: JDBC -8 is ROWID while
// ODBC's -8 is SQL_WCHAR, so that row expects SQL_VARCHAR and would catch a plain pass-through.
// The last two rows pin the fallback for unlisted codes, positive or negative, to SQL_LONGVARCHAR.
const TypeCase TYPE_CASES[] = {
    // Codes JDBC and ODBC share pass through.
    {"CHAR", 1, SQL_CHAR, SQL_CHAR, 0},
    {"NUMERIC", 2, SQL_NUMERIC, SQL_NUMERIC, 0},
    {"DECIMAL", 3, SQL_DECIMAL, SQL_DECIMAL, 0},
    {"INTEGER", 4, SQL_INTEGER, SQL_INTEGER, 0},
    {"SMALLINT", 5, SQL_SMALLINT, SQL_SMALLINT, 0},
    {"FLOAT", 6, SQL_FLOAT, SQL_FLOAT, 0},
    {"REAL", 7, SQL_REAL, SQL_REAL, 0},
    {"DOUBLE", 8, SQL_DOUBLE, SQL_DOUBLE, 0},
    {"VARCHAR", 12, SQL_VARCHAR, SQL_VARCHAR, 0},
    {"LONGVARCHAR", -1, SQL_LONGVARCHAR, SQL_LONGVARCHAR, 0},
    {"BINARY", -2, SQL_BINARY, SQL_BINARY, 0},
    {"VARBINARY", -3, SQL_VARBINARY, SQL_VARBINARY, 0},
    {"LONGVARBINARY", -4, SQL_LONGVARBINARY, SQL_LONGVARBINARY, 0},
    {"BIGINT", -5, SQL_BIGINT, SQL_BIGINT, 0},
    {"TINYINT", -6, SQL_TINYINT, SQL_TINYINT, 0},
    {"BIT", -7, SQL_BIT, SQL_BIT, 0},
    {"NVARCHAR", -9, SQL_WVARCHAR, SQL_WVARCHAR, 0},
    // Dates and times: ODBC 2 codes for an ODBC 2 application.
    {"DATE", 91, SQL_TYPE_DATE, SQL_DATE, SQL_CODE_DATE},
    {"TIME", 92, SQL_TYPE_TIME, SQL_TIME, SQL_CODE_TIME},
    {"TIMESTAMP", 93, SQL_TYPE_TIMESTAMP, SQL_TIMESTAMP, SQL_CODE_TIMESTAMP},
    {"TIME_WITH_TIMEZONE", 2013, SQL_TYPE_TIME, SQL_TIME, SQL_CODE_TIME},
    {"TIMESTAMP_WITH_TIMEZONE", 2014, SQL_TYPE_TIMESTAMP, SQL_TIMESTAMP, SQL_CODE_TIMESTAMP},
    // Large objects and Java objects.
    {"OTHER", 1111, SQL_LONGVARCHAR, SQL_LONGVARCHAR, 0},
    {"CLOB", 2005, SQL_LONGVARCHAR, SQL_LONGVARCHAR, 0},
    {"BLOB", 2004, SQL_LONGVARBINARY, SQL_LONGVARBINARY, 0},
    {"JAVA_OBJECT", 2000, SQL_VARCHAR, SQL_VARCHAR, 0},
    // JDBC codes ODBC lacks become the ODBC type that reads them.
    {"BOOLEAN", 16, SQL_BIT, SQL_BIT, 0},
    {"NCHAR", -15, SQL_WCHAR, SQL_WCHAR, 0},
    {"LONGNVARCHAR", -16, SQL_WLONGVARCHAR, SQL_WLONGVARCHAR, 0},
    {"NCLOB", 2011, SQL_WLONGVARCHAR, SQL_WLONGVARCHAR, 0},
    {"ROWID", -8, SQL_VARCHAR, SQL_VARCHAR, 0},
    {"SQLXML", 2009, SQL_LONGVARCHAR, SQL_LONGVARCHAR, 0},
    {"ARRAY", 2003, SQL_LONGVARCHAR, SQL_LONGVARCHAR, 0},
    {"STRUCT", 2002, SQL_LONGVARCHAR, SQL_LONGVARCHAR, 0},
    {"REF", 2006, SQL_LONGVARCHAR, SQL_LONGVARCHAR, 0},
    {"DATALINK", 70, SQL_LONGVARCHAR, SQL_LONGVARCHAR, 0},
    {"DISTINCT", 2001, SQL_LONGVARCHAR, SQL_LONGVARCHAR, 0},
    {"REF_CURSOR", 2012, SQL_LONGVARCHAR, SQL_LONGVARCHAR, 0},
    {"NULL", 0, SQL_LONGVARCHAR, SQL_LONGVARCHAR, 0},
    {"unknown positive", 4242, SQL_LONGVARCHAR, SQL_LONGVARCHAR, 0},
    {"unknown negative", -155, SQL_LONGVARCHAR, SQL_LONGVARCHAR, 0},
};

TEST(TypeMap, JdbcCodesBecomeOdbcTypes) {
  for (const TypeCase &c : TYPE_CASES) {
    EXPECT_EQ(odbc_type_for_jdbc(c.jdbc, SQL_OV_ODBC3), c.odbc3) << c.name;
    // Version 0 stands for an environment whose version was never set, and it must give the ODBC 3
    // answer. JDBC 91 gives SQL_TYPE_DATE here and SQL_DATE only under SQL_OV_ODBC2.
    EXPECT_EQ(odbc_type_for_jdbc(c.jdbc, 0), c.odbc3) << c.name << " (version not set)";
    EXPECT_EQ(odbc_type_for_jdbc(c.jdbc, SQL_OV_ODBC2), c.odbc2) << c.name << " (ODBC 2)";
    EXPECT_EQ(datetime_code_for_jdbc(c.jdbc), c.code) << c.name;
  }
}

// Every code a JDBC driver may report maps to a type ODBC 3.51 defines, so
// a client that dispatches on the type always finds it.
TEST(TypeMap, EveryResultIsAnOdbcType) {
  // SQL_DATE, SQL_TIME and SQL_TIMESTAMP are left out on purpose of the sweep below: it asks as an
  // ODBC 3 application, which must not receive the ODBC 2 codes 9, 10 and 11.
  const SQLSMALLINT defined[] = {SQL_CHAR, SQL_VARCHAR, SQL_LONGVARCHAR, SQL_WCHAR, SQL_WVARCHAR,
                                 SQL_WLONGVARCHAR, SQL_DECIMAL, SQL_NUMERIC, SQL_SMALLINT, SQL_INTEGER,
                                 SQL_REAL, SQL_FLOAT, SQL_DOUBLE, SQL_BIT, SQL_TINYINT, SQL_BIGINT,
                                 SQL_BINARY, SQL_VARBINARY, SQL_LONGVARBINARY, SQL_TYPE_DATE,
                                 SQL_TYPE_TIME, SQL_TYPE_TIMESTAMP, SQL_GUID};
  // Sweeps the gaps between known codes as well, so a number passed through by mistake fails
  // unless it happens to be a defined ODBC type. That overlap is why the exact results are checked
  // in the table test.
  for (int jdbc = -3000; jdbc <= 3000; jdbc++) {
    SQLSMALLINT t = odbc_type_for_jdbc(jdbc, SQL_OV_ODBC3);
    EXPECT_NE(std::find(std::begin(defined), std::end(defined), t), std::end(defined))
        << "JDBC " << jdbc << " gave " << t;
  }
}

}  // namespace
