// Java exceptions and warnings becoming diagnostic records, the kept method
// table, the connect-time method check, and the local-reference discipline
// of the helpers that run on every call. Direct calls into the driver.
#include "odbc/java_session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>

using namespace stvn_test;

namespace {

class JavaHelpers : public JavaSession {
 protected:
  // A connection to the scripted driver with the given URL options.
  dbc_handle *scripted(JNIEnv *env, const std::string &options) {
    dbc_handle *d = new_dbc();
    settings(d, SCRIPT_DRIVER, TEST_JAR, script_url("ok", options));
    EXPECT_TRUE(connect(env, d)) << ::testing::PrintToString(records(d));
    return d;
  }
};

// ---- exceptions ----------------------------------------------------------

TEST_F(JavaHelpers, ExceptionChainsBecomeOneRecordPerException) {
  struct Case {
    const char *fault;  // what Driver.connect throws
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"runtime:boom", {"HY000|0|boom"}},
      {"oom:Java heap space", {"HY001|0|Java heap space"}},
      {"08001,1001,Network error|HY000,2,Login failed",
       {"08001|1001|Network error", "HY000|2|Login failed"}},
      {"08001,1|08S01,2,second|HY001,3,third",
       {"08001|1|java.sql.SQLException", "08S01|2|second", "HY001|3|third"}},
      {"0100,6,four-character state", {"HY000|6|four-character state"}},
      {"080011,6,six-character state", {"HY000|6|six-character state"}},
      {",9,no state", {"HY000|9|no state"}},
      {"runtime", {"HY000|0|java.lang.RuntimeException"}},
      {"oom", {"HY001|0|java.lang.OutOfMemoryError"}},
      {"runtime:caf\xC3\xA9 \xF0\x9F\x98\x80 \xE4\xB8\xAD", {"HY000|0|caf\xC3\xA9 \xF0\x9F\x98\x80 \xE4\xB8\xAD"}},
  };
  JNIEnv *env = begin();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.fault);
    dbc_handle *d = new_dbc();
    const std::string url = script_url("ok", std::string("Driver.connect=") + c.fault);
    settings(d, SCRIPT_DRIVER, TEST_JAR, url);
    EXPECT_FALSE(connect(env, d));
    // Records made while connecting show the URL as their server component.
    const std::string component = "[" + url.substr(0, DBMS_NAME_LEN - 1) + "]";
    std::vector<std::string> want;
    for (const std::string &w : c.want) {
      auto bar = w.find('|', w.find('|') + 1);
      want.push_back(w.substr(0, bar + 1) + component + w.substr(bar + 1));
    }
    EXPECT_EQ(records(d), want);
    EXPECT_STREQ(d->dbms_name, "");
    EXPECT_EQ(d->jconnection, nullptr);
  }
  end();
}

TEST_F(JavaHelpers, PendingExceptionIsPostedOnTheHandleAskedOrDropped) {
  JNIEnv *env = begin();
  dbc_handle *d = scripted(env, "Connection.commit=40001,1,deadlock");
  ASSERT_NE(d->jconnection, nullptr);
  stmt_handle *s = new_stmt(d);
  auto has_exception = STVN_FN(hasExceptionOccurred);
  auto mid_commit = STVN_FN(mid_commit);

  // Nothing pending: nothing is kept, and posting finds nothing.
  EXPECT_EQ(has_exception(env, d), 0);
  EXPECT_EQ(STVN_FN(stmt_error)(env, s, "here.cpp", 1), SQL_ERROR);
  EXPECT_TRUE(records(s).empty());

  env->CallVoidMethod(d->jconnection, mid_commit(env, nullptr));
  ASSERT_EQ(has_exception(env, d), 1);
  EXPECT_FALSE(env->ExceptionCheck());
  EXPECT_EQ(STVN_FN(stmt_error)(env, s, "here.cpp", 1), SQL_ERROR);
  EXPECT_EQ(records(s), std::vector<std::string>{"40001|1|deadlock"});
  EXPECT_TRUE(records(d).empty());
  // Posted once: a second post finds nothing.
  EXPECT_EQ(STVN_FN(dbc_error)(env, d, "here.cpp", 2), SQL_ERROR);
  EXPECT_TRUE(records(d).empty());

  env->CallVoidMethod(d->jconnection, mid_commit(env, nullptr));
  ASSERT_EQ(has_exception(env, d), 1);
  STVN_FN(discard_stmt_error)(env, s);
  EXPECT_EQ(records(s).size(), 1u);

  // Dropped: dbc_error posts nothing.
  EXPECT_EQ(STVN_FN(dbc_error)(env, d, "here.cpp", 2), SQL_ERROR);
  EXPECT_TRUE(records(d).empty());
  end();
}

// ---- warnings ------------------------------------------------------------

TEST_F(JavaHelpers, ConnectionWarningsArePostedOnceAndUpgradeSuccess) {
  struct Case {
    const char *chain;
    SQLRETURN rc_in, rc_out;
    std::vector<std::string> want;  // an "HY000|0|earlier" first record is posted before
  };
  const std::string none = "A Exception occured but there is no message text";
  const Case cases[] = {
      {"01S02,5,Option changed|0100,6,four", SQL_SUCCESS, SQL_SUCCESS_WITH_INFO,
       {"01S02|5|Option changed", "01000|6|four"}},
      {"01S02,5,first|,7", SQL_SUCCESS, SQL_SUCCESS_WITH_INFO, {"01S02|5|first", "01000|7|" + none}},
      {",7|01S02,5,after", SQL_SUCCESS, SQL_SUCCESS_WITH_INFO, {"01000|7|" + none, "01S02|5|after"}},
      {"01S02,5,first", SQL_ERROR, SQL_ERROR, {"HY000|0|earlier", "01S02|5|first"}},
      {"01S02,5,first", SQL_NO_DATA, SQL_NO_DATA, {"01S02|5|first"}},
  };
  auto extract = STVN_FN(extract_warnings);
  JNIEnv *env = begin();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.chain);
    clear_log();
    dbc_handle *d = scripted(env, std::string("warnings=") + c.chain);
    if (c.rc_in == SQL_ERROR) post_state_error_fn(d, "HY000", "earlier");
    EXPECT_EQ(extract(env, d, c.rc_in), c.rc_out);
    EXPECT_EQ(records(d), c.want);
    // Cleared once reported: the next call finds none.
    const size_t before = records(d).size();
    EXPECT_EQ(extract(env, d, SQL_SUCCESS), SQL_SUCCESS);
    EXPECT_EQ(records(d).size(), before);
    EXPECT_EQ(log_lines("Connection.clearWarnings").size(), 1u);
    EXPECT_FALSE(env->ExceptionCheck());
  }

  // reset_warnings at the start of a call drops what earlier calls left.
  dbc_handle *d = scripted(env, "warnings=01S02,5,stale");
  STVN_FN(reset_warnings)(env, d);
  EXPECT_EQ(extract(env, d, SQL_SUCCESS), SQL_SUCCESS);
  EXPECT_TRUE(records(d).empty());
  end();
}

// Warnings are read and cleared at the end of each call, so the next call
// starts without clearing them again; only a handle whose Java objects may
// have been used since (outside the handle's own call, or by a call that did
// not end by reading them) is cleared when its next call starts.
TEST_F(JavaHelpers, CallsClearWarningsOnlyWhenSomethingMayHaveLeftThem) {
  using DriverConnectFn = SQLRETURN (*)(SQLHDBC, SQLHWND, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT,
                                        SQLSMALLINT *, SQLUSMALLINT);
  using GetConnectAttrFn = SQLRETURN (*)(SQLHDBC, SQLINTEGER, SQLPOINTER, SQLINTEGER, SQLINTEGER *);
  using GetStmtAttrFn = SQLRETURN (*)(SQLHSTMT, SQLINTEGER, SQLPOINTER, SQLINTEGER, SQLINTEGER *);
  using EndTranFn = SQLRETURN (*)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT);
  auto driver_connect = drv.fn<DriverConnectFn>("SQLDriverConnect");
  auto get_connect_attr = drv.fn<GetConnectAttrFn>("SQLGetConnectAttr");
  auto get_stmt_attr = drv.fn<GetStmtAttrFn>("SQLGetStmtAttr");
  auto end_tran = drv.fn<EndTranFn>("SQLEndTran");
  auto autocommit = [&](dbc_handle *d) {
    SQLUINTEGER v = 0;
    return get_connect_attr(d, SQL_ATTR_AUTOCOMMIT, &v, sizeof v, nullptr);
  };
  auto count = [](const std::vector<std::string> &lines, const std::string &part) {
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string &l) { return l.find(part) != std::string::npos; });
  };

  // The connect reports its warnings, once.
  dbc_handle *d = new_dbc();
  const std::string cs = "DRIVERCLASS=" + std::string(SCRIPT_DRIVER) + ";CLASSPATH=" + TEST_JAR + ";URL={" +
                         script_url("ok", "warnings=01S02,5,from the connect") + "}";
  EXPECT_EQ(driver_connect(d, nullptr, (SQLCHAR *)cs.c_str(), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
            SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(count(records(d), "01S02|5|"), 1);
  EXPECT_EQ(log_lines("Connection.clearWarnings").size(), 1u);

  // Nothing pending: each call reads the warnings at its end and clears nothing.
  clear_log();
  EXPECT_EQ(autocommit(d), SQL_SUCCESS);
  EXPECT_EQ(end_tran(SQL_HANDLE_DBC, d, SQL_COMMIT), SQL_SUCCESS);
  EXPECT_EQ(autocommit(d), SQL_SUCCESS);
  EXPECT_TRUE(records(d).empty());
  EXPECT_EQ(log_lines(), (std::vector<std::string>{"Connection.getAutoCommit", "Connection.getWarnings",
                                                   "Connection.getAutoCommit", "Connection.getWarnings",
                                                   "Connection.getAutoCommit", "Connection.getWarnings"}));

  // A statement call may use its connection: the connection's next call
  // clears first, and the one after it does not.
  stmt_handle *s = new_stmt(d);
  SQLULEN value = 0;
  EXPECT_EQ(get_stmt_attr(s, SQL_ATTR_MAX_ROWS, &value, sizeof value, nullptr), SQL_SUCCESS);
  clear_log();
  EXPECT_EQ(autocommit(d), SQL_SUCCESS);
  EXPECT_EQ(autocommit(d), SQL_SUCCESS);
  EXPECT_EQ(log_lines("Connection.clearWarnings").size(), 1u);
  EXPECT_EQ(log_lines().front(), "Connection.clearWarnings");

  // A call that ended without reading its warnings (it started, then failed
  // on its way): the next call clears first.
  JNIEnv *env = begin();
  STVN_FN(reset_warnings)(env, d);
  end();
  clear_log();
  EXPECT_EQ(autocommit(d), SQL_SUCCESS);
  EXPECT_EQ(log_lines().front(), "Connection.clearWarnings");

  // Warnings made outside any call of the handle (here: the test's own
  // connect) are cleared by its first call, not reported by it.
  env = begin();
  dbc_handle *outside = scripted(env, "warnings=01S02,6,stale");
  end();
  clear_log();
  EXPECT_EQ(autocommit(outside), SQL_SUCCESS);
  EXPECT_TRUE(records(outside).empty());
  EXPECT_EQ(log_lines("Connection.clearWarnings").size(), 1u);
}

// A java.sql.Statement or ResultSet whose getWarnings() returns the given
// chain, made from platform classes only: an EventHandler proxy answering
// getWarnings with head.getNextWarning() (every other method answers null).
struct Warning {
  const char *state;
  int code;
  const char *message;  // null: no message
};
jobject warning_source(JNIEnv *env, const char *iface, const std::vector<Warning> &chain) {
  jclass wc = env->FindClass("java/sql/SQLWarning");
  jmethodID init = env->GetMethodID(wc, "<init>", "(Ljava/lang/String;Ljava/lang/String;I)V");
  jmethodID append = env->GetMethodID(wc, "setNextWarning", "(Ljava/sql/SQLWarning;)V");
  jobject head = env->NewObject(wc, init, nullptr, nullptr, 0);
  for (const Warning &w : chain) {
    jstring m = w.message ? env->NewStringUTF(w.message) : nullptr;
    jstring s = env->NewStringUTF(w.state);
    jobject next = env->NewObject(wc, init, m, s, w.code);
    env->CallVoidMethod(head, append, next);
    java_ok(env, "setNextWarning");
    env->DeleteLocalRef(next);
    env->DeleteLocalRef(s);
    if (m) env->DeleteLocalRef(m);
  }
  jclass eh = env->FindClass("java/beans/EventHandler");
  jmethodID create = env->GetStaticMethodID(
      eh, "create",
      "(Ljava/lang/Class;Ljava/lang/Object;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)"
      "Ljava/lang/Object;");
  jclass ic = env->FindClass(iface);
  jstring action = env->NewStringUTF("getNextWarning");
  jstring listener = env->NewStringUTF("getWarnings");
  jobject proxy = env->CallStaticObjectMethod(eh, create, ic, head, action, nullptr, listener);
  java_ok(env, "EventHandler.create");
  jobject global = env->NewGlobalRef(proxy);
  for (jobject o : {proxy, head, static_cast<jobject>(action), static_cast<jobject>(listener),
                    static_cast<jobject>(ic), static_cast<jobject>(eh), static_cast<jobject>(wc)})
    env->DeleteLocalRef(o);
  return global;
}

TEST_F(JavaHelpers, StatementWarningsStopAtTheFirstWithoutMessage) {
  struct Case {
    const char *name;
    std::optional<std::vector<Warning>> stmt, rs;  // absent: the handle has no such object
    SQLRETURN rc_in, rc_out;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"chain ends at a warning without message",
       std::vector<Warning>{{"01S02", 1, "first"}, {"01000", 2, nullptr}, {"01S07", 3, "third"}},
       std::nullopt, SQL_SUCCESS, SQL_SUCCESS_WITH_INFO, {"01S02|1|first"}},
      {"no message at the head: nothing, no upgrade",
       std::vector<Warning>{{"01000", 2, nullptr}, {"01S02", 1, "after"}}, std::nullopt,
       SQL_SUCCESS, SQL_SUCCESS, {}},
      {"statement, then result set",
       std::vector<Warning>{{"0100", 1, "four"}}, std::vector<Warning>{{"01004", 4, "rs warning"}},
       SQL_SUCCESS, SQL_SUCCESS_WITH_INFO, {"01000|1|four", "01004|4|rs warning"}},
      {"result set of a catalog call, no statement", std::nullopt,
       std::vector<Warning>{{"01S02", 9, "catalog"}}, SQL_SUCCESS, SQL_SUCCESS_WITH_INFO,
       {"01S02|9|catalog"}},
      {"an error return stays, warnings follow the error",
       std::vector<Warning>{{"01S02", 1, "w"}}, std::nullopt, SQL_ERROR, SQL_ERROR,
       {"HY000|0|failed", "01S02|1|w"}},
  };
  auto extract = STVN_FN(extract_warnings);
  auto reset = STVN_FN(reset_warnings);
  JNIEnv *env = begin();
  dbc_handle *d = new_dbc();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    stmt_handle *s = new_stmt(d);
    if (c.stmt) s->jstmt = warning_source(env, "java/sql/Statement", *c.stmt);
    if (c.rs) s->jresultset = warning_source(env, "java/sql/ResultSet", *c.rs);
    if (c.rc_in == SQL_ERROR) post_state_error_fn(s, "HY000", "failed");
    EXPECT_EQ(extract(env, s, c.rc_in), c.rc_out);
    EXPECT_EQ(records(s), c.want);
    // A start after a start that never reached its end clears both
    // objects, without a complaint.
    reset(env, s);
    reset(env, s);
    EXPECT_FALSE(env->ExceptionCheck());
    for (jobject *o : {&s->jstmt, &s->jresultset})
      if (*o) env->DeleteGlobalRef(*o), *o = nullptr;
  }
  end();
}

// ---- method table and connect-time check --------------------------------

TEST_F(JavaHelpers, MethodCheckNamesTheFirstMissingMethod) {
  JNIEnv *env = begin();
  dbc_handle *d = new_dbc();
  EXPECT_EQ(STVN_FN(check_jdbc_methods)(env, d), 0);
  EXPECT_TRUE(records(d).empty());

  auto check = STVN_FN(check_jdbc_method_list);
  const jdbc_method_probe list[] = {
      {"java/sql/Connection", "commit", "()V"},
      {"java/sql/Connection", "commitLater", "()V"},
      {"java/sql/Connection", "rollback", "(Z)V"},
  };
  EXPECT_EQ(check(env, d, list, 3), -1);
  EXPECT_EQ(records(d), std::vector<std::string>{
                            "HY000|0|Failed to load method 'commitLater:()V' from 'java/sql/Connection'"});
  EXPECT_FALSE(env->ExceptionCheck());

  // A class the runtime lacks is reported, not fatal to the process.
  dbc_handle *d2 = new_dbc();
  const jdbc_method_probe missing_class[] = {{"java/sql/NoSuchThing", "x", "()V"}};
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(check(env, d2, missing_class, 1), -1);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Tindrel Stelvane: FATAL, uncleared exception while finding class "
                     "'java/sql/NoSuchThing'"),
            std::string::npos)
      << err;
  EXPECT_EQ(records(d2), std::vector<std::string>{
                             "HY000|0|Failed to load method 'x:()V' from 'java/sql/NoSuchThing'"});
  EXPECT_FALSE(env->ExceptionCheck());

  // get_method leaves the NoSuchMethodError for the caller's check.
  EXPECT_EQ(STVN_FN(get_method)(env, "java/sql/Connection", "commitLater", "()V"), nullptr);
  EXPECT_TRUE(env->ExceptionCheck());
  env->ExceptionClear();
  end();
}

// Statement methods are called on plain Statements as well as prepared
// ones; -Xcheck:jni stops the process when an ID of the wrong class is used.
TEST_F(JavaHelpers, MethodIdsFitTheObjectsTheyAreCalledOn) {
  JNIEnv *env = begin();
  dbc_handle *d = new_dbc();
  settings(d, "org.h2.Driver", H2_JAR, "jdbc:h2:mem:ids", "sa");
  ASSERT_TRUE(connect(env, d)) << ::testing::PrintToString(records(d));
  jobject conn = d->jconnection;
  auto id = [&](auto fn) { return fn(env, nullptr); };
  auto obj = [&](jobject o, jmethodID m, auto... a) {
    jobject r = env->CallObjectMethod(o, m, a...);
    java_ok(env, "object call");
    return r;
  };
  auto flag = [&](jobject o, jmethodID m, auto... a) {
    jboolean r = env->CallBooleanMethod(o, m, a...);
    java_ok(env, "boolean call");
    return r;
  };
  auto num = [&](jobject o, jmethodID m, auto... a) {
    jint r = env->CallIntMethod(o, m, a...);
    java_ok(env, "int call");
    return r;
  };
  auto run = [&](jobject o, jmethodID m, auto... a) {
    env->CallVoidMethod(o, m, a...);
    java_ok(env, "void call");
  };
  jstring ddl = env->NewStringUTF("create table t(a int)");
  jstring query = env->NewStringUTF("select 7");
  jstring cursor = env->NewStringUTF("c1");
  jstring param_query = env->NewStringUTF("select cast(? as int) + 1");

  jobject st = obj(conn, id(STVN_FN(mid_CreateStatement_sql)));
  ASSERT_NE(st, nullptr);
  EXPECT_FALSE(flag(st, id(STVN_FN(mid_execute_sql)), ddl));
  EXPECT_EQ(num(st, id(STVN_FN(mid_getUpdateCount))), 0);
  EXPECT_TRUE(flag(st, id(STVN_FN(mid_execute_sql)), query));
  jobject rs = obj(st, id(STVN_FN(mid_getResultSet)));
  ASSERT_NE(rs, nullptr);
  EXPECT_TRUE(flag(rs, id(STVN_FN(next_void))));
  EXPECT_EQ(num(rs, id(STVN_FN(mid_getInt)), 1), 7);
  EXPECT_FALSE(flag(rs, id(STVN_FN(mid_wasNull))));
  run(rs, id(STVN_FN(mid_rs_close)));
  EXPECT_FALSE(flag(st, id(STVN_FN(mid_getMoreResults))));
  EXPECT_FALSE(flag(st, id(STVN_FN(mid_moreResults))));
  run(st, id(STVN_FN(mid_setCursorName)), cursor);
  obj(st, id(STVN_FN(mid_Statement_getWarnings)));
  run(st, id(STVN_FN(mid_Statement_clearWarnings)));
  run(st, id(STVN_FN(mid_cancel_stmt)));
  run(st, id(STVN_FN(mid_Statement_close)));

  jobject ps = obj(conn, id(STVN_FN(mid_PrepareStatement_sql)), param_query);
  ASSERT_NE(ps, nullptr);
  run(ps, id(STVN_FN(mid_setInt)), 1, 41);
  jobject prs = obj(ps, id(STVN_FN(mid_executeQuery)));
  ASSERT_NE(prs, nullptr);
  EXPECT_TRUE(flag(prs, id(STVN_FN(next_void))));
  EXPECT_EQ(num(prs, id(STVN_FN(mid_getInt)), 1), 42);
  EXPECT_EQ(num(ps, id(STVN_FN(mid_getUpdateCount))), -1);
  run(ps, id(STVN_FN(mid_Statement_close)));
  end();
}

// ---- cursor names on JDBC objects -----------------------------------------

// Once a statement has a JDBC statement the name goes to its setCursorName,
// and an open result set answers SQLGetCursorName when it knows a name; H2
// refuses setCursorName on a closed statement and getCursorName always.
TEST_F(JavaHelpers, CursorNamesReachTheJdbcObjects) {
  using SetCursorNameFn = SQLRETURN (*)(SQLHSTMT, SQLCHAR *, SQLSMALLINT);
  using GetCursorNameFn = SQLRETURN (*)(SQLHSTMT, SQLCHAR *, SQLSMALLINT, SQLSMALLINT *);
  auto set_name = drv.fn<SetCursorNameFn>("SQLSetCursorName");
  auto get_name = drv.fn<GetCursorNameFn>("SQLGetCursorName");
  JNIEnv *env = begin();
  dbc_handle *d = new_dbc();
  settings(d, "org.h2.Driver", H2_JAR, "jdbc:h2:mem:cursors", "sa");
  ASSERT_TRUE(connect_with_metadata(env, d)) << ::testing::PrintToString(records(d));
  stmt_handle *s = new_stmt(d);
  jobject st = env->CallObjectMethod(d->jconnection, STVN_FN(mid_CreateStatement_sql)(env, nullptr));
  java_ok(env, "createStatement");
  ASSERT_NE(st, nullptr);
  s->jstmt = env->NewGlobalRef(st);
  env->DeleteLocalRef(st);
  end();

  EXPECT_EQ(set_name(s, (SQLCHAR *)"orders", SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(s->cursor_name_set, 1);
  SQLCHAR name[64] = "";
  SQLSMALLINT len = 0;
  EXPECT_EQ(get_name(s, name, sizeof name, &len), SQL_SUCCESS);  // no result set: the stored name
  EXPECT_STREQ((char *)name, "orders");

  env = begin();
  jstring query = env->NewStringUTF("select 1");
  EXPECT_TRUE(env->CallBooleanMethod(s->jstmt, STVN_FN(mid_execute_sql)(env, nullptr), query));
  java_ok(env, "execute");
  jobject rs = env->CallObjectMethod(s->jstmt, STVN_FN(mid_getResultSet)(env, nullptr));
  java_ok(env, "getResultSet");
  ASSERT_NE(rs, nullptr);
  s->jresultset = env->NewGlobalRef(rs);
  env->DeleteLocalRef(rs);
  env->DeleteLocalRef(query);
  end();
  // H2 refuses getCursorName: the statement's own name answers, without a
  // record.
  name[0] = 0;
  EXPECT_EQ(get_name(s, name, sizeof name, &len), SQL_SUCCESS);
  EXPECT_STREQ((char *)name, "orders");
  EXPECT_TRUE(records(s).empty()) << ::testing::PrintToString(records(s));

  env = begin();
  env->DeleteGlobalRef(s->jresultset);
  s->jresultset = nullptr;
  env->CallVoidMethod(s->jstmt, STVN_FN(mid_Statement_close)(env, nullptr));
  java_ok(env, "close");
  end();
  EXPECT_EQ(set_name(s, (SQLCHAR *)"other", SQL_NTS), SQL_ERROR);
  EXPECT_EQ(records(s).size(), 1u);
  EXPECT_EQ(get_name(s, name, sizeof name, &len), SQL_SUCCESS);  // a refused name is not kept
  EXPECT_STREQ((char *)name, "orders");

  env = begin();
  env->DeleteGlobalRef(s->jstmt);
  s->jstmt = nullptr;
  end();
}

// ---- local references ----------------------------------------------------

// The helpers that run on every ODBC call, a million times in one call
// frame: a single local reference left behind per round would exceed the
// frame's capacity, which -Xcheck:jni reports on standard output.
TEST_F(JavaHelpers, PerCallHelpersLeaveNoLocalReferences) {
  JNIEnv *env = begin();
  dbc_handle *d = new_dbc();
  settings(d, "org.h2.Driver", H2_JAR, "jdbc:h2:mem:loop", "sa");
  ASSERT_TRUE(connect(env, d)) << ::testing::PrintToString(records(d));
  stmt_handle *s = new_stmt(d);
  jobject st = env->CallObjectMethod(d->jconnection, STVN_FN(mid_CreateStatement_sql)(env, nullptr));
  java_ok(env, "createStatement");
  ASSERT_NE(st, nullptr);
  s->jstmt = env->NewGlobalRef(st);
  env->DeleteLocalRef(st);

  auto has_exception = STVN_FN(hasExceptionOccurred);
  auto mid_get_int = STVN_FN(mid_getInt);
  auto reset = STVN_FN(reset_warnings);
  auto extract = STVN_FN(extract_warnings);

  fflush(stdout);
  char out_path[] = "/tmp/stvn-jni-out-XXXXXX";
  int out_fd = mkstemp(out_path);
  ASSERT_GE(out_fd, 0);
  int saved = dup(1);
  dup2(out_fd, 1);

  // A leak shows within the first rounds; stop there rather than let the
  // reference table grow for a million.
  auto warned = [&] {
    fflush(stdout);
    struct stat st;
    return fstat(out_fd, &st) == 0 && st.st_size > 0;
  };
  int bad = 0;
  for (int i = 0; i < 1000000 && !(i % 1000 == 0 && warned()); ++i) {
    reset(env, d);
    if (i % 2) reset(env, d);  // as after a call that did not reach its end: clears
    bad += has_exception(env, d) != 0;
    bad += mid_get_int(env, nullptr) == nullptr;
    bad += extract(env, d, SQL_SUCCESS) != SQL_SUCCESS;
    if (i % 4 == 0) {
      reset(env, s);
      if (i % 8 == 0) reset(env, s);
      bad += extract(env, s, SQL_SUCCESS) != SQL_SUCCESS;
    }
  }

  fflush(stdout);
  dup2(saved, 1);
  close(saved);
  close(out_fd);
  const std::string jni_out = read_file(out_path);
  unlink(out_path);
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(jni_out.find("JNI local refs"), std::string::npos) << jni_out.substr(0, 2000);
  EXPECT_EQ(jni_out.find("WARNING"), std::string::npos) << jni_out.substr(0, 2000);
  end();
}

}  // namespace
