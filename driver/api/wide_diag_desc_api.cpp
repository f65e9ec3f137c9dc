// The wide twins of the diagnostic and descriptor readers: SQLGetDiagRecW,
// SQLGetDiagFieldW, SQLGetDescFieldW, SQLGetDescRecW and SQLSetDescFieldW.
// The diagnostic twins write nothing unless the worker succeeds: on
// SQL_NO_DATA the application's buffers are as they were.
#include "api/diag_api.h"
#include "api/entry.h"
#include "api/wide_text.h"
#include "descriptor/desc_fields.h"

namespace {

// Shared by the two diagnostic readers. In ODBC these functions leave the handle's records in
// place and post none about themselves; a reader that cleared them on entry would have nothing
// left to return.
constexpr unsigned DIAG_ENTRY = ENTRY_NO_RESET | ENTRY_NO_POST;

}  // namespace

STVN_EXPORT SQLRETURN SQLGetDiagRecW(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT number, SQLWCHAR *state,
                                     SQLINTEGER *native, SQLWCHAR *message, SQLSMALLINT size,
                                     SQLSMALLINT *length) {
  // The handle is taken as hgeneric because it may be of different kinds; `type` goes to the
  // worker with it.
  return odbc_entry<hgeneric>(handle, DIAG_ENTRY, [&](JNIEnv *, hgeneric *h) {
    SQLCHAR narrow_state[6] = {};
    // The cast only fits the worker's parameter type. `message` is still a buffer of SQLWCHAR, and
    // wide_chars_s casts it back, so `size` and `*length` count characters, not bytes.
    const SQLRETURN rc = _SQLGetDiagRec(type, h, number, narrow_state, native, reinterpret_cast<SQLCHAR *>(message),
                                        size, length, wide_chars_s);
    // SQL_SUCCESS_WITH_INFO counts as success, so the state is also given when the message was
    // cut. All six units are copied, five characters and the 0, so `state` needs room for six
    // SQLWCHAR. Widening unit by unit is enough because an SQLSTATE is ASCII.
    if (SQL_SUCCEEDED(rc) && state)
      for (int i = 0; i < 6; ++i) state[i] = narrow_state[i];
    return rc;
  }, [&](trace_args &a) { a.num("HandleType", type).num("RecNumber", number); });
}

STVN_EXPORT SQLRETURN SQLGetDiagFieldW(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT number, SQLSMALLINT id,
                                       SQLPOINTER info, SQLSMALLINT size, SQLSMALLINT *length) {
  return odbc_entry<hgeneric>(handle, DIAG_ENTRY, [&](JNIEnv *, hgeneric *h) {
    // Text fields are counted in bytes here, unlike in SQLGetDiagRecW: a five-character SQLSTATE
    // reports 10 and needs a 12-byte buffer with its 0 unit.
    return _SQLGetDiagField(type, h, number, id, info, size, length, wide_bytes_s);
  }, [&](trace_args &a) { a.num("HandleType", type).num("RecNumber", number).num("DiagIdentifier", id); });
}

STVN_EXPORT SQLRETURN SQLGetDescFieldW(SQLHDESC DescriptorHandle, SQLSMALLINT RecNumber,
                                       SQLSMALLINT FieldIdentifier, SQLPOINTER ValuePtr, SQLINTEGER BufferLength,
                                       SQLINTEGER *StringLengthPtr) {
  return odbc_entry<desc_handle>(DescriptorHandle, 0, [&](JNIEnv *, desc_handle *desc) {
    // The lengths are SQLINTEGER in this call, hence the long writer; it counts bytes, as ValuePtr
    // is untyped.
    return _SQLGetDescField(desc, RecNumber, FieldIdentifier, ValuePtr, BufferLength, StringLengthPtr,
                            wide_bytes_l);
  }, [&](trace_args &a) { a.num("RecNumber", RecNumber).num("FieldIdentifier", FieldIdentifier); });
}

STVN_EXPORT SQLRETURN SQLGetDescRecW(SQLHDESC DescriptorHandle, SQLSMALLINT RecNumber, SQLWCHAR *Name,
                                     SQLSMALLINT BufferLength, SQLSMALLINT *StringLengthPtr, SQLSMALLINT *TypePtr,
                                     SQLSMALLINT *SubTypePtr, SQLLEN *LengthPtr, SQLSMALLINT *PrecisionPtr,
                                     SQLSMALLINT *ScalePtr, SQLSMALLINT *NullablePtr) {
  return odbc_entry<desc_handle>(DescriptorHandle, 0, [&](JNIEnv *, desc_handle *desc) {
    // Name is a typed character buffer, so its size and length count SQLWCHAR units: "ID" reports
    // 2 here and 4 through SQLGetDescFieldW.
    return _SQLGetDescRec(desc, RecNumber, Name, BufferLength, StringLengthPtr, TypePtr, SubTypePtr, LengthPtr,
                          PrecisionPtr, ScalePtr, NullablePtr, wide_chars_s);
  }, [&](trace_args &a) { a.num("RecNumber", RecNumber); });
}

// The descriptor fields an application may set are numbers and pointers:
// the twin is the narrow function.
STVN_EXPORT SQLRETURN SQLSetDescFieldW(SQLHDESC DescriptorHandle, SQLSMALLINT RecNumber,
                                       SQLSMALLINT FieldIdentifier, SQLPOINTER ValuePtr, SQLINTEGER) {
  return odbc_entry<desc_handle>(DescriptorHandle, 0, [&](JNIEnv *, desc_handle *desc) {
    // The unnamed last parameter, the buffer length, is not passed on.
    return desc_set_field(desc, RecNumber, FieldIdentifier, ValuePtr);
  }, [&](trace_args &a) { a.num("RecNumber", RecNumber).num("FieldIdentifier", FieldIdentifier).ptr("Value", ValuePtr); });
}
