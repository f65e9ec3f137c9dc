// The JDBC side of the driver's trace (base/trace.h): while a traced ODBC
// call runs, the calling thread's JNI function table is one whose method
// calls and constructors (Call*Method*, CallNonvirtual*, CallStatic*,
// NewObject*) write a line each, "JDBC <class>.<method> <time>", with the
// exception's class when the call threw. Every other JNI function is the
// VM's own. Calls made from inside a traced call (a JDK native method
// calling back into Java) are not written again.
//
// Nothing of this runs while the call is not traced: the table is put in by
// jni_trace_start and taken out by jni_trace_stop of the same call.
#pragma once

#include "base/trace.h"

// Puts the trace's table in for `env` when the call has a sink and the
// thread's table is not already the trace's (a nested call).
void jni_trace_start(JNIEnv *env, trace_call &call);
// Gives the thread its table back, if jni_trace_start put the trace's in.
void jni_trace_stop(trace_call &call);
