// X/Open XIDs to and from Java Xid objects.
#include "xa/xa_xid.h"

#include "java/jni_ref.h"
#include "java/methods.h"

#include <cstdio>
#include <cstring>

// Converts XIDs between the C struct, the trace text and Java Xid objects. In the struct, both ids
// share one data buffer, with the qualifier starting right where the global id ends, so its
// position depends on gtrid_length. Towards Java, the lengths are checked before they index that
// buffer; from Java, each array's length is checked before its bytes are copied in.
bool xid_valid(const XID *xid) {
  return xid && xid->gtrid_length >= 0 && xid->gtrid_length <= XA_MAXGTRIDSIZE &&
         xid->bqual_length >= 0 && xid->bqual_length <= XA_MAXBQUALSIZE;
}

std::string xid_text(const XID &xid) {
  auto hex = [](const char *p, long n) {
    std::string s;
    char two[3];
    for (long i = 0; i < n; ++i) {
      // Without the unsigned cast, a negative char would widen to eight digits: byte e9 would
      // print as "ffffffe9", cut to "ff".
      snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(p[i]));
      s += two;
    }
    return s;
  };
  char format[16];
  // Only the low 32 bits are shown, so the null XID's -1 prints as ffffffff.
  snprintf(format, sizeof format, "%08x", static_cast<unsigned>(xid.formatID));
  return std::string(format) + "-" + hex(xid.data, xid.gtrid_length) + "-" +
         hex(xid.data + xid.gtrid_length, xid.bqual_length);
}

namespace {

jbyteArray bytes(JNIEnv *env, const char *p, long n) {
  jbyteArray a = env->NewByteArray(jsize(n));
  if (!a || env->ExceptionCheck()) return nullptr;
  env->SetByteArrayRegion(a, 0, jsize(n), reinterpret_cast<const jbyte *>(p));
  return a;
}

// Copies a Java byte array of at most `max` bytes to `out`; its length or -1.
long copy_bytes(JNIEnv *env, jbyteArray a, char *out, long max) {
  if (!a) return -1;
  const jsize n = env->GetArrayLength(a);
  if (n > max) return -1;
  env->GetByteArrayRegion(a, 0, n, reinterpret_cast<jbyte *>(out));
  return env->ExceptionCheck() ? -1 : n;
}

}  // namespace

jobject new_java_xid(JNIEnv *env, const xa_resource &r, const XID &xid) {
  if (!xid_valid(&xid) || !r.xid_init) return nullptr;
  LocalRef<jbyteArray> global(env, bytes(env, xid.data, xid.gtrid_length));
  if (!global) return nullptr;
  LocalRef<jbyteArray> branch(env, bytes(env, xid.data + xid.gtrid_length, xid.bqual_length));
  if (!branch) return nullptr;
  jobject o = env->NewObject(static_cast<jclass>(r.xid_class), r.xid_init, jint(xid.formatID),
                             global.get(), branch.get());
  if (env->ExceptionCheck()) {
    if (o) env->DeleteLocalRef(o);
    return nullptr;
  }
  return o;
}

bool xid_from_java(JNIEnv *env, jobject xid, XID &out) {
  constexpr const char *XID_IFACE = "javax/transaction/xa/Xid";
  jmethodID format = get_method(env, XID_IFACE, "getFormatId", "()I");
  jmethodID gtrid = get_method(env, XID_IFACE, "getGlobalTransactionId", "()[B");
  jmethodID bqual = get_method(env, XID_IFACE, "getBranchQualifier", "()[B");
  // The method lookups may have left an exception pending, so it is cleared before returning, also
  // for a null xid.
  if (!format || !gtrid || !bqual || !xid) {
    clear_java_exception(env);
    return false;
  }
  memset(&out, 0, sizeof out);
  out.formatID = env->CallIntMethod(xid, format);
  if (clear_java_exception(env)) return false;
  LocalRef<jbyteArray> g(env, static_cast<jbyteArray>(env->CallObjectMethod(xid, gtrid)));
  if (clear_java_exception(env)) return false;
  LocalRef<jbyteArray> b(env, static_cast<jbyteArray>(env->CallObjectMethod(xid, bqual)));
  if (clear_java_exception(env)) return false;
  // The qualifier is copied directly behind the global id's real length, not at a fixed offset;
  // two ids of 64 bytes fill the 128 exactly.
  out.gtrid_length = copy_bytes(env, g.get(), out.data, XA_MAXGTRIDSIZE);
  if (out.gtrid_length >= 0)
    out.bqual_length = copy_bytes(env, b.get(), out.data + out.gtrid_length, XA_MAXBQUALSIZE);
  // If the global id failed, the qualifier was never read and its length is still 0 from the
  // memset, so both lengths are tested.
  if (out.gtrid_length < 0 || out.bqual_length < 0) {
    clear_java_exception(env);
    return false;
  }
  return true;
}
