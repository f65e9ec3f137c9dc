// The statement kind read from a text's first keyword: what decides whether
// an update count of 0 means "no row touched".
#include "sql/statement_kind.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

TEST(StatementKind, FirstKeywordDecides) {
  const struct {
    const char *text;
    bool changes;
  } cases[] = {
      {"UPDATE t SET a = 1", true},
      {"delete from t where a = 2", true},
      {"  \n\tUpdate t SET a = 1", true},
      {"-- note\nDELETE FROM t", true},
      {"/* a */ /* b */UPDATE t SET a = 1", true},
      {"(DELETE FROM t)", true},
      {"UPDATE", true},
      {"DELETE\"t\"", true},
      {"INSERT INTO t VALUES (1)", false},
      {"SELECT * FROM t", false},
      {"CREATE TABLE t (a INT)", false},
      {"UPDATES t", false},
      {"UPDATE_LOG", false},
      {"DELETEé", false},
      {"{call p(?)}", false},
      {"-- UPDATE t\nSELECT 1", false},
      {"/* UPDATE t", false},
      {"-- only a comment", false},
      {"", false},
      {"   ", false},
  };
  for (const auto &c : cases) {
    // An exact-size copy, no NUL after it: a read past the text shows.
    const std::string s = c.text;
    std::unique_ptr<char[]> copy(new char[s.size() ? s.size() : 1]);
    s.copy(copy.get(), s.size());
    EXPECT_EQ(changes_existing_rows(std::string_view(copy.get(), s.size())), c.changes) << c.text;
  }
}

}  // namespace
