// The row path: one crossing into Java moves the cursor and reads the row
// into the reader's buffer; each column's value cache is filled from that
// buffer, and the rowset loop converts bound columns from the caches.
#include "statement/fetch.h"

#include "base/diag.h"
#include "statement/describe.h"
#include "descriptor/descriptors.h"
#include "convert/get_data.h"
#include "convert/datetime_check.h"
#include "convert/numeric.h"
#include "convert/type_map.h"
#include "convert/type_traits.h"
#include "java/exceptions.h"
#include "java/jni_ref.h"
#include "java/methods.h"
#include "java/row_reader.h"
#include "sql/escape_sql.h"
#include "statement/rowset_start.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

SQLRETURN out_of_memory(stmt_handle *stmt) {
  return post_stmt_error(stmt, "Out of Memory", "HY001", 0, __FILE__, __LINE__);
}

// The reader of the current result, opened with the plan of the IRD on
// first use. Null after posting why not (or, when not `post`, after
// clearing it: the fetch that follows posts it).
row_reader *current_reader(JNIEnv *env, stmt_handle *stmt, bool post = true) {
  if (!stmt->reader) {
    stmt->reader = new (std::nothrow) row_reader;
    if (!stmt->reader) {
      if (post) out_of_memory(stmt);
      return nullptr;
    }
  }
  row_reader *r = stmt->reader;
  if (r->live) return r;
  std::vector<jint> plan;
  try {
    plan = row_plan_for_result(stmt);
  } catch (...) {
    if (post) out_of_memory(stmt);
    return nullptr;
  }
  if (row_reader_open(env, *r, plan.data(), static_cast<int>(plan.size()))) {
    // A query that locks its rows for positioned changes (SELECT ... FOR
    // UPDATE): another statement may change the cursor's current row with
    // WHERE CURRENT OF, so the JDBC cursor must stand on the application's row.
    r->stays_on_row = stmt->sql_text && stmt->text_locks_rows;
  } else {
    if (!post) {
      clear_java_exception(env);
      return nullptr;
    }
    if (hasExceptionOccurred(env, stmt->dbc)) {
      stmt_error(env, stmt, __FILE__, __LINE__);
    } else {
      post_stmt_error(stmt, "General error: the driver's row reader could not be set up", "HY000", 0, __FILE__,
                      __LINE__);
    }
    return nullptr;
  }
  return r;
}

// Moves the cursor and reads the row. SQL_SUCCESS with a row, SQL_NO_DATA,
// SQL_ERROR with records.
SQLRETURN read_row(JNIEnv *env, stmt_handle *stmt, row_reader *r, jint move, jint offset) {
  const int got = row_reader_fetch(env, *r, stmt->jresultset, move, offset);
  if (got < 0) {
    if (!env) return post_stmt_error(stmt, "General error: the row needs the Java VM", "HY000", 0, __FILE__, __LINE__);
    if (hasExceptionOccurred(env, stmt->dbc)) return stmt_error(env, stmt, __FILE__, __LINE__);
    return out_of_memory(stmt);
  }
  if (got == 0) return SQL_NO_DATA;
  stmt->fetch_bits |= got;
  return SQL_SUCCESS;
}

// Posts the exception the reader kept for column `i` (from 0).
void post_problem(JNIEnv *env, stmt_handle *stmt, row_reader &r, int i) {
  LocalRef<jthrowable> e(env, row_reader_problem(env, r, i));
  if (!e) {
    clear_java_exception(env);
    post_stmt_error(stmt, "General error: a column could not be read", "HY000", i + 1, __FILE__, __LINE__);
    return;
  }
  keep_call_failure(env, e.get());
  stmt_error(env, stmt, __FILE__, __LINE__);
}

// Grows the record's value buffer to at least `size` bytes (contents not
// kept). False when no memory could be had.
bool reserve_value(desc_record *rec, size_t size) {
  if (rec->value_buffer && static_cast<size_t>(rec->value_capacity) >= size) return true;
  auto *b = static_cast<unsigned char *>(malloc(size ? size : 1));
  if (!b) return false;
  free(rec->value_buffer);
  rec->value_buffer = b;
  rec->value_capacity = static_cast<SQLLEN>(size ? size : 1);
  return true;
}

void set_null(desc_record *rec) {
  rec->value_length = SQL_NULL_DATA;
  rec->value_inline[0] = 0;
  rec->data_ptr = rec->value_inline;
  rec->indicator_ptr = &rec->value_length;
}

template <class T> void store_inline(desc_record *rec, T v) {
  memcpy(rec->value_inline, &v, sizeof v);
  rec->value_length = sizeof v;
  rec->data_ptr = rec->value_inline;
}

// A double the reader left as the database's text (RK_RAW_NUMBER: ASCII
// digits, a point, an exponent), converted as the JDBC driver's getDouble
// converts it: to the nearest double. False when it is not such text.
bool text_double(const row_column &c, double &d) {
  const char *first = reinterpret_cast<const char *>(c.data), *last = first + c.length;
  const auto [end, ec] = std::from_chars(first, last, d);
  if (end != last) return false;
  if (ec == std::errc::result_out_of_range) {
    // Beyond a double: infinite, or zero for a tiny magnitude.
    const char *e = std::find_if(first, last, [](char ch) { return ch == 'e' || ch == 'E'; });
    const bool tiny = e != last && e + 1 != last && e[1] == '-';
    d = tiny ? 0.0 : HUGE_VAL;
    if (*first == '-') d = -d;
    return true;
  }
  return ec == std::errc();
}

// Whether the text holds an exponent's letter.
bool has_exponent(const unsigned char *p, size_t n) {
  return memchr(p, 'E', n) || memchr(p, 'e', n);
}

// Caches `n` bytes of text, NUL-terminated. False when memory runs out.
bool store_text(desc_record *rec, const unsigned char *data, size_t n) {
  unsigned char *to = rec->value_inline;
  if (rec->value_buffer || n + 1 > DESC_INLINE_LEN) {
    if (!reserve_value(rec, n + 1)) return false;
    to = rec->value_buffer;
  }
  if (n) memcpy(to, data, n);
  to[n] = 0;
  rec->value_length = static_cast<SQLLEN>(n);
  rec->data_ptr = to;
  return true;
}

// Caches the column as its kind requires. False when memory runs out (or a
// value's text is not what its kind reads).
bool store(desc_record *rec, row_kind kind, const row_column &c) {
  rec->indicator_ptr = &rec->value_length;
  const size_t n = static_cast<size_t>(c.length);
  switch (kind) {
    case RK_INT: {
      int32_t v;
      memcpy(&v, c.data, sizeof v);
      store_inline(rec, v);
      return true;
    }
    case RK_SHORT:
    case RK_BOOL: {
      int32_t v;
      memcpy(&v, c.data, sizeof v);
      store_inline(rec, static_cast<int16_t>(v));
      return true;
    }
    case RK_DOUBLE:
    case RK_REAL: {
      double d;
      if (n == sizeof d) memcpy(&d, c.data, sizeof d);
      else if (!text_double(c, d)) return false;
      if (kind == RK_REAL) store_inline(rec, static_cast<float>(d));
      else store_inline(rec, d);
      return true;
    }
    case RK_DATE:
    case RK_TIME:
    case RK_TIMESTAMP: {
      const size_t size = kind == RK_TIMESTAMP ? 16 : 6;
      memcpy(rec->value_inline, c.data, n < size ? n : size);
      rec->value_length = static_cast<SQLLEN>(size);
      rec->data_ptr = rec->value_inline;
      if (rec->octet_length != 0) rec->octet_length = static_cast<SQLLEN>(size);
      return true;
    }
    case RK_BYTES:
    case RK_BLOB:
      if (n == 0) {
        rec->value_length = 0;
        rec->data_ptr = rec->value_buffer ? rec->value_buffer : rec->value_inline;
        return true;
      }
      if (!reserve_value(rec, n)) return false;
      memcpy(rec->value_buffer, c.data, n);
      rec->value_length = static_cast<SQLLEN>(n);
      rec->data_ptr = rec->value_buffer;
      return true;
    default: {  // text: NUL-terminated UTF-8
      // A decimal's text in exponent notation (getString of a BigDecimal:
      // pgjdbc's of a value in binary form, Connector/J's) in plain notation,
      // with the digits it has.
      std::string plain;
      if (n && sql_traits(rec->concise_type).family == TF_DECIMAL && has_exponent(c.data, n) &&
          decimal_plain_text(reinterpret_cast<const char *>(c.data), n, plain))
        return store_text(rec, reinterpret_cast<const unsigned char *>(plain.data()), plain.size());
      return store_text(rec, c.data, n);
    }
  }
}

}  // namespace

bool cache_value(desc_record *rec, row_kind kind, const row_column &c) {
  if (c.length == ROW_NULL) {
    set_null(rec);
    return true;
  }
  if (store(rec, kind, c)) return true;
  set_null(rec);
  return false;
}

namespace {

SQLUSMALLINT row_status_of(SQLRETURN rc) {
  switch (rc) {
    case SQL_SUCCESS: return SQL_ROW_SUCCESS;
    case SQL_SUCCESS_WITH_INFO: return SQL_ROW_SUCCESS_WITH_INFO;
    case SQL_NO_DATA: return SQL_ROW_NOROW;
    default: return SQL_ROW_ERROR;
  }
}

// Marks the records posted since `before` that name no column with `column`.
void number_column(stmt_handle *stmt, int before, int column) {
  int n = 0;
  for (diag_record *d = stmt->header.diagnostics; d; d = d->next)
    if (++n > before && d->column_number == 0) d->column_number = column;
}

// Marks the records posted since `before` with the row number.
void number_records(stmt_handle *stmt, int before, SQLLEN row_number) {
  int n = 0;
  for (diag_record *d = stmt->header.diagnostics; d; d = d->next)
    if (++n > before) d->row_number = row_number;
}

// Whether the statement's cursor may read rows ahead of the application:
// forward-only and read-only, with no cursor name the application gave to
// JDBC (1) or asked JDBC for (3).
bool reads_ahead(const stmt_handle *stmt) {
  return stmt->cursor_scrollable == SQL_NONSCROLLABLE && stmt->cursor_type == SQL_CURSOR_FORWARD_ONLY &&
         stmt->concurrency == SQL_CONCUR_READ_ONLY && stmt->cursor_name_set != 1 && stmt->cursor_name_set != 3 &&
         stmt->ird && stmt->ird->count != -1 && stmt->jresultset;
}

jint clamp_offset(SQLLEN v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<jint>(v);
}

}  // namespace

void free_result_columns(desc_handle *ird) {
  if (!ird || ird->count <= 0 || !ird->records) return;
  free_desc_records(ird);
  ird->count = 0;
}

namespace {

// Caches column `column` (from 1) of the row the reader holds in `rec`.
SQLRETURN cache_column(JNIEnv *env, stmt_handle *stmt, desc_record *rec, int column) {
  rec->value_offset = 0;
  if (rec->synthetic) {
    set_null(rec);
    return SQL_SUCCESS;
  }
  row_reader &r = *stmt->reader;
  const row_column c = row_reader_column(r, column - 1);
  if (!env && (c.length == ROW_ERROR || (stmt->fetch_bits & ROW_PROBLEMS))) {  // not handed out without the VM
    set_null(rec);
    return post_stmt_error(stmt, "General error: the row needs the Java VM", "HY000", column, __FILE__, __LINE__);
  }
  if (c.length == ROW_ERROR) {
    set_null(rec);
    post_problem(env, stmt, r, column - 1);
    return SQL_ERROR;
  }
  if (c.length == ROW_NULL) {
    set_null(rec);
  } else if (!store(rec, sql_traits(rec->concise_type).getter, c)) {
    set_null(rec);
    return out_of_memory(stmt);
  }
  // A problem the reader got past (a fallback getter or wasNull() that
  // raised): reported, the value kept.
  if (stmt->fetch_bits & ROW_PROBLEMS) {
    LocalRef<jthrowable> e(env, row_reader_problem(env, r, column - 1));
    clear_java_exception(env);
    if (e) {
      keep_call_failure(env, e.get());
      stmt_error(env, stmt, __FILE__, __LINE__);
      return SQL_SUCCESS_WITH_INFO;
    }
  }
  return SQL_SUCCESS;
}

// The bound columns of a rowset, worked out once per fetch call: where each
// column's elements lie and how its value goes there. A column whose C type
// takes the value as the reader laid it out (an INTEGER into SQL_C_SLONG, a
// DOUBLE into SQL_C_DOUBLE, a TIMESTAMP into its struct, a BIT or BOOLEAN
// into SQL_C_BIT, text into SQL_C_CHAR, ASCII text into SQL_C_WCHAR) is
// copied from the reader's buffer
// straight into the application's; every other column, and every value the
// copy does not take whole (text that does not fit, a BIT of another value,
// a timestamp no struct holds, NULL without an indicator, a decimal's text in
// exponent notation), goes through the value cache and the conversion with
// all its rules.
enum direct_copy : unsigned char { DC_NONE, DC_INT, DC_DOUBLE, DC_TIMESTAMP, DC_BIT, DC_CHAR, DC_WCHAR };

struct bound_column {
  int column;         // from 1
  desc_record *col;   // the IRD record (null: the conversion posts why)
  SQLSMALLINT c_type;
  direct_copy copy;
  bool deferred;      // the fetch leaves the value cache alone (copy != DC_NONE)
  bool decimal;       // a DECIMAL or NUMERIC: the reader's text in exponent notation is the cache's to rewrite
  unsigned char *data, *ind, *octet;  // row 0's elements (bind offset applied), or null
  SQLLEN data_stride, len_stride, room;
};

struct bound_plan {
  bound_column small[16];
  std::vector<bound_column> more;
  bound_column *cols = small;
  int count = 0;
  // Columns (from 1) whose value cache the fetch does not fill: bound with
  // a direct copy in a rowset of several rows, which SQLGetData cannot read.
  std::vector<unsigned char> deferred;
};

direct_copy direct_copy_for(const stmt_handle *stmt, const desc_record *col, SQLSMALLINT c_type, bool &decimal) {
  decimal = false;
  // The catalog's row corrections change the cached values: those go
  // through the conversion.
  if (!col || col->synthetic || stmt->result_kind == RESULT_CATALOG) return DC_NONE;
  const sql_type_traits t = sql_traits(col->concise_type);
  decimal = t.family == TF_DECIMAL;
  switch (c_type) {
    case SQL_C_SLONG:
    case SQL_C_LONG: return t.cache == VG_INT && t.getter == RK_INT ? DC_INT : DC_NONE;
    case SQL_C_DOUBLE: return t.cache == VG_DOUBLE && t.getter == RK_DOUBLE ? DC_DOUBLE : DC_NONE;
    case SQL_C_TYPE_TIMESTAMP:
    case SQL_C_TIMESTAMP: return t.cache == VG_TIMESTAMP && t.getter == RK_TIMESTAMP ? DC_TIMESTAMP : DC_NONE;
    case SQL_C_BIT:
      return t.cache == VG_SHORT && (t.getter == RK_SHORT || t.getter == RK_BOOL) ? DC_BIT : DC_NONE;
    case SQL_C_CHAR:
      // SQL_ATTR_MAX_LENGTH cuts texts in the cache: the conversion does it.
      return t.cache == VG_TEXT && t.getter == RK_STRING && stmt->max_length == 0 ? DC_CHAR : DC_NONE;
    case SQL_C_WCHAR:
      return t.cache == VG_TEXT && t.getter == RK_STRING && stmt->max_length == 0 ? DC_WCHAR : DC_NONE;
    default: return DC_NONE;
  }
}

// What the plan of a rowset of `rows` rows holds for every column alike.
struct bind_shape {
  SQLLEN offset;  // the bind offset
  bool row_wise, bigint_as_char, defer;
  SQLLEN bind_type, rows;
  int last;       // columns bound beyond the result's are left alone, as ODBC allows
};

bind_shape shape_of(const stmt_handle *stmt, SQLLEN rows) {
  const desc_handle *ard = stmt->ard, *ird = stmt->ird;
  bind_shape h;
  h.offset = ard->bind_offset_ptr ? *static_cast<const SQLLEN *>(ard->bind_offset_ptr) : 0;
  h.row_wise = ard->bind_type > 0;
  h.bigint_as_char = stmt->dbc && stmt->dbc->bigint2char > 0;
  h.defer = rows > 1;
  h.bind_type = static_cast<SQLLEN>(ard->bind_type);
  h.rows = rows;
  h.last = ard->count < ird->count ? ard->count : ird->count;
  return h;
}

// Column `i`'s plan into `b`; false when the column is not bound.
bool plan_column(stmt_handle *stmt, const bind_shape &h, int i, bound_column &b) {
  const desc_record *a = desc_rec(stmt->ard, i);
  if (!a || (!a->data_ptr && !a->indicator_ptr && !a->octet_length_ptr)) return false;
  auto at = [&h](SQLPOINTER base) { return base ? static_cast<unsigned char *>(base) + h.offset : nullptr; };
  b.column = i;
  b.col = desc_rec(stmt->ird, i);
  b.c_type = a->concise_type;
  b.copy = direct_copy_for(stmt, b.col, b.c_type, b.decimal);
  b.deferred = h.defer && b.copy != DC_NONE;
  b.data = at(a->data_ptr);
  b.ind = at(a->indicator_ptr);
  b.octet = a->octet_length_ptr == a->indicator_ptr ? nullptr : at(a->octet_length_ptr);
  b.room = a->octet_length;
  b.data_stride = h.row_wise ? h.bind_type
                  : h.rows > 1 ? bound_element_size(a->concise_type, b.col ? b.col->concise_type : 0,
                                                    a->octet_length, h.bigint_as_char)
                               : 0;
  b.len_stride = h.row_wise ? h.bind_type : static_cast<SQLLEN>(sizeof(SQLLEN));
  return true;
}

// The plan of a rowset of `rows` rows (more than one). False when out of
// memory.
bool plan_bound_columns(stmt_handle *stmt, SQLLEN rows, bound_plan &p) {
  const bind_shape h = shape_of(stmt, rows);
  try {
    if (h.last > static_cast<int>(sizeof p.small / sizeof p.small[0])) {
      p.more.resize(static_cast<size_t>(h.last));
      p.cols = p.more.data();
    }
    if (h.defer) p.deferred.assign(static_cast<size_t>(stmt->ird->count) + 1, 0);
  } catch (...) {
    return false;
  }
  for (int i = 1; i <= h.last; ++i) {
    bound_column &b = p.cols[p.count];
    if (!plan_column(stmt, h, i, b)) continue;
    ++p.count;
    if (b.deferred) p.deferred[static_cast<size_t>(i)] = 1;
  }
  return true;
}

// The direct copy of value `c` into one row's elements: the reader's, or
// for a column the fetch cached (one row a call) the cache's, whose text is
// already in the cache's form and whose numbers are parsed (a BIT's cache
// holds 2 bytes, the reader's 4). False when the value needs the
// conversion.
bool copy_direct(const bound_column &b, const row_column &c, unsigned char *data, SQLLEN *ind, SQLLEN *octet) {
  if (c.length == ROW_NULL) {
    if (!ind) return false;
    *ind = SQL_NULL_DATA;
    return true;
  }
  if (c.length < 0) return false;
  SQLLEN n = c.length;
  switch (b.copy) {
    case DC_INT:
      if (n != 4) return false;
      if (data) memcpy(data, c.data, 4);
      break;
    case DC_DOUBLE: {
      double d;
      if (n == sizeof d) memcpy(&d, c.data, sizeof d);
      else if (!text_double(c, d)) return false;
      if (data) memcpy(data, &d, sizeof d);
      n = 8;
      break;
    }
    case DC_TIMESTAMP: {
      SQL_TIMESTAMP_STRUCT t;
      if (n < static_cast<SQLLEN>(sizeof t)) return false;
      memcpy(&t, c.data, sizeof t);
      if (!valid_result_timestamp(t)) return false;  // an infinity or a year it cannot hold: 22008
      if (data) memcpy(data, &t, sizeof t);
      n = 16;
      break;
    }
    case DC_BIT: {
      int16_t s;
      if (n == 4) {
        int32_t v;
        memcpy(&v, c.data, sizeof v);
        s = static_cast<int16_t>(v);
      } else if (n == 2) {
        memcpy(&s, c.data, sizeof s);
      } else {
        return false;
      }
      if (s != 0 && s != 1) return false;
      if (data) *data = static_cast<unsigned char>(s);
      n = 1;
      break;
    }
    case DC_CHAR:
      if (!data || n >= b.room) return false;  // cut with 01004, or no buffer: the conversion
      if (b.deferred && b.decimal && has_exponent(c.data, static_cast<size_t>(n))) return false;
      memcpy(data, c.data, static_cast<size_t>(n));
      data[n] = 0;
      break;
    case DC_WCHAR: {
      // ASCII only: each byte is its UTF-16 unit. Anything else, and text
      // that does not fit, goes to the conversion (which writes over what
      // was widened here).
      if (!data || b.room <= 0 || static_cast<size_t>(n) + 1 > static_cast<size_t>(b.room) / sizeof(SQLWCHAR) ||
          (b.deferred && b.decimal && has_exponent(c.data, static_cast<size_t>(n))))
        return false;
      auto *out = reinterpret_cast<SQLWCHAR *>(data);
      for (SQLLEN i = 0; i < n; ++i) {
        if (c.data[i] >= 0x80) return false;
        out[i] = c.data[i];
      }
      out[n] = 0;
      n *= static_cast<SQLLEN>(sizeof(SQLWCHAR));
      break;
    }
    default: return false;
  }
  if (ind) *ind = n;
  if (octet) *octet = n;
  return true;
}

// Converts bound column `b` of the row just read into row `row` of the
// application's buffers.
SQLRETURN fill_column(JNIEnv *env, stmt_handle *stmt, const bound_column &b, SQLLEN row) {
  unsigned char *data = b.data ? b.data + row * b.data_stride : nullptr;
  auto *ind = reinterpret_cast<SQLLEN *>(b.ind ? b.ind + row * b.len_stride : nullptr);
  auto *octet = reinterpret_cast<SQLLEN *>(b.octet ? b.octet + row * b.len_stride : nullptr);
  const int before = stmt->header.diagnostic_count;
  if (b.copy != DC_NONE) {
    const row_column c =
        b.deferred ? row_reader_column(*stmt->reader, b.column - 1)
                   : row_column{static_cast<int32_t>(b.col->value_length),
                                static_cast<const unsigned char *>(b.col->data_ptr)};
    if (copy_direct(b, c, data, ind, octet)) return SQL_SUCCESS;
    // The fetch left this value out of the cache (it does when the row
    // brought no problem): the conversion reads it from there.
    if (b.deferred && !(stmt->fetch_bits & ROW_PROBLEMS)) {
      SQLRETURN rc = cache_column(env, stmt, b.col, b.column);
      if (stmt->header.diagnostic_count > before) number_column(stmt, before, b.column);
      if (rc == SQL_ERROR) return SQL_ERROR;
    }
  }
  SQLRETURN rc = driver_get_data(env, stmt, b.column, b.c_type, data, b.room, ind, 1, octet, 0);
  // What the conversion reported names its column (the row is numbered
  // by the rowset loop).
  if (stmt->header.diagnostic_count > before) number_column(stmt, before, b.column);
  return rc;
}

// Every bound column of the row just read into row `row`, by the rowset's
// plan, or (no plan: one row a call) planned column by column as it goes.
SQLRETURN fill_bound_columns(JNIEnv *env, stmt_handle *stmt, const bound_plan *p, SQLLEN row) {
  SQLRETURN res = SQL_SUCCESS;
  auto one = [&](const bound_column &b) {
    const SQLRETURN rc = fill_column(env, stmt, b, row);
    if (rc == SQL_SUCCESS_WITH_INFO) res = SQL_SUCCESS_WITH_INFO;
    return rc != SQL_ERROR;
  };
  if (p) {
    for (int k = 0; k < p->count; ++k)
      if (!one(p->cols[k])) return SQL_ERROR;
    return res;
  }
  // One row: the value caches hold the row; each column planned as it is
  // copied, with no plan kept.
  const bind_shape h = shape_of(stmt, 1);
  for (int i = 1; i <= h.last; ++i) {
    bound_column b;
    if (plan_column(stmt, h, i, b) && !one(b)) return SQL_ERROR;
  }
  return res;
}

}  // namespace

SQLRETURN driver_get_jdbc_data(stmt_handle *stmt, int column, JNIEnv *env) {
  desc_record *rec = column >= 1 && column <= stmt->ird->count ? desc_rec(stmt->ird, column) : nullptr;
  if (!rec) {
    post_table_error(stmt, ERR_07009, ORIGIN_ISO, column);
    return SQL_ERROR;
  }
  if (!stmt->reader || !stmt->reader->live) {
    post_table_error(stmt, ERR_24000);
    return SQL_ERROR;
  }
  return cache_column(env, stmt, rec, column);
}

bool fetch_needs_vm(const stmt_handle *stmt) {
  const desc_handle *ard = stmt->ard;
  // The type list may reject a row and read the next, beyond those read.
  return !ard || ard->array_size > 1 || stmt->rowset_span < 0 ||
         (stmt->result_kind == RESULT_CATALOG && stmt->current_api == SQL_API_SQLGETTYPEINFO) || !reads_ahead(stmt) ||
         !stmt->reader || stmt->reader->stays_on_row || !row_reader_next_is_read(*stmt->reader);
}

namespace {

// One movement and row; a row the type list rejects is passed over towards
// the start when `backward`, else towards the end. Columns marked in
// `deferred` (from 1; null: none) keep their value caches as they are when
// the row brought no problem for them: the rowset loop copies them from
// the reader's buffer.
SQLRETURN fetch_row(JNIEnv *env, stmt_handle *stmt, SQLSMALLINT orientation, SQLLEN offset, bool backward,
                    const unsigned char *deferred = nullptr) {
  desc_handle *ird = stmt->ird;
  if (!ird || ird->count == -1) return SQL_NO_DATA;
  if (!stmt->jresultset) return SQL_NO_DATA;  // nothing to read (a catalog call without result, too)
  jint move;
  switch (orientation) {
    case SQL_FETCH_NEXT: move = RM_NEXT; break;
    case SQL_FETCH_FIRST: move = RM_FIRST; break;
    case SQL_FETCH_LAST: move = RM_LAST; break;
    case SQL_FETCH_PRIOR: move = RM_PRIOR; break;
    case SQL_FETCH_ABSOLUTE: move = RM_ABSOLUTE; break;
    case SQL_FETCH_RELATIVE: move = RM_RELATIVE; break;
    default: return SQL_NO_DATA;
  }
  row_reader *r = current_reader(env, stmt);
  if (!r) return SQL_ERROR;
  jint off = clamp_offset(offset);
  for (int guard = 0;; ++guard) {
    stmt->fetch_bits &= ROW_WARNINGS;  // warnings are reported once, by the entry point
    SQLRETURN rc = read_row(env, stmt, r, move, off);
    if (rc != SQL_SUCCESS) return rc;
    if (ird->count < 1 || stmt->retrieve_data == SQL_RD_OFF) return SQL_SUCCESS;
    SQLRETURN kept = SQL_SUCCESS;
    for (int i = 1; i <= ird->count; ++i) {
      desc_record *rec = desc_rec(ird, i);
      if (deferred && deferred[i] && !(stmt->fetch_bits & ROW_PROBLEMS) &&
          row_reader_column(*r, i - 1).length != ROW_ERROR)
        continue;
      const int before = stmt->header.diagnostic_count;
      SQLRETURN c = rec ? cache_column(env, stmt, rec, i) : driver_get_jdbc_data(stmt, i, env);
      if (stmt->header.diagnostic_count > before) number_column(stmt, before, i);
      if (c == SQL_ERROR) return c;
      if (c == SQL_SUCCESS_WITH_INFO) kept = c;
    }
    if (stmt->result_kind != RESULT_CATALOG || !fix_catalog_row(env, stmt) || guard > 1000000) return kept;
    // A rejected row: go on with the row beyond it.
    move = backward ? RM_PRIOR : RM_NEXT;
    off = 0;
  }
}

// True for the orientations that look for their rows from the end or move
// towards the start: a row the type list rejects is followed by the one
// before it.
bool looks_backward(SQLSMALLINT orientation, SQLLEN offset) {
  return orientation == SQL_FETCH_PRIOR || orientation == SQL_FETCH_LAST ||
         ((orientation == SQL_FETCH_ABSOLUTE || orientation == SQL_FETCH_RELATIVE) && offset < 0);
}

}  // namespace

SQLRETURN driver_fetch(JNIEnv *env, stmt_handle *stmt, SQLSMALLINT orientation, SQLLEN offset) {
  return fetch_row(env, stmt, orientation, offset, looks_backward(orientation, offset));
}

namespace {

// rowset_span when the JDBC cursor does not stand on a row of the rowset:
// somewhere not known, or after the last row (the rowset was cut by the
// end).
enum : SQLLEN { SPAN_UNKNOWN = -1, SPAN_PAST_LAST = -2 };

// The number of rows of the current result, for the positioning rules that
// count from the end: the cursor moves to the last row and asks its number
// (the fetch then moves it where the rowset starts). -1 after posting why
// not.
SQLLEN result_row_count(JNIEnv *env, stmt_handle *stmt) {
  if (!env) {
    post_stmt_error(stmt, "General error: the row needs the Java VM", "HY000", 0, __FILE__, __LINE__);
    return -1;
  }
  jmethodID last = java_method(env, JM_mid_last);
  jmethodID number = last ? java_method(env, JM_ResultSet_getRow) : nullptr;
  jboolean on_row = JNI_FALSE;
  jint rows = 0;
  if (number) on_row = env->CallBooleanMethod(stmt->jresultset, last);
  if (number && !env->ExceptionCheck() && on_row) rows = env->CallIntMethod(stmt->jresultset, number);
  if (hasExceptionOccurred(env, stmt->dbc)) {
    stmt_error(env, stmt, __FILE__, __LINE__);
    return -1;
  }
  if (!on_row) return 0;
  if (rows < 1) {
    post_stmt_error(stmt, "General error: the JDBC driver does not number the rows of the result", "HY000", 0,
                    __FILE__, __LINE__);
    return -1;
  }
  return rows;
}

}  // namespace

SQLRETURN SLV_SQLFetch(JNIEnv *env, stmt_handle *stmt, SQLSMALLINT orientation, SQLLEN offset) {
  if (!stmt || !handle_is_live(stmt, HT_STMT)) return SQL_INVALID_HANDLE;
  desc_handle *ard = stmt->ard, *ird = stmt->ird;
  auto *processed = static_cast<SQLULEN *>(ird->rows_processed_ptr);
  auto *status = static_cast<SQLUSMALLINT *>(ird->array_status_ptr);
  if (processed) *processed = 0;
  const SQLLEN rows = ard->array_size > 0 ? static_cast<SQLLEN>(ard->array_size) : 1;
  stmt->rowset_rows = rows;

  // Where the rowset starts, by ODBC's positioning rules; the rules that
  // count from the end learn the row count first.
  SQLRETURN stop = SQL_SUCCESS;
  rowset_target target = rowset_start(orientation, offset, rows, stmt->rowset_start, ROW_COUNT_UNKNOWN);
  if (target.start == ROWSET_NEEDS_COUNT) {
    const bool result = ird->count != -1 && stmt->jresultset;
    const SQLLEN count = result ? result_row_count(env, stmt) : 0;
    stmt->rowset_span = SPAN_UNKNOWN;  // last() moved the cursor
    if (count < 0) stop = SQL_ERROR;
    else target = rowset_start(orientation, offset, rows, stmt->rowset_start, count);
  }
  const bool has_row = stop == SQL_SUCCESS && target.start >= 1;

  // How the JDBC cursor gets there: next() from the row before it, for the
  // next rowset after one cut by the end (next() finds the end again), and
  // on a cursor that only goes forward; absolute() otherwise.
  SQLSMALLINT first = SQL_FETCH_ABSOLUTE;
  SQLLEN first_offset = target.start;
  const SQLLEN span = stmt->rowset_span;
  const bool from_row_before = stmt->rowset_start >= 0 && span >= 0 && stmt->rowset_start + span + 1 == target.start;
  if (from_row_before || (orientation == SQL_FETCH_NEXT && (span == SPAN_PAST_LAST ||
                                                            stmt->cursor_type == SQL_CURSOR_FORWARD_ONLY))) {
    first = SQL_FETCH_NEXT;
    first_offset = 0;
  }
  const bool backward = looks_backward(orientation, offset);
  bool any_problem = false;
  if (has_row && target.before_first) {
    post_state_error(stmt, "01S06", "Attempt to fetch before the result set returned the first rowset");
    any_problem = true;
  }

  // A forward-only, read-only cursor reads its rows ahead: a rowset as
  // many per call into Java as the reader's buffer holds, one row at a time
  // in growing blocks. Not when the JDBC cursor must stand on the
  // application's row: a cursor that scrolls or updates, one whose name the
  // application gave to JDBC or asked for, or a query that locks its rows
  // (positioned statements name the cursor).
  row_reader *ahead = nullptr;
  if (has_row && first == SQL_FETCH_NEXT && reads_ahead(stmt)) ahead = current_reader(env, stmt, false);
  if (ahead && ahead->stays_on_row) ahead = nullptr;
  if (ahead && rows == 1) row_reader_read_ahead_growing(*ahead);

  SQLLEN stopped_at = has_row ? rows : 0;
  if (!has_row && stop == SQL_SUCCESS) stop = SQL_NO_DATA;
  // A rowset's bound columns are planned once; one row a call plans them
  // as it copies.
  bound_plan plan;
  const bound_plan *planned = nullptr;
  if (rows > 1 && has_row && ird->count > 0 && stmt->retrieve_data != SQL_RD_OFF) {
    if (plan_bound_columns(stmt, rows, plan)) {
      planned = &plan;
    } else {
      stop = out_of_memory(stmt);
      stopped_at = 0;
    }
  }
  const unsigned char *deferred = plan.deferred.empty() ? nullptr : plan.deferred.data();
  SQLLEN read = 0;
  for (SQLLEN r = 0; r < stopped_at; ++r) {
    stmt->param_row = r;
    const int before = stmt->header.diagnostic_count;
    if (ahead && rows > 1)
      row_reader_read_ahead(*ahead, static_cast<int>(rows - r > INT32_MAX / 2 ? INT32_MAX / 2 : rows - r));
    SQLRETURN res = r == 0 ? fetch_row(env, stmt, first, first_offset, backward, deferred)
                           : fetch_row(env, stmt, SQL_FETCH_NEXT, 0, false, deferred);
    if (res != SQL_SUCCESS && res != SQL_SUCCESS_WITH_INFO) {
      stop = res;
      stopped_at = r;
      if (stmt->header.diagnostic_count > before) number_records(stmt, before, r + 1);
      break;
    }
    if (ird->count > 0 && stmt->retrieve_data != SQL_RD_OFF) {
      SQLRETURN b = fill_bound_columns(env, stmt, planned, r);
      if (b != SQL_SUCCESS) res = b;
    }
    if (res != SQL_SUCCESS || stmt->header.diagnostic_count > before) any_problem = true;
    if (stmt->header.diagnostic_count > before) number_records(stmt, before, r + 1);
    if (status) status[r] = row_status_of(res);
    if (processed) ++*processed;
    read = r + 1;
    if (rows == 1) stop = res;
  }
  if (ahead && stmt->reader == ahead) row_reader_read_ahead(*ahead, 0);
  if (status)
    for (SQLLEN r = stopped_at; r < rows; ++r) status[r] = row_status_of(stop);

  // Where the cursor stands now: on the rowset (the JDBC cursor on its last
  // row when the rowset was read whole), or beyond either end.
  if (read > 0 || (has_row && stop == SQL_ERROR)) {
    stmt->rowset_start = target.start;
    stmt->rowset_span = read == rows ? rows - 1 : stop == SQL_NO_DATA ? SPAN_PAST_LAST : SPAN_UNKNOWN;
  } else if ((has_row && !backward) || target.start == ROWSET_AFTER_END) {
    stmt->rowset_start = ROWSET_AFTER_END;  // no row there: beyond the end
    stmt->rowset_span = SPAN_UNKNOWN;
  } else if (has_row || target.start == ROWSET_BEFORE_START) {  // passed over towards the start
    stmt->rowset_start = ROWSET_BEFORE_START;
    stmt->rowset_span = SPAN_UNKNOWN;
  }
  if (rows == 1 || stopped_at == 0) return stop;
  if (stop == SQL_ERROR) any_problem = true;
  return any_problem ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

row_reader *reader_for_first_rows(JNIEnv *env, stmt_handle *stmt, const std::vector<jint> &plan) {
  row_reader *r = stmt->reader;
  const desc_handle *ard = stmt->ard;
  if (!r || plan.empty() || !ard || ard->array_size != 1 || stmt->rowset_size > 1 || stmt->text_locks_rows ||
      stmt->cursor_scrollable != SQL_NONSCROLLABLE || stmt->cursor_type != SQL_CURSOR_FORWARD_ONLY ||
      stmt->concurrency != SQL_CONCUR_READ_ONLY || stmt->cursor_name_set == 1 || stmt->cursor_name_set == 3)
    return nullptr;
  if (!row_reader_open(env, *r, plan.data(), static_cast<int>(plan.size()))) {
    clear_java_exception(env);
    return nullptr;
  }
  r->stays_on_row = false;
  return r;
}
