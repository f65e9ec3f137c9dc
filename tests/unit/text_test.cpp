// Text routines: UTF-8/UTF-16 conversion, NUL-termination and the copy rule.
//
// Inputs that are counted live in heap buffers of exactly their size and
// outputs are surrounded by guard cells, so a read past the count shows up
// under AddressSanitizer and a write past the size shows up as a changed
// guard in every build.
#include "base/text.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using Units = std::vector<SQLWCHAR>;

Units W(std::u16string_view s) { return Units(s.begin(), s.end()); }

// Every unit of a literal, embedded and terminating 0 units included.
template <size_t N>
Units WZ(const char16_t (&s)[N]) {
  return Units(s, s + N);
}

// Owns a malloc'ed result of the routines under test.
struct Freed {
  char *p;
  ~Freed() { std::free(p); }
};

// An output buffer of `size` cells between guard cells, all filled with a
// value the encoder never writes.
template <class T>
struct Guarded {
  static constexpr size_t kGuard = 16;
  static constexpr T kFill = sizeof(T) == 1 ? T(0xFE) : T(0xFFFE);
  std::vector<T> mem;
  size_t size;
  explicit Guarded(size_t n) : mem(n + 2 * kGuard, kFill), size(n) {}
  T *data() { return mem.data() + kGuard; }
  // True when nothing before the buffer, nothing after `used` cells and
  // nothing after the buffer was written.
  bool untouched_outside(size_t used) const {
    for (size_t i = 0; i < mem.size(); ++i)
      if ((i < kGuard || i >= kGuard + used) && mem[i] != kFill) return false;
    return true;
  }
  std::vector<T> first(size_t n) { return std::vector<T>(data(), data() + n); }
};

// The largest boundary <= limit.
size_t fit(const std::vector<size_t> &boundaries, size_t limit) {
  size_t best = 0;
  for (size_t b : boundaries)
    if (b <= limit) best = std::max(best, b);
  return best;
}

std::vector<char> bytes_of(const std::string &s) { return std::vector<char>(s.begin(), s.end()); }

Units decode(const std::vector<char> &in) {
  Units out(in.size() + 1);
  const int n = MultiByteToWideChar(0, 0, in.data(), int(in.size()), out.data(), int(out.size()));
  out.resize(size_t(n));
  return out;
}

std::string encode(const Units &in) {
  std::string out(in.size() * 3, '\0');
  const int n = WideCharToMultiByte(0, 0, in.data(), int(in.size()), out.data(), int(out.size()), nullptr, nullptr);
  out.resize(size_t(n));
  return out;
}

static_assert(std::endian::native == std::endian::little, "the iconv oracle reads UTF-16LE");

// Strict conversion by the C library, used as an independent oracle; nullopt
// when it rejects the input.
std::optional<std::string> libc_convert(const char *to, const char *from, const std::string &in) {
  iconv_t cd = iconv_open(to, from);
  if (cd == iconv_t(-1)) return std::nullopt;
  std::string out(in.size() * 4 + 8, '\0');
  char *ip = const_cast<char *>(in.data());
  char *op = out.data();
  size_t il = in.size(), ol = out.size();
  const size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  if (r == size_t(-1) || il != 0) return std::nullopt;
  out.resize(out.size() - ol);
  return out;
}

Units units_of_utf16le(const std::string &b) {
  Units u(b.size() / 2);
  if (!u.empty()) std::memcpy(u.data(), b.data(), u.size() * 2);
  return u;
}

// ---------------------------------------------------------------------------

struct Valid {
  std::string utf8;
  std::u16string utf16;
};

const Valid kValid[] = {
    {"", u""},
    {"A", u"A"},
    {"\x7F", u"\x7F"},
    {"\xC2\x80", u"\u0080"},
    {"\xC3\xA9", u"\u00E9"},
    {"\xDF\xBF", u"\u07FF"},
    {"\xE0\xA0\x80", u"\u0800"},
    {"\xE2\x82\xAC", u"\u20AC"},
    {"\xEF\xBF\xBF", u"\uFFFF"},
    {"\xF0\x90\x80\x80", u"\U00010000"},
    {"\xF0\x9F\x98\x80", u"\U0001F600"},
    {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
    {"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z", u"a\u00E9\u20AC\U0001F600z"},
};

TEST(TextConversion, ValidCharactersRoundTripThroughEveryForm) {
  for (const Valid &c : kValid) {
    SCOPED_TRACE(c.utf8);
    const Units w = W(c.utf16);
    const int units = int(w.size()), bytes = int(c.utf8.size());

    // narrow -> wide
    const std::vector<char> in = bytes_of(c.utf8);
    EXPECT_EQ(MultiByteToWideChar(0, 0, in.data(), bytes, nullptr, 0), units);
    EXPECT_EQ(MultiByteToWideChar(0, 0, c.utf8.c_str(), SQL_NTS, nullptr, 0), units + 1);  // with the NUL
    EXPECT_EQ(decode(in), w);

    // wide -> narrow
    EXPECT_EQ(WideCharToMultiByte(0, 0, w.data(), units, nullptr, 0, nullptr, nullptr), bytes);
    EXPECT_EQ(encode(w), c.utf8);
    Units wz = w;
    wz.push_back(0);
    EXPECT_EQ(WideCharToMultiByte(0, 0, wz.data(), SQL_NTS, nullptr, 0, nullptr, nullptr), bytes + 1);

    // the argument and result forms used by the wide entry points
    SQLSMALLINT len_s = SQL_NTS;
    SQLINTEGER len_l = SQLINTEGER(units);
    Freed a{to_utf_string_s(wz.data(), &len_s)}, b{to_utf_string_l(wz.data(), &len_l)};
    ASSERT_TRUE(a.p && b.p);
    EXPECT_EQ(std::string(a.p), c.utf8);
    EXPECT_EQ(std::string(b.p), c.utf8);
    EXPECT_EQ(len_s, bytes);
    EXPECT_EQ(len_l, bytes);

    SQLWCHAR out_s[16], out_l[16];
    SQLSMALLINT n_s = -1;
    SQLINTEGER n_l = -1;
    EXPECT_EQ(from_utf_string_s(c.utf8.c_str(), out_s, 16, &n_s, SQL_SUCCESS), SQL_SUCCESS);
    EXPECT_EQ(from_utf_string_l(c.utf8.c_str(), out_l, 16, &n_l, SQL_SUCCESS), SQL_SUCCESS);
    EXPECT_EQ(Units(out_s, out_s + local_wcslen(out_s)), w);
    EXPECT_EQ(Units(out_l, out_l + local_wcslen(out_l)), w);
    if (units > 0) {  // an empty text leaves the length alone
      EXPECT_EQ(n_s, units);
      EXPECT_EQ(n_l, units);
    }
  }
}

TEST(TextConversion, InvalidUtf8DecodesByteByByteWithinTheCount) {
  struct Case {
    std::string bytes;
    std::u16string units;
  };
  const Case cases[] = {
      {"\xA9", u"\u00A9"},                                  // stray continuation byte
      {"a\x80\xBF", u"a\u0080\u00BF"},                      // several stray bytes
      {"\xC3", u"\u00C3"},                                  // 2-byte lead at the end
      {"\xE2\x82", u"\u00E2\u0082"},                        // 3-byte sequence cut by the end
      {"\xF0\x9F\x98", u"\u00F0\u009F\u0098"},              // 4-byte sequence cut by the end
      {"\xC3\x41", u"\u00C3A"},                             // bad continuation
      {"\xE2\x41\xAC", u"\u00E2A\u00AC"},                   // bad continuation in the middle
      {"\xF0\x9F\x41\x80", u"\u00F0\u009FA\u0080"},
      {"\xC0\xAF", u"\u00C0\u00AF"},                        // overlong '/'
      {"\xC1\xBF", u"\u00C1\u00BF"},
      {"\xE0\x80\xAF", u"\u00E0\u0080\u00AF"},              // overlong 3-byte
      {"\xF0\x80\x80\xAF", u"\u00F0\u0080\u0080\u00AF"},    // overlong 4-byte
      {"\xF4\x90\x80\x80", u"\u00F4\u0090\u0080\u0080"},    // above U+10FFFF
      {"\xF8\x88\x80\x80\x80", u"\u00F8\u0088\u0080\u0080\u0080"},
      {"\xFF\xFE", u"\u00FF\u00FE"},
      {"\xED\xA0\x80", u"\xD800"},                          // lone surrogate in its 3-byte form
      {"\xED\xBF\xBF", u"\xDFFF"},
      {std::string("\xC3\0\xA9", 3), std::u16string(u"\u00C3\0\u00A9", 3)},  // NUL is not a continuation
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    const std::vector<char> in = bytes_of(c.bytes);
    EXPECT_EQ(MultiByteToWideChar(0, 0, in.data(), int(in.size()), nullptr, 0), int(c.units.size()));
    EXPECT_EQ(decode(in), W(c.units));
  }

  // The count ends the text even when valid bytes follow in memory.
  const std::string euro = "\xE2\x82\xAC";
  EXPECT_EQ(decode(std::vector<char>(euro.begin(), euro.begin() + 2)), W(u"\u00E2\u0082"));
}

TEST(TextConversion, UnpairedSurrogatesEncodeToThreeBytesAndComeBack) {
  struct Case {
    std::u16string units;
    size_t count;
    std::string bytes;
  };
  const Case cases[] = {
      {u"\xD800", 1, "\xED\xA0\x80"},
      {u"\xDC00", 1, "\xED\xB0\x80"},
      {u"\xD800" u"A", 2, "\xED\xA0\x80" "A"},
      {u"\xDE00\xD83D", 2, "\xED\xB8\x80\xED\xA0\xBD"},               // halves in the wrong order
      {u"\xD83D\xDE00", 1, "\xED\xA0\xBD"},                           // the count splits the pair
      {u"\xD83D\xD83D\xDE00", 3, "\xED\xA0\xBD\xF0\x9F\x98\x80"},     // a lone high, then a pair
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    const Units in(c.units.begin(), c.units.begin() + c.count);
    EXPECT_EQ(WideCharToMultiByte(0, 0, in.data(), int(in.size()), nullptr, 0, nullptr, nullptr),
              int(c.bytes.size()));
    EXPECT_EQ(encode(in), c.bytes);
    EXPECT_EQ(decode(bytes_of(c.bytes)), in);
  }
}

// "a é € 😀 z": 11 bytes with character boundaries at these byte offsets,
// 6 units with boundaries at these unit offsets.
const std::string kMixed = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";
const Units kMixedW = W(u"a\u00E9\u20AC\U0001F600z");
const std::vector<size_t> kMixedByteCuts = {0, 1, 3, 6, 10, 11};
const std::vector<size_t> kMixedUnitCuts = {0, 1, 2, 3, 5, 6};

TEST(TextConversion, ConvertersWriteOnlyWholeCharactersWithinTheOutputSize) {
  for (size_t size = 0; size <= kMixed.size() + 2; ++size) {
    SCOPED_TRACE(size);
    Guarded<char> g(size);
    EXPECT_EQ(WideCharToMultiByte(0, 0, kMixedW.data(), int(kMixedW.size()), g.data(), int(size), nullptr, nullptr),
              int(kMixed.size()));  // always the full need
    const size_t k = fit(kMixedByteCuts, size);
    EXPECT_EQ(std::string(g.data(), k), kMixed.substr(0, k));
    EXPECT_TRUE(g.untouched_outside(k));
  }
  const std::vector<char> in = bytes_of(kMixed);
  for (size_t size = 0; size <= kMixedW.size() + 2; ++size) {
    SCOPED_TRACE(size);
    Guarded<SQLWCHAR> g(size);
    const size_t k = fit(kMixedUnitCuts, size);
    EXPECT_EQ(MultiByteToWideChar(0, 0, in.data(), int(in.size()), g.data(), int(size)), int(k));
    EXPECT_EQ(g.first(k), Units(kMixedW.begin(), kMixedW.begin() + k));
    EXPECT_TRUE(g.untouched_outside(k));
  }
  for (int bad : {-1, SQL_NTS, INT_MIN}) {  // a negative size writes nothing
    Guarded<char> gn(0);
    Guarded<SQLWCHAR> gw(0);
    EXPECT_EQ(WideCharToMultiByte(0, 0, kMixedW.data(), int(kMixedW.size()), gn.data(), bad, nullptr, nullptr),
              int(kMixed.size()));
    EXPECT_EQ(MultiByteToWideChar(0, 0, in.data(), int(in.size()), gw.data(), bad), 0);
    EXPECT_TRUE(gn.untouched_outside(0));
    EXPECT_TRUE(gw.untouched_outside(0));
  }
  // Null input.
  EXPECT_EQ(WideCharToMultiByte(0, 0, nullptr, 5, nullptr, 0, nullptr, nullptr), 0);
  EXPECT_EQ(MultiByteToWideChar(0, 0, nullptr, 5, nullptr, 0), 0);
}

template <class L, class F>
void sweep_from_utf_string(F from) {
  for (L buflen = 0; buflen <= L(kMixedW.size() + 2); ++buflen) {
    SCOPED_TRACE(buflen);
    Guarded<SQLWCHAR> g{size_t(buflen)};
    L outlen = -99;
    const SQLRETURN rc = from(kMixed.c_str(), g.data(), buflen, &outlen, SQL_SUCCESS);
    EXPECT_EQ(outlen, L(kMixedW.size()));  // the full length, cut or not
    if (buflen == 0) {
      EXPECT_EQ(rc, SQL_SUCCESS_WITH_INFO);
      EXPECT_TRUE(g.untouched_outside(0));
      continue;
    }
    const size_t k = fit(kMixedUnitCuts, size_t(buflen) - 1);
    EXPECT_EQ(g.first(k), Units(kMixedW.begin(), kMixedW.begin() + k));
    EXPECT_EQ(g.data()[k], 0);
    EXPECT_TRUE(g.untouched_outside(k + 1));
    EXPECT_EQ(rc, k < kMixedW.size() ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS);
  }
  for (L bad : {L(-1), L(SQL_NTS)}) {
    Guarded<SQLWCHAR> g(0);
    L outlen = -99;
    EXPECT_EQ(from(kMixed.c_str(), g.data(), bad, &outlen, SQL_SUCCESS), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(outlen, L(kMixedW.size()));
    EXPECT_TRUE(g.untouched_outside(0));
  }
  L outlen = -99;
  // No buffer: only the length, and no truncation.
  EXPECT_EQ(from(kMixed.c_str(), nullptr, 0, &outlen, SQL_SUCCESS), SQL_SUCCESS);
  EXPECT_EQ(outlen, L(kMixedW.size()));
  // A return code other than SQL_SUCCESS passes through.
  SQLWCHAR big[16];
  EXPECT_EQ(from(kMixed.c_str(), big, 16, nullptr, SQL_SUCCESS_WITH_INFO), SQL_SUCCESS_WITH_INFO);
  // Empty and null texts: an empty wide text, the code unchanged, length 0;
  // with no room even for the terminator, a cut as for any other text.
  for (const char *empty : {"", static_cast<const char *>(nullptr)}) {
    Guarded<SQLWCHAR> g(4);
    outlen = -99;
    EXPECT_EQ(from(empty, g.data(), 4, &outlen, SQL_SUCCESS), SQL_SUCCESS);
    EXPECT_EQ(g.data()[0], 0);
    EXPECT_TRUE(g.untouched_outside(1));
    EXPECT_EQ(outlen, 0);
    Guarded<SQLWCHAR> none(0);
    outlen = -99;
    EXPECT_EQ(from(empty, none.data(), 0, &outlen, SQL_SUCCESS), SQL_SUCCESS_WITH_INFO);
    EXPECT_TRUE(none.untouched_outside(0));
    EXPECT_EQ(outlen, 0);
    outlen = -99;
    EXPECT_EQ(from(empty, nullptr, 0, &outlen, SQL_SUCCESS), SQL_SUCCESS);
    EXPECT_EQ(outlen, 0);
  }
}

TEST(TextConversion, FromUtfStringCutsAtCharactersAndReportsTheFullLength) {
  sweep_from_utf_string<SQLSMALLINT>(from_utf_string_s);
  sweep_from_utf_string<SQLINTEGER>(from_utf_string_l);
}

TEST(TextConversion, ToUtfStringArgumentForms) {
  struct Case {
    bool null_text;
    std::u16string text;  // with its 0 unit added below
    SQLINTEGER len;
    bool null_result;
    std::string bytes;
    SQLINTEGER len_after;
  };
  const Case cases[] = {
      {true, u"", 0, false, "", 0},           // null with length 0: empty text
      {true, u"", SQL_NTS, true, "", SQL_NTS},  // null with SQL_NTS: null
      {true, u"", 4, true, "", 4},
      {false, u"ab", -5, true, "", -5},       // invalid length
      {false, u"ab", 0, false, "", 0},
      {false, std::u16string(u"a\0b", 3), 3, false, std::string("a\0b", 3), 3},  // counted: 0 units kept
      {false, std::u16string(u"a\0b", 3), SQL_NTS, false, "a", 1},
      {false, u"\U0001F600\U0001F600", SQL_NTS, false, "\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 8},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes) + " len " + std::to_string(c.len));
    Units w = W(c.text);
    w.push_back(0);
    const SQLWCHAR *arg = c.null_text ? nullptr : w.data();
    SQLSMALLINT len_s = SQLSMALLINT(c.len);
    SQLINTEGER len_l = c.len;
    Freed a{to_utf_string_s(arg, &len_s)}, b{to_utf_string_l(arg, &len_l)};
    EXPECT_EQ(a.p == nullptr, c.null_result);
    EXPECT_EQ(b.p == nullptr, c.null_result);
    EXPECT_EQ(len_s, c.len_after);
    EXPECT_EQ(len_l, c.len_after);
    if (a.p) {
      EXPECT_EQ(std::string(a.p, size_t(len_s)), c.bytes);
    }
    if (b.p) {
      EXPECT_EQ(std::string(b.p, size_t(len_l)), c.bytes);
    }
  }

  // No length pointer means SQL_NTS.
  const Units ab = WZ(u"ab");
  Freed n{to_utf_string_s(ab.data(), nullptr)};
  ASSERT_TRUE(n.p);
  EXPECT_STREQ(n.p, "ab");

  // 4 bytes per supplementary character are allocated; a byte count that does
  // not fit the 16-bit length comes back as SQL_NTS with the text intact.
  Units big;
  for (int i = 0; i < 20000; ++i) big.insert(big.end(), {0xD83D, 0xDE00});
  big.push_back(0);
  SQLSMALLINT len_s = SQL_NTS;
  SQLINTEGER len_l = SQL_NTS;
  Freed s{to_utf_string_s(big.data(), &len_s)}, l{to_utf_string_l(big.data(), &len_l)};
  ASSERT_TRUE(s.p && l.p);
  EXPECT_EQ(len_s, SQL_NTS);
  EXPECT_EQ(std::strlen(s.p), 80000u);
  EXPECT_EQ(len_l, 80000);
  EXPECT_EQ(std::memcmp(l.p + 79996, "\xF0\x9F\x98\x80", 5), 0);
}

// ---------------------------------------------------------------------------

// The copy rule for application buffers and copy_fixed for the driver's own
// fixed fields cut the same way.
TEST(TextCopy, CopyStrBufferAndCopyFixedCutAtCharacterBoundaries) {
  struct Case {
    std::string text;
    std::vector<size_t> cuts;  // character boundaries in bytes
  };
  const Case cases[] = {
      {kMixed, kMixedByteCuts},
      {"plain", {0, 1, 2, 3, 4, 5}},
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", {0, 4, 8}},
      {"ab\x80\x80\x80\x80\x80" "cd", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},  // stray bytes stand alone
      {"x\xE2\x82", {0, 1, 2, 3}},                                       // cut-off sequence
      {"", {0}},
  };
  for (const Case &c : cases) {
    const size_t n = c.text.size();
    for (size_t b = 0; b <= n + 2; ++b) {
      SCOPED_TRACE(::testing::PrintToString(c.text) + " buflen " + std::to_string(b));
      Guarded<char> gs(b), gi(b), gf(b);
      SQLSMALLINT len_s = -99;
      SQLINTEGER len_i = -99;
      const int rs = copy_str_buffer(gs.data(), SQLSMALLINT(b), &len_s, c.text.c_str());
      const int ri = copy_str_buffer_int(gi.data(), SQLINTEGER(b), &len_i, c.text.c_str());
      size_t written = 99;
      const bool rf = copy_fixed(gf.data(), b, c.text, &written);
      EXPECT_EQ(len_s, SQLSMALLINT(n));
      EXPECT_EQ(len_i, SQLINTEGER(n));
      const int truncated = n < b ? 0 : 1;
      EXPECT_EQ(rs, truncated);
      EXPECT_EQ(ri, truncated);
      // copy_fixed tells whether anything was left out: an empty text into
      // no room loses nothing.
      const size_t kept = b == 0 ? 0 : truncated ? fit(c.cuts, b - 1) : n;
      EXPECT_EQ(rf, kept < n);
      EXPECT_EQ(written, kept);
      for (Guarded<char> *g : {&gs, &gi, &gf}) {
        if (b == 0) {  // length 0 with a buffer: nothing written
          EXPECT_TRUE(g->untouched_outside(0));
          continue;
        }
        const size_t k = truncated ? fit(c.cuts, b - 1) : n;
        EXPECT_EQ(std::string(g->data(), k + 1), c.text.substr(0, k) + '\0');
        EXPECT_TRUE(g->untouched_outside(k + 1));
      }
    }
  }
}

TEST(TextCopy, CopyStrBufferOddArguments) {
  // Negative lengths never become large copies.
  for (SQLINTEGER bad : {-1, SQL_NTS, SHRT_MIN, INT_MIN}) {
    Guarded<char> gs(0), gi(0);
    SQLSMALLINT len_s = 0;
    SQLINTEGER len_i = 0;
    EXPECT_EQ(copy_str_buffer(gs.data(), SQLSMALLINT(std::max<SQLINTEGER>(bad, SHRT_MIN)), &len_s, "abc"), 1);
    EXPECT_EQ(copy_str_buffer_int(gi.data(), bad, &len_i, "abc"), 1);
    EXPECT_EQ(len_s, 3);
    EXPECT_EQ(len_i, 3);
    EXPECT_TRUE(gs.untouched_outside(0));
    EXPECT_TRUE(gi.untouched_outside(0));
  }
  // No buffer: the length only, no truncation.
  SQLSMALLINT len = 0;
  EXPECT_EQ(copy_str_buffer(nullptr, 0, &len, "abc"), 0);
  EXPECT_EQ(len, 3);
  // A null text is the empty text.
  char one[1] = {'x'};
  EXPECT_EQ(copy_str_buffer(one, 1, &len, nullptr), 0);
  EXPECT_EQ(one[0], '\0');
  EXPECT_EQ(len, 0);
  // No length pointer.
  char four[4];
  EXPECT_EQ(copy_str_buffer_int(four, 4, nullptr, "abc"), 0);
  EXPECT_STREQ(four, "abc");
  // A text longer than the 16-bit length can hold reports the largest value.
  const std::string longer(40000, 'x');
  char ten[10];
  SQLINTEGER len_i = 0;
  EXPECT_EQ(copy_str_buffer(ten, 10, &len, longer.c_str()), 1);
  EXPECT_EQ(len, SHRT_MAX);
  EXPECT_EQ(std::strlen(ten), 9u);
  EXPECT_EQ(copy_str_buffer_int(ten, 10, &len_i, longer.c_str()), 1);
  EXPECT_EQ(len_i, 40000);
  // copy_fixed without a buffer writes nothing and reports what was lost.
  size_t written = 99;
  EXPECT_TRUE(copy_fixed(nullptr, 10, "abc", &written));
  EXPECT_EQ(written, 0u);
  EXPECT_FALSE(copy_fixed(nullptr, 10, "", nullptr));
}

TEST(TextCopy, NulTerminatedCopies) {
  enum Expect { kSame, kNull, kCopy };
  struct Case {
    char *(*fn)(const char *, SQLINTEGER);
    const char *text;  // null for a null argument
    size_t size;       // bytes given for a counted text (in an exact-size buffer)
    SQLINTEGER len;
    Expect expect;
    const char *copy;
  };
  const Case cases[] = {
      {xtoSQLNTS, "abc", 0, SQL_NTS, kSame, nullptr},
      {xtoSQLNTS, "abcdef", 3, 3, kCopy, "abc"},
      {xtoSQLNTS, "a\\b", 3, 3, kCopy, "a\\b"},
      {xtoSQLNTS, "", 0, 0, kCopy, ""},
      {xtoSQLNTS, nullptr, 0, SQL_NTS, kNull, nullptr},
      {xtoSQLNTS, "abc", 0, -1, kNull, nullptr},
      {xtoSQLNTS, "abc", 0, INT_MIN, kNull, nullptr},
      {xtoSQLNTS_us, "plain", 0, SQL_NTS, kSame, nullptr},
      {xtoSQLNTS_us, "MY\\_TABLE", 0, SQL_NTS, kCopy, "MY_TABLE"},
      {xtoSQLNTS_us, "\\\\a\\", 0, SQL_NTS, kCopy, "a"},
      {xtoSQLNTS_us, "a\\bcdef", 3, 3, kCopy, "ab"},
      {xtoSQLNTS_us, "abc", 2, 2, kCopy, "ab"},  // counted: always a copy
      {xtoSQLNTS_us, "", 0, 0, kCopy, ""},
      {xtoSQLNTS_us, nullptr, 0, SQL_NTS, kNull, nullptr},
      {xtoSQLNTS_us, "a\\b", 0, -1, kNull, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.fn == xtoSQLNTS ? "xtoSQLNTS " : "xtoSQLNTS_us ") + (c.text ? c.text : "(null)") +
                 " len " + std::to_string(c.len));
    // A counted text is given without a NUL behind it.
    std::unique_ptr<char[]> counted(new char[c.size]);
    const char *arg = c.text;
    if (c.text && c.len >= 0) {
      std::memcpy(counted.get(), c.text, c.size);
      arg = counted.get();
    }
    char *r = c.fn(arg, c.len);
    switch (c.expect) {
      case kSame:
        EXPECT_EQ(r, arg);
        break;
      case kNull:
        EXPECT_EQ(r, nullptr);
        break;
      case kCopy:
        ASSERT_NE(r, nullptr);
        EXPECT_NE(r, arg);
        EXPECT_STREQ(r, c.copy);
        std::free(r);
        break;
    }
  }
}

TEST(TextCopy, WideLengthAndAppend) {
  EXPECT_EQ(local_wcslen(nullptr), 0u);
  EXPECT_EQ(local_wcslen(WZ(u"").data()), 0u);
  EXPECT_EQ(local_wcslen(WZ(u"a\U0001F600b\0c").data()), 4u);  // units, not characters

  char buf[16] = "ab";
  char *end = fast_strcat(buf, "cd", nullptr);  // finds the NUL
  ASSERT_EQ(end, buf + 4);
  end = fast_strcat(buf, "", end);
  end = fast_strcat(buf, "\xC3\xA9", end);
  EXPECT_EQ(end, buf + 6);
  EXPECT_STREQ(buf, "abcd\xC3\xA9");
  EXPECT_EQ(fast_strcat(nullptr, "x", nullptr), nullptr);
  EXPECT_EQ(fast_strcat(buf, nullptr, end), nullptr);
  EXPECT_STREQ(buf, "abcd\xC3\xA9");
}

// ---------------------------------------------------------------------------

// Random input under the guard check. Valid text is compared with the C
// library's strict converter; any input must convert within its bounds, give
// the same count with and without a buffer, cut on a character, and reach a
// form that survives UTF-16 -> UTF-8 -> UTF-16 unchanged.
TEST(TextFuzz, RandomInputStaysInBoundsAndAgreesWithTheCLibrary) {
  std::mt19937 rng(20240611);
  auto pick = [&](unsigned lo, unsigned hi) { return std::uniform_int_distribution<unsigned>(lo, hi)(rng); };

  auto random_code_point = [&]() -> char32_t {
    switch (pick(0, 3)) {
      case 0: return pick(1, 0x7F);
      case 1: return pick(0x80, 0x7FF);
      case 2: { char32_t c; do c = pick(0x800, 0xFFFF); while (c >= 0xD800 && c <= 0xDFFF); return c; }
      default: return pick(0x10000, 0x10FFFF);
    }
  };
  auto utf32 = [](char32_t c) { return std::string(reinterpret_cast<const char *>(&c), 4); };

  int libc_agreed = 0;
  for (int iter = 0; iter < 3000; ++iter) {
    // Bytes: valid characters mixed with junk of every kind.
    std::string text;
    const unsigned pieces = pick(0, 12);
    for (unsigned i = 0; i < pieces; ++i) {
      switch (pick(0, 4)) {
        case 0: text += char(pick(0x00, 0x7F)); break;
        case 1: text += char(pick(0x80, 0xBF)); break;
        case 2: text += char(pick(0xC0, 0xFF)); break;
        default: text += *libc_convert("UTF-8", "UTF-32LE", utf32(random_code_point())); break;
      }
    }
    SCOPED_TRACE(::testing::PrintToString(text));
    const std::vector<char> in = bytes_of(text);
    const int n = int(in.size());

    const int need = MultiByteToWideChar(0, 0, in.data(), n, nullptr, 0);
    ASSERT_GE(need, 0);
    ASSERT_LE(need, n);
    const Units full = decode(in);
    ASSERT_EQ(int(full.size()), need);

    const size_t size = pick(0, unsigned(need) + 1);
    Guarded<SQLWCHAR> g(size);
    const size_t k = size_t(MultiByteToWideChar(0, 0, in.data(), n, g.data(), int(size)));
    ASSERT_LE(k, size);
    EXPECT_TRUE(g.untouched_outside(k));
    EXPECT_EQ(g.first(k), Units(full.begin(), full.begin() + k));
    if (k < full.size()) {  // stopped only because the next character did not fit
      const bool pair = full[k] >= 0xD800 && full[k] <= 0xDBFF && k + 1 < full.size() && full[k + 1] >= 0xDC00 &&
                        full[k + 1] <= 0xDFFF;
      EXPECT_LT(size - k, pair ? 2u : 1u);
    }

    const std::string again = encode(full);
    EXPECT_EQ(decode(bytes_of(again)), full);

    if (auto ref = libc_convert("UTF-16LE", "UTF-8", text)) {
      ++libc_agreed;
      EXPECT_EQ(full, units_of_utf16le(*ref));
      EXPECT_EQ(again, text);
    }

    // The copy rule on the same bytes (without NULs, which end a text).
    std::string z = text;
    std::replace(z.begin(), z.end(), '\0', '\x01');
    const size_t b = pick(0, unsigned(z.size()) + 1);
    Guarded<char> c(b);
    SQLINTEGER len = -1;
    const int cut = copy_str_buffer_int(c.data(), SQLINTEGER(b), &len, z.c_str());
    EXPECT_EQ(len, SQLINTEGER(z.size()));
    EXPECT_EQ(cut, z.size() < b ? 0 : 1);
    if (b > 0) {
      const size_t kept = std::strlen(c.data());
      EXPECT_LE(kept, cut ? b - 1 : z.size());
      EXPECT_EQ(std::string(c.data(), kept), z.substr(0, kept));
      EXPECT_TRUE(c.untouched_outside(kept + 1));
      // Kept bytes decode to a prefix of the whole text's characters.
      const Units whole = decode(bytes_of(z)), part = decode(bytes_of(z.substr(0, kept)));
      EXPECT_TRUE(std::equal(part.begin(), part.end(), whole.begin()));
    } else {
      EXPECT_TRUE(c.untouched_outside(0));
    }
  }
  EXPECT_GT(libc_agreed, 300);  // the oracle was really consulted

  for (int iter = 0; iter < 3000; ++iter) {
    // Units: characters, lone and paired surrogates, 0 units.
    Units w;
    const unsigned count = pick(0, 12);
    for (unsigned i = 0; i < count; ++i) {
      switch (pick(0, 5)) {
        case 0: w.push_back(SQLWCHAR(pick(0, 0x7F))); break;
        case 1: w.push_back(SQLWCHAR(pick(0x80, 0xFFFF))); break;
        case 2: w.push_back(SQLWCHAR(pick(0xD800, 0xDBFF))); break;
        case 3: w.push_back(SQLWCHAR(pick(0xDC00, 0xDFFF))); break;
        default: w.insert(w.end(), {SQLWCHAR(pick(0xD800, 0xDBFF)), SQLWCHAR(pick(0xDC00, 0xDFFF))}); break;
      }
    }
    const Units in = w;  // exact size
    const int need = WideCharToMultiByte(0, 0, in.data(), int(in.size()), nullptr, 0, nullptr, nullptr);
    const std::string full = encode(in);
    ASSERT_EQ(int(full.size()), need);
    EXPECT_EQ(decode(bytes_of(full)), in);  // every unit sequence survives

    const size_t size = pick(0, unsigned(need) + 1);
    Guarded<char> g(size);
    EXPECT_EQ(WideCharToMultiByte(0, 0, in.data(), int(in.size()), g.data(), int(size), nullptr, nullptr), need);
    // What was written is a whole-character prefix: it decodes to a prefix of the units.
    size_t k = 0;
    while (k < size && g.data()[k] != Guarded<char>::kFill) ++k;
    EXPECT_TRUE(g.untouched_outside(k));
    EXPECT_EQ(std::string(g.data(), k), full.substr(0, k));
    const Units part = decode(std::vector<char>(g.data(), g.data() + k));
    EXPECT_TRUE(std::equal(part.begin(), part.end(), in.begin()));
    EXPECT_EQ(encode(part).size(), k);

    // And into a wide output buffer through the driver's own path.
    Units wz = in;
    std::replace(wz.begin(), wz.end(), SQLWCHAR(0), SQLWCHAR(1));
    wz.push_back(0);
    SQLINTEGER blen = SQL_NTS;
    Freed narrow{to_utf_string_l(wz.data(), &blen)};
    ASSERT_TRUE(narrow.p);
    const SQLINTEGER buflen = SQLINTEGER(pick(0, unsigned(wz.size()) + 1));
    Guarded<SQLWCHAR> back{size_t(buflen)};
    SQLINTEGER outlen = -99;
    from_utf_string_l(narrow.p, back.data(), buflen, &outlen, SQL_SUCCESS);
    if (wz.size() > 1) {
      EXPECT_EQ(outlen, SQLINTEGER(wz.size() - 1));
    }
    if (buflen > 0) {
      const size_t got = local_wcslen(back.data());
      EXPECT_TRUE(back.untouched_outside(got + 1));
      EXPECT_TRUE(std::equal(back.data(), back.data() + got, wz.begin()));
      EXPECT_FALSE(got > 0 && got < wz.size() - 1 && back.data()[got - 1] >= 0xD800 && back.data()[got - 1] <= 0xDBFF &&
                   wz[got] >= 0xDC00 && wz[got] <= 0xDFFF)
          << "cut between the halves of a pair";
    } else {
      EXPECT_TRUE(back.untouched_outside(0));
    }
  }
}

}  // namespace

namespace {

// Where text stops being what it should be: the offset the warnings name.
TEST(TextRule, FirstInvalidByteAndUnpairedSurrogates) {
  const struct {
    std::string text;
    size_t at;
  } narrow[] = {
      {"plain", SIZE_MAX},
      {"a\xC3\xA9\xF0\x9F\x98\x80", SIZE_MAX},
      {"ab\xFF", 2},
      {"a\xC3", 1},                 // cut by the end
      {"a\xE2\x82z", 1},            // a missing continuation
      {"\xC0\xAF", 0},              // overlong
      {"x\xED\xA0\x80", 1},         // an encoded surrogate
      {"x\xF4\x90\x80\x80", 1},     // above U+10FFFF
      {std::string("a\0b", 3), SIZE_MAX},
  };
  for (const auto &c : narrow) EXPECT_EQ(utf8_invalid_at(c.text.data(), c.text.size()), c.at) << c.text;

  const struct {
    std::u16string in, out;
    size_t at;
  } wide[] = {
      {u"ab", u"ab", SIZE_MAX},
      {u"a\U0001F600", u"a\U0001F600", SIZE_MAX},
      {u"a\xD800", u"a\uFFFD", 1},
      {u"\xDC00\xD800", u"\uFFFD\uFFFD", 0},
      {u"\xD83D\xD83D\xDE00", u"\uFFFD\U0001F600", 0},
  };
  for (const auto &c : wide) {
    std::vector<SQLWCHAR> w(c.in.begin(), c.in.end());
    EXPECT_EQ(replace_unpaired_surrogates(w.data(), w.size()), c.at);
    EXPECT_EQ(std::u16string(w.begin(), w.end()), c.out);
  }
}

}  // namespace
