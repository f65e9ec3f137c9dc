// The row reader against a real JDBC driver (H2 on the VM's class path), in
// a VM the test starts itself with -Xcheck:jni.
#include "java/row_reader.h"

#include "test_paths.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs the row reader over H2 results and checks the values, status bits and Java call counts it
// gives back. One VM serves the whole program; the fixture opens a connection per test and closes
// the reader afterwards. A test opens the reader with one kind per column, fetches rows by a
// movement and then looks at the columns of the current row. Kinds that failed and were replaced
// by a fallback are seen in the plan, a Java array that the reader keeps between rows.
JavaVM *g_vm = nullptr;
JNIEnv *g_env = nullptr;

// GoogleTest runs this once before the first test. Creating the VM in the fixture would fail from
// the second test on, as a process gets one VM.
class VmEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    void *lib = dlopen(STVN_LIBJVM, RTLD_NOW | RTLD_GLOBAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto create = reinterpret_cast<jint(JNICALL *)(JavaVM **, void **, void *)>(dlsym(lib, "JNI_CreateJavaVM"));
    ASSERT_NE(create, nullptr);
    // JavaVMOption wants char *, not const char *, hence writable arrays instead of literals.
    static char cp[] = "-Djava.class.path=/usr/share/java/h2.jar";
    static char check[] = "-Xcheck:jni";
    static char mx[] = "-Xmx256m";
    JavaVMOption options[] = {{cp, nullptr}, {check, nullptr}, {mx, nullptr}};
    JavaVMInitArgs args{JNI_VERSION_1_8, 3, options, JNI_FALSE};
    ASSERT_EQ(create(&g_vm, reinterpret_cast<void **>(&g_env), &args), JNI_OK);
  }
};
// Registration has to happen before main starts the tests, which the initializer of a
// namespace-scope variable ensures. GoogleTest deletes the object.
const auto *g_registered = ::testing::AddGlobalTestEnvironment(new VmEnvironment);

// Clearing the exception lets later JNI calls, TearDown's among them, run normally. The test is
// marked as failed but not stopped, because FAIL leaves this function and no other.
void java_ok(JNIEnv *env, const char *what) {
  if (!env->ExceptionCheck()) return;
  env->ExceptionDescribe();
  env->ExceptionClear();
  FAIL() << "Java exception from " << what;
}

class RowReader : public ::testing::Test {
 protected:
  void SetUp() override {
    env = g_env;
    ASSERT_NE(env, nullptr);
    // The frame spans the whole test, so the connection, statements and result sets stay valid
    // until TearDown.
    ASSERT_EQ(env->PushLocalFrame(64), 0);
    jclass dm = env->FindClass("java/sql/DriverManager");
    jmethodID get = env->GetStaticMethodID(dm, "getConnection", "(Ljava/lang/String;)Ljava/sql/Connection;");
    // The named database lives as long as the VM, so a table made by one test is still there in
    // the next. CREATE TABLE without IF NOT EXISTS therefore needs a name that no other test uses.
    jstring url = env->NewStringUTF("jdbc:h2:mem:rows;DB_CLOSE_DELAY=-1");
    conn = env->CallStaticObjectMethod(dm, get, url);
    java_ok(env, "getConnection");
    ASSERT_NE(conn, nullptr);
  }
  void TearDown() override {
    // The reader is closed before the frame is popped, while the references of the test still
    // exist.
    row_reader_close(env, reader);
    env->PopLocalFrame(nullptr);
  }

  // 1004 asks JDBC for a scroll-insensitive result and 1003 for a forward-only one; 1007 makes it
  // read-only. Moving backwards needs the first.
  jobject statement(bool scrollable) {
    jclass c = env->FindClass("java/sql/Connection");
    jmethodID create = env->GetMethodID(c, "createStatement", "(II)Ljava/sql/Statement;");
    jobject st = env->CallObjectMethod(conn, create, scrollable ? 1004 : 1003, 1007);
    java_ok(env, "createStatement");
    return st;
  }
  void update(const std::string &sql) {
    jobject st = statement(false);
    jclass c = env->FindClass("java/sql/Statement");
    jmethodID ex = env->GetMethodID(c, "execute", "(Ljava/lang/String;)Z");
    jstring s = java_text(sql);
    env->CallBooleanMethod(st, ex, s);
    java_ok(env, sql.c_str());
  }
  jobject query(const std::string &sql, bool scrollable = false) {
    jobject st = statement(scrollable);
    jclass c = env->FindClass("java/sql/Statement");
    jmethodID ex = env->GetMethodID(c, "executeQuery", "(Ljava/lang/String;)Ljava/sql/ResultSet;");
    jobject rs = env->CallObjectMethod(st, ex, java_text(sql));
    java_ok(env, sql.c_str());
    return rs;
  }
  // A Java string from UTF-8 (through UTF-16, so any character survives).
  jstring java_text(const std::string &utf8) {
    std::u16string w;
    for (size_t i = 0; i < utf8.size();) {
      unsigned char b = utf8[i];
      char32_t cp;
      // The first byte gives the length, and the mask keeps its payload bits: 0x1F for two bytes,
      // 0x0F for three, 0x07 for four. The input must be well-formed, since the following bytes
      // are read without a check.
      int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      cp = n == 1 ? b : b & (0xFF >> (n + 1));
      for (int k = 1; k < n; ++k) cp = (cp << 6) | (utf8[i + k] & 0x3F);
      i += n;
      // Characters above U+FFFF need a surrogate pair. U+1F600 less 0x10000 is 0xF600: its upper
      // bits 0x3D give D83D, its lower ten bits 0x200 give DE00.
      if (cp >= 0x10000) {
        cp -= 0x10000;
        w += char16_t(0xD800 + (cp >> 10));
        w += char16_t(0xDC00 + (cp & 0x3FF));
      } else {
        w += char16_t(cp);
      }
    }
    return env->NewString(reinterpret_cast<const jchar *>(w.data()), static_cast<jsize>(w.size()));
  }
  // The number of kinds is the number of columns. Calling this again on the same reader is allowed
  // and is how a test prepares it for another result.
  void open(std::vector<jint> kinds) {
    ASSERT_TRUE(row_reader_open(env, reader, kinds.data(), static_cast<int>(kinds.size())));
  }
  // The slot must be exactly as long as T, so the check also catches NULL and error columns, whose
  // length is a marker. The value is copied because the data is a plain byte pointer with no
  // promise of alignment. On a mismatch the test fails and gets zero.
  template <class T> T value(int i) {
    row_column c = row_reader_column(reader, i);
    EXPECT_EQ(c.length, static_cast<int32_t>(sizeof(T))) << "column " << i;
    T v{};
    if (c.length == sizeof(T)) memcpy(&v, c.data, sizeof v);
    return v;
  }
  // Dates and times are rows of 16-bit fields. A timestamp has more bytes behind them, so a longer
  // slot is accepted; one too short gives zeros.
  std::vector<int16_t> shorts(int i, int n) {
    row_column c = row_reader_column(reader, i);
    std::vector<int16_t> out(n);
    if (c.length >= 2 * n) memcpy(out.data(), c.data, 2 * n);
    return out;
  }
  // A negative length is a marker, not a size. It comes back as a number in angle brackets, so a
  // failed comparison shows which marker was found.
  std::string bytes(int i) {
    row_column c = row_reader_column(reader, i);
    return c.length >= 0 ? std::string(reinterpret_cast<const char *>(c.data), c.length) : "<" + std::to_string(c.length) + ">";
  }
  // Copies the Java array, since that is where a fallback is noted during a fetch.
  std::vector<jint> plan() {
    std::vector<jint> out(reader.columns);
    env->GetIntArrayRegion(static_cast<jintArray>(reader.plan), 0, reader.columns, out.data());
    return out;
  }

  JNIEnv *env = nullptr;
  jobject conn = nullptr;
  row_reader reader;
};

TEST_F(RowReader, ReadsEveryKindAndNulls) {
  update("CREATE TABLE kinds(i INT, s SMALLINT, b BOOLEAN, d DOUBLE, r REAL, dt DATE, tm TIME, "
         "ts TIMESTAMP(9), vb VARBINARY(10), bl BLOB, v VARCHAR(100))");
  update("INSERT INTO kinds VALUES (-2147483648, -32768, TRUE, 3.141592653589793, 2.5, DATE '2006-03-15', "
         "TIME '23:59:58', TIMESTAMP '1999-12-31 23:59:59.000000005', X'00ff10', X'0102', "
         "U&'a\\00e9\\20ac\\+01f600' || CHAR(0) || 'z')");
  update("INSERT INTO kinds VALUES (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)");
  open({RK_INT, RK_SHORT, RK_BOOL, RK_DOUBLE, RK_REAL, RK_DATE, RK_TIME, RK_TIMESTAMP, RK_BYTES, RK_BLOB,
        RK_STRING});
  // NULLS LAST puts the row of values first and the row of NULLs second.
  jobject rs = query("SELECT * FROM kinds ORDER BY i NULLS LAST");

  ASSERT_EQ(row_reader_fetch(env, reader, rs, RM_NEXT, 0), ROW_READ);
  EXPECT_EQ(value<int32_t>(0), INT32_MIN);
  // SMALLINT and BOOLEAN values also arrive as 32-bit integers, and REAL below as a double, so the
  // slot is wider than the SQL type.
  EXPECT_EQ(value<int32_t>(1), -32768);
  EXPECT_EQ(value<int32_t>(2), 1);
  EXPECT_EQ(value<double>(3), 3.141592653589793);
  EXPECT_EQ(value<double>(4), 2.5);
  EXPECT_EQ(shorts(5, 3), (std::vector<int16_t>{2006, 3, 15}));
  EXPECT_EQ(shorts(6, 3), (std::vector<int16_t>{23, 59, 58}));
  EXPECT_EQ(shorts(7, 6), (std::vector<int16_t>{1999, 12, 31, 23, 59, 59}));
  // A timestamp takes 16 bytes: six shorts in the first 12, then the nanoseconds as a 32-bit
  // integer at offset 12. The fraction .000000005 gives 5.
  row_column ts = row_reader_column(reader, 7);
  ASSERT_EQ(ts.length, 16);
  int32_t nanos;
  memcpy(&nanos, ts.data + 12, 4);
  EXPECT_EQ(nanos, 5);
  EXPECT_EQ(bytes(8), std::string("\x00\xff\x10", 3));
  EXPECT_EQ(bytes(9), std::string("\x01\x02", 2));
  // The explicit 12 is needed because the text contains U+0000: 1 + 2 + 3 + 4 bytes for the first
  // four characters, then the zero and the z. Without a length the expected string would end at
  // the zero.
  EXPECT_EQ(bytes(10), std::string("a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\0z", 12));

  ASSERT_EQ(row_reader_fetch(env, reader, rs, RM_NEXT, 0), ROW_READ);
  for (int i = 0; i < 11; ++i) EXPECT_EQ(row_reader_column(reader, i).length, ROW_NULL) << "column " << i;
  // At the end the result is 0: neither ROW_READ nor the -1 of a failure.
  EXPECT_EQ(row_reader_fetch(env, reader, rs, RM_NEXT, 0), 0);
  java_ok(env, "fetch");
}

TEST_F(RowReader, FallbacksAreRememberedAndErrorsEndTheRow) {
  update("CREATE TABLE texts(a VARCHAR(20), b VARCHAR(20), c VARCHAR(30), d VARCHAR(20), e VARCHAR(20))");
  update("INSERT INTO texts VALUES ('true', '2006/03/15', '2001/02/03 04:05:06.5', 'abc', 'never read')");
  update("INSERT INTO texts VALUES ('false', '1970/01/02', '2001/02/03 04:05:06.000005', '7', 'x')");
  open({RK_SHORT, RK_DATE, RK_TIMESTAMP, RK_INT, RK_STRING});
  // In descending order 'true' comes before 'false', so the row with the unreadable 'abc' is
  // fetched first.
  jobject rs = query("SELECT * FROM texts ORDER BY a DESC");

  int rc = row_reader_fetch(env, reader, rs, RM_NEXT, 0);
  // Both bits are set: there is a row to hand out, and one of its columns has a problem.
  EXPECT_EQ(rc, ROW_READ | ROW_PROBLEMS);
  EXPECT_EQ(value<int32_t>(0), 1);
  EXPECT_EQ(shorts(1, 3), (std::vector<int16_t>{2006, 3, 15}));
  EXPECT_EQ(shorts(2, 6), (std::vector<int16_t>{2001, 2, 3, 4, 5, 6}));
  int32_t nanos;
  memcpy(&nanos, row_reader_column(reader, 2).data + 12, 4);
  // The digits count from the left: .5 is 500000000 ns, and .000005 in the next row is 5000 ns.
  EXPECT_EQ(nanos, 500000000) << "fractions are read by position";
  EXPECT_EQ(row_reader_column(reader, 3).length, ROW_ERROR);
  EXPECT_EQ(row_reader_column(reader, 4).length, ROW_ERROR) << "columns after an error are not read";
  jthrowable problem = row_reader_problem(env, reader, 3);
  ASSERT_NE(problem, nullptr);
  EXPECT_TRUE(env->IsInstanceOf(problem, env->FindClass("java/sql/SQLException")));
  EXPECT_EQ(row_reader_problem(env, reader, 0), nullptr);
  // The typed getters that failed start with their fallback from now on.
  EXPECT_EQ(plan(), (std::vector<jint>{RK_SHORT + 100, RK_DATE + 100, RK_TIMESTAMP + 100, RK_INT, RK_STRING}));

  EXPECT_EQ(row_reader_fetch(env, reader, rs, RM_NEXT, 0), ROW_READ);
  EXPECT_EQ(value<int32_t>(0), 0);
  EXPECT_EQ(shorts(1, 3), (std::vector<int16_t>{1970, 1, 2}));
  memcpy(&nanos, row_reader_column(reader, 2).data + 12, 4);
  EXPECT_EQ(nanos, 5000);
  EXPECT_EQ(value<int32_t>(3), 7);
  EXPECT_EQ(bytes(4), "x");
  EXPECT_EQ(row_reader_problem(env, reader, 3), nullptr) << "each fetch starts with empty slots";
  java_ok(env, "fetch");
}

TEST_F(RowReader, LongValuesGrowTheBufferAndTheRowIsReadAgain) {
  // The literal is split because a hex escape runs on through every hex digit: \x80 followed
  // directly by abc would be taken as one escape. A piece has nine bytes, so the finished text has
  // 300006.
  std::string piece = "\xf0\x9f\x98\x80" "abc\xc3\xa9";  // U+1F600, abc, U+00E9
  std::string text;
  while (text.size() < 300000) text += piece;
  update("CREATE TABLE longs(n INT, v VARCHAR(1000000))");
  jclass c = env->FindClass("java/sql/Connection");
  jmethodID prep = env->GetMethodID(c, "prepareStatement", "(Ljava/lang/String;)Ljava/sql/PreparedStatement;");
  jobject ps = env->CallObjectMethod(conn, prep, env->NewStringUTF("INSERT INTO longs VALUES (?, ?)"));
  java_ok(env, "prepareStatement");
  jclass psc = env->FindClass("java/sql/PreparedStatement");
  env->CallVoidMethod(ps, env->GetMethodID(psc, "setInt", "(II)V"), 1, 1);
  java_ok(env, "setInt");
  // The long text goes in as a parameter, which spares a SQL literal of that size.
  env->CallVoidMethod(ps, env->GetMethodID(psc, "setString", "(ILjava/lang/String;)V"), 2, java_text(text));
  java_ok(env, "setString");
  env->CallIntMethod(ps, env->GetMethodID(psc, "executeUpdate", "()I"));
  java_ok(env, "insert");
  update("INSERT INTO longs VALUES (2, 'short')");

  open({RK_INT, RK_STRING});
  jobject rs = query("SELECT * FROM longs ORDER BY n");
  ASSERT_EQ(row_reader_fetch(env, reader, rs, RM_NEXT, 0), ROW_READ);
  EXPECT_EQ(value<int32_t>(0), 1);
  // EXPECT_TRUE on the comparison keeps a failure from printing two texts of 300 KB each.
  EXPECT_TRUE(bytes(1) == text) << "the long text came back changed";
  EXPECT_GE(reader.capacity, text.size());
  ASSERT_EQ(row_reader_fetch(env, reader, rs, RM_NEXT, 0), ROW_READ);
  EXPECT_EQ(value<int32_t>(0), 2) << "the retry read the same row, the next fetch moves on";
  EXPECT_EQ(bytes(1), "short");
  java_ok(env, "fetch");
}

TEST_F(RowReader, ScrollMovements) {
  update("CREATE TABLE nums(n INT)");
  update("INSERT INTO nums VALUES (1), (2), (3), (4), (5)");
  open({RK_INT});
  jobject rs = query("SELECT n FROM nums ORDER BY n", true);
  struct Move {
    jint move, offset;
    int expected;  // 0: no row
  };
  // The moves form one path, each starting where the last one ended. From row 3, -2 leads to 1 and
  // +1 to 2; staying keeps 2, and absolute -1 counts from the end to 5. Next and absolute 9 both
  // leave the cursor behind the last row, from where prior returns to 5. Reordering the list
  // changes the expected values.
  const Move moves[] = {{RM_LAST, 0, 5},     {RM_PRIOR, 0, 4},     {RM_FIRST, 0, 1}, {RM_ABSOLUTE, 3, 3},
                        {RM_RELATIVE, -2, 1}, {RM_RELATIVE, 1, 2}, {RM_STAY, 0, 2},  {RM_ABSOLUTE, -1, 5},
                        {RM_NEXT, 0, 0},      {RM_ABSOLUTE, 9, 0}, {RM_PRIOR, 0, 5}};
  for (const Move &m : moves) {
    int rc = row_reader_fetch(env, reader, rs, m.move, m.offset);
    java_ok(env, "fetch");
    if (m.expected == 0) {
      EXPECT_EQ(rc, 0) << "move " << m.move << " " << m.offset;
    } else {
      ASSERT_EQ(rc, ROW_READ) << "move " << m.move << " " << m.offset;
      EXPECT_EQ(value<int32_t>(0), m.expected) << "move " << m.move << " " << m.offset;
    }
  }
}

// A million rows: one crossing into Java per row, and no local reference
// left behind (-Xcheck:jni would report the frame overflowing).
TEST_F(RowReader, OneJavaCallPerRowAndNoReferenceGrowth) {
  open({RK_INT, RK_STRING, RK_DOUBLE});
  jobject rs = query("SELECT X, CAST(X AS VARCHAR), X / 2.0 FROM SYSTEM_RANGE(1, 1000000)");
  // The result set was made outside this small frame. With 16 places, one reference left behind
  // per row would overflow it within the first rows.
  ASSERT_EQ(env->PushLocalFrame(16), 0);
  // The counter takes no reader as argument, so the test works with the difference between two
  // readings.
  unsigned long before = row_reader_java_calls();
  long rows = 0, sum = 0;
  while (row_reader_fetch(env, reader, rs, RM_NEXT, 0) == ROW_READ) {
    ++rows;
    sum += value<int32_t>(0);
  }
  unsigned long calls = row_reader_java_calls() - before;
  env->PopLocalFrame(nullptr);
  java_ok(env, "fetch");
  EXPECT_EQ(rows, 1000000);
  // 1000000 * 1000001 / 2 = 500000500000, which needs a 64-bit long and would show a skipped or
  // repeated row that the count alone might miss.
  EXPECT_EQ(sum, 500000500000L);
  EXPECT_EQ(calls, 1000001ul) << "one call per row, plus the one that found no row";
}

TEST_F(RowReader, DefinedOnceAndOpenRejectsBadArguments) {
  EXPECT_TRUE(row_reader_available(env));
  EXPECT_TRUE(row_reader_available(env));
  // A reader that was never opened must answer with error values and must also stand being closed.
  // The null result set is no obstacle, as the fetch is refused with -1.
  row_reader r;
  EXPECT_FALSE(row_reader_open(env, r, nullptr, 3));
  EXPECT_FALSE(row_reader_open(env, r, nullptr, -1));
  EXPECT_EQ(row_reader_fetch(env, r, nullptr, RM_NEXT, 0), -1);
  EXPECT_EQ(row_reader_column(r, 0).length, ROW_ERROR);
  row_reader_close(env, r);
  java_ok(env, "bad arguments");
}

}  // namespace

namespace {

// BIT and BOOLEAN columns start with getBoolean; a column that refuses it
// is read with getInt from then on, and when both refuse the value reads as
// 0 with the exception kept for the driver to report.
TEST_F(RowReader, BooleansStartWithGetBooleanAndFallBackToGetInt) {
  update("CREATE TABLE flags(n INT, b BOOLEAN, t VARCHAR(10))");
  update("INSERT INTO flags VALUES (1, TRUE, 'abc'), (2, FALSE, '8'), (3, NULL, NULL)");
  open({RK_BOOL, RK_BOOL});
  jobject rs = query("SELECT b, t FROM flags ORDER BY n");
  // 'abc' is refused by both getters. Unlike a failed RK_INT column, it has a normal four-byte
  // slot holding 0; the problem bit and the kept exception tell it from a real 0.
  ASSERT_EQ(row_reader_fetch(env, reader, rs, RM_NEXT, 0), ROW_READ | ROW_PROBLEMS);
  EXPECT_EQ(value<int32_t>(0), 1);
  EXPECT_EQ(value<int32_t>(1), 0);
  EXPECT_NE(row_reader_problem(env, reader, 1), nullptr);
  EXPECT_EQ(plan(), (std::vector<jint>{RK_BOOL, RK_BOOL + 100}));
  ASSERT_EQ(row_reader_fetch(env, reader, rs, RM_NEXT, 0), ROW_READ);
  EXPECT_EQ(value<int32_t>(0), 0);
  // The 8 proves which getter was used, because a boolean could give just 0 or 1.
  EXPECT_EQ(value<int32_t>(1), 8) << "read with getInt";
  ASSERT_EQ(row_reader_fetch(env, reader, rs, RM_NEXT, 0), ROW_READ);
  EXPECT_EQ(row_reader_column(reader, 0).length, ROW_NULL);
  EXPECT_EQ(row_reader_column(reader, 1).length, ROW_NULL);
  java_ok(env, "fetch");
}

}  // namespace

namespace {

// Reading ahead: the rows come in order, each with its own bits; a row
// with a problem ends a batch, so its exception is still there when it is
// handed out; long rows that the buffer cannot hold are read again in the
// next call, never skipped or repeated; the end is reported once.
TEST_F(RowReader, ReadAheadHandsOutEveryRowOnceInFewCalls) {
  // Row 7 holds 'bad' in a column read as an integer. Rows 600, 1200, 1800 and 2400 carry 15000
  // characters, which puts long rows in the middle of batches.
  update("CREATE TABLE ahead(id INT, a VARCHAR(20), b VARCHAR(20000))");
  update("INSERT INTO ahead SELECT X, CASE WHEN X = 7 THEN 'bad' ELSE CAST(X AS VARCHAR) END, "
         "CASE WHEN MOD(X, 600) = 0 THEN REPEAT('z', 15000) ELSE CONCAT('v', X) END FROM SYSTEM_RANGE(1, 2500)");
  std::vector<jint> kinds{RK_INT, RK_INT, RK_STRING};
  open(kinds);
  jobject rs = query("SELECT * FROM ahead ORDER BY id");
  jobject all = query("SELECT * FROM ahead ORDER BY id");
  // This second reader goes through an identical query without reading ahead. Its return codes,
  // lengths and bytes are the standard for each row.
  row_reader plain;
  ASSERT_TRUE(row_reader_open(env, plain, kinds.data(), 3));
  ASSERT_EQ(env->PushLocalFrame(16), 0);
  const unsigned long before = row_reader_java_calls();
  // Both readers add to the same counter, so the calls made for the plain one are collected here
  // and subtracted at the end.
  unsigned long plain_calls = 0;
  long rows = 0;
  for (;;) {
    row_reader_read_ahead(reader, 1000);
    const int rc = row_reader_fetch(env, reader, rs, RM_NEXT, 0);
    const unsigned long mark = row_reader_java_calls();
    const int want = row_reader_fetch(env, plain, all, RM_NEXT, 0);
    plain_calls += row_reader_java_calls() - mark;
    ASSERT_EQ(rc, want) << "row " << rows + 1;
    if (rc == 0) break;
    ++rows;
    EXPECT_EQ(value<int32_t>(0), rows);
    for (int i = 0; i < 3; ++i) {
      const row_column got = row_reader_column(reader, i), one = row_reader_column(plain, i);
      ASSERT_EQ(got.length, one.length) << "row " << rows << " column " << i;
      // NULL and error markers are negative and have no bytes to compare.
      if (got.length > 0) ASSERT_EQ(memcmp(got.data, one.data, got.length), 0) << "row " << rows;
    }
    if (rc & ROW_PROBLEMS) {
      // Asking for a problem may also enter Java, so the plain reader's question is taken out of
      // the count as well.
      const unsigned long mark2 = row_reader_java_calls();
      EXPECT_NE(row_reader_problem(env, plain, 1), nullptr);
      plain_calls += row_reader_java_calls() - mark2;
      EXPECT_EQ(rows, 7);
      EXPECT_NE(row_reader_problem(env, reader, 1), nullptr) << "row " << rows;
      java_ok(env, "problem");
    }
  }
  const unsigned long calls = row_reader_java_calls() - before - plain_calls;
  env->PopLocalFrame(nullptr);
  row_reader_close(env, plain);
  java_ok(env, "fetch");
  EXPECT_EQ(rows, 2500);
  EXPECT_LE(calls, 12ul) << "2500 rows read ahead 1000 at a time";
  EXPECT_EQ(row_reader_fetch(env, reader, rs, RM_NEXT, 0), 0) << "after the end, the result is asked again";
  java_ok(env, "fetch past the end");
}

}  // namespace

namespace {

// Text as UTF-8 whatever runs of ASCII surround the rest: all ASCII (short
// and long enough to grow the buffer), empty, ASCII before and after
// two-, three- and four-byte characters, U+0000, and lone surrogates
// (U+FFFD).
TEST_F(RowReader, TextIsExactUtf8AroundAsciiRuns) {
  struct Case {
    const char *sql;
    std::string utf8;
  };
  const std::string long_ascii(9000, 'q');
  // CHAR(55357) is the high surrogate D83D and CHAR(56832) the low one DE00. Side by side they are
  // U+1F600 in four bytes; each alone becomes EF BF BD. CHAR(127) and CHAR(128) mark the border
  // between one byte and two.
  const Case cases[] = {
      {"'plain ascii'", "plain ascii"},
      {"''", ""},
      {"REPEAT('q', 9000)", long_ascii},
      {"CONCAT('abc', CHAR(233), 'def')", "abc\xc3\xa9" "def"},
      {"CONCAT(REPEAT('q', 9000), CHAR(8364))", long_ascii + "\xe2\x82\xac"},
      {"CONCAT('x', CHAR(55357), CHAR(56832), 'y')", "x\xf0\x9f\x98\x80y"},
      {"CONCAT('x', CHAR(0), 'y')", std::string("x\0y", 3)},
      {"CONCAT('lone ', CHAR(55357))", "lone \xef\xbf\xbd"},
      {"CONCAT(CHAR(56832), ' low')", "\xef\xbf\xbd low"},
      {"CONCAT('a', CHAR(55357), 'b', CHAR(127), CHAR(128))", "a\xef\xbf\xbd" "b\x7f\xc2\x80"},
  };
  std::string sql = "SELECT ";
  std::vector<jint> kinds;
  // Each case becomes a column of one single row, so a case that grows the buffer must not disturb
  // the texts before and after it. An empty list of kinds marks the first column, which gets no
  // comma.
  for (const Case &c : cases) {
    sql += (kinds.empty() ? "" : ", ") + std::string(c.sql);
    kinds.push_back(RK_STRING);
  }
  open(kinds);
  jobject rs = query(sql);
  ASSERT_EQ(row_reader_fetch(env, reader, rs, RM_NEXT, 0), ROW_READ);
  for (size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(bytes(static_cast<int>(i)), cases[i].utf8) << cases[i].sql;
  java_ok(env, "fetch");
}

}  // namespace

namespace {

// A movement that raises after rows were read ahead: the rows before it
// are handed out, then the movement's exception, as with one call a row.
TEST_F(RowReader, ReadAheadRaisesTheMovementsExceptionAfterTheRowsBeforeIt) {
  // Computed lazily, the rows arise as the cursor moves. Otherwise H2 would meet the division by
  // zero inside executeQuery, before any fetch.
  update("SET LAZY_QUERY_EXECUTION TRUE");
  open({RK_INT});
  // The divisor is zero at X = 1500, so 1499 good rows come first and the failure falls into a
  // later batch than the first.
  jobject rs = query("SELECT 3000 / (X - 1500) FROM SYSTEM_RANGE(1, 2000)");
  long rows = 0;
  int rc;
  for (;;) {
    row_reader_read_ahead(reader, 1000);
    rc = row_reader_fetch(env, reader, rs, RM_NEXT, 0);
    if (rc != ROW_READ) break;
    ++rows;
    // Division drops the fraction towards zero on both sides: row 1 gives 3000 / -1499 = -2. Row
    // 1500 does not reach this line, since the loop has ended by then.
    ASSERT_EQ(value<int32_t>(0), 3000 / (rows - 1500)) << "row " << rows;
  }
  EXPECT_EQ(rows, 1499);
  EXPECT_EQ(rc, -1);
  ASSERT_TRUE(env->ExceptionCheck());
  jthrowable e = env->ExceptionOccurred();
  // The fetch leaves the exception pending for its caller. It is taken and cleared first, because
  // FindClass may not be called while one is pending.
  env->ExceptionClear();
  EXPECT_TRUE(env->IsInstanceOf(e, env->FindClass("java/sql/SQLException")));
  update("SET LAZY_QUERY_EXECUTION FALSE");
}

}  // namespace

namespace {

// A reader ended and opened again for as many columns keeps its Java
// objects, fills its plan in anew (the fallbacks of the last result
// forgotten) and holds no exception of the last result; a reader opened
// for another count makes new ones. An ended reader reads no rows.
TEST_F(RowReader, KeptForTheNextResultWithItsPlanAnewAndNoOldException) {
  update("CREATE TABLE again(a VARCHAR(20), b VARCHAR(20), c INT)");
  update("INSERT INTO again VALUES ('true', 'abc', 1)");
  const std::vector<jint> kinds{RK_SHORT, RK_INT, RK_INT};
  open(kinds);
  jobject rs = query("SELECT * FROM again");
  EXPECT_EQ(row_reader_fetch(env, reader, rs, RM_NEXT, 0), ROW_READ | ROW_PROBLEMS);
  EXPECT_EQ(row_reader_column(reader, 1).length, ROW_ERROR);
  EXPECT_EQ(plan(), (std::vector<jint>{RK_SHORT + 100, RK_INT, RK_INT}));
  // The references themselves are remembered; finding the same ones after reopening shows that no
  // new objects were made.
  const jobject kept_plan = reader.plan, kept_problems = reader.problems;

  row_reader_end(env, reader);
  // The result set is still on its row and RM_STAY would not move it, so the -1 comes from the
  // reader's state.
  EXPECT_EQ(row_reader_fetch(env, reader, rs, RM_STAY, 0), -1) << "an ended reader reads no rows";
  open(kinds);
  EXPECT_EQ(reader.plan, kept_plan);
  EXPECT_EQ(reader.problems, kept_problems);
  EXPECT_EQ(plan(), kinds);
  EXPECT_EQ(row_reader_problem(env, reader, 1), nullptr) << "the last result's exception is gone";

  // This opens the reader without ending it first. The kinds differ but the count is still three,
  // so the same plan array is filled with new values.
  open({RK_STRING, RK_STRING, RK_INT});  // as many columns, other kinds
  rs = query("SELECT * FROM again");
  EXPECT_EQ(row_reader_fetch(env, reader, rs, RM_NEXT, 0), ROW_READ);
  EXPECT_EQ(bytes(0), "true");
  EXPECT_EQ(bytes(1), "abc");
  EXPECT_EQ(value<int32_t>(2), 1);
  EXPECT_EQ(reader.plan, kept_plan);

  // From three columns to one the arrays no longer fit, and the reader has to take on the new
  // count before it can read.
  open({RK_STRING});
  EXPECT_EQ(reader.columns, 1);
  rs = query("SELECT b FROM again");
  EXPECT_EQ(row_reader_fetch(env, reader, rs, RM_NEXT, 0), ROW_READ);
  EXPECT_EQ(bytes(0), "abc");
  java_ok(env, "fetch");
}

}  // namespace
