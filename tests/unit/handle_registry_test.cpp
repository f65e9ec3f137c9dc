// The live-handle registry answers from its own records and never reads the
// handle record, so a handle freed by another thread during the check cannot
// make it read freed memory.
#include "base/handles.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

// A handle header alone on a page of its own, which the test can make
// unreadable, as a freed and unmapped record would be.
class PageRecord {
 public:
  PageRecord() : size_(size_t(sysconf(_SC_PAGESIZE))) {
    void *p = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    page_ = p == MAP_FAILED ? nullptr : p;
  }
  ~PageRecord() {
    if (page_) munmap(page_, size_);
  }
  void *get() const { return page_; }
  void forbid() const { mprotect(page_, size_, PROT_NONE); }

 private:
  size_t size_;
  void *page_;
};

TEST(HandleRegistry, AnswersWithoutReadingTheRecord) {
  PageRecord rec;
  ASSERT_NE(rec.get(), nullptr);
  init_hgeneric(rec.get(), HT_STMT);
  handle_register(rec.get());
  // From here on any read of the record faults.
  rec.forbid();
  EXPECT_TRUE(handle_is_live(rec.get(), HT_STMT));
  EXPECT_TRUE(handle_is_live(rec.get(), 0));
  EXPECT_FALSE(handle_is_live(rec.get(), HT_DESC));
  EXPECT_EQ(as_handle<stmt_handle>(rec.get()), rec.get());
  EXPECT_EQ(as_handle<dbc_handle>(rec.get()), nullptr);
  handle_unregister(rec.get());
  EXPECT_FALSE(handle_is_live(rec.get(), 0));
  EXPECT_FALSE(handle_is_live(nullptr, 0));
}

// Owners allocate, register, unregister and free statement-sized records
// while checkers look them up. A retired record has its type field
// overwritten, as a reused block would have, and stays allocated for a while
// before it is freed: a check that read the record after it was unregistered
// would take it for a descriptor. (Under the sanitizer build the frees also
// turn any such read into a reported error.)
TEST(HandleRegistry, ConcurrentFreesNeverChangeTheAnswer) {
  constexpr int kOwners = 4, kCheckers = 4, kRounds = 20000, kSlots = 64, kRetired = 32;
  std::atomic<void *> slots[kSlots];
  for (auto &s : slots) s.store(nullptr);
  std::atomic<bool> done{false};
  std::atomic<long> wrong{0}, seen_live{0};

  std::vector<std::thread> threads;
  for (int o = 0; o < kOwners; ++o)
    threads.emplace_back([&, o] {
      std::vector<void *> retired;
      for (int i = 0; i < kRounds; ++i) {
        void *rec = std::calloc(1, sizeof(stmt_handle));
        init_hgeneric(rec, HT_STMT);
        handle_register(rec);
        auto &slot = slots[(o * kRounds + i) % kSlots];
        slot.store(rec);
        handle_unregister(rec);
        static_cast<hgeneric *>(rec)->handle_type = HT_DESC;
        retired.push_back(rec);
        if (retired.size() == kRetired) {
          for (void *r : retired) std::free(r);
          retired.clear();
        }
      }
      for (void *r : retired) std::free(r);
    });
  for (int c = 0; c < kCheckers; ++c)
    threads.emplace_back([&, c] {
      for (int i = c; !done.load(std::memory_order_relaxed); ++i) {
        const void *h = slots[i % kSlots].load();
        if (handle_is_live(h, HT_DESC)) wrong.fetch_add(1);
        if (handle_is_live(h, HT_STMT)) seen_live.fetch_add(1);
      }
    });
  for (int o = 0; o < kOwners; ++o) threads[size_t(o)].join();
  done = true;
  for (size_t t = kOwners; t < threads.size(); ++t) threads[t].join();
  EXPECT_EQ(wrong.load(), 0) << "a statement record was taken for a descriptor";
  RecordProperty("live_hits", std::to_string(seen_live.load()));
}

}  // namespace
