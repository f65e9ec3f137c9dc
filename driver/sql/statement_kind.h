// What kind of statement a text holds, read from its first keyword.
#pragma once

#include "sql/sql_tokens.h"

#include <string_view>

// True when the text's first keyword (after blanks, comments as the dialect
// reads them, and opening parentheses) is UPDATE or DELETE: a statement
// whose update count says how many rows it changed, so that a count of 0
// means it touched none. DDL and other statements that report 0 as "no
// count" answer false.
bool changes_existing_rows(std::string_view text, sql_dialect dialect = sql_dialect::standard);
