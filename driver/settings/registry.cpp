// Settings-file ("registry") functions and the Java runtime environment
// getters. See registry.h for the file format.
//
// Lines are read whole with getline, however long, and examined once: the
// middle of a long line can never pass for a header or an entry. Rewriting
// writes every line it does not reformat exactly as it was read, and lines
// of more than 255 characters are never reformatted (only replaced when they
// hold the key being set).
#include "settings/registry.h"

#include "base/text.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <odbcinst.h>

// The installer's lookup must fit the handle's function type as it is.
static_assert(std::is_same_v<decltype(&::SQLGetPrivateProfileString), registry_lookup_function>);

namespace {

// Longest line the 256-byte line buffer of the format holds in one piece.
constexpr size_t SHORT_LINE = 255;

// ---- texts

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view trim_right(std::string_view s) {
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view trim_left(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  return s;
}

char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Comparison without regard to case, as strcasecmp does in the C locale.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

// Copies `text` by the one fixed-buffer rule (whole characters, always a
// NUL); nothing for a null buffer or a size below 1.
void copy_cut(char *out, int out_size, std::string_view text) {
  if (out_size > 0) copy_fixed(out, static_cast<size_t>(out_size), text);
}

void copy_field(char (&field)[REGISTRY_NAME_SIZE], const char *text) { copy_fixed(field, sizeof field, text); }

// The C library's text for an error number (thread-safe form of strerror).
[[maybe_unused]] const char *error_name(int rc, const char *buf) { return rc == 0 ? buf : "Unknown error"; }
[[maybe_unused]] const char *error_name(const char *text, const char *) { return text; }
struct os_error {
  char buf[128];
  const char *text;
  explicit os_error(int number) : buf{}, text(error_name(strerror_r(number, buf, sizeof buf), buf)) {}
};

__attribute__((format(printf, 2, 3))) void set_error(registry_handle *h, const char *format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(h->error_text, sizeof h->error_text, format, args);
  va_end(args);
}

std::string file_of(const registry_handle *h) {
  return std::string(h->file_name, strnlen(h->file_name, sizeof h->file_name));
}

// ---- the line format

struct brackets {
  char open, close;
};

brackets style_brackets(int style) {
  if (style == 0) return {'{', '}'};
  if (style == 1) return {'(', ')'};
  return {'[', ']'};
}

enum class line_kind {
  comment,        // "#..."
  header,         // open bracket, name, close bracket, anything
  other_bracket,  // begins with one of the other two open brackets
  entry,          // holds "="
  plain,          // anything else, also a header without its close bracket
};

struct line_info {
  line_kind kind;
  std::string_view name;  // header
  std::string_view key;   // entry: before "=", trailing white space removed
  std::string_view value;  // entry: after "=", leading white space skipped
};

line_info classify(std::string_view text, brackets b) {
  if (text.empty()) return {line_kind::plain, {}, {}, {}};
  char first = text.front();
  if (first == '#') return {line_kind::comment, {}, {}, {}};
  if (first == b.open) {
    size_t close = text.find(b.close, 1);
    if (close == std::string_view::npos) return {line_kind::plain, {}, {}, {}};
    return {line_kind::header, text.substr(1, close - 1), {}, {}};
  }
  if (first == '(' || first == '[' || first == '{') return {line_kind::other_bracket, {}, {}, {}};
  size_t eq = text.find('=');
  if (eq == std::string_view::npos) return {line_kind::plain, {}, {}, {}};
  return {line_kind::entry, {}, trim_right(text.substr(0, eq)), trim_left(text.substr(eq + 1))};
}

// Reads a file one physical line at a time, each line whole.
class line_reader {
 public:
  explicit line_reader(FILE *f) : f_(f) {}
  ~line_reader() { std::free(buf_); }
  line_reader(const line_reader &) = delete;
  line_reader &operator=(const line_reader &) = delete;

  bool next() {
    len_ = getline(&buf_, &cap_, f_);
    if (len_ < 0) {
      error_ = errno;
      return false;
    }
    return true;
  }
  // The line as stored, newline included when there is one.
  std::string_view raw() const { return {buf_, static_cast<size_t>(len_)}; }
  // The line without its newline.
  std::string_view text() const {
    std::string_view r = raw();
    if (!r.empty() && r.back() == '\n') r.remove_suffix(1);
    return r;
  }
  // After next() returned false: 0 at end of file, else the error number.
  int error() const {
    if (ferror(f_)) return error_ ? error_ : EIO;
    return feof(f_) ? 0 : (error_ ? error_ : EIO);
  }

 private:
  FILE *f_;
  char *buf_ = nullptr;
  size_t cap_ = 0;
  ssize_t len_ = 0;
  int error_ = 0;
};

struct file_closer {
  FILE *f;
  ~file_closer() {
    if (f) std::fclose(f);
  }
};

// Opens `name` for reading; null with errno set on failure. A directory is
// refused (EISDIR) rather than read as an empty stream that fails later.
FILE *open_input(const std::string &name, struct stat *st) {
  FILE *f = std::fopen(name.c_str(), "r");
  if (!f) return nullptr;
  struct stat local;
  if (!st) st = &local;
  if (fstat(fileno(f), st) == 0 && S_ISDIR(st->st_mode)) {
    std::fclose(f);
    errno = EISDIR;
    return nullptr;
  }
  return f;
}

bool has_line_break(const char *s) { return std::strpbrk(s, "\r\n") != nullptr; }

// ---- reading

int read_value(registry_handle *h, brackets b, std::string_view section, std::string_view key,
               char *out, int out_size) {
  std::string name = file_of(h);
  FILE *f = open_input(name, nullptr);
  if (!f) {
    os_error e(errno);
    set_error(h, "Failed to open %s for input, %s", name.c_str(), e.text);
    return -1;
  }
  file_closer closer{f};
  line_reader lines(f);
  bool current = false;  // the wanted section is current
  bool seen = false;     // a line of it other than a comment has been read
  while (lines.next()) {
    line_info line = classify(lines.text(), b);
    switch (line.kind) {
      case line_kind::comment:
        break;
      case line_kind::header:
        if (seen) return 0;
        current = same_name(line.name, section);
        break;
      case line_kind::other_bracket:
        current = false;
        break;
      case line_kind::entry:
      case line_kind::plain:
        if (!current) break;
        seen = true;
        if (line.kind == line_kind::entry && !line.value.empty() && same_name(line.key, key)) {
          copy_cut(out, out_size, line.value);
          if (out && out_size > 0) {
            size_t n = std::strlen(out);
            while (n > 0 && is_space(out[n - 1])) out[--n] = '\0';
          }
          return 0;
        }
        break;
    }
  }
  if (int err = lines.error()) {
    os_error e(err);
    set_error(h, "Failed to read %s, %s", name.c_str(), e.text);
    return -1;
  }
  return 0;
}

// ---- rewriting

// Writes to a stream and remembers whether every write went through.
class writer {
 public:
  explicit writer(FILE *f) : f_(f) {}
  void put(std::string_view s) {
    if (s.empty() || !ok_) return;
    if (std::fwrite(s.data(), 1, s.size(), f_) != s.size()) {
      ok_ = false;
      error_ = errno ? errno : EIO;
    }
    ends_with_newline_ = s.back() == '\n';
  }
  // "%s = %s\n"
  void entry(std::string_view key, std::string_view value) {
    put(key);
    put(" = ");
    put(value);
    put("\n");
  }
  bool ends_with_newline() const { return ends_with_newline_; }
  bool ok() const { return ok_; }
  int error() const { return error_; }
  void fail(int err) {
    if (ok_) error_ = err;
    ok_ = false;
  }

 private:
  FILE *f_;
  bool ok_ = true;
  int error_ = 0;
  bool ends_with_newline_ = true;
};

// Copies `lines` to `out` with `key` set in `section`. Returns 0, or the
// error number of a failed read (a failed write is left in `out`).
int rewrite(line_reader &lines, writer &out, brackets b, std::string_view section,
            std::string_view key, std::string_view value) {
  bool current = false;  // the wanted section is current
  bool had_line = false;  // it has had a line other than a comment
  bool done = false;     // the value has been written
  auto insert_before_next_section = [&] {
    out.entry(key, value);
    out.put("\n");
    done = true;
  };
  while (out.ok() && lines.next()) {
    std::string_view raw = lines.raw();
    if (done) {
      out.put(raw);
      continue;
    }
    std::string_view text = lines.text();
    bool long_line = text.size() > SHORT_LINE;
    line_info line = classify(text, b);
    switch (line.kind) {
      case line_kind::comment:
        out.put(raw);
        break;
      case line_kind::header:
        if (current && had_line) insert_before_next_section();
        if (long_line) {
          out.put(raw);
        } else {
          char open[1] = {b.open}, close[2] = {b.close, '\n'};
          out.put({open, 1});
          out.put(line.name);
          out.put({close, 2});
        }
        current = same_name(line.name, section);
        had_line = false;
        break;
      case line_kind::other_bracket:
        if (current && had_line) insert_before_next_section();
        out.put(raw);
        current = false;
        break;
      case line_kind::entry:
        if (current) {
          had_line = true;
          if (same_name(line.key, key)) {
            out.entry(line.key, value);
            done = true;
          } else if (long_line) {
            out.put(raw);
          } else {
            out.entry(line.key, line.value);
          }
          break;
        }
        out.put(raw);
        break;
      case line_kind::plain:
        if (current) had_line = true;
        out.put(raw);
        break;
    }
  }
  if (!out.ok()) return 0;
  if (int err = lines.error()) return err;
  if (!done && current && had_line) {
    if (!out.ends_with_newline()) out.put("\n");
    out.entry(key, value);
  }
  return 0;
}

// A temporary file beside the settings file, removed unless released.
struct temp_file {
  std::string name;
  int fd = -1;
  FILE *stream = nullptr;
  bool keep = false;
  ~temp_file() {
    if (stream)
      std::fclose(stream);
    else if (fd >= 0)
      close(fd);
    if (!name.empty() && !keep) unlink(name.c_str());
  }
};

// "dir/.name.XXXXXX" for "dir/name", the base name cut so that the
// temporary name stays within the usual 255-byte limit of a name.
std::string temp_template(const std::string &file) {
  size_t slash = file.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
  if (base.size() > 200) base.resize(200);
  return dir + "." + base + ".XXXXXX";
}

// Puts the completed temporary file in place of `file`, the previous content
// going to `backup`. A hard link keeps `file` present throughout; where
// links are not supported the file is renamed to the backup first, and
// renamed back when the new content cannot take its place.
int install(const std::string &file, const std::string &backup, temp_file &temp) {
  if (unlink(backup.c_str()) != 0 && errno != ENOENT) return -1;
  if (link(file.c_str(), backup.c_str()) == 0) {
    if (rename(temp.name.c_str(), file.c_str()) != 0) return -2;
    temp.keep = true;
    return 0;
  }
  if (rename(file.c_str(), backup.c_str()) != 0) return -1;
  if (rename(temp.name.c_str(), file.c_str()) != 0) {
    int err = errno;
    rename(backup.c_str(), file.c_str());
    errno = err;
    return -2;
  }
  temp.keep = true;
  return 0;
}

int write_value(registry_handle *h, int style, const char *section, const char *key,
                const char *value) {
  set_error(h, "Unknown error");
  if (!section || !key || !value) {
    set_error(h, "Invalid argument: null section, key or value");
    return -1;
  }
  if (has_line_break(section) || has_line_break(key) || has_line_break(value)) {
    set_error(h, "Invalid argument: line break in section, key or value");
    return -1;
  }
  brackets b = style_brackets(style);
  std::string file = file_of(h);
  std::string backup = file + "~";

  struct stat st {};
  FILE *in = open_input(file, &st);
  if (!in) {
    os_error e(errno);
    set_error(h, "Failed to open %s for input, %s", file.c_str(), e.text);
    return -1;
  }
  file_closer in_closer{in};
  if (!S_ISREG(st.st_mode)) {
    set_error(h, "Failed to open %s for input, not a regular file", file.c_str());
    return -1;
  }

  temp_file temp;
  temp.name = temp_template(file);
  temp.fd = mkstemp(temp.name.data());
  if (temp.fd < 0) {
    os_error e(errno);
    temp.name.clear();
    set_error(h, "Failed to open %s for output, %s", file.c_str(), e.text);
    return -1;
  }
  (void)fchmod(temp.fd, st.st_mode & 07777);
  temp.stream = fdopen(temp.fd, "w");
  if (!temp.stream) {
    os_error e(errno);
    set_error(h, "Failed to open %s for output, %s", file.c_str(), e.text);
    return -1;
  }

  line_reader lines(in);
  writer out(temp.stream);
  errno = 0;
  if (int err = rewrite(lines, out, b, section, key, value)) {
    os_error e(err);
    set_error(h, "Failed to read %s, %s", file.c_str(), e.text);
    return -1;
  }
  if (out.ok() && std::fflush(temp.stream) != 0) out.fail(errno);
  if (out.ok() && fsync(temp.fd) != 0 && errno != EINVAL && errno != EROFS) out.fail(errno);
  FILE *stream = temp.stream;
  temp.stream = nullptr;
  temp.fd = -1;
  if (std::fclose(stream) != 0) out.fail(errno);
  if (!out.ok()) {
    os_error e(out.error() ? out.error() : EIO);
    set_error(h, "Failed to write %s, %s", file.c_str(), e.text);
    return -1;
  }

  int rc = install(file, backup, temp);
  if (rc == -1) return -1;  // no backup could be made: "Unknown error"
  if (rc == -2) {
    os_error e(errno);
    set_error(h, "Failed to open %s for output, %s", file.c_str(), e.text);
    return -1;
  }
  return 0;
}

int copy_env(char *out, const char *value) {
  copy_cut(out, static_cast<int>(REGISTRY_ENV_VALUE_SIZE), value);
  return 0;
}

}  // namespace

// ---- exported functions

STVN_EXPORT registry_handle *open_registry(void) {
  auto *h = static_cast<registry_handle *>(std::calloc(1, sizeof(registry_handle)));
  if (h) copy_field(h->file_name, "odbc.ini");
  return h;
}

STVN_EXPORT void set_config(registry_handle *handle, const char *file_name) {
  if (handle && file_name) copy_field(handle->file_name, file_name);
}

STVN_EXPORT void set_dsn(registry_handle *handle, const char *section) {
  if (handle && section) copy_field(handle->section, section);
}

STVN_EXPORT registry_lookup_function set_ini_function(registry_handle *handle,
                                                      registry_lookup_function lookup) {
  if (handle) handle->lookup = lookup;
  return lookup;
}

STVN_EXPORT void close_registry(registry_handle *handle) { std::free(handle); }

STVN_EXPORT char *registry_error(registry_handle *handle) {
  return handle ? handle->error_text : nullptr;
}

STVN_EXPORT int get_profile_string(registry_handle *handle, int style, const char *section,
                                   const char *key, const char *default_text, char *out,
                                   int out_size) {
  try {
    if (!handle) {
      copy_cut(out, out_size, default_text ? default_text : "");
      return -1;
    }
    set_error(handle, "Unknown error");
    if (style != 0 && style != 1 && handle->lookup) {
      if (!out || out_size < 1) {
        set_error(handle, "Invalid argument: no out buffer");
        return -1;
      }
      return handle->lookup(section, key, default_text, out, out_size, "ODBC.INI");
    }
    copy_cut(out, out_size, default_text ? default_text : "");
    if (!section || !key) {
      set_error(handle, "Invalid argument: null section or key");
      return -1;
    }
    return read_value(handle, style_brackets(style), section, key, out, out_size);
  } catch (...) {
    if (handle) set_error(handle, "Out of memory");
    return -1;
  }
}

STVN_EXPORT int set_profile_string(registry_handle *handle, int style, const char *section,
                                   const char *key, const char *value) {
  if (!handle) return -1;
  try {
    return write_value(handle, style, section, key, value);
  } catch (...) {
    set_error(handle, "Out of memory");
    return -1;
  }
}

STVN_EXPORT int get_string_from_registry(char *out, unsigned out_size, const char *key) {
  if (!out || !key) return -1;
  registry_handle *h = open_registry();
  if (!h) return -1;
  set_config(h, "tdslv.ini");
  char work[4096];
  get_profile_string(h, 0, "Settings", key, "", work, sizeof work);
  close_registry(h);
  size_t n = std::strlen(work);
  if (n + 1 > out_size) return -1;
  std::memcpy(out, work, n + 1);
  return 0;
}

STVN_EXPORT char *get_default(registry_handle *handle, const char *key, char *out, int out_size) {
  if (!handle)
    copy_cut(out, out_size, "");
  else if (handle->section[0])
    get_profile_string(handle, 2, handle->section, key, "", out, out_size);
  else
    get_profile_string(handle, 0, "default", key, "", out, out_size);
  return out;
}

STVN_EXPORT int get_slv_classpath(char *out) {
  if (!out) return -1;
  const char *value = std::getenv("CLASSPATH");
  return copy_env(out, value ? value : ".");
}

STVN_EXPORT int get_slv_jvmdll(char *out) {
  if (!out) return -1;
  const char *value = std::getenv("JVMDLL");
  if (!value) return -2;
  return copy_env(out, value);
}

STVN_EXPORT int set_slv_jvmdll(const char *) { return 0; }
STVN_EXPORT int get_slv_jvmoptions(char *) { return 0; }
STVN_EXPORT int set_slv_jvmoptions(const char *) { return 0; }
