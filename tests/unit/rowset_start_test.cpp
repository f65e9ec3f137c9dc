// Where the next rowset starts, row by row of ODBC's cursor positioning
// tables of SQLFetchScroll, over a result of 10 rows.
#include "statement/rowset_start.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

// Short names, so that a table row fits on one line. B and A stand in for a row number both as the
// position before the call and as an expected result. NEED is a result only: the target can't be
// worked out until the row count is known.
constexpr SQLLEN B = ROWSET_BEFORE_START, A = ROWSET_AFTER_END, NEED = ROWSET_NEEDS_COUNT;
constexpr SQLLEN U = ROW_COUNT_UNKNOWN;

struct Case {
  const char *rule;
  SQLSMALLINT orientation;
  // Handed to rowset_start in this order. rows is the rowset size, current the first row of the
  // present rowset or B or A, and count the rows of the whole result or U.
  SQLLEN offset, rows, current, count;
  // A row number counted from 1, or one of the special values B, A, NEED and ROWSET_UNSUPPORTED.
  SQLLEN start;
  // Tells a target cut back to row 1 from one that lands there. PRIOR from row 2 with 3 rows aims
  // at 2 - 3 = -1 and gives 1 with true; from row 4 it aims at 4 - 3 = 1 and gives 1 with false.
  bool before_first;
};

// Used for failure messages. An orientation without a name here, such as the 99 in the table, is
// printed as its number.
std::string name_of(SQLSMALLINT o) {
  switch (o) {
    case SQL_FETCH_NEXT: return "NEXT";
    case SQL_FETCH_PRIOR: return "PRIOR";
    case SQL_FETCH_FIRST: return "FIRST";
    case SQL_FETCH_LAST: return "LAST";
    case SQL_FETCH_ABSOLUTE: return "ABSOLUTE";
    case SQL_FETCH_RELATIVE: return "RELATIVE";
    default: return std::to_string(o);
  }
}

// EXPECT rather than ASSERT, so a wrong start doesn't hide a wrong flag and the remaining cases
// still run.
void check(const Case &c) {
  const rowset_target t = rowset_start(c.orientation, c.offset, c.rows, c.current, c.count);
  EXPECT_EQ(t.start, c.start) << c.rule;
  EXPECT_EQ(t.before_first, c.before_first) << c.rule;
}

TEST(RowsetStart, FollowsOdbcsTablesForEveryOrientation) {
  // Negative offsets count from the end: ABSOLUTE -2 of 10 rows is 10 + 1 - 2 = 9. Two edges are
  // easy to break. LAST with a rowset larger than the result starts at row 1 without the flag,
  // though PRIOR from after the end sets it. And 4 + LLONG_MAX doesn't fit in the type, so that
  // case expects A even with the count unknown, where a plain 4 + 7 expects 11.
  const Case cases[] = {
      // SQL_FETCH_NEXT
      {"next: before start", SQL_FETCH_NEXT, 0, 3, B, U, 1, false},
      {"next: start + size <= last", SQL_FETCH_NEXT, 0, 3, 4, 10, 7, false},
      {"next: start + size <= last, count unknown", SQL_FETCH_NEXT, 0, 3, 4, U, 7, false},
      {"next: the last full rowset", SQL_FETCH_NEXT, 0, 4, 5, 10, 9, false},
      {"next: start + size > last", SQL_FETCH_NEXT, 0, 4, 9, 10, A, false},
      {"next: beyond the last, count unknown (found empty)", SQL_FETCH_NEXT, 0, 4, 9, U, 13, false},
      {"next: after end", SQL_FETCH_NEXT, 0, 3, A, U, A, false},
      {"next: the offset is ignored", SQL_FETCH_NEXT, 5, 1, 2, U, 3, false},
      // SQL_FETCH_PRIOR
      {"prior: before start", SQL_FETCH_PRIOR, 0, 3, B, U, B, false},
      {"prior: start = 1", SQL_FETCH_PRIOR, 0, 3, 1, U, B, false},
      {"prior: 1 < start <= size", SQL_FETCH_PRIOR, 0, 3, 2, U, 1, true},
      {"prior: start = size", SQL_FETCH_PRIOR, 0, 3, 3, U, 1, true},
      {"prior: start > size", SQL_FETCH_PRIOR, 0, 3, 4, U, 1, false},
      {"prior: start > size, further on", SQL_FETCH_PRIOR, 0, 3, 8, U, 5, false},
      {"prior: one-row rowsets", SQL_FETCH_PRIOR, 0, 1, 2, U, 1, false},
      {"prior: after end needs the count", SQL_FETCH_PRIOR, 0, 3, A, U, NEED, false},
      {"prior: after end, last < size", SQL_FETCH_PRIOR, 0, 12, A, 10, 1, true},
      {"prior: after end, last >= size", SQL_FETCH_PRIOR, 0, 3, A, 10, 8, false},
      {"prior: after end, last = size", SQL_FETCH_PRIOR, 0, 10, A, 10, 1, false},
      {"prior: after end of an empty result", SQL_FETCH_PRIOR, 0, 3, A, 0, B, false},
      // SQL_FETCH_RELATIVE
      {"relative: before start, offset > 0 (as absolute)", SQL_FETCH_RELATIVE, 2, 3, B, U, 2, false},
      {"relative: after end, offset < 0 (as absolute)", SQL_FETCH_RELATIVE, -2, 3, A, 10, 9, false},
      {"relative: after end, offset < 0 needs the count", SQL_FETCH_RELATIVE, -2, 3, A, U, NEED, false},
      {"relative: after end, offset < 0 beyond the start", SQL_FETCH_RELATIVE, -11, 3, A, 10, B, false},
      {"relative: before start, offset <= 0", SQL_FETCH_RELATIVE, 0, 3, B, U, B, false},
      {"relative: before start, offset < 0", SQL_FETCH_RELATIVE, -4, 3, B, U, B, false},
      {"relative: start = 1, offset < 0", SQL_FETCH_RELATIVE, -1, 3, 1, U, B, false},
      {"relative: start > 1, before row 1, |offset| > size", SQL_FETCH_RELATIVE, -4, 3, 2, U, B, false},
      {"relative: start > 1, before row 1, |offset| <= size", SQL_FETCH_RELATIVE, -2, 3, 2, U, 1, true},
      {"relative: start > 1, before row 1, |offset| = size", SQL_FETCH_RELATIVE, -3, 3, 2, U, 1, true},
      {"relative: within the result, back", SQL_FETCH_RELATIVE, -3, 3, 4, U, 1, false},
      {"relative: within the result, forward", SQL_FETCH_RELATIVE, 5, 3, 4, 10, 9, false},
      {"relative: 0 fetches the rowset again", SQL_FETCH_RELATIVE, 0, 4, 5, U, 5, false},
      {"relative: start + offset > last", SQL_FETCH_RELATIVE, 7, 3, 4, 10, A, false},
      {"relative: beyond the last, count unknown (found empty)", SQL_FETCH_RELATIVE, 7, 3, 4, U, 11, false},
      {"relative: after end, offset >= 0", SQL_FETCH_RELATIVE, 0, 3, A, U, A, false},
      {"relative: after end, offset > 0", SQL_FETCH_RELATIVE, 3, 3, A, U, A, false},
      {"relative: an offset of the largest size", SQL_FETCH_RELATIVE, LLONG_MAX, 3, 4, U, A, false},
      {"relative: an offset of the smallest size", SQL_FETCH_RELATIVE, LLONG_MIN, 3, 4, U, B, false},
      // SQL_FETCH_ABSOLUTE
      {"absolute: offset < 0, |offset| <= last", SQL_FETCH_ABSOLUTE, -2, 3, 5, 10, 9, false},
      {"absolute: offset = -last", SQL_FETCH_ABSOLUTE, -10, 3, 5, 10, 1, false},
      {"absolute: offset < 0 needs the count", SQL_FETCH_ABSOLUTE, -2, 3, 5, U, NEED, false},
      {"absolute: |offset| > last, |offset| > size", SQL_FETCH_ABSOLUTE, -12, 3, 5, 10, B, false},
      {"absolute: |offset| > last, |offset| <= size", SQL_FETCH_ABSOLUTE, -11, 12, 5, 10, 1, true},
      {"absolute: |offset| > last of an empty result", SQL_FETCH_ABSOLUTE, -1, 3, B, 0, B, false},
      {"absolute: offset = 0", SQL_FETCH_ABSOLUTE, 0, 3, 5, U, B, false},
      {"absolute: 1 <= offset <= last", SQL_FETCH_ABSOLUTE, 2, 3, A, U, 2, false},
      {"absolute: offset = last", SQL_FETCH_ABSOLUTE, 10, 3, B, 10, 10, false},
      {"absolute: offset > last", SQL_FETCH_ABSOLUTE, 11, 3, 5, 10, A, false},
      {"absolute: offset > last, count unknown (found empty)", SQL_FETCH_ABSOLUTE, 11, 3, 5, U, 11, false},
      {"absolute: the smallest offset", SQL_FETCH_ABSOLUTE, LLONG_MIN, 3, 5, 10, B, false},
      // SQL_FETCH_FIRST
      {"first: from anywhere", SQL_FETCH_FIRST, 0, 3, A, U, 1, false},
      {"first: from a rowset", SQL_FETCH_FIRST, 7, 4, 5, 10, 1, false},
      {"first: an empty result", SQL_FETCH_FIRST, 0, 3, B, 0, A, false},
      // SQL_FETCH_LAST
      {"last: needs the count", SQL_FETCH_LAST, 0, 3, 4, U, NEED, false},
      {"last: size <= last", SQL_FETCH_LAST, 0, 3, 4, 10, 8, false},
      {"last: size = last", SQL_FETCH_LAST, 0, 10, B, 10, 1, false},
      {"last: size > last", SQL_FETCH_LAST, 0, 12, B, 10, 1, false},
      {"last: an empty result", SQL_FETCH_LAST, 0, 3, B, 0, A, false},
      // Orientations without a rule here
      {"bookmark: no bookmarks kept", SQL_FETCH_BOOKMARK, 0, 3, 4, 10, ROWSET_UNSUPPORTED, false},
      {"an unknown orientation", 99, 0, 3, 4, 10, ROWSET_UNSUPPORTED, false},
  };
  for (const Case &c : cases) {
    // The trace lasts until the end of the loop body, so both checks inside check() report the
    // inputs along with the rule.
    SCOPED_TRACE(name_of(c.orientation) + " " + std::to_string(c.offset) + ", rowset " + std::to_string(c.rows) +
                 ", current " + std::to_string(c.current) + ", count " + std::to_string(c.count));
    check(c);
  }
}

// The answer with the count known is the one the cursor finds when it
// moves without knowing it: a target beyond the last row is found empty.
TEST(RowsetStart, KnowingTheCountChangesOnlyWhereTheEndIsFound) {
  // SQL_FETCH_LAST is left out because without a count it answers NEED, which leaves nothing to
  // compare.
  const SQLSMALLINT orientations[] = {SQL_FETCH_NEXT, SQL_FETCH_PRIOR, SQL_FETCH_RELATIVE, SQL_FETCH_ABSOLUTE,
                                      SQL_FETCH_FIRST};
  // The sizes cover single rows and two sizes that don't divide 10, so short last rowsets occur.
  // Offsets run 3 past the row count on both sides, which reaches targets before row 1 and beyond
  // row 10 from every position.
  for (SQLLEN rows : {1, 3, 4})
    for (SQLLEN current = -1; current <= 10; ++current)  // after end, before start, rows 1..10
      for (SQLSMALLINT o : orientations)
        for (SQLLEN offset = -13; offset <= 13; ++offset) {
          const rowset_target unknown = rowset_start(o, offset, rows, current, U);
          const rowset_target known = rowset_start(o, offset, rows, current, 10);
          // Here the unknown side has no answer yet, for example ABSOLUTE -2 or PRIOR from after
          // the end, so the two can't be compared.
          if (unknown.start == NEED) continue;
          SCOPED_TRACE(name_of(o) + " " + std::to_string(offset) + ", rowset " + std::to_string(rows) +
                       ", current " + std::to_string(current));
          EXPECT_EQ(unknown.before_first, known.before_first);
          // NEXT from row 9 with 4 rows gives 13 when the count is unknown and A when it is 10.
          // Targets up to row 10, and the before-start and after-end answers, must be the same on
          // both sides.
          if (unknown.start > 10) EXPECT_EQ(known.start, A);
          else EXPECT_EQ(unknown.start, known.start);
        }
}

}  // namespace
