// ODBC's tables of SQLFetchScroll's cursor positioning rules, one case per
// row of the tables. Sums are taken in 128 bits: an offset may be any
// SQLLEN.
#include "statement/rowset_start.h"

namespace {

using wide = __int128;

// A row number from a wide sum: past the largest SQLLEN it is after the end
// of any result.
SQLLEN row_at(wide row) { return row > INT64_MAX ? ROWSET_AFTER_END : static_cast<SQLLEN>(row); }

rowset_target at(SQLLEN start) { return {start, false}; }
rowset_target first_rowset() { return {1, true}; }

// FetchOffset < 0 of SQL_FETCH_ABSOLUTE: counted from the end.
rowset_target from_end(wide offset, wide rows, wide count) {
  const wide back = -offset;
  if (back <= count) return at(row_at(count + offset + 1));
  // Before the first row: the first rowset when the rowset asked for still
  // reaches into the result.
  if (back <= rows && count > 0) return first_rowset();
  return at(ROWSET_BEFORE_START);
}

rowset_target absolute(wide offset, wide rows, wide count) {
  if (offset < 0) return count < 0 ? at(ROWSET_NEEDS_COUNT) : from_end(offset, rows, count);
  if (offset == 0) return at(ROWSET_BEFORE_START);
  if (count >= 0 && offset > count) return at(ROWSET_AFTER_END);
  return at(row_at(offset));
}

// A row counted forward from row `to` (at least 1): after the end when the
// row count says so.
rowset_target forward_to(wide to, wide count) {
  if (count >= 0 && to > count) return at(ROWSET_AFTER_END);
  return at(row_at(to));
}

}  // namespace

rowset_target rowset_start(SQLSMALLINT orientation, SQLLEN offset_, SQLLEN rows_, SQLLEN current_,
                           SQLLEN row_count) {
  const wide offset = offset_, rows = rows_ < 1 ? 1 : rows_, current = current_;
  const wide count = row_count < 0 ? -1 : row_count;
  const bool before = current_ == ROWSET_BEFORE_START, after = current_ == ROWSET_AFTER_END;
  switch (orientation) {
    case SQL_FETCH_NEXT:
      if (before) return at(1);
      if (after) return at(ROWSET_AFTER_END);
      return forward_to(current + rows, count);

    case SQL_FETCH_PRIOR:
      if (before || current == 1) return at(ROWSET_BEFORE_START);
      if (after) {
        if (count < 0) return at(ROWSET_NEEDS_COUNT);
        if (count == 0) return at(ROWSET_BEFORE_START);
        return count < rows ? first_rowset() : at(row_at(count - rows + 1));
      }
      if (current <= rows) return first_rowset();
      return at(row_at(current - rows));

    case SQL_FETCH_RELATIVE:
      if ((before && offset > 0) || (after && offset < 0)) return absolute(offset, rows, count);
      if (before) return at(ROWSET_BEFORE_START);
      if (after) return at(ROWSET_AFTER_END);
      if (current + offset < 1) {
        if (current == 1) return at(ROWSET_BEFORE_START);
        return -offset <= rows ? first_rowset() : at(ROWSET_BEFORE_START);
      }
      return forward_to(current + offset, count);

    case SQL_FETCH_ABSOLUTE:
      return absolute(offset, rows, count);

    case SQL_FETCH_FIRST:
      return count == 0 ? at(ROWSET_AFTER_END) : at(1);

    case SQL_FETCH_LAST:
      if (count < 0) return at(ROWSET_NEEDS_COUNT);
      if (count == 0) return at(ROWSET_AFTER_END);
      return rows > count ? at(1) : at(row_at(count - rows + 1));

    default:  // SQL_FETCH_BOOKMARK: no bookmarks are kept
      return at(ROWSET_UNSUPPORTED);
  }
}
