// The open XA resource managers: one per successful xa_open, each a
// javax.sql.XAConnection of the data source's XADataSource, owned by the
// thread that opened it. Also the trace file and the texts of XA codes.
#pragma once

#include "base/common.h"
#include "xa/xa_switch.h"

#include <pthread.h>

#include <string>
#include <vector>

struct xa_resource {
  jobject data_source;    // global: the XADataSource instance
  jobject xa_connection;  // global: the javax.sql.XAConnection
  jobject xid_class;      // global: the class named by "xidclass"
  jobject ds_class;       // global: the class named by "xaclass"
  jmethodID xid_init;     // the Xid class's (int, byte[], byte[]) constructor
  jobject logical;        // global or null: the java.sql.Connection the
                          // resource hands to ODBC connections; closed with
                          // the XAConnection, never by an ODBC disconnect
  int rmid;
  int last_error;  // XA code of the last mapped exception, 0 after a success
  char *dsn;
  char *log_file;  // may be empty
  char *name;      // DB= of the open string; what XACONNECT names
  pthread_t thread;
  // The recovery scan in progress: XIDs found and not yet handed out, and
  // every XID handed out since the scan started (a driver that answers
  // each recover call with its whole list gives nothing twice).
  bool scanning;
  std::vector<XID> *scan_pending;
  std::vector<XID> *scan_delivered;
  xa_resource *next;
};

// Head of the open resources, newest first. Guarded by a lock inside the
// driver: add, remove and the lookups below take it. A resource found is
// used without the lock: only its own thread uses or closes it.
STVN_EXPORT xa_resource *xa_list;

// The resource of `rmid` opened by the calling thread, or null.
xa_resource *xa_find(int rmid);
// The resource named `name` (case sensitive) opened by the calling thread.
xa_resource *xa_find_by_name(const char *name);
// The resource of the calling thread whose kept connection is `conn`.
xa_resource *xa_find_handed_out(JNIEnv *env, jobject conn);
void xa_add(xa_resource *r);
// Unlinks `r`; true when it was in the list.
bool xa_remove(xa_resource *r);

// Appends "XA:<pid>: <text>\n" to the trace file `log_file` (nothing when it
// is null or empty). A text that ends in "\n\n" leaves an empty line.
STVN_EXPORT void xa_log(const char *log_file, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

// The trace text of an XA return code ("XA_OK: normal execution", ...;
// "Unexpected return code %d\n" for any other).
std::string xa_code_text(int code);

// The name of an XA return code ("XA_OK", "XAER_INVAL", ...), or "%d".
std::string xa_code_name(int code);

// True for the codes an XA call reports a failure with: XAER_*, XA_RETRY,
// the heuristic outcomes, XA_NOMIGRATE and XA_RB*.
bool xa_failure_code(int code);

// Maps the pending Java exception to an XA code and clears it: the
// errorCode of an XAException when it names an XA failure (xa_failure_code),
// XAER_RMERR for any other code and any other exception, 0 when none is
// pending. With a resource, its last error is set; the exception's code and
// message are traced to `log_file` (none when null).
int xa_map_exception(JNIEnv *env, xa_resource *r, const char *log_file);

// One XA call's hold on the VM: the calling thread's JNIEnv and a local
// frame of its own, closed again at scope exit (the thread stays attached).
class xa_vm_call {
 public:
  xa_vm_call();
  ~xa_vm_call();
  xa_vm_call(const xa_vm_call &) = delete;
  xa_vm_call &operator=(const xa_vm_call &) = delete;
  JNIEnv *env() const { return env_; }

 private:
  JNIEnv *env_;
};
