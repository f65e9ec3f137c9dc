// Catalog results no real database gives on demand, through the scripted
// test JDBC driver: a getColumns of 12 columns over two tables, null result
// sets, odd type codes and the SQLGetTypeInfo filter under scrolling, the
// SCHEMA and CLEAN_METADATA corrections, and what the arguments look like
// when they reach DatabaseMetaData.
#include "odbc/support/rows.h"
#include "odbc/support/session.h"

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

using namespace stvn_test;

namespace {

// Empty until EdgeEnvironment::SetUp fills it. rows_file and Scripted::open both build their paths
// from g_ini.dir, so neither may run during static initialisation.
IniFiles g_ini;

// googletest calls SetUp after main has started and before the first test, so every test finds the
// directory in place.
class EdgeEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { g_ini = write_ini_files({}); }
};
// Registration has to happen before the tests are run, so it hangs on the initialiser of a global;
// the pointer itself is not read again. googletest owns the environment and deletes it, so nothing
// here may.
const auto *g_env = ::testing::AddGlobalTestEnvironment(new EdgeEnvironment);

// ODBC declares its input strings as non-const SQLCHAR pointers although it just reads them. The
// cast lets literals be passed; the result must never be used as an output buffer.
SQLCHAR *text(const char *s) { return reinterpret_cast<SQLCHAR *>(const_cast<char *>(s)); }

// Writes a rows file for the scripted driver and returns its path.
std::string rows_file(const std::string &name, const std::string &content) {
  // Rows files share one directory, so a name used twice overwrites the earlier file. The unnamed
  // stream is destroyed at the end of its statement, which flushes and closes the file before a
  // connection can read it.
  const std::string path = g_ini.dir + "/" + name + ".rows";
  std::ofstream(path) << content;
  return path;
}

// One connection to the scripted driver.
struct Scripted {
  // Both handles stay null until open() has allocated them; the destructor goes by that to know
  // what there is to release after a partial open.
  SQLHENV env = nullptr;
  SQLHDBC dbc = nullptr;
  std::string log;

  // `url_options`: more options of the JDBC URL; `settings`: more
  // connection string settings (CLEAN_METADATA=1;SCHEMA=0).
  bool open(const std::string &name, const std::string &url_options, const std::string &settings = "",
            SQLULEN odbc_version = SQL_OV_ODBC3) {
    // Kept as a member because metadata_calls() reads the same file later. The name decides the
    // path, so connections open at the same time need different names.
    log = g_ini.dir + "/" + name + ".log";
    // The order is fixed by ODBC: environment, then its version, then the connection handle, since
    // a connection cannot be allocated while the version is unset. The version also picks the date
    // and time codes an application sees, such as 93 or 11 for a timestamp.
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(odbc_version), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    // The braces keep the URL in one piece: its options are separated by semicolons, which would
    // otherwise end the URL value of the connection string. `url_options` therefore starts with
    // its own semicolon, while `settings` follows the braces and is read as ordinary keywords.
    const std::string cs = driver_keyword() + "DRIVERCLASS=org.stelvane.test.ScriptDriver;URL={jdbc:stvntest:ok;log=" +
                           log + url_options + "};CLASSPATH=" + STVN_TEST_JAR + ";" + settings;
    // SQL_DRIVER_NOPROMPT makes an incomplete or refused connection an error instead of a dialog
    // that would hang an unattended run.
    SQLRETURN rc = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR *>(const_cast<char *>(cs.c_str())),
                                    SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    // Records the diagnostics here but does not stop the test; the callers wrap open() in
    // ASSERT_TRUE for that, since a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(SQL_SUCCEEDED(rc)) << diag_text(SQL_HANDLE_DBC, dbc);
    return SQL_SUCCEEDED(rc);
  }
  // Releases in the reverse order of open(): a connection must be disconnected before its handle
  // is freed, and freed before its environment. SQLDisconnect also drops statements still
  // allocated on the connection, which covers a test that a fatal assertion ends early.
  ~Scripted() {
    if (dbc) {
      SQLDisconnect(dbc);
      SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    }
    if (env) SQLFreeHandle(SQL_HANDLE_ENV, env);
  }
  // The caller frees the handle. A failed allocation is recorded as a test failure and the handle
  // is still returned, so the following ODBC call fails too instead of the test stopping here.
  SQLHSTMT statement() {
    SQLHSTMT h = nullptr;
    EXPECT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h), SQL_SUCCESS);
    return h;
  }
  // The DatabaseMetaData calls of the log (getSearchStringEscape and the
  // identifier-case questions left out), in order.
  std::vector<std::string> metadata_calls() const {
    std::vector<std::string> out;
    // The whole log is read again on each call, so the result holds everything since the
    // connection was opened. A test that wants the effect of one call compares the size before and
    // after it.
    std::istringstream in(read_file(log));
    // rfind with position 0 is a starts-with test, so lines of other objects and metadata
    // questions not named get... fall out. The find calls look at the whole line, arguments
    // included: a table name containing "getDriver" would hide its call. A line
    // "DatabaseMetaData.getTables null null T null" is returned as "getTables null null T null".
    for (std::string line; std::getline(in, line);)
      if (line.rfind("DatabaseMetaData.get", 0) == 0 && line.find("getSearchStringEscape") == std::string::npos &&
          line.find("getDatabaseProduct") == std::string::npos && line.find("getDriver") == std::string::npos &&
          line.find("getDefaultTransaction") == std::string::npos && line.find("getURL") == std::string::npos &&
          line.find("getUserName") == std::string::npos && line.find("getConnection") == std::string::npos)
        out.push_back(line.substr(strlen("DatabaseMetaData.")));
    return out;
  }
};

// getColumns with only the first 12 JDBC columns, over two tables.
const char *TWELVE_COLUMNS =
    "TABLE_CAT|TABLE_CAT|VARCHAR|12;TABLE_SCHEM|TABLE_SCHEM|VARCHAR|12;TABLE_NAME|TABLE_NAME|VARCHAR|12;"
    "COLUMN_NAME|COLUMN_NAME|VARCHAR|12;DATA_TYPE|DATA_TYPE|INTEGER|4;TYPE_NAME|TYPE_NAME|VARCHAR|12;"
    "COLUMN_SIZE|COLUMN_SIZE|INTEGER|4;BUFFER_LENGTH|BUFFER_LENGTH|INTEGER|4;"
    "DECIMAL_DIGITS|DECIMAL_DIGITS|INTEGER|4;NUM_PREC_RADIX|NUM_PREC_RADIX|INTEGER|4;"
    "NULLABLE|NULLABLE|INTEGER|4;REMARKS|REMARKS|VARCHAR|12\n"
    "C|S|T1|ID|4|INTEGER|~|~|~|~|0|~\n"
    "C|S|T1|NAME|12|VARCHAR|~|~|~|~|1|~\n"
    "C|S|T1|FLAG|16|BOOLEAN|~|~|~|~|~|~\n"
    "C|S|T2|DOC|2005|CLOB|~|~|~|~|1|~\n"
    "C|S|T2|PIC|2004|BLOB|~|~|~|~|1|~\n"
    "C|S|T2|TS|93|TIMESTAMP|~|~|~|~|1|~\n";

// In a rows file the first line describes the columns, separated by semicolons, with the type name
// and JDBC type code as the last two fields of each. Every further line is a row with fields
// separated by a bar, and ~ stands for NULL.
TEST(CatalogEdge, TwelveColumnGetColumnsIsCompletedAndCleaned) {
  Scripted db;
  ASSERT_TRUE(db.open("twelve", ";rows.getColumns=" + rows_file("twelve", TWELVE_COLUMNS), "CLEAN_METADATA=1"));
  SQLHSTMT h = db.statement();
  ASSERT_EQ(SQLColumns(h, nullptr, 0, nullptr, 0, text("T%"), SQL_NTS, nullptr, 0), SQL_SUCCESS) << stmt_diag(h);
  SQLSMALLINT columns = 0;
  ASSERT_EQ(SQLNumResultCols(h, &columns), SQL_SUCCESS);
  // ODBC's SQLColumns has 18 columns, so numbers 13 to 18, which the rows file lacks, must come
  // from the driver under test.
  EXPECT_EQ(columns, 18);
  // The added columns are described from their template types.
  struct Added {
    // Counted from 1, as ODBC counts columns.
    SQLUSMALLINT column;
    const char *name;
    SQLSMALLINT type;
    // Display size counts characters and octet length counts bytes: a VARCHAR of 255 takes 4 bytes
    // a character, so 1020; an INTEGER shows as a sign and ten digits, 11, in 4 bytes; a SMALLINT
    // as a sign and five digits, 6, in 2 bytes.
    SQLLEN display_size, octet_length;
    const char *type_name;
  };
  for (const Added &a : {Added{13, "COLUMN_DEF", SQL_VARCHAR, 255, 1020, "VARCHAR"},
                         Added{14, "SQL_DATA_TYPE", SQL_SMALLINT, 6, 2, "SMALLINT"},
                         Added{16, "CHAR_OCTET_LENGTH", SQL_INTEGER, 11, 4, "INTEGER"},
                         Added{17, "ORDINAL_POSITION", SQL_INTEGER, 11, 4, "INTEGER"},
                         Added{18, "IS_NULLABLE", SQL_VARCHAR, 255, 1020, "VARCHAR"}}) {
    SCOPED_TRACE(a.name);
    SQLCHAR name[64];
    SQLSMALLINT len = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    // The description is asked for before anything is fetched, so it cannot depend on a row having
    // been read.
    ASSERT_EQ(SQLDescribeCol(h, a.column, name, sizeof name, &len, &type, &size, &digits, &nullable), SQL_SUCCESS);
    EXPECT_STREQ(reinterpret_cast<char *>(name), a.name);
    EXPECT_EQ(type, a.type);
    EXPECT_EQ(nullable, SQL_NULLABLE);
    SQLLEN display = 0, octets = 0;
    // Numeric attributes come back through the last argument, with the character buffer left null;
    // the type name below is text and uses the buffer and its length instead.
    SQLColAttribute(h, a.column, SQL_DESC_DISPLAY_SIZE, nullptr, 0, nullptr, &display);
    SQLColAttribute(h, a.column, SQL_DESC_OCTET_LENGTH, nullptr, 0, nullptr, &octets);
    EXPECT_EQ(display, a.display_size);
    EXPECT_EQ(octets, a.octet_length);
    char type_name[64];
    ASSERT_EQ(SQLColAttribute(h, a.column, SQL_DESC_TYPE_NAME, type_name, sizeof type_name, &len, nullptr),
              SQL_SUCCESS);
    EXPECT_STREQ(type_name, a.type_name);
  }
  // fetch_all gives each value as text, with NULL as NULL_TEXT, so numbers are compared as strings
  // below.
  const std::vector<TextRow> rows = fetch_all(h);
  // Fatal, because the loop below uses the row number as an index into `want`.
  ASSERT_EQ(rows.size(), 6u) << stmt_diag(h);
  const std::string N = NULL_TEXT;
  // DATA_TYPE, COLUMN_SIZE, BUFFER_LENGTH, DECIMAL_DIGITS, NUM_PREC_RADIX,
  // NULLABLE, SQL_DATA_TYPE, SQL_DATETIME_SUB, CHAR_OCTET_LENGTH,
  // ORDINAL_POSITION, IS_NULLABLE
  const std::vector<std::vector<std::string>> want = {
      {"4", "10", "4", "0", "10", "0", "4", N, N, "1", "NO"},
      {"12", "255", "1020", N, N, "1", "12", N, "1020", "2", "YES"},
      {"-7", "1", "1", "0", "10", "2", "-7", N, N, "3", ""},
      {"-1", "255", "1020", N, N, "1", "-1", N, "1020", "1", "YES"},
      {"-4", "255", "255", N, N, "1", "-4", N, "255", "2", "YES"},
      {"93", "19", "16", "0", N, "1", "9", "3", N, "3", "YES"},
  };
  // ODBC column numbers from 1, in the order of the fields of `want`, so the two lists must be
  // changed together: checked[10] is 18, read from rows[r][17] and compared with want[r][10]. In
  // the third row JDBC's BOOLEAN 16 turns into SQL_BIT, -7, and its NULL in NULLABLE into 2,
  // unknown, with IS_NULLABLE empty. ORDINAL_POSITION counts within a table: FLAG is 3 in T1, then
  // DOC starts T2 at 1.
  const size_t checked[] = {5, 7, 8, 9, 10, 11, 14, 15, 16, 17, 18};
  for (size_t r = 0; r < rows.size(); ++r) {
    // Index 3 is COLUMN_NAME, so a failure is reported as, for example, "row 4 DOC".
    SCOPED_TRACE("row " + std::to_string(r + 1) + " " + rows[r][3]);
    for (size_t i = 0; i < std::size(checked); ++i) EXPECT_EQ(rows[r][checked[i] - 1], want[r][i]) << "column " << checked[i];
  }
  SQLFreeHandle(SQL_HANDLE_STMT, h);
}

// getTables with the five ODBC columns and one of the JDBC driver's own.
std::string tables_with(const char *added) {
  // The header line is left open on purpose: `added` must supply the last columns, the line break
  // and then the rows.
  return std::string("TABLE_CAT|TABLE_CAT|VARCHAR|12;TABLE_SCHEM|TABLE_SCHEM|VARCHAR|12;"
                     "TABLE_NAME|TABLE_NAME|VARCHAR|12;TABLE_TYPE|TABLE_TYPE|VARCHAR|12;REMARKS|REMARKS|VARCHAR|12;") +
         added;
}

// getPrimaryKeys with its six standard columns and an unfinished header line. `added` completes
// it: "OWNER|OWNER|VARCHAR|12", a line break, then rows of seven fields.
std::string keys_with(const char *added) {
  return std::string("TABLE_CAT|TABLE_CAT|VARCHAR|12;TABLE_SCHEM|TABLE_SCHEM|VARCHAR|12;"
                     "TABLE_NAME|TABLE_NAME|VARCHAR|12;COLUMN_NAME|COLUMN_NAME|VARCHAR|12;"
                     "KEY_SEQ|KEY_SEQ|SMALLINT|5;PK_NAME|PK_NAME|VARCHAR|12;") +
         added;
}

// The description of a JDBC driver's own columns is kept between calls:
// each connection keeps its own (two connections whose added columns have
// the same type and different names), and a later call gives the same
// description and the values of its own rows.
TEST(CatalogEdge, AddedColumnsKeepTheirConnectionsDescription) {
  struct Conn {
    // `name` serves as the name of the log and of the rows file, `added` completes keys_with(),
    // and `value` is what the seventh column of the single row must hold.
    const char *name, *added, *value;
  } conns[] = {
      {"owner", "OWNER|OWNER|VARCHAR|12\nC|S|T|ID|1|PK|alice\n", "alice"},
      {"space", "TABLESPACE|TABLESPACE|VARCHAR|12\nC|S|T|ID|1|PK|fast\n", "fast"},
  };
  // Both connections stay open through the whole test; opened one after the other, they could not
  // show a description passing from one to the other.
  Scripted db[2];
  for (int i = 0; i < 2; ++i)
    ASSERT_TRUE(db[i].open(conns[i].name, ";rows.getPrimaryKeys=" + rows_file(conns[i].name, keys_with(conns[i].added))));
  // The calls alternate: owner, space, owner, space. The second call for "owner" thus comes after
  // "space" has described a column of the same position and type, and a description shared between
  // them would show TABLESPACE where OWNER belongs.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(std::string(conns[i].name) + " call " + std::to_string(round + 1));
      SQLHSTMT h = db[i].statement();
      ASSERT_EQ(SQLPrimaryKeys(h, nullptr, 0, nullptr, 0, text("T"), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
      SQLSMALLINT columns = 0;
      ASSERT_EQ(SQLNumResultCols(h, &columns), SQL_SUCCESS);
      // Six standard columns plus the one the JDBC driver adds, which SQLPrimaryKeys passes on,
      // unlike SQLTables.
      EXPECT_EQ(columns, 7);
      SQLCHAR name[64] = {0};
      SQLSMALLINT len = 0, type = 0, digits = 0, nullable = 0;
      SQLULEN size = 0;
      ASSERT_EQ(SQLDescribeCol(h, 7, name, sizeof name, &len, &type, &size, &digits, &nullable), SQL_SUCCESS);
      const std::string added = conns[i].added;
      // The expected name is the text of `added` up to its first bar: OWNER or TABLESPACE.
      EXPECT_EQ(reinterpret_cast<char *>(name), added.substr(0, added.find('|')));
      EXPECT_EQ(type, SQL_VARCHAR);
      const std::vector<TextRow> rows = fetch_all(h);
      ASSERT_EQ(rows.size(), 1u) << stmt_diag(h);
      // The whole row is compared, so a kept description that shifted or replaced the values would
      // be noticed as well as a wrong name.
      EXPECT_EQ(rows[0], (TextRow{"C", "S", "T", "ID", "1", "PK", conns[i].value}));
      SQLFreeHandle(SQL_HANDLE_STMT, h);
    }
  }
}

// SQLTables answers ODBC's five columns whatever the JDBC driver adds
// (JDBC's TYPE_CAT ... REF_GENERATION, or a driver's own): applications
// check the result's shape and size buffers from its description.
TEST(CatalogEdge, TablesHaveOdbcsFiveColumnsOnly) {
  Scripted db;
  // The file has seven columns: the five of ODBC, then TYPE_CAT and OWNER. The value "alice" sits
  // in the seventh and must not come through.
  ASSERT_TRUE(db.open("five", ";rows.getTables=" +
                                  rows_file("five", tables_with("TYPE_CAT|TYPE_CAT|VARCHAR|12;OWNER|OWNER|VARCHAR|12\n"
                                                                "C|S|T|TABLE|~|~|alice\n"))));
  SQLHSTMT h = db.statement();
  ASSERT_EQ(SQLTables(h, nullptr, 0, nullptr, 0, text("T"), SQL_NTS, nullptr, 0), SQL_SUCCESS) << stmt_diag(h);
  SQLSMALLINT columns = 0;
  ASSERT_EQ(SQLNumResultCols(h, &columns), SQL_SUCCESS);
  EXPECT_EQ(columns, 5);
  const std::vector<TextRow> rows = fetch_all(h);
  ASSERT_EQ(rows.size(), 1u) << stmt_diag(h);
  // The ~ in the fifth field is REMARKS and arrives as NULL; the two fields after it are gone.
  EXPECT_EQ(rows[0], (TextRow{"C", "S", "T", "TABLE", NULL_TEXT}));
  SQLFreeHandle(SQL_HANDLE_STMT, h);
}

// Uses the rows of the twelve-column test again, with the environment set to ODBC 2. The concise
// code in DATA_TYPE changes from 93 to 11, while SQL_DATA_TYPE 9 and SQL_DATETIME_SUB 3 are the
// same under both versions.
TEST(CatalogEdge, OdbcTwoDateAndTimeCodesInColumns) {
  Scripted db;
  ASSERT_TRUE(db.open("odbc2", ";rows.getColumns=" + rows_file("odbc2", TWELVE_COLUMNS), "CLEAN_METADATA=1",
                      SQL_OV_ODBC2));
  SQLHSTMT h = db.statement();
  ASSERT_EQ(SQLColumns(h, nullptr, 0, nullptr, 0, text("T2"), SQL_NTS, nullptr, 0), SQL_SUCCESS) << stmt_diag(h);
  const std::vector<TextRow> rows = fetch_all(h);
  // The call asks for T2 but the rows of T1 come back too: the scripted driver returns its file
  // without applying the pattern. The timestamp column TS is therefore the sixth row, index 5.
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[5][4], "11");   // DATA_TYPE SQL_TIMESTAMP
  EXPECT_EQ(rows[5][13], "9");   // SQL_DATA_TYPE
  EXPECT_EQ(rows[5][14], "3");   // SQL_DATETIME_SUB
  EXPECT_EQ(rows[5][6], "19");   // COLUMN_SIZE
  SQLFreeHandle(SQL_HANDLE_STMT, h);
}

TEST(CatalogEdge, NullResultSetsGiveEmptyResultsOfTheirShape) {
  // A rows option of "null" instead of a path makes that metadata method return a null result set,
  // which an application must see as an empty result and not as an error.
  std::string options;
  for (const char *m : {"getTables", "getSchemas", "getCatalogs", "getColumns", "getIndexInfo", "getVersionColumns",
                        "getBestRowIdentifier", "getPrimaryKeys", "getExportedKeys", "getImportedKeys",
                        "getCrossReference", "getProcedures", "getProcedureColumns", "getTablePrivileges",
                        "getColumnPrivileges", "getTypeInfo"})
    options += std::string(";rows.") + m + "=null";
  Scripted db;
  ASSERT_TRUE(db.open("nulls", options));
  struct Case {
    const char *what;
    // The number of columns ODBC defines for the result; with a null result set there is no JDBC
    // description to take it from.
    SQLSMALLINT columns;
    const char *first_name;
    // Holds the complete catalog call, so that functions with quite different arguments can go
    // through one loop.
    std::function<SQLRETURN(SQLHSTMT)> call;
  };
  // The arguments choose the JDBC method: SQLTables with an empty catalog, "%" as schema and an
  // empty table name is ODBC's request for the schema list, and SQLForeignKeys asks for exported
  // keys when just the primary key table is given, for imported keys when just the foreign key
  // table is.
  const Case cases[] = {
      {"tables", 5, "TABLE_CAT", [](SQLHSTMT h) { return SQLTables(h, nullptr, 0, nullptr, 0, text("T"), SQL_NTS, nullptr, 0); }},
      {"schemas", 5, "TABLE_CAT", [](SQLHSTMT h) { return SQLTables(h, text(""), 0, text("%"), SQL_NTS, text(""), 0, nullptr, 0); }},
      {"columns", 18, "TABLE_CAT", [](SQLHSTMT h) { return SQLColumns(h, nullptr, 0, nullptr, 0, text("T"), SQL_NTS, nullptr, 0); }},
      {"statistics", 13, "TABLE_CAT", [](SQLHSTMT h) { return SQLStatistics(h, nullptr, 0, nullptr, 0, text("T"), SQL_NTS, SQL_INDEX_ALL, SQL_QUICK); }},
      {"row version", 8, "SCOPE", [](SQLHSTMT h) { return SQLSpecialColumns(h, SQL_ROWVER, nullptr, 0, nullptr, 0, text("T"), SQL_NTS, SQL_SCOPE_SESSION, SQL_NULLABLE); }},
      {"best row id", 8, "SCOPE", [](SQLHSTMT h) { return SQLSpecialColumns(h, SQL_BEST_ROWID, nullptr, 0, nullptr, 0, text("T"), SQL_NTS, SQL_SCOPE_SESSION, SQL_NULLABLE); }},
      {"primary keys", 6, "TABLE_CAT", [](SQLHSTMT h) { return SQLPrimaryKeys(h, nullptr, 0, nullptr, 0, text("T"), SQL_NTS); }},
      {"exported keys", 14, "PKTABLE_CAT", [](SQLHSTMT h) { return SQLForeignKeys(h, nullptr, 0, nullptr, 0, text("T"), SQL_NTS, nullptr, 0, nullptr, 0, nullptr, 0); }},
      {"imported keys", 14, "PKTABLE_CAT", [](SQLHSTMT h) { return SQLForeignKeys(h, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, text("T"), SQL_NTS); }},
      {"procedures", 8, "PROCEDURE_CAT", [](SQLHSTMT h) { return SQLProcedures(h, nullptr, 0, nullptr, 0, text("P"), SQL_NTS); }},
      {"procedure columns", 19, "PROCEDURE_CAT", [](SQLHSTMT h) { return SQLProcedureColumns(h, nullptr, 0, nullptr, 0, text("P"), SQL_NTS, nullptr, 0); }},
      {"table privileges", 7, "TABLE_CAT", [](SQLHSTMT h) { return SQLTablePrivileges(h, nullptr, 0, nullptr, 0, text("T"), SQL_NTS); }},
      {"column privileges", 8, "TABLE_CAT", [](SQLHSTMT h) { return SQLColumnPrivileges(h, nullptr, 0, nullptr, 0, text("T"), SQL_NTS, nullptr, 0); }},
      {"type info", 19, "TYPE_NAME", [](SQLHSTMT h) { return SQLGetTypeInfo(h, SQL_ALL_TYPES); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    SQLHSTMT h = db.statement();
    // Non-fatal checks from here on, so one failing function does not hide the results of those
    // after it.
    EXPECT_EQ(c.call(h), SQL_SUCCESS) << stmt_diag(h);
    // Starts at -1, which is no possible count, so a call that leaves it unset cannot pass for a
    // result.
    SQLSMALLINT columns = -1;
    EXPECT_EQ(SQLNumResultCols(h, &columns), SQL_SUCCESS);
    EXPECT_EQ(columns, c.columns);
    SQLCHAR name[64] = {0};
    SQLSMALLINT len = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    EXPECT_EQ(SQLDescribeCol(h, 1, name, sizeof name, &len, &type, &size, &digits, &nullable), SQL_SUCCESS);
    EXPECT_STREQ(reinterpret_cast<char *>(name), c.first_name);
    // The description above must be available although there is no row; the first fetch then
    // reports the end at once.
    EXPECT_EQ(SQLFetch(h), SQL_NO_DATA);
    SQLFreeHandle(SQL_HANDLE_STMT, h);
  }
}

// getTypeInfo's 18 JDBC columns with odd type codes.
const char *TYPE_ROWS =
    "TYPE_NAME||VARCHAR|12;DATA_TYPE||INTEGER|4;PRECISION||INTEGER|4;LITERAL_PREFIX||VARCHAR|12;"
    "LITERAL_SUFFIX||VARCHAR|12;CREATE_PARAMS||VARCHAR|12;NULLABLE||SMALLINT|5;CASE_SENSITIVE||BOOLEAN|16;"
    "SEARCHABLE||SMALLINT|5;UNSIGNED_ATTRIBUTE||BOOLEAN|16;FIXED_PREC_SCALE||BOOLEAN|16;"
    "AUTO_INCREMENT||BOOLEAN|16;LOCAL_TYPE_NAME||VARCHAR|12;MINIMUM_SCALE||SMALLINT|5;"
    "MAXIMUM_SCALE||SMALLINT|5;SQL_DATA_TYPE||INTEGER|4;SQL_DATETIME_SUB||INTEGER|4;NUM_PREC_RADIX||INTEGER|4\n"
    "BOOLEAN|16|1|~|~|~|1|false|2|false|false|false|BOOLEAN|0|0|0|0|2\n"
    "INTEGER|4|10|~|~|~|1|false|2|false|false|false|INTEGER|0|0|0|0|10\n"
    "CLOB|2005|0|'|'|~|1|true|3|false|false|false|CLOB|0|0|0|0|0\n"
    "BLOB|2004|0|~|~|~|1|false|0|false|false|false|BLOB|0|0|0|0|0\n"
    "OTHER|1111|0|~|~|~|1|false|0|false|false|false|OTHER|0|0|0|0|0\n"
    "NVARCHAR|-9|100|'|'|length|1|true|3|false|false|false|NVARCHAR|0|0|0|0|0\n"
    "DECIMAL|3|38|~|~|~|1|false|2|false|false|false|DECIMAL|0|38|0|0|10\n"
    "VARBINARY|-3|0|~|~|~|1|false|2|false|false|false|VARBINARY|0|0|0|0|0\n"
    "DATE|91|10|~|~|~|1|false|2|false|false|false|DATE|0|0|0|0|0\n"
    "SERIAL|4|10|~|~|~|1|false|2|false|false|false|SERIAL|0|0|0|0|10\n"
    "TIMESTAMP|93|26|~|~|~|1|false|2|false|false|false|TIMESTAMP|0|6|0|0|0\n";

// CLEAN_METADATA=1 is on, so this covers the corrected texts and codes as well as the order and
// the filter; the scrolling test below uses the same rows without that setting.
TEST(CatalogEdge, TypeInfoCodesRewriteAndFilter) {
  Scripted db;
  ASSERT_TRUE(db.open("types", ";rows.getTypeInfo=" + rows_file("types", TYPE_ROWS), "CLEAN_METADATA=1"));
  // Each request gets a statement of its own and the rows are copied out before it is freed, so
  // the requests cannot affect one another.
  auto type_info = [&](SQLSMALLINT type) {
    SQLHSTMT h = db.statement();
    EXPECT_EQ(SQLGetTypeInfo(h, type), SQL_SUCCESS) << stmt_diag(h);
    std::vector<TextRow> rows = fetch_all(h);
    SQLFreeHandle(SQL_HANDLE_STMT, h);
    return rows;
  };
  // By DATA_TYPE, OTHER left out, and the long text offered as wide text
  // too (the rows name no wide long type of their own).
  const std::vector<TextRow> all = type_info(SQL_ALL_TYPES);
  // column_of counts columns from 1. Eleven rows go in; OTHER, 1111, is dropped and CLOB appears
  // twice, as -1 and as -10, so eleven come out. BOOLEAN 16 becomes -7 and BLOB 2004 becomes -4.
  // INTEGER and SERIAL share code 4 and keep the order of the file.
  EXPECT_EQ(column_of(all, 2), (std::vector<std::string>{"-10", "-9", "-7", "-4", "-3", "-1", "3", "4", "4", "91", "93"}));
  EXPECT_EQ(column_of(all, 1), (std::vector<std::string>{"CLOB", "NVARCHAR", "BOOLEAN", "BLOB", "VARBINARY", "CLOB",
                                                         "DECIMAL", "INTEGER", "SERIAL", "DATE", "TIMESTAMP"}));
  // Fatal, since the checks below index up to all[10]. Both indexes count from 0, so all[6][5] is
  // the seventh row's sixth column.
  ASSERT_EQ(all.size(), 11u);
  // The file has NULL here; the text is supplied by the correction.
  EXPECT_EQ(all[6][5], "precision,scale");  // DECIMAL CREATE_PARAMS
  EXPECT_EQ(all[4][3], "0x");               // VARBINARY LITERAL_PREFIX
  EXPECT_EQ(all[4][4], NULL_TEXT);          // and no suffix
  EXPECT_EQ(all[10][3], "{ts'");            // TIMESTAMP
  EXPECT_EQ(all[10][4], "'}");
  EXPECT_EQ(all[10][15], "9");              // SQL_DATA_TYPE
  EXPECT_EQ(all[10][16], "3");              // SQL_DATETIME_SUB
  EXPECT_EQ(all[0][18], NULL_TEXT);         // INTERVAL_PRECISION: not in the JDBC result
  // One code can match several rows, and each of them is returned.
  EXPECT_EQ(column_of(type_info(SQL_INTEGER), 1), (std::vector<std::string>{"INTEGER", "SERIAL"}));
  // The filter compares the ODBC code: the file says 16, while SQL_BIT is -7.
  EXPECT_EQ(column_of(type_info(SQL_BIT), 1), std::vector<std::string>{"BOOLEAN"});
  EXPECT_EQ(column_of(type_info(SQL_DATE), 1), std::vector<std::string>{"DATE"});  // the ODBC 2 code finds it
  // A type the data source does not have is a successful call with no rows, not an error.
  EXPECT_TRUE(type_info(SQL_GUID).empty());

  // The indicator of a rewritten text is its own length.
  SQLHSTMT h = db.statement();
  ASSERT_EQ(SQLGetTypeInfo(h, SQL_DECIMAL), SQL_SUCCESS);
  ASSERT_EQ(SQLFetch(h), SQL_SUCCESS);
  char params[32];
  SQLLEN ind = 0;
  ASSERT_EQ(SQLGetData(h, 6, SQL_C_CHAR, params, sizeof params, &ind), SQL_SUCCESS);
  // "precision,scale" has 9 + 1 + 5 = 15 characters. The JDBC value behind it is NULL, so an
  // indicator taken from that value would report SQL_NULL_DATA instead of a length.
  EXPECT_EQ(ind, 15);
  SQLFreeHandle(SQL_HANDLE_STMT, h);
}

TEST(CatalogEdge, RejectedTypeInfoRowsMoveOnInTheScrollDirection) {
  Scripted db;
  ASSERT_TRUE(db.open("scroll", ";rows.getTypeInfo=" + rows_file("scroll", TYPE_ROWS)));
  SQLHSTMT h = db.statement();
  // Has to come before SQLGetTypeInfo, because the call opens the cursor and the attribute decides
  // what kind it is.
  ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_CURSOR_SCROLLABLE, reinterpret_cast<SQLPOINTER>(SQL_SCROLLABLE), 0),
            SQL_SUCCESS) << stmt_diag(h);
  ASSERT_EQ(SQLGetTypeInfo(h, SQL_INTEGER), SQL_SUCCESS) << stmt_diag(h);
  // Moves the cursor and returns the type name found there, or a text for the end and for an
  // error, so each step below is one comparison. `offset` matters for SQL_FETCH_ABSOLUTE; the
  // other orientations used here ignore it.
  auto name_at = [&](SQLSMALLINT orientation, SQLLEN offset) -> std::string {
    SQLRETURN rc = SQLFetchScroll(h, orientation, offset);
    if (rc == SQL_NO_DATA) return "no data";
    if (!SQL_SUCCEEDED(rc)) return "error " + stmt_diag(h);
    char name[32];
    SQLLEN ind = 0;
    SQLGetData(h, 1, SQL_C_CHAR, name, sizeof name, &ind);
    return name;
  };
  // The rows are ordered by type: the INTEGER rows are the eighth and the
  // ninth of eleven; those before and after them are rejected.
  EXPECT_EQ(name_at(SQL_FETCH_FIRST, 0), "INTEGER");
  // Starts at row 11, TIMESTAMP, and goes backwards over DATE to row 9.
  EXPECT_EQ(name_at(SQL_FETCH_LAST, 0), "SERIAL");
  // Row 1 is the CLOB row with code -10. Rejected rows lead forwards from there to row 8; the
  // position counts the unfiltered rows, not the matching ones.
  EXPECT_EQ(name_at(SQL_FETCH_ABSOLUTE, 1), "INTEGER");
  // A negative position counts from the end and also searches towards the start: -1 is row 11,
  // which is rejected, and row 9 is the first match before it.
  EXPECT_EQ(name_at(SQL_FETCH_ABSOLUTE, -1), "SERIAL");
  EXPECT_EQ(name_at(SQL_FETCH_ABSOLUTE, 3), "INTEGER");   // BOOLEAN rejected: onwards
  EXPECT_EQ(name_at(SQL_FETCH_ABSOLUTE, 9), "SERIAL");
  EXPECT_EQ(name_at(SQL_FETCH_PRIOR, 0), "INTEGER");
  EXPECT_EQ(name_at(SQL_FETCH_PRIOR, 0), "no data");      // DECIMAL rejected, then the start
  // The failed SQL_FETCH_PRIOR has left the cursor before the first row, so the next fetch runs
  // forwards over seven rejected rows and finds row 8 again.
  EXPECT_EQ(name_at(SQL_FETCH_NEXT, 0), "INTEGER");
  EXPECT_EQ(name_at(SQL_FETCH_NEXT, 0), "SERIAL");
  // Rows 10 and 11 are rejected and the cursor passes the end.
  EXPECT_EQ(name_at(SQL_FETCH_NEXT, 0), "no data");
  SQLFreeHandle(SQL_HANDLE_STMT, h);
}

// Catalog and schema are both filled, so that SCHEMA=0 has something to take away.
const char *TABLE_ROWS =
    "TABLE_CAT||VARCHAR|12;TABLE_SCHEM||VARCHAR|12;TABLE_NAME||VARCHAR|12;TABLE_TYPE||VARCHAR|12;REMARKS||VARCHAR|12\n"
    "CAT|SCH|T1|TABLE|~\n";
// JDBC puts the schema name first and the catalog second, the reverse of the ODBC result. One row
// has a catalog and one has none, as the two are answered differently.
const char *SCHEMA_ROWS = "TABLE_SCHEM||VARCHAR|12;TABLE_CATALOG||VARCHAR|12\nSCHEMA_A|CAT\nSCHEMA_B|~\n";
// Catalog and schema values differ between the two sides, PC and PS against FC and FS, so blanking
// the wrong side would show.
const char *KEY_ROWS =
    "PKTABLE_CAT||VARCHAR|12;PKTABLE_SCHEM||VARCHAR|12;PKTABLE_NAME||VARCHAR|12;PKCOLUMN_NAME||VARCHAR|12;"
    "FKTABLE_CAT||VARCHAR|12;FKTABLE_SCHEM||VARCHAR|12;FKTABLE_NAME||VARCHAR|12;FKCOLUMN_NAME||VARCHAR|12;"
    "KEY_SEQ||SMALLINT|5;UPDATE_RULE||SMALLINT|5;DELETE_RULE||SMALLINT|5;FK_NAME||VARCHAR|12;PK_NAME||VARCHAR|12;"
    "DEFERRABILITY||SMALLINT|5\n"
    "PC|PS|P|ID|FC|FS|F|PID|1|0|1|FK|PK|7\n";
// The type codes are JDBC's, 16 and 2005, and have to be translated on the way out.
const char *ROWID_ROWS =
    "SCOPE||SMALLINT|5;COLUMN_NAME||VARCHAR|12;DATA_TYPE||INTEGER|4;TYPE_NAME||VARCHAR|12;COLUMN_SIZE||INTEGER|4;"
    "BUFFER_LENGTH||INTEGER|4;DECIMAL_DIGITS||SMALLINT|5;PSEUDO_COLUMN||SMALLINT|5\n"
    "2|FLAG|16|BOOLEAN|1|1|0|1\n"
    "2|DOC|2005|CLOB|0|0|0|1\n";
// The first row has TYPE 0, a table statistics row, yet carries index values that do not belong
// there; the second is an ordinary index of TYPE 3.
const char *INDEX_ROWS =
    "TABLE_CAT||VARCHAR|12;TABLE_SCHEM||VARCHAR|12;TABLE_NAME||VARCHAR|12;NON_UNIQUE||BOOLEAN|16;"
    "INDEX_QUALIFIER||VARCHAR|12;INDEX_NAME||VARCHAR|12;TYPE||SMALLINT|5;ORDINAL_POSITION||SMALLINT|5;"
    "COLUMN_NAME||VARCHAR|12;ASC_OR_DESC||VARCHAR|12;CARDINALITY||INTEGER|4;PAGES||INTEGER|4;"
    "FILTER_CONDITION||VARCHAR|12\n"
    "C|S|T|false|Q|IDX|0|1|ID|A|10|1|F\n"
    "C|S|T|true|Q|IDX2|3|1|ID|D|10|1|~\n";

TEST(CatalogEdge, SchemaListAndSchemaOffAndTableStatistics) {
  const std::string options = ";rows.getTables=" + rows_file("t", TABLE_ROWS) + ";rows.getSchemas=" +
                              rows_file("s", SCHEMA_ROWS) + ";rows.getImportedKeys=" + rows_file("k", KEY_ROWS) +
                              ";rows.getIndexInfo=" + rows_file("i", INDEX_ROWS) +
                              ";rows.getBestRowIdentifier=" + rows_file("b", ROWID_ROWS);
  // The same files serve both runs; just the setting changes, so each difference in the expected
  // rows below comes from SCHEMA.
  for (int schema : {1, 0}) {
    SCOPED_TRACE("SCHEMA=" + std::to_string(schema));
    Scripted db;
    ASSERT_TRUE(db.open("schema" + std::to_string(schema), options, "SCHEMA=" + std::to_string(schema)));
    // Takes the catalog call as a function, runs it on a fresh statement and frees that statement
    // after copying the rows.
    auto rows = [&](std::function<SQLRETURN(SQLHSTMT)> call) {
      SQLHSTMT h = db.statement();
      EXPECT_EQ(call(h), SQL_SUCCESS) << stmt_diag(h);
      std::vector<TextRow> r = fetch_all(h);
      SQLFreeHandle(SQL_HANDLE_STMT, h);
      return r;
    };
    const std::string N = NULL_TEXT;
    const std::vector<TextRow> tables =
        rows([](SQLHSTMT h) { return SQLTables(h, nullptr, 0, nullptr, 0, text("T1"), SQL_NTS, nullptr, 0); });
    ASSERT_EQ(tables.size(), 1u);
    // With SCHEMA=0 the catalog and the schema are reported as NULL even though the JDBC row has
    // both.
    EXPECT_EQ(tables[0], (TextRow{schema ? "CAT" : N, schema ? "SCH" : N, "T1", "TABLE", N}));

    // The schema list: names in TABLE_SCHEM; TABLE_CAT empty where the
    // JDBC row had a catalog, else NULL.
    const std::vector<TextRow> schemas = rows(
        [](SQLHSTMT h) { return SQLTables(h, text(""), 0, text("%"), SQL_NTS, text(""), 0, nullptr, 0); });
    ASSERT_EQ(schemas.size(), 2u);
    if (schema) {
      EXPECT_EQ(schemas[0], (TextRow{"", "SCHEMA_A", N, N, N}));
      EXPECT_EQ(schemas[1], (TextRow{N, "SCHEMA_B", N, N, N}));
    } else {
      // The schema name itself goes too, leaving a row of NULLs; the number of rows stays at two.
      EXPECT_EQ(schemas[0], (TextRow{N, N, N, N, N}));
    }

    // Imported keys (without schemas a primary key's catalog is not asked
    // for, so the call still asks for imported keys): only the primary
    // key's catalog and schema go.
    const std::vector<TextRow> keys = rows([&](SQLHSTMT h) {
      return SQLForeignKeys(h, schema ? nullptr : text("PC"), schema ? 0 : SQL_NTS, nullptr, 0, nullptr, 0, nullptr,
                            0, nullptr, 0, text("F"), SQL_NTS);
    });
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0][0], schema ? "PC" : N);
    EXPECT_EQ(keys[0][1], schema ? "PS" : N);
    EXPECT_EQ(keys[0][4], "FC");
    EXPECT_EQ(keys[0][5], "FS");
    // DEFERRABILITY is the last column, so this also shows that the row has kept its full width.
    EXPECT_EQ(keys[0][13], "7");

    // A table statistics row has no index columns.
    const std::vector<TextRow> stats = rows([](SQLHSTMT h) {
      return SQLStatistics(h, nullptr, 0, nullptr, 0, text("T"), SQL_NTS, SQL_INDEX_ALL, SQL_ENSURE);
    });
    ASSERT_EQ(stats.size(), 2u);
    // For TYPE 0 the fields describing an index become NULL: NON_UNIQUE, qualifier, name,
    // position, column, order and the filter "F". CARDINALITY 10 and PAGES 1 stay, as they
    // describe the table.
    EXPECT_EQ(stats[0], (TextRow{schema ? "C" : N, schema ? "S" : N, "T", N, N, N, "0", N, N, N, "10", "1", N}));
    EXPECT_EQ(stats[1][5], "IDX2");
    // JDBC gives a boolean here and ODBC a number: true becomes 1.
    EXPECT_EQ(stats[1][3], "1");  // NON_UNIQUE
    EXPECT_EQ(stats[1][9], "D");

    // Special columns keep their rows whatever SCHEMA says; their type
    // codes are ODBC codes.
    const std::vector<TextRow> special = rows([](SQLHSTMT h) {
      return SQLSpecialColumns(h, SQL_BEST_ROWID, nullptr, 0, nullptr, 0, text("T"), SQL_NTS, SQL_SCOPE_SESSION,
                               SQL_NULLABLE);
    });
    ASSERT_EQ(special.size(), 2u);
    // 16 is reported as -7 and, in the next row, 2005 as -1. CLEAN_METADATA is not set in this
    // test, so the translation does not depend on it.
    EXPECT_EQ(special[0], (TextRow{"2", "FLAG", "-7", "BOOLEAN", "1", "1", "0", "1"}));
    EXPECT_EQ(special[1][2], "-1");
  }
}

TEST(CatalogEdge, ArgumentsAsTheyReachDatabaseMetaData) {
  // The JDBC driver's escape character is set to one that differs from the backslash ODBC
  // applications write. An escape passed on untranslated would then appear in the log as a
  // backslash.
  std::string options = ";escape=!";
  // Only the arguments matter here, so every method answers with a null result set and no rows
  // files are needed.
  for (const char *m : {"getTables", "getSchemas", "getCatalogs", "getTableTypes", "getColumns", "getIndexInfo",
                        "getPrimaryKeys", "getExportedKeys",
                        "getImportedKeys", "getCrossReference", "getProcedures", "getProcedureColumns",
                        "getTablePrivileges", "getColumnPrivileges", "getBestRowIdentifier"})
    options += std::string(";rows.") + m + "=null";
  Scripted db;
  ASSERT_TRUE(db.open("args", options));
  struct Case {
    const char *what;
    std::function<SQLRETURN(SQLHSTMT)> call;
    // The log line without its prefix. A null argument is logged as "null" and an empty string as
    // nothing, so two spaces in a row mark an empty string: "getColumns null  T %ID" has a null
    // catalog and an empty schema.
    const char *logged;
  };
  // Pattern arguments get their escape translated, my\_table to my!_table, while an ordinary name
  // loses it, my\_t to my_t, because getPrimaryKeys takes no pattern. A lone "%" as table name
  // becomes null, but "%a" stays. Type lists are split, stripped of quotes and blanks and put in
  // upper case. For getIndexInfo the two flags are unique and approximate: SQL_INDEX_ALL with
  // SQL_QUICK gives false and true.
  const Case cases[] = {
      {"escaped pattern", [](SQLHSTMT h) { return SQLTables(h, nullptr, 0, nullptr, 0, text("my\\_table"), SQL_NTS, nullptr, 0); },
       "getTables null null my!_table null"},
      {"quoted type list", [](SQLHSTMT h) { return SQLTables(h, nullptr, 0, nullptr, 0, text("T"), SQL_NTS, text("'TABLE','VIEW'"), SQL_NTS); },
       "getTables null null T [TABLE, VIEW]"},
      {"bare type list", [](SQLHSTMT h) { return SQLTables(h, nullptr, 0, nullptr, 0, text("T"), SQL_NTS, text("table, view,SYNONYM"), SQL_NTS); },
       "getTables null null T [TABLE, VIEW, SYNONYM]"},
      {"all schemas' tables", [](SQLHSTMT h) { return SQLTables(h, nullptr, 0, text("%"), SQL_NTS, nullptr, 0, nullptr, 0); },
       "getTables null % null null"},
      {"schema list", [](SQLHSTMT h) { return SQLTables(h, text(""), 0, text("%"), SQL_NTS, text(""), SQL_NTS, nullptr, 0); },
       "getSchemas"},
      {"catalog list", [](SQLHSTMT h) { return SQLTables(h, text("%"), SQL_NTS, text(""), 0, text(""), 0, nullptr, 0); },
       "getCatalogs"},
      {"table type list", [](SQLHSTMT h) { return SQLTables(h, text(""), 0, text(""), 0, text(""), 0, text("%"), SQL_NTS); },
       "getTableTypes"},
      // No catalog argument at all, as DBD::ODBC passes to a data source
      // without catalog names: still the lists.
      {"schema list without a catalog", [](SQLHSTMT h) { return SQLTables(h, nullptr, 0, text("%"), SQL_NTS, text(""), SQL_NTS, nullptr, 0); },
       "getSchemas"},
      {"table type list without a catalog", [](SQLHSTMT h) { return SQLTables(h, nullptr, 0, text(""), 0, text(""), 0, text("%"), SQL_NTS); },
       "getTableTypes"},
      {"every table", [](SQLHSTMT h) { return SQLTables(h, nullptr, 0, nullptr, 0, text("%"), SQL_NTS, nullptr, 0); },
       "getTables null null null null"},
      {"table pattern", [](SQLHSTMT h) { return SQLTables(h, nullptr, 0, nullptr, 0, text("%a"), SQL_NTS, nullptr, 0); },
       "getTables null null %a null"},
      {"supplementary", [](SQLHSTMT h) { return SQLTables(h, nullptr, 0, nullptr, 0, text("t\xF0\x9F\x98\x80"), SQL_NTS, nullptr, 0); },
       "getTables null null t\xF0\x9F\x98\x80 null"},
      {"empty by length", [](SQLHSTMT h) { return SQLColumns(h, text(""), 0, text(""), SQL_NTS, text("T"), SQL_NTS, text("%ID"), SQL_NTS); },
       "getColumns null  T %ID"},
      {"ordinary name", [](SQLHSTMT h) { return SQLPrimaryKeys(h, text(""), 0, nullptr, 0, text("my\\_t"), SQL_NTS); },
       "getPrimaryKeys  null my_t"},
      {"all indexes", [](SQLHSTMT h) { return SQLStatistics(h, nullptr, 0, nullptr, 0, text("T"), SQL_NTS, SQL_INDEX_ALL, SQL_QUICK); },
       "getIndexInfo null null T false true"},
      {"unique indexes", [](SQLHSTMT h) { return SQLStatistics(h, nullptr, 0, nullptr, 0, text("T"), SQL_NTS, SQL_INDEX_UNIQUE, SQL_ENSURE); },
       "getIndexInfo null null T true false"},
      {"exported", [](SQLHSTMT h) { return SQLForeignKeys(h, nullptr, 0, nullptr, 0, text("P"), SQL_NTS, nullptr, 0, nullptr, 0, nullptr, 0); },
       "getExportedKeys null null P"},
      {"imported", [](SQLHSTMT h) { return SQLForeignKeys(h, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, text("F"), SQL_NTS); },
       "getImportedKeys null null F"},
      {"cross reference", [](SQLHSTMT h) { return SQLForeignKeys(h, nullptr, 0, nullptr, 0, text("P"), SQL_NTS, nullptr, 0, nullptr, 0, text("F"), SQL_NTS); },
       "getCrossReference null null P null null F"},
      {"procedure pattern", [](SQLHSTMT h) { return SQLProcedures(h, nullptr, 0, nullptr, 0, text("p\\_x"), SQL_NTS); },
       "getProcedures null null p!_x"},
      {"procedure columns", [](SQLHSTMT h) { return SQLProcedureColumns(h, nullptr, 0, text("s"), 0, text("p"), SQL_NTS, text("c\\%"), SQL_NTS); },
       "getProcedureColumns null null p c!%"},
      {"best row id", [](SQLHSTMT h) { return SQLSpecialColumns(h, SQL_BEST_ROWID, nullptr, 0, nullptr, 0, text("T"), SQL_NTS, SQL_SCOPE_TRANSACTION, SQL_NO_NULLS); },
       "getBestRowIdentifier null null T 1 false"},
  };
  // Calls logged while connecting are counted first, so the loop looks at what each case adds.
  size_t seen = db.metadata_calls().size();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    SQLHSTMT h = db.statement();
    EXPECT_EQ(c.call(h), SQL_SUCCESS) << stmt_diag(h);
    SQLFreeHandle(SQL_HANDLE_STMT, h);
    const std::vector<std::string> calls = db.metadata_calls();
    // Exactly one metadata call per catalog function: an extra one would fail here as well as a
    // missing one. It is fatal because the later comparisons build on this count.
    ASSERT_EQ(calls.size(), seen + 1);
    EXPECT_EQ(calls.back(), c.logged);
    seen = calls.size();
  }

  // Identifier arguments: a pattern character stands for itself.
  SQLHSTMT h = db.statement();
  // The attribute belongs to this statement alone, so the patterns above were not affected by it.
  ASSERT_EQ(SQLSetStmtAttr(h, SQL_ATTR_METADATA_ID, reinterpret_cast<SQLPOINTER>(SQL_TRUE), 0), SQL_SUCCESS);
  EXPECT_EQ(SQLTables(h, text("c"), SQL_NTS, text("\"My_S\""), SQL_NTS, text(" a_b "), SQL_NTS, nullptr, 0), SQL_SUCCESS)
      << stmt_diag(h);
  SQLFreeHandle(SQL_HANDLE_STMT, h);
  // The quotes around My_S and the blanks around a_b are removed, and each underscore gets the
  // JDBC driver's escape so that it matches just itself.
  EXPECT_EQ(db.metadata_calls().back(), "getTables c My!_S a!_b null");
}

TEST(CatalogEdge, FailuresCarryRecords) {
  Scripted db;
  // The option names a method and what it throws: SQLSTATE 42S02, native code 5 and the message.
  // getColumns works on the same connection and gives an empty result.
  ASSERT_TRUE(db.open("fail", ";DatabaseMetaData.getTables=42S02,5,no such table;rows.getColumns=null"));
  SQLHSTMT h = db.statement();
  // A catalog method that throws: its record, and no result left behind.
  EXPECT_EQ(SQLTables(h, nullptr, 0, nullptr, 0, text("T"), SQL_NTS, nullptr, 0), SQL_ERROR);
  EXPECT_NE(stmt_diag(h).find("42S02|5|"), std::string::npos) << stmt_diag(h);
  EXPECT_NE(stmt_diag(h).find("no such table"), std::string::npos) << stmt_diag(h);
  // Uses the handle of the failed call again. Had that call left a cursor open, this one would be
  // refused for an invalid cursor state.
  EXPECT_EQ(SQLColumns(h, nullptr, 0, nullptr, 0, text("T"), SQL_NTS, nullptr, 0), SQL_SUCCESS) << stmt_diag(h);
  EXPECT_EQ(SQLFetch(h), SQL_NO_DATA);
  SQLFreeHandle(SQL_HANDLE_STMT, h);

  // An unknown IdentifierType, given straight to the driver (the driver
  // manager refuses it before the driver sees it).
  Driver drv;
  using SpecialFn = SQLRETURN (*)(SQLHSTMT, SQLUSMALLINT, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT, SQLCHAR *,
                                  SQLSMALLINT, SQLUSMALLINT, SQLUSMALLINT);
  using AllocFn = SQLRETURN (*)(SQLSMALLINT, SQLHANDLE, SQLHANDLE *);
  using ConnectFn = SQLRETURN (*)(SQLHDBC, SQLHWND, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT, SQLSMALLINT *,
                                  SQLUSMALLINT);
  using FreeFn = SQLRETURN (*)(SQLSMALLINT, SQLHANDLE);
  using DisconnectFn = SQLRETURN (*)(SQLHDBC);
  // Functions are called through pointers obtained from `drv`, since the plain ODBC names go to
  // the driver manager. The two kinds of handle do not mix: what `drv` allocates must be used and
  // freed through `drv`.
  auto alloc = drv.fn<AllocFn>("SQLAllocHandle");
  auto free_handle = drv.fn<FreeFn>("SQLFreeHandle");
  SQLHANDLE env = nullptr, dbc = nullptr, stmt = nullptr;
  ASSERT_EQ(alloc(SQL_HANDLE_ENV, nullptr, &env), SQL_SUCCESS);
  ASSERT_EQ(alloc(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
  // Without a driver manager there is no driver to be chosen, so driver_keyword() is left out.
  const std::string cs = std::string("DRIVERCLASS=org.stelvane.test.ScriptDriver;URL={jdbc:stvntest:ok};CLASSPATH=") +
                         STVN_TEST_JAR + ";";
  ASSERT_TRUE(SQL_SUCCEEDED(drv.fn<ConnectFn>("SQLDriverConnect")(
      dbc, nullptr, reinterpret_cast<SQLCHAR *>(const_cast<char *>(cs.c_str())), SQL_NTS, nullptr, 0, nullptr,
      SQL_DRIVER_NOPROMPT)))
      << diag_text(SQL_HANDLE_DBC, dbc, drv.fn<GetDiagRecFn>("SQLGetDiagRec"));
  ASSERT_EQ(alloc(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
  // 7 is neither SQL_BEST_ROWID, 1, nor SQL_ROWVER, 2; the other arguments are valid, so the error
  // can come from the identifier type alone.
  EXPECT_EQ(drv.fn<SpecialFn>("SQLSpecialColumns")(stmt, 7, nullptr, 0, nullptr, 0, text("T"), SQL_NTS,
                                                   SQL_SCOPE_SESSION, SQL_NULLABLE),
            SQL_ERROR);
  // The diagnostics must be read with the driver's own SQLGetDiagRec, as the driver manager does
  // not know this handle. The text starts with the SQLSTATE, which is always five characters long.
  const std::string diag = diag_text(SQL_HANDLE_STMT, stmt, drv.fn<GetDiagRecFn>("SQLGetDiagRec"));
  EXPECT_EQ(diag.substr(0, 5), "HY097") << diag;
  // A negative length other than SQL_NTS.
  using TablesFn = SQLRETURN (*)(SQLHSTMT, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT,
                                 SQLCHAR *, SQLSMALLINT);
  // SQL_NTS is -3, so -5 is no valid length. The statement is the one that just failed; a new call
  // clears its earlier records, so the first record read below belongs to this call.
  EXPECT_EQ(drv.fn<TablesFn>("SQLTables")(stmt, nullptr, 0, nullptr, 0, text("T"), -5, nullptr, 0), SQL_ERROR);
  const std::string length_diag = diag_text(SQL_HANDLE_STMT, stmt, drv.fn<GetDiagRecFn>("SQLGetDiagRec"));
  EXPECT_EQ(length_diag.substr(0, 5), "HY090") << length_diag;
  // Freed by hand and from the inside out: statement, connection after disconnecting, then
  // environment.
  free_handle(SQL_HANDLE_STMT, stmt);
  drv.fn<DisconnectFn>("SQLDisconnect")(dbc);
  free_handle(SQL_HANDLE_DBC, dbc);
  free_handle(SQL_HANDLE_ENV, env);
}

}  // namespace
