// SQLNumParams and SQLDescribeParam through JDBC's ParameterMetaData: the
// connection offers them (SQLGetFunctions, SQL_DESCRIBE_PARAMETER), a
// prepare does not ask JDBC for them, and a JDBC driver without them gives
// IM001 and stops the offer.
#include "odbc/support/session.h"


using namespace stvn_test;

namespace {

std::string g_dir;

class ParamMetadataEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { g_dir = write_ini_files({}).dir; }
};
const auto *g_env = ::testing::AddGlobalTestEnvironment(new ParamMetadataEnvironment);

std::string describe_parameter(SQLHDBC dbc) {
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
  EXPECT_EQ(SQL_FUNC_EXISTS(words, SQL_API_SQLNUMPARAMS), one);
  EXPECT_EQ(SQL_FUNC_EXISTS(words, SQL_API_SQLDESCRIBEPARAM), one);
  return {one == SQL_TRUE, SQL_FUNC_EXISTS(words, SQL_API_SQLDESCRIBEPARAM) == SQL_TRUE};
}

// The driver's own SQLGetFunctions answer for SQLDescribeParam: unixODBC
// asks once at connect and keeps that answer.
bool driver_offers_describe_param(SQLHDBC dbc) {
  SQLHDBC own = nullptr;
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
    EXPECT_EQ(SQLDescribeParam(h, 4, &type, &size, nullptr, nullptr), SQL_ERROR);
    EXPECT_EQ(first_state(SQL_HANDLE_STMT, h), "07009");

    // A statement without markers has none.
    ASSERT_EQ(SQLPrepare(h, sql_text("SELECT id FROM pm_t"), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
    ASSERT_EQ(SQLNumParams(h, &count), SQL_SUCCESS) << stmt_diag(h);
    EXPECT_EQ(count, 0);
    SQLFreeHandle(SQL_HANDLE_STMT, h);
    s.run("DROP TABLE pm_t");
  }
}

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

}  // namespace
