// The class loaders of the data sources' JDBC drivers. Each is a
// URLClassLoader over a data source's class path whose parent is the system
// class loader. With REUSECL 1 one loader is kept per distinct class path,
// with the driver instances made through it, for the life of the process;
// with REUSECL 0 a connect makes its own loader and releases it afterwards,
// so that nothing of it stays reachable once its connection is closed.
#pragma once

#include "base/common.h"

#include <string>

// Why no driver instance could be had.
struct driver_failure {
  enum kind_t { none, class_not_found, no_instance, not_a_driver } kind = none;
  std::string missing;  // class_not_found: the first class path entry not on disk, or ""
  std::string detail;   // no_instance: what the constructor or the class's initialiser threw
};

// A local reference to an instance of `driver_class`, a java.sql.Driver
// loaded through a loader over `class_path`: with `reusecl`, the instance
// kept for that class path and class (made and kept on first use, the
// loader too; a class path whose loader cannot give the class keeps
// nothing); without, one made through a new loader, handed back in
// `*fresh_loader` (a local reference) for release_loader once the connect
// is over. Null on failure, with `failure` saying why when the driver
// knows, and possibly a Java exception pending for the caller.
jobject driver_instance(JNIEnv *env, const char *driver_class, const char *class_path, int reusecl,
                        driver_failure &failure, jobject *fresh_loader);

// A local reference to the loader kept for `class_path`, made and kept on
// first use as for a connect with REUSECL 1 (elements made into URLs by
// java.io.File), for classes other than a JDBC driver: the XA switch loads a
// data source's XADataSource and Xid classes through it. Null on failure,
// possibly with a Java exception pending.
jobject class_path_loader(JNIEnv *env, const char *class_path);

// Deregisters from java.sql.DriverManager every driver whose class the
// loader defined (JDBC drivers register themselves when their class is
// initialised), then deletes the local reference. A pending Java exception
// stays pending.
void release_loader(JNIEnv *env, jobject loader);

// Releases every kept loader and driver instance, and clears `cloader`.
void drop_kept_loaders(JNIEnv *env);

// The VM's system property `name`, or "" (unset or failed).
std::string system_property(JNIEnv *env, const char *name);
