// The name tables that turn JDBC's comma-separated function lists into ODBC
// bit masks, and the conversion table behind the SQL_CONVERT_ answers.
#pragma once

#include "base/handles.h"

struct function_name {
  const char *name;  // lower case, as JDBC names it
  SQLUINTEGER bit;   // the SQL_FN_ / SQL_SDF_ / SQL_SSF_ / SQL_SNVF_ constant
};

struct function_table {
  const function_name *entries;
  int count;
};

extern const function_table numeric_functions;         // SQL_NUMERIC_FUNCTIONS
extern const function_table string_functions;          // SQL_STRING_FUNCTIONS
extern const function_table system_functions;          // SQL_SYSTEM_FUNCTIONS
extern const function_table timedate_functions;        // SQL_TIMEDATE_FUNCTIONS
extern const function_table sql92_string_functions;    // SQL_SQL92_STRING_FUNCTIONS
extern const function_table sql92_timedate_functions;  // SQL_SQL92_DATETIME_FUNCTIONS
extern const function_table sql92_numeric_functions;   // SQL_SQL92_NUMERIC_VALUE_FUNCTIONS

// The bits of the table entries named in the comma-separated `text` (null:
// none). The text is compared in lower case, piece by piece, exactly: blanks
// are not trimmed, so " sin" matches nothing; a name the table holds twice
// adds both bits. Texts of any length are read whole.
STVN_EXPORT SQLUINTEGER get_functions(const function_name *table, int count, const char *text);

// The conversion table: each SQL type probed by DatabaseMetaData.supportsConvert
// and the SQL_CVT_ bit it stands for.
struct convert_target {
  int sql_type;  // java.sql.Types, equal to the ODBC code
  SQLUINTEGER bit;
};
extern const convert_target convert_arr_char[19];

// The SQL_CVT_ mask of the conversion-table types that
// supportsConvert(sql_type, target) accepts. 0 with *out set, or the failing
// metadata call's code (its records are on the connection) with nothing set.
STVN_EXPORT SQLRETURN get_convert_types(JNIEnv *env, dbc_handle *dbc, int sql_type, SQLUINTEGER *out);
