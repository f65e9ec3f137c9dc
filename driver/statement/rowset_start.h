// Where the next rowset starts: ODBC's cursor positioning rules of
// SQLFetchScroll for every orientation, as a pure function of the current
// rowset, the rowset size and (where a rule needs it) the result's row
// count. The fetch loop moves the JDBC cursor to the row it answers.
#pragma once

#include "base/common.h"

// Positions of a block cursor that are not a row. Rows count from 1.
inline constexpr SQLLEN ROWSET_BEFORE_START = 0;
inline constexpr SQLLEN ROWSET_AFTER_END = -1;
// Answers that are not a position.
inline constexpr SQLLEN ROWSET_NEEDS_COUNT = -2;   // ask again with the row count
inline constexpr SQLLEN ROWSET_UNSUPPORTED = -3;   // an orientation the cursor does not know

// A row count not known yet.
inline constexpr SQLLEN ROW_COUNT_UNKNOWN = -1;

struct rowset_target {
  // The first row of the new rowset (from 1), ROWSET_BEFORE_START,
  // ROWSET_AFTER_END, ROWSET_NEEDS_COUNT or ROWSET_UNSUPPORTED. A row
  // beyond the last is possible while the row count is unknown: the rowset
  // is then found empty and the cursor stands after the end.
  SQLLEN start;
  // The rowset asked for begins before row 1 but overlaps the result: the
  // first rowset is returned instead, with 01S06.
  bool before_first = false;
};

// `current`: the first row of the current rowset, or ROWSET_BEFORE_START /
// ROWSET_AFTER_END. `rows`: the rowset size (at least 1). `row_count`: the
// number of rows of the result, or ROW_COUNT_UNKNOWN; only SQL_FETCH_LAST,
// a negative SQL_FETCH_ABSOLUTE, and SQL_FETCH_PRIOR or a negative
// SQL_FETCH_RELATIVE from after the end need it, and answer
// ROWSET_NEEDS_COUNT without it. SQL_FETCH_BOOKMARK (the driver keeps no
// bookmarks) and unknown orientations answer ROWSET_UNSUPPORTED.
rowset_target rowset_start(SQLSMALLINT orientation, SQLLEN offset, SQLLEN rows, SQLLEN current,
                           SQLLEN row_count);
