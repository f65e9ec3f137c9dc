// JDBC type codes to ODBC SQL types.
#pragma once

#include "base/common.h"

// JDBC type codes that ODBC does not share.
enum jdbc_type : int {
  JDBC_BOOLEAN = 16,
  JDBC_NCHAR = -15,
  JDBC_NVARCHAR = -9,
  JDBC_LONGNVARCHAR = -16,
  JDBC_ROWID = -8,
  JDBC_OTHER = 1111,
  JDBC_JAVA_OBJECT = 2000,
  JDBC_DISTINCT = 2001,
  JDBC_STRUCT = 2002,
  JDBC_ARRAY = 2003,
  JDBC_BLOB = 2004,
  JDBC_CLOB = 2005,
  JDBC_REF = 2006,
  JDBC_DATALINK = 70,
  JDBC_NCLOB = 2011,
  JDBC_SQLXML = 2009,
  JDBC_REF_CURSOR = 2012,
  JDBC_TIME_WITH_TIMEZONE = 2013,
  JDBC_TIMESTAMP_WITH_TIMEZONE = 2014,
};

// The ODBC concise type of a column or parameter of JDBC type `jdbc`.
// `odbc_version` is the environment's SQL_ATTR_ODBC_VERSION (SQL_OV_ODBC2
// gives the ODBC 2 date and time codes). Every result is a code ODBC 3.51
// defines.
SQLSMALLINT odbc_type_for_jdbc(int jdbc, int odbc_version);

// The same for a column or parameter whose JDBC driver also gives its type
// name: PostgreSQL's uuid, which pgjdbc calls OTHER, is SQL_GUID, as the
// server's native ODBC driver describes it. `type_name` may be null.
SQLSMALLINT odbc_type_for_jdbc_named(int jdbc, const char *type_name, int odbc_version);

// The datetime interval code of JDBC type `jdbc`: 1, 2, 3 for DATE, TIME,
// TIMESTAMP and their time-zone forms; else 0.
SQLSMALLINT datetime_code_for_jdbc(int jdbc);
