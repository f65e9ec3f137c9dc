// Starting and stopping a connection's trace (base/trace.h) at its connect.
#pragma once

#include "base/handles.h"

#include <string>

// Where TRACE=1 writes when no TRACEFILE is given: a file of the user's
// own in /tmp ("/tmp/stvn-trace-<uid>.log").
std::string default_trace_file();

// Applies the trace settings of a connect (already in the handle): TRACE and
// TRACEFILE as the connection string or the data source gave them, else
// the defaults of the driver's odbcinst.ini section (read once per
// process). With the trace on, the connection writes to the file from now
// on, and the call in progress (the connect) begins its lines with its
// entry line; with it off, a trace of an earlier connect stops. Returns ""
// or, when the file cannot be opened, the warning for the application (the
// connect goes on untraced).
std::string connection_trace_start(JNIEnv *env, dbc_handle *dbc);
