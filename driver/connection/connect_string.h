// Connection strings: the keyword grammar, the merge with the data source's
// odbc.ini settings and the defaults, and the completed connection string
// handed back by SQLDriverConnect. Everything here is plain data work; the
// odbc.ini read comes in as a lookup function, so none of it needs Java or
// files.
#pragma once

#include "base/handles.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Replaces every "%" among the first `length` bytes of `text` (stopping at
// its NUL) by a blank. Connection strings carry blanks of a class path so.
STVN_EXPORT void decode_special(char *text, int length);

// The settings of one connect. Texts hold the values as given; a value that
// does not fit its connection field fails the connect (oversize_value).
// Int options hold -1 while not given.
struct connect_options {
  std::string user, password, dsn, driver_class, url, class_path, xa_connect, file_dsn;
  std::string driver;  // DRIVER= of the string: names the driver manager's entry, nothing more
  int with_schema = -1;
  int single_stmt = -1;
  int async_cancel = -1;
  int strip_quote = -1;
  int strip_escape = -1;
  int clean_metadata = -1;
  int reusecl = -1;
  int bigint2char = -1;
  int enlist_in_xa = -1;  // taken over from the handle: a new connect keeps it
  int fetch_size = -1;    // rows per round trip asked of JDBC; 0: the JDBC driver's own
  int long_size = -1;     // column size reported for unbounded character and binary data
  int trace = -1;         // TRACE: the driver's trace of this connection; -1: the driver-wide default
  std::string trace_file;  // TRACEFILE: where it goes; empty: the driver-wide default
  bool file_dsn_given = false;
  // The first value that is not what its keyword takes (FETCHSIZE: a whole
  // number 0 or more), with what was wrong; the connect fails with it.
  std::string bad_value;

  // Where each value came from (bits of connect_setting).
  unsigned from_string = 0;
  unsigned from_ini = 0;

  // JDBC properties: pairs whose key is not a keyword, in the order of the
  // string, then those of the data source's section (a name the string
  // gave is not taken again).
  std::vector<std::pair<std::string, std::string>> extras;
  // Keys of the data source's section that are no keyword of the driver
  // (passed on as JDBC properties), for the message of a connect that
  // lacks a setting they may have misspelt.
  std::vector<std::string> ini_properties;
};

enum connect_setting : unsigned {
  CS_DSN = 1u << 0,
  CS_UID = 1u << 1,
  CS_PWD = 1u << 2,
  CS_CLASSPATH = 1u << 3,
  CS_DRIVERCLASS = 1u << 4,
  CS_URL = 1u << 5,
  CS_STRIP_QUOTE = 1u << 6,
  CS_STRIP_ESCAPE = 1u << 7,
  CS_CLEAN_METADATA = 1u << 8,
  CS_REUSECL = 1u << 9,
  CS_BIGINT2CHAR = 1u << 10,
  CS_SCHEMA = 1u << 11,
  CS_SINGLESTMT = 1u << 12,
  CS_ASYNCCANCEL = 1u << 13,
  CS_ENLISTINXA = 1u << 14,
  CS_XACONNECT = 1u << 15,
  CS_FILEDSN = 1u << 16,
  CS_DRIVER = 1u << 17,
  CS_FETCHSIZE = 1u << 18,
  CS_DUMMYDSN = 1u << 19,
  CS_LONGSIZE = 1u << 20,
  CS_TRACE = 1u << 21,
  CS_TRACEFILE = 1u << 22,
};

// The driver's keywords, for the setup library and the tests that walk
// every key the driver reads.
enum class keyword_value { text, flag, count, other };
struct keyword_entry {
  std::vector<std::string_view> spellings;  // every spelling; the first is the one a completed string uses
  keyword_value value;                      // text, switch, count of rows, or neither (DSN, DRIVER, ...)
  bool in_odbc_ini;                         // read from a data source's section too
  unsigned bit;                             // its connect_setting
};
const std::vector<keyword_entry> &driver_keywords();
// The keyword `key` is a spelling of (case ignored); null for none.
const keyword_entry *find_driver_keyword(std::string_view key);
// The value a connect holds for the keyword of `bit`: a text as it is, a
// switch or a count as its number; "" for a keyword without a value.
std::string keyword_value_text(const connect_options &o, unsigned bit);

// Parses `text` pair by pair into `o`:
//   key "=" value        the value runs to the next ";" (or the end)
//   key "={" value "}"   the value runs to the first "}" that is not part
//                        of a "}}", which stands for one "}"
// Pairs are separated by ";". Empty pairs (";;", a ";" at the start or the
// end) and pairs without "=" are skipped, wherever they stand: after a
// braced value as after a plain one. The key is the text before the "=",
// blanks included, compared with the keywords and with the other keys
// without regard to case. A key given twice keeps its first value; later
// occurrences are dropped. A pair whose "=" ends the text is dropped. NULs
// that only pad the end of the text are ignored. Returns "" or, for a text
// that cannot be taken as given, the message that says why: a NUL with more
// text after it, or a brace that is not closed (nothing after the brace is
// parsed).
std::string parse_connect_string(std::string_view text, connect_options &o);

// Drops the NULs that only pad the end of `text`; then the offset of the
// first NUL left in it, or npos.
size_t embedded_nul(std::string_view &text);

// A value as the connection-string grammar reads it back whole: in braces,
// with every "}" doubled, when it holds ";", "{" or "}" or begins or ends
// with a blank; otherwise as it is.
std::string connect_value(std::string_view value);

// A value in braces whatever it holds, every "}" doubled.
std::string braced_value(std::string_view value);

// "" when every text of `o` fits the connection field it goes to, else the
// message naming the first one that does not.
std::string oversize_value(const connect_options &o);

// Reads a count of rows as FETCHSIZE takes it: decimal digits, blanks
// around them allowed, 0 to INT_MAX; an empty text is 0. False for
// anything else (a sign, other characters, a value beyond int).
bool read_row_count(std::string_view text, int &out);

// A data source's odbc.ini section: its keys with their values, in the
// file's order.
using ini_section = std::vector<std::pair<std::string, std::string>>;

// With a data source named, fills from its section every value the string
// did not give. Every spelling of a keyword is taken in either place (UID
// or USER, PWD or PASSWORD, SCHEMA or with_schema, SINGLESTMT or
// Single_Statement, ASYNCCANCEL or Async_Cancel, ENLISTINXA or XA_ENLIST,
// XACONNECT or XA_CONNECTION_STRING); the first one in the section wins; an
// empty value gives nothing. Keys that are no keyword become JDBC
// properties, as in the string, except the driver manager's own (Driver,
// Description, Trace, ...) and those of the XA open and the setup dialog.
// Without a data source nothing is read.
void merge_odbc_ini(connect_options &o, const ini_section &section);

// The section's keys that were passed on as JDBC properties, as "a, b".
std::string unknown_ini_keys(const connect_options &o);

// Reads a switch: 1, yes, true, on or 0, no, false, off in any case,
// blanks around them allowed. False for anything else.
bool read_switch(std::string_view text, int &out);

// Every int option still at -1 takes its final default: SCHEMA and REUSECL
// 1, all others 0, except TRACE, whose default (the driver section's)
// is taken when the trace starts (connection/connection_trace.h).
void apply_connect_defaults(connect_options &o);

// The completed connection string of a connect that was not made with
// SQL_DRIVER_NOPROMPT. `prompted`: the completion dialog ran during the
// connect, which shows every value, odbc.ini ones included.
std::string completed_connect_string(const connect_options &o, bool prompted, bool dummy_dsn);

// Copies the settings into the connection's fields, and back (the
// completion dialog may have changed them in between).
void store_connect_options(const connect_options &o, dbc_handle *dbc);
void load_connect_options(const dbc_handle *dbc, connect_options &o);

// `text` cut to at most `size` - 1 bytes on a UTF-8 character boundary.
std::string cut_to_field(std::string_view text, size_t size);
