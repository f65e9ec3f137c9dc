// How the VM option texts are built from settings and launcher arguments.
#include "java/jvm.h"

#include <gtest/gtest.h>

namespace {

// Runs translate_launcher_args on a vector that begins with the first real argument, with no
// program name in front. The strings are taken by value because argv needs writable char pointers.
// Those pointers reach into this copy and end with the call, while the results in out own their
// text.
std::vector<std::string> translate(std::vector<std::string> args, bool *ok = nullptr,
                                   std::string *main_class = nullptr) {
  std::vector<char *> argv;
  // The loop variable must be a reference: pointers taken from a per-iteration copy would dangle
  // by the time argv is used.
  for (auto &a : args) argv.push_back(a.data());
  std::vector<std::string> out;
  bool r = translate_launcher_args(static_cast<int>(argv.size()), argv.data(), out, main_class);
  if (ok) *ok = r;
  return out;
}

TEST(JvmOptions, SplitAtBlanksWithoutEmptyPieces) {
  struct Case {
    const char *text;
    std::vector<std::string> pieces;
  } cases[] = {
      {"-Xmx256m  -Dx=1", {"-Xmx256m", "-Dx=1"}},
      {"  -Xcheck:jni ", {"-Xcheck:jni"}},
      {"", {}},
      {"a b c", {"a", "b", "c"}},
  };
  for (auto &c : cases) EXPECT_EQ(split_jvm_options(c.text), c.pieces) << c.text;
}

TEST(JvmOptions, LauncherArgumentsTranslate) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> options;
  } cases[] = {
      {{"-mx64m", "-cs", "Main"}, {"-Xmx64m"}},
      {{"-verbosegc", "-noverify", "-prof:out.txt"},
       {"-verbose:gc", "-Xverify:none", "-Xrunhprof:cpu=old,file=out.txt"}},
      {{"-prof"}, {"-Xrunhprof:cpu=old,file=java.prof"}},
      {{"-cp", "/a:/b", "-Dk=v", "Main", "-ignored"}, {"-Djava.class.path=/a:/b", "-Dk=v"}},
      {{"-version", "-Xmx1g"}, {}},
      {{"-Xfuture", "-t", "-tm", "-debug", "-noclassgc", "-ss1m", "-oss2m", "-ms8m"},
       {"-Xverify:all", "-Xt", "-Xtm", "-Xdebug", "-Xnoclassgc", "-Xss1m", "-Xoss2m", "-Xms8m"}},
  };
  // The rows also fix where translation stops. "-ignored" after Main yields nothing, and
  // "-version" drops the "-Xmx1g" behind it yet still counts as success.
  for (auto &c : cases) {
    bool ok = false;
    EXPECT_EQ(translate(c.args, &ok), c.options) << c.args[0];
    EXPECT_TRUE(ok);
  }
  std::string main_class;
  translate({"-mx64m", "-cs", "Main"}, nullptr, &main_class);
  EXPECT_EQ(main_class, "Main");
}

TEST(JvmOptions, RejectedVectors) {
  // "-cp" is refused here because no path follows it; with one it is accepted above.
  for (auto args : std::vector<std::vector<std::string>>{{"-help"}, {"-X"}, {"-fullversion"}, {"-cp"}}) {
    bool ok = true;
    translate(args, &ok);
    EXPECT_FALSE(ok) << args[0];
  }
}

}  // namespace
