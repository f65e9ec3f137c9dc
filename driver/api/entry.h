// The one shape of every exported ODBC function: check the handle, get the
// thread's JNIEnv, clear the handle's diagnostics, run the body, fold in
// Java warnings, and let nothing escape. The local references the call made
// are released when it returns.
#pragma once

#include "base/diag.h"
#include "base/handles.h"
#include "base/trace.h"
#include "java/exceptions.h"
#include "java/jni_trace.h"
#include "java/jvm.h"
#include "java/warnings.h"

#include <new>

enum entry_flags : unsigned {
  ENTRY_JAVA = 1u,       // needs the thread's JNIEnv (none: SQL_ERROR and a record saying why)
  ENTRY_ENV_FIRST = 2u,  // get the JNIEnv before checking the handle
  ENTRY_WARNINGS = 4u,   // pass the result through extract_warnings
  ENTRY_NO_RESET = 8u,   // leave the handle's diagnostics (and Java warnings) alone
  ENTRY_NO_HANDLE_OK = 16u,  // a null or unknown handle runs the body with a null
                             // handle (allocation: the body checks its input)
  ENTRY_NO_POST = 32u,   // a failure posts no record (the diagnostic readers,
                         // which never post about themselves)
  ENTRY_RUNNING_VM = 64u,  // the thread's JNIEnv if a VM runs; never starts one
                           // (allocating or freeing environments and connections)
  ENTRY_TRACE_ALWAYS = 128u,  // take the traced path even while no connection
                             // traces: the connect, which may start a trace
  ENTRY_STD = ENTRY_JAVA | ENTRY_WARNINGS,
};

// Ends the call's use of the VM when it leaves scope; a Java failure the
// call kept and never posted goes with it.
class call_scope {
 public:
  call_scope() = default;
  call_scope(const call_scope &) = delete;
  call_scope &operator=(const call_scope &) = delete;
  ~call_scope() {
    if (env) {
      drop_call_failure(env);
      release_vm();
    }
  }
  JNIEnv *env = nullptr;
};

// A call that needs Java when no VM can be had: SQL_ERROR, and a record on
// the handle that says why and what to set.
inline SQLRETURN vm_unavailable(void *h, unsigned flags) noexcept {
  if (!h) return SQL_ERROR;
  try {
    if (!(flags & ENTRY_NO_RESET)) reset_errors(nullptr, h);
    post_state_error(h, "HY000", vm_failure_text().c_str());
  } catch (...) {
  }
  return SQL_ERROR;
}

// The untraced core of odbc_entry, inlined into each entry point as it was
// before the trace existed.
template <class H, class Body>
__attribute__((always_inline)) inline SQLRETURN run_entry(const void *raw, unsigned flags, Body &&body) noexcept {
  call_scope scope;
  if (flags & ENTRY_RUNNING_VM) {
    scope.env = get_running_jenv();
    if (!scope.env && stvn_java_vm()) return vm_unavailable(as_handle<H>(raw), flags);
  }
  if ((flags & ENTRY_JAVA) && (flags & ENTRY_ENV_FIRST) && !scope.env) {
    scope.env = get_current_jenv();
    if (!scope.env) return vm_unavailable(as_handle<H>(raw), flags);
  }
  H *h = as_handle<H>(raw);
  if (!h && !(flags & ENTRY_NO_HANDLE_OK)) return SQL_INVALID_HANDLE;
  if ((flags & ENTRY_JAVA) && !scope.env) {
    scope.env = get_current_jenv();
    if (!scope.env) return vm_unavailable(h, flags);
  }
  const bool may_post = !(flags & ENTRY_NO_POST);
  SQLRETURN rc;
  try {
    if (h && !(flags & ENTRY_NO_RESET)) reset_errors(scope.env, h);
    rc = body(scope.env, h);
    if (h && (flags & ENTRY_WARNINGS)) rc = extract_warnings(scope.env, h, rc);
  } catch (const std::bad_alloc &) {
    // The body may have freed the handle (SQLFreeHandle) before it threw.
    if (may_post && handle_is_live(h, 0)) post_table_error(h, ERR_HY001);
    rc = SQL_ERROR;
  } catch (...) {
    if (may_post && handle_is_live(h, 0)) post_state_error(h, "HY000", "Internal error in the driver");
    rc = SQL_ERROR;
  }
  return rc;
}

// What a call shows of its arguments in the trace: nothing beyond its handle.
struct no_trace_args {
  void operator()(trace_args &) const {}
};

// odbc_entry of a call that may be traced: the connection of `raw` traces
// (or the call may start a trace), so its entry and exit lines are written
// and its JDBC calls go through the trace's JNI table.
template <class H, class Body, class Args>
__attribute__((noinline)) SQLRETURN traced_entry(const char *name, const void *raw, unsigned flags, Body &body,
                                                 const Args &args) noexcept {
  trace_call call;
  call.sink = handle_trace(raw);
  if (!call.sink && !(flags & ENTRY_TRACE_ALWAYS)) return run_entry<H>(raw, flags, body);
  call.name = name;
  call.handle = raw;
  call.describe = [](const void *context, trace_args &a) { (*static_cast<const Args *>(context))(a); };
  call.describe_context = &args;
  trace_call_begin(call);
  const SQLRETURN rc = run_entry<H>(raw, flags, [&](JNIEnv *env, H *h) -> SQLRETURN {
    jni_trace_start(env, call);
    return body(env, h);
  });
  jni_trace_stop(call);
  trace_call_end(call, rc);
  return rc;
}

// Runs body(env, handle) on a live handle of type H (hgeneric: any kind).
// The body returns an SQLRETURN; env is null when the flags did not ask for
// Java. An exception from the body becomes SQL_ERROR with HY001 (out of
// memory) or HY000 on the handle, if it is still live.
//
// `args` describes the call's key arguments for the trace (trace_args);
// `name` is the exported function's, taken from the caller. While no
// connection traces, the one test of trace_active() is all the trace costs.
template <class H, class Body, class Args = no_trace_args>
inline SQLRETURN odbc_entry(const void *raw, unsigned flags, Body &&body, Args &&args = Args{},
                            const char *name = __builtin_FUNCTION()) noexcept {
  if ((flags & ENTRY_TRACE_ALWAYS) || trace_active()) [[unlikely]]
    return traced_entry<H>(name, raw, flags, body, args);
  return run_entry<H>(raw, flags, body);
}
