// The escape-translation walk (see escape_sql.h).
#include "sql/escape_sql.h"

#include "base/handles.h"

#include <algorithm>
#include <cstring>

namespace {

// Open escape clauses beyond this depth are not tracked.
constexpr size_t MAX_ESCAPES = 128;

bool is_blank_or_control(unsigned char c) { return c <= ' ' || c == 0x7f; }
bool is_ascii_letter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
char lower(unsigned char c) { return is_ascii_letter(c) ? static_cast<char>(c | 0x20) : static_cast<char>(c); }

class walker {
 public:
  walker(const char *text, size_t len, char *out, size_t capacity, const sql_options &options)
      : p_(text), n_(len), out_(out), cap_(capacity), opt_(options) {}

  size_t run() {
    while (i_ < n_ && o_ < cap_) normal();
    return o_;
  }
  size_t markers() const { return markers_; }
  int is_call() const { return is_call_; }

 private:
  // Byte `k` positions ahead, or 0 past the end.
  unsigned char ahead(size_t k) const { return i_ + k < n_ ? static_cast<unsigned char>(p_[i_ + k]) : 0; }
  bool starts(const char *s) const {
    for (size_t k = 0; s[k]; ++k)
      if (ahead(k) != static_cast<unsigned char>(s[k])) return false;
    return true;
  }
  void put(char c) {
    if (o_ < cap_) out_[o_++] = c;
  }
  // Whether the escape whose keyword starts k bytes ahead is a procedure
  // call: "call" or "?=call" in any case, blanks allowed around "=".
  bool call_ahead(size_t k) const {
    auto blanks = [&] {
      while (ahead(k) == ' ' || ahead(k) == '\t' || ahead(k) == '\r' || ahead(k) == '\n') ++k;
    };
    blanks();
    if (ahead(k) == '?') {
      ++k;
      blanks();
      if (ahead(k) != '=') return false;
      ++k;
      blanks();
    }
    const char *word = "call";
    for (size_t w = 0; w < 4; ++w, ++k)
      if (lower(ahead(k)) != word[w]) return false;
    return !is_ascii_letter(ahead(k)) && ahead(k) != '_' && !(ahead(k) >= '0' && ahead(k) <= '9');
  }
  void copy() { put(p_[i_++]); }

  bool push(char kind) {
    if (depth_ >= MAX_ESCAPES) return false;
    kinds_[depth_++] = kind;
    return true;
  }
  // Closes the innermost escape; an outer join gives back its parenthesis.
  void pop() {
    if (depth_ > 0 && kinds_[--depth_] == 'o') put(')');
  }

  // Copies the quoted text or comment that ends at `end` as it stands.
  void copy_span(size_t end) {
    const size_t k = std::min(end - i_, cap_ - o_);
    memcpy(out_ + o_, p_ + i_, k);
    o_ += k;
    i_ = end;
  }
  // Drops the keyword letter and up to `more` ASCII letters after it.
  void drop_word(size_t more) {
    ++i_;
    for (size_t k = 0; k < more && i_ < n_ && is_ascii_letter(ahead(0)); ++k) ++i_;
  }
  void skip_blanks() {
    while (i_ < n_ && is_blank_or_control(ahead(0))) ++i_;
  }

  // After a dropped brace or a vendor-escape prefix: recognise the clause
  // keyword, drop it and the blanks around it.
  void keyword() {
    skip_blanks();
    if (i_ >= n_) return;
    switch (lower(ahead(0))) {
      case 't':
        if (lower(ahead(1)) == 's') {
          push('s');
          i_ += 2;
        } else {
          push('t');
          drop_word(0);
        }
        break;
      case 'c':
        push('c');
        is_call_ = 1;
        drop_word(3);
        break;
      case 'd':
        push('d');
        drop_word(0);
        break;
      case 'f':
        push('f');
        drop_word(1);
        break;
      case 'o':
        if (push('o')) put('(');
        drop_word(1);
        break;
      default:
        // escape, INTERVAL, ?=call ...: read again as plain text. A call
        // that returns a value is still a call.
        if (call_ahead(0)) is_call_ = 1;
        return;
    }
    skip_blanks();
  }

  // --(*vendor(V),product(P) : skipped up to the second closing parenthesis.
  void vendor_open() {
    if (vendors_ < MAX_ESCAPES) vendor_base_[vendors_] = depth_;
    ++vendors_;
    i_ += 4;
    for (int closes = 0; i_ < n_ && closes < 2; ++i_)
      if (p_[i_] == ')') ++closes;
    keyword();
  }
  // *)-- ending an open vendor escape.
  void vendor_close() {
    --vendors_;
    if (vendors_ >= MAX_ESCAPES || depth_ > vendor_base_[vendors_]) pop();
    i_ += 4;
  }

  void normal() {
    unsigned char c = ahead(0);
    switch (c) {
      case '"':
        if (opt_.strip_quote) {
          ++i_;
          return;
        }
        break;
      case '?':
        ++markers_;
        copy();
        return;
      case '{':
        if (opt_.strip_escape) {
          ++i_;
          keyword();
        } else {
          if (call_ahead(1)) is_call_ = 1;
          copy();
        }
        return;
      case '}':
        if (opt_.strip_escape) {
          ++i_;
          pop();
        } else {
          copy();
        }
        return;
      case '-':
        if (ahead(1) == '-' && ahead(2) == '(' && ahead(3) == '*') {
          vendor_open();
          return;
        }
        break;
      case '*':
        if (vendors_ > 0 && starts("*)--")) {
          vendor_close();
          return;
        }
        break;
      default:
        break;
    }
    if (sql_may_open_quote(c)) {
      const sql_token q = sql_quoted_at(std::string_view(p_, n_), i_, opt_.dialect);
      if (q.end != i_) {
        copy_span(q.end);
        return;
      }
    }
    copy();
  }

  const char *p_;
  size_t n_;
  size_t i_ = 0;
  char *out_;
  size_t cap_;
  size_t o_ = 0;
  const sql_options &opt_;
  size_t markers_ = 0;
  int is_call_ = 0;
  char kinds_[MAX_ESCAPES];
  size_t depth_ = 0;
  size_t vendor_base_[MAX_ESCAPES];  // escape depth when each vendor escape opened
  size_t vendors_ = 0;               // open vendor escapes
};

}  // namespace

sql_options sql_options_of(const dbc_handle *dbc) {
  sql_options o;
  if (dbc) {
    o.strip_quote = dbc->strip_quote != 0;
    o.strip_escape = dbc->strip_escape != 0;
    o.dialect = sql_dialect_of(dbc);
  }
  return o;
}

sql_dialect sql_dialect_of(const dbc_handle *dbc) {
  return dbc ? sql_dialect_of_product(dbc->dbms_name) : sql_dialect::standard;
}

size_t driver_parse_sql(const char *text, size_t len, char *out, size_t capacity,
                        const sql_options &options, size_t *markers, int *is_call) {
  size_t written = 0;
  size_t count = 0;
  int call = 0;
  if (text && out) {
    walker w(text, len, out, capacity, options);
    written = w.run();
    count = w.markers();
    call = w.is_call();
  }
  if (out) out[written] = '\0';
  if (markers) *markers = count;
  if (is_call) *is_call = call;
  return written;
}

std::string translate_sql(std::string_view text, const sql_options &options, size_t *markers,
                          int *is_call) {
  std::string out(text.size(), '\0');  // the translation is never longer
  size_t n = driver_parse_sql(text.data(), text.size(), out.data(), out.size(), options, markers, is_call);
  out.resize(n);
  return out;
}

int remove_char(char *text, char c) {
  if (!text || c == '\0') return 0;
  char *w = text;
  for (const char *r = text; *r; ++r)
    if (*r != c) *w++ = *r;
  *w = '\0';
  return 0;
}
