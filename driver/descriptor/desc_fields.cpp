/*
 * Reads and writes single descriptor fields with the help of two tables, one for the header and
 * one for the records. A lookup tries the header table first; header fields then go through a
 * switch, while most record fields are copied by their offset and member width. Reading fills a
 * desc_value whose kind later tells desc_put_value how many bytes to write. Writing sends the type
 * fields and the count through the rules of desc_write, which keep the dependent members in step.
 */
#include "descriptor/desc_fields.h"

#include "base/diag.h"
#include "descriptor/descriptors.h"
#include "descriptor/desc_write.h"

#include <cstdint>
#include <cstring>

namespace {

// Where a record field lives and how wide it is.
struct field_entry {
  SQLSMALLINT id;
  // The width the application sees; the member itself can be narrower, see `member_size`.
  desc_value_kind kind;
  bool settable;  // by SQLSetDescField
  size_t offset;  // in desc_record
};

// Ties each entry to its member by name, so reordering desc_record does not break the table.
// offsetof is guaranteed just for standard-layout types.
#define REC(id, kind, settable, member) {id, kind, settable, offsetof(desc_record, member)}
// The order of entries does not matter, as the search is linear. A DV_TEXT member has to be a
// character array inside the record, because readers get its address and not a pointer stored
// there.
const field_entry RECORD_FIELDS[] = {
    REC(SQL_DESC_AUTO_UNIQUE_VALUE, DV_I32, false, auto_unique_value),
    REC(SQL_DESC_BASE_COLUMN_NAME, DV_TEXT, false, base_column_name),
    REC(SQL_DESC_BASE_TABLE_NAME, DV_TEXT, false, base_table_name),
    REC(SQL_DESC_CASE_SENSITIVE, DV_I32, false, case_sensitive),
    REC(SQL_DESC_CATALOG_NAME, DV_TEXT, false, catalog_name),
    REC(SQL_DESC_CONCISE_TYPE, DV_I16, true, concise_type),
    REC(SQL_DESC_DATA_PTR, DV_PTR, true, data_ptr),
    REC(SQL_DESC_DATETIME_INTERVAL_CODE, DV_I16, true, datetime_interval_code),
    REC(SQL_DESC_DATETIME_INTERVAL_PRECISION, DV_I32, true, datetime_interval_precision),
    REC(SQL_DESC_DISPLAY_SIZE, DV_LEN, false, display_size),
    REC(SQL_DESC_FIXED_PREC_SCALE, DV_I16, false, fixed_prec_scale),
    REC(SQL_DESC_INDICATOR_PTR, DV_PTR, true, indicator_ptr),
    REC(SQL_DESC_LABEL, DV_TEXT, false, label),
    REC(SQL_DESC_LENGTH, DV_ULEN, true, length),
    REC(SQL_DESC_LITERAL_PREFIX, DV_TEXT, false, literal_prefix),
    REC(SQL_DESC_LITERAL_SUFFIX, DV_TEXT, false, literal_suffix),
    REC(SQL_DESC_LOCAL_TYPE_NAME, DV_TEXT, false, local_type_name),
    REC(SQL_DESC_NAME, DV_TEXT, false, name),
    REC(SQL_DESC_NULLABLE, DV_I16, false, nullable),
    REC(SQL_DESC_NUM_PREC_RADIX, DV_I32, true, num_prec_radix),
    REC(SQL_DESC_OCTET_LENGTH, DV_LEN, true, octet_length),
    REC(SQL_DESC_OCTET_LENGTH_PTR, DV_PTR, true, octet_length_ptr),
    REC(SQL_DESC_PARAMETER_TYPE, DV_I16, true, parameter_type),
    REC(SQL_DESC_PRECISION, DV_I16, true, precision),
    REC(SQL_DESC_SCALE, DV_I16, true, scale),
    REC(SQL_DESC_SCHEMA_NAME, DV_TEXT, false, schema_name),
    REC(SQL_DESC_SEARCHABLE, DV_I16, false, searchable),
    REC(SQL_DESC_TABLE_NAME, DV_TEXT, false, table_name),
    REC(SQL_DESC_TYPE, DV_I16, true, type),
    REC(SQL_DESC_TYPE_NAME, DV_TEXT, false, type_name),
    REC(SQL_DESC_UNNAMED, DV_I16, true, unnamed),
    REC(SQL_DESC_UNSIGNED, DV_I16, false, unsigned_),
    REC(SQL_DESC_UPDATABLE, DV_I16, false, updatable),
};
#undef REC

// Widths of the record members behind each kind (auto-unique value and
// case sensitive are 16-bit members read as 32-bit values).
size_t member_size(const field_entry &f) {
  // Reading these at the 32-bit width of their kind would pull in the bytes of the neighbouring
  // member.
  if (f.id == SQL_DESC_AUTO_UNIQUE_VALUE || f.id == SQL_DESC_CASE_SENSITIVE) return sizeof(SQLSMALLINT);
  switch (f.kind) {
    case DV_I16: return sizeof(SQLSMALLINT);
    case DV_I32: return sizeof(SQLINTEGER);
    case DV_LEN: return sizeof(SQLLEN);
    case DV_ULEN: return sizeof(SQLULEN);
    case DV_PTR: return sizeof(SQLPOINTER);
    // Texts have no fixed width; `desc_get_field` handles them before it would call `read_member`.
    case DV_TEXT: return 0;
  }
  return 0;
}

const field_entry *find_record_field(SQLSMALLINT id) {
  for (const field_entry &f : RECORD_FIELDS)
    if (f.id == id) return &f;
  return nullptr;
}

// Has no offset, since header fields are reached by the switches in `desc_get_field` and
// `desc_set_field`. A new entry needs a case in both.
struct header_entry {
  SQLSMALLINT id;
  desc_value_kind kind;
};
const header_entry HEADER_FIELDS[] = {
    {SQL_DESC_ALLOC_TYPE, DV_I16},       {SQL_DESC_ARRAY_SIZE, DV_ULEN},
    {SQL_DESC_ARRAY_STATUS_PTR, DV_PTR}, {SQL_DESC_BIND_OFFSET_PTR, DV_PTR},
    {SQL_DESC_BIND_TYPE, DV_I32},        {SQL_DESC_COUNT, DV_I16},
    {SQL_DESC_ROWS_PROCESSED_PTR, DV_PTR},
};

const header_entry *find_header_field(SQLSMALLINT id) {
  for (const header_entry &h : HEADER_FIELDS)
    if (h.id == id) return &h;
  return nullptr;
}

// Copies at the member's own width and then widens, so a 16-bit -1 is still -1 as SQLLEN. Unsigned
// lengths pass through SQLLEN too and get their type back in `desc_put_value`.
SQLLEN read_member(const desc_record &r, const field_entry &f) {
  const auto *p = reinterpret_cast<const unsigned char *>(&r) + f.offset;
  switch (member_size(f)) {
    case sizeof(SQLSMALLINT): { SQLSMALLINT v; memcpy(&v, p, sizeof v); return v; }
    case sizeof(SQLINTEGER): { SQLINTEGER v; memcpy(&v, p, sizeof v); return v; }
    // Takes the pointer-wide members. Where SQLLEN has 4 bytes, the SQLINTEGER case has already
    // handled them at the same width.
    default: { SQLLEN v; memcpy(&v, p, sizeof v); return v; }
  }
}

// The pointer argument is the number itself, not an address to read: 12 passed as a pointer is cut
// to the member's width and stored as 12.
void write_member(desc_record &r, const field_entry &f, SQLPOINTER value) {
  auto *p = reinterpret_cast<unsigned char *>(&r) + f.offset;
  auto bits = reinterpret_cast<uintptr_t>(value);
  switch (member_size(f)) {
    case sizeof(SQLSMALLINT): { auto v = static_cast<SQLSMALLINT>(bits); memcpy(p, &v, sizeof v); break; }
    case sizeof(SQLINTEGER): { auto v = static_cast<SQLINTEGER>(bits); memcpy(p, &v, sizeof v); break; }
    // Fits SQLLEN, SQLULEN and pointers alike, because all three are as wide as SQLPOINTER.
    default: memcpy(p, &value, sizeof value); break;
  }
}

// Read in place of a record that lies within the count but has no slot: its numbers are 0, its
// pointers null and its texts empty.
const desc_record ZERO_RECORD{};

}  // namespace

// Only the descriptor that its owning statement names as its implicit IRD qualifies; a null
// descriptor or one without an owner gives false.
bool desc_is_ird(const desc_handle *desc) {
  return desc && desc->owner_stmt && desc->owner_stmt->implicit_ird == desc;
}

// Leaves `kind` and `header` untouched when it returns false.
bool desc_field_kind(SQLSMALLINT field, desc_value_kind &kind, bool &header) {
  if (const header_entry *h = find_header_field(field)) {
    kind = h->kind;
    header = true;
    return true;
  }
  if (const field_entry *f = find_record_field(field)) {
    kind = f->kind;
    header = false;
    return true;
  }
  return false;
}

SQLRETURN desc_get_field(desc_handle *desc, SQLSMALLINT rec, SQLSMALLINT field, desc_value &out) {
  // A negative record number is refused even for header fields, which otherwise ignore `rec`.
  if (rec < 0) {
    post_table_error(desc, ERR_07009);
    return SQL_ERROR;
  }
  if (const header_entry *h = find_header_field(field)) {
    out.kind = h->kind;
    switch (field) {
      case SQL_DESC_ALLOC_TYPE: out.number = desc->alloc_type; break;
      case SQL_DESC_ARRAY_SIZE: out.number = static_cast<SQLLEN>(desc->array_size); break;
      case SQL_DESC_ARRAY_STATUS_PTR: out.pointer = desc->array_status_ptr; break;
      case SQL_DESC_BIND_OFFSET_PTR: out.pointer = desc->bind_offset_ptr; break;
      case SQL_DESC_BIND_TYPE: out.number = static_cast<SQLLEN>(desc->bind_type); break;
      case SQL_DESC_COUNT: out.number = desc->count; break;
      case SQL_DESC_ROWS_PROCESSED_PTR: out.pointer = desc->rows_processed_ptr; break;
      default: break;
    }
    return SQL_SUCCESS;
  }
  const field_entry *f = find_record_field(field);
  if (!f) {
    post_table_error(desc, ERR_HY091);
    return SQL_ERROR;
  }
  // Comes after the field lookup, so an unknown identifier gives HY091 even for a record beyond
  // the count.
  if (rec > desc->count) return SQL_NO_DATA;
  const desc_record *r = desc_rec(desc, rec);
  // The count can stand above the records that have slots.
  if (!r) r = &ZERO_RECORD;
  out.kind = f->kind;
  // The text is not copied: the pointer holds only as long as the record array stays in place.
  if (f->kind == DV_TEXT)
    out.text = reinterpret_cast<const char *>(r) + f->offset;
  else if (f->kind == DV_PTR)
    memcpy(&out.pointer, reinterpret_cast<const unsigned char *>(r) + f->offset, sizeof out.pointer);
  else
    out.number = read_member(*r, *f);
  return SQL_SUCCESS;
}

// The width is reported even when `out` is null. For DV_TEXT neither `out` nor `*len` is written,
// so the caller has to copy texts itself.
void desc_put_value(const desc_value &v, SQLPOINTER out, SQLINTEGER *len) {
  // The cast at each call picks the type and with it the byte count: DV_I16 writes exactly 2
  // bytes, leaving the rest of the buffer alone.
  auto put = [&](auto value) {
    if (out) memcpy(out, &value, sizeof value);
    if (len) *len = static_cast<SQLINTEGER>(sizeof value);
  };
  switch (v.kind) {
    case DV_I16: put(static_cast<SQLSMALLINT>(v.number)); break;
    case DV_I32: put(static_cast<SQLINTEGER>(v.number)); break;
    case DV_LEN: put(static_cast<SQLLEN>(v.number)); break;
    case DV_ULEN: put(static_cast<SQLULEN>(v.number)); break;
    case DV_PTR: put(v.pointer); break;
    case DV_TEXT: break;
  }
}

SQLRETURN desc_set_field(desc_handle *desc, SQLSMALLINT rec, SQLSMALLINT field, SQLPOINTER value) {
  // These two pointers name application buffers, so they stay settable on an IRD whose other
  // fields describe the result.
  if (desc_is_ird(desc) && field != SQL_DESC_ARRAY_STATUS_PTR && field != SQL_DESC_ROWS_PROCESSED_PTR) {
    post_state_error(desc, "HY016", "Cannot modify an implementation row descriptor");
    return SQL_ERROR;
  }
  if (rec < 0) {
    post_table_error(desc, ERR_07009);
    return SQL_ERROR;
  }
  auto bits = reinterpret_cast<uintptr_t>(value);
  if (find_header_field(field)) {
    switch (field) {
      case SQL_DESC_ALLOC_TYPE: desc->alloc_type = static_cast<SQLSMALLINT>(bits); break;
      case SQL_DESC_ARRAY_SIZE: desc->array_size = static_cast<SQLULEN>(bits); break;
      case SQL_DESC_ARRAY_STATUS_PTR: desc->array_status_ptr = value; break;
      case SQL_DESC_BIND_OFFSET_PTR: desc->bind_offset_ptr = value; break;
      case SQL_DESC_BIND_TYPE: desc->bind_type = static_cast<SQLUINTEGER>(bits); break;
      case SQL_DESC_ROWS_PROCESSED_PTR: desc->rows_processed_ptr = value; break;
      case SQL_DESC_COUNT:
        if (!desc_set_count(desc, static_cast<SQLSMALLINT>(bits))) {
          // `desc_set_count` only answers false, so the range is tested again to tell the causes
          // apart: -1 gives 07009, while a count in range that could not be reached gives HY001.
          const SQLSMALLINT n = static_cast<SQLSMALLINT>(bits);
          post_table_error(desc, n < 0 || n > DESC_MAX_RECORD ? ERR_07009 : ERR_HY001);
          return SQL_ERROR;
        }
        break;
      default: break;
    }
    return SQL_SUCCESS;
  }
  const field_entry *f = find_record_field(field);
  // A read-only field gets the same HY091 as an unknown one.
  if (!f || !f->settable) {
    post_table_error(desc, ERR_HY091);
    return SQL_ERROR;
  }
  if (rec > DESC_MAX_RECORD) {
    post_table_error(desc, ERR_07009);
    return SQL_ERROR;
  }
  // Writing to a record past the count creates it: with a count of 2, setting a field of record 5
  // grows the descriptor first.
  if ((rec > desc->count || !desc_rec(desc, rec)) && !desc_grow_exact(desc, rec)) {
    post_table_error(desc, ERR_HY001);
    return SQL_ERROR;
  }
  // Looked up after growing, since a pointer taken earlier could refer to an array that has been
  // replaced.
  desc_record *r = desc_rec(desc, rec);
  if (!r) {
    post_table_error(desc, ERR_HY001);
    return SQL_ERROR;
  }
  // Setting any other field unbinds the record.
  if (field != SQL_DESC_DATA_PTR && field != SQL_DESC_INDICATOR_PTR && field != SQL_DESC_OCTET_LENGTH_PTR &&
      field != SQL_DESC_UNNAMED)
    r->data_ptr = nullptr;
  // As type and size changes have just cleared the data pointer, an application has to set
  // SQL_DESC_DATA_PTR after them for the binding to last.
  switch (field) {
    case SQL_DESC_TYPE:
    case SQL_DESC_CONCISE_TYPE:
    case SQL_DESC_DATETIME_INTERVAL_CODE:
      desc_set_type_field(*r, field, static_cast<SQLSMALLINT>(bits));
      break;
    case SQL_DESC_DATA_PTR:
      // Binding a buffer checks that the record's type is one.
      if (value && !desc_types_consistent(*r)) {
        // The earlier data pointer stays in place on this error. A null value skips the check, so
        // a record can be unbound whatever its types are.
        post_state_error(desc, "HY021", "Inconsistent descriptor information");
        return SQL_ERROR;
      }
      r->data_ptr = value;
      break;
    // No text entry is settable, so a member width of 0 does not reach `write_member`, whose
    // default branch would copy a pointer over the text.
    default: write_member(*r, *f, value); break;
  }
  return SQL_SUCCESS;
}
