// SQLNumParams and SQLDescribeParam through JDBC's ParameterMetaData: the
// connection offers them (SQLGetFunctions, SQL_DESCRIBE_PARAMETER), a
// prepare does not ask JDBC for them, and a JDBC driver without them gives
// IM001 and stops the offer.
#include "odbc/support/session.h"


using namespace stvn_test;

namespace {

// Checks what an application can learn about parameter markers and whether the connection's claim
// to know it holds. describe_parameter, functions_offered and driver_offers_describe_param read
// that claim in three places: the information call, the driver manager's function table and the
// driver's own table. The tests prepare a statement, ask for its metadata and compare the answers;
// the scripted failure cases read the claim again afterwards. Logs of the scripted connections go
// into g_dir, which the environment fills before the first test runs.
std::string g_dir;

class ParamMetadataEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { g_dir = write_ini_files({}).dir; }
};
// Environments have to be registered before RUN_ALL_TESTS, which a namespace-scope initializer
// ensures. Googletest owns the object and deletes it, so g_env must not be freed here.
const auto *g_env = ::testing::AddGlobalTestEnvironment(new ParamMetadataEnvironment);

std::string describe_parameter(SQLHDBC dbc) {
  // The starting "?" is neither Y nor N, so a call that leaves the buffer untouched cannot match
  // either expected answer.
  char text[8] = "?";
  SQLSMALLINT len = 0;
  EXPECT_EQ(SQLGetInfo(dbc, SQL_DESCRIBE_PARAMETER, text, sizeof text, &len), SQL_SUCCESS);
  return text;
}

// SQLNumParams and SQLDescribeParam as one function and in the ODBC 3 bitmap.
std::pair<bool, bool> functions_offered(SQLHDBC dbc) {
  SQLUSMALLINT one = 0, two = 0, words[SQL_API_ODBC3_ALL_FUNCTIONS_SIZE] = {};
  EXPECT_EQ(SQLGetFunctions(dbc, SQL_API_SQLNUMPARAMS, &one), SQL_SUCCESS);
  EXPECT_EQ(SQLGetFunctions(dbc, SQL_API_SQLDESCRIBEPARAM, &two), SQL_SUCCESS);
  EXPECT_EQ(SQLGetFunctions(dbc, SQL_API_ODBC3_ALL_FUNCTIONS, words), SQL_SUCCESS);
  EXPECT_EQ(one, two);
  // SQL_FUNC_EXISTS tests one bit of the map: id 63 for SQLNumParams is bit 15 of word 3 (63 / 16
  // = 3, remainder 15), and id 58 for SQLDescribeParam is bit 10 of the same word.
  EXPECT_EQ(SQL_FUNC_EXISTS(words, SQL_API_SQLNUMPARAMS), one);
  EXPECT_EQ(SQL_FUNC_EXISTS(words, SQL_API_SQLDESCRIBEPARAM), one);
  return {one == SQL_TRUE, SQL_FUNC_EXISTS(words, SQL_API_SQLDESCRIBEPARAM) == SQL_TRUE};
}

// The driver's own SQLGetFunctions answer for SQLDescribeParam: unixODBC
// asks once at connect and keeps that answer.
bool driver_offers_describe_param(SQLHDBC dbc) {
  SQLHDBC own = nullptr;
  // A function looked up in the driver itself needs the driver's connection handle, not the driver
  // manager's, so the manager is asked for it first.
  EXPECT_EQ(SQLGetInfo(dbc, SQL_DRIVER_HDBC, &own, sizeof own, nullptr), SQL_SUCCESS);
  static Driver driver;
  auto get = driver.fn<SQLRETURN (*)(SQLHDBC, SQLUSMALLINT, SQLUSMALLINT *)>("SQLGetFunctions");
  SQLUSMALLINT one = 0, words[SQL_API_ODBC3_ALL_FUNCTIONS_SIZE] = {};
  EXPECT_EQ(get(own, SQL_API_SQLDESCRIBEPARAM, &one), SQL_SUCCESS);
  EXPECT_EQ(get(own, SQL_API_ODBC3_ALL_FUNCTIONS, words), SQL_SUCCESS);
  EXPECT_EQ(SQL_FUNC_EXISTS(words, SQL_API_SQLNUMPARAMS), one);
  return one == SQL_TRUE;
}

TEST(ParamMetadata, RealDatabasesDescribeTheirParameters) {
  for (const DbTarget &t : all_databases("param_meta")) {
    SCOPED_TRACE(t.name);
    Session s;
    ASSERT_TRUE(s.open(t)) << s.error;
    EXPECT_EQ(describe_parameter(s.dbc()), "Y");
    EXPECT_EQ(functions_offered(s.dbc()), std::make_pair(true, true));
    s.run(t.create_table + "pm_t (id INTEGER, name VARCHAR(20), price DECIMAL(9,2))");

    SQLHSTMT h = s.statement();
    ASSERT_EQ(SQLPrepare(h, sql_text("INSERT INTO pm_t (id, name, price) VALUES (?, ?, ?)"), SQL_NTS), SQL_SUCCESS)
        << stmt_diag(h);
    SQLSMALLINT count = -1;
    ASSERT_EQ(SQLNumParams(h, &count), SQL_SUCCESS) << stmt_diag(h);
    EXPECT_EQ(count, 3);
    struct Want {
      SQLSMALLINT type;
      // Zero means that no size is compared, as for INTEGER. The others are the declared length 20
      // and the precision 9, compared on H2.
      SQLULEN h2_size;
    };
    const Want want[] = {{SQL_INTEGER, 0}, {SQL_VARCHAR, 20}, {SQL_DECIMAL, 9}};
    for (SQLUSMALLINT i = 1; i <= 3; ++i) {
      SCOPED_TRACE(i);
      SQLSMALLINT type = 0, digits = -1, nullable = -1;
      SQLULEN size = 0;
      ASSERT_EQ(SQLDescribeParam(h, i, &type, &size, &digits, &nullable), SQL_SUCCESS) << stmt_diag(h);
      // PostgreSQL infers NUMERIC for a DECIMAL column.
      if (want[i - 1].type == SQL_DECIMAL) EXPECT_TRUE(type == SQL_DECIMAL || type == SQL_NUMERIC) << type;
      else EXPECT_EQ(type, want[i - 1].type);
      if (t.name == "H2" && want[i - 1].h2_size) EXPECT_EQ(size, want[i - 1].h2_size);
    }
    SQLSMALLINT type = 0;
    SQLULEN size = 0;
    // Markers count from 1, so with three of them number 4 is out of range and must fail.
    EXPECT_EQ(SQLDescribeParam(h, 4, &type, &size, nullptr, nullptr), SQL_ERROR);
    EXPECT_EQ(first_state(SQL_HANDLE_STMT, h), "07009");

    // A statement without markers has none.
    ASSERT_EQ(SQLPrepare(h, sql_text("SELECT id FROM pm_t"), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
    // This handle held three markers before, so a count of 3 here would mean that the first
    // statement's metadata outlived the second prepare.
    ASSERT_EQ(SQLNumParams(h, &count), SQL_SUCCESS) << stmt_diag(h);
    EXPECT_EQ(count, 0);
    SQLFreeHandle(SQL_HANDLE_STMT, h);
    s.run("DROP TABLE pm_t");
  }
}

// PostgreSQL gives its parameters no precision: a decimal parameter is
// described with 38 digits, 19 after the point, so a value an application
// scales to the described size (pyodbc's fast_executemany binds an
// SQL_NUMERIC_STRUCT of the described precision and scale) keeps its
// fraction. A text parameter keeps size 0, unknown, which pyodbc takes for
// text of any length (a bounded size would cut what is longer).
TEST(ParamMetadata, PostgreSqlDecimalParametersHaveAUsableSize) {
  DbTarget t = pg_database();
  if (!t.available) GTEST_SKIP() << t.skip_reason;
  Session s;
  ASSERT_TRUE(s.open(t)) << s.error;
  s.run("DROP TABLE IF EXISTS pm_size_t");
  s.run("CREATE TABLE pm_size_t (n NUMERIC(30,10), nn NUMERIC, v VARCHAR(20))");
  SQLHSTMT h = s.statement();
  ASSERT_EQ(SQLPrepare(h, sql_text("INSERT INTO pm_size_t VALUES (?, ?, ?)"), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
  struct Described {
    SQLSMALLINT type = 0, digits = -1, nullable = -1;
    SQLULEN size = 0;
  } d[3];
  for (SQLUSMALLINT i = 1; i <= 3; ++i)
    ASSERT_EQ(SQLDescribeParam(h, i, &d[i - 1].type, &d[i - 1].size, &d[i - 1].digits, &d[i - 1].nullable),
              SQL_SUCCESS)
        << stmt_diag(h);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(d[i].type, SQL_NUMERIC);
    EXPECT_EQ(d[i].size, 38u);
    EXPECT_EQ(d[i].digits, 19);
  }
  EXPECT_EQ(d[2].type, SQL_VARCHAR);
  EXPECT_EQ(d[2].size, 0u);

  // 12345678901234.1234567891 scaled to the described digits.
  unsigned __int128 scaled = 12345678901234ull;
  for (int k = 0; k < 10; ++k) scaled *= 10;
  scaled += 1234567891ull;
  for (int k = 10; k < d[0].digits; ++k) scaled *= 10;
  SQL_NUMERIC_STRUCT num{};
  num.precision = static_cast<SQLCHAR>(d[0].size);
  num.scale = static_cast<SQLSCHAR>(d[0].digits);
  num.sign = 1;
  for (int b = 0; b < 16; ++b) num.val[b] = static_cast<SQLCHAR>(scaled >> (8 * b));
  SQLLEN num_len = sizeof num;
  char text[] = "a text";
  SQLLEN text_len = SQL_NTS;
  SQLHDESC apd = nullptr;
  ASSERT_EQ(SQLGetStmtAttr(h, SQL_ATTR_APP_PARAM_DESC, &apd, 0, nullptr), SQL_SUCCESS);
  for (SQLUSMALLINT i = 1; i <= 2; ++i) {
    ASSERT_EQ(SQLBindParameter(h, i, SQL_PARAM_INPUT, SQL_C_NUMERIC, d[i - 1].type, d[i - 1].size, d[i - 1].digits,
                               &num, sizeof num, &num_len),
              SQL_SUCCESS)
        << stmt_diag(h);
    ASSERT_EQ(SQLSetDescField(apd, i, SQL_DESC_PRECISION, reinterpret_cast<SQLPOINTER>(d[i - 1].size), 0),
              SQL_SUCCESS);
    ASSERT_EQ(SQLSetDescField(apd, i, SQL_DESC_SCALE, reinterpret_cast<SQLPOINTER>(static_cast<SQLLEN>(d[i - 1].digits)), 0),
              SQL_SUCCESS);
    ASSERT_EQ(SQLSetDescField(apd, i, SQL_DESC_DATA_PTR, &num, 0), SQL_SUCCESS);
  }
  ASSERT_EQ(SQLBindParameter(h, 3, SQL_PARAM_INPUT, SQL_C_CHAR, d[2].type, d[2].size, 0, text, 0, &text_len),
            SQL_SUCCESS)
      << stmt_diag(h);
  ASSERT_EQ(SQLExecute(h), SQL_SUCCESS) << stmt_diag(h);
  SQLFreeHandle(SQL_HANDLE_STMT, h);
  h = s.statement();
  ASSERT_EQ(SQLExecDirect(h, sql_text("SELECT n::text, (nn = 12345678901234.1234567891)::text, v FROM pm_size_t"),
                          SQL_NTS),
            SQL_SUCCESS)
      << stmt_diag(h);
  ASSERT_EQ(SQLFetch(h), SQL_SUCCESS) << stmt_diag(h);
  char got[3][64] = {};
  for (SQLUSMALLINT c = 1; c <= 3; ++c)
    ASSERT_EQ(SQLGetData(h, c, SQL_C_CHAR, got[c - 1], sizeof got[c - 1], nullptr), SQL_SUCCESS) << stmt_diag(h);
  EXPECT_STREQ(got[0], "12345678901234.1234567891");
  EXPECT_STREQ(got[1], "true");
  EXPECT_STREQ(got[2], "a text");
  SQLFreeHandle(SQL_HANDLE_STMT, h);
  s.run("DROP TABLE pm_size_t");
}

// The options follow the log path directly inside the URL, so a non-empty value has to begin with
// a semicolon. The braces keep the URL's own semicolons from ending the URL entry of the
// connection string.
DbTarget scripted(const std::string &log, const std::string &options) {
  DbTarget t;
  t.name = "scripted";
  t.connection = driver_keyword() + "DRIVERCLASS=org.stelvane.test.ScriptDriver;URL={jdbc:stvntest:ok;log=" + log +
                 options + "};CLASSPATH=" + STVN_TEST_JAR + ";";
  return t;
}

TEST(ParamMetadata, PrepareDoesNotAskForParameterMetadata) {
  const std::string log = g_dir + "/lazy.log";
  Session s;
  ASSERT_TRUE(s.open(scripted(log, ""))) << s.error;
  SQLHSTMT h = s.statement();
  ASSERT_EQ(SQLPrepare(h, sql_text("INSERT INTO t VALUES (?)"), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
  SQLINTEGER id = 4;
  ASSERT_EQ(SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &id, 0, nullptr), SQL_SUCCESS);
  ASSERT_EQ(SQLExecute(h), SQL_SUCCESS) << stmt_diag(h);
  SQLFreeHandle(SQL_HANDLE_STMT, h);
  // The log is read after the execution, so binding and executing must not ask for the metadata
  // either.
  EXPECT_EQ(read_file(log).find("getParameterMetaData"), std::string::npos) << read_file(log);
}

// A JDBC driver without parameter metadata, in the ways drivers say so:
// SQLNumParams counts the text's markers, SQLDescribeParam answers IM001,
// and the connection no longer offers it. A failure about the statement
// itself keeps its own records and the offer.
TEST(ParamMetadata, JdbcDriverWithoutParameterMetadataGivesIM001) {
  struct Case {
    const char *error;
    const char *state;  // what SQLDescribeParam reports (and SQLNumParams, but for a refusal)
    bool still_offered;
  };
  const Case cases[] = {
      {"0A000,0,parameter metadata is not supported", "IM001", false},
      {"HYC00,0,optional feature", "IM001", false},
      {"runtime:not implemented", "IM001", false},
      {"42601,7,syntax error at or near", "42601", true},
  };
  int n = 0;
  for (const Case &k : cases) {
    SCOPED_TRACE(k.error);
    Session s;
    ASSERT_TRUE(s.open(scripted(g_dir + "/pm" + std::to_string(n++) + ".log",
                                std::string(";PreparedStatement.getParameterMetaData=") + k.error)))
        << s.error;
    EXPECT_EQ(describe_parameter(s.dbc()), "Y");
    EXPECT_TRUE(driver_offers_describe_param(s.dbc()));
    SQLHSTMT h = s.statement();
    ASSERT_EQ(SQLPrepare(h, sql_text("INSERT INTO t VALUES (?)"), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
    SQLSMALLINT count = -1;
    if (k.still_offered) {
      EXPECT_EQ(SQLNumParams(h, &count), SQL_ERROR);
      EXPECT_EQ(first_state(SQL_HANDLE_STMT, h), k.state) << stmt_diag(h);
    } else {
      // A refusal: the parameters are what the text says.
      EXPECT_EQ(SQLNumParams(h, &count), SQL_SUCCESS) << stmt_diag(h);
      EXPECT_EQ(count, 1);
    }
    SQLSMALLINT type = 0;
    SQLULEN size = 0;
    EXPECT_EQ(SQLDescribeParam(h, 1, &type, &size, nullptr, nullptr), SQL_ERROR);
    EXPECT_EQ(first_state(SQL_HANDLE_STMT, h), k.state) << stmt_diag(h);
    EXPECT_EQ(describe_parameter(s.dbc()), k.still_offered ? "Y" : "N");
    EXPECT_EQ(driver_offers_describe_param(s.dbc()), k.still_offered);
    // The statement still executes.
    SQLINTEGER id = 1;
    ASSERT_EQ(SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &id, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(SQLExecute(h), SQL_SUCCESS) << stmt_diag(h);
    SQLFreeHandle(SQL_HANDLE_STMT, h);
  }
}

// A JDBC driver whose ParameterMetaData refuses one of its calls (MariaDB
// Connector/J refuses getParameterTypeName with 0A000), with a refusal's
// state or an exception that is no SQLException: the parameters are what
// the text says (its markers, VARCHAR of unknown size), or SQLDescribeParam
// answers IM001 when getParameterMetaData itself was refused. A failure
// about the statement (42000) is reported by every call that asks, and
// no half-read description is left behind. A call the driver does not make
// leaves the description as the metadata gives it. In every case the
// statement runs and its values arrive.
TEST(ParamMetadata, AnyRefusedParameterMetadataCallGivesTheTextsParameters) {
  enum Outcome { kDescribed, kFromText, kNotOffered, kFails };
  struct Case {
    std::string call, error;
    Outcome outcome;
  };
  std::vector<Case> cases{{"", "", kDescribed}};
  const struct {
    const char *call;
    Outcome refused;
  } calls[] = {
      {"PreparedStatement.getParameterMetaData", kNotOffered},
      {"ParameterMetaData.getParameterCount", kFromText},
      {"ParameterMetaData.getParameterType", kFromText},
      {"ParameterMetaData.getParameterTypeName", kFromText},
      {"ParameterMetaData.getPrecision", kFromText},
      {"ParameterMetaData.getScale", kFromText},
      {"ParameterMetaData.isNullable", kFromText},
      {"ParameterMetaData.isSigned", kDescribed},
      {"ParameterMetaData.getParameterMode", kDescribed},
      {"ParameterMetaData.getParameterClassName", kDescribed},
  };
  for (const auto &c : calls) {
    cases.push_back({c.call, "0A000,0,Getting parameter type metadata are not supported", c.refused});
    cases.push_back({c.call, "runtime:refused", c.refused});
  }
  cases.push_back({"ParameterMetaData.getParameterCount", "42000,5,cannot describe", kFails});
  cases.push_back({"ParameterMetaData.getParameterTypeName", "42000,5,cannot describe", kFails});
  int n = 0;
  for (const Case &k : cases) {
    SCOPED_TRACE(k.call + "=" + k.error);
    const std::string log = g_dir + "/refuse" + std::to_string(n++) + ".log";
    std::string options = ";params=4:10:0,12:20:0";
    if (!k.call.empty()) options += ";" + k.call + "=" + k.error;
    Session s;
    ASSERT_TRUE(s.open(scripted(log, options))) << s.error;
    // The second statement meets what the first learnt, binds first and
    // asks for a description before the count.
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      SQLHSTMT h = s.statement();
      ASSERT_EQ(SQLPrepare(h, sql_text("INSERT INTO t (id, name) VALUES (?, ?)"), SQL_NTS), SQL_SUCCESS)
          << stmt_diag(h);
      SQLINTEGER id = 4200 + round;
      char name[] = "n\xc3\xa4me";
      SQLLEN name_len = SQL_NTS;
      auto bind = [&] {
        ASSERT_EQ(SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_LONG, SQL_INTEGER, 0, 0, &id, 0, nullptr),
                  SQL_SUCCESS) << stmt_diag(h);
        ASSERT_EQ(SQLBindParameter(h, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, name, 0, &name_len),
                  SQL_SUCCESS) << stmt_diag(h);
      };
      auto count = [&] {
        SQLSMALLINT c = -1;
        if (k.outcome == kFails) {
          EXPECT_EQ(SQLNumParams(h, &c), SQL_ERROR);
          EXPECT_EQ(first_state(SQL_HANDLE_STMT, h), "42000") << stmt_diag(h);
          return;
        }
        ASSERT_EQ(SQLNumParams(h, &c), SQL_SUCCESS) << stmt_diag(h);
        EXPECT_EQ(c, 2);
      };
      if (round == 0) count();
      else bind();
      for (SQLUSMALLINT i = 1; i <= 2; ++i) {
        SCOPED_TRACE(i);
        SQLSMALLINT type = -1, digits = -1, nullable = -1;
        SQLULEN size = 99;
        const SQLRETURN rc = SQLDescribeParam(h, i, &type, &size, &digits, &nullable);
        if (k.outcome == kNotOffered || k.outcome == kFails) {
          EXPECT_EQ(rc, SQL_ERROR);
          EXPECT_EQ(first_state(SQL_HANDLE_STMT, h), k.outcome == kFails ? "42000" : "IM001") << stmt_diag(h);
          continue;
        }
        ASSERT_EQ(rc, SQL_SUCCESS) << stmt_diag(h);
        if (k.outcome == kFromText) {
          EXPECT_EQ(type, SQL_VARCHAR);
          EXPECT_EQ(size, 0u);
          EXPECT_EQ(nullable, SQL_NULLABLE_UNKNOWN);
        } else {
          EXPECT_EQ(type, i == 1 ? SQL_INTEGER : SQL_VARCHAR);
          EXPECT_EQ(size, i == 1 ? 10u : 20u);
          EXPECT_EQ(nullable, SQL_NULLABLE);
        }
      }
      if (round == 0) bind();
      else count();
      EXPECT_EQ(SQLExecute(h), SQL_SUCCESS) << stmt_diag(h);
      SQLLEN rows = -1;
      EXPECT_EQ(SQLRowCount(h, &rows), SQL_SUCCESS) << stmt_diag(h);
      EXPECT_EQ(rows, 1);
      SQLFreeHandle(SQL_HANDLE_STMT, h);
      const std::string calls_made = read_file(log);
      EXPECT_NE(calls_made.find("PreparedStatement.setInt 1 " + std::to_string(id)), std::string::npos)
          << calls_made;
      EXPECT_NE(calls_made.find("PreparedStatement.setString 2 n\xc3\xa4me"), std::string::npos) << calls_made;
    }
    EXPECT_EQ(describe_parameter(s.dbc()), k.outcome == kNotOffered ? "N" : "Y");
  }
}

}  // namespace
