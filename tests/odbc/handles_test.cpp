// Handle allocation and freeing, called directly on the driver library so
// that the driver's own answers are seen (the driver manager keeps handles
// of its own and answers many of these cases itself).
#include "odbc/support/fixture.h"

#include "base/handles.h"

#include <algorithm>
#include <atomic>
#include <random>
#include <set>
#include <thread>

using namespace stvn_test;

namespace {

using AllocHandleFn = SQLRETURN (*)(SQLSMALLINT, SQLHANDLE, SQLHANDLE *);
using FreeHandleFn = SQLRETURN (*)(SQLSMALLINT, SQLHANDLE);
using AllocEnvFn = SQLRETURN (*)(SQLHENV *);
using GetDiagFieldFn = SQLRETURN (*)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLSMALLINT, SQLPOINTER,
                                     SQLSMALLINT, SQLSMALLINT *);
using GetEnvAttrFn = SQLRETURN (*)(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER, SQLINTEGER *);

// Each test gets one environment and one connection made by the driver itself. The handles are
// pointers to the driver's own records, and the tests cast them to the structs of base/handles.h,
// so the test and the library must be built with the same layout of those structs.
class Handles : public ::testing::Test {
 protected:
  void SetUp() override {
    ini = write_ini_files({});
    alloc = drv.fn<AllocHandleFn>("SQLAllocHandle");
    free_ = drv.fn<FreeHandleFn>("SQLFreeHandle");
    get_diag_rec = drv.fn<GetDiagRecFn>("SQLGetDiagRec");
    get_diag_field = drv.fn<GetDiagFieldFn>("SQLGetDiagField");
    // An ASSERT that fails in SetUp skips the test body, but TearDown still runs, so it has to
    // cope with handles that are still null.
    ASSERT_EQ(alloc(SQL_HANDLE_ENV, nullptr, &env), SQL_SUCCESS);
    ASSERT_EQ(alloc(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
  }
  void TearDown() override {
    // The connection goes before the environment it belongs to. A test that frees the connection
    // itself sets dbc to nullptr so that it is not freed twice. Statements and descriptors a test
    // leaves behind go with the connection.
    if (dbc) EXPECT_EQ(free_(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
    if (env) EXPECT_EQ(free_(SQL_HANDLE_ENV, env), SQL_SUCCESS);
  }

  SQLHANDLE new_stmt() {
    SQLHANDLE s = nullptr;
    EXPECT_EQ(alloc(SQL_HANDLE_STMT, dbc, &s), SQL_SUCCESS);
    return s;
  }
  SQLHANDLE new_desc() {
    SQLHANDLE d = nullptr;
    EXPECT_EQ(alloc(SQL_HANDLE_DESC, dbc, &d), SQL_SUCCESS);
    return d;
  }

  // Checks both lists of the connection against the handles that should be
  // on them: every link consistent, no member missing or extra.
  void expect_lists(const std::set<SQLHANDLE> &stmts, const std::set<SQLHANDLE> &explicit_descs) {
    // The checks read the driver's lists without a lock, so this may be called only while no other
    // thread uses the connection.
    auto *c = static_cast<dbc_handle *>(dbc);
    std::set<SQLHANDLE> seen_stmts;
    stmt_handle *prev = nullptr;
    // Each record must point back to the one visited just before it, and the first to nothing: for
    // A, B the test wants A->prev_stmt null and B->prev_stmt equal to A.
    for (stmt_handle *s = c->statements; s; prev = s, s = s->next_stmt) {
      ASSERT_EQ(s->prev_stmt, prev);
      // A list that loops back on itself meets a known record here, and the ASSERT leaves the
      // function instead of walking forever. It leaves only this helper, not the calling test.
      ASSERT_TRUE(seen_stmts.insert(s).second) << "statement listed twice";
    }
    EXPECT_EQ(seen_stmts, stmts);
    std::set<SQLHANDLE> want_descs = explicit_descs;
    for (SQLHANDLE h : stmts) {
      auto *s = static_cast<stmt_handle *>(h);
      // The implicit descriptors of a statement stand on the same connection list as the explicit
      // ones. Two statements and one explicit descriptor therefore make 4 + 4 + 1 = 9 entries.
      want_descs.insert({s->implicit_apd, s->implicit_ard, s->implicit_ipd, s->implicit_ird});
    }
    std::set<SQLHANDLE> seen_descs;
    desc_handle *dprev = nullptr;
    for (desc_handle *d = c->descriptors; d; dprev = d, d = d->next_desc) {
      ASSERT_EQ(d->prev_desc, dprev);
      ASSERT_TRUE(seen_descs.insert(d).second) << "descriptor listed twice";
    }
    EXPECT_EQ(seen_descs, want_descs);
  }

  IniFiles ini;
  Driver drv;
  AllocHandleFn alloc = nullptr;
  FreeHandleFn free_ = nullptr;
  GetDiagRecFn get_diag_rec = nullptr;
  GetDiagFieldFn get_diag_field = nullptr;
  SQLHANDLE env = nullptr, dbc = nullptr;
};

TEST_F(Handles, NewStatementCarriesFourImplicitDescriptors) {
  SQLHANDLE h = new_stmt();
  auto *s = static_cast<stmt_handle *>(h);
  ASSERT_NE(s->implicit_ird, nullptr);
  // A count of -1 marks the new row descriptor of the implementation, while the application's row
  // descriptor starts with 0 bound columns.
  EXPECT_EQ(s->ird->count, -1);
  EXPECT_EQ(s->ard->count, 0);
  EXPECT_EQ(s->ard->bind_type, static_cast<dbc_handle *>(dbc)->row_bind_type);
  // These are the descriptors in use, not the implicit_ fields. On a new statement they must be
  // the automatic ones, owned by the statement and set for one row.
  for (desc_handle *d : {s->apd, s->ard, s->ipd, s->ird}) {
    EXPECT_EQ(d->alloc_type, SQL_DESC_ALLOC_AUTO);
    EXPECT_EQ(d->owner_stmt, s);
    EXPECT_EQ(d->array_size, 1u);
  }
  EXPECT_EQ(s->row_count, -1);
  EXPECT_EQ(s->current_api, SQL_API_SQLFREESTMT);
  // The default cursor name holds the whole 64-bit address and the counter.
  char want[64];
  // A first statement gets the counter value 0. With an address printed as 0x and 12 digits the
  // name has 6 + 14 + 4 = 24 characters, which is why more than 23 are expected below.
  snprintf(want, sizeof want, "SQLCUR%p%04d", h, 0);
  EXPECT_STREQ(s->cursor_name, want);
  EXPECT_GT(strlen(want), 23u);
  expect_lists({h}, {});

  SQLHANDLE d = new_desc();
  EXPECT_EQ(static_cast<desc_handle *>(d)->alloc_type, SQL_DESC_ALLOC_USER);
  // An explicit descriptor starts with array size 0, unlike the implicit ones, which start with 1.
  EXPECT_EQ(static_cast<desc_handle *>(d)->array_size, 0u);
  expect_lists({h}, {d});
}

TEST_F(Handles, FreeingInAnyOrderKeepsListsExact) {
  // The fixed seed makes a failing sequence come back on the next run.
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    std::vector<std::pair<SQLSMALLINT, SQLHANDLE>> live;
    std::set<SQLHANDLE> stmts, descs;
    for (int i = 0; i < 6; ++i) {
      if (rng() % 2) {
        SQLHANDLE s = new_stmt();
        live.push_back({SQL_HANDLE_STMT, s});
        stmts.insert(s);
      } else {
        SQLHANDLE d = new_desc();
        live.push_back({SQL_HANDLE_DESC, d});
        descs.insert(d);
      }
      // The lists are checked after every single step, so a broken link is reported at the step
      // that caused it.
      expect_lists(stmts, descs);
    }
    std::shuffle(live.begin(), live.end(), rng);
    for (auto [type, h] : live) {
      ASSERT_EQ(free_(type, h), SQL_SUCCESS);
      (type == SQL_HANDLE_STMT ? stmts : descs).erase(h);
      // Taking a statement out of the expected set also drops its four implicit descriptors, so
      // this proves that they left the list together with it.
      expect_lists(stmts, descs);
    }
  }
}

TEST_F(Handles, FreeingTheConnectionFreesWhatIsLeftOnIt) {
  new_stmt();
  new_desc();
  new_stmt();
  EXPECT_EQ(free_(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
  // TearDown must not free the connection a second time; it still frees the environment, and that
  // succeeds only if nothing remains that prevents it.
  dbc = nullptr;
}

TEST_F(Handles, WrongKindsAndBadArguments) {
  SQLHANDLE s = new_stmt(), out = nullptr;
  // A live handle of the wrong kind counts as an invalid handle, and the output stays untouched.
  // An unknown handle type, as in the call with 99, is an ordinary error instead.
  EXPECT_EQ(alloc(SQL_HANDLE_DBC, s, &out), SQL_INVALID_HANDLE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(alloc(SQL_HANDLE_DESC, env, &out), SQL_INVALID_HANDLE);
  EXPECT_EQ(alloc(SQL_HANDLE_STMT, env, &out), SQL_INVALID_HANDLE);
  EXPECT_EQ(alloc(SQL_HANDLE_STMT, nullptr, &out), SQL_INVALID_HANDLE);
  EXPECT_EQ(alloc(99, env, &out), SQL_ERROR);
  EXPECT_EQ(alloc(SQL_HANDLE_ENV, nullptr, nullptr), SQL_ERROR);
  EXPECT_EQ(free_(SQL_HANDLE_STMT, nullptr), SQL_INVALID_HANDLE);
  EXPECT_EQ(free_(SQL_HANDLE_DESC, s), SQL_INVALID_HANDLE);
  EXPECT_EQ(free_(7, s), SQL_ERROR);
  // A pointer the driver never handed out, and one it already freed.
  int not_a_handle[16] = {0, 0, SQL_HANDLE_STMT};
  // The array contains the type code of a statement, yet the address is refused: what the memory
  // holds must not be what makes a handle valid.
  EXPECT_EQ(free_(SQL_HANDLE_STMT, not_a_handle), SQL_INVALID_HANDLE);
  ASSERT_EQ(free_(SQL_HANDLE_STMT, s), SQL_SUCCESS);
  // From here on s is a stale address. It must be refused by the free call and by the diagnostics
  // call alike, so tests that need a live statement belong above.
  EXPECT_EQ(free_(SQL_HANDLE_STMT, s), SQL_INVALID_HANDLE);
  SQLCHAR state[6];
  EXPECT_EQ(get_diag_rec(SQL_HANDLE_STMT, s, 1, state, nullptr, nullptr, 0, nullptr),
            SQL_INVALID_HANDLE);
}

TEST_F(Handles, NullOutputForDescriptorPostsHY009) {
  EXPECT_EQ(alloc(SQL_HANDLE_DESC, dbc, nullptr), SQL_ERROR);
  // Each entry reads state, native code, message. The native code differs by the kind of handle
  // asked for: 229 for a descriptor, 300 for a statement. The comparison is with a list of one, so
  // the second failure must replace the first record, not add to it.
  EXPECT_EQ(diagnostics(SQL_HANDLE_DBC, dbc, get_diag_rec),
            std::vector<std::string>{"HY009|229|[Tindrel][Stelvane]Invalid use of null pointer"});
  EXPECT_EQ(alloc(SQL_HANDLE_STMT, dbc, nullptr), SQL_ERROR);
  EXPECT_EQ(diagnostics(SQL_HANDLE_DBC, dbc, get_diag_rec),
            std::vector<std::string>{"HY009|300|[Tindrel][Stelvane]Invalid use of null pointer"});
  // The next successful call on the connection clears the record.
  new_desc();
  EXPECT_TRUE(diagnostics(SQL_HANDLE_DBC, dbc, get_diag_rec).empty());
}

TEST_F(Handles, ImplicitDescriptorCannotBeFreed) {
  SQLHANDLE s = new_stmt();
  SQLHANDLE ard = static_cast<stmt_handle *>(s)->ard;
  EXPECT_EQ(free_(SQL_HANDLE_DESC, ard), SQL_ERROR);
  // The record is posted on the descriptor that was refused, which must therefore still be a valid
  // handle afterwards.
  EXPECT_EQ(diagnostics(SQL_HANDLE_DESC, ard, get_diag_rec),
            std::vector<std::string>{
                "HY017|173|[Tindrel][Stelvane]Invalid use of a automatically allocated descriptor handle"});
  SQLCHAR origin[32] = {0};
  SQLSMALLINT len = 0;
  EXPECT_EQ(get_diag_field(SQL_HANDLE_DESC, ard, 1, SQL_DIAG_CLASS_ORIGIN, origin, sizeof origin, &len),
            SQL_SUCCESS);
  EXPECT_STREQ(reinterpret_cast<char *>(origin), "ISO 9075");
  EXPECT_EQ(len, 8);
  expect_lists({s}, {});
  // The implicit descriptor leaves only this way, with its statement, and the refused call must
  // not have disturbed that.
  EXPECT_EQ(free_(SQL_HANDLE_STMT, s), SQL_SUCCESS);
}

// Calls the driver does not carry out fail with a record that says so.
TEST_F(Handles, UnimplementedEntryPointsFailWithIM001) {
  SQLHANDLE s = new_stmt();
  EXPECT_EQ(drv.fn<SQLRETURN (*)(SQLHSTMT, SQLSMALLINT)>("SQLBulkOperations")(s, SQL_ADD), SQL_ERROR);
  EXPECT_EQ(drv.fn<SQLRETURN (*)(SQLHSTMT, SQLSETPOSIROW, SQLUSMALLINT, SQLUSMALLINT)>("SQLSetPos")(
                s, 1, SQL_POSITION, SQL_LOCK_NO_CHANGE),
            SQL_ERROR);
  EXPECT_EQ(drv.fn<SQLRETURN (*)(SQLHDESC, SQLHDESC)>("SQLCopyDesc")(
                static_cast<stmt_handle *>(s)->ard, static_cast<stmt_handle *>(s)->apd),
            SQL_ERROR);
  SQLCHAR out[64];
  SQLSMALLINT len;
  EXPECT_EQ(drv.fn<SQLRETURN (*)(SQLHDBC, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT, SQLSMALLINT *)>(
                "SQLBrowseConnect")(dbc, (SQLCHAR *)"DSN=x", SQL_NTS, out, sizeof out, &len),
            SQL_ERROR);
  const std::vector<std::string> im001{"IM001|0|[Tindrel][Stelvane]Driver does not support this function"};
  // Two calls failed on the statement, SQLBulkOperations and SQLSetPos, but one record is
  // expected, since each call clears what the last one left. For SQLCopyDesc the record is read
  // from its first argument, the ard.
  EXPECT_EQ(diagnostics(SQL_HANDLE_STMT, s, get_diag_rec), im001);
  EXPECT_EQ(diagnostics(SQL_HANDLE_DBC, dbc, get_diag_rec), im001);
  EXPECT_EQ(diagnostics(SQL_HANDLE_DESC, static_cast<stmt_handle *>(s)->ard, get_diag_rec), im001);
  // The handle check comes before the refusal: with a null handle there is nowhere to post a
  // record.
  EXPECT_EQ(drv.fn<SQLRETURN (*)(SQLHSTMT, SQLSMALLINT)>("SQLBulkOperations")(nullptr, SQL_ADD), SQL_INVALID_HANDLE);
}

TEST_F(Handles, OdbcVersionOfNewEnvironments) {
  // SQLAllocHandle leaves the version at 0 until the application sets it. SQLAllocEnv is the ODBC
  // 2 call and settles on version 2 at once.
  EXPECT_EQ(static_cast<env_handle *>(env)->odbc_version, 0);
  SQLHENV env2 = nullptr;
  ASSERT_EQ(drv.fn<AllocEnvFn>("SQLAllocEnv")(&env2), SQL_SUCCESS);
  EXPECT_EQ(static_cast<env_handle *>(env2)->odbc_version, 2);
  EXPECT_EQ(free_(SQL_HANDLE_ENV, env2), SQL_SUCCESS);
}

// Threads allocate and free statements, each on a connection of its own,
// while other threads call an environment function with those statements'
// and their descriptors' addresses, live or already freed. The handle check
// must refuse every such call without reading the record another thread may
// be freeing, and each owner's own calls must all succeed. (The registry's
// own test shows the check never reads the record; this runs the same
// through the exported entry points.)
TEST_F(Handles, WrongKindCallsWhileOtherThreadsFreeHandles) {
  constexpr int kOwners = 3, kCallers = 3, kRounds = 3000, kSlots = 32;
  auto get_env_attr = drv.fn<GetEnvAttrFn>("SQLGetEnvAttr");
  // One connection per owner keeps the owners from changing the same statement list; what they
  // share is the environment and the slots.
  std::vector<SQLHANDLE> dbcs(kOwners);
  for (SQLHANDLE &d : dbcs) ASSERT_EQ(alloc(SQL_HANDLE_DBC, env, &d), SQL_SUCCESS);
  std::atomic<SQLHANDLE> slots[kSlots];
  for (auto &s : slots) s.store(nullptr);
  std::atomic<bool> done{false};
  std::atomic<long> accepted{0}, owner_failures{0}, calls{0};

  std::vector<std::thread> owners, callers;
  for (int o = 0; o < kOwners; ++o)
    owners.emplace_back([&, o] {
      for (int i = 0; i < kRounds; ++i) {
        SQLHANDLE s = nullptr;
        if (alloc(SQL_HANDLE_STMT, dbcs[size_t(o)], &s) != SQL_SUCCESS) {
          owner_failures++;
          continue;
        }
        // Owner o starts at slot 7 * o and moves on by one each round, with the descriptor one
        // slot ahead: owner 1 in round 30 stores at 37 % 32 = 5 and 6. The addresses stay there
        // after the free below, so the callers also pick up stale ones.
        slots[(o * 7 + i) % kSlots].store(s);
        slots[(o * 7 + i + 1) % kSlots].store(static_cast<stmt_handle *>(s)->implicit_ard);
        if (free_(SQL_HANDLE_STMT, s) != SQL_SUCCESS) owner_failures++;
      }
    });
  for (int c = 0; c < kCallers; ++c)
    callers.emplace_back([&, c] {
      SQLINTEGER version = 0;
      for (int i = c; !done.load(); ++i) {
        // No environment is allocated while the threads run, so no address in a slot can rightly
        // be one, not even a reused one. Slots still null are refused in the same way.
        if (get_env_attr(slots[i % kSlots].load(), SQL_ATTR_ODBC_VERSION, &version, 0, nullptr) !=
            SQL_INVALID_HANDLE)
          accepted++;
        calls++;
      }
    });
  // The owners finish first and only then is the flag set, so the callers keep calling for as long
  // as handles are being allocated and freed. The counters are read after both joins.
  for (std::thread &t : owners) t.join();
  done = true;
  for (std::thread &t : callers) t.join();
  EXPECT_EQ(owner_failures.load(), 0);
  EXPECT_EQ(accepted.load(), 0) << "a statement or descriptor was taken for an environment";
  EXPECT_GT(calls.load(), 0);
  for (SQLHANDLE d : dbcs) {
    // Every statement was freed by its owner, so both lists must be empty. The connections are
    // freed here because TearDown knows only the fixture's own one.
    EXPECT_EQ(static_cast<dbc_handle *>(d)->statements, nullptr);
    EXPECT_EQ(static_cast<dbc_handle *>(d)->descriptors, nullptr);
    EXPECT_EQ(free_(SQL_HANDLE_DBC, d), SQL_SUCCESS);
  }
}

}  // namespace
