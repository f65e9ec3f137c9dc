// The XA switch against bad input, other threads and faults a scripted
// resource manager produces on demand, and the trace it writes (see xa_tm.h).
#include "odbc/xa_tm.h"

#include <atomic>
#include <thread>

namespace {

using namespace xa_test;

TEST_P(XaBadInput, OpenRefusesBadStringsAndDataSources) {
  // The database exists (made by this resource) before the wrong password is tried.
  ASSERT_EQ(open(90, "+DSN=hsql_xa+LogFile=" + log + "+DB=keep"), XA_OK) << "empty prefix" << trace();
  struct Case {
    std::string info;  // "@" stands for the trace file
    int code;
    const char *line;  // a trace line that must be there; null: no trace at all
  };
  const Case cases[] = {
      {"OTHER_XA+DSN=hsql_xa+LogFile=@", XAER_INVAL, nullptr},
      {"STELVANE_XAX+DSN=hsql_xa+LogFile=@", XAER_INVAL, nullptr},
      {"STELVANE_XA+LogFile=@", XAER_INVAL, "DSN not found in open string"},
      {"STELVANE_XA+DSN=no_url+LogFile=@", XAER_INVAL, "URL not found in DSN"},
      {"STELVANE_XA+DSN=no_xaclass+LogFile=@", XAER_INVAL, "XAClass not found in DSN"},
      {"STELVANE_XA+DSN=no_xidclass+LogFile=@", XAER_INVAL, "XIDClass not found in DSN"},
      {"STELVANE_XA+DSN=not_on_path+LogFile=@", XAER_INVAL, "Failed to load class ("},
      {"STELVANE_XA+DSN=not_an_xid+LogFile=@", XAER_INVAL, "XIDClass java.lang.String is not a javax.transaction.xa.Xid"},
      {"STELVANE_XA+DSN=wrong_password+LogFile=@", XAER_RMERR, "Exception: <invalid authorization specification"},
      // Values longer than their fields are cut: the DSN names no data source.
      {"STELVANE_XA+DSN=" + std::string(400, 'd') + "+LogFile=@", XAER_INVAL, "URL not found in DSN"},
      // odbc.ini values longer than their buffers are cut.
      {"STELVANE_XA+DSN=long_values+LogFile=@", XAER_INVAL, "Failed to load class ("},
  };
  int rmid = 100;
  for (const Case &c : cases) {
    std::string info = c.info;
    info.replace(info.find('@'), 1, log);
    SCOPED_TRACE(info.substr(0, 80));
    std::remove(log.c_str());
    EXPECT_EQ(open(++rmid, info), c.code);
    if (!c.line) {
      EXPECT_EQ(trace(), "");
      continue;
    }
    EXPECT_TRUE(traced(c.line)) << trace();
    const std::string last = "xa_open() return " + std::string(c.code == XAER_INVAL ? "XAER_INVAL" : "XAER_RMERR");
    EXPECT_TRUE(traced(last)) << trace();
    EXPECT_EQ(trace().find("not-the-password"), std::string::npos);
    EXPECT_EQ(trace().find("ppp"), std::string::npos);
  }
  // The long odbc.ini values were cut to their buffers.
  std::remove(log.c_str());
  open(200, "STELVANE_XA+DSN=long_values+LogFile=" + log);
  EXPECT_TRUE(traced("UID found <" + std::string(255, 'n') + ">")) << trace();
  for (const std::string &l : trace_lines()) {
    if (l.rfind("URL found <jdbc:hsqldb:mem:xa_tm;hsqldb.tx=mvccuuu", 0) == 0) EXPECT_LE(l.size(), 1023 + 12);
    if (l.rfind("Using classpath <", 0) == 0) EXPECT_LE(l.size(), 4095 + 18);
  }
  EXPECT_TRUE(traced("URL found <jdbc:hsqldb:mem:xa_tm;hsqldb.tx=mvccuuu")) << trace();
  EXPECT_TRUE(traced("XAClass found <org.hsqldb.jdbc.pool.JDBCXADataSource" +
                     std::string(255 - strlen("org.hsqldb.jdbc.pool.JDBCXADataSource"), 'x') + ">"))
      << trace();
}

TEST_P(XaBadInput, BranchCallsRefuseBadArguments) {
  ASSERT_EQ(open(1, open_string()), XA_OK) << trace();
  tm_xid good = make_xid(0x5354, "g-" + tag, "b");

  // An rmid nobody opened, and one opened by another thread.
  EXPECT_EQ(sw->start(&good, 2, TMNOFLAGS), XAER_INVAL);
  int other_start = 0, other_close = 0, other_recover = 0, other_commit = 0;
  std::thread([&] {
    other_start = sw->start(&good, 1, TMNOFLAGS);
    other_commit = sw->commit(&good, 1, TMONEPHASE);
    tm_xid buf[2];
    other_recover = sw->recover(buf, 2, 1, TMSTARTRSCAN);
    other_close = sw->close(const_cast<char *>(""), 1, TMNOFLAGS);
  }).join();
  EXPECT_EQ(other_start, XAER_INVAL);
  EXPECT_EQ(other_commit, XAER_INVAL);
  EXPECT_EQ(other_recover, XAER_INVAL);
  EXPECT_EQ(other_close, XAER_INVAL);

  // XIDs the X/Open limits do not allow, and no XID at all.
  struct XidCase {
    long gtrid, bqual;
    const char *line;
  };
  const XidCase xids[] = {
      {65, 0, "Invalid XID: gtrid_length=65, bqual_length=0"},
      {1, 65, "Invalid XID: gtrid_length=1, bqual_length=65"},
      {-1, 1, "Invalid XID: gtrid_length=-1, bqual_length=1"},
      {64, 64, nullptr},  // the largest XID is accepted
  };
  for (const XidCase &c : xids) {
    tm_xid x{};
    x.formatID = 1;
    x.gtrid_length = c.gtrid;
    x.bqual_length = c.bqual;
    memset(x.data, 'a', sizeof x.data);
    if (!c.line) {
      EXPECT_EQ(sw->start(&x, 1, TMNOFLAGS), XA_OK) << trace();
      EXPECT_EQ(sw->end(&x, 1, TMSUCCESS), XA_OK) << trace();
      EXPECT_EQ(sw->rollback(&x, 1, TMNOFLAGS), XA_OK) << trace();
      continue;
    }
    for (auto entry : {sw->start, sw->end, sw->prepare, sw->commit, sw->rollback, sw->forget})
      EXPECT_EQ(entry(&x, 1, TMNOFLAGS), XAER_INVAL) << c.line;
    EXPECT_TRUE(traced(c.line)) << trace();
  }
  EXPECT_EQ(sw->prepare(nullptr, 1, TMNOFLAGS), XAER_INVAL);
  EXPECT_TRUE(traced("No XID given"));
  EXPECT_TRUE(traced("xa_prepare() return XAER_INVAL"));

  // The trace shows the XID in hex; an empty qualifier leaves nothing after the last '-'.
  tm_xid shown{};
  shown.formatID = 0x1234;
  shown.gtrid_length = 2;
  shown.data[0] = 0x01;
  shown.data[1] = char(0xab);
  sw->forget(&shown, 1, TMNOFLAGS);
  EXPECT_TRUE(traced("Xid = 00001234-01ab-")) << trace();
  for (const std::string &l : trace_lines())
    if (l.rfind("Xid = 00001234", 0) == 0) EXPECT_EQ(l, "Xid = 00001234-01ab-");

  // Recovery arguments, asynchronous calls.
  tm_xid buf[4];
  EXPECT_EQ(sw->recover(buf, -1, 1, TMSTARTRSCAN), XAER_INVAL);
  EXPECT_EQ(sw->recover(nullptr, 1, 1, TMSTARTRSCAN), XAER_INVAL);
  EXPECT_EQ(sw->recover(buf, 4, 1, TMNOFLAGS), XAER_INVAL) << "no scan open";
  EXPECT_TRUE(traced("No recovery scan is open: TMSTARTRSCAN starts one"));
  EXPECT_EQ(sw->recover(nullptr, 0, 1, TMSTARTRSCAN | TMENDRSCAN), 0) << trace();
  int handle = 0, retval = 0;
  EXPECT_EQ(sw->complete(&handle, &retval, 1, TMNOFLAGS), XAER_INVAL);
  EXPECT_TRUE(traced("xa_complete() return XAER_INVAL"));
  EXPECT_EQ(sw->complete(&handle, &retval, 77, TMNOFLAGS), XAER_INVAL);
  EXPECT_EQ(sw->start(&good, 1, long(0x80000000L)), XAER_INVAL) << "TMASYNC";
}

// ODBC connections enlisted with a name no open resource of their thread carries.
TEST_P(XaBadInput, EnlistedConnectWithoutResourceIsRefused) {
  ASSERT_EQ(open(1, open_string()), XA_OK) << trace();
  auto refused = [&](const std::string &cs) {
    EXPECT_EQ(odbc_connect(cs, false), nullptr) << cs;
    bool found = false;
    for (auto &r : last_records) found = found || r.find("Unable to find active XA Transaction pool") != std::string::npos;
    EXPECT_TRUE(found) << cs << ": " << (last_records.empty() ? "" : last_records[0]);
  };
  refused("DSN=hsql_odbc;XACONNECT=nosuch");
  refused("DSN=hsql_odbc;XACONNECT=RES1");  // names compare with regard to case
  // The resource belongs to this thread; the same connect on another thread finds nothing.
  std::thread([&] { refused("DSN=hsql_odbc"); }).join();
  // And on this thread it connects.
  dbc_handle *d = odbc_connect("DSN=hsql_odbc");
  ASSERT_NE(d, nullptr);
  EXPECT_NE(d->jconnection, nullptr);
}

// The trace of a whole transaction: the lines of each step, and never the password.
TEST_P(XaBadInput, TraceShowsEachStepAndNoPassword) {
  create_table();
  ASSERT_EQ(open(1, open_string(std::string("+PWD=") + HSQL_PASSWORD)), XA_OK) << trace();
  dbc_handle *enlisted = odbc_connect("DSN=hsql_odbc");
  ASSERT_NE(enlisted, nullptr);
  tm_xid xid = make_xid(0x5354, "t-" + tag, "b");
  ASSERT_EQ(sw->start(&xid, 1, TMNOFLAGS), XA_OK);
  EXPECT_TRUE(insert(enlisted, 30));
  ASSERT_EQ(sw->end(&xid, 1, TMSUCCESS), XA_OK);
  ASSERT_EQ(sw->prepare(&xid, 1, TMNOFLAGS), XA_OK);
  ASSERT_EQ(sw->commit(&xid, 1, TMNOFLAGS), XA_OK);
  EXPECT_EQ(disconnect(enlisted), SQL_SUCCESS);
  ASSERT_EQ(close(1), XA_OK);

  const std::string expected[] = {
      "Tindrel Stelvane, XA Transaction interface xa_open( xa_info=\"STELVANE_XA+DSN=hsql_xa+LogFile=" + log +
          "+DB=res1+PWD=***\", rmid=1, flags=0 )",
      "URL found <jdbc:hsqldb:mem:xa_tm;hsqldb.tx=mvcc>",
      "UID found <SA>",
      "PWD found",
      "XAClass found <org.hsqldb.jdbc.pool.JDBCXADataSource>",
      "Using classpath <",
      "XIDClass found <org.hsqldb.jdbc.pool.JDBCXID>",
      "createXid method = ",
      "Got XAConnection.getXAConnection() method = ",
      "Created XAConnection ",
      "Allocated new xa_resource",
      "xa_open() return XA_OK",
      "",
      "xa_start( xid=\"",
      "Xid = 00005354-",
      "createXid() = ",
      "start() method = ",
      "xa_start() return XA_OK",
      "",
      "xa_end( xid=\"",
      "xa_end() return XA_OK",
      "xa_prepare( xid=\"",
      "prepare() method = ",
      "xa_prepare() return 0 (XA_OK: normal execution)",
      "xa_commit( xid=\"",
      "xa_commit() return XA_OK",
      "xa_close_entry( closeString=\"\", rmid=1, flags=0 )",
      "Got XAConnection.close() method = ",
      "xa_close() return XA_OK",
  };
  // The expected lines appear in this order (others may come between).
  const std::vector<std::string> lines = trace_lines();
  // An empty expected line: the line right after the previous one is empty.
  size_t at = 0;
  for (const std::string &e : expected) {
    if (e.empty()) {
      EXPECT_TRUE(at + 1 < lines.size() && lines[at + 1].empty()) << "no empty line after " << lines[at];
      continue;
    }
    while (at < lines.size() && lines[at].rfind(e, 0) != 0) ++at;
    ASSERT_LT(at, lines.size()) << "missing, or out of order: " << e << "\n" << trace();
  }
  const std::string raw = trace();
  EXPECT_EQ(raw.rfind("XA:" + std::to_string(getpid()) + ": ", 0), 0u);
  EXPECT_EQ(raw.find(HSQL_PASSWORD), std::string::npos) << "password in the trace";
  EXPECT_EQ(rows(30), 1);
}

// Outcomes only a scripted resource manager gives on demand: XAException
// codes, other exceptions, XA_RDONLY from prepare, the one-phase flag, and a
// recover that answers its whole list on every call.
TEST_P(XaBadInput, ScriptedResourceManagerOutcomes) {
  ASSERT_EQ(open(1, "STELVANE_XA+DSN=script_xa+LogFile=" + log + "+DB=sres"), XA_OK) << trace();
  tm_xid xid = make_xid(0x42, "s1", "b1");
  struct Case {
    const char *what;
    int (*tm_switch::*entry)(tm_xid *, int, long);
    long flags;
    int code;
    const char *line;        // trace line that must be there
    const char *script_line; // what the resource manager was called with, or null
  };
  const Case cases[] = {
      {"RuntimeException from start", &tm_switch::start, TMNOFLAGS, XAER_RMERR, "Exception: <boom>", "start xid=66:s1:b1 flags=0"},
      {"XAException 100 from rollback", &tm_switch::rollback, TMNOFLAGS, 100,
       "xa_rollback() return XA_RBROLLBACK: The rollback was caused by an unspecified reason",
       "rollback xid=66:s1:b1"},
      {"prepare answers XA_RDONLY", &tm_switch::prepare, TMNOFLAGS, 3,
       "xa_prepare() return 3 (XA_RDONLY: the transaction was read-only and has been committed)", "prepare xid=66:s1:b1"},
      {"one-phase commit", &tm_switch::commit, TMONEPHASE, XA_OK, "xa_commit() return XA_OK", "commit xid=66:s1:b1 onePhase=true"},
      {"two-phase commit", &tm_switch::commit, TMNOFLAGS, XA_OK, "xa_commit() return XA_OK", "commit xid=66:s1:b1 onePhase=false"},
      {"end flags pass through", &tm_switch::end, 0x20000000L /* TMFAIL */, XA_OK, "xa_end() return XA_OK",
       "end xid=66:s1:b1 flags=536870912"},
      {"unknown code from forget", &tm_switch::forget, TMNOFLAGS, XAER_RMERR,
       "XAException() errroCode: Unexpected return code 42", "forget xid=66:s1:b1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(log.c_str());
    std::remove(script_log.c_str());
    EXPECT_EQ((sw->*c.entry)(&xid, 1, c.flags), c.code) << trace();
    EXPECT_TRUE(traced(c.line)) << trace();
    EXPECT_EQ(read_file(script_log), std::string(c.script_line) + "\n");
  }
  std::remove(log.c_str());
  sw->rollback(&xid, 1, TMNOFLAGS);
  EXPECT_TRUE(traced("XAException() errroCode: XA_RBROLLBACK: The rollback was caused by an unspecified reason")) << trace();
  EXPECT_TRUE(traced("Exception: <scripted rollback failure>")) << trace();

  // The resource manager returns its three XIDs on every call: each is handed
  // out once, two a call.
  std::vector<int> counts;
  std::vector<tm_xid> found = scan(sw, 1, 2, counts);
  EXPECT_EQ(counts, (std::vector<int>{2, 1, 0}));
  ASSERT_EQ(found.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(same(found[size_t(i)], make_xid(7, "r" + std::to_string(i), "b"))) << i;
  std::ifstream calls(script_log);
  std::vector<std::string> recover_calls;
  for (std::string l; std::getline(calls, l);)
    if (l.rfind("recover", 0) == 0) recover_calls.push_back(l);
  EXPECT_EQ(recover_calls, (std::vector<std::string>{"recover flags=16777216", "recover flags=0", "recover flags=8388608"}));

  // A password in the data source's URL is hidden in the trace.
  std::remove(log.c_str());
  close(1);
  ASSERT_EQ(open(1, "STELVANE_XA+DSN=script_xa+LogFile=" + log), XA_OK);
  EXPECT_NE(trace().find(";password=***"), std::string::npos) << trace();
  EXPECT_EQ(trace().find(HSQL_PASSWORD), std::string::npos) << trace();
}

// Each entry runs in a local frame of its own and closes only that frame:
// many calls made while the thread is inside another call of the driver
// (the test's own frame here) leave that call's local references valid.
TEST_P(XaBadInput, EachCallRunsInItsOwnLocalFrame) {
  std::remove(script_log.c_str());
  JNIEnv *env = get_jenv();
  ASSERT_NE(env, nullptr);
  jstring marker = env->NewStringUTF("outer call's reference");
  ASSERT_EQ(open(1, "STELVANE_XA+DSN=script_ok+DB=sres"), XA_OK);
  tm_xid buf[4];
  for (int i = 0; i < 500; ++i) {
    tm_xid x = make_xid(9, "loop-" + std::to_string(i), "b");
    ASSERT_EQ(sw->start(&x, 1, TMNOFLAGS), XA_OK);
    ASSERT_EQ(sw->end(&x, 1, TMSUCCESS), XA_OK);
    ASSERT_EQ(sw->prepare(&x, 1, TMNOFLAGS), XA_OK);
    ASSERT_EQ(sw->commit(&x, 1, TMNOFLAGS), XA_OK);
    ASSERT_EQ(sw->recover(buf, 4, 1, TMSTARTRSCAN | TMENDRSCAN), 0);
  }
  EXPECT_EQ(close(1), XA_OK);
  EXPECT_EQ(env->GetObjectRefType(marker), JNILocalRefType);
  const char *text = env->GetStringUTFChars(marker, nullptr);
  EXPECT_STREQ(text, "outer call's reference");
  env->ReleaseStringUTFChars(marker, text);
  release();
}

// Class path elements become URLs through java.io.File, so a jar whose path
// holds blanks loads.
TEST_P(XaBadInput, ClassPathWithBlanksLoads) {
  EXPECT_EQ(open(1, "STELVANE_XA+DSN=script_blank+LogFile=" + log), XA_OK) << trace();
  EXPECT_TRUE(traced("Using classpath <" + blank_dir + "/test driver.jar>")) << trace();
}

// Several threads open and close resources of their own at once; the list
// of resources stays whole and each thread finds only its own.
TEST_P(XaBadInput, ThreadsOpenAndCloseAtOnce) {
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        std::string info = "STELVANE_XA+DSN=script_ok+DB=t" + std::to_string(t);
        const int rmid = 10 + t;
        if (sw->open(info.data(), rmid, TMNOFLAGS) != XA_OK) ++failures;
        tm_xid x = make_xid(9, "t" + std::to_string(t), "b");
        if (sw->start(&x, rmid, TMNOFLAGS) != XA_OK) ++failures;
        if (sw->end(&x, rmid, TMSUCCESS) != XA_OK) ++failures;
        if (sw->close(info.data(), rmid, TMNOFLAGS) != XA_OK) ++failures;
      }
    });
  for (auto &th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  tm_xid x = make_xid(9, "gone", "b");
  for (int t = 0; t < 4; ++t) EXPECT_EQ(sw->start(&x, 10 + t, TMNOFLAGS), XAER_INVAL);
}

// A data source that gives the enlisted connection nothing: the connect is
// refused, and the trace says why.
TEST_P(XaBadInput, EnlistedConnectWithoutJdbcConnection) {
  ASSERT_EQ(open(1, "STELVANE_XA+DSN=script_noconn+LogFile=" + log + "+DB=sres"), XA_OK) << trace();
  EXPECT_EQ(odbc_connect("DSN=script_odbc", false), nullptr);
  bool found = false;
  for (auto &r : last_records) found = found || r.find("Unable to find active XA Transaction pool") != std::string::npos;
  EXPECT_TRUE(found);
  EXPECT_TRUE(traced("getConnect() returns NULL")) << trace();
  close(1);
  // A resource whose getConnection throws: the exception is traced, none is left pending.
  ASSERT_EQ(open(2, "STELVANE_XA+DSN=script_xa+LogFile=" + log + "+DB=sres"), XA_OK) << trace();
  EXPECT_EQ(odbc_connect("DSN=script_odbc", false), nullptr);
  EXPECT_TRUE(traced("Exception: <the scripted XA data source has no connections>")) << trace();
}

// An XAException is a failure whatever its errorCode says: 0 (as HSQLDB
// throws for a branch whose connection is gone, or for a start in the wrong
// state) and XA_RDONLY are no XA failure codes and become XAER_RMERR; a real
// failure code is passed on. The trace keeps the code the exception carried.
TEST_P(XaBadInput, ExceptionsWithoutAFailureCodeAreResourceManagerErrors) {
  ASSERT_EQ(open(1, "STELVANE_XA+DSN=script_zero+LogFile=" + log + "+DB=sres"), XA_OK) << trace();
  tm_xid xid = make_xid(0x43, "z1", "b1");
  const struct {
    const char *what;
    int (*tm_switch::*entry)(tm_xid *, int, long);
    int code;
    const char *line;
  } cases[] = {
      {"start throws code 0", &tm_switch::start, XAER_RMERR, "XAException() errroCode: XA_OK: normal execution"},
      {"end throws XA_RDONLY", &tm_switch::end, XAER_RMERR, "XAException() errroCode: XA_RDONLY"},
      {"commit throws code 0", &tm_switch::commit, XAER_RMERR, "XAException() errroCode: XA_OK: normal execution"},
      {"rollback throws XAER_RMERR", &tm_switch::rollback, XAER_RMERR, "XAException() errroCode: XAER_RMERR"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(log.c_str());
    EXPECT_EQ((sw->*c.entry)(&xid, 1, TMNOFLAGS), c.code) << trace();
    EXPECT_TRUE(traced(c.line)) << trace();
    EXPECT_EQ(trace().find("() return XA_OK"), std::string::npos) << trace();
  }
}

INSTANTIATE_TEST_SUITE_P(Embedded, XaBadInput, ::testing::Values(kDatabases[0]),
                         [](const auto &info) { return std::string(info.param.label); });

}  // namespace
