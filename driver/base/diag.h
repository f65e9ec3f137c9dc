// Diagnostic records: the per-handle queue, the driver's table of SQLSTATEs
// and messages, and the routines that post and clear records.
#pragma once

#include "base/common.h"
#include <mutex>
#include <string>

struct diag_record {
  char *class_origin;     // owned copies of the texts given to post_error
  int column_number;
  char *connection_name;
  char message[512];      // at most 511 bytes, without the component prefix
  int native_error;
  SQLLEN row_number;
  char *server_name;
  char sqlstate[6];
  diag_record *next;      // the next (younger) record
};

// Index of each entry of the message table.
enum stvn_error : int {
  ERR_01004, ERR_01S02, ERR_01S07, ERR_01S09, ERR_07002, ERR_07005, ERR_07006, ERR_07009,
  ERR_08001, ERR_08002, ERR_08003, ERR_08004, ERR_08S01, ERR_21S02, ERR_22001, ERR_22002,
  ERR_22003, ERR_22007, ERR_22008, ERR_22012, ERR_22015, ERR_22019, ERR_23000, ERR_24000,
  ERR_25000, ERR_25S01, ERR_34000, ERR_3C000, ERR_40001, ERR_42000, ERR_42S01, ERR_42S02,
  ERR_42S02a, ERR_42S22, ERR_HY000, ERR_HY001, ERR_HY003, ERR_HY004, ERR_HY006, ERR_HY007,
  ERR_HY008, ERR_HY009, ERR_HY010, ERR_HY011, ERR_HY012, ERR_HY017, ERR_HY019, ERR_HY020,
  ERR_HY024, ERR_HY090, ERR_HY091, ERR_HY092, ERR_HY096, ERR_HY106, ERR_HY109, ERR_HY111,
  ERR_HYC00, ERR_HYT00, ERR_IM001, ERR_IM002, ERR_IM008, ERR_S1107, ERR_S1108, ERR_S1C00,
  ERR_COUNT
};
static_assert(ERR_COUNT == 64);

// Class origins.
enum stvn_origin : int { ORIGIN_ISO = 0, ORIGIN_ODBC3 = 1, ORIGIN_ODBC2 = 2 };

STVN_EXPORT char *error_state[ERR_COUNT];
STVN_EXPORT char *error_message[ERR_COUNT];
STVN_EXPORT char *error_origin[3];

// Appends one record to the handle's queue. A null handle is ignored; when no
// memory can be had the record is dropped.
STVN_EXPORT void post_error(void *handle, const char *class_origin, int column_number,
                            const char *connection_name, const char *message, int native_error,
                            int row_number, const char *server_name, const char *sqlstate);
// Empties the handle's queue and clears the pending warnings of its Java objects.
STVN_EXPORT void reset_errors(JNIEnv *env, void *handle);
// Drops the records after the first `keep` (those a call posted and then
// took back).
void diag_truncate(void *handle, int keep);
// Frees every record without touching the count (the handle is about to go).
STVN_EXPORT void free_errors(void *handle);

// Posts entry `index` of the message table with empty connection and server
// names and row/column 0.
void post_table_error(void *handle, int index, int origin = ORIGIN_ISO, int native_error = 0);
// Posts a literal state and message with the ISO origin.
void post_state_error(void *handle, const char *sqlstate, const char *message, int native_error = 0);

// The warning (01000) of a text read by the rule of base/text.h: `what`
// ("The SQL text", "Parameter 2") was not valid UTF-8 at byte `offset`
// (its bytes that begin no UTF-8 character were read as Latin-1), or, with
// `wide`, held an unpaired surrogate at that byte (replaced by U+FFFD).
void post_text_warning(void *handle, const char *what, size_t offset, bool wide);
// The same for a call's argument, after the call: nothing when `offset` is
// SIZE_MAX; else the warning, and SQL_SUCCESS becomes SQL_SUCCESS_WITH_INFO.
inline SQLRETURN text_warned(void *handle, const char *what, size_t offset, bool wide, SQLRETURN rc) {
  if (offset == SIZE_MAX) return rc;
  post_text_warning(handle, what, offset, wide);
  return rc == SQL_SUCCESS ? SQL_SUCCESS_WITH_INFO : rc;
}

// Record `number` (1 = oldest) of the handle, or null. The caller holds
// diag_queue_lock(handle) while it uses the record.
diag_record *diag_find(void *handle, int number);
// The lock of a handle's queue. A connection's queue also takes records
// its statements' calls post about it (a JDBC close that failed), from any
// thread, so post_error, reset_errors, free_errors and the readers hold it
// while they change or read a queue. Held for the list operation only.
std::mutex &diag_queue_lock(const void *handle);
// The text SQLGetDiagRec and SQL_DIAG_MESSAGE_TEXT show: the component
// prefix and the record's message, written into `out` with its NUL, without
// allocating. Returns its length.
inline constexpr char DIAG_PREFIX[] = "[Tindrel][Stelvane]";
inline constexpr size_t DIAG_FULL_SIZE = sizeof DIAG_PREFIX - 1 + sizeof diag_record::message;
size_t diag_full_message(const diag_record *rec, char (&out)[DIAG_FULL_SIZE]);
