// SQLSetStmtAttr and SQLGetStmtAttr. Statement attributes are kept in the
// statement or in the descriptors it uses; every one of them is SQLULEN or
// pointer wide.
#include "api/attributes.h"
#include "api/entry.h"

namespace {

// Attributes kept in a statement field. `settable` false: read here, set by
// the cursor rules or fixed.
struct stmt_field {
  // Key that find() compares with the attribute number the application passes in.
  SQLINTEGER attribute;
  // Pointer to a member rather than an address, so one constant table serves every statement: it
  // is joined to a handle with stmt->*field. The member has to be SQLULEN, because both workers
  // move it as one.
  SQLULEN stmt_handle::*field;
  // Only _SQLSetStmtAttr looks at this; _SQLGetStmtAttr answers from the field either way.
  bool settable;
};

// find() stops at the first match, so an attribute needs just one row. A row marked false does not
// end a set call: the attribute goes on to the cursor rules and then the switch in
// _SQLSetStmtAttr, and it is reported as unknown if neither takes it.
constexpr stmt_field STMT_FIELDS[] = {
    {SQL_ATTR_QUERY_TIMEOUT, &stmt_handle::query_timeout, true},
    {SQL_ATTR_MAX_ROWS, &stmt_handle::max_rows, true},
    {SQL_ATTR_NOSCAN, &stmt_handle::noscan, true},
    {SQL_ATTR_MAX_LENGTH, &stmt_handle::max_length, true},
    {SQL_ATTR_SIMULATE_CURSOR, &stmt_handle::simulate_cursor, true},
    {SQL_ATTR_RETRIEVE_DATA, &stmt_handle::retrieve_data, true},
    {SQL_ATTR_METADATA_ID, &stmt_handle::metadata_id, true},
    {SQL_ATTR_CURSOR_TYPE, &stmt_handle::cursor_type, false},
    {SQL_ATTR_CONCURRENCY, &stmt_handle::concurrency, false},
    {SQL_ROWSET_SIZE, &stmt_handle::rowset_size, false},
    {SQL_ATTR_USE_BOOKMARKS, &stmt_handle::use_bookmarks, false},
    {SQL_ATTR_ENABLE_AUTO_IPD, &stmt_handle::enable_auto_ipd, false},
    {SQL_ATTR_CURSOR_SCROLLABLE, &stmt_handle::cursor_scrollable, false},
    {SQL_ATTR_CURSOR_SENSITIVITY, &stmt_handle::cursor_sensitivity, false},
};

// Attributes kept in a descriptor the statement uses.
enum class desc_field { array_size, bind_type, status_ptr, offset_ptr, processed_ptr };
// Maps an attribute in two steps: which of the statement's descriptors, then which field inside
// it.
struct desc_attr {
  SQLINTEGER attribute;
  // Names the statement's descriptor pointer, not a descriptor. It is followed at call time, so
  // once an application descriptor has been replaced, these attributes read and write the
  // replacement.
  desc_handle *stmt_handle::*desc;
  // The same field carries a different attribute in each descriptor: status_ptr is the row
  // operation array in the ARD and the row status array in the IRD.
  desc_field field;
};

// Setting SQL_ATTR_PARAMSET_SIZE to 10, for example, finds the apd row and stores 10 in
// apd->array_size. Because the value lives in the descriptor, statements that share an explicit
// descriptor also share these settings.
constexpr desc_attr DESC_ATTRS[] = {
    {SQL_ATTR_ROW_BIND_TYPE, &stmt_handle::ard, desc_field::bind_type},
    {SQL_ATTR_ROW_ARRAY_SIZE, &stmt_handle::ard, desc_field::array_size},
    {SQL_ATTR_ROW_BIND_OFFSET_PTR, &stmt_handle::ard, desc_field::offset_ptr},
    {SQL_ATTR_ROW_OPERATION_PTR, &stmt_handle::ard, desc_field::status_ptr},
    {SQL_ATTR_ROW_STATUS_PTR, &stmt_handle::ird, desc_field::status_ptr},
    {SQL_ATTR_ROWS_FETCHED_PTR, &stmt_handle::ird, desc_field::processed_ptr},
    {SQL_ATTR_PARAM_BIND_TYPE, &stmt_handle::apd, desc_field::bind_type},
    {SQL_ATTR_PARAMSET_SIZE, &stmt_handle::apd, desc_field::array_size},
    {SQL_ATTR_PARAM_BIND_OFFSET_PTR, &stmt_handle::apd, desc_field::offset_ptr},
    {SQL_ATTR_PARAM_OPERATION_PTR, &stmt_handle::apd, desc_field::status_ptr},
    {SQL_ATTR_PARAM_STATUS_PTR, &stmt_handle::ipd, desc_field::status_ptr},
    {SQL_ATTR_PARAMS_PROCESSED_PTR, &stmt_handle::ipd, desc_field::processed_ptr},
};

// Linear search of either table, with the length deduced from the array. The result points into
// the constant table and must not be freed.
template <class T, size_t N> const T *find(const T (&table)[N], SQLINTEGER attribute) {
  for (const T &row : table)
    if (row.attribute == attribute) return &row;
  // Null is the normal answer for an attribute kept elsewhere; callers then try the next source.
  return nullptr;
}

// The first two fields take the number carried in the pointer argument itself, the others keep the
// address. Nothing is read through that address here, so the application still owns the memory
// behind it, and null is stored like any other value. There is no default case: a new desc_field
// needs a case here and in get_desc_field, or the call would report success without doing
// anything.
void set_desc_field(desc_handle *d, desc_field f, SQLPOINTER value) {
  switch (f) {
    case desc_field::array_size: d->array_size = attr_ulen(value); break;
    case desc_field::bind_type: d->bind_type = attr_ulen(value); break;
    case desc_field::status_ptr: d->array_status_ptr = value; break;
    case desc_field::offset_ptr: d->bind_offset_ptr = value; break;
    case desc_field::processed_ptr: d->rows_processed_ptr = value; break;
  }
}

// Mirror of set_desc_field. For the pointer fields the application gets back the address it
// stored, not what the address points to.
void get_desc_field(const desc_handle *d, desc_field f, SQLPOINTER out, SQLINTEGER *len) {
  switch (f) {
    case desc_field::array_size: put_attr_ulen(out, len, d->array_size); break;
    case desc_field::bind_type: put_attr_ulen(out, len, d->bind_type); break;
    case desc_field::status_ptr: put_attr_ptr(out, len, d->array_status_ptr); break;
    case desc_field::offset_ptr: put_attr_ptr(out, len, d->bind_offset_ptr); break;
    case desc_field::processed_ptr: put_attr_ptr(out, len, d->rows_processed_ptr); break;
  }
}

// SQL_ATTR_APP_ROW_DESC / SQL_ATTR_APP_PARAM_DESC: an explicit descriptor of
// the statement's connection replaces the statement's own; a null handle or
// the statement's own descriptor puts that back.
SQLRETURN set_app_desc(stmt_handle *stmt, desc_handle *stmt_handle::*current, desc_handle *implicit,
                       SQLPOINTER value) {
  // Must come before the alloc_type test, which refuses automatically allocated descriptors and
  // would refuse the statement's own one too.
  if (!value || value == implicit) {
    stmt->*current = implicit;
    return SQL_SUCCESS;
  }
  desc_handle *d = as_handle<desc_handle>(value);
  // An automatic descriptor that gets this far belongs to another statement or to the other role,
  // such as the statement's own ARD offered as its APD.
  if (d && d->alloc_type == SQL_DESC_ALLOC_AUTO) {
    post_table_error(stmt, ERR_HY017);
    return SQL_ERROR;
  }
  // Covers both a value that gave no descriptor and a descriptor of another connection. The
  // statement keeps its current descriptor on either error.
  if (!d || d->dbc != stmt->dbc) {
    post_table_error(stmt, ERR_HY024);
    return SQL_ERROR;
  }
  // Only the pointer moves: the descriptor used before is neither freed nor copied from.
  stmt->*current = d;
  return SQL_SUCCESS;
}

}  // namespace

SQLRETURN _SQLSetStmtAttr(JNIEnv *, stmt_handle *stmt, SQLINTEGER attribute, SQLPOINTER value) {
  if (attribute == SQL_ATTR_QUERY_TIMEOUT) return set_query_timeout(stmt, stmt->query_timeout, attr_ulen(value));
  if (const stmt_field *f = find(STMT_FIELDS, attribute); f && f->settable) {
    stmt->*(f->field) = attr_ulen(value);
    return SQL_SUCCESS;
  }
  if (const desc_attr *d = find(DESC_ATTRS, attribute)) {
    set_desc_field(stmt->*(d->desc), d->field, value);
    return SQL_SUCCESS;
  }
  if (is_cursor_attribute(attribute)) return apply_cursor_rule(stmt, attribute, attr_ulen(value));
  switch (attribute) {
    case SQL_ROWSET_SIZE:  // SQLExtendedFetch's rowset, for its own calls only
      stmt->rowset_size = attr_ulen(value);
      return SQL_SUCCESS;
    case SQL_ATTR_FETCH_BOOKMARK_PTR: return SQL_SUCCESS;
    case SQL_ATTR_APP_ROW_DESC: return set_app_desc(stmt, &stmt_handle::ard, stmt->implicit_ard, value);
    case SQL_ATTR_APP_PARAM_DESC: return set_app_desc(stmt, &stmt_handle::apd, stmt->implicit_apd, value);
    case SQL_ATTR_IMP_ROW_DESC:
    case SQL_ATTR_IMP_PARAM_DESC:
    case SQL_ATTR_ROW_NUMBER: return attr_not_implemented(stmt);
    case SQL_ATTR_ASYNC_ENABLE:
    case SQL_ATTR_USE_BOOKMARKS: return attr_ulen(value) == 0 ? SQL_SUCCESS : attr_not_implemented(stmt);
    case SQL_ATTR_ENABLE_AUTO_IPD:
      return attr_ulen(value) == SQL_TRUE ? SQL_SUCCESS : attr_not_implemented(stmt);
    case SQL_ATTR_KEYSET_SIZE: return attr_ulen(value) == 0 ? SQL_SUCCESS : attr_value_changed(stmt);
    default: return attr_unknown(stmt);  // SQL_GET_BOOKMARK (13) included
  }
}

SQLRETURN _SQLGetStmtAttr(JNIEnv *, stmt_handle *stmt, SQLINTEGER attribute, SQLPOINTER value,
                          SQLINTEGER, SQLINTEGER *string_length) {
  if (const stmt_field *f = find(STMT_FIELDS, attribute)) {
    put_attr_ulen(value, string_length, stmt->*(f->field));
    return SQL_SUCCESS;
  }
  if (const desc_attr *d = find(DESC_ATTRS, attribute)) {
    get_desc_field(stmt->*(d->desc), d->field, value, string_length);
    return SQL_SUCCESS;
  }
  switch (attribute) {
    case SQL_ATTR_APP_ROW_DESC: put_attr_ptr(value, string_length, stmt->ard); return SQL_SUCCESS;
    case SQL_ATTR_APP_PARAM_DESC: put_attr_ptr(value, string_length, stmt->apd); return SQL_SUCCESS;
    case SQL_ATTR_IMP_ROW_DESC: put_attr_ptr(value, string_length, stmt->ird); return SQL_SUCCESS;
    case SQL_ATTR_IMP_PARAM_DESC: put_attr_ptr(value, string_length, stmt->ipd); return SQL_SUCCESS;
    case SQL_ATTR_KEYSET_SIZE: put_attr_ulen(value, string_length, 0); return SQL_SUCCESS;
    case SQL_ATTR_ROW_NUMBER:  // the current row: the rowset's first; 0 when there is none
      put_attr_ulen(value, string_length, stmt->rowset_start > 0 ? static_cast<SQLULEN>(stmt->rowset_start) : 0);
      return SQL_SUCCESS;
    case SQL_ATTR_FETCH_BOOKMARK_PTR: put_attr_ptr(value, string_length, nullptr); return SQL_SUCCESS;
    case SQL_ATTR_ASYNC_ENABLE: return attr_not_implemented(stmt);
    default: return attr_unknown(stmt);  // SQL_GET_BOOKMARK (13) included
  }
}

STVN_EXPORT SQLRETURN SQLSetStmtAttr(SQLHSTMT StatementHandle, SQLINTEGER Attribute, SQLPOINTER Value,
                                     SQLINTEGER) {
  return odbc_entry<stmt_handle>(StatementHandle, ENTRY_STD | ENTRY_ENV_FIRST,
                                 [&](JNIEnv *env, stmt_handle *stmt) {
                                   return _SQLSetStmtAttr(env, stmt, Attribute, Value);
                                 }, [&](trace_args &a) { a.num("Attribute", Attribute).ptr("Value", Value); });
}

STVN_EXPORT SQLRETURN SQLGetStmtAttr(SQLHSTMT StatementHandle, SQLINTEGER Attribute, SQLPOINTER Value,
                                     SQLINTEGER BufferLength, SQLINTEGER *StringLength) {
  return odbc_entry<stmt_handle>(StatementHandle, ENTRY_STD | ENTRY_ENV_FIRST,
                                 [&](JNIEnv *env, stmt_handle *stmt) {
                                   return _SQLGetStmtAttr(env, stmt, Attribute, Value, BufferLength,
                                                          StringLength);
                                 }, [&](trace_args &a) { a.num("Attribute", Attribute); });
}
