// The Java virtual machine of the process: finding and loading the VM
// library, starting one VM, and handing each calling thread its JNIEnv.
#pragma once

#include "base/common.h"

#include <string>
#include <vector>

typedef jint(JNICALL *CreateJavaVM_t)(JavaVM **, void **, void *);
typedef jint(JNICALL *GetDefaultJavaVMInitArgs_t)(void *);

struct InvocationFunctions {
  CreateJavaVM_t CreateJavaVM;
  GetDefaultJavaVMInitArgs_t GetDefaultJavaVMInitArgs;
};

// Reason of the last failed start: 1 VM library not loaded, 2 launcher
// arguments rejected, 3 the VM refused to start.
STVN_EXPORT int status;
// Nonzero: the loader traces to standard error.
STVN_EXPORT unsigned char debug;

// The caller's JNIEnv, starting the VM on first need and attaching the
// thread on its first call; null when no VM can be had. Opens a local
// reference frame, which the matching release_vm closes. Frames nest: a
// call made inside another call (get_current_jenv ... release_vm within an
// outer pair) releases only what it made itself, and the outer call's
// local references stay valid.
STVN_EXPORT JNIEnv *get_current_jenv(void);
// End of a call: releases every local reference made since the matching
// get_current_jenv. The thread stays attached until it exits; a thread the
// driver attached is detached then, one the host attached is left alone.
STVN_EXPORT void release_vm(void);
STVN_EXPORT JNIEnv *init_jvm(const char *class_path, JavaVM **vm, int *existed);
STVN_EXPORT JNIEnv *load_and_init_JVM(int argc, char **argv, JavaVM **vm, int *existed,
                                      char *error_text);
STVN_EXPORT int nomain(int argc, char **argv);
STVN_EXPORT void find_options(void);
STVN_EXPORT int GetJvmLib(char *buffer, int size);
STVN_EXPORT int LoadJavaVM(const char *path, InvocationFunctions *fns, char *error_text);

// As get_current_jenv, but never starts a VM: null while none runs. For
// calls that have Java work only when a VM exists (freeing a handle).
JNIEnv *get_running_jenv();
// Why the VM could not be started, saying what to set: the text of the
// application's record when a call needs a VM and none can be had.
std::string vm_failure_text();

// The process's VM, or null before a successful start.
JavaVM *stvn_java_vm();
// Number of threads the driver holds attached to the VM.
int stvn_attached_thread_count();

// The launcher-style argument translation of load_and_init_JVM, exposed for
// tests: appends VM options for argv[0..argc) (argv[0] is the first option,
// not the program name). Returns false when the vector is rejected.
bool translate_launcher_args(int argc, char **argv, std::vector<std::string> &options,
                             std::string *main_class);
// Splits an option text at blanks as the driver does for "JVMOPTIONS".
std::vector<std::string> split_jvm_options(const char *text);

// The VM library of a standard installation, for a start without JVMPATH
// and JVM_HOME: under JAVA_HOME, of the java on PATH, or of
// /usr/lib/jvm/default-java (Debian's default JDK), the first found; "" when
// none is. `source` receives which of them it was. GetJvmLib searches only
// when JVM_HOME is not set at all: set but empty, it turns the search off.
std::string standard_vm_library(std::string *source);
