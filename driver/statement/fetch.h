// Fetching: the cursor movement and the row read in one crossing into Java
// (the row reader), each column's value cache in its IRD record, and the
// rowset loop that hands bound columns to the conversion.
#pragma once

#include "base/desc_record.h"
#include "base/handles.h"
#include "java/row_reader.h"

// The rowset at `orientation`/`offset`: row statuses, rows fetched, bound
// columns. A rowset in which some rows failed or warned returns
// SQL_SUCCESS_WITH_INFO, its records carrying the row number.
STVN_EXPORT SQLRETURN SLV_SQLFetch(JNIEnv *env, stmt_handle *stmt, SQLSMALLINT orientation, SQLLEN offset);
// One cursor movement and row: SQL_SUCCESS (or SQL_SUCCESS_WITH_INFO when a
// column reported a problem), SQL_NO_DATA or SQL_ERROR; the IRD value
// caches hold the row.
STVN_EXPORT SQLRETURN driver_fetch(JNIEnv *env, stmt_handle *stmt, SQLSMALLINT orientation, SQLLEN offset);
// True unless the next one-row SQL_FETCH_NEXT of the statement is answered
// from rows already read ahead: such a fetch runs with a null JNIEnv.
bool fetch_needs_vm(const stmt_handle *stmt);
// Column `column` (from 1) of the row just read into its value cache.
STVN_EXPORT SQLRETURN driver_get_jdbc_data(stmt_handle *stmt, int column, JNIEnv *env);

// Row corrections of the catalog results (driver/catalog), run on the value
// caches of every row of a result of kind RESULT_CATALOG, for the call in
// current_api. Returns 1 to reject the row (the fetch moves on in the same
// direction), else 0.
STVN_EXPORT int fix_catalog_row(JNIEnv *env, stmt_handle *stmt);

// Caches a value the row reader laid out as `kind` in `rec`, as the fetch
// caches a column (NULL for ROW_NULL). False when memory runs out (the
// record then reads as NULL).
bool cache_value(desc_record *rec, row_kind kind, const row_column &c);

// The statement's reader, opened with `plan` for the result its execution
// is about to make, when the cursor reads its rows ahead (forward-only,
// read-only, one row a fetch, not standing on the application's row):
// that execution may then read the first rows itself
// (row_reader_ahead_rows). Null, with nothing pending, otherwise.
row_reader *reader_for_first_rows(JNIEnv *env, stmt_handle *stmt, const std::vector<jint> &plan);

// Frees the value buffers and records of the IRD when it holds described
// columns, and sets its count to 0; a count of -1 or 0 is left as it is.
void free_result_columns(desc_handle *ird);
