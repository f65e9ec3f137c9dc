// The information worker behind SQLGetInfo (and its wide twin): one answer
// per InfoType, fixed in the driver or read live from the connection's
// DatabaseMetaData. The worker produces the answer; the entry points write
// it out (numbers at their widths, texts by the copy rule of their side).
#pragma once

#include "base/handles.h"

#include <string>

struct info_answer {
  enum kind_t {
    U16,   // SQLUSMALLINT
    U32,   // SQLUINTEGER
    ULEN,  // SQLULEN: handles and the library handle
    TEXT,  // UTF-8 text
  };
  kind_t kind = U32;
  SQLULEN number = 0;
  std::string text;
};

// Answers `info_type` on the connection. `input` is the value found in
// InfoValuePtr (SQL_DRIVER_HSTMT and SQL_DRIVER_HDESC hand in a handle; 0
// when the application gave no buffer). SQL_SUCCESS with `out` filled, or
// SQL_ERROR with records on the connection: HY096 for an InfoType the
// driver does not know, 08003 for a live answer on a connection that is not
// open, or the failing metadata call's records (its code is returned).
// ODBC 2's code 65003 for SQL_OJ_CAPABILITIES is answered as 115.
SQLRETURN driver_get_info(JNIEnv *env, dbc_handle *dbc, SQLUSMALLINT info_type, SQLULEN input,
                          info_answer &out);
