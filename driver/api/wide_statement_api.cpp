// The wide twins of the statement family: SQLPrepareW, SQLExecDirectW,
// SQLSetCursorNameW, SQLGetCursorNameW, SQLDescribeColW, SQLColAttributeW,
// SQLColAttributesW, SQLSetStmtAttrW and SQLGetStmtAttrW. Each converts its
// texts and runs the narrow function's worker.
#include "api/attributes.h"
#include "api/entry.h"
#include "api/wide_text.h"

// The UTF-8 text belongs to a local of the lambda and is gone when the call returns, so nothing
// may keep a pointer to it for a later execution.
STVN_EXPORT SQLRETURN SQLPrepareW(SQLHSTMT StatementHandle, SQLWCHAR *StatementText, SQLINTEGER TextLength) {
  return odbc_entry<stmt_handle>(StatementHandle, ENTRY_STD, [&](JNIEnv *env, stmt_handle *stmt) {
    wide_arg text(StatementText, TextLength);
    // The worker runs first, as its result is an argument of text_warned. The offset passed is in
    // bytes of the wide text: a lone surrogate after one character gives 2, and SIZE_MAX means
    // that nothing was replaced.
    return text_warned(stmt, "The SQL text", text.replaced_at(), true,
                       _SQLPrepare(env, stmt, text.text(), text.length_l()));
  }, [&](trace_args &a) { a.wtext("StatementText", StatementText, TextLength); });
}

STVN_EXPORT SQLRETURN SQLExecDirectW(SQLHSTMT StatementHandle, SQLWCHAR *StatementText, SQLINTEGER TextLength) {
  return odbc_entry<stmt_handle>(StatementHandle, ENTRY_STD, [&](JNIEnv *env, stmt_handle *stmt) {
    wide_arg text(StatementText, TextLength);
    // length_l() keeps the exact byte count up to INT_MAX, so a statement of more than 32767 bytes
    // does not fall back to SQL_NTS as a short length would.
    return text_warned(stmt, "The SQL text", text.replaced_at(), true,
                       _SQLExecDirect(env, stmt, text.text(), text.length_l()));
  }, [&](trace_args &a) { a.wtext("StatementText", StatementText, TextLength); });
}

STVN_EXPORT SQLRETURN SQLSetCursorNameW(SQLHSTMT StatementHandle, SQLWCHAR *CursorName, SQLSMALLINT NameLength) {
  return odbc_entry<stmt_handle>(StatementHandle, ENTRY_STD, [&](JNIEnv *env, stmt_handle *stmt) -> SQLRETURN {
    // This must come before the conversion is used: for a null text c_str() is null and the size
    // is 0, and the worker would be handed both.
    if (!CursorName) {
      post_table_error(stmt, ERR_HY009);
      return SQL_ERROR;
    }
    // The worker gets the size of the converted text, not the length given. A length of -5
    // converts to an empty text of size 0, so the bad value would be lost if it were not refused
    // here.
    if (NameLength < 0 && NameLength != SQL_NTS) {
      post_table_error(stmt, ERR_HY090);
      return SQL_ERROR;
    }
    wide_arg name(CursorName, NameLength);
    // The size is exact, without the SQL_NTS fallback of length_s(). A length of 0 passes the
    // checks above and arrives as an empty name.
    return _SQLSetCursorName(env, stmt, name.c_str(), name.utf8().size());
  }, [&](trace_args &a) { a.wtext("CursorName", CursorName, NameLength); });
}

STVN_EXPORT SQLRETURN SQLGetCursorNameW(SQLHSTMT StatementHandle, SQLWCHAR *CursorName, SQLSMALLINT BufferLength,
                                        SQLSMALLINT *NameLength) {
  return odbc_entry<stmt_handle>(StatementHandle, ENTRY_STD, [&](JNIEnv *env, stmt_handle *stmt) -> SQLRETURN {
    // Checked before the name is fetched, and also when CursorName is null; the writer below
    // refuses a negative size only when there is a buffer.
    if (BufferLength < 0) {
      post_table_error(stmt, ERR_HY090);
      return SQL_ERROR;
    }
    std::string name;
    const SQLRETURN rc = _SQLGetCursorName(env, stmt, name);
    if (!SQL_SUCCEEDED(rc)) return rc;
    // For a five-character name and BufferLength 4, three characters and a 0 unit are written,
    // NameLength receives 5, and the result is SQL_SUCCESS_WITH_INFO with 01004.
    const SQLRETURN wrc = wide_chars_s(stmt, name.c_str(), CursorName, BufferLength, NameLength);
    // A cut or failed write decides the result; otherwise a warning from the worker is kept rather
    // than replaced by plain success.
    return wrc == SQL_SUCCESS ? rc : wrc;
  });
}

STVN_EXPORT SQLRETURN SQLDescribeColW(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber, SQLWCHAR *ColumnName,
                                      SQLSMALLINT BufferLength, SQLSMALLINT *NameLengthPtr,
                                      SQLSMALLINT *DataTypePtr, SQLULEN *ColumnSizePtr,
                                      SQLSMALLINT *DecimalDigitsPtr, SQLSMALLINT *NullablePtr) {
  return odbc_entry<stmt_handle>(StatementHandle, 0, [&](JNIEnv *, stmt_handle *stmt) {
    // ColumnName is a character buffer, so the writer counts SQLWCHAR units for BufferLength and
    // NameLengthPtr.
    return _SQLDescribeCol(stmt, ColumnNumber, ColumnName, BufferLength, NameLengthPtr, DataTypePtr,
                           ColumnSizePtr, DecimalDigitsPtr, NullablePtr, wide_chars_s);
  }, [&](trace_args &a) { a.num("ColumnNumber", ColumnNumber).out_num("DataType", DataTypePtr).out_num("ColumnSize", ColumnSizePtr); });
}

STVN_EXPORT SQLRETURN SQLColAttributeW(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
                                       SQLUSMALLINT FieldIdentifier, SQLPOINTER CharacterAttributePtr,
                                       SQLSMALLINT BufferLength, SQLSMALLINT *StringLengthPtr,
                                       SQLLEN *NumericAttributePtr) {
  return odbc_entry<stmt_handle>(StatementHandle, 0, [&](JNIEnv *, stmt_handle *stmt) {
    // The false selects the SQLColAttribute behaviour of the shared worker. Text goes out counted
    // in bytes: "ID" reports 4 and needs 6 bytes with its 0 unit.
    return _SQLColAttribute(stmt, ColumnNumber, FieldIdentifier, CharacterAttributePtr, BufferLength,
                            StringLengthPtr, NumericAttributePtr, false, wide_bytes_s);
  }, [&](trace_args &a) { a.num("ColumnNumber", ColumnNumber).num("FieldIdentifier", FieldIdentifier); });
}

STVN_EXPORT SQLRETURN SQLColAttributesW(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
                                        SQLUSMALLINT DescType, SQLPOINTER CharacterAttributePtr,
                                        SQLSMALLINT BufferLength, SQLSMALLINT *StringLengthPtr,
                                        SQLLEN *NumericAttributePtr) {
  return odbc_entry<stmt_handle>(StatementHandle, 0, [&](JNIEnv *, stmt_handle *stmt) {
    // Same worker and byte counting as SQLColAttributeW; the true selects the SQLColAttributes
    // behaviour, so a change in the worker touches both entries.
    return _SQLColAttribute(stmt, ColumnNumber, DescType, CharacterAttributePtr, BufferLength, StringLengthPtr,
                            NumericAttributePtr, true, wide_bytes_s);
  }, [&](trace_args &a) { a.num("ColumnNumber", ColumnNumber).num("DescType", DescType); });
}

// No statement attribute is a text: the twins are the narrow functions.
STVN_EXPORT SQLRETURN SQLSetStmtAttrW(SQLHSTMT StatementHandle, SQLINTEGER Attribute, SQLPOINTER Value,
                                      SQLINTEGER) {
  return odbc_entry<stmt_handle>(StatementHandle, ENTRY_STD | ENTRY_ENV_FIRST, [&](JNIEnv *env, stmt_handle *stmt) {
    return _SQLSetStmtAttr(env, stmt, Attribute, Value);
  }, [&](trace_args &a) { a.num("Attribute", Attribute).ptr("Value", Value); });
}

STVN_EXPORT SQLRETURN SQLGetStmtAttrW(SQLHSTMT StatementHandle, SQLINTEGER Attribute, SQLPOINTER Value,
                                      SQLINTEGER BufferLength, SQLINTEGER *StringLength) {
  return odbc_entry<stmt_handle>(StatementHandle, ENTRY_STD | ENTRY_ENV_FIRST, [&](JNIEnv *env, stmt_handle *stmt) {
    // No writer is passed, so BufferLength and StringLength reach the worker just as the
    // application gave them.
    return _SQLGetStmtAttr(env, stmt, Attribute, Value, BufferLength, StringLength);
  }, [&](trace_args &a) { a.num("Attribute", Attribute); });
}
