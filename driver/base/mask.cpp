#include "base/mask.h"

#include "base/text.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>
#include <vector>

namespace {

using range = std::pair<size_t, size_t>;  // [first, last) of the text to hide

bool key_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-';
}

// Where an unbraced value ends.
bool value_end(char c) {
  return c == ';' || c == '&' || c == '\'' || c == '"' || std::isspace(static_cast<unsigned char>(c));
}

// Where the text before an '@' stops being a user name and password.
bool token_end(char c) {
  return value_end(c) || c == '(' || c == '[' || c == '<' || c == ',' || c == '{' || c == '}' ||
         c == '=';
}

bool secret_key(std::string_view key) {
  std::string k(key);
  for (char &c : k) c = char(std::tolower(static_cast<unsigned char>(c)));
  for (const char *word : {"pass", "pwd", "secret", "token", "credential"})
    if (k.find(word) != std::string::npos) return true;
  // Here "key" counts only as an ending: "apikey" is secret, "keyspace" is not.
  return k.size() >= 3 && k.compare(k.size() - 3, 3, "key") == 0;
}

// Values of password-like keys.
void key_values(std::string_view t, std::vector<range> &out) {
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] != '=') continue;
    size_t k = i;
    while (k > 0 && key_char(t[k - 1])) --k;
    // A plain key's value is not skipped, so in "opt=pwd=x" the second '=' is still tested, with
    // the key "pwd".
    if (k == i || !secret_key(t.substr(k, i - k))) continue;
    size_t first = i + 1, last = first;
    if (first < t.size() && t[first] == '{') {
      last = first + 1;
      while (last < t.size()) {
        // A doubled brace belongs to the value: "{a}}b}" is hidden up to its last brace. Without a
        // closing brace the value runs to the end of the text.
        if (t[last] == '}') {
          if (last + 1 < t.size() && t[last + 1] == '}') {
            last += 2;
            continue;
          }
          ++last;
          break;
        }
        ++last;
      }
    } else {
      while (last < t.size() && !value_end(t[last])) ++last;
    }
    if (last > first) out.emplace_back(first, last);
    // Resume on the value's last character, since ++i steps past it. For an empty value last is i
    // + 1, so i stays where it is.
    i = last ? last - 1 : last;
  }
}

// Passwords before an '@': "//user:password@host" and "user/password@host".
// One pass: what the text before each '@' holds (where its token starts,
// its first and last ':' and '/') is kept up to date as the text is read,
// so no '@' makes the scan go back over the text.
void user_info(std::string_view t, std::vector<range> &out) {
  constexpr size_t none = std::string_view::npos;
  size_t start = 0;        // where the current token begins
  bool authority = false;  // it begins right after "//"
  size_t first_colon = none, last_colon = none, first_slash = none, slash_after_colon = none;
  for (size_t a = 0; a < t.size(); ++a) {
    const char c = t[a];
    if (c == '@' && a > 0) {
      // A later '@' of the same part takes it all (a password may hold '@').
      size_t n = a + 1;
      while (n < t.size() && t[n] != '@' && t[n] != '/' && t[n] != '?' && t[n] != '#' &&
             !token_end(t[n]))
        ++n;
      if (n < t.size() && t[n] == '@') continue;  // the '@' stays part of the token
      if (authority) {
        if (first_slash == none && first_colon != none && first_colon + 1 < a)
          out.emplace_back(first_colon + 1, a);  // "//user:password@": not a path
      } else {
        const size_t u = last_colon == none ? start : last_colon + 1;
        const size_t slash = last_colon == none ? first_slash : slash_after_colon;
        if (slash != none && slash > u && slash + 1 < a) out.emplace_back(slash + 1, a);
      }
      continue;
    }
    if (token_end(c)) {
      start = a + 1;
      authority = false;
    } else if (c == '/' && a > 0 && t[a - 1] == '/') {
      start = a + 1;
      authority = true;
    } else {
      if (c == ':') {
        if (first_colon == none) first_colon = a;
        last_colon = a;
        slash_after_colon = none;
      } else if (c == '/') {
        if (first_slash == none) first_slash = a;
        if (slash_after_colon == none) slash_after_colon = a;
      }
      continue;
    }
    first_colon = last_colon = first_slash = slash_after_colon = none;
  }
}

}  // namespace

std::string mask_secrets(std::string_view text) {
  std::vector<range> hide;
  key_values(text, hide);
  user_info(text, hide);
  if (hide.empty()) return std::string(text);
  // The second scanner's ranges follow the first's, so the list is not yet in text order as the
  // merge needs.
  std::sort(hide.begin(), hide.end());
  std::string out;
  out.reserve(text.size());
  size_t at = 0;
  for (size_t i = 0; i < hide.size();) {
    size_t first = hide[i].first, last = hide[i].second;
    for (++i; i < hide.size() && hide[i].first <= last; ++i) last = std::max(last, hide[i].second);
    if (first < at) first = at;
    out.append(text.substr(at, first - at));
    out += MASKED_VALUE;
    at = last;
  }
  out.append(text.substr(at));
  return out;
}

void mask_secrets_in(char *buffer, size_t size) {
  if (!buffer || size == 0) return;
  // strnlen keeps the read inside a buffer without a NUL. The result may grow: "pwd=x" has 5
  // bytes, "pwd=***" has 7.
  const std::string masked = mask_secrets(std::string_view(buffer, strnlen(buffer, size)));
  copy_fixed(buffer, size, masked);
}
