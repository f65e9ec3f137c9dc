// The driver's parameter writer: a Java class of the driver's own that sets
// the parameters of a prepared statement (one row, or every row of a
// batch) from a direct buffer the driver filled with the converted values,
// in one call. Like the row reader, its bytes are embedded in the library
// and defined once per VM in the system class loader.
#pragma once

#include "base/common.h"
#include "java/row_reader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Entry kinds (see ParamWriter.java for the layout of each).
enum param_entry : int32_t {
  PE_NULL = 1,
  PE_BOOL = 2,
  PE_INT = 3,
  PE_LONG = 4,
  PE_FLOAT = 5,
  PE_DOUBLE = 6,
  PE_ASCII = 7,
  PE_UTF16 = 8,
  PE_DECIMAL = 9,
  PE_BYTES = 10,
  PE_DATE = 11,
  PE_TIME = 12,
  PE_TIMESTAMP = 13,
  PE_UNTYPED_TEXT = 14,
  PE_UNTYPED_UTF16 = 15,
  PE_ROW_END = 16,
};

// Steps of param_writer_run, read from the buffer after an exception.
enum param_step : int32_t {
  PS_SET = 0,
  PS_EXECUTE = 1,
  PS_RESULT = 2,
  PS_DESCRIBE = 3,
  PS_DONE = 4,     // a result set (or none where one was announced)
  PS_COUNT = 5,
  PS_COUNTED = 6,  // an update count, in `answer`
};

// The buffer of one thread: a header of five 32-bit words (progress, end
// of the entries, expected column count, answer, no warnings), then the
// entries.
struct param_buffer {
  static constexpr size_t kHeader = 20;
  unsigned char *data = nullptr;
  size_t capacity = 0;
  size_t length = kHeader;  // end of the entries written so far
  jobject buffer = nullptr;  // global: direct ByteBuffer over `data`
  jobject slots = nullptr;   // global: Object[2], the result set and its metadata
  bool broken = false;       // a growth failed: the entries are incomplete

  // Starts a new set of entries.
  void clear() {
    length = kHeader;
    broken = false;
  }
  // Room for `n` more bytes at `length`; false (and `broken`) when the
  // buffer cannot grow.
  bool room(JNIEnv *env, size_t n);
  void put_i32(int32_t v);
  void put_i64(int64_t v);
  void put_bytes(const void *p, size_t n);  // padded to 4 bytes
  int32_t word(size_t at) const;
  void set_word(size_t at, int32_t v);
};

// The calling thread's buffer, or null when the class or the buffer cannot
// be had (no exception is left pending): the caller then sets parameters
// one call at a time.
param_buffer *param_writer_buffer(JNIEnv *env);

// Sets the parameters of the entries in `ps`; with `batch` each complete
// row is added to the batch. Returns the number of complete rows, or -1
// with the exception pending (the buffer's progress word then names the
// row that failed).
jint param_writer_set(JNIEnv *env, jobject ps, param_buffer &b, bool batch);

// Sets one row's parameters and executes `ps`. `expect`: the column count
// of the result kept from the last execution, or -1 (the result's metadata
// is then not read); `types`: the kept JDBC types of those columns, or
// null. Returns the result set (a local reference) or null. A result of
// `expect` columns of exactly `types` answers `same_types`, and its
// metadata is not handed over; otherwise `meta` receives the result's
// metadata (a local reference) when it was read. With an exception pending
// (`raised`), `step` tells the step that failed and `rs` holds the result
// set already taken, if any.
//
// With `ahead` (and `types`), a result of the `types` that holds no
// warnings has its first `ahead->rows` rows read in the same call with the
// row reader's plan, buffer and exception slots (see
// row_reader_ahead_rows); `ahead` of the answer is then what the reader's
// read ahead answered (row_reader_took_ahead), else PARAM_NOT_READ.
// Before the call the buffer must have room for param_writer_room bytes
// after the entries.
struct param_ahead {
  jobject plan;
  jobject buffer;
  jobject problems;
  jint rows;
};
constexpr int32_t PARAM_NOT_READ = INT32_MIN;  // ParamWriter.NOT_READ
struct param_run {
  jobject rs = nullptr;
  jobject meta = nullptr;
  bool raised = false;
  int32_t step = PS_SET;
  int32_t answer = 0;  // the update count, or the result's column count
  bool clean = false;       // neither the statement nor the result set holds warnings
  bool same_types = false;  // the result has `expect` columns of the `types` given
  int32_t ahead = PARAM_NOT_READ;
};
size_t param_writer_room(const param_buffer &b, int32_t expect);
param_run param_writer_run(JNIEnv *env, jobject ps, param_buffer &b, int32_t expect, const jint *types,
                           const param_ahead *ahead = nullptr);

// Closes `rs` and looks at the warnings of its statement `stmt` (may be
// null) in one call: 1 when the statement holds none, 0 when it may, -1
// with the close's exception pending, -2 (nothing done) when the class
// cannot be had.
int param_writer_close(JNIEnv *env, jobject rs, jobject stmt);

// One output parameter to read: its JDBC index and the row reader's kind
// for its value.
struct param_out {
  int32_t index;
  int32_t kind;
};
// Reads the output values of the executed call `cs` (or of the current row
// of a result set, column `index` for each) into the buffer:
// `values` gets each one as the row reader lays out a column (its data
// points into the buffer). False with the exception pending when the JDBC
// driver raised, or with none when the buffer could not grow.
bool param_writer_read_out(JNIEnv *env, jobject cs, param_buffer &b, const std::vector<param_out> &wanted,
                           std::vector<row_column> &values);
