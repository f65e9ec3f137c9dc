// The driver's own settings-file ("registry") functions: a lookup handle on a
// named text file, reading one key of a section, rewriting the file to set a
// key, and the environment getters of the Java runtime settings.
//
// File format (read and written here):
// - One entry per line, "key = value"; a line that begins with "#" is a
//   comment.
// - A section starts with a header in one of three bracket styles, chosen
//   per call: 0 "{name}", 1 "(name)", any other value (2 is used) "[name]".
//   A line that begins with one of the other two open brackets ends the
//   current section. A header without its close bracket is ignored.
// - The key is the text before the first "=" without trailing white space
//   (leading white space stays part of the key); the value is the text after
//   it without leading white space. Names and keys compare without case.
//
// Every function takes null and out-of-range arguments without crashing:
// a null handle gives the error result (-1, null or the empty default),
// fixed fields cut long texts, and no C++ exception leaves these functions.
#pragma once

#include "base/common.h"

// Sizes of the fixed text fields of a registry_handle (terminator included).
enum : int {
  REGISTRY_NAME_SIZE = 256,   // file name and section name: at most 255 characters
  REGISTRY_ERROR_SIZE = 512,  // last error text
};

// Size of the out buffer get_slv_classpath and get_slv_jvmdll need: they copy
// at most REGISTRY_ENV_VALUE_SIZE - 1 characters and the terminator.
inline constexpr size_t REGISTRY_ENV_VALUE_SIZE = 4096;

// Argument list of the installer's SQLGetPrivateProfileString: section, key,
// default, out buffer, out size, file name.
typedef int (*registry_lookup_function)(const char *section, const char *key,
                                        const char *default_text, char *out,
                                        int out_size, const char *file_name);

struct registry_handle {
  char file_name[REGISTRY_NAME_SIZE];  // opened as given; "odbc.ini" at first
  char section[REGISTRY_NAME_SIZE];    // data source that get_default reads
  registry_lookup_function lookup;     // square-bracket reads delegate to it
  char error_text[REGISTRY_ERROR_SIZE];  // last failure of get/set_profile_string
};

// A new handle on "odbc.ini" with no section and no lookup function; null
// when memory is short.
STVN_EXPORT registry_handle *open_registry(void);
// Copy the file name / section name into the handle (cut to 255 characters).
// A null text leaves the field as it was.
STVN_EXPORT void set_config(registry_handle *handle, const char *file_name);
STVN_EXPORT void set_dsn(registry_handle *handle, const char *section);
// Installs (null: removes) the lookup function; returns the function given.
STVN_EXPORT registry_lookup_function set_ini_function(registry_handle *handle,
                                                      registry_lookup_function lookup);
STVN_EXPORT void close_registry(registry_handle *handle);
// The handle's last error text; null for a null handle.
STVN_EXPORT char *registry_error(registry_handle *handle);

// Reads `key` of `section` into `out` (at most out_size - 1 characters,
// always terminated when out_size > 0; trailing white space removed). The
// default stands when the key is missing or its value is empty. In the
// square-bracket style with a lookup function installed the call is handed to
// it with the file name "ODBC.INI". Returns 0 when the file was read to a
// result, nonzero when it could not be read (the error text says why).
//
// Lines are examined whole, however long: a line of more than 255 characters
// is one line, never several, so no part of it can pass for a header or entry.
STVN_EXPORT int get_profile_string(registry_handle *handle, int style, const char *section,
                                   const char *key, const char *default_text, char *out,
                                   int out_size);

// Rewrites the file with `key` set to `value` in `section`: replaced in place,
// or added at the end of the section. A section that is absent or has no line
// leaves the content unchanged. The previous content is kept in the file's
// name with "~" appended. The new content is written to a temporary file in
// the same directory and put in place only when complete, so on any failure
// (-1, error text set) the file keeps its previous content. Lines of more
// than 255 characters are copied back exactly. A section, key or value that
// holds a line break is refused. Returns 0 on success.
STVN_EXPORT int set_profile_string(registry_handle *handle, int style, const char *section,
                                   const char *key, const char *value);

// Reads `key` of section "Settings" (style 0) from "tdslv.ini" in the current
// directory into `out`; -1 when the value with its terminator does not fit,
// for null arguments, or when no handle can be had; else 0.
STVN_EXPORT int get_string_from_registry(char *out, unsigned out_size, const char *key);

// Reads `key` of the handle's section (square brackets) or, with no section
// set, of section "default" (braces); empty default. Returns `out`.
STVN_EXPORT char *get_default(registry_handle *handle, const char *key, char *out, int out_size);

// Environment getters. `out` must hold REGISTRY_ENV_VALUE_SIZE bytes; longer
// values are cut to fit. get_slv_classpath copies "CLASSPATH" or "." and
// returns 0. get_slv_jvmdll copies "JVMDLL" and returns 0, or -2 when it is
// not set (out untouched). Both return -1 for a null out buffer.
STVN_EXPORT int get_slv_classpath(char *out);
STVN_EXPORT int get_slv_jvmdll(char *out);
// No effect; return 0.
STVN_EXPORT int set_slv_jvmdll(const char *value);
STVN_EXPORT int get_slv_jvmoptions(char *out);
STVN_EXPORT int set_slv_jvmoptions(const char *value);
