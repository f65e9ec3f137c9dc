// SQLGetTypeInfo rows: DATA_TYPE as the ODBC code, the rewrite that
// CLEAN_METADATA asks for, and the filter that keeps only the rows of the
// asked-for type (JDBC's getTypeInfo has no argument and returns them all).
#include "catalog/catalog_rows.h"

#include <cctype>
#include <initializer_list>
#include <string>

namespace {

using catalog_rows::cell;

enum : int {
  C_TYPE_NAME = 1, C_DATA_TYPE, C_COLUMN_SIZE, C_PREFIX, C_SUFFIX, C_CREATE_PARAMS, C_NULLABLE,
  C_CASE_SENSITIVE, C_SEARCHABLE, C_UNSIGNED, C_FIXED_PREC_SCALE, C_AUTO_UNIQUE, C_LOCAL_TYPE_NAME,
  C_MIN_SCALE, C_MAX_SCALE, C_SQL_DATA_TYPE, C_DATETIME_SUB, C_RADIX, C_INTERVAL_PRECISION,
};

void null_all(stmt_handle *stmt, std::initializer_list<int> columns) {
  for (int c : columns) cell(stmt, c).make_null();
}

// Text and binary types: t is the type after mapping; `longest` the size
// given to a COLUMN_SIZE of 0.
void rewrite_text(stmt_handle *stmt, int t, bool binary, bool long_type) {
  if (long_type) cell(stmt, C_DATA_TYPE).replace(t);
  cell(stmt, C_CASE_SENSITIVE).replace(1);
  cell size(stmt, C_COLUMN_SIZE);
  if (!size.null() && size.number() == 0) size.set(long_type ? 2147483647 : 256);
  if (binary) {
    cell(stmt, C_PREFIX).set("0x");
    cell(stmt, C_SUFFIX).make_null();
    if (long_type) cell(stmt, C_CREATE_PARAMS).make_null();
    else cell(stmt, C_CREATE_PARAMS).set("length");
  } else {
    cell(stmt, C_PREFIX).fill("'");
    cell(stmt, C_SUFFIX).fill("'");
    if (long_type) cell(stmt, C_CREATE_PARAMS).make_null();
    else cell(stmt, C_CREATE_PARAMS).fill("length");
  }
  cell(stmt, C_FIXED_PREC_SCALE).set(0);
  null_all(stmt, {C_MIN_SCALE, C_MAX_SCALE, C_DATETIME_SUB, C_RADIX});
  cell(stmt, C_SQL_DATA_TYPE).replace(t);
}

void rewrite_bigint(stmt_handle *stmt) {
  cell(stmt, C_COLUMN_SIZE).set(19);
  null_all(stmt, {C_PREFIX, C_SUFFIX, C_CREATE_PARAMS, C_DATETIME_SUB, C_INTERVAL_PRECISION});
  cell(stmt, C_NULLABLE).set(SQL_NULLABLE);
  cell(stmt, C_CASE_SENSITIVE).set(0);
  cell(stmt, C_SEARCHABLE).set(SQL_SEARCHABLE);
  cell(stmt, C_UNSIGNED).set(0);
  cell(stmt, C_FIXED_PREC_SCALE).set(0);
  cell autoinc(stmt, C_AUTO_UNIQUE);
  autoinc.set(autoinc.number());
  cell(stmt, C_LOCAL_TYPE_NAME).set("BIGINT");
  cell(stmt, C_MIN_SCALE).set(0);
  cell(stmt, C_MAX_SCALE).set(0);
  cell(stmt, C_SQL_DATA_TYPE).set(SQL_BIGINT);
  cell(stmt, C_RADIX).set(10);
}

// The numeric types other than BIGINT.
void rewrite_number(stmt_handle *stmt, int t) {
  cell(stmt, C_CASE_SENSITIVE).replace(0);
  cell(stmt, C_FIXED_PREC_SCALE).set(0);
  cell(stmt, C_SQL_DATA_TYPE).replace(t);
  cell(stmt, C_DATETIME_SUB).make_null();
  switch (t) {
    case SQL_TINYINT: case SQL_BIT:
      cell(stmt, C_COLUMN_SIZE).replace(1);
      null_all(stmt, {C_MIN_SCALE, C_MAX_SCALE});
      cell(stmt, C_RADIX).set(10);
      break;
    case SQL_NUMERIC: case SQL_DECIMAL:
      cell(stmt, C_COLUMN_SIZE).replace(18);
      null_all(stmt, {C_PREFIX, C_SUFFIX, C_UNSIGNED});
      cell(stmt, C_CREATE_PARAMS).set("precision,scale");
      cell(stmt, C_AUTO_UNIQUE).replace(0);
      cell(stmt, C_MIN_SCALE).replace(0);
      cell(stmt, C_MAX_SCALE).replace(18);
      cell(stmt, C_RADIX).replace(10);
      break;
    case SQL_INTEGER: case SQL_SMALLINT:
      cell(stmt, C_COLUMN_SIZE).replace(t == SQL_INTEGER ? 10 : 5);
      null_all(stmt, {C_PREFIX, C_SUFFIX, C_CREATE_PARAMS, C_UNSIGNED, C_MIN_SCALE, C_MAX_SCALE});
      if (t == SQL_INTEGER) cell(stmt, C_AUTO_UNIQUE).replace(0);
      cell(stmt, C_RADIX).replace(10);
      break;
    default:  // FLOAT, REAL, DOUBLE
      cell(stmt, C_COLUMN_SIZE).replace(53);
      null_all(stmt, {C_PREFIX, C_SUFFIX, C_CREATE_PARAMS, C_UNSIGNED, C_MIN_SCALE, C_MAX_SCALE});
      cell(stmt, C_AUTO_UNIQUE).replace(0);
      cell(stmt, C_RADIX).replace(2);
      break;
  }
}

// code: SQL_CODE_DATE, SQL_CODE_TIME or SQL_CODE_TIMESTAMP.
void rewrite_datetime(stmt_handle *stmt, int code) {
  cell(stmt, C_CASE_SENSITIVE).replace(0);
  cell(stmt, C_COLUMN_SIZE).replace(code == SQL_CODE_TIMESTAMP ? 24 : 8);
  cell(stmt, C_PREFIX).set(code == SQL_CODE_DATE ? "{d'" : code == SQL_CODE_TIME ? "{t'" : "{ts'");
  cell(stmt, C_SUFFIX).set("'}");
  null_all(stmt, {C_CREATE_PARAMS, C_UNSIGNED, C_MIN_SCALE, C_MAX_SCALE, C_RADIX});
  cell(stmt, C_FIXED_PREC_SCALE).set(0);
  cell(stmt, C_AUTO_UNIQUE).replace(0);
  cell(stmt, C_SQL_DATA_TYPE).replace(SQL_DATETIME);
  cell(stmt, C_DATETIME_SUB).replace(code);
}

void rewrite(stmt_handle *stmt, int t) {
  switch (t) {
    case SQL_CHAR: case SQL_VARCHAR: rewrite_text(stmt, t, false, false); break;
    case SQL_LONGVARCHAR: rewrite_text(stmt, t, false, true); break;
    case SQL_BINARY: case SQL_VARBINARY: rewrite_text(stmt, t, true, false); break;
    case SQL_LONGVARBINARY: rewrite_text(stmt, t, true, true); break;
    case SQL_BIGINT: rewrite_bigint(stmt); break;
    case SQL_TINYINT: case SQL_BIT: case SQL_NUMERIC: case SQL_DECIMAL: case SQL_INTEGER: case SQL_SMALLINT:
    case SQL_FLOAT: case SQL_REAL: case SQL_DOUBLE:
      rewrite_number(stmt, t);
      break;
    case SQL_DATE: case SQL_TYPE_DATE: rewrite_datetime(stmt, SQL_CODE_DATE); break;
    case SQL_TIME: case SQL_TYPE_TIME: rewrite_datetime(stmt, SQL_CODE_TIME); break;
    case SQL_TIMESTAMP: case SQL_TYPE_TIMESTAMP: rewrite_datetime(stmt, SQL_CODE_TIMESTAMP); break;
    default: cell(stmt, C_SQL_DATA_TYPE).replace(t); break;
  }
}

// ODBC 2 and ODBC 3 name the date and time types with two codes each.
int datetime_pair(int t) {
  switch (t) {
    case SQL_DATE: return SQL_TYPE_DATE;
    case SQL_TIME: return SQL_TYPE_TIME;
    case SQL_TIMESTAMP: return SQL_TYPE_TIMESTAMP;
    case SQL_TYPE_DATE: return SQL_DATE;
    case SQL_TYPE_TIME: return SQL_TIME;
    case SQL_TYPE_TIMESTAMP: return SQL_TIMESTAMP;
    default: return t;
  }
}

// COLUMN_SIZE of a date or time type is the length of its literal in ODBC.
// Some JDBC drivers (pgjdbc) give the digits of the fraction there (6 for a
// TIMESTAMP), which an application reading it as ODBC says (pyodbc sizes
// its timestamp parameters by it) would take for a type without fraction;
// others give nothing. A timestamp whose fraction digits are unknown takes
// its MAXIMUM_SCALE, or nine: a size too small would cut every fraction an
// application sends, one too large only lets the database round.
void datetime_size(stmt_handle *stmt, int t) {
  const bool date = t == SQL_DATE || t == SQL_TYPE_DATE;
  const bool time = t == SQL_TIME || t == SQL_TYPE_TIME;
  const bool stamp = t == SQL_TIMESTAMP || t == SQL_TYPE_TIMESTAMP;
  if (!date && !time && !stamp) return;
  cell size(stmt, C_COLUMN_SIZE);
  const long n = size.null() ? 0 : size.number();
  const long base = date ? 10 : time ? 8 : 19;
  if (n >= base) return;
  if (date) {
    size.set(10);
  } else if (n > 0) {
    size.set(base + 1 + n);
  } else if (stamp) {
    cell scale(stmt, C_MAX_SCALE);
    const long digits = !scale.null() && scale.number() > 0 && scale.number() <= 9 ? scale.number() : 9;
    size.set(base + 1 + digits);
  } else {
    size.set(base);
  }
}

bool is_text(int t) {
  return t == SQL_CHAR || t == SQL_VARCHAR || t == SQL_WCHAR || t == SQL_WVARCHAR;
}
bool is_long(int t) { return t == SQL_LONGVARCHAR || t == SQL_WLONGVARCHAR || t == SQL_LONGVARBINARY; }
bool is_binary(int t) { return t == SQL_BINARY || t == SQL_VARBINARY; }

// COLUMN_SIZE as ODBC counts it: decimal digits for the exact integers
// (some JDBC drivers give their width in bits, or nothing), and for a text
// or binary type whose largest length the JDBC driver does not know, the
// largest ODBC can say.
void column_size(stmt_handle *stmt, int t) {
  cell size(stmt, C_COLUMN_SIZE);
  const long n = size.null() ? 0 : size.number();
  long digits = 0;
  switch (t) {
    case SQL_TINYINT: digits = 3; break;
    case SQL_SMALLINT: digits = 5; break;
    case SQL_INTEGER: digits = 10; break;
    case SQL_BIGINT: digits = 19; break;
    default: break;
  }
  if (digits) {
    if (n == 0 || n == 8 || n == 16 || n == 32 || n == 64) size.set(static_cast<int>(digits));
    return;
  }
  if (t == SQL_BIT) {
    if (n == 0) size.set(1);
    return;
  }
  if (t == SQL_GUID) {
    size.set(36);  // the characters of its text form
    return;
  }
  if (t == SQL_REAL || t == SQL_FLOAT || t == SQL_DOUBLE) {
    // Digits, unless the row counts bits (NUM_PREC_RADIX 2); a width in
    // bits without that radix is taken for what it is.
    cell radix(stmt, C_RADIX);
    const bool bits = !radix.null() && radix.number() == 2;
    if (!bits && (n == 0 || n == 23 || n == 24 || n == 52 || n == 53 || n == 64)) {
      size.set(t == SQL_REAL ? 7 : 15);
      radix.set(10);
    }
    return;
  }
  if ((is_text(t) || is_binary(t) || is_long(t)) && n <= 0) size.set(2147483647);
}

// CREATE_PARAMS as ODBC has it: the names of the parameters a column
// definition takes, comma-separated ("length", "precision,scale"). A JDBC
// driver that describes the syntax instead ("(M)", "[(M,D)] [ZEROFILL]")
// or gives nothing for a type that takes a length gets the ODBC names.
void create_params(stmt_handle *stmt, int t, bool knew_size) {
  cell params(stmt, C_CREATE_PARAMS);
  if (is_long(t)) {
    params.make_null();  // a long type is declared without a length
    return;
  }
  std::string text = params.null() ? "" : params.text();
  const bool syntax = text.find_first_of("([") != std::string::npos;
  if (!text.empty() && !syntax) {
    for (char &c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    params.set(text.c_str());
    return;
  }
  std::string name = cell(stmt, C_TYPE_NAME).text();
  for (char &c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  const bool standard = name == "char" || name == "character" || name == "varchar" || name == "character varying" ||
                        name == "nchar" || name == "nvarchar" || name == "binary" || name == "varbinary";
  if (is_text(t) || is_binary(t)) {
    if (syntax || knew_size || standard) params.set("length");
    else params.make_null();
    return;
  }
  if (t == SQL_NUMERIC || t == SQL_DECIMAL) {
    params.set("precision,scale");
    return;
  }
  if (syntax && (t == SQL_TIMESTAMP || t == SQL_TYPE_TIMESTAMP || t == SQL_TIME || t == SQL_TYPE_TIME)) {
    params.set("scale");
    return;
  }
  params.make_null();
}

// An empty LITERAL_PREFIX or LITERAL_SUFFIX is none: NULL, as ODBC has it
// for a type whose literals need no quotes.
void literal_quotes(stmt_handle *stmt) {
  for (int c : {C_PREFIX, C_SUFFIX}) {
    cell q(stmt, c);
    if (!q.null() && !*q.text()) q.make_null();
  }
}

}  // namespace

bool fix_type_info_row(stmt_handle *stmt) {
  cell type(stmt, C_DATA_TYPE);
  if (!type.null()) type.set(catalog_type_code(type.number(), catalog_odbc_version(stmt)));
  const int t = type.number();
  cell size(stmt, C_COLUMN_SIZE);
  create_params(stmt, t, !size.null() && size.number() > 0);
  datetime_size(stmt, t);
  column_size(stmt, t);
  literal_quotes(stmt);
  if (stmt->dbc && stmt->dbc->clean_metadata) rewrite(stmt, t);
  const int wanted = stmt->typeinfo_type;
  return wanted == SQL_ALL_TYPES || wanted == t || datetime_pair(wanted) == t;
}
