// Timestamps read by the row path keep the database's wall-clock fields to
// the nanosecond, in a VM whose time zone has daylight saving: a value in
// the hour the clocks skip is not moved, dates before the Gregorian reform
// keep their day, and a value with a time zone reads as before (the instant
// in the VM's zone).
#include "odbc/support/session.h"

#include <string>
#include <vector>

using namespace stvn_test;

namespace {

class TimestampEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    DriverSettings settings;
    settings.jvmoptions = std::string(TEST_JVM_OPTIONS) + " -Duser.timezone=Europe/Berlin";
    write_ini_files(settings);
  }
};
const auto *g_env = ::testing::AddGlobalTestEnvironment(new TimestampEnvironment);

struct Case {
  const char *literal;  // a TIMESTAMP literal, "" for NULL
  SQL_TIMESTAMP_STRUCT want;
  bool nanoseconds;  // the database keeps more than microseconds
};

const Case kCases[] = {
    {"2021-03-28 02:30:00", {2021, 3, 28, 2, 30, 0, 0}, false},  // the skipped hour in Berlin
    {"2021-10-31 02:30:00", {2021, 10, 31, 2, 30, 0, 0}, false},  // the repeated hour
    {"2020-01-02 03:04:05.123456", {2020, 1, 2, 3, 4, 5, 123456000}, false},
    {"2020-01-02 03:04:05.123456789", {2020, 1, 2, 3, 4, 5, 123456789}, true},
    {"0001-01-01 00:00:00", {1, 1, 1, 0, 0, 0, 0}, false},
    {"1582-10-10 12:00:00", {1582, 10, 10, 12, 0, 0, 0}, false},  // a day the Julian calendar skipped
    {"9999-12-31 23:59:59.999999", {9999, 12, 31, 23, 59, 59, 999999000}, false},
    {"", {}, false},
};

TEST(FetchTimestamp, WallClockFieldsAreKeptExactly) {
  for (const DbTarget &t : all_databases("timestamps")) {
    SCOPED_TRACE(t.name);
    const bool pg = t.name == "PostgreSQL";
    Session s;
    ASSERT_TRUE(s.open(t)) << s.error;
    s.run(t.create_table + "stamps (n INT, ts TIMESTAMP" + (pg ? "" : "(9)") + ")");
    int n = 0;
    for (const Case &c : kCases) {
      ++n;
      if (pg && c.nanoseconds) continue;
      const std::string value = *c.literal ? "TIMESTAMP '" + std::string(c.literal) + "'" : "NULL";
      s.run("INSERT INTO stamps VALUES (" + std::to_string(n) + ", " + value + ")");
    }
    // Twice: a prepared statement's second result is read as its first.
    SQLHSTMT h = s.statement();
    ASSERT_EQ(SQLPrepare(h, sql_text("SELECT n, ts FROM stamps ORDER BY n"), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
    for (int round = 0; round < 2; ++round) {
      ASSERT_EQ(SQLExecute(h), SQL_SUCCESS) << stmt_diag(h);
      SQLINTEGER row = 0;
      SQL_TIMESTAMP_STRUCT ts;
      SQLLEN ind = 0;
      ASSERT_EQ(SQLBindCol(h, 1, SQL_C_LONG, &row, 0, nullptr), SQL_SUCCESS);
      ASSERT_EQ(SQLBindCol(h, 2, SQL_C_TYPE_TIMESTAMP, &ts, 0, &ind), SQL_SUCCESS);
      SQLRETURN rc;
      int seen = 0;
      while ((rc = SQLFetch(h)) == SQL_SUCCESS) {
        ++seen;
        const Case &c = kCases[row - 1];
        SCOPED_TRACE(*c.literal ? c.literal : "NULL");
        if (!*c.literal) {
          EXPECT_EQ(ind, SQL_NULL_DATA);
          continue;
        }
        ASSERT_EQ(ind, static_cast<SQLLEN>(sizeof ts));
        EXPECT_EQ(ts.year, c.want.year);
        EXPECT_EQ(ts.month, c.want.month);
        EXPECT_EQ(ts.day, c.want.day);
        EXPECT_EQ(ts.hour, c.want.hour);
        EXPECT_EQ(ts.minute, c.want.minute);
        EXPECT_EQ(ts.second, c.want.second);
        EXPECT_EQ(ts.fraction, c.want.fraction);
      }
      EXPECT_EQ(rc, SQL_NO_DATA) << stmt_diag(h);
      EXPECT_EQ(seen, pg ? 7 : 8);
      EXPECT_EQ(SQLCloseCursor(h), SQL_SUCCESS);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, h);
  }
}

// A value with a time zone is the instant, shown in the VM's zone.
TEST(FetchTimestamp, ZonedValuesShowTheInstantInTheVmsZone) {
  for (const DbTarget &t : all_databases("zoned")) {
    SCOPED_TRACE(t.name);
    Session s;
    ASSERT_TRUE(s.open(t)) << s.error;
    SQLHSTMT h = s.statement();
    ASSERT_EQ(SQLExecDirect(h,
                            sql_text("SELECT CAST(TIMESTAMP WITH TIME ZONE '2021-06-01 12:00:00.5+00:00' AS "
                                     "TIMESTAMP WITH TIME ZONE) FROM (VALUES (1)) AS v(x)"),
                            SQL_NTS),
              SQL_SUCCESS)
        << stmt_diag(h);
    ASSERT_EQ(SQLFetch(h), SQL_SUCCESS) << stmt_diag(h);
    SQL_TIMESTAMP_STRUCT ts{};
    SQLLEN ind = 0;
    ASSERT_EQ(SQLGetData(h, 1, SQL_C_TYPE_TIMESTAMP, &ts, sizeof ts, &ind), SQL_SUCCESS) << stmt_diag(h);
    EXPECT_EQ(ts.year, 2021);
    EXPECT_EQ(ts.month, 6);
    EXPECT_EQ(ts.day, 1);
    EXPECT_EQ(ts.hour, 14);  // summer time in Berlin: UTC + 2
    EXPECT_EQ(ts.minute, 0);
    EXPECT_EQ(ts.fraction, 500000000u);
    SQLFreeHandle(SQL_HANDLE_STMT, h);
  }
}

// What no C structure holds is refused, not handed out as fields: an
// infinite timestamp or date gives 22008 for a date or timestamp target
// (bound or through SQLGetData) and reads as "infinity" as text; a text
// that names a day no calendar has gives 22007 when read as a date.
TEST(FetchTimestamp, InfinityAndImpossibleDatesAreRefused) {
  for (const DbTarget &t : all_databases("impossible")) {
    SCOPED_TRACE(t.name);
    const bool pg = t.name == "PostgreSQL";
    Session s;
    ASSERT_TRUE(s.open(t)) << s.error;
    struct Case {
      const char *select;  // one row, one column
      SQLSMALLINT target;
      const char *state;  // "" for success
      const char *text;   // what SQL_C_CHAR reads
    };
    std::vector<Case> cases = {
        {"SELECT CAST('2025-02-29' AS VARCHAR(20))", SQL_C_TYPE_DATE, "22007", "2025-02-29"},
        {"SELECT CAST('2025-02-31 10:00:00' AS VARCHAR(20))", SQL_C_TYPE_TIMESTAMP, "22007", "2025-02-31 10:00:00"},
        {"SELECT CAST('2024-02-29' AS VARCHAR(20))", SQL_C_TYPE_DATE, "", "2024-02-29"},
    };
    if (pg) {
      cases.push_back({"SELECT 'infinity'::timestamp", SQL_C_TYPE_TIMESTAMP, "22008", "infinity"});
      cases.push_back({"SELECT '-infinity'::timestamp", SQL_C_TYPE_TIMESTAMP, "22008", "-infinity"});
      cases.push_back({"SELECT '-infinity'::timestamp", SQL_C_TYPE_DATE, "22008", "-infinity"});
      cases.push_back({"SELECT 'infinity'::date", SQL_C_TYPE_DATE, "22008", "infinity"});
      cases.push_back({"SELECT 'infinity'::date", SQL_C_TYPE_TIMESTAMP, "22008", "infinity"});
    }
    for (const Case &c : cases) {
      SCOPED_TRACE(c.select);
      enum { BOUND, GET_DATA, AS_TEXT };
      for (int mode : {BOUND, GET_DATA, AS_TEXT}) {
        SQLHSTMT h = s.statement();
        ASSERT_EQ(SQLExecDirect(h, sql_text(c.select), SQL_NTS), SQL_SUCCESS) << stmt_diag(h);
        SQL_TIMESTAMP_STRUCT ts{};
        SQLLEN ind = 0;
        if (mode == AS_TEXT) {
          char text[32] = {};
          ASSERT_EQ(SQLFetch(h), SQL_SUCCESS) << stmt_diag(h);
          ASSERT_EQ(SQLGetData(h, 1, SQL_C_CHAR, text, sizeof text, &ind), SQL_SUCCESS) << stmt_diag(h);
          EXPECT_STREQ(text, c.text);
        } else {
          SQLRETURN rc;
          if (mode == BOUND) {
            ASSERT_EQ(SQLBindCol(h, 1, c.target, &ts, sizeof ts, &ind), SQL_SUCCESS);
            rc = SQLFetch(h);
          } else {
            ASSERT_EQ(SQLFetch(h), SQL_SUCCESS) << stmt_diag(h);
            rc = SQLGetData(h, 1, c.target, &ts, sizeof ts, &ind);
          }
          if (*c.state) {
            EXPECT_EQ(rc, SQL_ERROR) << (mode == BOUND ? "bound" : "SQLGetData");
            EXPECT_EQ(first_state(SQL_HANDLE_STMT, h), c.state) << stmt_diag(h);
          } else {
            EXPECT_EQ(rc, SQL_SUCCESS) << stmt_diag(h);
          }
        }
        SQLFreeHandle(SQL_HANDLE_STMT, h);
      }
    }
  }
}

}  // namespace
