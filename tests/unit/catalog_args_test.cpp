// The pure parts of the catalog arguments: ODBC search patterns spelled
// with a JDBC driver's own escape, and SQLTables' list of table types.
#include "catalog/catalog_args.h"

#include <gtest/gtest.h>

namespace {

TEST(CatalogPattern, EscapedCharactersKeepTheirEscape) {
  struct Case {
    const char *odbc, *escape, *jdbc;
  } cases[] = {
      {"my\\_table", "\\", "my\\_table"},  // the same escape: unchanged
      {"my\\_table", "!", "my!_table"},
      {"100\\%", "!", "100!%"},
      {"a\\\\b", "!", "a!\\b"},            // an escaped backslash
      {"my_t%", "!", "my_t%"},             // wildcards stay wildcards
      {"trailing\\", "!", "trailing"},     // an escape that escapes nothing
      {"my\\_table", "", "my_table"},      // no JDBC escape: the character alone
      {"", "!", ""},
  };
  for (const Case &c : cases) EXPECT_EQ(odbc_pattern_to_jdbc(c.odbc, c.escape), c.jdbc) << c.odbc << " / " << c.escape;
}

TEST(CatalogTableTypes, ListsSplitTrimmedUnquotedAndInUpperCase) {
  using V = std::vector<std::string>;
  struct Case {
    const char *text;
    SQLSMALLINT length;
    V types;
  } cases[] = {
      {"'TABLE','VIEW'", SQL_NTS, V{"TABLE", "VIEW"}},
      {"table, view", SQL_NTS, V{"TABLE", "VIEW"}},
      {"TABLE, VIEW, SYNONYM", SQL_NTS, V{"TABLE", "VIEW", "SYNONYM"}},
      {" 'base table' , 'view' ", SQL_NTS, V{"BASE TABLE", "VIEW"}},
      {"TABLE,", SQL_NTS, V{"TABLE"}},
      {",,", SQL_NTS, V{}},
      {"TABLE,VIEW", 5, V{"TABLE"}},  // the length counts
      {"%", SQL_NTS, V{"%"}},
      {"'", SQL_NTS, V{"'"}},
  };
  for (const Case &c : cases) EXPECT_EQ(split_table_types(c.text, c.length), c.types) << c.text;
  EXPECT_TRUE(split_table_types(nullptr, SQL_NTS).empty());
}

}  // namespace
