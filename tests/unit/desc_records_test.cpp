// Record arrays of descriptors: both growth policies, records that point
// at their own value cache, and what freeing releases (the ASan run of the
// unit tests reports a value buffer that is not freed).
#include "descriptor/desc_records.h"
#include "descriptor/descriptors.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

struct Desc {
  desc_handle d{};
  ~Desc() { free_desc_records(&d); }
};

unsigned char *buffer_of(size_t n) {
  auto *p = static_cast<unsigned char *>(malloc(n));
  memset(p, 'v', n);
  return p;
}

TEST(DescRecords, BindingGrowthStepsBy32) {
  struct {
    int bind;
    SQLSMALLINT capacity;
    SQLSMALLINT count;
  } steps[] = {{5, 32, 5}, {3, 32, 5}, {31, 32, 31}, {32, 64, 32}, {100, 128, 100}, {7, 128, 100}};
  Desc d;
  for (const auto &s : steps) {
    ASSERT_TRUE(desc_grow_binding(&d.d, s.bind)) << s.bind;
    EXPECT_EQ(d.d.capacity, s.capacity) << "after binding " << s.bind;
    EXPECT_EQ(d.d.count, s.count) << "after binding " << s.bind;
  }
  Desc big;
  ASSERT_TRUE(desc_grow_binding(&big.d, 40));
  EXPECT_EQ(big.d.capacity, 41) << "a first array holds max(n + 1, 32) records";
}

TEST(DescRecords, ExactGrowthKeepsRecordsAndZeroFillsNewOnes) {
  Desc d;
  ASSERT_TRUE(desc_grow_exact(&d.d, 3));
  EXPECT_EQ(d.d.capacity, 4);
  EXPECT_EQ(d.d.count, 3);
  d.d.records[2].precision = 7;
  d.d.records[3].value_buffer = buffer_of(100);
  d.d.records[3].value_capacity = 100;
  ASSERT_TRUE(desc_grow_exact(&d.d, 6));
  EXPECT_EQ(d.d.capacity, 7);
  EXPECT_EQ(d.d.count, 6);
  EXPECT_EQ(d.d.records[2].precision, 7);
  EXPECT_EQ(d.d.records[3].value_capacity, 100);
  for (int i = 4; i <= 6; i++) EXPECT_EQ(d.d.records[i].precision, 0);
  EXPECT_FALSE(desc_grow_exact(&d.d, DESC_MAX_RECORD + 1));
  EXPECT_FALSE(desc_grow_binding(&d.d, -1));
  EXPECT_EQ(d.d.count, 6) << "a refused growth changes nothing";
}

// Records above the count were unbound (SQLFreeStmt only lowers the count):
// when the count rises again they come back empty, never with old pointers.
TEST(DescRecords, RecordsAboveTheCountComeBackEmpty) {
  Desc d;
  SQLLEN ind = 0;
  ASSERT_TRUE(desc_grow_binding(&d.d, 3));
  for (int i = 1; i <= 3; i++) {
    d.d.records[i].data_ptr = &ind;
    d.d.records[i].indicator_ptr = &ind;
  }
  d.d.count = 0;  // what an unbind of all columns does
  ASSERT_TRUE(desc_grow_binding(&d.d, 3));
  EXPECT_EQ(d.d.records[1].data_ptr, nullptr);
  EXPECT_EQ(d.d.records[2].indicator_ptr, nullptr);
}

// An implementation record points at its own cache; when the array moves
// the pointers move with it, and application pointers stay as they are.
TEST(DescRecords, CachePointersFollowTheArray) {
  Desc d;
  ASSERT_TRUE(desc_reset_records(&d.d, 2));
  desc_point_all_at_cache(&d.d, 2);
  SQLLEN app = 0;
  d.d.records[2].octet_length_ptr = &app;
  ASSERT_TRUE(desc_grow_exact(&d.d, 40));
  for (int i = 0; i <= 2; i++) {
    EXPECT_EQ(d.d.records[i].data_ptr, d.d.records[i].value_inline) << i;
    EXPECT_EQ(d.d.records[i].indicator_ptr, &d.d.records[i].value_length) << i;
  }
  EXPECT_EQ(d.d.records[2].octet_length_ptr, &app);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(d.d.records[1].value_inline) % 8, 0u)
      << "the inline area holds 8-byte values";
}

TEST(DescRecords, ResetKeepsValueBuffersForReuse) {
  Desc d;
  ASSERT_TRUE(desc_reset_records(&d.d, 2));
  d.d.records[1].value_buffer = buffer_of(500);
  d.d.records[1].value_capacity = 500;
  d.d.records[1].value_length = 420;
  strcpy(d.d.records[1].name, "old");
  ASSERT_TRUE(desc_reset_records(&d.d, 3));
  EXPECT_EQ(d.d.count, 3);
  EXPECT_EQ(d.d.records[1].value_capacity, 500);
  EXPECT_NE(d.d.records[1].value_buffer, nullptr);
  EXPECT_EQ(d.d.records[1].value_length, 0);
  EXPECT_STREQ(d.d.records[1].name, "");
}

// Every record's value buffer goes with the array (LeakSanitizer).
TEST(DescRecords, FreeingReleasesValueBuffers) {
  desc_handle d{};
  ASSERT_TRUE(desc_grow_binding(&d, 40));
  for (int i : {0, 1, 40}) {
    d.records[i].value_buffer = buffer_of(64 + i);
    d.records[i].value_capacity = 64 + i;
  }
  d.count = 1;  // buffers above the count belong to the array too
  free_desc_records(&d);
  EXPECT_EQ(d.records, nullptr);
  EXPECT_EQ(d.capacity, 0);
}

}  // namespace
