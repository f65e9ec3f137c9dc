#include "convert/type_traits.h"

#include "convert/type_map.h"

#include <array>
#include <climits>

namespace {

// JDBC codes ODBC does not name that reach the driver as SQL types (100
// has no JDBC name; it is read as text).
constexpr SQLSMALLINT J_100 = 100;

constexpr sql_type_traits SQL_TYPES[] = {
    // type                 family        SQL_C_DEFAULT         getter        cache          setNull type
    {SQL_UNKNOWN_TYPE,      TF_UNKNOWN,   SQL_UNKNOWN_TYPE,     RK_STRING,    VG_TEXT,       SQL_VARCHAR},
    {SQL_CHAR,              TF_CHAR,      SQL_C_CHAR,           RK_STRING,    VG_TEXT,       SQL_CHAR},
    {SQL_VARCHAR,           TF_CHAR,      SQL_C_CHAR,           RK_STRING,    VG_TEXT,       SQL_VARCHAR},
    {SQL_LONGVARCHAR,       TF_CHAR,      SQL_C_CHAR,           RK_STRING,    VG_TEXT,       SQL_LONGVARCHAR},
    {SQL_WCHAR,             TF_WCHAR,     SQL_C_WCHAR,          RK_STRING,    VG_TEXT,       JDBC_NCHAR},
    {SQL_WVARCHAR,          TF_WCHAR,     SQL_C_WCHAR,          RK_STRING,    VG_TEXT,       SQL_WVARCHAR},
    {SQL_WLONGVARCHAR,      TF_WCHAR,     SQL_C_WCHAR,          RK_STRING,    VG_TEXT,       JDBC_LONGNVARCHAR},
    {SQL_DECIMAL,           TF_DECIMAL,   SQL_C_CHAR,           RK_STRING,    VG_TEXT,       SQL_DECIMAL},
    {SQL_NUMERIC,           TF_DECIMAL,   SQL_C_CHAR,           RK_STRING,    VG_TEXT,       SQL_NUMERIC},
    {SQL_BIT,               TF_BIT,       SQL_C_BIT,            RK_BOOL,      VG_SHORT,      SQL_BIT},
    {JDBC_BOOLEAN,             TF_BIT,       SQL_C_BIT,            RK_BOOL,      VG_SHORT,      JDBC_BOOLEAN},
    {SQL_TINYINT,           TF_TINYINT,   SQL_C_TINYINT,        RK_SHORT,     VG_SHORT,      SQL_TINYINT},
    {SQL_SMALLINT,          TF_SMALLINT,  SQL_C_SHORT,          RK_SHORT,     VG_SHORT,      SQL_SMALLINT},
    {SQL_INTEGER,           TF_INTEGER,   SQL_C_LONG,           RK_INT,       VG_INT,        SQL_INTEGER},
    // BIGINT is read as text: every value of 64 bits survives the getter.
    {SQL_BIGINT,            TF_BIGINT,    SQL_C_SBIGINT,        RK_STRING,    VG_TEXT,       SQL_BIGINT},
    {SQL_REAL,              TF_REAL,      SQL_C_FLOAT,          RK_REAL,      VG_REAL,       SQL_REAL},
    {SQL_FLOAT,             TF_DOUBLE,    SQL_C_DOUBLE,         RK_DOUBLE,    VG_DOUBLE,     SQL_FLOAT},
    {SQL_DOUBLE,            TF_DOUBLE,    SQL_C_DOUBLE,         RK_DOUBLE,    VG_DOUBLE,     SQL_DOUBLE},
    {SQL_DATE,              TF_DATE,      SQL_C_DATE,           RK_DATE,      VG_DATE,       SQL_TYPE_DATE},
    {SQL_TYPE_DATE,         TF_DATE,      SQL_C_TYPE_DATE,      RK_DATE,      VG_DATE,       SQL_TYPE_DATE},
    // A time is read as text: getTime has no fraction and moves a time
    // with a zone into the VM's; its cache holds the database's text.
    {SQL_TIME,              TF_TIME,      SQL_C_TIME,           RK_STRING,    VG_TIME,       SQL_TYPE_TIME},
    {SQL_TYPE_TIME,         TF_TIME,      SQL_C_TYPE_TIME,      RK_STRING,    VG_TIME,       SQL_TYPE_TIME},
    {SQL_TIMESTAMP,         TF_TIMESTAMP, SQL_C_TIMESTAMP,      RK_TIMESTAMP, VG_TIMESTAMP,  SQL_TYPE_TIMESTAMP},
    {SQL_TYPE_TIMESTAMP,    TF_TIMESTAMP, SQL_C_TYPE_TIMESTAMP, RK_TIMESTAMP, VG_TIMESTAMP,  SQL_TYPE_TIMESTAMP},
    {SQL_BINARY,            TF_BINARY,    SQL_C_BINARY,         RK_BYTES,     VG_BINARY,     SQL_BINARY},
    {SQL_VARBINARY,         TF_BINARY,    SQL_C_BINARY,         RK_BYTES,     VG_BINARY,     SQL_VARBINARY},
    {SQL_LONGVARBINARY,     TF_BINARY,    SQL_C_BINARY,         RK_BLOB,      VG_BINARY,     SQL_LONGVARBINARY},
    {JDBC_BLOB,                TF_BINARY,    SQL_C_BINARY,         RK_BLOB,      VG_BINARY,     JDBC_BLOB},
    // JDBC has no GUID type: a NULL or an output of one goes as OTHER,
    // which PostgreSQL takes for its uuid.
    {SQL_GUID,              TF_OTHER,     SQL_C_GUID,           RK_STRING,    VG_TEXT,       JDBC_OTHER},
    // Large texts and Java objects are text to the application.
    {J_100,     TF_OTHER,     SQL_C_CHAR,           RK_STRING,    VG_TEXT,       J_100},
    {JDBC_OTHER,               TF_OTHER,     SQL_C_CHAR,           RK_STRING,    VG_TEXT,       JDBC_OTHER},
    {JDBC_JAVA_OBJECT,         TF_OTHER,     SQL_C_CHAR,           RK_STRING,    VG_TEXT,       JDBC_JAVA_OBJECT},
    {JDBC_CLOB,                TF_OTHER,     SQL_C_CHAR,           RK_STRING,    VG_TEXT,       JDBC_CLOB},
};

struct c_type_entry {
  SQLSMALLINT c_type;
  SQLLEN size;
};

constexpr c_type_entry C_TYPES[] = {
    {SQL_C_CHAR, 0},
    {SQL_C_WCHAR, 0},
    {SQL_C_BINARY, 0},
    {SQL_C_BIT, 1},
    {SQL_C_TINYINT, 1},
    {SQL_C_STINYINT, 1},
    {SQL_C_UTINYINT, 1},
    {SQL_C_SHORT, 2},
    {SQL_C_SSHORT, 2},
    {SQL_C_USHORT, 2},
    {SQL_C_LONG, 4},
    {SQL_C_SLONG, 4},
    {SQL_C_ULONG, 4},
    {SQL_C_FLOAT, 4},
    {SQL_C_DOUBLE, 8},
    {SQL_C_SBIGINT, 8},
    {SQL_C_UBIGINT, 8},
    {SQL_C_NUMERIC, sizeof(SQL_NUMERIC_STRUCT)},
    {SQL_C_DATE, sizeof(SQL_DATE_STRUCT)},
    {SQL_C_TYPE_DATE, sizeof(SQL_DATE_STRUCT)},
    {SQL_C_TIME, sizeof(SQL_TIME_STRUCT)},
    {SQL_C_TYPE_TIME, sizeof(SQL_TIME_STRUCT)},
    {SQL_C_TIMESTAMP, sizeof(SQL_TIMESTAMP_STRUCT)},
    {SQL_C_TYPE_TIMESTAMP, sizeof(SQL_TIMESTAMP_STRUCT)},
    {SQL_C_GUID, sizeof(SQLGUID)},
};

static_assert(sizeof(SQL_NUMERIC_STRUCT) == 19 && sizeof(SQL_DATE_STRUCT) == 6 &&
              sizeof(SQL_TIMESTAMP_STRUCT) == 16 && sizeof(SQLGUID) == 16);

// Codes from LOW to HIGH index a direct table; the rest (JDBC's large
// codes) are searched.
constexpr int LOW = -32, HIGH = 127;

template <class Entry, size_t N, class Code>
constexpr std::array<signed char, HIGH - LOW + 1> index_of(const Entry (&table)[N], Code code_of) {
  std::array<signed char, HIGH - LOW + 1> index{};
  for (auto &i : index) i = -1;
  for (size_t i = 0; i < N; ++i) {
    const int code = code_of(table[i]);
    if (code >= LOW && code <= HIGH) index[static_cast<size_t>(code - LOW)] = static_cast<signed char>(i);
  }
  return index;
}

constexpr auto SQL_INDEX = index_of(SQL_TYPES, [](const sql_type_traits &t) { return t.sql_type; });
constexpr auto C_INDEX = index_of(C_TYPES, [](const c_type_entry &t) { return t.c_type; });

}  // namespace

static_assert(LOW == sql_traits_table::LOW && HIGH == sql_traits_table::HIGH);
const sql_type_traits *const sql_traits_table::TYPES = SQL_TYPES;
const std::array<signed char, sql_traits_table::HIGH - sql_traits_table::LOW + 1> sql_traits_table::INDEX = SQL_INDEX;

sql_type_traits sql_traits_searched(SQLSMALLINT sql_type) {
  if (sql_type < LOW || sql_type > HIGH) {
    for (const sql_type_traits &t : SQL_TYPES)
      if (t.sql_type == sql_type) return t;
  }
  // A type the table does not know: its own code as the default C type.
  return {sql_type, TF_OTHER, sql_type, RK_STRING, VG_TEXT, sql_type};
}

SQLSMALLINT resolve_c_type(SQLSMALLINT c_type, SQLSMALLINT sql_type, bool bigint_as_char) {
  if (c_type != SQL_C_DEFAULT) return c_type;
  if (sql_type == SQL_BIGINT && bigint_as_char) return SQL_C_CHAR;
  return sql_traits(sql_type).default_c_type;
}

SQLLEN c_type_size(SQLSMALLINT c_type) {
  if (c_type < LOW || c_type > HIGH) return 0;
  const int i = C_INDEX[static_cast<size_t>(c_type - LOW)];
  return i >= 0 ? C_TYPES[i].size : 0;
}

SQLLEN bound_element_size(SQLSMALLINT c_type, SQLSMALLINT sql_type, SQLLEN buffer_length, bool bigint_as_char) {
  const SQLLEN size = c_type_size(resolve_c_type(c_type, sql_type, bigint_as_char));
  return size > 0 ? size : buffer_length;
}

namespace {

// Bytes of a text of n characters, as large as a length can say.
SQLLEN text_octets(long long n) {
  if (n <= 0) return 0;
  return n > INT32_MAX / 4 ? INT32_MAX : static_cast<SQLLEN>(n * 4);
}

SQLSMALLINT small(long long v) { return v > 0 && v <= 32767 ? static_cast<SQLSMALLINT>(v) : 0; }

}  // namespace

odbc_sizes sizes_of(SQLSMALLINT sql_type, long long precision, int scale, long long display, bool is_unsigned) {
  const long long len = precision > 0 ? precision : display > 0 ? display : 0;
  // Digits of the seconds: JDBC's scale, or what a timestamp's precision
  // leaves after "yyyy-mm-dd hh:mm:ss.".
  auto fraction = [&](long long whole) {
    if (scale >= 0) return scale > 9 ? 9 : scale;
    return precision > whole + 1 ? static_cast<int>(precision - whole - 1 > 9 ? 9 : precision - whole - 1) : 0;
  };
  auto fixed = [](SQLULEN size, SQLLEN octets, SQLLEN shown) {
    return odbc_sizes{size, 0, octets, shown, static_cast<SQLSMALLINT>(size), 0};
  };
  switch (sql_traits(sql_type).family) {
    case TF_BIT: return fixed(1, 1, 1);
    case TF_TINYINT: return fixed(3, 1, is_unsigned ? 3 : 4);
    case TF_SMALLINT: return fixed(5, 2, is_unsigned ? 5 : 6);
    case TF_INTEGER: return fixed(10, 4, is_unsigned ? 10 : 11);
    case TF_BIGINT: return fixed(is_unsigned ? 20 : 19, 8, 20);
    case TF_REAL: return fixed(7, 4, 14);
    case TF_DOUBLE: return fixed(15, 8, 24);
    case TF_DATE: return {10, 0, 6, 10, 0, 0};
    case TF_TIME: {
      const int f = fraction(8);
      const SQLULEN size = f > 0 ? 9 + static_cast<SQLULEN>(f) : 8;
      return {size, static_cast<SQLSMALLINT>(f), 6, static_cast<SQLLEN>(size), static_cast<SQLSMALLINT>(f), 0};
    }
    case TF_TIMESTAMP: {
      const int f = fraction(19);
      const SQLULEN size = f > 0 ? 20 + static_cast<SQLULEN>(f) : 19;
      return {size, static_cast<SQLSMALLINT>(f), 16, static_cast<SQLLEN>(size), static_cast<SQLSMALLINT>(f), 0};
    }
    case TF_DECIMAL: {
      const SQLSMALLINT s = scale > 0 ? static_cast<SQLSMALLINT>(scale) : 0;
      // A sign and a point beside the digits.
      const SQLLEN shown = len > 0 ? static_cast<SQLLEN>(len) + 2 : 0;
      return {static_cast<SQLULEN>(len), s, shown, shown, small(len), s};
    }
    case TF_BINARY: {
      const SQLLEN bytes = static_cast<SQLLEN>(len > INT32_MAX ? INT32_MAX : len);
      const SQLLEN shown = len > INT32_MAX / 2 ? INT32_MAX : bytes * 2;
      return {static_cast<SQLULEN>(bytes), 0, bytes, shown, small(len), 0};
    }
    default: {
      if (sql_type == SQL_GUID) return {36, 0, 16, 36, 0, 0};
      // Texts and what is read as text: characters, as many as the display
      // size shows (which CLEAN_METADATA bounds).
      const long long chars = display > 0 ? display : len;
      const long long n = chars > INT32_MAX ? INT32_MAX : chars;
      return {static_cast<SQLULEN>(n), 0, text_octets(n), static_cast<SQLLEN>(n), small(len), 0};
    }
  }
}

SQLULEN column_size_of(const desc_record &r) { return r.length; }

SQLSMALLINT decimal_digits_of(const desc_record &r) {
  switch (sql_traits(r.concise_type).family) {
    case TF_TIME: case TF_TIMESTAMP: return r.precision;  // digits of the seconds
    default: return r.scale;
  }
}
