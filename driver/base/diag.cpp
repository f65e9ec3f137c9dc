/*
 * Keeps a queue of diagnostic records on each handle, as a singly linked list hanging from the
 * header the handle records begin with. Posting builds a complete record first, with secrets
 * masked, and only then links it at the tail under the handle's queue lock. Clearing works the
 * other way round: the chain is unhooked under the lock and freed after it is released. The table
 * and literal-state variants all end in the one general posting routine. Readers walk the list
 * from its head, so a record's number is its age, and they must hold the same lock themselves.
 */
#include "base/diag.h"
#include "base/call_hooks.h"
#include "base/handles.h"
#include "base/mask.h"
#include "base/text.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <cstdint>

// The tables live in writable data: other components index them directly.
char *error_state[ERR_COUNT] = {
    (char *)"01004", (char *)"01S02", (char *)"01S07", (char *)"01S09", (char *)"07002",
    (char *)"07005", (char *)"07006", (char *)"07009", (char *)"08001", (char *)"08002",
    (char *)"08003", (char *)"08004", (char *)"08S01", (char *)"21S02", (char *)"22001",
    (char *)"22002", (char *)"22003", (char *)"22007", (char *)"22008", (char *)"22012",
    (char *)"22015", (char *)"22019", (char *)"23000", (char *)"24000", (char *)"25000",
    (char *)"25S01", (char *)"34000", (char *)"3C000", (char *)"40001", (char *)"42000",
    (char *)"42S01", (char *)"42S02", (char *)"42S02a", (char *)"42S22", (char *)"HY000",
    (char *)"HY001", (char *)"HY003", (char *)"HY004", (char *)"HY006", (char *)"HY007",
    (char *)"HY008", (char *)"HY009", (char *)"HY010", (char *)"HY011", (char *)"HY012",
    (char *)"HY017", (char *)"HY019", (char *)"HY020", (char *)"HY024", (char *)"HY090",
    (char *)"HY091", (char *)"HY092", (char *)"HY096", (char *)"HY106", (char *)"HY109",
    (char *)"HY111", (char *)"HYC00", (char *)"HYT00", (char *)"IM001", (char *)"IM002",
    (char *)"IM008", (char *)"S1107", (char *)"S1108", (char *)"S1C00",
};

// Runs parallel to error_state, and both follow the order of enum stvn_error: index 34 is
// ERR_HY000, "HY000" and "General Error". An entry must be added at the same place in all three. A
// list that is too short still compiles and leaves null pointers at its end.
char *error_message[ERR_COUNT] = {
    (char *)"String data, right truncated",
    (char *)"Option value changed",
    (char *)"Fractional truncation",
    (char *)"Invalid keyword",
    (char *)"COUNT field incorrect",
    (char *)"Prepared statement not a cursor-specification",
    (char *)"Restricted data type attribute violation",
    (char *)"Invalid descriptor index",
    (char *)"Client Unable to Establish Connection",
    (char *)"Connection name in use",
    (char *)"Connection does not exist",
    (char *)"Server Rejected Connection",
    (char *)"Communications Failure",
    (char *)"Degree of derived table does not match column list",
    (char *)"String data, right truncated",
    (char *)"Indicator variable required but not supplied",
    (char *)"Numeric value out of range",
    (char *)"Invalid datetime format",
    (char *)"Data value is not a valid datetime",
    (char *)"Division by zero",
    (char *)"Interval field overflow",
    (char *)"Invalid escape character",
    (char *)"Integrity Constraint Violation",
    (char *)"Invalid cursor state",
    (char *)"Invalid transaction state",
    (char *)"Transaction state unknown",
    (char *)"Invalid cursor name",
    (char *)"Duplicate cursor name",
    (char *)"Serialization failure",
    (char *)"Syntax error or access violation",
    (char *)"Base table or view already exists",
    (char *)"Base table or view not found",
    (char *)"Stored Procedure not found",
    (char *)"Column not found in table ",
    (char *)"General Error",
    (char *)"Memory Allocation Error",
    (char *)"Invalid Application Buffer Type",
    (char *)"Invalid SQL Data Type",
    (char *)"Fetch type out of range",
    (char *)"Associated statement is not prepared",
    (char *)"Operation Canceled",
    (char *)"Invalid use of null pointer",
    (char *)"Function sequence error",
    (char *)"Attribute cannot be set now",
    (char *)"Invalid attribute/option identifier",
    (char *)"Invalid use of a automatically allocated descriptor handle",
    (char *)"Non-character and non-binary data sent in pieces",
    (char *)"Attempt to concatenate a null value",
    (char *)"Invalid attribute value",
    (char *)"Invalid string or buffer length",
    (char *)"Invalid descriptor field identifier",
    (char *)"Option type out of range",
    (char *)"Information type out of range",
    (char *)"Fetch type out of range",
    (char *)"Invalid cursor position",
    (char *)"Invalid bookmark value",
    (char *)"Optional feature not implemented",
    (char *)"Timeout Expired",
    (char *)"Driver does not support this function",
    (char *)"Data source name not found and no default driver specified",
    (char *)"Dialog Failed",
    (char *)"Row value out of range",
    (char *)"Concurrency option out of range",
    (char *)"Driver not capable",
};

char *error_origin[3] = {(char *)"ISO 9075", (char *)"ODBC 3.0", (char *)"ODBC 2.0"};

namespace {

// Valid because each handle record has its hgeneric header as first member, so both share one
// address.
hgeneric *header_of(void *handle) { return static_cast<hgeneric *>(handle); }

// The bracketed server component of a handle's messages.
const char *server_component(void *handle) {
  hgeneric *h = header_of(handle);
  // A statement borrows the name from its connection. Environments and descriptors give an empty
  // text, and post_error then writes no brackets at all.
  if (h->handle_type == HT_STMT) {
    dbc_handle *dbc = static_cast<stmt_handle *>(handle)->dbc;
    return dbc ? dbc->dbms_name : "";
  }
  if (h->handle_type == HT_DBC) return static_cast<dbc_handle *>(handle)->dbms_name;
  return "";
}

// A copy with its secrets hidden (mask.h); null when no memory can be had.
char *dup_text(const char *s) {
  // Masking builds a std::string and may throw, while strdup reports failure by returning null.
  // Both end as null here, so the caller has one case to check.
  try {
    return strdup(mask_secrets(s ? s : "").c_str());
  } catch (...) {
    return nullptr;
  }
}

// Also takes a half-built record: calloc left unset texts null, and free(nullptr) does nothing.
void free_record(diag_record *r) {
  free(r->class_origin);
  free(r->connection_name);
  free(r->server_name);
  free(r);
}

}  // namespace

void post_error(void *handle, const char *class_origin, int column_number,
                const char *connection_name, const char *message, int native_error,
                int row_number, const char *server_name, const char *sqlstate) {
  if (!handle) return;
  hgeneric *h = header_of(handle);
  // The zero fill matters: next is already null, so the record can become the tail as it is, and
  // the message starts as an empty string.
  auto *rec = static_cast<diag_record *>(calloc(1, sizeof(diag_record)));
  if (!rec) return;
  rec->class_origin = dup_text(class_origin);
  rec->connection_name = dup_text(connection_name);
  rec->server_name = dup_text(server_name);
  if (!rec->class_origin || !rec->connection_name || !rec->server_name) {
    free_record(rec);
    return;
  }
  rec->column_number = column_number;
  rec->native_error = native_error;
  rec->row_number = row_number;

  // "[server]" and the text, cut at 511 bytes on a character boundary. The
  // component is often the URL of a failed connect; it and the message are
  // shown with their secrets hidden.
  std::string server, text;
  try {
    server = mask_secrets(server_component(handle));
    text = mask_secrets(message ? message : "");
  } catch (...) {
    free_record(rec);
    return;
  }
  size_t used = 0;
  bool cut = false;
  // Each piece goes where the last one ended. With the server "DB", used runs 1, 3, 4, and the
  // text gets the remaining 508 bytes including its NUL. After a cut, later pieces are skipped;
  // otherwise a short one such as "]" could slip into bytes left free by cutting on a character
  // boundary.
  auto append = [&](std::string_view piece) {
    size_t wrote = 0;
    if (!cut) cut = copy_fixed(rec->message + used, sizeof(rec->message) - used, piece, &wrote);
    used += wrote;
  };
  if (!server.empty()) {
    append("[");
    append(server);
    append("]");
  }
  append(text);

  // Takes five characters at most, so the table's "42S02a" is reported as "42S02". A null state
  // stays empty.
  if (sqlstate) strncpy(rec->sqlstate, sqlstate, 5);
  rec->sqlstate[5] = '\0';

  // Held from the walk to the count, so two threads posting at once cannot both link to the same
  // tail and lose a record.
  std::lock_guard<std::mutex> g(diag_queue_lock(handle));
  diag_record **tail = &h->diagnostics;
  while (*tail) tail = &(*tail)->next;
  *tail = rec;
  h->diagnostic_count++;
}

namespace {

// The alignment keeps neighbouring locks 64 bytes apart, so threads using different stripes do not
// contend for one cache line.
struct alignas(64) queue_stripe_t {
  std::mutex lock;
};

// Expects a chain already detached from its handle, which is why it needs no lock.
void free_chain(diag_record *r) {
  while (r) {
    diag_record *next = r->next;
    free_record(r);
    r = next;
  }
}

}  // namespace

// The multiplication spreads the address bits and the shift keeps the top six, giving a stripe
// from 0 to 63. Different handles can share a stripe and the mutex is not recursive, so a thread
// holding one handle's lock must not take another's.
std::mutex &diag_queue_lock(const void *handle) {
  constexpr unsigned BITS = 6;
  static auto *stripes = new queue_stripe_t[1u << BITS];  // lives for the process
  const auto a = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle));
  return stripes[(a * 0x9E3779B97F4A7C15ull) >> (64 - BITS)].lock;
}

void free_errors(void *handle) {
  if (!handle) return;
  hgeneric *h = header_of(handle);
  diag_record *r;
  {
    std::lock_guard<std::mutex> g(diag_queue_lock(handle));
    // Once the head is null, a repeated call finds nothing to free.
    r = std::exchange(h->diagnostics, nullptr);
  }
  free_chain(r);
}

namespace {
std::atomic<reset_warnings_hook> warnings_hook{nullptr};
}  // namespace

void set_reset_warnings_hook(reset_warnings_hook hook) {
  // Release here pairs with the acquire load in reset_errors, so what the installing thread wrote
  // beforehand is visible when the hook runs.
  warnings_hook.store(hook, std::memory_order_release);
}

void diag_truncate(void *handle, int keep) {
  if (!handle || keep < 0) return;
  hgeneric *h = header_of(handle);
  diag_record *r = nullptr;
  {
    std::lock_guard<std::mutex> g(diag_queue_lock(handle));
    diag_record **at = &h->diagnostics;
    // Stops at the link to cut. With five records and keep 2, that is the second record's next:
    // three are dropped and the count becomes 2. With keep 0 it is the queue head itself.
    for (int i = 0; *at && i < keep; ++i) at = &(*at)->next;
    r = std::exchange(*at, nullptr);
    // Only ever lowers the count: three records with keep 5 stay three.
    if (h->diagnostic_count > keep) h->diagnostic_count = keep;
  }
  free_chain(r);
}

void reset_errors(JNIEnv *env, void *handle) {
  if (!handle) return;
  hgeneric *h = header_of(handle);
  diag_record *r;
  {
    std::lock_guard<std::mutex> g(diag_queue_lock(handle));
    r = std::exchange(h->diagnostics, nullptr);
    h->diagnostic_count = 0;
  }
  free_chain(r);
  // Runs after the queue lock is released, so a hook that posts to this handle does not deadlock.
  if (reset_warnings_hook hook = warnings_hook.load(std::memory_order_acquire)) hook(env, handle);
}

void post_table_error(void *handle, int index, int origin, int native_error) {
  // An index outside the table, such as -1 or 64, is reported as the general error instead of
  // reading past the arrays. An unknown origin likewise falls back to ISO.
  if (index < 0 || index >= ERR_COUNT) index = ERR_HY000;
  if (origin < 0 || origin > 2) origin = ORIGIN_ISO;
  post_error(handle, error_origin[origin], 0, "", error_message[index], native_error, 0, "",
             error_state[index]);
}

void post_state_error(void *handle, const char *sqlstate, const char *message, int native_error) {
  post_error(handle, error_origin[ORIGIN_ISO], 0, "", message, native_error, 0, "", sqlstate);
}

void post_text_warning(void *handle, const char *what, size_t offset, bool wide) {
  char text[300];
  if (wide)
    snprintf(text, sizeof text,
             "%s holds an unpaired UTF-16 surrogate at byte %zu; each such unit was replaced by U+FFFD", what,
             offset);
  else
    snprintf(text, sizeof text,
             "%s is not valid UTF-8 at byte %zu; each byte that begins no UTF-8 character was read as the "
             "Latin-1 character of its value",
             what, offset);
  // The state is given literally because the table has no 01000 entry. snprintf has already cut an
  // overlong text to 299 bytes.
  post_state_error(handle, "01000", text);
}

diag_record *diag_find(void *handle, int number) {
  if (!handle || number < 1) return nullptr;
  diag_record *r = header_of(handle)->diagnostics;
  // Number 1 returns the head without a step. Asking for 3 of two records runs off the end and
  // gives null.
  for (int i = 1; r && i < number; ++i) r = r->next;
  return r;
}

// The size always suffices: 19 prefix bytes, up to 511 of message and the NUL make 531. The second
// copy overwrites the first one's NUL.
size_t diag_full_message(const diag_record *rec, char (&out)[DIAG_FULL_SIZE]) {
  size_t prefix = 0, text = 0;
  copy_fixed(out, sizeof out, DIAG_PREFIX, &prefix);
  copy_fixed(out + prefix, sizeof out - prefix, rec->message, &text);
  return prefix + text;
}
