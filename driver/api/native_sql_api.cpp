// SQLNativeSql: the text the driver would send for a statement, after the
// connection's escape translation. No Java is involved.
#include "api/entry.h"
#include "api/workers.h"
#include "base/text.h"
#include "sql/escape_sql.h"

#include <cstring>
#include <string>

SQLRETURN _SQLNativeSql(dbc_handle *dbc, const char *in, SQLINTEGER in_length, SQLINTEGER buffer_length,
                        std::string &out) {
  if (!in) {
    post_table_error(dbc, ERR_HY009);
    return SQL_ERROR;
  }
  if ((in_length < 0 && in_length != SQL_NTS) || buffer_length < 0) {
    post_table_error(dbc, ERR_HY090);
    return SQL_ERROR;
  }
  size_t len = in_length == SQL_NTS ? strlen(in) : static_cast<size_t>(in_length);
  out = translate_sql(std::string_view(in, len), sql_options_of(dbc));
  return SQL_SUCCESS;
}

STVN_EXPORT SQLRETURN SQLNativeSql(SQLHDBC ConnectionHandle, SQLCHAR *InStatementText, SQLINTEGER TextLength1,
                                   SQLCHAR *OutStatementText, SQLINTEGER BufferLength,
                                   SQLINTEGER *TextLength2Ptr) {
  return odbc_entry<dbc_handle>(ConnectionHandle, 0, [&](JNIEnv *, dbc_handle *dbc) -> SQLRETURN {
    std::string out;
    const SQLRETURN rc =
        _SQLNativeSql(dbc, reinterpret_cast<const char *>(InStatementText), TextLength1, BufferLength, out);
    if (rc != SQL_SUCCESS) return rc;
    // The translation is never longer than the input, whose length fit SQLINTEGER.
    if (TextLength2Ptr) *TextLength2Ptr = static_cast<SQLINTEGER>(out.size());
    char *dest = reinterpret_cast<char *>(OutStatementText);
    if (!dest) return SQL_SUCCESS;
    if (out.size() < static_cast<size_t>(BufferLength)) {
      memcpy(dest, out.c_str(), out.size() + 1);
      return SQL_SUCCESS;
    }
    // Cut on a character boundary, NUL-terminated when there is room for it.
    if (BufferLength > 0) {
      size_t keep = utf8_boundary(out.data(), out.size(), static_cast<size_t>(BufferLength) - 1);
      memcpy(dest, out.data(), keep);
      dest[keep] = '\0';
    }
    post_table_error(dbc, ERR_01004);
    return SQL_SUCCESS_WITH_INFO;
  }, [&](trace_args &a) { a.text("InStatementText", InStatementText, TextLength1); });
}
