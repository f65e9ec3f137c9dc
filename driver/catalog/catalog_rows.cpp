// The row corrections of catalog results, made on the IRD value caches of
// a row just read, before any value reaches the application: the SCHEMA
// and CLEAN_METADATA options, JDBC type codes as ODBC codes, the schema
// list in TABLE_SCHEM, and the DataType filter of SQLGetTypeInfo.
#include "catalog/catalog_result.h"
#include "catalog/catalog_rows.h"

#include "statement/fetch.h"
#include "convert/type_map.h"
#include "convert/type_traits.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace {

using catalog_rows::cell;

// SCHEMA=0: the first two columns (catalog and schema) are NULL.
void schema_off(stmt_handle *stmt) {
  if (!stmt->dbc || stmt->dbc->with_schema != 0) return;
  cell(stmt, 1).make_null();
  cell(stmt, 2).make_null();
}

// The type code column `column` mapped to the ODBC code, by the code and
// the TYPE_NAME beside it (every catalog result has it next); returns the
// JDBC code as read (0 when NULL or absent).
int map_type_code(stmt_handle *stmt, int column) {
  cell c(stmt, column);
  if (c.null()) return 0;
  const int jdbc = c.number();
  cell name(stmt, column + 1);
  const char *type_name = name && !name.null() ? name.text() : nullptr;
  c.set(odbc_type_for_jdbc_named(jdbc, type_name, catalog_odbc_version(stmt)));
  return jdbc;
}

enum type_group {
  G_CHAR, G_EXACT, G_APPROX, G_INT, G_SMALL, G_BIG, G_TINY, G_BIT, G_DATE, G_TIME, G_STAMP, G_GUID, G_OTHER
};

type_group group_of(int t) {
  if (t == SQL_GUID) return G_GUID;
  if (t < INT16_MIN || t > INT16_MAX) return G_OTHER;
  switch (sql_traits(static_cast<SQLSMALLINT>(t)).family) {
    case TF_CHAR: case TF_WCHAR: case TF_BINARY: return G_CHAR;
    case TF_DECIMAL: case TF_REAL: return G_EXACT;
    case TF_DOUBLE: return G_APPROX;
    case TF_INTEGER: return G_INT;
    case TF_SMALLINT: return G_SMALL;
    case TF_BIGINT: return G_BIG;
    case TF_TINYINT: return G_TINY;
    case TF_BIT: return G_BIT;
    case TF_DATE: return G_DATE;
    case TF_TIME: return G_TIME;
    case TF_TIMESTAMP: return G_STAMP;
    default: return G_OTHER;
  }
}

// 64-bit FNV-1a over the catalog, schema and table name of the row.
unsigned long long table_key(stmt_handle *stmt) {
  unsigned long long h = 1469598103934665603ull;
  for (int col = 1; col <= 3; ++col) {
    cell c(stmt, col);
    const char *s = c.null() ? "\x01" : c.text();
    for (; *s; ++s) h = (h ^ static_cast<unsigned char>(*s)) * 1099511628211ull;
    h = (h ^ 0xffu) * 1099511628211ull;
  }
  return h ? h : 1;
}

// SQLColumns: the column rules on the JDBC values.
void fix_columns_row(stmt_handle *stmt) {
  const bool clean = stmt->dbc && stmt->dbc->clean_metadata;
  // The ORDINAL_POSITION count starts again with each table; the key is
  // taken before SCHEMA hides the first two columns.
  const unsigned long long key = table_key(stmt);
  schema_off(stmt);
  map_type_code(stmt, 5);
  const int t = cell(stmt, 5).number();  // as the application sees it
  const type_group g = group_of(t);
  auto rule = [&](int column) { return clean || cell(stmt, column).null(); };

  cell size(stmt, 7), buffer(stmt, 8), digits(stmt, 9), radix(stmt, 10), nullable(stmt, 11);
  // COLUMN_SIZE, BUFFER_LENGTH and DECIMAL_DIGITS by ODBC's size rules:
  // fixed types have their own, texts and binaries keep the length JDBC
  // gives (255 when it gives none), decimals their precision (22 when
  // none); CHAR_OCTET_LENGTH is the bytes of a text or binary.
  if (g == G_CHAR && rule(7)) size.fill(255);
  if (g == G_EXACT && t != SQL_REAL && rule(7)) size.fill(22);
  const bool scaled = !digits.null();
  const odbc_sizes z = sizes_of(static_cast<SQLSMALLINT>(t), size.number(), scaled ? digits.number() : -1, 0, false);
  if (g != G_OTHER) {
    if (!size.null() || g != G_CHAR) size.set(static_cast<int>(z.column_size > INT32_MAX ? INT32_MAX : z.column_size));
    if (!size.null()) buffer.set(static_cast<int>(z.octet_length));
    if (g == G_CHAR || g == G_GUID) digits.make_null();
    else digits.set(z.decimal_digits);
  }
  if (rule(10)) {
    switch (g) {
      case G_CHAR: case G_DATE: case G_TIME: case G_STAMP: case G_GUID: radix.make_null(); break;
      case G_APPROX: radix.set(2); break;
      case G_EXACT: case G_INT: case G_SMALL: case G_BIG: case G_TINY: case G_BIT: radix.set(10); break;
      default: break;
    }
  }
  nullable.fill(SQL_NULLABLE_UNKNOWN);
  if (rule(14)) {
    cell sql_type(stmt, 14), sub(stmt, 15);
    switch (g) {
      case G_DATE: sql_type.set(SQL_DATETIME); sub.set(SQL_CODE_DATE); break;
      case G_TIME: sql_type.set(SQL_DATETIME); sub.set(SQL_CODE_TIME); break;
      case G_STAMP: sql_type.set(SQL_DATETIME); sub.set(SQL_CODE_TIMESTAMP); break;
      case G_OTHER: break;
      default: sql_type.set(t); break;
    }
  }
  if (g != G_OTHER || rule(16)) {
    cell octets(stmt, 16);
    if (g == G_CHAR && !size.null()) octets.set(static_cast<int>(z.octet_length));
    else octets.make_null();
  }
  cell ordinal(stmt, 17);
  if (ordinal.null() && cell(stmt, 17)) {
    if (stmt->ordinal_table != key) {
      stmt->ordinal_table = key;
      stmt->next_ordinal = 1;
    }
    ordinal.set(stmt->next_ordinal++);
  } else if (!ordinal.null()) {
    // A position the JDBC driver gave is kept, and the count follows it.
    stmt->ordinal_table = key;
    stmt->next_ordinal = ordinal.number() + 1;
  }
  if (rule(18)) {
    // IS_NULLABLE follows NULLABLE: "NO", "YES", or "" when unknown.
    const int n = nullable.null() ? SQL_NULLABLE_UNKNOWN : nullable.number();
    cell(stmt, 18).set(n == SQL_NO_NULLS ? "NO" : n == SQL_NULLABLE ? "YES" : "");
  }
}

// Moves the value of column `from` into column `to`; `from` becomes NULL.
void move_value(stmt_handle *stmt, int from, int to) {
  if (!cell(stmt, from) || !cell(stmt, to)) return;
  desc_record &a = stmt->ird->records[from], &b = stmt->ird->records[to];
  if (a.value_length == SQL_NULL_DATA) {
    cell(stmt, to).make_null();
  } else if (a.data_ptr == a.value_inline) {
    memcpy(b.value_inline, a.value_inline, sizeof b.value_inline);
    b.data_ptr = b.value_inline;
    b.value_length = a.value_length;
  } else {
    std::swap(a.value_buffer, b.value_buffer);
    std::swap(a.value_capacity, b.value_capacity);
    b.data_ptr = a.data_ptr;
    b.value_length = a.value_length;
  }
  b.indicator_ptr = &b.value_length;
  b.value_offset = 0;
  cell(stmt, from).make_null();
}

// SQLTables: the schema list shows the schema name in TABLE_SCHEM.
void fix_tables_row(stmt_handle *stmt) {
  if (stmt->schema_listing == 2) {
    move_value(stmt, 1, 4);  // the table type list: TABLE_TYPE alone
    return;
  }
  schema_off(stmt);
  if (stmt->schema_listing != 1) return;
  cell cat(stmt, 1), schem(stmt, 2);
  const bool second_null = schem.null();
  move_value(stmt, 1, 2);
  if (second_null) cat.make_null();
  else cat.set("");
}

// SQLStatistics: a table statistics row has no index columns.
void fix_statistics_row(stmt_handle *stmt) {
  schema_off(stmt);
  cell type(stmt, 7);
  if (type.null() || type.number() != SQL_TABLE_STAT) return;
  for (int c : {4, 5, 6, 8, 9, 10, 13}) cell(stmt, c).make_null();
}

}  // namespace

SQLSMALLINT catalog_type_code(int jdbc, int odbc_version) { return odbc_type_for_jdbc(jdbc, odbc_version); }

int catalog_odbc_version(const stmt_handle *stmt) {
  return stmt->dbc && stmt->dbc->env ? stmt->dbc->env->odbc_version : SQL_OV_ODBC3;
}

int fix_catalog_row(JNIEnv *, stmt_handle *stmt) {
  if (!stmt || !stmt->ird || stmt->ird->count < 1 || !stmt->ird->records) return 0;
  switch (stmt->current_api) {
    case CAT_TABLES: fix_tables_row(stmt); return 0;
    case CAT_COLUMNS: fix_columns_row(stmt); return 0;
    case CAT_STATISTICS: fix_statistics_row(stmt); return 0;
    case CAT_KEYS: case CAT_COLUMN_PRIVILEGES: case CAT_PROCEDURES: case CAT_TABLE_PRIVILEGES:
      schema_off(stmt);
      return 0;
    case CAT_PROCEDURE_COLUMNS:
      schema_off(stmt);
      map_type_code(stmt, 6);
      return 0;
    case CAT_SPECIAL_COLUMNS:
      map_type_code(stmt, 3);  // SCHEMA does not apply: the result has no catalog columns
      return 0;
    case CAT_TYPE_INFO: return fix_type_info_row(stmt) ? 0 : 1;
    default: return 0;
  }
}
