// The table of ODBC functions and the process-wide supported-function list
// built from it.
#include "info/info_functions.h"

#include <mutex>

namespace {

// Flip `implemented` when a function's work lands. An exported stub that
// only refuses (IM001) is not implemented: a driver manager that is told so
// answers the application itself instead of calling the stub.
// SQLDescribeParam and SQLNumParams are implemented but need parameter
// metadata from JDBC; the connect takes them out of the list when there is
// none (update_getfunctions_for_parameters).
constexpr odbc_function FUNCTIONS[] = {
    {SQL_API_SQLALLOCCONNECT, "SQLAllocConnect", false},
    {SQL_API_SQLALLOCENV, "SQLAllocEnv", true},
    {SQL_API_SQLALLOCSTMT, "SQLAllocStmt", false},
    {SQL_API_SQLBINDCOL, "SQLBindCol", true},
    {SQL_API_SQLCANCEL, "SQLCancel", true},
    {SQL_API_SQLCOLATTRIBUTE, "SQLColAttribute", true},
    {SQL_API_SQLCONNECT, "SQLConnect", true},
    {SQL_API_SQLDESCRIBECOL, "SQLDescribeCol", true},
    {SQL_API_SQLDISCONNECT, "SQLDisconnect", true},
    {SQL_API_SQLERROR, "SQLError", false},
    {SQL_API_SQLEXECDIRECT, "SQLExecDirect", true},
    {SQL_API_SQLEXECUTE, "SQLExecute", true},
    {SQL_API_SQLFETCH, "SQLFetch", true},
    {SQL_API_SQLFREECONNECT, "SQLFreeConnect", false},
    {SQL_API_SQLFREEENV, "SQLFreeEnv", false},
    {SQL_API_SQLFREESTMT, "SQLFreeStmt", true},
    {SQL_API_SQLGETCURSORNAME, "SQLGetCursorName", true},
    {SQL_API_SQLNUMRESULTCOLS, "SQLNumResultCols", true},
    {SQL_API_SQLPREPARE, "SQLPrepare", true},
    {SQL_API_SQLROWCOUNT, "SQLRowCount", true},
    {SQL_API_SQLSETCURSORNAME, "SQLSetCursorName", true},
    {SQL_API_SQLSETPARAM, "SQLSetParam", false},
    {SQL_API_SQLTRANSACT, "SQLTransact", false},
    {SQL_API_SQLBULKOPERATIONS, "SQLBulkOperations", false},
    {SQL_API_SQLCOLUMNS, "SQLColumns", true},
    {SQL_API_SQLDRIVERCONNECT, "SQLDriverConnect", true},
    {SQL_API_SQLGETCONNECTOPTION, "SQLGetConnectOption", false},
    {SQL_API_SQLGETDATA, "SQLGetData", true},
    {SQL_API_SQLGETFUNCTIONS, "SQLGetFunctions", true},
    {SQL_API_SQLGETINFO, "SQLGetInfo", true},
    {SQL_API_SQLGETSTMTOPTION, "SQLGetStmtOption", false},
    {SQL_API_SQLGETTYPEINFO, "SQLGetTypeInfo", true},
    {SQL_API_SQLPARAMDATA, "SQLParamData", true},
    {SQL_API_SQLPUTDATA, "SQLPutData", true},
    {SQL_API_SQLSETCONNECTOPTION, "SQLSetConnectOption", false},
    {SQL_API_SQLSETSTMTOPTION, "SQLSetStmtOption", false},
    {SQL_API_SQLSPECIALCOLUMNS, "SQLSpecialColumns", true},
    {SQL_API_SQLSTATISTICS, "SQLStatistics", true},
    {SQL_API_SQLTABLES, "SQLTables", true},
    {SQL_API_SQLBROWSECONNECT, "SQLBrowseConnect", false},
    {SQL_API_SQLCOLUMNPRIVILEGES, "SQLColumnPrivileges", true},
    {SQL_API_SQLDATASOURCES, "SQLDataSources", false},
    {SQL_API_SQLDESCRIBEPARAM, "SQLDescribeParam", true},
    {SQL_API_SQLEXTENDEDFETCH, "SQLExtendedFetch", true},
    {SQL_API_SQLFOREIGNKEYS, "SQLForeignKeys", true},
    {SQL_API_SQLMORERESULTS, "SQLMoreResults", true},
    {SQL_API_SQLNATIVESQL, "SQLNativeSql", true},
    {SQL_API_SQLNUMPARAMS, "SQLNumParams", true},
    {SQL_API_SQLPARAMOPTIONS, "SQLParamOptions", false},
    {SQL_API_SQLPRIMARYKEYS, "SQLPrimaryKeys", true},
    {SQL_API_SQLPROCEDURECOLUMNS, "SQLProcedureColumns", true},
    {SQL_API_SQLPROCEDURES, "SQLProcedures", true},
    {SQL_API_SQLSETPOS, "SQLSetPos", false},
    {SQL_API_SQLSETSCROLLOPTIONS, "SQLSetScrollOptions", false},
    {SQL_API_SQLTABLEPRIVILEGES, "SQLTablePrivileges", true},
    {SQL_API_SQLDRIVERS, "SQLDrivers", false},
    {SQL_API_SQLBINDPARAMETER, "SQLBindParameter", true},
    {SQL_API_SQLALLOCHANDLE, "SQLAllocHandle", true},
    {SQL_API_SQLBINDPARAM, "SQLBindParam", false},
    {SQL_API_SQLCLOSECURSOR, "SQLCloseCursor", true},
    {SQL_API_SQLCOPYDESC, "SQLCopyDesc", false},
    {SQL_API_SQLENDTRAN, "SQLEndTran", true},
    {SQL_API_SQLFREEHANDLE, "SQLFreeHandle", true},
    {SQL_API_SQLGETCONNECTATTR, "SQLGetConnectAttr", true},
    {SQL_API_SQLGETDESCFIELD, "SQLGetDescField", true},
    {SQL_API_SQLGETDESCREC, "SQLGetDescRec", true},
    {SQL_API_SQLGETDIAGFIELD, "SQLGetDiagField", true},
    {SQL_API_SQLGETDIAGREC, "SQLGetDiagRec", true},
    {SQL_API_SQLGETENVATTR, "SQLGetEnvAttr", true},
    {SQL_API_SQLGETSTMTATTR, "SQLGetStmtAttr", true},
    {SQL_API_SQLSETCONNECTATTR, "SQLSetConnectAttr", true},
    {SQL_API_SQLSETDESCFIELD, "SQLSetDescField", true},
    {SQL_API_SQLSETDESCREC, "SQLSetDescRec", true},
    {SQL_API_SQLSETENVATTR, "SQLSetEnvAttr", true},
    {SQL_API_SQLSETSTMTATTR, "SQLSetStmtAttr", true},
    {SQL_API_SQLFETCHSCROLL, "SQLFetchScroll", true},
};

// The constant counts 16-bit words, not functions. The standard ODBC headers set it to 250, so the
// bitmap has room for codes 0 to 3999.
constexpr size_t WORDS = SQL_API_ODBC3_ALL_FUNCTIONS_SIZE;

// The constructor below indexes the bitmap straight from the table without a bounds check, so this
// check is what keeps a new entry from writing past the array. It costs nothing at run time,
// because a code that is too large stops the build.
static_assert([] {
  for (const odbc_function &f : FUNCTIONS)
    if (f.id >= WORDS * 16) return false;
  return true;
}(), "every code fits the SQL_API_ODBC3_ALL_FUNCTIONS bitmap");

// The supported functions as the ODBC 3 bitmap. Built from the table at the
// first use; update_getfunctions_for_parameters may clear bits later, so
// every read and write holds the lock.
struct supported_list {
  // Neither has() nor clear() takes this lock; the callers hold it around them. The mutex is not
  // recursive, so locking inside those methods as well would hang.
  std::mutex lock;
  // Starts all zero, so a code that has no table entry reads as unsupported.
  SQLUSMALLINT words[WORDS] = {};
  // Needs no lock, since it runs inside the static initialisation in list(), before another thread
  // can reach the object. SQLBindCol, code 4, sets bit 4 of word 0; SQLFetchScroll, code 1021,
  // sets bit 13 of word 63, as 63 * 16 + 13 = 1021.
  supported_list() {
    for (const odbc_function &f : FUNCTIONS)
      if (f.implemented) words[f.id / 16] |= SQLUSMALLINT(1u << (f.id % 16));
  }
  // The range test must come first: the id can be whatever the application asked about, and a code
  // past the bitmap has to answer false instead of reading beyond the array.
  bool has(SQLUSMALLINT id) const { return id < WORDS * 16 && (words[id / 16] >> (id % 16)) & 1u; }
  // Has no range test, so pass only codes that are in the table. The complement is computed as an
  // int, and the cast brings it back to the 16 bits of a word.
  void clear(SQLUSMALLINT id) { words[id / 16] &= SQLUSMALLINT(~(1u << (id % 16))); }
};

// Hands out a reference because callers must share one mutex and one set of bits. Building on
// first use also keeps the list independent of the order in which other files' globals are
// initialised.
supported_list &list() {
  static supported_list l;  // initialised once, thread-safely
  return l;
}

}  // namespace

// Gives the static table itself, which the caller must not free; count may be null. The
// implemented flags here are fixed at build time and do not follow bits that a connect has cleared
// from the list.
const odbc_function *odbc_functions(size_t *count) {
  if (count) *count = sizeof FUNCTIONS / sizeof FUNCTIONS[0];
  return FUNCTIONS;
}

void supported_functions_bitmap(SQLUSMALLINT (&words)[SQL_API_ODBC3_ALL_FUNCTIONS_SIZE]) {
  // The whole copy is made under one lock, so a caller sees both parameter functions present or
  // both gone, not a state halfway through an update.
  supported_list &l = list();
  std::lock_guard<std::mutex> guard(l.lock);
  for (size_t i = 0; i < WORDS; ++i) words[i] = l.words[i];
}

void supported_functions_odbc2(SQLUSMALLINT (&words)[100]) {
  supported_list &l = list();
  std::lock_guard<std::mutex> guard(l.lock);
  // Calls has() directly, since function_supported() would try to take the lock already held here.
  // Codes from 100 up, such as 1021, have no place in this form.
  for (SQLUSMALLINT c = 0; c < 100; ++c) words[c] = l.has(c) ? SQL_TRUE : SQL_FALSE;
}

bool function_supported(SQLUSMALLINT id) {
  supported_list &l = list();
  std::lock_guard<std::mutex> guard(l.lock);
  return l.has(id);
}

// Clearing is one-way: nothing in this file sets a bit after construction, so one connect with
// flag 0 removes both functions for the rest of the process. Repeating the call is harmless.
void update_getfunctions_for_parameters(int flag) {
  if (flag != 0) return;
  supported_list &l = list();
  std::lock_guard<std::mutex> guard(l.lock);
  // Codes 58 and 63 share word 3, as bits 10 and 15. Both are cleared under the same lock so that
  // readers see them leave together.
  l.clear(SQL_API_SQLDESCRIBEPARAM);
  l.clear(SQL_API_SQLNUMPARAMS);
}
