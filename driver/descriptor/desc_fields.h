// Reading and writing single descriptor fields at their ODBC widths, for
// SQLGetDescField/SQLSetDescField and their wide twins.
#pragma once

#include "base/desc_record.h"
#include "base/handles.h"

// The width of a field's value, or that it is a text.
enum desc_value_kind : int {
  DV_I16,   // SQLSMALLINT
  DV_I32,   // SQLINTEGER
  DV_LEN,   // SQLLEN
  DV_ULEN,  // SQLULEN
  DV_PTR,   // SQLPOINTER
  DV_TEXT,  // NUL-terminated UTF-8
};

struct desc_value {
  desc_value_kind kind = DV_I16;
  SQLLEN number = 0;          // DV_I16, DV_I32, DV_LEN, DV_ULEN
  SQLPOINTER pointer = nullptr;
  const char *text = nullptr;  // DV_TEXT: points into the record
};

// The kind of field `field`, or false when the identifier is not a field
// the driver keeps. `header` tells whether it is a header field.
bool desc_field_kind(SQLSMALLINT field, desc_value_kind &kind, bool &header);

// SQLGetDescField's lookup of field `field` of record `rec`: SQL_SUCCESS
// with `out` filled; SQL_NO_DATA for a record field beyond the count;
// SQL_ERROR with 07009 (negative record) or HY091 (unknown field) posted on
// the descriptor.
SQLRETURN desc_get_field(desc_handle *desc, SQLSMALLINT rec, SQLSMALLINT field, desc_value &out);

// Writes a number or pointer at its width (nothing when `out` is null) and
// the width into `*len`.
void desc_put_value(const desc_value &v, SQLPOINTER out, SQLINTEGER *len);

// SQLSetDescField without text fields: `value` carries the value itself.
// Posts 07009, HY016 (an implementation row descriptor), HY091 or HY001.
SQLRETURN desc_set_field(desc_handle *desc, SQLSMALLINT rec, SQLSMALLINT field, SQLPOINTER value);

// True when the descriptor is a statement's implementation row descriptor.
bool desc_is_ird(const desc_handle *desc);
