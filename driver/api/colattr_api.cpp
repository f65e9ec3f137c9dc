// SQLNumResultCols, SQLDescribeCol, SQLColAttribute, SQLColAttributes,
// SQLNumParams and SQLDescribeParam: answers from the implementation
// descriptors. Only a result or parameter set that is not described yet
// makes them reach JDBC; then their warnings are collected too.
#include "api/entry.h"
#include "api/workers.h"
#include "api/handle_alloc.h"
#include "base/text.h"
#include "convert/type_traits.h"
#include "statement/describe.h"
#include "descriptor/descriptors.h"

namespace {

// The JNIEnv of a call that turned out to need Java, with the same end as
// the entry wrapper gives: warnings folded in, the call frame closed.
class lazy_java {
 public:
  // The environment is fetched on the first call and kept for later ones. A failure is not
  // remembered: it returns null, and another call would try again. Callers must test for null
  // before using the result.
  JNIEnv *get() {
    if (!scope_.env) scope_.env = get_current_jenv();
    return scope_.env;
  }
  // A call that never obtained an environment gets its return code back unchanged, so answers
  // taken from descriptors alone involve no JNI. Otherwise the code may change, since warnings are
  // folded into it; return its result, not the `rc` passed in.
  SQLRETURN finish(void *handle, SQLRETURN rc) {
    return scope_.env ? extract_warnings(scope_.env, handle, rc) : rc;
  }

 private:
  // Its `env` doubles as the record of whether Java was reached. It must outlive finish(), which
  // still uses that environment.
  call_scope scope_;
};

// Whether counting the columns would call into Java (see driver_NumResultCols).
bool count_needs_java(const stmt_handle *stmt) {
  // A negative count means not described yet, 0 means no result columns, and a positive one is the
  // number of columns.
  int n = stmt->ird->count;
  if (n == 0) return false;
  // A known count can still need Java: 3 columns with no metadata object, no kept descriptor, a
  // statement text and no child statement give true. Once the child statement exists, the same 3
  // columns give false.
  if (n > 0) return !stmt->jrsmeta && !stmt->kept_ird_only && stmt->sql_text && !stmt->child_stmt;
  return true;
}

// Counts (and describes) the result when needed. SQL_ERROR without a record
// when no JNIEnv can be had.
SQLRETURN ensure_described(lazy_java &java, stmt_handle *stmt) {
  // A null environment is passed on the strength of count_needs_java alone. Whoever changes
  // driver_NumResultCols to call Java in a further case must make that test return true for it, or
  // the call runs on a null pointer.
  if (!count_needs_java(stmt)) return driver_NumResultCols(nullptr, stmt);
  JNIEnv *env = java.get();
  if (!env) return SQL_ERROR;
  return driver_NumResultCols(env, stmt);
}

// The byte-text writer handed to the describe workers. They take the writer as a parameter, so the
// text form of the output is chosen by the entry point and not by them.
SQLRETURN copy_name(void *handle, const char *text, SQLPOINTER out, SQLSMALLINT buffer_length,
                    SQLSMALLINT *length) {
  // A negative length is an error only when there is a buffer to fill; with a null `out` it is let
  // through.
  if (buffer_length < 0 && out) {
    post_table_error(handle, ERR_HY090);
    return SQL_ERROR;
  }
  if (copy_str_buffer(static_cast<char *>(out), buffer_length, length, text)) {
    post_table_error(handle, ERR_01004);
    return SQL_SUCCESS_WITH_INFO;
  }
  return SQL_SUCCESS;
}

// Outputs are filled only after the column is known to exist; each may be null when the caller
// does not want it.
SQLRETURN describe_col(lazy_java &java, stmt_handle *stmt, SQLUSMALLINT column, SQLPOINTER name,
                       SQLSMALLINT buffer_length, SQLSMALLINT *name_length, SQLSMALLINT *data_type,
                       SQLULEN *size, SQLSMALLINT *digits, SQLSMALLINT *nullable, text_writer_s write) {
  // Only an undescribed result is described here. A count that is already known skips
  // ensure_described, and with it the positive-count case of count_needs_java.
  if (stmt->ird->count == -1) {
    SQLRETURN rc = ensure_described(java, stmt);
    // Anything but plain SQL_SUCCESS stops here, SQL_SUCCESS_WITH_INFO included, with no output
    // written.
    if (rc != SQL_SUCCESS) return rc;
  }
  // With 3 columns, 1 to 3 find a record while 0 and 4 get 07009. With a count of 0 no number
  // passes.
  const desc_record *r = column >= 1 && column <= stmt->ird->count ? desc_rec(stmt->ird, column) : nullptr;
  if (!r) {
    post_table_error(stmt, ERR_07009);
    return SQL_ERROR;
  }
  // A rejected name buffer ends the call before the numbers are written, but a cut name does not:
  // the rest is still filled in and SQL_SUCCESS_WITH_INFO is returned at the end.
  SQLRETURN rc = write(stmt, r->name, name, buffer_length, name_length);
  if (rc == SQL_ERROR) return rc;
  if (data_type) *data_type = r->concise_type;
  if (size) *size = column_size_of(*r);
  if (digits) *digits = decimal_digits_of(*r);
  if (nullable) *nullable = r->nullable;
  return rc;
}

// One attribute of a described column: a text or a number.
struct attribute {
  // A non-null text selects the text answer in _SQLColAttribute. It points into the descriptor
  // record and is not owned, so it must be used before the record changes.
  const char *text = nullptr;
  SQLLEN number = 0;
};

// The identifier table of both functions; false for an unknown identifier.
bool column_attribute(const desc_record &r, SQLUSMALLINT field, bool odbc2, attribute &a) {
  switch (field) {
    // The same identifier reads differently by function: SQLColAttributes gets the result column's
    // name, SQLColAttribute the base column's.
    case SQL_COLUMN_NAME: a.text = odbc2 ? r.name : r.base_column_name; return true;
    case SQL_DESC_CONCISE_TYPE: a.number = r.concise_type; return true;
    // The ODBC 2 and ODBC 3 identifiers are different numbers (3 and 1003 for the length), so both
    // are listed. Either one works from both functions and reads the same field.
    case SQL_COLUMN_LENGTH: case SQL_DESC_LENGTH: a.number = static_cast<SQLLEN>(r.length); return true;
    case SQL_COLUMN_PRECISION: case SQL_DESC_PRECISION: a.number = r.precision; return true;
    case SQL_COLUMN_SCALE: case SQL_DESC_SCALE: a.number = r.scale; return true;
    case SQL_DESC_DISPLAY_SIZE: a.number = r.display_size; return true;
    case SQL_COLUMN_NULLABLE: case SQL_DESC_NULLABLE: a.number = r.nullable; return true;
    // An ODBC 2 caller gets 0 here and for the next identifier, whatever the record holds.
    case SQL_DESC_UNSIGNED: a.number = odbc2 ? 0 : r.unsigned_; return true;
    case SQL_DESC_FIXED_PREC_SCALE: a.number = odbc2 ? 0 : r.fixed_prec_scale; return true;
    case SQL_DESC_UPDATABLE: a.number = r.updatable; return true;
    case SQL_DESC_AUTO_UNIQUE_VALUE: a.number = r.auto_unique_value; return true;
    case SQL_DESC_CASE_SENSITIVE: a.number = r.case_sensitive; return true;
    case SQL_DESC_SEARCHABLE: a.number = r.searchable; return true;
    case SQL_DESC_TYPE_NAME: a.text = r.type_name; return true;
    case SQL_DESC_TABLE_NAME: a.text = r.table_name; return true;
    case SQL_DESC_SCHEMA_NAME: a.text = r.schema_name; return true;
    case SQL_DESC_CATALOG_NAME: a.text = r.catalog_name; return true;
    case SQL_DESC_LABEL: a.text = r.label; return true;
    case SQL_DESC_BASE_COLUMN_NAME: a.text = r.base_column_name; return true;
    case SQL_DESC_BASE_TABLE_NAME: a.text = r.base_table_name; return true;
    case SQL_DESC_LITERAL_PREFIX: a.text = r.literal_prefix; return true;
    case SQL_DESC_LITERAL_SUFFIX: a.text = r.literal_suffix; return true;
    case SQL_DESC_LOCAL_TYPE_NAME: a.text = r.local_type_name; return true;
    case SQL_DESC_NUM_PREC_RADIX: a.number = r.num_prec_radix; return true;
    case SQL_DESC_TYPE: a.number = r.type; return true;
    case SQL_DESC_NAME: a.text = odbc2 ? r.label : r.name; return true;
    case SQL_DESC_UNNAMED: a.number = r.unnamed; return true;
    case SQL_DESC_OCTET_LENGTH: a.number = r.octet_length; return true;
    // The count identifiers also end here if passed in, so the caller has to answer them
    // beforehand.
    default: return false;
  }
}

}  // namespace

// SQLColAttribute and SQLColAttributes share this worker; `odbc2` tells them apart where their
// answers differ. A text answer leaves `number_out` untouched, and a numeric one leaves the text
// buffer and its length untouched. Every return goes through finish(), and a new one must too, or
// warnings of a describe made on the way would be lost.
SQLRETURN _SQLColAttribute(stmt_handle *stmt, SQLUSMALLINT column, SQLUSMALLINT field, SQLPOINTER text_out,
                           SQLSMALLINT buffer_length, SQLSMALLINT *text_length, SQLLEN *number_out, bool odbc2,
                           text_writer_s write) {
  // A prepared statement not yet executed is described on demand, as
  // SQLDescribeCol and SQLNumResultCols do.
  lazy_java java;
  if (stmt->ird->count == -1) {
    const SQLRETURN rc = ensure_described(java, stmt);
    if (rc != SQL_SUCCESS) return java.finish(stmt, rc);
  }
  desc_handle *ird = stmt->ird;
  // Answered before the column check, so the column number is ignored: column 0, or a statement
  // without a result, gets a count and not 07009.
  if (field == SQL_COLUMN_COUNT || field == SQL_DESC_COUNT) {
    if (number_out) *number_out = ird->count < 0 ? 0 : ird->count;
    return java.finish(stmt, SQL_SUCCESS);
  }
  const desc_record *r = column >= 1 && column <= ird->count ? desc_rec(ird, column) : nullptr;
  if (!r) {
    post_table_error(stmt, ERR_07009);
    return java.finish(stmt, SQL_ERROR);
  }
  attribute a;
  // The column was checked first, so a bad column with a bad identifier reports 07009, not HY091.
  if (!column_attribute(*r, field, odbc2, a)) {
    post_table_error(stmt, ERR_HY091);
    return java.finish(stmt, SQL_ERROR);
  }
  if (a.text) return java.finish(stmt, write(stmt, a.text, text_out, buffer_length, text_length));
  if (number_out) *number_out = a.number;
  return java.finish(stmt, SQL_SUCCESS);
}

// The work sits in describe_col so that its several early returns all meet in the one finish()
// here.
SQLRETURN _SQLDescribeCol(stmt_handle *stmt, SQLUSMALLINT column, SQLPOINTER name, SQLSMALLINT buffer_length,
                          SQLSMALLINT *name_length, SQLSMALLINT *data_type, SQLULEN *size,
                          SQLSMALLINT *digits, SQLSMALLINT *nullable, text_writer_s write) {
  lazy_java java;
  SQLRETURN rc = describe_col(java, stmt, column, name, buffer_length, name_length, data_type, size, digits,
                              nullable, write);
  return java.finish(stmt, rc);
}

namespace {

SQLRETURN describe_param(lazy_java &java, stmt_handle *stmt, SQLUSMALLINT param, SQLSMALLINT *data_type,
                         SQLULEN *size, SQLSMALLINT *digits, SQLSMALLINT *nullable) {
  // The flag belongs to the connection, which several statements may use from different threads,
  // hence the atomic load. Relaxed order is enough because only the flag's own value is used.
  if (!stmt->dbc || !__atomic_load_n(&stmt->dbc->has_param_metadata, __ATOMIC_RELAXED)) {
    post_table_error(stmt, ERR_IM001, ORIGIN_ODBC3);
    return SQL_ERROR;
  }
  // A known count is not enough here: an IPD that counted 2 markers but has no metadata object
  // still goes through driver_NumParams before its records are read.
  if (stmt->ipd->count == -1 || !stmt->jpsmeta) {
    JNIEnv *env = java.get();
    if (!env) return SQL_ERROR;
    SQLRETURN rc = driver_NumParams(env, stmt);
    if (rc != SQL_SUCCESS) return rc;
  }
  // Parameters are numbered from 1, so 0 and anything beyond the count get 07009.
  const desc_record *r = param >= 1 && param <= stmt->ipd->count ? desc_rec(stmt->ipd, param) : nullptr;
  if (!r) {
    post_table_error(stmt, ERR_07009);
    return SQL_ERROR;
  }
  if (data_type) *data_type = r->concise_type;
  if (size) *size = column_size_of(*r);
  if (digits) *digits = decimal_digits_of(*r);
  if (nullable) *nullable = r->nullable;
  return SQL_SUCCESS;
}

// The child statements that describe a result behind the scenes are
// allocated like any other statement of the connection.
SQLRETURN allocate_child(dbc_handle *dbc, stmt_handle **child) {
  // The allocator writes through an SQLHSTMT, so a local one takes the result; the caller's
  // pointer is set to the new statement on success and to null on failure.
  SQLHSTMT h = nullptr;
  SQLRETURN rc = api_alloc_stmt(dbc, &h);
  *child = SQL_SUCCEEDED(rc) ? static_cast<stmt_handle *>(h) : nullptr;
  return rc;
}
// The comma expression sets the describe layer's allocator hook during static initialization and
// then yields true. The hook lets that layer obtain statements without calling this one by name.
// The value itself carries no information; SQLNumResultCols mentions it only to keep it in use.
const bool child_allocator_installed = (describe_child_allocator = allocate_child, true);

}  // namespace

// Flags of 0 and the ignored JNIEnv leave it to lazy_java to obtain Java, and only if the count is
// not already at hand.
STVN_EXPORT SQLRETURN SQLNumResultCols(SQLHSTMT StatementHandle, SQLSMALLINT *ColumnCountPtr) {
  return odbc_entry<stmt_handle>(StatementHandle, 0, [&](JNIEnv *, stmt_handle *stmt) -> SQLRETURN {
    (void)child_allocator_installed;
    lazy_java java;
    SQLRETURN rc = ensure_described(java, stmt);
    // The test uses the code from before finish(), so warnings collected afterwards do not keep
    // the count from the caller. A count still negative is given as 0.
    if (rc == SQL_SUCCESS && ColumnCountPtr) *ColumnCountPtr = stmt->ird->count < 0 ? 0 : stmt->ird->count;
    return java.finish(stmt, rc);
  }, [&](trace_args &a) { a.out_num("ColumnCount", ColumnCountPtr); });
}

STVN_EXPORT SQLRETURN SQLDescribeCol(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber, SQLCHAR *ColumnName,
                                     SQLSMALLINT BufferLength, SQLSMALLINT *NameLengthPtr,
                                     SQLSMALLINT *DataTypePtr, SQLULEN *ColumnSizePtr,
                                     SQLSMALLINT *DecimalDigitsPtr, SQLSMALLINT *NullablePtr) {
  return odbc_entry<stmt_handle>(StatementHandle, 0, [&](JNIEnv *, stmt_handle *stmt) -> SQLRETURN {
    return _SQLDescribeCol(stmt, ColumnNumber, ColumnName, BufferLength, NameLengthPtr, DataTypePtr,
                           ColumnSizePtr, DecimalDigitsPtr, NullablePtr, copy_name);
  }, [&](trace_args &a) { a.num("ColumnNumber", ColumnNumber).out_num("DataType", DataTypePtr).out_num("ColumnSize", ColumnSizePtr); });
}

// Passes false for `odbc2`, so SQL_DESC_NAME answers the column's name, where SQLColAttributes
// answers its label.
STVN_EXPORT SQLRETURN SQLColAttribute(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
                                      SQLUSMALLINT FieldIdentifier, SQLPOINTER CharacterAttributePtr,
                                      SQLSMALLINT BufferLength, SQLSMALLINT *StringLengthPtr,
                                      SQLLEN *NumericAttributePtr) {
  return odbc_entry<stmt_handle>(StatementHandle, 0, [&](JNIEnv *, stmt_handle *stmt) -> SQLRETURN {
    return _SQLColAttribute(stmt, ColumnNumber, FieldIdentifier, CharacterAttributePtr, BufferLength,
                            StringLengthPtr, NumericAttributePtr, false, copy_name);
  }, [&](trace_args &a) { a.num("ColumnNumber", ColumnNumber).num("FieldIdentifier", FieldIdentifier); });
}

STVN_EXPORT SQLRETURN SQLColAttributes(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber,
                                       SQLUSMALLINT DescType, SQLPOINTER CharacterAttributePtr,
                                       SQLSMALLINT BufferLength, SQLSMALLINT *StringLengthPtr,
                                       SQLLEN *NumericAttributePtr) {
  return odbc_entry<stmt_handle>(StatementHandle, 0, [&](JNIEnv *, stmt_handle *stmt) -> SQLRETURN {
    return _SQLColAttribute(stmt, ColumnNumber, DescType, CharacterAttributePtr, BufferLength, StringLengthPtr,
                            NumericAttributePtr, true, copy_name);
  }, [&](trace_args &a) { a.num("ColumnNumber", ColumnNumber).num("DescType", DescType); });
}

STVN_EXPORT SQLRETURN SQLNumParams(SQLHSTMT StatementHandle, SQLSMALLINT *ParameterCountPtr) {
  return odbc_entry<stmt_handle>(StatementHandle, 0, [&](JNIEnv *, stmt_handle *stmt) -> SQLRETURN {
    if (!stmt->dbc || !__atomic_load_n(&stmt->dbc->has_param_metadata, __ATOMIC_RELAXED)) {
      // Without parameter metadata the count is the text's markers,
      // counted when the statement was prepared.
      if (stmt->dbc && stmt->sql_text && stmt->ipd && stmt->ipd->count >= 0) {
        // A count of 0 is a valid answer, a statement without markers; a count of -1 fails the
        // test above and ends in IM001. Both returns of this branch come before lazy_java exists,
        // so there is nothing to finish.
        if (ParameterCountPtr) *ParameterCountPtr = stmt->ipd->count;
        return SQL_SUCCESS;
      }
      post_table_error(stmt, ERR_IM001, ORIGIN_ODBC3);
      return SQL_ERROR;
    }
    lazy_java java;
    JNIEnv *env = java.get();
    if (!env) return SQL_ERROR;
    // Called each time, even with a known count, unlike in describe_param.
    SQLRETURN rc = driver_NumParams(env, stmt);
    if (rc == SQL_SUCCESS && ParameterCountPtr) *ParameterCountPtr = stmt->ipd->count < 0 ? 0 : stmt->ipd->count;
    return java.finish(stmt, rc);
  }, [&](trace_args &a) { a.out_num("ParameterCount", ParameterCountPtr); });
}

// There is no fallback to counted markers as in SQLNumParams, since a marker count says nothing of
// types. Without parameter metadata this returns IM001 even where SQLNumParams succeeds.
STVN_EXPORT SQLRETURN SQLDescribeParam(SQLHSTMT StatementHandle, SQLUSMALLINT ParameterNumber,
                                       SQLSMALLINT *DataTypePtr, SQLULEN *ParameterSizePtr,
                                       SQLSMALLINT *DecimalDigitsPtr, SQLSMALLINT *NullablePtr) {
  return odbc_entry<stmt_handle>(StatementHandle, 0, [&](JNIEnv *, stmt_handle *stmt) -> SQLRETURN {
    lazy_java java;
    SQLRETURN rc = describe_param(java, stmt, ParameterNumber, DataTypePtr, ParameterSizePtr, DecimalDigitsPtr,
                                  NullablePtr);
    return java.finish(stmt, rc);
  }, [&](trace_args &a) { a.num("ParameterNumber", ParameterNumber).out_num("DataType", DataTypePtr).out_num("ParameterSize", ParameterSizePtr); });
}
