// The list of open XA resources, the trace file, code texts and the
// mapping of Java exceptions to XA codes.
#include "xa/xa_resource.h"

#include "base/mask.h"
#include "java/jni_ref.h"
#include "java/jvm.h"
#include "java/jstring.h"
#include "java/methods.h"

#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

// Holds what the other XA sources share. Open resources form a linked list that is searched by
// rmid or name, with matches limited to the calling thread. Java failures pass through
// xa_map_exception, which clears the exception, picks an XA code and traces the message, using the
// code table for readable text. An xa_vm_call object brackets the Java work of an entry, and
// xa_log appends to the file named in the open string.
xa_resource *xa_list = nullptr;

namespace {

// Guards xa_list and the next pointers, not the contents of a resource.
std::mutex g_list_lock;

// The lock is held only for the walk, and the pointer is used after it is released. That relies on
// the thread filter: xa_close_entry finds a resource through this same search, so another thread
// does not free it meanwhile.
template <class Match>
xa_resource *find(Match match) {
  const pthread_t self = pthread_self();
  std::lock_guard<std::mutex> g(g_list_lock);
  for (xa_resource *r = xa_list; r; r = r->next)
    if (pthread_equal(r->thread, self) && match(r)) return r;
  return nullptr;
}

struct code_text {
  int code;
  const char *text;
};
constexpr code_text kCodeTexts[] = {
    {XA_OK, "XA_OK: normal execution"},
    {XA_RDONLY, "XA_RDONLY: the transaction was read-only and has been committed"},
    {XA_RETRY, "XA_RETRY: routine returned with no effect and may be re-issued"},
    {XA_HEURMIX, "XA_HEURMIX: the transaction branch has been heuristically committed and rolled back"},
    {XA_HEURRB, "XA_HEURRB: the transaction branch has been heuristically rolled back"},
    {XA_HEURCOM, "XA_HEURCOM: the transaction branch has been heuristically comitted"},
    {XA_HEURHAZ, "XA_HEURHAZ: the transaction branch may have been heuristically completed"},
    {XA_NOMIGRATE, "XA_NOMIGRATE: resumption must occur where suspension occurred"},
    {XA_RBROLLBACK, "XA_RBROLLBACK: The rollback was caused by an unspecified reason"},
    {XA_RBCOMMFAIL, "XA_RBCOMMFAIL: The rollback was caused by a communication failure"},
    {XA_RBDEADLOCK, "XA_RBDEADLOCK: A deadlock was detected"},
    {XA_RBINTEGRITY, "XA_RBINTEGRITY: A condition that violates the integrity of the resources was detected"},
    {XA_RBOTHER, "XA_RBOTHER: The resource manager rolled back the transaction for a reason not on this list"},
    {XA_RBPROTO, "XA_RBPROTO: A protocal error occurred in the resource manager"},
    {XA_RBTIMEOUT, "XA_RBTIMEOUT: A transaction branch took too long"},
    {XA_RBTRANSIENT, "XA_RBTRANSIENT: May retry the transaction branch"},
    {XAER_ASYNC, "XAER_ASYNC: asynchronous operation already outstanding"},
    {XAER_RMERR, "XAER_RMERR: a resource manager error occurred in the transaction branch"},
    {XAER_NOTA, "XAER_NOTA: the XID is not valid"},
    {XAER_INVAL, "XAER_INVAL: invalid arguments were given"},
    {XAER_PROTO, "XAER_PROTO: routine invoked in an improper context"},
    {XAER_RMFAIL, "XAER_RMFAIL: resource manager unavailable"},
    {XAER_DUPID, "XAER_DUPID: the XID already exists"},
    {XAER_OUTSIDE, "XAER_OUTSIDE: resource manager doing work outside global transaction"},
};

// The int field errorCode of javax.transaction.xa.XAException, found once.
jfieldID error_code_field(JNIEnv *env, jclass xa_exception) {
  // Two threads may both find this empty and look the field up; they store the same ID, so no lock
  // is needed.
  static std::atomic<jfieldID> kept{nullptr};
  jfieldID f = kept.load(std::memory_order_acquire);
  if (!f) {
    f = env->GetFieldID(xa_exception, "errorCode", "I");
    if (!f) return nullptr;
    kept.store(f, std::memory_order_release);
  }
  return f;
}

// getMessage(), else toString(); false when neither gives a text.
bool exception_text(JNIEnv *env, jthrowable t, std::string &out) {
  jmethodID get_message = get_method(env, "java/lang/Throwable", "getMessage", "()Ljava/lang/String;");
  if (get_message) {
    LocalRef<jstring> m(env, static_cast<jstring>(env->CallObjectMethod(t, get_message)));
    // Java allows getMessage to return null, and then toString is tried. The exception check comes
    // first, so that one thrown by getMessage itself is cleared before further JNI calls.
    if (!clear_java_exception(env) && m) {
      out = java_string_utf8(env, m.get());
      if (!clear_java_exception(env)) return true;
    }
  }
  clear_java_exception(env);
  jmethodID to_string = get_method(env, "java/lang/Object", "toString", "()Ljava/lang/String;");
  if (!to_string) {
    clear_java_exception(env);
    return false;
  }
  LocalRef<jstring> s(env, static_cast<jstring>(env->CallObjectMethod(t, to_string)));
  if (clear_java_exception(env) || !s) return false;
  out = java_string_utf8(env, s.get());
  return !clear_java_exception(env);
}

}  // namespace

xa_resource *xa_find(int rmid) {
  return find([rmid](const xa_resource *r) { return r->rmid == rmid; });
}

xa_resource *xa_find_by_name(const char *name) {
  if (!name) return nullptr;
  return find([name](const xa_resource *r) { return r->name && strcmp(r->name, name) == 0; });
}

xa_resource *xa_find_handed_out(JNIEnv *env, jobject conn) {
  return find([env, conn](const xa_resource *r) { return r->logical && env->IsSameObject(r->logical, conn); });
}

void xa_add(xa_resource *r) {
  std::lock_guard<std::mutex> g(g_list_lock);
  r->next = xa_list;
  xa_list = r;
}

bool xa_remove(xa_resource *r) {
  std::lock_guard<std::mutex> g(g_list_lock);
  // p points at the link that leads to the current entry, so removing the head works like removing
  // any other entry. The resource is unlinked but not freed; false means it was not in the list.
  for (xa_resource **p = &xa_list; *p; p = &(*p)->next)
    if (*p == r) {
      *p = r->next;
      r->next = nullptr;
      return true;
    }
  return false;
}

// Does nothing without a file name, which is how tracing is switched off. The file is opened and
// closed for each message, and failures are swallowed so that tracing cannot change the result of
// an XA call.
void xa_log(const char *log_file, const char *format, ...) {
  if (!log_file || !*log_file || !format) return;
  try {
    va_list ap, again;
    va_start(ap, format);
    // The first vsnprintf uses up ap while measuring the length, so the second pass needs its own
    // copy.
    va_copy(again, ap);
    const int n = vsnprintf(nullptr, 0, format, ap);
    va_end(ap);
    std::string text;
    if (n > 0) {
      // One byte more than the text, for the NUL that vsnprintf writes; for a message of 5
      // characters the string grows to 6 and is then cut back to 5.
      text.resize(size_t(n) + 1);
      vsnprintf(text.data(), text.size(), format, again);
      text.resize(size_t(n));
    }
    va_end(again);
    if (n < 0) return;
    FILE *f = fopen(log_file, "a");
    if (!f) return;
    const bool ends_in_newline = !text.empty() && text.back() == '\n';
    fprintf(f, "XA:%d: %s%s", int(getpid()), text.c_str(), ends_in_newline ? "" : "\n");
    fclose(f);
  } catch (...) {
  }
}

std::string xa_code_text(int code) {
  for (const code_text &c : kCodeTexts)
    if (c.code == code) return c.text;
  char buf[64];
  snprintf(buf, sizeof buf, "Unexpected return code %d\n", code);
  return buf;
}

std::string xa_code_name(int code) {
  // Keeps the part before the colon: "XA_OK: normal execution" gives "XA_OK". A code missing from
  // the table comes back as its number.
  for (const code_text &c : kCodeTexts)
    if (c.code == code) return std::string(c.text, strcspn(c.text, ":"));
  return std::to_string(code);
}

// env_ is null when no VM can be had, and callers must test for that. The destructor then releases
// nothing, so release_vm is paired only with a successful get_current_jenv.
xa_vm_call::xa_vm_call() : env_(get_current_jenv()) {}
xa_vm_call::~xa_vm_call() {
  if (env_) {
    clear_java_exception(env_);
    release_vm();
  }
}

bool xa_failure_code(int code) {
  return (code >= XAER_OUTSIDE && code <= XAER_ASYNC) || (code >= XA_RETRY && code <= XA_NOMIGRATE) ||
         (code >= XA_RBROLLBACK && code <= XA_RBTRANSIENT);
}

int xa_map_exception(JNIEnv *env, xa_resource *r, const char *log_file) {
  if (r) r->last_error = 0;
  if (!env || !env->ExceptionCheck()) return 0;
  LocalRef<jthrowable> thrown(env, env->ExceptionOccurred());
  env->ExceptionClear();
  int code = XAER_RMERR;
  jclass xa_exception = java_class_by_name(env, "javax/transaction/xa/XAException");
  if (!xa_exception) clear_java_exception(env);
  if (thrown && xa_exception && env->IsInstanceOf(thrown.get(), xa_exception)) {
    if (jfieldID f = error_code_field(env, xa_exception)) code = env->GetIntField(thrown.get(), f);
    clear_java_exception(env);
    xa_log(log_file, "XAException() errroCode: %s", xa_code_text(code).c_str());
    // A failure is never success: an errorCode that names no XA failure (0,
    // XA_RDONLY, a number of the driver's own) is a resource manager error.
    if (!xa_failure_code(code)) code = XAER_RMERR;
  }
  if (r) r->last_error = code;
  if (log_file && *log_file) {
    std::string message;
    if (thrown && exception_text(env, thrown.get(), message))
      xa_log(log_file, "Exception: <%s>", mask_secrets(message).c_str());
    else
      xa_log(log_file, "Exception: with no string");
  }
  return code;
}
