// The ODBC functions the driver implements: what SQLGetFunctions reports and
// what a driver manager that asks at connect lets through to the driver.
//
// The one table of functions lives in info_functions.cpp; a function counts
// as supported only when the driver really implements it, so a function
// that lands flips its entry there and nowhere else.
#pragma once

#include "base/common.h"

struct odbc_function {
  SQLUSMALLINT id;    // SQL_API_ code
  const char *name;   // the exported entry point
  bool implemented;   // the driver does its work (not a stub)
};

// Every ODBC 3.51 function, by code.
const odbc_function *odbc_functions(size_t *count);

// The process-wide list, as the three forms SQLGetFunctions answers with:
// SQL_API_ODBC3_ALL_FUNCTIONS (bit c % 16 of word c / 16),
// SQL_API_ALL_FUNCTIONS (word c set to SQL_TRUE for codes below 100),
// and one function.
void supported_functions_bitmap(SQLUSMALLINT (&words)[SQL_API_ODBC3_ALL_FUNCTIONS_SIZE]);
void supported_functions_odbc2(SQLUSMALLINT (&words)[100]);
bool function_supported(SQLUSMALLINT id);

// Called after each connect with the connection's has_param_metadata flag:
// with 0, SQLDescribeParam and SQLNumParams leave the list (they need
// parameter metadata from JDBC); any other flag changes nothing. The list is
// process-wide and guarded, so connects on other threads may run at the
// same time as SQLGetFunctions.
STVN_EXPORT void update_getfunctions_for_parameters(int flag);
