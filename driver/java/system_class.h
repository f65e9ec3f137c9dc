// The driver's own Java classes (RowReader, ParamWriter, TypeInfo), whose
// class-file bytes are embedded in the library, are defined once per VM in
// the system class loader: that loader sees java.sql, which the bootstrap
// loader does not. Under the class-data archive they load from the helper's
// jar on the class path instead (class_archive.h), which the archive serves.
#pragma once

#include <jni.h>

#include <cstddef>

// Defines the class `name` (with slashes: "org/stelvane/driver/RowReader")
// from `bytes`, or finds it when another copy of the driver code in this
// process (the setup library carries one) defined it first. A local
// reference, or null with an exception pending (or none, when the runtime
// gave no answer).
jclass define_system_class(JNIEnv *env, const char *name, const unsigned char *bytes, size_t size);
