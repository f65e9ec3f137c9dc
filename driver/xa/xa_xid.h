// X/Open XIDs and the Java Xid objects of a resource's Xid class.
#pragma once

#include "xa/xa_resource.h"

#include <string>

// True when `xid` is not null and both lengths lie within 0..64.
bool xid_valid(const XID *xid);

// "%08x-<global id>-<qualifier>", the ids in lower-case hex, two digits a
// byte: the XID as the trace shows it.
std::string xid_text(const XID &xid);

// A local reference to a new object of the resource's Xid class for `xid`;
// null on failure (a Java exception may be pending).
jobject new_java_xid(JNIEnv *env, const xa_resource &r, const XID &xid);

// Reads a javax.transaction.xa.Xid into `out`; false when the object gives
// no ids, or ids longer than an XID holds. No Java exception is left pending.
bool xid_from_java(JNIEnv *env, jobject xid, XID &out);
