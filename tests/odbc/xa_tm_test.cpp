// A small transaction manager runs two-phase transactions through the
// driver's XA switch against HSQLDB and PostgreSQL, with an ODBC connection
// of the same thread, enlisted with XA_ENLIST and XA_CONNECTION_STRING,
// doing the work (see xa_tm.h).
#include "odbc/xa_tm.h"

namespace {

using namespace xa_test;

TEST_P(XaTm, SwitchRecordReadsAsTheStandardHeaderDeclaresIt) {
  EXPECT_EQ(std::string(sw->name, 32), "STELVANE_XA" + std::string(21, ' '));
  EXPECT_EQ(sw->flags, 0);
  EXPECT_EQ(sw->version, 0);
  EXPECT_EQ(reinterpret_cast<void *>(sw->open), drv.raw("xa_open"));
  EXPECT_EQ(reinterpret_cast<void *>(sw->close), drv.raw("xa_close_entry"));
  EXPECT_EQ(reinterpret_cast<void *>(sw->start), drv.raw("xa_start"));
  EXPECT_EQ(reinterpret_cast<void *>(sw->recover), drv.raw("xa_recover"));
  EXPECT_EQ(reinterpret_cast<void *>(sw->complete), drv.raw("xa_complete"));
}

// Two-phase commit, rollback after prepare, and one-phase commit, each with
// the work done by the enlisted ODBC connection.
TEST_P(XaTm, BranchOutcomesReachTheDatabase) {
  SKIP_WITHOUT_POSTGRES();
  create_table();
  ASSERT_EQ(open(1, open_string()), XA_OK) << trace();
  dbc_handle *enlisted = odbc_connect("DSN=" + dsn("odbc"));
  ASSERT_NE(enlisted, nullptr);
  ASSERT_NE(enlisted->jconnection, nullptr);

  struct Case {
    const char *what;
    int id;
    bool prepare;
    long commit_flags;  // -1: roll back
    long visible;
  };
  const Case cases[] = {
      {"two-phase commit", 1, true, TMNOFLAGS, 1},
      {"rollback after prepare", 2, true, -1, 0},
      {"rollback without prepare", 3, false, -1, 0},
      {"one-phase commit", 4, false, TMONEPHASE, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    tm_xid xid = make_xid(0x5354, "g-" + tag + "-" + std::to_string(c.id), "b1");
    ASSERT_EQ(sw->start(&xid, 1, TMNOFLAGS), XA_OK) << trace();
    EXPECT_TRUE(insert(enlisted, c.id));
    ASSERT_EQ(sw->end(&xid, 1, TMSUCCESS), XA_OK) << trace();
    if (c.prepare) ASSERT_EQ(sw->prepare(&xid, 1, TMNOFLAGS), XA_OK) << trace();
    if (c.commit_flags < 0)
      EXPECT_EQ(sw->rollback(&xid, 1, TMNOFLAGS), XA_OK) << trace();
    else
      EXPECT_EQ(sw->commit(&xid, 1, c.commit_flags), XA_OK) << trace();
    EXPECT_EQ(rows(c.id), c.visible);
  }
  EXPECT_EQ(disconnect(enlisted), SQL_SUCCESS);
  EXPECT_EQ(close(1), XA_OK);
  EXPECT_EQ(close(1), XAER_INVAL) << "closed twice";
}

// TMSUSPEND/TMRESUME and TMJOIN go to XAResource unchanged: the work of the
// resumed and the joined association lands in the one branch. PostgreSQL's
// resource manager has no suspend: its refusal shows the flag arrived.
TEST_P(XaTm, SuspendResumeAndJoinFlagsPassThrough) {
  SKIP_WITHOUT_POSTGRES();
  create_table();
  ASSERT_EQ(open(2, open_string()), XA_OK) << trace();
  dbc_handle *enlisted = odbc_connect("DSN=" + dsn("odbc"));
  ASSERT_NE(enlisted, nullptr);
  tm_xid xid = make_xid(0x5354, "sr-" + tag, "b1");
  ASSERT_EQ(sw->start(&xid, 2, TMNOFLAGS), XA_OK) << trace();
  EXPECT_TRUE(insert(enlisted, 10));
  if (pg) {
    EXPECT_EQ(sw->end(&xid, 2, TMSUSPEND), XAER_RMERR);
    EXPECT_NE(trace().find("Exception: <suspend/resume not implemented>"), std::string::npos) << trace();
  } else {
    ASSERT_EQ(sw->end(&xid, 2, TMSUSPEND), XA_OK) << trace();
    ASSERT_EQ(sw->start(&xid, 2, TMRESUME), XA_OK) << trace();
  }
  EXPECT_TRUE(insert(enlisted, 11));
  ASSERT_EQ(sw->end(&xid, 2, TMSUCCESS), XA_OK) << trace();
  ASSERT_EQ(sw->start(&xid, 2, TMJOIN), XA_OK) << trace();
  EXPECT_TRUE(insert(enlisted, 12));
  ASSERT_EQ(sw->end(&xid, 2, TMSUCCESS), XA_OK) << trace();
  ASSERT_EQ(sw->prepare(&xid, 2, TMNOFLAGS), XA_OK) << trace();
  ASSERT_EQ(sw->commit(&xid, 2, TMNOFLAGS), XA_OK) << trace();
  for (int id : {10, 11, 12}) EXPECT_EQ(rows(id), 1) << id;
}

// The enlisted ODBC connection is the application's handle on the resource
// manager that xa_open opened: disconnecting it leaves the branch to the
// transaction manager, whose commit commits the work (HSQLDB used to throw
// an XAException with errorCode 0 from that commit, reported as XA_OK while
// the row was gone). Connections made later, or at the same time, on the
// resource work in the branch current then.
TEST_P(XaTm, BranchOutlivesTheEnlistedConnection) {
  SKIP_WITHOUT_POSTGRES();
  create_table();
  ASSERT_EQ(open(4, open_string()), XA_OK) << trace();
  dbc_handle *enlisted = odbc_connect("DSN=" + dsn("odbc"));
  ASSERT_NE(enlisted, nullptr);
  tm_xid first = make_xid(0x5356, "out-" + tag + "-1", "b1");
  ASSERT_EQ(sw->start(&first, 4, TMNOFLAGS), XA_OK) << trace();
  EXPECT_TRUE(insert(enlisted, 30));
  ASSERT_EQ(sw->end(&first, 4, TMSUCCESS), XA_OK) << trace();
  EXPECT_EQ(disconnect(enlisted), SQL_SUCCESS);
  ASSERT_EQ(sw->prepare(&first, 4, TMNOFLAGS), XA_OK) << trace();
  EXPECT_EQ(sw->commit(&first, 4, TMNOFLAGS), XA_OK) << trace();
  EXPECT_EQ(rows(30), 1);

  // A new connection on the resource; its branch ends after it is gone.
  dbc_handle *again = odbc_connect("DSN=" + dsn("odbc"));
  ASSERT_NE(again, nullptr);
  tm_xid second = make_xid(0x5356, "out-" + tag + "-2", "b1");
  ASSERT_EQ(sw->start(&second, 4, TMNOFLAGS), XA_OK) << trace();
  EXPECT_TRUE(insert(again, 31));
  EXPECT_EQ(disconnect(again), SQL_SUCCESS);
  ASSERT_EQ(sw->end(&second, 4, TMSUCCESS), XA_OK) << trace();
  EXPECT_EQ(sw->commit(&second, 4, TMONEPHASE), XA_OK) << trace();
  EXPECT_EQ(rows(31), 1);

  // Two connections at once share the resource's connection: both rows are
  // in the branch, and its rollback takes both.
  dbc_handle *a = odbc_connect("DSN=" + dsn("odbc")), *b = odbc_connect("DSN=" + dsn("odbc"));
  ASSERT_TRUE(a && b);
  tm_xid third = make_xid(0x5356, "out-" + tag + "-3", "b1");
  ASSERT_EQ(sw->start(&third, 4, TMNOFLAGS), XA_OK) << trace();
  EXPECT_TRUE(insert(a, 32));
  EXPECT_TRUE(insert(b, 33));
  ASSERT_EQ(sw->end(&third, 4, TMSUCCESS), XA_OK) << trace();
  EXPECT_EQ(disconnect(a), SQL_SUCCESS);
  EXPECT_EQ(sw->rollback(&third, 4, TMNOFLAGS), XA_OK) << trace();
  EXPECT_EQ(rows(32), 0);
  EXPECT_EQ(rows(33), 0);
  EXPECT_EQ(disconnect(b), SQL_SUCCESS);
  EXPECT_EQ(close(4), XA_OK);
}

constexpr long RECOVERY_FORMAT = 0x5355;

// The recovery scan finds prepared branches and they can be finished by XID.
// On PostgreSQL the branches outlive the resource that prepared them: close
// without commit, open again, recover, commit one and roll back the other.
// HSQLDB keeps prepared branches in the data source object itself and drops
// them when the enlisted connection closes, so there the scan runs on the
// resource that prepared them, with the connection still open.
TEST_P(XaTm, RecoveryScanFindsPreparedBranches) {
  SKIP_WITHOUT_POSTGRES();
  create_table();
  ASSERT_EQ(open(3, open_string()), XA_OK) << trace();
  std::vector<int> counts;
  if (pg) {
    // Branches left prepared by earlier runs that died (their process is gone).
    for (tm_xid &x : scan(sw, 3, 50, counts)) {
      if (x.formatID != RECOVERY_FORMAT) continue;
      const std::string g(x.data, size_t(x.gtrid_length));
      const pid_t owner = pid_t(atoi(g.c_str() + 3));
      if (owner != getpid() && kill(owner, 0) != 0) sw->rollback(&x, 3, TMNOFLAGS);
    }
    counts.clear();
  }
  dbc_handle *enlisted = odbc_connect("DSN=" + dsn("odbc"));
  ASSERT_NE(enlisted, nullptr);
  std::vector<tm_xid> prepared;
  const int branches = pg ? 2 : 1;
  for (int i = 0; i < branches; ++i) {
    tm_xid x = make_xid(RECOVERY_FORMAT, "rc-" + tag + "-" + std::to_string(i), "q" + std::to_string(i));
    ASSERT_EQ(sw->start(&x, 3, TMNOFLAGS), XA_OK) << trace();
    EXPECT_TRUE(insert(enlisted, 20 + i));
    ASSERT_EQ(sw->end(&x, 3, TMSUCCESS), XA_OK) << trace();
    ASSERT_EQ(sw->prepare(&x, 3, TMNOFLAGS), XA_OK) << trace();
    prepared.push_back(x);
  }
  if (pg) {
    EXPECT_EQ(disconnect(enlisted), SQL_SUCCESS);
    ASSERT_EQ(close(3), XA_OK);
    ASSERT_EQ(open(3, open_string()), XA_OK) << trace();
  }

  // One XID a call: the scan keeps its place between calls.
  std::vector<tm_xid> found;
  for (const tm_xid &x : scan(sw, 3, 1, counts))
    if (x.formatID == RECOVERY_FORMAT && std::string(x.data, 3 + tag.size()) == "rc-" + tag) found.push_back(x);
  ASSERT_EQ(found.size(), prepared.size()) << trace();
  for (const tm_xid &p : prepared) {
    bool seen = false;
    for (const tm_xid &f : found) seen = seen || same(p, f);
    EXPECT_TRUE(seen) << "prepared branch missing from the scan";
  }
  for (int n : counts) EXPECT_TRUE(n == 0 || n == 1) << n;
  EXPECT_EQ(counts.back(), 0) << "the scan ends with an empty call";

  EXPECT_EQ(sw->commit(&found[0], 3, TMNOFLAGS), XA_OK) << trace();
  const int committed = int(found[0].data[found[0].gtrid_length - 1] - '0');
  if (found.size() > 1) EXPECT_EQ(sw->rollback(&found[1], 3, TMNOFLAGS), XA_OK) << trace();
  for (int i = 0; i < branches; ++i) EXPECT_EQ(rows(20 + i), i == committed ? 1 : 0) << i;

  // Nothing of ours is left prepared.
  counts.clear();
  for (const tm_xid &x : scan(sw, 3, 10, counts))
    EXPECT_FALSE(x.formatID == RECOVERY_FORMAT && std::string(x.data, 3 + tag.size()) == "rc-" + tag);
}

INSTANTIATE_TEST_SUITE_P(Databases, XaTm, ::testing::ValuesIn(kDatabases),
                         [](const auto &info) { return std::string(info.param.label); });

}  // namespace
