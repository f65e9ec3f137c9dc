// SQL_NUMERIC_STRUCT conversions: decimal text, doubles and integers to and
// from the 128-bit exact form ODBC uses (precision, scale, sign 1 = positive
// or zero / 0 = negative, 16-byte little-endian magnitude; the value is
// sign x val x 10^-scale).
//
// The text conversions are exact for every value whose magnitude fits in
// 128 bits: they work on decimal digit strings with the decimal values of
// the powers of two. No value is ever changed without a result that says
// so: a conversion that has to drop fractional digits writes the value cut
// toward zero and returns NUMERIC_FRACTION_TRUNCATED; anything it cannot
// represent leaves the struct untouched and returns a negative code (or
// NUMERIC_SCALE_LOSS). A zero magnitude is always stored with sign 1.
//
// All routines work on their arguments only and are safe from any thread.
#pragma once

#include "base/common.h"

#include <cstddef>
#include <string>

struct stmt_handle;

// ---- results -------------------------------------------------------------
// What the caller posts for each, when converting a value for an application:
inline constexpr int NUMERIC_OK = 0;
// double_to_numeric / int_to_numeric: a negative scale would drop non-zero
// whole digits (150 at scale -2). Nothing written. (22003)
inline constexpr int NUMERIC_SCALE_LOSS = 1;
// Fractional digits that do not fit the scale or the 128 bits were dropped
// (cut toward zero); the struct holds the cut value. (01S07)
inline constexpr int NUMERIC_FRACTION_TRUNCATED = 2;
// The text is not a decimal number. Nothing written. (22018)
inline constexpr int NUMERIC_NOT_A_NUMBER = -1;
// The whole part of the value does not fit 128 bits at any scale the
// struct can hold, or the value is infinite or NaN. Nothing written. (22003)
inline constexpr int NUMERIC_OUT_OF_RANGE = -2;
// A null pointer, a scale outside -128..127 (double_to_numeric,
// int_to_numeric) or an output text buffer that is too small. Nothing
// written (HY009 / HY104 / HY090).
inline constexpr int NUMERIC_BAD_ARGUMENT = -3;
// No memory for the working copy of the digits. Nothing written. (HY001)
inline constexpr int NUMERIC_NO_MEMORY = -4;

// Bytes of the longest text numeric_to_string writes, NUL included
// ("-" + 39 digits + 128 zeros for scale -128).
inline constexpr size_t NUMERIC_TEXT_SIZE = 170;

// ---- exported conversions --------------------------------------------------

// Reads decimal text into `ns`. Accepted: optional blanks, an optional sign,
// base-10 digits with at most one '.', at least one digit, an optional
// exponent (e/E, optional sign, digits), optional blanks. "010" is ten.
// Trailing zeros after the point are dropped; the scale is `scale` plus the
// number of digits after the point, minus the exponent. A negative result
// of an exponent (1E3) is brought back to min(scale, 0) by appending zeros
// as far as the magnitude allows. When the digits do not fit (more than 127
// fraction digits, or a magnitude beyond 2^128 - 1 whose excess is
// fractional) the fraction is cut to fit: NUMERIC_FRACTION_TRUNCATED.
// `precision` is stored as given, saturated to 0..255; it is not checked
// against the value.
// Returns NUMERIC_OK, NUMERIC_FRACTION_TRUNCATED, NUMERIC_NOT_A_NUMBER
// (also for an empty text), NUMERIC_OUT_OF_RANGE (whole part beyond
// 2^128 - 1, or the texts NaN / Infinity / Inf in any case and sign) or
// NUMERIC_BAD_ARGUMENT (null text or struct).
STVN_EXPORT int string_to_numeric(const char *text, SQL_NUMERIC_STRUCT *ns, int precision, int scale);

// Writes the value of `ns` as NUL-terminated decimal text: "-" for a
// negative non-zero value, a point only when there are fraction digits
// (trailing zeros after the point are dropped), "0" for zero whatever its
// sign and scale, and zeros appended for a negative scale. `text_size`, when
// positive, is the size of `text` in bytes; 0 or negative means the buffer
// holds NUMERIC_TEXT_SIZE bytes. The statement is not used.
// Returns NUMERIC_OK, or NUMERIC_BAD_ARGUMENT for a null pointer or a text
// that does not fit `text_size` (then nothing is written).
STVN_EXPORT int numeric_to_string(const SQL_NUMERIC_STRUCT *ns, char *text, int text_size, stmt_handle *stmt);

// Stores `value` with the given precision (saturated to 0..255) and scale.
// The double is taken as its shortest decimal form that reads back as the
// same double (0.29 is 29 at scale 2, not 28.999...), then scaled exactly.
// Digits below a positive scale are cut toward zero (1.239 at scale 2 is
// 123): NUMERIC_FRACTION_TRUNCATED. Non-zero digits below a negative scale
// refuse the conversion: NUMERIC_SCALE_LOSS. Returns also
// NUMERIC_OUT_OF_RANGE (magnitude beyond 2^128 - 1 at that scale, NaN,
// infinity) and NUMERIC_BAD_ARGUMENT (null struct, scale outside -128..127).
STVN_EXPORT int double_to_numeric(double value, SQL_NUMERIC_STRUCT *ns, int precision, int scale);

// As double_to_numeric on the integer (every 32-bit integer is exact as a
// double).
STVN_EXPORT int int_to_numeric(int value, SQL_NUMERIC_STRUCT *ns, int precision, int scale);

// ---- internal --------------------------------------------------------------

// The plain notation of a decimal in exponent notation, as a JDBC driver's
// getString of a BigDecimal writes some ("0E-10", "1.000E-7", "1E+3"):
// `text` (length `n`, an optional sign, digits with at most one '.', 'e' or
// 'E', an optional sign, exponent digits) goes to `out` with the point moved
// and every digit kept: "0.0000000000", "0.0000001000", "1000". Leading
// zeros of the whole part are dropped, a '-' kept, a '+' dropped. False,
// `out` untouched, for any other text (one without an exponent, NaN) and
// for an exponent beyond a million, whose digits would be no real value.
bool decimal_plain_text(const char *text, size_t n, std::string &out);

// The nearest double to the value of `ns` (through its exact decimal text,
// so 12345 at scale 2 is exactly the double 123.45). Returns NUMERIC_OK, or
// NUMERIC_BAD_ARGUMENT for a null pointer (nothing written).
int numeric_to_double(const SQL_NUMERIC_STRUCT *ns, double *out);

// Compares two unsigned decimal texts, each with an optional '.', as
// numbers: -1, 0 or 1. Fractions are compared as if padded with zeros to
// the same length. No leading-zero normalisation: pass texts without
// leading zeros in the whole part.
int decimal_compare(const char *a, const char *b);

// Adds the unsigned decimal integer text `add` to `acc` in place. `acc` must
// hold max(strlen(acc), strlen(add)) + 2 bytes.
void decimal_add(char *acc, const char *add);
