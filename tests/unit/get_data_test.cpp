// SQLGetData's text and binary pieces on a cached value, without a VM: a
// sweep of buffer sizes with guard bytes behind the buffer, well-formed
// and broken UTF-8, narrow and wide targets. The ASan run of the unit
// tests reports any read past the cache.
#include "descriptor/descriptors.h"
#include "convert/get_data.h"
#include "convert/parameters_text.h"

#include "base/diag.h"
#include "base/text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t GUARD = 16;
constexpr unsigned char GUARD_BYTE = 0xCC;

// A statement whose IRD column 1 holds `value` as the fetch caches it.
struct CachedColumn {
  stmt_handle stmt{};
  desc_handle ird{};
  std::vector<unsigned char> cache;

  CachedColumn(SQLSMALLINT sql_type, const std::string &value) {
    init_hgeneric(&stmt, HT_STMT);
    init_hgeneric(&ird, HT_DESC);
    stmt.ird = stmt.implicit_ird = &ird;
    EXPECT_TRUE(desc_grow_exact(&ird, 1));
    desc_record &r = ird.records[1];
    r.concise_type = sql_type;
    // A heap copy of exactly the value's size (plus the terminator the
    // fetch writes after text): reading beyond it is a fault ASan sees.
    cache.assign(value.begin(), value.end());
    cache.push_back(0);
    r.value_buffer = static_cast<unsigned char *>(malloc(cache.size()));
    memcpy(r.value_buffer, cache.data(), cache.size());
    r.value_capacity = static_cast<SQLLEN>(cache.size());
    r.data_ptr = r.value_buffer;
    r.value_length = static_cast<SQLLEN>(value.size());
    r.indicator_ptr = &r.value_length;
  }
  ~CachedColumn() {
    free_errors(&stmt);
    free_desc_records(&ird);
  }
  SQLRETURN get(SQLSMALLINT c_type, void *target, SQLLEN length, SQLLEN *ind, int bound = 0) {
    return driver_get_data(nullptr, &stmt, 1, c_type, target, length, ind, bound, nullptr, 0);
  }
  void rewind() { ird.records[1].value_offset = 0; }
};

// Buffer of `n` bytes followed by guard bytes.
struct Guarded {
  std::vector<unsigned char> bytes;
  explicit Guarded(size_t n) : bytes(n + GUARD, GUARD_BYTE) {}
  void *data() { return bytes.data(); }
  bool guard_intact(size_t n) const {
    for (size_t i = n; i < n + GUARD; ++i)
      if (bytes[i] != GUARD_BYTE) return false;
    return true;
  }
};

std::u16string utf16_of(const std::string &s) {
  std::vector<SQLWCHAR> w(s.size() + 1);
  size_t n = 0;
  utf8_to_utf16(s.data(), s.size(), w.data(), w.size(), &n);
  return std::u16string(reinterpret_cast<char16_t *>(w.data()), n);
}

const std::vector<std::string> TEXTS = {
    "plain ascii text",
    "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z\xF0\x9F\x98\x80\xF0\x9F\x98\x80",
    "\xF0\x9F\x98\x80",
    "",
    // broken UTF-8: a cut sequence at the end, stray continuation bytes, a
    // lead byte without followers
    "ab\xE2\x82",
    "\x80\x80x\xC3",
    "\xF0\x9F\x98",
};

TEST(GetDataPieces, NarrowTextSweepsEveryBufferSize) {
  for (const std::string &text : TEXTS) {
    for (SQLLEN size = 0; size <= 24; ++size) {
      SCOPED_TRACE("text of " + std::to_string(text.size()) + " bytes, buffer " + std::to_string(size));
      CachedColumn col(SQL_VARCHAR, text);
      std::string got;
      bool stalled = false;
      for (int call = 0; call < 200; ++call) {
        Guarded buf(static_cast<size_t>(size));
        SQLLEN ind = -7;
        const SQLLEN before = col.ird.records[1].value_offset;
        const SQLRETURN rc = col.get(SQL_C_CHAR, buf.data(), size, &ind);
        ASSERT_TRUE(buf.guard_intact(static_cast<size_t>(size))) << "wrote past the buffer";
        if (rc == SQL_NO_DATA) break;
        ASSERT_TRUE(rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) << rc;
        EXPECT_EQ(ind, static_cast<SQLLEN>(text.size() - got.size())) << "the length left";
        if (size >= 1) got += reinterpret_cast<const char *>(buf.data());
        if (rc == SQL_SUCCESS) break;
        if (col.ird.records[1].value_offset == before) {  // no whole character fits
          stalled = true;
          break;
        }
      }
      if (stalled) {
        EXPECT_LT(size, 5) << "a buffer of 5 bytes holds any character";
      } else if (size >= 1) {
        EXPECT_EQ(got, text);
      }
    }
  }
}

TEST(GetDataPieces, WideTextNeverSplitsAPair) {
  for (const std::string &text : TEXTS) {
    const std::u16string want = utf16_of(text);
    for (SQLLEN size = 0; size <= 24; ++size) {
      SCOPED_TRACE("text of " + std::to_string(text.size()) + " bytes, buffer " + std::to_string(size));
      CachedColumn col(SQL_WVARCHAR, text);
      std::u16string got;
      bool stalled = false;
      for (int call = 0; call < 200; ++call) {
        Guarded buf(static_cast<size_t>(size));
        SQLLEN ind = -7;
        const SQLLEN before = col.ird.records[1].value_offset;
        const SQLRETURN rc = col.get(SQL_C_WCHAR, buf.data(), size, &ind);
        ASSERT_TRUE(buf.guard_intact(static_cast<size_t>(size))) << "wrote past the buffer";
        if (rc == SQL_NO_DATA) break;
        ASSERT_TRUE(rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) << rc;
        EXPECT_EQ(ind, static_cast<SQLLEN>((want.size() - got.size()) * sizeof(SQLWCHAR)));
        if (size >= 2) {
          std::u16string part;
          for (size_t i = 0; 2 * i + 1 < static_cast<size_t>(size); ++i) {
            char16_t u;
            memcpy(&u, buf.bytes.data() + 2 * i, 2);
            if (!u) break;
            part += u;
          }
          if (!part.empty()) {
            EXPECT_FALSE(part.back() >= 0xD800 && part.back() <= 0xDBFF && rc == SQL_SUCCESS_WITH_INFO)
                << "a piece ends inside a pair";
          }
          got += part;
        }
        if (rc == SQL_SUCCESS) break;
        if (col.ird.records[1].value_offset == before) {
          stalled = true;
          break;
        }
      }
      if (stalled) {
        EXPECT_LT(size, 6) << "three units hold any character and the terminator";
      } else if (size >= 2) {
        EXPECT_EQ(got, want);
      }
    }
  }
}

TEST(GetDataPieces, BinaryAndBoundValues) {
  const std::string bytes("\x00\x01\xFE\xFF\x7F", 5);
  for (SQLLEN size = 1; size <= 6; ++size) {
    SCOPED_TRACE("buffer " + std::to_string(size));
    CachedColumn col(SQL_VARBINARY, bytes);
    std::string got;
    for (int call = 0; call < 10; ++call) {
      Guarded buf(static_cast<size_t>(size));
      SQLLEN ind = 0;
      const SQLRETURN rc = col.get(SQL_C_BINARY, buf.data(), size, &ind);
      ASSERT_TRUE(buf.guard_intact(static_cast<size_t>(size)));
      if (rc == SQL_NO_DATA) break;
      EXPECT_EQ(ind, static_cast<SQLLEN>(bytes.size() - got.size()));
      got.append(reinterpret_cast<const char *>(buf.data()), static_cast<size_t>(std::min<SQLLEN>(ind, size)));
    }
    EXPECT_EQ(got, bytes);
  }

  // A bound column gets the whole value each time: cut, with the full
  // length, and again the same on the next call.
  CachedColumn col(SQL_VARCHAR, "0123456789");
  for (int call = 0; call < 2; ++call) {
    char out[5];
    SQLLEN ind = 0;
    EXPECT_EQ(col.get(SQL_C_CHAR, out, sizeof out, &ind, 1), SQL_SUCCESS_WITH_INFO);
    EXPECT_STREQ(out, "0123");
    EXPECT_EQ(ind, 10);
  }
  diag_record *rec = diag_find(&col.stmt, 1);
  ASSERT_NE(rec, nullptr);
  EXPECT_STREQ(rec->sqlstate, "01004");
}

TEST(GetDataPieces, HexadecimalTextSweepsEveryBufferSize) {
  const std::string bytes("\x00\x01\xFE\xFF\x7F\xA5\x5A", 7);
  const std::string hex = "0001FEFF7FA55A";
  for (SQLSMALLINT c_type : {SQL_C_CHAR, SQL_C_WCHAR}) {
    const size_t unit = c_type == SQL_C_CHAR ? 1 : 2;
    for (SQLLEN size = 0; size <= 40; ++size) {
      SCOPED_TRACE("C type " + std::to_string(c_type) + ", buffer " + std::to_string(size));
      CachedColumn col(SQL_VARBINARY, bytes);
      std::string got;
      for (int call = 0; call < 40; ++call) {
        Guarded buf(static_cast<size_t>(size));
        SQLLEN ind = 0;
        const SQLLEN before = col.ird.records[1].value_offset;
        const SQLRETURN rc = col.get(c_type, buf.data(), size, &ind);
        ASSERT_TRUE(buf.guard_intact(static_cast<size_t>(size))) << "wrote past the buffer";
        if (rc == SQL_NO_DATA) break;
        ASSERT_TRUE(rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) << rc;
        EXPECT_EQ(ind, static_cast<SQLLEN>((hex.size() - got.size()) * unit)) << "the length left";
        if (static_cast<size_t>(size) >= unit)
          for (size_t i = 0; i + unit <= static_cast<size_t>(size) && buf.bytes[i]; i += unit) got += static_cast<char>(buf.bytes[i]);
        if (rc == SQL_SUCCESS || col.ird.records[1].value_offset == before) break;
      }
      // Two digits and the terminator need three characters.
      if (static_cast<size_t>(size) >= 3 * unit) EXPECT_EQ(got, hex);
      EXPECT_EQ(got.size() % 2, 0u) << "a byte's two digits stay together";
    }
  }
}

TEST(GetDataPieces, NarrowAndWidePiecesOfOneValueMix) {
  const std::string text = TEXTS[1] + TEXTS[1] + TEXTS[1];
  const std::u16string all = utf16_of(text);
  for (SQLLEN size : {6, 8, 11}) {
    SCOPED_TRACE("buffer " + std::to_string(size));
    CachedColumn col(SQL_VARCHAR, text);
    std::u16string got;
    for (int call = 0; call < 100; ++call) {
      const bool wide = call % 3 != 1;  // wide, narrow, wide, wide, narrow, ...
      unsigned char buf[16] = {0};
      SQLLEN ind = 0;
      const SQLRETURN rc = col.get(wide ? SQL_C_WCHAR : SQL_C_CHAR, buf, size, &ind);
      if (rc == SQL_NO_DATA) break;
      ASSERT_TRUE(SQL_SUCCEEDED(rc));
      const std::u16string left = all.substr(got.size());
      if (wide) {
        EXPECT_EQ(ind, static_cast<SQLLEN>(left.size() * 2)) << "call " << call;
        got += std::u16string(reinterpret_cast<const char16_t *>(buf));
      } else {
        const std::string narrow = reinterpret_cast<const char *>(buf);
        got += utf16_of(narrow);
      }
      if (rc == SQL_SUCCESS) break;
    }
    EXPECT_EQ(got, all);
  }
}

// The count of UTF-16 units carried between wide pieces belongs to the
// value it was made for: a new row's value read first narrow, then wide,
// counts afresh.
TEST(GetDataPieces, WideCountStartsAfreshOnANewValue) {
  CachedColumn col(SQL_VARCHAR, "abcdefghijklmnopqrstuvwxyz");
  SQLWCHAR w[4];
  SQLLEN ind = 0;
  ASSERT_EQ(col.get(SQL_C_WCHAR, w, sizeof w, &ind), SQL_SUCCESS_WITH_INFO);  // 3 characters, offset 3
  // The next row: a shorter value in the same cache, offset back to 0.
  desc_record &r = col.ird.records[1];
  memcpy(r.value_buffer, "0123456\0", 8);
  r.value_length = 7;
  col.rewind();
  char c[4];
  ASSERT_EQ(col.get(SQL_C_CHAR, c, sizeof c, &ind), SQL_SUCCESS_WITH_INFO);  // "012", offset 3 again
  EXPECT_EQ(col.get(SQL_C_WCHAR, w, sizeof w, &ind), SQL_SUCCESS_WITH_INFO);
  EXPECT_EQ(ind, 4 * 2) << "\"3456\" is left, not the old value's rest";
}

// The first record's SQLSTATE, "" when none.
std::string state_of(stmt_handle &stmt) {
  const diag_record *r = diag_find(&stmt, 1);
  return r ? std::string(r->sqlstate) : std::string();
}

template <class T> std::string bytes_of(const T &v) { return std::string(reinterpret_cast<const char *>(&v), sizeof v); }

// Text read as a date, time or timestamp: the one date/time check decides,
// as it does for a parameter's text. A literal whose fields no calendar has
// is 22007, text that is no literal 22018.
TEST(GetDataDateTime, TextPassesTheSameCheckAsAParameter) {
  struct Case {
    const char *text;
    SQLSMALLINT c_type;
    const char *state;  // "" for success
  };
  const Case cases[] = {
      {"2024-02-29", SQL_C_TYPE_DATE, ""},
      {"2000-02-29", SQL_C_TYPE_DATE, ""},
      {"2025-02-29", SQL_C_TYPE_DATE, "22007"},
      {"2025-02-29", SQL_C_TYPE_TIMESTAMP, "22007"},
      {"1900-02-29", SQL_C_DATE, "22007"},
      {"2020-02-30", SQL_C_TYPE_DATE, "22007"},
      {"2025-04-31", SQL_C_TYPE_DATE, "22007"},
      {"2025-13-01", SQL_C_TYPE_DATE, "22007"},
      {"0000-01-01", SQL_C_TYPE_DATE, "22007"},
      {"2025-02-31 10:00:00", SQL_C_TYPE_TIMESTAMP, "22007"},
      {"2025-02-31 10:00:00", SQL_C_TIMESTAMP, "22007"},
      {"2025-02-28 24:00:00", SQL_C_TYPE_TIMESTAMP, "22007"},
      {"2025-02-28 23:60:00", SQL_C_TYPE_TIMESTAMP, "22007"},
      {"2016-12-31 23:59:60", SQL_C_TYPE_TIMESTAMP, ""},  // a leap second
      {"2016-12-31 23:59:61", SQL_C_TYPE_TIMESTAMP, "22007"},
      {"23:59:60", SQL_C_TYPE_TIME, ""},
      {"25:00:00", SQL_C_TYPE_TIME, "22007"},
      {"2025-02-2x", SQL_C_TYPE_DATE, "22018"},
      {"not a date", SQL_C_TYPE_DATE, "22018"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.text) + " as " + std::to_string(c.c_type));
    CachedColumn col(SQL_VARCHAR, c.text);
    SQL_TIMESTAMP_STRUCT out{};
    SQLLEN ind = 0;
    const SQLRETURN rc = col.get(c.c_type, &out, sizeof out, &ind);
    EXPECT_EQ(rc, *c.state ? SQL_ERROR : SQL_SUCCESS);
    EXPECT_EQ(state_of(col.stmt), c.state);

    // The parameter side gives the same verdict on the same text.
    SQL_DATE_STRUCT d;
    SQL_TIME_STRUCT t;
    SQL_TIMESTAMP_STRUCT ts;
    SQLUINTEGER nanos;
    const bool param_ok = c.c_type == SQL_C_TYPE_TIME ? parse_time(c.text, t, nanos)
                          : c.c_type == SQL_C_TYPE_DATE || c.c_type == SQL_C_DATE ? parse_date(c.text, d)
                                                                                  : parse_timestamp(c.text, ts);
    EXPECT_EQ(param_ok, !*c.state);
  }
}

// A cached date or timestamp that the C structures cannot hold (an
// infinity, a year beyond 32767, fields no date has) gives 22008 for a
// date or time target; a text target reads an infinity as the database
// writes it.
TEST(GetDataDateTime, ValuesTheStructureCannotHoldAreRefusedOrNamed) {
  struct Case {
    const char *name;
    SQLSMALLINT sql_type;
    std::string cached;
    const char *text;  // what SQL_C_CHAR and SQL_C_WCHAR read; null: 22008 there too
  };
  const Case cases[] = {
      {"infinity", SQL_TYPE_TIMESTAMP, bytes_of(SQL_TIMESTAMP_STRUCT{1, 0, 0, 0, 0, 0, 0}), "infinity"},
      {"-infinity", SQL_TYPE_TIMESTAMP, bytes_of(SQL_TIMESTAMP_STRUCT{-1, 0, 0, 0, 0, 0, 0}), "-infinity"},
      {"date infinity", SQL_TYPE_DATE, bytes_of(SQL_DATE_STRUCT{1, 0, 0}), "infinity"},
      {"date -infinity", SQL_TYPE_DATE, bytes_of(SQL_DATE_STRUCT{-1, 0, 0}), "-infinity"},
      {"year out of range", SQL_TYPE_TIMESTAMP, bytes_of(SQL_TIMESTAMP_STRUCT{0, 0, 0, 0, 0, 0, 0}), nullptr},
      {"no such day", SQL_TYPE_TIMESTAMP, bytes_of(SQL_TIMESTAMP_STRUCT{2025, 2, 29, 0, 0, 0, 0}), nullptr},
      {"no such hour", SQL_TYPE_TIMESTAMP, bytes_of(SQL_TIMESTAMP_STRUCT{2025, 2, 28, 24, 0, 0, 0}), nullptr},
      {"no such date", SQL_TYPE_DATE, bytes_of(SQL_DATE_STRUCT{2025, 4, 31}), nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    for (SQLSMALLINT target : {SQL_C_TYPE_TIMESTAMP, SQL_C_TIMESTAMP, SQL_C_TYPE_DATE, SQL_C_TYPE_TIME}) {
      for (int bound : {0, 1}) {
        CachedColumn col(c.sql_type, c.cached);
        col.ird.records[1].value_length = static_cast<SQLLEN>(c.cached.size());
        SQL_TIMESTAMP_STRUCT out{};
        SQLLEN ind = 0;
        const SQLRETURN rc = col.get(target, &out, sizeof out, &ind, bound);
        if (c.sql_type == SQL_TYPE_DATE && target == SQL_C_TYPE_TIME) {
          EXPECT_EQ(state_of(col.stmt), "07006");  // no such conversion at all
          continue;
        }
        EXPECT_EQ(rc, SQL_ERROR) << target;
        EXPECT_EQ(state_of(col.stmt), "22008") << target;
      }
    }
    for (SQLSMALLINT target : {SQL_C_CHAR, SQL_C_WCHAR}) {
      CachedColumn col(c.sql_type, c.cached);
      SQLWCHAR buf[64] = {};
      SQLLEN ind = 0;
      const SQLRETURN rc = col.get(target, buf, sizeof buf, &ind);
      if (!c.text) {
        EXPECT_EQ(rc, SQL_ERROR) << target;
        EXPECT_EQ(state_of(col.stmt), "22008") << target;
        continue;
      }
      ASSERT_EQ(rc, SQL_SUCCESS) << target << " " << state_of(col.stmt);
      const std::string got = target == SQL_C_CHAR
                                  ? std::string(reinterpret_cast<const char *>(buf))
                                  : std::string(buf, buf + ind / sizeof(SQLWCHAR));
      EXPECT_EQ(got, c.text);
    }
  }
}

}  // namespace
