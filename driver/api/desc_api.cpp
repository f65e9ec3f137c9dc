// SQLGetDescField, SQLSetDescField, SQLGetDescRec and SQLSetDescRec. They
// work on the descriptor records alone and never reach JDBC.
#include "api/entry.h"
#include "api/workers.h"
#include "base/text.h"
#include "descriptor/desc_fields.h"
#include "descriptor/descriptors.h"
#include "descriptor/desc_write.h"

namespace {

// Text outputs by the one copy rule; 01004 when cut.
SQLRETURN copy_text(void *desc, const char *text, SQLPOINTER out, SQLINTEGER buffer_length,
                    SQLINTEGER *length) {
  // The test on the buffer comes after the copy, so a call without one still passes the length
  // pointer on but gets no truncation warning.
  if (copy_str_buffer_int(static_cast<char *>(out), buffer_length, length, text) && out) {
    post_table_error(desc, ERR_01004);
    return SQL_SUCCESS_WITH_INFO;
  }
  return SQL_SUCCESS;
}

// The record name by the copy rule; 01004 when cut.
SQLRETURN copy_name(void *desc, const char *text, SQLPOINTER out, SQLSMALLINT buffer_length,
                    SQLSMALLINT *length) {
  // Same rule as copy_text, but with the 16-bit buffer size and length pointer that SQLGetDescRec
  // takes.
  if (copy_str_buffer(static_cast<char *>(out), buffer_length, length, text) && out) {
    post_table_error(desc, ERR_01004);
    return SQL_SUCCESS_WITH_INFO;
  }
  return SQL_SUCCESS;
}

}  // namespace

// The field is first read into a tagged value, and its kind then picks the way out: text goes
// through the writer the caller supplies, anything else through desc_put_value. The narrow entry
// point supplies copy_text.
SQLRETURN _SQLGetDescField(desc_handle *desc, SQLSMALLINT rec, SQLSMALLINT field, SQLPOINTER value,
                           SQLINTEGER buffer_length, SQLINTEGER *length, text_writer_l write) {
  desc_value v;
  SQLRETURN rc = desc_get_field(desc, rec, field, v);
  // Whatever is not plain success goes back as it came, before either output is written here.
  if (rc != SQL_SUCCESS) return rc;
  // The buffer length matters only for text. A negative one passed along with a numeric field is
  // ignored rather than refused.
  if (v.kind == DV_TEXT) {
    if (buffer_length < 0) {
      post_table_error(desc, ERR_HY090);
      return SQL_ERROR;
    }
    return write(desc, v.text, value, buffer_length, length);
  }
  desc_put_value(v, value, length);
  return SQL_SUCCESS;
}

// The checks run in a fixed order that decides the result when several things are wrong: a record
// past the count gives SQL_NO_DATA even if the buffer length is negative. Record 0 passes the
// range test.
SQLRETURN _SQLGetDescRec(desc_handle *desc, SQLSMALLINT rec, SQLPOINTER name, SQLSMALLINT buffer_length,
                         SQLSMALLINT *name_length, SQLSMALLINT *type, SQLSMALLINT *subtype, SQLLEN *length,
                         SQLSMALLINT *precision, SQLSMALLINT *scale, SQLSMALLINT *nullable,
                         text_writer_s write) {
  if (rec < 0) {
    post_table_error(desc, ERR_07009);
    return SQL_ERROR;
  }
  if (rec > desc->count) return SQL_NO_DATA;
  if (buffer_length < 0) {
    post_table_error(desc, ERR_HY090);
    return SQL_ERROR;
  }
  // A number within the count may still have no record behind it. Such a gap reads as this shared,
  // constant default record, so the code below needs no null checks on r.
  static const desc_record none{};
  const desc_record *r = desc_rec(desc, rec);
  if (!r) r = &none;
  // The result is held back until the end so that the remaining outputs are filled even when the
  // name was cut. Each output pointer is optional.
  const SQLRETURN rc = write(desc, r->label, name, buffer_length, name_length);
  if (type) *type = r->concise_type;
  if (subtype) *subtype = r->datetime_interval_code;
  if (length) *length = r->octet_length;
  if (precision) *precision = r->precision;
  if (scale) *scale = r->scale;
  if (nullable) *nullable = r->nullable;
  return rc;
}

STVN_EXPORT SQLRETURN SQLGetDescField(SQLHDESC DescriptorHandle, SQLSMALLINT RecNumber,
                                      SQLSMALLINT FieldIdentifier, SQLPOINTER ValuePtr,
                                      SQLINTEGER BufferLength, SQLINTEGER *StringLengthPtr) {
  return odbc_entry<desc_handle>(DescriptorHandle, 0, [&](JNIEnv *, desc_handle *desc) -> SQLRETURN {
    return _SQLGetDescField(desc, RecNumber, FieldIdentifier, ValuePtr, BufferLength, StringLengthPtr, copy_text);
  }, [&](trace_args &a) { a.num("RecNumber", RecNumber).num("FieldIdentifier", FieldIdentifier); });
}

STVN_EXPORT SQLRETURN SQLSetDescField(SQLHDESC DescriptorHandle, SQLSMALLINT RecNumber,
                                      SQLSMALLINT FieldIdentifier, SQLPOINTER ValuePtr, SQLINTEGER) {
  return odbc_entry<desc_handle>(DescriptorHandle, 0, [&](JNIEnv *, desc_handle *desc) -> SQLRETURN {
    return desc_set_field(desc, RecNumber, FieldIdentifier, ValuePtr);
  }, [&](trace_args &a) { a.num("RecNumber", RecNumber).num("FieldIdentifier", FieldIdentifier).ptr("Value", ValuePtr); });
}

STVN_EXPORT SQLRETURN SQLGetDescRec(SQLHDESC DescriptorHandle, SQLSMALLINT RecNumber, SQLCHAR *Name,
                                    SQLSMALLINT BufferLength, SQLSMALLINT *StringLengthPtr,
                                    SQLSMALLINT *TypePtr, SQLSMALLINT *SubTypePtr, SQLLEN *LengthPtr,
                                    SQLSMALLINT *PrecisionPtr, SQLSMALLINT *ScalePtr,
                                    SQLSMALLINT *NullablePtr) {
  return odbc_entry<desc_handle>(DescriptorHandle, 0, [&](JNIEnv *, desc_handle *desc) -> SQLRETURN {
    return _SQLGetDescRec(desc, RecNumber, Name, BufferLength, StringLengthPtr, TypePtr, SubTypePtr, LengthPtr,
                          PrecisionPtr, ScalePtr, NullablePtr, copy_name);
  }, [&](trace_args &a) { a.num("RecNumber", RecNumber); });
}

STVN_EXPORT SQLRETURN SQLSetDescRec(SQLHDESC DescriptorHandle, SQLSMALLINT RecNumber, SQLSMALLINT Type,
                                    SQLSMALLINT SubType, SQLLEN Length, SQLSMALLINT Precision,
                                    SQLSMALLINT Scale, SQLPOINTER DataPtr, SQLLEN *StringLengthPtr,
                                    SQLLEN *IndicatorPtr) {
  return odbc_entry<desc_handle>(DescriptorHandle, 0, [&](JNIEnv *, desc_handle *desc) -> SQLRETURN {
    return desc_set_rec(desc, RecNumber, Type, SubType, Length, Precision, Scale, DataPtr, StringLengthPtr,
                        IndicatorPtr);
  }, [&](trace_args &a) { a.num("RecNumber", RecNumber).num("Type", Type).num("Length", Length); });
}
