// The recovery scan, and the asynchronous completion the switch does not
// offer.
#include "java/jni_ref.h"
#include "java/methods.h"
#include "xa/xa_resource.h"
#include "xa/xa_xid.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Runs the recovery scan that reports prepared branches to the transaction manager in portions.
// xa_recover finds the thread's resource, and recover checks the arguments, has ask_java collect
// XIDs into the pending list, copies as many as fit to the caller and moves those to the delivered
// list. Both lists and the scanning flag live in the resource, so a scan continues across calls
// until TMENDRSCAN, an error from ask_java or a new TMSTARTRSCAN. XIDs are equal when format, both
// lengths and the used bytes agree.
bool same_xid(const XID &a, const XID &b) {
  return a.formatID == b.formatID && a.gtrid_length == b.gtrid_length &&
         a.bqual_length == b.bqual_length &&
         memcmp(a.data, b.data, size_t(a.gtrid_length + a.bqual_length)) == 0;
}

bool contains(const std::vector<XID> &v, const XID &x) {
  return std::any_of(v.begin(), v.end(), [&x](const XID &y) { return same_xid(x, y); });
}

// Empties the lists but keeps the vectors for the next scan; free_resource deletes them. It also
// serves to reset the state at the start of a scan.
void end_scan(xa_resource &r) {
  r.scanning = false;
  if (r.scan_pending) r.scan_pending->clear();
  if (r.scan_delivered) r.scan_delivered->clear();
}

// Asks XAResource.recover(flags) and adds each XID not met before in this
// scan to the pending list; XA_OK or the mapped code of an exception.
int ask_java(JNIEnv *env, xa_resource &r, long flags) {
  const char *log = r.log_file;
  jmethodID get_resource = get_method(env, "javax/sql/XAConnection", "getXAResource",
                                      "()Ljavax/transaction/xa/XAResource;");
  jmethodID recover = get_method(env, "javax/transaction/xa/XAResource", "recover",
                                 "(I)[Ljavax/transaction/xa/Xid;");
  if (!get_resource || !recover) {
    clear_java_exception(env);
    xa_log(log, "getXAResource() or recover() method not found");
    return XAER_RMERR;
  }
  LocalRef<jobject> resource(env, env->CallObjectMethod(r.xa_connection, get_resource));
  if (env->ExceptionCheck()) return xa_map_exception(env, &r, log);
  if (!resource) {
    xa_log(log, "getXAResource() returns NULL");
    return XAER_RMERR;
  }
  LocalRef<jobjectArray> found(env, static_cast<jobjectArray>(
                                        env->CallObjectMethod(resource.get(), recover, jint(flags))));
  if (env->ExceptionCheck()) return xa_map_exception(env, &r, log);
  // A null array from Java counts as an empty one.
  const jsize n = found ? env->GetArrayLength(found.get()) : 0;
  for (jsize i = 0; i < n; ++i) {
    LocalRef<jobject> jxid(env, env->GetObjectArrayElement(found.get(), i));
    if (clear_java_exception(env)) break;
    XID x;
    if (!xid_from_java(env, jxid.get(), x)) {
      xa_log(log, "Recovered Xid %d skipped: no ids, or ids longer than an XID holds", int(i));
      continue;
    }
    // Java is asked again on each call of a scan and may return the same XIDs, so both lists are
    // searched. Without the delivered list, an XID handed out by the first call would come back in
    // the second and the scan might not run dry.
    if (!contains(*r.scan_delivered, x) && !contains(*r.scan_pending, x)) r.scan_pending->push_back(x);
  }
  return XA_OK;
}

int recover(XID *xids, long count, xa_resource &r, long flags) {
  const char *log = r.log_file;
  auto fail = [log](int code) {
    xa_log(log, "xa_recover() return %s\n\n", xa_code_text(code).c_str());
    return code;
  };
  // A count of 0 is allowed, even with null xids: Java is still asked, and what it returns waits
  // in the pending list. Negative counts must be refused here because count is converted to size_t
  // below.
  if (count < 0 || (count > 0 && !xids) || (flags & ~(TMSTARTRSCAN | TMENDRSCAN)) != 0)
    return fail(XAER_INVAL);
  if (!(flags & TMSTARTRSCAN) && !r.scanning) {
    xa_log(log, "No recovery scan is open: TMSTARTRSCAN starts one");
    return fail(XAER_INVAL);
  }
  if (!r.scan_pending) r.scan_pending = new std::vector<XID>;
  if (!r.scan_delivered) r.scan_delivered = new std::vector<XID>;
  if (flags & TMSTARTRSCAN) {
    // Starting while a scan is open begins afresh, so XIDs delivered earlier are reported again.
    end_scan(r);
    r.scanning = true;
  }
  xa_vm_call call;
  if (!call.env()) return fail(XAER_RMERR);
  if (int code = ask_java(call.env(), r, flags); code != XA_OK) {
    // After a failure the scan is closed, and the caller has to start over with TMSTARTRSCAN.
    end_scan(r);
    return fail(code);
  }
  std::vector<XID> &pending = *r.scan_pending;
  // With 25 XIDs pending and a count of 10, successive calls return 10, 10 and 5, then 0 if Java
  // reports nothing new.
  const size_t n = std::min(pending.size(), size_t(count));
  for (size_t i = 0; i < n; ++i) {
    xids[i] = pending[i];
    xa_log(log, "Recovered Xid = %s", xid_text(pending[i]).c_str());
  }
  // The copy has to come before the erase, which destroys the range it reads from.
  r.scan_delivered->insert(r.scan_delivered->end(), pending.begin(), pending.begin() + long(n));
  pending.erase(pending.begin(), pending.begin() + long(n));
  if (flags & TMENDRSCAN) end_scan(r);
  r.last_error = 0;
  xa_log(log, "xa_recover() return %d\n\n", int(n));
  return int(n);
}

}  // namespace

int xa_recover(XID *xids, long count, int rmid, long flags) {
  try {
    xa_resource *r = xa_find(rmid);
    if (!r) return XAER_INVAL;
    xa_log(r->log_file, "xa_recover( xid=\"%p\", count=%ld, rmid=%d, flags=%0lX", static_cast<void *>(xids),
           count, rmid, flags);
    return recover(xids, count, *r, flags);
  } catch (const std::bad_alloc &) {
    return XAER_RMERR;
  } catch (...) {
    return XAER_RMERR;
  }
}

// The arguments are only traced, and the answer is XAER_INVAL in every case. The resource is
// looked up just for its log file, so a failing lookup is ignored.
int xa_complete(int *handle, int *retval, int rmid, long flags) {
  xa_resource *r = nullptr;
  try {
    r = xa_find(rmid);
  } catch (...) {
  }
  if (r) {
    xa_log(r->log_file, "xa_complete( xid=\"%p\", retval=%p, rmid=%d, flags=%0lX", static_cast<void *>(handle),
           static_cast<void *>(retval), rmid, flags);
    xa_log(r->log_file, "xa_complete() return XAER_INVAL\n\n");
  }
  return XAER_INVAL;
}
