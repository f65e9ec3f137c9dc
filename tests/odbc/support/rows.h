// A result read whole as text, for tests that compare results by value.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <string>
#include <vector>

namespace stvn_test {

// How a NULL value shows in a row read by fetch_all.
inline const std::string NULL_TEXT = "<NULL>";

using TextRow = std::vector<std::string>;

// Every remaining row of the statement's result, each column read with
// SQLGetData as SQL_C_CHAR. Stops at the first failure (the statement
// keeps its records).
inline std::vector<TextRow> fetch_all(SQLHSTMT h) {
  std::vector<TextRow> rows;
  SQLSMALLINT columns = 0;
  if (!SQL_SUCCEEDED(SQLNumResultCols(h, &columns))) return rows;
  for (;;) {
    SQLRETURN rc = SQLFetch(h);
    if (!SQL_SUCCEEDED(rc)) break;
    TextRow row;
    for (SQLSMALLINT c = 1; c <= columns; ++c) {
      char buf[1024];
      SQLLEN ind = 0;
      rc = SQLGetData(h, static_cast<SQLUSMALLINT>(c), SQL_C_CHAR, buf, sizeof buf, &ind);
      if (!SQL_SUCCEEDED(rc)) return rows;
      row.push_back(ind == SQL_NULL_DATA ? NULL_TEXT : std::string(buf));
    }
    rows.push_back(row);
  }
  return rows;
}

// Column `c` (from 1) of every row.
inline std::vector<std::string> column_of(const std::vector<TextRow> &rows, size_t c) {
  std::vector<std::string> out;
  for (const TextRow &r : rows) out.push_back(c >= 1 && c <= r.size() ? r[c - 1] : "<missing>");
  return out;
}

}  // namespace stvn_test
