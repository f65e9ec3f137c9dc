// The four handle records and their common header. The handle value the
// application holds is the record's address.
#pragma once

#include "base/common.h"

#include <mutex>

struct diag_record;
struct desc_record;
struct stmt_handle;
struct desc_handle;
// The column size reported for unbounded character and binary data when
// the data source sets no LONGSIZE.
inline constexpr int DEFAULT_LONG_SIZE = 8190;

struct dbc_handle;
struct row_reader;
struct result_shape;
struct queued_results;
struct trace_sink;

enum : int { HT_ENV = 1, HT_DBC = 2, HT_STMT = 3, HT_DESC = 4 };

struct hgeneric {
  diag_record *diagnostics;  // oldest first
  int diagnostic_count;
  int handle_type;
  // 1 while the handle's Java objects are known to hold no warnings (the
  // last call read and cleared them and nothing has used them since); 0
  // when they may. Owned by java/warnings.cpp.
  int warnings_read;
};

struct env_handle {
  hgeneric header;
  void *parent;
  int odbc_version;  // 0 until set; 2 after SQLAllocEnv
};

// Sizes of the fixed text fields of a connection.
enum : size_t {
  DBC_TEXT = 4095,      // settings texts: at most 4094 characters
  DBMS_NAME_LEN = 128,  // database product name shown in diagnostics
  ATTR_TEXT = 128,      // trace file / translate library
  SHORT_TEXT = 256,     // FILEDSN, DRIVER
};

// Any number of threads may use the statements and descriptors of one
// connection at once. What those calls share through the connection is
// guarded by connection_lock(dbc): the two lists below and the links of
// their members (next_stmt/prev_stmt, next_desc/prev_desc), a statement's
// ard/apd when a freed descriptor hands them back, a statement's
// cursor_name once the statement is listed (other statements compare their
// names with it), and stmt_counter. The
// lock is held only for those few writes and reads, never across a Java
// call or another lock. Everything else a call changes belongs to the
// handle the call is made on.
struct dbc_handle {
  hgeneric header;
  env_handle *env;
  stmt_handle *statements;   // newest first; connection_lock
  desc_handle *descriptors;  // newest first; connection_lock

  // Connection attributes and statement defaults.
  SQLULEN metadata_id;
  SQLULEN concurrency;
  SQLULEN row_bind_type;
  SQLULEN cursor_scrollable;
  SQLULEN cursor_sensitivity;
  SQLULEN cursor_type;
  SQLULEN enable_auto_ipd;
  SQLULEN query_timeout;
  SQLULEN simulate_cursor;
  SQLULEN access_mode;
  SQLULEN autocommit;
  SQLULEN connection_timeout;
  // The network timeout is never shorter than this many seconds: the
  // largest query timeout a statement of the connection has run with, plus
  // the time its cancel and the driver's own timer take (atomic).
  SQLULEN network_timeout_floor;
  SQLULEN network_timeout_applied;  // milliseconds last given to setNetworkTimeout (under its lock)
  SQLULEN login_timeout;
  SQLULEN packet_size;
  SQLULEN quiet_mode;
  SQLULEN trace;
  char trace_file[ATTR_TEXT];
  char translate_lib[ATTR_TEXT];
  char current_catalog[ATTR_TEXT];  // SQL_ATTR_CURRENT_CATALOG set before the connect
  SQLULEN translate_option;
  SQLULEN txn_isolation;
  SQLULEN max_rows;
  SQLULEN max_length;
  SQLULEN connection_dead;  // set by any call that finds it dead: read and written atomically
  int dummy_dsn;

  // Data-source settings and options.
  char user[DBC_TEXT];
  char password[DBC_TEXT];
  char dsn[DBC_TEXT];
  char driver_class[DBC_TEXT];
  char url[DBC_TEXT];
  char class_path[DBC_TEXT];
  jobject jconnection;        // global reference
  jobject jmetadata;          // global reference
  char dbms_name[DBMS_NAME_LEN];
  int with_schema;
  int single_stmt;
  int async_cancel;
  int strip_quote;
  int strip_escape;
  int clean_metadata;
  int reusecl;
  int bigint2char;
  int has_param_metadata;  // cleared by a statement call: read and written atomically
  int enlist_in_xa;  // also SQL_ATTR_ENLIST_IN_XA; -1 when not set
  int fetch_size;    // FETCHSIZE: Statement.setFetchSize on every statement made; 0: not called
  int long_size;     // LONGSIZE: the column size of unbounded character and binary data
  char xa_connect[DBC_TEXT];
  char file_dsn[SHORT_TEXT];

  int stmt_counter;  // numbers the default cursor names; connection_lock
  // 1 once the JDBC driver refused a java.time value in setObject: dates
  // and times go to it as text from then on (read and written atomically).
  int java_time_refused;

  // The driver's trace (base/trace.h): the TRACE and TRACEFILE settings of
  // the last connect, and the file this connection writes to (null: none;
  // read and written atomically, set only by trace_attach).
  int driver_trace;
  char driver_trace_file[DBC_TEXT];
  trace_sink *trace_out;
};

// "SQLCUR" + a 64-bit pointer + a 4-digit (or longer) counter, with room to spare.
enum : size_t { CURSOR_NAME_LEN = 64 };

// How the rows of a statement's current result reach the application.
enum stmt_result_kind : int {
  RESULT_PLAIN = 0,    // as read: a query's result (or no result)
  RESULT_CATALOG = 1,  // a catalog call's: each row corrected for the call in current_api
};

// The fields are grouped by the part of the driver that owns them: only
// that part writes them (the others may read).
struct stmt_handle {
  // The handle and its links (api/handle_api.cpp).
  hgeneric header;
  dbc_handle *dbc;
  stmt_handle *next_stmt;
  stmt_handle *prev_stmt;
  desc_handle *implicit_apd;
  desc_handle *implicit_ipd;
  desc_handle *implicit_ard;
  desc_handle *implicit_ird;
  desc_handle *apd;
  desc_handle *ipd;
  desc_handle *ard;
  desc_handle *ird;

  // Statement attributes (api/stmt_attr_api.cpp).
  SQLULEN metadata_id;
  SQLULEN concurrency;
  SQLULEN cursor_scrollable;
  SQLULEN cursor_sensitivity;
  SQLULEN cursor_type;
  SQLULEN enable_auto_ipd;
  SQLULEN noscan;
  SQLULEN query_timeout;
  SQLULEN simulate_cursor;
  SQLULEN use_bookmarks;
  SQLULEN max_length;
  SQLULEN max_rows;
  SQLULEN retrieve_data;
  SQLULEN rowset_size;

  // The JDBC statement and its text (statement/execute.cpp,
  // statement/statement.cpp).
  jobject jstmt;
  int is_prepared;
  int is_call;
  // {? = call f(...)} on a JDBC driver without that form (HSQLDB's): run
  // as {call f(...)}, whose result's first column is parameter 1 (1); 0
  // until the first execution of the prepared call found out.
  int call_value_as_result;
  int call_form_checked;
  char *sql_text;
  // 1 when sql_text locks the rows it selects (SELECT ... FOR UPDATE):
  // worked out with the text, for the row path of each of its results.
  int text_locks_rows;
  jobject jpsmeta;
  int limits_set;        // the limits the JDBC statement holds other than 0 (execute.cpp)
  int cancel_requested;  // set by SQLCancel (any thread, atomically) while an execution runs
  int executing;         // 1 (atomically) while a JDBC execution of this statement runs
  stmt_handle *child_stmt;
  // Kept for a prepared statement until the next prepare (describe_kept.cpp,
  // execute_batch.cpp): the description of its last result (owned), and
  // whether an array execution may run as one JDBC batch (0 not asked yet,
  // 1 yes, 2 no).
  result_shape *kept_shape;
  int batch_answer;

  // The current result (statement/execute.cpp, statement/describe*.cpp,
  // catalog/catalog_result.cpp). current_api is the SQL_API_ code of the
  // call that made it; result_kind says how its rows are handed out.
  jobject jresultset;
  jobject jrsmeta;
  // 1 while the IRD holds the kept description restored for the current
  // result, whose metadata is then not held (jrsmeta null): the IRD alone
  // describes it.
  int kept_ird_only;
  SQLLEN row_count;
  int result_described;
  int current_api;
  int result_kind;  // stmt_result_kind
  // 1 when the last close of the result set (jdbc_close.cpp) found that the
  // JDBC statement then held no warnings.
  int closed_clean;
  // The results of a parameter array's rows waiting for SQLMoreResults
  // (owned; result_queue.cpp), null when none.
  queued_results *queued;

  // The cursor name (statement/cursor_name.cpp).
  char cursor_name[CURSOR_NAME_LEN];
  int cursor_name_set;  // 0; 1: the application's name, given to JDBC; 3: JDBC's name, asked for

  // Parameter rows and data at execution (statement/execute.cpp,
  // statement/parameters.cpp, statement/put_data.cpp). param_row is also the
  // row of the rowset being fetched (statement/fetch.cpp).
  SQLLEN param_row;
  int dae_next;
  int dae_current;
  int dae_complete;

  // SQL rewriting (sql/).
  int escape_depth;
  int escape_kinds;

  // Catalog row corrections (catalog/), used only while result_kind is
  // RESULT_CATALOG.
  int schema_listing;
  int next_ordinal;
  int typeinfo_type;
  unsigned long long ordinal_table;  // hash of the table whose columns next_ordinal counts

  // Row path (statement/fetch.cpp): the reader of the current result
  // (owned; made on the first fetch), the ROW_ bits of its last fetch
  // (warnings, column problems), the first row of the current rowset (from
  // 1; ROWSET_BEFORE_START 0 or ROWSET_AFTER_END, statement/rowset_start.h),
  // how many rows past it the JDBC cursor stands (negative: not on a row of
  // it), and the rowset size of the last fetch.
  row_reader *reader;
  int fetch_bits;
  SQLLEN rowset_start;
  SQLLEN rowset_span;
  SQLLEN rowset_rows;
};

struct desc_handle {
  hgeneric header;
  dbc_handle *dbc;
  SQLSMALLINT alloc_type;
  SQLULEN array_size;
  SQLPOINTER array_status_ptr;
  SQLPOINTER bind_offset_ptr;
  SQLULEN bind_type;
  SQLSMALLINT count;
  SQLSMALLINT capacity;
  SQLPOINTER rows_processed_ptr;
  desc_record *records;
  // Changes whenever records are emptied, moved or replaced (not when a
  // fetch fills their value caches): a statement that keeps a copy of its
  // IRD's records learns from it whether the IRD still holds them.
  unsigned records_epoch;
  stmt_handle *owner_stmt;
  desc_handle *next_desc;
  desc_handle *prev_desc;
};

STVN_EXPORT void init_hgeneric(void *handle, int type);

// The lock of a connection's shared lists (see dbc_handle).
std::mutex &connection_lock(const dbc_handle *dbc);

// Live-handle registry: every handle the driver hands out is recorded with
// its kind, so a stale or foreign pointer is answered with SQL_INVALID_HANDLE
// instead of being dereferenced. handle_register records the kind the
// record's header holds (init_hgeneric first); handle_is_live answers from
// the registry alone and never reads the record, so it is safe against a
// handle being freed by another thread at the same time.
void handle_register(void *h);
void handle_unregister(void *h);
bool handle_is_live(const void *h, int type);  // type 0: any kind

template <class T> constexpr int handle_kind();
template <> constexpr int handle_kind<env_handle>() { return HT_ENV; }
template <> constexpr int handle_kind<dbc_handle>() { return HT_DBC; }
template <> constexpr int handle_kind<stmt_handle>() { return HT_STMT; }
template <> constexpr int handle_kind<desc_handle>() { return HT_DESC; }
template <> constexpr int handle_kind<hgeneric>() { return 0; }  // any kind

// The record behind a handle of the given kind, or null when the handle is
// null, unknown, freed or of another kind.
template <class T> inline T *as_handle(const void *h) {
  return handle_is_live(h, handle_kind<T>()) ? static_cast<T *>(const_cast<void *>(h)) : nullptr;
}
