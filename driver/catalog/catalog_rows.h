// The row corrections of catalog results, shared by the files that make
// them: one column of the current row as the corrections see it.
#pragma once

#include "base/desc_record.h"
#include "base/handles.h"

#include <cstdint>
#include <cstring>

namespace catalog_rows {

// One column of the current row.
class cell {
 public:
  cell(stmt_handle *stmt, int column)
      : r_(column >= 1 && stmt->ird && column <= stmt->ird->count && stmt->ird->records
               ? &stmt->ird->records[column]
               : nullptr) {}
  explicit operator bool() const { return r_ != nullptr; }
  bool null() const { return !r_ || r_->value_length == SQL_NULL_DATA; }
  int number() const {
    if (null() || !r_->data_ptr) return 0;
    if (r_->concise_type == SQL_INTEGER) {
      int32_t v;
      memcpy(&v, r_->data_ptr, sizeof v);
      return v;
    }
    int16_t v;
    memcpy(&v, r_->data_ptr, sizeof v);
    return v;
  }
  const char *text() const { return null() || !r_->data_ptr ? "" : static_cast<const char *>(r_->data_ptr); }

  // "set to v": the value, no longer NULL.
  void set(int v) {
    if (!r_) return;
    r_->data_ptr = r_->value_inline;
    r_->indicator_ptr = &r_->value_length;
    if (r_->concise_type == SQL_INTEGER) {
      const int32_t x = v;
      memcpy(r_->value_inline, &x, sizeof x);
      r_->value_length = sizeof x;
    } else {
      const int16_t x = static_cast<int16_t>(v);
      memcpy(r_->value_inline, &x, sizeof x);
      r_->value_length = sizeof x;
    }
    r_->value_offset = 0;
  }
  void set(const char *s) {
    if (!r_) return;
    size_t n = strlen(s);
    if (n >= DESC_INLINE_LEN) n = DESC_INLINE_LEN - 1;
    memmove(r_->value_inline, s, n);
    r_->value_inline[n] = 0;
    r_->data_ptr = r_->value_inline;
    r_->indicator_ptr = &r_->value_length;
    r_->value_length = static_cast<SQLLEN>(n);
    r_->value_offset = 0;
  }
  // "replace by v": the value, a NULL stays NULL.
  void replace(int v) {
    if (!null()) set(v);
  }
  void make_null() {
    if (!r_) return;
    r_->value_length = SQL_NULL_DATA;
    r_->value_inline[0] = 0;
    r_->data_ptr = r_->value_inline;
    r_->value_offset = 0;
  }
  // "set to v when NULL".
  void fill(int v) {
    if (null()) set(v);
  }
  void fill(const char *s) {
    if (null()) set(s);
  }

 private:
  desc_record *r_;
};

}  // namespace catalog_rows

// The ODBC code that a catalog row shows for JDBC type code `jdbc`.
SQLSMALLINT catalog_type_code(int jdbc, int odbc_version);

// SQLGetTypeInfo: the type code, the CLEAN_METADATA rewrite and the
// DataType filter. False when the row is not one the application asked for.
bool fix_type_info_row(stmt_handle *stmt);

// The environment's SQL_ATTR_ODBC_VERSION for the statement.
int catalog_odbc_version(const stmt_handle *stmt);
