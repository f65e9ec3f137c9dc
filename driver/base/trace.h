// The driver's trace: a file to which a connection's ODBC calls (name,
// handle, key arguments, return code, time taken, first diagnostic) and the
// JDBC calls made for them (class, method, time) are written, one line each.
//
// A connection traces when its settings say TRACE=1 (connection string,
// odbc.ini, or the default in the driver's odbcinst.ini section); from then
// on every call on it, its statements and its descriptors is written, until
// the handle is freed or connects again without a trace. Lines are written
// whole with one write() to a file opened for appending, so any number of
// threads (and processes) may share a file; each line carries the process
// and thread id. Texts that may hold a password go through mask_secrets.
//
// While no connection traces, trace_active() is false and the entry points
// do nothing else for the trace.
#pragma once

#include "base/common.h"

#include <atomic>
#include <chrono>
#include <string>
#include <string_view>

struct dbc_handle;
struct trace_sink;  // one open trace file; shared by every connection naming it

namespace trace_detail {
extern std::atomic<int> traced_connections;
}

// True while some connection writes a trace.
inline bool trace_active() noexcept {
  return trace_detail::traced_connections.load(std::memory_order_relaxed) != 0;
}

// ---- files -----------------------------------------------------------------

// The trace file `path`, opened for appending (created with mode 0600), or
// the sink already open on it; one reference for the caller. The path is
// opened as given (no shell, no expansion of any kind). `private_file`: the
// driver's own default path in a shared directory, which must not be a
// symbolic link and must belong to the user. Null with `error` saying why.
trace_sink *trace_open(const std::string &path, bool private_file, std::string &error);
void trace_hold(trace_sink *sink);
// Drops a reference; the file is closed with the last one.
void trace_release(trace_sink *sink);

// Writes one line: time, [process:thread], `text` (its line breaks and
// other control characters written as escapes), and a newline.
void trace_line(trace_sink *sink, std::string_view text);

// ---- connections -----------------------------------------------------------

// The connection writes to `sink` from now on (it takes a reference of its
// own); null: it stops. Any previous sink is released.
void trace_attach(dbc_handle *dbc, trace_sink *sink);
// The sink of the connection a live handle (connection, statement or
// descriptor) belongs to, with a reference for the caller; null when it
// traces nothing.
trace_sink *handle_trace(const void *handle);

// ---- texts -----------------------------------------------------------------

// The key arguments of one call, written "name=value, ...". A describer is
// run twice: before the call (`at_exit` false: the input arguments) and
// after it (true: what the call handed back); each method records only in
// its own phase.
class trace_args {
 public:
  explicit trace_args(bool at_exit, SQLRETURN rc = SQL_SUCCESS) : at_exit_(at_exit), rc_(rc) {}
  // Inputs.
  trace_args &num(const char *name, long long value);
  trace_args &ptr(const char *name, const void *value);
  trace_args &text(const char *name, const SQLCHAR *value, long long length);  // SQL_NTS or a byte count
  trace_args &wtext(const char *name, const SQLWCHAR *value, long long length);  // SQL_NTS or a count of units
  // A connection string or any text that may hold a password: masked.
  trace_args &secret_text(const char *name, const SQLCHAR *value, long long length);
  trace_args &secret_wtext(const char *name, const SQLWCHAR *value, long long length);
  // A password argument: shown only as given or not.
  trace_args &password(const char *name, const void *value);
  // Outputs, read when the call succeeded.
  template <class T> trace_args &out_num(const char *name, const T *value) {
    if (at_exit_ && value && SQL_SUCCEEDED(rc_)) add_out(name, static_cast<long long>(*value));
    return *this;
  }
  trace_args &out_handle(const char *name, const SQLHANDLE *value);

  const std::string &str() const { return out_; }

 private:
  bool input() const { return !at_exit_; }
  void add(const char *name, std::string_view value);
  void add_out(const char *name, long long value);
  bool at_exit_;
  SQLRETURN rc_;
  std::string out_;
};

// "SQL_SUCCESS", "SQL_ERROR", ... ("rc 42" for any other value).
std::string trace_return_name(SQLRETURN rc);
// A duration as milliseconds with three decimals ("1.234 ms").
std::string trace_duration(std::chrono::steady_clock::duration d);

// ---- the call in progress on this thread -------------------------------------

// One traced ODBC call. Made by the entry wrapper; the connect, which
// learns only during the call whether its connection traces, starts the
// call's trace itself (trace_call_start).
struct trace_call {
  const char *name = nullptr;
  const void *handle = nullptr;
  std::chrono::steady_clock::time_point started{};
  trace_sink *sink = nullptr;  // held; null while the call is not traced
  void (*describe)(const void *context, trace_args &args) = nullptr;
  const void *describe_context = nullptr;
  // The JDBC side (java/jni_trace.h): the thread's JNIEnv and the JNI
  // function table it had before the trace's was put in.
  JNIEnv *env = nullptr;
  const void *saved_functions = nullptr;
  trace_call *outer = nullptr;
};

// The innermost traced call of this thread, or null.
trace_call *current_trace_call();
// Begins a call: it becomes the thread's current one, and with a sink its
// entry line is written.
void trace_call_begin(trace_call &call);
// A call that began without a sink traces from now on to `sink` (a
// reference is taken): its entry line is written now, with the time it
// began.
void trace_call_start(trace_call &call, trace_sink *sink);
// Ends the call: with a sink its exit line (return code, time taken, the
// handle's first diagnostic record when it is still live) is written, and
// its reference released.
void trace_call_end(trace_call &call, SQLRETURN rc);
