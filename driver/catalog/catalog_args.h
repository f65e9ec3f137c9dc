// The string arguments of the catalog calls on their way to
// DatabaseMetaData: which arguments are absent (Java null), how ordinary
// names lose the ODBC escape, how search patterns keep their meaning under
// the JDBC driver's own search-string escape, identifier arguments under
// SQL_ATTR_METADATA_ID, and the list of table types.
#pragma once

#include "base/handles.h"

#include <string>
#include <vector>

// How an argument is taken.
enum catalog_arg_kind : int {
  ARG_CONVERTED,  // a null pointer is absent; every backslash is removed
  ARG_BY_LENGTH,  // the same, and a length of 0 is absent too
  ARG_RAW,        // a null pointer or a length of 0 is absent; the text is taken as it is
};

// Whether the JDBC argument is a search pattern.
enum catalog_arg_role : int { ARG_NAME, ARG_PATTERN };

// One argument as the application passed it.
struct catalog_arg {
  const SQLCHAR *text;
  SQLSMALLINT length;  // SQL_NTS or a byte count
};

// Builds the Java strings of one catalog call; each string made is a local
// reference released when the builder goes out of scope.
class catalog_args {
 public:
  catalog_args(JNIEnv *env, stmt_handle *stmt);
  ~catalog_args();
  catalog_args(const catalog_args &) = delete;
  catalog_args &operator=(const catalog_args &) = delete;

  // The argument's text after the treatment, or false when it is absent.
  // Never fails: a bad length counts as absent.
  bool text(const catalog_arg &a, catalog_arg_kind kind, catalog_arg_role role, std::string &out);
  // A Java string for the argument (null when absent). False with a Java
  // exception pending when the string could not be made.
  bool java(const catalog_arg &a, catalog_arg_kind kind, catalog_arg_role role, jstring &out);
  // A Java string of `text` as it is.
  bool java_text(const std::string &text, jstring &out);
  // SQL_ATTR_METADATA_ID is on: the arguments are identifiers. A null
  // pointer for one of them is then an error (HY009, posted by the caller).
  bool identifiers() const { return identifiers_; }

 private:
  const std::string &jdbc_escape();
  int identifier_case();

  JNIEnv *env_;
  stmt_handle *stmt_;
  bool identifiers_;
  bool have_escape_ = false;
  std::string escape_;
  int case_ = -2;  // -2 unknown; -1 lower; 0 as stored; 1 upper
  std::vector<jobject> refs_;
};

// The pattern `odbc` (ODBC escape: backslash) rewritten for a JDBC driver
// whose search-string escape is `escape`: an escaped character keeps its
// escape, spelled the JDBC driver's way. With no JDBC escape the escaped
// character is passed bare.
std::string odbc_pattern_to_jdbc(const std::string &odbc, const std::string &escape);

// The table types of SQLTables' TableType argument: split at commas, each
// token without surrounding blanks and one pair of apostrophes, in upper
// case; empty tokens are dropped.
std::vector<std::string> split_table_types(const char *text, SQLSMALLINT length);
