/*
 * Turns the text arguments of ODBC catalog calls into the Java strings that JDBC metadata calls
 * take. Each argument goes from pointer and length to bytes, then through either the identifier
 * rules or the escape rewriting, as the statement's metadata_id, the argument's kind and its role
 * decide. The object asks the database for its escape text and identifier case when first needed
 * and keeps both answers. It also owns the local references it creates until it is destroyed.
 */
#include "catalog/catalog_args.h"

#include "java/jni_ref.h"
#include "java/jstring.h"
#include "java/methods.h"

#include <cstring>

namespace {

constexpr const char *METADATA_CLASS = "java/sql/DatabaseMetaData";

// The argument's bytes; false for a null pointer or a bad length.
bool raw_bytes(const catalog_arg &a, std::string &out) {
  if (!a.text) return false;
  const char *t = reinterpret_cast<const char *>(a.text);
  if (a.length == SQL_NTS) {
    out.assign(t);
  } else if (a.length < 0) {
    return false;
  } else {
    // A counted text ends at an earlier NUL if it holds one: "ab", NUL, "cd" with length 5 gives
    // "ab". memchr stays within the count, so no NUL is required.
    const void *nul = memchr(t, 0, static_cast<size_t>(a.length));
    out.assign(t, nul ? static_cast<const char *>(nul) - t : a.length);
  }
  return true;
}

std::string without_backslashes(const std::string &s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s)
    if (c != '\\') out += c;
  return out;
}

bool blank(char c) { return c == ' ' || c == '\t'; }

std::string trimmed(const std::string &s) {
  size_t b = 0, e = s.size();
  while (b < e && blank(s[b])) ++b;
  while (e > b && blank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

}  // namespace

// Swaps the ODBC backslash for the database's own escape: with "!" the pattern a\_b becomes a!_b.
// The character after a backslash is copied without a look, so a doubled backslash yields the
// escape and one backslash. An empty escape just drops the backslash.
std::string odbc_pattern_to_jdbc(const std::string &odbc, const std::string &escape) {
  std::string out;
  out.reserve(odbc.size() + 4);
  for (size_t i = 0; i < odbc.size(); ++i) {
    if (odbc[i] != '\\') {
      out += odbc[i];
      continue;
    }
    if (i + 1 == odbc.size()) break;  // a trailing escape escapes nothing
    out += escape;
    out += odbc[++i];
  }
  return out;
}

std::vector<std::string> split_table_types(const char *text, SQLSMALLINT length) {
  std::vector<std::string> types;
  if (!text) return types;
  std::string all = length < 0 ? std::string(text) : std::string(text, strnlen(text, static_cast<size_t>(length)));
  size_t start = 0;
  // After the last token start becomes size + 1, which ends the loop. Empty tokens, as from a
  // trailing comma, are dropped below.
  while (start <= all.size()) {
    size_t comma = all.find(',', start);
    if (comma == std::string::npos) comma = all.size();
    std::string token = trimmed(all.substr(start, comma - start));
    if (token.size() >= 2 && token.front() == '\'' && token.back() == '\'') token = token.substr(1, token.size() - 2);
    // Trimmed again for blanks inside the quotes: " 'table ' , view" gives TABLE and VIEW.
    token = trimmed(token);
    for (char &c : token)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!token.empty()) types.push_back(token);
    start = comma + 1;
  }
  return types;
}

catalog_args::catalog_args(JNIEnv *env, stmt_handle *stmt)
    : env_(env), stmt_(stmt), identifiers_(stmt->metadata_id == SQL_TRUE) {}

catalog_args::~catalog_args() {
  // Strings handed out by java() and java_text() are these references, so they must not be used
  // after this object is gone.
  for (jobject r : refs_) env_->DeleteLocalRef(r);
}

const std::string &catalog_args::jdbc_escape() {
  if (have_escape_) return escape_;
  // Set before asking, so a failure is remembered as an empty escape and the database is not asked
  // again.
  have_escape_ = true;
  escape_.clear();
  jobject md = stmt_->dbc ? stmt_->dbc->jmetadata : nullptr;
  jmethodID m = md ? get_method(env_, METADATA_CLASS, "getSearchStringEscape", "()Ljava/lang/String;") : nullptr;
  if (!m) {
    // A pending exception must be cleared before further JNI calls are made.
    clear_java_exception(env_);
    return escape_;
  }
  LocalRef<jstring> s(env_, static_cast<jstring>(env_->CallObjectMethod(md, m)));
  if (clear_java_exception(env_) || !s) return escape_;
  escape_ = java_string_utf8(env_, s.get());
  clear_java_exception(env_);
  return escape_;
}

int catalog_args::identifier_case() {
  // -2 means not asked yet; 1 is upper case, -1 lower case and 0 leaves names as they are. Storing
  // 0 first makes it the answer when the calls fail.
  if (case_ != -2) return case_;
  case_ = 0;
  jobject md = stmt_->dbc ? stmt_->dbc->jmetadata : nullptr;
  if (!md) return case_;
  const char *names[] = {"storesUpperCaseIdentifiers", "storesLowerCaseIdentifiers"};
  for (int i = 0; i < 2; ++i) {
    jmethodID m = get_method(env_, METADATA_CLASS, names[i], "()Z");
    if (!m) {
      clear_java_exception(env_);
      continue;
    }
    const jboolean yes = env_->CallBooleanMethod(md, m);
    if (clear_java_exception(env_)) continue;
    if (yes) {
      case_ = i == 0 ? 1 : -1;
      break;
    }
  }
  return case_;
}

bool catalog_args::text(const catalog_arg &a, catalog_arg_kind kind, catalog_arg_role role, std::string &out) {
  std::string s;
  if (!raw_bytes(a, s)) return false;
  // A zero length means the argument was omitted, except for ARG_CONVERTED, where it is an empty
  // text. An empty text passed with SQL_NTS is kept for every kind.
  if (kind != ARG_CONVERTED && a.length == 0) return false;
  if (identifiers_) {
    // An identifier: a quoted one is taken literally, any other one in the
    // case the database stores; as a pattern argument it matches itself.
    s = trimmed(s);
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') {
      s = s.substr(1, s.size() - 2);
    } else {
      const int c = identifier_case();
      for (char &ch : s) {
        if (c > 0 && ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        if (c < 0 && ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
      }
    }
    if (role == ARG_PATTERN) {
      const std::string &e = jdbc_escape();
      if (!e.empty()) {
        std::string escaped;
        for (char ch : s) {
          // Escapes the wildcards so that the name matches only itself: with the escape "!",
          // MY_TAB becomes MY!_TAB. A one-character escape found in the name is escaped as well.
          if (ch == '_' || ch == '%' || (e.size() == 1 && ch == e[0])) escaped += e;
          escaped += ch;
        }
        s = escaped;
      }
    }
    out = s;
    return true;
  }
  if (role == ARG_PATTERN) {
    // Without a backslash there is nothing to rewrite, which also saves asking the database for
    // its escape.
    out = s.find('\\') == std::string::npos ? s : odbc_pattern_to_jdbc(s, jdbc_escape());
  } else {
    out = kind == ARG_RAW ? s : without_backslashes(s);
  }
  return true;
}

bool catalog_args::java_text(const std::string &text, jstring &out) {
  out = new_java_string(env_, text.data(), text.size());
  if (!out) return false;
  refs_.push_back(out);
  return true;
}

bool catalog_args::java(const catalog_arg &a, catalog_arg_kind kind, catalog_arg_role role, jstring &out) {
  std::string s;
  out = nullptr;
  // An omitted argument is a success with a null `out`; false means only that the Java string
  // could not be created.
  if (!text(a, kind, role, s)) return true;
  return java_text(s, out);
}
