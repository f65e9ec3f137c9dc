/*
 * Writes one line to a trace file when a driver call begins and another when it ends, with its
 * arguments, result and duration. Connections to the same path share one sink, a descriptor
 * counted by references: an attached connection and a call being traced each hold one, and the
 * last release closes the file. A call goes through trace_call_begin, perhaps trace_call_start
 * once its sink is known, and trace_call_end, in nested order on one thread, because running calls
 * form a per-thread stack. Where both locks are needed, the registry lock is taken before the
 * sink's own.
 */
#include "base/trace.h"

#include "base/diag.h"
#include "base/handles.h"
#include "base/mask.h"
#include "base/text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace trace_detail {
std::atomic<int> traced_connections{0};
}

struct trace_sink {
  std::string path;
  std::mutex lock;  // the descriptor and every write
  int fd = -1;
  int users = 0;  // references; registry lock
};

namespace {

// Texts cut in a trace line: SQL texts and connection strings are written
// up to this many bytes (the line says how long the text was).
constexpr size_t TEXT_LIMIT = 4096;

// Sinks live for the process: a call that still holds a pointer to one
// after its last connection went finds its descriptor closed (-1) and
// writes nothing, never into a descriptor number reused since.
std::mutex g_registry_lock;
// Allocated once and not deleted, so it outlives static destruction and threads still tracing at
// exit can use it.
std::vector<trace_sink *> &registry() {
  static auto *sinks = new std::vector<trace_sink *>();
  return *sinks;
}

std::string os_error_text(int err) {
  char buf[256];
  const char *t = strerror_r(err, buf, sizeof buf);
  return t ? t : "unknown error";
}

int open_file(const std::string &path, bool private_file, std::string &error) {
  // O_NONBLOCK: a FIFO without a reader fails at once (ENXIO) instead of
  // holding the connect; it is cleared again for the writes.
  int flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  if (private_file) flags |= O_NOFOLLOW;
  const int fd = ::open(path.c_str(), flags, 0600);
  if (fd < 0) {
    error = "The trace file '" + mask_secrets(path) + "' cannot be opened: " + os_error_text(errno);
    return -1;
  }
  struct stat st {};
  // Checks the open descriptor and not the path, so the answer is about the very file that will be
  // written: for a private file, a regular one owned by the effective user.
  if (fstat(fd, &st) != 0 || (private_file && (!S_ISREG(st.st_mode) || st.st_uid != geteuid()))) {
    ::close(fd);
    error = "The trace file '" + path + "' is not a file of this user";
    return -1;
  }
  const int fl = fcntl(fd, F_GETFL);
  // Blocking writes matter to trace_line, which gives up on a line at any error but EINTR; a full
  // pipe would otherwise cut it with EAGAIN.
  if (fl != -1) (void)fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  return fd;
}

long thread_id() {
  static thread_local long tid = static_cast<long>(syscall(SYS_gettid));
  return tid;
}

// "2027-01-04 03:20:11.123456 [4711:4712] "
std::string line_prefix() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm t{};
  localtime_r(&ts.tv_sec, &t);
  char buf[96];
  const size_t n = strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &t);
  snprintf(buf + n, sizeof buf - n, ".%06ld [%ld:%ld] ", ts.tv_nsec / 1000, static_cast<long>(getpid()),
           thread_id());
  return buf;
}

// A text as a trace line holds it: line breaks, tabs and other control
// characters as escapes, so that one record stays one line.
void append_escaped(std::string &out, std::string_view text) {
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (u < 0x20 || u == 0x7f) {
      char esc[8];
      snprintf(esc, sizeof esc, "\\x%02x", u);
      out += esc;
    } else {
      out += c;
    }
  }
}

std::string quoted(std::string_view text) {
  std::string out = "\"";
  const size_t keep = text.size() > TEXT_LIMIT ? utf8_boundary(text.data(), text.size(), TEXT_LIMIT) : text.size();
  for (char c : text.substr(0, keep)) {
    // Doubling the backslash keeps the line unambiguous once append_escaped has run: a typed
    // backslash and n show as \\n, a real line break as \n.
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  if (keep < text.size()) out += "... (" + std::to_string(text.size()) + " bytes)";
  return out;
}

std::string_view narrow_view(const SQLCHAR *value, long long length) {
  const char *s = reinterpret_cast<const char *>(value);
  // SQL_NTS is itself negative, so it must be tested before the length < 0 case. The callers here
  // have already ruled out null.
  if (length == SQL_NTS) return s;
  if (length < 0) return {};
  return {s, static_cast<size_t>(length)};
}

std::string wide_utf8(const SQLWCHAR *value, long long length) {
  size_t units = length == SQL_NTS ? local_wcslen(value) : length < 0 ? 0 : static_cast<size_t>(length);
  // Bounds the work on a huge text. 8192 units encode to at least 8192 bytes, still past
  // TEXT_LIMIT.
  if (units > TEXT_LIMIT * 2) units = TEXT_LIMIT * 2;
  // Three bytes per unit is the worst case, as a pair takes four for two units, so the conversion
  // is not cut here.
  std::string out(units * 3 + 1, '\0');
  size_t written = 0;
  utf16_to_utf8(value, units, out.data(), out.size(), &written);
  out.resize(written);
  return out;
}

thread_local trace_call *tl_current = nullptr;

void write_entry(trace_call &call) {
  trace_args args(false);
  if (call.describe) call.describe(call.describe_context, args);
  char handle[32];
  snprintf(handle, sizeof handle, "%p", call.handle);
  std::string line = std::string("> ") + call.name + "(" + handle;
  if (!args.str().empty()) line += ", " + args.str();
  trace_line(call.sink, line + ")");
}

}  // namespace

// ---- files

trace_sink *trace_open(const std::string &path, bool private_file, std::string &error) {
  // Held to the end, so two threads opening the same path cannot create two sinks for it.
  std::lock_guard<std::mutex> g(g_registry_lock);
  trace_sink *sink = nullptr;
  for (trace_sink *s : registry())
    if (s->path == path) sink = s;
  if (sink && sink->users > 0) {
    ++sink->users;
    return sink;
  }
  const int fd = open_file(path, private_file, error);
  if (fd < 0) return nullptr;
  if (!sink) {
    try {
      sink = new trace_sink();
      sink->path = path;
      registry().push_back(sink);
    } catch (...) {
      // Reached with sink null or newly made and not yet registered, so deleting it leaves no
      // dangling entry.
      delete sink;
      ::close(fd);
      error = "Out of memory opening the trace file";
      return nullptr;
    }
  }
  // A late call may still hold a reused sink and read fd in trace_line, so the registry lock alone
  // does not suffice.
  std::lock_guard<std::mutex> w(sink->lock);
  sink->fd = fd;
  sink->users = 1;
  return sink;
}

void trace_hold(trace_sink *sink) {
  if (!sink) return;
  std::lock_guard<std::mutex> g(g_registry_lock);
  ++sink->users;
}

void trace_release(trace_sink *sink) {
  if (!sink) return;
  std::lock_guard<std::mutex> g(g_registry_lock);
  if (--sink->users > 0) return;
  std::lock_guard<std::mutex> w(sink->lock);
  if (sink->fd >= 0) ::close(sink->fd);
  sink->fd = -1;
}

void trace_line(trace_sink *sink, std::string_view text) {
  if (!sink) return;
  try {
    std::string line = line_prefix();
    append_escaped(line, text);
    line += '\n';
    // The line is built before the lock is taken, and the lock covers the whole loop, so a partial
    // write is completed before another thread's line can start.
    std::lock_guard<std::mutex> w(sink->lock);
    const char *p = line.data();
    size_t left = line.size();
    while (left > 0 && sink->fd >= 0) {
      const ssize_t n = ::write(sink->fd, p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // a full disk loses trace lines, nothing else
      p += n;
      left -= static_cast<size_t>(n);
    }
  } catch (...) {
  }
}

// ---- connections

void trace_attach(dbc_handle *dbc, trace_sink *sink) {
  // Holding the new sink before releasing the old matters when they are the same: users goes 1, 2,
  // 1 and the file stays open, where the other order would reach 0 and close it.
  if (sink) trace_hold(sink);
  trace_sink *old = __atomic_exchange_n(&dbc->trace_out, sink, __ATOMIC_ACQ_REL);
  // The count moves only between no sink and some sink: replacing one by another leaves it alone.
  if (sink && !old) trace_detail::traced_connections.fetch_add(1, std::memory_order_relaxed);
  if (!sink && old) trace_detail::traced_connections.fetch_sub(1, std::memory_order_relaxed);
  trace_release(old);
}

// Returns the sink with a reference added, which the caller must give back with trace_release;
// null when the handle is not live or its connection is not traced.
trace_sink *handle_trace(const void *handle) {
  const dbc_handle *dbc = nullptr;
  if (handle_is_live(handle, HT_DBC))
    dbc = static_cast<const dbc_handle *>(handle);
  else if (handle_is_live(handle, HT_STMT))
    dbc = static_cast<const stmt_handle *>(handle)->dbc;
  else if (handle_is_live(handle, HT_DESC))
    dbc = static_cast<const desc_handle *>(handle)->dbc;
  if (!dbc) return nullptr;
  // The reference is taken under the registry lock: a sink released by
  // another thread meanwhile is found closed and writes nothing.
  std::lock_guard<std::mutex> g(g_registry_lock);
  trace_sink *sink = __atomic_load_n(&dbc->trace_out, __ATOMIC_ACQUIRE);
  if (sink) ++sink->users;
  return sink;
}

// ---- texts

void trace_args::add(const char *name, std::string_view value) {
  if (!out_.empty()) out_ += ", ";
  out_ += name;
  out_ += '=';
  out_ += value;
}

trace_args &trace_args::num(const char *name, long long value) {
  if (input()) add(name, std::to_string(value));
  return *this;
}

void trace_args::add_out(const char *name, long long value) { add(name, std::to_string(value)); }

trace_args &trace_args::ptr(const char *name, const void *value) {
  if (!input()) return *this;
  char buf[32];
  snprintf(buf, sizeof buf, "%p", value);
  add(name, buf);
  return *this;
}

trace_args &trace_args::text(const char *name, const SQLCHAR *value, long long length) {
  if (!input()) return *this;
  add(name, value ? quoted(narrow_view(value, length)) : "null");
  return *this;
}

trace_args &trace_args::wtext(const char *name, const SQLWCHAR *value, long long length) {
  if (!input()) return *this;
  add(name, value ? quoted(wide_utf8(value, length)) : "null");
  return *this;
}

trace_args &trace_args::secret_text(const char *name, const SQLCHAR *value, long long length) {
  if (!input()) return *this;
  // Masking comes before quoting, which may cut the text: user information is recognized by its
  // '@', and a cut that removed the '@' would leave the password showing.
  add(name, value ? quoted(mask_secrets(narrow_view(value, length))) : "null");
  return *this;
}

trace_args &trace_args::secret_wtext(const char *name, const SQLWCHAR *value, long long length) {
  if (!input()) return *this;
  add(name, value ? quoted(mask_secrets(wide_utf8(value, length))) : "null");
  return *this;
}

trace_args &trace_args::password(const char *name, const void *value) {
  if (input()) add(name, value ? MASKED_VALUE : "null");
  return *this;
}

trace_args &trace_args::out_handle(const char *name, const SQLHANDLE *value) {
  // The handle is read only after a successful return, since a failed call need not have stored
  // one.
  if (!at_exit_ || !value || !SQL_SUCCEEDED(rc_)) return *this;
  char buf[32];
  snprintf(buf, sizeof buf, "%p", *value);
  add(name, buf);
  return *this;
}

std::string trace_return_name(SQLRETURN rc) {
  switch (rc) {
    case SQL_SUCCESS: return "SQL_SUCCESS";
    case SQL_SUCCESS_WITH_INFO: return "SQL_SUCCESS_WITH_INFO";
    case SQL_ERROR: return "SQL_ERROR";
    case SQL_INVALID_HANDLE: return "SQL_INVALID_HANDLE";
    case SQL_NO_DATA: return "SQL_NO_DATA";
    case SQL_NEED_DATA: return "SQL_NEED_DATA";
    case SQL_STILL_EXECUTING: return "SQL_STILL_EXECUTING";
    default: return "rc " + std::to_string(rc);
  }
}

std::string trace_duration(std::chrono::steady_clock::duration d) {
  const long long us = std::chrono::duration_cast<std::chrono::microseconds>(d).count();
  char buf[48];
  snprintf(buf, sizeof buf, "%lld.%03lld ms", us / 1000, us % 1000);
  return buf;
}

// ---- calls

trace_call *current_trace_call() { return tl_current; }

void trace_call_begin(trace_call &call) {
  call.started = std::chrono::steady_clock::now();
  // Linked even without a sink, so that current_trace_call finds the call and a sink can still be
  // given to it later. The call must stay at its address until trace_call_end.
  call.outer = tl_current;
  tl_current = &call;
  if (call.sink) write_entry(call);
}

void trace_call_start(trace_call &call, trace_sink *sink) {
  // A call that already has a sink keeps it, so its entry is written once. started is not reset,
  // so the duration still covers the time before the sink was known.
  if (call.sink || !sink) return;
  trace_hold(sink);
  call.sink = sink;
  write_entry(call);
}

void trace_call_end(trace_call &call, SQLRETURN rc) {
  tl_current = call.outer;
  if (!call.sink) return;
  try {
    const auto took = std::chrono::steady_clock::now() - call.started;
    trace_args args(true, rc);
    if (call.describe) call.describe(call.describe_context, args);
    std::string line = std::string("< ") + call.name + " = " + trace_return_name(rc);
    if (!args.str().empty()) line += " (" + args.str() + ")";
    line += " " + trace_duration(took);
    // The first record the call left, when it left any (already masked).
    if ((rc == SQL_ERROR || rc == SQL_SUCCESS_WITH_INFO) && handle_is_live(call.handle, 0)) {
      const auto *h = static_cast<const hgeneric *>(call.handle);
      if (const diag_record *r = h->diagnostics) {
        line += std::string(" [") + r->sqlstate + "] " + r->message;
        // With three records the line shows the first and (+2 more).
        if (h->diagnostic_count > 1) line += " (+" + std::to_string(h->diagnostic_count - 1) + " more)";
      }
    }
    trace_line(call.sink, line);
  } catch (...) {
  }
  // Outside the try block, so the reference is returned even when building the line threw.
  trace_release(call.sink);
  call.sink = nullptr;
}
