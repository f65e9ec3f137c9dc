// Masking under random input: a secret planted in any of the forms the
// masker knows never survives, in the whole text or cut to a buffer, and
// masking takes time in proportion to the text, whatever its shape.
//
// The rounds run for a bounded time in the suite; STVN_FUZZ_SECONDS asks
// for a longer run.
#include "base/mask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

double fuzz_seconds(double dflt) {
  const char *s = std::getenv("STVN_FUZZ_SECONDS");
  return s && *s ? std::atof(s) : dflt;
}

// Pieces of URLs, connection strings and messages, chosen to meet the
// masker's delimiters in every order.
const char *const pieces[] = {
    ";",    ";;",   "=",    "{",     "}",    "}}",   "@",    "@@",    "/",      "//",  ":",    "?",
    "#",    "&",    " ",    "'",     "\"",   ",",    "(",    "[",     "<",      "u",   "host", "x=1",
    "pwd",  "PWD=", "pass", "Key=",  "URL=", "UID=", "jdbc:", "mysql:", "//u:p@", "u/p@", "\xC3\xA9",
    "\xF0\x9F\x98\x80", "\t", "token", "=**", "***",
};

// A planted secret in one of the masked forms, with the delimiters that set
// it apart from whatever surrounds it.
std::string plant(std::mt19937 &rng, const std::string &secret) {
  switch (rng() % 6) {
    case 0: return ";PWD=" + secret + ";";
    case 1: return ";password={" + secret + "}};x};";
    case 2: return "&apiKey=" + secret + "&";
    case 3: return ";jdbc:mysql://scott:" + secret + "@db:3306/x;";
    case 4: return ";jdbc:oracle:thin:scott/" + secret + "@db:1521:orcl;";
    default: return " -Dapp.secret=" + secret + " ";
  }
}

TEST(MaskFuzz, APlantedSecretNeverSurvives) {
  std::mt19937 rng(20270104);
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(fuzz_seconds(2.0));
  long rounds = 0;
  for (; rounds < 2000 || std::chrono::steady_clock::now() < until; ++rounds) {
    const std::string secret = "Zq" + std::to_string(rng() % 100000) + "Xy";
    std::string text;
    const int count = int(rng() % 30);
    const int at = count ? int(rng() % count) : 0;
    for (int k = 0; k <= count; ++k) {
      if (k == at) text += plant(rng, secret);
      if (rng() % 20 == 0)
        text += char(rng() % 255 + 1);  // any byte but NUL
      else
        text += pieces[rng() % std::size(pieces)];
    }
    SCOPED_TRACE(testing::Message() << "round " << rounds << ": " << text);
    const std::string masked = mask_secrets(text);
    ASSERT_EQ(masked.find(secret), std::string::npos) << masked;
    ASSERT_EQ(mask_secrets(masked).find(secret), std::string::npos);

    // In place, in a buffer that holds the text but maybe not all of what
    // masking makes of it: cut, never overrun.
    const size_t size = text.size() + 1 + rng() % 8;
    std::vector<char> buffer(size + 1, '#');
    snprintf(buffer.data(), size, "%s", text.c_str());
    mask_secrets_in(buffer.data(), size);
    ASSERT_EQ(buffer[size], '#');
    const std::string kept(buffer.data(), strnlen(buffer.data(), size));
    ASSERT_LT(kept.size(), size);
    ASSERT_EQ(kept.find(secret), std::string::npos) << kept;
  }
  RecordProperty("rounds", int(rounds));
}

// Texts of a repeated pattern, the shape that made a scan per '@' go back
// to the start of the token. Each doubles up to 1 MB; the first size whose
// masking is over the budget ends the case, so a slow masker fails fast.
TEST(MaskFuzz, TimeGrowsWithTheTextNotItsSquare) {
  std::mt19937 rng(7);
  std::vector<std::string> patterns = {"u/p@", "a:b@", "//u:p@", "@", "x/", "pwd=", "a=", "u:p/q@",
                                       "{pwd={x", ":/@", "key=a@b/c:"};
  for (int k = 0; k < 8; ++k) {  // and a few random ones
    std::string p;
    for (int n = 0; n < 1 + int(rng() % 6); ++n) p += pieces[rng() % std::size(pieces)];
    patterns.push_back(p);
  }
  // Seconds for 1 MB: linear masking takes a few hundredths (a fifth of a
  // second under the sanitizers), the old scan per '@' minutes. Each size
  // counts its fastest of three runs, so a machine busy with other tests
  // does not fail it.
#if defined(__SANITIZE_ADDRESS__)
  const double budget = 4.0;
#else
  const double budget = 1.0;
#endif
  for (const std::string &p : patterns) {
    SCOPED_TRACE(p);
    for (size_t size = 16 * 1024; size <= 1024 * 1024; size *= 2) {
      std::string text;
      text.reserve(size + p.size());
      while (text.size() < size) text += p;
      double took = 1e9;
      for (int run = 0; run < 3 && took >= budget / 4; ++run) {
        const auto t0 = std::chrono::steady_clock::now();
        const std::string masked = mask_secrets(text);
        took = std::min(took, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        ASSERT_FALSE(masked.empty());
      }
      ASSERT_LT(took, budget) << text.size() << " bytes of \"" << p << "\" took " << took << " s";
    }
  }
}

}  // namespace
