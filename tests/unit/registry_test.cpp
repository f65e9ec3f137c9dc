// Settings-file functions: reading a key, rewriting a file, failure paths
// that must keep the file, bad input, and the environment getters.
#include "settings/registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Binary mode keeps line ends as they are on disk, so comparisons are byte for byte. A file that
// cannot be opened comes back as an empty string, not as an error.
std::string slurp(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces what the file held. The stream's destructor flushes and closes it, so the text is on
// disk for the next reader when this returns.
void spill(const fs::path &p, const std::string &text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

// A line of `n` characters that the 256-byte line buffer would cut in pieces.
std::string long_line(const std::string &head, size_t n, const std::string &tail = "") {
  // The fill is n less both lengths, which makes the whole result n characters: long_line("b=",
  // 255) is "b=" and 253 times x. Head and tail together must not exceed n, or the unsigned
  // subtraction wraps.
  return head + std::string(n - head.size() - tail.size(), 'x') + tail;
}

// Lets unique_ptr end a handle through close_registry instead of delete. unique_ptr does not call
// it for a null pointer.
struct handle_closer {
  void operator()(registry_handle *h) const { close_registry(h); }
};
using handle_ptr = std::unique_ptr<registry_handle, handle_closer>;

// Each test gets its own directory and a handle on the file "s.ini" in it.
class RegistryTest : public ::testing::Test {
 protected:
  // A fatal failure in here keeps the test body from running, so the tests can use the handle and
  // the directory without checking them again.
  void SetUp() override {
    // Has to be a writable array, since mkdtemp puts the generated name in place of the six X
    // characters.
    char tmpl[] = "/tmp/stvn-registry-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    file = dir / "s.ini";
    h.reset(open_registry());
    ASSERT_NE(h, nullptr);
    set_config(h.get(), file.c_str());
  }
  // Runs before the fixture's members are destroyed, so the directory goes first and the handle is
  // closed afterwards.
  void TearDown() override { fs::remove_all(dir); }

  // Names in the directory, to see that a failure leaves no stray file.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (auto &e : fs::directory_iterator(dir)) out.push_back(e.path().filename());
    // directory_iterator gives no fixed order; sorting allows a plain comparison with an expected
    // list.
    std::sort(out.begin(), out.end());
    return out;
  }

  fs::path dir, file;
  handle_ptr h;
};

// ---- reading

struct read_case {
  const char *what;
  std::string content;
  // Bracket style of the section header: 0 is {s}, 1 is (s) and 2 is [s].
  int style;
  const char *section, *key, *def;
  // Size of the buffer in bytes with the terminator counted in: 4 leaves "abc" of "abcdef".
  int out_size;
  std::string expected;
};

// Writes each text to s.ini and reads one key back. A header ends the search only once the section
// has had a line: "{s}\n{s}\na=1" finds 1, but with "b=1" or an empty line between the two headers
// the default comes back.
TEST_F(RegistryTest, ReadFollowsSectionStylesAndEntryRules) {
  const std::string v300(300, 'v');
  // The long "c=" line is 255 characters, which with a terminator fills the 256-byte line buffer
  // exactly. The "{t}" after it would open the next piece, so a reader that took pieces for lines
  // would see a header there and lose the entry a=1.
  const read_case cases[] = {
      {"brace section, style 0", "{s}\na=1\n", 0, "s", "a", "d", 64, "1"},
      {"parenthesis section, style 1", "(s)\na = 1\n", 1, "s", "a", "d", 64, "1"},
      {"square section, style 2", "[s]\na=1\n", 2, "s", "a", "d", 64, "1"},
      {"style 0 does not see a square header", "[s]\na=1\n", 0, "s", "a", "d", 64, "d"},
      {"style 2 does not see a brace header", "{s}\na=1\n", 2, "s", "a", "d", 64, "d"},
      {"square header ends a brace section", "{s}\n[x]\na=1\n", 0, "s", "a", "d", 64, "d"},
      {"parenthesis line ends a brace section", "{s}\n(x\na=1\n", 0, "s", "a", "d", 64, "d"},
      {"names and keys ignore case", "{SeC}\nKeY=v\n", 0, "sec", "key", "d", 64, "v"},
      {"empty value skipped, later entry applies", "{s}\na=\nb=2\na=x\n", 0, "s", "a", "d", 64, "x"},
      {"empty value, no later entry", "{s}\na=   \nb=2\n", 0, "s", "a", "d", 64, "d"},
      {"blanks around the value dropped", "{s}\na =  v w \t\n", 0, "s", "a", "d", 64, "v w"},
      {"leading blanks belong to the key", "{s}\n  a=1\n", 0, "s", "a", "d", 64, "d"},
      {"key with its leading blanks", "{s}\n  a=1\n", 0, "s", "  a", "d", 64, "1"},
      {"value holds later equal signs", "{s}\na=b=c\n", 0, "s", "a", "d", 64, "b=c"},
      {"comment skipped", "{s}\n#a=1\na=2\n", 0, "s", "a", "d", 64, "2"},
      {"entry before any header", "a=1\n{s}\n", 0, "s", "a", "d", 64, "d"},
      {"entry of another section", "{t}\na=1\n{s}\nb=1\n", 0, "s", "a", "d", 64, "d"},
      {"next header ends the search", "{s}\nb=1\n{s}\na=1\n", 0, "s", "a", "d", 64, "d"},
      {"empty line counts as a line", "{s}\n\n{s}\na=1\n", 0, "s", "a", "d", 64, "d"},
      {"header right after header", "{s}\n{s}\na=1\n", 0, "s", "a", "d", 64, "1"},
      {"header without close bracket ignored", "{s}\n{broken\na=1\n", 0, "s", "a", "d", 64, "1"},
      {"text after the close bracket ignored", "{s} note}\na=1\n", 0, "s", "a", "d", 64, "1"},
      {"name ends at the first close bracket", "{s}x}\na=1\n", 0, "s", "a", "d", 64, "1"},
      {"empty section name", "{}\na=1\n", 0, "", "a", "d", 64, "1"},
      {"no newline at the end", "{s}\na=1", 0, "s", "a", "d", 64, "1"},
      {"empty file", "", 0, "s", "a", "d", 64, "d"},
      {"value cut to the buffer", "{s}\na=abcdef\n", 0, "s", "a", "d", 4, "abc"},
      {"cut value loses trailing blanks", "{s}\na=ab  cd\n", 0, "s", "a", "d", 5, "ab"},
      {"default cut to the buffer", "", 0, "s", "a", "default", 4, "def"},
      {"null default gives empty text", "", 0, "s", "a", nullptr, 4, ""},
      // Lines longer than the 256-byte line buffer are one line each.
      {"long value returned whole", "{s}\na=" + v300 + "\n", 0, "s", "a", "d", 400, v300},
      {"middle of a long line is no entry", "{s}\n" + long_line("b=", 255) + "a=evil\n", 0, "s",
       "a", "d", 64, "d"},
      {"middle of a long line is no header",
       "{s}\n" + long_line("c=", 255) + "{t}\na=1\n", 0, "s", "a", "d", 64, "1"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    spill(file, c.content);
    // Guard bytes after the buffer show any write past out_size.
    std::string buf(static_cast<size_t>(c.out_size) + 8, '#');
    // The result is 0 also where the default is delivered: a key or section that is not found is
    // no failure, as long as the file could be read.
    int rc = get_profile_string(h.get(), c.style, c.section, c.key, c.def, buf.data(), c.out_size);
    EXPECT_EQ(rc, 0);
    // c_str() stops at the first NUL. Without a terminator the '#' fill would show up in the text
    // and the comparison would fail.
    EXPECT_EQ(std::string(buf.c_str()), c.expected);
    EXPECT_EQ(buf.substr(static_cast<size_t>(c.out_size)), std::string(8, '#'));
  }
}

TEST_F(RegistryTest, ReadOfAMissingOrUnreadableFileKeepsTheDefault) {
  // On Linux a directory can be opened for reading and only the read itself fails. The test still
  // expects the message of a failed open, so that late failure must be reported in the same way.
  fs::create_directory(dir / "sub");
  struct {
    fs::path path;
    const char *reason;
  } cases[] = {
      {dir / "absent.ini", "No such file or directory"},
      {dir / "no" / "such" / "dir.ini", "No such file or directory"},
      {dir / "sub", "Is a directory"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    set_config(h.get(), c.path.c_str());
    char out[16];
    // Failure shows in the result alone: the default has still been copied, so a caller that
    // ignores the result gets a usable text.
    EXPECT_NE(get_profile_string(h.get(), 0, "s", "a", "dflt", out, sizeof out), 0);
    EXPECT_STREQ(out, "dflt");
    EXPECT_EQ(std::string(registry_error(h.get())),
              "Failed to open " + c.path.string() + " for input, " + c.reason);
  }
  // A successful read resets the text of the last failure.
  spill(file, "{s}\na=1\n");
  set_config(h.get(), file.c_str());
  char out[16];
  EXPECT_EQ(get_profile_string(h.get(), 0, "s", "a", "d", out, sizeof out), 0);
  EXPECT_STREQ(registry_error(h.get()), "Unknown error");
}

// Records what the handle hands to its lookup function.
struct lookup_call {
  // Shared by the tests of this file, so a test assigns {} to it before the call it wants to look
  // at; otherwise calls and arguments of an earlier step would still be there.
  int calls = 0;
  std::string section, key, def, file;
  int out_size = 0;
} last_lookup;

// Stands in for an external settings lookup. It returns 42, a value that the file reader does not
// give in these tests, so a 42 from get_profile_string shows that the lookup's own result was
// passed on. Null section, key or default are noted as "(null)" to tell them from empty ones; file
// must not be null.
int fake_lookup(const char *section, const char *key, const char *def, char *out, int out_size,
                const char *file) {
  ++last_lookup.calls;
  last_lookup.section = section ? section : "(null)";
  last_lookup.key = key ? key : "(null)";
  last_lookup.def = def ? def : "(null)";
  last_lookup.file = file;
  last_lookup.out_size = out_size;
  std::snprintf(out, static_cast<size_t>(out_size), "from-lookup");
  return 42;
}

TEST_F(RegistryTest, SquareStyleDelegatesToTheLookupFunction) {
  // The key "a" has a different value under each bracket style, and "k" differs between {default}
  // and [dsn], so the text that comes back tells which section, or the lookup function, has
  // answered.
  spill(file, "{s}\na=brace\n(s)\na=paren\n[s]\na=square\n{default}\nk=dflt\n[dsn]\nk=file\n");
  char out[32];
  EXPECT_EQ(set_ini_function(h.get(), fake_lookup), fake_lookup);

  last_lookup = {};
  EXPECT_EQ(get_profile_string(h.get(), 2, "s", "a", "d", out, sizeof out), 42);
  EXPECT_STREQ(out, "from-lookup");
  EXPECT_EQ(last_lookup.calls, 1);
  EXPECT_EQ(last_lookup.section, "s");
  EXPECT_EQ(last_lookup.key, "a");
  EXPECT_EQ(last_lookup.def, "d");
  EXPECT_EQ(last_lookup.out_size, 32);
  // The lookup function gets this fixed name and not the path set with set_config.
  EXPECT_EQ(last_lookup.file, "ODBC.INI");

  // Styles 0 and 1 read the file even with a lookup function.
  EXPECT_EQ(get_profile_string(h.get(), 0, "s", "a", "d", out, sizeof out), 0);
  EXPECT_STREQ(out, "brace");
  EXPECT_EQ(get_profile_string(h.get(), 1, "s", "a", "d", out, sizeof out), 0);
  EXPECT_STREQ(out, "paren");

  // get_default: no section set reads {default} from the file; with a
  // section it reads square style, so through the lookup function.
  EXPECT_EQ(get_default(h.get(), "k", out, sizeof out), out);
  EXPECT_STREQ(out, "dflt");
  // From here on get_default uses "dsn" as its section and changes from style 0 to style 2, which
  // is what brings the lookup function into play.
  set_dsn(h.get(), "dsn");
  last_lookup = {};
  get_default(h.get(), "k", out, sizeof out);
  EXPECT_STREQ(out, "from-lookup");
  EXPECT_EQ(last_lookup.section, "dsn");
  // get_default has no default argument of its own and hands on an empty one, so a missing key
  // ends as empty text.
  EXPECT_EQ(last_lookup.def, "");

  // A lookup function is never handed a buffer it cannot write.
  last_lookup = {};
  // With a lookup function set, a null buffer or a size of 0 gives -1. The file reader returns 0
  // for the same arguments, see BadInputIsRefusedWithoutHarm.
  EXPECT_EQ(get_profile_string(h.get(), 2, "s", "a", "d", nullptr, 32), -1);
  EXPECT_EQ(get_profile_string(h.get(), 2, "s", "a", "d", out, 0), -1);
  EXPECT_EQ(last_lookup.calls, 0);

  // Removed again, square style reads the file.
  EXPECT_EQ(set_ini_function(h.get(), nullptr), nullptr);
  EXPECT_EQ(get_profile_string(h.get(), 2, "s", "a", "d", out, sizeof out), 0);
  EXPECT_STREQ(out, "square");
  // The section is still "dsn", so without the lookup function the value comes from [dsn] in the
  // file and not from {default}.
  EXPECT_STREQ(get_default(h.get(), "k", out, sizeof out), "file");
}

// ---- rewriting

struct write_case {
  const char *what;
  std::string before;
  int style;
  const char *section, *key, *value;
  // The whole file expected after the write, compared byte for byte.
  std::string after;
};

// What stands after a replaced value is copied untouched, while entries of the section passed on
// the way are written anew as "key = value". Setting a in "a=1, b=2" therefore leaves "b=2", but
// appending c turns both into "a = 1" and "b = 2". A value added before another header is followed
// by an empty line. Nothing is added to a section that is absent or has no lines besides comments.
TEST_F(RegistryTest, WriteReplacesInPlaceOrAddsAtTheEndOfTheSection) {
  // An entry of 300 characters, longer than the line buffer. Unlike short entries it is not
  // respaced: "b=" must not become "b = ".
  const std::string lng = long_line("b=", 300);
  const std::string header_like = long_line("c=", 255) + "{t}";
  const write_case cases[] = {
      {"replace in place, rest unchanged", "{s}\na=1\nb=2\n", 0, "s", "a", "9",
       "{s}\na = 9\nb=2\n"},
      {"append at the end of the file", "{s}\na=1\nb=2\n", 0, "s", "c", "9",
       "{s}\na = 1\nb = 2\nc = 9\n"},
      {"add before the next header", "{s}\na=1\n{t}\nx=1\n", 0, "s", "c", "9",
       "{s}\na = 1\nc = 9\n\n{t}\nx=1\n"},
      {"add before another bracket style", "{s}\na=1\n[t]\nx=1\n", 0, "s", "c", "9",
       "{s}\na = 1\nc = 9\n\n[t]\nx=1\n"},
      {"absent section: unchanged", "{t}\na=1\n[s]\na=1\n", 0, "s", "a", "9",
       "{t}\na=1\n[s]\na=1\n"},
      {"section without lines: unchanged", "{s}\n{t}\na=1\n", 0, "s", "a", "9",
       "{s}\n{t}\na=1\n"},
      {"section header last: unchanged", "a=1\n{s}\n", 0, "s", "a", "9", "a=1\n{s}\n"},
      {"section of comments only: unchanged", "{s}\n# note\n", 0, "s", "a", "9", "{s}\n# note\n"},
      {"empty line is a line of the section", "{s}\n\n{t}\n", 0, "s", "a", "9",
       "{s}\n\na = 9\n\n{t}\n"},
      {"other sections copied as they are", "x =  1\n{t} note\nk  =  v\n{s}\na=1\n", 0, "s", "a",
       "9", "x =  1\n{t}\nk  =  v\n{s}\na = 9\n"},
      {"rest after the value byte for byte", "{s}\na=1\nb  =  2\n{t} x\nc=3", 0, "s", "a", "9",
       "{s}\na = 9\nb  =  2\n{t} x\nc=3"},
      {"key matched without case, spelling kept", "{S}\nA=1\n", 0, "s", "a", "9", "{S}\nA = 9\n"},
      {"empty old value replaced", "{s}\na=\n", 0, "s", "a", "9", "{s}\na = 9\n"},
      {"leading blanks keep a key apart", "{s}\n  a=1\n", 0, "s", "a", "9",
       "{s}\n  a = 1\na = 9\n"},
      {"no newline at the end", "{s}\na=1", 0, "s", "c", "9", "{s}\na = 1\nc = 9\n"},
      {"square style", "[s]\na=1\n{s}\na=1\n", 2, "s", "a", "9", "[s]\na = 9\n{s}\na=1\n"},
      {"parenthesis style", "(s)\na=1\n", 1, "s", "a", "9", "(s)\na = 9\n"},
      // Long lines come back exactly as they were, wherever they are.
      {"long line in the section", "{s}\n" + lng + "\na=1\n", 0, "s", "a", "9",
       "{s}\n" + lng + "\na = 9\n"},
      {"long line in another section", "{t}\n" + lng + "\n{s}\na=1\n", 0, "s", "a", "9",
       "{t}\n" + lng + "\n{s}\na = 9\n"},
      {"long line last, value appended", "{s}\n" + lng, 0, "s", "c", "9",
       "{s}\n" + lng + "\nc = 9\n"},
      {"long line with a header inside", "{s}\n" + header_like + "\na=1\n", 0, "s", "a", "9",
       "{s}\n" + header_like + "\na = 9\n"},
      {"long value written whole", "{s}\na=1\n", 0, "s", "a", lng.c_str(),
       "{s}\na = " + lng + "\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // Drops the backup of the previous case, so the one checked below must have been made by this
    // case's write.
    fs::remove(fs::path(file.string() + "~"));
    spill(file, c.before);
    // 0 is also the result where the section is absent and the content stays the same; the caller
    // cannot tell from it that a value was stored.
    EXPECT_EQ(set_profile_string(h.get(), c.style, c.section, c.key, c.value), 0)
        << registry_error(h.get());
    EXPECT_EQ(slurp(file), c.after);
    EXPECT_EQ(slurp(file.string() + "~"), c.before);  // the backup holds what was there
    // Exactly two names: the backup exists even after a write that changed nothing, and no
    // temporary file is left behind.
    EXPECT_EQ(names(), (std::vector<std::string>{"s.ini", "s.ini~"}));
  }
}

TEST_F(RegistryTest, WrittenValueReadsBackAndKeepsFileMode) {
  spill(file, "{s}\na=1\n");
  // Mode 0640 differs from the 0644 that a new file gets under the common umask of 022, so a
  // rewrite that did not carry the mode over would be noticed.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_EQ(set_profile_string(h.get(), 0, "s", "b", "two words"), 0);
  ASSERT_EQ(set_profile_string(h.get(), 0, "s", "a", "x"), 0);
  char out[32];
  EXPECT_EQ(get_profile_string(h.get(), 0, "s", "b", "d", out, sizeof out), 0);
  EXPECT_STREQ(out, "two words");
  EXPECT_EQ(get_profile_string(h.get(), 0, "s", "a", "d", out, sizeof out), 0);
  EXPECT_STREQ(out, "x");
  // The backup is one write behind: it holds the result of the first call, in which b was appended
  // and a only respaced, and not the text the test started with.
  EXPECT_EQ(slurp(file.string() + "~"), "{s}\na = 1\nb = two words\n");
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(RegistryTest, FailedWriteKeepsTheFile) {
  const std::string original = "{s}\na=1\n";
  // A file and its backup that no failure may change or remove.
  auto setup = [&] {
    spill(file, original);
    spill(file.string() + "~", "old backup\n");
  };

  // The backup's name is taken by a directory: no backup, so no rewrite.
  setup();
  fs::remove(file.string() + "~");
  fs::create_directory(file.string() + "~");
  // The directory must not be empty, so that neither a rename nor a plain remove can clear it out
  // of the way.
  spill(fs::path(file.string() + "~") / "inside", "x");
  EXPECT_EQ(set_profile_string(h.get(), 0, "s", "a", "9"), -1);
  // A failed backup gives -1 but sets no message, so the text is the one that stands for no
  // recorded error.
  EXPECT_STREQ(registry_error(h.get()), "Unknown error");
  EXPECT_EQ(slurp(file), original);
  EXPECT_EQ(names(), (std::vector<std::string>{"s.ini", "s.ini~"}));
  fs::remove_all(file.string() + "~");

  // The disk fills up while the new content is written (file size limit).
  setup();
  std::string big = "{s}\n";
  // The entries take 11 to 14 bytes each, together about 54 KB. That is far above the limit of
  // 8192 set below, so the write must break off in the middle.
  for (int i = 0; i < 4000; ++i) big += "key" + std::to_string(i) + "=value\n";
  spill(file, big);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  // Only the soft limit is lowered. A process may raise it again up to the hard limit without
  // special rights, which the restore below depends on.
  small.rlim_cur = 8192;
  // Going over the limit raises SIGXFSZ, which by default ends the process. Ignored, the write
  // fails with EFBIG instead, and that is the "File too large" in the expected message.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  int rc = set_profile_string(h.get(), 0, "s", "new", "9");
  // Limit and signal handler belong to the whole process, so both are put back before the first
  // check; results and later files are then written without the limit.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(std::string(registry_error(h.get())),
            "Failed to write " + file.string() + ", File too large");
  EXPECT_EQ(slurp(file), big);
  // The old backup survives as well: it may be replaced only after the new content has been
  // written in full.
  EXPECT_EQ(slurp(file.string() + "~"), "old backup\n");
  EXPECT_EQ(names(), (std::vector<std::string>{"s.ini", "s.ini~"}));

  // Files that cannot be read: nothing is created.
  fs::create_directory(dir / "sub");
  struct {
    fs::path path;
    std::string error;
  } unreadable[] = {
      {dir / "absent.ini", "No such file or directory"},
      {dir / "no" / "dir.ini", "No such file or directory"},
      {dir / "sub", "Is a directory"},
  };
  for (const auto &c : unreadable) {
    SCOPED_TRACE(c.path);
    set_config(h.get(), c.path.c_str());
    EXPECT_EQ(set_profile_string(h.get(), 0, "s", "a", "9"), -1);
    EXPECT_EQ(std::string(registry_error(h.get())),
              "Failed to open " + c.path.string() + " for input, " + c.error);
    // No backup may appear for a file that was never read.
    EXPECT_FALSE(fs::exists(c.path.string() + "~"));
  }

  // A bare name of 255 characters: the new content is complete, but the
  // backup's name is too long, so the file stays as it was.
  const fs::path cwd = fs::current_path();
  // The name is used without a directory because the handle keeps at most REGISTRY_NAME_SIZE - 1
  // characters; with a path in front it would be cut. Common file systems allow 255 bytes for a
  // name, so the added "~" makes 256 and fails.
  fs::current_path(dir);
  const std::string longest(REGISTRY_NAME_SIZE - 1, 'f');
  spill(longest, original);
  set_config(h.get(), longest.c_str());
  EXPECT_EQ(set_profile_string(h.get(), 0, "s", "a", "9"), -1);
  EXPECT_EQ(slurp(longest), original);
  // The working directory belongs to the process, so it is restored before TearDown removes the
  // directory it points to.
  fs::current_path(cwd);
  fs::remove(dir / longest);
  // "sub" was made by this test; the list shows that the attempts on unreadable and overlong names
  // left nothing else.
  EXPECT_EQ(names(), (std::vector<std::string>{"s.ini", "s.ini~", "sub"}));
}

// ---- bad input

TEST_F(RegistryTest, BadInputIsRefusedWithoutHarm) {
  const std::string original = "{s}\na=1\n";
  spill(file, original);
  char out[8];

  // Null handle.
  EXPECT_EQ(get_profile_string(nullptr, 0, "s", "a", "d", out, sizeof out), -1);
  EXPECT_STREQ(out, "d");
  EXPECT_EQ(set_profile_string(nullptr, 0, "s", "a", "9"), -1);
  EXPECT_EQ(registry_error(nullptr), nullptr);
  EXPECT_EQ(get_default(nullptr, "a", out, sizeof out), out);
  EXPECT_STREQ(out, "");
  // Returns the function it was given, also when there is no handle to store it in.
  EXPECT_EQ(set_ini_function(nullptr, fake_lookup), fake_lookup);
  set_config(nullptr, "x");
  set_dsn(nullptr, "x");
  close_registry(nullptr);

  // Null section, key, value; texts with line breaks.
  struct {
    const char *section, *key, *value;
  } writes[] = {
      {nullptr, "a", "9"}, {"s", nullptr, "9"}, {"s", "a", nullptr},
      {"s", "a", "9\n{t}"}, {"s", "a\n", "9"}, {"s\n", "a", "9"},
  };
  // A line break would change the structure of the file: "9\n{t}" as a value would end the entry
  // and open a section t. Such texts are refused before the file is touched, so there is no backup
  // either.
  for (const auto &w : writes) {
    EXPECT_EQ(set_profile_string(h.get(), 0, w.section, w.key, w.value), -1);
    EXPECT_EQ(slurp(file), original);
  }
  EXPECT_FALSE(fs::exists(file.string() + "~"));
  EXPECT_NE(get_profile_string(h.get(), 0, nullptr, "a", "d", out, sizeof out), 0);
  EXPECT_STREQ(out, "d");
  EXPECT_NE(get_profile_string(h.get(), 0, "s", nullptr, "d", out, sizeof out), 0);
  EXPECT_STREQ(out, "d");

  // No buffer, or a size of 0 or below: nothing written.
  EXPECT_EQ(get_profile_string(h.get(), 0, "s", "a", "d", nullptr, 8), 0);
  for (int size : {0, -1, -1000}) {
    // With the buffer filled with '#', even a lone terminator written for size 0 or below would
    // show.
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(get_profile_string(h.get(), 0, "s", "a", "d", out, size), 0);
    EXPECT_EQ(std::string(out, sizeof out), std::string(sizeof out, '#'));
    EXPECT_EQ(get_default(h.get(), "a", out, size), out);
    EXPECT_EQ(std::string(out, sizeof out), std::string(sizeof out, '#'));
  }

  // Absurdly long names: the fixed fields are cut, never overrun.
  const std::string huge(10000, 'n');
  // A name that is too long is no error when reading; it matches nothing, and the default comes
  // back with result 0.
  EXPECT_EQ(get_profile_string(h.get(), 0, huge.c_str(), huge.c_str(), "d", out, sizeof out), 0);
  EXPECT_STREQ(out, "d");
  set_dsn(h.get(), huge.c_str());
  EXPECT_EQ(std::string(h->section), huge.substr(0, REGISTRY_NAME_SIZE - 1));
  const std::string long_path = "/" + std::string(9999, 'p');
  set_config(h.get(), long_path.c_str());
  EXPECT_EQ(std::string(h->file_name), long_path.substr(0, REGISTRY_NAME_SIZE - 1));
  // The cut path names no existing file, so the open fails, and the message that quotes the path
  // must still fit its field, as the next check shows.
  EXPECT_NE(get_profile_string(h.get(), 0, "s", "a", "d", out, sizeof out), 0);
  EXPECT_LT(std::strlen(registry_error(h.get())), size_t{REGISTRY_ERROR_SIZE});
  EXPECT_EQ(set_profile_string(h.get(), 0, "s", "a", "9"), -1);
  set_config(h.get(), nullptr);  // keeps the name
  EXPECT_EQ(std::string(h->file_name), long_path.substr(0, REGISTRY_NAME_SIZE - 1));
}

// ---- tdslv.ini and the environment

TEST_F(RegistryTest, StringFromRegistryReadsSettingsOfTheCurrentDirectory) {
  const fs::path cwd = fs::current_path();
  fs::current_path(dir);
  char out[8];
  EXPECT_EQ(get_string_from_registry(out, sizeof out, "k"), 0);  // no file: empty
  EXPECT_STREQ(out, "");
  // Both sections are called Settings. Only the one in braces counts, which is why "sq" comes back
  // empty below.
  spill(dir / "tdslv.ini", "[Settings]\nsq=1\n{Settings}\nk=value\n");
  struct {
    const char *key;
    unsigned size;
    int rc;
    // Null means that the call must fail and leave the buffer as it was.
    const char *expected;
  } cases[] = {
      {"k", 6, 0, "value"},  // exactly fits with its terminator
      {"K", 8, 0, "value"},
      {"k", 5, -1, nullptr},
      {"k", 0, -1, nullptr},
      {"sq", 8, 0, ""},  // square-bracket section is not "Settings" of style 0
      {"missing", 8, 0, ""},
      {nullptr, 8, -1, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.key ? c.key : "(null)");
    std::memset(out, '#', sizeof out);
    // A value that does not fit is refused, not cut: "value" needs 6 bytes, so size 5 gives -1 and
    // writes nothing. get_profile_string would have returned a shortened text.
    EXPECT_EQ(get_string_from_registry(out, c.size, c.key), c.rc);
    if (c.expected)
      EXPECT_STREQ(out, c.expected);
    else
      EXPECT_EQ(std::string(out, sizeof out), std::string(sizeof out, '#'));
  }
  EXPECT_EQ(get_string_from_registry(nullptr, 8, "k"), -1);
  fs::current_path(cwd);
}

// Sets or unsets a variable for one scope.
class scoped_env {
 public:
  // Copies the old value, because the text getenv points to may be changed or freed by setenv. The
  // name is kept as a pointer and must outlive the object; the callers pass literals.
  scoped_env(const char *name, const char *value) : name_(name) {
    if (const char *old = std::getenv(name)) old_ = old, had_ = true;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~scoped_env() { had_ ? setenv(name_, old_.c_str(), 1) : unsetenv(name_); }

 private:
  const char *name_;
  std::string old_;
  // Tells a variable that was unset from one that was empty, so the destructor can unset the first
  // and restore the second.
  bool had_ = false;
};

TEST(RegistryEnvironment, GettersCopyWithinTheDocumentedSize) {
  // The getters take no size, so a caller must offer REGISTRY_ENV_VALUE_SIZE bytes. The 16 bytes
  // behind them are guards.
  std::vector<char> out(REGISTRY_ENV_VALUE_SIZE + 16, '#');
  const auto guard_intact = [&] {
    return std::all_of(out.begin() + REGISTRY_ENV_VALUE_SIZE, out.end(),
                       [](char c) { return c == '#'; });
  };
  {
    scoped_env cp("CLASSPATH", nullptr);
    EXPECT_EQ(get_slv_classpath(out.data()), 0);
    EXPECT_STREQ(out.data(), ".");
  }
  {
    scoped_env cp("CLASSPATH", "/a.jar:/b.jar");
    EXPECT_EQ(get_slv_classpath(out.data()), 0);
    EXPECT_STREQ(out.data(), "/a.jar:/b.jar");
  }
  const std::string huge(3 * REGISTRY_ENV_VALUE_SIZE, 'j');
  {
    scoped_env cp("CLASSPATH", huge.c_str());
    EXPECT_EQ(get_slv_classpath(out.data()), 0);
    // An overlong value is cut to leave room for the terminator, and the result is still 0, so the
    // caller is not told about the cut.
    EXPECT_EQ(std::strlen(out.data()), REGISTRY_ENV_VALUE_SIZE - 1);
    EXPECT_TRUE(guard_intact());
  }
  {
    scoped_env dll("JVMDLL", nullptr);
    std::strcpy(out.data(), "untouched");
    // An unset JVMDLL is -2, apart from the -1 for a null buffer. An unset CLASSPATH is no failure
    // but gives ".".
    EXPECT_EQ(get_slv_jvmdll(out.data()), -2);
    EXPECT_STREQ(out.data(), "untouched");
  }
  {
    scoped_env dll("JVMDLL", "/jvm/lib/server/libjvm.so");
    EXPECT_EQ(get_slv_jvmdll(out.data()), 0);
    EXPECT_STREQ(out.data(), "/jvm/lib/server/libjvm.so");
    EXPECT_EQ(get_slv_jvmdll(nullptr), -1);
  }
  {
    scoped_env dll("JVMDLL", huge.c_str());
    EXPECT_EQ(get_slv_jvmdll(out.data()), 0);
    EXPECT_EQ(std::strlen(out.data()), REGISTRY_ENV_VALUE_SIZE - 1);
    EXPECT_TRUE(guard_intact());
  }
  EXPECT_EQ(get_slv_classpath(nullptr), -1);
  std::strcpy(out.data(), "untouched");
  EXPECT_EQ(set_slv_jvmdll("x"), 0);
  // Returns 0 without writing to the buffer, so a caller must not take the 0 as a sign that there
  // is text in it.
  EXPECT_EQ(get_slv_jvmoptions(out.data()), 0);
  EXPECT_EQ(set_slv_jvmoptions("x"), 0);
  EXPECT_STREQ(out.data(), "untouched");
}

}  // namespace
