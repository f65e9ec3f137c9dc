// What the driver knows about each SQL type and each C type, in one table
// per kind: every path that classifies a type (parameters, the value
// caches, the row reader's getters, catalog corrections, bound buffers)
// reads it here. Lookups are constant time (sql_traits is inline: the row
// path asks it for every value it caches).
#pragma once

#include <array>

#include "base/common.h"
#include "base/desc_record.h"
#include "java/row_reader.h"

// The kind of value a SQL type holds.
enum type_family : unsigned char {
  TF_UNKNOWN,    // no type given (SQL_UNKNOWN_TYPE)
  TF_CHAR,       // CHAR, VARCHAR, LONGVARCHAR
  TF_WCHAR,      // WCHAR, WVARCHAR, WLONGVARCHAR
  TF_BINARY,     // BINARY, VARBINARY, LONGVARBINARY
  TF_BIT,        // BIT (and JDBC's BOOLEAN)
  TF_TINYINT,
  TF_SMALLINT,
  TF_INTEGER,
  TF_BIGINT,
  TF_DECIMAL,    // DECIMAL, NUMERIC
  TF_REAL,
  TF_DOUBLE,     // FLOAT, DOUBLE
  TF_DATE,
  TF_TIME,
  TF_TIMESTAMP,
  TF_OTHER,      // GUID, JDBC codes ODBC has no name for
};

// How a column's value is held in its IRD value cache.
enum value_group : int { VG_TEXT, VG_INT, VG_SHORT, VG_DOUBLE, VG_REAL, VG_DATE, VG_TIME, VG_TIMESTAMP, VG_BINARY };

struct sql_type_traits {
  SQLSMALLINT sql_type;
  type_family family;
  SQLSMALLINT default_c_type;  // what SQL_C_DEFAULT stands for (BIGINT: see resolve_c_type)
  row_kind getter;             // the row reader's getter for a column of this type
  value_group cache;           // the value cache's form
  SQLSMALLINT jdbc_type;       // the java.sql.Types code a parameter of this type is set NULL with
};

// The traits of SQL type `sql_type` (a concise type, ODBC 2 or 3 codes, or
// one of the JDBC codes that reach the driver as SQL types). A code the
// table does not know reads as TF_OTHER, text, default C type itself.
// (Inline: the row path asks it for every column of every row.)
namespace sql_traits_table {
inline constexpr int LOW = -32, HIGH = 127;       // codes indexed directly
extern const sql_type_traits *const TYPES;        // the table
extern const std::array<signed char, HIGH - LOW + 1> INDEX;  // code - LOW -> entry, -1 none
}  // namespace sql_traits_table
sql_type_traits sql_traits_searched(SQLSMALLINT sql_type);  // every other code
inline sql_type_traits sql_traits(SQLSMALLINT sql_type) {
  using namespace sql_traits_table;
  if (sql_type >= LOW && sql_type <= HIGH) {
    const int i = INDEX[static_cast<size_t>(sql_type - LOW)];
    if (i >= 0) return TYPES[i];
  }
  return sql_traits_searched(sql_type);
}

// The C type `c_type` stands for on a column or parameter of `sql_type`:
// itself, unless it is SQL_C_DEFAULT. `bigint_as_char`: the BIGINT2CHAR
// option, under which BIGINT defaults to SQL_C_CHAR.
SQLSMALLINT resolve_c_type(SQLSMALLINT c_type, SQLSMALLINT sql_type, bool bigint_as_char);

// The size of a value of C type `c_type`: 0 for the variable-length types
// (text and binary), whose length the application gives.
SQLLEN c_type_size(SQLSMALLINT c_type);

// The size of one element of a column-wise array of C type `c_type` bound
// to a column of `sql_type`: the C type's own size for fixed types
// (SQL_C_DEFAULT resolved first), else `buffer_length`.
SQLLEN bound_element_size(SQLSMALLINT c_type, SQLSMALLINT sql_type, SQLLEN buffer_length, bool bigint_as_char);

// What ODBC's "Column Size, Decimal Digits, Transfer Octet Length, and
// Display Size" rules give a column or parameter, and the descriptor
// fields that carry them.
struct odbc_sizes {
  SQLULEN column_size;         // SQLDescribeCol's ColumnSize, SQL_DESC_LENGTH, SQLColumns' COLUMN_SIZE
  SQLSMALLINT decimal_digits;  // SQLDescribeCol's DecimalDigits, SQLColumns' DECIMAL_DIGITS
  SQLLEN octet_length;         // SQL_DESC_OCTET_LENGTH, SQLColumns' BUFFER_LENGTH
  SQLLEN display_size;         // SQL_DESC_DISPLAY_SIZE
  SQLSMALLINT precision;       // SQL_DESC_PRECISION
  SQLSMALLINT scale;           // SQL_DESC_SCALE
};

// The sizes of a column of `sql_type` from what JDBC reports: `precision`
// (characters of a text, bytes of a binary, digits of a decimal), `scale`
// (digits after the point; for times and timestamps, of the seconds; -1
// when unknown) and `display` (the display size: a text's length in
// characters when given, else the precision's). Texts count up to 4 bytes a character (UTF-8; UTF-16 with
// surrogates); fixed types have their own sizes whatever JDBC says.
odbc_sizes sizes_of(SQLSMALLINT sql_type, long long precision, int scale, long long display, bool is_unsigned);

// SQLDescribeCol's and SQLDescribeParam's ColumnSize and DecimalDigits of a
// described record (see sizes_of).
SQLULEN column_size_of(const desc_record &r);
SQLSMALLINT decimal_digits_of(const desc_record &r);
