#include "java/jni_trace.h"

#include "java/jstring.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {

// This thread's table while a traced call runs, the one it replaced, and
// where the lines go.
thread_local JNINativeInterface_ tl_table;
thread_local const JNINativeInterface_ *tl_real = nullptr;
thread_local trace_sink *tl_sink = nullptr;
thread_local int tl_depth = 0;  // method calls in progress through the trace's table

// Names of the methods seen, by method ID (IDs stay valid while their class
// is loaded; the driver's and the platform's classes stay for the process).
std::mutex g_names_lock;
std::unordered_map<jmethodID, std::string> &names() {
  static auto *m = new std::unordered_map<jmethodID, std::string>();
  return *m;
}

struct reflect_ids {
  jmethodID member_name = nullptr;   // java.lang.reflect.Member.getName
  jmethodID member_class = nullptr;  // java.lang.reflect.Member.getDeclaringClass
  jmethodID class_name = nullptr;    // java.lang.Class.getName
  bool ready = false;
};

// The reflection methods that name a method, looked up once.
const reflect_ids &reflection(JNIEnv *e) {
  static reflect_ids ids;
  if (ids.ready) return ids;
  const JNINativeInterface_ *r = tl_real;
  jclass member = r->FindClass(e, "java/lang/reflect/Member");
  jclass klass = r->FindClass(e, "java/lang/Class");
  if (member && klass) {
    ids.member_name = r->GetMethodID(e, member, "getName", "()Ljava/lang/String;");
    ids.member_class = r->GetMethodID(e, member, "getDeclaringClass", "()Ljava/lang/Class;");
    ids.class_name = r->GetMethodID(e, klass, "getName", "()Ljava/lang/String;");
  }
  if (r->ExceptionCheck(e)) r->ExceptionClear(e);
  if (member) r->DeleteLocalRef(e, member);
  if (klass) r->DeleteLocalRef(e, klass);
  ids.ready = ids.member_name && ids.member_class && ids.class_name;
  return ids;
}

// The text a method of no arguments returns; "" (and no exception left)
// when it threw.
std::string call_string(JNIEnv *e, jobject target, jmethodID m) {
  const JNINativeInterface_ *r = tl_real;
  jobject s = r->CallObjectMethod(e, target, m);
  if (r->ExceptionCheck(e)) {
    r->ExceptionClear(e);
    return {};
  }
  if (!s) return {};
  std::string out = java_string_utf8(e, static_cast<jstring>(s));
  if (r->ExceptionCheck(e)) r->ExceptionClear(e);
  r->DeleteLocalRef(e, s);
  return out;
}

const reflect_ids &reflection_ids(JNIEnv *e) {
  std::lock_guard<std::mutex> g(g_names_lock);
  return reflection(e);
}

// "java.sql.Statement.execute" for a method ID (the class that declares
// it), "new java.sql.Timestamp" for a constructor. Asked once per ID;
// called with no exception pending, leaves none.
std::string method_name(JNIEnv *e, jclass cls, jobject obj, jmethodID m, bool is_static, bool constructor) {
  {
    std::lock_guard<std::mutex> g(g_names_lock);
    auto it = names().find(m);
    if (it != names().end()) return it->second;
  }
  const JNINativeInterface_ *r = tl_real;
  const reflect_ids &ids = reflection_ids(e);
  std::string name;
  jclass owner = cls ? cls : obj ? r->GetObjectClass(e, obj) : nullptr;
  jobject member = owner && ids.ready ? r->ToReflectedMethod(e, owner, m, is_static ? JNI_TRUE : JNI_FALSE) : nullptr;
  if (r->ExceptionCheck(e)) {
    r->ExceptionClear(e);
    member = nullptr;
  }
  if (member) {
    jobject declaring = r->CallObjectMethod(e, member, ids.member_class);
    if (r->ExceptionCheck(e)) {
      r->ExceptionClear(e);
      declaring = nullptr;
    }
    const std::string holder = declaring ? call_string(e, declaring, ids.class_name) : std::string();
    if (declaring) r->DeleteLocalRef(e, declaring);
    if (!holder.empty()) name = constructor ? "new " + holder : holder + "." + call_string(e, member, ids.member_name);
    r->DeleteLocalRef(e, member);
  }
  if (owner && owner != cls) r->DeleteLocalRef(e, owner);
  if (name.empty() || name.back() == '.') {
    char buf[48];
    snprintf(buf, sizeof buf, "method %p", static_cast<void *>(m));
    return buf;  // not kept: a later call may name it
  }
  std::lock_guard<std::mutex> g(g_names_lock);
  names().emplace(m, name);
  return name;
}

// The class name of the exception a call left pending, which stays pending.
std::string pending_exception_class(JNIEnv *e) {
  const JNINativeInterface_ *r = tl_real;
  jthrowable x = r->ExceptionOccurred(e);
  if (!x) return {};
  r->ExceptionClear(e);
  const reflect_ids &ids = reflection_ids(e);
  jclass c = r->GetObjectClass(e, x);
  std::string name = c && ids.ready ? call_string(e, c, ids.class_name) : std::string();
  if (c) r->DeleteLocalRef(e, c);
  r->Throw(e, x);
  r->DeleteLocalRef(e, x);
  return name.empty() ? "an exception" : name;
}

// One traced Java call: named before it runs, written when it returned.
class java_call {
 public:
  java_call(JNIEnv *e, jclass cls, jobject obj, jmethodID m, bool is_static, bool constructor) : e_(e) {
    if (tl_depth++ > 0 || !tl_sink || tl_real->ExceptionCheck(e)) return;
    name_ = method_name(e, cls, obj, m, is_static, constructor);
    started_ = std::chrono::steady_clock::now();
    traced_ = true;
  }
  ~java_call() {
    --tl_depth;
    if (!traced_) return;
    const auto took = std::chrono::steady_clock::now() - started_;
    try {
      std::string line = "    JDBC " + name_ + " " + trace_duration(took);
      if (tl_real->ExceptionCheck(e_)) line += " threw " + pending_exception_class(e_);
      trace_line(tl_sink, line);
    } catch (...) {
    }
  }
  java_call(const java_call &) = delete;
  java_call &operator=(const java_call &) = delete;

 private:
  JNIEnv *e_;
  std::string name_;
  std::chrono::steady_clock::time_point started_{};
  bool traced_ = false;
};

#define STVN_TRACE_KIND(Kind, Type)                                                                          \
  Type JNICALL trace_Call##Kind##MethodV(JNIEnv *e, jobject o, jmethodID m, va_list a) {                     \
    java_call c(e, nullptr, o, m, false, false);                                                             \
    return tl_real->Call##Kind##MethodV(e, o, m, a);                                                         \
  }                                                                                                          \
  Type JNICALL trace_Call##Kind##MethodA(JNIEnv *e, jobject o, jmethodID m, const jvalue *a) {               \
    java_call c(e, nullptr, o, m, false, false);                                                             \
    return tl_real->Call##Kind##MethodA(e, o, m, a);                                                         \
  }                                                                                                          \
  Type JNICALL trace_CallNonvirtual##Kind##MethodV(JNIEnv *e, jobject o, jclass k, jmethodID m, va_list a) { \
    java_call c(e, k, o, m, false, false);                                                                   \
    return tl_real->CallNonvirtual##Kind##MethodV(e, o, k, m, a);                                            \
  }                                                                                                          \
  Type JNICALL trace_CallNonvirtual##Kind##MethodA(JNIEnv *e, jobject o, jclass k, jmethodID m,              \
                                                   const jvalue *a) {                                        \
    java_call c(e, k, o, m, false, false);                                                                   \
    return tl_real->CallNonvirtual##Kind##MethodA(e, o, k, m, a);                                            \
  }                                                                                                          \
  Type JNICALL trace_CallStatic##Kind##MethodV(JNIEnv *e, jclass k, jmethodID m, va_list a) {                \
    java_call c(e, k, nullptr, m, true, false);                                                              \
    return tl_real->CallStatic##Kind##MethodV(e, k, m, a);                                                   \
  }                                                                                                          \
  Type JNICALL trace_CallStatic##Kind##MethodA(JNIEnv *e, jclass k, jmethodID m, const jvalue *a) {          \
    java_call c(e, k, nullptr, m, true, false);                                                              \
    return tl_real->CallStatic##Kind##MethodA(e, k, m, a);                                                   \
  }

#define STVN_TRACE_KINDS(X) \
  X(Object, jobject)        \
  X(Boolean, jboolean)      \
  X(Byte, jbyte)            \
  X(Char, jchar)            \
  X(Short, jshort)          \
  X(Int, jint)              \
  X(Long, jlong)            \
  X(Float, jfloat)          \
  X(Double, jdouble)        \
  X(Void, void)

STVN_TRACE_KINDS(STVN_TRACE_KIND)

jobject JNICALL trace_NewObjectV(JNIEnv *e, jclass k, jmethodID m, va_list a) {
  java_call c(e, k, nullptr, m, false, true);
  return tl_real->NewObjectV(e, k, m, a);
}

jobject JNICALL trace_NewObjectA(JNIEnv *e, jclass k, jmethodID m, const jvalue *a) {
  java_call c(e, k, nullptr, m, false, true);
  return tl_real->NewObjectA(e, k, m, a);
}

#define STVN_TRACE_INSTALL(Kind, Type)                                               \
  tl_table.Call##Kind##MethodV = trace_Call##Kind##MethodV;                          \
  tl_table.Call##Kind##MethodA = trace_Call##Kind##MethodA;                          \
  tl_table.CallNonvirtual##Kind##MethodV = trace_CallNonvirtual##Kind##MethodV;      \
  tl_table.CallNonvirtual##Kind##MethodA = trace_CallNonvirtual##Kind##MethodA;      \
  tl_table.CallStatic##Kind##MethodV = trace_CallStatic##Kind##MethodV;              \
  tl_table.CallStatic##Kind##MethodA = trace_CallStatic##Kind##MethodA;

}  // namespace

void jni_trace_start(JNIEnv *env, trace_call &call) {
  if (!env || !call.sink || call.env || env->functions == &tl_table) return;
  tl_real = env->functions;
  tl_table = *env->functions;
  STVN_TRACE_KINDS(STVN_TRACE_INSTALL)
  tl_table.NewObjectV = trace_NewObjectV;
  tl_table.NewObjectA = trace_NewObjectA;
  tl_sink = call.sink;
  call.env = env;
  call.saved_functions = env->functions;
  env->functions = &tl_table;
}

void jni_trace_stop(trace_call &call) {
  if (!call.env) return;
  call.env->functions = static_cast<const JNINativeInterface_ *>(call.saved_functions);
  call.env = nullptr;
  tl_sink = nullptr;
}
