// The driver's own timer for executions with a query timeout. The JDBC
// driver's cancel (Statement.setQueryTimeout) needs the server to answer;
// when the server does not (frozen, or a network that dropped every
// packet), the call would wait as long as the socket does. So an execution
// with a query timeout of T seconds also arms this timer: if the call is
// still running T + QUERY_ABORT_MARGIN seconds after it began, the timer
// aborts the JDBC connection (Connection.abort), which ends the blocked
// call at once. The execution then fails with HYT00 and the connection
// reads dead.
#pragma once

#include "base/handles.h"
#include "connection/connect.h"  // QUERY_ABORT_MARGIN

// Armed for the lifetime of the guard when the statement has a query
// timeout and a connection; nothing otherwise.
class query_watchdog {
 public:
  query_watchdog(JNIEnv *env, stmt_handle *stmt);
  ~query_watchdog();
  query_watchdog(const query_watchdog &) = delete;
  query_watchdog &operator=(const query_watchdog &) = delete;

 private:
  JNIEnv *env_;
  long id_ = 0;
};

// True when the armed timer of the statement's running execution aborted
// its connection.
bool query_watchdog_fired(const stmt_handle *stmt);
