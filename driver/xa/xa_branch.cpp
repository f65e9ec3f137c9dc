// The transaction-branch entries of the switch: each maps one XA call onto
// the javax.transaction.xa.XAResource of the resource's XAConnection.
#include "java/jni_ref.h"
#include "java/methods.h"
#include "xa/xa_resource.h"
#include "xa/xa_xid.h"

#include <cstdint>

namespace {

// Carries a branch call from the C entries at the end of the file to Java. They hand their
// arguments to branch, which finds the calling thread's resource by rmid, checks the XID and flags
// and takes the Java VM. call_java then builds a Java Xid, asks the open XAConnection for its
// XAResource and invokes the method that kOps names for the operation. A Java exception is turned
// into the XA code returned and is also kept in the resource's last_error. The rmid must have been
// opened by xa_open on the same thread.
constexpr const char *XA_RESOURCE = "javax/transaction/xa/XAResource";

// The values index kOps, so this order and the order of the table's rows must change together:
// op::prepare is 3 and picks the fourth row.
enum class op { start, end, rollback, prepare, commit, forget };

struct op_info {
  const char *entry;      // "xa_start"
  const char *method;     // XAResource method
  const char *signature;
  bool traces_lookup;
};

constexpr op_info kOps[] = {
    {"xa_start", "start", "(Ljavax/transaction/xa/Xid;I)V", true},
    {"xa_end", "end", "(Ljavax/transaction/xa/Xid;I)V", true},
    {"xa_rollback", "rollback", "(Ljavax/transaction/xa/Xid;)V", true},
    {"xa_prepare", "prepare", "(Ljavax/transaction/xa/Xid;)I", true},
    {"xa_commit", "commit", "(Ljavax/transaction/xa/Xid;Z)V", false},
    {"xa_forget", "forget", "(Ljavax/transaction/xa/Xid;)V", true},
};

unsigned long as_number(const void *p) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)); }

// The Java side of one branch call; the XA result.
int call_java(JNIEnv *env, xa_resource &r, op o, const op_info &info, const XID &xid, long flags) {
  const char *log = r.log_file;
  auto rmerr = [log, &info]() {
    xa_log(log, "%s() return XAER_RMERR\n\n", info.entry);
    return XAER_RMERR;
  };
  // A failed conversion is mapped for the trace and for last_error, but the caller gets XAER_RMERR
  // whatever code the mapping found.
  LocalRef<jobject> jxid(env, new_java_xid(env, r, xid));
  if (!jxid) {
    xa_map_exception(env, &r, log);
    return rmerr();
  }
  xa_log(log, "createXid() = %p", static_cast<void *>(jxid.get()));

  jmethodID get_resource = get_method(env, "javax/sql/XAConnection", "getXAResource",
                                      "()Ljavax/transaction/xa/XAResource;");
  if (!get_resource) {
    clear_java_exception(env);
    xa_log(log, "getXAResource() method returned NULL");
    return rmerr();
  }
  LocalRef<jobject> resource(env, env->CallObjectMethod(r.xa_connection, get_resource));
  // Tested before the null check below, because a call that threw gives no object either and the
  // exception's code says more than XAER_RMERR.
  if (env->ExceptionCheck()) {
    const int code = xa_map_exception(env, &r, log);
    xa_log(log, "%s() return %s\n\n", info.entry, xa_code_text(code).c_str());
    return code;
  }
  if (!resource) {
    xa_log(log, "getXAResource() returns NULL");
    return rmerr();
  }

  jmethodID method = get_method(env, XA_RESOURCE, info.method, info.signature);
  // Traced before the null check, so a failed lookup shows up in the log as 0.
  if (info.traces_lookup) xa_log(log, "%s() method = %lx", info.method, as_number(method));
  if (!method) {
    clear_java_exception(env);
    return rmerr();
  }
  const jint jflags = jint(flags);
  jint prepared = XA_OK;
  switch (o) {
    // The flag bits go to Java unchanged because XAResource uses the values of the XA standard:
    // TMJOIN is 0x200000 on both sides.
    case op::start:
    case op::end: env->CallVoidMethod(resource.get(), method, jxid.get(), jflags); break;
    case op::rollback:
    case op::forget: env->CallVoidMethod(resource.get(), method, jxid.get()); break;
    case op::prepare: prepared = env->CallIntMethod(resource.get(), method, jxid.get()); break;
    case op::commit:
      // The comparison with 0 matters: TMONEPHASE is 0x40000000, and the bare masked value would
      // become 0 when narrowed to the 8 bits of a jboolean, turning a one-phase commit into a
      // two-phase one.
      env->CallVoidMethod(resource.get(), method, jxid.get(), jboolean((flags & TMONEPHASE) != 0));
      break;
  }
  // After an exception the value in prepared means nothing, so this test has to come before it is
  // returned.
  if (env->ExceptionCheck()) {
    const int code = xa_map_exception(env, &r, log);
    xa_log(log, "%s() return %s\n\n", info.entry, xa_code_text(code).c_str());
    return code;
  }
  r.last_error = 0;
  if (o == op::prepare) {
    xa_log(log, "xa_prepare() return %d (%s)\n\n", int(prepared), xa_code_text(prepared).c_str());
    return prepared;
  }
  xa_log(log, "%s() return XA_OK\n\n", info.entry);
  return XA_OK;
}

// An unknown rmid gives XAER_INVAL without a trace, since the log file name is stored in the
// resource. The catch keeps C++ exceptions from reaching the C caller. Of the flags, TMASYNC is
// refused for every operation; start and end pass the others on, commit looks at TMONEPHASE, and
// the rest ignore them.
int branch(op o, XID *xid, int rmid, long flags) {
  try {
    const op_info &info = kOps[int(o)];
    xa_resource *r = xa_find(rmid);
    if (!r) return XAER_INVAL;
    const char *log = r->log_file;
    xa_log(log, "%s( xid=\"%p\", rmid=%d, flags=%0lX", info.entry, static_cast<void *>(xid), rmid, flags);
    if (!xid_valid(xid)) {
      if (xid)
        xa_log(log, "Invalid XID: gtrid_length=%ld, bqual_length=%ld (each 0 to 64)", xid->gtrid_length,
               xid->bqual_length);
      else
        xa_log(log, "No XID given");
      xa_log(log, "%s() return XAER_INVAL\n\n", info.entry);
      return XAER_INVAL;
    }
    xa_log(log, "Xid = %s", xid_text(*xid).c_str());
    // Asynchronous operation is not offered.
    if (flags & TMASYNC) {
      xa_log(log, "%s() return XAER_INVAL\n\n", info.entry);
      return XAER_INVAL;
    }
    // Taken after the argument checks, so a refused call needs no VM. It is released when this
    // scope ends, after call_java has returned.
    xa_vm_call call;
    if (!call.env()) {
      xa_log(log, "%s() return XAER_RMERR\n\n", info.entry);
      return XAER_RMERR;
    }
    return call_java(call.env(), *r, o, info, *xid, flags);
  } catch (...) {
    return XAER_RMERR;
  }
}

}  // namespace

int xa_start(XID *xid, int rmid, long flags) { return branch(op::start, xid, rmid, flags); }
int xa_end(XID *xid, int rmid, long flags) { return branch(op::end, xid, rmid, flags); }
int xa_rollback(XID *xid, int rmid, long flags) { return branch(op::rollback, xid, rmid, flags); }
int xa_prepare(XID *xid, int rmid, long flags) { return branch(op::prepare, xid, rmid, flags); }
int xa_commit(XID *xid, int rmid, long flags) { return branch(op::commit, xid, rmid, flags); }
int xa_forget(XID *xid, int rmid, long flags) { return branch(op::forget, xid, rmid, flags); }
