// Catalog calls through unixODBC on H2 and PostgreSQL, each compared with
// what the database's own information schema says: tables and views with
// type lists, the schema and catalog lists, columns, keys, indexes,
// procedures, privileges and types; escaped patterns, names beyond the
// Basic Multilingual Plane, identifier arguments, isql's help, and a query
// on the statement that held a catalog result.
#include "odbc/support/rows.h"
#include "odbc/support/session.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <functional>
#include <map>
#include <memory>
#include <set>

using namespace stvn_test;

namespace {

IniFiles g_ini;

class CatalogEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { g_ini = write_ini_files({}); }
};
const auto *g_env = ::testing::AddGlobalTestEnvironment(new CatalogEnvironment);

SQLCHAR *text(const std::string &s) { return sql_text(s); }

// A database with a schema of its own holding:
//   parent(id INT PRIMARY KEY, code VARCHAR(10) NOT NULL UNIQUE INDEX, note VARCHAR(40))
//   child(cid INT PRIMARY KEY, pid INT REFERENCES parent, amount DECIMAL(10,2) INDEXED)
//   parent_view, a_b, axb, and the procedure absval(int).
struct CatalogDb {
  DbTarget target;
  Session s;
  std::string schema;  // as the database stores it
  bool upper = false;  // the database folds unquoted names to upper case

  // Opens and fills the schema; false (with `why`) when the database cannot
  // be used: a PostgreSQL that refuses the login is skipped.
  bool open(const DbTarget &t, std::string &why) {
    target = t;
    upper = t.name == "H2";
    if (!s.open(t)) {
      why = t.name + " refuses the test connection: " + s.error;
      return false;
    }
    const std::string base = upper ? "CATS" : "cats_" + std::to_string(getpid());
    schema = base;
    const std::string q = schema + ".";
    s.run("CREATE SCHEMA " + schema);
    s.run("CREATE TABLE " + q + "parent (id INT PRIMARY KEY, code VARCHAR(10) NOT NULL, note VARCHAR(40))");
    s.run("CREATE TABLE " + q + "child (cid INT NOT NULL, pid INT, amount DECIMAL(10,2), "
          "CONSTRAINT child_pk PRIMARY KEY (cid), "
          "CONSTRAINT child_fk FOREIGN KEY (pid) REFERENCES " + q + "parent (id))");
    s.run("CREATE UNIQUE INDEX parent_code ON " + q + "parent (code)");
    s.run("CREATE INDEX child_amount ON " + q + "child (amount)");
    s.run("CREATE VIEW " + q + "parent_view AS SELECT id, code FROM " + q + "parent");
    s.run("CREATE TABLE " + q + "a_b (x INT)");
    s.run("CREATE TABLE " + q + "axb (x INT)");
    if (upper) s.run("CREATE ALIAS " + q + "absval FOR \"java.lang.Math.abs(int)\"");
    else s.run("CREATE PROCEDURE " + q + "absval(x integer) LANGUAGE plpgsql AS 'BEGIN PERFORM abs(x); END'");
    return true;
  }
  ~CatalogDb() {
    if (!schema.empty() && !upper) s.run("DROP SCHEMA " + schema + " CASCADE");
  }
  // A name as the database stores an unquoted one.
  std::string name(std::string n) const {
    for (char &c : n) c = static_cast<char>(upper ? toupper(c) : tolower(c));
    return n;
  }
  // The rows of a query, as text.
  std::vector<TextRow> query(const std::string &sql) {
    SQLHSTMT h = s.statement();
    EXPECT_ODBC_OK(SQLExecDirect(h, text(sql), SQL_NTS), SQL_HANDLE_STMT, h);
    std::vector<TextRow> rows = fetch_all(h);
    SQLFreeHandle(SQL_HANDLE_STMT, h);
    return rows;
  }
  std::string table_type() const { return upper ? "BASE TABLE" : "TABLE"; }
};

// Runs `body` for each usable database.
template <class F> void each_database(const std::string &h2_db, F body) {
  for (const DbTarget &t : all_databases(h2_db)) {
    SCOPED_TRACE(t.name);
    CatalogDb db;
    std::string why;
    if (!db.open(t, why)) {
      if (t.name == "PostgreSQL" && !db.s.dbc()) {
        std::cout << "[ SKIPPED  ] PostgreSQL cases: " << why << "\n";
        continue;
      }
      ADD_FAILURE() << why;
      continue;
    }
    body(db);
  }
}

std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// The rows of a catalog call made by `call` on a fresh statement.
template <class F> std::vector<TextRow> catalog(CatalogDb &db, F call, SQLSMALLINT *columns = nullptr) {
  SQLHSTMT h = db.s.statement();
  SQLRETURN rc = call(h);
  EXPECT_TRUE(SQL_SUCCEEDED(rc)) << "catalog call returned " << rc << ": " << stmt_diag(h);
  if (columns) SQLNumResultCols(h, columns);
  std::vector<TextRow> rows = fetch_all(h);
  SQLFreeHandle(SQL_HANDLE_STMT, h);
  return rows;
}

std::string column_name(SQLHSTMT h, SQLUSMALLINT c) {
  SQLCHAR name[128] = {0};
  SQLSMALLINT len = 0, type = 0, digits = 0, nullable = 0;
  SQLULEN size = 0;
  SQLDescribeCol(h, c, name, sizeof name, &len, &type, &size, &digits, &nullable);
  return reinterpret_cast<char *>(name);
}

TEST(Catalog, TablesAndViewsWithTypeLists) {
  each_database("cat_tables", [](CatalogDb &db) {
    const std::string schema = db.schema;
    const std::vector<TextRow> info = db.query(
        "SELECT table_name FROM information_schema.tables WHERE table_schema = '" + schema + "'");
    auto tables = [&](const std::string &types) {
      return catalog(db, [&](SQLHSTMT h) {
        return SQLTables(h, nullptr, 0, text(schema), SQL_NTS, text("%"), SQL_NTS,
                         types.empty() ? nullptr : text(types), types.empty() ? 0 : SQL_NTS);
      });
    };
    // Without a type list every table and view is there (PostgreSQL adds
    // its indexes and sequences).
    const std::vector<TextRow> all = tables("");
    const std::vector<std::string> all_names = column_of(all, 3);
    for (const std::string &n : column_of(info, 1))
      EXPECT_NE(std::find(all_names.begin(), all_names.end(), n), all_names.end()) << n;
    for (const TextRow &r : all) EXPECT_EQ(r[1], schema);

    // Quoted and bare lists, in any case, with blanks after the commas.
    for (const std::string &list : {"'" + db.table_type() + "','VIEW'", db.table_type() + ", view"}) {
      SCOPED_TRACE(list);
      const std::vector<TextRow> both = tables(list);
      EXPECT_EQ(sorted(column_of(both, 3)), sorted(column_of(info, 1)));
      const std::vector<std::string> type_column = column_of(both, 4);
      std::set<std::string> types(type_column.begin(), type_column.end());
      EXPECT_EQ(types, (std::set<std::string>{db.table_type(), "VIEW"}));
    }
    const std::vector<TextRow> views = tables("view");
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0][2], db.name("parent_view"));
    EXPECT_EQ(views[0][3], "VIEW");
  });
}

TEST(Catalog, SchemaCatalogAndTableTypeLists) {
  each_database("cat_lists", [](CatalogDb &db) {
    SQLSMALLINT columns = 0;
    // Schemas: TABLE_SCHEM holds the names, the other columns are NULL
    // (TABLE_CAT may be the empty text).
    // Other sessions on a shared server make and drop schemas (their own
    // test schemas, temporary ones) while this runs: every schema there
    // before and after the call must be listed, and nothing listed may be
    // unknown to both reads.
    const std::vector<TextRow> before = db.query("SELECT schema_name FROM information_schema.schemata");
    const std::vector<TextRow> schemas = catalog(
        db, [](SQLHSTMT h) { return SQLTables(h, text(""), 0, text("%"), SQL_NTS, text(""), 0, nullptr, 0); },
        &columns);
    EXPECT_EQ(columns, 5);
    const std::vector<TextRow> after = db.query("SELECT schema_name FROM information_schema.schemata");
    {
      // Temporary schemas of sessions (pg_temp_N, pg_toast_temp_N) come and
      // go with the other sessions; a superuser sees every session's in
      // information_schema, while the JDBC driver lists only its own.
      auto lasting = [](std::vector<std::string> v) {
        std::erase_if(v, [](const std::string &n) { return n.rfind("pg_temp_", 0) == 0 || n.rfind("pg_toast_temp_", 0) == 0; });
        return v;
      };
      const std::vector<std::string> listed = lasting(column_of(schemas, 2)), b = lasting(column_of(before, 1)),
                                     a = lasting(column_of(after, 1));
      auto has = [](const std::vector<std::string> &v, const std::string &n) {
        return std::find(v.begin(), v.end(), n) != v.end();
      };
      for (const std::string &n : b)
        if (has(a, n)) EXPECT_TRUE(has(listed, n)) << n << " is not listed";
      for (const std::string &n : listed) EXPECT_TRUE(has(b, n) || has(a, n)) << n << " is listed but not a schema";
    }
    for (const TextRow &r : schemas) {
      EXPECT_TRUE(r[0] == NULL_TEXT || r[0].empty()) << r[0];
      EXPECT_EQ(r[2], NULL_TEXT);
      EXPECT_EQ(r[3], NULL_TEXT);
      EXPECT_EQ(r[4], NULL_TEXT);
    }
    // Catalogs: TABLE_CAT only.
    const std::vector<TextRow> catalogs = catalog(
        db, [](SQLHSTMT h) { return SQLTables(h, text("%"), SQL_NTS, text(""), 0, text(""), 0, nullptr, 0); });
    const std::vector<TextRow> cat_info = db.query("SELECT DISTINCT catalog_name FROM information_schema.schemata");
    EXPECT_EQ(sorted(column_of(catalogs, 1)), sorted(column_of(cat_info, 1)));
    for (const TextRow &r : catalogs) EXPECT_EQ(r[2], NULL_TEXT);
    // Table types: TABLE_TYPE only.
    const std::vector<TextRow> types = catalog(
        db, [](SQLHSTMT h) { return SQLTables(h, text(""), 0, text(""), 0, text(""), 0, text("%"), SQL_NTS); });
    const std::vector<std::string> names = column_of(types, 4);
    EXPECT_NE(std::find(names.begin(), names.end(), "VIEW"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), db.table_type()), names.end());
    for (const TextRow &r : types) EXPECT_EQ(r[0], NULL_TEXT);
    // A schema pattern with a table pattern lists tables, not schemas.
    const std::vector<TextRow> tables = catalog(db, [&](SQLHSTMT h) {
      const std::string p = db.name("pare%");
      return SQLTables(h, nullptr, 0, text("%"), SQL_NTS, text(p), SQL_NTS, nullptr, 0);
    });
    const std::vector<std::string> found = column_of(tables, 3);
    for (const std::string &n : {db.name("parent"), db.name("parent_view")})
      EXPECT_NE(std::find(found.begin(), found.end(), n), found.end()) << n;
    for (const std::string &n : found) EXPECT_EQ(n.substr(0, 4), db.name("pare"));
  });
}

TEST(Catalog, ColumnsWithOrdinalPositionAsTheInformationSchemaSays) {
  each_database("cat_columns", [](CatalogDb &db) {
    SQLSMALLINT columns = 0;
    const std::vector<TextRow> rows = catalog(
        db,
        [&](SQLHSTMT h) {
          return SQLColumns(h, nullptr, 0, text(db.schema), SQL_NTS, text(db.name("%rent")), SQL_NTS, nullptr, 0);
        },
        &columns);
    EXPECT_GE(columns, 18);  // JDBC's further columns follow the ODBC ones
    const std::vector<TextRow> info = db.query(
        "SELECT table_name, column_name, ordinal_position, is_nullable FROM information_schema.columns "
        "WHERE table_schema = '" + db.schema + "' AND table_name = '" + db.name("parent") +
        "' ORDER BY ordinal_position");
    ASSERT_EQ(rows.size(), info.size());
    ASSERT_EQ(rows.size(), 3u);
    for (size_t i = 0; i < rows.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(rows[i][2], info[i][0]);   // TABLE_NAME
      EXPECT_EQ(rows[i][3], info[i][1]);   // COLUMN_NAME
      EXPECT_EQ(rows[i][16], info[i][2]);  // ORDINAL_POSITION
      EXPECT_EQ(rows[i][17], info[i][3]);  // IS_NULLABLE
    }
    EXPECT_EQ(rows[0][4], "4");   // DATA_TYPE INTEGER
    EXPECT_EQ(rows[1][4], "12");  // VARCHAR
    EXPECT_EQ(rows[1][6], "10");  // COLUMN_SIZE
    EXPECT_EQ(rows[1][10], "0");  // NULLABLE: NOT NULL

    // The result's columns carry the ODBC names.
    SQLHSTMT h = db.s.statement();
    EXPECT_ODBC_OK(SQLColumns(h, nullptr, 0, text(db.schema), SQL_NTS, text(db.name("child")), SQL_NTS, nullptr, 0),
                   SQL_HANDLE_STMT, h);
    EXPECT_EQ(column_name(h, 1), "TABLE_CAT");
    EXPECT_EQ(column_name(h, 5), "DATA_TYPE");
    EXPECT_EQ(column_name(h, 17), "ORDINAL_POSITION");
    EXPECT_EQ(column_name(h, 18), "IS_NULLABLE");
    SQLFreeHandle(SQL_HANDLE_STMT, h);

    // Column patterns keep their meaning, also when they start with a
    // percent sign.
    for (auto [pattern, expected] : {std::pair{"%", 3u}, std::pair{"%id", 2u}, std::pair{"%xyz", 0u}}) {
      SCOPED_TRACE(pattern);
      const std::vector<TextRow> some = catalog(db, [&](SQLHSTMT h2) {
        return SQLColumns(h2, nullptr, 0, text(db.schema), SQL_NTS, text(db.name("child")), SQL_NTS,
                          text(db.name(pattern)), SQL_NTS);
      });
      EXPECT_EQ(some.size(), expected);
    }
  });
}

TEST(Catalog, PrimaryAndForeignKeys) {
  each_database("cat_keys", [](CatalogDb &db) {
    const std::string parent = db.name("parent"), child = db.name("child");
    const std::vector<TextRow> pk = catalog(db, [&](SQLHSTMT h) {
      return SQLPrimaryKeys(h, nullptr, 0, text(db.schema), SQL_NTS, text(child), SQL_NTS);
    });
    const std::vector<TextRow> pk_info = db.query(
        "SELECT k.column_name, k.constraint_name FROM information_schema.key_column_usage k "
        "JOIN information_schema.table_constraints c ON c.constraint_name = k.constraint_name "
        "AND c.constraint_schema = k.constraint_schema "
        "WHERE c.constraint_type = 'PRIMARY KEY' AND k.table_schema = '" + db.schema +
        "' AND k.table_name = '" + child + "'");
    ASSERT_EQ(pk.size(), 1u);
    ASSERT_EQ(pk_info.size(), 1u);
    EXPECT_EQ(pk[0][3], pk_info[0][0]);  // COLUMN_NAME
    EXPECT_EQ(pk[0][4], "1");            // KEY_SEQ
    EXPECT_EQ(pk[0][5], pk_info[0][1]);  // PK_NAME

    // The same foreign key seen three ways.
    auto keys = [&](bool pk_side, bool fk_side) {
      SQLSMALLINT columns = 0;
      std::vector<TextRow> rows = catalog(
          db,
          [&](SQLHSTMT h) {
            return SQLForeignKeys(h, nullptr, 0, pk_side ? text(db.schema) : nullptr, pk_side ? SQL_NTS : 0,
                                  pk_side ? text(parent) : nullptr, pk_side ? SQL_NTS : 0, nullptr, 0,
                                  fk_side ? text(db.schema) : nullptr, fk_side ? SQL_NTS : 0,
                                  fk_side ? text(child) : nullptr, fk_side ? SQL_NTS : 0);
          },
          &columns);
      EXPECT_EQ(columns, 14);
      return rows;
    };
    const std::vector<TextRow> fk_info = db.query(
        "SELECT constraint_name FROM information_schema.referential_constraints WHERE constraint_schema = '" +
        db.schema + "'");
    ASSERT_EQ(fk_info.size(), 1u);
    for (auto [pk_side, fk_side, what] : {std::tuple{true, false, "exported"}, std::tuple{false, true, "imported"},
                                          std::tuple{true, true, "cross reference"}}) {
      SCOPED_TRACE(what);
      const std::vector<TextRow> fk = keys(pk_side, fk_side);
      ASSERT_EQ(fk.size(), 1u);
      EXPECT_EQ(fk[0][2], parent);
      EXPECT_EQ(fk[0][3], db.name("id"));
      EXPECT_EQ(fk[0][5], db.schema);
      EXPECT_EQ(fk[0][6], child);
      EXPECT_EQ(fk[0][7], db.name("pid"));
      EXPECT_EQ(fk[0][8], "1");
      EXPECT_EQ(fk[0][11], fk_info[0][0]);
    }
  });
}

TEST(Catalog, IndexesAllOrUniqueOnly) {
  each_database("cat_indexes", [](CatalogDb &db) {
    auto indexes = [&](const std::string &table, SQLUSMALLINT unique) {
      std::set<std::string> names;
      for (const TextRow &r : catalog(db, [&](SQLHSTMT h) {
             return SQLStatistics(h, nullptr, 0, text(db.schema), SQL_NTS, text(table), SQL_NTS, unique,
                                  SQL_QUICK);
           }))
        if (r[6] != "0") names.insert(r[5]);  // not the table statistics row
      return names;
    };
    const std::string index_query =
        db.upper ? "SELECT index_name, table_name FROM information_schema.indexes WHERE table_schema = '" + db.schema +
                       "'"
                 : "SELECT indexname, tablename FROM pg_indexes WHERE schemaname = '" + db.schema + "'";
    std::set<std::string> child_info;
    for (const TextRow &r : db.query(index_query))
      if (r[1] == db.name("child")) child_info.insert(r[0]);
    EXPECT_EQ(indexes(db.name("child"), SQL_INDEX_ALL), child_info);
    const std::set<std::string> unique = indexes(db.name("parent"), SQL_INDEX_UNIQUE);
    EXPECT_TRUE(unique.count(db.name("parent_code")));
    const std::set<std::string> child_unique = indexes(db.name("child"), SQL_INDEX_UNIQUE);
    EXPECT_FALSE(child_unique.count(db.name("child_amount")));
    EXPECT_TRUE(indexes(db.name("child"), SQL_INDEX_ALL).count(db.name("child_amount")));
  });
}

TEST(Catalog, ProceduresAndTheirColumns) {
  each_database("cat_procs", [](CatalogDb &db) {
    const std::vector<TextRow> procs = catalog(db, [&](SQLHSTMT h) {
      return SQLProcedures(h, nullptr, 0, text(db.schema), SQL_NTS, text("%"), SQL_NTS);
    });
    const std::vector<TextRow> info = db.query(
        "SELECT routine_name FROM information_schema.routines WHERE routine_schema = '" + db.schema + "'");
    ASSERT_EQ(info.size(), 1u);
    ASSERT_EQ(procs.size(), 1u);
    // PostgreSQL names a function by itself; H2 by its alias.
    EXPECT_EQ(procs[0][2].substr(0, 6), info[0][0].substr(0, 6));
    EXPECT_EQ(procs[0][1], db.schema);

    SQLSMALLINT columns = 0;
    const std::vector<TextRow> params = catalog(
        db,
        [&](SQLHSTMT h) {
          return SQLProcedureColumns(h, nullptr, 0, text(db.schema), SQL_NTS, text(db.name("absval")), SQL_NTS,
                                     nullptr, 0);
        },
        &columns);
    EXPECT_GE(columns, 19);
    bool input_seen = false;
    for (const TextRow &r : params)
      if (r[4] == std::to_string(SQL_PARAM_INPUT)) {
        input_seen = true;
        EXPECT_EQ(r[5], "4");  // DATA_TYPE INTEGER
      }
    EXPECT_TRUE(input_seen);
  });
}

TEST(Catalog, TableAndColumnPrivileges) {
  each_database("cat_privs", [](CatalogDb &db) {
    SQLSMALLINT columns = 0;
    const std::vector<TextRow> privs = catalog(
        db,
        [&](SQLHSTMT h) {
          return SQLTablePrivileges(h, nullptr, 0, text(db.schema), SQL_NTS, text(db.name("parent")), SQL_NTS);
        },
        &columns);
    EXPECT_EQ(columns, 7);
    const std::vector<TextRow> info = db.query(
        "SELECT privilege_type FROM information_schema.table_privileges WHERE table_schema = '" + db.schema +
        "' AND table_name = '" + db.name("parent") + "'");
    EXPECT_EQ(sorted(column_of(privs, 6)), sorted(column_of(info, 1)));
    for (const TextRow &r : privs) EXPECT_EQ(r[2], db.name("parent"));

    const std::vector<TextRow> col_privs = catalog(
        db,
        [&](SQLHSTMT h) {
          return SQLColumnPrivileges(h, nullptr, 0, text(db.schema), SQL_NTS, text(db.name("parent")), SQL_NTS,
                                     text(db.name("code")), SQL_NTS);
        },
        &columns);
    EXPECT_EQ(columns, 8);
    for (const TextRow &r : col_privs) {
      EXPECT_EQ(r[2], db.name("parent"));
      EXPECT_EQ(r[3], db.name("code"));
    }
  });
}

// The ODBC 3.51 SQL type codes a client can read.
bool odbc_code(int t) {
  static const std::set<int> codes = {SQL_CHAR, SQL_VARCHAR, SQL_LONGVARCHAR, SQL_WCHAR, SQL_WVARCHAR,
                                      SQL_WLONGVARCHAR, SQL_DECIMAL, SQL_NUMERIC, SQL_SMALLINT, SQL_INTEGER,
                                      SQL_REAL, SQL_FLOAT, SQL_DOUBLE, SQL_BIT, SQL_TINYINT, SQL_BIGINT,
                                      SQL_BINARY, SQL_VARBINARY, SQL_LONGVARBINARY, SQL_TYPE_DATE,
                                      SQL_TYPE_TIME, SQL_TYPE_TIMESTAMP, SQL_GUID};
  return codes.count(t) > 0;
}

TEST(Catalog, TypeInfoFiltersByDataType) {
  each_database("cat_types", [](CatalogDb &db) {
    SQLSMALLINT columns = 0;
    const std::vector<TextRow> all =
        catalog(db, [](SQLHSTMT h) { return SQLGetTypeInfo(h, SQL_ALL_TYPES); }, &columns);
    EXPECT_EQ(columns, 19);
    ASSERT_GT(all.size(), 5u);
    for (const TextRow &r : all) EXPECT_TRUE(odbc_code(std::stoi(r[1]))) << r[0] << " " << r[1];
    for (SQLSMALLINT want : {SQL_INTEGER, SQL_VARCHAR, SQL_TYPE_TIMESTAMP, SQL_TYPE_DATE}) {
      SCOPED_TRACE(want);
      const std::vector<TextRow> some = catalog(db, [&](SQLHSTMT h) { return SQLGetTypeInfo(h, want); });
      size_t expected = 0;
      for (const TextRow &r : all) expected += std::stoi(r[1]) == want;
      EXPECT_EQ(some.size(), expected);
      EXPECT_GT(some.size(), 0u);
      for (const TextRow &r : some) EXPECT_EQ(std::stoi(r[1]), want);
    }
  });
}

TEST(Catalog, EscapedPatternMatchesOnlyItself) {
  each_database("cat_escape", [](CatalogDb &db) {
    // "a\_b" names the table a_b; the bare pattern a_b matches axb too.
    const std::string escaped = db.name("a\\_b"), bare = db.name("a_b");
    auto names = [&](const std::string &pattern) {
      return sorted(column_of(catalog(db, [&](SQLHSTMT h) {
                                return SQLTables(h, nullptr, 0, text(db.schema), SQL_NTS, text(pattern), SQL_NTS,
                                                 nullptr, 0);
                              }),
                              3));
    };
    EXPECT_EQ(names(escaped), std::vector<std::string>{db.name("a_b")});
    EXPECT_EQ(names(bare), sorted({db.name("a_b"), db.name("axb")}));
    const std::vector<TextRow> cols = catalog(db, [&](SQLHSTMT h) {
      return SQLColumns(h, nullptr, 0, text(db.schema), SQL_NTS, text(escaped), SQL_NTS, nullptr, 0);
    });
    EXPECT_EQ(cols.size(), 1u);
    // An ordinary argument: the escape goes, the name stays.
    const std::vector<TextRow> pk = catalog(db, [&](SQLHSTMT h) {
      return SQLPrimaryKeys(h, nullptr, 0, text(db.schema), SQL_NTS, text(db.name("par\\ent")), SQL_NTS);
    });
    EXPECT_EQ(pk.size(), 1u);
  });
}

TEST(Catalog, TableNamedBeyondTheBasicPlane) {
  each_database("cat_emoji", [](CatalogDb &db) {
    const std::string name = "t\xF0\x9F\x98\x80";  // t + U+1F600
    db.s.run("CREATE TABLE " + db.schema + ".\"" + name + "\" (\"c\xF0\x9F\x98\x80\" INT)");
    const std::vector<TextRow> tables = catalog(db, [&](SQLHSTMT h) {
      return SQLTables(h, nullptr, 0, text(db.schema), SQL_NTS, text(name), SQL_NTS, nullptr, 0);
    });
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0][2], name);
    const std::vector<TextRow> cols = catalog(db, [&](SQLHSTMT h) {
      return SQLColumns(h, nullptr, 0, text(db.schema), SQL_NTS, text(name), SQL_NTS, nullptr, 0);
    });
    ASSERT_EQ(cols.size(), 1u);
    EXPECT_EQ(cols[0][3], "c\xF0\x9F\x98\x80");
  });
}

TEST(Catalog, IdentifierArgumentsUnderMetadataId) {
  each_database("cat_ident", [](CatalogDb &db) {
    const std::vector<TextRow> cat = db.query(
        "SELECT catalog_name FROM information_schema.schemata WHERE schema_name = '" + db.schema + "'");
    ASSERT_EQ(cat.size(), 1u);
    auto tables = [&](const std::string &schema, const std::string &table) {
      SQLHSTMT h = db.s.statement();
      EXPECT_EQ(SQLSetStmtAttr(h, SQL_ATTR_METADATA_ID, reinterpret_cast<SQLPOINTER>(SQL_TRUE), 0), SQL_SUCCESS);
      std::vector<TextRow> rows;
      SQLRETURN rc = SQLTables(h, text(cat[0][0]), SQL_NTS, text(schema), SQL_NTS, text(table), SQL_NTS, nullptr, 0);
      if (SQL_SUCCEEDED(rc)) rows = fetch_all(h);
      else rows.push_back({"error", stmt_diag(h)});
      SQLFreeHandle(SQL_HANDLE_STMT, h);
      return rows;
    };
    // An unquoted identifier in any case names the stored table; _ is no
    // wildcard.
    std::vector<TextRow> a_b = tables(db.schema, "A_b");
    ASSERT_EQ(a_b.size(), 1u);
    ASSERT_GE(a_b[0].size(), 5u) << a_b[0][0] << " " << a_b[0][1];
    EXPECT_EQ(a_b[0][2], db.name("a_b"));
    EXPECT_TRUE(tables(db.schema, "a%").empty());
    // A null identifier argument is refused.
    SQLHSTMT h = db.s.statement();
    SQLSetStmtAttr(h, SQL_ATTR_METADATA_ID, reinterpret_cast<SQLPOINTER>(SQL_TRUE), 0);
    EXPECT_EQ(SQLColumns(h, text(""), SQL_NTS, text(db.schema), SQL_NTS, nullptr, 0, nullptr, 0), SQL_ERROR);
    EXPECT_EQ(first_state(SQL_HANDLE_STMT, h), "HY009");
    SQLFreeHandle(SQL_HANDLE_STMT, h);
  });
}

TEST(Catalog, QueryAfterCatalogCallOnTheSameStatement) {
  each_database("cat_reuse", [](CatalogDb &db) {
    SQLHSTMT h = db.s.statement();
    EXPECT_ODBC_OK(SQLGetTypeInfo(h, SQL_VARCHAR), SQL_HANDLE_STMT, h);
    EXPECT_ODBC_OK(SQLFetch(h), SQL_HANDLE_STMT, h);
    EXPECT_ODBC_OK(SQLCloseCursor(h), SQL_HANDLE_STMT, h);
    // A query row is not a type info row: it is neither filtered nor
    // rewritten.
    const std::string sql = "SELECT 93, 'x', 1 FROM " + db.schema + "." + db.name("parent") +
                            " UNION ALL SELECT 4, 'y', 2 FROM " + db.schema + "." + db.name("parent");
    db.s.run("INSERT INTO " + db.schema + "." + db.name("parent") + " VALUES (1, 'one', NULL)");
    EXPECT_ODBC_OK(SQLExecDirect(h, text(sql), SQL_NTS), SQL_HANDLE_STMT, h);
    const std::vector<TextRow> rows = fetch_all(h);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(sorted(column_of(rows, 1)), sorted({"93", "4"}));
    // And a catalog call after a query.
    EXPECT_ODBC_OK(SQLTables(h, nullptr, 0, text(db.schema), SQL_NTS, text(db.name("axb")), SQL_NTS, nullptr, 0),
                   SQL_HANDLE_STMT, h);
    EXPECT_EQ(fetch_all(h).size(), 1u);
    SQLFreeHandle(SQL_HANDLE_STMT, h);
  });
}

// isql's "help" lists the tables (SQLTables) and "help TABLE" a table's
// columns (SQLColumns).
TEST(Catalog, IsqlHelpListsTablesAndColumns) {
  const std::string db = "cat_isql";
  DbTarget t = h2_database(db);
  {
    FILE *f = fopen(g_ini.odbcini.c_str(), "a");
    ASSERT_NE(f, nullptr);
    fprintf(f, "\n%s", t.odbc_ini.c_str());
    fclose(f);
  }
  // isql runs the driver in a process of its own, against an in-memory
  // database of its own: the table is made there.
  const std::string input = g_ini.dir + "/isql.in";
  {
    FILE *f = fopen(input.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("CREATE TABLE ISQL_SEEN (FIRST_COL INT, SECOND_COL VARCHAR(5))\nhelp\nhelp ISQL_SEEN\n", f);
    fclose(f);
  }
  const std::string cmd = "isql -b -v " + t.dsn + " < " + input + " 2>&1";
  FILE *p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  EXPECT_NE(out.find("ISQL_SEEN"), std::string::npos) << out;
  EXPECT_NE(out.find("FIRST_COL"), std::string::npos) << out;
  EXPECT_NE(out.find("SECOND_COL"), std::string::npos) << out;
}

}  // namespace

namespace {

// Catalog rows take the query rows' path: one call into Java per row, the
// corrections made on the cached values.
TEST(Catalog, RowsTakeOneJavaCallEach) {
  CatalogDb db;
  std::string why;
  ASSERT_TRUE(db.open(h2_database("cat_calls"), why)) << why;
  SQLHSTMT h = db.s.statement();
  ASSERT_EQ(SQLColumns(h, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0), SQL_SUCCESS) << stmt_diag(h);
  char name[256];
  SQLLEN ind = 0;
  ASSERT_EQ(SQLBindCol(h, 4, SQL_C_CHAR, name, sizeof name, &ind), SQL_SUCCESS);
  ASSERT_EQ(SQLFetch(h), SQL_SUCCESS) << stmt_diag(h);
  JavaCallCounter counter;
  ASSERT_TRUE(counter.installed());
  long rows = 0;
  SQLRETURN rc;
  while ((rc = SQLFetch(h)) == SQL_SUCCESS) ++rows;
  EXPECT_EQ(rc, SQL_NO_DATA) << stmt_diag(h);
  ASSERT_GT(rows, 50);
  // Rows 2 .. n and the fetch that finds no more.
  EXPECT_LE(counter.calls(), static_cast<unsigned long>(rows + 1)) << "more than one call into Java per row";
  SQLFreeHandle(SQL_HANDLE_STMT, h);
}


// A catalog result is described by its ODBC columns: each column's type
// name is that of the type SQLDescribeCol reports (the JDBC driver's own
// names, "int2" or "CHARACTER VARYING", are not the column's type), and the
// description costs a few calls into Java, not some per column.
TEST(Catalog, ResultsAreDescribedByTheirOdbcColumns) {
  each_database("cat_describe", [](CatalogDb &db) {
    struct Call {
      const char *what;
      int odbc_columns;  // the columns ODBC defines; a JDBC driver may add more
      std::function<SQLRETURN(SQLHSTMT)> run;
    };
    const Call calls[] = {
        {"tables", 5, [&](SQLHSTMT h) { return SQLTables(h, nullptr, 0, text(db.schema), SQL_NTS, text(db.name("parent")), SQL_NTS, nullptr, 0); }},
        {"columns", 18, [&](SQLHSTMT h) { return SQLColumns(h, nullptr, 0, text(db.schema), SQL_NTS, text(db.name("parent")), SQL_NTS, nullptr, 0); }},
        {"statistics", 13, [&](SQLHSTMT h) { return SQLStatistics(h, nullptr, 0, text(db.schema), SQL_NTS, text(db.name("parent")), SQL_NTS, SQL_INDEX_ALL, SQL_QUICK); }},
    };
    const std::map<SQLSMALLINT, std::string> type_names = {
        {SQL_CHAR, "CHAR"}, {SQL_VARCHAR, "VARCHAR"}, {SQL_SMALLINT, "SMALLINT"}, {SQL_INTEGER, "INTEGER"}};
    for (const Call &c : calls) {
      SCOPED_TRACE(c.what);
      SQLHSTMT h = db.s.statement();
      for (int round = 0; round < 2; ++round) {
        JavaCallCounter counter;
        ASSERT_TRUE(counter.installed());
        ASSERT_TRUE(SQL_SUCCEEDED(c.run(h))) << stmt_diag(h);
        SQLSMALLINT columns = 0;
        ASSERT_EQ(SQLNumResultCols(h, &columns), SQL_SUCCESS);
        ASSERT_GE(columns, c.odbc_columns);
        for (SQLUSMALLINT col = 1; col <= columns; ++col) {
          SQLCHAR name[128] = {0};
          SQLSMALLINT len = 0, type = 0, digits = 0, nullable = 0;
          SQLULEN size = 0;
          ASSERT_EQ(SQLDescribeCol(h, col, name, sizeof name, &len, &type, &size, &digits, &nullable), SQL_SUCCESS);
          char type_name[128] = {0};
          ASSERT_EQ(SQLColAttribute(h, col, SQL_DESC_TYPE_NAME, type_name, sizeof type_name, &len, nullptr),
                    SQL_SUCCESS);
          if (col > c.odbc_columns) continue;
          auto it = type_names.find(type);
          ASSERT_NE(it, type_names.end()) << name << " has type " << type;
          EXPECT_EQ(type_name, it->second) << name;
          EXPECT_GT(size, 0u) << name;
        }
        // The second call: the call, the result's column count, and the
        // JDBC types of the columns a JDBC driver adds to the ODBC ones.
        if (round == 1) EXPECT_LT(counter.calls(), static_cast<unsigned long>(columns)) << "calls into Java";
        EXPECT_TRUE(SQL_SUCCEEDED(SQLFreeStmt(h, SQL_CLOSE)));
      }
      SQLFreeHandle(SQL_HANDLE_STMT, h);
    }
  });
}

}  // namespace

namespace {

// Schema names are on by default for a data source of odbc.ini as for a
// connection string: a section without a with_schema line gives them.
TEST(Catalog, DataSourceWithoutASchemaLineGivesSchemaNames) {
  DbTarget t = h2_database("cat_dsn_schema");
  write_ini_files({}, t.odbc_ini);
  DbTarget by_dsn = t;
  by_dsn.connection = "DSN=" + t.dsn;
  for (const DbTarget &target : {t, by_dsn}) {
    SCOPED_TRACE(target.connection.substr(0, 12));
    Session s;
    ASSERT_TRUE(s.open(target)) << s.error;
    s.run("CREATE TABLE IF NOT EXISTS SCHEMA_SEEN (ID INT)");
    SQLHSTMT h = s.statement();
    ASSERT_EQ(SQLTables(h, nullptr, 0, nullptr, 0, text("SCHEMA_SEEN"), SQL_NTS, nullptr, 0), SQL_SUCCESS)
        << stmt_diag(h);
    ASSERT_EQ(SQLFetch(h), SQL_SUCCESS) << stmt_diag(h);
    char schema[64] = "";
    SQLLEN ind = 0;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLGetData(h, 2, SQL_C_CHAR, schema, sizeof schema, &ind)));
    EXPECT_STREQ(schema, "PUBLIC");
    SQLFreeHandle(SQL_HANDLE_STMT, h);
  }
}

}  // namespace
