// Description of results and parameters: the implementation row descriptor
// from ResultSetMetaData, the implementation parameter descriptor from
// ParameterMetaData, and the column plan the row reader takes from the IRD.
#pragma once

#include "base/desc_record.h"
#include "base/handles.h"
#include "java/row_reader.h"

#include <vector>

// Counts the result columns into the IRD count (-1 when they cannot be
// known). Describes the result first when needed: from the result set,
// from the prepared statement's metadata, or through a child statement
// that runs the query rewritten to return no rows.
SQLRETURN driver_NumResultCols(JNIEnv *env, stmt_handle *stmt);
// Counts the parameters into the IPD count (-1 when unknown).
SQLRETURN driver_NumParams(JNIEnv *env, stmt_handle *stmt);

// Describes every column. mode 0: from the result set in jresultset (its
// metadata is read into jrsmeta); mode 1: jrsmeta already holds the
// prepared statement's metadata.
SQLRETURN my_describe_result(JNIEnv *env, stmt_handle *stmt, int mode);
// Describes every parameter. mode 0: jpsmeta is a fresh local reference
// (made global here); other: already global.
SQLRETURN my_describe_result_param(JNIEnv *env, stmt_handle *stmt, int mode);
// Fills IRD record `column` / IPD record `param` from the metadata.
SQLRETURN driver_set_fieldforDescribeColumn(JNIEnv *env, stmt_handle *stmt, int column);
SQLRETURN driver_set_fieldforDescribeParam(JNIEnv *env, stmt_handle *stmt, int param);

// The result set in stmt->jresultset described into the IRD (mode 0 of
// my_describe_result).
inline SQLRETURN describe_results(JNIEnv *env, stmt_handle *stmt) {
  return my_describe_result(env, stmt, 0);
}

// Describes the current result set and widens it to `columns` columns from
// `templ` (columns + 1 records, record 0 unused): missing columns are
// copied from the template and marked synthetic; every column takes the
// template's name and concise type. Returns my_describe_result's code.
SQLRETURN describe_results_ex(JNIEnv *env, stmt_handle *stmt, int columns, const desc_record *templ);
// The widening step alone, on an IRD already described. SQL_SUCCESS, or
// SQL_ERROR with HY001 when memory runs out.
SQLRETURN expand_results_ex(stmt_handle *stmt, int columns, const desc_record *templ);

// Prepared-statement metadata into jrsmeta / jpsmeta, then described.
SQLRETURN get_rsmeta(JNIEnv *env, stmt_handle *stmt);
SQLRETURN get_psmeta(JNIEnv *env, stmt_handle *stmt);
// Runs stmt->sql_text (already rewritten) on a child statement and takes
// over its description (steps of driver_NumResultCols after the rewrite).
SQLRETURN get_rsmeta_behind_the_scene(JNIEnv *env, stmt_handle *stmt);
SQLRETURN driver_describe(void);
SQLRETURN driver_describe_param(void);

// Describes a column of a catalog template (its name and concise type set):
// value slots, sizes and type names by its template type. Defined with the
// catalog results, which describe their template columns with it.
void complete_catalog_column(stmt_handle *stmt, desc_record *rec, int column);

// Which columns the row reader may read as the text getBytes gives
// (RK_RAW_TEXT), by the connection's JDBC driver.
enum raw_text_policy : int {
  RAW_TEXT_NONE = 0,
  RAW_TEXT_PGJDBC = 1,     // text, numeric, float8 and timestamp (without time zone) columns
  RAW_TEXT_MARIADB = 2,    // text, decimal, double and boolean columns
  RAW_TEXT_MARIADB_DATETIME = 3,  // and DATETIME columns: the URL sets no time-zone option
};
raw_text_policy raw_text_policy_of(const char *driver_class, const char *url);

// The row reader's plan for the described IRD: one kind per column 1 ..
// count, synthetic columns RK_SKIP.
std::vector<jint> row_plan_for_ird(const desc_handle *ird, raw_text_policy raw = RAW_TEXT_NONE);
// The plan the row path reads the statement's current result with: its
// IRD's, with the raw-text policy of its connection's JDBC driver.
std::vector<jint> row_plan_for_result(const stmt_handle *stmt);

// Allocation of the child statement that describes a result behind the
// scenes. The entry-point layer, which owns statement allocation, installs
// it; while it is null the child path reports the column count as unknown.
using child_stmt_allocator = SQLRETURN (*)(dbc_handle *dbc, stmt_handle **child);
extern child_stmt_allocator describe_child_allocator;

// The description of a prepared statement's result, kept between its
// executions: the IRD records as described (before any fetch) and the JDBC
// type of each column.
struct result_shape {
  std::vector<desc_record> records;  // columns 1 .. count at 0 .. count-1
  std::vector<jint> jdbc_types;
  // The IRD's records and their epoch when they were last made equal to
  // `records` (but for value caches): while both stand, a restore resets
  // the value caches instead of copying every record.
  const desc_record *ird_records = nullptr;
  unsigned ird_epoch = 0;
  std::vector<jint> plan;  // the row reader's plan for these records
};

// Describes the first result of an execution of a prepared statement (the
// result set in jresultset). When the statement kept the description of
// its last result and the new result has the same column count and the
// same JDBC type in every column, the IRD is restored from it; otherwise
// the result is described anew and kept. Names, sizes and nullability are
// not compared: JDBC reports them per result, but between two executions
// of one prepared text they change only with the tables under it, which a
// new prepare picks up.
SQLRETURN describe_prepared_result(JNIEnv *env, stmt_handle *stmt);
// The same, for a result whose metadata (a local reference, or null when
// the JDBC driver gave none), column count and, when the count is the kept
// one, JDBC types (`types`, else null) were read with the execution. Only
// for a statement that kept a description. `restored`: the kept
// description was taken without a call into Java.
SQLRETURN describe_prepared_result_read(JNIEnv *env, stmt_handle *stmt, jobject meta, jint count,
                                        const jint *types, bool &restored);
// The same, for a result the execution found to have the kept column count
// and JDBC types: the IRD is restored from the kept description, with no
// metadata held (the statement's kept_ird_only says so until the result
// closes). Only for a statement that kept a description.
SQLRETURN describe_prepared_result_kept(stmt_handle *stmt);
// Drops the kept description (a new prepare, the statement freed).
void forget_result_shape(stmt_handle *stmt);
