#include "connection/connection_trace.h"

#include "base/trace.h"
#include "connection/connect_string.h"
#include "java/jni_trace.h"
#include "settings/installer.h"

#include <cstring>
#include <mutex>

#include <unistd.h>

namespace {

struct trace_defaults {
  int on = 0;
  std::string file;
  std::string problem;  // a TRACE value of the section that is no switch
};

// The driver section's TRACE and TRACEFILE, read at the first connect of the
// process (the section is the one that connect was made through).
const trace_defaults &driver_defaults() {
  static trace_defaults d;
  static std::once_flag once;
  std::call_once(once, [] {
    try {
      const std::vector<std::string> v = odbcinst_values({"TRACE", "TRACEFILE"}, DBC_TEXT);
      const std::string &on = v[0];
      if (!on.empty() && !read_switch(on, d.on))
        d.problem = "The value of TRACE in the driver's odbcinst.ini section must be one of 1, 0, yes, no, "
                    "true, false, on, off (given: '" + cut_to_field(on, 65) + "'); the trace stays off";
      d.file = v[1];
    } catch (...) {
    }
  });
  return d;
}

}  // namespace

std::string default_trace_file() { return "/tmp/stvn-trace-" + std::to_string(geteuid()) + ".log"; }

std::string connection_trace_start(JNIEnv *env, dbc_handle *dbc) {
  const trace_defaults &d = driver_defaults();
  const int on = dbc->driver_trace != -1 ? dbc->driver_trace : d.on;
  if (!on) {
    trace_attach(dbc, nullptr);
    return dbc->driver_trace == -1 ? d.problem : std::string();
  }
  std::string path(dbc->driver_trace_file, strnlen(dbc->driver_trace_file, DBC_TEXT));
  if (path.empty()) path = d.file;
  const bool private_file = path.empty();
  if (private_file) path = default_trace_file();
  std::string error;
  trace_sink *sink = trace_open(path, private_file, error);
  trace_attach(dbc, sink);
  if (!sink) return error + "; the connection is not traced";
  // The connect itself is the first call of the trace.
  trace_call *call = current_trace_call();
  if (call && call->handle == dbc) {
    trace_call_start(*call, sink);
    jni_trace_start(env, *call);
  }
  trace_release(sink);
  return {};
}
