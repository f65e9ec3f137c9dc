// Opening and closing an XA resource manager: the open string, the data
// source's settings in odbc.ini, the XADataSource and its XAConnection.
#include "base/mask.h"
#include "base/text.h"
#include "settings/installer.h"
#include "java/class_loaders.h"
#include "java/jni_ref.h"
#include "java/jstring.h"
#include "java/methods.h"
#include "xa/xa_resource.h"

#include <strings.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Turns an open string into a registered XA resource and tears it down again. xa_open splits the
// string into fields, and open_resource reads the data source's settings, loads its classes,
// creates the XADataSource and obtains an XAConnection from it. What later calls need is then
// copied into an xa_resource, which joins the list as the last step, so a failed open leaves
// nothing registered. xa_close_entry undoes this on the same thread: it closes the connection,
// unlinks the resource and frees it.
constexpr const char SWITCH_NAME[] = "STELVANE_XA";
// Longest value of an open-string field (DSN, LogFile, DB).
constexpr size_t FIELD_VALUE = 127;

struct open_fields {
  std::string dsn, log_file, name;
};

// Text of up to max bytes is returned whole. Longer text is shortened to the length utf8_boundary
// gives for max, which keeps a multi-byte character from being split.
std::string cut(std::string_view v, size_t max) {
  if (v.size() <= max) return std::string(v);
  return std::string(v.substr(0, utf8_boundary(v.data(), v.size(), max)));
}

// Tests for a leading key without regard to case. The size check must come first, because a field
// is a view into a longer string with no NUL at its own end. Callers skip the key by a fixed
// count, so that number has to match the key's length, as 8 does for "LogFile=".
bool key_is(std::string_view field, const char *key) {
  const size_t n = strlen(key);
  return field.size() >= n && strncasecmp(field.data(), key, n) == 0;
}

// False when the text before the first "+" is not a leading part of the
// switch name. Fields other than DSN=, LogFile= and DB= are ignored.
bool parse_open_string(std::string_view info, open_fields &out) {
  // For "STELVANE_XA+DSN=acct+DB=main" the prefix is "STELVANE_XA", dsn becomes "acct" and name
  // "main". A shorter prefix such as "STEL", or an empty one as in "+DSN=acct", passes too, but
  // the comparison is case-sensitive.
  const size_t plus = info.find('+');
  const std::string_view prefix = info.substr(0, plus);
  if (prefix.size() > strlen(SWITCH_NAME) || std::string_view(SWITCH_NAME).substr(0, prefix.size()) != prefix)
    return false;
  // With no "+" the fields stay empty; such a string is refused later, when open_resource finds no
  // DSN.
  if (plus == std::string_view::npos) return true;
  std::string_view rest = info.substr(plus + 1);
  while (true) {
    const size_t next = rest.find('+');
    const std::string_view field = rest.substr(0, next);
    if (key_is(field, "DSN="))
      out.dsn = cut(field.substr(4), FIELD_VALUE);
    else if (key_is(field, "LogFile="))
      out.log_file = cut(field.substr(8), FIELD_VALUE);
    else if (key_is(field, "DB="))
      out.name = cut(field.substr(3), FIELD_VALUE);
    // When a key is repeated, the last value wins. A value cannot contain "+", because the text
    // after it is read as a new field.
    if (next == std::string_view::npos) break;
    rest = rest.substr(next + 1);
  }
  return true;
}

// The open string as traced: each "+"-separated field with the value of
// any password-like setting hidden.
std::string traced_open_string(std::string_view info) {
  std::string out;
  size_t start = 0;
  while (true) {
    const size_t next = info.find('+', start);
    // Masking works on one field at a time, so a hidden value cannot swallow the fields after it.
    // The "+" signs are put back between them, which keeps the traced string in its original
    // shape.
    out += mask_secrets(info.substr(start, next == std::string_view::npos ? next : next - start));
    if (next == std::string_view::npos) break;
    out += '+';
    start = next + 1;
  }
  return out;
}

unsigned long as_number(const void *p) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)); }

// Gives a local reference the caller must release, or null with no exception pending. A failure's
// cause is not traced here; open_resource logs the two class pointers instead.
jclass load_class(JNIEnv *env, jobject loader, const std::string &name) {
  jclass cls_class = java_class(env, JC_Class);
  jmethodID for_name = java_method(env, JM_Class_forName);
  LocalRef<jstring> jname(env, new_java_string(env, name.c_str()));
  if (!cls_class || !for_name || !jname || env->ExceptionCheck()) {
    clear_java_exception(env);
    return nullptr;
  }
  // JNI_FALSE asks forName not to run the class's static initialisers. They run later, when
  // GetMethodID or NewObject first uses the class.
  jobject cls = env->CallStaticObjectMethod(cls_class, for_name, jname.get(), JNI_FALSE, loader);
  if (clear_java_exception(env)) {
    if (cls) env->DeleteLocalRef(cls);
    return nullptr;
  }
  return static_cast<jclass>(cls);
}

char *dup_text(const std::string &s) { return strdup(s.c_str()); }

void free_resource(JNIEnv *env, xa_resource *r) {
  if (!r) return;
  if (env) {
    drop_global(env, r->logical);
    drop_global(env, r->data_source);
    drop_global(env, r->xa_connection);
    drop_global(env, r->xid_class);
    drop_global(env, r->ds_class);
  }
  free(r->dsn);
  free(r->log_file);
  free(r->name);
  delete r->scan_pending;
  delete r->scan_delivered;
  free(r);
}

// The work of xa_open once the open string is read; the result code.
int open_resource(JNIEnv *env, const open_fields &f, int rmid) {
  const char *log = f.log_file.c_str();
  auto invalid = [log]() {
    xa_log(log, "xa_open() return XAER_INVAL\n\n");
    return XAER_INVAL;
  };
  if (f.dsn.empty()) {
    xa_log(log, "DSN not found in open string");
    return invalid();
  }
  // Values longer than their buffers are cut. A URL with its properties
  // and a class path of several jars need more room than names do.
  auto ini = [&f](const char *key, size_t size) { return odbc_ini_value(f.dsn.c_str(), key, "", size); };
  const std::string url = ini("url", 1024), user = ini("user", 256), password = ini("password", 256),
                    xa_class = ini("xaclass", 256), class_path = ini("classpath", 4096),
                    xid_class = ini("xidclass", 256);
  // The three required settings are each traced before the refusal, so one failed open reports
  // everything that is missing. User, password and class path may be empty.
  if (url.empty()) xa_log(log, "URL not found in DSN");
  if (xa_class.empty()) xa_log(log, "XAClass not found in DSN");
  if (xid_class.empty()) xa_log(log, "XIDClass not found in DSN");
  if (url.empty() || xa_class.empty() || xid_class.empty()) return invalid();
  xa_log(log, "URL found <%s>", mask_secrets(url).c_str());
  if (!user.empty()) xa_log(log, "UID found <%s>", user.c_str());
  // Only the presence of a password is logged, not its value.
  if (!password.empty()) xa_log(log, "PWD found");
  xa_log(log, "XAClass found <%s>", xa_class.c_str());
  xa_log(log, "Using classpath <%s>", class_path.c_str());
  xa_log(log, "XIDClass found <%s>", xid_class.c_str());

  // A null loader skips both class loads, so a bad class path ends in the same "Failed to load
  // class" refusal as a missing class.
  LocalRef<jobject> loader(env, class_path_loader(env, class_path.c_str()));
  clear_java_exception(env);
  LocalRef<jclass> ds_class(env, loader ? load_class(env, loader.get(), xa_class) : nullptr);
  LocalRef<jclass> xid_cls(env, loader ? load_class(env, loader.get(), xid_class) : nullptr);
  if (!ds_class || !xid_cls) {
    xa_log(log, "Failed to load class (%p,%p)", static_cast<void *>(ds_class.get()),
           static_cast<void *>(xid_cls.get()));
    return invalid();
  }
  jclass xid_iface = java_class_by_name(env, "javax/transaction/xa/Xid");
  jclass xa_ds_iface = java_class_by_name(env, "javax/sql/XADataSource");
  if (!xid_iface || !xa_ds_iface) {
    clear_java_exception(env);
    return invalid();
  }
  // Checked at open time because the branch calls pass objects of this class to methods that take
  // an Xid; a wrong class would otherwise show up only in the middle of a transaction.
  if (!env->IsAssignableFrom(xid_cls.get(), xid_iface)) {
    xa_log(log, "XIDClass %s is not a javax.transaction.xa.Xid", xid_class.c_str());
    return invalid();
  }

  jmethodID ds_init = env->GetMethodID(ds_class.get(), "<init>", "()V");
  LocalRef<jobject> data_source(env, ds_init ? env->NewObject(ds_class.get(), ds_init) : nullptr);
  // The order of these tests counts. A pending exception must be cleared before IsInstanceOf may
  // be called, and JNI's IsInstanceOf answers true for a null object, so null has to be ruled out
  // first.
  if (clear_java_exception(env) || !data_source || !env->IsInstanceOf(data_source.get(), xa_ds_iface)) {
    xa_log(log, "Failed to get XADataSource");
    return invalid();
  }

  // The Xid class needs a constructor taking the format ID and two byte arrays. Its method ID is
  // stored in the resource and stays valid only while the class is loaded, which the global
  // reference to xid_class ensures.
  jmethodID xid_init = env->GetMethodID(xid_cls.get(), "<init>", "(I[B[B)V");
  clear_java_exception(env);
  xa_log(log, "createXid method = %lx", as_number(xid_init));
  if (!xid_init) return invalid();

  jmethodID set_url = env->GetMethodID(ds_class.get(), "setURL", "(Ljava/lang/String;)V");
  if (clear_java_exception(env) || !set_url) {
    xa_log(log, "Failed to get XADataSource.setURL() method\n\n");
    return XAER_INVAL;
  }
  {
    LocalRef<jstring> jurl(env, new_java_string(env, url.c_str()));
    // If the Java string could not be made, the setter is skipped and the pending exception is
    // handled by the check that follows, like one thrown by setURL itself.
    if (jurl && !env->ExceptionCheck()) env->CallVoidMethod(data_source.get(), set_url, jurl.get());
    if (env->ExceptionCheck()) {
      const int code = xa_map_exception(env, nullptr, log);
      xa_log(log, "xa_open() return %s\n\n", xa_code_name(code).c_str());
      return code;
    }
  }

  // Some data sources (HSQLDB's) accept in getXAConnection(user, password)
  // only the credentials they were given as properties: set them too, where
  // the class has the setters.
  for (const auto &[setter, value] : {std::pair{"setUser", &user}, std::pair{"setPassword", &password}}) {
    // Failures in this loop are cleared and ignored, because the same credentials are passed to
    // getXAConnection below, and that call decides whether they are accepted.
    if (value->empty()) continue;
    jmethodID set = env->GetMethodID(ds_class.get(), setter, "(Ljava/lang/String;)V");
    if (clear_java_exception(env) || !set) continue;
    LocalRef<jstring> v(env, new_java_string(env, value->c_str()));
    if (v && !env->ExceptionCheck()) env->CallVoidMethod(data_source.get(), set, v.get());
    clear_java_exception(env);
  }

  jmethodID get_xa = env->GetMethodID(ds_class.get(), "getXAConnection",
                                      "(Ljava/lang/String;Ljava/lang/String;)Ljavax/sql/XAConnection;");
  if (clear_java_exception(env) || !get_xa) {
    xa_log(log, "Failed to get XAConnection.getXAConnection() method\n\n");
    return XAER_INVAL;
  }
  xa_log(log, "Got XAConnection.getXAConnection() method = %lx", as_number(get_xa));
  // An empty user or password is passed to Java as null, not as an empty string.
  LocalRef<jstring> juser(env, user.empty() ? nullptr : new_java_string(env, user.c_str()));
  LocalRef<jstring> jpass(env, password.empty() ? nullptr : new_java_string(env, password.c_str()));
  LocalRef<jobject> connection(env, nullptr);
  if (!env->ExceptionCheck())
    connection.reset(env->CallObjectMethod(data_source.get(), get_xa, juser.get(), jpass.get()));
  if (env->ExceptionCheck()) {
    const int code = xa_map_exception(env, nullptr, log);
    xa_log(log, "xa_open() return %s\n\n", xa_code_name(code).c_str());
    return code;
  }
  if (!connection) {
    xa_log(log, "Failed to get XAConnection");
    return invalid();
  }
  xa_log(log, "Created XAConnection %p", static_cast<void *>(connection.get()));

  // Memory from calloc is released with free, so no constructor or destructor of xa_resource runs:
  // a member such as std::string must not be added by value. The zeroed fields also let
  // free_resource handle a resource that was abandoned halfway.
  auto *r = static_cast<xa_resource *>(calloc(1, sizeof(xa_resource)));
  bool ok = r != nullptr;
  if (ok) {
    r->rmid = rmid;
    // The resource belongs to the opening thread; the lookups compare this value, so other threads
    // do not find it.
    r->thread = pthread_self();
    r->xid_init = xid_init;
    r->dsn = dup_text(f.dsn);
    r->log_file = dup_text(f.log_file);
    r->name = dup_text(f.name);
    // The local references end with this function, so the objects later calls need are turned into
    // global ones. The chain stops at the first failure, and the fields it did not reach are still
    // null.
    ok = r->dsn && r->log_file && r->name && keep_global(env, r->data_source, data_source.get()) &&
         keep_global(env, r->xa_connection, connection.get()) &&
         keep_global(env, r->xid_class, xid_cls.get()) && keep_global(env, r->ds_class, ds_class.get());
  }
  if (!ok) {
    free_resource(env, r);
    xa_log(log, "Failed to allocate xa_object");
    // No resource owns the connection at this point, so it has to be closed here or it would stay
    // open in the data source.
    if (jmethodID close = get_method(env, "javax/sql/PooledConnection", "close", "()V"))
      env->CallVoidMethod(connection.get(), close);
    clear_java_exception(env);
    return invalid();
  }
  xa_add(r);
  xa_log(log, "Allocated new xa_resource");
  xa_log(log, "xa_open() return XA_OK\n\n");
  return XA_OK;
}

}  // namespace

int xa_open(char *xa_info, int rmid, long flags) {
  try {
    open_fields f;
    // The log file name comes out of the open string, so the refusals up to this point and the
    // TMASYNC one below leave no trace.
    if (!xa_info || !parse_open_string(xa_info, f)) return XAER_INVAL;
    // Asynchronous operation is not offered.
    if (flags & TMASYNC) return XAER_INVAL;
    const char *log = f.log_file.c_str();
    xa_log(log, "Tindrel Stelvane, XA Transaction interface xa_open( xa_info=\"%s\", rmid=%d, flags=%0lX )",
           traced_open_string(xa_info).c_str(), rmid, flags);
    // A repeated open is a success without effect: the DSN and DB of the new string are not
    // compared with those of the open resource. Another thread may open the same rmid and gets its
    // own resource.
    if (xa_find(rmid)) {
      xa_log(log, "Resource manager %d is open already on this thread", rmid);
      xa_log(log, "xa_open() return XA_OK\n\n");
      return XA_OK;
    }
    xa_vm_call call;
    if (!call.env()) {
      xa_log(log, "No Java virtual machine");
      xa_log(log, "xa_open() return XAER_RMERR\n\n");
      return XAER_RMERR;
    }
    return open_resource(call.env(), f, rmid);
  } catch (...) {
    return XAER_RMERR;
  }
}

// Returns XAER_INVAL for an rmid this thread has not opened. Without a VM the resource stays
// listed, as its global references could not be dropped. An exception from the Java close is
// traced but does not stop the cleanup, and the result is still XA_OK.
int xa_close_entry(char *close_string, int rmid, long flags) {
  try {
    xa_resource *r = xa_find(rmid);
    if (!r) return XAER_INVAL;
    const char *log = r->log_file;
    xa_log(log, "xa_close_entry( closeString=\"%s\", rmid=%d, flags=%0lX )",
           close_string ? traced_open_string(close_string).c_str() : "", rmid, flags);
    xa_vm_call call;
    JNIEnv *env = call.env();
    if (!env) {
      xa_log(log, "xa_close() return XAER_RMERR\n\n");
      return XAER_RMERR;
    }
    jmethodID close = get_method(env, "javax/sql/PooledConnection", "close", "()V");
    xa_log(log, "Got XAConnection.close() method = %lx", as_number(close));
    if (close) env->CallVoidMethod(r->xa_connection, close);
    if (env->ExceptionCheck()) xa_map_exception(env, nullptr, log);
    xa_log(log, "xa_close() return XA_OK\n\n");
    // Unlinked before it is freed, so the list does not hold a dead pointer. log points into the
    // resource, which is why the last trace line stands above.
    xa_remove(r);
    free_resource(env, r);
    return XA_OK;
  } catch (...) {
    return XAER_RMERR;
  }
}
