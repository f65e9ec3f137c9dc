// Description of results and parameters against real JDBC drivers (H2 on
// the class path, PostgreSQL when a server is reachable), in a VM the test
// starts itself with -Xcheck:jni. The statement records are filled by hand:
// what is tested is how the IRD is written from the JDBC metadata.
#include "statement/describe.h"

#include "base/desc_record.h"
#include "base/diag.h"
#include "java/exceptions.h"
#include "base/text.h"
#include "descriptor/descriptors.h"
#include "convert/type_map.h"
#include "test_paths.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Filled once by VmEnvironment and shared by all the Describe tests. A JNIEnv belongs to the
// thread that created the VM, so the tests must run on that thread.
JavaVM *g_vm = nullptr;
JNIEnv *g_env = nullptr;

// A configured jar path wins; an empty one falls back to the jar in the build directory.
std::string test_jar() {
  const std::string configured = STVN_TEST_JAR;
  return configured.empty() ? std::string(STVN_BUILD_DIR) + "/stvn-testdriver.jar" : configured;
}

// Starts the VM before the first test, because a process cannot create a second one after the
// first. If a step fails, g_env stays null and the fixture's SetUp reports it for each test.
class VmEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    void *lib = dlopen(STVN_LIBJVM, RTLD_NOW | RTLD_GLOBAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto create = reinterpret_cast<jint(JNICALL *)(JavaVM **, void **, void *)>(dlsym(lib, "JNI_CreateJavaVM"));
    ASSERT_NE(create, nullptr);
    // Built at run time since the jar path is computed. JavaVMOption wants a writable char
    // pointer, which data() of a non-const string gives.
    static std::string cp = "-Djava.class.path=/usr/share/java/h2.jar:/usr/share/java/postgresql.jar:" + test_jar();
    static char check[] = "-Xcheck:jni";
    static char mx[] = "-Xmx256m";
    JavaVMOption options[] = {{cp.data(), nullptr}, {check, nullptr}, {mx, nullptr}};
    // The count must equal the length of options, and JNI_FALSE turns an unknown option into a
    // failed start.
    JavaVMInitArgs args{JNI_VERSION_1_8, 3, options, JNI_FALSE};
    ASSERT_EQ(create(&g_vm, reinterpret_cast<void **>(&g_env), &args), JNI_OK);
  }
};
// The variable exists for its initialiser: registration has to happen before RUN_ALL_TESTS.
// GoogleTest owns the environment object and deletes it.
const auto *g_registered = ::testing::AddGlobalTestEnvironment(new VmEnvironment);

// A statement record with its four descriptors and its connection, as the
// handle layer makes them, without a driver manager.
struct Statement {
  // The empty braces and calloc zero all the records, so each pointer starts null. The constructor
  // sets only what must differ from zero, and the destructor relies on the nulls for members a
  // test never filled.
  env_handle env{};
  dbc_handle *dbc = static_cast<dbc_handle *>(calloc(1, sizeof(dbc_handle)));
  stmt_handle stmt{};
  desc_handle ird{}, ipd{}, ard{}, apd{};

  Statement() {
    init_hgeneric(&env, HT_ENV);
    init_hgeneric(dbc, HT_DBC);
    init_hgeneric(&stmt, HT_STMT);
    env.odbc_version = SQL_OV_ODBC3;
    dbc->env = &env;
    stmt.dbc = dbc;
    // Each descriptor needs its owner and connection, as the code under test starts from the
    // statement and may follow these links. An array size of 1 means a single row or parameter
    // set.
    for (desc_handle *d : {&ird, &ipd, &ard, &apd}) {
      init_hgeneric(d, HT_DESC);
      d->owner_stmt = &stmt;
      d->dbc = dbc;
      d->array_size = 1;
    }
    // The current and the implicit descriptor are the same object, the state of a statement to
    // which no explicit descriptor was assigned.
    stmt.ird = stmt.implicit_ird = &ird;
    stmt.ipd = stmt.implicit_ipd = &ipd;
    stmt.ard = stmt.implicit_ard = &ard;
    stmt.apd = stmt.implicit_apd = &apd;
    // -1 marks a result not described yet, which differs from 0, a statement known to return no
    // columns. CountingColumnsBeforeExecution checks both values.
    ird.count = -1;
    stmt.current_api = 13;
  }
  // Frees what the descriptors own first, then the Java references, then the text and the
  // diagnostics; the connection goes last because the other records point to it.
  ~Statement() {
    for (desc_handle *d : {&ird, &ipd, &ard, &apd}) {
      free_desc_records(d);
      free_errors(d);
    }
    drop(stmt.jrsmeta);
    drop(stmt.jpsmeta);
    drop(stmt.jresultset);
    drop(stmt.jstmt);
    drop_call_failure(g_env);
    // Tests must set sql_text with strdup, since it is released with free; a string literal would
    // break here.
    free(stmt.sql_text);
    free_errors(&stmt);
    free(dbc);
  }
  // Accepts global references only, as DeleteGlobalRef may not be given a local one. Taking the
  // member by reference lets it be nulled, so a second drop does nothing.
  static void drop(jobject &ref) {
    if (ref) g_env->DeleteGlobalRef(ref);
    ref = nullptr;
  }
  // Columns count from 1 as in ODBC, so col(1) is the first. The index is not checked; tests
  // compare ird.count first.
  desc_record &col(int i) { return ird.records[i]; }
  // Gives an empty string when there is no record, so a comparison fails with a readable message
  // instead of following a null pointer.
  std::string first_state() {
    diag_record *r = diag_find(&stmt, 1);
    return r ? r->sqlstate : "";
  }
  std::string first_message() {
    diag_record *r = diag_find(&stmt, 1);
    return r ? r->message : "";
  }
};

// The exception is printed and cleared before failing, because hardly any JNI call is allowed
// while one is pending. FAIL leaves only this helper; the calling function goes on.
void java_ok(JNIEnv *env, const char *what) {
  if (!env->ExceptionCheck()) return;
  env->ExceptionDescribe();
  env->ExceptionClear();
  FAIL() << "Java exception from " << what;
}

// A Java string from UTF-8, through UTF-16.
jstring jtext(JNIEnv *env, const std::string &utf8) {
  // One unit per UTF-8 byte is always enough: the euro sign takes 3 bytes and 1 unit, an emoji 4
  // bytes and 2 units. The extra element keeps the buffer non-empty for an empty string.
  std::vector<SQLWCHAR> w(utf8.size() + 1);
  size_t n = utf8_to_utf16(utf8.data(), utf8.size(), w.data(), w.size());
  // NewStringUTF would not do, since it expects Java's modified UTF-8, which writes supplementary
  // characters such as emoji differently.
  return env->NewString(reinterpret_cast<const jchar *>(w.data()), static_cast<jsize>(n));
}

class Describe : public ::testing::Test {
 protected:
  // The helpers never delete the classes, strings and JDBC objects they look up; the frame
  // collects them and TearDown releases them together. Whatever a Statement keeps must therefore
  // be a global reference.
  void SetUp() override {
    env = g_env;
    ASSERT_NE(env, nullptr);
    ASSERT_EQ(env->PushLocalFrame(256), 0);
  }
  void TearDown() override { env->PopLocalFrame(nullptr); }

  // A refused connection gives null with the exception cleared, leaving the verdict to the caller:
  // h2() counts it as a failure, the PostgreSQL test skips.
  jobject connect(const std::string &url, const std::string &user = "", const std::string &password = "") {
    jclass dm = env->FindClass("java/sql/DriverManager");
    jmethodID get = env->GetStaticMethodID(dm, "getConnection",
                                           "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)Ljava/sql/Connection;");
    jobject c = env->CallStaticObjectMethod(dm, get, jtext(env, url), jtext(env, user), jtext(env, password));
    if (env->ExceptionCheck()) {
      env->ExceptionClear();
      return nullptr;
    }
    return c;
  }
  jobject h2() {
    // The database has a name and DB_CLOSE_DELAY=-1, so it lives as long as the VM and is shared
    // by the tests. That is why their tables are created with IF NOT EXISTS.
    jobject c = connect("jdbc:h2:mem:describe;DB_CLOSE_DELAY=-1", "sa");
    EXPECT_NE(c, nullptr);
    return c;
  }
  void update(jobject conn, const std::string &sql) {
    jclass c = env->FindClass("java/sql/Connection");
    jobject st = env->CallObjectMethod(conn, env->GetMethodID(c, "createStatement", "()Ljava/sql/Statement;"));
    java_ok(env, "createStatement");
    jclass s = env->FindClass("java/sql/Statement");
    env->CallBooleanMethod(st, env->GetMethodID(s, "execute", "(Ljava/lang/String;)Z"), jtext(env, sql));
    java_ok(env, sql.c_str());
  }
  // A result set as the statement layer leaves it: a global reference.
  void query(Statement &s, jobject conn, const std::string &sql) {
    jclass c = env->FindClass("java/sql/Connection");
    jobject st = env->CallObjectMethod(conn, env->GetMethodID(c, "createStatement", "()Ljava/sql/Statement;"));
    java_ok(env, "createStatement");
    jclass sc = env->FindClass("java/sql/Statement");
    jobject rs = env->CallObjectMethod(st, env->GetMethodID(sc, "executeQuery", "(Ljava/lang/String;)Ljava/sql/ResultSet;"),
                                       jtext(env, sql));
    java_ok(env, sql.c_str());
    // The destructor of Statement drops jresultset as a global reference, so the local one from
    // executeQuery cannot be stored directly.
    s.stmt.jresultset = env->NewGlobalRef(rs);
  }
  // Returns a local reference; callers wrap it in NewGlobalRef before they put it in jstmt.
  jobject prepare(jobject conn, const std::string &sql) {
    jclass c = env->FindClass("java/sql/Connection");
    jobject ps = env->CallObjectMethod(
        conn, env->GetMethodID(c, "prepareStatement", "(Ljava/lang/String;)Ljava/sql/PreparedStatement;"),
        jtext(env, sql));
    java_ok(env, sql.c_str());
    return ps;
  }
  // The fixed metadata of the test jar, as a statement's jrsmeta.
  void fixed_metadata(Statement &s, const std::string &layout) {
    jclass cls = env->FindClass("org/stelvane/test/FixedMetaData");
    java_ok(env, "FixedMetaData");
    ASSERT_NE(cls, nullptr);
    // The layout separates columns with a semicolon and fields with a bar. In the tests below, ~
    // stands for a null answer and ! for a getter that throws.
    jobject m = env->NewObject(cls, env->GetMethodID(cls, "<init>", "(Ljava/lang/String;)V"), jtext(env, layout));
    java_ok(env, "new FixedMetaData");
    // Only the metadata is set and jresultset stays null, so these tests call my_describe_result
    // rather than describe_results.
    s.stmt.jrsmeta = env->NewGlobalRef(m);
  }

  JNIEnv *env = nullptr;
};

// One expected column, listed in select order. The kind is a plain jint because flags such as
// RK_LEGACY_FIRST are added to the row_kind value.
struct ColumnCase {
  const char *name;      // column name as the database reports it
  SQLSMALLINT concise;   // SQL_DESC_CONCISE_TYPE
  SQLSMALLINT code;      // SQL_DESC_DATETIME_INTERVAL_CODE
  jint kind;             // how the row reader reads it (a row_kind, for a zoned timestamp + RK_LEGACY_FIRST)
};

void expect_columns(Statement &s, const ColumnCase *cases, size_t n) {
  // Fatal on purpose: with fewer columns than cases, the loop would read records that were never
  // described.
  ASSERT_EQ(s.ird.count, static_cast<SQLSMALLINT>(n));
  // The plan counts from 0 and the records from 1, so plan[i] belongs to col(i + 1).
  std::vector<jint> plan = row_plan_for_ird(&s.ird);
  ASSERT_EQ(plan.size(), n);
  for (size_t i = 0; i < n; i++) {
    desc_record &r = s.col(static_cast<int>(i + 1));
    EXPECT_STREQ(r.name, cases[i].name);
    EXPECT_EQ(r.concise_type, cases[i].concise) << cases[i].name << " (" << r.type_name << ")";
    EXPECT_EQ(r.datetime_interval_code, cases[i].code) << cases[i].name;
    EXPECT_EQ(plan[i], cases[i].kind) << cases[i].name;
    // Each IRD record points at its own value buffer and length field, so a fetched value has a
    // place before the application binds anything.
    EXPECT_EQ(r.data_ptr, r.value_inline) << cases[i].name;
    EXPECT_EQ(r.indicator_ptr, &r.value_length) << cases[i].name;
    EXPECT_STREQ(r.catalog_name, "") << cases[i].name;
    EXPECT_EQ(r.synthetic, 0);
  }
}

TEST_F(Describe, EmbeddedDatabaseColumnsOfManyTypes) {
  jobject conn = h2();
  ASSERT_NE(conn, nullptr);
  update(conn,
         "CREATE TABLE IF NOT EXISTS ALLTYPES (I INT NOT NULL, S SMALLINT, TI TINYINT, B BIGINT, "
         "DE DECIMAL(10,2), R REAL, D DOUBLE PRECISION, V VARCHAR(40), C CHAR(5), BO BOOLEAN, DT DATE, "
         "TM TIME, TS TIMESTAMP, TSZ TIMESTAMP WITH TIME ZONE, TMZ TIME WITH TIME ZONE, VB VARBINARY(16), "
         "BL BLOB, CL CLOB, U UUID, J JSON, A INTEGER ARRAY, NV NVARCHAR(10), NC NCHAR(3), VU VARCHAR)");
  Statement s;
  query(s, conn, "SELECT I, S, TI, B, DE, R, D, V, C, BO, DT, TM, TS, TSZ, TMZ, VB, BL, CL, U, J, A, NV, NC, "
                 "I AS ALIAS, VU FROM ALLTYPES");
  ASSERT_EQ(describe_results(env, &s.stmt), SQL_SUCCESS) << s.first_message();
  // The last field shows how a value is read, which can differ from its SQL type: BIGINT, DECIMAL
  // and TIME are read as strings, and TINYINT as a short.
  const ColumnCase cases[] = {
      {"I", SQL_INTEGER, 0, RK_INT},
      {"S", SQL_SMALLINT, 0, RK_SHORT},
      {"TI", SQL_TINYINT, 0, RK_SHORT},
      {"B", SQL_BIGINT, 0, RK_STRING},
      {"DE", SQL_DECIMAL, 0, RK_STRING},
      {"R", SQL_REAL, 0, RK_REAL},
      {"D", SQL_DOUBLE, 0, RK_DOUBLE},
      {"V", SQL_VARCHAR, 0, RK_STRING},
      {"C", SQL_CHAR, 0, RK_STRING},
      {"BO", SQL_BIT, 0, RK_BOOL},
      {"DT", SQL_TYPE_DATE, SQL_CODE_DATE, RK_DATE},
      {"TM", SQL_TYPE_TIME, SQL_CODE_TIME, RK_STRING},
      {"TS", SQL_TYPE_TIMESTAMP, SQL_CODE_TIMESTAMP, RK_TIMESTAMP},
      {"TSZ", SQL_TYPE_TIMESTAMP, SQL_CODE_TIMESTAMP, RK_TIMESTAMP + RK_LEGACY_FIRST},
      {"TMZ", SQL_TYPE_TIME, SQL_CODE_TIME, RK_STRING},
      {"VB", SQL_VARBINARY, 0, RK_BYTES},
      {"BL", SQL_LONGVARBINARY, 0, RK_BLOB},
      {"CL", SQL_LONGVARCHAR, 0, RK_STRING},
      {"U", SQL_BINARY, 0, RK_BYTES},
      {"J", SQL_LONGVARCHAR, 0, RK_STRING},
      {"A", SQL_LONGVARCHAR, 0, RK_STRING},
      {"NV", SQL_VARCHAR, 0, RK_STRING},
      {"NC", SQL_CHAR, 0, RK_STRING},
      {"I", SQL_INTEGER, 0, RK_INT},
      // Unbounded varying text is long text.
      {"VU", SQL_LONGVARCHAR, 0, RK_STRING},
  };
  expect_columns(s, cases, std::size(cases));

  desc_record &i = s.col(1);
  EXPECT_EQ(i.octet_length, 4);
  EXPECT_EQ(i.unsigned_, SQL_FALSE);
  EXPECT_EQ(i.nullable, SQL_NO_NULLS);
  EXPECT_STREQ(i.table_name, "ALLTYPES");
  EXPECT_STREQ(i.base_table_name, "ALLTYPES");
  EXPECT_STREQ(i.schema_name, "PUBLIC");
  EXPECT_STREQ(i.type_name, "INTEGER");
  EXPECT_STREQ(i.local_type_name, "INTEGER");
  EXPECT_EQ(s.col(2).nullable, SQL_NULLABLE);
  desc_record &de = s.col(5);
  EXPECT_EQ(de.precision, 10);
  EXPECT_EQ(de.scale, 2);
  desc_record &v = s.col(8);
  EXPECT_EQ(v.display_size, 40);
  EXPECT_EQ(v.length, 40u);
  // The byte length allows 4 bytes for each character, the longest UTF-8 form: 40 * 4 = 160.
  EXPECT_EQ(v.octet_length, 160) << "40 characters of UTF-8";
  desc_record &bo = s.col(10);
  EXPECT_EQ(bo.length, 1u);
  EXPECT_EQ(bo.octet_length, 1);
  EXPECT_EQ(bo.display_size, 1);
  EXPECT_EQ(bo.scale, 0);
  desc_record &ts = s.col(13);
  EXPECT_EQ(ts.precision, 6) << "digits of the seconds";
  EXPECT_EQ(ts.scale, 0);
  // 26 is the length of the text form: 19 characters down to the seconds, the point and 6 digits.
  // The 16 bytes below are the size of SQL_TIMESTAMP_STRUCT.
  EXPECT_EQ(ts.length, 26u);
  EXPECT_EQ(ts.octet_length, 16);
  EXPECT_EQ(ts.type, SQL_DATETIME);
  EXPECT_EQ(s.col(24).label, std::string("ALIAS"));
  EXPECT_STREQ(s.col(1).label, "I");
  // A VARCHAR without a length: H2 reports a billion characters; it is
  // described by the data source's LONGSIZE, 8190 by default.
  EXPECT_EQ(s.col(25).display_size, 8190);
  EXPECT_EQ(s.col(25).length, 8190u);
  EXPECT_EQ(s.stmt.result_described, 1);
  // The metadata object has to survive the local frame of the call that fetched it, and the
  // destructor deletes it as a global reference.
  EXPECT_EQ(env->GetObjectRefType(s.stmt.jrsmeta), JNIGlobalRefType);
}

TEST_F(Describe, OdbcTwoApplicationsSeeOdbcTwoDateCodes) {
  jobject conn = h2();
  ASSERT_NE(conn, nullptr);
  Statement s;
  // Overrides the version set by the constructor and must come before the describe call, which
  // chooses the date codes. Only the concise type changes: SQL_DATE replaces SQL_TYPE_DATE, while
  // the interval code and the way of reading stay the same.
  s.env.odbc_version = SQL_OV_ODBC2;
  query(s, conn, "SELECT CAST('2006-03-15' AS DATE) AS DT, CAST('10:11:12' AS TIME) AS TM, "
                 "CAST('2006-03-15 10:11:12' AS TIMESTAMP) AS TS");
  ASSERT_EQ(describe_results(env, &s.stmt), SQL_SUCCESS) << s.first_message();
  const ColumnCase cases[] = {
      {"DT", SQL_DATE, SQL_CODE_DATE, RK_DATE},
      {"TM", SQL_TIME, SQL_CODE_TIME, RK_STRING},
      {"TS", SQL_TIMESTAMP, SQL_CODE_TIMESTAMP, RK_TIMESTAMP},
  };
  expect_columns(s, cases, std::size(cases));
}

// A result set handed over as a local reference (how a fresh JDBC answer
// arrives) is kept as a global one, so it outlives the call's frame.
TEST_F(Describe, LocalResultSetIsKeptGlobal) {
  jobject conn = h2();
  ASSERT_NE(conn, nullptr);
  Statement s;
  query(s, conn, "SELECT 1 AS ONE");
  // The order matters: the new local reference keeps the result set reachable while the global one
  // is deleted. After that, describe_results must replace it with a global one, or the destructor
  // would delete a reference of the wrong kind.
  jobject local = env->NewLocalRef(s.stmt.jresultset);
  env->DeleteGlobalRef(s.stmt.jresultset);
  s.stmt.jresultset = local;
  ASSERT_EQ(describe_results(env, &s.stmt), SQL_SUCCESS);
  EXPECT_EQ(env->GetObjectRefType(s.stmt.jresultset), JNIGlobalRefType);
  EXPECT_EQ(s.ird.count, 1);
}

// Metadata no real database reports on demand.
TEST_F(Describe, DisplaySizePrecisionAndCleanMetadata) {
  // name|label|type name|type|display|precision|scale|nullable
  const std::string layout =
      "V0||VARCHAR|12|0|0|-1|1;"        // display size 0
      "VBIG|~|VARCHAR|12|100000|100000|0|1;"  // huge VARCHAR; null label
      "P40K|P|DECIMAL|3|40|40000|2|0;"  // precision beyond 16 bits
      "CL|CL|CLOB|2005|300|99|0|1;"     // CLOB: precision from the display size
      "BL|BL|BLOB|2004|500|1|0|1;"
      "JO|JO|JAVA_OBJECT|2000|30|30|0|1;"
      "RID|RID|ROWID|-8|16|16|0|1;"
      "X|X|XML|2009|0|0|0|1";
  // Runs the same metadata without and with clean_metadata. Each pass needs a fresh Statement,
  // since the previous one already holds a description.
  for (int clean : {0, 1}) {
    Statement s;
    s.dbc->clean_metadata = clean;
    fixed_metadata(s, layout);
    ASSERT_EQ(my_describe_result(env, &s.stmt, 1), SQL_SUCCESS) << s.first_message();
    ASSERT_EQ(s.ird.count, 8);
    // Cleaning replaces an unknown size of 0 with 255; without it the driver's 0 is passed on.
    EXPECT_EQ(s.col(1).display_size, clean ? 255 : 0);
    EXPECT_EQ(s.col(1).scale, 0) << "a VARCHAR scale of -1 reads 0";
    EXPECT_STREQ(s.col(1).label, "") << "an empty label is kept";
    // Cleaning also caps a size: 100000 becomes 65535, while the uncleaned pass keeps the reported
    // number.
    EXPECT_EQ(s.col(2).display_size, clean ? 65535 : 100000);
    EXPECT_STREQ(s.col(2).label, "VBIG") << "a null label reads as the name";
    // The field is a signed 16-bit number with a maximum of 32767. 40000 would wrap to a negative
    // value, so 0, unknown, is stored.
    EXPECT_EQ(s.col(3).precision, 0) << "40000 does not fit";
    EXPECT_EQ(s.col(3).nullable, SQL_NO_NULLS);
    EXPECT_EQ(s.col(4).concise_type, SQL_LONGVARCHAR);
    // The reported precision of 99 is ignored in favour of the display size of 300; the BLOB below
    // likewise takes 500 and not 1.
    EXPECT_EQ(s.col(4).precision, 300);
    EXPECT_EQ(s.col(5).concise_type, SQL_LONGVARBINARY);
    EXPECT_EQ(s.col(5).precision, 500);
    // JAVA_OBJECT, and ROWID below, have no ODBC counterpart and are described as text.
    EXPECT_EQ(s.col(6).concise_type, SQL_VARCHAR);
    EXPECT_EQ(s.col(7).concise_type, SQL_VARCHAR);
    EXPECT_EQ(s.col(8).concise_type, SQL_LONGVARCHAR);
    // A long type of no known size takes the data source's LONGSIZE.
    EXPECT_EQ(s.col(8).display_size, 8190);
    // The schema getter throws: the exception is dropped, the name is empty.
    EXPECT_STREQ(s.col(1).schema_name, "");
    EXPECT_STREQ(s.col(1).table_name, "T");
    EXPECT_EQ(s.col(1).updatable, SQL_ATTR_READONLY);
    EXPECT_EQ(s.col(1).searchable, SQL_PRED_SEARCHABLE);
    // A failing schema getter is tolerated without a trace: success, no record and no pending
    // exception. The getters in FailuresOfTheMetadata, by contrast, make the whole call fail.
    EXPECT_EQ(diag_find(&s.stmt, 1), nullptr);
    EXPECT_FALSE(env->ExceptionCheck());
  }
}

// Names cross from Java as real UTF-8 (supplementary characters whole) and
// are cut to the 255 bytes of their fields on a character boundary.
TEST_F(Describe, NamesAreUtf8AndCutOnCharacterBoundaries) {
  // Characters of 1, 2, 3 and 4 bytes, 10 bytes in all, so each UTF-8 length is covered in one
  // name.
  const std::string odd = "n\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // n é € 😀
  std::string long_name(253, 'a');
  // A cut at 255 would keep 2 of the emoji's 4 bytes and leave invalid UTF-8. The expected name
  // therefore ends after the 253 letters.
  long_name += "\xF0\x9F\x98\x80";  // 257 bytes: the emoji does not fit
  Statement s;
  fixed_metadata(s, odd + "|" + odd + "|T\xC3\xA9XT|12|5|5|0|1;" + long_name + "|L|VARCHAR|12|5|5|0|1");
  ASSERT_EQ(my_describe_result(env, &s.stmt, 1), SQL_SUCCESS) << s.first_message();
  EXPECT_EQ(std::string(s.col(1).name), odd);
  EXPECT_EQ(std::string(s.col(1).label), odd);
  EXPECT_EQ(std::string(s.col(1).type_name), "T\xC3\xA9XT");
  EXPECT_EQ(std::string(s.col(2).name), std::string(253, 'a'));
  EXPECT_EQ(std::string(s.col(2).base_column_name), std::string(253, 'a'));
}

TEST_F(Describe, FailuresOfTheMetadata) {
  // Each layout breaks one required answer. The last one has a good first column, which shows that
  // a single bad column fails the whole description.
  struct {
    const char *name;
    std::string layout;
    bool from_jdbc;  // true: the JDBC exception's record; false: the driver's own
  } cases[] = {
      {"name getter throws", "!|L|VARCHAR|12|10|10|0|1", true},
      {"type getter throws", "N|L|VARCHAR|!|10|10|0|1", true},
      {"display size getter throws", "N|L|VARCHAR|12|!|10|0|1", true},
      {"nullable getter throws", "N|L|VARCHAR|12|10|10|0|!", true},
      {"null type name", "N|L|~|12|10|10|0|1", false},
      {"null type name of the second column", "A|A|INT|4|10|10|0|1;N|L|~|12|10|10|0|1", false},
  };
  for (const auto &c : cases) {
    Statement s;
    fixed_metadata(s, c.layout);
    EXPECT_EQ(my_describe_result(env, &s.stmt, 1), SQL_ERROR) << c.name;
    if (c.from_jdbc) {
      // State and message are those of the exception thrown by the test metadata, passed on
      // unchanged. A null type name raises nothing in Java, so the driver reports it under the
      // general state HY000.
      EXPECT_EQ(s.first_state(), "42000") << c.name;
      EXPECT_NE(s.first_message().find("metadata refused"), std::string::npos) << c.name;
    } else {
      EXPECT_EQ(s.first_state(), "HY000") << c.name;
      EXPECT_NE(s.first_message().find("no type name"), std::string::npos) << c.name;
    }
    // Must hold on the failing paths too, because the next JNI call, already in the next round of
    // the loop, would run with an exception pending.
    EXPECT_FALSE(env->ExceptionCheck()) << c.name;
  }
}

// Before execution the prepared statement's own metadata describes the
// result; a text that is not a query describes as no columns.
TEST_F(Describe, CountingColumnsBeforeExecution) {
  jobject conn = h2();
  ASSERT_NE(conn, nullptr);
  update(conn, "CREATE TABLE IF NOT EXISTS PREP (A INT, B VARCHAR(9))");
  {
    Statement s;
    // The statement is prepared but never executed, and its parameter has no value: the columns
    // must come from the metadata of the prepared statement alone.
    s.stmt.jstmt = env->NewGlobalRef(prepare(conn, "SELECT A, B, A + 1 AS C FROM PREP WHERE A = ?"));
    s.stmt.sql_text = strdup("SELECT A, B, A + 1 AS C FROM PREP WHERE A = ?");
    ASSERT_EQ(driver_NumResultCols(env, &s.stmt), SQL_SUCCESS) << s.first_message();
    EXPECT_EQ(s.ird.count, 3);
    EXPECT_STREQ(s.col(2).name, "B");
    EXPECT_EQ(s.col(2).concise_type, SQL_VARCHAR);
    EXPECT_STREQ(s.col(3).label, "C");
    // Counting again asks nothing more.
    EXPECT_EQ(driver_NumResultCols(env, &s.stmt), SQL_SUCCESS);
    EXPECT_EQ(s.ird.count, 3);
  }
  {
    // A plain statement cannot describe itself and an UPDATE has no
    // no-rows form: no columns.
    Statement s;
    // No jstmt is set, so there is only the text to go by. The expected 0 is a definite answer,
    // unlike the -1 of the next case.
    s.stmt.sql_text = strdup("UPDATE PREP SET A = 1");
    ASSERT_EQ(driver_NumResultCols(env, &s.stmt), SQL_SUCCESS);
    EXPECT_EQ(s.ird.count, 0);
  }
  {
    // No text at all: unknown.
    Statement s;
    ASSERT_EQ(driver_NumResultCols(env, &s.stmt), SQL_SUCCESS);
    EXPECT_EQ(s.ird.count, -1);
  }
  {
    // A catalog call that left no result set has its fixed column count.
    Statement s;
    s.stmt.current_api = 53;
    // With neither a result set nor a text, the call recorded in current_api has to settle the
    // count, 13 here.
    s.stmt.result_kind = RESULT_CATALOG;
    ASSERT_EQ(driver_NumResultCols(env, &s.stmt), SQL_SUCCESS);
    EXPECT_EQ(s.ird.count, 13);
  }
}

TEST_F(Describe, ParametersOfAPreparedStatement) {
  jobject conn = h2();
  ASSERT_NE(conn, nullptr);
  update(conn, "CREATE TABLE IF NOT EXISTS PARAMS (A INT, B VARCHAR(9), C DECIMAL(8,3))");
  Statement s;
  s.stmt.jstmt = env->NewGlobalRef(prepare(conn, "INSERT INTO PARAMS VALUES (?, ?, ?)"));
  s.stmt.sql_text = strdup("INSERT INTO PARAMS VALUES (?, ?, ?)");
  // Parameters are described in the IPD, numbered from 1 like columns, and their types come from
  // the table the INSERT names: B VARCHAR(9) gives a display size of 9, C DECIMAL(8,3) a precision
  // of 8 and a scale of 3.
  ASSERT_EQ(driver_NumParams(env, &s.stmt), SQL_SUCCESS) << s.first_message();
  ASSERT_EQ(s.ipd.count, 3);
  EXPECT_EQ(s.ipd.records[1].concise_type, SQL_INTEGER);
  EXPECT_EQ(s.ipd.records[1].octet_length, 4);
  EXPECT_EQ(s.ipd.records[2].concise_type, SQL_VARCHAR);
  EXPECT_EQ(s.ipd.records[2].display_size, 9);
  EXPECT_EQ(s.ipd.records[3].concise_type, SQL_DECIMAL);
  EXPECT_EQ(s.ipd.records[3].precision, 8);
  EXPECT_EQ(s.ipd.records[3].scale, 3);
  EXPECT_EQ(env->GetObjectRefType(s.stmt.jpsmeta), JNIGlobalRefType);
}

// Catalog results: a JDBC result narrower than the ODBC columns is widened
// from the template; every column takes the template's name and type.
TEST_F(Describe, WideningFromATemplate) {
  jobject conn = h2();
  ASSERT_NE(conn, nullptr);
  Statement s;
  query(s, conn, "SELECT 'cat' AS X1, 7 AS X2");
  // Element 0 stays unused so that the index equals the column number; four columns need five
  // elements.
  desc_record templ[5]{};
  const char *names[] = {"", "TABLE_CAT", "ORDINAL", "REMARKS", "EXTRA"};
  const SQLSMALLINT types[] = {0, SQL_VARCHAR, SQL_SMALLINT, SQL_VARCHAR, SQL_INTEGER};
  for (int i = 1; i <= 4; i++) {
    strcpy(templ[i].name, names[i]);
    templ[i].concise_type = types[i];
  }
  // The query yields two columns and four are asked for, so columns 3 and 4 exist only in the
  // template.
  ASSERT_EQ(describe_results_ex(env, &s.stmt, 4, templ), SQL_SUCCESS) << s.first_message();
  ASSERT_EQ(s.ird.count, 4);
  for (int i = 1; i <= 4; i++) {
    EXPECT_STREQ(s.col(i).name, names[i]);
    EXPECT_STREQ(s.col(i).label, names[i]);
    // The template overrides what JDBC reports: the literal 7 is an INTEGER in H2 but is described
    // as SQL_SMALLINT, and the plan below reads it as a short.
    EXPECT_EQ(s.col(i).concise_type, types[i]);
    // Marks the columns that have no counterpart in the JDBC result. The plan gives them RK_SKIP,
    // so the row reader does not ask for a column that is not there.
    EXPECT_EQ(s.col(i).synthetic, i > 2 ? 1 : 0) << i;
    EXPECT_EQ(s.col(i).data_ptr, s.col(i).value_inline) << i;
    EXPECT_EQ(s.col(i).indicator_ptr, &s.col(i).value_length) << i;
  }
  std::vector<jint> plan = row_plan_for_ird(&s.ird);
  EXPECT_EQ(plan, (std::vector<jint>{RK_STRING, RK_SHORT, RK_SKIP, RK_SKIP}));
}

// PostgreSQL types that JDBC reports with codes ODBC lacks.
TEST_F(Describe, PostgresColumnsGetOdbcTypes) {
  jobject conn = connect("jdbc:postgresql://127.0.0.1:5432/stvn", "stvn", "stvn");
  // A missing server skips the test instead of failing it, so the suite also runs on machines
  // without PostgreSQL.
  if (!conn) GTEST_SKIP() << "no PostgreSQL server on 127.0.0.1:5432 (user stvn)";
  Statement s;
  query(s, conn, "SELECT true AS BO, 'x'::varchar(5) AS V, now()::timestamptz AS TSZ, "
                 "'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'::uuid AS U, '{\"a\":1}'::json AS J, "
                 "'{1,2}'::int[] AS A, 1.5::numeric(6,2) AS N, 'y'::text AS T, 'z'::bpchar AS C");
  ASSERT_EQ(describe_results(env, &s.stmt), SQL_SUCCESS) << s.first_message();
  const ColumnCase cases[] = {
      {"bo", SQL_BIT, 0, RK_BOOL},
      {"v", SQL_VARCHAR, 0, RK_STRING},
      {"tsz", SQL_TYPE_TIMESTAMP, SQL_CODE_TIMESTAMP, RK_TIMESTAMP + RK_LEGACY_FIRST},
      {"u", SQL_GUID, 0, RK_STRING},  // as the server's native ODBC driver describes it
      {"j", SQL_LONGVARCHAR, 0, RK_STRING},
      {"a", SQL_LONGVARCHAR, 0, RK_STRING},
      {"n", SQL_NUMERIC, 0, RK_STRING},
      {"t", SQL_LONGVARCHAR, 0, RK_STRING},
      {"c", SQL_CHAR, 0, RK_STRING},
  };
  // Called without a policy, row_plan_for_ird gives plain kinds; the second plan below shows what
  // the pgjdbc policy adds to the same columns.
  expect_columns(s, cases, std::size(cases));
  EXPECT_EQ(s.col(1).length, 1u);
  EXPECT_EQ(s.col(1).octet_length, 1);
  EXPECT_EQ(s.col(7).precision, 6);
  EXPECT_EQ(s.col(7).scale, 2);
  // Over pgjdbc the text types and numeric are read as getBytes's text;
  // uuid, json and arrays are not (their binary forms are no text).
  const raw_text_policy pgjdbc = raw_text_policy_of("org.postgresql.Driver", "jdbc:postgresql://h/db");
  // The flags are added to RK_STRING: v, t and c get RK_RAW_TEXT, n gets RK_RAW_NUMBER. The
  // boolean, the timestamp and the three types without a text form keep their kind.
  EXPECT_EQ(row_plan_for_ird(&s.ird, pgjdbc),
            (std::vector<jint>{RK_BOOL, RK_STRING + RK_RAW_TEXT, RK_TIMESTAMP + RK_LEGACY_FIRST, RK_STRING, RK_STRING,
                               RK_STRING, RK_STRING + RK_RAW_NUMBER, RK_STRING + RK_RAW_TEXT,
                               RK_STRING + RK_RAW_TEXT}));
}

// Needs no VM, as the policy depends on two strings. For MariaDB the URL decides: without a time
// zone option the result is RAW_TEXT_MARIADB_DATETIME, and either of the two options tried here
// changes it to RAW_TEXT_MARIADB. The PostgreSQL result holds with a TimeZone parameter in the
// URL.
TEST(RawTextPolicy, ByJdbcDriverAndTimeZoneOptions) {
  const struct {
    const char *driver, *url;
    raw_text_policy want;
  } cases[] = {
      {"org.postgresql.Driver", "jdbc:postgresql://h/db?TimeZone=UTC", RAW_TEXT_PGJDBC},
      {"org.mariadb.jdbc.Driver", "jdbc:mariadb://h/db", RAW_TEXT_MARIADB_DATETIME},
      {"org.mariadb.jdbc.Driver", "jdbc:mariadb://h/db?serverTimezone=Europe/Paris", RAW_TEXT_MARIADB},
      {"org.mariadb.jdbc.Driver", "jdbc:mariadb://h/db?useLegacyDatetimeCode=false", RAW_TEXT_MARIADB},
      {"org.h2.Driver", "jdbc:h2:mem:x", RAW_TEXT_NONE},
      {"", "", RAW_TEXT_NONE},
  };
  for (const auto &c : cases) EXPECT_EQ(raw_text_policy_of(c.driver, c.url), c.want) << c.driver << " " << c.url;
  // Null pointers must be accepted and give the same result as empty strings.
  EXPECT_EQ(raw_text_policy_of(nullptr, nullptr), RAW_TEXT_NONE);
}

}  // namespace
