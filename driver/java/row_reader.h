// The driver's row reader: a Java class of the driver's own that moves the
// cursor and reads every column of the row into a direct buffer in one
// call. The class bytes are embedded in the library and defined once per
// VM, in the system class loader (which sees java.sql; the bootstrap loader
// does not since Java 9).
#pragma once

#include "base/common.h"

#include <cstdint>
#include <cstring>
#include <vector>

// Column kinds of a plan: which getter (and fallback) reads the column.
enum row_kind : jint {
  RK_SKIP = 0,       // not read: NULL (a column the result set does not have)
  RK_INT = 1,        // getInt                      -> int32
  RK_SHORT = 2,      // getInt, else getBoolean     -> int32
  RK_DOUBLE = 3,     // getDouble                   -> double
  RK_REAL = 4,       // getDouble, else getString   -> double
  RK_DATE = 5,       // getDate, else getString     -> 3 x int16
  RK_TIME = 6,       // getTime, else getString     -> 3 x int16
  RK_TIMESTAMP = 7,  // getObject(LocalDateTime), else getTimestamp, else getString
                     //                             -> 6 x int16 + int32 nanoseconds
  RK_BYTES = 8,      // getBytes                    -> bytes
  RK_BLOB = 9,       // getBlob                     -> bytes
  RK_STRING = 10,    // getString                   -> UTF-8
  RK_BOOL = 11,      // getBoolean, else getInt     -> int32 (1 or 0)
};

// Added to RK_TIMESTAMP: getTimestamp first, for a column with a time zone
// (a JDBC driver refuses its LocalDateTime, or would move the value).
constexpr jint RK_LEGACY_FIRST = 200;

// Added to RK_STRING (a text column) or RK_TIMESTAMP: the JDBC driver's
// getBytes gives the value's text as the database sent it (pgjdbc, MariaDB
// Connector/J 2), so the reader takes those bytes, without a String or a
// java.time object in between. A value whose bytes are not that text
// (non-ASCII text, a timestamp in another form) is read with the kind's own
// getter; the Java side drops the addition for JDBC drivers it does not
// know to behave so.
constexpr jint RK_RAW_TEXT = 300;
// Added to RK_STRING (a decimal column), RK_DOUBLE or RK_BOOL: the same for
// numbers (a boolean as "0" or "1").
// A decimal's text goes to the buffer as it is; a double's text (from a
// plain Statement's result only: a prepared one's may come in binary form)
// goes as its ASCII text of a length other than 8, which the driver parses.
constexpr jint RK_RAW_NUMBER = 400;

// Cursor movements.
enum row_move : jint {
  RM_STAY = 0,  // read the current row again
  RM_NEXT = 1,
  RM_FIRST = 2,
  RM_LAST = 3,
  RM_PRIOR = 4,
  RM_ABSOLUTE = 5,
  RM_RELATIVE = 6,
};

// Bits of a successful fetch.
enum : int { ROW_READ = 1, ROW_WARNINGS = 2, ROW_PROBLEMS = 4 };

// Column lengths that are not lengths.
enum : int32_t { ROW_NULL = -1, ROW_ERROR = -2 };

struct row_column {
  int32_t length;  // bytes, ROW_NULL, or ROW_ERROR (the row failed here)
  const unsigned char *data;
};

// One reader per statement, opened for each result: the plan, the
// exception slots and the buffer, kept from one result to the next.
struct row_reader {
  jobject plan = nullptr;      // global: int[] of row_kind
  jobject problems = nullptr;  // global: Object[] of exceptions by column
  jobject buffer = nullptr;    // global: direct ByteBuffer over `data`
  unsigned char *data = nullptr;
  size_t capacity = 0;
  int columns = 0;
  bool live = false;               // opened for the current result
  bool used_slots = false;         // an exception slot may be set
  int read = 0;                    // columns present in the buffer after a fetch
  std::vector<uint32_t> offsets;   // start of each column's length word
  // Reading ahead (see row_reader_read_ahead): rows read in one call and
  // not yet handed out, and what the call found after them.
  int ahead = 0;                   // rows the next forward call may read at once
  int block = 0;                   // rows a growing read-ahead asks for next (0: not started)
  bool growing = false;            // `ahead` follows `block`, which doubles at each call
  int queued = 0;                  // rows in the buffer not yet handed out
  size_t queue_pos = 0;            // where the next of them starts
  bool at_end = false;             // the result ended after the queued rows
  bool pending = false;            // the cursor stands on a row not yet read
  bool raised = false;             // moving past the queued rows raised
  bool stays_on_row = false;       // set by the row path: never read ahead on this result
  size_t row_estimate = 0;         // bytes a row is expected to take
  size_t grow_to = 0;              // buffer size wanted for the next call
  int ahead_asked = 0;             // rows asked for by a read ahead made elsewhere
};

// Opens the reader for a result of `count` columns of the given kinds. The
// plan array, the exception slots and the buffer of the last result are
// used again when the column count is the same (the plan filled in anew).
// False with a Java exception pending (or none, for a runtime without the
// class) on failure; the reader is then empty.
bool row_reader_open(JNIEnv *env, row_reader &r, const jint *kinds, int count);
// Ends the current result: the reader reads no more rows until opened
// again, and keeps its Java objects and a small buffer for the next one.
void row_reader_end(JNIEnv *env, row_reader &r);
// Releases what the reader holds; it may be opened again.
void row_reader_close(JNIEnv *env, row_reader &r);

// Moves `resultset` and reads the row. Returns 0 when there is no row, the
// ROW_ bits when a row was read, -1 with a Java exception pending when the
// movement or the reader failed (or, with none pending, when the buffer
// could not grow).
int row_reader_fetch(JNIEnv *env, row_reader &r, jobject resultset, jint move, jint offset);

// Lets the next RM_NEXT movements read up to `rows` rows (the rest of a
// forward-only rowset) in one call into Java: the later ones are handed
// out from the buffer without a call. The rows, their bits, problems and
// the movement's exception come in the same order as one fetch a row.
// 0 or 1: one call per row.
void row_reader_read_ahead(row_reader &r, int rows);

// Lets the next RM_NEXT movements read rows ahead in blocks that start at
// 2 rows (a one-row result learns its end in the first call) and double at
// every call up to 1000, for an application that fetches one row at a time.
void row_reader_read_ahead_growing(row_reader &r);

// For a result just opened (row_reader_open) whose first rows another call
// into Java reads as fetchMany does, with the reader's plan, buffer and
// exception slots (the parameter writer's execution): starts a growing
// read-ahead and returns the rows to ask for (0: none, the reader is not
// ready). row_reader_took_ahead then takes that call's answer, and the
// following RM_NEXT movements hand the rows out as if the reader had read
// them itself.
int row_reader_ahead_rows(JNIEnv *env, row_reader &r);
void row_reader_took_ahead(row_reader &r, jint answer);

// Column i (from 0) of the row last read; columns after an error column
// read as ROW_ERROR.
inline row_column row_reader_column(const row_reader &r, int i) {
  if (i < 0 || i >= r.read) return {ROW_ERROR, nullptr};
  const unsigned char *p = r.data + r.offsets[i];
  int32_t length;
  std::memcpy(&length, p, sizeof length);
  return {length, p + 4};
}

// True when the next RM_NEXT movement is answered from rows already read,
// with no call into Java: a row read ahead that brought no problem and no
// warning, or the end found after the last of them.
inline bool row_reader_next_is_read(const row_reader &r) {
  if (!r.live) return false;
  if (r.queued == 0) return r.at_end;
  int32_t bits;
  std::memcpy(&bits, r.data + r.queue_pos, sizeof bits);
  return bits == ROW_READ;
}

// The exception kept for column i by the last fetch (a local reference),
// or null. Each fetch starts with empty slots.
jthrowable row_reader_problem(JNIEnv *env, row_reader &r, int i);

// Crossings into Java made by the reader since the process started: one
// per fetch (or per batch of rows read ahead), plus one per growth of the buffer and per problem taken.
unsigned long row_reader_java_calls();

// True when the class is defined in the VM (defines it on first use).
bool row_reader_available(JNIEnv *env);
