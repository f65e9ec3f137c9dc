#include "convert/type_map.h"

namespace {

// The SQL type codes ODBC 3.51 defines for columns and parameters (concise
// types; the interval codes are not produced by JDBC).
bool odbc_defines(int code) {
  switch (code) {
    case SQL_CHAR: case SQL_VARCHAR: case SQL_LONGVARCHAR:
    case SQL_WCHAR: case SQL_WVARCHAR: case SQL_WLONGVARCHAR:
    case SQL_DECIMAL: case SQL_NUMERIC: case SQL_SMALLINT: case SQL_INTEGER:
    case SQL_REAL: case SQL_FLOAT: case SQL_DOUBLE: case SQL_BIT:
    case SQL_TINYINT: case SQL_BIGINT: case SQL_BINARY: case SQL_VARBINARY:
    case SQL_LONGVARBINARY: case SQL_TYPE_DATE: case SQL_TYPE_TIME:
    case SQL_TYPE_TIMESTAMP: case SQL_GUID:
      return true;
    default:
      return false;
  }
}

}  // namespace

SQLSMALLINT odbc_type_for_jdbc(int jdbc, int odbc_version) {
  const bool odbc2 = odbc_version == SQL_OV_ODBC2;
  switch (jdbc) {
    case JDBC_OTHER: case JDBC_CLOB: return SQL_LONGVARCHAR;
    case JDBC_BLOB: return SQL_LONGVARBINARY;
    case JDBC_JAVA_OBJECT: return SQL_VARCHAR;
    case JDBC_BOOLEAN: return SQL_BIT;
    case JDBC_NCHAR: return SQL_WCHAR;
    case JDBC_LONGNVARCHAR: case JDBC_NCLOB: return SQL_WLONGVARCHAR;
    case JDBC_ROWID: return SQL_VARCHAR;
    case SQL_TYPE_DATE: case SQL_DATE: return odbc2 ? SQL_DATE : SQL_TYPE_DATE;
    case SQL_TYPE_TIME: case SQL_TIME: case JDBC_TIME_WITH_TIMEZONE:
      return odbc2 ? SQL_TIME : SQL_TYPE_TIME;
    case SQL_TYPE_TIMESTAMP: case SQL_TIMESTAMP: case JDBC_TIMESTAMP_WITH_TIMEZONE:
      return odbc2 ? SQL_TIMESTAMP : SQL_TYPE_TIMESTAMP;
    default: break;
  }
  // SQLXML, ARRAY, STRUCT, REF, DATALINK, DISTINCT, REF_CURSOR and codes
  // ODBC has no name for are read as text.
  return odbc_defines(jdbc) ? static_cast<SQLSMALLINT>(jdbc) : SQL_LONGVARCHAR;
}

SQLSMALLINT odbc_type_for_jdbc_named(int jdbc, const char *type_name, int odbc_version) {
  if (jdbc == JDBC_OTHER && type_name) {
    const char *want = "uuid";
    const char *p = type_name;
    for (; *p && *want; ++p, ++want)
      if ((*p >= 'A' && *p <= 'Z' ? *p + 32 : *p) != *want) break;
    if (!*p && !*want) return SQL_GUID;
  }
  return odbc_type_for_jdbc(jdbc, odbc_version);
}

SQLSMALLINT datetime_code_for_jdbc(int jdbc) {
  switch (jdbc) {
    case SQL_TYPE_DATE: case SQL_DATE: return SQL_CODE_DATE;
    case SQL_TYPE_TIME: case SQL_TIME: case JDBC_TIME_WITH_TIMEZONE: return SQL_CODE_TIME;
    case SQL_TYPE_TIMESTAMP: case SQL_TIMESTAMP: case JDBC_TIMESTAMP_WITH_TIMEZONE:
      return SQL_CODE_TIMESTAMP;
    default: return 0;
  }
}
