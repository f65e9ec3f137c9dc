// Reading parameter texts for the typed JDBC setters: an application's
// SQL_C_CHAR value bound to a numeric, boolean, binary or date/time
// parameter is parsed here, so a typed setter gets the value and the
// database never receives a string it would refuse to cast. Every routine
// reads exactly the bytes given and accepts leading and trailing blanks.
#pragma once

#include "base/common.h"
#include "convert/datetime_check.h"

#include <string>
#include <string_view>

// True when the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF, no sequence cut by the end).
bool utf8_valid(const char *s, size_t n);

// Base-10 integer: optional sign and digits. False for anything else or a
// value outside the 64-bit signed range.
bool parse_int64(std::string_view text, long long &out);
// Decimal number: optional sign, digits with at most one point, at least
// one digit, optional exponent. `out` receives the text without blanks and
// without a leading '+' (the form java.math.BigDecimal reads).
bool decimal_text(std::string_view text, std::string &out);
// A finite double read exactly as the C library rounds it ("1e400" fails).
bool parse_double(std::string_view text, double &out);
// "true"/"false" in any case, or a base-10 integer (true when not 0).
bool parse_bool(std::string_view text, bool &out);
// Hexadecimal digits, two per byte (an optional 0x prefix).
bool hex_to_bytes(std::string_view text, std::string &out);

// Date and time texts: "YYYY-MM-DD", "hh:mm:ss[.fraction]" and
// "YYYY-MM-DD[ |T]hh:mm:ss[.fraction]" (a date alone is midnight). The
// fraction is read by position: ".5" is 500000000 nanoseconds and
// ".000005" is 5000. At most nine fraction digits. Fields are checked
// as datetime_check.h says.
bool parse_date(std::string_view text, SQL_DATE_STRUCT &out);
bool parse_time(std::string_view text, SQL_TIME_STRUCT &out, SQLUINTEGER &nanos);
bool parse_timestamp(std::string_view text, SQL_TIMESTAMP_STRUCT &out);

// A GUID's text: 8-4-4-4-12 hexadecimal digits (either case), optionally
// in braces; its fields as SQLGUID holds them (Data4 in the order written).
bool parse_guid(std::string_view text, SQLGUID &out);
// The 36 characters of a GUID, lower case, without braces.
std::string guid_text(const SQLGUID &g);
// A GUID from 16 bytes in the order of its text (a UUID as binary).
SQLGUID guid_from_bytes(const unsigned char *b);


// The shortest decimal text that reads back as the same value.
std::string shortest_double_text(double v);
std::string shortest_float_text(float v);
