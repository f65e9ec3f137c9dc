// The one shape of every exported ODBC function: check the handle, get the
// thread's JNIEnv, clear the handle's diagnostics, run the body, fold in
// Java warnings, and let nothing escape. The local references the call made
// are released when it returns.
#pragma once

#include "base/diag.h"
#include "base/handles.h"
#include "java/jvm.h"
#include "java/warnings.h"

#include <new>

enum entry_flags : unsigned {
  ENTRY_JAVA = 1u,      // needs the thread's JNIEnv (none: SQL_ERROR and a record saying why)
  ENTRY_ENV_FIRST = 2u, // get the JNIEnv before checking the handle
  ENTRY_WARNINGS = 4u,  // pass the result through extract_warnings
  ENTRY_NO_RESET = 8u,  // leave the handle's diagnostics alone
  ENTRY_STD = ENTRY_JAVA | ENTRY_WARNINGS,
};

// Ends the call's use of the VM when it leaves scope.
class call_scope {
 public:
  call_scope() = default;
  call_scope(const call_scope &) = delete;
  call_scope &operator=(const call_scope &) = delete;
  ~call_scope() {
    if (env) release_vm();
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

// Runs body(env, handle) on a live handle of type H. The body returns an
// SQLRETURN; env is null when the flags did not ask for Java.
template <class H, class Body>
SQLRETURN odbc_entry(const void *raw, unsigned flags, Body &&body) noexcept {
  call_scope scope;
  if ((flags & ENTRY_JAVA) && (flags & ENTRY_ENV_FIRST)) {
    scope.env = get_current_jenv();
    if (!scope.env) return vm_unavailable(as_handle<H>(raw), flags);
  }
  H *h = as_handle<H>(raw);
  if (!h) return SQL_INVALID_HANDLE;
  if ((flags & ENTRY_JAVA) && !scope.env) {
    scope.env = get_current_jenv();
    if (!scope.env) return vm_unavailable(h, flags);
  }
  SQLRETURN rc;
  try {
    if (!(flags & ENTRY_NO_RESET)) reset_errors(scope.env, h);
    rc = body(scope.env, h);
    if (flags & ENTRY_WARNINGS) rc = extract_warnings(scope.env, h, rc);
  } catch (const std::bad_alloc &) {
    post_table_error(h, ERR_HY001);
    rc = SQL_ERROR;
  } catch (...) {
    post_state_error(h, "HY000", "Internal error in the driver");
    rc = SQL_ERROR;
  }
  return rc;
}
